/*
 * Keeps the categories as a tree in which each node owns its children and points back to its
 * parent. A category enters itself in the manager's index when it is built and leaves it when
 * destroyed, so the index follows the tree. Moves to another parent go through the manager's
 * Reparent, which can refuse; order among siblings is changed here. Listeners hear of a move, sort
 * or reparenting after it is done, while a deletion is announced both before and after.
 */
#include "category.h"

#include "model/category_manager.h"
#include "model/kernel_base.h"
#include "model/listeners.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <algorithm>

namespace quill {

Category::Category(CategoryManager* manager, Category* parent) : mManager(manager), mParent(parent)
{
    mManager->Enter(this);
}

Category::~Category()
{
    // Children go first, while this category is still registered. Left to the member's own
    // destruction, they would leave the manager after their parent.
    mChildren.clear();
    mManager->Leave(this);
}

void Category::SetId(const QString& id)
{
    const QUuid old = GetUuid();
    BaseItem::SetId(id);
    // The identifiers are compared, not the texts, since a malformed text makes the base class
    // draw a fresh one. The manager needs the old one to find the entry it has to replace.
    if (GetUuid() != old)
        mManager->Reindex(this, old);
}

Category* Category::Children(int index) const
{
    return index >= 0 && index < ChildCount() ? Impl(index) : nullptr;
}

CategoryManager* Category::GetManager() const
{
    return mManager;
}

int Category::GetIndex() const
{
    // The root has no siblings and shares index 0 with a first child, so callers that care must
    // check the parent as well.
    if (!mParent)
        return 0;
    // From the end: the category asked about is most often the one just added.
    const auto& siblings = mParent->mChildren;
    // `i` is one past the position looked at, which lets the unsigned counter stop at 0 without
    // wrapping.
    for (std::size_t i = siblings.size(); i > 0; --i)
        if (siblings[i - 1].get() == this)
            return static_cast<int>(i - 1);
    return 0;
}

int Category::GetLevel() const
{
    // The root is level 0 and its children are level 1.
    int level = 0;
    for (const Category* c = mParent; c; c = c->mParent)
        ++level;
    return level;
}

int Category::Height() const
{
    // Level by level, without recursion: a tree may be deep.
    int height = 0;
    std::vector<const Category*> level{this};
    while (true) {
        std::vector<const Category*> below;
        for (const Category* c : level)
            for (const auto& child : c->mChildren)
                below.push_back(child.get());
        if (below.empty())
            return height;
        ++height;
        level = std::move(below);
    }
}

bool Category::FitsUnder(const Category* parent) const
{
    // The level its deepest descendant would have: under a parent at level 3, a category of height
    // 2 reaches 3 + 1 + 2 = 6.
    return parent && parent->GetLevel() + 1 + Height() <= kMaxLevel;
}

bool Category::HasAncestor(const Category* category) const
{
    for (const Category* c = mParent; c; c = c->mParent)
        if (c == category)
            return true;
    return false;
}

// Counts the tasks of this category and those below it by going through all tasks, and stores the
// total and the undone count for later use. Without a task manager both are 0.
int Category::CountTasks()
{
    TaskManager* tasks = mManager->GetKernel()->Tasks();
    int total = 0;
    int undone = 0;
    const int count = tasks ? tasks->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const Task* task = tasks->Items(i);
        const auto* category = task->GetCategory();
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

Category* Category::AddChild()
{
    // The children are held by pointer, so the returned address stays valid when the list grows.
    // No listener is told here.
    mChildren.push_back(std::make_unique<Category>(mManager, this));
    return mChildren.back().get();
}

void Category::DeleteChild(int index)
{
    if (index < 0 || index >= ChildCount())
        return;
    Category* child = Impl(index);
    auto& listeners = mManager->Listeners();
    // Sent first, while the category, its tasks and its sub-categories are still there to be
    // looked at.
    NotifyAll(listeners, [&](CategoryEventListener* l) { l->CategoryDeleting(child, index); });
    const QString id = child->GetId();
    if (TaskManager* tasks = mManager->GetKernel()->Tasks())
        tasks->DeleteByCategory(id);
    if (mManager->OnCategoryDeleted)
        mManager->OnCategoryDeleted(id);
    // Sub-categories are deleted one by one through this same method, so each gets its own notices
    // and loses its own tasks.
    while (child->ChildCount() > 0)
        child->DeleteChild(0);
    // Destroys the child, which is why the last notice carries just the index.
    mChildren.erase(mChildren.begin() + index);
    NotifyAll(listeners, [&](CategoryEventListener* l) { l->CategoryDeleted(index); });
}

void Category::MoveChild(int from, int to)
{
    const int count = ChildCount();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    const int low = std::min(from, to);
    const int high = std::max(from, to);
    std::rotate(mChildren.begin() + low, mChildren.begin() + high, mChildren.begin() + high + 1);
    NotifyAll(mManager->Listeners(),
              [&](CategoryEventListener* l) { l->CategoryMoved(this, from, to); });
}

void Category::MoveChildUp(int index)
{
    if (index > 0)
        MoveChild(index, index - 1);
}

void Category::MoveChildDown(int index)
{
    if (index < ChildCount() - 1)
        MoveChild(index, index + 1);
}

void Category::MoveUp()
{
    if (mParent)
        mParent->MoveChildUp(GetIndex());
}

void Category::MoveDown()
{
    if (mParent)
        mParent->MoveChildDown(GetIndex());
}

void Category::Indent()
{
    const int index = GetIndex();
    // The first child has no sibling above it to move into.
    if (!mParent || index == 0)
        return;
    if (!mManager->Reparent(this, mParent->Impl(index - 1)))
        return;
    const QStringList ids{GetId()};
    NotifyAll(mManager->Listeners(),
              [&](CategoryEventListener* l) { l->CategoriesReparented(ids); });
}

void Category::Outdent()
{
    // A child of the root is already at the top.
    if (!mParent || mParent->IsRoot())
        return;
    // Kept in a local because Reparent changes the parent, and the former one still gives the
    // target position.
    Category* formerParent = mParent;
    Category* grandparent = formerParent->mParent;
    if (!mManager->Reparent(this, grandparent))
        return;
    // From the end of the grandparent's children to right after the former parent.
    auto& siblings = grandparent->mChildren;
    const int target = formerParent->GetIndex() + 1;
    // If X leaves P, the grandparent's children are A, P, B, X; with a target of 2 they become A,
    // P, X, B.
    std::rotate(siblings.begin() + target, siblings.end() - 1, siblings.end());
    NotifyAll(mManager->Listeners(), [&](CategoryEventListener* l) { l->CategoryOutdented(this); });
}

void Category::SortChildren()
{
    if (mChildren.empty())
        return;
    // A stable sort, so names that differ only in case keep their present order.
    std::stable_sort(mChildren.begin(), mChildren.end(), [](const auto& a, const auto& b) {
        return a->GetName().compare(b->GetName(), Qt::CaseInsensitive) < 0;
    });
    NotifyAll(mManager->Listeners(), [&](CategoryEventListener* l) { l->CategoriesSorted(this); });
}

QString Category::GetDisplayPath() const
{
    constexpr int kMaxPath = 35;
    QString path;
    // Goes upwards and puts each ancestor in front; the root is not shown. A long path loses its
    // beginning, so the nearest ancestors stay readable: at most "..." and the last 35 characters.
    for (const Category* c = mParent; c && !c->IsRoot(); c = c->mParent) {
        path = path.isEmpty() ? c->GetName() : c->GetName() + QStringLiteral("->") + path;
        if (path.size() > kMaxPath)
            path = QStringLiteral("...") + path.right(kMaxPath);
    }
    if (path.isEmpty())
        return GetName();
    return QStringLiteral("%1    [ %2 ]").arg(GetName(), path);
}

// Hands the child over to the caller, who then owns it, or returns null if it is not a direct
// child. The child's parent pointer is not changed here.
std::unique_ptr<Category> Category::Detach(Category* child)
{
    auto it = std::find_if(mChildren.begin(), mChildren.end(),
                           [child](const auto& c) { return c.get() == child; });
    if (it == mChildren.end())
        return nullptr;
    std::unique_ptr<Category> owned = std::move(*it);
    mChildren.erase(it);
    return owned;
}

} // namespace quill
