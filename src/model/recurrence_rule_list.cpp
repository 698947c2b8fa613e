#include "recurrence_rule_list.h"

#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/errors.h"
#include "model/recurrence_rule_kinds.h"

#include <QFile>

namespace quill {

namespace {
// Smallest stored rule body: a kind and the common fields.
constexpr qint64 kMinStoredRule = 4 + 8 + 4 + 4 + 8;
} // namespace

std::int32_t RecurrenceRuleList::Add(std::unique_ptr<RecurrenceRule> rule)
{
    TMAssert(mCount < kMaxRules, "TMRecurrenceRuleList", "a rule list holds at most six rules");
    mRules[mCount] = std::move(rule);
    return mCount++;
}

RecurrenceRule* RecurrenceRuleList::Item(std::int32_t index) const
{
    return index >= 0 && index < mCount ? mRules[index].get() : nullptr;
}

void RecurrenceRuleList::Clear()
{
    for (auto& rule : mRules)
        rule.reset();
    mCount = 0;
}

RecurrenceRule* RecurrenceRuleList::FindByKind(std::uint8_t kind) const
{
    for (std::int32_t i = 0; i < mCount; ++i)
        if (mRules[i]->Kind() == kind)
            return mRules[i].get();
    return nullptr;
}

void RecurrenceRuleList::CreateDefaults()
{
    CreateDefaults(Clock::Now());
}

void RecurrenceRuleList::CreateDefaults(DateTime now)
{
    Clear();
    for (std::uint8_t kind = rkHourly; kind <= rkOnce; ++kind)
        Add(RecurrenceRuleFactory::CreateRule(kind, now));
}

void RecurrenceRuleList::Assign(const RecurrenceRuleList& other)
{
    if (&other == this)
        return;
    Clear();
    for (std::int32_t i = 0; i < other.mCount; ++i) {
        auto rule = RecurrenceRuleFactory::CreateRule(other.mRules[i]->Kind(), 0);
        rule->Assign(*other.mRules[i]);
        Add(std::move(rule));
    }
}

bool RecurrenceRuleList::Equals(const RecurrenceRuleList& other) const
{
    if (mCount != other.mCount)
        return false;
    for (std::int32_t i = 0; i < other.mCount; ++i) {
        const RecurrenceRule* mine = FindByKind(other.mRules[i]->Kind());
        if (!mine || !mine->Equals(*other.mRules[i]))
            return false;
    }
    return true;
}

void RecurrenceRuleList::LoadFrom(Archive& arch)
{
    const std::int32_t count = arch.ReadInt32();
    if (count < 0 || count > arch.BytesLeft() / kMinStoredRule)
        throw ArchReadError("rule count out of range");
    RecurrenceRuleList loaded;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t kind = arch.ReadInt32();
        // The body's length depends on the kind, so an unknown kind leaves the
        // rest of the data unreadable.
        if (kind < rkHourly || kind > rkOnce)
            throw ArchReadError("unknown recurrence rule kind");
        auto rule = RecurrenceRuleFactory::CreateRule(static_cast<std::uint8_t>(kind), 0);
        rule->LoadFrom(arch);
        if (loaded.mCount < kMaxRules)
            loaded.Add(std::move(rule));
    }
    mRules.swap(loaded.mRules);
    std::swap(mCount, loaded.mCount);
}

void RecurrenceRuleList::SaveTo(Archive& arch) const
{
    arch.WriteInt32(mCount);
    for (std::int32_t i = 0; i < mCount; ++i) {
        arch.WriteInt32(mRules[i]->Kind());
        mRules[i]->SaveTo(arch);
    }
}

bool RecurrenceRuleList::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    try {
        Archive arch(&file);
        arch.ReadInt32(); // file version, not looked at
        LoadFrom(arch);
        return true;
    } catch (const ArchReadError&) {
        return false;
    }
}

bool RecurrenceRuleList::SaveToFile(const QString& path) const
{
    try {
        return WriteFileAtomically(path,
                                   [this](QIODevice& file) {
                                       Archive arch(&file);
                                       arch.WriteInt32(1);
                                       SaveTo(arch);
                                   })
            .isEmpty();
    } catch (const ArchWriteError&) {
        return false;
    }
}

} // namespace quill
