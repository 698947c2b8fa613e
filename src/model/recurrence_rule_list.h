#pragma once

#include "model/recurrence_rule.h"

#include <QByteArray>
#include <array>
#include <optional>

namespace quill {

// The rules of a task: at most six, in practice one of each kind. Owns them.
// Rules read from memory stay in their stored bytes (checked, one small
// block) until something looks at them; most never are.
class RecurrenceRuleList
{
public:
    static constexpr int kMaxRules = 6;

    RecurrenceRuleList() = default;
    RecurrenceRuleList(const RecurrenceRuleList&) = delete;
    RecurrenceRuleList& operator=(const RecurrenceRuleList&) = delete;

    // A seventh rule is a programming error.
    std::int32_t Add(std::unique_ptr<RecurrenceRule> rule);
    std::int32_t Count() const
    {
        Decode();
        return mCount;
    }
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
    // The list as SaveTo writes it, in a form that stays valid while the
    // list changes: kept bytes are shared, decoded rules are written out.
    QByteArray Kept() const;
    // Takes back what Kept() gave.
    void RestoreKept(const QByteArray& kept);
    // Writes what Kept() gave exactly as SaveTo would have.
    static void SaveKept(Archive& arch, const QByteArray& kept);
    // The due date that the rule of `kind` gives, when it can be told from
    // the kept bytes without decoding them.
    std::optional<DateTime> KeptDueDate(std::uint8_t kind) const;

    // A missing file changes nothing; a damaged one changes nothing and
    // returns false.
    bool LoadFromFile(const QString& path);
    bool SaveToFile(const QString& path) const;

private:
    // Makes the rule objects of the stored bytes.
    void Decode() const
    {
        if (!mStored.isEmpty())
            DecodeStored();
    }
    void DecodeStored() const;
    // Reads the rules at the archive's position into `into`, or only checks
    // them when it is null.
    static void Read(Archive& arch, RecurrenceRuleList* into);

    mutable std::array<std::unique_ptr<RecurrenceRule>, kMaxRules> mRules;
    mutable std::int32_t mCount = 0;
    // The rules as stored, when they are not decoded yet; else empty.
    mutable QByteArray mStored;
};

} // namespace quill
