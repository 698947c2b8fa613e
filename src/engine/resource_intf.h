/*
 * Defines the abstract view of resources and assignments: two item interfaces and a manager
 * interface for each. Items are made and destroyed through their managers, and the pointers handed
 * out are borrowed. Resources are created and announced in two steps, while creating an assignment
 * announces it at once. The queries by task or resource count just those links in which both are
 * set.
 */
#pragma once

#include "base_item.h"

#include <QString>
#include <vector>

class ITMTask;
class IItemEventListener;

// A person that tasks can be assigned to.
class ITMResource : public TTMBaseItem
{
public:
    virtual void SetEMail(const QString& value) = 0;
    virtual QString GetEMail() const = 0;
    virtual void SetAddress(const QString& value) = 0;
    virtual QString GetAddress() const = 0;
    virtual void SetPhone(const QString& value) = 0;
    virtual QString GetPhone() const = 0;
    virtual void SetJobTitle(const QString& value) = 0;
    virtual QString GetJobTitle() const = 0;
    virtual void SetTodoFileName(const QString& value) = 0;
    virtual QString GetTodoFileName() const = 0;
    // Derived from the name and the job title, so it has no setter.
    virtual QString GetDisplayName() const = 0;
    virtual void SetDepartment(const QString& value) = 0;
    virtual QString GetDepartment() const = 0;
};

// A link between a task and a resource.
class ITMAssignment : public TTMBaseItem
{
public:
    virtual ITMResource* GetResource() const = 0;
    virtual void SetResource(ITMResource* resource) = 0;
    virtual ITMTask* GetTask() const = 0;
    virtual void SetTask(ITMTask* task) = 0;
};

class ITMResourceManager : public ITMBaseManager
{
public:
    using ITMBaseManager::ITMBaseManager;

    virtual ITMResource* Items(int index) const = 0;
    virtual int Count() const = 0;
    virtual void AddListener(IItemEventListener* listener) = 0;
    virtual void RemoveListener(IItemEventListener* listener) = 0;
    virtual void NotifyAdded(ITMResource* resource) = 0;
    virtual void NotifyChanged(ITMResource* resource) = 0;
    virtual void Clear() = 0;
    virtual ITMResource* CreateResource() = 0;
    virtual void DeleteAt(int index) = 0;
    virtual void Delete(ITMResource* resource) = 0;
    // Null when no resource has this identifier.
    virtual ITMResource* FindById(const QString& id) const = 0;
    virtual int IndexOfId(const QString& id) const = 0;
};

class ITMAssignmentManager : public ITMBaseManager
{
public:
    using ITMBaseManager::ITMBaseManager;

    virtual ITMAssignment* Items(int index) const = 0;
    virtual int Count() const = 0;
    virtual void AddListener(IItemEventListener* listener) = 0;
    virtual void RemoveListener(IItemEventListener* listener) = 0;
    virtual void Clear() = 0;
    virtual ITMAssignment* CreateAssignment() = 0;
    // Gives the existing link for a pair already assigned, and null if either argument is null.
    virtual ITMAssignment* Assign(ITMTask* task, ITMResource* resource) = 0;
    virtual void DeleteAt(int index) = 0;
    virtual void Delete(ITMAssignment* assignment) = 0;
    virtual void DeleteByTask(const ITMTask* task) = 0;
    virtual void DeleteByResource(const ITMResource* resource) = 0;
    virtual void Unassign(const ITMTask* task, const ITMResource* resource) = 0;
    virtual ITMAssignment* FindById(const QString& id) const = 0;
    // Takes identifier texts, the task's first; -1 when there is no such link.
    virtual int IndexOf(const QString& taskId, const QString& resourceId) const = 0;
    virtual bool IsAssigned(const ITMTask* task, const ITMResource* resource) const = 0;
    // Empties `list` before filling it, also for a null task.
    virtual void ResourcesOfTask(const ITMTask* task, std::vector<ITMResource*>& list) const = 0;
    virtual void TasksOfResource(const ITMResource* resource, std::vector<ITMTask*>& list,
                                 bool onlyUndone) const = 0;
    // Adds to the end of `list` without emptying it; each resource found appears once among the
    // added ones.
    virtual void ResourcesOfTasks(const std::vector<ITMTask*>& tasks,
                                  std::vector<ITMResource*>& list) const = 0;
    virtual QString AssignedResourcesText(ITMTask* task) = 0;
    virtual QString AssignedDepartmentsText(ITMTask* task) = 0;
    // For use after a resource's name or department changes: the tasks linked to it then count
    // their texts as out of date.
    virtual void MarkTasksOfResourceDirty(const ITMResource* resource) = 0;
};
