#pragma once

#include "model/listeners.h"

#include <QAbstractTableModel>
#include <vector>

namespace quill {

class Kernel;
class Task;
class TaskManager;

// Serves every task of the task manager to a grid, reading values on demand
// by field id; nothing is copied. Columns carry field ids. Changes arrive as
// the manager's notifications; inside a batch they are gathered and the
// model resets once when the batch closes.
class TaskDataSource final : public QAbstractTableModel,
                             private TaskEventListener,
                             private KernelListener
{
    Q_OBJECT

public:
    enum Roles
    {
        FieldValueRole = Qt::UserRole + 1,
        RecordIdRole
    };

    explicit TaskDataSource(Kernel* kernel, QObject* parent = nullptr);
    ~TaskDataSource() override;

    void SetColumns(const std::vector<int>& fieldIds);
    const std::vector<int>& Columns() const { return mColumns; }

    // The value of a field as the grid gets it: null where a task has none.
    QVariant Value(int row, int fieldId) const;
    // The task's identifier: grids keep focus and selection by it.
    QString RecordId(int row) const;
    int RowOfRecord(const QString& id) const;
    // Every task of the manager, whatever the table was last told.
    int RecordCount() const;
    Task* TaskAt(int row) const;
    bool Modified() const { return mModified; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    static QString FieldCaption(int fieldId);

private:
    void TaskAdded(Task* item, int index) override;
    void TaskDeleted(int index) override;
    void TaskDeleting(Task* item, int index) override;
    void TaskChanged(Task* item, int index) override;
    void TaskMoved(int fromIndex, int toIndex) override;
    void TasksCleared() override;
    void BeforeSave(QIODevice*) override {}
    void AfterSave(QIODevice*) override {}
    void AfterLoad(QIODevice*, bool) override { Reload(); }
    void BeginUpdate() override {}
    void EndUpdate() override;
    bool InBatch() const;
    bool IsCell(const QModelIndex& index) const;
    void Reload();

    Kernel* mKernel;
    TaskManager* mTasks;
    std::vector<int> mColumns;
    int mRows = 0; // the row count the views were last told
    bool mStale = false;
    bool mModified = false;
};

} // namespace quill
