#include "category_tree.h"

#include "presentation/category_tree_controller.h"
#include "presentation/task_grid_model.h"
#include "widgets/focus_frame.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <functional>

namespace quill {

namespace {

QStyle::StandardPixmap CommandIcon(int id)
{
    using C = CategoryTreeController;
    switch (id) {
    case C::cmdAddCategory:
        return QStyle::SP_FileDialogNewFolder;
    case C::cmdAddSubCategory:
        return QStyle::SP_FileIcon;
    case C::cmdEditCategory:
        return QStyle::SP_FileDialogDetailedView;
    case C::cmdDeleteCategory:
        return QStyle::SP_DialogDiscardButton;
    case C::cmdMoveUp:
        return QStyle::SP_ArrowUp;
    case C::cmdMoveDown:
        return QStyle::SP_ArrowDown;
    case C::cmdSort:
        return QStyle::SP_FileDialogListView;
    case C::cmdOutdent:
        return QStyle::SP_ArrowLeft;
    case C::cmdIndent:
        return QStyle::SP_ArrowRight;
    case C::cmdExpandAll:
        return QStyle::SP_TitleBarUnshadeButton;
    case C::cmdCollapseAll:
        return QStyle::SP_TitleBarShadeButton;
    default:
        return QStyle::SP_CustomBase;
    }
}

} // namespace

CategoryTree::CategoryTree(CategoryTreeController* controller, QWidget* parent)
    : QTreeView(parent), mController(controller)
{
    CategoryTreeModel* model = mController->Model();
    setModel(model);
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(mController->Selection());
    delete own;
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed); // FitColumns shares the width
    header()->setMinimumSectionSize(0);
    setColumnHidden(CategoryTreeModel::FollowColumn, true);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRootIsDecorated(true);
    setExpandsOnDoubleClick(false);
    setTabKeyNavigation(false); // Tab moves to the next panel
    setStyleSheet(FocusFrameStyle(QStringLiteral("quill--CategoryTree")));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setIconSize(QSize(36, 16));
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);

    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &CategoryTree::ScheduleFit);
    connect(model, &QAbstractItemModel::dataChanged, this, &CategoryTree::ScheduleFit);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        ApplyExpansion();
        ScheduleFit();
    });
    // The user's opening and closing is the model's; a command's reaches
    // the view from the model.
    const auto follow = [this](bool expanded) {
        return [this, expanded](const QModelIndex& index) {
            if (!mApplying)
                mController->Model()->SetExpanded(index, expanded);
            ScheduleFit();
        };
    };
    connect(this, &QTreeView::expanded, this, follow(true));
    connect(this, &QTreeView::collapsed, this, follow(false));
    connect(model, &CategoryTreeModel::expansionChanged, this,
            [this](const QModelIndex& index, bool expanded) {
                mApplying = true;
                setExpanded(index, expanded);
                mApplying = false;
            });
    connect(model, &CategoryTreeModel::expansionReset, this, &CategoryTree::ApplyExpansion);
    connect(mController, &CategoryTreeController::categoryShown, this,
            [this](const QModelIndex& index) { scrollTo(index); });
    connect(mController, &CategoryTreeController::lockChanged, this,
            [this](bool locked) { setUpdatesEnabled(!locked); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        mController->CategoryClicked(index, QGuiApplication::keyboardModifiers());
    });
    ApplyExpansion();
}

void CategoryTree::ApplyExpansion()
{
    const CategoryTreeModel* model = mController->Model();
    mApplying = true;
    std::function<void(const QModelIndex&)> apply = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex child = model->index(row, 0, parent);
            if (model->rowCount(child) == 0)
                continue;
            setExpanded(child, model->IsExpanded(child));
            apply(child);
        }
    };
    apply({});
    mApplying = false;
    ScheduleFit();
}

void CategoryTree::UsePickerLook()
{
    for (int column = CategoryTreeModel::FollowColumn; column <= CategoryTreeModel::TotalColumn;
         ++column)
        setColumnHidden(column, true);
    setHeaderHidden(true);
    header()->setSectionResizeMode(CategoryTreeModel::NameColumn, QHeaderView::Stretch);
}

void CategoryTree::SetCommandIcons(const std::vector<QAction*>& actions) const
{
    const auto rows = CategoryTreeController::CommandRows();
    for (std::size_t i = 0; i < rows.size() && i < actions.size(); ++i)
        actions[i]->setIcon(style()->standardIcon(CommandIcon(rows[i].id)));
}

void CategoryTree::FillToolbar(QToolBar* toolbar, const std::vector<QAction*>& actions,
                               const std::vector<int>& ids)
{
    int group = -1;
    const auto rows = CategoryTreeController::CommandRows();
    for (std::size_t i = 0; i < rows.size() && i < actions.size(); ++i) {
        if (!ids.empty() && std::find(ids.begin(), ids.end(), rows[i].id) == ids.end())
            continue;
        if (group >= 0 && rows[i].group != group)
            toolbar->addSeparator();
        group = rows[i].group;
        toolbar->addAction(actions[i]);
    }
}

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
    QTreeView::resizeEvent(event);
    FitColumns();
}

void CategoryTree::FitColumns()
{
    if (isHeaderHidden())
        return; // the picker's single column stretches
    // A count would have room for its caption and four digits; it gives up
    // its room before a name does.
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header()) + 4;
    const auto wanted = [&](int column) {
        const QString caption = model()->headerData(column, Qt::Horizontal).toString();
        return std::max({fontMetrics().horizontalAdvance(QStringLiteral("0000")) + margin,
                         header()->fontMetrics().horizontalAdvance(caption) + margin,
                         sizeHintForColumn(column)});
    };
    const int undone = wanted(CategoryTreeModel::UnDoneColumn);
    const int total = wanted(CategoryTreeModel::TotalColumn);
    const int available = viewport()->width();
    const int name = std::min(available, sizeHintForColumn(CategoryTreeModel::NameColumn));
    const int nameWidth = std::max(name, available - undone - total);
    const int rest = std::max(0, available - nameWidth);
    const int undoneWidth = undone + total > 0 ? rest * undone / (undone + total) : 0;
    header()->resizeSection(CategoryTreeModel::NameColumn, nameWidth);
    header()->resizeSection(CategoryTreeModel::UnDoneColumn, undoneWidth);
    header()->resizeSection(CategoryTreeModel::TotalColumn, rest - undoneWidth);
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
    const QModelIndex target = indexAt(event->position().toPoint());
    if (mController->CanDrop(event->mimeData(), target, event->source() == this)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CategoryTree::dropEvent(QDropEvent* event)
{
    // The model moves the rows; the view does not move them itself.
    const QModelIndex target = indexAt(event->position().toPoint());
    if (mController->CanDrop(event->mimeData(), target, event->source() == this)) {
        event->setDropAction(Qt::CopyAction); // keeps the view from removing the source rows
        event->accept();
        mController->Drop(event->mimeData(), target, event->source() == this);
    } else {
        event->ignore();
    }
}

void CategoryTree::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    Q_EMIT keyPressed(event, handled);
    if (handled)
        return;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        mController->SelectedCategory()) {
        mController->ChooseSelected(event->modifiers());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CategoryTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click on a row (not on its expand button) chooses it.
    const QModelIndex index = indexAt(event->position().toPoint());
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    const int indent = indentation() * (1 + depth);
    if (index.isValid() && event->position().x() + header()->offset() >= indent) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        mController->ChooseSelected(event->modifiers());
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

} // namespace quill
