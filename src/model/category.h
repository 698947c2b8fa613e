#pragma once

#include "model/base_item.h"

#include <QMap>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quill {

class CategoryManager;
class CategoryEventListener;
class Task;

// A node of the category tree; owns its children in order.
class Category final : public BaseItem
{
public:
    // The deepest a category may stand below the root: what the database
    // reader accepts, and so what every way of making categories keeps to.
    static constexpr int kMaxLevel = 200;

    Category(CategoryManager* manager, Category* parent);
    ~Category() override;

    void SetId(const QString& id) override;
    std::uint8_t GetExpanded(std::int32_t key) const { return mExpanded.value(key, 0); }
    void SetExpanded(std::int32_t key, std::uint8_t value) { mExpanded.insert(key, value); }
    bool IsRoot() const { return mParent == nullptr; }
    Category* Children(int index) const;
    int ChildCount() const { return static_cast<int>(mChildren.size()); }
    CategoryManager* GetManager() const;
    Category* GetParent() const { return mParent; }
    std::int32_t GetImageIndex() const { return mImageIndex; }
    int GetIndex() const;
    int GetLevel() const; // the root 0, a top-level category 1
    // How many levels of sub-categories stand below it (0 for none).
    int Height() const;
    // Whether this category, with its sub-categories, may stand under
    // `parent` without going deeper than kMaxLevel.
    bool FitsUnder(const Category* parent) const;
    std::int32_t GetUndoneCount() const { return mUndoneCount; }
    int CountTasks();
    void SetImageIndex(std::int32_t value) { mImageIndex = value; }
    Category* AddChild();
    void DeleteChild(int index);
    void MoveChild(int from, int to);
    void MoveChildUp(int index);
    void MoveChildDown(int index);
    void MoveUp();
    void MoveDown();
    void Outdent();
    void Indent();
    void SortChildren();
    QString GetDisplayPath() const;
    bool HasAncestor(const Category* category) const;

    // The whole expansion map, for storage.
    const QMap<std::int32_t, std::uint8_t>& ExpandedMap() const { return mExpanded; }
    void ClearExpanded() { mExpanded.clear(); }
    // Totals of the last count of the whole tree (CategoryManager::CountAllTasks).
    std::int32_t GetTotalCount() const { return mTotalCount; }

private:
    friend class CategoryManager;
    friend class UndoJournal;
    Category* Impl(int index) const { return mChildren[static_cast<std::size_t>(index)].get(); }
    // Takes the child out of the children without freeing it.
    std::unique_ptr<Category> Detach(Category* child);

    CategoryManager* mManager;
    Category* mParent;
    std::vector<std::unique_ptr<Category>> mChildren;
    QMap<std::int32_t, std::uint8_t> mExpanded;
    std::int32_t mImageIndex = 0;
    std::int32_t mUndoneCount = 0;
    std::int32_t mTotalCount = 0;
};

} // namespace quill
