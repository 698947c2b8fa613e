/*
 * Presents the task manager's list as a Qt table with one row per task and one column per field. A
 * cell request goes from data through CellData to Value for the raw value, to DisplayText or
 * GroupText for words, or to Look for icons, colours and fonts; no task values are cached. KeyOf,
 * IsAccepted and the summaries serve sorting, filtering and totals from the same rows. The
 * listener methods keep mRows, the row count views have been told, in step with the manager.
 * During a kernel batch they only record what happened, and FlushBatch later reports it as a reset
 * or as ranges of changed rows.
 */
#include "task_data_source.h"

#include "base/text_format.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "model/task_manager.h"
#include "presentation/icons.h"

#include <QColor>
#include <QFont>
#include <algorithm>
#include <cmath>
#include <functional>

namespace quill {

namespace {

// Must equal the number of leading entries in kColumns that a grid shows. TaskGridColumns and
// TaskGridColumnOfField cut the table at this count, so a new grid column goes before the fields
// without a caption and raises it by one.
constexpr int kGridColumnCount = 20;
// More changed rows than this in one batch are told as one reset.
constexpr int kMaxChangedRows = 256;

// The order matters: an entry's position is the index that TaskGridColumnOfField returns, and the
// constructor uses the same order for the model's first set of columns. The kind chosen here
// decides how DisplayText, GroupText and Look treat the field.
const TaskColumn kColumns[] = {
    // field, caption, name, kind, shown, filtering, grouping, sorting, width, minimum
    {tfDone, "Done", "gridTaskViewColumnTasksDone", ColumnKind::Check, true, false, false, true, 55,
     55},
    {tfIndicators, "Info", "gridTaskViewColumnTaskState", ColumnKind::StateImages, true, false,
     false, true, 66, 66},
    {tfName, "Name", "gridTaskViewColumnTasksName", ColumnKind::Text, true, false, true, true, 260,
     40},
    {tfPriority, "Priority", "gridTaskViewColumnTasksPriority", ColumnKind::Priority, true, true,
     true, true, 90, 30},
    {tfDueDateTime, "Due Date&Time", "gridTaskViewColumnTasksdue_date", ColumnKind::DateTime, true,
     true, true, true, 150, 30},
    {tfDueDate, "Due Date", "gridTaskViewColumnTasksDueDateShort", ColumnKind::Date, false, true,
     true, true, 90, 30},
    {tfDaysLeft, "Days Left", "gridTaskViewColumnTasksLeftDaysShort", ColumnKind::Integer, false,
     false, true, true, 70, 30},
    {tfTimeLeft, "Time Left", "gridTaskViewColumnTaskLeftTime", ColumnKind::Duration, true, false,
     true, true, 115, 30},
    {tfStatus, "Status", "gridTaskViewColumnTaskStatus", ColumnKind::Status, true, true, true, true,
     100, 30},
    {tfComplete, "Complete", "gridTaskViewColumnTaskComplete", ColumnKind::Progress, true, false,
     false, true, 80, 30},
    {tfReminderMoment, "Reminder Time", "gridTaskViewColumnTasksReminderTime", ColumnKind::DateTime,
     false, false, true, true, 130, 30},
    {tfNote, "Note", "gridTaskViewColumnTasksdescription", ColumnKind::Memo, false, false, true,
     false, 100, 30},
    {tfCategoryId, "Category", "gridTaskViewColumnTaskGroupImage", ColumnKind::Category, true,
     false, true, true, 120, 30},
    {tfURL, "Hyperlink", "gridTaskViewColumnTaskFileURL", ColumnKind::Hyperlink, true, false, true,
     true, 120, 30},
    {tfDateCreated, "Date Created", "gridTaskViewColumnTaskDateCreated", ColumnKind::Label, false,
     true, true, true, 130, 30},
    {tfDateOpened, "Date Opened", "gridTaskViewColumnTaskDateOpened", ColumnKind::Label, false,
     true, true, true, 130, 30},
    {tfDateCompleted, "Date Completed", "gridTaskViewColumnTaskDateComplleted", ColumnKind::Label,
     false, true, true, true, 130, 30},
    {tfDateModified, "Date Last Modified", "gridTaskViewColumnTaskDateLastModified",
     ColumnKind::Label, true, true, true, true, 130, 30},
    {tfEstimatedTime, "Estimated Time", "gridTaskViewColumnTaskEstimatedTime", ColumnKind::Hours,
     true, false, true, true, 100, 30},
    {tfActualTime, "Actual Time", "gridTaskViewColumnTaskActualTime", ColumnKind::Hours, false,
     false, true, true, 100, 30},
    // Fields that no grid column shows.
    {tfCategoryName, "", "", ColumnKind::Text, false, false, false, false, 0, 0},
    {tfIsReminder, "", "", ColumnKind::Check, false, false, false, false, 0, 0},
    {tfAssignedResources, "", "", ColumnKind::Text, false, false, false, false, 0, 0},
    {tfAssignedDepartments, "", "", ColumnKind::Text, false, false, false, false, 0, 0},
};

// Linear search by field; null means the field has no entry, and callers then return an empty text
// or look.
const TaskColumn* ColumnInfo(int fieldId)
{
    for (const TaskColumn& column : kColumns)
        if (column.fieldId == fieldId)
            return &column;
    return nullptr;
}

// The fields whose values are moments counted in days. KeyOf relies on this list to group them by
// whole day, so a new date field has to be added here too.
bool IsDateField(int fieldId)
{
    switch (fieldId) {
    case tfReminderMoment:
    case tfDueDateTime:
    case tfDueDate:
    case tfDateCreated:
    case tfDateOpened:
    case tfDateCompleted:
    case tfDateModified:
        return true;
    default:
        return false;
    }
}

bool IsNull(const QVariant& value)
{
    return value.isNull() || !value.isValid();
}

// Estimated and actual time as the settings round them.
QString HoursText(int fieldId, double days)
{
    const FormatSettings& settings = TextFormat::Settings();
    return FormatDuration(
        fieldId == tfActualTime ? settings.actualTimeMode : settings.estimatedTimeMode, days);
}

} // namespace

std::span<const TaskColumn> TaskColumns()
{
    return kColumns;
}

std::span<const TaskColumn> TaskGridColumns()
{
    return std::span<const TaskColumn>(kColumns).first(kGridColumnCount);
}

// Searches only the grid part of the table, so a field that exists but is never shown in a grid
// gives -1, just like an unknown one.
int TaskGridColumnOfField(int fieldId)
{
    for (int i = 0; i < kGridColumnCount; ++i)
        if (kColumns[i].fieldId == fieldId)
            return i;
    return -1;
}

// Returns a negative, zero or positive result. Null keys sort before everything else and equal
// each other; keys are compared as text as soon as one of them carries text, otherwise as numbers.
// Keys of one column should therefore be of one sort, as KeyOf makes them by field.
int SortKey::Compare(const SortKey& other) const
{
    if (null || other.null)
        return null == other.null ? 0 : (null ? -1 : 1);
    if (!text.isNull() || !other.text.isNull())
        return text.compare(other.text);
    return number < other.number ? -1 : (number > other.number ? 1 : 0);
}

// The kernel must not be null, since it is used at once. Rows and columns are set up before the
// listeners are added, so the first notification already finds a complete model.
TaskDataSource::TaskDataSource(Kernel* kernel, QObject* parent)
    : QAbstractTableModel(parent), mKernel(kernel), mTasks(kernel->Tasks()), mRows(mTasks->Count())
{
    std::vector<int> fields;
    for (const TaskColumn& column : kColumns)
        fields.push_back(column.fieldId);
    SetColumns(fields);
    mTasks->AddListener(this);
    mKernel->Categories()->AddListener(this);
    mKernel->AddKernelListener(this);
}

// The task manager, the categories and the kernel must still be alive here, because the listeners
// are taken off all three.
TaskDataSource::~TaskDataSource()
{
    mTasks->RemoveListener(this);
    mKernel->Categories()->RemoveListener(this);
    mKernel->RemoveKernelListener(this);
}

// Builds the reverse map along with the columns. With the fields tfName and tfDone, their map
// entries become 0 and 1 and all the others stay -1. If a field is listed twice, the later column
// wins in ColumnOfField. The reset makes views drop indexes that belong to the old layout.
void TaskDataSource::SetColumns(const std::vector<int>& fieldIds)
{
    beginResetModel();
    mColumns = fieldIds;
    mColumnOfField.assign(kLastTaskField + 1, -1);
    for (int c = 0; c < int(mColumns.size()); ++c)
        if (IsTaskField(mColumns[c]))
            mColumnOfField[mColumns[c]] = c;
    endResetModel();
}

int TaskDataSource::ColumnOfField(int fieldId) const
{
    return fieldId >= 0 && fieldId < int(mColumnOfField.size()) ? mColumnOfField[fieldId] : -1;
}

// Does no range check: callers first test the column with IsCell or against columnCount.
int TaskDataSource::FieldOfColumn(int column) const
{
    return mColumns[static_cast<std::size_t>(column)];
}

QString TaskDataSource::FieldCaption(int fieldId)
{
    const TaskColumn* column = ColumnInfo(fieldId);
    return column ? QString::fromLatin1(column->caption) : QString();
}

Task* TaskDataSource::TaskAt(int row) const
{
    // The manager's own count: grids read records before the table is told.
    return row >= 0 && row < mTasks->Count() ? mTasks->Items(row) : nullptr;
}

QString TaskDataSource::RecordId(int row) const
{
    const Task* task = TaskAt(row);
    return task ? task->GetId() : QString();
}

int TaskDataSource::RecordCount() const
{
    return mTasks->Count();
}

int TaskDataSource::RowOfRecord(const QString& id) const
{
    return mTasks->IndexOfId(id);
}

// Gives the raw value that texts, sort keys and edit roles are built on. An invalid variant means
// that the task has no such value, such as a due date on an undated task or a completion date on
// an open one. Callers test for this with IsNull, because a plain zero would be shown as a date or
// a duration.
QVariant TaskDataSource::Value(int row, int fieldId) const
{
    Task* task = TaskAt(row);
    if (!task)
        return {};
    auto moment = [](DateTime t) { return QVariant(t); };
    const bool dated = task->GetIsDueDate();
    switch (fieldId) {
    case tfName:
        return task->GetName();
    case tfNote: {
        if (!TextFormat::Settings().notesAsPlainText)
            return task->NoteRTFText().join(QStringLiteral("\r\n"));
        QString text = task->NotePlainText().join(QStringLiteral("\r\n"));
        // Trailing blanks and line breaks are cut, so that a note ending in empty lines does not
        // show them.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        return text;
    }
    case tfPriority:
        return task->GetPriority();
    case tfDueDateTime:
    case tfDueDate:
        return dated ? moment(task->GetDueDate()) : QVariant();
    case tfDone:
        return task->GetDone();
    case tfCategoryName:
        return task->GetCategory() ? QVariant(task->GetCategory()->GetName()) : QVariant();
    case tfIsReminder:
        return task->GetIsReminder();
    case tfReminderMoment:
        return task->GetActiveAlarmTime() > 0 ? moment(task->GetActiveAlarmTime()) : QVariant();
    case tfCategoryId:
        return task->GetCategory() ? QVariant(task->GetCategory()->GetId()) : QVariant();
    case tfComplete:
        return task->GetComplete();
    case tfTimeLeft:
        // Time left has meaning only for a dated task that is not done. KeyOf leaves this test out
        // and sorts by the computed number instead.
        return dated && !task->GetDone() ? QVariant(task->GetTimeLeft()) : QVariant();
    case tfStatus:
        return task->GetStatus();
    case tfURL:
        return task->GetURL();
    case tfDateCreated:
        return moment(task->GetDateCreated());
    // A task still in the created state has not been opened, so its opening date is withheld.
    case tfDateOpened:
        return task->GetStatus() != stCreated ? moment(task->GetDateOpened()) : QVariant();
    case tfDateCompleted:
        return task->GetDone() ? moment(task->GetDateCompleted()) : QVariant();
    case tfDateModified:
        return moment(task->GetDateModified());
    case tfAssignedResources:
    case tfAssignedDepartments:
        // The texts are refreshed just before they are read, so reading either field makes the
        // manager do work although this method is const.
        mTasks->RefreshTaskAssignmentTexts(task);
        return fieldId == tfAssignedResources ? task->GetAssignedResources()
                                              : task->GetAssignedDepartments();
    case tfIndicators:
        return task->GetIndicators();
    case tfDaysLeft:
        return dated && !task->GetDone() ? QVariant(task->GetDaysLeft()) : QVariant();
    case tfEstimatedTime:
        return task->GetEstimatedTime();
    case tfActualTime:
        return task->GetActualTime();
    default:
        return {};
    }
}

// Texts

QString TaskDataSource::DisplayText(int row, int fieldId) const
{
    Task* task = TaskAt(row);
    const TaskColumn* info = ColumnInfo(fieldId);
    if (!task || !info)
        return {};
    const QVariant value = Value(row, fieldId);
    const bool null = IsNull(value);
    switch (info->kind) {
    case ColumnKind::DateTime: // due and reminder moments
        return null ? QString() : TextFormat::DueMoment(value.toDouble());
    case ColumnKind::Label:
        return null ? QString()
                    : TextFormat::ShortDate(value.toDouble()) + QLatin1Char(' ') +
                          TextFormat::ShortTime(value.toDouble());
    case ColumnKind::Date:
        return null ? QString() : TextFormat::ShortDate(value.toDouble());
    case ColumnKind::Hours:
        return HoursText(fieldId, value.toDouble());
    case ColumnKind::Duration:
        return null ? QString() : FormatDuration(dmDefault, value.toDouble());
    case ColumnKind::Priority:
        return PriorityText(value.toInt());
    case ColumnKind::Status:
        return StatusText(value.toInt());
    case ColumnKind::Category:
        return task->GetCategory() ? task->GetCategory()->GetName() : QString();
    case ColumnKind::Check:
    case ColumnKind::StateImages:
        return {}; // drawn as pictures
    case ColumnKind::Progress:
        return QStringLiteral("%1%").arg(value.toInt());
    case ColumnKind::Memo:
        // Runs of white space, line breaks included, shrink to single spaces, so a note fits on
        // one line.
        return value.toString().simplified();
    default:
        return null ? QString() : value.toString();
    }
}

// Builds the heading of a group, as caption, colon and text. Dates are given without the time
// because KeyOf puts all moments of one day into one group: tasks due at 9:00 and 17:00 share a
// heading, which must not name either hour.
QString TaskDataSource::GroupText(int row, int fieldId) const
{
    Task* task = TaskAt(row);
    const TaskColumn* info = ColumnInfo(fieldId);
    if (!task || !info)
        return {};
    const QVariant value = Value(row, fieldId);
    const bool null = IsNull(value);
    QString text;
    switch (info->kind) {
    case ColumnKind::DateTime:
    case ColumnKind::Label:
    case ColumnKind::Date:
        text = null ? QString() : TextFormat::ShortDate(value.toDouble());
        break;
    case ColumnKind::Category:
        // The display path is used here where a cell shows only the category's name.
        text = task->GetCategory() ? task->GetCategory()->GetDisplayPath() : QString();
        break;
    case ColumnKind::Check:
        text = value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
        break;
    case ColumnKind::StateImages:
        text = task->GetIndicatorsStr();
        break;
    default:
        text = DisplayText(row, fieldId);
        break;
    }
    return QString::fromLatin1(info->caption) + QStringLiteral(": ") + text;
}

int TaskDataSource::DefaultSummaryKind(int fieldId)
{
    switch (fieldId) {
    case tfName:
        return CountSummary;
    case tfEstimatedTime:
    case tfActualTime:
        return SumSummary;
    default:
        return NoSummary;
    }
}

// Wraps one task's times as a summary of one row and merges it, so single rows and whole subtotals
// follow the same rules.
void TaskSummary::Include(double estimatedTime, double actualTime)
{
    TaskSummary row;
    row.count = 1;
    row.estimated = row.leastEstimated = row.mostEstimated = estimatedTime;
    row.actual = row.leastActual = row.mostActual = actualTime;
    Include(row);
}

// Merges another summary into this one, which allows group subtotals to be added up without
// visiting their rows again. Averages stay right because only sums and counts are merged: 2 rows
// totalling 6 and 1 row totalling 3 give 9 over 3 rows.
void TaskSummary::Include(const TaskSummary& other)
{
    if (other.count == 0)
        return;
    // An empty summary has no least or most value yet, so the first data replaces them. Taking the
    // minimum against an initial zero would keep zero as the least of 2 and 5.
    if (count == 0) {
        leastEstimated = other.leastEstimated;
        mostEstimated = other.mostEstimated;
        leastActual = other.leastActual;
        mostActual = other.mostActual;
    } else {
        leastEstimated = std::min(leastEstimated, other.leastEstimated);
        mostEstimated = std::max(mostEstimated, other.mostEstimated);
        leastActual = std::min(leastActual, other.leastActual);
        mostActual = std::max(mostActual, other.mostActual);
    }
    count += other.count;
    estimated += other.estimated;
    actual += other.actual;
}

// Counting works for every field; sums, extremes and averages are offered only for the two time
// fields, the only ones that TaskSummary adds up.
std::vector<int> TaskDataSource::SummaryKinds(int fieldId)
{
    if (fieldId == tfEstimatedTime || fieldId == tfActualTime)
        return {NoSummary, SumSummary, MinSummary, MaxSummary, CountSummary, AverageSummary};
    return {NoSummary, CountSummary};
}

QString TaskDataSource::SummaryKindCaption(int kind)
{
    switch (kind) {
    case SumSummary:
        return QStringLiteral("Sum");
    case CountSummary:
        return QStringLiteral("Count");
    case AverageSummary:
        return QStringLiteral("Average");
    case MinSummary:
        return QStringLiteral("Min");
    case MaxSummary:
        return QStringLiteral("Max");
    default:
        return QStringLiteral("None");
    }
}

// The count is handled first because it applies to all fields. Other kinds give empty text unless
// the field is estimated or actual time, and average, least and most also stay empty without rows,
// which keeps the average from dividing by zero.
QString TaskDataSource::SummaryText(int fieldId, const TaskSummary& summary, int kind)
{
    const bool duration = fieldId == tfEstimatedTime || fieldId == tfActualTime;
    const bool actual = fieldId == tfActualTime;
    const double sum = actual ? summary.actual : summary.estimated;
    if (kind == CountSummary)
        return QStringLiteral("Count: %1").arg(summary.count);
    if (!duration)
        return {};
    switch (kind) {
    case SumSummary:
        return HoursText(fieldId, sum);
    case AverageSummary:
        return summary.count > 0 ? QStringLiteral("AVG: ") + HoursText(fieldId, sum / summary.count)
                                 : QString();
    case MinSummary:
        return summary.count > 0
                   ? QStringLiteral("Min: ") +
                         HoursText(fieldId, actual ? summary.leastActual : summary.leastEstimated)
                   : QString();
    case MaxSummary:
        return summary.count > 0
                   ? QStringLiteral("Max: ") +
                         HoursText(fieldId, actual ? summary.mostActual : summary.mostEstimated)
                   : QString();
    default:
        return {};
    }
}

// Sorting and filtering

bool TaskDataSource::IsAccepted(int row) const
{
    Task* task = TaskAt(row);
    if (!task)
        return false;
    // Starts as accepted, so a filter that leaves the flag alone lets the task through.
    bool pass = true;
    mKernel->Filters()->WorkItem()->Evaluate(task, pass);
    return pass;
}

// Numbers the categories on first use and keeps the result. If the root holds A with a child A1,
// followed by B, the ranks are A 0, A1 1 and B 2. An empty map means not yet numbered, so clearing
// it is enough to force a new walk. A category that is not in the tree gets -1 and sorts before
// the ranked ones.
int TaskDataSource::CategoryRank(const Category* category) const
{
    if (mCategoryRanks.isEmpty()) {
        // Tree order, depth first: the order that CompareTreeOrder gives.
        int rank = 0;
        const std::function<void(const Category*)> walk = [&](const Category* parent) {
            for (int i = 0; i < parent->ChildCount(); ++i) {
                const Category* child = parent->Children(i);
                mCategoryRanks.insert(child, rank++);
                walk(child);
            }
        };
        walk(mKernel->Categories()->GetRoot());
    }
    return mCategoryRanks.value(category, -1);
}

// Chooses what a row is sorted or grouped by. Priority, time left and category have their own
// rules, and the remaining fields use their Value: text compares as text, dates, numbers and flags
// as numbers. When grouped, moments 45000.375 and 45000.75 both become 45000 and fall into one
// day, while a plain sort keeps them apart.
SortKey TaskDataSource::KeyOf(int row, int fieldId, bool grouped) const
{
    Task* task = TaskAt(row);
    if (!task)
        return SortKey::Null();
    switch (fieldId) {
    case tfPriority:
        return SortKey::Number(task->GetPriority());
    case tfTimeLeft:
        // The computed time left, even where the cell stays empty.
        return SortKey::Number(task->GetTimeLeft());
    case tfCategoryId:
        return task->GetCategory() ? SortKey::Number(CategoryRank(task->GetCategory()))
                                   : SortKey::Null();
    default:
        break;
    }
    const QVariant value = Value(row, fieldId);
    if (IsNull(value))
        return SortKey::Null();
    if (IsDateField(fieldId))
        // Grouped dates form one group per day.
        return SortKey::Number(grouped ? std::floor(value.toDouble()) : value.toDouble());
    if (value.typeId() == QMetaType::QString)
        return SortKey::Text(value.toString());
    return SortKey::Number(value.toDouble());
}

// Looks

void TaskDataSource::SetCrossOutDone(bool on)
{
    if (on == mCrossOutDone)
        return;
    mCrossOutDone = on;
    // Only fonts depend on this setting, so views are told to fetch that role alone. The test for
    // rows avoids building an index for row -1.
    if (mRows > 0)
        Q_EMIT dataChanged(index(0, 0), index(mRows - 1, columnCount() - 1), {Qt::FontRole});
}

// Answers the roles that affect appearance. An empty variant leaves the choice to the view, so a
// role is answered only where a field differs from the default. The task must not be null;
// CellData has checked it.
QVariant TaskDataSource::Look(Task* task, int fieldId, int role) const
{
    const TaskColumn* info = ColumnInfo(fieldId);
    if (!info)
        return {};
    switch (role) {
    case Qt::DecorationRole:
        if (info->kind == ColumnKind::Priority)
            return Icons::Priority(task->GetPriority());
        if (info->kind == ColumnKind::Status)
            return Icons::Status(task->GetStatus());
        if (info->kind == ColumnKind::Category && task->GetCategory())
            return Icons::Category(task->GetCategory()->GetImageIndex());
        return {};
    case Qt::ForegroundRole:
        if ((fieldId == tfTimeLeft || fieldId == tfDaysLeft) && task->GetIsDueDate() &&
            !task->GetDone() && task->GetTimeLeft() < 0)
            return QColor(0xc8, 0x1e, 0x1e); // overdue
        if (info->kind == ColumnKind::Hyperlink)
            return QColor(0x1e, 0x5a, 0xb4);
        return {};
    case Qt::FontRole: {
        const bool struck = mCrossOutDone && task->GetDone();
        const bool link = info->kind == ColumnKind::Hyperlink;
        // Ordinary cells get no font of their own and keep the view's. Only a struck-out task or a
        // hyperlink is given one, and a done task's link gets both line styles.
        if (!struck && !link)
            return {};
        QFont font;
        font.setStrikeOut(struck);
        font.setUnderline(link);
        return font;
    }
    case Qt::TextAlignmentRole:
        switch (info->kind) {
        case ColumnKind::Text:
        case ColumnKind::Memo:
        case ColumnKind::Hyperlink:
        case ColumnKind::Priority:
        case ColumnKind::Status:
        case ColumnKind::Category:
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case ColumnKind::Integer:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant(Qt::AlignCenter);
        }
    case Qt::ToolTipRole:
        if (info->kind == ColumnKind::Hyperlink)
            return task->GetURL();
        if (info->kind == ColumnKind::StateImages)
            return task->GetIndicatorsStr();
        return {};
    default:
        return {};
    }
}

// The table

bool TaskDataSource::IsCell(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && !index.parent().isValid() &&
           index.row() < mRows && index.column() < columnCount();
}

int TaskDataSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mRows;
}

int TaskDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mColumns.size());
}

QVariant TaskDataSource::data(const QModelIndex& index, int role) const
{
    if (!IsCell(index))
        return {};
    return CellData(index.row(), FieldOfColumn(index.column()), role);
}

bool TaskDataSource::HasNote(int row) const
{
    // Cheap: asked for every row whose height the grid needs.
    Task* task = TaskAt(row);
    if (!task)
        return false;
    return TextFormat::Settings().notesAsPlainText ? task->PlainNote().HasText()
                                                   : task->RichNote().HasText();
}

QVariant TaskDataSource::CellData(int row, int fieldId, int role) const
{
    Task* task = TaskAt(row);
    if (!task)
        return {};
    switch (role) {
    case RecordIdRole:
        return task->GetId();
    case FieldValueRole:
    case Qt::EditRole:
        return Value(row, fieldId);
    case Qt::DisplayRole:
        return DisplayText(row, fieldId);
    case GroupTextRole:
        return GroupText(row, fieldId);
    case HasNoteRole:
        return HasNote(row);
    case Qt::CheckStateRole:
        // Other columns return an invalid variant, since any valid check state would make views
        // draw a box there.
        return fieldId == tfDone ? QVariant(task->GetDone() ? Qt::Checked : Qt::Unchecked)
                                 : QVariant();
    default:
        return Look(task, fieldId, role);
    }
}

bool TaskDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!IsCell(index))
        return false;
    if (FieldOfColumn(index.column()) != tfDone ||
        (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false; // only the done flag is written through the grid
    Task* task = TaskAt(index.row());
    // The check state arrives as a number and the edit value as a flag. Both are reduced to the
    // wanted state and compared with the task's, because the manager can only toggle: calling it
    // for a task already in that state would reverse it.
    const bool done = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : value.toBool();
    // Through the manager, which applies the task's own rules and tells
    // every view.
    if (task->GetDone() != done)
        mTasks->ToggleDone(index.row());
    mModified = true;
    return true;
}

// No cell is marked editable, so views open no text editor; the done column is changed through its
// check box.
Qt::ItemFlags TaskDataSource::flags(const QModelIndex& index) const
{
    if (!IsCell(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (FieldOfColumn(index.column()) == tfDone)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TaskDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return FieldCaption(FieldOfColumn(section));
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

// Following the task manager

bool TaskDataSource::InBatch() const
{
    return !mKernel->NotInUpdate();
}

// Reads everything afresh and drops all pending records, since the reset already covers them. The
// new row count is taken between the begin and end calls, as Qt requires. Category ranks are
// dropped too, because their keys are pointers into a tree that may have changed.
void TaskDataSource::Reload()
{
    beginResetModel();
    mRows = mTasks->Count();
    mStale = false;
    mChanged.clear();
    mCategoryRanks.clear();
    endResetModel();
}

// Reports what a batch has collected. A stale model is reset first of all, because rows that were
// added, removed or moved make the collected row numbers meaningless. Otherwise a small set of
// changes is sent as ranges and a large one as a reset.
void TaskDataSource::FlushBatch()
{
    if (mStale) {
        Reload();
        return;
    }
    if (mChanged.isEmpty())
        return;
    if (mChanged.size() > kMaxChangedRows) {
        Reload();
        return;
    }
    std::vector<int> rows(mChanged.begin(), mChanged.end());
    // Emptied before any signal goes out, so a change recorded by a receiver is kept for later and
    // not wiped.
    mChanged.clear();
    std::sort(rows.begin(), rows.end());
    const int last = columnCount() - 1;
    // Joins neighbouring rows to save signals: rows 2, 3, 4 and 7 are reported as 2 to 4 and then
    // 7 alone.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] + 1)
            ++j;
        Q_EMIT dataChanged(index(rows[i], 0), index(rows[j - 1], last));
        i = j;
    }
}

// Only a task appended at the end, outside a batch, is announced as an inserted row. With 5 known
// rows that means index 5; another index shows that the order or the count differs from what views
// know, so the model is reset.
void TaskDataSource::TaskAdded(Task*, int index)
{
    if (InBatch() || mStale || index != mRows) {
        mStale = true; // told once, when the batch closes
        if (!InBatch())
            Reload();
        return;
    }
    beginInsertRows({}, index, index);
    ++mRows;
    endInsertRows();
}

// First half of a removal. Outside a batch it opens the row removal that TaskDeleted must close,
// so the two calls have to come in pairs and nothing may mark the model stale between them. If the
// model is already stale, no removal is opened and the reload waits for TaskDeleted, when the task
// is gone.
void TaskDataSource::TaskDeleting(Task*, int index)
{
    if (InBatch() || mStale) {
        mStale = true;
        return;
    }
    beginRemoveRows({}, index, index);
}

// Second half of a removal. A stale model means TaskDeleting opened nothing, so there is nothing
// to end and a reset takes its place.
void TaskDataSource::TaskDeleted(int)
{
    if (mStale) {
        if (!InBatch())
            Reload();
        return;
    }
    --mRows;
    endRemoveRows();
}

// Collected row numbers stay valid through a batch because adding, deleting or moving a task marks
// the model stale, and then the pending reset covers the change anyway. The set also folds
// repeated changes of one row into one.
void TaskDataSource::TaskChanged(Task*, int index)
{
    if (mStale)
        return;
    if (InBatch()) {
        mChanged.insert(index);
        return;
    }
    Q_EMIT dataChanged(this->index(index, 0), this->index(index, columnCount() - 1));
}

void TaskDataSource::TaskMoved(int, int)
{
    // Moves always come inside a batch.
    mStale = true;
    if (!InBatch())
        Reload();
}

void TaskDataSource::AfterLoad(QIODevice*, bool)
{
    // A load runs in a batch: one reset when it closes.
    mStale = true;
    // Dropped at once and not only at the reset, since sort keys may be asked for before the batch
    // closes and the ranks are keyed by category pointers from before the load.
    mCategoryRanks.clear();
    if (!InBatch())
        Reload();
}

// Clearing is told as one reset, at once outside a batch and otherwise through the stale mark that
// FlushBatch checks.
void TaskDataSource::TasksCleared()
{
    mStale = true;
    if (!InBatch())
        Reload();
}

} // namespace quill
