#pragma once

#include "model/recurrence_rule.h"

#include <array>

namespace quill {

// The rules of a task: at most six, in practice one of each kind. Owns them.
class RecurrenceRuleList
{
public:
    static constexpr int kMaxRules = 6;

    RecurrenceRuleList() = default;
    RecurrenceRuleList(const RecurrenceRuleList&) = delete;
    RecurrenceRuleList& operator=(const RecurrenceRuleList&) = delete;

    // A seventh rule is a programming error.
    std::int32_t Add(std::unique_ptr<RecurrenceRule> rule);
    std::int32_t Count() const { return mCount; }
    RecurrenceRule* Item(std::int32_t index) const;
    void Clear();

    RecurrenceRule* FindByKind(std::uint8_t kind) const;
    // One default rule of each kind, in kind order.
    void CreateDefaults();
    void CreateDefaults(DateTime now);
    void Assign(const RecurrenceRuleList& other);
    bool Equals(const RecurrenceRuleList& other) const;

    // A damaged stream throws ArchReadError and leaves the list unchanged.
    void LoadFrom(Archive& arch);
    void SaveTo(Archive& arch) const;

    // A missing file changes nothing; a damaged one changes nothing and
    // returns false.
    bool LoadFromFile(const QString& path);
    bool SaveToFile(const QString& path) const;

private:
    std::array<std::unique_ptr<RecurrenceRule>, kMaxRules> mRules;
    std::int32_t mCount = 0;
};

} // namespace quill
