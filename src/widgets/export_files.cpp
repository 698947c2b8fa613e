/*
 * Runs the file dialogs for export and import over whichever window is active, opens files through
 * the desktop, and reads the visible column order from a table header.
 */
#include "export_files.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QUrl>

namespace quill {

// Returns an empty string on Cancel; a name typed without an extension gets the given one.
QString WidgetExportFiles::AskSaveFile(const QString& proposed, const QString& filter,
                                       const QString& extension)
{
    QFileDialog dialog(QApplication::activeWindow(),
                       QStringLiteral("Enter a filename for the export operation"), proposed,
                       filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(extension);
    dialog.selectFile(proposed);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().front();
    return {};
}

QString WidgetExportFiles::AskOpenFile(const QString& filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(),
                                        QStringLiteral("Enter a filename for the import operation"),
                                        {}, filter);
}

void WidgetExportFiles::Open(const QString& path)
{
    // The path is made absolute first, since a relative one makes no complete file URL.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

// Walks the header by position but returns logical indexes: sections shown as 2, 0, 1 with 0
// hidden give {2, 1}.
std::vector<int> ShownColumns(const QHeaderView& header)
{
    std::vector<int> columns;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        if (logical >= 0 && !header.isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

} // namespace quill
