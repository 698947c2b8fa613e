#include "task_data_source.h"

#include "base/text_format.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "model/task_manager.h"

#include <QDateTime>

namespace quill {

TaskDataSource::TaskDataSource(Kernel* kernel, QObject* parent)
    : QAbstractTableModel(parent), mKernel(kernel), mTasks(kernel->GetTaskManager()),
      mRows(mTasks->Count())
{
    for (int id = kFirstTaskField; id <= kLastTaskField; ++id)
        if (IsTaskField(id))
            mColumns.push_back(id);
    mTasks->AddListener(this);
    mKernel->AddKernelListener(this);
}

TaskDataSource::~TaskDataSource()
{
    mTasks->RemoveListener(this);
    mKernel->RemoveKernelListener(this);
}

void TaskDataSource::SetColumns(const std::vector<int>& fieldIds)
{
    beginResetModel();
    mColumns = fieldIds;
    endResetModel();
}

QString TaskDataSource::FieldCaption(int fieldId)
{
    switch (fieldId) {
    case tfName:
        return QStringLiteral("Name");
    case tfNote:
        return QStringLiteral("Note");
    case tfPriority:
        return QStringLiteral("Priority");
    case tfDueDateTime:
        return QStringLiteral("Due Date&Time");
    case tfDone:
        return QStringLiteral("Done");
    case tfReminderMoment:
        return QStringLiteral("Reminder Time");
    case tfCategoryId:
        return QStringLiteral("Category");
    case tfComplete:
        return QStringLiteral("Complete");
    case tfTimeLeft:
        return QStringLiteral("Time Left");
    case tfStatus:
        return QStringLiteral("Status");
    case tfURL:
        return QStringLiteral("Hyperlink");
    case tfDateCreated:
        return QStringLiteral("Date Created");
    case tfDateOpened:
        return QStringLiteral("Date Opened");
    case tfDateCompleted:
        return QStringLiteral("Date Completed");
    case tfDateModified:
        return QStringLiteral("Date Last Modified");
    case tfIndicators:
        return QStringLiteral("Info");
    case tfDueDate:
        return QStringLiteral("Due Date");
    case tfDaysLeft:
        return QStringLiteral("Days Left");
    case tfEstimatedTime:
        return QStringLiteral("Estimated Time");
    case tfActualTime:
        return QStringLiteral("Actual Time");
    default:
        return {};
    }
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
        return dated && !task->GetDone() ? QVariant(task->GetTimeLeft()) : QVariant();
    case tfStatus:
        return task->GetStatus();
    case tfURL:
        return task->GetURL();
    case tfDateCreated:
        return moment(task->GetDateCreated());
    case tfDateOpened:
        return task->GetStatus() != stCreated ? moment(task->GetDateOpened()) : QVariant();
    case tfDateCompleted:
        return task->GetDone() ? moment(task->GetDateCompleted()) : QVariant();
    case tfDateModified:
        return moment(task->GetDateModified());
    case tfAssignedResources:
    case tfAssignedDepartments:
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
    const int field = mColumns[static_cast<std::size_t>(index.column())];
    if (role == RecordIdRole)
        return RecordId(index.row());
    const QVariant value = Value(index.row(), field);
    switch (role) {
    case FieldValueRole:
    case Qt::EditRole:
        return value;
    case Qt::CheckStateRole:
        return field == tfDone ? QVariant(value.toBool() ? Qt::Checked : Qt::Unchecked)
                               : QVariant();
    case Qt::DisplayRole: {
        if (value.isNull() || field == tfDone || field == tfIsReminder)
            return {};
        const Task* task = TaskAt(index.row());
        switch (field) {
        case tfPriority:
            return task->GetPriorityStr();
        case tfStatus:
            return task->GetStatusStr();
        case tfComplete:
            return task->GetCompleteStr();
        case tfTimeLeft:
            return task->GetTimeLeftStr();
        case tfDueDate:
            return TextFormat::ShortDate(value.toDouble());
        case tfEstimatedTime:
            return task->GetEstimatedTimeStr();
        case tfActualTime:
            return task->GetActualTimeStr();
        case tfDueDateTime:
        case tfReminderMoment:
        case tfDateCreated:
        case tfDateOpened:
        case tfDateCompleted:
        case tfDateModified:
            return TextFormat::GeneralDateTime(value.toDouble());
        case tfCategoryId:
            return task->GetCategory()->GetName();
        default:
            return value;
        }
    }
    default:
        return {};
    }
}

bool TaskDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!IsCell(index))
        return false;
    if (mColumns[static_cast<std::size_t>(index.column())] != tfDone ||
        (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false; // only the done flag is written through the grid
    Task* task = TaskAt(index.row());
    const bool done = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : value.toBool();
    {
        UpdateBatch batch(mKernel);
        task->SetDone(done);
        mTasks->NotifyTaskChanged(task);
    }
    mModified = true;
    return true;
}

Qt::ItemFlags TaskDataSource::flags(const QModelIndex& index) const
{
    if (!IsCell(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (mColumns[static_cast<std::size_t>(index.column())] == tfDone)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TaskDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    return FieldCaption(mColumns[static_cast<std::size_t>(section)]);
}

bool TaskDataSource::InBatch() const
{
    return !mKernel->NotInUpdate();
}

void TaskDataSource::Reload()
{
    beginResetModel();
    mRows = mTasks->Count();
    mStale = false;
    endResetModel();
}

void TaskDataSource::EndUpdate()
{
    if (mStale)
        Reload();
}

void TaskDataSource::TaskAdded(Task*, int index)
{
    if (InBatch() || index != mRows) {
        mStale = true; // told once, when the batch closes
        return;
    }
    beginInsertRows({}, index, index);
    ++mRows;
    endInsertRows();
}

void TaskDataSource::TaskDeleting(Task*, int index)
{
    if (InBatch() || mStale) {
        mStale = true;
        return;
    }
    beginRemoveRows({}, index, index);
}

void TaskDataSource::TaskDeleted(int)
{
    if (mStale)
        return;
    --mRows;
    endRemoveRows();
}

void TaskDataSource::TaskChanged(Task*, int index)
{
    if (InBatch() || mStale) {
        mStale = true;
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

void TaskDataSource::TasksCleared()
{
    mStale = true;
    if (!InBatch())
        Reload();
}

} // namespace quill
