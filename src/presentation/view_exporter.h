#pragma once

#include "presentation/view_export.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace quill {

class Category;
class Kernel;
class Prompt;
class Task;

// Where the exports and imports ask for files, and how a written file is
// handed to the desktop: the window program shows file dialogs, tests
// answer from a script.
class ExportFiles
{
public:
    virtual ~ExportFiles() = default;
    // The file to write (a save dialog that asks before replacing one),
    // proposed as `proposed`; empty for Cancel.
    virtual QString AskSaveFile(const QString& proposed, const QString& filter,
                                const QString& extension) = 0;
    // The file to read; empty for Cancel.
    virtual QString AskOpenFile(const QString& filter) = 0;
    // Opens the file with the desktop's program for it.
    virtual void Open(const QString& path) = 0;
};

// The export and import commands: a file name, the file written, then the
// offer to open it with the desktop's program. A failure says why and
// offers nothing; an import changes nothing unless it reads its file whole,
// and is saved at once.
class ViewExporter final : public QObject
{
    Q_OBJECT

public:
    ViewExporter(Kernel& kernel, Prompt& prompt, QObject* parent = nullptr)
        : QObject(parent), mKernel(kernel), mPrompt(prompt)
    {
    }
    // Not owned; without one nothing is asked, written or read.
    void SetFiles(ExportFiles* files) { mFiles = files; }

    // True when the file was written.
    bool Export(const ExportSource& source, ExportFormat format);

    // Every task to a CSV file.
    bool ExportCsv();
    // Tasks from a CSV file, in one batch. A file that cannot be read or is
    // not text changes nothing.
    bool ImportCsv();

    // Tasks to an iCalendar file of to-dos: those given, a category's with
    // its sub-categories', or all.
    bool ExportICalendar(const std::vector<const Task*>& tasks);
    bool ExportICalendarOf(const Category* category);
    bool ExportICalendarAll();
    // The to-dos of an iCalendar file, and the tasks of Taskwarrior's
    // export, in one batch; what could not be brought in exactly is told.
    bool ImportICalendar();
    bool ImportTaskwarrior();

Q_SIGNALS:
    // An import changed the database: it is saved at once.
    void saveRequested();

private:
    QString AskSaveFile(const QString& proposed, const QString& filter,
                        const QString& extension) const;
    // Asks for a file, reads it whole and hands it to `import`, which gives
    // the report to show or sets the reason it failed.
    bool ImportFile(const QString& filter,
                    const std::function<QString(const QByteArray&, QString&)>& import);

    Kernel& mKernel;
    Prompt& mPrompt;
    ExportFiles* mFiles = nullptr;
};

} // namespace quill
