#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TArch;

// One column of a grid arrangement.
struct TSTColumn
{
    QString Name;
    bool Visible = true;
    std::int32_t Width = 0;
    std::int32_t GroupIndex = -1; // -1: not grouped
};

// A named arrangement of the task grid: columns in display order, grouping
// and sorting.
class TSTColumnList
{
public:
    TSTColumn& AddColumn();
    std::vector<TSTColumn>& Columns() { return mColumns; }
    const std::vector<TSTColumn>& Columns() const { return mColumns; }

    QString Name;
    std::int32_t ViewKind = 0;
    // One line per sorted column: "<column index>=<1 ascending | 2 descending>".
    QStringList SortLines;

private:
    std::vector<TSTColumn> mColumns;
};

// The arrangements stored with a database, and the current one of each view
// kind.
class TSTColumnListList
{
public:
    int Count() const { return static_cast<int>(mItems.size()); }
    TSTColumnList* Items(int index) const;
    TSTColumnList* FindByName(const QString& name) const;
    // None when a layout of that name (in any case) exists.
    TSTColumnList* AddNamed(const QString& name);
    bool DeleteByName(const QString& name);
    int CountOfKind(std::int32_t kind) const;
    TSTColumnList* ItemOfKind(std::int32_t kind, int n) const;
    int IndexInKind(const TSTColumnList* layout, std::int32_t kind) const;
    // Makes the first layout of the kind current when none is.
    TSTColumnList* CurrentOf(std::int32_t kind);
    void SetCurrent(std::int32_t kind, TSTColumnList* layout);
    // The layout mapped to the kind, without choosing one when none is.
    TSTColumnList* MappedCurrent(std::int32_t kind) const;
    void Clear();

    // Throws EArchReadError on damaged data; the store is then empty.
    void LoadFrom(TArch& arch);
    void SaveTo(TArch& arch) const;

    // Raised with the view kind whose current layout changed.
    std::function<void(std::int32_t kind)> OnCurrentChanged;

private:
    std::vector<std::unique_ptr<TSTColumnList>> mItems;
    std::map<QString, TSTColumnList*> mCurrent; // kind as decimal text -> layout
};
