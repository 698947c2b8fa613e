#pragma once

#include "model/task.h"

#include <QHash>
#include <QUuid>
#include <memory>
#include <vector>

namespace quill {

// The tasks of a database in their manual order, with an index by identifier.
// Of tasks that share an identifier (a damaged file), the index finds the
// last in the order.
//
// Removing a task leaves an empty slot that is closed up the next time the
// order is read, so that deleting many tasks in one go costs one pass over
// the list instead of one shift per task. Positions stay exact meanwhile.
class TaskList
{
public:
    TaskList() = default;
    ~TaskList();
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;

    Task* AddNew(DateTime now, bool defaultRules = true);
    // A task under a given identifier, for readers.
    Task* AddWithId(DateTime now, const QUuid& id, bool defaultRules);
    void Reserve(int count);
    int Count() const { return static_cast<int>(mSlots.size()) - mHoles; }
    Task* Items(int index) const;
    Task* FindById(const QString& id) const;
    Task* FindByUuid(const QUuid& id) const;
    // Raw storage, for passes that delete as they go: slots keep their place
    // until the list is next read in order, and a removed task leaves null.
    int SlotCount() const { return static_cast<int>(mSlots.size()); }
    Task* Slot(int slot) const { return mSlots[slot]; }

    // Position of a task of this list, or -1.
    int IndexOf(const Task* task) const;

    // Takes the task out of the list and the index; the caller frees it.
    std::unique_ptr<Task> Remove(Task* task);
    // Takes the task at the larger position and inserts it at the smaller.
    bool Move(int from, int to);
    // Takes the task at `from` and inserts it at `to`, either way.
    bool MoveTo(int from, int to);
    // New tasks under their identifiers at the places given, ascending, of
    // the list they make, in one pass; no rules.
    std::vector<Task*> InsertAt(const std::vector<std::pair<int, QUuid>>& places, DateTime now);
    void Clear();

    // Called by a task whose identifier changed.
    void Reindex(Task* task, const QUuid& oldId);

private:
    void Compact() const;
    int HolesBefore(int slot) const;
    // The index is made at the first lookup: a program that only reads the
    // tasks in order (a count, an export) never pays for it.
    void Index(Task* task) const
    {
        if (mIndexed)
            mIndex.insert(task->GetUuid(), task);
    }

    mutable std::vector<Task*> mSlots;  // owned; null for a removed task
    mutable std::vector<int> mHoleTree; // Fenwick tree over removed slots
    mutable int mHoles = 0;
    mutable QHash<QUuid, Task*> mIndex;
    mutable bool mIndexed = false;
};

} // namespace quill
