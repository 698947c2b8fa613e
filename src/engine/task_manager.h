/*
 * Declares the manager that holds the task list, the listeners and the state of a running
 * deletion. Simple reads are answered inline from mTasks, while changes go through methods that
 * also inform the listeners.
 */
#pragma once

#include "task_list.h"
#include "task_manager_intf.h"

class TTMTaskManager final : public ITMTaskManager
{
public:
    explicit TTMTaskManager(ITMKernel* kernel);
    ~TTMTaskManager() override;

    IReminderListener* GetReminderListener() const override { return mReminderListener; }
    void SetReminderListener(IReminderListener* listener) override { mReminderListener = listener; }
    int Count() const override { return mTasks.Count(); }
    ITMTask* Items(int index) const override { return mTasks.Items(index); }
    void AddListener(ITaskEventListener* listener) override;
    void RemoveListener(ITaskEventListener* listener) override;
    ITMTask* Duplicate(ITMTask* task) override;
    int IndexOfId(const QString& id) const override;
    ITMTask* FindById(const QString& id) const override { return mTasks.FindById(id); }
    void SetDueDateForTasks(const std::vector<ITMTask*>& tasks, TDateTime date) override;
    void SetStatusForTasks(std::uint8_t status, const QStringList& ids) override;
    void CompleteRecurring(ITMTask* task) override;
    void RefreshAssignmentTexts(const std::function<void(ITMTask*)>& callback) override;
    void Clear() override;
    void DeleteByCategory(const QString& categoryId) override;
    bool Delete(int index, bool confirm) override;
    void DeleteTasks(const QStringList& ids) override;
    void MoveTasksToCategory(const QStringList& ids, const QString& categoryId) override;
    // The new task is in the list at once, but listeners learn of it only when the caller invokes
    // NotifyTaskAdded.
    ITMTask* CreateTask() override;
    bool Move(int from, int to) override;
    void CheckReminders() override;
    void AddTasksFromText(const QString& categoryId, const QString& text) override;
    void ToggleDone(int index) override;
    void NotifyTaskChanged(ITMTask* task) override;
    void NotifyTaskAdded(ITMTask* task) override;
    int IndexOf(const ITMTask* task) const override;

    void DeleteAt(int index) override;
    // A task whose rule list a reader fills itself.
    ITMTask* CreateTaskWithoutRules(const QString& id);
    void Reserve(int count) { mTasks.Reserve(count); }
    // True only while Delete is handling pending messages, asking its question or removing the
    // task; the other deletion methods don't set it.
    bool IsBusy() const { return mBusy; }
    void RefreshTaskAssignmentTexts(ITMTask* task) override;

private:
    // Common path of all deletions except Clear. It opens no update batch itself, so callers that
    // delete several tasks open one around the loop.
    void DeleteTask(TTMTask* task);
    ITMCategory* FindCategory(const QString& id) const;

    TTMTaskList mTasks;
    // Plain pointers that are not deleted here, so a listener has to be removed before it is
    // destroyed.
    std::vector<ITaskEventListener*> mListeners;
    // Not owned. While it is null, CheckReminders returns without testing any alarm.
    IReminderListener* mReminderListener = nullptr;
    bool mBusy = false;
};
