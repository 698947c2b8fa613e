/*
 * Keeps a table as lines of comma text and shows it to Qt views as a model. Each read splits the
 * row's line into cells, and each write splits it, replaces one cell and joins it again, so the
 * line is the only stored form. The model adds no copy of its own: it reads through a pointer to
 * the table, turns cell 0 into a check state, and sends its own edits back through SetValue, which
 * also notifies views and listeners.
 */
#include "table_check.h"

namespace quill {

// Walks the line once, one cell per turn of the outer loop. For a,"b ""c""", it yields three
// cells: a, then b "c" with the doubled quotes reduced to single ones, then an empty cell for the
// trailing comma. A quote that is never closed takes the rest of the line, commas included.
QStringList TableCheckData::SplitCells(const QString& line)
{
    QStringList cells;
    // An empty line has no cells at all, not one empty cell; SetCell and GetCell both cope with
    // the short list.
    if (line.isEmpty())
        return cells;
    QString cell;
    int i = 0;
    const int n = static_cast<int>(line.size());
    while (true) {
        cell.clear();
        if (i < n && line[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (line[i] == QLatin1Char('"')) {
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        cell += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += line[i++];
            }
            while (i < n && line[i] != QLatin1Char(','))
                cell += line[i++]; // text after a closing quote stays
        } else {
            while (i < n && line[i] != QLatin1Char(','))
                cell += line[i++];
        }
        cells << cell;
        // Tested after the cell is stored, so that a line ending in a comma still gets its last,
        // empty cell on the next turn.
        if (i >= n)
            break;
        ++i; // the comma
    }
    return cells;
}

QString TableCheckData::JoinCells(const QStringList& cells)
{
    QStringList out;
    out.reserve(cells.size());
    for (const QString& cell : cells) {
        const bool quote = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
                           cell.contains(QLatin1Char(' ')) || cell.contains(QLatin1Char('\t'));
        if (!quote) {
            out << cell;
            continue;
        }
        QString escaped = cell;
        escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out << QLatin1Char('"') + escaped + QLatin1Char('"');
    }
    return out.join(QLatin1Char(','));
}

// Grows the table to fit: writing row 2 of an empty table first adds three empty lines, and
// missing cells before the column are filled with empty ones. Negative positions are ignored.
void TableCheckData::SetCell(int row, int column, const QString& text)
{
    if (row < 0 || column < 0)
        return;
    while (mRows.size() <= row)
        mRows << QString();
    QStringList cells = SplitCells(mRows[row]);
    while (cells.size() <= column)
        cells << QString();
    cells[column] = text;
    mRows[row] = JoinCells(cells);
}

// A missing row or cell reads as empty text, which also makes an unwritten check box count as
// unchecked.
QString TableCheckData::GetCell(int row, int column) const
{
    if (row < 0 || row >= mRows.size() || column < 0)
        return {};
    const QStringList cells = SplitCells(mRows[row]);
    return column < cells.size() ? cells[column] : QString();
}

TableCheckDataSource::TableCheckDataSource(QObject* parent) : QAbstractTableModel(parent) {}

// The table is borrowed, never deleted here, so it must outlive its use by this model. Null is
// allowed and gives zero rows.
void TableCheckDataSource::SetData(TableCheckData* table)
{
    beginResetModel();
    mTable = table;
    endResetModel();
}

void TableCheckDataSource::SetColumnCount(int count)
{
    beginResetModel();
    // At least the check box column remains, even for a count of zero or less.
    mColumns = std::max(1, count);
    endResetModel();
}

QVariant TableCheckDataSource::Value(int row, int fieldId) const
{
    if (!mTable || row < 0 || row >= mTable->RowCount())
        return {};
    if (fieldId == 0)
        return mTable->IsChecked(row);
    return mTable->GetCell(row, fieldId);
}

void TableCheckDataSource::SetValue(int row, int fieldId, const QVariant& value)
{
    if (!mTable || row < 0 || fieldId < 0)
        return;
    if (fieldId == 0)
        mTable->SetChecked(row, value.toBool());
    else
        mTable->SetCell(row, fieldId, value.toString());
    mModified = true;
    if (row < rowCount() && fieldId < mColumns)
        Q_EMIT dataChanged(index(row, fieldId), index(row, fieldId));
    Q_EMIT edited();
}

int TableCheckDataSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !mTable ? 0 : mTable->RowCount();
}

int TableCheckDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mColumns;
}

QVariant TableCheckDataSource::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return Value(index.row(), 0).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return Value(index.row(), index.column());
    return {};
}

bool TableCheckDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    // Only the full checked state sets the flag; a partially checked value is stored as false.
    if (index.column() == 0 && role == Qt::CheckStateRole)
        SetValue(index.row(), 0, value.toInt() == Qt::Checked);
    else if (index.column() > 0 && role == Qt::EditRole)
        SetValue(index.row(), index.column(), value);
    else
        return false;
    return true;
}

Qt::ItemFlags TableCheckDataSource::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

} // namespace quill
