#pragma once

#include "base/date_time.h"
#include "model/recurrence_rule_list.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace quill {

class Category;
class CategoryManager;
class Kernel;
class Task;

// The editor buffer of the task dialog: a task's fields, copied in and out.
struct TaskDataObject
{
    TaskDataObject();

    QString name;
    std::uint8_t priority = 2;
    QString categoryId;
    QStringList plainNote;
    QStringList richNote;
    bool isDueDate = false;
    DateTime dueDate = 0;
    std::int32_t complete = 0;
    bool isReminder = false;
    DateTime reminderTime = 0;
    DateTime reminderDate = 0;
    std::uint8_t showMessageBox = 1;
    QString soundFile;
    QString eMail;
    QString url;
    QString dateCreated;
    QString dateOpened;
    QString dateCompleted;
    QString dateModified;
    std::uint8_t status = 0;
    bool done = false;
    RecurrenceRuleList rules;
    std::uint8_t recurrenceKind = 5;
    std::uint8_t lastRecurrenceKind = 5;
    std::int32_t reminderLeadValue = 1;
    std::uint8_t reminderKind = 0;
    std::uint8_t reminderLeadUnit = 0;
    double estimatedTime = 0;
    double actualTime = 0;
};

// Durations as the editor shows them: "5 minutes", "1 hour", "2 days",
// "1 week"; typed also as "1m", "3h", "2.5d", "2w".
namespace Duration {
QString Text(std::int64_t minutes);
// False for a text that is not a duration.
bool Parse(const QString& text, std::int64_t* minutes);
QStringList Presets();
} // namespace Duration

// Creates and edits tasks through the task dialog: copies the task into a
// buffer, lets the dialog work on it and writes it back on OK, inside one
// batch; then checks reminders, asks for a save and remembers the recurrence
// settings.
class TaskEditController final : public QObject
{
    Q_OBJECT

public:
    // The task dialog as the controller sees it: it works on the buffer and
    // says whether the user confirmed. The window program shows the real one.
    class Dialog
    {
    public:
        virtual ~Dialog() = default;
        // mode 1 new, 0 edit.
        virtual bool Exec(TaskDataObject& buffer, int mode) = 0;
    };

    TaskEditController(Kernel& kernel, QString recurrenceFile, QObject* parent = nullptr);

    // Not owned; without one nothing is created or edited.
    void SetDialog(Dialog* dialog) { mDialog = dialog; }
    // The task created; none when cancelled.
    Task* NewTask();
    bool EditTask(Task* task);

    void FillFromTask(const Task& task, TaskDataObject& buffer) const;
    void ApplyToTask(Task& task, const TaskDataObject& buffer) const;

Q_SIGNALS:
    // Before the dialog opens: pending edits elsewhere (a half-typed note)
    // are settled by the receivers first.
    void aboutToEdit();
    // A confirmed change is in the database, to be saved at once.
    void saveRequested();

private:
    void AfterApply(const TaskDataObject& buffer);

    Kernel& mKernel;
    QString mRecurrenceFile;
    Dialog* mDialog = nullptr;
};

} // namespace quill
