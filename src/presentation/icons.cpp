/*
 * Paints the program's icons with vector calls in coordinates from 0 to 16, y growing downwards. A
 * public function such as Priority or Folder hands a key and a drawing closure to Cached, which
 * wraps the closure in a DrawnEngine on first use and returns the stored icon afterwards. Qt calls
 * the engine later, whenever it needs the icon at some size, so the closures capture by value.
 * State goes another way: it paints Glyph shapes side by side into a pixmap and keeps a cache of
 * its own.
 */
#include "icons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace quill {

namespace {

using Draw = std::function<void(QPainter&)>;

// Draws on a 16-unit square at whatever size and pixel ratio the icon is
// asked for, so that it stays sharp at every scaling of the screen.
class DrawnEngine final : public QIconEngine
{
public:
    explicit DrawnEngine(Draw draw) : mDraw(std::move(draw)) {}

    // Maps the 16-unit square onto rect: for a 24 by 24 rect the scale is 1.5, so a point at 8
    // lands at 12. A rect that is not square stretches the drawing. The painter is the caller's,
    // hence the save and restore around the changes.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        mDraw(*painter);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in device pixels already; `scale` is the screen's ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        // Set only after painting, while the rect above counts device pixels. With the ratio set
        // before the painter opens, the drawing would be enlarged a second time.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }
    QIconEngine* clone() const override { return new DrawnEngine(mDraw); }
    QString key() const override { return QStringLiteral("quill-drawn"); }

private:
    Draw mDraw;
};

QIcon Make(const Draw& draw)
{
    // QIcon takes ownership of the engine.
    return QIcon(new DrawnEngine(draw));
}

// The key alone decides which icon comes back: on a hit, draw is ignored. Drawings that differ
// therefore need different keys, and whatever a closure captures has to follow from its key. The
// hash has no lock, so calls must come from one thread.
QIcon Cached(const QString& key, const Draw& draw)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, Make(draw));
    return *it;
}

// y is the top of a triangle 10 units wide and 5 high, whichever way it points. A pair at 2.5 and
// 8.5 covers 2.5 to 7.5 and 8.5 to 13.5, leaving one unit between; a single one at 5.5 is centred
// on 8.
void Arrow(QPainter& p, const QColor& color, bool up, double y)
{
    QPainterPath path;
    if (up) {
        path.moveTo(8, y);
        path.lineTo(13, y + 5);
        path.lineTo(3, y + 5);
    } else {
        path.moveTo(8, y + 5);
        path.lineTo(13, y);
        path.lineTo(3, y);
    }
    path.closeSubpath();
    p.setPen(QPen(color.darker(130), 0.8));
    p.setBrush(color);
    p.drawPath(path);
}

// The 13-unit circle starts at 1.5 so that its 1-unit outline, which straddles the edge, reaches
// from 1 to 15 and is not cut off.
void Disc(QPainter& p, const QColor& color)
{
    p.setPen(QPen(color.darker(140), 1.0));
    p.setBrush(color);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

// bit is a single indicator flag, not a combination. The shape is drawn on its own 16-unit square,
// which is fitted into r on top of the painter's current transform, so the same code serves
// State's pixmap and the Note icon.
void Glyph(QPainter& p, int bit, const QRectF& r)
{
    p.save();
    p.translate(r.topLeft());
    p.scale(r.width() / 16.0, r.height() / 16.0);
    const QPen ink(QColor(0x44, 0x4b, 0x55), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (bit) {
    case 1: { // note: a page with lines
        p.setPen(QPen(QColor(0x6b, 0x5a, 0x2a), 1.0));
        p.setBrush(QColor(0xff, 0xf1, 0xa8));
        p.drawRect(QRectF(3, 1.5, 10, 13));
        p.setPen(QPen(QColor(0x8a, 0x7a, 0x40), 1.0));
        for (double y : {5.0, 7.5, 10.0})
            p.drawLine(QPointF(5, y), QPointF(11, y));
        break;
    }
    case 2: { // reminder: a bell
        QPainterPath bell;
        bell.moveTo(3, 12);
        bell.cubicTo(5, 10, 4, 3, 8, 3);
        bell.cubicTo(12, 3, 11, 10, 13, 12);
        bell.closeSubpath();
        p.setPen(QPen(QColor(0x9a, 0x6b, 0x00), 1.0));
        p.setBrush(QColor(0xf5, 0xc2, 0x2e));
        p.drawPath(bell);
        p.drawEllipse(QRectF(6.5, 12, 3, 3));
        break;
    }
    case 4: { // recurrence: a circular arrow
        p.setPen(QPen(QColor(0x1f, 0x7a, 0x3d), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 60 degrees and runs 290, to 350, which leaves a 70-degree gap at the
        // upper right; the head sits at the starting end.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(10.5, 1.5);
        head.lineTo(13.5, 4.5);
        head.lineTo(9.5, 5.5);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x7a, 0x3d));
        p.drawPath(head);
        break;
    }
    case 8: { // link: two chain links
        p.setPen(QPen(QColor(0x1e, 0x5a, 0xa8), 1.6));
        p.setBrush(Qt::NoBrush);
        p.save();
        // With the origin in the centre, the turn tilts both links about the middle of the glyph.
        // They span -7 to 1 and -1 to 7, so they overlap by two units.
        p.translate(8, 8);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-7, -2.5, 8, 5), 2.5, 2.5);
        p.drawRoundedRect(QRectF(-1, -2.5, 8, 5), 2.5, 2.5);
        p.restore();
        break;
    }
    default:
        p.setPen(ink);
        break;
    }
    p.restore();
}

const QColor kCategoryColors[] = {
    QColor(0x8a, 0x8f, 0x98), QColor(0x3b, 0x7d, 0xd8), QColor(0x2f, 0xa3, 0x5a),
    QColor(0xe0, 0x8a, 0x1e), QColor(0xd6, 0x3b, 0x3b), QColor(0x8e, 0x5c, 0xc9),
    QColor(0x1a, 0xa3, 0xa3), QColor(0xc9, 0x4f, 0x9a), QColor(0x7a, 0x5c, 0x3a),
    QColor(0xb8, 0xa6, 0x1a), QColor(0x44, 0x55, 0x77), QColor(0x5b, 0xa8, 0xe8),
};

} // namespace

namespace Icons {

QIcon Priority(int priority)
{
    return Cached(QStringLiteral("p%1").arg(priority), [priority](QPainter& p) {
        const QColor blue(0x3b, 0x7d, 0xd8), orange(0xe8, 0x8a, 0x1a), red(0xd6, 0x2f, 0x2f);
        switch (priority) {
        case 0:
            Arrow(p, blue, false, 2.5);
            Arrow(p, blue, false, 8.5);
            break;
        case 1:
            Arrow(p, blue, false, 5.5);
            break;
        case 2:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x9a, 0xa0, 0xa8));
            p.drawRoundedRect(QRectF(3.5, 6.5, 9, 3), 1.5, 1.5);
            break;
        case 3:
            Arrow(p, orange, true, 5.5);
            break;
        case 4:
            Arrow(p, red, true, 2.5);
            Arrow(p, red, true, 8.5);
            break;
        // 5 and every number without a case of its own: an exclamation mark, its dot made by the
        // round cap of the wide pen.
        default: {
            Disc(p, red);
            p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 4.5), QPointF(8, 9));
            p.drawPoint(QPointF(8, 11.8));
            break;
        }
        }
    });
}

QIcon Status(int status)
{
    return Cached(QStringLiteral("s%1").arg(status), [status](QPainter& p) {
        const QPen white(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        switch (status) {
        case 0: // created: an empty ring
            p.setPen(QPen(QColor(0x8a, 0x8f, 0x98), 1.6));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(2, 2, 12, 12));
            break;
        case 1: { // open: started
            Disc(p, QColor(0x3b, 0x7d, 0xd8));
            QPainterPath play;
            play.moveTo(6.5, 4.8);
            play.lineTo(11.3, 8);
            play.lineTo(6.5, 11.2);
            play.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPath(play);
            break;
        }
        case 2: // waiting: a clock
            Disc(p, QColor(0xe0, 0xa1, 0x1e));
            p.setPen(white);
            p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
            p.drawLine(QPointF(8, 8), QPointF(10.8, 9.5));
            break;
        case 3: // on hold: pause
            Disc(p, QColor(0x8e, 0x5c, 0xc9));
            p.setPen(QPen(Qt::white, 2.0));
            p.drawLine(QPointF(6.3, 5), QPointF(6.3, 11));
            p.drawLine(QPointF(9.7, 5), QPointF(9.7, 11));
            break;
        case 4: // cancelled
            Disc(p, QColor(0x8a, 0x8f, 0x98));
            p.setPen(white);
            p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
            break;
        // 5, and likewise any number without a case above, shows the tick.
        default: // ok
            Disc(p, QColor(0x2f, 0xa3, 0x5a));
            p.setPen(white);
            p.drawPolyline(QPolygonF({QPointF(4.8, 8.3), QPointF(7.2, 10.6), QPointF(11.4, 5.6)}));
            break;
        }
    });
}

// The image is always four glyphs wide, but the glyphs that are set close up to the left.
// Indicators 5 at height 16 puts the note at x 0 and the recurrence at x 16, and the right half
// stays transparent. With no flag set the image is blank but keeps its size.
QPixmap State(int indicators, int height, qreal pixelRatio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(indicators & 15).arg(height).arg(pixelRatio);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    QPixmap pixmap((QSizeF(height * 4, height) * pixelRatio).toSize());
    // Here the ratio is set before painting, so the loop works in logical units. Height 16 at
    // ratio 1.25 gives 80 by 20 device pixels, while x still advances by 16.
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    int x = 0;
    for (int bit : {1, 2, 4, 8}) {
        if (indicators & bit) {
            Glyph(p, bit, QRectF(x, 0, height, height));
            x += height;
        }
    }
    p.end();
    return *cache.insert(key, pixmap);
}

int CategoryImageCount()
{
    return static_cast<int>(std::size(kCategoryColors));
}

// A negative index gives an empty icon. Larger ones wrap around the 12 colours: 13 takes colour 1,
// the blue, though it is cached under c13 rather than sharing the entry of 1.
QIcon Category(int imageIndex)
{
    if (imageIndex < 0)
        return {};
    const QColor color = kCategoryColors[imageIndex % CategoryImageCount()];
    return Cached(QStringLiteral("c%1").arg(imageIndex), [color](QPainter& p) {
        // A label tag.
        QPainterPath tag;
        tag.moveTo(1.5, 4);
        tag.lineTo(10, 4);
        tag.lineTo(14.5, 8);
        tag.lineTo(10, 12);
        tag.lineTo(1.5, 12);
        tag.closeSubpath();
        p.setPen(QPen(color.darker(140), 1.0));
        p.setBrush(color);
        p.drawPath(tag);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(9, 7, 2, 2));
    });
}

QIcon Folder(bool open)
{
    return Cached(open ? QStringLiteral("fo") : QStringLiteral("fc"), [open](QPainter& p) {
        const QColor body(0xe8, 0xb9, 0x4a), edge(0xa8, 0x7a, 0x1a);
        p.setPen(QPen(edge, 1.0));
        p.setBrush(body.darker(110));
        QPainterPath back;
        back.moveTo(1.5, 3.5);
        back.lineTo(6, 3.5);
        back.lineTo(7.5, 5);
        back.lineTo(14.5, 5);
        back.lineTo(14.5, 13.5);
        back.lineTo(1.5, 13.5);
        back.closeSubpath();
        p.drawPath(back);
        // The front is painted over the darker back. When open it leans to the right and starts
        // lower, which leaves more of the back showing.
        p.setBrush(body);
        QPainterPath front;
        if (open) {
            front.moveTo(3.5, 7.5);
            front.lineTo(15.5, 7.5);
            front.lineTo(13.5, 13.5);
            front.lineTo(1.5, 13.5);
        } else {
            front.moveTo(1.5, 6.5);
            front.lineTo(14.5, 6.5);
            front.lineTo(14.5, 13.5);
            front.lineTo(1.5, 13.5);
        }
        front.closeSubpath();
        p.drawPath(front);
    });
}

QIcon Note()
{
    return Cached(QStringLiteral("note"), [](QPainter& p) { Glyph(p, 1, QRectF(0, 0, 16, 16)); });
}

QIcon Program()
{
    return Cached(QStringLiteral("app"), [](QPainter& p) {
        p.setPen(QPen(QColor(0x2a, 0x4f, 0x86), 1.0));
        p.setBrush(QColor(0xf4, 0xf7, 0xfb));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
        p.setPen(QPen(QColor(0x2f, 0xa3, 0x5a), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4.3, 8.4), QPointF(7, 11), QPointF(12, 4.8)}));
    });
}

namespace {

void Magnifier(QPainter& p, const QPointF& centre, double radius)
{
    p.setPen(QPen(QColor(0x3b, 0x4a, 0x5e), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(0xdc, 0xeb, 0xfa));
    p.drawEllipse(centre, radius, radius);
    // 0.72 is slightly more than the sine of 45 degrees (0.707), so the handle starts just outside
    // the ring on the diagonal: radius 4.2 gives an offset of about 3.02 each way.
    const QPointF handle = centre + QPointF(radius * 0.72, radius * 0.72);
    p.setPen(QPen(QColor(0x3b, 0x4a, 0x5e), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(handle, handle + QPointF(3.2, 3.2));
}

// The order of painting makes the overlaps: the body covers the lower edge of the upper sheet, and
// the lower sheet then covers the body.
void Printer(QPainter& p)
{
    p.setPen(QPen(QColor(0x5a, 0x64, 0x72), 0.9));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5)); // paper going in
    p.setBrush(QColor(0x8a, 0x96, 0xa8));
    p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10, 7, 4.5)); // paper coming out
}

} // namespace

QIcon Print()
{
    return Cached(QStringLiteral("print"), [](QPainter& p) { Printer(p); });
}

QIcon PrintPreview()
{
    return Cached(QStringLiteral("preview"), [](QPainter& p) {
        p.setPen(QPen(QColor(0x5a, 0x64, 0x72), 0.9));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 9, 12));
        Magnifier(p, QPointF(9, 9), 3.2);
    });
}

QIcon Find()
{
    return Cached(QStringLiteral("find"),
                  [](QPainter& p) { Magnifier(p, QPointF(6.5, 6.5), 4.2); });
}

} // namespace Icons

} // namespace quill
