#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

class QAbstractItemView;

// Rows of comma-separated cells; cell 0 holds "true" or "false" for the
// check box, the others are text.
class TTableCheckData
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
class TTableCheckDataSource final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TTableCheckDataSource(QObject* parent = nullptr);

    void SetData(TTableCheckData* table);
    TTableCheckData* Data() const { return mTable; }
    void SetColumnCount(int count);
    bool Modified() const { return mModified; }

    QVariant Value(int row, int fieldId) const;
    void SetValue(int row, int fieldId, const QVariant& value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::function<void(TTableCheckDataSource*)> OnChanged;

private:
    TTableCheckData* mTable = nullptr;
    int mColumns = 2;
    bool mModified = false;
};

// Binds a check table to a grid view and tells when the user changed it.
class TTableCheckController final : public QObject
{
    Q_OBJECT

public:
    explicit TTableCheckController(QObject* parent = nullptr);

    void SetData(TTableCheckData* table);
    void SetView(QAbstractItemView* view, int columnCount);
    TTableCheckDataSource* Source() const { return mSource; }
    QAbstractItemView* View() const { return mView; }

    std::function<void(TTableCheckController*)> OnChanged;

private:
    TTableCheckDataSource* mSource;
    TTableCheckData* mTable = nullptr;
    QAbstractItemView* mView = nullptr;
};
