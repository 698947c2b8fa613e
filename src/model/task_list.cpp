/*
 * Keeps tasks in manual order in a vector of owned pointers, with each task storing its slot
 * number so that its position is found without a search. Remove leaves a null slot and counts it
 * in a Fenwick tree, from which IndexOf corrects positions. Operations that need a gapless order
 * call Compact first, which renumbers the tasks and empties the tree. The identifier index is
 * filled by the first lookup and maintained from then on.
 */
#include "task_list.h"

#include <algorithm>

namespace quill {

TaskList::~TaskList()
{
    Clear();
}

Task* TaskList::AddNew(DateTime now, bool defaultRules)
{
    // Holes must be closed before the append: the tree is sized when the first hole appears, and a
    // slot added later would lie outside it.
    Compact();
    auto* task = new Task(this, now, defaultRules);
    task->SetListSlot(static_cast<int>(mSlots.size()));
    mSlots.push_back(task);
    Index(task);
    return task;
}

void TaskList::Reserve(int count)
{
    mSlots.reserve(mSlots.size() + static_cast<std::size_t>(count));
    if (mIndexed)
        mIndex.reserve(mIndex.size() + count);
}

Task* TaskList::AddWithId(DateTime now, const QUuid& id, bool defaultRules)
{
    Compact();
    auto* task = new Task(this, now, id, defaultRules);
    task->SetListSlot(static_cast<int>(mSlots.size()));
    mSlots.push_back(task);
    Index(task);
    return task;
}

Task* TaskList::Items(int index) const
{
    Compact();
    return index >= 0 && index < static_cast<int>(mSlots.size()) ? mSlots[index] : nullptr;
}

Task* TaskList::FindById(const QString& id) const
{
    const auto uuid = BaseItem::ParseId(id);
    return uuid ? FindByUuid(*uuid) : nullptr;
}

Task* TaskList::FindByUuid(const QUuid& id) const
{
    if (!mIndexed) {
        Compact();
        mIndex.reserve(static_cast<qsizetype>(mSlots.size()));
        for (Task* task : mSlots)
            mIndex.insert(task->GetUuid(), task);
        mIndexed = true;
    }
    return mIndex.value(id, nullptr);
}

int TaskList::IndexOf(const Task* task) const
{
    if (!task)
        return -1;
    const int slot = task->ListSlot();
    // The slot number alone proves nothing, as a task of another list may carry the same one.
    if (slot < 0 || slot >= static_cast<int>(mSlots.size()) || mSlots[slot] != task)
        return -1;
    return slot - HolesBefore(slot);
}

// Sums the holes in slots 0 to slot - 1, dropping the lowest set bit of i at each step. With five
// slots and slot 1 removed, slot 3 reads entries 3 and 2, holding 0 and 1, so its position is 2.
int TaskList::HolesBefore(int slot) const
{
    if (mHoles == 0)
        return 0;
    int sum = 0;
    for (int i = slot; i > 0; i -= i & -i)
        sum += mHoleTree[i];
    return sum;
}

std::unique_ptr<Task> TaskList::Remove(Task* task)
{
    const int slot = task ? task->ListSlot() : -1;
    if (slot < 0 || slot >= static_cast<int>(mSlots.size()) || mSlots[slot] != task)
        return nullptr;
    auto it = mIndex.find(task->GetUuid());
    // With a shared identifier the entry may belong to another task, which must stay findable.
    if (it != mIndex.end() && it.value() == task)
        mIndex.erase(it);
    // Popping is limited to a list without holes, because the tree's size has to match the slots.
    if (slot == static_cast<int>(mSlots.size()) - 1 && mHoles == 0) {
        mSlots.pop_back();
    } else {
        if (mHoles == 0)
            mHoleTree.assign(mSlots.size() + 1, 0);
        mSlots[slot] = nullptr;
        ++mHoles;
        // Entries are 1-based: removing slot 1 of five raises entries 2 and 4.
        for (int i = slot + 1; i < static_cast<int>(mHoleTree.size()); i += i & -i)
            ++mHoleTree[i];
    }
    task->SetListSlot(-1);
    task->DetachFromList();
    return std::unique_ptr<Task>(task);
}

void TaskList::Compact() const
{
    if (mHoles == 0)
        return;
    mSlots.erase(std::remove(mSlots.begin(), mSlots.end(), nullptr), mSlots.end());
    for (int i = 0; i < static_cast<int>(mSlots.size()); ++i)
        mSlots[i]->SetListSlot(i);
    mHoles = 0;
    mHoleTree.clear();
}

bool TaskList::Move(int from, int to)
{
    Compact();
    const int count = static_cast<int>(mSlots.size());
    if (from < 0 || from >= count || to < 0 || to >= count)
        return false;
    const int low = std::min(from, to);
    const int high = std::max(from, to);
    // Brings the element at high down to low: Move(0, 2) and Move(2, 0) both turn A B C D into C A
    // B D.
    std::rotate(mSlots.begin() + low, mSlots.begin() + high, mSlots.begin() + high + 1);
    for (int i = low; i <= high; ++i)
        mSlots[i]->SetListSlot(i);
    return true;
}

bool TaskList::MoveTo(int from, int to)
{
    if (from >= to)
        return Move(from, to);
    Compact();
    const int count = static_cast<int>(mSlots.size());
    if (from < 0 || to >= count)
        return false;
    // MoveTo(0, 2) turns A B C D into B C A D.
    std::rotate(mSlots.begin() + from, mSlots.begin() + from + 1, mSlots.begin() + to + 1);
    for (int i = from; i <= to; ++i)
        mSlots[i]->SetListSlot(i);
    return true;
}

std::vector<Task*> TaskList::InsertAt(const std::vector<std::pair<int, QUuid>>& places,
                                      DateTime now)
{
    Compact();
    std::vector<Task*> merged;
    merged.reserve(mSlots.size() + places.size());
    std::vector<Task*> made;
    made.reserve(places.size());
    std::size_t next = 0;
    for (const auto& [place, id] : places) {
        // Places 1 and 3 in A B C give A X B Y C; a place past the end appends.
        while (static_cast<int>(merged.size()) < place && next < mSlots.size())
            merged.push_back(mSlots[next++]);
        auto* task = new Task(this, now, id, false);
        merged.push_back(task);
        made.push_back(task);
        Index(task);
    }
    merged.insert(merged.end(), mSlots.begin() + static_cast<std::ptrdiff_t>(next), mSlots.end());
    mSlots.swap(merged);
    for (int i = 0; i < static_cast<int>(mSlots.size()); ++i)
        mSlots[i]->SetListSlot(i);
    return made;
}

void TaskList::Clear()
{
    for (Task* task : mSlots)
        delete task;
    mSlots.clear();
    mHoleTree.clear();
    mHoles = 0;
    mIndex.clear();
    mIndexed = false;
}

void TaskList::Reindex(Task* task, const QUuid& oldId)
{
    if (!mIndexed)
        return;
    auto it = mIndex.find(oldId);
    if (it != mIndex.end() && it.value() == task)
        mIndex.erase(it);
    mIndex.insert(task->GetUuid(), task);
}

} // namespace quill
