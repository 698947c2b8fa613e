#include "task_grid_model.h"

#include "base/text_format.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "presentation/task_data_source.h"

#include <QMimeData>
#include <algorithm>
#include <numeric>

namespace quill {

const char* const TaskGridModel::kTaskMimeType = "application/x-quillmate-task-ids";

const std::vector<TaskColumn>& TaskGridColumns()
{
    using K = ColumnKind;
    // field, caption, name, kind, shown, filtering, grouping, sorting, width, minimum
    static const std::vector<TaskColumn> columns = {
        {tfDone, "Done", "gridTaskViewColumnTasksDone", K::Check, true, false, false, true, 55, 55},
        {tfIndicators, "Info", "gridTaskViewColumnTaskState", K::StateImages, true, false, false,
         true, 66, 66},
        {tfName, "Name", "gridTaskViewColumnTasksName", K::Text, true, false, true, true, 260, 40},
        {tfPriority, "Priority", "gridTaskViewColumnTasksPriority", K::Priority, true, true, true,
         true, 90, 30},
        {tfDueDateTime, "Due Date&Time", "gridTaskViewColumnTasksdue_date", K::DateTime, true, true,
         true, true, 150, 30},
        {tfDueDate, "Due Date", "gridTaskViewColumnTasksDueDateShort", K::Date, false, true, true,
         true, 90, 30},
        {tfDaysLeft, "Days Left", "gridTaskViewColumnTasksLeftDaysShort", K::Integer, false, false,
         true, true, 70, 30},
        {tfTimeLeft, "Time Left", "gridTaskViewColumnTaskLeftTime", K::Duration, true, false, true,
         true, 115, 30},
        {tfStatus, "Status", "gridTaskViewColumnTaskStatus", K::Status, true, true, true, true, 100,
         30},
        {tfComplete, "Complete", "gridTaskViewColumnTaskComplete", K::Progress, true, false, false,
         true, 80, 30},
        {tfReminderMoment, "Reminder Time", "gridTaskViewColumnTasksReminderTime", K::DateTime,
         false, false, true, true, 130, 30},
        {tfNote, "Note", "gridTaskViewColumnTasksdescription", K::Memo, false, false, true, false,
         100, 30},
        {tfCategoryId, "Category", "gridTaskViewColumnTaskGroupImage", K::Category, true, false,
         true, true, 120, 30},
        {tfURL, "Hyperlink", "gridTaskViewColumnTaskFileURL", K::Hyperlink, true, false, true, true,
         120, 30},
        {tfDateCreated, "Date Created", "gridTaskViewColumnTaskDateCreated", K::Label, false, true,
         true, true, 130, 30},
        {tfDateOpened, "Date Opened", "gridTaskViewColumnTaskDateOpened", K::Label, false, true,
         true, true, 130, 30},
        {tfDateCompleted, "Date Completed", "gridTaskViewColumnTaskDateComplleted", K::Label, false,
         true, true, true, 130, 30},
        {tfDateModified, "Date Last Modified", "gridTaskViewColumnTaskDateLastModified", K::Label,
         true, true, true, true, 130, 30},
        {tfEstimatedTime, "Estimated Time", "gridTaskViewColumnTaskEstimatedTime", K::Hours, true,
         false, true, true, 100, 30},
        {tfActualTime, "Actual Time", "gridTaskViewColumnTaskActualTime", K::Hours, false, false,
         true, true, 100, 30},
    };
    return columns;
}

int TaskGridColumnOfField(int fieldId)
{
    const auto& columns = TaskGridColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].fieldId == fieldId)
            return static_cast<int>(i);
    return -1;
}

QString TaskGridDurationText(int fieldId, double days)
{
    const FormatSettings& settings = TextFormat::Settings();
    return FormatDuration(
        fieldId == tfActualTime ? settings.actualTimeMode : settings.estimatedTimeMode, days);
}

int SortKey::Compare(const SortKey& other) const
{
    if (null || other.null)
        return null == other.null ? 0 : (null ? -1 : 1);
    if (!text.isNull() || !other.text.isNull())
        return text.compare(other.text);
    return number < other.number ? -1 : (number > other.number ? 1 : 0);
}

QString TaskGridModel::Summary::TextOf(int fieldId) const
{
    switch (fieldId) {
    case tfName:
        return QStringLiteral("Count: %1").arg(count);
    case tfEstimatedTime:
        return TaskGridDurationText(fieldId, estimated);
    case tfActualTime:
        return TaskGridDurationText(fieldId, actual);
    default:
        return {};
    }
}

struct TaskGridModel::Group
{
    Group* parent = nullptr;
    int row = 0;
    int column = -1;
    QString key;
    QString text;
    std::vector<std::unique_ptr<Group>> groups;
    std::vector<int> records;
    Summary summary;

    // Groups below the top end with their footer row.
    int RowCount() const
    {
        if (!groups.empty())
            return static_cast<int>(groups.size());
        return static_cast<int>(records.size()) + (parent ? 1 : 0);
    }
};

TaskGridModel::TaskGridModel(TaskDataSource* source, QObject* parent)
    : QAbstractItemModel(parent), mSource(source), mRoot(std::make_unique<Group>())
{
}

TaskGridModel::~TaskGridModel() = default;

void TaskGridModel::Reload()
{
    beginResetModel();
    Build();
    endResetModel();
}

void TaskGridModel::SetSort(int column, Qt::SortOrder order)
{
    mSortColumn = column;
    mSortOrder = order;
}

void TaskGridModel::SetGroupColumns(const std::vector<int>& columns)
{
    mGroupColumns = columns;
}

namespace {

SortKey ValueKey(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return SortKey::Null();
    if (value.typeId() == QMetaType::QString)
        return SortKey::Text(value.toString());
    return SortKey::Number(value.toDouble());
}

} // namespace

void TaskGridModel::Build()
{
    const int count = mSource->RecordCount();
    std::vector<int> shown;
    shown.reserve(count);
    for (int record = 0; record < count; ++record)
        if (!RecordFilter || RecordFilter(record))
            shown.push_back(record);

    const auto key = [this](int record, int column, bool grouped) {
        if (KeyOf)
            return KeyOf(record, column, grouped);
        return ValueKey(mSource->Value(record, TaskGridColumns()[column].fieldId));
    };
    // Keys are taken once per record and column, then sorted by position.
    const size_t levels = mGroupColumns.size();
    const bool sorted = mSortColumn >= 0 && std::find(mGroupColumns.begin(), mGroupColumns.end(),
                                                      mSortColumn) == mGroupColumns.end();
    const size_t width = levels + (sorted ? 1 : 0);
    std::vector<SortKey> keys(shown.size() * width);
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t g = 0; g < levels; ++g)
            keys[i * width + g] = key(shown[i], mGroupColumns[g], true);
        if (sorted)
            keys[i * width + levels] = key(shown[i], mSortColumn, false);
    }
    std::vector<int> positions(shown.size());
    std::iota(positions.begin(), positions.end(), 0);
    if (width > 0) {
        const bool descending = mSortOrder == Qt::DescendingOrder;
        std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
            for (size_t k = 0; k < width; ++k) {
                const int c = keys[a * width + k].Compare(keys[b * width + k]);
                if (c != 0)
                    return (k == levels && descending) ? c > 0 : c < 0;
            }
            return false;
        });
    }

    mOrder.resize(shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
        mOrder[i] = shown[positions[i]];
    mPlaces.assign(count, Place{});
    mRoot = std::make_unique<Group>();

    const auto estimated = [this](int record) {
        return mSource->Value(record, tfEstimatedTime).toDouble();
    };
    const auto actual = [this](int record) {
        return mSource->Value(record, tfActualTime).toDouble();
    };
    // Splits [begin, end) of the display order into the groups of one level.
    std::function<void(Group&, size_t, size_t, size_t)> fill = [&](Group& group, size_t begin,
                                                                   size_t end, size_t level) {
        if (level == levels) {
            group.records.assign(mOrder.begin() + begin, mOrder.begin() + end);
            for (size_t i = 0; i < group.records.size(); ++i) {
                const int record = group.records[i];
                mPlaces[record] = Place{&group, static_cast<int>(i)};
                group.summary.estimated += estimated(record);
                group.summary.actual += actual(record);
            }
            group.summary.count = static_cast<int>(group.records.size());
            return;
        }
        size_t first = begin;
        while (first < end) {
            size_t last = first + 1;
            const SortKey& head = keys[positions[first] * width + level];
            while (last < end && keys[positions[last] * width + level].Compare(head) == 0)
                ++last;
            auto child = std::make_unique<Group>();
            child->parent = &group;
            child->row = static_cast<int>(group.groups.size());
            child->column = mGroupColumns[level];
            const int record = mOrder[first];
            child->text =
                TextOf
                    ? TextOf(record, child->column, true)
                    : mSource->Value(record, TaskGridColumns()[child->column].fieldId).toString();
            child->key = group.key + QLatin1Char('\x1f') + QString::number(child->column) +
                         QLatin1Char('=') +
                         (head.null ? QStringLiteral("-")
                                    : (head.text.isNull() ? QString::number(head.number, 'g', 17)
                                                          : head.text));
            fill(*child, first, last, level + 1);
            group.summary.count += child->summary.count;
            group.summary.estimated += child->summary.estimated;
            group.summary.actual += child->summary.actual;
            group.groups.push_back(std::move(child));
            first = last;
        }
    };
    fill(*mRoot, 0, mOrder.size(), 0);
}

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

QModelIndex TaskGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    Group* container = GroupOf(parent);
    if (!container || row >= container->RowCount())
        return {};
    return createIndex(row, column, container);
}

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

int TaskGridModel::RowKindOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    auto* container = static_cast<Group*>(index.internalPointer());
    if (!container->groups.empty())
        return GroupRow;
    return index.row() < int(container->records.size()) ? RecordRow : FooterRow;
}

int TaskGridModel::RecordOf(const QModelIndex& index) const
{
    if (RowKindOf(index) != RecordRow)
        return -1;
    return static_cast<Group*>(index.internalPointer())->records[index.row()];
}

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

int TaskGridModel::DisplayPosition(int record) const
{
    const auto it = std::find(mOrder.begin(), mOrder.end(), record);
    return it == mOrder.end() ? -1 : static_cast<int>(it - mOrder.begin());
}

const TaskGridModel::Summary& TaskGridModel::Totals() const
{
    return mRoot->summary;
}

TaskGridModel::Summary TaskGridModel::GroupSummary(const QModelIndex& groupIndex) const
{
    Group* group = GroupOf(groupIndex);
    return group ? group->summary : Summary{};
}

QString TaskGridModel::GroupKey(const QModelIndex& groupIndex) const
{
    Group* group = RowKindOf(groupIndex) == GroupRow ? GroupOf(groupIndex) : nullptr;
    return group ? group->key : QString();
}

void TaskGridModel::VisitGroups(const Group& group, const QModelIndex& parent,
                                const std::function<void(const QModelIndex&)>& visit) const
{
    for (const auto& child : group.groups) {
        const QModelIndex index = createIndex(child->row, 0, const_cast<Group*>(&group));
        visit(index);
        VisitGroups(*child, index, visit);
    }
    (void)parent;
}

void TaskGridModel::ForEachGroup(const std::function<void(const QModelIndex&)>& visit) const
{
    VisitGroups(*mRoot, {}, visit);
}

QVariant TaskGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int kind = RowKindOf(index);
    if (role == RowKindRole)
        return kind;
    const TaskColumn& column = TaskGridColumns()[index.column()];
    if (kind == GroupRow) {
        Group* group = GroupOf(index);
        if (role == GroupTextRole || (role == Qt::DisplayRole && index.column() == 0))
            return group->text;
        return {};
    }
    if (kind == FooterRow) {
        if (role != Qt::DisplayRole)
            return role == Qt::TextAlignmentRole ? QVariant(Qt::AlignCenter) : QVariant();
        return static_cast<Group*>(index.internalPointer())->summary.TextOf(column.fieldId);
    }
    const int record = RecordOf(index);
    switch (role) {
    case FieldValueRole:
        return mSource->Value(record, column.fieldId);
    case Qt::DisplayRole:
        return TextOf ? TextOf(record, index.column(), false)
                      : mSource->Value(record, column.fieldId).toString();
    default:
        return RoleOf ? RoleOf(record, index.column(), role) : QVariant();
    }
}

Qt::ItemFlags TaskGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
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
        return QString::fromLatin1(TaskGridColumns()[section].caption);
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
        const int record = index.column() == 0 ? RecordOf(index) : -1;
        if (record >= 0)
            ids << mSource->RecordId(record);
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kTaskMimeType), ids.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

} // namespace quill
