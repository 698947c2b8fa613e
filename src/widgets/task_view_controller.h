#pragma once

#include "base/date_time.h"
#include "presentation/base_ctrl.h"
#include "presentation/command_registry.h"
#include "presentation/task_grid_model.h"
#include "widgets/task_grid.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

namespace quill {

class Category;
class Task;
class TaskManager;
class TaskDataSource;

// Binds the task grid to the task manager: keeps the rows in step with the
// model, focus and selection where the user expects them across bulk
// changes, shows what the active filter accepts, turns column filter picks
// into filter conditions and carries out the task commands.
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

    TaskViewController(Kernel* facade, QObject* owner = nullptr);
    ~TaskViewController() override;

    TaskDataSource* GetTaskDataSource() const { return mSource; }
    TaskManager* Tasks() const { return mTasks; }
    TaskGrid* Grid() const { return mGrid; }
    // Binds the grid: its rows come from the data source through the record
    // filter and the sort keys of this controller.
    void SetGrid(TaskGrid* grid);

    Task* FocusedTask() const;
    void SetFocusedTask(Task* task);
    int FocusedTaskIndex() const;
    void SetFocusedTaskIndex(int index);
    bool IsTaskViewActive() const;
    bool HasSelection() const;
    std::vector<Task*> CollectSelectedTasks(bool includeFocused) const;
    QStringList SelectedTaskIds() const;
    void SelectTasks(const std::vector<Task*>& tasks, bool keepSelection);
    bool IsTaskVisible(Task* task) const;
    void AddFocusListener(std::function<void(Task*)> listener);
    void Refresh();

    // Commands and their enabling rules.
    bool CanDeleteTasks() const;
    void DeleteTasks();
    bool CanMoveUp() const { return CanMove(true); }
    bool CanMoveDown() const { return CanMove(false); }
    void MoveFocusedTask(bool up);
    bool CanChangePriority(bool up) const;
    void ChangePriority(bool up);
    void ClearSorting();
    // Duplicate, copy and paste, under the window's keys.
    void AddCommands(CommandRegistry& registry);
    bool CanDuplicate() const;
    void DuplicateTask();
    bool CanCopy() const;
    void CopyTasks();
    bool CanPaste() const;
    void PasteTasks();
    bool CanSetDueDate() const;
    void SetDueDate(DateTime date);
    void SetStatus(int status);
    void MoveToCategory(const QString& categoryId);
    void ToggleFocusedDone(bool save);
    // "Create Task" and "Edit Task" (the new-task dialog without a focused task).
    bool CanCreateTask() const;
    void NewTask();
    bool CanEditTask() const { return OpenEditTask && CanCreateTask() && FocusedTask(); }
    void EditFocusedTask();
    // F2: an editor over the focused task's name in the grid.
    void RenameFocusedTask();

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

    // Seams to the other parts of the window.
    std::function<Category*()> SelectedCategory;
    std::function<bool()> NoteEditorHasFocus;
    std::function<void()> SaveDatabase;
    std::function<void(const QString&)> OpenLink;
    // The task dialog, through the edit controller.
    std::function<void()> OpenNewTask;
    std::function<void(Task*)> OpenEditTask;

    void BeginUpdate() override;
    void EndUpdate() override;
    void AfterLoad(QIODevice*, bool) override;

protected:
private:
    class ItemListener;

    void TaskAdded(Task* item, int index) override;
    void TaskDeleted(int index) override;
    void TaskDeleting(Task* item, int index) override;
    void TaskChanged(Task* item, int index) override;
    void TaskMoved(int fromIndex, int toIndex) override;
    void TasksCleared() override;
    void CategoryAdded(Category*, int) override {}
    void CategoryDeleted(int) override {}
    void CategoryDeleting(Category*, int) override {}
    void CategoryChanged(Category*, int) override { Refresh(); }
    void CategoryMoved(Category*, int, int) override { Refresh(); }
    void CategoriesSorted(Category*) override { Refresh(); }
    void CategoriesReparented(const QStringList&) override { Refresh(); }
    void CategoryOutdented(Category*) override { Refresh(); }

    void HookView();
    void NotifyFocusListeners();
    bool CanMove(bool up) const;
    bool IsOpen() const;
    int IndexOfId(const QString& id) const;
    // Focuses `id` now, or when the bulk update ends.
    void FocusTaskId(const QString& id);
    QString FindFallbackFocus() const;

    TaskDataSource* mSource;
    TaskManager* mTasks;
    QPointer<TaskGrid> mGrid; // the window owns it
    std::unique_ptr<ItemListener> mResourceListener;
    std::unique_ptr<ItemListener> mAssignmentListener;
    std::vector<std::function<void(Task*)>> mFocusListeners;
    QSet<QString> mRestoreList;
    QString mPendingFocus;
    QString mFallbackFocus;
    bool mDirty = false;
    int mDeletedPosition = -1;
    bool mFocusDeleted = false;
    bool mDoneArmed = false;
    bool mPressOnRow = false;
};

} // namespace quill
