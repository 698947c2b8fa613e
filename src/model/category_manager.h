#pragma once

#include "model/category.h"

#include <QHash>
#include <QString>
#include <QUuid>
#include <functional>
#include <utility>
#include <vector>

namespace quill {

// Owns the category tree below a hidden root and an index of all categories.
class CategoryManager final : public BaseManager
{
public:
    explicit CategoryManager(KernelBase* kernel);
    ~CategoryManager() override;

    Category* GetRoot() const { return mRoot.get(); }
    int Count() const { return static_cast<int>(mIndex.size()); }
    // The categories in the order of their identifiers' text forms.
    Category* ItemsById(int index) const;
    void AddListener(CategoryEventListener* listener);
    void RemoveListener(CategoryEventListener* listener);
    void NotifyAdded(Category* category);
    void NotifyChanged(Category* category);
    int CompareTreeOrder(const Category* a, const Category* b) const;
    // The first category of that name in the order of the tree (the root
    // first), or a new top-level one.
    Category* FindOrCreateByName(const QString& name, bool& created);
    // The category at the end of a path of names from the top, made where
    // missing; none for an empty path. A path deeper than Category::kMaxLevel
    // ends at that level, and `folded` (when given) is set.
    Category* FindOrAddPath(const QStringList& names, bool* folded = nullptr);
    // The category of that path, if there is one; nothing is made.
    Category* FindPath(const QStringList& names);
    // What an import report says of `tasks` whose paths were folded so.
    static QString FoldedPathsNote(int tasks);
    // The first category with that name in the order of the tree, or null.
    Category* FindByName(const QString& name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // Where imported tasks without a category go: the first top-level
    // category, made as "My Tasks" when there is none.
    Category* FirstOrNewTopLevel();
    Category* FindById(const QString& id) const;
    Category* FindByUuid(const QUuid& id) const;
    int IndexOfId(const Category* category) const;
    void GetDescendantIds(const Category* category, QStringList& list) const;
    void Clear();
    void MoveCategories(const QStringList& ids, const QString& targetId);

    // Counts the tasks of every category (with its descendants) in one pass
    // over the tasks; each category's GetTotalCount and GetUndoneCount then
    // hold the figures.
    void CountAllTasks();

    // Called with the identifier of every deleted category, so that the
    // current filter can forget it.
    std::function<void(const QString&)> OnCategoryDeleted;

private:
    friend class Category;
    friend class UndoJournal;
    void Enter(Category* category);
    void Leave(Category* category);
    void Reindex(Category* category, const QUuid& oldId);
    // Moves `category` to the end of `newParent`'s children unless that would
    // put it into itself, its own subtree or where it already is.
    bool Reparent(Category* category, Category* newParent);
    std::vector<CategoryEventListener*>& Listeners() { return mListeners; }

    const std::vector<std::pair<QUuid, Category*>>& SortedIndex() const;

    std::unique_ptr<Category> mRoot;
    QHash<QUuid, Category*> mIndex;
    // Made from the index when asked for in order; dropped on a change.
    mutable std::vector<std::pair<QUuid, Category*>> mSorted;
    std::vector<CategoryEventListener*> mListeners;
};

// Finds and adds categories for an import of many tasks: each parent's
// children are looked up by name through a table made at its first use, so
// that a thousand new categories cost a thousand steps, not a million. It
// must not outlive a change to the tree made elsewhere.
class CategoryFinder
{
public:
    explicit CategoryFinder(CategoryManager& categories) : mCategories(categories) {}
    // As CategoryManager::FindOrAddPath; a new category is announced.
    Category* FindOrAddPath(const QStringList& names, bool* folded = nullptr);
    // The category of that path, if there is one; nothing is made.
    Category* FindPath(const QStringList& names);
    // As CategoryManager::FindOrCreateByName; a new category is left for the
    // caller to announce.
    Category* FindOrCreateByName(const QString& name, bool& created);
    // As CategoryManager::FirstOrNewTopLevel.
    Category* FirstOrNewTopLevel();

private:
    Category* ChildNamed(Category* parent, const QString& name);

    CategoryManager& mCategories;
    // Each parent's children by name, the first of each name kept.
    QHash<const Category*, QHash<QString, Category*>> mChildren;
    // Every category by name, the first in the order of the tree kept.
    QHash<QString, Category*> mByName;
    bool mNamesMade = false;
};

} // namespace quill
