/*
 * Keeps a task grid in step with the tasks, resources, assignments and filter of a kernel, and
 * runs the task commands on its focused or selected rows. Changes arrive through listener calls
 * and end in Refresh or FocusTaskId; during a bulk update both only note what is wanted, in mDirty
 * and mPendingFocus, and EndUpdate carries it out. Tasks are remembered by id across a change,
 * because their indexes shift when rows are added, moved or deleted. SetGrid must come before
 * anything that shows or focuses rows; without a grid those methods do nothing.
 */
#include "task_view_controller.h"

#include "base/clock.h"
#include "base/prompt.h"
#include "base/text_format.h"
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
#include "presentation/icons.h"
#include "presentation/task_data_source.h"
#include "widgets/task_grid.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <cmath>
#include <utility>

namespace quill {

namespace {

// The filter condition that a column's filter drop-down writes, and the
// kind of that condition; empty for columns without one.
struct ColumnCondition
{
    // The key under which the work filter finds, adds and deletes the condition; an empty name
    // marks a column that cannot be filtered.
    QString name;
    QString kind;
};

// Two fields may share a condition: tfDueDateTime and tfDueDate both give FDueDate, so a filter
// set through one of them also counts as active on the other.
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
    return fieldId == tfPriority ? PriorityText(value) : StatusText(value);
}

} // namespace

// Resource and assignment managers speak the same listener interface; one
// adapter for each.
class TaskViewController::ItemListener final : public ItemEventListener
{
public:
    // The flag picks the reaction: true for the resource manager, false for the assignment
    // manager. The owner is held by reference, so the listener must be unregistered before the
    // controller goes.
    ItemListener(TaskViewController& owner, bool resources) : mOwner(owner), mResources(resources)
    {
    }
    void ItemAdded(BaseItem*, int) override
    {
        if (mResources)
            mOwner.Refresh();
    }
    void ItemDeleted(int) override { mOwner.Refresh(); }
    // Deletion comes in two steps. The item still exists here, so its tasks can be found and
    // marked; ItemDeleted gets only an index and can do no more than refresh.
    void ItemDeleting(BaseItem* item, int) override { Touch(item, false); }
    void ItemChanged(BaseItem* item, int) override { Touch(item, true); }

private:
    void Touch(BaseItem* item, bool changed)
    {
        Kernel* kernel = mOwner.GetKernel();
        // A resource can appear in many tasks, so the assignment manager marks the tasks that use
        // it before the refresh. No single task is focused, unlike for an assignment.
        if (mResources) {
            if (kernel)
                kernel->Assignments()->MarkTasksOfResourceDirty(dynamic_cast<Resource*>(item));
            mOwner.Refresh();
            return;
        }
        auto* assignment = dynamic_cast<Assignment*>(item);
        if (assignment && assignment->GetTask()) {
            // Marked dirty before the focus moves and the rows are refreshed, so that what is read
            // from the task afterwards does not rest on its old assignments.
            assignment->GetTask()->MarkAssignmentsDirty();
            mOwner.FocusTaskId(assignment->GetTask()->GetId());
        }
        // For a deletion the refresh is left to ItemDeleted, which follows once the assignment is
        // gone.
        if (changed)
            mOwner.Refresh();
    }

    TaskViewController& mOwner;
    bool mResources;
};

// The two item listeners are built with a reference to a controller still under construction; they
// are registered only at the end of the body, when mSource and the kernel are set.
TaskViewController::TaskViewController(Kernel* facade, QObject* owner)
    : BaseCtrl(owner), mTasks(facade->Tasks()),
      mResourceListener(std::make_unique<ItemListener>(*this, true)),
      mAssignmentListener(std::make_unique<ItemListener>(*this, false))
{
    RegisterEventHandler(evFilterChanged, [this] { Refresh(); });
    // The task table hears of every change before this controller does, so
    // that the rows are in step when the focus is set.
    mSource = new TaskDataSource(facade, this);
    SetKernel(facade);
    mTasks->AddListener(this);
    facade->Categories()->AddListener(this);
    facade->Resources()->AddListener(mResourceListener.get());
    facade->Assignments()->AddListener(mAssignmentListener.get());
}

// Each command pairs a test with an action through member pointers. The stored lambdas capture
// this, so the registry must not call them once the controller is destroyed.
void TaskViewController::AddCommands(CommandRegistry& registry)
{
    const auto add = [&](int id, const char* name, const char* caption, QKeySequence key,
                         bool (TaskViewController::*can)() const,
                         void (TaskViewController::*run)()) {
        quill::Command c;
        c.id = id;
        c.name = QString::fromLatin1(name);
        c.caption = QString::fromLatin1(caption);
        c.shortcuts = {key};
        // IsOpen is checked first for every command here, so the tests that follow can count on an
        // open kernel even where they use GetKernel() without a check.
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
    // mTasks was taken from the kernel, so it is touched only while GetKernel() still returns one.
    // The item listeners must be removed here, since their unique_ptrs free them right after this
    // body.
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

// Every call adds new connections to the grid's model and view, so calling it again with the same
// grid would make each handler run twice. The reset handler is connected before the first Refresh
// so that it sees the rebuild which that call causes.
void TaskViewController::SetGrid(TaskGrid* grid)
{
    mGrid = grid;
    if (!mGrid)
        return;
    // Any rebuild of the rows does what a pending refresh would, and reads
    // the filter again.
    connect(mGrid->Model(), &QAbstractItemModel::modelReset, this, [this] {
        mDirty = false;
        if (mGrid)
            mGrid->Header()->SetActiveFilters(ActiveFilterColumns());
    });
    mGrid->Header()->SetActiveFilters(ActiveFilterColumns());
    HookView();
    Refresh();
}

// Mouse handling is spread over three signals that share mDoneArmed and mPressOnRow. A press
// clears the first and sets the second, a click on the focused row's Done cell arms the toggle,
// and the release carries it out and resets both.
void TaskViewController::HookView()
{
    TaskTreeView* view = mGrid->View();
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { NotifyFocusListeners(); });
    connect(view, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        mDoneArmed = false; // a new press disarms
        mPressOnRow = index.isValid();
    });
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        mPressOnRow = true;
        const int record = mGrid->Model()->RecordOf(index);
        // Only a click on the focused record acts, because the toggle on release works on the
        // focused task and would otherwise hit a different row.
        if (record < 0 || record != FocusedTaskIndex())
            return;
        // The column of the model index is used directly as a position in TaskGridColumns(), so
        // both must keep the same order.
        const int field = TaskGridColumns()[index.column()].fieldId;
        if (field == tfDone) {
            mDoneArmed = true;
        } else if (field == tfURL) {
            const QString link = mSource->Value(record, tfURL).toString();
            if (!link.isEmpty() && OpenLink)
                OpenLink(link);
        }
    });
    connect(view, &TaskTreeView::mouseReleased, this, [this](Qt::MouseButton button) {
        if (mDoneArmed && button == Qt::LeftButton && FocusedTask()) {
            mDoneArmed = false;
            ToggleFocusedDone(true);
        }
        // Qt emits pressed only for a valid index, so a press on the empty area leaves mPressOnRow
        // false and the release then clears the selection.
        if (!mPressOnRow && FocusedTask())
            mGrid->ClearSelection();
        mPressOnRow = false;
    });
    connect(view, &TaskTreeView::keyPressed, this, [this](QKeyEvent* event, bool& handled) {
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
            FocusedTask()) {
            // The keyboard toggle does not save the database, while the mouse toggle does. Setting
            // handled tells the view that the key has been dealt with.
            ToggleFocusedDone(false);
            handled = true;
        }
        if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier && FocusedTask() &&
            CanEditTask()) {
            RenameFocusedTask();
            handled = true;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier && CanEditTask()) {
            EditFocusedTask();
            handled = true;
        }
    });
    connect(view, &TaskTreeView::emptyAreaDoubleClicked, this, [this] {
        if (CanCreateTask())
            NewTask();
    });
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The Done box toggles on its own; a double-click elsewhere opens the task.
        if (index.isValid() && FocusedTask() && CanEditTask() && !mDoneArmed)
            EditFocusedTask();
    });
}

// Needs the OpenNewTask hook to be set as well as an open kernel and an enabled grid.
bool TaskViewController::CanCreateTask() const
{
    return OpenNewTask && IsOpen() && IsTaskViewActive();
}

void TaskViewController::NewTask()
{
    if (OpenNewTask)
        OpenNewTask();
}

void TaskViewController::EditFocusedTask()
{
    // Only ever the focused task: with none there is nothing to edit.
    if (Task* task = FocusedTask(); task && OpenEditTask)
        OpenEditTask(task);
}

void TaskViewController::AfterLoad(QIODevice*, bool)
{
    Refresh();
}

// Inside a bulk update this only sets mDirty, so a hundred changes cost one reload when EndUpdate
// runs. Outside one it reloads at once, unless flushing the batch has already done so.
void TaskViewController::Refresh()
{
    if (!mGrid)
        return;
    if (InBulkUpdate()) {
        mDirty = true; // once, when the update ends
        return;
    }
    // What a closing batch changed is told first; when that rebuilt the
    // rows, they are already up to date.
    mDirty = true;
    // mDirty works as a signal here: if the flush resets the model, the modelReset handler from
    // SetGrid sets it to false and the Reload below is skipped. Setting it after the flush would
    // always reload.
    mSource->FlushBatch();
    if (mDirty)
        mGrid->Reload();
}

// Focus and selection

Task* TaskViewController::FocusedTask() const
{
    // The index is checked against the current count because the grid may still hold rows from
    // before a change to the task list.
    const int index = FocusedTaskIndex();
    return index >= 0 && index < mTasks->Count() ? mTasks->Items(index) : nullptr;
}

int TaskViewController::FocusedTaskIndex() const
{
    return mGrid ? mGrid->FocusedRecord() : -1;
}

// An index out of range is ignored, so a failed lookup, which gives -1, leaves the focus where it
// was.
void TaskViewController::SetFocusedTaskIndex(int index)
{
    if (index < 0 || index >= mTasks->Count() || !mGrid)
        return;
    mGrid->FocusRecord(index);
}

void TaskViewController::SetFocusedTask(Task* task)
{
    if (task)
        FocusTaskId(task->GetId());
}

// During a bulk update only the last id asked for survives, as each call overwrites mPendingFocus.
// If tasks A and then B change in one batch, EndUpdate focuses B.
void TaskViewController::FocusTaskId(const QString& id)
{
    if (InBulkUpdate()) {
        mPendingFocus = id;
        return;
    }
    SetFocusedTaskIndex(IndexOfId(id));
}

int TaskViewController::IndexOfId(const QString& id) const
{
    return id.isEmpty() ? -1 : mTasks->IndexOfId(id);
}

// Active means that the grid exists and is enabled, not that it has the keyboard focus. The
// command tests call this before they use mGrid, which makes it their null check as well.
bool TaskViewController::IsTaskViewActive() const
{
    return mGrid && mGrid->isEnabled();
}

bool TaskViewController::HasSelection() const
{
    return mGrid && mGrid->HasSelection();
}

// Selected records that have no task are skipped. With includeFocused the focused task is appended
// unless it is already there, so it is never listed twice and comes last when it was not selected.
std::vector<Task*> TaskViewController::CollectSelectedTasks(bool includeFocused) const
{
    std::vector<Task*> tasks;
    if (!mGrid)
        return tasks;
    for (int record : mGrid->SelectedRecords())
        if (Task* task = mSource->TaskAt(record))
            tasks.push_back(task);
    Task* focused = FocusedTask();
    if (includeFocused && focused && std::find(tasks.begin(), tasks.end(), focused) == tasks.end())
        tasks.push_back(focused);
    return tasks;
}

// The focused task is left out unless it is selected too, so the result can be empty while a task
// has the focus.
QStringList TaskViewController::SelectedTaskIds() const
{
    QStringList ids;
    for (Task* task : CollectSelectedTasks(false))
        ids << task->GetId();
    return ids;
}

// Null tasks are skipped. Without keepSelection the old selection is cleared first, even when the
// list is empty.
void TaskViewController::SelectTasks(const std::vector<Task*>& tasks, bool keepSelection)
{
    if (!mGrid)
        return;
    if (!keepSelection)
        mGrid->ClearSelection();
    std::vector<int> records;
    for (Task* task : tasks)
        if (task)
            records.push_back(IndexOfId(task->GetId()));
    mGrid->SelectRecords(records);
}

bool TaskViewController::IsTaskVisible(Task* task) const
{
    return task && mGrid && mGrid->Model()->IsShown(IndexOfId(task->GetId()));
}

void TaskViewController::AddFocusListener(std::function<void(Task*)> listener)
{
    mFocusListeners.push_back(std::move(listener));
}

// Listeners get null when no task has the focus. They run while the vector is being walked, so a
// listener must not add another one from its call.
void TaskViewController::NotifyFocusListeners()
{
    Task* task = FocusedTask();
    for (const auto& listener : mFocusListeners)
        listener(task);
}

// Bulk updates

QString TaskViewController::FindFallbackFocus() const
{
    TaskTreeView* view = mGrid->View();
    const QModelIndex focused = view->currentIndex();
    if (!focused.isValid())
        return {};
    TaskGridModel* model = mGrid->Model();
    // A usable row has a record behind it and is not selected: the selected rows may be the very
    // ones that the coming update deletes.
    const auto candidate = [&](const QModelIndex& index) {
        const int record = model->RecordOf(index);
        return record >= 0 && !view->selectionModel()->isRowSelected(index.row(), index.parent());
    };
    // Rows below are tried before rows above. With rows A, B, C, D, focus on B and both B and C
    // selected, the answer is D; if D is selected as well, it is A.
    for (QModelIndex i = view->indexBelow(focused); i.isValid(); i = view->indexBelow(i))
        if (candidate(i))
            return mSource->RecordId(model->RecordOf(i));
    for (QModelIndex i = view->indexAbove(focused); i.isValid(); i = view->indexAbove(i))
        if (candidate(i))
            return mSource->RecordId(model->RecordOf(i));
    return {};
}

// Takes its picture of focus and selection before the grid is locked and the data changes. Ids are
// stored rather than indexes, so EndUpdate can find the tasks at their new places.
void TaskViewController::BeginUpdate()
{
    if (!mGrid)
        return;
    mFallbackFocus = FindFallbackFocus();
    mRestoreList.clear();
    for (Task* task : CollectSelectedTasks(true))
        mRestoreList.insert(task->GetId());
    mGrid->Lock();
}

void TaskViewController::EndUpdate()
{
    if (!mGrid)
        return;
    // The order matters from here on: the rows are brought up to date and the grid is unlocked
    // before focus and selection are set, since both work with record indexes that must match the
    // new rows.
    mSource->FlushBatch();
    if (mDirty)
        Refresh();
    mGrid->Unlock();
    bool focused = false;
    if (!mPendingFocus.isEmpty()) {
        const int index = IndexOfId(mPendingFocus);
        SetFocusedTaskIndex(index);
        // The focus is read back because the task may exist and yet have no row to focus, for
        // instance when the filter hides it. Only then can the fallback below come into play.
        focused = index >= 0 && FocusedTaskIndex() == index;
    }
    // The fallback stands in only for a focus that is gone: a refused delete
    // or a filter change that keeps the task leaves the focus where it was.
    if (!focused && !mFallbackFocus.isEmpty() && mGrid->FocusedRecord() < 0)
        SetFocusedTaskIndex(IndexOfId(mFallbackFocus));
    std::vector<int> restore;
    restore.reserve(mRestoreList.size());
    for (const QString& id : std::as_const(mRestoreList))
        restore.push_back(IndexOfId(id));
    mGrid->SelectRecords(restore);
    // All three notes are cleared so that nothing from this update steers the next one.
    mRestoreList.clear();
    mPendingFocus.clear();
    mFallbackFocus.clear();
}

// Listener reactions

void TaskViewController::TaskAdded(Task* item, int)
{
    FocusTaskId(item->GetId());
    // The added task takes the focus alone: with the list emptied, EndUpdate does not select the
    // earlier rows again. TaskChanged leaves the list as it is, so an edit keeps the selection.
    mRestoreList.clear();
}

void TaskViewController::TaskChanged(Task* item, int)
{
    FocusTaskId(item->GetId());
}

void TaskViewController::TaskDeleting(Task* item, int)
{
    if (mGrid && !InBulkUpdate()) {
        // The rows still hold the old records: the focused row's place is
        // taken before they are rebuilt.
        mFocusDeleted = item == FocusedTask();
        mDeletedPosition = mGrid->Model()->DisplayPosition(mGrid->FocusedRecord());
    }
    // The task is dropped from everything EndUpdate would look up later, so that no focus or
    // selection is tried for an id that no longer exists.
    mRestoreList.remove(item->GetId());
    if (mPendingFocus == item->GetId())
        mPendingFocus.clear();
    if (mFallbackFocus == item->GetId())
        mFallbackFocus.clear();
}

void TaskViewController::TaskDeleted(int)
{
    if (InBulkUpdate() || !mGrid)
        return; // when the update ends; its fallback focus decides
    // The rows were rebuilt when the table removed the task. Deleting
    // another task keeps the focus; the focused one leaves its place to the
    // row that follows it, or to the new last row.
    if (!std::exchange(mFocusDeleted, false))
        return;
    const std::vector<int>& order = mGrid->Model()->DisplayOrder();
    if (mDeletedPosition < 0 || order.empty())
        return;
    // The position is capped at the last row. If row 1 of 5 goes, position 1 now holds the row
    // that followed it; if row 4 goes, 4 rows remain and min(4, 3) picks row 3, the new last one.
    mGrid->FocusRecord(order[std::min<size_t>(mDeletedPosition, order.size() - 1)]);
}

void TaskViewController::TaskMoved(int, int toIndex)
{
    mRestoreList.clear();
    if (toIndex >= 0 && toIndex < mTasks->Count())
        FocusTaskId(mTasks->Items(toIndex)->GetId());
}

void TaskViewController::TasksCleared() {}

// Commands

bool TaskViewController::CanDeleteTasks() const
{
    return IsOpen() && IsTaskViewActive() && (FocusedTask() || HasSelection());
}

// With two or more tasks selected, the selection is deleted. Otherwise the focused task goes, even
// if the one selected task is a different one; the selected task is used only when nothing has the
// focus.
void TaskViewController::DeleteTasks()
{
    if (!CanDeleteTasks())
        return;
    const QStringList ids = SelectedTaskIds();
    // Lives until the function returns, on either path, so the deletion runs wholly inside the
    // batch.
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

// Moving makes sense only in the stored order, so a sorted column rules it out. The neighbour must
// have a record too: next to a row without one there is no task index to move to.
bool TaskViewController::CanMove(bool up) const
{
    if (!IsOpen() || !IsTaskViewActive() || mGrid->Model()->SortColumn() >= 0)
        return false;
    TaskTreeView* view = mGrid->View();
    const QModelIndex focused = view->currentIndex();
    if (mGrid->Model()->RecordOf(focused) < 0)
        return false;
    const QModelIndex neighbour = up ? view->indexAbove(focused) : view->indexBelow(focused);
    return mGrid->Model()->RecordOf(neighbour) >= 0;
}

void TaskViewController::MoveFocusedTask(bool up)
{
    if (!mGrid)
        return;
    TaskTreeView* view = mGrid->View();
    const QModelIndex focused = view->currentIndex();
    // Both records are read again instead of calling CanMove, and a negative one ends the method
    // before the data is touched.
    const int from = mGrid->Model()->RecordOf(focused);
    const QModelIndex neighbour = up ? view->indexAbove(focused) : view->indexBelow(focused);
    const int to = mGrid->Model()->RecordOf(neighbour);
    if (from < 0 || to < 0)
        return;
    const QString id = mSource->RecordId(from);
    bool moved = false;
    {
        const UndoStep step(GetKernel(),
                            up ? QStringLiteral("Move Task Up") : QStringLiteral("Move Task Down"));
        moved = mTasks->Move(from, to);
        // Set while the undo step is still open, so that an update ending with the step finds this
        // id in EndUpdate. The call after the block sets the focus again by id, as the task's
        // index has changed.
        if (moved)
            mPendingFocus = id;
    }
    if (moved)
        SetFocusedTaskIndex(IndexOfId(id));
}

// Priority runs from 0 to 5. Raising is refused at 5 and lowering at 0, which keeps the sum in
// ChangePriority within range: without the test, 0 - 1 would wrap to 255 in the unsigned byte.
bool TaskViewController::CanChangePriority(bool up) const
{
    Task* task = FocusedTask();
    return IsOpen() && IsTaskViewActive() && task && task->GetPriority() != (up ? 5 : 0);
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
        mTasks->NotifyTaskChanged(task);
    }
    // Runs after the step has closed, by id, because a changed priority can give the task another
    // place in the rows.
    FocusTaskId(id);
}

void TaskViewController::ClearSorting()
{
    if (mGrid)
        mGrid->ClearSorting();
}

bool TaskViewController::CanDuplicate() const
{
    return IsOpen() && IsTaskViewActive() && FocusedTask();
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
    // The id was taken from the source before the copy was made, so the focus returns to the
    // original and not to the duplicate, which TaskAdded may have focused.
    FocusTaskId(id);
}

// While the note editor has the keyboard focus the command is off, so that Ctrl+C can serve the
// text there. The hook may be unset, which counts as not focused.
bool TaskViewController::CanCopy() const
{
    const bool noteFocused = NoteEditorHasFocus && NoteEditorHasFocus();
    return IsOpen() && IsTaskViewActive() && HasSelection() && !noteFocused;
}

void TaskViewController::CopyTasks()
{
    if (!CanCopy())
        return;
    // Needs a selection to run at all, but then also copies the focused task when it lies outside
    // that selection.
    GetKernel()->CopyTasksToClipboard(CollectSelectedTasks(true));
}

bool TaskViewController::CanPaste() const
{
    const bool noteFocused = NoteEditorHasFocus && NoteEditorHasFocus();
    // The clipboard is asked only after IsOpen has shown that there is a kernel.
    return IsOpen() && IsTaskViewActive() && GetKernel()->ClipboardHasTasks() && !noteFocused;
}

void TaskViewController::PasteTasks()
{
    Category* category = SelectedCategory ? SelectedCategory() : nullptr;
    if (!category) {
        GetKernel()->GetPrompt()->Information(
            QStringLiteral("In the beginning you necessary to choose category for insertion."));
        return;
    }
    if (!CanPaste())
        return;
    std::vector<Task*> pasted;
    // Stays true unless the paste reports damage. Some tasks may have been pasted even then, so
    // they are selected and saved first and the error is shown afterwards.
    bool whole = true;
    {
        const UndoStep step(GetKernel(), QStringLiteral("Paste Tasks"));
        whole = GetKernel()->PasteTasksFromClipboard(category, pasted);
    }
    if (!pasted.empty()) {
        SetFocusedTask(pasted.front());
        // Comes after the undo step has closed and replaces the selection, so the pasted tasks end
        // up as the only ones selected.
        SelectTasks(pasted, false);
        // Saved at once, as every import.
        if (SaveDatabase)
            SaveDatabase();
    }
    if (!whole)
        GetKernel()->GetPrompt()->Error(
            QStringLiteral("The tasks on the clipboard are damaged; only those before the "
                           "damage were pasted."));
}

bool TaskViewController::CanSetDueDate() const
{
    return IsOpen() && IsTaskViewActive() && HasSelection();
}

void TaskViewController::SetDueDate(DateTime date)
{
    if (!CanSetDueDate())
        return;
    const UndoStep step(GetKernel(), QStringLiteral("Set Due Date"));
    // Only selected tasks get the date; a focused task outside the selection is left alone.
    // SetStatus and MoveToCategory choose their tasks in the same way.
    mTasks->SetDueDateForTasks(CollectSelectedTasks(false), date);
}

void TaskViewController::SetStatus(int status)
{
    // The range check also guards the cast below: -1 would otherwise become 255.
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

namespace {

// The line that renames a task where it stands: Enter applies, Escape or
// leaving it cancels.
class RenameEditor final : public QLineEdit
{
public:
    RenameEditor(QWidget* parent, std::function<bool(const QString&)> apply)
        : QLineEdit(parent), mApply(std::move(apply))
    {
        setObjectName(QStringLiteral("renameEditor"));
        setAccessibleName(QStringLiteral("Task name"));
        setFrame(false);
    }

protected:
    bool event(QEvent* event) override
    {
        // Enter and Escape end the rename before any key of the window
        // (Esc may hide the window) sees them.
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Accepting the override makes Qt deliver the key to this editor as an ordinary
                // key press instead of running a shortcut bound to it.
                event->accept();
                return true;
            }
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A blank name or a failed apply leaves the editor open for another try. Trimming
            // serves only this test; the name is handed on with its spaces.
            if (text().trimmed().isEmpty() || !mApply(text()))
                QApplication::beep(); // a task keeps a name
            else
                Finish();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            Finish();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        if (!mFinished)
            Finish();
    }

private:
    void Finish()
    {
        // Set before the focus moves: setFocus takes the focus from this editor, and focusOutEvent
        // would otherwise call Finish a second time.
        mFinished = true;
        // The editor sits in the view's viewport, so the view is the parent's parent.
        if (QWidget* view = parentWidget() ? parentWidget()->parentWidget() : nullptr)
            view->setFocus(Qt::OtherFocusReason);
        hide();
        // Deletion is deferred because this runs inside the editor's own event handlers, which
        // still use the object after it returns.
        deleteLater();
    }

    std::function<bool(const QString&)> mApply;
    bool mFinished = false;
};

} // namespace

void TaskViewController::RenameFocusedTask()
{
    Task* task = FocusedTask();
    if (!task || !mGrid || !IsOpen())
        return;
    TaskTreeView* view = mGrid->View();
    int column = TaskGridColumnOfField(tfName);
    // With the name column hidden, the editor opens over the current cell instead; it still edits
    // the name.
    if (!mGrid->IsColumnVisible(column))
        column = view->currentIndex().column();
    const QModelIndex cell = mGrid->Model()->IndexOfRecord(mGrid->FocusedRecord(), column);
    if (!cell.isValid())
        return;
    // Scrolled first, since visualRect below gives the cell's place at the current scroll
    // position.
    view->scrollTo(cell);
    // The task is looked up again on Enter: it may be gone by then.
    const QUuid id = task->GetUuid();
    auto* editor = new RenameEditor(view->viewport(), [this, id](const QString& name) {
        Task* renamed = IsOpen() ? mTasks->FindByUuid(id) : nullptr;
        if (!renamed)
            return false;
        // An unchanged name counts as success and closes the editor, but leaves no undo step and
        // no new modification date.
        if (renamed->GetName() != name) {
            const UndoStep step(GetKernel(), QStringLiteral("Rename Task"));
            renamed->SetName(name);
            renamed->SetDateModified(Clock::Now()); // as every other edit of a task
            mTasks->NotifyTaskChanged(renamed);
        }
        return true;
    });
    // visualRect is in viewport coordinates, which fits because the viewport is the editor's
    // parent.
    editor->setGeometry(view->visualRect(cell));
    editor->setText(task->GetName());
    editor->selectAll();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void TaskViewController::ToggleFocusedDone(bool save)
{
    const int index = FocusedTaskIndex();
    if (index < 0 || !IsOpen())
        return;
    const QString id = mTasks->Items(index)->GetId();
    mTasks->ToggleDone(index);
    // Toggling may reorder or remove tasks, so the task is found again by id. If it is gone, the
    // focus is left alone.
    const int now = IndexOfId(id);
    if (now >= 0)
        SetFocusedTaskIndex(now);
    if (save && SaveDatabase)
        SaveDatabase();
}

// Column filters

bool TaskViewController::HasFilterConditions() const
{
    if (!IsOpen())
        return false;
    const FilterItem* current = GetKernel()->Filters()->WorkItem();
    // A condition counts only if it is enabled, not empty and not a system one, so a filter
    // holding just system conditions counts as having none.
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

// Returns positions in TaskGridColumns(), not field ids, as the header marks columns by position.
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
    // The value -1 stands for no restriction, and ApplyColumnFilter deletes the condition for
    // negative values. An invalid or unfiltered column offers only this entry.
    std::vector<std::pair<QString, int>> values{{QStringLiteral("(All)"), -1}};
    if (column < 0 || column >= int(TaskGridColumns().size()) || !GetKernel())
        return values;
    const int field = TaskGridColumns()[column].fieldId;
    const ColumnCondition condition = ConditionOfColumn(field);
    if (condition.kind == kKindArray) {
        const auto* chosen = dynamic_cast<const FilterItemField_Array*>(
            GetKernel()->Filters()->WorkItem()->FindField(condition.name));
        // Values already in the condition are left out, since each pick adds one more. With 2
        // chosen the list offers 0, 1, 3, 4 and 5.
        for (int v = 0; v <= 5; ++v)
            if (!chosen || !chosen->HasMember(QString::number(v)))
                values.emplace_back(ChoiceText(field, v), v);
    } else if (condition.kind == kKindDate) {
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
    // Nothing may return between here and EndUpdate, or the filter manager would be left in its
    // update.
    filters->BeginUpdate();
    if (!wanted.name.isEmpty() && value < 0) {
        active->DeleteField(wanted.name); // "(All)"
    } else if (!wanted.name.isEmpty()) {
        FilterItemField* condition = active->FindField(wanted.name);
        if (!condition)
            condition = active->AddField(wanted.kind, wanted.name);
        // Picks add up for priority and status but replace each other for dates: choosing 2 and
        // then 4 keeps both, while a second period overwrites the first.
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
    mSource->SetCrossOutDone(on);
}

bool TaskViewController::CrossOutDone() const
{
    return mSource->CrossOutDone();
}

} // namespace quill
