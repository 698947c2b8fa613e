#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace quill {

// Rows of comma-separated cells; cell 0 holds "true" or "false" for the
// check box, the others are text.
class TableCheckData
{
public:
    void SetCell(int row, int column, const QString& text);
    QString GetCell(int row, int column) const;
    bool IsChecked(int row) const { return GetCell(row, 0) == QStringLiteral("true"); }
    void SetChecked(int row, bool flag)
    {
        SetCell(row, 0, flag ? QStringLiteral("true") : QStringLiteral("false"));
    }
    int RowCount() const { return static_cast<int>(mRows.size()); }
    const QStringList& Rows() const { return mRows; }
    void SetRows(const QStringList& rows) { mRows = rows; }

    // Comma text: cells with commas, quotes or blanks are quoted, quotes doubled.
    static QStringList SplitCells(const QString& line);
    static QString JoinCells(const QStringList& cells);

private:
    QStringList mRows;
};

// Serves a check table to a grid: column 0 is the check box, column n the
// text of cell n.
class TableCheckDataSource final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TableCheckDataSource(QObject* parent = nullptr);

    void SetData(TableCheckData* table);
    TableCheckData* Data() const { return mTable; }
    void SetColumnCount(int count);
    bool Modified() const { return mModified; }

    QVariant Value(int row, int fieldId) const;
    void SetValue(int row, int fieldId, const QVariant& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // A cell was changed through the model.
    void edited();

private:
    TableCheckData* mTable = nullptr;
    int mColumns = 2;
    bool mModified = false;
};

} // namespace quill
