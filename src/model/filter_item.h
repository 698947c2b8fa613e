#pragma once

#include "model/filter_field.h"

#include <memory>
#include <vector>

namespace quill {

class FilterManager;

// A named set of conditions that must all hold.
class FilterItem : public BaseItem
{
public:
    explicit FilterItem(FilterManager* manager) : mManager(manager) {}

    FilterItemField* Field(int index) const;
    bool AllEnabled() const;
    void SetAllEnabled(bool value);
    FilterManager* Manager() const { return mManager; }
    void Evaluate(Task* task, bool& pass) const;
    bool IsEmpty() const;
    void RemoveFields(bool all);
    int FieldCount() const { return static_cast<int>(mFields.size()); }
    FilterItemField* FindField(const QString& name) const;
    // A second field of a name, or an unknown kind, is a programming error.
    FilterItemField* AddField(const QString& kindClass, const QString& name);
    bool Equals(const BaseItem* other) const;
    void DeleteField(const QString& name);
    void ClearField(const QString& name);
    bool IsFieldEmpty(const QString& name) const;
    void Assign(const FilterItem& other, bool withSystem);
    void BeginUpdate() const;
    void EndUpdate() const;
    bool EqualsFilter(const FilterItem& other) const;

    // Throws ArchReadError on damaged data.
    void LoadFrom(Archive& arch, std::int32_t version);
    void SaveTo(Archive& arch) const;

private:
    FilterManager* mManager;
    std::vector<std::unique_ptr<FilterItemField>> mFields;
};

} // namespace quill
