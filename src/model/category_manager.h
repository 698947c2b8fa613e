#pragma once

#include "model/category.h"

#include <QString>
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
    Category* ItemsById(int index) const;
    void AddListener(CategoryEventListener* listener);
    void RemoveListener(CategoryEventListener* listener);
    void NotifyAdded(Category* category);
    void NotifyChanged(Category* category);
    int CompareTreeOrder(const Category* a, const Category* b) const;
    Category* FindOrCreateByName(const QString& name, bool& created);
    // The category at the end of a path of names from the top, made where
    // missing; empty names are skipped, and no names at all give null.
    // The category at the end of a path of names from the top, made where
    // missing; none for an empty path. A path deeper than Category::kMaxLevel
    // ends at that level, and `folded` (when given) is set.
    Category* FindOrAddPath(const QStringList& names, bool* folded = nullptr);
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

    std::unique_ptr<Category> mRoot;
    // Sorted as the identifiers' text forms sort.
    std::vector<std::pair<QUuid, Category*>> mIndex;
    std::vector<CategoryEventListener*> mListeners;
};

} // namespace quill
