#include "presentation/icons.h"
#include "support/qt_print.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace quill {

namespace {

// The icon painted straight onto `side` device pixels.
QImage Painted(const QIcon& icon, int side, QIcon::Mode mode = QIcon::Normal)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    icon.paint(&p, QRect(0, 0, side, side), Qt::AlignCenter, mode);
    p.end();
    return image;
}

} // namespace

// At 100, 150 and 200 percent every icon is drawn for the screen's pixels
// instead of being blown up from a smaller picture.
TEST(Icons, SharpAtEveryScaling)
{
    std::vector<std::pair<const char*, QIcon>> icons = {
        {"folder", Icons::Folder(false)}, {"open folder", Icons::Folder(true)},
        {"note", Icons::Note()},          {"program", Icons::Program()},
        {"print", Icons::Print()},        {"preview", Icons::PrintPreview()},
        {"find", Icons::Find()},          {"category", Icons::Category(3)},
        {"priority", Icons::Priority(5)}, {"status", Icons::Status(1)},
    };
    for (const auto& [name, icon] : icons) {
        ASSERT_FALSE(icon.isNull()) << name;
        for (const qreal scale : {1.0, 1.5, 2.0}) {
            for (const int side : {16, 24}) {
                const QPixmap pixmap = icon.pixmap(QSize(side, side), scale);
                const int device = qRound(side * scale);
                EXPECT_EQ(pixmap.size(), QSize(device, device)) << name << " at " << scale;
                EXPECT_EQ(pixmap.devicePixelRatio(), scale) << name << " at " << scale;
                EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                          Painted(icon, device))
                    << name << " at " << scale;
            }
        }
        // Disabled commands show a paler picture of the same shape.
        EXPECT_NE(Painted(icon, 32, QIcon::Disabled), Painted(icon, 32)) << name;
    }

    const QPixmap state = Icons::State(1 | 2 | 4 | 8, 16, 2.0);
    EXPECT_EQ(state.size(), QSize(128, 32));
    EXPECT_EQ(state.devicePixelRatio(), 2.0);
    EXPECT_EQ(state.deviceIndependentSize(), QSizeF(64, 16));
}

} // namespace quill
