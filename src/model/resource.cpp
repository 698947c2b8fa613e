/*
 * Keeps two owning lists, one of resources and one of the assignments that link a resource to a
 * task, and tells listeners when entries come, change or go. Deletion runs through DeleteAt, which
 * announces an entry while it still exists and again by bare index once it is destroyed. Deleting
 * a resource removes its assignments first, because they refer to it by pointer. Assigning and
 * unassigning mark the task dirty, since it carries texts built from this list.
 */
#include "resource.h"

#include "model/kernel_base.h"
#include "model/listeners.h"
#include "model/task.h"

#include <algorithm>

namespace quill {

QString Resource::GetDisplayName() const
{
    return mJobTitle.isEmpty() ? GetName()
                               : GetName() + QStringLiteral(" (") + mJobTitle + QLatin1Char(')');
}

// --- Resources ------------------------------------------------------------

Resource* ResourceManager::Items(int index) const
{
    // An index out of range gives null. FindById and DeleteAt lean on this: a failed search passes
    // -1 and ends as null or as no deletion.
    return index >= 0 && index < Count() ? mItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void ResourceManager::AddListener(ItemEventListener* listener)
{
    AddUnique(mListeners, listener);
}

void ResourceManager::RemoveListener(ItemEventListener* listener)
{
    RemoveListenerFrom(mListeners, listener);
}

void ResourceManager::NotifyAdded(Resource* resource)
{
    // Takes the last position whatever resource is passed, so the call belongs right after
    // CreateResource, before another resource is added or removed.
    const int index = Count() - 1;
    NotifyAll(mListeners, [&](ItemEventListener* l) { l->ItemAdded(resource, index); });
}

void ResourceManager::NotifyChanged(Resource* resource)
{
    const int index = IndexOfId(resource->GetId());
    NotifyAll(mListeners, [&](ItemEventListener* l) { l->ItemChanged(resource, index); });
}

void ResourceManager::Clear()
{
    UpdateBatch batch(GetKernel());
    while (!mItems.empty())
        DeleteAt(0);
}

// Announces nothing, unlike CreateAssignment, so the caller can fill in the resource before
// calling NotifyAdded. The list keeps ownership.
Resource* ResourceManager::CreateResource()
{
    mItems.push_back(std::make_unique<Resource>());
    return mItems.back().get();
}

void ResourceManager::DeleteAt(int index)
{
    Resource* resource = Items(index);
    if (!resource)
        return;
    // Listeners get the pointer while the resource and its assignments are intact; the assignments
    // then go while the resource can still be compared, and erase comes last. The index is used
    // again after the callbacks, so a listener must not add or remove resources here.
    NotifyAll(mListeners, [&](ItemEventListener* l) { l->ItemDeleting(resource, index); });
    if (AssignmentManager* assignments = GetKernel()->Assignments())
        assignments->DeleteByResource(resource);
    mItems.erase(mItems.begin() + index);
    NotifyAll(mListeners, [&](ItemEventListener* l) { l->ItemDeleted(index); });
}

void ResourceManager::Delete(Resource* resource)
{
    if (resource)
        DeleteAt(IndexOfId(resource->GetId()));
}

Resource* ResourceManager::FindById(const QString& id) const
{
    return Items(IndexOfId(id));
}

int ResourceManager::IndexOfId(const QString& id) const
{
    for (std::size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->GetId() == id)
            return static_cast<int>(i);
    return -1;
}

// --- Assignments ----------------------------------------------------------

Assignment* AssignmentManager::Items(int index) const
{
    return index >= 0 && index < Count() ? mItems[static_cast<std::size_t>(index)].get() : nullptr;
}

int AssignmentManager::IndexOfItem(const Assignment* assignment) const
{
    for (std::size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].get() == assignment)
            return static_cast<int>(i);
    return -1;
}

void AssignmentManager::AddListener(ItemEventListener* listener)
{
    AddUnique(mListeners, listener);
}

void AssignmentManager::RemoveListener(ItemEventListener* listener)
{
    RemoveListenerFrom(mListeners, listener);
}

void AssignmentManager::Clear()
{
    UpdateBatch batch(GetKernel());
    while (!mItems.empty())
        DeleteAt(0);
}

Assignment* AssignmentManager::CreateAssignment()
{
    // Listeners hear ItemAdded before Assign has set the task and the resource, which is why
    // Assign sends ItemChanged afterwards.
    mItems.push_back(std::make_unique<Assignment>());
    Assignment* assignment = mItems.back().get();
    const int index = Count() - 1;
    NotifyAll(mListeners, [&](ItemEventListener* l) { l->ItemAdded(assignment, index); });
    return assignment;
}

// Puts an assignment back with a given identifier and position. It is filled before it enters the
// list, so a single ItemAdded shows listeners the finished entry. An existing pair is not looked
// for, and the task must not be null.
Assignment* AssignmentManager::Reinstate(Task* task, Resource* resource, const QUuid& id,
                                         const QString& name, int index)
{
    // With three entries, an index of 7 becomes 3 and appends, and -1 becomes 0.
    index = std::clamp(index, 0, Count());
    auto owned = std::make_unique<Assignment>();
    Assignment* assignment = owned.get();
    assignment->SetId(BaseItem::IdText(id));
    assignment->SetName(name);
    assignment->SetTask(task);
    assignment->SetResource(resource);
    mItems.insert(mItems.begin() + index, std::move(owned));
    task->MarkAssignmentsDirty();
    NotifyAll(mListeners, [&](ItemEventListener* l) { l->ItemAdded(assignment, index); });
    return assignment;
}

Assignment* AssignmentManager::Assign(Task* task, Resource* resource)
{
    if (!task || !resource)
        return nullptr;
    // A repeated call gives back the existing assignment, with no second entry and no
    // notification.
    if (Assignment* existing = Items(IndexOf(task->GetId(), resource->GetId())))
        return existing;
    Assignment* assignment = CreateAssignment();
    assignment->SetTask(task);
    assignment->SetResource(resource);
    task->MarkAssignmentsDirty();
    // Looked up again, since listeners ran during CreateAssignment and the entry need not be last
    // any more.
    const int index = IndexOfItem(assignment);
    NotifyAll(mListeners, [&](ItemEventListener* l) { l->ItemChanged(assignment, index); });
    return assignment;
}

void AssignmentManager::DeleteAt(int index)
{
    Assignment* assignment = Items(index);
    if (!assignment)
        return;
    NotifyAll(mListeners, [&](ItemEventListener* l) { l->ItemDeleting(assignment, index); });
    // Must come before the erase, as the assignment is what leads to the task.
    if (Task* task = assignment->GetTask())
        task->MarkAssignmentsDirty();
    mItems.erase(mItems.begin() + index);
    NotifyAll(mListeners, [&](ItemEventListener* l) { l->ItemDeleted(index); });
}

void AssignmentManager::Delete(Assignment* assignment)
{
    DeleteAt(IndexOfItem(assignment));
}

void AssignmentManager::DeleteByTask(const Task* task)
{
    if (!task || mItems.empty())
        return;
    const QUuid id = task->GetUuid();
    // Runs from the end because DeleteAt closes the gap. If entries 1 and 2 match, removing 2
    // leaves 1 in place; counting upwards, the second match would move to 1 and be stepped past.
    for (int i = Count() - 1; i >= 0; --i) {
        const Task* t = mItems[static_cast<std::size_t>(i)]->GetTask();
        if (t && t->GetUuid() == id)
            DeleteAt(i);
    }
}

void AssignmentManager::DeleteByResource(const Resource* resource)
{
    if (!resource)
        return;
    const QUuid id = resource->GetUuid();
    for (int i = Count() - 1; i >= 0; --i) {
        const Resource* r = mItems[static_cast<std::size_t>(i)]->GetResource();
        if (r && r->GetUuid() == id)
            DeleteAt(i);
    }
}

void AssignmentManager::Unassign(const Task* task, const Resource* resource)
{
    if (task && resource)
        DeleteAt(IndexOf(task->GetId(), resource->GetId()));
}

Assignment* AssignmentManager::FindById(const QString& id) const
{
    for (const auto& a : mItems)
        if (a->GetId() == id)
            return a.get();
    return nullptr;
}

int AssignmentManager::IndexOf(const QString& taskId, const QString& resourceId) const
{
    for (std::size_t i = 0; i < mItems.size(); ++i) {
        const Assignment& a = *mItems[i];
        // Entries lacking a task or a resource are passed over, so a half-filled assignment never
        // matches.
        if (a.GetTask() && a.GetResource() && a.GetTask()->GetId() == taskId &&
            a.GetResource()->GetId() == resourceId)
            return static_cast<int>(i);
    }
    return -1;
}

bool AssignmentManager::IsAssigned(const Task* task, const Resource* resource) const
{
    return task && resource && IndexOf(task->GetId(), resource->GetId()) >= 0;
}

void AssignmentManager::ResourcesOfTask(const Task* task, std::vector<Resource*>& list) const
{
    list.clear();
    if (!task)
        return;
    // Identifier texts are always upper case, so equal identifiers compare
    // equal without regard to case.
    const QUuid id = task->GetUuid();
    for (const auto& a : mItems)
        if (a->GetTask() && a->GetResource() && a->GetTask()->GetUuid() == id)
            list.push_back(a->GetResource());
}

void AssignmentManager::TasksOfResource(const Resource* resource, std::vector<Task*>& list,
                                        bool onlyUndone) const
{
    // The list is replaced, not extended, and is emptied even for a null resource.
    list.clear();
    if (!resource)
        return;
    const QUuid id = resource->GetUuid();
    for (const auto& a : mItems)
        if (a->GetTask() && a->GetResource() && a->GetResource()->GetUuid() == id &&
            !(onlyUndone && a->GetTask()->GetDone()))
            list.push_back(a->GetTask());
}

// Unlike ResourcesOfTask, this appends to the list and keeps what it holds. Duplicates are dropped
// among the found resources, not against earlier contents.
void AssignmentManager::ResourcesOfTasks(const std::vector<Task*>& tasks,
                                         std::vector<Resource*>& list) const
{
    std::vector<Resource*> found;
    std::vector<Resource*> ofTask;
    for (Task* task : tasks) {
        ResourcesOfTask(task, ofTask);
        for (Resource* r : ofTask)
            if (std::find(found.begin(), found.end(), r) == found.end())
                found.push_back(r);
    }
    // Sorting by identifier makes the order independent of the order of tasks and assignments.
    std::sort(found.begin(), found.end(), [](const Resource* a, const Resource* b) {
        return a->GetId().compare(b->GetId(), Qt::CaseInsensitive) < 0;
    });
    list.insert(list.end(), found.begin(), found.end());
}

// Joins the values in assignment order, skipping empty ones and keeping repeats. Ann without a
// department and Bob in Sales give "Ann, Bob" and "Sales", so the two texts need not line up. The
// setters used here neither stamp the task nor tell the undo history, and the dirty mark is left
// as it is.
void AssignmentManager::RebuildTexts(Task* task)
{
    std::vector<Resource*> resources;
    ResourcesOfTask(task, resources);
    QString names;
    QString departments;
    auto append = [](QString& text, const QString& value) {
        if (value.isEmpty())
            return;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += value;
    };
    for (const Resource* r : resources) {
        append(names, r->GetName());
        append(departments, r->GetDepartment());
    }
    task->SetAssignedResources(names);
    task->SetAssignedDepartments(departments);
}

QString AssignmentManager::AssignedResourcesText(Task* task)
{
    if (!task)
        return {};
    // Rebuilt on each call, whether or not the task is marked dirty, so the answer matches the
    // current assignments.
    RebuildTexts(task);
    return task->GetAssignedResources();
}

QString AssignmentManager::AssignedDepartmentsText(Task* task)
{
    if (!task)
        return {};
    RebuildTexts(task);
    return task->GetAssignedDepartments();
}

void AssignmentManager::MarkTasksOfResourceDirty(const Resource* resource)
{
    std::vector<Task*> tasks;
    TasksOfResource(resource, tasks, false);
    for (Task* task : tasks)
        task->MarkAssignmentsDirty();
}

} // namespace quill
