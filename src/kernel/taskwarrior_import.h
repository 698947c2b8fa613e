#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quill {

class Kernel;

// Brings in the tasks of Taskwarrior's `task export` (a JSON array): the
// description as the name, annotations as note lines with the tags after
// them, the project as a category path (each dot a sub-category), the
// priority, due date, status, dates and a recurrence where one of ours fits.
class TaskwarriorImport
{
public:
    struct Report
    {
        int imported = 0;
        // One line for each task or value that was left out or changed.
        QStringList notes;
    };

    explicit TaskwarriorImport(Kernel& kernel) : mKernel(kernel) {}

    // Reads the whole export before it changes anything: a file that is not
    // an export gives the reason and leaves the database as it was. Tasks
    // without a project go into the first top-level category.
    bool Import(const QByteArray& json, Report& report, QString& error);

private:
    Kernel& mKernel;
};

} // namespace quill
