#pragma once

#include "base/date_time.h"
#include "model/task_list.h"

#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace quill {

class Task;
class TaskEventListener;
class ReminderListener;
class UndoJournal;

// Holds all tasks of the open database in their manual order; the only place
// where tasks are created, deleted, reordered and completed as recurring.
class TaskManager final : public BaseManager
{
public:
    explicit TaskManager(KernelBase* kernel);
    ~TaskManager() override;

    ReminderListener* GetReminderListener() const { return mReminderListener; }
    void SetReminderListener(ReminderListener* listener) { mReminderListener = listener; }
    int Count() const { return mTasks.Count(); }
    Task* Items(int index) const { return mTasks.Items(index); }
    void AddListener(TaskEventListener* listener);
    void RemoveListener(TaskEventListener* listener);
    Task* Duplicate(Task* task);
    int IndexOfId(const QString& id) const;
    Task* FindById(const QString& id) const { return mTasks.FindById(id); }
    Task* FindByUuid(const QUuid& id) const { return mTasks.FindByUuid(id); }
    void SetDueDateForTasks(const std::vector<Task*>& tasks, DateTime date);
    void SetStatusForTasks(std::uint8_t status, const QStringList& ids);
    void CompleteRecurring(Task* task);
    void RefreshAssignmentTexts(const std::function<void(Task*)>& callback);
    void Clear();
    void DeleteByCategory(const QString& categoryId);
    bool Delete(int index, bool confirm);
    void DeleteTasks(const QStringList& ids);
    void MoveTasksToCategory(const QStringList& ids, const QString& categoryId);
    Task* CreateTask();
    bool Move(int from, int to);
    void CheckReminders();
    void AddTasksFromText(const QString& categoryId, const QString& text);
    void ToggleDone(int index);
    void NotifyTaskChanged(Task* task);
    void NotifyTaskAdded(Task* task);
    // Position of a task in the list, or -1.
    int IndexOf(const Task* task) const;
    // Deletes without a question and without letting the user interface run
    // in between (readers that replace a task they have just made).
    void DeleteAt(int index);
    // A task whose rule list a reader fills itself.
    // A task for a stored record, under its identifier when it has one
    // (another task may already have it), with default rules or none.
    Task* CreateTaskForRecord(const std::optional<QUuid>& id, bool defaultRules);
    // Removes a task that was made but never announced (a record that could
    // not be read to its end): no listener hears of it.
    void Discard(Task* task);
    void Reserve(int count) { mTasks.Reserve(count); }
    bool IsBusy() const { return mBusy; }
    // Rebuilds one task's assignment texts when they are out of date.
    void RefreshTaskAssignmentTexts(Task* task);

    // A task changed inside a batch announces itself (TaskChanged) when the
    // outermost batch closes, once, unless it was announced meanwhile; a
    // task not yet announced as added, and a change while reminders are
    // checked, are no one's news. Called by the kernel as the batch closes.
    void AnnounceChanges();
    // The tasks just read from a file: the views take them with the load.
    void TakeLoadedAsKnown();

    // The undo history hears of every change of the list and its tasks.
    void SetJournal(UndoJournal* journal) { mJournal = journal; }
    void TaskWillChange(Task* task);
    // A task under `id` put at `index`, not yet announced (a step undone).
    Task* Reinstate(const QUuid& id, int index);
    // Tasks under their identifiers at the places given, ascending, of the
    // list they make; not yet announced.
    std::vector<Task*> ReinstateAt(const std::vector<std::pair<int, QUuid>>& places);
    // Deletes the task without a question, telling the views.
    void Remove(Task* task) { DeleteTask(task); }
    // Moves the task at `from` to `to`, either way, and tells the views.
    bool MoveTo(int from, int to);

private:
    void DeleteTask(Task* task);
    Category* FindCategory(const QString& id) const;

    TaskList mTasks;
    std::vector<QUuid> mPendingChanges; // in the order of their first change
    int mQuiet = 0;                     // while reminders are checked
    std::vector<TaskEventListener*> mListeners;
    ReminderListener* mReminderListener = nullptr;
    UndoJournal* mJournal = nullptr;
    bool mBusy = false;
};

} // namespace quill
