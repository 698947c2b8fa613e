/*
 * Declares the callback interfaces through which the managers and the kernel report changes, plus
 * three helpers that keep and walk plain vectors of listener pointers. A manager adds with
 * AddUnique, removes with RemoveListenerFrom and reports through NotifyAll. Deletions are reported
 * in two calls, one with the item while it still exists and one with just its old index.
 */
#pragma once

#include <QStringList>
#include <algorithm>
#include <vector>

class ITMTask;
class ITMCategory;
class TTMBaseItem;
class QIODevice;

// Listener interfaces of the managers and the kernel. Listeners register and
// unregister explicitly; the managers never own them.

class ITaskEventListener
{
public:
    virtual ~ITaskEventListener() = default;
    virtual void TaskAdded(ITMTask* item, int index) = 0;
    virtual void TaskDeleted(int index) = 0;
    virtual void TaskDeleting(ITMTask* item, int index) = 0;
    virtual void TaskChanged(ITMTask* item, int index) = 0;
    virtual void TaskMoved(int fromIndex, int toIndex) = 0;
    virtual void TasksCleared() = 0;
};

class IItemEventListener
{
public:
    virtual ~IItemEventListener() = default;
    virtual void ItemAdded(TTMBaseItem* item, int index) = 0;
    // Comes after the removal, so the slot at `index` already holds the following item or lies
    // past the end.
    virtual void ItemDeleted(int index) = 0;
    // Last chance to use `item`: TTMResourceManager and TTMAssignmentManager destroy it between
    // this call and ItemDeleted.
    virtual void ItemDeleting(TTMBaseItem* item, int index) = 0;
    virtual void ItemChanged(TTMBaseItem* item, int index) = 0;
};

class ICategoryEventListener
{
public:
    virtual ~ICategoryEventListener() = default;
    virtual void CategoryAdded(ITMCategory* category, int index) = 0;
    virtual void CategoryDeleted(int index) = 0;
    virtual void CategoryDeleting(ITMCategory* category, int index) = 0;
    virtual void CategoryChanged(ITMCategory* category, int index) = 0;
    virtual void CategoryMoved(ITMCategory* parent, int fromIndex, int toIndex) = 0;
    virtual void CategoriesSorted(ITMCategory* parent) = 0;
    virtual void CategoriesReparented(const QStringList& ids) = 0;
    virtual void CategoryOutdented(ITMCategory* category) = 0;
};

class IReminderListener
{
public:
    virtual ~IReminderListener() = default;
    virtual void RemindersChecked() = 0;
    virtual void Remind(ITMTask* task) = 0;
};

class ITMKernelListener
{
public:
    virtual ~ITMKernelListener() = default;
    virtual void BeforeSave(QIODevice* stream) = 0;
    virtual void AfterSave(QIODevice* stream) = 0;
    virtual void AfterLoad(QIODevice* stream, bool sameVersion) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// Calls `call` on each listener of a snapshot, so that a listener may
// unregister itself while it is told.
template <typename Listener, typename Call>
void NotifyAll(const std::vector<Listener*>& listeners, Call&& call)
{
    // The copy keeps the loop valid when the live vector changes. A listener added during the
    // round is first told of the next event; one removed during the round is still called, so it
    // must stay alive until the round ends.
    const std::vector<Listener*> snapshot = listeners;
    for (Listener* listener : snapshot)
        call(listener);
}

template <typename Listener> void AddUnique(std::vector<Listener*>& listeners, Listener* listener)
{
    // Null is ignored, and a second registration changes nothing, so a listener is told once per
    // event.
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

template <typename Listener>
void RemoveListenerFrom(std::vector<Listener*>& listeners, Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}
