#pragma once

#include "presentation/view_export.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTreeView;
class QWidget;

namespace quill {

class Kernel;
class Prompt;
class Task;
class TaskGrid;

// The task grid as shown: visible columns in their order, the rows that
// pass the filter in their sorting, every group expanded.
std::unique_ptr<ExportSource> GridExportSource(const TaskGrid& grid, const QString& title);
// A tree of rows (the category tree) with its columns.
std::unique_ptr<ExportSource> TreeExportSource(const QTreeView& tree, const QString& title);
// The tasks of the grid's rows in the order shown.
std::vector<const Task*> GridTasks(const TaskGrid& grid);

// The export commands: a file name, the file written, then the offer to
// open it with the desktop's program. A failure says why and offers nothing.
class ViewExporter
{
public:
    explicit ViewExporter(Prompt& prompt) : mPrompt(prompt) {}

    // True when the file was written.
    bool Export(const ExportSource& source, ExportFormat format, QWidget* parent);

    // Every task to a CSV file.
    bool ExportCsv(Kernel& kernel, QWidget* parent);
    // Tasks from a CSV file, in one batch. A file that cannot be read or is
    // not text changes nothing.
    bool ImportCsv(Kernel& kernel, QWidget* parent);

    // Tasks to an iCalendar file of to-dos.
    bool ExportICalendar(const std::vector<const Task*>& tasks, QWidget* parent);
    // The to-dos of an iCalendar file, and the tasks of Taskwarrior's
    // export, in one batch; what could not be brought in exactly is told.
    bool ImportICalendar(Kernel& kernel, QWidget* parent);
    bool ImportTaskwarrior(Kernel& kernel, QWidget* parent);

    // Replaceable for tests: the file chosen to write or to read (empty for
    // cancel), and the desktop opening a file.
    std::function<QString(const QString& proposed, const QString& filter)> AskFile;
    std::function<QString(const QString& filter)> AskOpenFile;
    std::function<void(const QString& path)> OpenFile;
    // Saves the database after an import.
    std::function<void()> SaveDatabase;

private:
    // Asks for a file, reads it whole and hands it to `import`, which gives
    // the report to show or sets the reason it failed.
    bool ImportFile(const QString& filter, QWidget* parent,
                    const std::function<QString(const QByteArray&, QString&)>& import);

    Prompt& mPrompt;
};

} // namespace quill
