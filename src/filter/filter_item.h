#pragma once

#include "filter_field.h"

#include <memory>
#include <vector>

class TTMFilterManager;

// A named set of conditions that must all hold.
class TTMFilterItem : public TTMBaseItem
{
public:
    explicit TTMFilterItem(TTMFilterManager* manager) : mManager(manager) {}

    TTMFilterItemField* Field(int index) const;
    bool AllEnabled() const;
    void SetAllEnabled(bool value);
    TTMFilterManager* Manager() const { return mManager; }
    void Evaluate(ITMTask* task, bool& pass) const;
    bool IsEmpty() const;
    void RemoveFields(bool all);
    int FieldCount() const { return static_cast<int>(mFields.size()); }
    TTMFilterItemField* FindField(const QString& name) const;
    // A second field of a name, or an unknown kind, is a programming error.
    TTMFilterItemField* AddField(const QString& kindClass, const QString& name);
    bool Equals(const TTMBaseItem* other) const;
    void DeleteField(const QString& name);
    void ClearField(const QString& name);
    bool IsFieldEmpty(const QString& name) const;
    void Assign(const TTMFilterItem& other, bool withSystem);
    void BeginUpdate() const;
    void EndUpdate() const;
    bool EqualsFilter(const TTMFilterItem& other) const;

    // Throws EArchReadError on damaged data.
    void LoadFrom(TArch& arch, std::int32_t version);
    void SaveTo(TArch& arch) const;

private:
    TTMFilterManager* mManager;
    std::vector<std::unique_ptr<TTMFilterItemField>> mFields;
};
