#pragma once

#include "recurrence_rule.h"

#include <array>

// The rules of a task: at most six, in practice one of each kind. Owns them.
class ITMRecurrenceRuleList
{
public:
    static constexpr int kMaxRules = 6;

    ITMRecurrenceRuleList() = default;
    ITMRecurrenceRuleList(const ITMRecurrenceRuleList&) = delete;
    ITMRecurrenceRuleList& operator=(const ITMRecurrenceRuleList&) = delete;

    // A seventh rule is a programming error.
    std::int32_t Add(std::unique_ptr<ITMRecurrenceRule> rule);
    std::int32_t Count() const { return mCount; }
    ITMRecurrenceRule* Item(std::int32_t index) const;
    void Clear();

    ITMRecurrenceRule* FindByKind(std::uint8_t kind) const;
    // One default rule of each kind, in kind order.
    void CreateDefaults();
    void CreateDefaults(TDateTime now);
    void Assign(const ITMRecurrenceRuleList& other);
    bool Equals(const ITMRecurrenceRuleList& other) const;

    // A damaged stream throws EArchReadError and leaves the list unchanged.
    void LoadFrom(TArch& arch);
    void SaveTo(TArch& arch) const;

    // A missing file changes nothing; a damaged one changes nothing and
    // returns false.
    bool LoadFromFile(const QString& path);
    bool SaveToFile(const QString& path) const;

private:
    std::array<std::unique_ptr<ITMRecurrenceRule>, kMaxRules> mRules;
    std::int32_t mCount = 0;
};
