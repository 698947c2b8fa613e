/*
 * Edits and measures a category tree in which each node owns its children through unique_ptr. A
 * node enters the manager's id index when built and leaves it when destroyed, so the manager must
 * be alive at both moments. Moves, sorts and changes of parent alter the tree first and then tell
 * the manager's listeners, while DeleteChild tells them before and after. AddChild sends no event
 * itself.
 */
#include "category.h"

#include "category_manager.h"
#include "kernel.h"
#include "listeners.h"
#include "task.h"
#include "task_manager_intf.h"

#include <algorithm>

TTMCategory::TTMCategory(TTMCategoryManager* manager, TTMCategory* parent)
    : mManager(manager), mParent(parent)
{
    mManager->Enter(this);
}

TTMCategory::~TTMCategory()
{
    // Clearing here makes the descendants leave the index before this node does.
    mChildren.clear();
    mManager->Leave(this);
}

void TTMCategory::SetId(const QString& id)
{
    const QString old = GetId();
    // The base class swaps unusable text for a new id, so the test below compares the id really
    // stored. The old one is kept because it is the key of the existing index entry.
    TTMBaseItem::SetId(id);
    if (GetId() != old)
        mManager->Reindex(this, old);
}

ITMCategory* TTMCategory::Children(int index) const
{
    return index >= 0 && index < ChildCount() ? Impl(index) : nullptr;
}

ITMCategoryManager* TTMCategory::GetManager() const
{
    return mManager;
}

int TTMCategory::GetIndex() const
{
    if (!mParent)
        return 0;
    const auto& siblings = mParent->mChildren;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    return 0;
}

int TTMCategory::GetLevel() const
{
    int level = 0;
    for (const TTMCategory* c = mParent; c; c = c->mParent)
        ++level;
    return level;
}

bool TTMCategory::HasAncestor(const ITMCategory* category) const
{
    for (const TTMCategory* c = mParent; c; c = c->mParent)
        if (c == category)
            return true;
    return false;
}

int TTMCategory::CountTasks()
{
    ITMTaskManager* tasks = mManager->GetKernel()->GetTaskManager();
    int total = 0;
    int undone = 0;
    const int count = tasks ? tasks->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const ITMTask* task = tasks->Items(i);
        const auto* category = static_cast<const TTMCategory*>(task->GetCategory());
        // HasAncestor does not count a node as its own ancestor, hence the separate equality test.
        if (category && (category == this || category->HasAncestor(this))) {
            ++total;
            if (!task->GetDone())
                ++undone;
        }
    }
    mTotalCount = total;
    mUndoneCount = undone;
    return total;
}

ITMCategory* TTMCategory::AddChild()
{
    mChildren.push_back(std::make_unique<TTMCategory>(mManager, this));
    return mChildren.back().get();
}

void TTMCategory::DeleteChild(int index)
{
    if (index < 0 || index >= ChildCount())
        return;
    TTMCategory* child = Impl(index);
    auto& listeners = mManager->Listeners();
    // Listeners get the child while it is still in place with its subtree. Its own tasks go next,
    // then its descendants, each through this same method. Deleting P with child C therefore gives
    // deleting P, deleting C, deleted C, deleted P.
    NotifyAll(listeners, [&](ICategoryEventListener* l) { l->CategoryDeleting(child, index); });
    const QString id = child->GetId();
    if (ITMTaskManager* tasks = mManager->GetKernel()->GetTaskManager())
        tasks->DeleteByCategory(id);
    if (mManager->OnCategoryDeleted)
        mManager->OnCategoryDeleted(id);
    while (child->ChildCount() > 0)
        child->DeleteChild(0);
    // Erasing destroys the child, so the last event can carry only its former index.
    mChildren.erase(mChildren.begin() + index);
    NotifyAll(listeners, [&](ICategoryEventListener* l) { l->CategoryDeleted(index); });
}

void TTMCategory::MoveChild(int from, int to)
{
    const int count = ChildCount();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    const int low = std::min(from, to);
    const int high = std::max(from, to);
    std::rotate(mChildren.begin() + low, mChildren.begin() + high, mChildren.begin() + high + 1);
    NotifyAll(mManager->Listeners(),
              [&](ICategoryEventListener* l) { l->CategoryMoved(this, from, to); });
}

void TTMCategory::MoveChildUp(int index)
{
    if (index > 0)
        MoveChild(index, index - 1);
}

void TTMCategory::MoveChildDown(int index)
{
    if (index < ChildCount() - 1)
        MoveChild(index, index + 1);
}

void TTMCategory::MoveUp()
{
    if (mParent)
        mParent->MoveChildUp(GetIndex());
}

void TTMCategory::MoveDown()
{
    if (mParent)
        mParent->MoveChildDown(GetIndex());
}

void TTMCategory::Indent()
{
    const int index = GetIndex();
    if (!mParent || index == 0)
        return;
    // Reparent appends, so the node becomes the last child of the sibling before it.
    if (!mManager->Reparent(this, mParent->Impl(index - 1)))
        return;
    const QStringList ids{GetId()};
    NotifyAll(mManager->Listeners(),
              [&](ICategoryEventListener* l) { l->CategoriesReparented(ids); });
}

void TTMCategory::Outdent()
{
    if (!mParent || mParent->IsRoot())
        return;
    TTMCategory* formerParent = mParent;
    TTMCategory* grandparent = formerParent->mParent;
    if (!mManager->Reparent(this, grandparent))
        return;
    // From the end of the grandparent's children to right after the former parent.
    auto& siblings = grandparent->mChildren;
    // With siblings A, P, B and X leaving P, Reparent gives A, P, B, X. The target is 2, and the
    // rotation yields A, P, X, B.
    const int target = formerParent->GetIndex() + 1;
    std::rotate(siblings.begin() + target, siblings.end() - 1, siblings.end());
    NotifyAll(mManager->Listeners(),
              [&](ICategoryEventListener* l) { l->CategoryOutdented(this); });
}

void TTMCategory::SortChildren()
{
    if (mChildren.empty())
        return;
    // A stable sort keeps names that differ only in case in their present order.
    std::stable_sort(mChildren.begin(), mChildren.end(), [](const auto& a, const auto& b) {
        return a->GetName().compare(b->GetName(), Qt::CaseInsensitive) < 0;
    });
    NotifyAll(mManager->Listeners(), [&](ICategoryEventListener* l) { l->CategoriesSorted(this); });
}

QString TTMCategory::GetDisplayPath() const
{
    constexpr int kMaxPath = 35;
    QString path;
    for (const TTMCategory* c = mParent; c && !c->IsRoot(); c = c->mParent) {
        path = path.isEmpty() ? c->GetName() : c->GetName() + QStringLiteral("->") + path;
        // Keeps the end nearest the category. After the first cut the last 35 characters no longer
        // change, so names further up are dropped.
        if (path.size() > kMaxPath)
            path = QStringLiteral("...") + path.right(kMaxPath);
    }
    if (path.isEmpty())
        return GetName();
    // Passing both texts to one arg call keeps a percent sequence in a name from being taken as a
    // placeholder.
    return QStringLiteral("%1    [ %2 ]").arg(GetName(), path);
}

std::unique_ptr<TTMCategory> TTMCategory::Detach(TTMCategory* child)
{
    auto it = std::find_if(mChildren.begin(), mChildren.end(),
                           [child](const auto& c) { return c.get() == child; });
    if (it == mChildren.end())
        return nullptr;
    // Ownership moves out first, so erasing the emptied slot does not destroy the child. Its
    // mParent is left for the caller to update.
    std::unique_ptr<TTMCategory> owned = std::move(*it);
    mChildren.erase(it);
    return owned;
}
