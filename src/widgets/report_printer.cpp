#include "report_printer.h"

#include "base/settings.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace quill {

namespace {
const QString kPage = QStringLiteral("Page");
}

void ReportPrinter::Restore(QPrinter& printer) const
{
    if (mSettingsFile.isEmpty())
        return;
    const Settings settings(mSettingsFile);
    const int size = settings.Read(kPage, QStringLiteral("PageSize"), int(QPageSize::A4));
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
    if (mSettingsFile.isEmpty())
        return;
    try {
        Settings settings(mSettingsFile);
        const QPageLayout layout = printer.pageLayout();
        settings.Write(kPage, QStringLiteral("PageSize"), int(layout.pageSize().id()));
        settings.Write(kPage, QStringLiteral("Landscape"),
                       layout.orientation() == QPageLayout::Landscape);
        settings.Write(kPage, QStringLiteral("MarginMillimetres"),
                       layout.margins(QPageLayout::Millimeter).left());
    } catch (const SettingsWriteError&) {
        // The next print starts from the usual page; nothing else is lost.
    }
}

bool ReportPrinter::Print(QTextDocument& document, const QString& caption, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(caption);
    Restore(printer);
    if (AskPrinter) {
        if (!AskPrinter(printer))
            return false;
    } else {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    document.print(&printer);
    Store(printer);
    return true;
}

void ReportPrinter::Preview(QTextDocument& document, const QString& caption, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(caption);
    Restore(printer);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(caption);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&document](QPrinter* target) { document.print(target); });
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
    Store(printer);
}

} // namespace quill
