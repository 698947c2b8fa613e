/*
 * Stands between the task grid and the managers. The grid's model asks it through callbacks which
 * records pass, how they sort and how they look, while clicks, keys and commands become calls to
 * the task manager. The manager's events come back to the listener methods, which reload the grid
 * through Refresh and find tasks again by id, because record numbers shift. Between BeginUpdate
 * and EndUpdate a reload is only noted in mDirty and a focus in mPendingFocus; EndUpdate then
 * carries out both and restores the selection. Until SetGrid supplies a grid, refreshing, focusing
 * and selecting do nothing.
 */
#include "task_view_controller.h"

#include "engine/category_intf.h"
#include "engine/event_manager.h"
#include "engine/kernel.h"
#include "engine/prompt.h"
#include "engine/resource_intf.h"
#include "engine/task.h"
#include "engine/task_fields.h"
#include "engine/task_manager_intf.h"
#include "engine/text_format.h"
#include "filter/filter_field.h"
#include "filter/filter_manager.h"
#include "filter/filter_struct.h"
#include "views/icons.h"
#include "views/task_data_source.h"
#include "views/task_grid.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <cmath>
#include <utility>

namespace {

// The filter condition that a column's filter drop-down writes, and the
// kind of that condition; empty for columns without one.
struct TColumnCondition
{
    QString name;
    QString kind;
};

// Both due date columns share one condition, so filtering by either changes the same one. The
// empty result matters to the callers: without a kind the drop-down offers only "(All)", and
// without a name ApplyColumnFilter leaves the conditions alone.
TColumnCondition ConditionOfColumn(int fieldId)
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
        // Conditions are looked up by this exact spelling, so it has to stay as it is.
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
    // Whatever is not tfPriority is read as a status, so only the columns with an array condition
    // may come here.
    return fieldId == tfPriority ? PriorityText(value) : StatusText(value);
}

// Values of these columns are day numbers whose fraction is the time of day; KeyOf relies on that
// when it groups them by day.
bool IsDateColumn(int fieldId)
{
    switch (fieldId) {
    case tfReminderMoment:
    case tfDueDateTime:
    case tfDueDate:
    case tfDateCreated:
    case tfDateOpened:
    case tfDateCompleted:
    case tfDateModified:
        return true;
    default:
        return false;
    }
}

QString ShortDateTime(TDateTime value)
{
    const QTime time = DateUtil::ToQDateTime(value).time();
    return TTextFormat::ShortDate(value) + QLatin1Char(' ') +
           QLocale::system().toString(time, QLocale::ShortFormat);
}

} // namespace

// Resource and assignment managers speak the same listener interface; one
// adapter for each.
class TTMTaskViewController::ItemListener final : public IItemEventListener
{
public:
    // The flag tells which manager the instance listens to, and with it how far a change reaches.
    ItemListener(TTMTaskViewController& owner, bool resources)
        : mOwner(owner), mResources(resources)
    {
    }
    void ItemAdded(TTMBaseItem*, int) override
    {
        // A new assignment alone causes no reload; a new resource does.
        if (mResources)
            mOwner.Refresh();
    }
    void ItemDeleted(int) override { mOwner.Refresh(); }
    // Runs while the item still exists, so its task can still be reached. For an assignment the
    // reload waits until ItemDeleted.
    void ItemDeleting(TTMBaseItem* item, int) override { Touch(item, false); }
    void ItemChanged(TTMBaseItem* item, int) override { Touch(item, true); }

private:
    // A resource can belong to many tasks, so the assignment manager marks them all and the grid
    // reloads at once. An assignment concerns one task: that one is marked and focused, and a
    // reload follows here only for a change, not for a pending deletion.
    void Touch(TTMBaseItem* item, bool changed)
    {
        ITMKernel* kernel = mOwner.Facade();
        if (mResources) {
            if (kernel)
                kernel->GetAssignmentManager()->MarkTasksOfResourceDirty(
                    dynamic_cast<ITMResource*>(item));
            mOwner.Refresh();
            return;
        }
        auto* assignment = dynamic_cast<ITMAssignment*>(item);
        if (assignment && assignment->GetTask()) {
            assignment->GetTask()->MarkAssignmentsDirty();
            mOwner.FocusTaskId(assignment->GetTask()->GetId());
        }
        if (changed)
            mOwner.Refresh();
    }

    // The controller owns both listeners, so the reference stays valid as long as they live.
    TTMTaskViewController& mOwner;
    bool mResources;
};

// The facade must not be null: the initialiser list already reads the task manager from it.
TTMTaskViewController::TTMTaskViewController(ITMKernel* facade, QObject* owner)
    : TTMBaseCtrl(owner), mTasks(facade->GetTaskManager()),
      mResourceListener(std::make_unique<ItemListener>(*this, true)),
      mAssignmentListener(std::make_unique<ItemListener>(*this, false))
{
    // Another filter lets other records through RecordFilter, which only a reload brings to the
    // screen.
    RegisterEventHandler(evFilterChanged, [this] { Refresh(); });
    SetFacade(facade);
    mSource = new TTMTaskDataSource(facade, this);
    // Each registration from here on has its counterpart in the destructor; a listener added here
    // needs one there too.
    mTasks->AddListener(this);
    facade->GetCategoryManager()->AddListener(this);
    facade->GetResourceManager()->AddListener(mResourceListener.get());
    facade->GetAssignmentManager()->AddListener(mAssignmentListener.get());

    // Each command has two callbacks: one sets the enabled state from a Can method, the other runs
    // the command. The command tests the same condition again, so it can also be called directly.
    Commands().RegisterAction(
        cmdDuplicateTask, [this](QAction* a) { a->setEnabled(CanDuplicate()); },
        [this](QAction*) { DuplicateTask(); });
    Commands().RegisterAction(
        cmdCopyTasks, [this](QAction* a) { a->setEnabled(CanCopy()); },
        [this](QAction*) { CopyTasks(); });
    Commands().RegisterAction(
        cmdPasteTasks, [this](QAction* a) { a->setEnabled(CanPaste()); },
        [this](QAction*) { PasteTasks(); });
}

TTMTaskViewController::~TTMTaskViewController()
{
    // Without a facade the managers are taken to be gone, so mTasks is not touched either.
    if (ITMKernel* kernel = Facade()) {
        mTasks->RemoveListener(this);
        kernel->GetCategoryManager()->RemoveListener(this);
        kernel->GetResourceManager()->RemoveListener(mResourceListener.get());
        kernel->GetAssignmentManager()->RemoveListener(mAssignmentListener.get());
    }
}

void TTMTaskViewController::CanExecuteActions(bool& allowed)
{
    allowed = IsOpen();
}

bool TTMTaskViewController::IsOpen() const
{
    return Facade() && Facade()->IsOpen();
}

// Null is accepted and leaves the controller without a grid.
void TTMTaskViewController::SetGrid(TTMTaskGrid* grid)
{
    mGrid = grid;
    if (!mGrid)
        return;
    TTMTaskGridModel* model = mGrid->Model();
    // Decides which records become rows. A record without a task is hidden, as is everything when
    // there is no facade. Otherwise the task shows unless the active filter sets pass to false.
    model->RecordFilter = [this](int record) {
        ITMTask* task = mSource->Task(record);
        if (!task || !Facade())
            return false;
        bool pass = true;
        Facade()->GetFilterManager()->WorkItem()->Evaluate(task, pass);
        return pass;
    };
    model->KeyOf = [this](int record, int column, bool grouped) {
        return KeyOf(record, column, grouped);
    };
    model->TextOf = [this](int record, int column, bool inGroupRow) {
        return TextOf(record, column, inGroupRow);
    };
    model->RoleOf = [this](int record, int column, int role) {
        return RoleOf(record, column, role);
    };
    HookView();
    // Comes last, because the reload draws on the callbacks set above.
    Refresh();
}

void TTMTaskViewController::HookView()
{
    TTMTaskTreeView* view = mGrid->View();
    // Bound to the present selection model. A view that is given another model also gets another
    // selection model, and this connection would have to be made again.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { NotifyFocusListeners(); });
    connect(view, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        // Done is toggled in three steps: a press disarms, a click on the Done cell of the focused
        // task arms, and the release of the left button toggles. For one click to be enough,
        // clicked has to arrive before mouseReleased.
        mDoneArmed = false; // a new press disarms
        mPressOnRow = index.isValid();
    });
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        mPressOnRow = true;
        const int record = mGrid->Model()->RecordOf(index);
        // Leaves out rows that hold no task, whose record is negative, and clicks on a task that
        // does not have the focus.
        if (record < 0 || record != FocusedTaskIndex())
            return;
        // The column number of the view is used directly as an index into TaskGridColumns, so the
        // model's columns must keep the order of that table.
        const int field = TaskGridColumns()[index.column()].fieldId;
        if (field == tfDone) {
            mDoneArmed = true;
        } else if (field == tfURL) {
            const QString link = mSource->Value(record, tfURL).toString();
            if (!link.isEmpty() && OpenLink)
                OpenLink(link);
        }
    });
    connect(view, &TTMTaskTreeView::mouseReleased, this, [this](Qt::MouseButton button) {
        if (mDoneArmed && button == Qt::LeftButton && FocusedTask()) {
            mDoneArmed = false;
            // A click saves the database after toggling; the space bar below toggles without
            // saving.
            ToggleFocusedDone(true);
        }
        // Qt emits pressed only for a valid index. After a press on the empty area the flag is
        // therefore still false from the previous release, and the selection is cleared.
        if (!mPressOnRow && FocusedTask())
            mGrid->ClearSelection();
        mPressOnRow = false;
    });
    connect(view, &TTMTaskTreeView::keyPressed, this, [this](QKeyEvent* event, bool& handled) {
        // Only the bare space bar toggles; with a modifier the key stays unhandled.
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
            FocusedTask()) {
            ToggleFocusedDone(false);
            handled = true;
        }
    });
}

void TTMTaskViewController::AfterLoad(QIODevice*, bool)
{
    Refresh();
}

void TTMTaskViewController::Refresh()
{
    // Not even mDirty is set without a grid: SetGrid reloads anyway.
    if (!mGrid)
        return;
    if (InBulkUpdate()) {
        mDirty = true; // once, when the update ends
        return;
    }
    mDirty = false;
    mCategoryRanks.clear(); // the tree may have changed too
    mGrid->Reload();
}

// Focus and selection

ITMTask* TTMTaskViewController::FocusedTask() const
{
    // The grid may still show rows from before a deletion, so its record number is checked against
    // the present count and gives null when it lies beyond.
    const int index = FocusedTaskIndex();
    return index >= 0 && index < mTasks->Count() ? mTasks->Items(index) : nullptr;
}

int TTMTaskViewController::FocusedTaskIndex() const
{
    return mGrid ? mGrid->FocusedRecord() : -1;
}

void TTMTaskViewController::SetFocusedTaskIndex(int index)
{
    // An index out of range is ignored, including the -1 that IndexOfId returns for an empty id,
    // so callers can pass a lookup result straight on.
    if (index < 0 || index >= mTasks->Count() || !mGrid)
        return;
    mGrid->FocusRecord(index);
}

void TTMTaskViewController::SetFocusedTask(ITMTask* task)
{
    if (task)
        FocusTaskId(task->GetId());
}

void TTMTaskViewController::FocusTaskId(const QString& id)
{
    // Record numbers may still change during a bulk update, so only the id is kept and EndUpdate
    // looks it up. With several calls the last one wins.
    if (InBulkUpdate()) {
        mPendingFocus = id;
        return;
    }
    SetFocusedTaskIndex(IndexOfId(id));
}

int TTMTaskViewController::IndexOfId(const QString& id) const
{
    return id.isEmpty() ? -1 : mTasks->IndexOfId(id);
}

bool TTMTaskViewController::IsTaskViewActive() const
{
    // A disabled grid counts as inactive, which turns off the commands for deleting, moving,
    // copying and pasting.
    return mGrid && mGrid->isEnabled();
}

bool TTMTaskViewController::HasSelection() const
{
    return mGrid && mGrid->HasSelection();
}

// Returns the selection in the order it was made, followed by the focused task if that is wanted
// and not yet included: B and A selected with the focus on C gives B, A, C. Records without a task
// are skipped.
std::vector<ITMTask*> TTMTaskViewController::CollectSelectedTasks(bool includeFocused) const
{
    std::vector<ITMTask*> tasks;
    if (!mGrid)
        return tasks;
    for (int record : mGrid->SelectedRecords())
        if (ITMTask* task = mSource->Task(record))
            tasks.push_back(task);
    ITMTask* focused = FocusedTask();
    if (includeFocused && focused && std::find(tasks.begin(), tasks.end(), focused) == tasks.end())
        tasks.push_back(focused);
    return tasks;
}

QStringList TTMTaskViewController::SelectedTaskIds() const
{
    QStringList ids;
    for (ITMTask* task : CollectSelectedTasks(false))
        ids << task->GetId();
    return ids;
}

// Null entries are dropped. Unless keepSelection is set, the tasks replace the present selection;
// otherwise they join it.
void TTMTaskViewController::SelectTasks(const std::vector<ITMTask*>& tasks, bool keepSelection)
{
    if (!mGrid)
        return;
    if (!keepSelection)
        mGrid->ClearSelection();
    std::vector<int> records;
    for (ITMTask* task : tasks)
        if (task)
            records.push_back(IndexOfId(task->GetId()));
    mGrid->SelectRecords(records);
}

bool TTMTaskViewController::IsTaskVisible(ITMTask* task) const
{
    return task && mGrid && mGrid->Model()->IsShown(IndexOfId(task->GetId()));
}

void TTMTaskViewController::AddFocusListener(std::function<void(ITMTask*)> listener)
{
    mFocusListeners.push_back(std::move(listener));
}

void TTMTaskViewController::NotifyFocusListeners()
{
    // The task is null when the focus is on no task, so listeners must accept that. They must not
    // add further listeners while being called, since growing the vector would invalidate this
    // loop.
    ITMTask* task = FocusedTask();
    for (const auto& listener : mFocusListeners)
        listener(task);
}

// Bulk updates

QString TTMTaskViewController::FindFallbackFocus() const
{
    // Finds a task that would remain if the selected ones were deleted: the nearest unselected
    // task row below the focus, or else above it. With rows A, B, C, D and the focus on B,
    // selecting B and C gives D; with the focus on C, selecting C and D gives B. The result is
    // empty when there is no current row or no such task.
    TTMTaskTreeView* view = mGrid->View();
    const QModelIndex focused = view->currentIndex();
    if (!focused.isValid())
        return {};
    TTMTaskGridModel* model = mGrid->Model();
    const auto candidate = [&](const QModelIndex& index) {
        const int record = model->RecordOf(index);
        return record >= 0 && !view->selectionModel()->isRowSelected(index.row(), index.parent());
    };
    // indexBelow and indexAbove follow the rows as displayed, so tasks inside collapsed groups are
    // passed over, and candidate rejects the group rows themselves.
    for (QModelIndex i = view->indexBelow(focused); i.isValid(); i = view->indexBelow(i))
        if (candidate(i))
            return mSource->RecordId(model->RecordOf(i));
    for (QModelIndex i = view->indexAbove(focused); i.isValid(); i = view->indexAbove(i))
        if (candidate(i))
            return mSource->RecordId(model->RecordOf(i));
    return {};
}

void TTMTaskViewController::BeginUpdate()
{
    if (!mGrid)
        return;
    // Focus and selection are taken before the changes start, while rows and records still match.
    // They are kept as ids, since record numbers may mean other tasks by the time EndUpdate runs.
    mFallbackFocus = FindFallbackFocus();
    mRestoreList.clear();
    for (ITMTask* task : CollectSelectedTasks(true))
        mRestoreList.insert(task->GetId());
    mGrid->Lock();
}

void TTMTaskViewController::EndUpdate()
{
    if (!mGrid)
        return;
    // InBulkUpdate has to be false by now, or Refresh would merely set mDirty again. The reload
    // runs while the grid is still locked, so the rows don't repaint between the two steps.
    if (mDirty)
        Refresh();
    mGrid->Unlock();
    bool focused = false;
    if (!mPendingFocus.isEmpty()) {
        const int index = IndexOfId(mPendingFocus);
        SetFocusedTaskIndex(index);
        // An index alone is not enough: the focus counts as restored only if the grid reports this
        // very record as focused. Otherwise the fallback gets its chance.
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
    // Has to follow the focus calls, because focusing a row makes it the only selected one; the
    // earlier selection is then added to it.
    mGrid->SelectRecords(restore);
    // Nothing may carry over, or the next bulk update could bring back an old focus or selection.
    mRestoreList.clear();
    mPendingFocus.clear();
    mFallbackFocus.clear();
}

// Listener reactions

void TTMTaskViewController::TaskAdded(ITMTask* item, int)
{
    // The reload comes first so that the new task has a row to focus. Clearing the restore list
    // then keeps EndUpdate from adding the old selection to the new task.
    Refresh();
    FocusTaskId(item->GetId());
    mRestoreList.clear();
}

void TTMTaskViewController::TaskChanged(ITMTask* item, int)
{
    // The changed task takes the focus even when another one had it.
    Refresh();
    FocusTaskId(item->GetId());
}

void TTMTaskViewController::TaskDeleting(ITMTask* item, int)
{
    if (mGrid && !InBulkUpdate()) {
        mGrid->SaveState(); // the rows still match the records
        // Has to be settled here, since TaskDeleted receives only an index and can no longer
        // compare the task.
        mFocusDeleted = item == FocusedTask();
    }
    // A deleted task must not be selected or focused by EndUpdate, so its id is removed from all
    // three places.
    mRestoreList.remove(item->GetId());
    if (mPendingFocus == item->GetId())
        mPendingFocus.clear();
    if (mFallbackFocus == item->GetId())
        mFallbackFocus.clear();
}

void TTMTaskViewController::TaskDeleted(int)
{
    if (InBulkUpdate() || !mGrid) {
        Refresh(); // when the update ends; its fallback focus decides
        return;
    }
    // The rows still hold the old records: the focused row's place is
    // taken before they are rebuilt. Deleting another task keeps the focus.
    const bool focusDeleted = std::exchange(mFocusDeleted, false);
    const int position = mGrid->Model()->DisplayPosition(mGrid->FocusedRecord());
    Refresh();
    if (!focusDeleted)
        return;
    const std::vector<int>& order = mGrid->Model()->DisplayOrder();
    if (position < 0 || order.empty())
        return;
    // The task that moved up into the gap gets the focus, or the last one if there is none. If
    // position 4 of five tasks is deleted, four remain, and min(4, 3) focuses position 3, the new
    // last task.
    mGrid->FocusRecord(order[std::min<size_t>(position, order.size() - 1)]);
}

void TTMTaskViewController::TaskMoved(int, int toIndex)
{
    // The earlier selection is given up in favour of the moved task, which now stands at toIndex
    // and is focused there by its id.
    mRestoreList.clear();
    Refresh();
    if (toIndex >= 0 && toIndex < mTasks->Count())
        FocusTaskId(mTasks->Items(toIndex)->GetId());
}

void TTMTaskViewController::TasksCleared()
{
    Refresh();
}

// Commands

bool TTMTaskViewController::CanDeleteTasks() const
{
    // Either a focused task or a selection is enough.
    return IsOpen() && IsTaskViewActive() && (FocusedTask() || HasSelection());
}

void TTMTaskViewController::DeleteTasks()
{
    if (!CanDeleteTasks())
        return;
    // Two or more selected tasks are deleted by id in one call. Otherwise the focused task goes,
    // even if the single selected one is another; the selected one is used only when nothing has
    // the focus.
    const QStringList ids = SelectedTaskIds();
    // Lives until the method returns, so both ways of deleting run inside the batch.
    TTMUpdateBatch batch(Facade());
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

bool TTMTaskViewController::CanMove(bool up) const
{
    // Under a sorted column the sort decides the order shown, so moving a record would have no
    // visible meaning there.
    if (!IsOpen() || !IsTaskViewActive() || mGrid->Model()->SortColumn() >= 0)
        return false;
    TTMTaskTreeView* view = mGrid->View();
    const QModelIndex focused = view->currentIndex();
    if (mGrid->Model()->RecordOf(focused) < 0)
        return false;
    const QModelIndex neighbour = up ? view->indexAbove(focused) : view->indexBelow(focused);
    // The row next to it must be a task too, which keeps a task from being moved across a group
    // row.
    return mGrid->Model()->RecordOf(neighbour) >= 0;
}

void TTMTaskViewController::MoveFocusedTask(bool up)
{
    if (!mGrid)
        return;
    TTMTaskTreeView* view = mGrid->View();
    const QModelIndex focused = view->currentIndex();
    const int from = mGrid->Model()->RecordOf(focused);
    // The target is the neighbour on screen, not the next record number. If records 3 and 4 are
    // filtered out, moving record 2 down calls Move(2, 5), and the task visibly changes places
    // with the one below it.
    const QModelIndex neighbour = up ? view->indexAbove(focused) : view->indexBelow(focused);
    const int to = mGrid->Model()->RecordOf(neighbour);
    if (from < 0 || to < 0)
        return;
    const QString id = mSource->RecordId(from);
    bool moved = false;
    {
        // The inner scope ends the batch before the last focus call, which needs the rows as they
        // are after the move.
        TTMUpdateBatch batch(Facade());
        moved = mTasks->Move(from, to);
        if (moved)
            mPendingFocus = id;
    }
    if (moved)
        SetFocusedTaskIndex(IndexOfId(id));
}

bool TTMTaskViewController::CanChangePriority(bool up) const
{
    ITMTask* task = FocusedTask();
    // Priorities run from 0 to 5: at 5 there is no way up, at 0 none down.
    return IsOpen() && IsTaskViewActive() && task && task->GetPriority() != (up ? 5 : 0);
}

void TTMTaskViewController::ChangePriority(bool up)
{
    if (!CanChangePriority(up))
        return;
    ITMTask* task = FocusedTask();
    const QString id = task->GetId();
    // The check above keeps this within range; without it, lowering 0 would wrap around to 255 in
    // the unsigned byte.
    task->SetPriority(static_cast<std::uint8_t>(task->GetPriority() + (up ? 1 : -1)));
    mTasks->NotifyTaskChanged(task);
    FocusTaskId(id);
    Refresh();
}

void TTMTaskViewController::ClearSorting()
{
    if (mGrid)
        mGrid->ClearSorting();
}

bool TTMTaskViewController::CanDuplicate() const
{
    return IsOpen() && IsTaskViewActive() && FocusedTask();
}

void TTMTaskViewController::DuplicateTask()
{
    ITMTask* source = FocusedTask();
    if (!CanDuplicate() || !source)
        return;
    // Adding the copy can bring the focus to it through TaskAdded. The id leads back to the source
    // afterwards, so the focus stays on the original.
    const QString id = source->GetId();
    mTasks->Duplicate(source);
    FocusTaskId(id);
}

bool TTMTaskViewController::CanCopy() const
{
    // The callback is optional, and an unset one counts as no focus. While the note editor has the
    // focus this command is off, so that copying there can mean its text.
    const bool noteFocused = NoteEditorHasFocus && NoteEditorHasFocus();
    return IsOpen() && IsTaskViewActive() && HasSelection() && !noteFocused;
}

void TTMTaskViewController::CopyTasks()
{
    if (!CanCopy())
        return;
    // The focused task is copied along even when it is not part of the selection.
    Facade()->CopyTasksToClipboard(CollectSelectedTasks(true));
}

bool TTMTaskViewController::CanPaste() const
{
    const bool noteFocused = NoteEditorHasFocus && NoteEditorHasFocus();
    return IsOpen() && IsTaskViewActive() && Facade()->ClipboardHasTasks() && !noteFocused;
}

void TTMTaskViewController::PasteTasks()
{
    ITMCategory* category = SelectedCategory ? SelectedCategory() : nullptr;
    // Tested before CanPaste, so that a missing category is explained to the user and does not
    // just leave the command without effect.
    if (!category) {
        Facade()->GetPrompt()->Information(
            QStringLiteral("In the beginning you necessary to choose category for insertion."));
        return;
    }
    if (!CanPaste())
        return;
    std::vector<ITMTask*> pasted;
    const bool whole = Facade()->PasteTasksFromClipboard(category, pasted);
    if (!pasted.empty()) {
        // The order matters: focusing reduces the selection to one row, and SelectTasks then
        // selects all pasted tasks. This also happens after a partial paste, before its error is
        // shown.
        SetFocusedTask(pasted.front());
        SelectTasks(pasted, false);
    }
    if (!whole)
        Facade()->GetPrompt()->Error(
            QStringLiteral("The tasks on the clipboard are damaged; only those before the "
                           "damage were pasted."));
}

bool TTMTaskViewController::CanSetDueDate() const
{
    return IsOpen() && IsTaskViewActive() && HasSelection();
}

void TTMTaskViewController::SetDueDate(TDateTime date)
{
    if (!CanSetDueDate())
        return;
    // Only selected tasks get the date; a focused task outside the selection keeps its own.
    mTasks->SetDueDateForTasks(CollectSelectedTasks(false), date);
}

void TTMTaskViewController::SetStatus(int status)
{
    // Statuses run from 0 to 5, the same range that the filter drop-down offers. The check also
    // makes the narrowing to one byte lossless.
    if (!IsOpen() || status < 0 || status > 5)
        return;
    mTasks->SetStatusForTasks(static_cast<std::uint8_t>(status), SelectedTaskIds());
}

void TTMTaskViewController::MoveToCategory(const QString& categoryId)
{
    if (!IsOpen() || categoryId.isEmpty())
        return;
    // Works on the selection alone, without falling back to the focused task.
    mTasks->MoveTasksToCategory(SelectedTaskIds(), categoryId);
}

void TTMTaskViewController::ToggleFocusedDone(bool save)
{
    const int index = FocusedTaskIndex();
    if (index < 0 || !IsOpen())
        return;
    // Toggling can change the records, so the task is found again by its id. If it no longer
    // exists, the focus is left as it is.
    const QString id = mTasks->Items(index)->GetId();
    mTasks->ToggleDone(index);
    const int now = IndexOfId(id);
    if (now >= 0)
        SetFocusedTaskIndex(now);
    if (save && SaveDatabase)
        SaveDatabase();
}

// Column filters

std::vector<std::pair<QString, int>> TTMTaskViewController::FillColumnFilterValues(int column) const
{
    // Each pair holds a caption and the value to hand to ApplyColumnFilter, where -1 removes the
    // condition. A column out of range or without a condition offers just this first entry.
    std::vector<std::pair<QString, int>> values{{QStringLiteral("(All)"), -1}};
    if (column < 0 || column >= int(TaskGridColumns().size()) || !Facade())
        return values;
    const int field = TaskGridColumns()[column].fieldId;
    const TColumnCondition condition = ConditionOfColumn(field);
    if (condition.kind == kKindArray) {
        // Values already chosen are left out, because picking one adds it to the condition: with 1
        // and 3 chosen, the list offers "(All)", 0, 2, 4 and 5. Without a condition the cast gives
        // null and all six are offered.
        const auto* chosen = dynamic_cast<const TTMFilterItemField_Array*>(
            Facade()->GetFilterManager()->WorkItem()->FindField(condition.name));
        for (int v = 0; v <= 5; ++v)
            if (!chosen || !chosen->HasMember(QString::number(v)))
                values.emplace_back(ChoiceText(field, v), v);
    } else if (condition.kind == kKindDate) {
        for (int period = 0; period < 12; ++period)
            values.emplace_back(TTMFilterItemField_Date::PeriodCaption(period), period);
    }
    return values;
}

void TTMTaskViewController::ApplyColumnFilter(int column, int value)
{
    if (column < 0 || column >= int(TaskGridColumns().size()) || !IsOpen())
        return;
    const int field = TaskGridColumns()[column].fieldId;
    const TColumnCondition wanted = ConditionOfColumn(field);
    TTMFilterManager* filters = Facade()->GetFilterManager();
    TTMFilterItem* active = filters->WorkItem();
    // The edits up to EndUpdate belong together. The two calls must stay paired, so nothing in
    // between may return early.
    filters->BeginUpdate();
    if (!wanted.name.isEmpty() && value < 0) {
        active->DeleteField(wanted.name); // "(All)"
    } else if (!wanted.name.isEmpty()) {
        TTMFilterItemField* condition = active->FindField(wanted.name);
        if (!condition)
            condition = active->AddField(wanted.kind, wanted.name);
        // An array condition collects values: picking 2 and then 4 keeps both. A date condition
        // holds a single period, so the next pick replaces it.
        if (auto* array = dynamic_cast<TTMFilterItemField_Array*>(condition)) {
            array->AddMember(QString::number(value), ChoiceText(field, value));
        } else if (auto* date = dynamic_cast<TTMFilterItemField_Date*>(condition)) {
            date->SetMode(TTMFilterItemField_Date::InPeriod);
            date->SetPeriod(static_cast<std::uint8_t>(value));
        }
    }
    filters->Changed();
    filters->EndUpdate();
}

// Sorting, texts and looks

int TTMTaskViewController::CategoryRank(const QString& id) const
{
    // The ranks are numbered on first use and kept until Refresh clears them, so sorting does not
    // walk the tree for each comparison. If the root holds A with children A1 and A2, then B, the
    // ranks are A 0, A1 1, A2 2 and B 3. The root and unknown ids get -1.
    if (mCategoryRanks.isEmpty() && Facade()) {
        // Tree order, depth first: the order that CompareTreeOrder gives.
        int rank = 0;
        // A std::function, because a lambda cannot call itself by name.
        std::function<void(ITMCategory*)> walk = [&](ITMCategory* category) {
            for (int i = 0; i < category->ChildCount(); ++i) {
                ITMCategory* child = category->Children(i);
                mCategoryRanks.insert(child->GetId(), rank++);
                walk(child);
            }
        };
        walk(Facade()->GetCategoryManager()->GetRoot());
    }
    return mCategoryRanks.value(id, -1);
}

TTMSortKey TTMTaskViewController::KeyOf(int record, int column, bool grouped) const
{
    ITMTask* task = mSource->Task(record);
    // A null key also stands for a missing category or an empty value, as opposed to a real 0.
    if (!task)
        return TTMSortKey::Null();
    const int field = TaskGridColumns()[column].fieldId;
    switch (field) {
    case tfPriority:
        return TTMSortKey::Number(task->GetPriority());
    case tfTimeLeft:
        return TTMSortKey::Number(task->GetTimeLeft());
    case tfCategoryId: {
        const ITMCategory* category = task->GetCategory();
        // Categories sort by their place in the tree, not by name.
        return category ? TTMSortKey::Number(CategoryRank(category->GetId())) : TTMSortKey::Null();
    }
    default:
        break;
    }
    const QVariant value = mSource->Value(record, field);
    if (value.isNull() || !value.isValid())
        return TTMSortKey::Null();
    // Grouping drops the time of day: 45000.25 and 45000.75 both become 45000 and share one group,
    // while sorting still tells them apart.
    if (IsDateColumn(field))
        return TTMSortKey::Number(grouped ? std::floor(value.toDouble()) : value.toDouble());
    if (value.typeId() == QMetaType::QString)
        return TTMSortKey::Text(value.toString());
    // Whatever else remains is compared as a number; a boolean becomes 0 or 1.
    return TTMSortKey::Number(value.toDouble());
}

QString TTMTaskViewController::TextOf(int record, int column, bool inGroupRow) const
{
    // A cell gets the bare text, a group row the column's caption and a colon in front of it. The
    // cases that return early have to add the caption themselves.
    const TTMTaskColumn& info = TaskGridColumns()[column];
    const QVariant value = mSource->Value(record, info.fieldId);
    const QString caption = QString::fromLatin1(info.caption) + QStringLiteral(": ");
    const bool null = value.isNull() || !value.isValid();
    QString text;
    switch (info.kind) {
    case TTMColumnKind::DateTime:
    case TTMColumnKind::Label:
        // A group covers a whole day, as KeyOf forms it, so its row names only the date; the cell
        // adds the time.
        if (inGroupRow)
            return caption + (null ? QString() : TTextFormat::ShortDate(value.toDouble()));
        return null ? QString() : ShortDateTime(value.toDouble());
    case TTMColumnKind::Date:
        text = null ? QString() : TTextFormat::ShortDate(value.toDouble());
        break;
    case TTMColumnKind::Hours:
        text = TaskGridDurationText(info.fieldId, value.toDouble());
        break;
    case TTMColumnKind::Duration:
        text = null ? QString() : FormatDuration(dmDefault, value.toDouble());
        break;
    case TTMColumnKind::Priority:
        text = PriorityText(value.toInt());
        break;
    case TTMColumnKind::Status:
        text = StatusText(value.toInt());
        break;
    case TTMColumnKind::Category: {
        ITMTask* task = mSource->Task(record);
        const ITMCategory* category = task ? task->GetCategory() : nullptr;
        // The group row shows the whole path, which tells apart categories of the same name in
        // different branches.
        if (!category)
            text.clear();
        else
            text = inGroupRow ? category->GetDisplayPath() : category->GetName();
        break;
    }
    case TTMColumnKind::Check:
        // The cell stays empty because the check box is painted there; a group row has no box and
        // needs the word.
        text = inGroupRow ? (value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No"))
                          : QString();
        break;
    case TTMColumnKind::StateImages:
        if (inGroupRow && mSource->Task(record))
            text = mSource->Task(record)->GetIndicatorsStr();
        break;
    case TTMColumnKind::Progress:
        // Only %1 is replaced and the last percent sign stays: 40 gives "40%".
        text = QStringLiteral("%1%").arg(value.toInt());
        break;
    case TTMColumnKind::Memo:
        // Folds line breaks and runs of blanks into single spaces, so that a note fits on one
        // line.
        text = value.toString().simplified();
        break;
    default:
        text = null ? QString() : value.toString();
        break;
    }
    return inGroupRow ? caption + text : text;
}

QVariant TTMTaskViewController::RoleOf(int record, int column, int role) const
{
    const TTMTaskColumn& info = TaskGridColumns()[column];
    ITMTask* task = mSource->Task(record);
    // An invalid variant, here and below, leaves the look to the view's defaults.
    if (!task)
        return {};
    switch (role) {
    case Qt::DecorationRole:
        if (info.kind == TTMColumnKind::Priority)
            return TTMIcons::Priority(task->GetPriority());
        if (info.kind == TTMColumnKind::Status)
            return TTMIcons::Status(task->GetStatus());
        if (info.kind == TTMColumnKind::Category && task->GetCategory())
            return TTMIcons::Category(task->GetCategory()->GetImageIndex());
        return {};
    case Qt::ForegroundRole:
        // Red marks overdue tasks only: there must be a due date, the task must not be done, and
        // the time left must be below zero.
        if ((info.fieldId == tfTimeLeft || info.fieldId == tfDaysLeft) && task->GetIsDueDate() &&
            !task->GetDone() && task->GetTimeLeft() < 0)
            return QColor(0xc8, 0x1e, 0x1e);
        if (info.kind == TTMColumnKind::Hyperlink)
            return QColor(0x1e, 0x5a, 0xb4);
        return {};
    case Qt::FontRole: {
        const bool struck = mCrossOutDone && task->GetDone();
        const bool link = info.kind == TTMColumnKind::Hyperlink;
        if (!struck && !link)
            return {};
        // Only strike-out and underline are set, so the delegate takes family and size from the
        // view's font. A finished task's link gets both.
        QFont font;
        font.setStrikeOut(struck);
        font.setUnderline(link);
        return font;
    }
    case Qt::TextAlignmentRole:
        switch (info.kind) {
        case TTMColumnKind::Text:
        case TTMColumnKind::Memo:
        case TTMColumnKind::Hyperlink:
        case TTMColumnKind::Priority:
        case TTMColumnKind::Status:
        case TTMColumnKind::Category:
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case TTMColumnKind::Integer:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // Dates, durations, images, progress and check boxes are centred.
        default:
            return QVariant(Qt::AlignCenter);
        }
    case Qt::ToolTipRole:
        if (info.kind == TTMColumnKind::Hyperlink)
            return task->GetURL();
        if (info.kind == TTMColumnKind::StateImages)
            return task->GetIndicatorsStr();
        return {};
    default:
        return {};
    }
}

void TTMTaskViewController::SetCrossOutDone(bool on)
{
    if (on == mCrossOutDone)
        return;
    mCrossOutDone = on;
    // Neither rows nor order depend on this setting, so a repaint is enough and a reload is not
    // needed.
    if (mGrid)
        mGrid->View()->viewport()->update();
}
