/*
 * Prints a report, or shows it in a preview, by letting its build callback fill a text document
 * for the page the printer has at that moment. Both ways start alike: Restore loads the kept page,
 * StyleOf finds the style, and for a report with a style file Orient lets the style decide the
 * orientation. The text is laid out after the user has had a say about the page, and Store then
 * keeps that page for the next run. The preview repeats the layout at each paint request, and its
 * handlers share the printer, style and document by reference.
 */
#include "report_printer.h"

#include "base/settings.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QTextDocument>
#include <QToolBar>

namespace quill {

namespace {
// Section names used for reading and writing alike; after a change, values stored under the old
// name are no longer found.
const QString kPage = QStringLiteral("Page");
const QString kPreview = QStringLiteral("PrintPreview");
} // namespace

// Missing values fall back to A4, landscape and 12 mm. A page size or margin out of range is
// skipped by itself, and the printer keeps what it had for that property.
void ReportPrinter::Restore(QPrinter& printer) const
{
    if (mPageFile.isEmpty())
        return;
    const Settings settings(mPageFile);
    const int size = settings.Read(kPage, QStringLiteral("PageSize"), int(QPageSize::A4));
    // The number comes from a file, so it is checked before it is turned into the enum.
    if (size >= 0 && size <= int(QPageSize::LastPageSize))
        printer.setPageSize(QPageSize(QPageSize::PageSizeId(size)));
    printer.setPageOrientation(settings.Read(kPage, QStringLiteral("Landscape"), true)
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
    const double margin = settings.Read(kPage, QStringLiteral("MarginMillimetres"), 12.0);
    if (margin >= 0 && margin <= 60)
        printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
}

void ReportPrinter::Store(const QPrinter& printer) const
{
    if (mPageFile.isEmpty())
        return;
    try {
        Settings settings(mPageFile);
        const QPageLayout layout = printer.pageLayout();
        settings.Write(kPage, QStringLiteral("PageSize"), int(layout.pageSize().id()));
        settings.Write(kPage, QStringLiteral("Landscape"),
                       layout.orientation() == QPageLayout::Landscape);
        // The left margin stands for all four, as Restore puts the one value on each side.
        settings.Write(kPage, QStringLiteral("MarginMillimetres"),
                       layout.margins(QPageLayout::Millimeter).left());
    } catch (const SettingsWriteError&) {
        // The next print starts from the usual page; nothing else is lost.
    }
}

namespace {

// Without a style file the report gets the default style in its own type size; with one, that size
// is passed to Load along with the file.
ReportStyle StyleOf(const ReportPrinter::Report& report)
{
    return report.styleFile.isEmpty() ? ReportStyle{.points = report.points}
                                      : ReportStyle::Load(report.styleFile, report.points);
}

// Has to follow Restore, which sets the orientation from the page file; whichever is called last
// wins.
void Orient(QPrinter& printer, const ReportStyle& style)
{
    printer.setPageOrientation(style.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

} // namespace

// The paint rectangle is the page less the printer's margins in its present orientation, so the
// width must be asked for again after the page is turned.
double ReportPrinter::TextWidth(const QPrinter& printer)
{
    // A text document printed without a page size of its own keeps 2 cm
    // clear on either side within the printer's margins.
    constexpr double kDocumentMargins = 2 * 2 / 2.54 * 72;
    // For A4 landscape with 12 mm margins: the sheet is about 842 points wide, the margins take 34
    // on each side and the document's own 113.4 together, which leaves roughly 660.
    return printer.pageLayout().paintRect(QPageLayout::Point).width() - kDocumentMargins;
}

// Cancelling returns before Store, so the kept page stays as it was. The style file is not written
// here, even if the dialog turned the page.
bool ReportPrinter::Print(const Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.caption);
    Restore(printer);
    const ReportStyle style = StyleOf(report);
    // Done before the dialog, so that it opens with the style's orientation and the user can still
    // overrule it.
    if (!report.styleFile.isEmpty())
        Orient(printer, style);
    if (mDialogs) {
        if (!mDialogs->AskPrinter(printer, parent))
            return false;
    } else {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    // The page chosen in the dialog, its orientation included, is the one
    // the report is laid out for.
    QTextDocument document;
    report.build(document, style, TextWidth(printer));
    document.print(&printer);
    Store(printer);
    return true;
}

void ReportPrinter::Preview(const Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.caption);
    Restore(printer);
    ReportStyle style = StyleOf(report);
    if (!report.styleFile.isEmpty())
        Orient(printer, style);

    // Declared before the preview and so destroyed after it, because the paint handler holds the
    // document by reference.
    QTextDocument document;
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(report.caption);
    // The preview's own page buttons may turn the page: the report is laid
    // out again for it.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* target) {
                         // The request comes again whenever the preview is redrawn. Without
                         // clearing, a build that appends would put a second report behind the
                         // first.
                         document.clear();
                         report.build(document, style, TextWidth(*target));
                         document.print(target);
                     });
    if (!report.styleFile.isEmpty()) {
        // The button goes on the tool bar that Qt's preview dialog makes for itself. If none is
        // found, the preview opens without the button.
        if (auto* tools = preview.findChild<QToolBar*>()) {
            tools->addSeparator();
            QAction* edit = tools->addAction(QStringLiteral("Print Style..."));
            edit->setObjectName(QStringLiteral("actionPrintStyle"));
            edit->setToolTip(QStringLiteral("Fonts, lines and shading of this report"));
            QObject::connect(edit, &QAction::triggered, &preview, [&] {
                // The dialog works on a copy, so cancelling leaves the style in use untouched, and
                // accepting without a change neither saves nor redraws.
                ReportStyle changed = style;
                const bool accepted =
                    mDialogs ? mDialogs->AskStyle(changed, &preview) : EditStyle(changed, &preview);
                if (!accepted || changed == style)
                    return;
                style = changed;
                // A failed save is reported but the change is not undone: the new style still
                // holds for this preview.
                try {
                    style.Save(report.styleFile);
                } catch (const SettingsWriteError& e) {
                    QMessageBox::warning(&preview, report.caption,
                                         QStringLiteral("The print style could not be kept: %1")
                                             .arg(QString::fromUtf8(e.what())));
                }
                // The printer is turned first, because updatePreview raises paintRequested and the
                // handler then measures the page and reads the new style.
                Orient(printer, style);
                if (auto* pages = preview.findChild<QPrintPreviewWidget*>())
                    pages->updatePreview();
            });
        }
    }

    // Maximized at first; a size the user gave it is kept.
    const Settings view(mViewFile);
    const int width = view.Read(kPreview, QStringLiteral("Width"), 0);
    const int height = view.Read(kPreview, QStringLiteral("Height"), 0);
    // Zero means that no size is stored and fails the lower bounds, so the dialog keeps its own
    // size. Resizing before maximizing gives the window a size to return to.
    if (width >= 200 && height >= 150 && width <= 20000 && height <= 20000)
        preview.resize(width, height);
    if (view.Read(kPreview, QStringLiteral("Maximized"), true))
        preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
    // A preview has no cancel, so the page is kept however the window was closed.
    Store(printer);
    // A page turned with the preview's own buttons stays turned for the report.
    if (const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        !report.styleFile.isEmpty() && landscape != style.landscape) {
        // If the style says landscape and the page was turned to portrait, false meets true and
        // false is saved. A change made in the style dialog has already reached the printer
        // through Orient, so by itself it causes no second save.
        style.landscape = landscape;
        try {
            style.Save(report.styleFile);
        } catch (const SettingsWriteError&) {
            // The next preview turns the page as before; nothing else is lost.
        }
    }
    if (mViewFile.isEmpty())
        return;
    try {
        Settings stored(mViewFile);
        const bool maximized = preview.windowState().testFlag(Qt::WindowMaximized);
        stored.Write(kPreview, QStringLiteral("Maximized"), maximized);
        // The size of a maximized window is that of the screen, so its normal size is stored
        // instead. isValid lets 0 by 0 pass, which the range check ignores at the next opening.
        const QSize size = maximized ? preview.normalGeometry().size() : preview.size();
        if (size.isValid()) {
            stored.Write(kPreview, QStringLiteral("Width"), size.width());
            stored.Write(kPreview, QStringLiteral("Height"), size.height());
        }
    } catch (const SettingsWriteError&) {
        // The next preview opens maximized; nothing of the user's is lost.
    }
}

// The style is written to after OK and not before, so a cancelled dialog leaves the caller's copy
// as it was. The controls are children of the dialog and go with it.
bool ReportPrinter::EditStyle(ReportStyle& style, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("TFrmPrintStyle"));
    dialog.setWindowTitle(QStringLiteral("Print Style"));
    auto* family = new QFontComboBox(&dialog);
    family->setObjectName(QStringLiteral("cbFont"));
    // "sans-serif" is a generic name and not an installed family, so the combo is then left at its
    // own starting font.
    if (style.fontFamily != QStringLiteral("sans-serif"))
        family->setCurrentFont(QFont(style.fontFamily));
    auto* size = new QDoubleSpinBox(&dialog);
    size->setObjectName(QStringLiteral("seFontSize"));
    size->setRange(4, 36);
    size->setDecimals(1);
    size->setSingleStep(0.5);
    size->setSuffix(QStringLiteral(" pt"));
    // The spin box holds the value to its range: a style with 40 points shows 36, and OK takes
    // over the 36.
    size->setValue(style.points);
    const auto check = [&dialog](const char* name, const QString& text, bool on) {
        auto* box = new QCheckBox(text, &dialog);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(on);
        return box;
    };
    QCheckBox* lines = check("cbGridLines", QStringLiteral("Print &grid lines"), style.gridLines);
    QCheckBox* header =
        check("cbShadeHeader", QStringLiteral("Shade the column &headers"), style.shadeHeader);
    QCheckBox* groups =
        check("cbShadeGroups", QStringLiteral("Shade &group rows"), style.shadeGroups);
    QCheckBox* repeat =
        check("cbHeaderOnEveryPage", QStringLiteral("&Repeat the column headers on every page"),
              style.headerOnEveryPage);
    // Sharing the dialog as parent makes the two exclude each other, so reading landscape alone is
    // enough at the end.
    auto* portrait = new QRadioButton(QStringLiteral("&Portrait"), &dialog);
    portrait->setObjectName(QStringLiteral("rbPortrait"));
    auto* landscape = new QRadioButton(QStringLiteral("&Landscape"), &dialog);
    landscape->setObjectName(QStringLiteral("rbLandscape"));
    (style.landscape ? landscape : portrait)->setChecked(true);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(portrait);
    orientation->addWidget(landscape);
    orientation->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("&Font:"), family);
    layout->addRow(QStringLiteral("&Size:"), size);
    layout->addRow(QStringLiteral("Orientation:"), orientation);
    layout->addRow(lines);
    layout->addRow(header);
    layout->addRow(groups);
    layout->addRow(repeat);
    layout->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    style.fontFamily = family->currentFont().family();
    style.points = size->value();
    style.gridLines = lines->isChecked();
    style.shadeHeader = header->isChecked();
    style.shadeGroups = groups->isChecked();
    style.headerOnEveryPage = repeat->isChecked();
    style.landscape = landscape->isChecked();
    return true;
}

} // namespace quill
