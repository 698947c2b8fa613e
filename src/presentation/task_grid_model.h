#pragma once

#include <QAbstractItemModel>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

namespace quill {

class TaskDataSource;

// How a task grid column shows its value.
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

// The twenty columns of the task grid in their initial order.
const std::vector<TaskColumn>& TaskGridColumns();
int TaskGridColumnOfField(int fieldId);
// Estimated and actual time as the settings round them.
QString TaskGridDurationText(int fieldId, double days);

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
};

// The task grid's rows: the records of the data source that the record
// filter accepts, sorted, and grouped into group rows (with a footer row per
// group) by the grouped columns. Values are read from the source on demand;
// the model keeps record numbers only.
class TaskGridModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles
    {
        FieldValueRole = Qt::UserRole + 1, // the source's value
        RowKindRole,
        GroupTextRole // the whole text of a group row
    };
    enum RowKind
    {
        RecordRow,
        GroupRow,
        FooterRow
    };

    struct Summary
    {
        int count = 0;
        double estimated = 0;
        double actual = 0;
        // The footer text under a column; empty where nothing is summed.
        QString TextOf(int fieldId) const;
    };

    explicit TaskGridModel(TaskDataSource* source, QObject* parent = nullptr);
    ~TaskGridModel() override;

    TaskDataSource* Source() const { return mSource; }

    // Which records to show; all when unset.
    std::function<bool(int record)> RecordFilter;
    // The sort and group key of a record in a column; the source's value
    // when unset. `grouped` is true while the column is grouped.
    std::function<SortKey(int record, int column, bool grouped)> KeyOf;
    // Display text of a cell and of a group row's value.
    std::function<QString(int record, int column, bool inGroupRow)> TextOf;
    // Any other role of a record cell (images, colours, fonts).
    std::function<QVariant(int record, int column, int role)> RoleOf;

    // Rebuilds the rows from the source: filters, sorts and groups.
    void Reload();

    // The next Reload applies these.
    int SortColumn() const { return mSortColumn; }
    Qt::SortOrder SortOrder() const { return mSortOrder; }
    void SetSort(int column, Qt::SortOrder order); // -1 clears
    const std::vector<int>& GroupColumns() const { return mGroupColumns; }
    void SetGroupColumns(const std::vector<int>& columns);

    int RowKindOf(const QModelIndex& index) const;
    int RecordOf(const QModelIndex& index) const;
    QModelIndex IndexOfRecord(int record, int column = 0) const;
    bool IsShown(int record) const;
    // Records in display order.
    const std::vector<int>& DisplayOrder() const { return mOrder; }
    int DisplayPosition(int record) const;
    const Summary& Totals() const;
    Summary GroupSummary(const QModelIndex& groupIndex) const;
    // A text naming a group row across reloads.
    QString GroupKey(const QModelIndex& groupIndex) const;
    void ForEachGroup(const std::function<void(const QModelIndex&)>& visit) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    static const char* const kTaskMimeType;

private:
    struct Group;
    struct Place
    {
        Group* group = nullptr;
        int row = -1;
    };

    void Build();
    Group* GroupOf(const QModelIndex& index) const;
    void VisitGroups(const Group& group, const QModelIndex& parent,
                     const std::function<void(const QModelIndex&)>& visit) const;

    TaskDataSource* mSource;
    std::unique_ptr<Group> mRoot;
    std::vector<int> mOrder;
    std::vector<Place> mPlaces; // by record
    std::vector<int> mGroupColumns;
    int mSortColumn = -1;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
};

} // namespace quill
