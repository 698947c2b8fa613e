/*
 * Declares resources, the assignments that link them to tasks, and a manager owning each kind. The
 * managers hold their items through unique pointers and hand out raw ones, which stay valid while
 * the vector grows and end with the item's deletion. An assignment owns neither of its ends, so
 * the resource manager removes a resource's assignments before the resource itself.
 */
#pragma once

#include "model/base_item.h"

#include <memory>
#include <vector>

namespace quill {

class Task;
class ItemEventListener;

// A person that tasks can be assigned to.
class Resource final : public BaseItem
{
public:
    void SetEMail(const QString& value) { mEMail = value; }
    QString GetEMail() const { return mEMail; }
    void SetAddress(const QString& value) { mAddress = value; }
    QString GetAddress() const { return mAddress; }
    void SetPhone(const QString& value) { mPhone = value; }
    QString GetPhone() const { return mPhone; }
    void SetJobTitle(const QString& value) { mJobTitle = value; }
    QString GetJobTitle() const { return mJobTitle; }
    void SetTodoFileName(const QString& value) { mTodoFileName = value; }
    QString GetTodoFileName() const { return mTodoFileName; }
    QString GetDisplayName() const;
    void SetDepartment(const QString& value) { mDepartment = value; }
    QString GetDepartment() const { return mDepartment; }

private:
    QString mEMail;
    QString mAddress;
    QString mPhone;
    QString mJobTitle;
    QString mTodoFileName;
    QString mDepartment;
};

// A link between a task and a resource.
class Assignment final : public BaseItem
{
public:
    Resource* GetResource() const { return mResource; }
    // Sets the pointer and nothing more: the caller marks the task dirty and notifies listeners,
    // as AssignmentManager::Assign does.
    void SetResource(Resource* resource) { mResource = resource; }
    Task* GetTask() const { return mTask; }
    void SetTask(Task* task) { mTask = task; }

private:
    // Not owned, and null until the link is completed.
    Resource* mResource = nullptr;
    Task* mTask = nullptr;
};

// The people of a database; no command edits them, but they are kept, stored
// and reloaded untouched.
class ResourceManager final : public BaseManager
{
public:
    using BaseManager::BaseManager;

    // Null when the index is out of range, -1 included.
    Resource* Items(int index) const;
    int Count() const { return static_cast<int>(mItems.size()); }
    void AddListener(ItemEventListener* listener);
    void RemoveListener(ItemEventListener* listener);
    void NotifyAdded(Resource* resource);
    void NotifyChanged(Resource* resource);
    void Clear();
    // The manager keeps ownership; the caller follows up with NotifyAdded.
    Resource* CreateResource();
    void DeleteAt(int index);
    // Destroys the resource, so the pointer passed in must not be used afterwards.
    void Delete(Resource* resource);
    Resource* FindById(const QString& id) const;
    int IndexOfId(const QString& id) const;

private:
    // Held by pointer so that a resource keeps its address when the vector reallocates;
    // assignments depend on that.
    std::vector<std::unique_ptr<Resource>> mItems;
    // Not owned: a listener has to be removed before it is destroyed.
    std::vector<ItemEventListener*> mListeners;
};

// Links between tasks and resources.
class AssignmentManager final : public BaseManager
{
public:
    using BaseManager::BaseManager;

    Assignment* Items(int index) const;
    int Count() const { return static_cast<int>(mItems.size()); }
    void AddListener(ItemEventListener* listener);
    void RemoveListener(ItemEventListener* listener);
    void Clear();
    // Gives a link with both ends still null; Assign is the way to a complete one.
    Assignment* CreateAssignment();
    // Returns the existing link if there is one, and null if either argument is null.
    Assignment* Assign(Task* task, Resource* resource);
    // An assignment put back where it was, under its identifier and name.
    Assignment* Reinstate(Task* task, Resource* resource, const QUuid& id, const QString& name,
                          int index);
    void DeleteAt(int index);
    void Delete(Assignment* assignment);
    void DeleteByTask(const Task* task);
    void DeleteByResource(const Resource* resource);
    void Unassign(const Task* task, const Resource* resource);
    Assignment* FindById(const QString& id) const;
    // Takes the identifier texts and compares them exactly; -1 if the pair is not linked.
    int IndexOf(const QString& taskId, const QString& resourceId) const;
    bool IsAssigned(const Task* task, const Resource* resource) const;
    // This and TasksOfResource clear the list first, while ResourcesOfTasks adds to it.
    void ResourcesOfTask(const Task* task, std::vector<Resource*>& list) const;
    void TasksOfResource(const Resource* resource, std::vector<Task*>& list, bool onlyUndone) const;
    void ResourcesOfTasks(const std::vector<Task*>& tasks, std::vector<Resource*>& list) const;
    QString AssignedResourcesText(Task* task);
    QString AssignedDepartmentsText(Task* task);
    void MarkTasksOfResourceDirty(const Resource* resource);

private:
    // Writes both cached texts into the task, which must not be null.
    void RebuildTexts(Task* task);
    int IndexOfItem(const Assignment* assignment) const;

    std::vector<std::unique_ptr<Assignment>> mItems;
    std::vector<ItemEventListener*> mListeners;
};

} // namespace quill
