/*
 * Shows the grid's columns as a list of check boxes and passes ticks on to the TaskGrid, which
 * holds the real visibility. A tick goes through itemChanged to SetColumnVisible; a header section
 * dropped on the list arrives as columnDropped and hides its column. Changes made in the grid come
 * back through layoutChangedByUser and Refresh, and mFilling keeps that refill from being taken
 * for ticks by the user.
 */
#include "column_chooser.h"

#include "model/task_fields.h"
#include "presentation/task_data_source.h"
#include "widgets/accessible_text.h"
#include "widgets/task_grid.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace quill {

namespace {

const QString kColumnMime = QString::fromLatin1(TaskHeader::kColumnMimeType);

// True for a drag that carries a column and began outside this widget, so the list refuses its own
// items dropped back on it. Enter, move and drop must agree, and all three ask here.
bool CarriesColumn(const QDropEvent* event, const QWidget* self)
{
    return event->mimeData()->hasFormat(kColumnMime) && event->source() != self;
}

} // namespace

ColumnChooserList::ColumnChooserList(QWidget* parent) : QListWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

QStringList ColumnChooserList::mimeTypes() const
{
    return {kColumnMime};
}

// The payload is the column's index as decimal text, so column 7 travels as "7". Just the first
// item is carried, and null for no items means no drag starts.
QMimeData* ColumnChooserList::mimeData(const QList<QListWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(kColumnMime, QByteArray::number(items.front()->data(Qt::UserRole).toInt()));
    return mime;
}

void ColumnChooserList::dragEnterEvent(QDragEnterEvent* event)
{
    if (CarriesColumn(event, this))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ColumnChooserList::dragMoveEvent(QDragMoveEvent* event)
{
    if (CarriesColumn(event, this))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class is not called, so a drop never inserts an item. A payload that is no number is
// accepted but emits nothing.
void ColumnChooserList::dropEvent(QDropEvent* event)
{
    if (!CarriesColumn(event, this)) {
        event->ignore();
        return;
    }
    bool ok = false;
    const int column = event->mimeData()->data(kColumnMime).toInt(&ok);
    event->acceptProposedAction();
    if (ok)
        Q_EMIT columnDropped(column);
}

ColumnChooser::ColumnChooser(TaskGrid* grid)
    : QDialog(grid, Qt::Tool), mGrid(grid), mList(new ColumnChooserList(this))
{
    setObjectName(QStringLiteral("ColumnChooser"));
    setWindowTitle(QStringLiteral("Customize"));
    mList->setObjectName(QStringLiteral("lbColumns"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(
        QStringLiteral("Tick the columns to show, or drag a column onto the header."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addWidget(mList, 1);
    resize(220, 360);

    connect(mList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!mFilling)
            mGrid->SetColumnVisible(item->data(Qt::UserRole).toInt(),
                                    item->checkState() == Qt::Checked);
    });
    connect(static_cast<ColumnChooserList*>(mList), &ColumnChooserList::columnDropped, this,
            [this](int column) { mGrid->SetColumnVisible(column, false); });
    connect(grid, &TaskGrid::layoutChangedByUser, this, &ColumnChooser::Refresh);
    Refresh();
    DescribeControls(this, {{"lbColumns", "Columns",
                             "Ticked columns are shown; drag one onto the list's header to "
                             "show it there"}});
}

void ColumnChooser::Refresh()
{
    // Items are made once and then only ticked: a refresh may run from
    // inside the change of an item.
    mFilling = true;
    if (mList->count() == 0) {
        // The role keeps the index into TaskGridColumns, not the row. Leaving out the note shifts
        // the rows after it: were the note column 2, column 3 would stand in row 2. Code that
        // needs a column must therefore read the role.
        const auto columns = TaskGridColumns();
        for (int c = 0; c < int(columns.size()); ++c) {
            if (columns[c].fieldId == tfNote)
                continue; // the note shows as the preview
            auto* item =
                new QListWidgetItem(TaskDataSource::FieldCaption(columns[c].fieldId), mList);
            item->setData(Qt::UserRole, c);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                           Qt::ItemIsDragEnabled);
        }
    }
    // Setting a check state emits itemChanged, which would call back into the grid without
    // mFilling.
    for (int i = 0; i < mList->count(); ++i) {
        QListWidgetItem* item = mList->item(i);
        const bool visible = mGrid->IsColumnVisible(item->data(Qt::UserRole).toInt());
        item->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
    }
    mFilling = false;
}

} // namespace quill
