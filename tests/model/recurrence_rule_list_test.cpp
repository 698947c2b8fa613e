/*
 * Checks the list that holds up to six recurrence rules: its defaults, copying, stored bytes and
 * file handling. The tests build the expected bytes by hand with Common and DailyRule, or take
 * them from Save, and pass them through Load to compare what comes back. A loaded list may keep
 * its rules as bytes until they are looked at, so the order of calls matters: whatever concerns
 * the undecoded state has to be asked before a rule is fetched. Damaged input must raise a read
 * error, or make the file load return false, and leave the rules already in the list in place.
 */
#include "base/archive.h"
#include "base/errors.h"
#include "model/recurrence_rule_kinds.h"
#include "model/recurrence_rule_list.h"
#include "support/byte_writer.h"
#include "support/qt_print.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

// The common body of a stored rule.
ByteWriter& Common(ByteWriter& w, double start, std::int32_t endKind = 0,
                   std::int32_t occurrences = 10, double end = 0)
{
    // The order is start date, end kind, occurrences, end date. The kind goes in front of this
    // body and the fields of that kind follow it, so callers write those themselves.
    return w.f64(start).i32(endKind).i32(occurrences).f64(end);
}

ByteWriter& DailyRule(ByteWriter& w, double start, std::int32_t days)
{
    w.i32(rkDaily);
    return Common(w, start).i32(days);
}

// QBuffer needs a byte array it may modify, hence the local copy. It is gone when this returns, so
// the list may not go on reading from the buffer. If the load throws, left keeps the caller's
// value.
void Load(RecurrenceRuleList& list, const QByteArray& bytes, qint64* left = nullptr)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    Archive arch(&buffer);
    list.LoadFrom(arch);
    if (left)
        *left = arch.BytesLeft();
}

QByteArray Save(const RecurrenceRuleList& list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Archive arch(&buffer);
    list.SaveTo(arch);
    return buffer.data();
}

} // namespace

TEST(RecurrenceRuleList, DefaultsHoldOneRuleOfEachKindInOrder)
{
    RecurrenceRuleList list;
    list.CreateDefaults(Make(2024, 1, 1));
    // The kinds are numbered from 0, so in a default list a rule's position equals its kind. A
    // position or kind that is not there gives a null pointer, not an error.
    ASSERT_EQ(list.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.Item(i)->Kind(), i);
        EXPECT_EQ(list.FindByKind(static_cast<std::uint8_t>(i)), list.Item(i));
    }
    EXPECT_EQ(list.Item(6), nullptr);
    EXPECT_EQ(list.FindByKind(7), nullptr);
}

TEST(RecurrenceRuleList, SeventhRuleIsAProgrammingError)
{
    RecurrenceRuleList list;
    list.CreateDefaults(Make(2024, 1, 1));
    // A try block is used here instead of EXPECT_THROW because the unit named in the exception is
    // checked too. The rejected rule must not change the count.
    try {
        list.Add(RecurrenceRuleFactory::CreateRule(rkDaily, 0));
        FAIL() << "a seventh rule was added";
    } catch (const ProgrammingError& e) {
        EXPECT_EQ(e.Unit(), QStringLiteral("TMRecurrenceRuleList"));
    }
    EXPECT_EQ(list.Count(), 6);
}

TEST(RecurrenceRuleList, AssignCopiesWithoutSharing)
{
    RecurrenceRuleList a;
    a.CreateDefaults(Make(2024, 1, 1));
    static_cast<RecurrenceRuleMonthly*>(a.FindByKind(rkMonthly))->SetDayOfMonth(20);
    RecurrenceRuleList b;
    b.Assign(a);
    EXPECT_TRUE(b.Equals(a));
    // Different pointers show that the rules were cloned. The next lines change the copy from 10
    // occurrences to 3 and expect the source to stay at 10.
    EXPECT_NE(b.Item(0), a.Item(0));
    b.FindByKind(rkDaily)->SetOccurrences(3);
    EXPECT_FALSE(b.Equals(a));
    EXPECT_EQ(a.FindByKind(rkDaily)->Occurrences(), 10);

    RecurrenceRuleList shorter;
    // One rule against six: lists of different length are unequal.
    shorter.Add(RecurrenceRuleFactory::CreateRule(rkOnce, 0));
    EXPECT_FALSE(shorter.Equals(a));
}

TEST(RecurrenceRuleList, StoredFormMatchesTheTableAndRoundTrips)
{
    RecurrenceRuleList list;
    const DateTime start = Make(2024, 3, 4, 8, 0);
    auto weekly = std::make_unique<RecurrenceRuleWeekly>(start);
    weekly->SetWeekMode(RecurrenceRuleWeekly::WeeksOfMonthMode);
    weekly->SetInterval(2);
    // The sets here pick the first and the last member, January with December and Monday with
    // Sunday, so a stored set that is shifted or reversed by one place shows up in the bytes.
    weekly->SetMonths((1 << 1) | (1 << 12));
    weekly->SetWeekdays((1 << 1) | (1 << 7));
    weekly->SetWeeksOfMonth(1 << 5);
    weekly->SetEndKind(ekAfterOccurrences);
    weekly->SetOccurrences(7);
    list.Add(std::move(weekly));
    auto hourly = std::make_unique<RecurrenceRuleHourly>(start);
    hourly->SetMinutes(45);
    list.Add(std::move(hourly));

    ByteWriter expected;
    // The count of rules comes first, then each rule led by its kind.
    expected.i32(2).i32(rkWeekly);
    // The end date was not set, so it equals the start date given to the constructor. After the
    // common body come week mode 3 and interval 2.
    Common(expected, start, 1, 7, start).i32(3).i32(2);
    // Each set is stored as one byte per member, 12 months, 7 weekdays and 5 weeks, although in
    // memory it is a bit mask starting at bit 1.
    expected.raw(QByteArray::fromHex("010000000000000000000001")); // January .. December
    expected.raw(QByteArray::fromHex("01000000000001"));           // Monday .. Sunday
    expected.raw(QByteArray::fromHex("0000000001"));               // 1st .. Last
    expected.i32(rkHourly);
    // The hours were left alone, so their default of 1 is stored next to the 45 minutes.
    Common(expected, start, 0, 10, start).i32(1).i32(45);
    EXPECT_EQ(Save(list).toHex(), expected.bytes().toHex());

    RecurrenceRuleList loaded;
    Load(loaded, expected.bytes());
    EXPECT_TRUE(loaded.Equals(list));
}

// Rules read from memory are kept undecoded (the defaults with moved start
// dates in a compact form) and must come back exactly, before and after
// anything looks at them, and outlive the bytes they were read from.
TEST(RecurrenceRuleList, RulesKeptUndecodedAreWrittenBackExactly)
{
    const DateTime created = Make(2025, 6, 1, 9, 30);
    const struct
    {
        const char* what;
        // Also tells whether the undecoded list can name a due date for the rkOnce rule, which is
        // checked below.
        bool compact; // only the dates differ from the defaults
        std::function<void(RecurrenceRuleList&)> change;
    } cases[] = {
        {"the defaults", true, [](RecurrenceRuleList&) {}},
        {"start dates moved", true,
         [](RecurrenceRuleList& l) {
             l.FindByKind(rkOnce)->SetStartDate(Make(2025, 7, 4, 12, 0));
             l.FindByKind(rkWeekly)->SetStartDate(Make(2025, 6, 2));
         }},
        {"every start date moved to an odd moment", true,
         [](RecurrenceRuleList& l) {
             // Kinds 0 to 5 give 28 February down to 23 February 2027, so a date restored to the
             // wrong rule would be noticed.
             for (std::uint8_t kind = rkHourly; kind <= rkOnce; ++kind)
                 l.FindByKind(kind)->SetStartDate(Make(2027, 2, 28 - kind, 23, 59));
         }},
        {"an interval changed", false,
         [](RecurrenceRuleList& l) {
             static_cast<RecurrenceRuleWeekly*>(l.FindByKind(rkWeekly))->SetInterval(3);
         }},
        {"an end date changed", false,
         [](RecurrenceRuleList& l) { l.FindByKind(rkDaily)->SetEndDate(Make(2026, 1, 1)); }},
        {"an end kind changed", false,
         [](RecurrenceRuleList& l) { l.FindByKind(rkOnce)->SetEndKind(ekAfterOccurrences); }},
    };
    for (const auto& c : cases) {
        RecurrenceRuleList original;
        original.CreateDefaults(created);
        c.change(original);
        const QByteArray bytes = Save(original);

        RecurrenceRuleList kept;
        Load(kept, bytes);
        // This has to come before anything that fetches a rule, or it would test the decoded path
        // instead.
        EXPECT_EQ(Save(kept).toHex(), bytes.toHex()) << c.what << ": undecoded";
        // The image and the due dates are taken now, while the rules are undecoded, and compared
        // later with what the decoded rules say.
        const QByteArray image = kept.Kept();
        std::optional<DateTime> due[RecurrenceRuleList::kMaxRules];
        for (std::uint8_t kind = rkHourly; kind <= rkOnce; ++kind)
            due[kind] = kept.KeptDueDate(kind);
        EXPECT_EQ(due[rkOnce].has_value(), c.compact) << c.what;
        RecurrenceRuleList copy;
        copy.Assign(kept);
        EXPECT_TRUE(copy.Equals(original)) << c.what;
        // From here on the rules are fetched, which decodes the list.
        ASSERT_EQ(kept.Count(), 6) << c.what;
        for (std::uint8_t kind = rkHourly; kind <= rkOnce; ++kind)
            EXPECT_TRUE(kept.FindByKind(kind)->Equals(*original.FindByKind(kind)))
                << c.what << ": kind " << int(kind);
        EXPECT_EQ(Save(kept).toHex(), bytes.toHex()) << c.what << ": decoded";
        // Due dates told from the kept bytes are those of the decoded rules.
        for (std::uint8_t kind = rkHourly; kind <= rkOnce; ++kind)
            if (due[kind]) {
                const RecurrenceRule* rule = kept.FindByKind(kind);
                // Asking from one minute before the start lets the start itself be the answer; a
                // moment less than a minute before would already count as equal to it.
                EXPECT_EQ(*due[kind], rule->NextDate(rule->StartDate() - DateUtil::kOneMinute))
                    << c.what << ": kind " << int(kind);
            }
        EXPECT_FALSE(kept.KeptDueDate(rkOnce)) << c.what << ": decoded lists are asked directly";
        // The kept bytes are out of date once a rule changes, so saving must now go by the rules.
        // The copy was assigned earlier and still writes the old bytes.
        kept.FindByKind(rkDaily)->SetStartDate(Make(2030, 1, 1));
        EXPECT_NE(Save(kept), bytes) << c.what << ": a change after decoding is written";
        EXPECT_EQ(Save(copy).toHex(), bytes.toHex()) << c.what << ": the copy is its own";
        // What was kept before the change is written as the list was then.
        auto saveKept = [](const QByteArray& k) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            Archive arch(&buffer);
            RecurrenceRuleList::SaveKept(arch, k);
            return buffer.data();
        };
        // The image was taken before the change and must not follow it, while a fresh call to Kept
        // gives the changed list.
        EXPECT_EQ(saveKept(image).toHex(), bytes.toHex()) << c.what << ": kept before";
        EXPECT_EQ(saveKept(kept.Kept()), Save(kept)) << c.what << ": kept after";
    }
}

TEST(RecurrenceRuleList, EightStoredRulesLoadAsSixAndTheDataIsReadToItsEnd)
{
    ByteWriter w;
    w.i32(8);
    for (int i = 0; i < 8; ++i)
        DailyRule(w, Make(2024, 1, 1 + i), i + 1);
    w.i32(0x5EC0DE); // whatever follows the list must still be readable
    RecurrenceRuleList list;
    qint64 left = -1;
    Load(list, w.bytes(), &left);
    ASSERT_EQ(list.Count(), 6);
    // The rules were stored with 1 to 8 days, so 6 at index 5 shows that the first six are kept
    // and the last two dropped.
    EXPECT_EQ(static_cast<RecurrenceRuleDaily*>(list.Item(5))->Days(), 6);
    // The four bytes left are the number written after the list. The dropped rules had to be read
    // too, or more would remain.
    EXPECT_EQ(left, 4);
}

TEST(RecurrenceRuleList, DamagedStreamsAreReadErrorsAndLeaveTheListAlone)
{
    ByteWriter truncated;
    truncated.i32(2);
    DailyRule(truncated, Make(2024, 1, 1), 1);
    // The second rule stops after its start date, with the first one complete. The first must not
    // reach the list either.
    truncated.i32(rkDaily).f64(1.0);

    ByteWriter unknownKind;
    unknownKind.i32(1).i32(9);
    Common(unknownKind, 1.0).i32(1);

    ByteWriter negativeKind;
    negativeKind.i32(1).i32(-1);
    Common(negativeKind, 1.0).i32(1);

    ByteWriter hugeCount;
    // The count promises over two billion rules and one follows, so the load has to fail on the
    // missing data.
    hugeCount.i32(0x7FFFFFFF);
    DailyRule(hugeCount, 1.0, 1);

    struct Case
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated rule", truncated.bytes()},
        {"unknown kind", unknownKind.bytes()},
        {"negative kind", negativeKind.bytes()},
        {"huge count", hugeCount.bytes()},
        {"negative count", ByteWriter().i32(-3).bytes()},
        {"count cut short", QByteArray::fromHex("0100")},
    };
    for (const auto& c : cases) {
        RecurrenceRuleList list;
        list.CreateDefaults(Make(2024, 1, 1));
        EXPECT_THROW(Load(list, c.bytes), ArchReadError) << c.what;
        // The six defaults from before the failed load must still be there.
        EXPECT_EQ(list.Count(), 6) << c.what;
    }
}

TEST(RecurrenceRuleList, DefaultsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Recurrence.dsk"));

    RecurrenceRuleList list;
    list.CreateDefaults(Make(2024, 1, 1));
    RecurrenceRuleList before;
    before.Assign(list);
    // A missing file counts as success, so a first start simply goes on with the defaults it has.
    EXPECT_TRUE(list.LoadFromFile(path)); // missing: nothing changes
    EXPECT_TRUE(list.Equals(before));

    static_cast<RecurrenceRuleDaily*>(list.FindByKind(rkDaily))->SetDays(5);
    ASSERT_TRUE(list.SaveToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file starts with the number 1, ahead of the stored list.
    EXPECT_EQ(file.read(4), ByteWriter().i32(1).bytes());
    file.close();

    RecurrenceRuleList loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_TRUE(loaded.Equals(list));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file now ends after two numbers. The file load reports this by returning false, unlike
    // LoadFrom, which throws.
    file.write(ByteWriter().i32(1).i32(3).bytes());
    file.close();
    EXPECT_FALSE(loaded.LoadFromFile(path));
    EXPECT_TRUE(loaded.Equals(list));
}

} // namespace quill
