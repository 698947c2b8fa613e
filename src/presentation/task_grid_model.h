#pragma once

#include "presentation/task_data_source.h"

#include <QAbstractItemModel>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quill {

// The task grid's rows over the task table: the tasks the current filter
// accepts, sorted, and grouped into group rows (with a footer row per group)
// by the grouped columns. It formats nothing: cells, keys, group texts and
// footer texts come from the task table, and it keeps record numbers only.
// It follows the table's signals: a changed task that keeps its place and
// its filter answer is repainted in place; anything else rebuilds the rows.
class TaskGridModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles
    {
        FieldValueRole = TaskDataSource::FieldValueRole,
        GroupTextRole = TaskDataSource::GroupTextRole, // the whole text of a group row
        HasNoteRole = TaskDataSource::HasNoteRole,
        RowKindRole = Qt::UserRole + 16
    };
    enum RowKind
    {
        RecordRow,
        GroupRow,
        FooterRow
    };
    using Summary = TaskSummary;

    explicit TaskGridModel(TaskDataSource* source, QObject* parent = nullptr);
    ~TaskGridModel() override;

    TaskDataSource* Source() const { return mSource; }

    // Rebuilds the rows from the table: filters, sorts and groups.
    void Reload();

    // A sorted column; the first of a list sorts first.
    struct SortSpec
    {
        int column;
        Qt::SortOrder order;
        bool operator==(const SortSpec&) const = default;
    };

    // The next Reload applies these.
    int SortColumn() const { return mSorts.empty() ? -1 : mSorts.front().column; }
    Qt::SortOrder SortOrder() const
    {
        return mSorts.empty() ? Qt::AscendingOrder : mSorts.front().order;
    }
    const std::vector<SortSpec>& Sorts() const { return mSorts; }
    void SetSort(int column, Qt::SortOrder order); // the only sort; -1 clears
    void SetSorts(std::vector<SortSpec> sorts);
    // The column's place among the sorted columns, or -1.
    int SortIndexOf(int column) const;
    // What the footers show under a column (a TaskDataSource::SummaryKind).
    int SummaryKindOf(int column) const;
    void SetSummaryKind(int column, int kind);
    QString SummaryText(int column, const Summary& summary) const;
    // A column's text alignment in task rows; none for the column's own.
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment ColumnAlignment(int column) const;
    const std::vector<int>& GroupColumns() const { return mGroupColumns; }
    void SetGroupColumns(const std::vector<int>& columns);

    int RowKindOf(const QModelIndex& index) const;
    int RecordOf(const QModelIndex& index) const;
    // A task row whose task has a note (HasNoteRole without a variant).
    bool HasNote(const QModelIndex& index) const;
    QModelIndex IndexOfRecord(int record, int column = 0) const;
    bool IsShown(int record) const;
    // Records in display order.
    const std::vector<int>& DisplayOrder() const { return mOrder; }
    int DisplayPosition(int record) const;
    const Summary& Totals() const;
    Summary GroupSummary(const QModelIndex& groupIndex) const;
    // The column a group row groups by, or -1 for other rows.
    int GroupColumnOf(const QModelIndex& groupIndex) const;
    // A text naming a group row across reloads.
    QString GroupKey(const QModelIndex& groupIndex) const;
    void ForEachGroup(const std::function<void(const QModelIndex&)>& visit) const;

    // Which group rows are open, by group key, across reloads. Views follow
    // it (`expansionChanged` after a change of more than the one group a
    // view opened or closed itself), and RowAbove and RowBelow walk the
    // rows it leaves open.
    bool IsExpanded(const QModelIndex& groupIndex) const;
    void SetExpanded(const QModelIndex& groupIndex, bool expanded);
    // Opens the groups the rows lie in; views hear of it once.
    void OpenGroupsOf(const QModelIndex& index) { OpenGroupsOf(std::vector<QModelIndex>{index}); }
    void OpenGroupsOf(const std::vector<QModelIndex>& rows);
    void ExpandAll();
    void CollapseAll(); // not while every group stays open
    // Every reload opens every group.
    void SetAlwaysExpand(bool on);
    bool AlwaysExpand() const { return mAlwaysExpand; }
    // The open row above or below a row, in the order a tree view shows
    // them (column 0); invalid at either end.
    QModelIndex RowAbove(const QModelIndex& index) const;
    QModelIndex RowBelow(const QModelIndex& index) const;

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

Q_SIGNALS:
    void expansionChanged();
    // After a reset, once every view has taken the new rows: what views keep
    // across a reset (focus, selection, the top row) is given back then.
    void rowsRebuilt();

private:
    struct Group;
    struct Place
    {
        Group* group = nullptr;
        int row = -1;
    };

    void Build();
    void Rebuild();
    void SourceRowsChanged(int first, int last);
    // Repaints a changed record in place when its filter answer, its keys
    // and its place stay; false when the rows must be rebuilt.
    bool UpdateInPlace(int record);
    std::vector<SortSpec> RowSorts() const;
    Group* GroupOf(const QModelIndex& index) const;
    void VisitGroups(const Group& group,
                     const std::function<void(const QModelIndex&)>& visit) const;

    TaskDataSource* mSource;
    std::unique_ptr<Group> mRoot;
    std::vector<int> mOrder;        // shown records in display order
    std::vector<int> mPositionOf;   // display position by record, -1 when not shown
    std::vector<Place> mPlaces;     // by record
    std::vector<SortKey> mKeys;     // group and sort keys per display position
    std::vector<double> mEstimated; // per display position, for the summaries
    std::vector<double> mActual;
    std::vector<int> mGroupColumns;
    std::vector<SortSpec> mSorts;
    std::map<int, int> mSummaryKinds;
    std::map<int, Qt::Alignment> mAlignments;
    QSet<QString> mCollapsed; // keys of closed groups
    bool mAlwaysExpand = false;
    bool mResetting = false;
};

} // namespace quill
