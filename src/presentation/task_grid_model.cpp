/*
 * Turns the flat rows of TaskDataSource into a tree of group, record and footer rows, filtered,
 * sorted and summed. Build makes the whole tree from the sort keys and is run inside a model
 * reset; a changed record is first tried by UpdateInPlace, which falls back to a rebuild when the
 * record would have to move, appear or vanish. An index carries the Group that contains its row,
 * not the group the row stands for, and most lookups rest on that. The setters for sorting and
 * grouping only store their values, so Reload must follow them. Collapsed groups are remembered by
 * key and so survive a rebuild.
 */
#include "task_grid_model.h"

#include "model/task.h"
#include "model/task_fields.h"

#include <QMimeData>
#include <algorithm>
#include <numeric>

namespace quill {

// The payload under this type is written by mimeData: task identifiers in UTF-8, one to a line.
const char* const TaskGridModel::kTaskMimeType = "application/x-quillmate-task-ids";

namespace {

// More changed rows than this are not checked one by one.
constexpr int kMaxRowsInPlace = 256;

// The column is not checked here; callers must pass one within TaskGridColumns().
int FieldOf(int column)
{
    return TaskGridColumns()[static_cast<std::size_t>(column)].fieldId;
}

} // namespace

// A node of the tree, holding either child groups or records, never both. Without grouping the
// root itself holds the records.
struct TaskGridModel::Group
{
    // Not owning: the parent owns this group through its groups list. Null only for the root.
    Group* parent = nullptr;
    // Position in the parent's groups, needed to build the index of this group's own row.
    int row = 0;
    int column = -1;
    // The path of columns and values from the top, so equal values under different parents have
    // different keys.
    QString key;
    QString text;
    std::vector<std::unique_ptr<Group>> groups;
    // Row numbers of the source, in display order.
    std::vector<int> records;
    Summary summary;

    // Groups below the top end with their footer row.
    int RowCount() const
    {
        if (!groups.empty())
            return static_cast<int>(groups.size());
        // The root has no footer row; its sums are read through Totals().
        return static_cast<int>(records.size()) + (parent ? 1 : 0);
    }
};

TaskGridModel::TaskGridModel(TaskDataSource* source, QObject* parent)
    : QAbstractItemModel(parent), mSource(source), mRoot(std::make_unique<Group>())
{
    // The table's structural changes rebuild the rows; the reset begins
    // while the old rows still stand for the old records.
    const auto begin = [this] {
        // The flag keeps a second announcement from beginning the reset twice, and makes
        // SourceRowsChanged wait while a reset is open.
        if (!mResetting) {
            mResetting = true;
            beginResetModel();
        }
    };
    const auto end = [this] {
        // A change that arrives without its announcement still gets a complete begin and end pair.
        if (!mResetting)
            beginResetModel();
        Build();
        mResetting = false;
        endResetModel();
        Q_EMIT rowsRebuilt();
    };
    connect(mSource, &QAbstractItemModel::modelAboutToBeReset, this, begin);
    connect(mSource, &QAbstractItemModel::modelReset, this, end);
    connect(mSource, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
    connect(mSource, &QAbstractItemModel::rowsInserted, this, end);
    connect(mSource, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
    connect(mSource, &QAbstractItemModel::rowsRemoved, this, end);
    connect(mSource, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
                if (roles == QList<int>{Qt::FontRole})
                    Rebuild(); // a new look for every row
                else
                    SourceRowsChanged(topLeft.row(), bottomRight.row());
            });
    // The first build needs no reset signals, as no view can be attached yet.
    Build();
}

// Defined here, where Group is complete, because mRoot has to delete one.
TaskGridModel::~TaskGridModel() = default;

void TaskGridModel::Reload()
{
    Rebuild();
}

// Build destroys the old groups, and with them the pointers inside existing indexes. The reset
// tells views to drop those.
void TaskGridModel::Rebuild()
{
    beginResetModel();
    Build();
    endResetModel();
    Q_EMIT rowsRebuilt();
}

// A negative column leaves no sorting. The new order shows only after Reload().
void TaskGridModel::SetSort(int column, Qt::SortOrder order)
{
    mSorts.clear();
    if (column >= 0)
        mSorts.push_back({column, order});
}

void TaskGridModel::SetSorts(std::vector<SortSpec> sorts)
{
    // A column sorts once, at its first place.
    std::vector<SortSpec> unique;
    // Sorting by columns 3, 5 and 3 again keeps 3 and 5, with the direction first given for 3.
    for (const SortSpec& sort : sorts)
        if (sort.column >= 0 && std::none_of(unique.begin(), unique.end(), [&](const SortSpec& u) {
                return u.column == sort.column;
            }))
            unique.push_back(sort);
    mSorts = std::move(unique);
}

int TaskGridModel::GroupColumnOf(const QModelIndex& groupIndex) const
{
    if (!groupIndex.isValid() || RowKindOf(groupIndex) != GroupRow)
        return -1;
    return GroupOf(groupIndex)->column;
}

// A kind set for the column wins over the default of its field.
int TaskGridModel::SummaryKindOf(int column) const
{
    const auto it = mSummaryKinds.find(column);
    return it != mSummaryKinds.end() ? it->second
                                     : TaskDataSource::DefaultSummaryKind(FieldOf(column));
}

void TaskGridModel::SetSummaryKind(int column, int kind)
{
    mSummaryKinds[column] = kind;
}

QString TaskGridModel::SummaryText(int column, const Summary& summary) const
{
    return TaskDataSource::SummaryText(FieldOf(column), summary, SummaryKindOf(column));
}

// An empty alignment removes the entry, so data() asks the source again.
void TaskGridModel::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    if (alignment)
        mAlignments[column] = alignment;
    else
        mAlignments.erase(column);
}

Qt::Alignment TaskGridModel::ColumnAlignment(int column) const
{
    const auto it = mAlignments.find(column);
    return it != mAlignments.end() ? it->second : Qt::Alignment();
}

// Rank of the column among the sorts, 0 for the leading one, or -1 when it does not sort.
int TaskGridModel::SortIndexOf(int column) const
{
    for (std::size_t i = 0; i < mSorts.size(); ++i)
        if (mSorts[i].column == column)
            return static_cast<int>(i);
    return -1;
}

// The first column forms the outermost level. Call Reload() before any record changes:
// UpdateInPlace takes the key layout from this list, while mKeys keeps the old layout until Build.
void TaskGridModel::SetGroupColumns(const std::vector<int>& columns)
{
    mGroupColumns = columns;
}

// Build and UpdateInPlace both go through here, so they agree on the order of the keys.
std::vector<TaskGridModel::SortSpec> TaskGridModel::RowSorts() const
{
    // A grouped column orders its groups already.
    std::vector<SortSpec> sorts;
    for (const SortSpec& sort : mSorts)
        if (std::find(mGroupColumns.begin(), mGroupColumns.end(), sort.column) ==
            mGroupColumns.end())
            sorts.push_back(sort);
    return sorts;
}

// Filters the records, takes their keys, sorts, then cuts the sorted run into groups. It replaces
// the tree without sending signals, so callers wrap it in a reset.
void TaskGridModel::Build()
{
    if (mAlwaysExpand)
        mCollapsed.clear();
    mSource->ForgetCategoryOrder(); // the tree may have changed without a word
    const int count = mSource->RecordCount();
    std::vector<int> shown;
    shown.reserve(count);
    for (int record = 0; record < count; ++record)
        if (mSource->IsAccepted(record))
            shown.push_back(record);

    // Keys are taken once per record and column, then sorted by position.
    const std::size_t levels = mGroupColumns.size();
    const std::vector<SortSpec> sorts = RowSorts();
    const std::size_t width = levels + sorts.size();
    // One flat table, group keys before sort keys. With two group columns and one sort the width
    // is 3, and the record at place 4 owns entries 12 to 14.
    std::vector<SortKey> keys(shown.size() * width);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t g = 0; g < levels; ++g)
            keys[i * width + g] = mSource->KeyOf(shown[i], FieldOf(mGroupColumns[g]), true);
        for (std::size_t s = 0; s < sorts.size(); ++s)
            keys[i * width + levels + s] =
                mSource->KeyOf(shown[i], FieldOf(sorts[s].column), false);
    }
    std::vector<int> positions(shown.size());
    std::iota(positions.begin(), positions.end(), 0);
    // Without keys the records stay in the order of the source.
    if (width > 0) {
        // Group levels stay ascending; only the row sorts can be turned round.
        std::vector<bool> descending(width, false);
        for (std::size_t s = 0; s < sorts.size(); ++s)
            descending[levels + s] = sorts[s].order == Qt::DescendingOrder;
        // Stable, so records with equal keys keep the source order. Descending tests c > 0 instead
        // of reversing the result, which would reverse ties too.
        std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
            for (std::size_t k = 0; k < width; ++k) {
                const int c = keys[a * width + k].Compare(keys[b * width + k]);
                if (c != 0)
                    return descending[k] ? c > 0 : c < 0;
            }
            return false;
        });
    }

    mOrder.resize(shown.size());
    mKeys.resize(keys.size());
    // Hidden records keep -1. If records 0, 2 and 5 pass the filter and sort as 5, 0, 2, then
    // mPositionOf holds 0 for record 5, 1 for record 0 and 2 for record 2.
    mPositionOf.assign(count, -1);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        mOrder[i] = shown[positions[i]];
        mPositionOf[mOrder[i]] = static_cast<int>(i);
        // Keys are put into display order for the grouping below and for later comparison in
        // UpdateInPlace. Each position occurs once, so moving them out is enough.
        for (std::size_t k = 0; k < width; ++k)
            mKeys[i * width + k] = std::move(keys[positions[i] * width + k]);
    }
    mEstimated.resize(mOrder.size());
    mActual.resize(mOrder.size());
    mPlaces.assign(count, Place{});
    mRoot = std::make_unique<Group>();

    // Splits [begin, end) of the display order into the groups of one level.
    std::function<void(Group&, std::size_t, std::size_t, std::size_t)> fill =
        [&](Group& group, std::size_t begin, std::size_t end, std::size_t level) {
            // Reached at once when there is no grouping, with the root as the group.
            if (level == levels) {
                group.records.assign(mOrder.begin() + begin, mOrder.begin() + end);
                for (std::size_t i = 0; i < group.records.size(); ++i) {
                    const int record = group.records[i];
                    // Lets IndexOfRecord find a row without searching the tree.
                    mPlaces[record] = Place{&group, static_cast<int>(i)};
                    const std::size_t position = begin + i;
                    // Straight from the task: two values for every row shown.
                    const Task* task = mSource->TaskAt(record);
                    mEstimated[position] = task ? task->GetEstimatedTime() : 0;
                    mActual[position] = task ? task->GetActualTime() : 0;
                    group.summary.Include(mEstimated[position], mActual[position]);
                }
                return;
            }
            std::size_t first = begin;
            // Sorting has put equal keys of this level side by side, so a group ends where the key
            // first differs.
            while (first < end) {
                std::size_t last = first + 1;
                const SortKey& head = mKeys[first * width + level];
                while (last < end && mKeys[last * width + level].Compare(head) == 0)
                    ++last;
                auto child = std::make_unique<Group>();
                child->parent = &group;
                child->row = static_cast<int>(group.groups.size());
                child->column = mGroupColumns[level];
                // The first record speaks for the group, as the others share its key.
                child->text = mSource->GroupText(mOrder[first], FieldOf(child->column));
                // Adds separator, column and value to the parent's key. Numbers get 17 digits so
                // that different doubles do not fall together; a null text marks a numeric key.
                child->key =
                    group.key + QLatin1Char('\x1f') + QString::number(child->column) +
                    QLatin1Char('=') +
                    (head.null ? QStringLiteral("-")
                               : (head.text.isNull() ? QString::number(head.number, 'g', 17)
                                                     : head.text));
                // The child is filled first, so its summary is complete when the parent includes
                // it.
                fill(*child, first, last, level + 1);
                group.summary.Include(child->summary);
                // Only the owning pointer moves. The Group keeps its address, on which mPlaces and
                // the parent links of deeper groups depend.
                group.groups.push_back(std::move(child));
                first = last;
            }
        };
    fill(*mRoot, 0, mOrder.size(), 0);
}

void TaskGridModel::SourceRowsChanged(int first, int last)
{
    if (mResetting)
        return; // the rows are rebuilt when the reset ends
    // The difference is one less than the row count: 256 rows are still checked singly, 257
    // rebuild.
    if (last - first >= kMaxRowsInPlace) {
        Rebuild();
        return;
    }
    // The first record that cannot stay in place ends the loop, since the rebuild covers the rest
    // as well.
    for (int record = first; record <= last; ++record) {
        if (!UpdateInPlace(record)) {
            Rebuild();
            return;
        }
    }
}

// Returns true when the change is dealt with and false when the caller must rebuild. Nothing is
// altered before the last check that can fail.
bool TaskGridModel::UpdateInPlace(int record)
{
    if (record < 0 || record >= int(mPositionOf.size()))
        return false;
    const int position = mPositionOf[record];
    const bool accepted = mSource->IsAccepted(record);
    if (position < 0)
        return !accepted; // hidden before and after: nothing to show
    if (!accepted)
        return false;
    const std::vector<SortSpec> sorts = RowSorts();
    const std::size_t levels = mGroupColumns.size();
    const std::size_t width = levels + sorts.size();
    for (std::size_t k = 0; k < width; ++k) {
        const SortKey key = k < levels
                                ? mSource->KeyOf(record, FieldOf(mGroupColumns[k]), true)
                                : mSource->KeyOf(record, FieldOf(sorts[k - levels].column), false);
        // Any changed key asks for a rebuild, even if the record might have kept its place.
        if (!(key == mKeys[position * width + k]))
            return false;
    }

    const Place place = mPlaces[record];
    const int lastColumn = columnCount() - 1;
    // A null value becomes 0 here, to compare with the number stored by Build.
    const double estimated = mSource->Value(record, tfEstimatedTime).toDouble();
    const double actual = mSource->Value(record, tfActualTime).toDouble();
    if (estimated != mEstimated[position] || actual != mActual[position]) {
        mEstimated[position] = estimated;
        mActual[position] = actual;
        // The groups above it count again: a least or a most may have moved.
        for (Group* group = place.group; group; group = group->parent) {
            // Goes from the innermost group upwards, so each parent adds up children already
            // corrected. If rows of 1, 4 and 9 hours change to 1, 4 and 2, the most drops from 9
            // to 4.
            Summary fresh;
            if (group->groups.empty())
                for (const int row : group->records)
                    fresh.Include(mEstimated[mPositionOf[row]], mActual[mPositionOf[row]]);
            else
                for (const auto& child : group->groups)
                    fresh.Include(child->summary);
            group->summary = fresh;
            // Only innermost groups below the root have a footer to repaint; outer groups and the
            // root just keep the new sums.
            if (group->parent && group->groups.empty()) {
                // The group's footer row.
                const int footer = group->RowCount() - 1;
                Q_EMIT dataChanged(createIndex(footer, 0, group),
                                   createIndex(footer, lastColumn, group));
            }
        }
    }
    // Sent even when both times are unchanged, because another field of the record may look
    // different.
    Q_EMIT dataChanged(createIndex(place.row, 0, place.group),
                       createIndex(place.row, lastColumn, place.group));
    return true;
}

// An invalid index stands for the root. Record and footer rows give null, as their container has
// no child groups.
TaskGridModel::Group* TaskGridModel::GroupOf(const QModelIndex& index) const
{
    // The group that a group row stands for.
    if (!index.isValid())
        return mRoot.get();
    auto* container = static_cast<Group*>(index.internalPointer());
    if (!container || container->groups.empty() || index.row() >= int(container->groups.size()))
        return nullptr;
    return container->groups[index.row()].get();
}

// The index stores the container, so siblings share one pointer and differ by row and column.
QModelIndex TaskGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    Group* container = GroupOf(parent);
    if (!container || row >= container->RowCount())
        return {};
    return createIndex(row, column, container);
}

// Rows directly in the root have no parent. Otherwise the parent is the container's own row, in
// column 0 of the group above it.
QModelIndex TaskGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    auto* container = static_cast<Group*>(child.internalPointer());
    if (!container || container == mRoot.get())
        return {};
    return createIndex(container->row, 0, container->parent);
}

int TaskGridModel::rowCount(const QModelIndex& parent) const
{
    // Children hang under column 0 only, as Qt views expect of a tree.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    if (parent.isValid() && RowKindOf(parent) != GroupRow)
        return 0;
    Group* group = GroupOf(parent);
    return group ? group->RowCount() : 0;
}

int TaskGridModel::columnCount(const QModelIndex&) const
{
    return static_cast<int>(TaskGridColumns().size());
}

// A container with child groups has nothing but group rows. With three records, rows 0 to 2 are
// records and row 3 is the footer.
int TaskGridModel::RowKindOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    auto* container = static_cast<Group*>(index.internalPointer());
    if (!container->groups.empty())
        return GroupRow;
    return index.row() < int(container->records.size()) ? RecordRow : FooterRow;
}

// The source row behind a record row, or -1 for groups, footers and an invalid index.
int TaskGridModel::RecordOf(const QModelIndex& index) const
{
    if (RowKindOf(index) != RecordRow)
        return -1;
    return static_cast<Group*>(index.internalPointer())->records[index.row()];
}

bool TaskGridModel::HasNote(const QModelIndex& index) const
{
    const int record = RecordOf(index);
    return record >= 0 && mSource->HasNote(record);
}

// Invalid for a record the filter hides. A record in a collapsed group still has a valid index.
QModelIndex TaskGridModel::IndexOfRecord(int record, int column) const
{
    if (record < 0 || record >= int(mPlaces.size()) || !mPlaces[record].group)
        return {};
    return createIndex(mPlaces[record].row, column, mPlaces[record].group);
}

bool TaskGridModel::IsShown(int record) const
{
    return IndexOfRecord(record).isValid();
}

// Counts records alone; group and footer rows take no number.
int TaskGridModel::DisplayPosition(int record) const
{
    return record >= 0 && record < int(mPositionOf.size()) ? mPositionOf[record] : -1;
}

// The reference lasts until the next Build, which replaces the root.
const TaskGridModel::Summary& TaskGridModel::Totals() const
{
    return mRoot->summary;
}

// An invalid index gives the totals of the root, a record or footer row an empty summary.
TaskGridModel::Summary TaskGridModel::GroupSummary(const QModelIndex& groupIndex) const
{
    Group* group = GroupOf(groupIndex);
    return group ? group->summary : Summary{};
}

QString TaskGridModel::GroupKey(const QModelIndex& groupIndex) const
{
    // The kind is tested first because GroupOf would answer an invalid index with the root.
    Group* group = RowKindOf(groupIndex) == GroupRow ? GroupOf(groupIndex) : nullptr;
    return group ? group->key : QString();
}

void TaskGridModel::VisitGroups(const Group& group,
                                const std::function<void(const QModelIndex&)>& visit) const
{
    // Visits a group before its children, whether or not it is collapsed.
    for (const auto& child : group.groups) {
        visit(createIndex(child->row, 0, const_cast<Group*>(&group)));
        VisitGroups(*child, visit);
    }
}

void TaskGridModel::ForEachGroup(const std::function<void(const QModelIndex&)>& visit) const
{
    VisitGroups(*mRoot, visit);
}

// Only collapsed keys are stored, so a group not seen before starts open.
bool TaskGridModel::IsExpanded(const QModelIndex& groupIndex) const
{
    return RowKindOf(groupIndex) == GroupRow && !mCollapsed.contains(GroupKey(groupIndex));
}

// Only notes the state; unlike ExpandAll it sends no expansionChanged.
void TaskGridModel::SetExpanded(const QModelIndex& groupIndex, bool expanded)
{
    if (RowKindOf(groupIndex) != GroupRow)
        return;
    if (expanded)
        mCollapsed.remove(GroupKey(groupIndex));
    else
        mCollapsed.insert(GroupKey(groupIndex));
}

void TaskGridModel::OpenGroupsOf(const std::vector<QModelIndex>& rows)
{
    if (mCollapsed.isEmpty())
        return;
    bool opened = false;
    // Removal stands first in the condition, so it also runs for the outer groups after one has
    // been opened. The signal then goes out once for all rows.
    for (const QModelIndex& index : rows)
        for (QModelIndex p = parent(index); p.isValid(); p = parent(p))
            opened = mCollapsed.remove(GroupKey(p)) || opened;
    if (opened)
        Q_EMIT expansionChanged();
}

void TaskGridModel::ExpandAll()
{
    mCollapsed.clear();
    Q_EMIT expansionChanged();
}

void TaskGridModel::CollapseAll()
{
    if (mAlwaysExpand)
        return;
    // Closes inner levels too: opening an outer group afterwards shows its child groups still
    // closed.
    ForEachGroup([this](const QModelIndex& index) { mCollapsed.insert(GroupKey(index)); });
    Q_EMIT expansionChanged();
}

// Turning it off leaves the groups open until they are collapsed again.
void TaskGridModel::SetAlwaysExpand(bool on)
{
    mAlwaysExpand = on;
    if (on)
        ExpandAll();
}

// Steps in the order seen on screen. Above the first row of a group lies the group row itself;
// above the very first row there is nothing.
QModelIndex TaskGridModel::RowAbove(const QModelIndex& index) const
{
    const QModelIndex row = index.siblingAtColumn(0);
    if (!row.isValid())
        return {};
    if (row.row() == 0)
        return parent(row);
    QModelIndex above = this->index(row.row() - 1, 0, parent(row));
    // An open group just above is entered down to its last visible row, such as the footer of its
    // innermost last group.
    while (IsExpanded(above) && rowCount(above) > 0)
        above = this->index(rowCount(above) - 1, 0, above);
    return above;
}

QModelIndex TaskGridModel::RowBelow(const QModelIndex& index) const
{
    QModelIndex row = index.siblingAtColumn(0);
    if (!row.isValid())
        return {};
    // Below an open group row comes its first child.
    if (IsExpanded(row) && rowCount(row) > 0)
        return this->index(0, 0, row);
    // From the last row of a group this climbs until a level has a next sibling: below the footer
    // of group 0 comes the row of group 1.
    for (; row.isValid(); row = parent(row)) {
        const QModelIndex up = parent(row);
        if (row.row() + 1 < rowCount(up))
            return this->index(row.row() + 1, 0, up);
    }
    return {};
}

QVariant TaskGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int kind = RowKindOf(index);
    if (role == RowKindRole)
        return kind;
    const int field = FieldOf(index.column());
    if (kind == GroupRow) {
        Group* group = GroupOf(index);
        // The text shows in column 0 alone, while GroupTextRole gives it for any column of the
        // group row.
        if (role == GroupTextRole || (role == Qt::DisplayRole && index.column() == 0))
            return group->text;
        return {};
    }
    if (kind == FooterRow) {
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignCenter);
        if (role != Qt::DisplayRole)
            return {};
        // The container of a footer row is the group it sums up, so no lookup is needed.
        return SummaryText(index.column(), static_cast<Group*>(index.internalPointer())->summary);
    }
    // Only a column with its own alignment is answered here; the others fall through to the
    // source.
    if (role == Qt::TextAlignmentRole) {
        if (const auto it = mAlignments.find(index.column()); it != mAlignments.end())
            return QVariant::fromValue(it->second | Qt::AlignVCenter);
    }
    return mSource->CellData(RecordOf(index), field, role);
}

Qt::ItemFlags TaskGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Group and footer rows stay enabled but cannot be selected or dragged.
    if (RowKindOf(index) == RecordRow)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
               Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled;
}

QVariant TaskGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return TaskDataSource::FieldCaption(FieldOf(section));
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

QStringList TaskGridModel::mimeTypes() const
{
    return {QString::fromLatin1(kTaskMimeType)};
}

QMimeData* TaskGridModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList ids;
    for (const QModelIndex& index : indexes) {
        // A selected row brings an index for each of its cells; taking column 0 alone lists each
        // task once. Group and footer rows give -1 and are skipped.
        const int record = index.column() == 0 ? RecordOf(index) : -1;
        if (record >= 0)
            ids << mSource->RecordId(record);
    }
    // The caller takes ownership of the returned object.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kTaskMimeType), ids.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

} // namespace quill
