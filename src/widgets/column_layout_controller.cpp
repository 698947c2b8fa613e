/*
 * Moves the grid's arrangement into named ColumnList objects and back. SaveColumns reads the live
 * header, groups and sorts, and ApplyColumns replays them; the other methods choose which layout
 * of kViewKind is read or written. Choosing one sets the list's current layout, and the list's
 * OnCurrentChanged callback then leads to ApplyCurrent. mChanged records that the user altered the
 * grid since the last save or choice, and mFilling holds ApplyCurrent back while the combo is
 * being rebuilt.
 */
#include "column_layout_controller.h"

#include "base/prompt.h"
#include "kernel/column_list.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"
#include "widgets/dialogs.h"
#include "widgets/task_grid.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>

namespace quill {

namespace {

const QString kDefaultName = QStringLiteral("Default Task View Layout");

// Layouts store column names, and this finds the grid's index for one by exact, case-sensitive
// comparison. It gives -1 for a name the grid does not know, which callers must skip.
int ColumnNamed(const QString& name)
{
    const auto columns = TaskGridColumns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        if (name == QString::fromLatin1(columns[static_cast<std::size_t>(i)].name))
            return i;
    return -1;
}

} // namespace

ColumnLayoutController::ColumnLayoutController(QObject* parent) : QObject(parent) {}

void ColumnLayoutController::SetLayoutList(ColumnListList* list)
{
    mList = list;
    if (mList)
        mList->OnCurrentChanged = [this](std::int32_t kind) {
            if (kind == kViewKind)
                ApplyCurrent();
        };
}

// The old grid is disconnected first, so that its later changes do not mark this controller's
// layout as changed.
void ColumnLayoutController::SetView(TaskGrid* grid)
{
    if (mGrid)
        disconnect(mGrid, nullptr, this, nullptr);
    mGrid = grid;
    if (grid)
        connect(grid, &TaskGrid::layoutChangedByUser, this, [this] { mChanged = true; });
}

void ColumnLayoutController::SetCombo(QComboBox* combo)
{
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // ApplyCurrent can move the combo without coming back here.
    mCombo = combo;
    if (combo)
        connect(combo, &QComboBox::activated, this, &ColumnLayoutController::ChooseFromCombo);
}

void ColumnLayoutController::SaveColumns(ColumnList& layout) const
{
    if (!mGrid)
        return;
    const QHeaderView* header = mGrid->View()->header();
    const auto columns = TaskGridColumns();
    const std::vector<int>& groups = mGrid->Model()->GroupColumns();
    layout.Columns().clear();
    // Columns are written in visual order, so their place in the list is their place on screen. A
    // header showing logical sections 2, 0, 1 is stored as the names of columns 2, 0 and 1.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= static_cast<int>(columns.size()))
            continue;
        Column& column = layout.AddColumn();
        column.Name = QString::fromLatin1(columns[static_cast<std::size_t>(logical)].name);
        column.Width = header->sectionSize(logical);
        column.Visible = mGrid->IsColumnVisible(logical);
        const auto group = std::find(groups.begin(), groups.end(), logical);
        // The group index is the column's rank among the grouped ones. With groups {4, 1}, column
        // 4 gets 0, column 1 gets 1 and the others -1.
        column.GroupIndex = group == groups.end() ? -1 : static_cast<int>(group - groups.begin());
    }
    layout.SortLines.clear();
    // Each line is "column=direction", with 1 for ascending and 2 for descending: "3=2" sorts by
    // column 3, descending. Unlike the columns above, sorts are kept by index and not by name.
    for (const auto& sort : mGrid->Model()->Sorts())
        layout.SortLines.append(
            QStringLiteral("%1=%2").arg(sort.column).arg(sort.order == Qt::AscendingOrder ? 1 : 2));
}

void ColumnLayoutController::ApplyColumns(const ColumnList& layout)
{
    if (!mGrid)
        return;
    QHeaderView* header = mGrid->View()->header();
    int position = 0;
    for (const Column& stored : layout.Columns()) {
        const int logical = ColumnNamed(stored.Name);
        if (logical < 0)
            continue; // a column this grid does not have
        // Sections are placed from the left, and position grows only for known columns. With A B C
        // on screen and C, A stored, C moves to 0 and A stays at 1, which leaves the unlisted B at
        // the end.
        header->moveSection(header->visualIndex(logical), position++);
    }
    std::vector<std::pair<int, int>> groups; // group index, column
    for (const Column& stored : layout.Columns()) {
        const int logical = ColumnNamed(stored.Name);
        if (logical < 0)
            continue;
        mGrid->SetColumnVisible(logical, stored.Visible);
        if (stored.Width > 0)
            header->resizeSection(logical, stored.Width);
        if (stored.GroupIndex >= 0)
            groups.emplace_back(stored.GroupIndex, logical);
    }
    // The stored order is that of the header, not of the groups. Sorting by group index makes the
    // GroupBy calls below run from the outermost level inwards.
    std::sort(groups.begin(), groups.end());
    // The loop runs over a copy because Ungroup changes the model's groups.
    for (int column : std::vector<int>(mGrid->Model()->GroupColumns()))
        mGrid->Ungroup(column);
    for (const auto& [index, column] : groups)
        mGrid->GroupBy(column);
    std::vector<TaskGridModel::SortSpec> sorts;
    for (const QString& line : layout.SortLines) {
        const QStringList parts = line.split(QLatin1Char('='));
        bool ok = false;
        // A line whose column is no number or out of range is dropped. A missing or unknown
        // direction counts as ascending, so "3" reads like "3=1".
        const int column = parts.value(0).toInt(&ok);
        if (ok && column >= 0 && column < header->count())
            sorts.push_back({column, parts.value(1) == QStringLiteral("2") ? Qt::DescendingOrder
                                                                           : Qt::AscendingOrder});
    }
    mGrid->SetSorts(sorts);
}

void ColumnLayoutController::FillCombo()
{
    if (!mList)
        return;
    // With no layout yet, the present arrangement becomes the default one. SaveAs calls FillCombo
    // again, and that inner call finds the new layout and so does not recurse further.
    if (mList->CountOfKind(kViewKind) == 0)
        SaveAs(kDefaultName);
    if (mCombo) {
        mFilling = true;
        mCombo->clear();
        for (int i = 0; i < mList->CountOfKind(kViewKind); ++i)
            mCombo->addItem(mList->ItemOfKind(kViewKind, i)->Name);
        mFilling = false;
    }
    ApplyCurrent();
}

// Brings the combo and the grid in line with the list's current layout. The combo's signals are
// blocked because it only follows here.
void ColumnLayoutController::ApplyCurrent()
{
    if (!mList || mFilling)
        return;
    ColumnList* current = mList->CurrentOf(kViewKind);
    if (!current)
        return;
    if (mCombo && mCombo->count() > 0) {
        const QSignalBlocker quiet(mCombo);
        mCombo->setCurrentIndex(mList->IndexInKind(current, kViewKind));
    }
    ApplyColumns(*current);
}

void ColumnLayoutController::ChooseFromCombo(int index)
{
    if (!mList || index < 0)
        return;
    if (ColumnList* layout = mList->ItemOfKind(kViewKind, index))
        mList->SetCurrent(kViewKind, layout);
    // Cleared after the switch, so a mark set while the new layout is applied does not count as a
    // change by the user.
    mChanged = false;
}

// Names are looked up across all views, so one used by another kind is refused, while one of this
// kind is replaced after a question. Without a prompt it is replaced unasked. False means nothing
// was saved.
bool ColumnLayoutController::SaveAs(const QString& name)
{
    if (!mList || name.isEmpty())
        return false;
    ColumnList* layout = mList->FindByName(name);
    if (layout) {
        if (layout->ViewKind != kViewKind) {
            if (mPrompt)
                mPrompt->Error(
                    QStringLiteral("Layout with name '%1' already exists on another View.")
                        .arg(name));
            return false;
        }
        if (mPrompt &&
            !mPrompt->Confirm(QStringLiteral("The Layout with name '%1' already exists.\rDo you "
                                             "want to replace it?")
                                  .arg(name)))
            return false;
    } else {
        layout = mList->AddNamed(name);
        if (!layout)
            return false;
        layout->ViewKind = kViewKind;
    }
    // The columns are saved before the layout becomes current. Making it current can apply it to
    // the grid, and a layout still empty would clear the groups and sorts about to be saved.
    SaveColumns(*layout);
    mList->SetCurrent(kViewKind, layout);
    FillCombo();
    mChanged = false;
    return true;
}

void ColumnLayoutController::SaveCurrentAsAsk()
{
    if (!mList)
        return;
    // The current layout's name is proposed, so accepting it leads to the replace question in
    // SaveAs. Without one, a list of 3 layouts proposes "ColumnLayout3".
    const ColumnList* current = mList->MappedCurrent(kViewKind);
    const QString proposed =
        current ? current->Name : QStringLiteral("ColumnLayout%1").arg(mList->Count());
    const QString name =
        AskName ? AskName(proposed)
                : InputText::Ask(proposed, proposed, mGrid ? mGrid->window() : nullptr);
    if (!name.isEmpty())
        SaveAs(name);
}

// The last layout of this view cannot be deleted.
bool ColumnLayoutController::CanDelete() const
{
    return mCombo && mGrid && mList && mCombo->currentIndex() >= 0 &&
           mList->CountOfKind(kViewKind) > 1;
}

void ColumnLayoutController::DeleteCurrent()
{
    if (!CanDelete())
        return;
    const QString name = mCombo->currentText();
    if (mPrompt &&
        !mPrompt->Confirm(
            QStringLiteral("Are you sure you want to delete this layout?\r'%1'").arg(name)))
        return;
    mList->DeleteByName(name);
    FillCombo();
}

// Saves into the current layout under its own name. Answering no leaves mChanged set, so the next
// call asks again.
void ColumnLayoutController::SaveIfChanged(bool ask)
{
    if (!mChanged || !mList)
        return;
    ColumnList* current = mList->MappedCurrent(kViewKind);
    if (!current)
        return;
    if (ask && mPrompt &&
        !mPrompt->Confirm(
            QStringLiteral("The Columns Layout was changed, do you want to save it?")))
        return;
    SaveColumns(*current);
    mChanged = false;
}

void ColumnLayoutController::FillColumnMenu(QMenu* menu)
{
    menu->clear();
    if (mGrid)
        mGrid->FillColumnMenu(menu); // a change marks the layout changed through the grid
}

} // namespace quill
