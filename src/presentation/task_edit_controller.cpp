/*
 * Carries a task through the dialog by way of a TaskDataObject and converts duration texts to and
 * from minutes. NewTask and EditTask share one path: fill a buffer, run the dialog on it, write it
 * back with ApplyToTask inside an UndoStep, then let AfterApply check reminders, ask for a save
 * and store the recurrence rules. EditTask also keeps a second copy taken at opening, so that
 * edits can be merged with changes that reached the task while the dialog was open. A cancelled
 * dialog ends either path before a task is created or written.
 */
#include "task_edit_controller.h"

#include "base/clock.h"
#include "kernel/kernel.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/recurrence_rule.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <QRegularExpression>
#include <cmath>

namespace quill {

// The clock is read once, so the due date, the reminder and the default rules start from the same
// moment.
TaskDataObject::TaskDataObject()
{
    const DateTime now = Clock::Now();
    dueDate = now;
    reminderTime = now;
    reminderDate = now;
    rules.CreateDefaults(now);
}

namespace Duration {

namespace {

struct Unit
{
    std::int64_t minutes;
    const char* one;
    const char* many;
};
// The order matters: Text takes the first unit that divides evenly, so the largest must come
// first.
constexpr Unit kUnits[] = {{10080, "week", "weeks"},
                           {1440, "day", "days"},
                           {60, "hour", "hours"},
                           {1, "minute", "minutes"}};

} // namespace

// Uses the largest unit that leaves no remainder, never a mix: 120 gives "2 hours", 90 stays "90
// minutes" and 1500 gives "25 hours".
QString Text(std::int64_t minutes)
{
    // Zero divides evenly by every unit and would otherwise come out as "0 weeks".
    if (minutes <= 0)
        return QStringLiteral("0 minutes");
    for (const Unit& unit : kUnits)
        if (minutes % unit.minutes == 0) {
            const std::int64_t count = minutes / unit.minutes;
            return QStringLiteral("%1 %2").arg(count).arg(
                QString::fromLatin1(count == 1 ? unit.one : unit.many));
        }
    return QStringLiteral("%1 minutes").arg(minutes);
}

// On failure the target is left untouched. A null pointer is allowed when only the validity of the
// text matters.
bool Parse(const QString& text, std::int64_t* minutes)
{
    // One number, then optional letters. A point or comma may lead or trail, as in ".5" or "2,"; a
    // sign does not match, so negative durations are refused.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d+(?:[.,]\\d*)?|[.,]\\d+)\\s*([a-z]*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const double number =
        match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return false;
    const QString unit = match.captured(2).toLower();
    std::int64_t factor = 0;
    // A bare number counts as minutes. Longer words are matched by their beginning, so "min",
    // "mins" and "minutes" all pass, while "mo" finds no unit and is refused below.
    if (unit.isEmpty() || unit == QStringLiteral("m") || unit.startsWith(QStringLiteral("min")))
        factor = 1;
    else if (unit == QStringLiteral("h") || unit.startsWith(QStringLiteral("hour")))
        factor = 60;
    else if (unit == QStringLiteral("d") || unit.startsWith(QStringLiteral("day")))
        factor = 1440;
    else if (unit == QStringLiteral("w") || unit.startsWith(QStringLiteral("week")))
        factor = 10080;
    if (factor == 0)
        return false;
    // Fractions are resolved to whole minutes only after scaling: "2.5d" gives 3600 and "1,5h"
    // gives 90.
    const double total = std::round(number * static_cast<double>(factor));
    // Beyond a hundred years is a typing slip, not a duration.
    if (total > 100.0 * 366 * 1440)
        return false;
    if (minutes)
        *minutes = static_cast<std::int64_t>(total);
    return true;
}

// Each entry is spelled as Text would write it and can be read back by Parse; keep both true when
// adding one.
QStringList Presets()
{
    return {
        QStringLiteral("0 minutes"),  QStringLiteral("5 minutes"),  QStringLiteral("10 minutes"),
        QStringLiteral("15 minutes"), QStringLiteral("20 minutes"), QStringLiteral("30 minutes"),
        QStringLiteral("1 hour"),     QStringLiteral("2 hours"),    QStringLiteral("3 hours"),
        QStringLiteral("4 hours"),    QStringLiteral("5 hours"),    QStringLiteral("6 hours"),
        QStringLiteral("7 hours"),    QStringLiteral("8 hours"),    QStringLiteral("9 hours"),
        QStringLiteral("10 hours"),   QStringLiteral("11 hours"),   QStringLiteral("12 hours"),
        QStringLiteral("18 hours"),   QStringLiteral("1 day"),      QStringLiteral("2 days"),
        QStringLiteral("3 days"),     QStringLiteral("4 days"),     QStringLiteral("1 week"),
        QStringLiteral("2 weeks")};
}

} // namespace Duration

// An empty recurrenceFile turns off both loading and saving of the remembered rules.
TaskEditController::TaskEditController(Kernel& kernel, QString recurrenceFile, QObject* parent)
    : QObject(parent), mKernel(kernel), mRecurrenceFile(std::move(recurrenceFile))
{
}

// Copies values, not references, so the dialog can change the buffer without touching the task.
void TaskEditController::FillFromTask(const Task& task, TaskDataObject& b) const
{
    auto& t = const_cast<Task&>(task); // the note accessors are not const
    b.name = task.GetName();
    // The category is held by its identifier, empty for none, and looked up again in ApplyToTask;
    // no pointer has to outlive the dialog.
    b.categoryId = task.GetCategory() ? task.GetCategory()->GetId() : QString();
    b.plainNote = t.NotePlainText();
    b.richNote = t.NoteRTFText();
    b.priority = task.GetPriority();
    b.isDueDate = task.GetIsDueDate();
    b.dueDate = task.GetDueDate();
    b.isReminder = task.GetIsReminder();
    b.reminderDate = task.GetReminderDate();
    b.reminderTime = task.GetReminderTime();
    b.reminderKind = task.GetReminderKind();
    b.reminderLeadValue = task.GetReminderLeadValue();
    b.reminderLeadUnit = task.GetReminderLeadUnit();
    b.soundFile = task.GetReminderFile();
    b.eMail = task.GetReminderEMail();
    b.showMessageBox = task.GetReminderMsgBox() ? 1 : 0;
    b.complete = task.GetComplete();
    b.status = task.GetStatus();
    b.url = task.GetURL();
    b.estimatedTime = task.GetEstimatedTime();
    b.actualTime = task.GetActualTime();
    // These four texts go one way: ApplyToTask does not write them back.
    b.dateCreated = task.GetDateCreatedStr();
    b.dateOpened = task.GetDateOpenedStr();
    b.dateCompleted = task.GetDateCompletedStr();
    b.dateModified = task.GetDateModifiedStr();
    b.done = task.GetDone();
    b.rules.Assign(*task.GetRecurrenceRules());
    b.recurrenceKind = task.GetRecurrenceKind();
    b.lastRecurrenceKind = task.GetLastRecurrenceKind();
}

// Writes the buffer to the task between SetEditing(true) and SetEditing(false). It opens no
// UndoStep and sends no added notice; NewTask and EditTask do that around it.
void TaskEditController::ApplyToTask(Task& task, const TaskDataObject& b) const
{
    task.SetEditing(true);
    task.SetName(b.name);
    task.SetCategory(mKernel.Categories()->FindById(b.categoryId));
    task.SetNotePlainText(b.plainNote);
    task.SetNoteRTFText(b.richNote);
    task.SetPriority(b.priority);
    task.SetIsDueDate(b.isDueDate);
    task.SetDueDate(b.dueDate);

    // Must be worked out before the setters below, which would make task and buffer equal. A
    // change of name or due date alone does not count.
    const bool recompute =
        task.GetIsReminder() != b.isReminder || task.GetReminderLeadUnit() != b.reminderLeadUnit ||
        task.GetReminderLeadValue() != b.reminderLeadValue ||
        task.GetReminderKind() != b.reminderKind || task.GetReminderEMail() != b.eMail ||
        task.GetReminderFile() != b.soundFile || task.GetReminderDate() != b.reminderDate ||
        task.GetReminderTime() != b.reminderTime || task.GetRecurrenceKind() != b.recurrenceKind ||
        !task.GetRecurrenceRules()->Equals(b.rules);

    task.SetIsReminder(b.isReminder);
    task.SetReminderDate(b.reminderDate);
    task.SetReminderTime(b.reminderTime);
    task.SetReminderFile(b.soundFile);
    task.SetReminderEMail(b.eMail);
    task.SetReminderMsgBox(b.showMessageBox != 0);
    task.SetReminderKind(b.reminderKind);
    task.SetReminderLeadValue(b.reminderLeadValue);
    task.SetReminderLeadUnit(b.reminderLeadUnit);
    task.SetComplete(b.complete);
    task.SetStatus(b.status);
    task.SetURL(b.url);
    task.SetEstimatedTime(b.estimatedTime);
    task.SetActualTime(b.actualTime);
    task.SetDone(b.done);
    // The stamp comes from the clock, not from the buffer's dateModified text.
    task.SetDateModified(Clock::Now());

    task.SetRecurrenceRules(b.rules);
    task.SetRecurrenceKind(b.recurrenceKind);
    task.SetLastRecurrenceKind(b.lastRecurrenceKind);
    // Comes after the reminder fields, rules and recurrence kind are written, since an earlier
    // call would work with the old ones.
    if (recompute)
        task.UpdateAlarmTime();
    task.SetEditing(false);
    // The SetDone above ran in editing mode and before the new rules were stored. A done task that
    // recurs gets the call again with both settled.
    if (b.recurrenceKind != rkOnce && b.done)
        task.SetDone(true);
}

// Returns null when there is no dialog, the kernel is not open or the user cancels.
Task* TaskEditController::NewTask()
{
    if (!mDialog || !mKernel.IsOpen())
        return nullptr;
    Q_EMIT aboutToEdit();
    TaskDataObject buffer;
    // The rules last confirmed replace the constructor's defaults as the starting point.
    if (!mRecurrenceFile.isEmpty())
        buffer.rules.LoadFromFile(mRecurrenceFile);
    if (!mDialog->Exec(buffer, 1))
        return nullptr;
    Task* task = nullptr;
    {
        // The inner block ends the step before AfterApply runs.
        const UndoStep step(&mKernel, QStringLiteral("Create Task"));
        TaskManager* tasks = mKernel.Tasks();
        task = tasks->CreateTask();
        ApplyToTask(*task, buffer);
        // Announced only after ApplyToTask, so listeners meet a task with its fields filled in.
        tasks->NotifyTaskAdded(task);
    }
    AfterApply(buffer);
    return task;
}

namespace {

// Calls `f` with each field of the buffer but the rules.
template <typename F> void ForEachField(F&& f)
{
    using T = TaskDataObject;
    // A field added to TaskDataObject must be listed here as well, or TakeEdits neither notices
    // nor merges its changes. The rules are left out because they are compared and copied through
    // Kept().
    f(&T::name), f(&T::priority), f(&T::categoryId), f(&T::plainNote), f(&T::richNote);
    f(&T::isDueDate), f(&T::dueDate), f(&T::complete), f(&T::isReminder), f(&T::reminderTime);
    f(&T::reminderDate), f(&T::showMessageBox), f(&T::soundFile), f(&T::eMail), f(&T::url);
    f(&T::dateCreated), f(&T::dateOpened), f(&T::dateCompleted), f(&T::dateModified);
    f(&T::status), f(&T::done), f(&T::recurrenceKind), f(&T::lastRecurrenceKind);
    f(&T::reminderLeadValue), f(&T::reminderKind), f(&T::reminderLeadUnit);
    f(&T::estimatedTime), f(&T::actualTime);
}

// When `now` differs from `opened`, puts into `now` each field that
// `edited` changed from `opened`, and says so.
bool TakeEdits(TaskDataObject& now, const TaskDataObject& opened, const TaskDataObject& edited)
{
    bool changedMeanwhile = now.rules.Kept() != opened.rules.Kept();
    ForEachField([&](auto field) { changedMeanwhile |= !(now.*field == opened.*field); });
    if (!changedMeanwhile)
        return false;
    // If priority was 2 at opening, a sync made it 3 and the user left it at 2, it stays 3. Where
    // both sides changed a field, the user's value wins.
    ForEachField([&](auto field) {
        if (!(edited.*field == opened.*field))
            now.*field = edited.*field;
    });
    // The rules are merged as one block: a user's change to any of them replaces the whole set.
    if (edited.rules.Kept() != opened.rules.Kept())
        now.rules.RestoreKept(edited.rules.Kept());
    return true;
}

// Copies every field of `from` into `to`.
void FillFromBuffer(TaskDataObject& to, const TaskDataObject& from)
{
    ForEachField([&](auto field) { to.*field = from.*field; });
    to.rules.RestoreKept(from.rules.Kept());
}

} // namespace

// Returns true only when the edit was confirmed and written.
bool TaskEditController::EditTask(Task* task)
{
    if (!task || !mDialog)
        return false;
    Q_EMIT aboutToEdit();
    TaskDataObject buffer;
    FillFromTask(*task, buffer);
    // The dialog works on buffer; this copy stays as it was, to tell the user's changes from those
    // made elsewhere.
    TaskDataObject opened;
    FillFromTask(*task, opened);
    // Kept by value because the task pointer may no longer be valid once the dialog returns.
    const QString id = task->GetId();
    if (!mDialog->Exec(buffer, 0))
        return false;
    // The task may have gone while the dialog was open (a reminder's Delete).
    task = mKernel.Tasks()->FindById(id);
    if (!task)
        return false;
    // Changed meanwhile (a sync brought a change): what the user changed
    // goes over the task as it is now, the rest stays.
    TaskDataObject now;
    FillFromTask(*task, now);
    // When nothing changed meanwhile, the buffer already holds the right values and is used as it
    // is.
    if (TakeEdits(now, opened, buffer))
        FillFromBuffer(buffer, now);
    {
        const UndoStep step(&mKernel, QStringLiteral("Edit Task"));
        ApplyToTask(*task, buffer);
    }
    AfterApply(buffer);
    return true;
}

void TaskEditController::AfterApply(const TaskDataObject& buffer)
{
    mKernel.Tasks()->CheckReminders();
    Q_EMIT saveRequested();
    // Editing an existing task also stores its rules, so they become the starting point of the
    // next new task.
    if (!mRecurrenceFile.isEmpty())
        buffer.rules.SaveToFile(mRecurrenceFile);
}

} // namespace quill
