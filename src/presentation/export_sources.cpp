/*
 * Turns item models into rows of typed cells and hands them to a visitor one at a time. One source
 * walks the task grid with its groups, the other an item tree, and both are given out behind the
 * same base class. Each holds a reference to its model and reads it when asked, so the model must
 * outlive the source. The column numbers given to a source are the model's, while its methods take
 * and return positions in that chosen list.
 */
#include "presentation/export_sources.h"

#include "model/task_fields.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"

namespace quill {

namespace {

// Builds a cell from several roles of one index: the display text is what is read, the raw field
// value gives the number, and the column's kind decides the type. `column` must describe the
// column of `index`.
ExportCell CellOf(const QModelIndex& index, const TaskColumn& column)
{
    ExportCell cell;
    const QVariant value = index.data(TaskGridModel::FieldValueRole);
    const bool none = !value.isValid() || value.isNull();
    cell.text = index.data(Qt::DisplayRole).toString();
    switch (column.kind) {
    case ColumnKind::Check:
        // A check cell is never empty: an unchecked box exports as 0 and "No", and so does a
        // partly checked one.
        cell.type = ExportCell::Flag;
        cell.number = index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
        cell.text = cell.number != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
        cell.empty = false;
        return cell;
    case ColumnKind::StateImages:
        // An image has its words in the tool tip, which replaces the display text.
        cell.text = index.data(Qt::ToolTipRole).toString();
        break;
    case ColumnKind::DateTime:
    case ColumnKind::Label:
        cell.type = ExportCell::DateTime;
        break;
    case ColumnKind::Date:
        cell.type = ExportCell::Date;
        break;
    case ColumnKind::Hours:
    case ColumnKind::Duration:
        cell.type = ExportCell::Duration;
        break;
    case ColumnKind::Integer:
        cell.type = ExportCell::Number;
        break;
    case ColumnKind::Progress:
        cell.type = ExportCell::Percent;
        break;
    default:
        break;
    }
    if (cell.type != ExportCell::Text) {
        // A typed cell is empty when its value or its shown text is missing. The number is set
        // even then, and a value that does not convert gives 0, so `empty` has to be read first.
        cell.empty = none || cell.text.isEmpty();
        cell.number = value.toDouble();
    } else {
        cell.empty = cell.text.isEmpty();
    }
    return cell;
}

class GridSource final : public ExportSource
{
public:
    GridSource(const TaskGridModel& model, std::vector<int> columns, const QString& title)
        : mModel(model), mTitle(title), mColumns(std::move(columns))
    {
    }
    QString Title() const override { return mTitle; }
    int ColumnCount() const override { return int(mColumns.size()); }
    QString Caption(int column) const override
    {
        return TaskDataSource::FieldCaption(TaskGridColumns()[mColumns[column]].fieldId);
    }
    int KeyColumn() const override
    {
        // The result is a position in the export, not a grid column: with columns {4, 0, 7} and
        // the name in grid column 0 it is 1.
        for (std::size_t c = 0; c < mColumns.size(); ++c)
            if (TaskGridColumns()[mColumns[c]].fieldId == tfName)
                return int(c);
        return -1;
    }
    void ForEachRow(const std::function<void(const ExportRow&)>& visit) const override
    {
        Walk(QModelIndex(), 0, visit);
    }

private:
    // Goes depth first: a group row, then its children one level deeper, then the next sibling.
    // Only group rows are entered.
    void Walk(const QModelIndex& parent, int level,
              const std::function<void(const ExportRow&)>& visit) const
    {
        const TaskGridModel* model = &mModel;
        // One row object serves a whole level, so a visitor must copy what it wants to keep.
        ExportRow row;
        row.level = level;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex first = model->index(r, 0, parent);
            const int kind = model->RowKindOf(first);
            if (kind == TaskGridModel::FooterRow)
                continue;
            // Cleared before the kind is tested, so a group row carries no cells of the row above
            // it.
            row.cells.clear();
            row.group = kind == TaskGridModel::GroupRow;
            if (row.group) {
                row.groupText = first.data(TaskGridModel::GroupTextRole).toString();
                visit(row);
                Walk(first, level + 1, visit); // every group expanded
                continue;
            }
            row.groupText.clear();
            for (int column : mColumns)
                row.cells.push_back(
                    CellOf(model->index(r, column, parent), TaskGridColumns()[column]));
            visit(row);
        }
    }

    const TaskGridModel& mModel;
    QString mTitle;
    std::vector<int> mColumns;
};

class TreeSource final : public ExportSource
{
public:
    TreeSource(const QAbstractItemModel& model, std::vector<int> columns, const QString& title)
        : mModel(model), mTitle(title), mColumns(std::move(columns))
    {
    }
    QString Title() const override { return mTitle; }
    int ColumnCount() const override { return int(mColumns.size()); }
    QString Caption(int column) const override
    {
        return mModel.headerData(mColumns[column], Qt::Horizontal).toString();
    }
    int KeyColumn() const override { return mColumns.empty() ? -1 : 0; }
    void ForEachRow(const std::function<void(const ExportRow&)>& visit) const override
    {
        for (int i = 0; i < mModel.rowCount(); ++i)
            Walk(mModel.index(i, 0), 0, visit);
    }

private:
    void Walk(const QModelIndex& item, int level,
              const std::function<void(const ExportRow&)>& visit) const
    {
        ExportRow row;
        row.level = level;
        for (int column : mColumns) {
            ExportCell cell;
            cell.text = item.siblingAtColumn(column).data().toString();
            bool number = false;
            // The type follows from the text alone: "12" becomes the number 12, while "12 h" and
            // an empty text stay text with the number 0.
            cell.number = cell.text.toDouble(&number);
            cell.type = number ? ExportCell::Number : ExportCell::Text;
            cell.empty = cell.text.isEmpty();
            row.cells.push_back(cell);
        }
        visit(row);
        for (int i = 0; i < mModel.rowCount(item); ++i)
            Walk(mModel.index(i, 0, item), level + 1, visit);
    }

    const QAbstractItemModel& mModel;
    QString mTitle;
    std::vector<int> mColumns;
};

} // namespace

std::unique_ptr<ExportSource> GridExportSource(const TaskGridModel& model, std::vector<int> columns,
                                               const QString& title)
{
    return std::make_unique<GridSource>(model, std::move(columns), title);
}

std::unique_ptr<ExportSource> TreeExportSource(const QAbstractItemModel& model,
                                               std::vector<int> columns, const QString& title)
{
    return std::make_unique<TreeSource>(model, std::move(columns), title);
}

std::vector<const Task*> GridTasks(const TaskGridModel& model)
{
    std::vector<const Task*> tasks;
    tasks.reserve(model.DisplayOrder().size());
    // Records without a task are skipped, so the result can be shorter than the display order. The
    // vector does not own the tasks.
    for (const int record : model.DisplayOrder())
        if (const Task* task = model.Source()->TaskAt(record))
            tasks.push_back(task);
    return tasks;
}

} // namespace quill
