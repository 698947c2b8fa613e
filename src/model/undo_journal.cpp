/*
 * Records what a batch of edits does to tasks and categories, and replays it backwards or
 * forwards. BatchOpened starts a step with a snapshot of the category tree, the Task hooks add
 * earlier states and list operations, and BatchClosed completes the records, names the step and
 * pushes it on mUndo. Replay hands a step to Apply and passes it between mUndo and mRedo, while
 * mBytes stays the sum over both. Records name tasks, categories and resources by identifier,
 * since the objects may be deleted and made anew before a replay. mBefore and mCreated are keyed
 * by raw task pointers and serve just the open batch.
 */
#include "undo_journal.h"

#include "model/category.h"
#include "model/category_manager.h"
#include "model/kernel_base.h"
#include "model/listeners.h"
#include "model/resource.h"
#include "model/task_manager.h"

#include <QSet>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <type_traits>

namespace quill {

namespace {

// Every stored field of a task but its category, which a record keeps by
// identifier.
template <typename F> void ForEachField(F&& f)
{
    using S = Task::Stored;
    // Same and Merge see just the fields listed here. A stored field left out would not count as a
    // change and would not be put back by Merge, although Fill, which copies the whole structure,
    // would still restore it.
    f(&S::name);
    f(&S::notePlainText);
    f(&S::noteRTFText);
    f(&S::url);
    f(&S::reminderFile);
    f(&S::reminderEMail);
    f(&S::dueDate);
    f(&S::reminderDate);
    f(&S::reminderTime);
    f(&S::dateCreated);
    f(&S::dateOpened);
    f(&S::dateCompleted);
    f(&S::dateModified);
    f(&S::alarmBase);
    f(&S::alarmTime);
    f(&S::estimatedTime);
    f(&S::actualTime);
    f(&S::complete);
    f(&S::reminderLeadValue);
    f(&S::priority);
    f(&S::status);
    f(&S::recurrenceKind);
    f(&S::lastRecurrenceKind);
    f(&S::reminderKind);
    f(&S::reminderLeadUnit);
    f(&S::isDueDate);
    f(&S::done);
    f(&S::isReminder);
    f(&S::reminderMsgBox);
}

// Compares doubles by their bits: a value put back must be the same value.
template <typename T> bool Equal(const T& a, const T& b)
{
    // With == a NaN would differ from itself and make an untouched task look changed, while 0.0
    // and -0.0 would pass as equal.
    if constexpr (std::is_same_v<T, double>)
        return std::memcmp(&a, &b, sizeof a) == 0;
    else
        return a == b;
}

QString Counted(int count, const QString& one, const QString& many)
{
    return count == 1 ? one : many.arg(count);
}

} // namespace

// Records

qsizetype UndoJournal::Record::Bytes() const
{
    const auto text = [](const QString& s) { return s.size() * qsizetype(sizeof(QChar)); };
    // An estimate for the memory bound: the fixed size plus the text, rules and links. It must
    // give the same answer for the life of the step, which holds because records are const once
    // stored.
    return qsizetype(sizeof(Record)) + text(fields.name) + text(fields.url) +
           text(fields.reminderFile) + text(fields.reminderEMail) +
           fields.notePlainText.TextBytes() + fields.noteRTFText.TextBytes() + rules.size() +
           std::accumulate(links.begin(), links.end(), qsizetype(0),
                           [](qsizetype sum, const Link& link) {
                               return sum + qsizetype(sizeof(Link)) +
                                      link.name.size() * qsizetype(sizeof(QChar));
                           });
}

UndoJournal::RecordPtr UndoJournal::Take(const Task* task, bool withLinks) const
{
    auto record = std::make_shared<Record>();
    record->id = task->GetUuid();
    record->fields = task->GetStored();
    // The category is kept as its identifier and the pointer is cleared, because the category may
    // be deleted while the record lives. A null identifier stands for a task without a category.
    if (record->fields.category)
        record->category = record->fields.category->GetUuid();
    record->fields.category = nullptr;
    record->rules = task->GetRecurrenceRules()->Kept();
    if (withLinks) {
        const AssignmentManager* assignments = mKernel.Assignments();
        for (int i = 0; i < assignments->Count(); ++i) {
            const Assignment* a = assignments->Items(i);
            // The index kept is the place in the list of all assignments, not among those of this
            // task, so that Reassign can put the link back exactly there.
            if (a->GetTask() == task && a->GetResource())
                record->links.push_back(
                    {a->GetUuid(), a->GetName(), a->GetResource()->GetUuid(), i});
        }
    }
    return record;
}

bool UndoJournal::Same(const Record& a, const Record& b)
{
    // Links are left out of the comparison: the records BatchClosed compares are taken without
    // them.
    bool same = a.id == b.id && a.category == b.category && a.rules == b.rules;
    ForEachField([&](auto member) { same = same && Equal(a.fields.*member, b.fields.*member); });
    return same;
}

bool UndoJournal::CategoryRecord::SameAs(const CategoryRecord& other) const
{
    // How far a branch is opened is not a change of the tree.
    return id == other.id && parent == other.parent && name == other.name &&
           imageIndex == other.imageIndex;
}

UndoJournal::Tree UndoJournal::TakeTree() const
{
    Tree tree;
    tree.reserve(static_cast<std::size_t>(mKernel.Categories()->Count()));
    // Lists a category before its children and siblings in their order. ApplyTree depends on this:
    // when it reaches a child, the parent has been found or made already.
    std::function<void(const Category*)> walk = [&](const Category* parent) {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            const Category* c = parent->Children(i);
            tree.push_back({c->GetUuid(), parent->IsRoot() ? QUuid() : parent->GetUuid(),
                            c->GetName(), c->GetImageIndex(), c->ExpandedMap()});
            walk(c);
        }
    };
    walk(mKernel.Categories()->GetRoot());
    return tree;
}

bool UndoJournal::SameTree(const Tree& a, const Tree& b)
{
    // With both ends given, trees of different length are unequal. As the order counts too, moving
    // a category among its siblings is a change of the tree.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CategoryRecord& x, const CategoryRecord& y) { return x.SameAs(y); });
}

QString UndoJournal::Step::AutomaticName() const
{
    const auto count = [this](Op::Kind kind) {
        return static_cast<int>(std::count_if(ops.begin(), ops.end(),
                                              [kind](const Op& op) { return op.kind == kind; }));
    };
    const int inserted = count(Op::Insert);
    const int removed = count(Op::Remove);
    const int moved = count(Op::Move);
    const int changed = static_cast<int>(changes.size());
    // The tests run from the most telling change to the least. Deleting a category along with
    // three tasks gives "Delete Category", not "Delete 3 Tasks", because this test comes before
    // the one for removals.
    if (treeChanged && removed > 0)
        return QStringLiteral("Delete Category");
    if (treeChanged && inserted == 0 && changed == 0 && moved == 0)
        return QStringLiteral("Change Categories");
    if (inserted > 0 && removed == 0 && changed == 0)
        return Counted(inserted, QStringLiteral("Add Task"), QStringLiteral("Add %1 Tasks"));
    if (removed > 0 && inserted == 0)
        return Counted(removed, QStringLiteral("Delete Task"), QStringLiteral("Delete %1 Tasks"));
    if (moved > 0 && inserted == 0 && changed == 0)
        return QStringLiteral("Move Task");
    // No removals are left here, since those without inserts returned above. BatchClosed drops
    // empty steps, so at least one task has changed and the count is not zero.
    if (inserted == 0 && moved == 0)
        return Counted(changed, QStringLiteral("Change Task"), QStringLiteral("Change %1 Tasks"));
    return QStringLiteral("Change Tasks");
}

// The journal

UndoJournal::UndoJournal(KernelBase& kernel) : mKernel(kernel) {}

UndoJournal::~UndoJournal() = default;

UndoJournal::Suspension::Suspension(UndoJournal* journal) : mJournal(journal)
{
    // A counter rather than a flag, so that suspensions may nest: recording resumes when the last
    // one ends. A null journal is allowed and makes the object do nothing.
    if (mJournal)
        ++mJournal->mSuspended;
}

UndoJournal::Suspension::~Suspension()
{
    if (mJournal)
        --mJournal->mSuspended;
}

QString UndoJournal::UndoName() const
{
    return mUndo.empty() ? QString() : mUndo.back()->name;
}

QString UndoJournal::RedoName() const
{
    return mRedo.empty() ? QString() : mRedo.back()->name;
}

void UndoJournal::NameStep(const QString& name)
{
    // The first name given wins, so a command run inside another one's batch does not rename it.
    // Without an open step the call has no effect.
    if (mStep && mStep->name.isEmpty())
        mStep->name = name;
}

void UndoJournal::Clear()
{
    mUndo.clear();
    mRedo.clear();
    mBytes = 0;
    // The step being recorded goes as well. If a batch is still open, the hooks and BatchClosed
    // find no step and return, so nothing from before the clearing enters the new history.
    mStep.reset();
    mBefore.clear();
    mCreated.clear();
    Changed();
}

void UndoJournal::Changed()
{
    if (OnChanged)
        OnChanged();
}

void UndoJournal::BatchOpened()
{
    // Without a step the hooks ignore the whole batch, even if the suspension ends before the
    // batch does.
    if (mSuspended > 0)
        return;
    mStep = std::make_unique<Step>();
    mStep->treeBefore = TakeTree();
}

void UndoJournal::TaskWillChange(Task* task)
{
    // Only the first call for a task takes a record, as later ones would see a state the step
    // itself has made. A task created in this step needs none: its Insert op gets its record
    // later.
    if (!mStep || mSuspended > 0 || mCreated.contains(task) || mBefore.contains(task))
        return;
    mBefore.insert(task, Take(task, false));
}

void UndoJournal::TaskCreated(Task* task, int index)
{
    if (!mStep || mSuspended > 0)
        return;
    // The record stays empty until the task is removed or the batch closes, so that it holds the
    // final state. mCreated remembers the op's position in ops for that purpose.
    mStep->ops.push_back({Op::Insert, index, 0, nullptr});
    mCreated.insert(task, mStep->ops.size() - 1);
}

void UndoJournal::TaskRemoving(Task* task, int index)
{
    if (!mStep || mSuspended > 0 || index < 0)
        return;
    std::vector<Op>& ops = mStep->ops;
    // A task made and removed in the same batch. Its mCreated entry must go now, or BatchClosed
    // would read a task that has left the list.
    if (const auto made = mCreated.constFind(task); made != mCreated.cend()) {
        const std::size_t at = made.value();
        mCreated.erase(made);
        // Made and dropped at once (a record that could not be read): nothing happened.
        if (at + 1 == ops.size() && ops[at].index == index) {
            // Taking back the Insert is possible just because it is the last op: no later index
            // counts this task, and the positions in mCreated, all lower, stay right.
            ops.pop_back();
            return;
        }
        RecordPtr last = Take(task, true);
        // Other ops came in between and their indices count this task, so both the Insert and the
        // Remove stay. They share one record, by whose identifier the replay finds the task.
        ops[at].record = last;
        ops.push_back({Op::Remove, index, 0, last});
        return;
    }
    RecordPtr record = Take(task, true);
    // Taking the entry out of mBefore also keeps BatchClosed from touching the removed task. The
    // fields come from the earlier record, so that one undo reverts both the edit and the removal;
    // the links come from now, as the earlier record was taken without them.
    if (RecordPtr before = mBefore.take(task)) {
        auto found = std::make_shared<Record>(*before);
        found->links = record->links;
        record = std::move(found);
    }
    ops.push_back({Op::Remove, index, 0, std::move(record)});
}

void UndoJournal::TaskMoved(int from, int to)
{
    if (mStep && mSuspended == 0)
        mStep->ops.push_back({Op::Move, from, to, nullptr});
}

void UndoJournal::BatchClosed()
{
    if (!mStep)
        return;
    // From here on mStep is null, so a hook called while the step is being finished records
    // nothing.
    std::unique_ptr<Step> step = std::move(mStep);
    // Tasks announced as changing but equal to their earlier record leave no trace in the step.
    for (auto it = mBefore.cbegin(); it != mBefore.cend(); ++it) {
        RecordPtr after = Take(it.key(), false);
        if (!Same(*it.value(), *after))
            step->changes.push_back({it.value(), std::move(after)});
    }
    mBefore.clear();
    // Taken at the end, the record includes edits made after the creation. Redo can therefore make
    // the task in its final state without a Change beside it.
    for (auto it = mCreated.cbegin(); it != mCreated.cend(); ++it)
        step->ops[it.value()].record = Take(it.key(), true);
    mCreated.clear();
    Tree after = TakeTree();
    step->treeChanged = !SameTree(step->treeBefore, after);
    if (step->treeChanged)
        step->treeAfter = std::move(after);
    else
        step->treeBefore.clear();
    // Returning before mRedo is cleared matters: a batch that changed nothing must not cost the
    // user the steps that can be redone.
    if (step->changes.empty() && step->ops.empty() && !step->treeChanged)
        return;

    qsizetype bytes = qsizetype(sizeof(Step));
    for (const Tree* tree : {&step->treeBefore, &step->treeAfter})
        for (const CategoryRecord& category : *tree)
            bytes += qsizetype(sizeof(CategoryRecord)) +
                     category.name.size() * qsizetype(sizeof(QChar)) +
                     category.expanded.size() * 16;
    for (const Change& change : step->changes)
        bytes += change.before->Bytes() + change.after->Bytes();
    QSet<const Record*> counted; // an Insert and a Remove of one task share a record
    for (const Op& op : step->ops) {
        bytes += qsizetype(sizeof(Op));
        if (op.record && !counted.contains(op.record.get())) {
            counted.insert(op.record.get());
            bytes += op.record->Bytes();
        }
    }
    step->bytes = bytes;
    if (step->name.isEmpty())
        step->name = step->AutomaticName();

    // A new step makes the undone ones unreachable, since they would be redone on a state they did
    // not lead to. Their bytes must leave the sum with them.
    for (const auto& undone : mRedo)
        mBytes -= undone->bytes;
    mRedo.clear();
    mBytes += step->bytes;
    mUndo.push_back(std::move(step));
    Trim();
    Changed();
}

void UndoJournal::Trim()
{
    // The sum mBytes includes the redo steps, but steps are dropped from the old end of mUndo
    // alone. With a limit of 100, the 101st step pushes out the first; a single step stays even if
    // it exceeds the byte limit.
    while (mUndo.size() > 1 && (static_cast<int>(mUndo.size()) > mMaxSteps || mBytes > mMaxBytes)) {
        mBytes -= mUndo.front()->bytes;
        mUndo.pop_front();
    }
}

bool UndoJournal::Undo()
{
    return Replay(mUndo, mRedo, true);
}

bool UndoJournal::Redo()
{
    return Replay(mRedo, mUndo, false);
}

bool UndoJournal::Replay(Steps& from, Steps& to, bool undo)
{
    // Refused while the kernel is in an update, because a step still being recorded is not in the
    // history yet and the replay would mix with it.
    if (from.empty() || !mKernel.NotInUpdate())
        return false;
    // The step changes hands without touching mBytes, which covers both lists. Pushing it on the
    // other end makes it the next one for the opposite direction.
    std::unique_ptr<Step> step = std::move(from.back());
    from.pop_back();
    Apply(*step, undo);
    to.push_back(std::move(step));
    Changed();
    return true;
}

// Putting steps back

void UndoJournal::Merge(Task* task, const Record& from, const Record& to)
{
    // Starts from the task as it is now and overwrites just what differs between the two records.
    // If the step raised the priority from 1 to 3 and the name was altered outside the history,
    // undo sets the priority to 1 and keeps the new name.
    Task::Stored now = task->GetStored();
    ForEachField([&](auto member) {
        if (!Equal(from.fields.*member, to.fields.*member))
            now.*member = to.fields.*member;
    });
    // Apply has run ApplyTree before this, so a category deleted by the step exists again and can
    // be found by its identifier.
    if (from.category != to.category)
        now.category =
            to.category.isNull() ? nullptr : mKernel.Categories()->FindByUuid(to.category);
    task->Restore(now);
    if (from.rules != to.rules)
        task->RestoreRules(to.rules);
}

Task* UndoJournal::Reinstate(const Record& record, int index)
{
    // Makes the task and fills it but leaves its links alone; Apply collects those and puts them
    // back after the last op.
    Task* task = mKernel.Tasks()->Reinstate(record.id, index);
    Fill(task, record);
    return task;
}

void UndoJournal::Fill(Task* task, const Record& record)
{
    Task::Stored fields = record.fields;
    // The stored pointer is null, so a record without a category restores the task to none.
    if (!record.category.isNull())
        fields.category = mKernel.Categories()->FindByUuid(record.category);
    task->Restore(fields);
    task->RestoreRules(record.rules);
}

void UndoJournal::Reassign(Task* task, const Record::Link& link)
{
    // If the resource no longer exists, the assignment is left out and the rest of the replay goes
    // on.
    if (Resource* resource = mKernel.Resources()->FindById(BaseItem::IdText(link.resource)))
        mKernel.Assignments()->Reinstate(task, resource, link.id, link.name, link.index);
}

void UndoJournal::Reinstate(const std::vector<Op>& ops, std::size_t begin, std::size_t end)
{
    // Each removal's index counts the tasks left at its time. Where each
    // task stood before the first of them follows from a tree over the
    // places of the list as it was, marking the places already emptied.
    TaskManager* tasks = mKernel.Tasks();
    // The length of the list before the first removal of the run: the tasks present now plus one
    // for each removal.
    const int size = tasks->Count() + static_cast<int>(end - begin);
    // Every place taken: each node counts the places it covers.
    std::vector<int> tree(static_cast<std::size_t>(size) + 1, 0);
    // Node i covers the i & -i places that end at i, counted from 1. Node 6, for example, covers
    // places 5 and 6 and starts with 2.
    for (int i = 1; i <= size; ++i)
        tree[std::size_t(i)] = i & -i;
    const auto take = [&tree, size](int place) {
        // Places count from 0 and nodes from 1. Adding the lowest set bit leads to the next node
        // that covers the place, so each of them loses one.
        for (int i = place + 1; i <= size; i += i & -i)
            --tree[std::size_t(i)];
    };
    int highBit = 1;
    while (highBit * 2 <= size)
        highBit *= 2;
    // The place of the (n+1)-th task still there.
    const auto nth = [&](int n) {
        int place = 0;
        // Skips a block whenever it holds no more than n remaining tasks. Take five places and two
        // removals, both at index 1: the first empties place 1. For the second, the block of four
        // holds 3 and is not skipped, the block of two holds 1 and is, leaving n at 0, and the
        // result is place 2.
        for (int step = highBit; step > 0; step /= 2) {
            if (place + step <= size && tree[std::size_t(place + step)] <= n) {
                place += step;
                n -= tree[std::size_t(place)];
            }
        }
        return place;
    };
    std::vector<std::pair<int, const Record*>> places;
    places.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        // The removal number i - begin saw that many tasks fewer than the full list, which sets
        // the highest index it can have. The clamp keeps nth within the places still taken.
        const int index = std::clamp(ops[i].index, 0, size - 1 - static_cast<int>(i - begin));
        const int place = nth(index);
        take(place);
        if (ops[i].record)
            places.push_back({place, ops[i].record.get()});
    }
    // Each place was emptied once, so the places differ and the pointers in the pairs do not
    // affect the order.
    std::sort(places.begin(), places.end());
    std::vector<std::pair<int, QUuid>> ids;
    ids.reserve(places.size());
    for (const auto& [place, record] : places)
        ids.push_back({place, record->id});
    const std::vector<Task*> made = tasks->ReinstateAt(ids);
    QHash<const Record*, Task*> madeFor;
    // Relies on ReinstateAt returning the tasks in the order of the identifiers passed in, as
    // made[i] is filled from places[i].
    for (std::size_t i = 0; i < made.size(); ++i) {
        Fill(made[i], *places[i].second);
        madeFor.insert(places[i].second, made[i]);
    }
    // The assignments go back the other way round from their removal: the
    // places they kept count the assignments left at each removal.
    for (std::size_t i = end; i-- > begin;)
        if (const Record* record = ops[i].record.get())
            for (const Record::Link& link : record->links)
                Reassign(madeFor.value(record), link);
    // Announced last, so that listeners meet tasks with their fields and assignments in place.
    for (Task* task : made)
        tasks->NotifyTaskAdded(task);
}

void UndoJournal::Apply(const Step& step, bool undo)
{
    // Must stand before the batch: BatchOpened then sees the suspension and records no step for
    // the replay. Being destroyed in reverse order, the batch also ends before the suspension
    // does.
    const Suspension quiet(this);
    UpdateBatch batch(&mKernel);
    TaskManager* tasks = mKernel.Tasks();
    const Tree& tree = undo ? step.treeBefore : step.treeAfter;
    // First pass over the tree: makes the categories that the tasks below will refer to, and
    // deletes none yet.
    if (step.treeChanged)
        ApplyTree(tree, false);

    for (const Change& change : step.changes) {
        // Looked up by identifier, as the task may be a new object since the record was taken. One
        // that is gone is passed over.
        if (Task* task = tasks->FindByUuid(change.before->id)) {
            if (undo)
                Merge(task, *change.after, *change.before);
            else
                Merge(task, *change.before, *change.after);
            tasks->NotifyTaskChanged(task);
        }
    }

    // Goes by the record's identifier where there is one, so that the right task is removed even
    // if its index has shifted.
    const auto drop = [tasks](const Op& op) {
        if (Task* task = op.record ? tasks->FindByUuid(op.record->id) : tasks->Items(op.index))
            tasks->Remove(task);
    };
    if (undo) {
        // A run of removals comes back in one pass over the list: a large
        // delete is put back at the cost of one.
        for (std::size_t end = step.ops.size(); end > 0;) {
            const Op& op = step.ops[end - 1];
            if (op.kind == Op::Remove) {
                std::size_t begin = end - 1;
                while (begin > 0 && step.ops[begin - 1].kind == Op::Remove)
                    --begin;
                Reinstate(step.ops, begin, end);
                end = begin;
                continue;
            }
            if (op.kind == Op::Insert)
                drop(op);
            else
                tasks->MoveTo(std::min(op.index, op.to), std::max(op.index, op.to));
            --end;
        }
    } else {
        // The assignments of tasks made again keep the places they had when
        // the step closed: they go back once everything else is done.
        std::vector<const Record*> made; // by record: a later removal may take the task
        // Redo repeats the ops in their recorded order, which makes each index right again when
        // its turn comes.
        for (const Op& op : step.ops) {
            switch (op.kind) {
            case Op::Insert:
                if (op.record) {
                    tasks->NotifyTaskAdded(Reinstate(*op.record, op.index));
                    made.push_back(op.record.get());
                }
                break;
            case Op::Remove:
                drop(op);
                break;
            case Op::Move:
                tasks->Move(op.index, op.to);
                break;
            }
        }
        std::vector<std::pair<Task*, const Record::Link*>> links;
        for (const Record* record : made)
            if (Task* task = tasks->FindByUuid(record->id))
                for (const Record::Link& link : record->links)
                    links.emplace_back(task, &link);
        // Lowest index first, so that the assignments in front are back before a later place is
        // filled. Links kept at 4 and 2 go back as 2, then 4.
        std::sort(links.begin(), links.end(),
                  [](const auto& a, const auto& b) { return a.second->index < b.second->index; });
        for (const auto& [task, link] : links)
            Reassign(task, *link);
    }

    // Second pass: by now undo has removed the tasks the step made, and its categories no longer
    // count as used on their account.
    if (step.treeChanged)
        ApplyTree(tree, true);
}

void UndoJournal::ApplyTree(const Tree& tree, bool removeOthers)
{
    CategoryManager* categories = mKernel.Categories();
    Category* root = categories->GetRoot();
    std::vector<CategoryEventListener*>& listeners = categories->Listeners();

    // The unwanted categories are collected first and deleted afterwards, as deleting during the
    // walk would shift the child indices it steps through.
    if (removeOthers) {
        QSet<QUuid> wanted;
        for (const CategoryRecord& record : tree)
            wanted.insert(record.id);
        std::vector<Category*> others;
        std::function<void(Category*)> walk = [&](Category* parent) {
            for (int i = 0; i < parent->ChildCount(); ++i) {
                Category* c = parent->Children(i);
                walk(c);
                if (!wanted.contains(c->GetUuid()))
                    others.push_back(c);
            }
        };
        walk(root);
        if (others.empty())
            return;
        // A category still holding tasks stays: deleting it would take them along.
        QSet<const Category*> used;
        TaskManager* tasks = mKernel.Tasks();
        for (int i = 0; i < tasks->Count(); ++i)
            used.insert(tasks->Items(i)->GetCategory());
        // A category that stays also keeps its parents, since their ChildCount is then not zero.
        // If an unwanted child still holds a task, neither it nor its unwanted parent is deleted.
        for (Category* c : others) // children before their parents
            if (c->ChildCount() == 0 && !used.contains(c))
                c->GetParent()->DeleteChild(c->GetIndex());
        return;
    }

    std::vector<Category*> added;
    std::vector<Category*> renamed;
    QStringList reparented;
    // Each parent with its children in the order the tree gives them.
    std::vector<std::pair<Category*, std::vector<Category*>>> order;
    QHash<Category*, std::size_t> orderOf;
    for (const CategoryRecord& record : tree) {
        Category* parent = record.parent.isNull() ? root : categories->FindByUuid(record.parent);
        // A parent that cannot be found is replaced by the root, so the category is kept at the
        // top level.
        if (!parent)
            parent = root;
        Category* c = categories->FindByUuid(record.id);
        if (!c) {
            c = parent->AddChild();
            // The recorded identifier replaces the new one at once: the children that follow in
            // the tree, and the tasks restored later, look the category up by it.
            c->SetId(BaseItem::IdText(record.id));
            c->SetName(record.name);
            c->SetImageIndex(record.imageIndex);
            // Just categories made anew get their recorded expansion; existing ones keep the state
            // they have now.
            for (auto it = record.expanded.cbegin(); it != record.expanded.cend(); ++it)
                c->SetExpanded(it.key(), it.value());
            added.push_back(c);
        } else {
            if (c->GetParent() != parent && categories->Reparent(c, parent))
                reparented << c->GetId();
            if (c->GetName() != record.name || c->GetImageIndex() != record.imageIndex) {
                c->SetName(record.name);
                c->SetImageIndex(record.imageIndex);
                renamed.push_back(c);
            }
        }
        // Groups the children by parent in tree order. orderOf holds positions in the vector
        // instead of pointers, which push_back could invalidate.
        std::size_t at = order.size();
        if (const auto known = orderOf.constFind(parent); known != orderOf.cend()) {
            at = known.value();
        } else {
            orderOf.insert(parent, at);
            order.push_back({parent, {}});
        }
        order[at].second.push_back(c);
    }

    std::vector<Category*> resorted;
    for (auto& [parent, children] : order) {
        auto& kids = parent->mChildren;
        std::vector<std::unique_ptr<Category>> arranged;
        arranged.reserve(kids.size());
        for (Category* child : children) {
            // A child is missing here if Reparent refused to move it; it then stays with its old
            // parent. The children are held by unique_ptr, so moving them changes the order
            // without making or deleting a category, and pointers to them stay valid.
            auto it = std::find_if(kids.begin(), kids.end(),
                                   [child](const auto& k) { return k.get() == child; });
            if (it != kids.end() && *it)
                arranged.push_back(std::move(*it));
        }
        for (auto& rest : kids) // those the tree lacks keep their order behind
            if (rest)
                arranged.push_back(std::move(rest));
        // By now each child sits in arranged, so replacing the old vector destroys no category.
        kids = std::move(arranged);
        resorted.push_back(parent);
    }

    // Listeners are told after the whole tree is arranged, so that none of them sees it half
    // built.
    for (Category* c : added)
        categories->NotifyAdded(c);
    if (!reparented.isEmpty())
        NotifyAll(listeners,
                  [&](CategoryEventListener* l) { l->CategoriesReparented(reparented); });
    for (Category* parent : resorted)
        NotifyAll(listeners, [&](CategoryEventListener* l) { l->CategoriesSorted(parent); });
    for (Category* c : renamed)
        categories->NotifyChanged(c);
}

} // namespace quill
