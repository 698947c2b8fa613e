#include "recurrence_rule_list.h"

#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/file_reading.h"
#include "model/recurrence_rule_kinds.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>

namespace quill {

namespace {
// Smallest stored rule body: a kind and the common fields.
constexpr qint64 kMinStoredRule = 4 + 8 + 4 + 4 + 8;
} // namespace

std::int32_t RecurrenceRuleList::Add(std::unique_ptr<RecurrenceRule> rule)
{
    Decode();
    TMAssert(mCount < kMaxRules, "TMRecurrenceRuleList", "a rule list holds at most six rules");
    mRules[mCount] = std::move(rule);
    return mCount++;
}

RecurrenceRule* RecurrenceRuleList::Item(std::int32_t index) const
{
    Decode();
    return index >= 0 && index < mCount ? mRules[index].get() : nullptr;
}

void RecurrenceRuleList::Clear()
{
    mStored.clear();
    for (auto& rule : mRules)
        rule.reset();
    mCount = 0;
}

RecurrenceRule* RecurrenceRuleList::FindByKind(std::uint8_t kind) const
{
    Decode();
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
    if (!other.mStored.isEmpty()) {
        mStored = other.mStored; // shared until one of them changes
        return;
    }
    for (std::int32_t i = 0; i < other.mCount; ++i) {
        auto rule = RecurrenceRuleFactory::CreateRule(other.mRules[i]->Kind(), 0);
        rule->Assign(*other.mRules[i]);
        Add(std::move(rule));
    }
}

bool RecurrenceRuleList::Equals(const RecurrenceRuleList& other) const
{
    if (!mStored.isEmpty() && mStored == other.mStored)
        return true;
    Decode();
    other.Decode();
    if (mCount != other.mCount)
        return false;
    for (std::int32_t i = 0; i < other.mCount; ++i) {
        const RecurrenceRule* mine = FindByKind(other.mRules[i]->Kind());
        if (!mine || !mine->Equals(*other.mRules[i]))
            return false;
    }
    return true;
}

namespace {

// Reads one rule's body into a rule on the stack: the same checks as a
// kept rule, without keeping it.
template <class Rule> void Check(Archive& arch)
{
    Rule rule(0);
    rule.LoadFrom(arch);
}

} // namespace

void RecurrenceRuleList::Read(Archive& arch, RecurrenceRuleList* into)
{
    const std::int32_t count = arch.ReadInt32();
    if (count < 0 || count > arch.BytesLeft() / kMinStoredRule)
        throw ArchReadError("rule count out of range");
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t kind = arch.ReadInt32();
        // The body's length depends on the kind, so an unknown kind leaves the
        // rest of the data unreadable.
        if (kind < rkHourly || kind > rkOnce)
            throw ArchReadError("unknown recurrence rule kind");
        if (into) {
            auto rule = RecurrenceRuleFactory::CreateRule(static_cast<std::uint8_t>(kind), 0);
            rule->LoadFrom(arch);
            if (into->mCount < kMaxRules)
                into->Add(std::move(rule));
            continue;
        }
        switch (kind) {
        case rkHourly:
            Check<RecurrenceRuleHourly>(arch);
            break;
        case rkDaily:
            Check<RecurrenceRuleDaily>(arch);
            break;
        case rkWeekly:
            Check<RecurrenceRuleWeekly>(arch);
            break;
        case rkMonthly:
            Check<RecurrenceRuleMonthly>(arch);
            break;
        case rkAnnually:
            Check<RecurrenceRuleAnnually>(arch);
            break;
        default:
            Check<RecurrenceRuleOnce>(arch);
            break;
        }
    }
}

namespace {

// Most tasks keep the six default rules made when they were created, with
// only start dates moved. Such a list is kept as the creation moment and the
// six start dates; any other stays in its stored bytes.
struct DefaultLayout
{
    QByteArray bytes;                                               // the defaults made at moment 0
    std::array<qsizetype, RecurrenceRuleList::kMaxRules> startAt{}; // of each rule's start date
    std::array<qsizetype, RecurrenceRuleList::kMaxRules> endAt{};   // of each rule's end date
};

const DefaultLayout& Defaults()
{
    static const DefaultLayout layout = [] {
        DefaultLayout made;
        QBuffer buffer(&made.bytes);
        buffer.open(QIODevice::WriteOnly);
        Archive arch(&buffer);
        arch.WriteInt32(RecurrenceRuleList::kMaxRules);
        for (std::uint8_t kind = rkHourly; kind <= rkOnce; ++kind) {
            // A rule's record: its kind, then start date, end kind,
            // occurrences and end date, then its own fields.
            made.startAt[kind] = buffer.pos() + 4;
            made.endAt[kind] = buffer.pos() + 4 + 8 + 4 + 4;
            arch.WriteInt32(kind);
            RecurrenceRuleFactory::CreateRule(kind, 0)->SaveTo(arch);
        }
        return made;
    }();
    return layout;
}

// The compact form: a count no stored list has, then the moment and the six
// start dates, each as stored.
constexpr std::int32_t kCompactMark = -1;
constexpr qsizetype kCompactSize = 4 + 8 + 8 * RecurrenceRuleList::kMaxRules;

QByteArray Compact(const char* stored, qsizetype size)
{
    const DefaultLayout& defaults = Defaults();
    if (size != defaults.bytes.size() || size > 1024)
        return QByteArray(stored, size);
    char candidate[1024];
    std::memcpy(candidate, defaults.bytes.constData(), std::size_t(size));
    const char* moment = stored + defaults.endAt[0];
    for (int i = 0; i < RecurrenceRuleList::kMaxRules; ++i) {
        std::memcpy(candidate + defaults.startAt[i], stored + defaults.startAt[i], 8);
        std::memcpy(candidate + defaults.endAt[i], moment, 8);
    }
    if (std::memcmp(candidate, stored, std::size_t(size)) != 0)
        return QByteArray(stored, size);
    QByteArray compact(kCompactSize, Qt::Uninitialized);
    char* out = compact.data();
    const std::int32_t mark = qToLittleEndian(kCompactMark);
    std::memcpy(out, &mark, 4);
    std::memcpy(out + 4, moment, 8);
    for (int i = 0; i < RecurrenceRuleList::kMaxRules; ++i)
        std::memcpy(out + 12 + 8 * i, stored + defaults.startAt[i], 8);
    return compact;
}

// Writes the stored bytes of a compact list into `out` (the size of the
// defaults); false for a list kept in its stored bytes.
bool ExpandInto(const QByteArray& kept, char* out)
{
    if (kept.size() != kCompactSize ||
        qFromLittleEndian<std::int32_t>(kept.constData()) != kCompactMark)
        return false;
    const DefaultLayout& defaults = Defaults();
    std::memcpy(out, defaults.bytes.constData(), std::size_t(defaults.bytes.size()));
    for (int i = 0; i < RecurrenceRuleList::kMaxRules; ++i) {
        std::memcpy(out + defaults.endAt[i], kept.constData() + 4, 8);
        std::memcpy(out + defaults.startAt[i], kept.constData() + 12 + 8 * i, 8);
    }
    return true;
}

// The stored bytes of a kept list, compact or not.
QByteArray Expand(const QByteArray& kept)
{
    QByteArray bytes(Defaults().bytes.size(), Qt::Uninitialized);
    return ExpandInto(kept, bytes.data()) ? bytes : kept;
}

} // namespace

void RecurrenceRuleList::LoadFrom(Archive& arch)
{
    if (const char* start = arch.MemoryCursor()) {
        // Checked, then kept as bytes until used.
        Read(arch, nullptr);
        Clear();
        mStored = Compact(start, arch.MemoryCursor() - start);
        return;
    }
    RecurrenceRuleList loaded;
    Read(arch, &loaded);
    mStored.clear();
    mRules.swap(loaded.mRules);
    std::swap(mCount, loaded.mCount);
}

void RecurrenceRuleList::DecodeStored() const
{
    QByteArray stored = Expand(mStored);
    mStored.clear();
    QBuffer buffer(&stored);
    buffer.open(QIODevice::ReadOnly);
    Archive arch(&buffer);
    RecurrenceRuleList decoded;
    Read(arch, &decoded); // checked when it was stored here: cannot throw
    mRules.swap(decoded.mRules);
    std::swap(mCount, decoded.mCount);
}

void RecurrenceRuleList::SaveTo(Archive& arch) const
{
    if (!mStored.isEmpty()) {
        SaveKept(arch, mStored);
        return;
    }
    arch.WriteInt32(mCount);
    for (std::int32_t i = 0; i < mCount; ++i) {
        arch.WriteInt32(mRules[i]->Kind());
        mRules[i]->SaveTo(arch);
    }
}

QByteArray RecurrenceRuleList::Kept() const
{
    if (!mStored.isEmpty())
        return mStored;
    QBuffer nowhere;
    Archive arch(&nowhere);
    arch.SetWriteToMemory(Defaults().bytes.size());
    SaveTo(arch);
    return arch.TakeWritten();
}

void RecurrenceRuleList::RestoreKept(const QByteArray& kept)
{
    Clear();
    mStored = kept;
}

void RecurrenceRuleList::SaveKept(Archive& arch, const QByteArray& kept)
{
    char expanded[1024];
    if (Defaults().bytes.size() <= qsizetype(sizeof expanded) && ExpandInto(kept, expanded))
        arch.WriteVerbatim(expanded, Defaults().bytes.size());
    else
        arch.WriteVerbatim(kept.constData(), kept.size());
}

std::optional<DateTime> RecurrenceRuleList::KeptDueDate(std::uint8_t kind) const
{
    if (kind > rkOnce || mStored.size() != kCompactSize ||
        qFromLittleEndian<std::int32_t>(mStored.constData()) != kCompactMark)
        return std::nullopt;
    const auto read = [this](qsizetype at) {
        const auto bits = qFromLittleEndian<std::int64_t>(mStored.constData() + at);
        DateTime value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    // A compact list holds default rules that differ only in their dates:
    // the one asked for is made on the spot instead of decoding all six.
    const DateTime start = read(12 + 8 * kind);
    const std::unique_ptr<RecurrenceRule> rule = RecurrenceRuleFactory::CreateRule(kind, 0);
    rule->SetStartDate(start);
    rule->SetEndDate(read(4));
    return rule->NextDate(start - DateUtil::kOneMinute);
}

bool RecurrenceRuleList::LoadFromFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    // The file is a few hundred bytes; a huge one, or one that is no file,
    // is not ours.
    QByteArray bytes;
    if (!ReadRegularFile(path, 1 << 20, bytes).isEmpty())
        return false;
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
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
