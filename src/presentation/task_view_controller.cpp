/*
 * Links the task grid to the task manager: keeps focus and selection steady while rows are
 * rebuilt, and turns user commands into changes of tasks, sorting, grouping and filters. Task
 * changes come back through listener calls, which refresh the rows or move the focus. Focus and
 * selection are remembered by task identifier across changes, since record numbers shift. Outside
 * a batch, a rebuild saves them before the reset and restores them on rowsRebuilt; between
 * BeginUpdate and EndUpdate, refreshes and focus requests are noted and carried out at the end.
 */
#include "task_view_controller.h"

#include "base/clock.h"
#include "base/prompt.h"
#include "base/text_format.h"
#include "kernel/clipboard.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/event_manager.h"
#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"
#include "model/resource.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "model/task_manager.h"
#include "presentation/category_tree_controller.h"
#include "presentation/task_data_source.h"
#include "presentation/task_edit_controller.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <utility>

namespace quill {

namespace {

// The filter condition that a column's filter drop-down writes, and the
// kind of that condition; empty for columns without one.
struct ColumnCondition
{
    QString name;
    QString kind;
};

// Both due date columns map to the same condition, so a filter set through one of them shows as
// active on both. Callers test for an empty name to tell that a column has no filter, and use the
// kind to choose what the drop-down offers.
ColumnCondition ConditionOfColumn(int fieldId)
{
    switch (fieldId) {
    case tfPriority:
        return {QStringLiteral("FPriority"), kKindArray};
    case tfStatus:
        return {QStringLiteral("FStatus"), kKindArray};
    case tfDueDateTime:
    case tfDueDate:
        return {QStringLiteral("FDueDate"), kKindDate};
    case tfDateCreated:
        return {QStringLiteral("FDateCreated"), kKindDate};
    case tfDateOpened:
        return {QStringLiteral("FDateOpened"), kKindDate};
    case tfDateCompleted:
        return {QStringLiteral("FDateCompletted"), kKindDate};
    case tfDateModified:
        return {QStringLiteral("FDateModified"), kKindDate};
    default:
        return {};
    }
}

// The caption of a priority or status value.
QString ChoiceText(int fieldId, int value)
{
    // Of the columns with a condition, priority and status are the two of the array kind, so what
    // is not priority here is status.
    return fieldId == tfPriority ? PriorityText(value) : StatusText(value);
}

} // namespace

// Resource and assignment managers speak the same listener interface; one
// adapter for each.
class TaskViewController::ItemListener final : public ItemEventListener
{
public:
    ItemListener(TaskViewController& owner, bool resources) : mOwner(owner), mResources(resources)
    {
    }
    void ItemAdded(BaseItem*, int) override
    {
        if (mResources)
            mOwner.Refresh();
    }
    void ItemDeleted(int) override { mOwner.Refresh(); }
    // An assignment about to go only marks its task and moves the focus; the refresh is left to
    // ItemDeleted.
    void ItemDeleting(BaseItem* item, int) override { Touch(item, false); }
    void ItemChanged(BaseItem* item, int) override { Touch(item, true); }

private:
    // Marks what the item affects as dirty before refreshing, because Refresh outside a batch may
    // reload the rows at once. A resource can belong to several tasks, so its tasks are marked
    // through the assignment manager and the focus stays; an assignment has one task, which is
    // marked directly and given the focus.
    void Touch(BaseItem* item, bool changed)
    {
        Kernel* kernel = mOwner.GetKernel();
        if (mResources) {
            if (kernel)
                kernel->Assignments()->MarkTasksOfResourceDirty(dynamic_cast<Resource*>(item));
            mOwner.Refresh();
            return;
        }
        auto* assignment = dynamic_cast<Assignment*>(item);
        if (assignment && assignment->GetTask()) {
            assignment->GetTask()->MarkAssignmentsDirty();
            mOwner.FocusTaskId(assignment->GetTask()->GetId());
        }
        if (changed)
            mOwner.Refresh();
    }

    TaskViewController& mOwner;
    bool mResources;
};

TaskViewController::TaskViewController(Kernel* kernel, QObject* owner)
    : BaseCtrl(owner), mTasks(kernel->Tasks()),
      mResourceListener(std::make_unique<ItemListener>(*this, true)),
      mAssignmentListener(std::make_unique<ItemListener>(*this, false))
{
    RegisterEventHandler(evFilterChanged, [this] { Refresh(); });
    // The task table hears of every change before this controller does, so
    // that the rows are in step when the focus is set.
    mSource = new TaskDataSource(kernel, this);
    mModel = new TaskGridModel(mSource, this);
    // Made before the connections below: a reset clears it first.
    mSelection = new QItemSelectionModel(mModel, this);
    // Every rebuild of the rows keeps the focused task and the selection by
    // task identifier: they are taken before the rows go (unless a batch
    // took them already) and given back once every view has the new rows.
    connect(mModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!mSaved.valid)
            SaveState();
    });
    connect(mModel, &TaskGridModel::rowsRebuilt, this, &TaskViewController::RestoreState);
    // Any rebuild does what a pending refresh would, and reads the filter again.
    connect(mModel, &QAbstractItemModel::modelReset, this, [this] { mDirty = false; });
    // Carries null when the current row has no task record.
    connect(mSelection, &QItemSelectionModel::currentChanged, this,
            [this] { Q_EMIT focusedTaskChanged(FocusedTask()); });
    SetKernel(kernel);
    mTasks->AddListener(this);
    kernel->Categories()->AddListener(this);
    kernel->Resources()->AddListener(mResourceListener.get());
    kernel->Assignments()->AddListener(mAssignmentListener.get());
}

void TaskViewController::AddCommands(CommandRegistry& registry)
{
    // Builds a command from a pair of member functions. IsOpen is tested before the command's own
    // predicate, so the predicate is not asked while nothing is open. Both callbacks capture this,
    // so the registry must not call them once the controller is gone.
    const auto add = [&](int id, const char* name, const char* caption, QKeySequence key,
                         bool (TaskViewController::*can)() const,
                         void (TaskViewController::*run)()) {
        quill::Command c;
        c.id = id;
        c.name = QString::fromLatin1(name);
        c.caption = QString::fromLatin1(caption);
        c.shortcuts = {key};
        c.enabled = [this, can] { return IsOpen() && (this->*can)(); };
        c.run = [this, run] { (this->*run)(); };
        registry.Add(std::move(c));
    };
    add(cmdDuplicateTask, "actionTaskView_DuplicateTask", "Duplicate Task",
        QKeySequence(Qt::CTRL | Qt::Key_D), &TaskViewController::CanDuplicate,
        &TaskViewController::DuplicateTask);
    add(cmdCopyTasks, "actionTaskView_CopyTasks", "Copy Tasks", QKeySequence(Qt::CTRL | Qt::Key_C),
        &TaskViewController::CanCopy, &TaskViewController::CopyTasks);
    add(cmdPasteTasks, "actionTaskView_PasteTasks", "Paste Tasks",
        QKeySequence(Qt::CTRL | Qt::Key_V), &TaskViewController::CanPaste,
        &TaskViewController::PasteTasks);
}

TaskViewController::~TaskViewController()
{
    // mTasks came from the kernel too, so it is touched only while the kernel is still there;
    // without one there is nothing to unregister from.
    if (Kernel* kernel = GetKernel()) {
        mTasks->RemoveListener(this);
        kernel->Categories()->RemoveListener(this);
        kernel->Resources()->RemoveListener(mResourceListener.get());
        kernel->Assignments()->RemoveListener(mAssignmentListener.get());
    }
}

bool TaskViewController::IsOpen() const
{
    return GetKernel() && GetKernel()->IsOpen();
}

bool TaskViewController::CanCreateTask() const
{
    return mEditor && IsOpen();
}

void TaskViewController::NewTask()
{
    if (!CanCreateTask())
        return;
    if (Task* task = mEditor->NewTask())
        SetFocusedTask(task); // where the view shows it
}

void TaskViewController::EditFocusedTask()
{
    // Only ever the focused task: with none there is nothing to edit.
    if (Task* task = FocusedTask(); task && mEditor)
        mEditor->EditTask(task);
}

void TaskViewController::OpenFocusedLink()
{
    const int record = FocusedTaskIndex();
    if (record < 0)
        return;
    const QString link = mSource->Value(record, tfURL).toString();
    // The link is only announced; opening it is up to whoever handles linkActivated.
    if (!link.isEmpty())
        Q_EMIT linkActivated(link);
}

void TaskViewController::AfterLoad(QIODevice*, bool)
{
    Refresh();
}

void TaskViewController::Refresh()
{
    if (InBulkUpdate()) {
        mDirty = true; // once, when the update ends
        return;
    }
    // What a closing batch changed is told first; when that rebuilt the
    // rows, they are already up to date.
    mDirty = true;
    mSource->FlushBatch();
    // A reset during FlushBatch clears mDirty through the modelReset handler; if it is still set,
    // the flush rebuilt nothing and the reload is due.
    if (mDirty)
        mModel->Reload();
}

// Focus and selection

Task* TaskViewController::FocusedTask() const
{
    // The upper bound matters when the rows lag behind the task list, as they can during a batch:
    // a record number may then lie past its end.
    const int index = FocusedTaskIndex();
    return index >= 0 && index < mTasks->Count() ? mTasks->Items(index) : nullptr;
}

int TaskViewController::FocusedTaskIndex() const
{
    return mModel->RecordOf(mSelection->currentIndex());
}

// An index out of range, such as the -1 that IndexOfId gives for an empty identifier, leaves the
// focus where it is, so callers can pass a lookup result unchecked.
void TaskViewController::SetFocusedTaskIndex(int index)
{
    if (index < 0 || index >= mTasks->Count())
        return;
    FocusRecord(index);
}

// A record the grid does not show has no index, and then focus and selection stay as they are.
// Otherwise the groups around the row are opened before it becomes current. ClearAndSelect leaves
// it as the sole selected row, so code that wants several rows selected must select them after
// focusing, as EndUpdate and PasteTasks do.
void TaskViewController::FocusRecord(int record)
{
    const QModelIndex index = mModel->IndexOfRecord(record);
    if (!index.isValid())
        return;
    mModel->OpenGroupsOf(index);
    mSelection->setCurrentIndex(index,
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Q_EMIT focusMoved(index);
}

// Adds to the present selection instead of replacing it; SelectTasks clears first when the old one
// is not wanted.
void TaskViewController::SelectRecords(const std::vector<int>& records)
{
    const QItemSelection selection = SelectionOf(records);
    std::vector<QModelIndex> rows;
    rows.reserve(std::size_t(selection.size()));
    // A selection range lies under one parent, so its first row is enough to find the groups to
    // open.
    for (const QItemSelectionRange& range : selection)
        rows.push_back(range.topLeft());
    mModel->OpenGroupsOf(rows);
    mSelection->select(selection, QItemSelectionModel::Select);
}

void TaskViewController::ClearSelection()
{
    mSelection->clearSelection();
}

std::vector<int> TaskViewController::SelectedRecords() const
{
    std::vector<int> records;
    // selectedRows reports a row only when its full width is selected, which is why SelectionOf
    // stretches its ranges to the last column. Selected rows without a record, such as group rows,
    // are dropped below.
    for (const QModelIndex& index : mSelection->selectedRows(0)) {
        const int record = mModel->RecordOf(index);
        if (record >= 0)
            records.push_back(record);
    }
    return records;
}

bool TaskViewController::HasSelection() const
{
    return mSelection->hasSelection();
}

// Turns records into as few row ranges as it can: they are sorted by group and row, then
// neighbours are joined. Rows 2, 3 and 5 of one group give the ranges 2 to 3 and 5 to 5. Records
// that are not shown, -1 included, are skipped, so callers need not filter their lists.
QItemSelection TaskViewController::SelectionOf(std::vector<int> records) const
{
    std::vector<QModelIndex> rows;
    rows.reserve(records.size());
    for (int record : records) {
        const QModelIndex index = mModel->IndexOfRecord(record);
        if (index.isValid())
            rows.push_back(index);
    }
    // std::less orders unrelated pointers consistently, which a plain < does not promise. Which
    // group comes first does not matter, only that rows of one group end up side by side.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.internalPointer() != b.internalPointer()
                   ? std::less<void*>()(a.internalPointer(), b.internalPointer())
                   : a.row() < b.row();
    });
    QItemSelection selection;
    const int last = mModel->columnCount() - 1;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i + 1;
        // The <= also takes in a row equal to the one before, so a record listed twice neither
        // splits a range nor adds one: 2, 3, 3, 5 still gives 2 to 3 and 5.
        while (j < rows.size() && rows[j].internalPointer() == rows[i].internalPointer() &&
               rows[j].row() <= rows[j - 1].row() + 1)
            ++j;
        selection.append(QItemSelectionRange(rows[i], rows[j - 1].siblingAtColumn(last)));
        i = j;
    }
    return selection;
}

void TaskViewController::SaveState()
{
    // Record numbers move when tasks are deleted or moved: focus and
    // selection are kept by task identifier.
    mSaved = SavedState{};
    const int focused = FocusedTaskIndex();
    mSaved.focus = focused >= 0 ? mSource->RecordId(focused) : QString();
    for (int record : SelectedRecords())
        mSaved.selection << mSource->RecordId(record);
    // Marks even an empty state as taken, so that a reset later in a batch does not replace it
    // with one read after the changes began.
    mSaved.valid = true;
}

void TaskViewController::RestoreState()
{
    // Emptying mSaved here lets the next reset take a fresh state.
    const SavedState saved = std::exchange(mSaved, SavedState{});
    std::vector<int> records;
    records.reserve(saved.selection.size());
    for (const QString& id : saved.selection)
        records.push_back(mSource->RowOfRecord(id));
    const QModelIndex current = mModel->IndexOfRecord(mSource->RowOfRecord(saved.focus));
    // NoUpdate moves the current row without touching the selection, which is then set as a whole.
    // Unlike FocusRecord this opens no group and sends no focusMoved, so a rebuild does not open a
    // group the user closed. A focused task that is no longer shown is not given the focus back.
    if (current.isValid())
        mSelection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    mSelection->select(SelectionOf(records), QItemSelectionModel::ClearAndSelect);
}

// Groups by the column at the given place, or moves it there when it is grouped already. The
// column is taken out first, so the position counts the remaining ones: with groups 3, 5, 7,
// moving 3 to position 1 leaves 5, 7 and then gives 5, 3, 7. A negative or too large position
// means the end.
void TaskViewController::GroupBy(int column, int position)
{
    if (column < 0 || column >= int(TaskGridColumns().size()) ||
        !TaskGridColumns()[std::size_t(column)].grouping)
        return;
    std::vector<int> columns = mModel->GroupColumns();
    columns.erase(std::remove(columns.begin(), columns.end(), column), columns.end());
    if (position < 0 || position > int(columns.size()))
        position = static_cast<int>(columns.size());
    columns.insert(columns.begin() + position, column);
    mModel->SetGroupColumns(columns);
    mModel->Reload();
    Q_EMIT arrangementChanged();
}

void TaskViewController::Ungroup(int column)
{
    std::vector<int> columns = mModel->GroupColumns();
    const auto end = std::remove(columns.begin(), columns.end(), column);
    // A column that is not grouped causes neither a reload nor a signal.
    if (end == columns.end())
        return;
    columns.erase(end, columns.end());
    mModel->SetGroupColumns(columns);
    mModel->Reload();
    Q_EMIT arrangementChanged();
}

// Replaces the whole sort list; a negative column leaves it empty, which is the manual order that
// CanMove asks for.
void TaskViewController::SortBy(int column, Qt::SortOrder order)
{
    std::vector<TaskGridModel::SortSpec> sorts;
    if (column >= 0)
        sorts.push_back({column, order});
    SetSorts(sorts);
}

// A column already sorted keeps its rank and only changes direction, while a new one ranks last.
// From 2 ascending, 4 ascending, adding 2 descending gives 2 descending, 4 ascending.
void TaskViewController::AddSort(int column, Qt::SortOrder order)
{
    std::vector<TaskGridModel::SortSpec> sorts = mModel->Sorts();
    const int place = mModel->SortIndexOf(column);
    if (place >= 0)
        sorts[std::size_t(place)].order = order;
    else
        sorts.push_back({column, order});
    SetSorts(sorts);
}

void TaskViewController::SetSorts(const std::vector<TaskGridModel::SortSpec>& sorts)
{
    mModel->SetSorts(sorts);
    mModel->Reload();
    Q_EMIT arrangementChanged();
}

void TaskViewController::SetSummaryKind(int column, int kind)
{
    mModel->SetSummaryKind(column, kind);
    mModel->Reload();
}

void TaskViewController::SetFocusedTask(Task* task)
{
    if (task)
        FocusTaskId(task->GetId());
}

void TaskViewController::FocusTaskId(const QString& id)
{
    if (InBulkUpdate()) {
        // Later requests in a batch overwrite earlier ones, so EndUpdate focuses the task named
        // last.
        mPendingFocus = id;
        return;
    }
    SetFocusedTaskIndex(IndexOfId(id));
}

int TaskViewController::IndexOfId(const QString& id) const
{
    return id.isEmpty() ? -1 : mTasks->IndexOfId(id);
}

std::vector<Task*> TaskViewController::CollectSelectedTasks(bool includeFocused) const
{
    std::vector<Task*> tasks;
    for (int record : SelectedRecords())
        if (Task* task = mSource->TaskAt(record))
            tasks.push_back(task);
    Task* focused = FocusedTask();
    // The focused task is often selected as well; the search keeps it from being listed twice.
    // When added, it comes last.
    if (includeFocused && focused && std::find(tasks.begin(), tasks.end(), focused) == tasks.end())
        tasks.push_back(focused);
    return tasks;
}

// A focused task that is not selected is left out, so commands built on this list act on selected
// tasks alone.
QStringList TaskViewController::SelectedTaskIds() const
{
    QStringList ids;
    for (Task* task : CollectSelectedTasks(false))
        ids << task->GetId();
    return ids;
}

// Null entries are skipped, and tasks without a shown row drop out in SelectionOf.
void TaskViewController::SelectTasks(const std::vector<Task*>& tasks, bool keepSelection)
{
    if (!keepSelection)
        ClearSelection();
    std::vector<int> records;
    for (Task* task : tasks)
        if (task)
            records.push_back(IndexOfId(task->GetId()));
    SelectRecords(records);
}

bool TaskViewController::IsTaskVisible(Task* task) const
{
    return task && mModel->IsShown(IndexOfId(task->GetId()));
}

// Bulk updates

QString TaskViewController::FindFallbackFocus() const
{
    // The nearest open task row that is not selected: below, else above.
    const QModelIndex focused = mSelection->currentIndex();
    // An empty result tells EndUpdate that there is no fallback.
    if (!focused.isValid())
        return {};
    const auto candidate = [&](const QModelIndex& index) {
        const int record = mModel->RecordOf(index);
        return record >= 0 && !mSelection->isRowSelected(index.row(), index.parent());
    };
    // The walk also meets group and footer rows, which candidate turns down for want of a record.
    // With tasks A, B and C shown, B focused, and B and C selected, nothing below qualifies and
    // the upward walk returns A.
    for (QModelIndex i = mModel->RowBelow(focused); i.isValid(); i = mModel->RowBelow(i))
        if (candidate(i))
            return mSource->RecordId(mModel->RecordOf(i));
    for (QModelIndex i = mModel->RowAbove(focused); i.isValid(); i = mModel->RowAbove(i))
        if (candidate(i))
            return mSource->RecordId(mModel->RecordOf(i));
    return {};
}

// Notes what EndUpdate will need: a fallback focus, the tasks to select again, and the saved
// state. Nested calls take the fallback and the restore list anew, but only the outermost one
// saves the state and reports the lock.
void TaskViewController::BeginUpdate()
{
    mFallbackFocus = FindFallbackFocus();
    mRestoreList.clear();
    for (Task* task : CollectSelectedTasks(true))
        mRestoreList.insert(task->GetId());
    if (mLocks++ == 0) {
        SaveState(); // before any change, for the rows the batch ends with
        Q_EMIT lockChanged(true);
    }
}

void TaskViewController::EndUpdate()
{
    // The rows must be up to date before the steps below turn identifiers into rows.
    mSource->FlushBatch();
    if (mDirty)
        Refresh();
    // With two nested updates the count goes 2, 1, 0 and the unlock is reported once, at 0. The
    // test for a positive count keeps an unmatched call from taking it below zero.
    if (mLocks > 0 && --mLocks == 0) {
        mSaved = SavedState{}; // a batch that rebuilt nothing leaves nothing to restore
        Q_EMIT lockChanged(false);
    }
    bool focused = false;
    if (!mPendingFocus.isEmpty()) {
        const int index = IndexOfId(mPendingFocus);
        SetFocusedTaskIndex(index);
        // Having an index is not enough: a task the filter hides is still in the list but has no
        // row to focus. Comparing with the row that really became current leaves the fallback
        // available in that case.
        focused = index >= 0 && FocusedTaskIndex() == index;
    }
    // The fallback stands in only for a focus that is gone: a refused delete
    // or a filter change that keeps the task leaves the focus where it was.
    if (!focused && !mFallbackFocus.isEmpty() && FocusedTaskIndex() < 0)
        SetFocusedTaskIndex(IndexOfId(mFallbackFocus));
    // Selecting comes after focusing, since FocusRecord reduces the selection to a single row.
    std::vector<int> restore;
    restore.reserve(mRestoreList.size());
    for (const QString& id : std::as_const(mRestoreList))
        restore.push_back(IndexOfId(id));
    SelectRecords(restore);
    mRestoreList.clear();
    mPendingFocus.clear();
    mFallbackFocus.clear();
}

// Listener reactions

void TaskViewController::TaskAdded(Task* item, int)
{
    FocusTaskId(item->GetId());
    // Keeps EndUpdate from selecting the earlier rows again beside the new task.
    mRestoreList.clear();
}

void TaskViewController::TaskChanged(Task* item, int)
{
    // The focus follows the changed task; when a batch changes several, the last one reported gets
    // it.
    FocusTaskId(item->GetId());
}

void TaskViewController::TaskDeleting(Task* item, int)
{
    if (!InBulkUpdate()) {
        // The rows still hold the old records: the focused row's place is
        // taken before they are rebuilt.
        mFocusDeleted = item == FocusedTask();
        mDeletedPosition = mModel->DisplayPosition(FocusedTaskIndex());
    }
    // This part runs inside a batch too. A deleted task must not stay in the lists EndUpdate works
    // from, and an emptied mPendingFocus lets the fallback focus step in.
    mRestoreList.remove(item->GetId());
    if (mPendingFocus == item->GetId())
        mPendingFocus.clear();
    if (mFallbackFocus == item->GetId())
        mFallbackFocus.clear();
}

void TaskViewController::TaskDeleted(int)
{
    if (InBulkUpdate())
        return; // when the update ends; its fallback focus decides
    // The rows were rebuilt when the table removed the task. Deleting
    // another task keeps the focus; the focused one leaves its place to the
    // row that follows it, or to the new last row.
    if (!std::exchange(mFocusDeleted, false))
        return;
    const std::vector<int>& order = mModel->DisplayOrder();
    // The negative case has to leave here: converted to size_t below, it would become a huge
    // number and pick the last row.
    if (mDeletedPosition < 0 || order.empty())
        return;
    // With five rows, deleting position 1 focuses the new position 1, the row that followed.
    // Deleting position 4 leaves four rows, so min(4, 3) picks position 3, the new last one.
    FocusRecord(order[std::min<size_t>(mDeletedPosition, order.size() - 1)]);
}

void TaskViewController::TaskMoved(int, int toIndex)
{
    mRestoreList.clear();
    if (toIndex >= 0 && toIndex < mTasks->Count())
        FocusTaskId(mTasks->Items(toIndex)->GetId());
}

// Commands

bool TaskViewController::CanDeleteTasks() const
{
    return IsOpen() && (FocusedTask() || HasSelection());
}

// Several selected tasks are deleted together by identifier. With one or none selected the focused
// task is deleted, and a single selected task is used when no task has the focus.
void TaskViewController::DeleteTasks()
{
    if (!CanDeleteTasks())
        return;
    const QStringList ids = SelectedTaskIds();
    // The batch object lives until the function returns, so the deletions in either branch fall
    // inside it.
    UpdateBatch batch(GetKernel());
    if (ids.size() > 1) {
        mTasks->DeleteTasks(ids);
        return;
    }
    int index = FocusedTaskIndex();
    if (index < 0 && ids.size() == 1)
        index = IndexOfId(ids.front());
    if (index >= 0)
        mTasks->Delete(index, true);
}

bool TaskViewController::CanMove(bool up) const
{
    // Only in the manual order, and only past a task of the same group.
    if (!IsOpen() || mModel->SortColumn() >= 0)
        return false;
    const QModelIndex focused = mSelection->currentIndex();
    if (mModel->RecordOf(focused) < 0)
        return false;
    const QModelIndex neighbour = up ? mModel->RowAbove(focused) : mModel->RowBelow(focused);
    // A group row, a footer row or the end of the grid gives no record, and that is what stops a
    // task at the edge of its group.
    return mModel->RecordOf(neighbour) >= 0;
}

void TaskViewController::MoveFocusedTask(bool up)
{
    const QModelIndex focused = mSelection->currentIndex();
    const int from = mModel->RecordOf(focused);
    const QModelIndex neighbour = up ? mModel->RowAbove(focused) : mModel->RowBelow(focused);
    // The target is the neighbour's record, not the next number, because hidden tasks may lie
    // between. If records 5 and 6 are filtered out, moving 4 down past 7 calls Move(4, 7).
    const int to = mModel->RecordOf(neighbour);
    if (from < 0 || to < 0)
        return;
    const QString id = mSource->RecordId(from);
    bool moved = false;
    {
        const UndoStep step(GetKernel(),
                            up ? QStringLiteral("Move Task Up") : QStringLiteral("Move Task Down"));
        moved = mTasks->Move(from, to);
        // Set inside the step, so that an update ending as the step closes finds the moved task as
        // its focus. The call after the block covers the case where no update was open.
        if (moved)
            mPendingFocus = id;
    }
    if (moved)
        SetFocusedTaskIndex(IndexOfId(id));
}

bool TaskViewController::CanChangePriority(bool up) const
{
    Task* task = FocusedTask();
    // Priorities run from 0 to 5. Refusing the step at either end also keeps the cast in
    // ChangePriority exact: going down from 0 would otherwise wrap to 255.
    return IsOpen() && task && task->GetPriority() != (up ? 5 : 0);
}

void TaskViewController::ChangePriority(bool up)
{
    if (!CanChangePriority(up))
        return;
    Task* task = FocusedTask();
    const QString id = task->GetId();
    {
        const UndoStep step(GetKernel(), up ? QStringLiteral("Increase Priority")
                                            : QStringLiteral("Decrease Priority"));
        task->SetPriority(static_cast<std::uint8_t>(task->GetPriority() + (up ? 1 : -1)));
    }
    // The request goes by identifier, so it still finds the task if the change moved its row.
    FocusTaskId(id);
}

bool TaskViewController::CanDuplicate() const
{
    return IsOpen() && FocusedTask();
}

void TaskViewController::DuplicateTask()
{
    Task* source = FocusedTask();
    if (!CanDuplicate() || !source)
        return;
    const QString id = source->GetId();
    {
        const UndoStep step(GetKernel(), QStringLiteral("Duplicate Task"));
        mTasks->Duplicate(source);
    }
    // TaskAdded gives the focus to a new task, so it is handed back to the one that was copied.
    FocusTaskId(id);
}

bool TaskViewController::CanCopy() const
{
    // While the note editor has the focus, Ctrl+C belongs to its text, so the task command steps
    // aside. CanPaste does the same for Ctrl+V.
    return IsOpen() && HasSelection() && !mNoteEditorFocused;
}

void TaskViewController::CopyTasks()
{
    if (!CanCopy())
        return;
    GetKernel()->CopyTasksToClipboard(CollectSelectedTasks(true));
}

bool TaskViewController::CanPaste() const
{
    return IsOpen() && GetKernel()->ClipboardHasTasks() && !mNoteEditorFocused;
}

void TaskViewController::PasteTasks()
{
    // The category is checked before the clipboard, so the hint appears even when there is nothing
    // to paste.
    Category* category = mCategoryTree ? mCategoryTree->SelectedCategory() : nullptr;
    if (!category) {
        GetKernel()->GetPrompt()->Information(
            QStringLiteral("In the beginning you necessary to choose category for insertion."));
        return;
    }
    if (!CanPaste())
        return;
    std::vector<Task*> pasted;
    bool whole = true;
    {
        const UndoStep step(GetKernel(), QStringLiteral("Paste Tasks"));
        // A false result can still come with tasks in pasted. Those are focused, selected and
        // saved like a full paste, and the error is shown last.
        whole = GetKernel()->PasteTasksFromClipboard(category, pasted);
    }
    if (!pasted.empty()) {
        // The first task is focused before the whole set is selected; the other way round,
        // focusing would shrink the selection to one row.
        SetFocusedTask(pasted.front());
        SelectTasks(pasted, false);
        Q_EMIT saveRequested(); // at once, as every import
    }
    if (!whole)
        GetKernel()->GetPrompt()->Error(
            QStringLiteral("The tasks on the clipboard are damaged; only those before the "
                           "damage were pasted."));
}

bool TaskViewController::CanPasteNewTasks() const
{
    const Clipboard* clipboard = IsOpen() ? GetKernel()->GetClipboard() : nullptr;
    return clipboard && clipboard->HasText();
}

void TaskViewController::PasteNewTasks()
{
    Category* category = mCategoryTree ? mCategoryTree->SelectedCategory() : nullptr;
    if (!category) {
        GetKernel()->GetPrompt()->Information(
            QStringLiteral("In the beginning you necessary to choose category for insertion."));
        return;
    }
    if (!CanPasteNewTasks())
        return;
    const UndoStep step(GetKernel(), QStringLiteral("Paste New Tasks"));
    mTasks->AddTasksFromText(category->GetId(), GetKernel()->GetClipboard()->Text());
}

int TaskViewController::TaskCount() const
{
    return IsOpen() ? mTasks->Count() : 0;
}

bool TaskViewController::CanSetDueDate() const
{
    return IsOpen() && HasSelection();
}

void TaskViewController::SetDueDate(DateTime date)
{
    if (!CanSetDueDate())
        return;
    const UndoStep step(GetKernel(), QStringLiteral("Set Due Date"));
    mTasks->SetDueDateForTasks(CollectSelectedTasks(false), date);
}

void TaskViewController::SetStatus(int status)
{
    // The limits match the values 0 to 5 that the column filter offers, and they keep the
    // narrowing cast below exact.
    if (!IsOpen() || status < 0 || status > 5)
        return;
    const UndoStep step(GetKernel(), QStringLiteral("Change Status"));
    mTasks->SetStatusForTasks(static_cast<std::uint8_t>(status), SelectedTaskIds());
}

void TaskViewController::MoveToCategory(const QString& categoryId)
{
    if (!IsOpen() || categoryId.isEmpty())
        return;
    const UndoStep step(GetKernel(), QStringLiteral("Change Category"));
    mTasks->MoveTasksToCategory(SelectedTaskIds(), categoryId);
}

bool TaskViewController::RenameTask(const QUuid& id, const QString& name)
{
    Task* renamed = IsOpen() ? mTasks->FindByUuid(id) : nullptr;
    // Trimming is for this test alone; the name is stored with the spaces it was given.
    if (!renamed || name.trimmed().isEmpty())
        return false; // a task keeps a name
    // An unchanged name still counts as success, but creates no undo step and leaves the
    // modification date alone.
    if (renamed->GetName() != name) {
        const UndoStep step(GetKernel(), QStringLiteral("Rename Task"));
        renamed->SetName(name);
        renamed->SetDateModified(Clock::Now()); // as every other edit of a task
    }
    return true;
}

void TaskViewController::ToggleFocusedDone(bool save)
{
    const int index = FocusedTaskIndex();
    if (index < 0 || !IsOpen())
        return;
    const QString id = mTasks->Items(index)->GetId();
    mTasks->ToggleDone(index);
    // Toggling may move the task within the list, so its index is looked up again by identifier.
    const int now = IndexOfId(id);
    if (now >= 0)
        SetFocusedTaskIndex(now);
    if (save)
        Q_EMIT saveRequested();
}

// Column filters

bool TaskViewController::HasFilterConditions() const
{
    if (!IsOpen())
        return false;
    const FilterItem* current = GetKernel()->Filters()->WorkItem();
    // System, empty and disabled conditions do not count, so a filter made up of those alone
    // leaves ClearFilter with nothing to do.
    for (int i = 0; i < current->FieldCount(); ++i)
        if (!current->Field(i)->IsSystem() && !current->Field(i)->IsEmpty() &&
            current->Field(i)->Enabled())
            return true;
    return false;
}

void TaskViewController::ClearFilter()
{
    if (!HasFilterConditions())
        return;
    // The category choice stays.
    FilterManager* filters = GetKernel()->Filters();
    filters->BeginUpdate();
    filters->WorkItem()->RemoveFields(false);
    filters->EndUpdate();
}

// Returns positions in TaskGridColumns, not field identifiers. Disabled or empty conditions do not
// mark their column.
std::vector<int> TaskViewController::ActiveFilterColumns() const
{
    std::vector<int> columns;
    if (!GetKernel())
        return columns;
    const FilterItem* current = GetKernel()->Filters()->WorkItem();
    for (int c = 0; c < int(TaskGridColumns().size()); ++c) {
        const ColumnCondition condition = ConditionOfColumn(TaskGridColumns()[c].fieldId);
        if (condition.name.isEmpty())
            continue;
        const FilterItemField* field = current->FindField(condition.name);
        if (field && field->Enabled() && !field->IsEmpty())
            columns.push_back(c);
    }
    return columns;
}

std::vector<std::pair<QString, int>> TaskViewController::FillColumnFilterValues(int column) const
{
    // ApplyColumnFilter reads the -1 as a request to delete the condition, so it must stay
    // negative. A column without a condition gets this entry alone.
    std::vector<std::pair<QString, int>> values{{QStringLiteral("(All)"), -1}};
    if (column < 0 || column >= int(TaskGridColumns().size()) || !GetKernel())
        return values;
    const int field = TaskGridColumns()[column].fieldId;
    const ColumnCondition condition = ConditionOfColumn(field);
    if (condition.kind == kKindArray) {
        const auto* chosen = dynamic_cast<const FilterItemField_Array*>(
            GetKernel()->Filters()->WorkItem()->FindField(condition.name));
        // Picking a value adds it to the condition, so values already chosen are not offered
        // again. With 1 and 3 chosen, the list holds 0, 2, 4 and 5 after "(All)".
        for (int v = 0; v <= 5; ++v)
            if (!chosen || !chosen->HasMember(QString::number(v)))
                values.emplace_back(ChoiceText(field, v), v);
    } else if (condition.kind == kKindDate) {
        // A date condition holds a single period that the next pick replaces, so the twelve are
        // listed whatever is set.
        for (int period = 0; period < 12; ++period)
            values.emplace_back(FilterItemField_Date::PeriodCaption(period), period);
    }
    return values;
}

void TaskViewController::ApplyColumnFilter(int column, int value)
{
    if (column < 0 || column >= int(TaskGridColumns().size()) || !IsOpen())
        return;
    const int field = TaskGridColumns()[column].fieldId;
    const ColumnCondition wanted = ConditionOfColumn(field);
    FilterManager* filters = GetKernel()->Filters();
    FilterItem* active = filters->WorkItem();
    // From here each path has to reach EndUpdate below, so early returns belong above this line.
    filters->BeginUpdate();
    if (!wanted.name.isEmpty() && value < 0) {
        active->DeleteField(wanted.name); // "(All)"
    } else if (!wanted.name.isEmpty()) {
        // An existing condition is reused, which lets array choices build up: picking 1 and then 3
        // keeps both. For a date the new period overwrites the old one.
        FilterItemField* condition = active->FindField(wanted.name);
        if (!condition)
            condition = active->AddField(wanted.kind, wanted.name);
        if (auto* array = dynamic_cast<FilterItemField_Array*>(condition)) {
            array->AddMember(QString::number(value), ChoiceText(field, value));
        } else if (auto* date = dynamic_cast<FilterItemField_Date*>(condition)) {
            date->SetMode(FilterItemField_Date::InPeriod);
            date->SetPeriod(static_cast<std::uint8_t>(value));
        }
    }
    filters->Changed();
    filters->EndUpdate();
}

// Looks

void TaskViewController::SetCrossOutDone(bool on)
{
    // The setting lives in the task table, which supplies the cells; the controller keeps no copy
    // that could drift from it.
    mSource->SetCrossOutDone(on);
}

bool TaskViewController::CrossOutDone() const
{
    return mSource->CrossOutDone();
}

} // namespace quill
