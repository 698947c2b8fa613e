#pragma once

#include "presentation/view_exporter.h"

#include <vector>

class QHeaderView;

namespace quill {

// The export commands' file dialogs over the active window, and the
// desktop's program for a written file.
class WidgetExportFiles final : public ExportFiles
{
public:
    QString AskSaveFile(const QString& proposed, const QString& filter,
                        const QString& extension) override;
    QString AskOpenFile(const QString& filter) override;
    void Open(const QString& path) override;
};

// The columns a header shows, in the order shown.
std::vector<int> ShownColumns(const QHeaderView& header);

} // namespace quill
