#pragma once

#include "model/listeners.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <span>
#include <vector>

namespace quill {

class Kernel;
class Task;
class TaskManager;

// How a task column shows its value.
enum class ColumnKind
{
    Check,
    StateImages,
    Text,
    Priority,
    DateTime,
    Date,
    Integer,
    Duration, // time left: days with fraction as a duration text
    Status,
    Progress,
    Memo,
    Category,
    Hyperlink,
    Label, // a date shown as text
    Hours  // estimated and actual time, in the rounding the settings choose
};

// One column of the task table: the field it shows and how the grid
// presents it.
struct TaskColumn
{
    int fieldId;
    const char* caption;
    const char* name; // layouts store columns under this name
    ColumnKind kind;
    bool visible;
    bool filtering;
    bool grouping;
    bool sorting;
    int width;
    int minWidth;
};

// Every task field as a column: first the twenty columns of the task grid
// in their initial order, then the fields no grid column shows.
std::span<const TaskColumn> TaskColumns();
// The twenty columns of the task grid.
std::span<const TaskColumn> TaskGridColumns();
// Position of a field among the grid's columns, or -1.
int TaskGridColumnOfField(int fieldId);

// A sortable, groupable key of a cell: nulls first, then numbers or texts.
struct SortKey
{
    bool null = true;
    double number = 0;
    QString text; // case-folded; compared when both keys hold text

    static SortKey Null() { return {}; }
    static SortKey Number(double value) { return {false, value, {}}; }
    static SortKey Text(const QString& value) { return {false, 0, value.toCaseFolded()}; }
    int Compare(const SortKey& other) const;
    bool operator==(const SortKey& other) const { return Compare(other) == 0; }
};

// Sums of a set of tasks, shown in footers.
struct TaskSummary
{
    int count = 0;
    double estimated = 0;
    double actual = 0;
    // The least and the most of the rows; meaningful while count > 0.
    double leastEstimated = 0, mostEstimated = 0;
    double leastActual = 0, mostActual = 0;

    // One more row.
    void Include(double estimatedTime, double actualTime);
    // The rows of another summary.
    void Include(const TaskSummary& other);
};

// The one adapter between the task manager and every view: row i is task i
// of the manager (every task of the database), each column a task field.
// It reads values on demand and is the one place that formats a task's
// cells: display text, edit value, check state, sort key, font, colour and
// image. A change outside a batch arrives as an insert, a removal or a
// changed row; a batch ends in one reset when tasks were added, removed or
// moved, and otherwise in the changed rows alone.
class TaskDataSource final : public QAbstractTableModel,
                             private TaskEventListener,
                             private CategoryEventListener,
                             private KernelListener
{
    Q_OBJECT

public:
    enum Roles
    {
        FieldValueRole = Qt::UserRole + 1, // the field's value, null where a task has none
        RecordIdRole,                      // the task's identifier
        GroupTextRole,                     // the text of a group row formed by this cell
        HasNoteRole                        // whether the task has a note to preview
    };

    explicit TaskDataSource(Kernel* kernel, QObject* parent = nullptr);
    ~TaskDataSource() override;

    void SetColumns(const std::vector<int>& fieldIds);
    const std::vector<int>& Columns() const { return mColumns; }
    int ColumnOfField(int fieldId) const;

    // The value of a field as the grid gets it: null where a task has none.
    QVariant Value(int row, int fieldId) const;
    // The task's identifier: grids keep focus and selection by it.
    QString RecordId(int row) const;
    int RowOfRecord(const QString& id) const;
    // Every task of the manager, whatever the table was last told.
    int RecordCount() const;
    Task* TaskAt(int row) const;
    bool Modified() const { return mModified; }

    // What the grid needs beyond cells, from the same formatting: whether
    // the current filter shows a task, the key a cell sorts and groups by,
    // the text of a group row, and the footer text of a column.
    bool IsAccepted(int row) const;
    SortKey KeyOf(int row, int fieldId, bool grouped) const;
    QString GroupText(int row, int fieldId) const;
    // What a footer shows under a column.
    enum SummaryKind
    {
        NoSummary,
        SumSummary,
        CountSummary,
        AverageSummary,
        MinSummary,
        MaxSummary
    };
    static int DefaultSummaryKind(int fieldId);
    // The kinds a column offers: a sum and an average only for durations.
    static std::vector<int> SummaryKinds(int fieldId);
    static QString SummaryKindCaption(int kind);
    static QString SummaryText(int fieldId, const TaskSummary& summary, int kind);
    static QString SummaryText(int fieldId, const TaskSummary& summary)
    {
        return SummaryText(fieldId, summary, DefaultSummaryKind(fieldId));
    }
    static QString FieldCaption(int fieldId);

    // A cell by row and field, as data() gives it, for models stacked on
    // this one.
    QVariant CellData(int row, int fieldId, int role) const;
    // Whether the task of a row has a note with more than blanks.
    bool HasNote(int row) const;
    // The category order used for sorting is taken again when next asked.
    void ForgetCategoryOrder() { mCategoryRanks.clear(); }

    // Done tasks in a struck-out font.
    void SetCrossOutDone(bool on);
    bool CrossOutDone() const { return mCrossOutDone; }

    // Tells the views now what a batch changed, instead of when it closes.
    void FlushBatch();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void TaskAdded(Task* item, int index) override;
    void TaskDeleted(int index) override;
    void TaskDeleting(Task* item, int index) override;
    void TaskChanged(Task* item, int index) override;
    void TaskMoved(int fromIndex, int toIndex) override;
    void TasksCleared() override;
    void CategoryAdded(Category*, int) override { mCategoryRanks.clear(); }
    void CategoryDeleted(int) override { mCategoryRanks.clear(); }
    void CategoryDeleting(Category*, int) override {}
    void CategoryChanged(Category*, int) override { mCategoryRanks.clear(); }
    void CategoryMoved(Category*, int, int) override { mCategoryRanks.clear(); }
    void CategoriesSorted(Category*) override { mCategoryRanks.clear(); }
    void CategoriesReparented(const QStringList&) override { mCategoryRanks.clear(); }
    void CategoryOutdented(Category*) override { mCategoryRanks.clear(); }
    void BeforeSave(QIODevice*) override {}
    void AfterSave(QIODevice*) override {}
    void AfterLoad(QIODevice*, bool) override;
    void BeginUpdate() override {}
    void EndUpdate() override { FlushBatch(); }

    bool InBatch() const;
    bool IsCell(const QModelIndex& index) const;
    int FieldOfColumn(int column) const;
    void Reload();
    QString DisplayText(int row, int fieldId) const;
    QVariant Look(Task* task, int fieldId, int role) const;
    int CategoryRank(const Category* category) const;

    Kernel* mKernel;
    TaskManager* mTasks;
    std::vector<int> mColumns;
    std::vector<int> mColumnOfField; // by field id, -1 when not a column
    int mRows = 0;                   // the row count the views were last told
    bool mStale = false;             // rows were added, removed or moved in this batch
    QSet<int> mChanged;              // rows changed in this batch
    bool mModified = false;
    bool mCrossOutDone = true;
    mutable QHash<const Category*, int> mCategoryRanks; // tree order, filled when asked
};

} // namespace quill
