/*
 * Draws the task list as columns with grouping, sorting, note previews and totals, and turns
 * clicks, keys and drags on it into calls on a shared controller. The header, rows, group box and
 * footer report by signal, and the grid passes sorting, grouping and summaries on to the
 * controller. News comes back through the model: on a reset the grid opens the groups again,
 * refreshes filter marks and sort arrows and scrolls back to the former top row. Column order and
 * widths live in the header, and the footer and note lines take their positions from there.
 */
#include "task_grid.h"

#include "base/text_format.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "presentation/icons.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"
#include "presentation/task_view_controller.h"
#include "widgets/column_chooser.h"
#include "widgets/focus_frame.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace quill {

const char* const TaskHeader::kColumnMimeType = "application/x-quillmate-column";

namespace {

// Takes a logical column and does no range check. Qt's logicalIndexAt gives -1 beside the last
// section, so callers must rule out negative indexes before they come here.
const TaskColumn& ColumnAt(int column)
{
    return TaskGridColumns()[column];
}

} // namespace

// Header

TaskHeader::TaskHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setSectionsMovable(true);
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// Runs after each model reset, so an unchanged list returns early and costs no repaint. The
// comparison covers the order as well: the same columns in another order count as a change and
// repaint the header.
void TaskHeader::SetActiveFilters(const std::vector<int>& columns)
{
    if (columns == mActiveFilters)
        return;
    mActiveFilters = columns;
    viewport()->update();
}

bool TaskHeader::IsFilterActive(int logicalIndex) const
{
    return std::find(mActiveFilters.begin(), mActiveFilters.end(), logicalIndex) !=
           mActiveFilters.end();
}

// The range test comes first because && stops there: a press beside the last section arrives as -1
// and must not reach the column table.
bool TaskHeader::HasFilterButton(int logicalIndex) const
{
    return logicalIndex >= 0 && logicalIndex < int(TaskGridColumns().size()) &&
           ColumnAt(logicalIndex).filtering;
}

// Gives the clickable area in viewport coordinates, so it follows horizontal scrolling. A section
// at x 100 and 80 wide has its button at 100 + 80 - 14 - 3 = 163. paintSection reckons the same
// left edge from the section's right pixel, 179 - 16 = 163; change both together or clicks miss
// the drawn button.
QRect TaskHeader::FilterButtonRect(int logicalIndex) const
{
    const int x = sectionViewportPosition(logicalIndex);
    const int w = sectionSize(logicalIndex);
    const int side = 14;
    return QRect(x + w - side - 3, (height() - side) / 2, side, side);
}

void TaskHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The section across its whole width, the caption (shortened with an
    // ellipsis when narrow) left of the filter button.
    const bool button = HasFilterButton(logicalIndex);
    painter->save();
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    QStyleOptionHeader label = option;
    // The caption gives up 18 pixels on the right for a button, which is its 14 pixels, the margin
    // of 3 and one pixel between them. Without a button 2 pixels are enough.
    label.rect = rect.adjusted(2, 0, button ? -18 : -2, 0);
    label.text = fontMetrics().elidedText(label.text, Qt::ElideRight, label.rect.width() - 6);
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    // Every sorted column shows its arrow; with more than one, its place too.
    if (const auto* grid = qobject_cast<const TaskGridModel*>(model())) {
        // The place is the column's rank among the sorted columns, counted from 0 and negative
        // when the column is not sorted. It is drawn as place + 1, so the second sort column shows
        // a small 2 beside its arrow, while a single sorted column shows no figure.
        if (const int place = grid->SortIndexOf(logicalIndex); place >= 0) {
            QStyleOptionHeader arrow = label;
            arrow.sortIndicator = grid->Sorts()[std::size_t(place)].order == Qt::AscendingOrder
                                      ? QStyleOptionHeader::SortUp
                                      : QStyleOptionHeader::SortDown;
            arrow.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &label, this);
            style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
            if (grid->Sorts().size() > 1) {
                QFont small = painter->font();
                small.setPointSizeF(small.pointSizeF() * 0.75);
                painter->setFont(small);
                painter->drawText(arrow.rect.adjusted(arrow.rect.width(), 0, 12, 0),
                                  Qt::AlignLeft | Qt::AlignVCenter, QString::number(place + 1));
            }
        }
    }
    painter->restore();
    if (!button)
        return;

    // A lit button tells that the column's filter hides tasks.
    const bool active = IsFilterActive(logicalIndex);
    const QRect r(rect.right() - 16, rect.center().y() - 7, 14, 14);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(active ? palette().color(QPalette::Highlight).darker(120)
                           : palette().color(QPalette::Mid));
    painter->setBrush(active ? palette().color(QPalette::Highlight)
                             : palette().color(QPalette::Button));
    painter->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    QPolygonF triangle({QPointF(r.left() + 3.5, r.top() + 5.5),
                        QPointF(r.right() - 2.5, r.top() + 5.5),
                        QPointF(r.center().x() + 0.5, r.bottom() - 3.5)});
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? palette().color(QPalette::HighlightedText)
                             : palette().color(QPalette::ButtonText));
    painter->drawPolygon(triangle);
    painter->restore();
}

// A press on the filter button is answered here and never reaches the base class, so it cannot
// begin a move or resize of the section. It also leaves mPressed at the -1 set by the last
// release, and the coming release is therefore no sort click. The signal carries the point below
// the button where a popup can open.
void TaskHeader::mousePressEvent(QMouseEvent* event)
{
    const int logical = logicalIndexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && HasFilterButton(logical) &&
        FilterButtonRect(logical).contains(event->position().toPoint())) {
        const QRect r = FilterButtonRect(logical);
        Q_EMIT filterButtonClicked(logical, mapToGlobal(QPoint(r.left(), height())));
        return;
    }
    // Holds the pressed column until the release. It is -1 for other mouse buttons and for a press
    // beside the last section, and both the drag-out and the sort click test for that before they
    // look up the column.
    mPressed = event->button() == Qt::LeftButton ? logical : -1;
    mPressPos = event->position().toPoint();
    mDraggedOut = false;
    QHeaderView::mousePressEvent(event);
}

// Moves inside the header belong to the base class, which reorders sections. The drag towards the
// group box starts once the pointer is more than 4 pixels above or below the header: with a height
// of 24 that means y below -4 or above 28. Columns that cannot be grouped stay with the base class
// throughout.
void TaskHeader::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (mPressed >= 0 && !mDraggedOut && (event->buttons() & Qt::LeftButton) &&
        ColumnAt(mPressed).grouping && (pos.y() < -4 || pos.y() > height() + 4)) {
        // Leaving the header starts a drag towards the group-by box; the
        // header's own move is ended where it began.
        mDraggedOut = true;
        const int column = mPressed;
        // The made-up release lies at the point of the press, so the base class ends its section
        // move without changing the order. The call names QHeaderView explicitly, because this
        // class's own mouseReleaseEvent would clear mDraggedOut again.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(mPressPos),
                            mapToGlobal(QPointF(mPressPos)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QHeaderView::mouseReleaseEvent(&release);
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        // The payload is the logical column as decimal text, so column 3 travels as "3". The drop
        // handlers of the header and the group box read it back with toInt and refuse data that is
        // not a number.
        mime->setData(QString::fromLatin1(kColumnMimeType), QByteArray::number(column));
        drag->setMimeData(mime);
        QPixmap chip(sectionSize(column), height());
        chip.fill(palette().color(QPalette::Button));
        QPainter p(&chip);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawRect(chip.rect().adjusted(0, 0, -1, -1));
        p.drawText(chip.rect(), Qt::AlignCenter, QString::fromLatin1(ColumnAt(column).caption));
        p.end();
        drag->setPixmap(chip);
        // This call runs until the drop or the cancel. A drop on the group box is therefore
        // handled, with its regrouping, before mPressed is cleared on the next line.
        drag->exec(Qt::CopyAction);
        mPressed = -1;
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

// Decides whether press and release make a sort click. Both flags are copied and cleared first, so
// no path out of here leaves a stale press behind. After a drag-out the base class is skipped,
// since mouseMoveEvent has already given it a release.
void TaskHeader::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = mPressed;
    const bool draggedOut = mDraggedOut;
    mPressed = -1;
    mDraggedOut = false;
    if (draggedOut)
        return;
    const int logical = logicalIndexAt(event->position().toPoint());
    // A click needs the left button, the same column at press and release, and less movement than
    // the system's drag distance. Dragging a section to a new place thus does not sort by it as
    // well.
    const bool click = event->button() == Qt::LeftButton && pressed >= 0 && logical == pressed &&
                       (event->position().toPoint() - mPressPos).manhattanLength() <
                           QApplication::startDragDistance();
    // The base class ends its own press or move before the signal goes out, because sorting can
    // rebuild the rows and update this header while the signal is handled.
    QHeaderView::mouseReleaseEvent(event);
    if (click && ColumnAt(logical).sorting)
        Q_EMIT sortClicked(logical, event->modifiers().testFlag(Qt::ControlModifier));
}

bool TaskHeader::TakesDrop(QDropEvent* event) const
{
    // Columns come back from the column chooser; the header's own drags
    // are for the group-by box.
    const bool takes = event->mimeData()->hasFormat(QString::fromLatin1(kColumnMimeType)) &&
                       event->source() != this;
    if (takes)
        event->acceptProposedAction();
    else
        event->ignore();
    return takes;
}

void TaskHeader::dragEnterEvent(QDragEnterEvent* event)
{
    TakesDrop(event);
}

void TaskHeader::dragMoveEvent(QDragMoveEvent* event)
{
    TakesDrop(event);
}

// Only the form of the payload is checked here; the column's range is checked by ShowColumnAt,
// which receives the signal. A drop beside the last section gives a visual index of -1, and
// ShowColumnAt takes that as the last place.
void TaskHeader::dropEvent(QDropEvent* event)
{
    bool ok = false;
    const int column = event->mimeData()->data(QString::fromLatin1(kColumnMimeType)).toInt(&ok);
    if (!ok || event->source() == this) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    Q_EMIT columnDropped(column, visualIndexAt(event->position().toPoint().x()));
}

// Rows

TaskTreeView::TaskTreeView(QWidget* parent) : QTreeView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only tasks with a note have a preview line.
    setUniformRowHeights(false);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Ungrouped tasks form a flat list and need no expand buttons. ApplyGroupRows turns the root
    // decoration on while there are group columns and off again afterwards.
    setRootIsDecorated(false);
    setIndentation(16);
    // The view must not sort by itself: a header click goes through sortClicked to the controller,
    // which can hold several sort columns at once.
    setSortingEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setTabKeyNavigation(false); // Tab moves to the next panel
    setStyleSheet(FocusFrameStyle(QStringLiteral("quill--TaskTreeView")));
}

// Worked out once and kept, as row heights are asked for very often; a negative value means not
// known yet. With a font height of 15 and a row height setting of 18 the result is max(19, 18) =
// 19, while a setting of 24 gives 24. SetRowHeight and a font or style change must reset it.
int TaskTreeView::LineHeight() const
{
    // The height the settings give a row, yet never less than its text.
    if (mLineHeight < 0)
        mLineHeight = std::max(fontMetrics().height() + 4, mRowHeight);
    return mLineHeight;
}

// Keeps a typed pointer so that HasNoteLine can ask the model directly for each row. It becomes
// null for a model of another type, and HasNoteLine then reads the data role instead. It is set
// before the base call, so it is ready for anything the base class asks during the change.
void TaskTreeView::setModel(QAbstractItemModel* model)
{
    mGridModel = qobject_cast<TaskGridModel*>(model);
    QTreeView::setModel(model);
}

void TaskTreeView::SetRowHeight(int height)
{
    if (height == mRowHeight)
        return;
    mRowHeight = height;
    mLineHeight = -1;
    if (model())
        doItemsLayout();
}

bool TaskTreeView::HasNoteLine(const QModelIndex& index) const
{
    if (!mPreview)
        return false;
    return mGridModel ? mGridModel->HasNote(index)
                      : index.data(TaskGridModel::HasNoteRole).toBool();
}

// Finds the leftmost visible column in visual order and returns its logical index, or 0 when all
// are hidden. The delegate lets just this column report the extra note line, so the answer must be
// dropped through ForgetShownColumns whenever sections move, appear or disappear; a hidden column
// left here would cost the rows their note line.
int TaskTreeView::FirstShownColumn() const
{
    if (mFirstShownColumn < 0) {
        mFirstShownColumn = 0;
        for (int visual = 0; visual < header()->count(); ++visual) {
            const int logical = header()->logicalIndex(visual);
            if (!header()->isSectionHidden(logical)) {
                mFirstShownColumn = logical;
                break;
            }
        }
    }
    return mFirstShownColumn;
}

void TaskTreeView::ForgetShownColumns()
{
    mFirstShownColumn = -1;
}

void TaskTreeView::SetPreview(bool on)
{
    if (on == mPreview)
        return;
    mPreview = on;
    // Without previews every row is one line high, and the view need not
    // ask each row above the top one for its height.
    setUniformRowHeights(!on);
    if (model())
        doItemsLayout();
}

// Rows come in three forms: group rows are painted completely here, footer rows get a plain
// background under their cells, and task rows may have a note line below the cells. A group row
// returns without the base class, so the delegate's cells are not drawn for it.
void TaskTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    const int kind = index.data(TaskGridModel::RowKindRole).toInt();
    if (kind == TaskGridModel::GroupRow) {
        // A band across the whole row, whatever the columns: the expand
        // button, then the group's text.
        int depth = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++depth;
        const QRect row = option.rect;
        painter->fillRect(row, palette().color(QPalette::AlternateBase).darker(104));
        // The position of the first section in viewport coordinates: scrolled 40 pixels to the
        // right it is -40, so the band's button and text move along with the columns. With an
        // indentation of 16, a group one level down has an indent of 32 and its text begins 36
        // pixels after this point.
        const int left = header()->sectionViewportPosition(header()->logicalIndex(0));
        const int indent = indentation() * (depth + 1);
        drawBranches(painter, QRect(left, row.top(), indent, row.height()), index);
        painter->save();
        QFont font = painter->font();
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(palette().color(QPalette::Text));
        const QRect text(left + indent + 4, row.top(), row.right() - left - indent - 8,
                         row.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(TaskGridModel::GroupTextRole).toString());
        // Row and parent are compared instead of the whole index, because the current cell may lie
        // in another column than the index passed in. The focus frame belongs to the complete
        // band.
        if (selectionModel() && currentIndex().isValid() && currentIndex().row() == index.row() &&
            currentIndex().parent() == index.parent() && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = row.adjusted(1, 1, -1, -1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
        }
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(row.bottomLeft(), row.bottomRight());
        painter->restore();
        return;
    }
    if (kind == TaskGridModel::FooterRow) {
        QStyleOptionViewItem opt = option;
        opt.features &= ~QStyleOptionViewItem::Alternate;
        painter->fillRect(opt.rect, palette().color(QPalette::Window));
        QTreeView::drawRow(painter, opt, index);
        return;
    }
    if (!HasNoteLine(index)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The cells take the first line; the note fills the rest of the row.
    QStyleOptionViewItem cells = option;
    // Splits the row in two. With a line height of 20, a row from y 100 to 139 gives its cells 100
    // to 119, and the note begins at 120. The base class sees only the shortened rectangle, so
    // cell texts stay centred in the first line.
    cells.rect.setHeight(LineHeight());
    QTreeView::drawRow(painter, cells, index);
    QRect note = option.rect;
    note.setTop(cells.rect.bottom() + 1);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter->save();
    painter->fillRect(note, selected ? palette().brush(group, QPalette::Highlight)
                                     : palette().brush(QPalette::Base));
    const int nameColumn = TaskGridColumnOfField(tfName);
    const int indent = header()->sectionViewportPosition(header()->logicalIndex(0));
    // The note begins under the task's name. When the name column is hidden its position means
    // nothing, so the note then begins at the first section.
    int left = std::max(indent, header()->sectionViewportPosition(nameColumn));
    if (header()->isSectionHidden(nameColumn))
        left = indent;
    // The note is read from its own column, which need not be visible: that column is left out of
    // the column menu and refused by ShowColumnAt, and the text shows here instead.
    const QModelIndex noteIndex = index.siblingAtColumn(TaskGridColumnOfField(tfNote));
    QString text = noteIndex.data(TaskGridModel::FieldValueRole).toString();
    // The preview is one line, so line breaks turn into spaces before the text is shortened. A
    // Windows line end becomes two spaces.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QFont font = painter->font();
    font.setItalic(true);
    painter->setFont(font);
    painter->setPen(selected ? palette().color(group, QPalette::HighlightedText)
                             : QColor(0x3a, 0x5f, 0x9a));
    const QRect textRect = note.adjusted(left + 6, 0, -6, -2);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

// Typing letters should find tasks by name, whichever cell was clicked last, so the current cell
// moves to the name column before the base class searches. NoUpdate leaves the selection alone
// during that step.
void TaskTreeView::keyboardSearch(const QString& search)
{
    const QModelIndex current = currentIndex();
    const int name = TaskGridColumnOfField(tfName);
    if (current.isValid() && current.column() != name)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(name),
                                          QItemSelectionModel::NoUpdate);
    QTreeView::keyboardSearch(search);
}

void TaskTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, because it emits clicked from inside this call. HookView arms the
    // Done toggle in clicked and carries it out in mouseReleased; the other way round, the toggle
    // would wait for a later release.
    QTreeView::mouseReleaseEvent(event);
    Q_EMIT mouseReleased(event->button());
}

void TaskTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        Q_EMIT emptyAreaDoubleClicked();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

// The listener answers through the handled reference, so it has to be connected directly; a queued
// slot would answer too late. With handled set the base class never sees the key, and Space, for
// instance, toggles the task without also changing the selection.
void TaskTreeView::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    Q_EMIT keyPressed(event, handled);
    if (handled)
        return;
    // Ctrl+Up and Ctrl+Down move tasks; where they cannot (a sorted grid)
    // they do nothing rather than move the focus.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        event->modifiers() == Qt::ControlModifier) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool TaskTreeView::event(QEvent* event)
{
    // The kept line height is dropped before the base class handles the event, so a layout made in
    // response already measures with the new font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        mLineHeight = -1;
    // The window's copy and paste commands act on tasks, not on cell texts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)) {
            // An ignored override tells Qt that the view does not want the key itself, which
            // leaves Ctrl+C and Ctrl+V free to trigger the window's shortcuts.
            event->ignore();
            return false;
        }
    }
    return QTreeView::event(event);
}

// Replaces the base class's drag to show a count such as "3 tasks" instead of a picture of the
// rows. An empty selection, or a model that gives no data, starts nothing.
void TaskTreeView::startDrag(Qt::DropActions supportedActions)
{
    // Tasks are dragged onto categories; only the first column carries them.
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    QMimeData* mime = model()->mimeData(rows);
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    QPixmap pixmap(120, LineHeight());
    pixmap.fill(palette().color(QPalette::Highlight));
    QPainter p(&pixmap);
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawText(pixmap.rect(), Qt::AlignCenter,
               rows.size() == 1 ? QStringLiteral("1 task")
                                : QStringLiteral("%1 tasks").arg(rows.size()));
    p.end();
    drag->setPixmap(pixmap);
    // One action is offered, a move when the model supports it and a copy otherwise. The result is
    // not used: unlike Qt's own startDrag, this one removes no rows after a move, as dropping a
    // task on a category is no reason to take it out of the model.
    drag->exec(supportedActions & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
}

// Delegate

TaskDelegate::TaskDelegate(TaskTreeView* view) : QStyledItemDelegate(view), mView(view) {}

QSize TaskDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Heights are asked for many rows at a time: no text is laid out here.
    // The columns share the view's width, so only the height counts, and a
    // row is as tall as its tallest cell: one column is enough to say so.
    const bool noteLine = index.column() == mView->FirstShownColumn() && mView->HasNoteLine(index);
    // With a line height of 20, a task with a shown note gets 40 from its first shown column and
    // 20 from the others, so the row becomes 40 high. drawRow splits the row by the same
    // HasNoteLine and LineHeight; if the two disagreed, the note would be cut off or an empty
    // strip would remain.
    return QSize(option.rect.width(), mView->LineHeight() * (noteLine ? 2 : 1));
}

// Picks the drawing by row kind first and by column kind second. Rows that are neither groups nor
// tasks are drawn bold and without selection; text columns go to the standard delegate, and just
// the check, state image and progress columns are painted by hand.
void TaskDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    const int kind = index.data(TaskGridModel::RowKindRole).toInt();
    if (kind == TaskGridModel::GroupRow)
        return; // the row draws its band and text itself
    if (kind != TaskGridModel::RecordRow) {
        QStyleOptionViewItem opt = option;
        opt.font.setBold(true);
        opt.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, opt, index);
        return;
    }
    const ColumnKind columnKind = TaskGridColumns()[index.column()].kind;
    if (columnKind != ColumnKind::Check && columnKind != ColumnKind::StateImages &&
        columnKind != ColumnKind::Progress) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The background and selection as any cell, then the picture.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style would otherwise write the cell's value as text under the picture. Emptying the
    // option keeps the style's background and selection and drops only the content.
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator; // drawn below, centred
    QStyle* style = mView->style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, mView);
    const QVariant value = index.data(TaskGridModel::FieldValueRole);
    const QRect r = option.rect;
    if (columnKind == ColumnKind::Check) {
        QStyleOptionButton box;
        const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, mView);
        box.rect = QRect(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        box.state = QStyle::State_Enabled | (value.toBool() ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, mView);
    } else if (columnKind == ColumnKind::StateImages) {
        const int side = 16;
        const QPixmap pixmap =
            Icons::State(value.toInt(), side, painter->device()->devicePixelRatioF());
        painter->drawPixmap(r.left() + 4, r.center().y() - side / 2, pixmap);
    } else {
        // A flat bar with the figure on top, readable in both halves.
        const int percent = std::clamp(value.toInt(), 0, 100);
        const QRect bar = r.adjusted(4, 4, -4, -4);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor(0xb8, 0xc2, 0xcc));
        painter->setBrush(QColor(0xf3, 0xf5, 0xf7));
        painter->drawRoundedRect(QRectF(bar).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        if (percent > 0) {
            QRectF done = QRectF(bar).adjusted(1, 1, -1, -1);
            done.setWidth(done.width() * percent / 100.0);
            painter->setPen(Qt::NoPen);
            painter->setBrush(percent == 100 ? QColor(0x7c, 0xc4, 0x8e) : QColor(0x8d, 0xb8, 0xe8));
            painter->drawRoundedRect(done, 2, 2);
        }
        painter->setPen(QColor(0x22, 0x2a, 0x33));
        painter->drawText(bar, Qt::AlignCenter, QStringLiteral("%1%").arg(percent));
        painter->restore();
    }
}

// Group-by box

GroupByBox::GroupByBox(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize GroupByBox::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 20);
}

void GroupByBox::SetColumns(const std::vector<int>& columns)
{
    mColumns = columns;
    update();
}

// Places the chips from left to right in grouping order, so the position in this list is the index
// in mColumns; painting, hit tests and drops depend on that. A first caption 40 wide gives a chip
// from x 8 with width 60, and the next chip begins at 8 + 60 + 14 = 82.
std::vector<QRect> GroupByBox::ChipRects() const
{
    std::vector<QRect> rects;
    int x = 8;
    const int h = fontMetrics().height() + 8;
    for (size_t i = 0; i < mColumns.size(); ++i) {
        const int w =
            fontMetrics().horizontalAdvance(QString::fromLatin1(ColumnAt(mColumns[i]).caption)) +
            20;
        rects.emplace_back(x, (height() - h) / 2, w, h);
        x += w + 14;
    }
    return rects;
}

// Returns the chip's index, or -1 when the point lies in a gap or beside the chips. Callers must
// test for that before they index mColumns.
int GroupByBox::ChipAt(const QPoint& pos) const
{
    const std::vector<QRect> rects = ChipRects();
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos))
            return static_cast<int>(i);
    return -1;
}

void GroupByBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (mColumns.empty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Drag a column header here to group by that column"));
        return;
    }
    const std::vector<QRect> rects = ChipRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        if (i > 0) {
            p.setPen(palette().color(QPalette::Mid));
            const int y = rects[i].center().y();
            p.drawLine(rects[i - 1].right() + 2, y, rects[i].left() - 2, y);
        }
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(palette().color(QPalette::Button));
        p.drawRoundedRect(QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rects[i], Qt::AlignCenter, QString::fromLatin1(ColumnAt(mColumns[i]).caption));
    }
}

void GroupByBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(TaskHeader::kColumnMimeType)))
        event->acceptProposedAction();
}

void GroupByBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(TaskHeader::kColumnMimeType)))
        event->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent* event)
{
    bool ok = false;
    const int column =
        event->mimeData()->data(QString::fromLatin1(TaskHeader::kColumnMimeType)).toInt(&ok);
    // The number comes from drag data, so it is checked against the column table before it can
    // become a group column. Bad data leaves the grouping as it is.
    if (!ok || column < 0 || column >= int(TaskGridColumns().size()))
        return;
    // The drop position decides the level.
    int position = 0;
    // Counts the chips whose centre lies left of the drop. With chips at 8 to 67 and 82 to 141 the
    // centres are 37 and 111: a drop at x 75 gives position 1, between the two, and one at x 20
    // gives 0, in front of both.
    for (const QRect& r : ChipRects())
        if (event->position().x() > r.center().x())
            ++position;
    event->acceptProposedAction();
    Q_EMIT groupAdded(column, position);
}

void GroupByBox::contextMenuEvent(QContextMenuEvent* event)
{
    const int chip = ChipAt(event->pos());
    if (chip < 0)
        return;
    QMenu menu(this);
    // The column itself is captured rather than the chip's index, because removing a group makes
    // SetColumns replace the list the index refers to.
    const int column = mColumns[chip];
    menu.addAction(QStringLiteral("Remove from grouping"), this,
                   [this, column] { Q_EMIT groupRemoved(column); });
    menu.exec(event->globalPos());
}

void GroupByBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int chip = ChipAt(event->position().toPoint());
    if (chip >= 0)
        Q_EMIT groupRemoved(mColumns[chip]);
}

// Footer

GridFooter::GridFooter(TaskTreeView* view, TaskGridModel* model, QWidget* parent)
    : QWidget(parent), mView(view), mModel(model)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

QSize GridFooter::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 10);
}

QString GridFooter::TextOf(int column) const
{
    return mModel->SummaryText(column, mModel->Totals());
}

// Turns a point in the footer into a logical column. The offset is the distance between the left
// edges of the rows' viewport and the footer, both measured in the shared parent, since the header
// counts from the viewport. Beside the last section the result is -1, which FooterMenu accepts.
int GridFooter::ColumnAt(const QPoint& pos) const
{
    const int offset = mView->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
    return mView->header()->logicalIndexAt(pos.x() - offset);
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    QHeaderView* header = mView->header();
    // The footer and the rows share the grid as parent.
    const int offset = mView->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    // Runs over logical columns, not visual ones; that does no harm, since each cell takes its
    // place from the header. These positions include the horizontal scroll, so the grid must
    // repaint the footer when the scroll bar moves.
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const QString text = TextOf(column);
        if (text.isEmpty())
            continue;
        const QRect cell(offset + header->sectionViewportPosition(column), 2,
                         header->sectionSize(column), height() - 4);
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(palette().color(QPalette::Base));
        p.drawRect(cell.adjusted(2, 0, -3, -1));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(cell.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 12));
    }
}

// Grid

TaskGrid::TaskGrid(TaskViewController* view, QWidget* parent)
    : QWidget(parent), mController(view), mModel(view->Model()), mView(new TaskTreeView(this)),
      mHeader(new TaskHeader(mView)), mGroupBox(new GroupByBox(this)),
      mFooter(new GridFooter(mView, mModel, this)), mEmptyHint(new QWidget(mView->viewport()))
{
    mView->setHeader(mHeader);
    // Moving, hiding and showing columns change the first one shown.
    connect(mHeader, &QHeaderView::sectionMoved, mView, &TaskTreeView::ForgetShownColumns);
    connect(mHeader, &QHeaderView::sectionResized, mView, &TaskTreeView::ForgetShownColumns);
    connect(mHeader, &QHeaderView::sectionCountChanged, mView, &TaskTreeView::ForgetShownColumns);
    // The view hides the sort arrow while its own sorting is off; the grid
    // sorts through its model and shows the arrow itself.
    mHeader->setSortIndicatorShown(true);
    mHeader->setSortIndicator(-1, Qt::AscendingOrder); // no column is sorted yet
    mView->setItemDelegate(new TaskDelegate(mView));
    // The order counts here. The header gets its sections from the model, so widths and hidden
    // columns can be set only after this call. It also connects the view to the model before the
    // grid's own slots: Qt runs slots in the order of connection, so on a reset the view forgets
    // its rows first and ApplyGroupRows opens the groups afterwards.
    mView->setModel(mModel);
    // setModel has just given the view a selection model of its own, and Qt does not delete it
    // when another takes over. It is therefore remembered, replaced by the controller's, through
    // which view and controller share focus and selection, and deleted when no longer in use.
    QItemSelectionModel* own = mView->selectionModel();
    mView->setSelectionModel(mController->Selection());
    delete own;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mGroupBox);
    layout->addWidget(mView, 1);
    layout->addWidget(mFooter);

    const auto& columns = TaskGridColumns();
    for (int c = 0; c < int(columns.size()); ++c) {
        mHeader->resizeSection(c, columns[c].width);
        mView->setColumnHidden(c, !columns[c].visible);
    }
    mHeader->setMinimumSectionSize(30);
    mHeader->setSectionResizeMode(TaskGridColumnOfField(tfDone), QHeaderView::Fixed);
    mHeader->setSectionResizeMode(TaskGridColumnOfField(tfIndicators), QHeaderView::Fixed);
    // Fixed columns are as wide as their caption and content need.
    for (int c = 0; c < int(columns.size()); ++c)
        if (mHeader->sectionResizeMode(c) == QHeaderView::Fixed)
            mHeader->resizeSection(c, std::max(columns[c].width, MinimumWidth(c)));
    mHeader->setStretchLastSection(false);
    // The shares are indexed by logical column and start from the column table. They are wishes,
    // not current sizes: FitColumns derives the real widths from them anew each time, so narrowing
    // and widening the window brings back the old proportions.
    for (const TaskColumn& column : columns)
        mBaseWidths.push_back(column.width);
    mView->viewport()->installEventFilter(this);
    // Connected after the resizing and hiding above, so those first sizes are not mistaken for
    // widths the user dragged.
    connect(mHeader, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // A width the user drags becomes that column's share. Hiding and
        // showing report sizes too; those are not shares. The refit waits
        // until the header has finished its own change.
        if (mFitting || size <= 0 || column < 0 || column >= int(mBaseWidths.size()) ||
            mHeader->isSectionHidden(column))
            return;
        mBaseWidths[column] = size;
        QMetaObject::invokeMethod(this, &TaskGrid::FitColumns, Qt::QueuedConnection);
    });

    connect(mHeader, &TaskHeader::sortClicked, this, [this](int column, bool add) {
        // A click sorts by the column alone; with Ctrl it sorts next after
        // the columns sorted already. A sorted column turns round.
        const int place = mModel->SortIndexOf(column);
        const bool ascending =
            place < 0 || mModel->Sorts()[std::size_t(place)].order == Qt::DescendingOrder;
        const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
        if (add)
            AddSort(column, order);
        else
            SortBy(column, order);
    });
    connect(mHeader, &QWidget::customContextMenuRequested, this, &TaskGrid::ShowHeaderMenu);
    connect(mHeader, &TaskHeader::columnDropped, this, &TaskGrid::ShowColumnAt);
    mFooter->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mFooter, &QWidget::customContextMenuRequested, this, &TaskGrid::ShowFooterMenu);
    connect(mGroupBox, &GroupByBox::groupAdded, this,
            [this](int column, int position) { GroupBy(column, position); });
    connect(mGroupBox, &GroupByBox::groupRemoved, this, &TaskGrid::Ungroup);
    // Which groups are open is the model's: the user's opening and closing
    // goes there, a command's comes from there.
    connect(mView, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        // While ApplyGroupRows copies the model's state to the view, the view emits these same
        // signals. mApplying keeps that echo from being written back to the model in the middle of
        // the copying.
        if (!mApplying)
            mModel->SetExpanded(index, false);
    });
    connect(mView, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!mApplying)
            mModel->SetExpanded(index, true);
    });
    connect(mModel, &TaskGridModel::expansionChanged, this, &TaskGrid::ApplyGroupRows);
    // Every rebuild of the rows keeps the top row by task identifier (the
    // task view keeps the focus and the selection): it is taken before the
    // rows go (unless a batch took it already) and given back to the new rows.
    connect(mModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // A batch has already stored the top row when it took the lock. Storing it again at a
        // later reset within the batch could replace it with a row from a half-finished state.
        if (!mTopSaved)
            SaveTopRow();
    });
    connect(mModel, &QAbstractItemModel::modelReset, this, [this] {
        ApplyGroupRows();
        mHeader->SetActiveFilters(mController->ActiveFilterColumns());
        // The header's own indicator names the first sorted column (for
        // accessibility); the arrows of all are painted with the sections.
        mHeader->setSortIndicator(mModel->SortColumn(), mModel->SortOrder());
        mHeader->viewport()->update();
    });
    connect(mModel, &TaskGridModel::rowsRebuilt, this, &TaskGrid::RestoreTopRow);
    connect(mController, &TaskViewController::lockChanged, this, [this](bool locked) {
        if (locked)
            SaveTopRow();
        else
            mTopSaved = false; // a batch that rebuilt nothing leaves nothing to restore
        // The view does not paint during a batch, so several rebuilds in a row cause no flicker;
        // turning updates on again repaints it once.
        mView->setUpdatesEnabled(!locked);
    });
    // Sorting and grouping, from here or elsewhere, belong to the layout.
    connect(mController, &TaskViewController::arrangementChanged, this,
            &TaskGrid::layoutChangedByUser);
    connect(mController, &TaskViewController::focusMoved, this,
            [this](const QModelIndex& index) { mView->scrollTo(index); });
    // Filter marks are otherwise refreshed on a model reset. A filter that was active before the
    // grid existed would stay unlit until then, so the marks are fetched once here.
    mHeader->SetActiveFilters(mController->ActiveFilterColumns());
    HookView();
    mEmptyHint->setObjectName(QStringLiteral("emptyHint"));
    auto* hintLayout = new QVBoxLayout(mEmptyHint);
    hintLayout->setAlignment(Qt::AlignCenter);
    auto* hintText = new QLabel(mEmptyHint);
    hintText->setObjectName(QStringLiteral("emptyHintText"));
    hintText->setAlignment(Qt::AlignCenter);
    hintText->setWordWrap(true);
    hintText->setForegroundRole(QPalette::PlaceholderText);
    hintLayout->addWidget(hintText);
    auto* hintButtons = new QHBoxLayout;
    hintButtons->setAlignment(Qt::AlignCenter);
    // SetEmptyHint finds the button row as layout item 1 and the label by its object name. Another
    // item added before this row, or a new name for the label, has to be followed there.
    hintLayout->addLayout(hintButtons);
    mEmptyHint->hide();
    connect(mModel, &QAbstractItemModel::modelReset, this, &TaskGrid::PlaceEmptyHint);
    connect(mModel, &QAbstractItemModel::rowsInserted, this, &TaskGrid::PlaceEmptyHint);
    connect(mModel, &QAbstractItemModel::rowsRemoved, this, &TaskGrid::PlaceEmptyHint);
    const auto repaintFooter = [this] { mFooter->update(); };
    connect(mModel, &QAbstractItemModel::dataChanged, this, repaintFooter);
    connect(mHeader, &QHeaderView::sectionResized, this, repaintFooter);
    connect(mHeader, &QHeaderView::sectionMoved, this, repaintFooter);
    connect(mView->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
    const auto userLayout = [this] { Q_EMIT layoutChangedByUser(); };
    // mFitting is not looked at here, so the signal also goes out when FitColumns sets widths
    // after a window resize. A listener learns that the layout may have changed, not that the user
    // necessarily touched a column.
    connect(mHeader, &QHeaderView::sectionResized, this, userLayout);
    connect(mHeader, &QHeaderView::sectionMoved, this, userLayout);
    connect(mView->horizontalScrollBar(), &QScrollBar::valueChanged, this, userLayout);
}

// Takes the row at the viewport's top left corner. The task's identifier is stored because a
// record's number can point to another task after a rebuild. With a group row or nothing at the
// top, RecordOf gives a negative number and the stored identifier stays empty.
void TaskGrid::SaveTopRow()
{
    const int top = mModel->RecordOf(mView->indexAt(QPoint(1, 1)));
    mTop = top >= 0 ? mModel->Source()->RecordId(top) : QString();
    mTopSaved = true;
}

void TaskGrid::Reload()
{
    mModel->Reload();
}

void TaskGrid::RestoreTopRow()
{
    // The identifier is taken out and cleared in one step, so a later rebuild cannot scroll to a
    // place from long ago. If the task is no longer among the rows the index is invalid and the
    // scroll position is left alone.
    const QString top = std::exchange(mTop, QString());
    mTopSaved = false;
    const QModelIndex topIndex = mModel->IndexOfRecord(mModel->Source()->RowOfRecord(top));
    if (topIndex.isValid())
        mView->scrollTo(topIndex, QAbstractItemView::PositionAtTop);
    mFooter->update();
}

void TaskGrid::ApplyGroupRows()
{
    // Right after a reset the view only notes what is expanded; group rows
    // draw their text across the row themselves (no spanned cells).
    const bool grouped = !mModel->GroupColumns().empty();
    mView->setRootIsDecorated(grouped);
    if (!grouped)
        return;
    mApplying = true;
    mModel->ForEachGroup(
        [this](const QModelIndex& index) { mView->setExpanded(index, mModel->IsExpanded(index)); });
    mApplying = false;
}

// Columns are listed in visual order, so their place in the list is their position, which is what
// Arrange reads back. Hidden sections report a width of 0 in Qt, and Arrange skips such widths
// instead of setting them.
GridArrangement TaskGrid::Arrangement() const
{
    GridArrangement arrangement;
    for (int visual = 0; visual < mHeader->count(); ++visual) {
        const int logical = mHeader->logicalIndex(visual);
        if (logical >= 0)
            arrangement.columns.push_back(
                {logical, mHeader->sectionSize(logical), IsColumnVisible(logical)});
    }
    arrangement.groups = mModel->GroupColumns();
    arrangement.sorts = mModel->Sorts();
    return arrangement;
}

void TaskGrid::Arrange(const GridArrangement& arrangement)
{
    int position = 0;
    // Columns are placed from left to right, so a later move never disturbs those already placed.
    // For the stored order 2, 0, 1 column 2 moves to place 0, then column 0 to place 1, and column
    // 1 ends at place 2. Columns not in the list end up behind these.
    for (const GridArrangement::Column& column : arrangement.columns)
        mHeader->moveSection(mHeader->visualIndex(column.column), position++);
    for (const GridArrangement::Column& column : arrangement.columns) {
        SetColumnVisible(column.column, column.visible);
        // Done outside FitColumns, so the sectionResized slot takes the width as the column's
        // share and queues a refit. The stored widths therefore act as proportions and need not
        // appear exactly in a window of another size.
        if (column.width > 0)
            mHeader->resizeSection(column.column, column.width);
    }
    // Loops over a copy, because Ungroup changes the model's own list. Grouping comes after the
    // visibility above, since it hides the grouped columns and that must have the last word.
    for (int column : std::vector<int>(mModel->GroupColumns()))
        Ungroup(column);
    for (int column : arrangement.groups)
        GroupBy(column);
    SetSorts(arrangement.sorts);
}

void TaskGrid::GroupBy(int column, int position)
{
    // A copy is needed to compare the grouping before and after the call. If the controller
    // changed nothing, the column must not be hidden: it would vanish from the grid without
    // appearing in any group row.
    const std::vector<int> before = mModel->GroupColumns();
    mController->GroupBy(column, position);
    if (mModel->GroupColumns() != before)
        AfterGrouping(column, true);
}

void TaskGrid::Ungroup(int column)
{
    const std::vector<int> before = mModel->GroupColumns();
    mController->Ungroup(column);
    if (mModel->GroupColumns() != before)
        AfterGrouping(column, false);
}

void TaskGrid::AfterGrouping(int column, bool grouped)
{
    mGroupBox->SetColumns(mModel->GroupColumns());
    // After the reset: a section hidden before it keeps a phantom width. A
    // grouped column shows in its group rows.
    mView->setColumnHidden(column, grouped);
    FitColumns();
}

// Nothing is signalled here: the controller's arrangementChanged is passed on as
// layoutChangedByUser, which covers sorting started from other places too.
void TaskGrid::SortBy(int column, Qt::SortOrder order)
{
    mController->SortBy(column, order);
}

void TaskGrid::AddSort(int column, Qt::SortOrder order)
{
    mController->AddSort(column, order);
}

void TaskGrid::SetSorts(const std::vector<TaskGridModel::SortSpec>& sorts)
{
    mController->SetSorts(sorts);
}

void TaskGrid::SetAlwaysExpand(bool on)
{
    mModel->SetAlwaysExpand(on);
}

bool TaskGrid::AlwaysExpand() const
{
    return mModel->AlwaysExpand();
}

// The model holds which groups are open, and the view follows when expansionChanged calls
// ApplyGroupRows. Opening the rows in the view directly would work around that.
void TaskGrid::ExpandAll()
{
    mModel->ExpandAll();
}

void TaskGrid::CollapseAll()
{
    mModel->CollapseAll();
}

void TaskGrid::SetPreview(bool on)
{
    mView->SetPreview(on);
}

void TaskGrid::SetFooterVisible(bool on)
{
    mFooter->setVisible(on);
}

void TaskGrid::SetGroupByBoxVisible(bool on)
{
    mGroupBox->setVisible(on);
}

// Only watches the viewport, whose width changes with the window and with the vertical scroll bar.
// The event still goes on to the viewport, as the base class's answer is returned.
bool TaskGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mView->viewport() && event->type() == QEvent::Resize) {
        FitColumns();
        PlaceEmptyHint();
    }
    return QWidget::eventFilter(watched, event);
}

void TaskGrid::SetEmptyHint(const QString& text, const QList<QAction*>& actions)
{
    mEmptyHint->findChild<QLabel*>(QStringLiteral("emptyHintText"))->setText(text);
    auto* buttons = static_cast<QHBoxLayout*>(mEmptyHint->layout()->itemAt(1)->layout());
    // The old buttons are deleted at once, which also takes them out of the layout, so the new
    // ones do not line up behind them. The actions belong to the caller; the buttons merely refer
    // to them.
    for (QToolButton* old : mEmptyHint->findChildren<QToolButton*>())
        delete old;
    for (QAction* action : actions) {
        auto* button = new QToolButton(mEmptyHint);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        buttons->addWidget(button);
    }
    PlaceEmptyHint();
}

// The hint shows when the model has no rows and a text has been set, so an empty text switches it
// off. It lies on the viewport without a layout there and must be placed again on each resize: in
// a viewport of 600 by 400 it gets 552 by 352.
void TaskGrid::PlaceEmptyHint()
{
    const bool empty =
        mModel->rowCount() == 0 &&
        !mEmptyHint->findChild<QLabel*>(QStringLiteral("emptyHintText"))->text().isEmpty();
    mEmptyHint->setVisible(empty);
    if (empty)
        mEmptyHint->setGeometry(mView->viewport()->rect().adjusted(24, 24, -24, -24));
}

// The narrowest width at which a column stays readable: the largest of its set minimum, its
// caption and its sample content. With a caption 50 wide and a filter button the head needs 50 +
// 20 + 18 = 88; content of 60 needs 70, so 88 wins over a set minimum of 30.
int TaskGrid::MinimumWidth(int column) const
{
    const TaskColumn& info = ColumnAt(column);
    const QFontMetrics text = mView->fontMetrics();
    const QFontMetrics caption = mHeader->fontMetrics();
    const auto widest = [&text](std::initializer_list<QString> samples) {
        int width = 0;
        for (const QString& sample : samples)
            width = std::max(width, text.horizontalAdvance(sample));
        return width;
    };
    const DateTime sample = DateUtil::Make(2026, 12, 28, 22, 58);
    const int icon = 16 + 6;
    int content = 0;
    switch (info.kind) {
    case ColumnKind::DateTime:
    case ColumnKind::Label:
        content = widest(
            {TextFormat::ShortDate(sample) + QLatin1Char(' ') + TextFormat::ShortTime(sample)});
        break;
    case ColumnKind::Date:
        content = widest({TextFormat::ShortDate(sample)});
        break;
    case ColumnKind::Priority:
        content = icon +
                  widest({PriorityText(prHighest), PriorityText(prUrgent), PriorityText(prNormal)});
        break;
    case ColumnKind::Status:
        content = icon + widest({StatusText(stPutOnHold), StatusText(stCancelled)});
        break;
    case ColumnKind::Duration:
        content = widest({FormatDuration(dmDefault, -9.99)});
        break;
    case ColumnKind::Hours:
        content = widest({FormatDuration(TextFormat::Settings().estimatedTimeMode, 9.99),
                          FormatDuration(TextFormat::Settings().actualTimeMode, 9.99)});
        break;
    case ColumnKind::Integer:
        content = widest({QStringLiteral("-9999")});
        break;
    case ColumnKind::Progress:
        content = widest({QStringLiteral("100%")}) + 24;
        break;
    case ColumnKind::Text:
        // Names can have any length, so this sample merely sets a floor that shows the beginning
        // of one; longer texts are shortened in the cell.
        content = widest({QStringLiteral("Call the dentist about the")});
        break;
    case ColumnKind::Category:
        content = icon + widest({QStringLiteral("Category")});
        break;
    case ColumnKind::Hyperlink:
        content = widest({QStringLiteral("https://exa")});
        break;
    default:
        break;
    }
    // The caption beside the filter button and the sort arrow.
    const int head = caption.horizontalAdvance(QString::fromLatin1(info.caption)) + 20 +
                     (info.filtering ? 18 : 0);
    return std::max({info.minWidth, head, content + 10});
}

// Divides the viewport's width among the visible columns. Fixed columns keep their size, and the
// rest divide what is left in proportion to mBaseWidths, though never below MinimumWidth. When the
// minimums alone are wider than the viewport, the columns run past its edge.
void TaskGrid::FitColumns()
{
    // The indentation of grouped rows lies inside the first column.
    const int available = mView->viewport()->width();
    const int count = static_cast<int>(TaskGridColumns().size());
    int fixed = 0;
    std::vector<int> shared;
    for (int c = 0; c < count; ++c) {
        if (mView->isColumnHidden(c))
            continue;
        if (mHeader->sectionResizeMode(c) == QHeaderView::Fixed)
            fixed += mHeader->sectionSize(c);
        else
            shared.push_back(c);
    }
    if (shared.empty())
        return;
    // Columns whose share would be narrower than their content take their
    // minimum; the others share what is left in proportion.
    std::vector<int> widths(count, 0);
    int remaining = available - fixed;
    std::vector<int> open = shared;
    bool changed = true;
    // Each pass may lower what is left for the others, so it repeats until no column falls below
    // its minimum. Take 600 pixels and shares of 300, 50 and 150: the factor is 1.2 and the second
    // column would get 60. If it needs 90 it takes that, and the others divide 510 by 300 to 150,
    // giving 340 and 170.
    while (changed && !open.empty()) {
        changed = false;
        int base = 0;
        for (int c : open)
            base += mBaseWidths[c];
        // The minimums handed out can exceed the space and make the remainder negative. Held at 0,
        // the factor sends the columns still open to their minimum instead of giving them negative
        // widths.
        const double factor = base > 0 ? double(std::max(0, remaining)) / base : 0;
        for (auto it = open.begin(); it != open.end();) {
            const int minimum = MinimumWidth(*it);
            if (mBaseWidths[*it] * factor < minimum) {
                widths[*it] = minimum;
                remaining -= minimum;
                it = open.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    }
    int base = 0;
    for (int c : open)
        base += mBaseWidths[c];
    int given = 0;
    for (int c : open) {
        widths[c] = base > 0 ? int(mBaseWidths[c] * double(remaining) / base) : MinimumWidth(c);
        given += widths[c];
    }
    // Rounding leftovers go to the last shared column so the rows end flush.
    if (!open.empty() && given < remaining)
        widths[open.back()] += remaining - given;
    // Without this flag the sectionResized slot would take the fitted widths as new shares and
    // queue another fit, and the user's proportions would be lost little by little.
    mFitting = true;
    for (int c : shared)
        mHeader->resizeSection(c, widths[c]);
    mFitting = false;
    mFooter->update();
}

void TaskGrid::SetColumnVisible(int column, bool visible)
{
    mView->setColumnHidden(column, !visible);
    FitColumns();
    mFooter->update();
    Q_EMIT layoutChangedByUser();
}

bool TaskGrid::IsColumnVisible(int column) const
{
    return !mView->isColumnHidden(column);
}

// Shows a column at a place given in visual order; an index outside the header means the end. With
// 12 sections both -1 and 12 lead to place 11. Since drag data arrives here, columns outside the
// model are refused, and so is the note, which has its preview line instead.
void TaskGrid::ShowColumnAt(int column, int visualIndex)
{
    if (column < 0 || column >= mModel->columnCount() || ColumnAt(column).fieldId == tfNote)
        return;
    mView->setColumnHidden(column, false);
    const int to =
        visualIndex < 0 || visualIndex >= mHeader->count() ? mHeader->count() - 1 : visualIndex;
    mHeader->moveSection(mHeader->visualIndex(column), to);
    FitColumns();
    mFooter->update();
    Q_EMIT layoutChangedByUser();
}

// A negative column means all of them; hidden ones are skipped. The new widths reach the
// sectionResized slot without mFitting set, so they become the shares, and the queued FitColumns
// then scales them to the viewport.
void TaskGrid::BestFit(int column)
{
    const auto fit = [this](int c) {
        if (c < 0 || c >= mHeader->count() || mHeader->isSectionHidden(c))
            return;
        const int width =
            std::max({mView->ContentWidth(c), mHeader->sectionSizeHint(c), MinimumWidth(c)});
        mHeader->resizeSection(c, width);
    };
    if (column >= 0) {
        fit(column);
    } else {
        for (int c = 0; c < mHeader->count(); ++c)
            fit(c);
    }
}

void TaskGrid::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    mModel->SetColumnAlignment(column, alignment);
    mView->viewport()->update();
}

void TaskGrid::SetSummaryKind(int column, int kind)
{
    mController->SetSummaryKind(column, kind);
}

ColumnChooser* TaskGrid::Chooser() const
{
    return mChooser;
}

void TaskGrid::ShowColumnChooser()
{
    // The window is made on first use and kept, and it is placed just that once, so it reopens
    // where the user left it. Its contents are refreshed on each showing, as columns may have
    // changed meanwhile.
    if (!mChooser) {
        mChooser = new ColumnChooser(this);
        mChooser->move(mapToGlobal(QPoint(width() - mChooser->width() - 20, 40)));
    }
    mChooser->Refresh();
    mChooser->show();
    mChooser->raise();
    mChooser->activateWindow();
}

namespace {

QAction* AddCheck(QMenu* menu, const QString& caption, bool checked,
                  const std::function<void()>& run, const QIcon& icon = {})
{
    QAction* action = menu->addAction(icon, caption);
    action->setCheckable(true);
    action->setChecked(checked);
    // The menu is the connection's context, so the callback goes away with it. The callback does
    // not look at the tick that Qt has just toggled: the menus are built anew for each showing and
    // read the real state then.
    QObject::connect(action, &QAction::triggered, menu, [run] { run(); });
    return action;
}

QAction* AddPlain(QMenu* menu, const QString& caption, const std::function<void()>& run,
                  const QIcon& icon = {})
{
    QAction* action = menu->addAction(icon, caption);
    QObject::connect(action, &QAction::triggered, menu, [run] { run(); });
    return action;
}

} // namespace

// Builds the menu for one column, or for the empty part of the header when the column is negative;
// entries that need a column are then left out. The caller owns the menu, and deleting it also
// takes it out of the grid's list of children.
std::unique_ptr<QMenu> TaskGrid::HeaderMenu(int column)
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("HeaderMenu"));
    QStyle* look = style();
    if (column >= 0) {
        const TaskColumn& info = ColumnAt(column);
        const int place = mModel->SortIndexOf(column);
        const Qt::SortOrder order =
            place >= 0 ? mModel->Sorts()[std::size_t(place)].order : Qt::AscendingOrder;
        AddCheck(
            menu.get(), QStringLiteral("Sort Ascending"), place >= 0 && order == Qt::AscendingOrder,
            [this, column] { SortBy(column, Qt::AscendingOrder); },
            look->standardIcon(QStyle::SP_ArrowUp))
            ->setEnabled(info.sorting);
        AddCheck(
            menu.get(), QStringLiteral("Sort Descending"),
            place >= 0 && order == Qt::DescendingOrder,
            [this, column] { SortBy(column, Qt::DescendingOrder); },
            look->standardIcon(QStyle::SP_ArrowDown))
            ->setEnabled(info.sorting);
    }
    AddPlain(menu.get(), QStringLiteral("Clear Sorting"), [this] {
        ClearSorting();
    })->setEnabled(!mModel->Sorts().empty());
    menu->addSeparator();
    if (column >= 0) {
        const auto& groups = mModel->GroupColumns();
        const bool grouped = std::find(groups.begin(), groups.end(), column) != groups.end();
        AddCheck(menu.get(), QStringLiteral("Group By This Field"), grouped,
                 [this, column, grouped] { grouped ? Ungroup(column) : GroupBy(column); })
            ->setEnabled(ColumnAt(column).grouping);
    }
    AddCheck(menu.get(), QStringLiteral("Group By Box"), mGroupBox->isVisible(),
             [this] { SetGroupByBoxVisible(!mGroupBox->isVisible()); });
    AddCheck(menu.get(), QStringLiteral("Footer"), mFooter->isVisible(),
             [this] { SetFooterVisible(!mFooter->isVisible()); });
    menu->addSeparator();
    if (column >= 0)
        AddPlain(
            menu.get(), QStringLiteral("Remove This Column"),
            [this, column] { SetColumnVisible(column, false); },
            look->standardIcon(QStyle::SP_DialogCloseButton));
    AddPlain(menu.get(), QStringLiteral("Columns..."), [this] { ShowColumnChooser(); });
    FillColumnMenu(menu->addMenu(QStringLiteral("Tasks List Columns")));
    if (column >= 0) {
        menu->addSeparator();
        const Qt::Alignment current = mModel->ColumnAlignment(column);
        const struct
        {
            const char* caption;
            Qt::Alignment alignment;
        } alignments[] = {{"Align Left", Qt::AlignLeft},
                          {"Align Center", Qt::AlignHCenter},
                          {"Align Right", Qt::AlignRight}};
        for (const auto& a : alignments)
            AddCheck(menu.get(), QLatin1String(a.caption), current == a.alignment,
                     [this, column, a, current] {
                         // A second click gives the column its own alignment back.
                         SetColumnAlignment(column,
                                            current == a.alignment ? Qt::Alignment() : a.alignment);
                     });
        menu->addSeparator();
        AddPlain(menu.get(), QStringLiteral("Best Fit"), [this, column] { BestFit(column); });
    }
    AddPlain(menu.get(), QStringLiteral("Best Fit (all columns)"), [this] { BestFit(-1); });
    return menu;
}

// Clears the menu first, so it may be filled again and again. Entries follow the visual order of
// the header, and each one remembers the visibility it was built with and sets the opposite.
void TaskGrid::FillColumnMenu(QMenu* menu)
{
    menu->clear();
    for (int visual = 0; visual < mHeader->count(); ++visual) {
        const int c = mHeader->logicalIndex(visual);
        if (c < 0 || ColumnAt(c).fieldId == tfNote)
            continue; // the note shows as the preview
        const bool visible = IsColumnVisible(c);
        AddCheck(menu, TaskDataSource::FieldCaption(ColumnAt(c).fieldId), visible,
                 [this, c, visible] { SetColumnVisible(c, !visible); });
    }
}

// Offers the summary kinds that suit the column's field, with the current one ticked. Beside the
// last column the index is negative and just the footer switch remains.
std::unique_ptr<QMenu> TaskGrid::FooterMenu(int column)
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("FooterMenu"));
    if (column >= 0) {
        const int current = mModel->SummaryKindOf(column);
        for (int kind : TaskDataSource::SummaryKinds(ColumnAt(column).fieldId))
            AddCheck(menu.get(), TaskDataSource::SummaryKindCaption(kind), kind == current,
                     [this, column, kind] { SetSummaryKind(column, kind); });
        menu->addSeparator();
    }
    AddCheck(menu.get(), QStringLiteral("Footer"), mFooter->isVisible(),
             [this] { SetFooterVisible(!mFooter->isVisible()); });
    return menu;
}

std::unique_ptr<QMenu> TaskGrid::GroupRowMenu(const QModelIndex& groupRow)
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("GroupRowMenu"));
    // The row may have been clicked in any column, while expanding works on the row's index in
    // column 0.
    const QModelIndex row = groupRow.siblingAtColumn(0);
    if (row.isValid() && mModel->RowKindOf(row) == TaskGridModel::GroupRow) {
        const bool open = mView->isExpanded(row);
        // The index is held by the entry, so it is good only as long as the rows are not rebuilt
        // while the menu is open. The change goes through the view, whose expanded and collapsed
        // signals then tell the model.
        AddPlain(menu.get(), open ? QStringLiteral("Collapse") : QStringLiteral("Expand"),
                 [this, row, open] { mView->setExpanded(row, !open); });
        const int column = mModel->GroupColumnOf(row);
        AddPlain(menu.get(), QStringLiteral("Ungroup"), [this, column] { Ungroup(column); });
        menu->addSeparator();
    }
    AddPlain(menu.get(), QStringLiteral("Full Expand"), [this] { ExpandAll(); });
    AddPlain(menu.get(), QStringLiteral("Full Collapse"), [this] { CollapseAll(); });
    menu->addSeparator();
    AddCheck(menu.get(), QStringLiteral("Group By Box"), mGroupBox->isVisible(),
             [this] { SetGroupByBoxVisible(!mGroupBox->isVisible()); });
    AddCheck(menu.get(), QStringLiteral("Footer"), mFooter->isVisible(),
             [this] { SetFooterVisible(!mFooter->isVisible()); });
    return menu;
}

void TaskGrid::ShowHeaderMenu(const QPoint& pos)
{
    // The menu is a temporary that lives to the end of this statement. That suffices because exec
    // returns after the choice has been carried out.
    HeaderMenu(mHeader->logicalIndexAt(pos))->exec(mHeader->mapToGlobal(pos));
}

void TaskGrid::ShowFooterMenu(const QPoint& pos)
{
    FooterMenu(mFooter->ColumnAt(pos))->exec(mFooter->mapToGlobal(pos));
}

void TaskGrid::HookView()
{
    TaskViewController* view = mController;
    connect(mView, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        mDoneArmed = false; // a new press disarms
        mPressOnRow = index.isValid();
    });
    connect(mView, &QAbstractItemView::clicked, this, [this, view](const QModelIndex& index) {
        mPressOnRow = true;
        const int record = mModel->RecordOf(index);
        // Group rows have no record and give a negative number. The comparison with the focused
        // task is needed because the two actions below work on the focus and not on the clicked
        // index.
        if (record < 0 || record != view->FocusedTaskIndex())
            return;
        const int field = TaskGridColumns()[index.column()].fieldId;
        if (field == tfDone)
            mDoneArmed = true;
        else if (field == tfURL)
            view->OpenFocusedLink();
    });
    connect(mView, &TaskTreeView::mouseReleased, this, [this, view](Qt::MouseButton button) {
        if (mDoneArmed && button == Qt::LeftButton && view->FocusedTask()) {
            mDoneArmed = false;
            view->ToggleFocusedDone(true);
        }
        if (!mPressOnRow && view->FocusedTask())
            view->ClearSelection();
        // Qt emits pressed for a press on an item only, so a press on the empty area changes no
        // flag. Without this reset the previous row press would still count, and clicking the
        // empty area would not clear the selection.
        mPressOnRow = false;
    });
    connect(mView, &TaskTreeView::keyPressed, this, [this, view](QKeyEvent* event, bool& handled) {
        if (event->modifiers() != Qt::NoModifier)
            return;
        if (event->key() == Qt::Key_Space && view->FocusedTask()) {
            view->ToggleFocusedDone(false);
            // Set only when the key was used. With no focused task, or none that may be edited,
            // the flag stays false and the key goes on to the tree view's usual handling.
            handled = true;
        } else if (event->key() == Qt::Key_F2 && view->CanEditTask()) {
            RenameFocusedTask();
            handled = true;
        } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                   view->CanEditTask()) {
            view->EditFocusedTask();
            handled = true;
        }
    });
    connect(mView, &TaskTreeView::emptyAreaDoubleClicked, this, [view] {
        if (view->CanCreateTask())
            view->NewTask();
    });
    connect(mView, &QAbstractItemView::doubleClicked, this, [this, view](const QModelIndex& index) {
        // The Done box toggles on its own; a double-click elsewhere opens the task.
        if (index.isValid() && view->CanEditTask() && !mDoneArmed)
            view->EditFocusedTask();
    });
}

namespace {

// The line that renames a task where it stands: Enter applies, Escape or
// leaving it cancels.
class RenameEditor final : public QLineEdit
{
public:
    RenameEditor(QWidget* parent, std::function<bool(const QString&)> apply)
        : QLineEdit(parent), mApply(std::move(apply))
    {
        setObjectName(QStringLiteral("renameEditor"));
        setAccessibleName(QStringLiteral("Task name"));
        setFrame(false);
    }

protected:
    bool event(QEvent* event) override
    {
        // Enter and Escape end the rename before any key of the window
        // (Esc may hide the window) sees them.
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                return true;
            }
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // A refused name leaves the editor open with its text, so the user can correct it; the
            // line closes after a name was accepted.
            if (!mApply(text()))
                QApplication::beep(); // a task keeps a name
            else
                Finish();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            Finish();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        if (!mFinished)
            Finish();
    }

private:
    void Finish()
    {
        // Must be set first: giving the focus to the view takes it from this line, which calls
        // focusOutEvent while Finish is still running. The flag stops it from finishing a second
        // time.
        mFinished = true;
        // The editor's parent is the viewport, whose parent is the tree view. The focus goes to
        // the tree so that the arrow keys work again at once.
        if (QWidget* view = parentWidget() ? parentWidget()->parentWidget() : nullptr)
            view->setFocus(Qt::OtherFocusReason);
        hide();
        // Finish runs inside the editor's own key and focus handlers, so the object must outlive
        // them; it is hidden now and deleted when control is back in the event loop.
        deleteLater();
    }

    std::function<bool(const QString&)> mApply;
    bool mFinished = false;
};

} // namespace

void TaskGrid::RenameFocusedTask()
{
    Task* task = mController->FocusedTask();
    if (!task)
        return;
    int column = TaskGridColumnOfField(tfName);
    // Without a visible name column the editor opens over the current cell. It still edits the
    // name, whatever that cell shows.
    if (!IsColumnVisible(column))
        column = mView->currentIndex().column();
    const QModelIndex cell = mModel->IndexOfRecord(mController->FocusedTaskIndex(), column);
    if (!cell.isValid())
        return;
    // Scrolling comes before visualRect is read below, because the rectangle is in viewport
    // coordinates and would be out of date after a scroll.
    mView->scrollTo(cell);
    // The task is looked up again on Enter: it may be gone by then.
    auto* editor =
        new RenameEditor(mView->viewport(), [this, id = task->GetUuid()](const QString& name) {
            return mController->RenameTask(id, name);
        });
    editor->setGeometry(mView->visualRect(cell));
    editor->setText(task->GetName());
    editor->selectAll();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

} // namespace quill
