/*
 * Keeps the task list and is the place where changes to it are carried out and announced. Lookups
 * go to mTasks, while changes that affect several tasks or several properties run under a
 * TTMUpdateBatch that lasts until the end of its scope. Creating a task sends no event, so code
 * that creates one fills it in first and then calls NotifyTaskAdded. Single deletions all pass
 * through DeleteTask, which fixes the order of cleanup, events and removal. Completing a recurring
 * task ends with a reminder check, because its alarm time may have moved.
 */
#include "task_manager.h"

#include "category_intf.h"
#include "clock.h"
#include "kernel.h"
#include "listeners.h"
#include "prompt.h"
#include "resource_intf.h"

#include <QRegularExpression>

using namespace DateUtil;

namespace {
// The cast is unchecked, so the argument has to be a TTMTask.
TTMTask* Impl(ITMTask* task)
{
    return static_cast<TTMTask*>(task);
}
} // namespace

TTMTaskManager::TTMTaskManager(ITMKernel* kernel) : ITMTaskManager(kernel) {}

TTMTaskManager::~TTMTaskManager() = default;

void TTMTaskManager::AddListener(ITaskEventListener* listener)
{
    AddUnique(mListeners, listener);
}

void TTMTaskManager::RemoveListener(ITaskEventListener* listener)
{
    RemoveListenerFrom(mListeners, listener);
}

int TTMTaskManager::IndexOf(const ITMTask* task) const
{
    // Tasks of this manager are always TTMTask; IndexOf checks membership.
    return mTasks.IndexOf(static_cast<const TTMTask*>(task));
}

int TTMTaskManager::IndexOfId(const QString& id) const
{
    return mTasks.IndexOf(mTasks.FindById(id));
}

ITMTask* TTMTaskManager::CreateTask()
{
    TTMTask* task = mTasks.AddNew(TClock::Now());
    task->SetTaskManager(this);
    return task;
}

// The given id is kept only if it parses and no task in the list has it yet. Otherwise the task
// gets a fresh id, so a duplicate id in the input yields two separate tasks, and callers must not
// assume that the result carries the id they passed.
ITMTask* TTMTaskManager::CreateTaskWithoutRules(const QString& id)
{
    const auto uuid = TTMBaseItem::ParseId(id);
    TTMTask* task = uuid && !mTasks.FindByUuid(*uuid) ? mTasks.AddWithId(TClock::Now(), *uuid)
                                                      : mTasks.AddNew(TClock::Now(), false);
    task->SetTaskManager(this);
    return task;
}

// The index is looked up at the time of the call, so the task must already be in the list.
void TTMTaskManager::NotifyTaskAdded(ITMTask* task)
{
    const int index = IndexOf(task);
    NotifyAll(mListeners, [&](ITaskEventListener* l) { l->TaskAdded(task, index); });
}

void TTMTaskManager::NotifyTaskChanged(ITMTask* task)
{
    const int index = IndexOf(task);
    NotifyAll(mListeners, [&](ITaskEventListener* l) { l->TaskChanged(task, index); });
}

// Expects a task that is not null. Assignments go first, while the task they refer to still
// exists. The index is read before the removal because it can't be looked up afterwards.
// TaskDeleting still gets a live task, but TaskDeleted gets only the former index, since the
// object is destroyed by then.
void TTMTaskManager::DeleteTask(TTMTask* task)
{
    if (ITMAssignmentManager* assignments = GetKernel()->GetAssignmentManager())
        assignments->DeleteByTask(task);
    const int index = IndexOf(task);
    NotifyAll(mListeners, [&](ITaskEventListener* l) { l->TaskDeleting(task, index); });
    mTasks.Remove(task).reset();
    NotifyAll(mListeners, [&](ITaskEventListener* l) { l->TaskDeleted(index); });
}

void TTMTaskManager::DeleteAt(int index)
{
    if (TTMTask* task = mTasks.Items(index))
        DeleteTask(task);
}

bool TTMTaskManager::Delete(int index, bool confirm)
{
    // Pending messages and the question can run other user interface code, which may call Delete
    // again. The flag makes such a nested call return false instead of starting a second deletion.
    if (mBusy)
        return false;
    ITMPrompt* prompt = GetKernel()->GetPrompt();
    mBusy = true;
    if (prompt)
        prompt->ProcessPendingMessages();
    bool deleted = false;
    // The task is looked up after the pending messages have run, since they may have changed the
    // list. If confirmation is required but there is no prompt, nothing is deleted and the result
    // is false.
    if (ITMTask* task = Items(index)) {
        if (!confirm ||
            (prompt &&
             prompt->Confirm(QStringLiteral("Are you sure you want to delete this task?\r'%1'")
                                 .arg(task->GetName())))) {
            DeleteAt(index);
            deleted = true;
        }
    }
    // Cleared before the second round of messages, so a deletion requested by one of them is
    // accepted.
    mBusy = false;
    if (prompt)
        prompt->ProcessPendingMessages();
    return deleted;
}

// Always asks first, so without a prompt nothing is deleted. Ids that match no task are skipped.
void TTMTaskManager::DeleteTasks(const QStringList& ids)
{
    ITMPrompt* prompt = GetKernel()->GetPrompt();
    if (!prompt || !prompt->Confirm(QStringLiteral("Do you want to delete all selected tasks?")))
        return;
    TTMUpdateBatch batch(GetKernel());
    for (const QString& id : ids)
        if (TTMTask* task = mTasks.FindById(id))
            DeleteTask(task);
}

void TTMTaskManager::DeleteByCategory(const QString& categoryId)
{
    // An id that can't be parsed ends the call here, before any task is compared.
    const auto id = TTMBaseItem::ParseId(categoryId);
    if (!id)
        return;
    TTMUpdateBatch batch(GetKernel());
    // A slot can be null, hence the check below. Walking from the last slot down means that a
    // removal can shift only slots that were already visited.
    for (int slot = mTasks.SlotCount() - 1; slot >= 0; --slot) {
        TTMTask* task = mTasks.Slot(slot);
        if (task && task->GetCategory() && task->GetCategory()->GetUuid() == *id)
            DeleteTask(task);
    }
}

// Listeners get one TasksCleared for the whole list, not a TaskDeleting and TaskDeleted pair for
// each task.
void TTMTaskManager::Clear()
{
    TTMUpdateBatch batch(GetKernel());
    mTasks.Clear();
    NotifyAll(mListeners, [](ITaskEventListener* l) { l->TasksCleared(); });
}

ITMTask* TTMTaskManager::Duplicate(ITMTask* task)
{
    if (!task)
        return nullptr;
    TTMUpdateBatch batch(GetKernel());
    ITMTask* copy = CreateTask();
    // The dates are set after Assign so that the values of the source task can't overwrite them. A
    // single reading of the clock gives all four the same moment.
    copy->Assign(*task);
    const TDateTime now = TClock::Now();
    copy->SetDateCreated(now);
    copy->SetDateModified(now);
    copy->SetDateOpened(now);
    copy->SetDateCompleted(now);
    NotifyTaskAdded(copy);
    return copy;
}

// Listeners hear of a move only after it has succeeded. A refused move returns false and sends no
// event.
bool TTMTaskManager::Move(int from, int to)
{
    if (!mTasks.Move(from, to))
        return false;
    TTMUpdateBatch batch(GetKernel());
    NotifyAll(mListeners, [&](ITaskEventListener* l) { l->TaskMoved(from, to); });
    return true;
}

// Returns null both for an unknown id and when the kernel has no category manager, so callers need
// just one check.
ITMCategory* TTMTaskManager::FindCategory(const QString& id) const
{
    ITMCategoryManager* categories = GetKernel()->GetCategoryManager();
    return categories ? categories->FindById(id) : nullptr;
}

void TTMTaskManager::MoveTasksToCategory(const QStringList& ids, const QString& categoryId)
{
    // The category is resolved before any task is touched, so an unknown one leaves every task as
    // it was.
    ITMCategory* category = FindCategory(categoryId);
    if (!category)
        return;
    TTMUpdateBatch batch(GetKernel());
    for (const QString& id : ids) {
        if (ITMTask* task = FindById(id)) {
            task->SetCategory(category);
            NotifyTaskChanged(task);
        }
    }
}

void TTMTaskManager::SetDueDateForTasks(const std::vector<ITMTask*>& tasks, TDateTime date)
{
    if (tasks.empty())
        return;
    TTMUpdateBatch batch(GetKernel());
    for (ITMTask* task : tasks) {
        // Null entries and recurring tasks are skipped; only tasks of kind rkOnce get the new
        // date.
        if (!task || task->GetRecurrenceKind() != rkOnce)
            continue;
        task->SetIsDueDate(true);
        // Only the day changes. A task due on 5 March at 14:30 that is moved to 9 March becomes
        // due on 9 March at 14:30, whatever time the date argument carries.
        task->SetDueDate(Combine(DatePart(date), TimePart(task->GetDueDate())));
        NotifyTaskChanged(task);
    }
}

void TTMTaskManager::SetStatusForTasks(std::uint8_t status, const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    TTMUpdateBatch batch(GetKernel());
    for (const QString& id : ids) {
        ITMTask* task = FindById(id);
        // Tasks that already have the status are left alone, so listeners get no event without a
        // change.
        if (task && task->GetStatus() != status) {
            task->SetStatus(status);
            NotifyTaskChanged(task);
        }
    }
}

void TTMTaskManager::ToggleDone(int index)
{
    ITMTask* task = Items(index);
    if (!task)
        return;
    TTMUpdateBatch batch(GetKernel());
    task->SetDone(!task->GetDone());
    NotifyTaskChanged(task);
}

void TTMTaskManager::AddTasksFromText(const QString& categoryId, const QString& text)
{
    ITMCategory* category = FindCategory(categoryId);
    if (!category)
        return;
    TTMUpdateBatch batch(GetKernel());
    // The pair \r\n comes first so that it counts as one break, not two.
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\n|\r"));
    std::vector<ITMTask*> created;
    for (const QString& line : text.split(kLineBreak)) {
        // Characters at or below the blank count as blank, as control
        // characters in pasted text do.
        const bool blank =
            std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= 32; });
        // An empty line counts as blank too, since all_of is true for an empty range. "Buy
        // milk\r\n\r\nCall home" therefore splits into three parts and makes two tasks. Lines that
        // are kept are stored untrimmed.
        if (blank)
            continue;
        ITMTask* task = CreateTask();
        task->SetName(line);
        task->SetCategory(category);
        created.push_back(task);
    }
    // Events go out only after the loop, so the first listener call already finds all new tasks in
    // the list with name and category set.
    for (ITMTask* task : created)
        NotifyTaskAdded(task);
}

// Completes one occurrence. If it is the last, the task itself becomes a finished one-time task.
// Otherwise a finished one-time copy records the occurrence, and the original moves on to the next
// date with its progress reset.
void TTMTaskManager::CompleteRecurring(ITMTask* task)
{
    if (!task || task->GetRecurrenceKind() == rkOnce)
        return;
    {
        TTMUpdateBatch batch(GetKernel());
        ITMRecurrenceRule* rule = task->SelectedRule();
        // A missing rule counts as the last occurrence, which also guarantees that the rule is not
        // null in the else branch below.
        bool last = !rule;
        if (rule && rule->EndKind() == ekAfterOccurrences) {
            // The count includes the occurrence being completed. With 3 left, two completions
            // lower it to 2 and then 1, and the third one ends the series.
            if (rule->Occurrences() <= 1)
                last = true;
            else
                rule->SetOccurrences(rule->Occurrences() - 1);
        } else if (rule && rule->EndKind() == ekByDate) {
            // The end date must lie strictly after the next date for the series to go on; a next
            // date equal to it ends the series.
            last = !(rule->EndDate() > rule->NextDate(task->GetDueDate()));
        }
        if (last) {
            // Read before the kind changes and written back after it, so the due date survives the
            // switch to rkOnce.
            const TDateTime due = task->GetDueDate();
            task->SetRecurrenceKind(rkOnce);
            task->SetDueDate(due);
            task->SetDone(true);
        } else {
            const TDateTime due = task->GetDueDate();
            ITMTask* copy = CreateTask();
            copy->Assign(*task);
            copy->SetRecurrenceKind(rkOnce);
            copy->SetDone(true);
            copy->SetDueDate(due);
            NotifyTaskAdded(copy);
            // The next occurrence after the current due date: for a start that
            // is not itself an occurrence, stepping from the start would land
            // on the due date just completed.
            rule->SetStartDate(rule->NextDate(due));
            task->SetStatus(stCreated);
            task->SetComplete(0);
            task->SetActualTime(0);
            task->UpdateAlarmTime();
        }
        NotifyTaskChanged(task);
    }
    // Called outside the block above, so the update batch has ended before any reminder is raised.
    CheckReminders();
}

void TTMTaskManager::CheckReminders()
{
    if (!mReminderListener)
        return;
    // One reading of the clock serves the whole pass, so all tasks are judged against the same
    // moment.
    const TDateTime now = TClock::Now();
    for (int slot = 0; slot < mTasks.SlotCount(); ++slot) {
        TTMTask* task = mTasks.Slot(slot);
        if (task && task->CheckAlarm(now))
            mReminderListener->Remind(task);
    }
    // Sent after every pass, even if no task was due.
    mReminderListener->RemindersChecked();
}

void TTMTaskManager::RefreshTaskAssignmentTexts(ITMTask* task)
{
    if (!task || !task->GetAssignmentsDirty())
        return;
    // The call is made for its effect on the task. Without an assignment manager both texts are
    // emptied instead, and either way the task is then marked as up to date.
    if (ITMAssignmentManager* assignments = GetKernel()->GetAssignmentManager()) {
        assignments->AssignedResourcesText(task);
    } else {
        task->SetAssignedResources(QString());
        task->SetAssignedDepartments(QString());
    }
    Impl(task)->SetAssignmentsDirty(false);
}

// The callback runs only for tasks whose texts were out of date, after their refresh, and may be
// empty.
void TTMTaskManager::RefreshAssignmentTexts(const std::function<void(ITMTask*)>& callback)
{
    for (int slot = 0; slot < mTasks.SlotCount(); ++slot) {
        TTMTask* task = mTasks.Slot(slot);
        if (!task || !task->GetAssignmentsDirty())
            continue;
        RefreshTaskAssignmentTexts(task);
        if (callback)
            callback(task);
    }
}
