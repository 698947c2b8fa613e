#pragma once

#include "model/task.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace quill {

class Category;
class KernelBase;

// The undo history of the open database. Each outermost batch of changes
// that alters tasks or categories becomes one step, kept as the records it
// changed before and after (not as a copy of the database); undoing a step
// puts back what it changed and leaves any other change alone.
//
// The model tells the journal before a task changes (Task::WillChange) and
// when tasks are made, removed and moved; the category tree, which is small,
// is compared as a whole at the ends of the batch.
class UndoJournal
{
public:
    // The history is cut, oldest steps first, to these bounds; the newest
    // step is always kept.
    static constexpr int kMaxSteps = 100;
    static constexpr qsizetype kMaxBytes = qsizetype(50) * 1024 * 1024;
    void SetLimits(int steps, qsizetype bytes)
    {
        mMaxSteps = steps;
        mMaxBytes = bytes;
        Trim();
    }

    explicit UndoJournal(KernelBase& kernel);
    ~UndoJournal();
    UndoJournal(const UndoJournal&) = delete;
    UndoJournal& operator=(const UndoJournal&) = delete;

    bool CanUndo() const { return !mUndo.empty(); }
    bool CanRedo() const { return !mRedo.empty(); }
    // What the next undo or redo does, e.g. "Delete 3 Tasks"; empty when
    // there is none.
    QString UndoName() const;
    QString RedoName() const;
    bool Undo();
    bool Redo();
    // Forgets every step (a database closed or replaced).
    void Clear();
    int StepCount() const { return static_cast<int>(mUndo.size()); }
    qsizetype Bytes() const { return mBytes; }

    // Names the step of the open batch unless it has a name already: the
    // command that opens the outermost batch names it first.
    void NameStep(const QString& name);

    // Told whenever the steps change, so that menus can say what is next.
    std::function<void()> OnChanged;

    // While one lives, nothing is recorded: loads, reminders going off and
    // the journal's own undoing.
    class Suspension
    {
    public:
        explicit Suspension(UndoJournal* journal);
        ~Suspension();
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        UndoJournal* mJournal;
    };

    // From the kernel and the model.
    void BatchOpened();
    void BatchClosed();
    void TaskWillChange(Task* task);
    void TaskCreated(Task* task, int index);
    void TaskRemoving(Task* task, int index);
    void TaskMoved(int from, int to);

private:
    struct Record
    {
        QUuid id;
        Task::Stored fields; // its category pointer is not kept
        QUuid category;
        QByteArray rules;
        // The task's assignments, each where it stood in the list.
        struct Link
        {
            QUuid id;
            QString name;
            QUuid resource;
            int index = 0;
        };
        std::vector<Link> links;
        qsizetype Bytes() const;
    };
    using RecordPtr = std::shared_ptr<const Record>;
    struct Change
    {
        RecordPtr before;
        RecordPtr after;
    };
    // A change of the task list's order, in the order it happened.
    struct Op
    {
        enum Kind
        {
            Insert, // a task made at `index`; `record` as it stood last
            Remove, // a task taken from `index`; `record` as the step found it
            Move    // TaskManager::Move(from = index, to)
        } kind;
        int index = 0;
        int to = 0;
        RecordPtr record;
    };
    struct CategoryRecord
    {
        QUuid id;
        QUuid parent; // null at the top level
        QString name;
        std::int32_t imageIndex = 0;
        QMap<std::int32_t, std::uint8_t> expanded;
        bool SameAs(const CategoryRecord& other) const;
    };
    using Tree = std::vector<CategoryRecord>; // in the tree's order
    struct Step
    {
        QString name;
        std::vector<Change> changes;
        std::vector<Op> ops;
        Tree treeBefore;
        Tree treeAfter;
        bool treeChanged = false;
        qsizetype bytes = 0;
        QString AutomaticName() const;
    };
    using Steps = std::deque<std::unique_ptr<Step>>; // the newest last

    RecordPtr Take(const Task* task, bool withLinks) const;
    static bool Same(const Record& a, const Record& b);
    Tree TakeTree() const;
    static bool SameTree(const Tree& a, const Tree& b);
    // Puts the tasks of a changed record from `from` back to `to`, field by
    // field, leaving the fields the step did not change as they are now.
    void Merge(Task* task, const Record& from, const Record& to);
    Task* Reinstate(const Record& record, int index);
    // Brings back the tasks of the removals ops[begin, end), one run.
    void Reinstate(const std::vector<Op>& ops, std::size_t begin, std::size_t end);
    // Gives a task made again what its record says, but its assignments,
    // which Reassign puts back one by one.
    void Fill(Task* task, const Record& record);
    void Reassign(Task* task, const Record::Link& link);
    // Makes the category tree what `tree` says: missing categories are made
    // and every one is put in its place; those that `tree` lacks are deleted
    // only with `removeOthers`, after the tasks have been put back.
    void ApplyTree(const Tree& tree, bool removeOthers);
    void Apply(const Step& step, bool undo);
    // Applies the newest step of `from` and moves it over to `to`.
    bool Replay(Steps& from, Steps& to, bool undo);
    void Trim();
    void Changed();

    KernelBase& mKernel;
    Steps mUndo;
    Steps mRedo;
    qsizetype mBytes = 0;
    int mMaxSteps = kMaxSteps;
    qsizetype mMaxBytes = kMaxBytes;
    int mSuspended = 0;
    // The step being recorded, while an outermost batch is open.
    std::unique_ptr<Step> mStep;
    QHash<const Task*, RecordPtr> mBefore;    // tasks changed in the step, as they were
    QHash<const Task*, std::size_t> mCreated; // tasks made in the step: their Insert op
};

} // namespace quill
