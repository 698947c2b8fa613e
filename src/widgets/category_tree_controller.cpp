#include "category_tree_controller.h"

#include "base/prompt.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/event_manager.h"
#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"
#include "model/task_manager.h"
#include "presentation/category_edit_controller.h"
#include "presentation/icons.h"
#include "presentation/task_grid_model.h"
#include "widgets/focus_frame.h"
#include "widgets/task_view_controller.h"

#include <QAction>
#include <QApplication>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QToolBar>

namespace quill {

namespace {

const QString kCategoryField = QStringLiteral("FCategory");

// Qt reads a single ampersand in an action's text as a shortcut mark, so R&D becomes R&&D.
QString Escaped(QString name)
{
    return name.replace(QStringLiteral("&"), QStringLiteral("&&"));
}

} // namespace

// Tree widget

CategoryTree::CategoryTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(4);
    setHeaderLabels(
        {QStringLiteral("Name"), QString(), QStringLiteral("UnDone"), QStringLiteral("Total")});
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed); // FitColumns shares the width
    header()->setMinimumSectionSize(0);
    setColumnHidden(CategoryTreeController::CategoryTreeColumn_Follow, true);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Widths depend on the texts and on which nodes are open, so a change of rows, data or
    // expansion asks for a new fit.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model(), signal, this, &CategoryTree::ScheduleFit);
    connect(model(), &QAbstractItemModel::dataChanged, this, &CategoryTree::ScheduleFit);
    connect(model(), &QAbstractItemModel::modelReset, this, &CategoryTree::ScheduleFit);
    connect(this, &QTreeWidget::itemExpanded, this, &CategoryTree::ScheduleFit);
    connect(this, &QTreeWidget::itemCollapsed, this, &CategoryTree::ScheduleFit);
    setRootIsDecorated(true);
    // A double-click chooses a category in mouseDoubleClickEvent and must not open or close the
    // node as well.
    setExpandsOnDoubleClick(false);
    setTabKeyNavigation(false); // Tab moves to the next panel
    // In a style sheet Qt writes the :: of a namespace as two dashes, so this selector means
    // quill::CategoryTree.
    setStyleSheet(FocusFrameStyle(QStringLiteral("quill--CategoryTree")));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Wide enough for the pixmap of SetNodeImage: a 16 pixel folder, a gap of 4 and a 16 pixel
    // category image.
    setIconSize(QSize(36, 16));
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

CategoryTree::~CategoryTree()
{
    // The item model goes with the widget's children and still signals then.
    disconnect(model(), nullptr, this, nullptr);
}

// The picker drops the two count columns. FillCounts tests the column count and writes nothing
// there, and the name stretches over the width that FitColumns would otherwise share out.
void CategoryTree::UsePickerLook()
{
    setColumnCount(2);
    setColumnHidden(CategoryTreeController::CategoryTreeColumn_Follow, true);
    setHeaderHidden(true);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Filling the tree raises a signal for many single changes, but mFitPending lets just the first
// one start a timer, and the fit runs once when control returns to the event loop. The flag drops
// before FitColumns so that a change during the fit can ask for another.
void CategoryTree::ScheduleFit()
{
    if (std::exchange(mFitPending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        mFitPending = false;
        FitColumns();
    });
}

void CategoryTree::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    FitColumns();
}

void CategoryTree::FitColumns()
{
    using C = CategoryTreeController;
    if (columnCount() <= C::CategoryTreeColumn_ItemCount)
        return;
    // A count would have room for its caption and four digits; it gives up
    // its room before a name does.
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header()) + 4;
    const auto wanted = [&](int column) {
        return std::max(
            {fontMetrics().horizontalAdvance(QStringLiteral("0000")) + margin,
             header()->fontMetrics().horizontalAdvance(headerItem()->text(column)) + margin,
             sizeHintForColumn(column)});
    };
    const int undone = wanted(C::CategoryTreeColumn_UnDoneCount);
    const int total = wanted(C::CategoryTreeColumn_ItemCount);
    const int available = viewport()->width();
    const int name = std::min(available, sizeHintForColumn(C::CategoryTreeColumn_Name));
    // With 300 pixels available, a name hint of 120 and 50 wanted per count, the name gets
    // max(120, 200) = 200 and the counts 50 each. With 150 available the name keeps 120 and the
    // counts share 30 as 15 and 15. Below 120 the name takes everything and the counts shrink to
    // 0.
    const int nameWidth = std::max(name, available - undone - total);
    const int rest = std::max(0, available - nameWidth);
    // Splits the rest in the ratio of the wanted widths; the total column takes what integer
    // division leaves over, so the three sections add up to the viewport.
    const int undoneWidth = undone + total > 0 ? rest * undone / (undone + total) : 0;
    header()->resizeSection(C::CategoryTreeColumn_Name, nameWidth);
    header()->resizeSection(C::CategoryTreeColumn_UnDoneCount, undoneWidth);
    header()->resizeSection(C::CategoryTreeColumn_ItemCount, rest - undoneWidth);
}

void CategoryTree::dragEnterEvent(QDragEnterEvent* event)
{
    setFocus(); // the tree takes the focus while something is dragged over it
    if (event->source() == this ||
        event->mimeData()->hasFormat(QString::fromLatin1(TaskGridModel::kTaskMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CategoryTree::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (mController && mController->CanDrop(event->mimeData(), target, event->source() == this)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CategoryTree::dropEvent(QDropEvent* event)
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

// The signal carries a reference to handled, so a listener has to be connected directly and answer
// before the emit returns. A key it claims does not reach the tree's own navigation.
void CategoryTree::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    Q_EMIT keyPressed(event, handled);
    if (!handled)
        QTreeWidget::keyPressEvent(event);
}

void CategoryTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click on a node (not on its expand button) chooses it.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    const QModelIndex index = indexAt(event->position().toPoint());
    // Top-level nodes have room for an expand button too, so a node at depth d starts (1 + d)
    // indentations in. With an indentation of 20, a node two levels down starts at 60, and a click
    // left of that falls through to the base class.
    const int indent = indentation() * (1 + [&] {
                           int depth = 0;
                           for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                               ++depth;
                           return depth;
                       }());
    if (item && event->position().x() + header()->offset() >= indent && mController) {
        setCurrentItem(item);
        mController->ChooseSelected();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

// Controller

CategoryTreeController::CategoryTreeController(QObject* owner) : BaseCtrl(owner)
{
    Modifiers = [] { return QApplication::keyboardModifiers(); };
    RegisterEventHandler(evFilterChanged, [this] { ShowFilteredCategories(); });
}

CategoryTreeController::~CategoryTreeController()
{
    // Leaves the listener lists, so the managers cannot call a destroyed controller. This calls
    // RemoveListener on them, so managers that are still set have to outlive the controller.
    SetCategoryManager(nullptr, nullptr);
}

bool CategoryTreeController::CanRun(int id) const
{
    if (!CommandsAllowed())
        return false;
    switch (id) {
    case cmdFilterByParentOnly:
        return CanFilterByParentOnly();
    case cmdDeleteCategory:
        return CanDelete();
    case cmdMoveUp:
        return CanMoveUp();
    case cmdMoveDown:
        return CanMoveDown();
    case cmdIndent:
        return CanIndent();
    case cmdOutdent:
        return CanOutdent();
    case cmdSort:
        return CanSort();
    case cmdExpandAll:
    case cmdCollapseAll:
        return mTree != nullptr;
    case cmdSetFilterByCategory:
        return SelectedCategory() != nullptr;
    case cmdShowAllCategories:
        return CanShowAllCategories();
    case cmdAddCategory:
        return CanAddCategory();
    case cmdAddSubCategory:
        return CanAddSubCategory();
    case cmdEditCategory:
        return CanEditCategory();
    }
    return false;
}

void CategoryTreeController::Run(int id)
{
    switch (id) {
    case cmdFilterByParentOnly:
        return FilterByCategory(SelectedCategory(), false);
    case cmdDeleteCategory:
        return DeleteSelectedCategory();
    case cmdMoveUp:
        return MoveSelected(true);
    case cmdMoveDown:
        return MoveSelected(false);
    case cmdIndent:
        return IndentSelected();
    case cmdOutdent:
        return OutdentSelected();
    case cmdSort:
        return SortSelected();
    case cmdExpandAll:
        return ExpandAll();
    case cmdCollapseAll:
        return CollapseAll();
    case cmdSetFilterByCategory:
        return FilterByCategory(SelectedCategory(), true);
    case cmdShowAllCategories:
        return ShowAllCategories();
    case cmdAddCategory:
        return AddCategory();
    case cmdAddSubCategory:
        return AddSubCategory();
    case cmdEditCategory:
        return EditCategory();
    }
}

// The row order is a contract: MakeActions returns its actions in this order and FillToolbar pairs
// them with the rows by position. Neighbouring rows with the same group number stand together on
// the toolbar.
std::span<const CategoryTreeController::CommandRow> CategoryTreeController::CommandRows()
{
    static const CommandRow rows[] = {
        {cmdAddCategory, "actionAddCategory", "New Category", "Ins", QStyle::SP_FileDialogNewFolder,
         0, true},
        {cmdAddSubCategory, "actionAddSubCategory", "Add Sub Category", "Alt+Ins",
         QStyle::SP_FileIcon, 0, true},
        {cmdEditCategory, "actionEditCategory", "Edit Category", "Ctrl+E",
         QStyle::SP_FileDialogDetailedView, 0, true},
        {cmdDeleteCategory, "actionDeleteCategory", "Delete Category", "Ctrl+Del",
         QStyle::SP_DialogDiscardButton, 0, true},
        {cmdMoveUp, "actionCategoryMoveUp", "Category Move Up", "Ctrl+Up", QStyle::SP_ArrowUp, 1,
         false},
        {cmdMoveDown, "actionCategoryMoveDown", "Category Move Down", "Ctrl+Down",
         QStyle::SP_ArrowDown, 1, false},
        {cmdSort, "actionSortCategories", "Sort Categories", "", QStyle::SP_FileDialogListView, 1,
         false},
        {cmdOutdent, "actionCategoryOutdent", "Category Outdent", "Ctrl+Left", QStyle::SP_ArrowLeft,
         2, false},
        {cmdIndent, "actionCategoryIndent", "Category Indent", "Ctrl+Right", QStyle::SP_ArrowRight,
         2, false},
        {cmdExpandAll, "actionCategoryExpandAll", "Expand All", "",
         QStyle::SP_TitleBarUnshadeButton, 3, false},
        {cmdCollapseAll, "actionCategoryCollapseAll", "Collapse All", "",
         QStyle::SP_TitleBarShadeButton, 3, false},
    };
    return rows;
}

std::vector<QAction*> CategoryTreeController::AddCommands(CommandRegistry& registry,
                                                          const QWidget* styled, bool pickerKeys)
{
    const auto command = [this](int id, const char* name, const char* caption) {
        quill::Command c;
        c.id = id;
        c.name = QString::fromLatin1(name);
        c.caption = QString::fromLatin1(caption);
        c.enabled = [this, id] { return CanRun(id); };
        c.run = [this, id] { Run(id); };
        return c;
    };
    std::vector<QAction*> actions;
    for (const CommandRow& row : CommandRows()) {
        quill::Command c = command(row.id, row.name, row.caption);
        c.icon = styled->style()->standardIcon(row.icon);
        if (pickerKeys)
            c.shortcuts = {QKeySequence::fromString(QString::fromLatin1(row.pickerKeys),
                                                    QKeySequence::PortableText)};
        // The caption as it is: no ellipsis to drop.
        c.hint = c.shortcuts.isEmpty()
                     ? c.caption
                     : QStringLiteral("%1 (%2)").arg(
                           c.caption, c.shortcuts[0].toString(QKeySequence::NativeText));
        actions.push_back(registry.Add(std::move(c)));
    }
    if (pickerKeys)
        return actions;
    quill::Command byCategory =
        command(cmdSetFilterByCategory, "actionSetFilterByCategory", "Set Filter By Category");
    byCategory.checkable = true;
    // Shown only with a category chosen, and named after it.
    byCategory.update = [this](QAction* a) {
        Category* category = SelectedCategory();
        a->setVisible(category != nullptr);
        a->setChecked(category && IsInCategoryFilter(category));
        if (category)
            a->setText(FilterCaption());
    };
    registry.Add(std::move(byCategory));
    registry.Add(command(cmdFilterByParentOnly, "actionCategoryTree_SetFilterByParentOnly",
                         "Set filter by parent only"));
    registry.Add(
        command(cmdShowAllCategories, "actionCategoryFilterClear", "Show Task For All Categories"));
    return actions;
}

// The actions must come from MakeActions in full, since actions[i] is taken to belong to row i. An
// empty ids list shows the whole table.
void CategoryTreeController::FillToolbar(QToolBar* toolbar, const std::vector<QAction*>& actions,
                                         const std::vector<int>& ids)
{
    int group = -1;
    const auto rows = CommandRows();
    for (std::size_t i = 0; i < rows.size() && i < actions.size(); ++i) {
        if (!ids.empty() && std::find(ids.begin(), ids.end(), rows[i].id) == ids.end())
            continue;
        // A separator goes in where the group differs from that of the last row shown, so skipped
        // rows leave no double ones. The full table has groups 0 to 3 and gets three separators.
        if (group >= 0 && rows[i].group != group)
            toolbar->addSeparator();
        group = rows[i].group;
        toolbar->addAction(actions[i]);
    }
}

// Double-click and Enter both end here. The picker reports the id; the main tree toggles the
// filter, descendants included.
void CategoryTreeController::ChooseSelected()
{
    Category* category = SelectedCategory();
    if (!category)
        return;
    if (mPopupMode)
        Q_EMIT categoryChosen(category->GetId());
    else
        FilterByCategory(category, true);
}

// Unregisters from the old managers before taking the new ones, so no change is heard from a
// manager that has been replaced. Passing null detaches the controller.
void CategoryTreeController::SetCategoryManager(CategoryManager* categories, TaskManager* tasks)
{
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

void CategoryTreeController::SetTree(CategoryTree* tree)
{
    if (mTree)
        disconnect(mTree, nullptr, this, nullptr);
    mNodes.clear(); // they belong to the previous tree
    mTree = tree;
    if (!mTree)
        return;
    mTree->SetController(this);
    // Must precede Rebuild, because FillCounts goes by the number of columns.
    if (mPopupMode)
        mTree->UsePickerLook();
    // The picker keeps its expanded nodes apart from the main tree's, at
    // once; the main tree writes its own before each save.
    const auto expansion = [this](QTreeWidgetItem* item) {
        SetNodeImage(item);
        if (!mPopupMode || !mCategories)
            return;
        if (Category* category =
                mCategories->FindById(item->data(CategoryTreeColumn_Name, IdRole).toString()))
            category->SetExpanded(kPickerExpansionKey, item->isExpanded() ? 1 : 0);
    };
    connect(mTree, &QTreeWidget::itemExpanded, this, expansion);
    connect(mTree, &QTreeWidget::itemCollapsed, this, expansion);
    connect(mTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item && !mPopupMode && (Modifiers() & Qt::AltModifier))
            FilterByCategory(SelectedCategory(), true);
    });
    connect(mTree, &CategoryTree::keyPressed, this, [this](QKeyEvent* event, bool& handled) {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            SelectedCategory()) {
            ChooseSelected();
            handled = true;
        }
    });
    Rebuild();
}

// The node stores an id, not a pointer, and the category is looked up anew on each call. Null
// stands for no tree, no current node, an id the manager does not know, or the root, so callers
// have to check for it.
Category* CategoryTreeController::SelectedCategory() const
{
    if (!HasTree() || !mTree->currentItem())
        return nullptr;
    Category* category = mCategories->FindById(
        mTree->currentItem()->data(CategoryTreeColumn_Name, IdRole).toString());
    return category && !category->IsRoot() ? category : nullptr;
}

bool CategoryTreeController::CanAddCategory() const
{
    return mEditor && mCategories && (!GetKernel() || GetKernel()->IsOpen());
}

// The new category becomes a sibling of the selected one, or a top-level category when nothing is
// selected. Afterwards the parent's last child is taken to be the new one and is selected.
void CategoryTreeController::AddCategory()
{
    if (!CanAddCategory())
        return;
    Category* selected = SelectedCategory();
    Category* parent =
        selected && selected->GetParent() ? selected->GetParent() : mCategories->GetRoot();
    if (mEditor->NewCategory(parent) && parent->ChildCount() > 0)
        SelectCategory(parent->Children(parent->ChildCount() - 1));
}

void CategoryTreeController::AddSubCategory()
{
    Category* parent = SelectedCategory();
    if (!mEditor || !parent)
        return;
    if (QTreeWidgetItem* node = NodeOf(parent->GetId()))
        node->setExpanded(true);
    // The category is looked up again by id after NewCategory returns, so the code does not rely
    // on the old pointer still being valid.
    const QString parentId = parent->GetId();
    if (mEditor->NewCategory(parent)) {
        parent = mCategories->FindById(parentId);
        if (parent && parent->ChildCount() > 0)
            SelectCategory(parent->Children(parent->ChildCount() - 1));
    }
}

void CategoryTreeController::EditCategory()
{
    if (mEditor)
        mEditor->EditCategory(SelectedCategory());
}

void CategoryTreeController::SelectCategory(Category* category)
{
    if (!HasTree() || !category)
        return;
    QTreeWidgetItem* node = NodeOf(category->GetId());
    if (!node)
        return;
    mTree->setCurrentItem(node);
    mTree->scrollToItem(node);
}

QTreeWidgetItem* CategoryTreeController::NodeOf(const QString& id) const
{
    return mNodes.value(id, nullptr);
}

// Calls nest: the outermost pair stops and resumes painting, inner pairs just count. The count
// moves only while there is a tree, and EndTreeUpdate ignores a call without a matching begin.
void CategoryTreeController::BeginTreeUpdate()
{
    if (mTree && mTreeLocks++ == 0)
        mTree->setUpdatesEnabled(false);
}

void CategoryTreeController::EndTreeUpdate()
{
    if (mTree && mTreeLocks > 0 && --mTreeLocks == 0)
        mTree->setUpdatesEnabled(true);
}

void CategoryTreeController::SetNodeImage(QTreeWidgetItem* node) const
{
    // The folder state beside the category's own image.
    Category* category =
        mCategories ? mCategories->FindById(node->data(CategoryTreeColumn_Name, IdRole).toString())
                    : nullptr;
    // The folder takes x 0 to 15 and the image x 20 to 35. A node without children leaves the left
    // part blank, so the images still line up.
    QPixmap pixmap(36, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (node->childCount() > 0)
        Icons::Folder(node->isExpanded()).paint(&p, QRect(0, 0, 16, 16));
    if (category)
        Icons::Category(category->GetImageIndex()).paint(&p, QRect(20, 0, 16, 16));
    // The painter has to release the pixmap before the icon copies it.
    p.end();
    node->setIcon(CategoryTreeColumn_Name, QIcon(pixmap));
}

// Shows numbers the category already holds, so CountAllTasks has to run first; Rebuild and
// UpdateCounts see to that. A zero is shown as blank.
void CategoryTreeController::FillCounts(QTreeWidgetItem* node, Category* category) const
{
    if (mTree->columnCount() <= 2)
        return;
    const auto text = [](int n) { return n == 0 ? QString() : QString::number(n); };
    node->setText(CategoryTreeColumn_ItemCount, text(category->GetTotalCount()));
    node->setText(CategoryTreeColumn_UnDoneCount, text(category->GetUndoneCount()));
    node->setTextAlignment(CategoryTreeColumn_ItemCount, Qt::AlignRight | Qt::AlignVCenter);
    node->setTextAlignment(CategoryTreeColumn_UnDoneCount, Qt::AlignRight | Qt::AlignVCenter);
}

void CategoryTreeController::FillNode(QTreeWidgetItem* node, Category* category) const
{
    node->setData(CategoryTreeColumn_Name, IdRole, category->GetId());
    node->setText(CategoryTreeColumn_Name, category->GetName());
    node->setData(CategoryTreeColumn_Follow, Qt::DisplayRole, category->GetIndex());
    QFont font = node->font(CategoryTreeColumn_Name);
    font.setBold(IsInCategoryFilter(category));
    node->setFont(CategoryTreeColumn_Name, font);
    FillCounts(node, category);
    SetNodeImage(node);
}

QTreeWidgetItem* CategoryTreeController::AddNode(QTreeWidgetItem* parent, Category* category)
{
    auto* node = new QTreeWidgetItem;
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    // The index is clamped to the siblings already present, because Qt ignores an insert past the
    // end: index 5 with two siblings there goes in at 2.
    const int at =
        std::min(category->GetIndex(), parent ? parent->childCount() : mTree->topLevelItemCount());
    if (parent)
        parent->insertChild(at, node);
    else
        mTree->insertTopLevelItem(at, node);
    mNodes.insert(category->GetId(), node);
    FillNode(node, category);
    if (parent)
        SetNodeImage(parent);
    return node;
}

// Null means either a top-level category or a parent that has no node yet; CategoryAdded tells the
// two apart.
QTreeWidgetItem* CategoryTreeController::ParentNodeOf(const Category* category) const
{
    Category* parent = category->GetParent();
    return parent && !parent->IsRoot() ? NodeOf(parent->GetId()) : nullptr;
}

// Throws the nodes away and adds them again, parents first and in sibling order. During a bulk
// update the painting is left to BeginUpdate and EndUpdate, so no lock of its own is taken.
void CategoryTreeController::Rebuild()
{
    if (!HasTree())
        return;
    const bool lock = !InBulkUpdate();
    if (lock)
        BeginTreeUpdate();
    mTree->clear();
    mNodes.clear();
    // Counts come first, because AddNode writes them into the nodes; the picker shows none and
    // skips the work.
    if (!mPopupMode)
        mCategories->CountAllTasks();
    std::function<void(QTreeWidgetItem*, Category*)> add = [&](QTreeWidgetItem* parent,
                                                               Category* category) {
        for (int i = 0; i < category->ChildCount(); ++i) {
            Category* child = category->Children(i);
            add(AddNode(parent, child), child);
        }
    };
    add(nullptr, mCategories->GetRoot());
    // With the nodes in place, the expanded state is read under key 0 for the main tree, the key
    // BeforeSave writes, or under the picker's own key.
    for (auto it = mNodes.cbegin(); it != mNodes.cend(); ++it) {
        Category* category = mCategories->FindById(it.key());
        it.value()->setExpanded(category &&
                                category->GetExpanded(mPopupMode ? kPickerExpansionKey : 0) != 0);
        SetNodeImage(it.value());
    }
    mCountsStale = false;
    if (lock)
        EndTreeUpdate();
}

// Recounts at once, except in a bulk update: there the flag stays up and EndUpdate does one
// recount for the whole batch.
void CategoryTreeController::MarkCountsStale()
{
    mCountsStale = true;
    UpdateCounts();
}

void CategoryTreeController::UpdateCounts()
{
    if (!HasTree() || InBulkUpdate() || !mCountsStale)
        return;
    mCategories->CountAllTasks();
    for (auto it = mNodes.cbegin(); it != mNodes.cend(); ++it)
        if (Category* category = mCategories->FindById(it.key()))
            FillCounts(it.value(), category);
    mCountsStale = false;
}

QString CategoryTreeController::FirstFilteredCategoryId() const
{
    const FilterItemField_Array* condition = CategoryCondition();
    if (!condition || condition->Members().isEmpty() || !GetKernel())
        return {};
    std::function<QString(const Category*)> first = [&](const Category* parent) -> QString {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            const Category* child = parent->Children(i);
            if (condition->HasMember(child->GetId()))
                return child->GetId();
            if (QString found = first(child); !found.isEmpty())
                return found;
        }
        return {};
    };
    return first(GetKernel()->Categories()->GetRoot());
}

FilterItemField_Array* CategoryTreeController::CategoryCondition() const
{
    return GetKernel() ? dynamic_cast<FilterItemField_Array*>(
                             GetKernel()->Filters()->WorkItem()->FindField(kCategoryField))
                       : nullptr;
}

bool CategoryTreeController::IsInCategoryFilter(const Category* category) const
{
    const FilterItemField_Array* condition = CategoryCondition();
    return category && condition && condition->HasMember(category->GetId());
}

void CategoryTreeController::FilterByCategory(Category* category, bool withDescendants)
{
    if (!category || !GetKernel() || !GetKernel()->IsOpen())
        return;
    QStringList ids;
    if (withDescendants)
        mCategories->GetDescendantIds(category, ids);
    ids << category->GetId();
    const bool ctrl = (Modifiers() & Qt::ControlModifier) != 0;
    FilterManager* filters = GetKernel()->Filters();
    FilterItemField_Array* condition = CategoryCondition();
    if (!condition)
        return; // the facade always keeps it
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
        const Category* member = mCategories->FindById(id);
        condition->AddMember(id, member ? member->GetName() : QString());
    }
    filters->Changed();
    filters->EndUpdate();
}

void CategoryTreeController::ShowFilteredCategories()
{
    if (!HasTree())
        return;
    for (auto it = mNodes.cbegin(); it != mNodes.cend(); ++it) {
        Category* category = mCategories->FindById(it.key());
        const bool filtered = IsInCategoryFilter(category);
        QFont font = it.value()->font(CategoryTreeColumn_Name);
        // The font is set just where it differs, since a data change makes the tree schedule a new
        // fit.
        if (font.bold() != filtered) {
            font.setBold(filtered);
            it.value()->setFont(CategoryTreeColumn_Name, font);
        }
        // Opens the ancestors so that the filtered node can be seen; nodes opened here are not
        // closed again when the filter goes.
        if (filtered)
            for (QTreeWidgetItem* p = it.value()->parent(); p; p = p->parent())
                p->setExpanded(true);
    }
}

QString CategoryTreeController::FilterCaption() const
{
    Category* category = SelectedCategory();
    if (!category)
        return QStringLiteral("Set Filter By Category");
    const QString name = Escaped(category->GetName());
    return IsInCategoryFilter(category) ? QStringLiteral("Clear Filter by '%1'").arg(name)
                                        : QStringLiteral("Set Filter by '%1'").arg(name);
}

void CategoryTreeController::DeleteSelectedCategory()
{
    Category* category = SelectedCategory();
    if (!category || !mCategories)
        return;
    Prompt* prompt = mCategories->GetKernel()->GetPrompt();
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
    // Opened after the questions, so a refusal creates no undo step. The node itself goes when
    // CategoryDeleting is called.
    const UndoStep step(mCategories->GetKernel(), QStringLiteral("Delete Category"));
    category->GetParent()->DeleteChild(category->GetIndex());
}

bool CategoryTreeController::CanMoveUp() const
{
    Category* category = SelectedCategory();
    return category && category->GetIndex() > 0;
}

bool CategoryTreeController::CanMoveDown() const
{
    Category* category = SelectedCategory();
    return category && category->GetIndex() < category->GetParent()->ChildCount() - 1;
}

void CategoryTreeController::MoveSelected(bool up)
{
    if (!(up ? CanMoveUp() : CanMoveDown()))
        return;
    Category* category = SelectedCategory();
    {
        const UndoStep step(mCategories->GetKernel(), up ? QStringLiteral("Move Category Up")
                                                         : QStringLiteral("Move Category Down"));
        if (up)
            category->MoveUp();
        else
            category->MoveDown();
    }
    SelectCategory(category);
}

// A child lies one level below its parent, so a category at kMaxLevel can take none.
bool CategoryTreeController::CanAddSubCategory() const
{
    const Category* category = SelectedCategory();
    return mEditor && category && category->GetLevel() < Category::kMaxLevel;
}

// The sibling just above is tested as the new parent. Index 0 has none, and checking that first
// keeps Children from being asked for -1.
bool CategoryTreeController::CanIndent() const
{
    Category* category = SelectedCategory();
    return category && !category->IsRoot() && category->GetIndex() > 0 &&
           category->FitsUnder(category->GetParent()->Children(category->GetIndex() - 1));
}

void CategoryTreeController::IndentSelected()
{
    if (!CanIndent())
        return;
    Category* category = SelectedCategory();
    {
        const UndoStep step(mCategories->GetKernel(), QStringLiteral("Indent Category"));
        category->Indent();
    }
    // Reparenting takes the node out of the tree for a moment, so the selection is set again
    // afterwards; OutdentSelected does the same.
    SelectCategory(category);
}

bool CategoryTreeController::CanOutdent() const
{
    Category* category = SelectedCategory();
    return category && !category->IsRoot() && category->GetParent() &&
           !category->GetParent()->IsRoot();
}

void CategoryTreeController::OutdentSelected()
{
    if (!CanOutdent())
        return;
    Category* category = SelectedCategory();
    {
        const UndoStep step(mCategories->GetKernel(), QStringLiteral("Outdent Category"));
        category->Outdent();
    }
    SelectCategory(category);
}

// Sorting concerns the siblings of the selected category, not its children, so its parent must
// have at least two children, the selected one included.
bool CategoryTreeController::CanSort() const
{
    Category* category = SelectedCategory();
    return category && category->GetParent()->ChildCount() > 1;
}

void CategoryTreeController::SortSelected()
{
    if (!CanSort())
        return;
    Category* category = SelectedCategory();
    {
        const UndoStep step(mCategories->GetKernel(), QStringLiteral("Sort Categories"));
        category->GetParent()->SortChildren();
    }
    SelectCategory(category);
}

void CategoryTreeController::ExpandAll()
{
    if (mTree)
        mTree->expandAll();
}

void CategoryTreeController::CollapseAll()
{
    if (mTree)
        mTree->collapseAll();
}

// Offered where it differs from the normal filter, so not for a category without children. It is
// also withheld from a filtered category, where FilterByCategory would take it out instead.
bool CategoryTreeController::CanFilterByParentOnly() const
{
    Category* category = SelectedCategory();
    return category && category->ChildCount() > 0 && !IsInCategoryFilter(category);
}

bool CategoryTreeController::CanShowAllCategories() const
{
    const FilterItemField_Array* condition = CategoryCondition();
    return GetKernel() && GetKernel()->IsOpen() && condition && !condition->Members().isEmpty();
}

void CategoryTreeController::ShowAllCategories()
{
    if (!CanShowAllCategories())
        return;
    CategoryCondition()->Clear();
    GetKernel()->Filters()->Changed();
}

// Kernel

void CategoryTreeController::BeforeSave(QIODevice*)
{
    if (!HasTree())
        return;
    // Stored under key 0, which Rebuild reads back. The handler in SetTree stores the picker's
    // state only, so without this pass the main tree's open nodes would be missing from what is
    // saved.
    for (auto it = mNodes.cbegin(); it != mNodes.cend(); ++it)
        if (Category* category = mCategories->FindById(it.key()))
            category->SetExpanded(0, it.value()->isExpanded() ? 1 : 0);
}

void CategoryTreeController::BeginUpdate()
{
    mCountsStale = false;
    BeginTreeUpdate();
}

void CategoryTreeController::EndUpdate()
{
    // Ends the lock of BeginUpdate and takes a fresh one around the recount, so that the new
    // numbers are painted together. UpdateCounts does its work only if InBulkUpdate() is already
    // false here.
    EndTreeUpdate();
    BeginTreeUpdate();
    UpdateCounts();
    EndTreeUpdate();
}

// Category listener

void CategoryTreeController::CategoryAdded(Category* category, int)
{
    if (!HasTree() || NodeOf(category->GetId()))
        return;
    QTreeWidgetItem* parent = ParentNodeOf(category);
    if (!parent && category->GetParent() && !category->GetParent()->IsRoot())
        return; // its parent arrives later; the rebuild after the load places it
    AddNode(parent, category);
}

// Deleting a tree item deletes its children too, so the ids of the whole sub-tree leave mNodes
// first; otherwise the map would keep pointers to freed nodes. The parent is read before the
// delete and redrawn after it, since it may have lost its last child.
void CategoryTreeController::CategoryDeleting(Category* category, int)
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
    forget(node);
    QTreeWidgetItem* parent = node->parent();
    delete node;
    if (parent)
        SetNodeImage(parent);
}

void CategoryTreeController::CategoryChanged(Category* category, int)
{
    if (!HasTree())
        return;
    if (QTreeWidgetItem* node = NodeOf(category->GetId()))
        FillNode(node, category);
}

// A null parent means the top level. Taking items out of the tree loses their expanded state and
// the current item, so both are remembered first, down through the sub-trees, and put back once
// the items are in the tree again.
void CategoryTreeController::OrderChildren(QTreeWidgetItem* parent)
{
    // Children follow their index among the siblings (the hidden column).
    const bool wasCurrent = mTree->currentItem() != nullptr;
    QTreeWidgetItem* current = mTree->currentItem();
    QList<QTreeWidgetItem*> children;
    QHash<QTreeWidgetItem*, bool> expanded;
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
    // With A, B and C numbered 0, 2 and 1 the order becomes A, C, B. Equal numbers keep their
    // present order.
    std::stable_sort(children.begin(), children.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return a->data(CategoryTreeColumn_Follow, Qt::DisplayRole).toInt() <
               b->data(CategoryTreeColumn_Follow, Qt::DisplayRole).toInt();
    });
    if (parent)
        parent->addChildren(children);
    else
        mTree->addTopLevelItems(children);
    for (auto it = expanded.cbegin(); it != expanded.cend(); ++it)
        it.key()->setExpanded(it.value());
    if (wasCurrent && current)
        mTree->setCurrentItem(current);
}

void CategoryTreeController::RenumberChildren(Category* parent)
{
    // Each child's index among its siblings goes into the hidden order
    // column, and the nodes follow it.
    if (!HasTree() || !parent)
        return;
    // One move shifts other siblings too, so the whole row is numbered anew: moving C to the front
    // of A, B, C gives A, B and C the numbers 1, 2 and 0.
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (QTreeWidgetItem* node = NodeOf(parent->Children(i)->GetId()))
            node->setData(CategoryTreeColumn_Follow, Qt::DisplayRole, i);
    OrderChildren(parent->IsRoot() ? nullptr : NodeOf(parent->GetId()));
}

void CategoryTreeController::CategoryMoved(Category* parent, int, int)
{
    RenumberChildren(parent);
}

void CategoryTreeController::CategoriesSorted(Category* parent)
{
    RenumberChildren(parent);
}

// The model has already moved the categories while the nodes still hang in their old places:
// node->parent() is therefore the old parent and category->GetParent() the new one. Ids without a
// category or a node are skipped.
void CategoryTreeController::CategoriesReparented(const QStringList& ids)
{
    if (!HasTree())
        return;
    for (const QString& id : ids) {
        Category* category = mCategories->FindById(id);
        QTreeWidgetItem* node = NodeOf(id);
        if (!category || !node)
            continue;
        QTreeWidgetItem* oldParent = node->parent();
        Category* oldParentCategory =
            oldParent
                ? mCategories->FindById(oldParent->data(CategoryTreeColumn_Name, IdRole).toString())
                : mCategories->GetRoot();
        const bool expanded = node->isExpanded();
        if (oldParent)
            oldParent->removeChild(node);
        else
            mTree->takeTopLevelItem(mTree->indexOfTopLevelItem(node));
        QTreeWidgetItem* newParent = ParentNodeOf(category);
        if (newParent)
            newParent->addChild(node);
        else
            mTree->addTopLevelItem(node);
        node->setExpanded(expanded);
        // The node was appended at the end; renumbering brings it to its index under the new
        // parent and closes the gap under the old one.
        RenumberChildren(category->GetParent());
        RenumberChildren(oldParentCategory);
        if (oldParent)
            SetNodeImage(oldParent);
        if (newParent)
            SetNodeImage(newParent);
    }
    mCountsStale = true;
    UpdateCounts();
}

void CategoryTreeController::CategoryOutdented(Category* category)
{
    CategoriesReparented({category->GetId()});
}

// Drag and drop

bool CategoryTreeController::CanDrop(const QMimeData* mime, QTreeWidgetItem* target,
                                     bool fromThisTree) const
{
    if (!target || !HasTree() || !mime)
        return false;
    // Inside the tree any node but the dragged one itself may be the target. From outside it has
    // to be task data, and a task view must be set, because Drop reads the selected tasks from it.
    if (fromThisTree) {
        QTreeWidgetItem* dragged = mTree->currentItem();
        return dragged && dragged != target;
    }
    return mTaskView && mime->hasFormat(QString::fromLatin1(TaskGridModel::kTaskMimeType));
}

void CategoryTreeController::Drop(const QMimeData* mime, QTreeWidgetItem* target, bool fromThisTree)
{
    if (!CanDrop(mime, target, fromThisTree))
        return;
    const QString targetId = target->data(CategoryTreeColumn_Name, IdRole).toString();
    if (fromThisTree) {
        // Ids are collected before the move, because moving takes nodes out of the tree and can
        // change the selection with that.
        QStringList ids;
        for (QTreeWidgetItem* item : mTree->selectedItems())
            ids << item->data(CategoryTreeColumn_Name, IdRole).toString();
        if (ids.isEmpty() && mTree->currentItem())
            ids << mTree->currentItem()->data(CategoryTreeColumn_Name, IdRole).toString();
        {
            const UndoStep step(mCategories->GetKernel(), QStringLiteral("Move Category"));
            mCategories->MoveCategories(ids, targetId);
        }
        // The moved categories stay in sight: their new parent opens and
        // they stay chosen.
        if (QTreeWidgetItem* parent = NodeOf(targetId))
            parent->setExpanded(true);
        QTreeWidgetItem* first = nullptr;
        for (const QString& id : ids) {
            QTreeWidgetItem* node = NodeOf(id);
            if (!node)
                continue;
            if (!first) {
                first = node;
                mTree->setCurrentItem(node, 0, QItemSelectionModel::ClearAndSelect);
            } else {
                node->setSelected(true);
            }
        }
        if (first)
            mTree->scrollToItem(first);
        return;
    }
    mTree->setCurrentItem(target);
    const UndoStep step(mCategories->GetKernel(), QStringLiteral("Change Category"));
    // The mime data merely shows that tasks are being dragged; which ones is read from the task
    // view's selection, so that must still hold the dragged tasks at the drop.
    mTasks->MoveTasksToCategory(mTaskView->SelectedTaskIds(), targetId);
}

} // namespace quill
