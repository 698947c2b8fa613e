#pragma once

#include "kernel/kernel.h"
#include "presentation/base_ctrl.h"
#include "presentation/command_registry.h"

#include <QHash>
#include <QPointer>
#include <QStyle>
#include <QTreeWidget>
#include <functional>
#include <span>
#include <vector>

class QToolBar;

namespace quill {

class Category;
class CategoryManager;
class TaskManager;
class FilterItemField_Array;
class TaskViewController;
class CategoryEditController;
class CategoryTreeController;

// The tree list of categories: hands drags and key strokes to its
// controller, which decides what moves.
class CategoryTree final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CategoryTree(QWidget* parent = nullptr);
    ~CategoryTree() override;
    void SetController(CategoryTreeController* controller) { mController = controller; }
    // The picker's look: the name alone, without headers or counts.
    void UsePickerLook();
    // The name takes the room it needs first; the counts share the rest.
    // Runs by itself as the tree's width or contents change.
    void FitColumns();

Q_SIGNALS:
    void keyPressed(QKeyEvent* event, bool& handled);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScheduleFit();

    CategoryTreeController* mController = nullptr;
    bool mFitPending = false;
};

// Shows the category hierarchy with open and total task counts, carries out
// the category commands and sets the category condition of the active
// filter.
class CategoryTreeController final : public BaseCtrl,
                                     private TaskEventListener,
                                     private CategoryEventListener
{
    Q_OBJECT

public:
    enum Column
    {
        CategoryTreeColumn_Name = 0,
        CategoryTreeColumn_Follow = 1,
        CategoryTreeColumn_UnDoneCount = 2,
        CategoryTreeColumn_ItemCount = 3
    };
    // Commands of the main tree, bound to the data module's actions.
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
        QStyle::StandardPixmap icon;
        int group;   // toolbars put a separator between groups
        bool dialog; // it asks in a window of its own
    };
    static std::span<const CommandRow> CommandRows();
    // Adds the tree's commands to `registry` and returns the rows' actions
    // in the rows' order, with the icons of `styled`'s style. The picker's
    // keys when `pickerKeys` is set; otherwise, for the main window, also
    // the filter commands (by category, by parent only, all categories).
    std::vector<QAction*> AddCommands(CommandRegistry& registry, const QWidget* styled,
                                      bool pickerKeys);
    // Whether a command may run now, and running it.
    bool CanRun(int id) const;
    void Run(int id);
    // The actions of the commands `ids` on a toolbar, in the rows' order,
    // a separator between groups; all of them when `ids` is empty.
    static void FillToolbar(QToolBar* toolbar, const std::vector<QAction*>& actions,
                            const std::vector<int>& ids = {});
    static constexpr int IdRole = Qt::UserRole + 1;
    // The key under which the picker keeps its expanded nodes.
    static constexpr int kPickerExpansionKey = 1;

    explicit CategoryTreeController(QObject* owner = nullptr);
    ~CategoryTreeController() override;

    void SetCategoryManager(CategoryManager* categories, TaskManager* tasks);
    void SetTree(CategoryTree* tree);
    CategoryTree* Tree() const { return mTree; }
    void SetTaskView(TaskViewController* view) { mTaskView = view; }

    Category* SelectedCategory() const;
    // The first category, in tree order, of the active filter's category
    // condition; empty without one.
    QString FirstFilteredCategoryId() const;
    void SelectCategory(Category* category);
    QTreeWidgetItem* NodeOf(const QString& id) const;

    void Rebuild();
    void UpdateCounts();
    void FilterByCategory(Category* category, bool withDescendants);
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

    // Read when a category is chosen; Ctrl adds to or removes from the choice.
    std::function<Qt::KeyboardModifiers()> Modifiers;

    // The picker's tree: its own expanded nodes, no counts, and choosing a
    // category picks it (`categoryChosen`) instead of filtering. Its
    // commands work only while the picker is open. Set before the tree.
    void SetPopupMode(bool on) { mPopupMode = on; }
    bool PopupMode() const { return mPopupMode; }
    void SetPopupOpen(bool open) { mPopupOpen = open; }
    // Enter, a double-click: filters the main tree, picks in the picker.
    void ChooseSelected();

    void BeforeSave(QIODevice*) override;
    void AfterLoad(QIODevice*, bool) override { Rebuild(); }
    void BeginUpdate() override;
    void EndUpdate() override;

    // Drag and drop from the tree widget.
    bool CanDrop(const QMimeData* mime, QTreeWidgetItem* target, bool fromThisTree) const;
    void Drop(const QMimeData* mime, QTreeWidgetItem* target, bool fromThisTree);

Q_SIGNALS:
    // The picker's choice.
    void categoryChosen(const QString& id);

private:
    // The main tree acts only on an open database, the picker while open.
    bool CommandsAllowed() const
    {
        return mPopupMode ? mPopupOpen : !GetKernel() || GetKernel()->IsOpen();
    }

    void TaskAdded(Task*, int) override { MarkCountsStale(); }
    void TaskDeleted(int) override { MarkCountsStale(); }
    void TaskDeleting(Task*, int) override {}
    void TaskChanged(Task*, int) override { MarkCountsStale(); }
    void TaskMoved(int, int) override {}
    void TasksCleared() override { MarkCountsStale(); }
    void CategoryAdded(Category* category, int index) override;
    void CategoryDeleted(int) override {}
    void CategoryDeleting(Category* category, int index) override;
    void CategoryChanged(Category* category, int index) override;
    void CategoryMoved(Category* parent, int fromIndex, int toIndex) override;
    void CategoriesSorted(Category* parent) override;
    void CategoriesReparented(const QStringList& ids) override;
    void CategoryOutdented(Category* category) override;

    void ShowFilteredCategories();
    void FillNode(QTreeWidgetItem* node, Category* category) const;
    void FillCounts(QTreeWidgetItem* node, Category* category) const;
    void SetNodeImage(QTreeWidgetItem* node) const;
    void OrderChildren(QTreeWidgetItem* parent);
    void RenumberChildren(Category* parent);
    FilterItemField_Array* CategoryCondition() const;
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, Category* category);
    QTreeWidgetItem* ParentNodeOf(const Category* category) const;
    void MarkCountsStale();
    void BeginTreeUpdate();
    void EndTreeUpdate();
    bool HasTree() const { return mTree && mCategories; }

    CategoryManager* mCategories = nullptr;
    CategoryEditController* mEditor = nullptr;
    TaskManager* mTasks = nullptr;
    QPointer<CategoryTree> mTree; // the window owns it
    TaskViewController* mTaskView = nullptr;
    QHash<QString, QTreeWidgetItem*> mNodes;
    int mTreeLocks = 0;
    bool mCountsStale = false;
    bool mPopupMode = false;
    bool mPopupOpen = false;
};

} // namespace quill
