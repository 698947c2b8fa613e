/*
 * Keeps the resources of a database and the links that assign them to tasks. Each manager owns its
 * items in a vector and reports changes to its listeners by index. Deleting a resource first
 * deletes its assignments, and making or deleting a link marks the task's assignment texts as out
 * of date. Those texts are comma-separated lists, built from the links on request and written back
 * into the task.
 */
#include "resource.h"

#include "kernel.h"
#include "listeners.h"
#include "task.h"

#include <algorithm>

QString TTMResource::GetDisplayName() const
{
    // Name "Ann" with job title "Engineer" gives "Ann (Engineer)"; without a job title it gives
    // just "Ann".
    return mJobTitle.isEmpty() ? GetName()
                               : GetName() + QStringLiteral(" (") + mJobTitle + QLatin1Char(')');
}

// --- Resources ------------------------------------------------------------

ITMResource* TTMResourceManager::Items(int index) const
{
    // The range test also turns the -1 of a failed search into null, which FindById, Delete and
    // DeleteAt depend on.
    return index >= 0 && index < Count() ? mItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TTMResourceManager::AddListener(IItemEventListener* listener)
{
    AddUnique(mListeners, listener);
}

void TTMResourceManager::RemoveListener(IItemEventListener* listener)
{
    RemoveListenerFrom(mListeners, listener);
}

void TTMResourceManager::NotifyAdded(ITMResource* resource)
{
    // Takes the resource to be the last item, so the call belongs after CreateResource and before
    // another one is created.
    const int index = Count() - 1;
    NotifyAll(mListeners, [&](IItemEventListener* l) { l->ItemAdded(resource, index); });
}

void TTMResourceManager::NotifyChanged(ITMResource* resource)
{
    const int index = IndexOfId(resource->GetId());
    NotifyAll(mListeners, [&](IItemEventListener* l) { l->ItemChanged(resource, index); });
}

void TTMResourceManager::Clear()
{
    // The batch keeps the kernel's update open across all the deletions, each of which still tells
    // the listeners.
    TTMUpdateBatch batch(GetKernel());
    while (!mItems.empty())
        DeleteAt(0);
}

// Tells no listener, unlike CreateAssignment; NotifyAdded does that as a separate step.
ITMResource* TTMResourceManager::CreateResource()
{
    mItems.push_back(std::make_unique<TTMResource>());
    return mItems.back().get();
}

void TTMResourceManager::DeleteAt(int index)
{
    ITMResource* resource = Items(index);
    if (!resource)
        return;
    NotifyAll(mListeners, [&](IItemEventListener* l) { l->ItemDeleting(resource, index); });
    // Assignments hold plain pointers to the resource, so they must go before the erase below
    // frees it.
    if (ITMAssignmentManager* assignments = GetKernel()->GetAssignmentManager())
        assignments->DeleteByResource(resource);
    mItems.erase(mItems.begin() + index);
    NotifyAll(mListeners, [&](IItemEventListener* l) { l->ItemDeleted(index); });
}

void TTMResourceManager::Delete(ITMResource* resource)
{
    if (resource)
        DeleteAt(IndexOfId(resource->GetId()));
}

ITMResource* TTMResourceManager::FindById(const QString& id) const
{
    return Items(IndexOfId(id));
}

int TTMResourceManager::IndexOfId(const QString& id) const
{
    for (std::size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i]->GetId() == id)
            return static_cast<int>(i);
    return -1;
}

// --- Assignments ----------------------------------------------------------

ITMAssignment* TTMAssignmentManager::Items(int index) const
{
    return index >= 0 && index < Count() ? mItems[static_cast<std::size_t>(index)].get() : nullptr;
}

int TTMAssignmentManager::IndexOfItem(const ITMAssignment* assignment) const
{
    for (std::size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].get() == assignment)
            return static_cast<int>(i);
    return -1;
}

void TTMAssignmentManager::AddListener(IItemEventListener* listener)
{
    AddUnique(mListeners, listener);
}

void TTMAssignmentManager::RemoveListener(IItemEventListener* listener)
{
    RemoveListenerFrom(mListeners, listener);
}

void TTMAssignmentManager::Clear()
{
    TTMUpdateBatch batch(GetKernel());
    while (!mItems.empty())
        DeleteAt(0);
}

ITMAssignment* TTMAssignmentManager::CreateAssignment()
{
    mItems.push_back(std::make_unique<TTMAssignment>());
    ITMAssignment* assignment = mItems.back().get();
    const int index = Count() - 1;
    // Listeners hear of the assignment while its task and resource are still null; Assign sends
    // ItemChanged once both are set.
    NotifyAll(mListeners, [&](IItemEventListener* l) { l->ItemAdded(assignment, index); });
    return assignment;
}

ITMAssignment* TTMAssignmentManager::Assign(ITMTask* task, ITMResource* resource)
{
    if (!task || !resource)
        return nullptr;
    // A pair is linked at most once through here: a repeated call returns the present link and
    // tells nobody.
    if (ITMAssignment* existing = Items(IndexOf(task->GetId(), resource->GetId())))
        return existing;
    ITMAssignment* assignment = CreateAssignment();
    assignment->SetTask(task);
    assignment->SetResource(resource);
    task->MarkAssignmentsDirty();
    // Searched by address, because a listener told of the new item may have changed the list
    // since.
    const int index = IndexOfItem(assignment);
    NotifyAll(mListeners, [&](IItemEventListener* l) { l->ItemChanged(assignment, index); });
    return assignment;
}

void TTMAssignmentManager::DeleteAt(int index)
{
    ITMAssignment* assignment = Items(index);
    if (!assignment)
        return;
    NotifyAll(mListeners, [&](IItemEventListener* l) { l->ItemDeleting(assignment, index); });
    // Done before the erase, since the link is the way to the task and is gone afterwards.
    if (ITMTask* task = assignment->GetTask())
        task->MarkAssignmentsDirty();
    mItems.erase(mItems.begin() + index);
    NotifyAll(mListeners, [&](IItemEventListener* l) { l->ItemDeleted(index); });
}

void TTMAssignmentManager::Delete(ITMAssignment* assignment)
{
    // A null or unknown pointer is compared but not followed; it gives -1 and nothing is deleted.
    DeleteAt(IndexOfItem(assignment));
}

void TTMAssignmentManager::DeleteByTask(const ITMTask* task)
{
    if (!task || mItems.empty())
        return;
    const QUuid id = task->GetUuid();
    // Runs from the end so that an erase moves just items already visited. With matches at 1 and 2
    // it deletes 2 and then 1; going upwards, the match from 2 would slide to 1 and be skipped.
    for (int i = Count() - 1; i >= 0; --i) {
        const ITMTask* t = mItems[static_cast<std::size_t>(i)]->GetTask();
        if (t && t->GetUuid() == id)
            DeleteAt(i);
    }
}

// Called by TTMResourceManager::DeleteAt while the resource still exists, as its identifier is
// read here.
void TTMAssignmentManager::DeleteByResource(const ITMResource* resource)
{
    if (!resource)
        return;
    const QUuid id = resource->GetUuid();
    for (int i = Count() - 1; i >= 0; --i) {
        const ITMResource* r = mItems[static_cast<std::size_t>(i)]->GetResource();
        if (r && r->GetUuid() == id)
            DeleteAt(i);
    }
}

void TTMAssignmentManager::Unassign(const ITMTask* task, const ITMResource* resource)
{
    if (task && resource)
        DeleteAt(IndexOf(task->GetId(), resource->GetId()));
}

ITMAssignment* TTMAssignmentManager::FindById(const QString& id) const
{
    for (const auto& a : mItems)
        if (a->GetId() == id)
            return a.get();
    return nullptr;
}

int TTMAssignmentManager::IndexOf(const QString& taskId, const QString& resourceId) const
{
    for (std::size_t i = 0; i < mItems.size(); ++i) {
        const TTMAssignment& a = *mItems[i];
        // Links with no task or no resource yet are passed over, so they never match.
        if (a.GetTask() && a.GetResource() && a.GetTask()->GetId() == taskId &&
            a.GetResource()->GetId() == resourceId)
            return static_cast<int>(i);
    }
    return -1;
}

bool TTMAssignmentManager::IsAssigned(const ITMTask* task, const ITMResource* resource) const
{
    return task && resource && IndexOf(task->GetId(), resource->GetId()) >= 0;
}

void TTMAssignmentManager::ResourcesOfTask(const ITMTask* task,
                                           std::vector<ITMResource*>& list) const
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

void TTMAssignmentManager::TasksOfResource(const ITMResource* resource, std::vector<ITMTask*>& list,
                                           bool onlyUndone) const
{
    list.clear();
    if (!resource)
        return;
    const QUuid id = resource->GetUuid();
    // Done tasks are left out only when `onlyUndone` is set.
    for (const auto& a : mItems)
        if (a->GetTask() && a->GetResource() && a->GetResource()->GetUuid() == id &&
            !(onlyUndone && a->GetTask()->GetDone()))
            list.push_back(a->GetTask());
}

void TTMAssignmentManager::ResourcesOfTasks(const std::vector<ITMTask*>& tasks,
                                            std::vector<ITMResource*>& list) const
{
    std::vector<ITMResource*> found;
    std::vector<ITMResource*> ofTask;
    for (ITMTask* task : tasks) {
        ResourcesOfTask(task, ofTask);
        for (ITMResource* r : ofTask)
            if (std::find(found.begin(), found.end(), r) == found.end())
                found.push_back(r);
    }
    // Ordered by identifier, not by name, so the result does not depend on the order of `tasks`.
    std::sort(found.begin(), found.end(), [](const ITMResource* a, const ITMResource* b) {
        return a->GetId().compare(b->GetId(), Qt::CaseInsensitive) < 0;
    });
    // Appends, unlike the two queries above, and does not compare with what the caller's list
    // already holds.
    list.insert(list.end(), found.begin(), found.end());
}

void TTMAssignmentManager::RebuildTexts(ITMTask* task)
{
    std::vector<ITMResource*> resources;
    ResourcesOfTask(task, resources);
    QString names;
    QString departments;
    // Empty values add no separator: "Ann", "" and "Bob" give "Ann, Bob". Equal values are kept,
    // so two people in "Sales" give "Sales, Sales".
    auto append = [](QString& text, const QString& value) {
        if (value.isEmpty())
            return;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += value;
    };
    for (const ITMResource* r : resources) {
        append(names, r->GetName());
        append(departments, r->GetDepartment());
    }
    task->SetAssignedResources(names);
    task->SetAssignedDepartments(departments);
}

QString TTMAssignmentManager::AssignedResourcesText(ITMTask* task)
{
    if (!task)
        return {};
    // Rebuilds on each call whatever the dirty flag says, and refreshes both texts in the task,
    // not just the one returned.
    RebuildTexts(task);
    return task->GetAssignedResources();
}

QString TTMAssignmentManager::AssignedDepartmentsText(ITMTask* task)
{
    if (!task)
        return {};
    RebuildTexts(task);
    return task->GetAssignedDepartments();
}

void TTMAssignmentManager::MarkTasksOfResourceDirty(const ITMResource* resource)
{
    std::vector<ITMTask*> tasks;
    // Done tasks are included, since their texts hold the name and department of the resource too.
    TasksOfResource(resource, tasks, false);
    for (ITMTask* task : tasks)
        task->MarkAssignmentsDirty();
}
