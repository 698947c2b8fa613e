/*
 * Shows the categories as a tree and turns clicks, keys, commands and drops into changes of the
 * category model or the category filter. The tree widget passes input to the controller; the
 * controller changes the model, and the listener methods then bring the nodes into line. Nodes
 * carry a category's id, and mNodes leads from the id back to the node, so both must change
 * together. Task counts are marked stale and recounted outside bulk updates, while nested locks
 * hold back repainting. A tree and a category manager must both be set before anything is shown.
 */
#include "category_tree_controller.h"

#include "engine/category_intf.h"
#include "engine/event_manager.h"
#include "engine/kernel.h"
#include "engine/prompt.h"
#include "engine/task_manager_intf.h"
#include "filter/filter_field.h"
#include "filter/filter_manager.h"
#include "filter/filter_struct.h"
#include "views/icons.h"
#include "views/task_grid_model.h"
#include "views/task_view_controller.h"

#include <QAction>
#include <QApplication>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

namespace {

const QString kCategoryField = QStringLiteral("FCategory");

QString Escaped(QString name)
{
    // Qt takes a single ampersand in a caption as a shortcut mark, so "R&D" becomes "R&&D" and
    // shows as typed.
    return name.replace(QStringLiteral("&"), QStringLiteral("&&"));
}

} // namespace

// Tree widget

TTMCategoryTree::TTMCategoryTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(4);
    setHeaderLabels(
        {QStringLiteral("Name"), QString(), QStringLiteral("UnDone"), QStringLiteral("Total")});
    // The hidden column holds each category's index among its siblings; OrderChildren sorts by it.
    setColumnHidden(TTMCategoryTreeController::CategoryTreeColumn_Follow, true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header()->setDefaultAlignment(Qt::AlignCenter);
    setRootIsDecorated(true);
    // Double-click sets the filter instead, see mouseDoubleClickEvent.
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Room for two 16-pixel images with a 4-pixel gap, as SetNodeImage draws them.
    setIconSize(QSize(36, 16));
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TTMCategoryTree::dragEnterEvent(QDragEnterEvent* event)
{
    setFocus(); // the tree takes the focus while something is dragged over it
    if (event->source() == this ||
        event->mimeData()->hasFormat(QString::fromLatin1(TTMTaskGridModel::kTaskMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTMCategoryTree::dragMoveEvent(QDragMoveEvent* event)
{
    // The answer depends on the node under the pointer, so it is asked anew for each move; empty
    // space gives a null target, which CanDrop refuses.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (mController && mController->CanDrop(event->mimeData(), target, event->source() == this)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TTMCategoryTree::dropEvent(QDropEvent* event)
{
    // The model moves the nodes; the tree does not move them itself.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (mController && mController->CanDrop(event->mimeData(), target, event->source() == this)) {
        event->setDropAction(Qt::CopyAction); // keeps the view from removing the source rows
        event->accept();
        mController->Drop(event->mimeData(), target, event->source() == this);
    } else {
        event->ignore();
    }
}

void TTMCategoryTree::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    // Receivers write to handled by reference, so the connection must be direct for the answer to
    // be there on the next line.
    Q_EMIT keyPressed(event, handled);
    if (!handled)
        QTreeWidget::keyPressEvent(event);
}

void TTMCategoryTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click on a node (not on its expand button) chooses it.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    const QModelIndex index = indexAt(event->position().toPoint());
    // Depth 0 is a top-level node. With an indentation of 20, its text starts at 20 and that of a
    // node two levels down at 60; a click left of that falls on the expand button or the branch
    // lines.
    const int indent = indentation() * (1 + [&] {
                           int depth = 0;
                           for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                               ++depth;
                           return depth;
                       }());
    // The header offset turns the viewport position into a content position when the tree is
    // scrolled sideways.
    if (item && event->position().x() + header()->offset() >= indent && mController) {
        // The current item comes first because SelectedCategory reads it.
        setCurrentItem(item);
        mController->FilterByCategory(mController->SelectedCategory(), true);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

// Controller

TTMCategoryTreeController::TTMCategoryTreeController(QObject* owner) : TTMBaseCtrl(owner)
{
    Modifiers = [] { return QApplication::keyboardModifiers(); };
    // Bold marks follow the filter whoever changed it, through the event rather than through
    // FilterByCategory.
    RegisterEventHandler(evFilterChanged, [this] { ShowFilteredCategories(); });
    RegisterCommands();
}

TTMCategoryTreeController::~TTMCategoryTreeController()
{
    SetCategoryManager(nullptr, nullptr);
}

void TTMCategoryTreeController::RegisterCommands()
{
    TActionPropertiesHelper& c = Commands();
    // The move, indent, outdent and sort methods test their own condition again, so a direct call
    // with no fitting selection does nothing.
    c.RegisterAction(
        cmdFilterByParentOnly, [this](QAction* a) { a->setEnabled(CanFilterByParentOnly()); },
        [this](QAction*) { FilterByCategory(SelectedCategory(), false); });
    c.RegisterAction(
        cmdDeleteCategory, [this](QAction* a) { a->setEnabled(CanDelete()); },
        [this](QAction*) { DeleteSelectedCategory(); });
    c.RegisterAction(
        cmdMoveUp, [this](QAction* a) { a->setEnabled(CanMoveUp()); },
        [this](QAction*) { MoveSelected(true); });
    c.RegisterAction(
        cmdMoveDown, [this](QAction* a) { a->setEnabled(CanMoveDown()); },
        [this](QAction*) { MoveSelected(false); });
    c.RegisterAction(
        cmdIndent, [this](QAction* a) { a->setEnabled(CanIndent()); },
        [this](QAction*) { IndentSelected(); });
    c.RegisterAction(
        cmdOutdent, [this](QAction* a) { a->setEnabled(CanOutdent()); },
        [this](QAction*) { OutdentSelected(); });
    c.RegisterAction(
        cmdSort, [this](QAction* a) { a->setEnabled(CanSort()); },
        [this](QAction*) { SortSelected(); });
    c.RegisterAction(
        cmdExpandAll, [this](QAction* a) { a->setEnabled(mTree != nullptr); },
        [this](QAction*) { ExpandAll(); });
    c.RegisterAction(
        cmdCollapseAll, [this](QAction* a) { a->setEnabled(mTree != nullptr); },
        [this](QAction*) { CollapseAll(); });
    c.RegisterAction(
        cmdSetFilterByCategory,
        [this](QAction* a) {
            ITMCategory* category = SelectedCategory();
            a->setEnabled(category != nullptr);
            a->setVisible(category != nullptr);
            // Checkable first: a check mark appears only on a checkable action.
            a->setCheckable(true);
            a->setChecked(category && IsInCategoryFilter(category));
            if (category)
                a->setText(FilterCaption());
        },
        [this](QAction*) { FilterByCategory(SelectedCategory(), true); });
    c.RegisterAction(
        cmdShowAllCategories, [this](QAction* a) { a->setEnabled(CanShowAllCategories()); },
        [this](QAction*) { ShowAllCategories(); });
}

void TTMCategoryTreeController::SetCategoryManager(ITMCategoryManager* categories,
                                                   ITMTaskManager* tasks)
{
    // Leave the old managers before the pointers change, otherwise they would go on notifying this
    // object.
    if (mCategories)
        mCategories->RemoveListener(this);
    if (mTasks)
        mTasks->RemoveListener(this);
    mCategories = categories;
    mTasks = tasks;
    if (mCategories)
        mCategories->AddListener(this);
    if (mTasks)
        mTasks->AddListener(this);
    Rebuild();
}

void TTMCategoryTreeController::SetTree(TTMCategoryTree* tree)
{
    // Cuts the old tree's signals to this object, so its items can no longer reach the node map.
    if (mTree)
        disconnect(mTree, nullptr, this, nullptr);
    mNodes.clear(); // they belong to the previous tree
    mTree = tree;
    if (!mTree)
        return;
    mTree->SetController(this);
    // The folder half of the icon shows open or closed, so it is redrawn on either change.
    connect(mTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { SetNodeImage(item); });
    connect(mTree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { SetNodeImage(item); });
    connect(mTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item && (Modifiers() & Qt::AltModifier))
            FilterByCategory(SelectedCategory(), true);
    });
    connect(mTree, &TTMCategoryTree::keyPressed, this, [this](QKeyEvent* event, bool& handled) {
        // Return and keypad Enter count as handled only with a category selected; otherwise the
        // tree's default handling goes on.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            SelectedCategory()) {
            FilterByCategory(SelectedCategory(), true);
            handled = true;
        }
    });
    Rebuild();
}

ITMCategory* TTMCategoryTreeController::SelectedCategory() const
{
    // HasTree guards mCategories too: the code after it uses both without a further check.
    if (!HasTree() || !mTree->currentItem())
        return nullptr;
    ITMCategory* category = mCategories->FindById(
        mTree->currentItem()->data(CategoryTreeColumn_Name, IdRole).toString());
    // The root is never returned; callers such as CanMoveDown rely on the result having a parent.
    return category && !category->IsRoot() ? category : nullptr;
}

void TTMCategoryTreeController::SelectCategory(ITMCategory* category)
{
    if (!HasTree() || !category)
        return;
    QTreeWidgetItem* node = NodeOf(category->GetId());
    if (!node)
        return;
    mTree->setCurrentItem(node);
    mTree->scrollToItem(node);
}

QTreeWidgetItem* TTMCategoryTreeController::NodeOf(const QString& id) const
{
    return mNodes.value(id, nullptr);
}

void TTMCategoryTreeController::BeginTreeUpdate()
{
    // Only the outermost lock switches painting off, and only its release switches it on: after
    // two begins, the first end leaves the count at 1 and the tree still frozen.
    if (mTree && mTreeLocks++ == 0)
        mTree->setUpdatesEnabled(false);
}

void TTMCategoryTreeController::EndTreeUpdate()
{
    if (mTree && mTreeLocks > 0 && --mTreeLocks == 0)
        mTree->setUpdatesEnabled(true);
}

void TTMCategoryTreeController::SetNodeImage(QTreeWidgetItem* node) const
{
    // The folder state beside the category's own image.
    ITMCategory* category =
        mCategories ? mCategories->FindById(node->data(CategoryTreeColumn_Name, IdRole).toString())
                    : nullptr;
    // The folder takes x 0 to 15 and the category image 20 to 35. A leaf leaves the folder half
    // transparent, which keeps the category images aligned.
    QPixmap pixmap(36, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (node->childCount() > 0)
        TTMIcons::Folder(node->isExpanded()).paint(&p, QRect(0, 0, 16, 16));
    if (category)
        TTMIcons::Category(category->GetImageIndex()).paint(&p, QRect(20, 0, 16, 16));
    p.end();
    node->setIcon(CategoryTreeColumn_Name, QIcon(pixmap));
}

void TTMCategoryTreeController::FillCounts(QTreeWidgetItem* node, ITMCategory* category) const
{
    if (mTree->columnCount() <= 2)
        return;
    // Zero shows as an empty cell.
    const auto text = [](int n) { return n == 0 ? QString() : QString::number(n); };
    node->setText(CategoryTreeColumn_ItemCount, text(category->GetTotalCount()));
    node->setText(CategoryTreeColumn_UnDoneCount, text(category->GetUndoneCount()));
    node->setTextAlignment(CategoryTreeColumn_ItemCount, Qt::AlignRight | Qt::AlignVCenter);
    node->setTextAlignment(CategoryTreeColumn_UnDoneCount, Qt::AlignRight | Qt::AlignVCenter);
}

void TTMCategoryTreeController::FillNode(QTreeWidgetItem* node, ITMCategory* category) const
{
    // The id is the node's link to its category; the other methods look the category up from it,
    // so no node holds a pointer that could outlive its object.
    node->setData(CategoryTreeColumn_Name, IdRole, category->GetId());
    node->setText(CategoryTreeColumn_Name, category->GetName());
    node->setData(CategoryTreeColumn_Follow, Qt::DisplayRole, category->GetIndex());
    QFont font = node->font(CategoryTreeColumn_Name);
    font.setBold(IsInCategoryFilter(category));
    node->setFont(CategoryTreeColumn_Name, font);
    FillCounts(node, category);
    SetNodeImage(node);
}

QTreeWidgetItem* TTMCategoryTreeController::AddNode(QTreeWidgetItem* parent, ITMCategory* category)
{
    auto* node = new QTreeWidgetItem;
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    // While siblings are still missing the index can exceed their number: index 3 with one sibling
    // present inserts at 1.
    const int at =
        std::min(category->GetIndex(), parent ? parent->childCount() : mTree->topLevelItemCount());
    if (parent)
        parent->insertChild(at, node);
    else
        mTree->insertTopLevelItem(at, node);
    mNodes.insert(category->GetId(), node);
    FillNode(node, category);
    // The first child turns the parent from a leaf into a folder.
    if (parent)
        SetNodeImage(parent);
    return node;
}

QTreeWidgetItem* TTMCategoryTreeController::ParentNodeOf(const ITMCategory* category) const
{
    ITMCategory* parent = category->GetParent();
    // Null stands for two cases, a top-level category and a parent that has no node yet;
    // CategoryAdded tells them apart.
    return parent && !parent->IsRoot() ? NodeOf(parent->GetId()) : nullptr;
}

void TTMCategoryTreeController::Rebuild()
{
    if (!HasTree())
        return;
    // In a bulk update the lock is left to BeginUpdate and EndUpdate.
    const bool lock = !InBulkUpdate();
    if (lock)
        BeginTreeUpdate();
    mTree->clear();
    // The tree has just deleted its items, so the map's pointers are dead and must go with them.
    mNodes.clear();
    // Counted before the nodes are filled, since FillCounts only reads the totals.
    mCategories->CountAllTasks();
    // Parents come before their children, so each node can be inserted under one that exists; the
    // root itself gets no node.
    std::function<void(QTreeWidgetItem*, ITMCategory*)> add = [&](QTreeWidgetItem* parent,
                                                                  ITMCategory* category) {
        for (int i = 0; i < category->ChildCount(); ++i) {
            ITMCategory* child = category->Children(i);
            add(AddNode(parent, child), child);
        }
    };
    add(nullptr, mCategories->GetRoot());
    // A second pass restores the saved open state once the whole tree stands; SetNodeImage then
    // draws the folder even where no expand signal comes.
    for (auto it = mNodes.cbegin(); it != mNodes.cend(); ++it) {
        ITMCategory* category = mCategories->FindById(it.key());
        it.value()->setExpanded(category && category->GetExpanded(0) != 0);
        SetNodeImage(it.value());
    }
    mCountsStale = false;
    if (lock)
        EndTreeUpdate();
}

void TTMCategoryTreeController::MarkCountsStale()
{
    // During a bulk update this only leaves the mark, and EndUpdate does the counting.
    mCountsStale = true;
    UpdateCounts();
}

void TTMCategoryTreeController::UpdateCounts()
{
    if (!HasTree() || InBulkUpdate() || !mCountsStale)
        return;
    mCategories->CountAllTasks();
    for (auto it = mNodes.cbegin(); it != mNodes.cend(); ++it)
        if (ITMCategory* category = mCategories->FindById(it.key()))
            FillCounts(it.value(), category);
    mCountsStale = false;
}

TTMFilterItemField_Array* TTMCategoryTreeController::CategoryCondition() const
{
    // Null without a facade, without the field, or if the field is of another type.
    return Facade() ? dynamic_cast<TTMFilterItemField_Array*>(
                          Facade()->GetFilterManager()->WorkItem()->FindField(kCategoryField))
                    : nullptr;
}

bool TTMCategoryTreeController::IsInCategoryFilter(const ITMCategory* category) const
{
    const TTMFilterItemField_Array* condition = CategoryCondition();
    return category && condition && condition->HasMember(category->GetId());
}

void TTMCategoryTreeController::FilterByCategory(ITMCategory* category, bool withDescendants)
{
    if (!category || !Facade() || !Facade()->IsOpen())
        return;
    QStringList ids;
    if (withDescendants)
        mCategories->GetDescendantIds(category, ids);
    ids << category->GetId();
    // Control adds to or takes from the filter, a plain call replaces it. With A filtered,
    // choosing B gives B alone, or A and B with Control.
    const bool ctrl = (Modifiers() & Qt::ControlModifier) != 0;
    TTMFilterManager* filters = Facade()->GetFilterManager();
    TTMFilterItemField_Array* condition = CategoryCondition();
    if (!condition)
        return; // the facade always keeps it
    // Whether the category itself is a member decides between clearing and setting. Choosing a
    // filtered category again without Control empties the whole condition; with Control only the
    // collected ids leave.
    if (condition->HasMember(category->GetId())) {
        if (!ctrl) {
            condition->Clear();
            filters->Changed();
            return;
        }
        filters->BeginUpdate();
        for (const QString& id : ids)
            condition->RemoveMember(id);
        filters->Changed();
        filters->EndUpdate();
        return;
    }
    if (!ctrl)
        condition->Clear();
    filters->BeginUpdate();
    for (const QString& id : ids) {
        const ITMCategory* member = mCategories->FindById(id);
        condition->AddMember(id, member ? member->GetName() : QString());
    }
    filters->Changed();
    filters->EndUpdate();
}

void TTMCategoryTreeController::ShowFilteredCategories()
{
    if (!HasTree())
        return;
    for (auto it = mNodes.cbegin(); it != mNodes.cend(); ++it) {
        ITMCategory* category = mCategories->FindById(it.key());
        const bool filtered = IsInCategoryFilter(category);
        QFont font = it.value()->font(CategoryTreeColumn_Name);
        if (font.bold() != filtered) {
            font.setBold(filtered);
            it.value()->setFont(CategoryTreeColumn_Name, font);
        }
        // A filtered node hidden in a closed branch is brought into view by opening its ancestors;
        // nothing is closed again when the filter changes.
        if (filtered)
            for (QTreeWidgetItem* p = it.value()->parent(); p; p = p->parent())
                p->setExpanded(true);
    }
}

QString TTMCategoryTreeController::FilterCaption() const
{
    ITMCategory* category = SelectedCategory();
    if (!category)
        return QStringLiteral("Set Filter By Category");
    const QString name = Escaped(category->GetName());
    return IsInCategoryFilter(category) ? QStringLiteral("Clear Filter by '%1'").arg(name)
                                        : QStringLiteral("Set Filter by '%1'").arg(name);
}

void TTMCategoryTreeController::DeleteSelectedCategory()
{
    ITMCategory* category = SelectedCategory();
    if (!category || !mCategories)
        return;
    ITMPrompt* prompt = mCategories->GetKernel()->GetPrompt();
    // Two questions when there are sub-categories, one otherwise; a no to either leaves all as it
    // was.
    if (!prompt->Confirm(QStringLiteral("Are you sure you want to delete this category?\r'%1'\r"
                                        "(WARNING!!! All tasks that are linked to this category "
                                        "will be removed.)")
                             .arg(Escaped(category->GetName()))))
        return;
    if (category->ChildCount() > 0 &&
        !prompt->Confirm(QStringLiteral(
            "The Category has a sub categories.\rAre you sure you want to delete this category "
            "and all sub categories?\r(WARNING!!! All tasks that are linked to this categories "
            "will be removed.)")))
        return;
    // Only the model is changed here; the node goes in CategoryDeleting.
    category->GetParent()->DeleteChild(category->GetIndex());
}

bool TTMCategoryTreeController::CanMoveUp() const
{
    ITMCategory* category = SelectedCategory();
    return category && category->GetIndex() > 0;
}

bool TTMCategoryTreeController::CanMoveDown() const
{
    ITMCategory* category = SelectedCategory();
    // The last of three siblings has index 2, which is not below 3 - 1, so it cannot go down.
    return category && category->GetIndex() < category->GetParent()->ChildCount() - 1;
}

void TTMCategoryTreeController::MoveSelected(bool up)
{
    if (!(up ? CanMoveUp() : CanMoveDown()))
        return;
    ITMCategory* category = SelectedCategory();
    if (up)
        category->MoveUp();
    else
        category->MoveDown();
    // Moving reorders the nodes, so the selection is set again and scrolled into view.
    SelectCategory(category);
}

bool TTMCategoryTreeController::CanIndent() const
{
    ITMCategory* category = SelectedCategory();
    return category && !category->IsRoot() && category->GetIndex() > 0;
}

void TTMCategoryTreeController::IndentSelected()
{
    if (!CanIndent())
        return;
    ITMCategory* category = SelectedCategory();
    category->Indent();
    SelectCategory(category);
}

bool TTMCategoryTreeController::CanOutdent() const
{
    ITMCategory* category = SelectedCategory();
    // A top-level category, whose parent is the root, has no level to move out to.
    return category && !category->IsRoot() && category->GetParent() &&
           !category->GetParent()->IsRoot();
}

void TTMCategoryTreeController::OutdentSelected()
{
    if (!CanOutdent())
        return;
    ITMCategory* category = SelectedCategory();
    category->Outdent();
    SelectCategory(category);
}

bool TTMCategoryTreeController::CanSort() const
{
    ITMCategory* category = SelectedCategory();
    // The sort applies to the siblings of the selection, so a lone child offers nothing to sort.
    return category && category->GetParent()->ChildCount() > 1;
}

void TTMCategoryTreeController::SortSelected()
{
    if (!CanSort())
        return;
    ITMCategory* category = SelectedCategory();
    category->GetParent()->SortChildren();
    SelectCategory(category);
}

void TTMCategoryTreeController::ExpandAll()
{
    if (mTree)
        mTree->expandAll();
}

void TTMCategoryTreeController::CollapseAll()
{
    if (mTree)
        mTree->collapseAll();
}

bool TTMCategoryTreeController::CanFilterByParentOnly() const
{
    ITMCategory* category = SelectedCategory();
    // A category already in the filter is left out, because FilterByCategory would then clear
    // instead of set.
    return category && category->ChildCount() > 0 && !IsInCategoryFilter(category);
}

bool TTMCategoryTreeController::CanShowAllCategories() const
{
    const TTMFilterItemField_Array* condition = CategoryCondition();
    return Facade() && Facade()->IsOpen() && condition && !condition->Members().isEmpty();
}

void TTMCategoryTreeController::ShowAllCategories()
{
    if (!CanShowAllCategories())
        return;
    CategoryCondition()->Clear();
    Facade()->GetFilterManager()->Changed();
}

// Kernel

void TTMCategoryTreeController::BeforeSave(QIODevice*)
{
    if (!HasTree())
        return;
    // The open state goes into slot 0 just before saving; Rebuild reads the same slot.
    for (auto it = mNodes.cbegin(); it != mNodes.cend(); ++it)
        if (ITMCategory* category = mCategories->FindById(it.key()))
            category->SetExpanded(0, it.value()->isExpanded() ? 1 : 0);
}

void TTMCategoryTreeController::BeginUpdate()
{
    mCountsStale = false;
    // Painting stays off for the whole batch; EndUpdate releases this lock.
    BeginTreeUpdate();
}

void TTMCategoryTreeController::EndUpdate()
{
    EndTreeUpdate();
    BeginTreeUpdate();
    // Catches up on counts marked stale during the batch; the lock around it keeps the cells from
    // repainting one by one.
    UpdateCounts();
    EndTreeUpdate();
}

// Category listener

void TTMCategoryTreeController::CategoryAdded(ITMCategory* category, int)
{
    // A category that already has a node, for instance after a rebuild, is not added twice.
    if (!HasTree() || NodeOf(category->GetId()))
        return;
    QTreeWidgetItem* parent = ParentNodeOf(category);
    if (!parent && category->GetParent() && !category->GetParent()->IsRoot())
        return; // its parent arrives later; the rebuild after the load places it
    AddNode(parent, category);
}

void TTMCategoryTreeController::CategoryDeleting(ITMCategory* category, int)
{
    QTreeWidgetItem* node = HasTree() ? NodeOf(category->GetId()) : nullptr;
    if (!node)
        return;
    // The node goes with its sub-tree.
    std::function<void(QTreeWidgetItem*)> forget = [&](QTreeWidgetItem* item) {
        mNodes.remove(item->data(CategoryTreeColumn_Name, IdRole).toString());
        for (int i = 0; i < item->childCount(); ++i)
            forget(item->child(i));
    };
    // The map entries of the whole branch go first, while the ids can still be read; deleting the
    // node also deletes its children.
    forget(node);
    // Taken before the delete; losing its last child turns the parent back into a leaf.
    QTreeWidgetItem* parent = node->parent();
    delete node;
    if (parent)
        SetNodeImage(parent);
}

void TTMCategoryTreeController::CategoryChanged(ITMCategory* category, int)
{
    if (!HasTree())
        return;
    if (QTreeWidgetItem* node = NodeOf(category->GetId()))
        FillNode(node, category);
}

void TTMCategoryTreeController::OrderChildren(QTreeWidgetItem* parent)
{
    // Children follow their index among the siblings (the hidden column).
    const bool wasCurrent = mTree->currentItem() != nullptr;
    QTreeWidgetItem* current = mTree->currentItem();
    QList<QTreeWidgetItem*> children;
    QHash<QTreeWidgetItem*, bool> expanded;
    // Taking items out of the tree loses their open state, so that of the whole branch is kept
    // first.
    std::function<void(QTreeWidgetItem*)> remember = [&](QTreeWidgetItem* item) {
        expanded.insert(item, item->isExpanded());
        for (int i = 0; i < item->childCount(); ++i)
            remember(item->child(i));
    };
    if (parent) {
        for (int i = 0; i < parent->childCount(); ++i)
            remember(parent->child(i));
        children = parent->takeChildren();
    } else {
        for (int i = 0; i < mTree->topLevelItemCount(); ++i)
            remember(mTree->topLevelItem(i));
        while (mTree->topLevelItemCount() > 0)
            children << mTree->takeTopLevelItem(0);
    }
    // Ascending by the hidden column; nodes with equal numbers keep their order. Numbers 2, 0, 1
    // come back as 0, 1, 2.
    std::stable_sort(children.begin(), children.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return a->data(CategoryTreeColumn_Follow, Qt::DisplayRole).toInt() <
               b->data(CategoryTreeColumn_Follow, Qt::DisplayRole).toInt();
    });
    if (parent)
        parent->addChildren(children);
    else
        mTree->addTopLevelItems(children);
    // The open state can only be set on items that are in a tree again.
    for (auto it = expanded.cbegin(); it != expanded.cend(); ++it)
        it.key()->setExpanded(it.value());
    // The tree may have chosen another current item meanwhile, and the commands work on the
    // current one.
    if (wasCurrent && current)
        mTree->setCurrentItem(current);
}

void TTMCategoryTreeController::RenumberChildren(ITMCategory* parent)
{
    // Each child's index among its siblings goes into the hidden order
    // column, and the nodes follow it.
    if (!HasTree() || !parent)
        return;
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (QTreeWidgetItem* node = NodeOf(parent->Children(i)->GetId()))
            node->setData(CategoryTreeColumn_Follow, Qt::DisplayRole, i);
    // Null means the top level, as the root has no node.
    OrderChildren(parent->IsRoot() ? nullptr : NodeOf(parent->GetId()));
}

void TTMCategoryTreeController::CategoryMoved(ITMCategory* parent, int, int)
{
    RenumberChildren(parent);
}

void TTMCategoryTreeController::CategoriesSorted(ITMCategory* parent)
{
    RenumberChildren(parent);
}

void TTMCategoryTreeController::CategoriesReparented(const QStringList& ids)
{
    if (!HasTree())
        return;
    for (const QString& id : ids) {
        ITMCategory* category = mCategories->FindById(id);
        QTreeWidgetItem* node = NodeOf(id);
        if (!category || !node)
            continue;
        // The model has already moved the category, so the old parent is read from the tree and
        // the new one from the model.
        QTreeWidgetItem* oldParent = node->parent();
        ITMCategory* oldParentCategory =
            oldParent
                ? mCategories->FindById(oldParent->data(CategoryTreeColumn_Name, IdRole).toString())
                : mCategories->GetRoot();
        // Kept because the node loses its open state on leaving the tree.
        const bool expanded = node->isExpanded();
        if (oldParent)
            oldParent->removeChild(node);
        else
            mTree->takeTopLevelItem(mTree->indexOfTopLevelItem(node));
        QTreeWidgetItem* newParent = ParentNodeOf(category);
        // Appended at the end for now; RenumberChildren puts it in place.
        if (newParent)
            newParent->addChild(node);
        else
            mTree->addTopLevelItem(node);
        node->setExpanded(expanded);
        // Both sibling groups are renumbered, since the move shifts the indexes in the old one as
        // well: taking index 1 out of 0, 1, 2 leaves 0, 1.
        RenumberChildren(category->GetParent());
        RenumberChildren(oldParentCategory);
        // Either parent may have gained its first child or lost its last.
        if (oldParent)
            SetNodeImage(oldParent);
        if (newParent)
            SetNodeImage(newParent);
    }
    mCountsStale = true;
    UpdateCounts();
}

void TTMCategoryTreeController::CategoryOutdented(ITMCategory* category)
{
    CategoriesReparented({category->GetId()});
}

// Drag and drop

bool TTMCategoryTreeController::CanDrop(const QMimeData* mime, QTreeWidgetItem* target,
                                        bool fromThisTree) const
{
    if (!target || !HasTree() || !mime)
        return false;
    if (fromThisTree) {
        // The dragged node is the current one, as the tree allows a single selection.
        QTreeWidgetItem* dragged = mTree->currentItem();
        return dragged && dragged != target;
    }
    // Tasks need the task view, because Drop takes their ids from its selection.
    return mTaskView && mime->hasFormat(QString::fromLatin1(TTMTaskGridModel::kTaskMimeType));
}

void TTMCategoryTreeController::Drop(const QMimeData* mime, QTreeWidgetItem* target,
                                     bool fromThisTree)
{
    if (!CanDrop(mime, target, fromThisTree))
        return;
    const QString targetId = target->data(CategoryTreeColumn_Name, IdRole).toString();
    if (fromThisTree) {
        QStringList ids;
        for (QTreeWidgetItem* item : mTree->selectedItems())
            ids << item->data(CategoryTreeColumn_Name, IdRole).toString();
        // Falls back to the current node when nothing is selected, matching CanDrop, which tests
        // the current one.
        if (ids.isEmpty() && mTree->currentItem())
            ids << mTree->currentItem()->data(CategoryTreeColumn_Name, IdRole).toString();
        mCategories->MoveCategories(ids, targetId);
        return;
    }
    mTree->setCurrentItem(target);
    // The ids come from the task view's selection, not from the mime data, whose format alone was
    // tested.
    mTasks->MoveTasksToCategory(mTaskView->SelectedTaskIds(), targetId);
}
