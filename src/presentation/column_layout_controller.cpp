/*
 * Carries the grid's arrangement between a view and the named layouts of a list. SaveColumns()
 * writes what the view shows into a layout, and ApplyColumns() turns a layout back into an
 * arrangement. Choosing or saving makes a layout the list's current one, and the list's callback
 * then leads to ApplyCurrent(). The changed flag, which SetChanged() also sets from outside,
 * decides whether SaveIfChanged() has anything to do.
 */
#include "column_layout_controller.h"

#include "base/prompt.h"
#include "kernel/column_list.h"
#include "presentation/task_data_source.h"

namespace quill {

namespace {

const QString kDefaultName = QStringLiteral("Default Task View Layout");

// Layouts store columns by name, so a stored column is found again even if its place in
// TaskGridColumns() moves. The comparison is case-sensitive.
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
    // Takes the list's callback, replacing one set before. It holds a plain pointer to this
    // controller and is valid only while the controller lives.
    if (mList)
        mList->OnCurrentChanged = [this](std::int32_t kind) {
            if (kind == kViewKind)
                ApplyCurrent();
        };
}

void ColumnLayoutController::SaveColumns(ColumnList& layout) const
{
    // Leaves before the layout is cleared, so without a view its stored columns survive.
    if (!mView)
        return;
    const GridArrangement arrangement = mView->Arrangement();
    const auto columns = TaskGridColumns();
    const std::vector<int>& groups = arrangement.groups;
    layout.Columns().clear();
    for (const GridArrangement::Column& shown : arrangement.columns) {
        if (shown.column < 0 || shown.column >= static_cast<int>(columns.size()))
            continue;
        Column& column = layout.AddColumn();
        column.Name = QString::fromLatin1(columns[static_cast<std::size_t>(shown.column)].name);
        column.Width = shown.width;
        column.Visible = shown.visible;
        // The group index is the column's place in the grouping: with groups {4, 1}, column 4 gets
        // 0, column 1 gets 1 and the others -1.
        const auto group = std::find(groups.begin(), groups.end(), shown.column);
        column.GroupIndex = group == groups.end() ? -1 : static_cast<int>(group - groups.begin());
    }
    layout.SortLines.clear();
    // A line is "column=direction", with 1 for ascending and 2 for descending: column 3 descending
    // becomes "3=2". The lines keep the order of the sorts.
    for (const auto& sort : arrangement.sorts)
        layout.SortLines.append(
            QStringLiteral("%1=%2").arg(sort.column).arg(sort.order == Qt::AscendingOrder ? 1 : 2));
}

void ColumnLayoutController::ApplyColumns(const ColumnList& layout)
{
    if (!mView)
        return;
    GridArrangement arrangement;
    std::vector<std::pair<int, int>> groups; // group index, column
    for (const Column& stored : layout.Columns()) {
        const int logical = ColumnNamed(stored.Name);
        if (logical < 0)
            continue; // a column this grid does not have
        arrangement.columns.push_back({logical, stored.Width, stored.Visible});
        if (stored.GroupIndex >= 0)
            groups.emplace_back(stored.GroupIndex, logical);
    }
    // Pairs sort by group index first, so (1, 4) and (0, 2) give the groups 2, 4. Gaps in the
    // stored indexes close up.
    std::sort(groups.begin(), groups.end());
    for (const auto& [index, column] : groups)
        arrangement.groups.push_back(column);
    const int count = static_cast<int>(TaskGridColumns().size());
    for (const QString& line : layout.SortLines) {
        const QStringList parts = line.split(QLatin1Char('='));
        // A line whose column is no number or out of range is skipped. A direction other than "2",
        // or none, means ascending.
        bool ok = false;
        const int column = parts.value(0).toInt(&ok);
        if (ok && column >= 0 && column < count)
            arrangement.sorts.push_back({column, parts.value(1) == QStringLiteral("2")
                                                     ? Qt::DescendingOrder
                                                     : Qt::AscendingOrder});
    }
    mView->Arrange(arrangement);
}

QStringList ColumnLayoutController::LayoutNames() const
{
    QStringList names;
    if (mList)
        for (int i = 0; i < mList->CountOfKind(kViewKind); ++i)
            names << mList->ItemOfKind(kViewKind, i)->Name;
    return names;
}

int ColumnLayoutController::CurrentIndex() const
{
    ColumnList* current = mList ? mList->CurrentOf(kViewKind) : nullptr;
    return current ? mList->IndexInKind(current, kViewKind) : -1;
}

void ColumnLayoutController::FillCombo()
{
    if (!mList)
        return;
    // SaveAs() calls back into FillCombo(), but by then the new layout has this kind, so the
    // nested call does not save again.
    if (mList->CountOfKind(kViewKind) == 0)
        SaveAs(kDefaultName);
    // A slot that refills its list may choose a layout and set off the current-changed callback.
    // ApplyCurrent() returns while this flag is set, and the layout is applied once the filling is
    // over.
    mFilling = true;
    Q_EMIT layoutsChanged();
    mFilling = false;
    ApplyCurrent();
}

void ColumnLayoutController::ApplyCurrent()
{
    if (!mList || mFilling)
        return;
    ColumnList* current = mList->CurrentOf(kViewKind);
    if (!current)
        return;
    Q_EMIT layoutsChanged(); // the current one shows
    ApplyColumns(*current);
}

void ColumnLayoutController::ChooseLayout(int index)
{
    if (!mList || index < 0)
        return;
    if (ColumnList* layout = mList->ItemOfKind(kViewKind, index))
        mList->SetCurrent(kViewKind, layout);
    // Cleared after the new layout is applied, so changes reported while the grid rearranges do
    // not count. To keep the old arrangement, SaveIfChanged() has to run before this method.
    mChanged = false;
}

bool ColumnLayoutController::SaveAs(const QString& name)
{
    if (!mList || name.isEmpty())
        return false;
    // The search is not limited to this kind: a name used by another view is refused, one of this
    // view is replaced after confirmation, or directly without a prompt.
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
    // The layout must be filled before it becomes current, because SetCurrent() can apply it at
    // once and a new one would still be empty.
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
    const ColumnList* current = mList->MappedCurrent(kViewKind);
    const QString proposed =
        current ? current->Name : QStringLiteral("ColumnLayout%1").arg(mList->Count());
    // Without a prompt the name stays empty, and an empty name saves nothing.
    const QString name =
        mPrompt ? mPrompt->AskText(proposed, proposed, QStringLiteral("Name:")) : QString();
    if (!name.isEmpty())
        SaveAs(name);
}

bool ColumnLayoutController::CanDelete() const
{
    // The last layout of the grid cannot be deleted.
    return mView && mList && CurrentIndex() >= 0 && mList->CountOfKind(kViewKind) > 1;
}

void ColumnLayoutController::DeleteCurrent()
{
    if (!CanDelete())
        return;
    // A copy, as the name is needed for a call that removes the layout holding it.
    const QString name = mList->CurrentOf(kViewKind)->Name;
    if (mPrompt &&
        !mPrompt->Confirm(
            QStringLiteral("Are you sure you want to delete this layout?\r'%1'").arg(name)))
        return;
    mList->DeleteByName(name);
    FillCombo();
}

void ColumnLayoutController::SaveIfChanged(bool ask)
{
    if (!mChanged || !mList)
        return;
    ColumnList* current = mList->MappedCurrent(kViewKind);
    if (!current)
        return;
    // Declining leaves the changed flag set, so a later call asks again. With `ask` false the
    // layout is overwritten without a question.
    if (ask && mPrompt &&
        !mPrompt->Confirm(
            QStringLiteral("The Columns Layout was changed, do you want to save it?")))
        return;
    SaveColumns(*current);
    mChanged = false;
}

} // namespace quill
