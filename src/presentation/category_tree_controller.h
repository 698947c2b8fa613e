#pragma once

#include "presentation/base_ctrl.h"
#include "presentation/category_tree_model.h"
#include "presentation/command_registry.h"

#include <QString>
#include <span>
#include <vector>

class QItemSelectionModel;
class QMimeData;

namespace quill {

class Category;
class CategoryEditController;
class CategoryManager;
class FilterItemField_Array;
class TaskManager;
class TaskViewController;

// The category tree without its widget: the tree model with the chosen
// category (a selection model over it), the category commands, and the
// category condition of the active filter that choosing a category sets.
// The main window's tree and the task dialog's picker each have one.
class CategoryTreeController final : public BaseCtrl,
                                     private TaskEventListener,
                                     private CategoryEventListener
{
    Q_OBJECT

public:
    enum Column
    {
        CategoryTreeColumn_Name = CategoryTreeModel::NameColumn,
        CategoryTreeColumn_Follow = CategoryTreeModel::FollowColumn,
        CategoryTreeColumn_UnDoneCount = CategoryTreeModel::UnDoneColumn,
        CategoryTreeColumn_ItemCount = CategoryTreeModel::TotalColumn
    };
    // Commands of the main tree, bound to the window's actions.
    enum Command
    {
        cmdFilterByParentOnly = 2001,
        cmdDeleteCategory = 2101,
        cmdMoveUp,
        cmdMoveDown,
        cmdIndent,
        cmdOutdent,
        cmdSort,
        cmdExpandAll,
        cmdCollapseAll,
        cmdSetFilterByCategory,
        cmdShowAllCategories,
        cmdAddCategory,
        cmdAddSubCategory,
        cmdEditCategory
    };
    // A command of the tree as its hosts show it: the main window builds its
    // category commands from these rows, the task dialog's picker its
    // toolbar and keys, so that both trees offer the same commands.
    struct CommandRow
    {
        int id;
        const char* name; // the action's object name
        const char* caption;
        const char* pickerKeys; // the key in the picker, portable text
        int group;              // toolbars put a separator between groups
        bool dialog;            // it asks in a window of its own
    };
    static std::span<const CommandRow> CommandRows();
    // Adds the tree's commands to `registry` and returns the rows' actions
    // in the rows' order. The picker's keys when `pickerKeys` is set;
    // otherwise, for the main window, also the filter commands (by category,
    // by parent only, all categories).
    std::vector<QAction*> AddCommands(CommandRegistry& registry, bool pickerKeys);
    // Whether a command may run now, and running it.
    bool CanRun(int id) const;
    void Run(int id);
    // The key under which the picker keeps its expanded nodes.
    static constexpr int kPickerExpansionKey = 1;

    explicit CategoryTreeController(QObject* owner = nullptr);
    ~CategoryTreeController() override;

    // The picker's tree: its own expanded nodes, no counts, and choosing a
    // category picks it (`categoryChosen`) instead of filtering. Its
    // commands work only while the picker is open. Set before the manager.
    void SetPopupMode(bool on);
    bool PopupMode() const { return mPopupMode; }
    void SetPopupOpen(bool open) { mPopupOpen = open; }

    void SetCategoryManager(CategoryManager* categories, TaskManager* tasks);
    CategoryManager* Categories() const { return mCategories; }
    CategoryTreeModel* Model() const { return mModel; }
    QItemSelectionModel* Selection() const { return mSelection; }
    // Tasks dragged onto a category are the selected ones of this view.
    void SetTaskView(TaskViewController* view) { mTaskView = view; }

    Category* SelectedCategory() const;
    // The first category, in tree order, of the active filter's category
    // condition; empty without one.
    QString FirstFilteredCategoryId() const;
    // The chosen category alone is selected, its parents open and views
    // bring it into sight.
    void SelectCategory(Category* category);
    // The name of the category with that identifier, or empty; the first
    // top-level category's identifier.
    QString CategoryName(const QString& id) const;
    QString FirstCategoryId() const;
    // Every category, in the order of their identifiers (what "Change
    // Category" offers).
    struct Choice
    {
        QString id;
        QString name;
        int imageIndex = -1;
    };
    std::vector<Choice> CategoryChoices() const;

    void Rebuild();
    void UpdateCounts();
    // The category (with its sub-categories) as the filter's category
    // choice, instead of the choice or, with `addToChoice` (Ctrl held),
    // added to it; a chosen category leaves the choice instead.
    void FilterByCategory(Category* category, bool withDescendants, bool addToChoice = false);
    bool IsInCategoryFilter(const Category* category) const;

    // Enabling rules and commands.
    // "New Category", "Add Sub Category", "Edit Category", through the
    // category dialog.
    void SetEditController(CategoryEditController* editor) { mEditor = editor; }
    bool CanAddCategory() const;
    void AddCategory();
    // Not under a category at the deepest level the tree may have.
    bool CanAddSubCategory() const;
    void AddSubCategory();
    bool CanEditCategory() const { return mEditor && SelectedCategory() != nullptr; }
    void EditCategory();
    bool CanDelete() const { return SelectedCategory() != nullptr; }
    void DeleteSelectedCategory();
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    void MoveSelected(bool up);
    bool CanIndent() const;
    void IndentSelected();
    bool CanOutdent() const;
    void OutdentSelected();
    bool CanSort() const;
    void SortSelected();
    void ExpandAll();
    void CollapseAll();
    bool CanFilterByParentOnly() const;
    bool CanShowAllCategories() const;
    void ShowAllCategories();
    // Caption of "Set Filter By Category" for the selected category.
    QString FilterCaption() const;

    // Enter, a double-click: filters the main tree (`modifiers` with Ctrl
    // adds to the choice), picks in the picker.
    void ChooseSelected(Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Alt and a click on a category: filters by it.
    void CategoryClicked(const QModelIndex& index, Qt::KeyboardModifiers modifiers);

    void AfterLoad(QIODevice*, bool) override { Rebuild(); }
    void BeginUpdate() override;
    void EndUpdate() override;

    // Drag and drop onto the row `target`.
    bool CanDrop(const QMimeData* mime, const QModelIndex& target, bool fromThisTree) const;
    void Drop(const QMimeData* mime, const QModelIndex& target, bool fromThisTree);

Q_SIGNALS:
    // The picker's choice.
    void categoryChosen(const QString& id);
    // A command chose a category: views bring it into sight.
    void categoryShown(const QModelIndex& index);
    // A batch began or ended: views hold their repaints meanwhile.
    void lockChanged(bool locked);

protected:
    void KernelChanged() override;

private:
    // The main tree acts only on an open database, the picker while open.
    bool CommandsAllowed() const;

    void TaskAdded(Task*, int) override { MarkCountsStale(); }
    void TaskDeleted(int) override { MarkCountsStale(); }
    void TaskDeleting(Task*, int) override {}
    void TaskChanged(Task*, int) override { MarkCountsStale(); }
    void TaskMoved(int, int) override {}
    void TasksCleared() override { MarkCountsStale(); }
    void CategoryAdded(Category*, int) override { ShapeChanged(); }
    void CategoryDeleted(int) override;
    void CategoryDeleting(Category* category, int index) override;
    void CategoryChanged(Category* category, int index) override;
    void CategoryMoved(Category*, int, int) override { ShapeChanged(); }
    void CategoriesSorted(Category*) override { ShapeChanged(); }
    void CategoriesReparented(const QStringList&) override;
    void CategoryOutdented(Category*) override { ShapeChanged(); }

    void ShowFilteredCategories();
    FilterItemField_Array* CategoryCondition() const;
    void MarkCountsStale();
    // The tree's shape changed: its rows are rebuilt now, or when the batch ends.
    void ShapeChanged();
    // The rows rebuilt with the counts taken again.
    void RebuildCounted();
    void RememberCurrent();
    void RestoreCurrent();

    CategoryTreeModel* mModel;
    QItemSelectionModel* mSelection;
    CategoryManager* mCategories = nullptr;
    CategoryEditController* mEditor = nullptr;
    TaskManager* mTasks = nullptr;
    TaskViewController* mTaskView = nullptr;
    // The chosen category across a rebuild, and where the choice goes when
    // it is deleted: the sibling below, else above, else its parent.
    QString mKeptCurrent;
    QString mCurrentFallback;
    bool mShapeChanged = false;
    int mDeleting = 0; // deletions under way, nested for sub-categories
    bool mCountsStale = false;
    bool mPopupMode = false;
    bool mPopupOpen = false;
};

} // namespace quill
