/*
 * Ties a tree widget of categories to the category and task managers. The widget reaches the
 * controller through a plain pointer set with SetController, and the controller reaches the widget
 * through a guarded one that turns null when the window destroys it. The controller also listens
 * to both managers: a task that is added, changed or deleted only marks the counts stale, while
 * changes to the categories themselves go to handlers of their own. A load rebuilds the tree as a
 * whole.
 */
#pragma once

#include "engine/kernel.h"
#include "views/base_ctrl.h"

#include <QHash>
#include <QPointer>
#include <QTreeWidget>
#include <functional>

class ITMCategory;
class ITMCategoryManager;
class ITMTaskManager;
class TTMFilterItemField_Array;
class TTMTaskViewController;
class TTMCategoryTreeController;

// The tree list of categories: hands drags and key strokes to its
// controller, which decides what moves.
class TTMCategoryTree final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TTMCategoryTree(QWidget* parent = nullptr);
    void SetController(TTMCategoryTreeController* controller) { mController = controller; }

Q_SIGNALS:
    // The slot answers through the reference, so it must be connected directly: a queued slot
    // would run only after the sender has already read handled.
    void keyPressed(QKeyEvent* event, bool& handled);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Null until SetController runs. It does not clear itself when the controller is destroyed.
    TTMCategoryTreeController* mController = nullptr;
};

// Shows the category hierarchy with open and total task counts, carries out
// the category commands and sets the category condition of the active
// filter.
class TTMCategoryTreeController final : public TTMBaseCtrl,
                                        private ITaskEventListener,
                                        private ICategoryEventListener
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
        cmdFilterByParentOnly = 101,
        // The numbering restarts at 201 and then counts on: cmdMoveUp is 202 and
        // cmdShowAllCategories 210. An entry inserted in the middle shifts each one after it, so
        // actions bound by number would have to follow.
        cmdDeleteCategory = 201,
        cmdMoveUp,
        cmdMoveDown,
        cmdIndent,
        cmdOutdent,
        cmdSort,
        cmdExpandAll,
        cmdCollapseAll,
        cmdSetFilterByCategory,
        cmdShowAllCategories
    };
    // One above Qt::UserRole, the start of the range that Qt leaves to applications, so it can't
    // clash with the texts and icons of an item.
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit TTMCategoryTreeController(QObject* owner = nullptr);
    ~TTMCategoryTreeController() override;

    void SetCategoryManager(ITMCategoryManager* categories, ITMTaskManager* tasks);
    void SetTree(TTMCategoryTree* tree);
    // Null before SetTree and again once the window has destroyed the widget.
    TTMCategoryTree* Tree() const { return mTree; }
    void SetTaskView(TTMTaskViewController* view) { mTaskView = view; }

    ITMCategory* SelectedCategory() const;
    void SelectCategory(ITMCategory* category);
    QTreeWidgetItem* NodeOf(const QString& id) const;

    void Rebuild();
    void UpdateCounts();
    void FilterByCategory(ITMCategory* category, bool withDescendants);
    bool IsInCategoryFilter(const ITMCategory* category) const;

    // Enabling rules and commands.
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

    void BeforeSave(QIODevice*) override;
    void AfterLoad(QIODevice*, bool) override { Rebuild(); }
    void BeginUpdate() override;
    void EndUpdate() override;

    // Drag and drop from the tree widget.
    bool CanDrop(const QMimeData* mime, QTreeWidgetItem* target, bool fromThisTree) const;
    void Drop(const QMimeData* mime, QTreeWidgetItem* target, bool fromThisTree);

protected:
    // The main tree acts only on an open database.
    void CanExecuteActions(bool& allowed) override { allowed = !Facade() || Facade()->IsOpen(); }

private:
    // Of the task events, TaskDeleting and TaskMoved do nothing: a task on its way out is followed
    // by TaskDeleted, and a move changes the order, not the number of tasks.
    void TaskAdded(ITMTask*, int) override { MarkCountsStale(); }
    void TaskDeleted(int) override { MarkCountsStale(); }
    void TaskDeleting(ITMTask*, int) override {}
    void TaskChanged(ITMTask*, int) override { MarkCountsStale(); }
    void TaskMoved(int, int) override {}
    void TasksCleared() override { MarkCountsStale(); }
    void CategoryAdded(ITMCategory* category, int index) override;
    // Brings only an index. Work that needs the category itself belongs in CategoryDeleting, which
    // still receives the object.
    void CategoryDeleted(int) override {}
    void CategoryDeleting(ITMCategory* category, int index) override;
    void CategoryChanged(ITMCategory* category, int index) override;
    void CategoryMoved(ITMCategory* parent, int fromIndex, int toIndex) override;
    void CategoriesSorted(ITMCategory* parent) override;
    void CategoriesReparented(const QStringList& ids) override;
    void CategoryOutdented(ITMCategory* category) override;

    void RegisterCommands();
    void ShowFilteredCategories();
    void FillNode(QTreeWidgetItem* node, ITMCategory* category) const;
    void FillCounts(QTreeWidgetItem* node, ITMCategory* category) const;
    void SetNodeImage(QTreeWidgetItem* node) const;
    void OrderChildren(QTreeWidgetItem* parent);
    void RenumberChildren(ITMCategory* parent);
    TTMFilterItemField_Array* CategoryCondition() const;
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, ITMCategory* category);
    QTreeWidgetItem* ParentNodeOf(const ITMCategory* category) const;
    void MarkCountsStale();
    void BeginTreeUpdate();
    void EndTreeUpdate();
    // The guard for code that touches nodes: it needs both the widget and the manager, and turns
    // false by itself when the widget goes.
    bool HasTree() const { return mTree && mCategories; }

    ITMCategoryManager* mCategories = nullptr;
    ITMTaskManager* mTasks = nullptr;
    QPointer<TTMCategoryTree> mTree; // the window owns it
    TTMTaskViewController* mTaskView = nullptr;
    // The items belong to the tree widget. An entry has to leave the hash when its item is
    // deleted, or a lookup would return a dangling pointer.
    QHash<QString, QTreeWidgetItem*> mNodes;
    // A count and not a flag, so that updates can nest; BeginTreeUpdate and EndTreeUpdate have to
    // be called in pairs.
    int mTreeLocks = 0;
    bool mCountsStale = false;
};
