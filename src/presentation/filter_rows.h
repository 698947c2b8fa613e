#pragma once

#include "base/date_time.h"

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace quill {

class FilterItem;
class FilterStruct;

// The text a filter row shows for its drop-down buffer.
class DataObjectToString
{
public:
    virtual ~DataObjectToString() = default;
    virtual QString ToString() const = 0;
};

// The buffer of a check-list row: its choices and the empty-value mode.
class ArrayFilterDataObject final : public DataObjectToString
{
public:
    enum Images
    {
        NoImages,
        StatusImages,
        PriorityImages
    };
    struct Item
    {
        QString key;
        QString caption;
        int imageIndex = -1;
        bool checked = false;
    };

    std::vector<Item> items;
    Images images = NoImages;
    bool showEmptyOption = false;
    std::uint8_t emptyMode = 0;

    QString ToString() const override;
};

// The buffer of a date row: the settings of the date editor.
class DateFilterDataObject final : public DataObjectToString
{
public:
    DateFilterDataObject(); // every date today, the period "Today"

    DateTime to = 0;
    std::uint8_t op = 0;
    DateTime from = 0;
    std::uint8_t period = 1;
    DateTime value = 0;
    std::uint8_t mode = 0;
    bool includeEmpty = false;
    bool showEmptyOption = true;

    QString ToString() const override;
};

// One row of the filter bar: the number of its catalogue field, its caption
// and the kind of its editor.
struct FilterRow
{
    enum Editor
    {
        CompletionList,
        DateEditor,
        CheckList,
        Text
    };
    int number;
    const char* caption;
    Editor editor;
};

// The rows in display order.
const std::vector<FilterRow>& FilterRows();
const FilterRow* FindFilterRow(int number);

// The values of the filter bar's rows and the buffers of its drop-downs,
// moved to a filter and back. A buffer keeps the editor's last settings of
// its row between uses.
class FilterRowValues
{
public:
    FilterRowValues(); // fills the status and priority choices

    int completion = 0; // 0 no condition, 1 completed, 2 uncompleted
    QString name;

    // Created the first time its row number is asked for.
    DateFilterDataObject& DateBuffer(int number);
    ArrayFilterDataObject& ArrayBuffer(int number);
    // The read-only text of a drop-down row; empty for the other rows.
    QString RowText(int number);

    // Filter to rows.
    void Show(const FilterItem& filter, const FilterStruct& catalogue);
    // Rows to filter: adds a field per row that sets a condition. The caller
    // has removed the filter's own fields and brackets the change.
    void ApplyTo(FilterItem& filter, const FilterStruct& catalogue);

    // True when the filter holds a condition on the row's field.
    static bool Filtering(const FilterItem& filter, const FilterStruct& catalogue, int number);

private:
    std::map<int, DateFilterDataObject> mDates;
    std::map<int, ArrayFilterDataObject> mArrays;
};

} // namespace quill
