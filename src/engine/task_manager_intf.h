#pragma once

#include "base_item.h"
#include "date_time.h"

#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class ITMTask;
class ITaskEventListener;
class IReminderListener;

// Holds all tasks of the open database in their manual order; the only place
// where tasks are created, deleted, reordered and completed as recurring.
class ITMTaskManager : public ITMBaseManager
{
public:
    using ITMBaseManager::ITMBaseManager;

    virtual IReminderListener* GetReminderListener() const = 0;
    virtual void SetReminderListener(IReminderListener* listener) = 0;
    virtual int Count() const = 0;
    virtual ITMTask* Items(int index) const = 0;
    virtual void AddListener(ITaskEventListener* listener) = 0;
    virtual void RemoveListener(ITaskEventListener* listener) = 0;
    virtual ITMTask* Duplicate(ITMTask* task) = 0;
    virtual int IndexOfId(const QString& id) const = 0;
    virtual ITMTask* FindById(const QString& id) const = 0;
    virtual void SetDueDateForTasks(const std::vector<ITMTask*>& tasks, TDateTime date) = 0;
    virtual void SetStatusForTasks(std::uint8_t status, const QStringList& ids) = 0;
    virtual void CompleteRecurring(ITMTask* task) = 0;
    virtual void RefreshAssignmentTexts(const std::function<void(ITMTask*)>& callback) = 0;
    // Rebuilds one task's assignment texts when they are out of date.
    virtual void RefreshTaskAssignmentTexts(ITMTask* task) = 0;
    virtual void Clear() = 0;
    virtual void DeleteByCategory(const QString& categoryId) = 0;
    virtual bool Delete(int index, bool confirm) = 0;
    virtual void DeleteTasks(const QStringList& ids) = 0;
    virtual void MoveTasksToCategory(const QStringList& ids, const QString& categoryId) = 0;
    virtual ITMTask* CreateTask() = 0;
    virtual bool Move(int from, int to) = 0;
    virtual void CheckReminders() = 0;
    virtual void AddTasksFromText(const QString& categoryId, const QString& text) = 0;
    virtual void ToggleDone(int index) = 0;
    virtual void NotifyTaskChanged(ITMTask* task) = 0;
    virtual void NotifyTaskAdded(ITMTask* task) = 0;

    // Position of a task in the list, or -1.
    virtual int IndexOf(const ITMTask* task) const = 0;
    // Deletes without a question and without letting the user interface run
    // in between (readers that replace a task they have just made).
    virtual void DeleteAt(int index) = 0;
};
