#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quill {

class Archive;

// One column of a grid arrangement.
struct Column
{
    QString Name;
    bool Visible = true;
    std::int32_t Width = 0;
    std::int32_t GroupIndex = -1; // -1: not grouped
};

// A named arrangement of the task grid: columns in display order, grouping
// and sorting.
class ColumnList
{
public:
    Column& AddColumn();
    std::vector<Column>& Columns() { return mColumns; }
    const std::vector<Column>& Columns() const { return mColumns; }

    QString Name;
    std::int32_t ViewKind = 0;
    // One line per sorted column: "<column index>=<1 ascending | 2 descending>".
    QStringList SortLines;

private:
    std::vector<Column> mColumns;
};

// The arrangements stored with a database, and the current one of each view
// kind.
class ColumnListList
{
public:
    int Count() const { return static_cast<int>(mItems.size()); }
    ColumnList* Items(int index) const;
    ColumnList* FindByName(const QString& name) const;
    // None when a layout of that name (in any case) exists.
    ColumnList* AddNamed(const QString& name);
    bool DeleteByName(const QString& name);
    int CountOfKind(std::int32_t kind) const;
    ColumnList* ItemOfKind(std::int32_t kind, int n) const;
    int IndexInKind(const ColumnList* layout, std::int32_t kind) const;
    // Makes the first layout of the kind current when none is.
    ColumnList* CurrentOf(std::int32_t kind);
    void SetCurrent(std::int32_t kind, ColumnList* layout);
    // The layout mapped to the kind, without choosing one when none is.
    ColumnList* MappedCurrent(std::int32_t kind) const;
    void Clear();

    // Throws ArchReadError on damaged data; the store is then empty.
    void LoadFrom(Archive& arch);
    void SaveTo(Archive& arch) const;

    // Raised with the view kind whose current layout changed.
    std::function<void(std::int32_t kind)> OnCurrentChanged;

private:
    std::vector<std::unique_ptr<ColumnList>> mItems;
    std::map<QString, ColumnList*> mCurrent; // kind as decimal text -> layout
};

} // namespace quill
