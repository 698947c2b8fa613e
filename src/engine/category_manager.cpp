/*
 * Owns the root of the category tree and finds categories through mIndex, a vector of id and
 * pointer pairs sorted by id. Nodes add and remove themselves through Enter and Leave, and Reindex
 * moves an entry when an id changes, so the binary searches can rely on the order. The index does
 * not own the nodes and includes the root. Changes of parent go through Reparent, which sends no
 * events; its callers do that.
 */
#include "category_manager.h"

#include "kernel.h"
#include "listeners.h"
#include "task.h"
#include "task_manager_intf.h"

#include <algorithm>

namespace {

// Positions from the top level down, each plus one.
std::vector<int> Outline(const ITMCategory* category)
{
    std::vector<int> outline;
    // The third child of the first top-level category gives {1, 3}, and the root gives an empty
    // outline. Adding one leaves 0 free to mean a missing level.
    for (const ITMCategory* c = category; c && !c->IsRoot(); c = c->GetParent())
        outline.push_back(c->GetIndex() + 1);
    std::reverse(outline.begin(), outline.end());
    return outline;
}

bool IdLess(const std::pair<QString, TTMCategory*>& entry, const QString& id)
{
    return entry.first < id;
}

} // namespace

TTMCategoryManager::TTMCategoryManager(ITMKernel* kernel) : ITMCategoryManager(kernel)
{
    // Built in the body, once the members exist, because the node's constructor calls back into
    // Enter and writes to mIndex.
    mRoot = std::make_unique<TTMCategory>(this, nullptr);
    mRoot->SetName(QStringLiteral("Root"));
    mRoot->SetImageIndex(-1);
}

TTMCategoryManager::~TTMCategoryManager()
{
    // Freed while mIndex is still alive, since each node's destructor calls Leave.
    mRoot.reset();
}

void TTMCategoryManager::Enter(TTMCategory* category)
{
    const QString id = category->GetId();
    auto it = std::lower_bound(mIndex.begin(), mIndex.end(), id, IdLess);
    // The first holder of an id keeps the entry; a second category with the same id is not
    // inserted.
    if (it == mIndex.end() || it->first != id)
        mIndex.insert(it, {id, category});
}

void TTMCategoryManager::Leave(TTMCategory* category)
{
    const QString id = category->GetId();
    auto it = std::lower_bound(mIndex.begin(), mIndex.end(), id, IdLess);
    // The pointer test keeps a category with a duplicate id from removing the other holder's
    // entry.
    if (it != mIndex.end() && it->first == id && it->second == category)
        mIndex.erase(it);
}

void TTMCategoryManager::Reindex(TTMCategory* category, const QString& oldId)
{
    // Searches by the old id because the entry is still sorted under it, though the category
    // already reports the new one.
    auto it = std::lower_bound(mIndex.begin(), mIndex.end(), oldId, IdLess);
    if (it != mIndex.end() && it->first == oldId && it->second == category)
        mIndex.erase(it);
    Enter(category);
}

ITMCategory* TTMCategoryManager::ItemsById(int index) const
{
    return index >= 0 && index < Count() ? mIndex[static_cast<std::size_t>(index)].second : nullptr;
}

void TTMCategoryManager::AddListener(ICategoryEventListener* listener)
{
    AddUnique(mListeners, listener);
}

void TTMCategoryManager::RemoveListener(ICategoryEventListener* listener)
{
    RemoveListenerFrom(mListeners, listener);
}

void TTMCategoryManager::NotifyAdded(ITMCategory* category)
{
    const int index = category->GetIndex();
    NotifyAll(mListeners, [&](ICategoryEventListener* l) { l->CategoryAdded(category, index); });
}

void TTMCategoryManager::NotifyChanged(ITMCategory* category)
{
    const int index = category->GetIndex();
    NotifyAll(mListeners, [&](ICategoryEventListener* l) { l->CategoryChanged(category, index); });
}

int TTMCategoryManager::CompareTreeOrder(const ITMCategory* a, const ITMCategory* b) const
{
    const std::vector<int> oa = Outline(a);
    const std::vector<int> ob = Outline(b);
    const std::size_t n = std::max(oa.size(), ob.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Padding with 0 puts a parent before its descendants: {1} against {1, 2} compares 0 with
        // 2 and returns -1.
        const int x = i < oa.size() ? oa[i] : 0;
        const int y = i < ob.size() ? ob[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

ITMCategory* TTMCategoryManager::FindOrCreateByName(const QString& name, bool& created)
{
    // Names match exactly, including case, and the search runs in id order, so among equal names
    // the lowest id wins.
    for (const auto& entry : mIndex) {
        if (entry.second->GetName() == name) {
            created = false;
            return entry.second;
        }
    }
    ITMCategory* category = mRoot->AddChild();
    category->SetName(name);
    created = true;
    return category;
}

ITMCategory* TTMCategoryManager::FindById(const QString& id) const
{
    // Index keys are upper-case text, so lower-case input must be raised before the search.
    const QString key = id.toUpper();
    auto it = std::lower_bound(mIndex.begin(), mIndex.end(), key, IdLess);
    return it != mIndex.end() && it->first == key ? it->second : nullptr;
}

int TTMCategoryManager::IndexOfId(const ITMCategory* category) const
{
    if (!category)
        return -1;
    const QString id = category->GetId();
    auto it = std::lower_bound(mIndex.begin(), mIndex.end(), id, IdLess);
    return it != mIndex.end() && it->first == id ? static_cast<int>(it - mIndex.begin()) : -1;
}

void TTMCategoryManager::GetDescendantIds(const ITMCategory* category, QStringList& list) const
{
    list.clear();
    if (!category)
        return;
    // Lists each child just before its own descendants; the starting category is left out.
    std::function<void(const ITMCategory*)> walk = [&](const ITMCategory* c) {
        for (int i = 0; i < c->ChildCount(); ++i) {
            list.append(c->Children(i)->GetId());
            walk(c->Children(i));
        }
    };
    walk(category);
}

void TTMCategoryManager::Clear()
{
    // The batch object lives until every top-level category is deleted. The root itself stays.
    TTMUpdateBatch batch(GetKernel());
    while (mRoot->ChildCount() > 0)
        mRoot->DeleteChild(0);
}

bool TTMCategoryManager::Reparent(TTMCategory* category, TTMCategory* newParent)
{
    // Refusing a descendant as the new parent prevents a cycle cut off from the root.
    if (!category || !newParent || category->IsRoot() || newParent == category ||
        newParent->HasAncestor(category) || category->mParent == newParent)
        return false;
    // The local pointer owns the node between the two lists, so it moves with its whole subtree
    // and pointers to it stay valid.
    std::unique_ptr<TTMCategory> owned = category->mParent->Detach(category);
    category->mParent = newParent;
    newParent->mChildren.push_back(std::move(owned));
    return true;
}

void TTMCategoryManager::MoveCategories(const QStringList& ids, const QString& targetId)
{
    auto* target = static_cast<TTMCategory*>(FindById(targetId));
    if (!target)
        return;
    std::vector<ITMCategory*> noted;
    auto noteAncestors = [&noted](const TTMCategory* c) {
        for (ITMCategory* a = c->GetParent(); a; a = a->GetParent())
            if (std::find(noted.begin(), noted.end(), a) == noted.end())
                noted.push_back(a);
    };
    for (const QString& id : ids) {
        auto* category = static_cast<TTMCategory*>(FindById(id));
        if (!category)
            continue;
        // Noted before and after the move to catch both the old and the new chain. Moving X from A
        // to B notes A, the root and B, each once.
        noteAncestors(category);
        Reparent(category, target);
        noteAncestors(category);
    }
    if (ids.isEmpty())
        return;
    // Listeners receive the ids as passed in, including those not found or not moved.
    NotifyAll(mListeners, [&](ICategoryEventListener* l) { l->CategoriesReparented(ids); });
    for (ITMCategory* ancestor : noted)
        NotifyChanged(ancestor);
}

void TTMCategoryManager::CountAllTasks()
{
    for (const auto& entry : mIndex) {
        entry.second->mTotalCount = 0;
        entry.second->mUndoneCount = 0;
    }
    ITMTaskManager* tasks = GetKernel()->GetTaskManager();
    const int count = tasks ? tasks->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const ITMTask* task = tasks->Items(i);
        const bool undone = !task->GetDone();
        // Each task adds one at every level up to the root, so a task in a grandchild also counts
        // for its parent and grandparent. This walks one chain per task instead of scanning all
        // tasks for each category.
        for (auto* c = static_cast<TTMCategory*>(task->GetCategory()); c; c = c->mParent) {
            ++c->mTotalCount;
            if (undone)
                ++c->mUndoneCount;
        }
    }
}
