/*
 * Keeps the category tree under one root, with a hash from identifier to category beside it and a
 * sorted copy of that hash made only when order is asked for. Searches by name or path walk the
 * tree itself, while searches by identifier go through the hash, so each change of an identifier
 * has to reach both the hash and the sorted copy. Moving and clearing run inside an update batch,
 * and listeners hear of a move once the tree has its new shape. The finder at the end does the
 * path and name searches with tables it fills as it goes; the manager makes a new finder for each
 * path it adds.
 */
#include "category_manager.h"

#include "model/kernel_base.h"
#include "model/listeners.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <algorithm>
#include <cstring>

namespace quill {

namespace {

// Positions from the top level down, each plus one.
std::vector<int> Outline(const Category* category)
{
    // The third child of the first top-level category gives {1, 3}; the root, like null, gives an
    // empty list. Counting from one leaves 0 free for CompareTreeOrder to mean "no such level".
    std::vector<int> outline;
    for (const Category* c = category; c && !c->IsRoot(); c = c->GetParent())
        outline.push_back(c->GetIndex() + 1);
    // The walk goes upwards, so the positions come out deepest first and have to be turned round.
    std::reverse(outline.begin(), outline.end());
    return outline;
}

// The order of the identifiers' text forms, without making the texts.
bool IdLess(const QUuid& a, const QUuid& id)
{
    // The text form writes these fields in this order as hex digits of fixed width, so numeric
    // order agrees with text order: 0x0a before 0x10, as "0000000a" before "00000010".
    if (a.data1 != id.data1)
        return a.data1 < id.data1;
    if (a.data2 != id.data2)
        return a.data2 < id.data2;
    if (a.data3 != id.data3)
        return a.data3 < id.data3;
    return std::memcmp(a.data4, id.data4, sizeof a.data4) < 0;
}

// Keeps the value already there: the first of a name or identifier wins.
template <typename Key>
bool InsertFirst(QHash<Key, Category*>& hash, const Key& key, Category* value)
{
    if (hash.contains(key))
        return false;
    hash.insert(key, value);
    return true;
}

} // namespace

CategoryManager::CategoryManager(KernelBase* kernel) : BaseManager(kernel)
{
    mRoot = std::make_unique<Category>(this, nullptr);
    mRoot->SetName(QStringLiteral("Root"));
    mRoot->SetImageIndex(-1);
}

CategoryManager::~CategoryManager()
{
    // Members are destroyed in reverse order of declaration, so the index and the listener list
    // would go before the tree. Freeing the tree first keeps both alive while the categories are
    // destroyed.
    mRoot.reset();
}

void CategoryManager::Enter(Category* category)
{
    if (InsertFirst(mIndex, category->GetUuid(), category))
        mSorted.clear();
}

void CategoryManager::Leave(Category* category)
{
    // A category whose identifier was already taken when it entered is not in the index. Comparing
    // the pointer keeps its leaving from removing the entry of the one that is.
    const auto it = mIndex.constFind(category->GetUuid());
    if (it != mIndex.cend() && it.value() == category) {
        mIndex.erase(it);
        mSorted.clear();
    }
}

void CategoryManager::Reindex(Category* category, const QUuid& oldId)
{
    // The category must already bear its new identifier here, since Enter reads it from the
    // category; only the old one has to be passed in.
    const auto it = mIndex.constFind(oldId);
    if (it != mIndex.cend() && it.value() == category)
        mIndex.erase(it);
    // Taking one entry out and putting one in leaves the count as it was, so the size test in
    // SortedIndex would not notice the change.
    mSorted.clear();
    Enter(category);
}

const std::vector<std::pair<QUuid, Category*>>& CategoryManager::SortedIndex() const
{
    // Comparing sizes is enough because whatever changes the index also empties the sorted copy.
    // The reference returned holds good only until the next such change.
    if (mSorted.size() != static_cast<std::size_t>(mIndex.size())) {
        mSorted.assign(mIndex.keyValueBegin(), mIndex.keyValueEnd());
        std::sort(mSorted.begin(), mSorted.end(),
                  [](const auto& a, const auto& b) { return IdLess(a.first, b.first); });
    }
    return mSorted;
}

Category* CategoryManager::ItemsById(int index) const
{
    return index >= 0 && index < Count() ? SortedIndex()[static_cast<std::size_t>(index)].second
                                         : nullptr;
}

void CategoryManager::AddListener(CategoryEventListener* listener)
{
    AddUnique(mListeners, listener);
}

void CategoryManager::RemoveListener(CategoryEventListener* listener)
{
    RemoveListenerFrom(mListeners, listener);
}

void CategoryManager::NotifyAdded(Category* category)
{
    if (mListeners.empty())
        return;
    const int index = category->GetIndex();
    NotifyAll(mListeners, [&](CategoryEventListener* l) { l->CategoryAdded(category, index); });
}

void CategoryManager::NotifyChanged(Category* category)
{
    if (mListeners.empty())
        return;
    const int index = category->GetIndex();
    NotifyAll(mListeners, [&](CategoryEventListener* l) { l->CategoryChanged(category, index); });
}

int CategoryManager::CompareTreeOrder(const Category* a, const Category* b) const
{
    const std::vector<int> oa = Outline(a);
    const std::vector<int> ob = Outline(b);
    // The shorter outline is padded with 0, which puts a parent before its descendants: {2}
    // against {2, 1} compares 0 with 1 at the second place and gives -1.
    const std::size_t n = std::max(oa.size(), ob.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = i < oa.size() ? oa[i] : 0;
        const int y = i < ob.size() ? ob[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

Category* CategoryManager::FindOrCreateByName(const QString& name, bool& created)
{
    std::vector<Category*> pending{GetRoot()};
    while (!pending.empty()) {
        Category* category = pending.back();
        pending.pop_back();
        if (category->GetName() == name) {
            created = false;
            return category;
        }
        // Children are pushed last to first so that the first is popped next; the walk thus visits
        // a parent, then each child with its whole subtree, in tree order.
        for (int i = category->ChildCount() - 1; i >= 0; --i)
            pending.push_back(category->Children(i));
    }
    Category* category = mRoot->AddChild();
    category->SetName(name);
    created = true;
    return category;
}

Category* CategoryManager::FindById(const QString& id) const
{
    const std::optional<QUuid> uuid = ParseId(id);
    return uuid ? FindByUuid(*uuid) : nullptr;
}

Category* CategoryManager::FindByUuid(const QUuid& id) const
{
    return mIndex.value(id, nullptr);
}

int CategoryManager::IndexOfId(const Category* category) const
{
    if (!category)
        return -1;
    const QUuid& id = category->GetUuid();
    // With the identifier known to be in the index, the lower bound below lands on its exact entry
    // and needs no further check.
    if (!mIndex.contains(id))
        return -1;
    const auto& sorted = SortedIndex();
    const auto it =
        std::lower_bound(sorted.begin(), sorted.end(), id, [](const auto& entry, const QUuid& key) {
            return IdLess(entry.first, key);
        });
    return static_cast<int>(it - sorted.begin());
}

void CategoryManager::GetDescendantIds(const Category* category, QStringList& list) const
{
    list.clear();
    if (!category)
        return;
    // Lists each child before its own descendants; the starting category is left out.
    std::function<void(const Category*)> walk = [&](const Category* c) {
        for (int i = 0; i < c->ChildCount(); ++i) {
            list.append(c->Children(i)->GetId());
            walk(c->Children(i));
        }
    };
    walk(category);
}

void CategoryManager::Clear()
{
    UpdateBatch batch(GetKernel());
    while (mRoot->ChildCount() > 0)
        mRoot->DeleteChild(0);
}

bool CategoryManager::Reparent(Category* category, Category* newParent)
{
    // The null and root tests come first because the later ones go through the parent. Refusing
    // the category's own subtree as the new parent prevents a cycle cut off from the root.
    if (!category || !newParent || category->IsRoot() || newParent == category ||
        newParent->HasAncestor(category) || category->mParent == newParent ||
        !category->FitsUnder(newParent))
        return false;
    // Ownership passes through this local pointer, so the category and its subtree stay the same
    // objects and pointers to them remain valid.
    std::unique_ptr<Category> owned = category->mParent->Detach(category);
    category->mParent = newParent;
    newParent->mChildren.push_back(std::move(owned));
    return true;
}

void CategoryManager::MoveCategories(const QStringList& ids, const QString& targetId)
{
    auto* target = FindById(targetId);
    if (!target)
        return;
    UpdateBatch batch(GetKernel());
    // Ancestors whose contents may have changed, each held once however many of the moved
    // categories lie below it.
    std::vector<Category*> noted;
    auto noteAncestors = [&noted](const Category* c) {
        for (Category* a = c->GetParent(); a; a = a->GetParent())
            if (std::find(noted.begin(), noted.end(), a) == noted.end())
                noted.push_back(a);
    };
    for (const QString& id : ids) {
        auto* category = FindById(id);
        if (!category)
            continue;
        // Noted before and after the move, so that both the chain it left and the chain it joined
        // are announced.
        noteAncestors(category);
        Reparent(category, target);
        noteAncestors(category);
    }
    if (ids.isEmpty())
        return;
    // The list goes out as it was given, so it can hold identifiers that were not found or whose
    // move was refused.
    NotifyAll(mListeners, [&](CategoryEventListener* l) { l->CategoriesReparented(ids); });
    for (Category* ancestor : noted)
        NotifyChanged(ancestor);
}

void CategoryManager::CountAllTasks()
{
    for (Category* category : std::as_const(mIndex)) {
        category->mTotalCount = 0;
        category->mUndoneCount = 0;
    }
    TaskManager* tasks = GetKernel()->Tasks();
    const int count = tasks ? tasks->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const Task* task = tasks->Items(i);
        const bool undone = !task->GetDone();
        // A task counts for its own category and for each one above it, the root included. One
        // undone and one done task in a sub-category add 2 to the total and 1 to the undone count
        // at every level up.
        for (auto* c = task->GetCategory(); c; c = c->mParent) {
            ++c->mTotalCount;
            if (undone)
                ++c->mUndoneCount;
        }
    }
}

Category* CategoryManager::FindOrAddPath(const QStringList& names, bool* folded)
{
    return CategoryFinder(*this).FindOrAddPath(names, folded);
}

QString CategoryManager::FoldedPathsNote(int tasks)
{
    // QString::arg fills all places of the lowest number left, so two arguments serve three
    // places: 3 tasks give "3 task(s) ... deeper than 200 levels put into its level 200".
    return QStringLiteral("%1 task(s) with a category path deeper than %2 levels put into its "
                          "level %2")
        .arg(tasks)
        .arg(Category::kMaxLevel);
}

Category* CategoryManager::FindByName(const QString& name, Qt::CaseSensitivity cs) const
{
    std::vector<Category*> pending{GetRoot()};
    while (!pending.empty()) {
        Category* category = pending.back();
        pending.pop_back();
        // Unlike FindOrCreateByName, this passes over the root, so a search for "Root" finds only
        // a real category.
        if (!category->IsRoot() && category->GetName().compare(name, cs) == 0)
            return category;
        for (int i = category->ChildCount() - 1; i >= 0; --i)
            pending.push_back(category->Children(i));
    }
    return nullptr;
}

Category* CategoryManager::FirstOrNewTopLevel()
{
    if (GetRoot()->ChildCount() > 0)
        return GetRoot()->Children(0);
    return FindOrAddPath({QStringLiteral("My Tasks")});
}

Category* CategoryFinder::ChildNamed(Category* parent, const QString& name)
{
    // The table is read from the tree once per parent; after that, additions must be entered in it
    // by hand, as the two methods that add categories do.
    auto it = mChildren.find(parent);
    if (it == mChildren.end()) {
        QHash<QString, Category*> byName;
        byName.reserve(parent->ChildCount());
        for (int i = 0; i < parent->ChildCount(); ++i)
            InsertFirst(byName, parent->Children(i)->GetName(), parent->Children(i));
        it = mChildren.insert(parent, std::move(byName));
    }
    return it->value(name, nullptr);
}

Category* CategoryFinder::FindOrAddPath(const QStringList& names, bool* folded)
{
    Category* parent = mCategories.GetRoot();
    int level = 0;
    for (const QString& part : names) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        // Deeper levels fold into the deepest allowed one.
        if (level++ >= Category::kMaxLevel) {
            if (folded)
                *folded = true;
            break;
        }
        Category* found = ChildNamed(parent, name);
        if (!found) {
            found = parent->AddChild();
            found->SetName(name);
            // ChildNamed has just made this parent's table and found no such name in it, so a
            // plain insert replaces nothing.
            mChildren[parent].insert(name, found);
            // Before the table of all names is made there is nothing to keep up, as the later walk
            // will meet the new category in the tree.
            if (mNamesMade)
                InsertFirst(mByName, name, found);
            // Announced once it has its name, and before any category is made below it, so
            // listeners learn of a parent before its children.
            mCategories.NotifyAdded(found);
        }
        parent = found;
    }
    // A path with no names, or with blank ones only, never leaves the root and gives null.
    return parent == mCategories.GetRoot() ? nullptr : parent;
}

Category* CategoryFinder::FindPath(const QStringList& names)
{
    Category* parent = mCategories.GetRoot();
    for (const QString& part : names) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        parent = ChildNamed(parent, name);
        if (!parent)
            return nullptr;
    }
    return parent == mCategories.GetRoot() ? nullptr : parent;
}

Category* CategoryFinder::FindOrCreateByName(const QString& name, bool& created)
{
    // One walk of the whole tree at the first call; later calls cost a single lookup. The root is
    // entered too, so its name can be found.
    if (!mNamesMade) {
        std::vector<Category*> pending{mCategories.GetRoot()};
        while (!pending.empty()) {
            Category* category = pending.back();
            pending.pop_back();
            InsertFirst(mByName, category->GetName(), category);
            for (int i = category->ChildCount() - 1; i >= 0; --i)
                pending.push_back(category->Children(i));
        }
        mNamesMade = true;
    }
    if (Category* found = mByName.value(name, nullptr)) {
        created = false;
        return found;
    }
    Category* category = mCategories.GetRoot()->AddChild();
    category->SetName(name);
    mByName.insert(name, category);
    // If the root's table is not made yet, ChildNamed will read the new category from the tree
    // when it makes it.
    if (auto it = mChildren.find(mCategories.GetRoot()); it != mChildren.end())
        InsertFirst(*it, name, category);
    created = true;
    return category;
}

Category* CategoryFinder::FirstOrNewTopLevel()
{
    Category* root = mCategories.GetRoot();
    // Going through this finder's own FindOrAddPath enters the new category in its tables, so
    // later searches here find it.
    return root->ChildCount() > 0 ? root->Children(0) : FindOrAddPath({QStringLiteral("My Tasks")});
}

} // namespace quill
