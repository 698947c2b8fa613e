#pragma once

#include <QHeaderView>
#include <QItemSelection>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>
#include <vector>

class TTMTaskGridModel;
class TTMTaskDataSource;
class QMenu;

// Column headers with a filter button on filterable columns; a header
// dragged up out of the bar is offered to the group-by box.
class TTMTaskHeader final : public QHeaderView
{
    Q_OBJECT

public:
    explicit TTMTaskHeader(QWidget* parent = nullptr);
    static const char* const kColumnMimeType;

Q_SIGNALS:
    void filterButtonClicked(int logicalIndex, const QPoint& globalPos);
    void sortClicked(int logicalIndex);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect FilterButtonRect(int logicalIndex) const;
    bool HasFilterButton(int logicalIndex) const;

    int mPressed = -1;
    QPoint mPressPos;
    bool mDraggedOut = false;
};

// The tree of group rows and task rows, with the note preview under each
// task row.
class TTMTaskTreeView final : public QTreeView
{
    Q_OBJECT

public:
    explicit TTMTaskTreeView(QWidget* parent = nullptr);

    void SetPreview(bool on);
    bool Preview() const { return mPreview; }
    int LineHeight() const;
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
};

// Paints the cells that are more than text: the check box, the indicator
// images and the progress bar.
class TTMTaskDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TTMTaskDelegate(TTMTaskTreeView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TTMTaskTreeView* mView;
};

// Columns dropped here group the grid, in the order shown.
class TTMGroupByBox final : public QWidget
{
    Q_OBJECT

public:
    explicit TTMGroupByBox(QWidget* parent = nullptr);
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
class TTMGridFooter final : public QWidget
{
    Q_OBJECT

public:
    TTMGridFooter(TTMTaskTreeView* view, TTMTaskGridModel* model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString TextOf(int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTMTaskTreeView* mView;
    TTMTaskGridModel* mModel;
};

// The task grid: group-by box, rows and footer. Reloads keep the focused
// task, the selection and the expanded groups by record identity.
class TTMTaskGrid final : public QWidget
{
    Q_OBJECT

public:
    TTMTaskGrid(TTMTaskDataSource* source, QWidget* parent = nullptr);

    TTMTaskGridModel* Model() const { return mModel; }
    TTMTaskTreeView* View() const { return mView; }
    TTMTaskHeader* Header() const { return mHeader; }
    TTMGroupByBox* GroupByBox() const { return mGroupBox; }
    TTMGridFooter* Footer() const { return mFooter; }

    void Reload();
    // Takes focus, selection and top row by task identifier, for the next
    // reload; needed before record numbers change under the rows.
    void SaveState();
    // While locked the rows do not repaint; locking saves the state.
    void Lock();
    void Unlock();
    bool Locked() const { return mLocks > 0; }

    int FocusedRecord() const;
    void FocusRecord(int record); // the focused row alone becomes the selection
    void SelectRecords(const std::vector<int>& records); // adds them, in one step
    void ClearSelection();
    std::vector<int> SelectedRecords() const; // in selection order
    bool HasSelection() const;

    void GroupBy(int column, int position = -1);
    void Ungroup(int column);
    void SortBy(int column, Qt::SortOrder order); // -1 clears
    void ClearSorting() { SortBy(-1, Qt::AscendingOrder); }

    void SetAlwaysExpand(bool on);
    bool AlwaysExpand() const { return mAlwaysExpand; }
    void ExpandAll();
    void CollapseAll();
    void SetPreview(bool on);
    void SetFooterVisible(bool on);
    void SetGroupByBoxVisible(bool on);
    void SetColumnVisible(int column, bool visible);
    bool IsColumnVisible(int column) const;

    // Columns share the width of the view in proportion to their widths.
    void FitColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // Grouping, sorting, column positions or widths changed.
    void layoutChangedByUser();

private:
    void ShowHeaderMenu(const QPoint& pos);
    void ApplyGroupRows();
    void ExpandTo(const QModelIndex& index); // its groups open
    QItemSelection SelectionOf(std::vector<int> records) const;

    TTMTaskGridModel* mModel;
    TTMTaskTreeView* mView;
    TTMTaskHeader* mHeader;
    TTMGroupByBox* mGroupBox;
    TTMGridFooter* mFooter;
    struct SavedState
    {
        QString focus;
        QStringList selection;
        QString top;
        bool valid = false;
    };

    QSet<QString> mCollapsed; // keys of groups the user collapsed
    SavedState mSaved;
    int mLocks = 0;
    std::vector<int> mBaseWidths; // the widths the user chose, by column
    bool mFitting = false;
    bool mAlwaysExpand = false;
    bool mRestoring = false;
};
