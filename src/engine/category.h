/*
 * Declares the tree node that holds its children in display order, its expansion states and its
 * task counts. Ownership runs downwards only: parents own children, while the links to the parent
 * and the manager are plain pointers. The manager is a friend because it moves nodes between
 * parents and writes the counts directly.
 */
#pragma once

#include "category_intf.h"

#include <QMap>
#include <functional>
#include <memory>
#include <vector>

class TTMCategoryManager;
class ITMTask;

class TTMCategory final : public ITMCategory
{
public:
    TTMCategory(TTMCategoryManager* manager, TTMCategory* parent);
    ~TTMCategory() override;

    void SetId(const QString& id) override;
    // A key that was never set reads as 0.
    std::uint8_t GetExpanded(std::int32_t key) const override { return mExpanded.value(key, 0); }
    void SetExpanded(std::int32_t key, std::uint8_t value) override
    {
        mExpanded.insert(key, value);
    }
    bool IsRoot() const override { return mParent == nullptr; }
    ITMCategory* Children(int index) const override;
    int ChildCount() const override { return static_cast<int>(mChildren.size()); }
    ITMCategoryManager* GetManager() const override;
    ITMCategory* GetParent() const override { return mParent; }
    std::int32_t GetImageIndex() const override { return mImageIndex; }
    int GetIndex() const override;
    int GetLevel() const override;
    std::int32_t GetUndoneCount() const override { return mUndoneCount; }
    int CountTasks() override;
    void SetImageIndex(std::int32_t value) override { mImageIndex = value; }
    ITMCategory* AddChild() override;
    void DeleteChild(int index) override;
    void MoveChild(int from, int to) override;
    void MoveChildUp(int index) override;
    void MoveChildDown(int index) override;
    void MoveUp() override;
    void MoveDown() override;
    void Outdent() override;
    void Indent() override;
    void SortChildren() override;
    QString GetDisplayPath() const override;
    bool HasAncestor(const ITMCategory* category) const override;

    // The whole expansion map, for storage.
    const QMap<std::int32_t, std::uint8_t>& ExpandedMap() const { return mExpanded; }
    void ClearExpanded() { mExpanded.clear(); }
    // Totals of the last count of the whole tree (TTMCategoryManager::CountAllTasks).
    std::int32_t GetTotalCount() const override { return mTotalCount; }

private:
    friend class TTMCategoryManager;
    // Does no range check, so the index must already be known to lie within mChildren; Children is
    // the checked form.
    TTMCategory* Impl(int index) const { return mChildren[static_cast<std::size_t>(index)].get(); }
    // Takes the child out of the children without freeing it.
    std::unique_ptr<TTMCategory> Detach(TTMCategory* child);

    // Must outlive the node, whose destructor still calls the manager's Leave.
    TTMCategoryManager* mManager;
    // Null marks the root, and upward walks end there. It must change together with the owning
    // mChildren list.
    TTMCategory* mParent;
    std::vector<std::unique_ptr<TTMCategory>> mChildren;
    QMap<std::int32_t, std::uint8_t> mExpanded;
    std::int32_t mImageIndex = 0;
    // Both counts are snapshots: CountTasks rewrites them for one node, CountAllTasks for every
    // indexed node.
    std::int32_t mUndoneCount = 0;
    std::int32_t mTotalCount = 0;
};
