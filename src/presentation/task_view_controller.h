#pragma once

#include "base/date_time.h"
#include "presentation/base_ctrl.h"
#include "presentation/command_registry.h"
#include "presentation/task_grid_model.h"

#include <QItemSelection>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <vector>

class QItemSelectionModel;

namespace quill {

class Category;
class CategoryTreeController;
class Task;
class TaskEditController;
class TaskManager;
class TaskDataSource;

// The task view without its widget: the grid's rows (the task table and the
// grid model over it) with the focus and the selection (a selection model
// over the rows), kept where the user expects them across bulk changes and
// every rebuild of the rows; the filter the rows show, column filter picks
// turned into filter conditions, and the task commands. The grid widget is
// one view of it; the rules here are tested without one.
class TaskViewController final : public BaseCtrl,
                                 private TaskEventListener,
                                 private CategoryEventListener
{
    Q_OBJECT

public:
    enum Command
    {
        cmdDuplicateTask = 1001,
        cmdCopyTasks = 1002,
        cmdPasteTasks = 1003
    };

    TaskViewController(Kernel* kernel, QObject* owner = nullptr);
    ~TaskViewController() override;

    TaskDataSource* GetTaskDataSource() const { return mSource; }
    TaskGridModel* Model() const { return mModel; }
    QItemSelectionModel* Selection() const { return mSelection; }
    TaskManager* Tasks() const { return mTasks; }

    // The chosen category (where pasted and quickly added tasks go), and
    // the task dialog ("Create Task", "Edit Task"); neither is owned.
    void SetCategoryTree(CategoryTreeController* tree) { mCategoryTree = tree; }
    void SetTaskEditor(TaskEditController* editor) { mEditor = editor; }
    // While the note editor has the keyboard, copy and paste are its own.
    void SetNoteEditorFocused(bool focused) { mNoteEditorFocused = focused; }

    // Focus and selection, by task and by record (a task's place in the
    // task list).
    Task* FocusedTask() const;
    void SetFocusedTask(Task* task);
    int FocusedTaskIndex() const;
    void SetFocusedTaskIndex(int index);
    // The focused row alone becomes the selection; its groups open and the
    // views bring it into sight.
    void FocusRecord(int record);
    // Adds the records to the selection, in one step.
    void SelectRecords(const std::vector<int>& records);
    void ClearSelection();
    std::vector<int> SelectedRecords() const; // in selection order
    bool HasSelection() const;
    std::vector<Task*> CollectSelectedTasks(bool includeFocused) const;
    QStringList SelectedTaskIds() const;
    void SelectTasks(const std::vector<Task*>& tasks, bool keepSelection);
    bool IsTaskVisible(Task* task) const;
    // While a batch runs the rows stand still: views hold their repaints.
    bool Locked() const { return mLocks > 0; }
    void Refresh();

    // Grouping and sorting; focus and selection stay with their tasks.
    void GroupBy(int column, int position = -1);
    void Ungroup(int column);
    void SortBy(int column, Qt::SortOrder order);  // by this column alone; -1 clears
    void AddSort(int column, Qt::SortOrder order); // after the sorted columns
    void SetSorts(const std::vector<TaskGridModel::SortSpec>& sorts);
    void ClearSorting() { SortBy(-1, Qt::AscendingOrder); }
    void SetSummaryKind(int column, int kind);

    // Commands and their enabling rules.
    bool CanDeleteTasks() const;
    void DeleteTasks();
    bool CanMoveUp() const { return CanMove(true); }
    bool CanMoveDown() const { return CanMove(false); }
    void MoveFocusedTask(bool up);
    bool CanChangePriority(bool up) const;
    void ChangePriority(bool up);
    // Duplicate, copy and paste, under the window's keys.
    void AddCommands(CommandRegistry& registry);
    bool CanDuplicate() const;
    void DuplicateTask();
    bool CanCopy() const;
    void CopyTasks();
    bool CanPaste() const;
    void PasteTasks();
    // "Paste New Task(s)": a task for each line of the clipboard's text, in
    // the chosen category.
    bool CanPasteNewTasks() const;
    void PasteNewTasks();
    // Every task of the open database, shown or not; 0 without one.
    int TaskCount() const;
    bool CanSetDueDate() const;
    void SetDueDate(DateTime date);
    void SetStatus(int status);
    void MoveToCategory(const QString& categoryId);
    void ToggleFocusedDone(bool save);
    // "Create Task" and "Edit Task", through the task dialog; the new task
    // takes the focus.
    bool CanCreateTask() const;
    void NewTask();
    bool CanEditTask() const { return CanCreateTask() && FocusedTask(); }
    void EditFocusedTask();
    // Renames the task with that identifier (F2 in the grid); false when it
    // is gone or the name is empty.
    bool RenameTask(const QUuid& id, const QString& name);
    // The focused task's link, as a click on its cell opens it.
    void OpenFocusedLink();

    // Whether the current filter holds conditions of its own (beside the
    // category choice), and "Clear Filter": removes them.
    bool HasFilterConditions() const;
    void ClearFilter();
    // Grid columns whose filter condition is set.
    std::vector<int> ActiveFilterColumns() const;

    // Column filter drop-downs: (caption, value) pairs; "(All)" is -1.
    std::vector<std::pair<QString, int>> FillColumnFilterValues(int column) const;
    void ApplyColumnFilter(int column, int value);

    void SetCrossOutDone(bool on);
    bool CrossOutDone() const;

    void BeginUpdate() override;
    void EndUpdate() override;
    void AfterLoad(QIODevice*, bool) override;

Q_SIGNALS:
    void focusedTaskChanged(Task* task);
    // A command moved the focus: views bring the row into sight.
    void focusMoved(const QModelIndex& index);
    // A batch began or ended: views hold their repaints meanwhile.
    void lockChanged(bool locked);
    // A change to be saved at once (a "Done" click, a paste).
    void saveRequested();
    // A task's link to open (a file or an address).
    void linkActivated(const QString& link);
    // Sorting or grouping changed (what a column layout keeps).
    void arrangementChanged();

private:
    class ItemListener;

    void TaskAdded(Task* item, int index) override;
    void TaskDeleted(int index) override;
    void TaskDeleting(Task* item, int index) override;
    void TaskChanged(Task* item, int index) override;
    void TaskMoved(int fromIndex, int toIndex) override;
    void TasksCleared() override {}
    void CategoryAdded(Category*, int) override {}
    void CategoryDeleted(int) override {}
    void CategoryDeleting(Category*, int) override {}
    void CategoryChanged(Category*, int) override { Refresh(); }
    void CategoryMoved(Category*, int, int) override { Refresh(); }
    void CategoriesSorted(Category*) override { Refresh(); }
    void CategoriesReparented(const QStringList&) override { Refresh(); }
    void CategoryOutdented(Category*) override { Refresh(); }

    bool CanMove(bool up) const;
    bool IsOpen() const;
    int IndexOfId(const QString& id) const;
    // Focuses `id` now, or when the bulk update ends.
    void FocusTaskId(const QString& id);
    QString FindFallbackFocus() const;
    // Focus and selection by task identifier, taken before the rows go and
    // given back to the new rows.
    void SaveState();
    void RestoreState();
    // One range per run of neighbouring rows: selections with a range per
    // row make every later selection query slow.
    QItemSelection SelectionOf(std::vector<int> records) const;

    TaskDataSource* mSource;
    TaskGridModel* mModel;
    QItemSelectionModel* mSelection;
    TaskManager* mTasks;
    CategoryTreeController* mCategoryTree = nullptr;
    TaskEditController* mEditor = nullptr;
    std::unique_ptr<ItemListener> mResourceListener;
    std::unique_ptr<ItemListener> mAssignmentListener;
    struct SavedState
    {
        QString focus;
        QStringList selection;
        bool valid = false;
    };
    SavedState mSaved;
    int mLocks = 0;
    QSet<QString> mRestoreList;
    QString mPendingFocus;
    QString mFallbackFocus;
    bool mDirty = false;
    int mDeletedPosition = -1;
    bool mFocusDeleted = false;
    bool mNoteEditorFocused = false;
};

} // namespace quill
