/*
 * Holds a table of named colour sheets and applies one of them to a widget and its children. Most
 * colours travel through the widget's palette, but a view that has a style sheet gets them
 * appended to that sheet instead. Two dynamic properties on the widgets remember what was changed:
 * that the font was enlarged, and what a view's own style sheet was. Each application starts by
 * undoing the one before, so sheets can be switched in any order without adding up.
 */
#include "grid_styles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace quill {

namespace {

// One row of the table. Colours are written as 0xRRGGBB without an alpha part, because QColor
// built from a QRgb ignores alpha and is opaque. The initialisers are positional, so a new field
// has to be added to each row in the same place.
struct Sheet
{
    const char* name;
    // Rows, alternate rows, text, selection, selected text, header and
    // footer (window), header text.
    QRgb base, alternate, text, highlight, highlightedText, window, windowText;
    bool large;
};

// Colours chosen for contrast: body text stays at 7:1 or better against its
// rows, the high-contrast sheets at the extremes.
constexpr Sheet kSheets[] = {
    {"Default", 0xffffff, 0xf3f6fa, 0x1d232b, 0x3b6fb6, 0xffffff, 0xe9eef4, 0x1d232b, false},
    {"UserFormat1", 0xfffdf6, 0xf6f1e3, 0x2b2417, 0x8a5a14, 0xffffff, 0xece3cc, 0x2b2417, false},
    {"UserFormat2", 0xf7fbf7, 0xe8f2e8, 0x17301c, 0x2e7d3a, 0xffffff, 0xd8e8d9, 0x17301c, false},
    {"UserFormat3", 0xfbf8fd, 0xf0e9f6, 0x2a1d35, 0x6a3d9a, 0xffffff, 0xe2d6ee, 0x2a1d35, false},
    {"UserFormat4", 0x23272e, 0x2b3038, 0xe6e9ee, 0x5b8bd6, 0x0e1116, 0x1b1e23, 0xe6e9ee, false},
    {"Brick", 0xfff8f5, 0xf7e6df, 0x3a1a12, 0xa33b22, 0xffffff, 0xe8c9bd, 0x3a1a12, false},
    {"Desert", 0xfffbf2, 0xf5ecd7, 0x3b2f16, 0x80601f, 0xffffff, 0xe7d7b1, 0x3b2f16, false},
    {"Eggplant", 0xfaf6fb, 0xeee3f1, 0x2e1633, 0x6b2f78, 0xffffff, 0xd9c3df, 0x2e1633, false},
    {"Lilac", 0xfbf9ff, 0xefeaf9, 0x2b2440, 0x7a66b8, 0xffffff, 0xdcd4f0, 0x2b2440, false},
    {"Maple", 0xfffaf5, 0xf6eadc, 0x3a2410, 0x9c5a1c, 0xffffff, 0xe6cfb4, 0x3a2410, false},
    {"Marine (high color)", 0xf5fafe, 0xe2eef8, 0x0f2438, 0x1f5f99, 0xffffff, 0xc9dced, 0x0f2438,
     false},
    {"Plum (high color)", 0xfcf7fa, 0xf2e3ec, 0x35142a, 0x84306a, 0xffffff, 0xe3c6d8, 0x35142a,
     false},
    {"Pumpkin (large)", 0xfffaf3, 0xfbebd6, 0x3d2208, 0xa04e08, 0xffffff, 0xf1d2a8, 0x3d2208, true},
    {"Rainy Day", 0xf7f9fb, 0xe9eef2, 0x1f2a33, 0x52708a, 0xffffff, 0xd5dee6, 0x1f2a33, false},
    {"Red, White, and Blue (VGA)", 0xffffff, 0xeef2fb, 0x0b1a4a, 0xb3202a, 0xffffff, 0xc9d3ee,
     0x0b1a4a, false},
    {"Rose", 0xfff8f9, 0xf9e6ea, 0x3d1620, 0xb03a5a, 0xffffff, 0xefcad3, 0x3d1620, false},
    {"Rose (large)", 0xfff8f9, 0xf9e6ea, 0x3d1620, 0xb03a5a, 0xffffff, 0xefcad3, 0x3d1620, true},
    {"Slate", 0xf6f7f8, 0xe7eaed, 0x20262c, 0x4d5b69, 0xffffff, 0xd2d8de, 0x20262c, false},
    {"Spruce", 0xf6faf8, 0xe3efe8, 0x12301f, 0x2f6b4a, 0xffffff, 0xc8ddd0, 0x12301f, false},
    {"Storm (VGA)", 0xeceff1, 0xdde2e6, 0x161b20, 0x37474f, 0xffffff, 0xb0bec5, 0x161b20, false},
    {"Teal (VGA)", 0xf3fbfb, 0xdcf0f0, 0x0c2d2d, 0x0f7373, 0xffffff, 0xb9dede, 0x0c2d2d, false},
    {"Wheat", 0xfffcf3, 0xf7efd9, 0x352b12, 0x8c7326, 0xffffff, 0xeadfb9, 0x352b12, false},
    {"Windows Classic", 0xffffff, 0xf0f0f0, 0x000000, 0x000080, 0xffffff, 0xd4d0c8, 0x000000,
     false},
    {"Windows Classic (large)", 0xffffff, 0xf0f0f0, 0x000000, 0x000080, 0xffffff, 0xd4d0c8,
     0x000000, true},
    {"Windows Standard", 0xffffff, 0xf4f7fc, 0x000000, 0x316ac5, 0xffffff, 0xece9d8, 0x000000,
     false},
    {"Windows Standard (large)", 0xffffff, 0xf4f7fc, 0x000000, 0x316ac5, 0xffffff, 0xece9d8,
     0x000000, true},
    {"High Contrast #1", 0x000000, 0x101010, 0xffffff, 0x00ffff, 0x000000, 0x000000, 0xffff00,
     false},
    {"High Contrast #1 (large)", 0x000000, 0x101010, 0xffffff, 0x00ffff, 0x000000, 0x000000,
     0xffff00, true},
    {"High Contrast #2", 0x000000, 0x0c0c0c, 0x00ff00, 0xffff00, 0x000000, 0x000000, 0x00ff00,
     false},
    {"High Contrast #2 (large)", 0x000000, 0x0c0c0c, 0x00ff00, 0xffff00, 0x000000, 0x000000,
     0x00ff00, true},
    {"High Contrast Black", 0x000000, 0x000000, 0xffffff, 0xffffff, 0x000000, 0x000000, 0xffffff,
     false},
    {"High Contrast Black (large)", 0x000000, 0x000000, 0xffffff, 0xffffff, 0x000000, 0x000000,
     0xffffff, true},
    {"High Contrast White", 0xffffff, 0xffffff, 0x000000, 0x000000, 0xffffff, 0xffffff, 0x000000,
     false},
    {"High Contrast White (large)", 0xffffff, 0xffffff, 0x000000, 0x000000, 0xffffff, 0xffffff,
     0x000000, true},
};

// Set on the grid while its font is enlarged, so that the font is reset only where
// ApplyGridStyle() changed it.
const char* const kLargeProperty = "quillLargeFont";
// Keeps the style sheet a view had before colours were first appended to it.
const char* const kOwnSheetProperty = "quillOwnStyleSheet";

// Gives the "#rrggbb" form that style sheets take: 0x3b6fb6 becomes "#3b6fb6".
QString Css(QRgb colour)
{
    return QColor(colour).name();
}

// A list with a style sheet of its own (its focus frame) takes no palette:
// the sheet's colours go into its style sheet, after its own rules.
void ColourStyledViews(QWidget* grid, const Sheet* chosen)
{
    for (QAbstractItemView* view : grid->findChildren<QAbstractItemView*>()) {
        QVariant own = view->property(kOwnSheetProperty);
        // On the first visit the view's current sheet is stored as its own. Later visits start
        // from the stored text, since by then styleSheet() may also hold the colours of the sheet
        // before.
        if (!own.isValid()) {
            if (view->styleSheet().isEmpty())
                continue; // the palette reaches it
            own = view->styleSheet();
            view->setProperty(kOwnSheetProperty, own);
        }
        QString sheet = own.toString();
        if (chosen)
            sheet +=
                QStringLiteral("QAbstractItemView { background-color: %1; "
                               "alternate-background-color: %2; color: %3; "
                               "selection-background-color: %4; selection-color: %5; }"
                               "QHeaderView::section { background-color: %6; color: %7; "
                               "border: 1px solid %8; padding: 2px 4px; }")
                    .arg(Css(chosen->base), Css(chosen->alternate), Css(chosen->text),
                         Css(chosen->highlight), Css(chosen->highlightedText), Css(chosen->window),
                         Css(chosen->windowText), QColor(chosen->windowText).darker(150).name());
        // Without a chosen sheet this writes the view's own rules back and the added colours are
        // gone.
        view->setStyleSheet(sheet);
    }
}

} // namespace

QStringList GridStyleNames()
{
    // "System" has no row in kSheets. It stands first, so index 0 of a list filled from here is
    // the desktop's look.
    QStringList names{QStringLiteral("System")};
    for (const Sheet& sheet : kSheets)
        names << QLatin1String(sheet.name);
    return names;
}

// Finds the sheet, takes the earlier one back, then sets colours and, for a large sheet, the font.
// "System" matches no row, so it takes the same path as an unknown name: the grid is reset and the
// result is false.
bool ApplyGridStyle(QWidget* grid, const QString& name)
{
    const Sheet* chosen = nullptr;
    for (const Sheet& sheet : kSheets)
        if (name == QLatin1String(sheet.name))
            chosen = &sheet;
    // Back to the desktop's colours and font first.
    grid->setPalette(QPalette());
    // Without this reset a second large sheet would grow the font again: 10 points become 12.5,
    // and then 15.625.
    if (grid->property(kLargeProperty).toBool()) {
        grid->setFont(QFont());
        grid->setProperty(kLargeProperty, false);
    }
    // Runs before the early return, so that views with a style sheet of their own are also put
    // back when no sheet was chosen.
    ColourStyledViews(grid, chosen);
    if (!chosen)
        return false;
    // Starts from the application's palette for this kind of widget. Roles that are not set below,
    // and the Disabled group, keep the desktop's colours.
    QPalette palette = QApplication::palette(grid);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, QColor(chosen->base));
        palette.setColor(group, QPalette::AlternateBase, QColor(chosen->alternate));
        palette.setColor(group, QPalette::Text, QColor(chosen->text));
        palette.setColor(group, QPalette::Window, QColor(chosen->window));
        palette.setColor(group, QPalette::WindowText, QColor(chosen->windowText));
        palette.setColor(group, QPalette::Button, QColor(chosen->window));
        palette.setColor(group, QPalette::ButtonText, QColor(chosen->windowText));
    }
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(chosen->highlight));
    palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(chosen->highlightedText));
    // An inactive selection stays visible, a little muted.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     QColor(chosen->highlight).lighter(chosen->base == 0 ? 70 : 130));
    // The muted selection above depends on the background. On a black base the factor 70 makes the
    // colour darker, because lighter() darkens below 100; on other bases 130 makes it lighter.
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     QColor(chosen->highlightedText));
    grid->setPalette(palette);
    if (chosen->large) {
        QFont font = grid->font();
        font.setPointSizeF(font.pointSizeF() * 1.25);
        grid->setFont(font);
        grid->setProperty(kLargeProperty, true);
    }
    return true;
}

} // namespace quill
