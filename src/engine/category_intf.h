#pragma once

#include "base_item.h"

#include <QStringList>
#include <cstdint>

class ITMCategoryManager;
class ICategoryEventListener;

// A node of the category tree; owns its children in order.
class ITMCategory : public TTMBaseItem
{
public:
    virtual std::uint8_t GetExpanded(std::int32_t key) const = 0;
    virtual void SetExpanded(std::int32_t key, std::uint8_t value) = 0;
    virtual bool IsRoot() const = 0;
    virtual ITMCategory* Children(int index) const = 0;
    virtual int ChildCount() const = 0;
    virtual ITMCategoryManager* GetManager() const = 0;
    virtual ITMCategory* GetParent() const = 0;
    virtual std::int32_t GetImageIndex() const = 0;
    virtual int GetIndex() const = 0;
    virtual int GetLevel() const = 0;
    virtual std::int32_t GetUndoneCount() const = 0;
    // All tasks of the category and its descendants at the last count.
    virtual std::int32_t GetTotalCount() const = 0;
    virtual int CountTasks() = 0;
    virtual void SetImageIndex(std::int32_t value) = 0;
    virtual ITMCategory* AddChild() = 0;
    virtual void DeleteChild(int index) = 0;
    virtual void MoveChild(int from, int to) = 0;
    virtual void MoveChildUp(int index) = 0;
    virtual void MoveChildDown(int index) = 0;
    virtual void MoveUp() = 0;
    virtual void MoveDown() = 0;
    virtual void Outdent() = 0;
    virtual void Indent() = 0;
    virtual void SortChildren() = 0;
    virtual QString GetDisplayPath() const = 0;
    virtual bool HasAncestor(const ITMCategory* category) const = 0;
};

// Owns the category tree below a hidden root and an index of all categories.
class ITMCategoryManager : public ITMBaseManager
{
public:
    using ITMBaseManager::ITMBaseManager;

    virtual ITMCategory* GetRoot() const = 0;
    virtual int Count() const = 0;
    virtual ITMCategory* ItemsById(int index) const = 0;
    virtual void AddListener(ICategoryEventListener* listener) = 0;
    virtual void RemoveListener(ICategoryEventListener* listener) = 0;
    virtual void NotifyAdded(ITMCategory* category) = 0;
    virtual void NotifyChanged(ITMCategory* category) = 0;
    virtual int CompareTreeOrder(const ITMCategory* a, const ITMCategory* b) const = 0;
    virtual ITMCategory* FindOrCreateByName(const QString& name, bool& created) = 0;
    virtual ITMCategory* FindById(const QString& id) const = 0;
    virtual int IndexOfId(const ITMCategory* category) const = 0;
    virtual void GetDescendantIds(const ITMCategory* category, QStringList& list) const = 0;
    virtual void Clear() = 0;
    virtual void MoveCategories(const QStringList& ids, const QString& targetId) = 0;
    // Counts every category with its descendants in one pass over the tasks.
    virtual void CountAllTasks() = 0;
};
