#pragma once

#include "model/filter_value.h"

#include <QString>
#include <vector>

namespace quill {

inline const QString kKindInteger = QStringLiteral("TTMFilterItemField_Integer");
inline const QString kKindString = QStringLiteral("TTMFilterItemField_String");
inline const QString kKindArray = QStringLiteral("TTMFilterItemField_Array");
inline const QString kKindDate = QStringLiteral("TTMFilterItemField_Date");

struct FilterStructInfo
{
    const char* name;
    const char* kindClass;
    const char* caption;
};

// One filterable field: its name, the class name of its kind and a caption.
class FilterStructItem
{
public:
    FilterStructItem(const QString& name, const QString& kindClass, const QString& caption)
        : mName(name), mKindClass(kindClass), mCaption(caption)
    {
    }
    const QString& Name() const { return mName; }
    const QString& KindClass() const { return mKindClass; }
    const QString& Caption() const { return mCaption; }
    void SetName(const QString& value) { mName = value; }
    void SetKindClass(const QString& value) { mKindClass = value; }
    void SetCaption(const QString& value) { mCaption = value; }

private:
    QString mName;
    QString mKindClass;
    QString mCaption;
};

// The catalogue of filterable fields; the position is the number by which the
// filter bar addresses a field.
class FilterStruct
{
public:
    int Count() const { return static_cast<int>(mItems.size()); }
    const FilterStructItem* Item(int index) const;
    const FilterStructItem* Find(const QString& name) const;
    void Add(const QString& name, const QString& kindClass, const QString& caption);
    // The eleven fields of a task, in their fixed order.
    void FillDefaults();

private:
    std::vector<FilterStructItem> mItems;
};

} // namespace quill
