#pragma once

#include "category.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class TTMCategoryManager final : public ITMCategoryManager
{
public:
    explicit TTMCategoryManager(ITMKernel* kernel);
    ~TTMCategoryManager() override;

    ITMCategory* GetRoot() const override { return mRoot.get(); }
    int Count() const override { return static_cast<int>(mIndex.size()); }
    ITMCategory* ItemsById(int index) const override;
    void AddListener(ICategoryEventListener* listener) override;
    void RemoveListener(ICategoryEventListener* listener) override;
    void NotifyAdded(ITMCategory* category) override;
    void NotifyChanged(ITMCategory* category) override;
    int CompareTreeOrder(const ITMCategory* a, const ITMCategory* b) const override;
    ITMCategory* FindOrCreateByName(const QString& name, bool& created) override;
    ITMCategory* FindById(const QString& id) const override;
    int IndexOfId(const ITMCategory* category) const override;
    void GetDescendantIds(const ITMCategory* category, QStringList& list) const override;
    void Clear() override;
    void MoveCategories(const QStringList& ids, const QString& targetId) override;

    // Counts the tasks of every category (with its descendants) in one pass
    // over the tasks; each category's GetTotalCount and GetUndoneCount then
    // hold the figures.
    void CountAllTasks() override;

    // Called with the identifier of every deleted category, so that the
    // current filter can forget it.
    std::function<void(const QString&)> OnCategoryDeleted;

private:
    friend class TTMCategory;
    void Enter(TTMCategory* category);
    void Leave(TTMCategory* category);
    void Reindex(TTMCategory* category, const QString& oldId);
    // Moves `category` to the end of `newParent`'s children unless that would
    // put it into itself, its own subtree or where it already is.
    bool Reparent(TTMCategory* category, TTMCategory* newParent);
    std::vector<ICategoryEventListener*>& Listeners() { return mListeners; }

    std::unique_ptr<TTMCategory> mRoot;
    std::vector<std::pair<QString, TTMCategory*>> mIndex; // sorted by identifier text
    std::vector<ICategoryEventListener*> mListeners;
};
