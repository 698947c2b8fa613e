/*
 * Creates, changes, reorders and deletes the tasks of one database and keeps the undo journal and
 * the listeners in step with the list. A new task is appended, filled by its caller and then
 * announced with NotifyTaskAdded; from then on, a change made inside a batch queues its identifier
 * in mPendingChanges, and AnnounceChanges passes the queue on. Deletion tells the journal first,
 * then the listeners before and after the task is freed. The journal pointer may be null, so each
 * direct call on it is guarded. Methods that make several changes hold an UpdateBatch over them.
 */
#include "task_manager.h"

#include "base/clock.h"
#include "base/prompt.h"
#include "model/category_manager.h"
#include "model/kernel_base.h"
#include "model/listeners.h"
#include "model/resource.h"
#include "model/undo_journal.h"

#include <QRegularExpression>
#include <algorithm>

namespace quill {

using namespace DateUtil;

TaskManager::TaskManager(KernelBase* kernel) : BaseManager(kernel) {}

TaskManager::~TaskManager() = default;

void TaskManager::AddListener(TaskEventListener* listener)
{
    AddUnique(mListeners, listener);
}

void TaskManager::RemoveListener(TaskEventListener* listener)
{
    RemoveListenerFrom(mListeners, listener);
}

int TaskManager::IndexOf(const Task* task) const
{
    // Tasks of this manager are always Task; IndexOf checks membership.
    return mTasks.IndexOf(task);
}

int TaskManager::IndexOfId(const QString& id) const
{
    return mTasks.IndexOf(mTasks.FindById(id));
}

// Appends a task with default rules and records it in the journal, but tells no listener. The
// caller fills it first and then calls NotifyTaskAdded, so views meet a finished task.
Task* TaskManager::CreateTask()
{
    Task* task = mTasks.AddNew(Clock::Now());
    task->SetTaskManager(this);
    if (mJournal)
        mJournal->TaskCreated(task, mTasks.Count() - 1);
    return task;
}

Task* TaskManager::CreateTaskForRecord(const std::optional<QUuid>& id, bool defaultRules)
{
    Task* task = id ? mTasks.AddWithId(Clock::Now(), *id, defaultRules)
                    : mTasks.AddNew(Clock::Now(), defaultRules);
    task->SetTaskManager(this);
    if (mJournal)
        mJournal->TaskCreated(task, mTasks.Count() - 1);
    return task;
}

void TaskManager::Discard(Task* task)
{
    // The journal is told while the task is still in the list, since it needs both the live task
    // and its position.
    if (mJournal)
        mJournal->TaskRemoving(task, IndexOf(task));
    mTasks.Remove(task).reset();
}

void TaskManager::TaskWillChange(Task* task)
{
    if (mJournal)
        mJournal->TaskWillChange(task);
    // Queues the task once per announcement: mChangePending blocks repeats until NotifyTaskChanged
    // clears it. Identifiers are queued instead of pointers, so a task deleted before the batch
    // closes is simply not found.
    if (task->mKnown && !task->mChangePending && mQuiet == 0 && !GetKernel()->NotInUpdate()) {
        task->mChangePending = true;
        mPendingChanges.push_back(task->GetUuid());
    }
}

void TaskManager::AnnounceChanges()
{
    // A listener's reaction may change more tasks: they are told as well.
    while (!mPendingChanges.empty()) {
        // The queue is emptied before the calls, so changes made by listeners collect in a fresh
        // one and the loop goes round again without disturbing the one being walked. A task
        // announced in the meantime has lost its flag and is passed over.
        const std::vector<QUuid> changed = std::exchange(mPendingChanges, {});
        for (const QUuid& id : changed)
            if (Task* task = mTasks.FindByUuid(id); task && task->mChangePending)
                NotifyTaskChanged(task);
    }
}

void TaskManager::TakeLoadedAsKnown()
{
    for (int slot = 0; slot < mTasks.SlotCount(); ++slot)
        if (Task* task = mTasks.Slot(slot))
            task->mKnown = true;
}

Task* TaskManager::Reinstate(const QUuid& id, int index)
{
    Task* task = mTasks.AddWithId(Clock::Now(), id, false);
    task->SetTaskManager(this);
    // The new task stands last and is moved from there. The index is clamped to the list including
    // it: with three tasks before and index 7, the count is now 4 and the task stays at 3.
    mTasks.MoveTo(mTasks.Count() - 1, std::clamp(index, 0, mTasks.Count() - 1));
    return task;
}

std::vector<Task*> TaskManager::ReinstateAt(const std::vector<std::pair<int, QUuid>>& places)
{
    std::vector<Task*> made = mTasks.InsertAt(places, Clock::Now());
    for (Task* task : made)
        task->SetTaskManager(this);
    return made;
}

bool TaskManager::MoveTo(int from, int to)
{
    // Unlike Move, this makes no entry in the journal.
    if (!mTasks.MoveTo(from, to))
        return false;
    UpdateBatch batch(GetKernel());
    NotifyAll(mListeners, [&](TaskEventListener* l) { l->TaskMoved(from, to); });
    return true;
}

void TaskManager::NotifyTaskAdded(Task* task)
{
    // Marks the task as known before the listeners run, so a change they make to it inside a batch
    // is already queued as news.
    task->mKnown = true;
    const int index = IndexOf(task);
    NotifyAll(mListeners, [&](TaskEventListener* l) { l->TaskAdded(task, index); });
}

void TaskManager::NotifyTaskChanged(Task* task)
{
    // Cleared before the listeners run, so that a change one of them makes inside a batch can
    // queue the task again.
    task->mChangePending = false;
    const int index = IndexOf(task);
    NotifyAll(mListeners, [&](TaskEventListener* l) { l->TaskChanged(task, index); });
}

// The order matters: the position is taken while the task is in the list, the journal records it
// before its assignments go, and TaskDeleting still gets a live task. TaskDeleted gets only the
// old index, because the task is freed by then and the caller's pointer is dead.
void TaskManager::DeleteTask(Task* task)
{
    const int index = IndexOf(task);
    if (mJournal)
        mJournal->TaskRemoving(task, index); // with its assignments
    if (AssignmentManager* assignments = GetKernel()->Assignments())
        assignments->DeleteByTask(task);
    NotifyAll(mListeners, [&](TaskEventListener* l) { l->TaskDeleting(task, index); });
    mTasks.Remove(task).reset();
    NotifyAll(mListeners, [&](TaskEventListener* l) { l->TaskDeleted(index); });
}

void TaskManager::DeleteAt(int index)
{
    if (Task* task = mTasks.Items(index))
        DeleteTask(task);
}

bool TaskManager::Delete(int index, bool confirm)
{
    // Pending messages are processed below while the deletion is under way, so a second call
    // arriving from there is turned away by mBusy.
    if (mBusy)
        return false;
    Prompt* prompt = GetKernel()->GetPrompt();
    mBusy = true;
    if (prompt)
        prompt->ProcessPendingMessages();
    bool deleted = false;
    if (Task* task = Items(index)) {
        // When confirmation is asked for but there is no prompt, nothing is deleted.
        if (!confirm ||
            (prompt &&
             prompt->Confirm(QStringLiteral("Are you sure you want to delete this task?\r'%1'")
                                 .arg(task->GetName())))) {
            DeleteAt(index);
            deleted = true;
        }
    }
    mBusy = false;
    if (prompt)
        prompt->ProcessPendingMessages();
    return deleted;
}

void TaskManager::DeleteTasks(const QStringList& ids)
{
    Prompt* prompt = GetKernel()->GetPrompt();
    if (!prompt || !prompt->Confirm(QStringLiteral("Do you want to delete all selected tasks?")))
        return;
    UpdateBatch batch(GetKernel());
    for (const QString& id : ids)
        if (Task* task = mTasks.FindById(id))
            DeleteTask(task);
}

void TaskManager::DeleteByCategory(const QString& categoryId)
{
    const auto id = BaseItem::ParseId(categoryId);
    if (!id)
        return;
    UpdateBatch batch(GetKernel());
    // Walks slots, not positions, as a removal just leaves its slot null. Going backwards, closing
    // up the gaps made here shifts only slots already visited.
    for (int slot = mTasks.SlotCount() - 1; slot >= 0; --slot) {
        Task* task = mTasks.Slot(slot);
        if (task && task->GetCategory() && task->GetCategory()->GetUuid() == *id)
            DeleteTask(task);
    }
}

void TaskManager::Clear()
{
    UpdateBatch batch(GetKernel());
    // The queued identifiers belong to tasks about to go. Listeners get one TasksCleared instead
    // of a call per task.
    mPendingChanges.clear();
    mTasks.Clear();
    NotifyAll(mListeners, [](TaskEventListener* l) { l->TasksCleared(); });
}

Task* TaskManager::Duplicate(Task* task)
{
    if (!task)
        return nullptr;
    UpdateBatch batch(GetKernel());
    Task* copy = CreateTask();
    copy->Assign(*task);
    const DateTime now = Clock::Now();
    // Assign has brought over the source's dates, so they are overwritten afterwards; the copy
    // counts as made now.
    copy->SetDateCreated(now);
    copy->SetDateModified(now);
    copy->SetDateOpened(now);
    copy->SetDateCompleted(now);
    NotifyTaskAdded(copy);
    return copy;
}

bool TaskManager::Move(int from, int to)
{
    if (!mTasks.Move(from, to))
        return false;
    UpdateBatch batch(GetKernel());
    // Told inside the batch, so that the move belongs to the step recorded for it.
    if (mJournal)
        mJournal->TaskMoved(from, to);
    NotifyAll(mListeners, [&](TaskEventListener* l) { l->TaskMoved(from, to); });
    return true;
}

Category* TaskManager::FindCategory(const QString& id) const
{
    CategoryManager* categories = GetKernel()->Categories();
    return categories ? categories->FindById(id) : nullptr;
}

void TaskManager::MoveTasksToCategory(const QStringList& ids, const QString& categoryId)
{
    Category* category = FindCategory(categoryId);
    if (!category)
        return;
    UpdateBatch batch(GetKernel());
    for (const QString& id : ids) {
        if (Task* task = FindById(id)) {
            task->SetCategory(category);
        }
    }
}

void TaskManager::SetDueDateForTasks(const std::vector<Task*>& tasks, DateTime date)
{
    if (tasks.empty())
        return;
    UpdateBatch batch(GetKernel());
    for (Task* task : tasks) {
        // Recurring tasks are left alone, as their due date follows from their rule.
        if (!task || task->GetRecurrenceKind() != rkOnce)
            continue;
        task->SetIsDueDate(true);
        // Only the day is taken from the given date. A task due on 3 May at 14:30, given 10 May
        // 09:00, becomes due on 10 May at 14:30.
        task->SetDueDate(Combine(DatePart(date), TimePart(task->GetDueDate())));
    }
}

void TaskManager::SetStatusForTasks(std::uint8_t status, const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    UpdateBatch batch(GetKernel());
    for (const QString& id : ids) {
        Task* task = FindById(id);
        // Tasks that already have the status are skipped, so they are not reported as changed.
        if (task && task->GetStatus() != status)
            task->SetStatus(status);
    }
}

void TaskManager::ToggleDone(int index)
{
    Task* task = Items(index);
    if (!task)
        return;
    // The name is chosen before the switch, while GetDone still gives the old state: a done task
    // yields "Mark Not Done".
    const UndoStep step(GetKernel(), task->GetDone() ? QStringLiteral("Mark Not Done")
                                                     : QStringLiteral("Mark Done"));
    task->SetDone(!task->GetDone());
}

void TaskManager::AddTasksFromText(const QString& categoryId, const QString& text)
{
    Category* category = FindCategory(categoryId);
    if (!category)
        return;
    UpdateBatch batch(GetKernel());
    // The two-character break stands first so that it is taken as one break, not two.
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\n|\r"));
    std::vector<Task*> created;
    for (const QString& line : text.split(kLineBreak)) {
        // Characters at or below the blank count as blank, as control
        // characters in pasted text do.
        const bool blank =
            std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= 32; });
        if (blank)
            continue;
        Task* task = CreateTask();
        task->SetName(line);
        task->SetCategory(category);
        created.push_back(task);
    }
    // Announced only when all tasks are made, so listeners hear of the first one with the whole
    // set already in the list.
    for (Task* task : created)
        NotifyTaskAdded(task);
}

// Completes the current occurrence. If it is the last, the task itself becomes a done one-time
// task; otherwise a done one-time copy is left behind and the task moves on to its next date.
void TaskManager::CompleteRecurring(Task* task)
{
    if (!task || task->GetRecurrenceKind() == rkOnce)
        return;
    {
        UpdateBatch batch(GetKernel());
        task->WillChange(); // its rule changes through the pointer
        RecurrenceRule* rule = task->SelectedRule();
        bool last = !rule;
        if (rule && rule->EndKind() == ekAfterOccurrences) {
            // The count includes the current occurrence: a rule with 3 goes to 2, then 1, and the
            // third completion is the last.
            if (rule->Occurrences() <= 1)
                last = true;
            else
                rule->SetOccurrences(rule->Occurrences() - 1);
        } else if (rule && rule->EndKind() == ekByDate) {
            // The next date must fall before the end date. With an end of 10 June and a next date
            // of 10 June, this occurrence is the last.
            last = !(rule->EndDate() > rule->NextDate(task->GetDueDate()));
        }
        if (last) {
            // Read before the kind is switched and set again after it, so the finished task keeps
            // the date it was due.
            const DateTime due = task->GetDueDate();
            task->SetRecurrenceKind(rkOnce);
            task->SetDueDate(due);
            task->SetDone(true);
        } else {
            const DateTime due = task->GetDueDate();
            Task* copy = CreateTask();
            copy->Assign(*task);
            copy->SetRecurrenceKind(rkOnce);
            copy->SetDone(true);
            copy->SetDueDate(due);
            NotifyTaskAdded(copy);
            // The next occurrence after the current due date: for a start that
            // is not itself an occurrence, stepping from the start would land
            // on the due date just completed.
            rule->SetStartDate(rule->NextDate(due));
            // The task now stands for an occurrence not yet begun, so the progress copied to the
            // finished one is reset here.
            task->SetStatus(stCreated);
            task->SetComplete(0);
            task->SetActualTime(0);
            task->UpdateAlarmTime();
        }
    }
    // Runs after the block has ended, so that its own batch is closed before reminders are looked
    // at.
    CheckReminders();
}

void TaskManager::CheckReminders()
{
    if (!mReminderListener)
        return;
    // A reminder going off is no one's edit, whatever batch is open.
    const UndoJournal::Suspension quiet(mJournal);
    // While this is above zero, TaskWillChange queues no announcements. The local object lowers it
    // again on every way out, exceptions included.
    ++mQuiet;
    struct Loud
    {
        int& quiet;
        ~Loud() { --quiet; }
    } loud{mQuiet};
    // One moment is used for the whole pass, so all tasks are measured against the same time.
    const DateTime now = Clock::Now();
    for (int slot = 0; slot < mTasks.SlotCount(); ++slot) {
        Task* task = mTasks.Slot(slot);
        if (task && task->CheckAlarm(now))
            mReminderListener->Remind(task);
    }
    mReminderListener->RemindersChecked();
}

void TaskManager::RefreshTaskAssignmentTexts(Task* task)
{
    if (!task || !task->GetAssignmentsDirty())
        return;
    if (AssignmentManager* assignments = GetKernel()->Assignments()) {
        // Called for its effect on the task; the result is not used. Without an assignment manager
        // both texts are emptied instead.
        assignments->AssignedResourcesText(task);
    } else {
        task->SetAssignedResources(QString());
        task->SetAssignedDepartments(QString());
    }
    task->SetAssignmentsDirty(false);
}

void TaskManager::RefreshAssignmentTexts(const std::function<void(Task*)>& callback)
{
    for (int slot = 0; slot < mTasks.SlotCount(); ++slot) {
        Task* task = mTasks.Slot(slot);
        if (!task || !task->GetAssignmentsDirty())
            continue;
        RefreshTaskAssignmentTexts(task);
        // Called only for tasks whose texts were rebuilt, and after their dirty flag is cleared.
        if (callback)
            callback(task);
    }
}

} // namespace quill
