/*
 * Declares the callbacks by which managers and kernel report changes, and the helpers that keep
 * and call lists of listeners. Lists hold plain pointers, so a listener has to be removed before
 * it is destroyed. AddUnique and RemoveListenerFrom maintain a list, and NotifyAll goes through a
 * copy of it in the order of registration.
 */
#pragma once

#include <QStringList>
#include <algorithm>
#include <vector>

class QIODevice;

namespace quill {

class Task;
class Category;
class BaseItem;

// Listener interfaces of the managers and the kernel. Listeners register and
// unregister explicitly; the managers never own them.

class TaskEventListener
{
public:
    virtual ~TaskEventListener() = default;
    virtual void TaskAdded(Task* item, int index) = 0;
    // Passes just the position, with no item to look at; TaskDeleting passes the task as well.
    virtual void TaskDeleted(int index) = 0;
    virtual void TaskDeleting(Task* item, int index) = 0;
    virtual void TaskChanged(Task* item, int index) = 0;
    virtual void TaskMoved(int fromIndex, int toIndex) = 0;
    virtual void TasksCleared() = 0;
};

class ItemEventListener
{
public:
    virtual ~ItemEventListener() = default;
    virtual void ItemAdded(BaseItem* item, int index) = 0;
    virtual void ItemDeleted(int index) = 0;
    virtual void ItemDeleting(BaseItem* item, int index) = 0;
    virtual void ItemChanged(BaseItem* item, int index) = 0;
};

class CategoryEventListener
{
public:
    virtual ~CategoryEventListener() = default;
    virtual void CategoryAdded(Category* category, int index) = 0;
    virtual void CategoryDeleted(int index) = 0;
    virtual void CategoryDeleting(Category* category, int index) = 0;
    virtual void CategoryChanged(Category* category, int index) = 0;
    virtual void CategoryMoved(Category* parent, int fromIndex, int toIndex) = 0;
    virtual void CategoriesSorted(Category* parent) = 0;
    // Gets ids rather than Category pointers, so a listener has to look the categories up itself.
    virtual void CategoriesReparented(const QStringList& ids) = 0;
    virtual void CategoryOutdented(Category* category) = 0;
};

class ReminderListener
{
public:
    virtual ~ReminderListener() = default;
    virtual void RemindersChecked() = 0;
    virtual void Remind(Task* task) = 0;
};

class KernelListener
{
public:
    virtual ~KernelListener() = default;
    virtual void BeforeSave(QIODevice* stream) = 0;
    virtual void AfterSave(QIODevice* stream) = 0;
    virtual void AfterLoad(QIODevice* stream, bool sameVersion) = 0;
    // KernelBase calls this for the outermost batch only, so calls do not nest; EndUpdate follows
    // when that batch closes.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// Calls `call` on each listener of a snapshot, so that a listener may
// unregister itself while it is told.
template <typename Listener, typename Call>
void NotifyAll(const std::vector<Listener*>& listeners, Call&& call)
{
    // A listener added during the round is first told in the next one. One removed during the
    // round is still called if its turn has not come, so it must stay alive until the round ends.
    const std::vector<Listener*> snapshot = listeners;
    for (Listener* listener : snapshot)
        call(listener);
}

template <typename Listener> void AddUnique(std::vector<Listener*>& listeners, Listener* listener)
{
    // Null and repeated registrations are ignored, so a listener is told once per event and one
    // removal is enough.
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

template <typename Listener>
void RemoveListenerFrom(std::vector<Listener*>& listeners, Listener* listener)
{
    // Removing a listener that is not in the list does nothing; the others keep their order.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

} // namespace quill
