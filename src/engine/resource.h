/*
 * Stores the resources and the task links behind their abstract interfaces. Each manager holds its
 * items through unique pointers and hands out plain pointers, which stay valid until that item is
 * deleted. An assignment points to a task and a resource without owning either; the resource
 * manager has such links deleted before it frees a resource. The setters declared here on both
 * item classes just store the value, so telling listeners and marking tasks is left to the
 * managers and their callers.
 */
#pragma once

#include "resource_intf.h"

#include <memory>
#include <vector>

class TTMResource final : public ITMResource
{
public:
    void SetEMail(const QString& value) override { mEMail = value; }
    QString GetEMail() const override { return mEMail; }
    void SetAddress(const QString& value) override { mAddress = value; }
    QString GetAddress() const override { return mAddress; }
    void SetPhone(const QString& value) override { mPhone = value; }
    QString GetPhone() const override { return mPhone; }
    void SetJobTitle(const QString& value) override { mJobTitle = value; }
    QString GetJobTitle() const override { return mJobTitle; }
    void SetTodoFileName(const QString& value) override { mTodoFileName = value; }
    QString GetTodoFileName() const override { return mTodoFileName; }
    QString GetDisplayName() const override;
    // The department goes into the texts cached in tasks, and this setter marks none of them;
    // MarkTasksOfResourceDirty does that.
    void SetDepartment(const QString& value) override { mDepartment = value; }
    QString GetDepartment() const override { return mDepartment; }

private:
    QString mEMail;
    QString mAddress;
    QString mPhone;
    QString mJobTitle;
    QString mTodoFileName;
    QString mDepartment;
};

class TTMAssignment final : public ITMAssignment
{
public:
    ITMResource* GetResource() const override { return mResource; }
    void SetResource(ITMResource* resource) override { mResource = resource; }
    ITMTask* GetTask() const override { return mTask; }
    void SetTask(ITMTask* task) override { mTask = task; }

private:
    // Null until Assign fills it in, so code that walks the links tests both pointers.
    ITMResource* mResource = nullptr;
    ITMTask* mTask = nullptr;
};

// The people of a database; no command edits them, but they are kept, stored
// and reloaded untouched.
class TTMResourceManager final : public ITMResourceManager
{
public:
    using ITMResourceManager::ITMResourceManager;

    ITMResource* Items(int index) const override;
    int Count() const override { return static_cast<int>(mItems.size()); }
    void AddListener(IItemEventListener* listener) override;
    void RemoveListener(IItemEventListener* listener) override;
    void NotifyAdded(ITMResource* resource) override;
    // Reports index -1 for a resource that is not in the list.
    void NotifyChanged(ITMResource* resource) override;
    void Clear() override;
    ITMResource* CreateResource() override;
    void DeleteAt(int index) override;
    void Delete(ITMResource* resource) override;
    ITMResource* FindById(const QString& id) const override;
    int IndexOfId(const QString& id) const override;

private:
    // Unique pointers keep each resource at its address when the vector grows or shifts, which the
    // pointers in the assignments need.
    std::vector<std::unique_ptr<TTMResource>> mItems;
    std::vector<IItemEventListener*> mListeners;
};

// Links between tasks and resources.
class TTMAssignmentManager final : public ITMAssignmentManager
{
public:
    using ITMAssignmentManager::ITMAssignmentManager;

    ITMAssignment* Items(int index) const override;
    int Count() const override { return static_cast<int>(mItems.size()); }
    void AddListener(IItemEventListener* listener) override;
    void RemoveListener(IItemEventListener* listener) override;
    void Clear() override;
    ITMAssignment* CreateAssignment() override;
    ITMAssignment* Assign(ITMTask* task, ITMResource* resource) override;
    void DeleteAt(int index) override;
    void Delete(ITMAssignment* assignment) override;
    // Must run while the task still exists, because its identifier is read both from the argument
    // and through the links.
    void DeleteByTask(const ITMTask* task) override;
    void DeleteByResource(const ITMResource* resource) override;
    void Unassign(const ITMTask* task, const ITMResource* resource) override;
    ITMAssignment* FindById(const QString& id) const override;
    int IndexOf(const QString& taskId, const QString& resourceId) const override;
    bool IsAssigned(const ITMTask* task, const ITMResource* resource) const override;
    void ResourcesOfTask(const ITMTask* task, std::vector<ITMResource*>& list) const override;
    void TasksOfResource(const ITMResource* resource, std::vector<ITMTask*>& list,
                         bool onlyUndone) const override;
    void ResourcesOfTasks(const std::vector<ITMTask*>& tasks,
                          std::vector<ITMResource*>& list) const override;
    QString AssignedResourcesText(ITMTask* task) override;
    QString AssignedDepartmentsText(ITMTask* task) override;
    void MarkTasksOfResourceDirty(const ITMResource* resource) override;

private:
    void RebuildTexts(ITMTask* task);
    // Compares addresses, while IndexOf searches by the identifiers of task and resource.
    int IndexOfItem(const ITMAssignment* assignment) const;

    std::vector<std::unique_ptr<TTMAssignment>> mItems;
    // Not owned: a listener has to unregister before it is destroyed.
    std::vector<IItemEventListener*> mListeners;
};
