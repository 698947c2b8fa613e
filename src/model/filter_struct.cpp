/*
 * Defines the built-in catalogue of filterable fields and looks fields up by name or position. One
 * constant table feeds both FillDefaults, which copies it into the editable list, and
 * FilterFieldCodeOf, which searches the table itself. A field put in with Add can therefore be
 * found in the list but has no code of its own.
 */
#include "filter_struct.h"

namespace quill {

namespace {
// The row number is the FilterFieldCode, from FDone at 0 to FCategory at 10, so rows and enum must
// keep the same order. Names are lookup keys and have to match exactly apart from case.
constexpr FilterStructInfo kFields[] = {
    {"FDone", "TTMFilterItemField_Integer", "Completion"},
    {"FStatus", "TTMFilterItemField_Array", "Status"},
    {"FPriority", "TTMFilterItemField_Array", "Priority"},
    {"FAssignment", "TTMFilterItemField_Array", "Assignment"},
    {"FTaskName", "TTMFilterItemField_String", "Name"},
    {"FDueDate", "TTMFilterItemField_Date", "Due Date"},
    {"FDateCreated", "TTMFilterItemField_Date", "Date Created"},
    {"FDateModified", "TTMFilterItemField_Date", "Date Modified"},
    {"FDateOpened", "TTMFilterItemField_Date", "Date Opened"},
    {"FDateCompletted", "TTMFilterItemField_Date", "Date Completted"},
    {"FCategory", "TTMFilterItemField_Array", "Category"},
};
} // namespace

FilterFieldCode FilterFieldCodeOf(const QString& name)
{
    for (int i = 0; i < static_cast<int>(std::size(kFields)); ++i)
        if (name.compare(QLatin1String(kFields[i].name), Qt::CaseInsensitive) == 0)
            return static_cast<FilterFieldCode>(i);
    return ffUnknown;
}

// The pointer is good until the list changes, since Add may move the items.
const FilterStructItem* FilterStruct::Item(int index) const
{
    return index >= 0 && index < Count() ? &mItems[static_cast<std::size_t>(index)] : nullptr;
}

const FilterStructItem* FilterStruct::Find(const QString& name) const
{
    // Add does not test for duplicates; the first entry of a name wins.
    for (const auto& item : mItems)
        if (item.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

void FilterStruct::Add(const QString& name, const QString& kindClass, const QString& caption)
{
    mItems.emplace_back(name, kindClass, caption);
}

void FilterStruct::FillDefaults()
{
    mItems.clear();
    for (const auto& info : kFields)
        Add(QString::fromLatin1(info.name), QString::fromLatin1(info.kindClass),
            QString::fromLatin1(info.caption));
}

} // namespace quill
