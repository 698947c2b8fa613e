#pragma once

#include "presentation/column_layout_controller.h"
#include "presentation/task_grid_model.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>
#include <memory>
#include <vector>

class QMenu;

namespace quill {

class ColumnChooser;
class TaskGridModel;
class TaskDataSource;
class TaskViewController;

// Column headers with a filter button on filterable columns; a header
// dragged up out of the bar is offered to the group-by box.
class TaskHeader final : public QHeaderView
{
    Q_OBJECT

public:
    explicit TaskHeader(QWidget* parent = nullptr);
    static const char* const kColumnMimeType;

    // Columns whose filter condition is set show their button lit.
    void SetActiveFilters(const std::vector<int>& columns);
    bool IsFilterActive(int logicalIndex) const;

Q_SIGNALS:
    // A column dragged here from the column chooser, at a visual position.
    void columnDropped(int logicalIndex, int visualIndex);
    void filterButtonClicked(int logicalIndex, const QPoint& globalPos);
    // `add`: sort by this column after those sorted already (Ctrl held).
    void sortClicked(int logicalIndex, bool add);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRect FilterButtonRect(int logicalIndex) const;
    // Accepts a column dragged from elsewhere, ignores anything else.
    bool TakesDrop(QDropEvent* event) const;
    bool HasFilterButton(int logicalIndex) const;

    std::vector<int> mActiveFilters;
    int mPressed = -1;
    QPoint mPressPos;
    bool mDraggedOut = false;
};

// The tree of group rows and task rows, with the note preview under each
// task row.
class TaskTreeView final : public QTreeView
{
    Q_OBJECT

public:
    explicit TaskTreeView(QWidget* parent = nullptr);

    void SetPreview(bool on);
    bool Preview() const { return mPreview; }
    int LineHeight() const;
    // The height of a task's line ("GridRowHeight").
    void SetRowHeight(int height);
    // A task row with a note shows it on a second line while the preview is on.
    bool HasNoteLine(const QModelIndex& index) const;
    void setModel(QAbstractItemModel* model) override;
    int FirstShownColumn() const;
    void ForgetShownColumns();
    // The width the rows in sight need in a column.
    int ContentWidth(int column) const { return sizeHintForColumn(column); }
    // Typing looks tasks up by name.
    void keyboardSearch(const QString& search) override;

Q_SIGNALS:
    void mouseReleased(Qt::MouseButton button);
    void emptyAreaDoubleClicked();
    void keyPressed(QKeyEvent* event, bool& handled);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    bool mPreview = true;
    int mRowHeight = 22;
    // Asked for every row above the top one whenever the view lays out.
    mutable int mLineHeight = -1;
    TaskGridModel* mGridModel = nullptr;
    mutable int mFirstShownColumn = -1;
};

// Paints the cells that are more than text: the check box, the indicator
// images and the progress bar.
class TaskDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TaskDelegate(TaskTreeView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TaskTreeView* mView;
};

// Columns dropped here group the grid, in the order shown.
class GroupByBox final : public QWidget
{
    Q_OBJECT

public:
    explicit GroupByBox(QWidget* parent = nullptr);
    void SetColumns(const std::vector<int>& columns);
    QSize sizeHint() const override;

Q_SIGNALS:
    void groupAdded(int column, int position);
    void groupRemoved(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::vector<QRect> ChipRects() const;
    int ChipAt(const QPoint& pos) const;

    std::vector<int> mColumns;
};

// The grid's footer: the count under "Name" and the duration sums.
class GridFooter final : public QWidget
{
    Q_OBJECT

public:
    GridFooter(TaskTreeView* view, TaskGridModel* model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString TextOf(int column) const;
    // The column under a point of the footer, or -1.
    int ColumnAt(const QPoint& pos) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TaskTreeView* mView;
    TaskGridModel* mModel;
};

// The task grid: group-by box, rows and footer, a view of the task view's
// rows, focus and selection. It hands keys and clicks to the task view and
// keeps the top row and the open groups across every rebuild of the rows.
class TaskGrid final : public QWidget, public ColumnLayoutController::View
{
    Q_OBJECT

public:
    explicit TaskGrid(TaskViewController* view, QWidget* parent = nullptr);

    // The arrangement a column layout keeps, and a kept one applied.
    GridArrangement Arrangement() const override;
    void Arrange(const GridArrangement& arrangement) override;

    TaskViewController* Controller() const { return mController; }
    TaskGridModel* Model() const { return mModel; }
    TaskTreeView* View() const { return mView; }
    TaskHeader* Header() const { return mHeader; }
    GroupByBox* GroupBox() const { return mGroupBox; }
    GridFooter* Footer() const { return mFooter; }

    void Reload();
    // F2: an editor over the focused task's name, where it stands.
    void RenameFocusedTask();

    void GroupBy(int column, int position = -1);
    void Ungroup(int column);
    void SortBy(int column, Qt::SortOrder order);  // by this column alone; -1 clears
    void AddSort(int column, Qt::SortOrder order); // after the sorted columns
    void SetSorts(const std::vector<TaskGridModel::SortSpec>& sorts);
    void ClearSorting() { SortBy(-1, Qt::AscendingOrder); }

    void SetAlwaysExpand(bool on);
    bool AlwaysExpand() const;
    void ExpandAll();
    void CollapseAll();
    void SetPreview(bool on);
    void SetFooterVisible(bool on);
    void SetGroupByBoxVisible(bool on);
    void SetColumnVisible(int column, bool visible);
    bool IsColumnVisible(int column) const;

    // A column shown again at a visual position.
    void ShowColumnAt(int column, int visualIndex);
    // Fits a column (-1: every shown column) to its caption and values.
    void BestFit(int column);
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    void SetSummaryKind(int column, int kind);
    // The window where columns are ticked or dragged back ("Columns...").
    void ShowColumnChooser();
    ColumnChooser* Chooser() const;

    // The context menus of the header (for a column, or -1 outside any),
    // the footer and a group row; each is built as it opens.
    std::unique_ptr<QMenu> HeaderMenu(int column);
    // "Tasks List Columns": a check entry per column in column order.
    void FillColumnMenu(QMenu* menu);
    std::unique_ptr<QMenu> FooterMenu(int column);
    std::unique_ptr<QMenu> GroupRowMenu(const QModelIndex& groupRow);

    // Columns share the width of the view in proportion to their widths,
    // none narrower than its content; where the view is narrower than that,
    // it scrolls sideways.
    void FitColumns();

    // What an empty grid says, with buttons for the commands that help; it
    // shows while the grid has no rows.
    void SetEmptyHint(const QString& text, const QList<QAction*>& actions);
    QWidget* EmptyHint() const { return mEmptyHint; }
    // The narrowest a column may be: its caption with its buttons, and a
    // typical value (a date column fits a date).
    int MinimumWidth(int column) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // Grouping, sorting, column positions or widths changed.
    void layoutChangedByUser();

private:
    void ShowHeaderMenu(const QPoint& pos);
    void ShowFooterMenu(const QPoint& pos);
    void PlaceEmptyHint();
    // The top row by task identifier, taken before the rows go (or when a
    // batch starts) and given back to the new rows.
    void SaveTopRow();
    void RestoreTopRow();
    // Opens and closes the group rows as the model says.
    void ApplyGroupRows();
    // Keys and clicks go to the task view.
    void HookView();
    void AfterGrouping(int column, bool grouped);

    TaskViewController* mController;
    TaskGridModel* mModel;
    TaskTreeView* mView;
    TaskHeader* mHeader;
    GroupByBox* mGroupBox;
    GridFooter* mFooter;
    QWidget* mEmptyHint;
    QString mTop; // the top row's task
    bool mTopSaved = false;
    std::vector<int> mBaseWidths; // the widths the user chose, by column
    bool mFitting = false;
    QPointer<ColumnChooser> mChooser;
    bool mApplying = false;
    bool mDoneArmed = false; // a press on the focused task's Done box
    bool mPressOnRow = false;
};

} // namespace quill
