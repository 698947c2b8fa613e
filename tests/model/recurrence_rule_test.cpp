/*
 * Checks each kind of recurrence rule against dates worked out by hand: the next date after a
 * moment, the end of a series, alignment of the start, copying and the text description. Most
 * tests build a rule with MakeRule, change a few fields and hand a table of moments to ExpectNext,
 * which compares the dates as text. NextAfter gives the plain next step, while NextDate also
 * respects the end of the series. Several tests reuse one rule and change it between checks, so
 * the order of their steps matters. The later ones feed in zero steps, empty sets and dates at the
 * edge of the calendar, where a rule has to give an answer and not loop.
 */
#include "base/text_format.h"
#include "model/recurrence_rule_kinds.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

// Zero is the answer of a rule that has no further date, so it is printed as a word and not as a
// calendar date.
QString Text(DateTime t)
{
    return t == 0 ? QStringLiteral("zero") : TextFormat::GeneralDateTime(t);
}

// Returns the concrete type so that a test can call the setters of that kind without a cast. The
// end date also begins as the start date, and the series has no end until a test sets one.
template <typename Rule> std::unique_ptr<Rule> MakeRule(DateTime start)
{
    auto rule = std::make_unique<Rule>(start);
    rule->SetStartDate(start);
    return rule;
}

struct NextCase
{
    const char* what;
    DateTime x;
    DateTime expected;
};

// Goes through NextDate, so the end settings of the rule take part. With no end set, the result is
// that of NextAfter.
void ExpectNext(const RecurrenceRule& rule, std::initializer_list<NextCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(Text(rule.NextDate(c.x)), Text(c.expected)) << c.what;
}

} // namespace

TEST(RecurrenceRule, DefaultsOfEveryKind)
{
    const DateTime now = Make(2024, 5, 6, 9, 15);
    for (std::uint8_t kind = rkHourly; kind <= rkOnce; ++kind) {
        auto rule = RecurrenceRuleFactory::CreateRule(kind, now);
        EXPECT_EQ(rule->Kind(), kind);
        EXPECT_EQ(rule->StartDate(), now);
        EXPECT_EQ(rule->EndDate(), now);
        EXPECT_EQ(rule->EndKind(), ekNoEnd);
        EXPECT_EQ(rule->Occurrences(), 10);
        EXPECT_FALSE(rule->HasEnd());
    }
    auto weekly = RecurrenceRuleWeekly(now);
    // The sets are bit masks that begin at bit 1. 8190 is bits 1 to 12 for the months, 254 is bits
    // 1 to 7 for Monday to Sunday, and 62 is bits 1 to 5 for the weeks, the last of them meaning
    // "Last". By default each set is full.
    EXPECT_EQ(weekly.Months(), 8190);
    EXPECT_EQ(weekly.Weekdays(), 254);
    EXPECT_EQ(weekly.WeeksOfMonth(), 62);
    EXPECT_EQ(weekly.Interval(), 1);
    EXPECT_EQ(weekly.WeekMode(), 0);
    EXPECT_EQ(RecurrenceRuleMonthly(now).DayOfMonth(), 1);
    EXPECT_EQ(RecurrenceRuleMonthly(now).Months(), 8190);
    EXPECT_EQ(RecurrenceRuleHourly(now).Hours(), 1);
    EXPECT_EQ(RecurrenceRuleHourly(now).Minutes(), 0);
    EXPECT_EQ(RecurrenceRuleDaily(now).Days(), 1);
    EXPECT_EQ(RecurrenceRuleAnnually(now).Years(), 1);
    // Only the low seven bits of the kind count.
    EXPECT_EQ(RecurrenceRuleFactory::CreateRule(0x82, now)->Kind(), rkWeekly);
}

TEST(RecurrenceRule, DailyComparesByWholeMinutes)
{
    // A date counts as later only when it is at least a full minute ahead. From 9:59:00 the 10:00
    // start is still to come, but from 9:59:01 it is 59 seconds away, counts as equal and is
    // passed over for the next day.
    auto rule = MakeRule<RecurrenceRuleDaily>(Make(2024, 1, 1, 10, 0));
    ExpectNext(*rule,
               {
                   {"30 s after the start is minute-equal", Make(2024, 1, 1, 10, 0, 30),
                    Make(2024, 1, 2, 10, 0)},
                   {"before the start", Make(2024, 1, 1, 9, 58), Make(2024, 1, 1, 10, 0)},
                   {"59 s before the start", Make(2024, 1, 1, 9, 59, 1), Make(2024, 1, 2, 10, 0)},
                   {"a minute before the start", Make(2024, 1, 1, 9, 59), Make(2024, 1, 1, 10, 0)},
                   {"years later", Make(2034, 6, 1, 12, 0), Make(2034, 6, 2, 10, 0)},
               });
    // Steps are counted from the start, giving 1, 4 and 7 January, so the moment asked about does
    // not shift the series.
    rule->SetDays(3);
    ExpectNext(*rule, {{"every third day", Make(2024, 1, 5, 0, 0), Make(2024, 1, 7, 10, 0)}});
}

TEST(RecurrenceRule, HourlyStepsInClosedForm)
{
    auto rule = MakeRule<RecurrenceRuleHourly>(Make(2014, 3, 1, 8, 0));
    // With a step of one minute, 8:01 is only 30 seconds after 8:00:30 and counts as equal, so the
    // answer is 8:02. Asked at 8:00 sharp, it is 8:01.
    rule->SetHours(0);
    rule->SetMinutes(1);
    // A one-minute step that started ten years ago answers at once.
    ExpectNext(*rule, {{"one-minute step, minute-equal skipped", Make(2024, 3, 1, 8, 0, 30),
                        Make(2024, 3, 1, 8, 2)},
                       {"one-minute step", Make(2024, 3, 1, 8, 0), Make(2024, 3, 1, 8, 1)}});
    // Hours and minutes add up to one step of 90 minutes, so the series runs 8:00, 9:30, 11:00. An
    // occurrence is not its own successor.
    rule->SetHours(1);
    rule->SetMinutes(30);
    ExpectNext(*rule, {
                          {"between occurrences", Make(2014, 3, 1, 9, 0), Make(2014, 3, 1, 9, 30)},
                          {"on an occurrence", Make(2014, 3, 1, 9, 30), Make(2014, 3, 1, 11, 0)},
                      });
}

TEST(RecurrenceRule, WeeklyIntervalAcrossAYearEnd)
{
    // Monday of ISO week 50 of 2023, a year of 52 weeks.
    auto rule = MakeRule<RecurrenceRuleWeekly>(Make(2023, 12, 11, 9, 0));
    rule->SetWeekdays(1 << 1);
    // The interval is tested on the difference of ISO week numbers. 1 January is week 1 and 1 - 50
    // = -49 does not divide by 3; 8 January is week 2 and -48 does, although four weeks have
    // passed. From there 29 January, week 5, follows at the usual distance.
    rule->SetInterval(3);
    ExpectNext(*rule,
               {
                   {"week 2 of the next year", Make(2023, 12, 11, 9, 0), Make(2024, 1, 8, 9, 0)},
                   {"the start itself", Make(2023, 12, 11, 8, 0), Make(2023, 12, 11, 9, 0)},
                   {"then every third week", Make(2024, 1, 8, 9, 0), Make(2024, 1, 29, 9, 0)},
               });
}

TEST(RecurrenceRule, WeeklyEvenAndOddWeeks)
{
    auto rule = MakeRule<RecurrenceRuleWeekly>(Make(2024, 1, 1, 9, 0)); // week 1
    rule->SetWeekdays(1 << 3);                                          // Wednesday
    // Even and odd go by the ISO week number and not by the distance from the start. Wednesday 3
    // January is in week 1 and Wednesday 10 January in week 2.
    rule->SetWeekMode(RecurrenceRuleWeekly::EvenWeeks);
    ExpectNext(*rule, {{"even week", Make(2024, 1, 1, 10, 0), Make(2024, 1, 10, 9, 0)}});
    rule->SetWeekMode(RecurrenceRuleWeekly::OddWeeks);
    ExpectNext(*rule, {{"odd week", Make(2024, 1, 1, 10, 0), Make(2024, 1, 3, 9, 0)}});
}

TEST(RecurrenceRule, WeeklyWeekOfMonth)
{
    // January 2023 has 31 days and begins on a Sunday.
    auto last = MakeRule<RecurrenceRuleWeekly>(Make(2023, 1, 1, 8, 0));
    last->SetWeekMode(RecurrenceRuleWeekly::WeeksOfMonthMode);
    last->SetWeekdays(1 << 1);
    // Rows are the Monday-to-Sunday lines of a month calendar. In January 2023 row 1 holds just
    // Sunday the 1st, row 5 is 23 to 29 and row 6 is 30 and 31. Bit 5 accepts row 5 as well as the
    // final row, so both Mondays match.
    last->SetWeeksOfMonth(1 << 5);
    ExpectNext(*last,
               {
                   {"Last matches row 5", Make(2023, 1, 1, 9, 0), Make(2023, 1, 23, 8, 0)},
                   {"and the final row 6", Make(2023, 1, 23, 9, 0), Make(2023, 1, 30, 8, 0)},
                   {"then row 5 of February", Make(2023, 1, 30, 9, 0), Make(2023, 2, 27, 8, 0)},
               });

    // April 2023 begins on a Saturday.
    auto first = MakeRule<RecurrenceRuleWeekly>(Make(2023, 4, 1, 8, 0));
    first->SetWeekMode(RecurrenceRuleWeekly::WeeksOfMonthMode);
    first->SetWeekdays(1 << 5);
    // Row 1 of April 2023 is only Saturday and Sunday. When the 1st week is chosen alone, the
    // first Friday of the month is taken even though it stands in row 2.
    first->SetWeeksOfMonth(1 << 1);
    ExpectNext(*first,
               {{"1st alone takes Friday the 7th", Make(2023, 4, 1, 9, 0), Make(2023, 4, 7, 8, 0)},
                {"not the 14th", Make(2023, 4, 7, 9, 0), Make(2023, 5, 5, 8, 0)}});
    // With a second week chosen, the rows count strictly. Row 1 has no Friday, so the first match
    // is in row 3, the 10th to the 16th, on Friday the 14th.
    first->SetWeeksOfMonth((1 << 1) | (1 << 3));
    ExpectNext(*first, {{"1st with 3rd: row 1 has no Friday", Make(2023, 4, 1, 9, 0),
                         Make(2023, 4, 14, 8, 0)}});

    first->SetWeeksOfMonth(1 << 1);
    // The month set narrows the search further: April and May are passed over, and 2 June is the
    // first Friday of June.
    first->SetMonths(1 << 6);
    ExpectNext(*first, {{"only June", Make(2023, 4, 1, 9, 0), Make(2023, 6, 2, 8, 0)}});
}

TEST(RecurrenceRule, WeeklyEmptySetsGiveTheStart)
{
    const DateTime start = Make(2024, 1, 1, 9, 0);
    auto rule = MakeRule<RecurrenceRuleWeekly>(start);
    // With no weekday to match, a search could never succeed. The start is returned instead, even
    // though it lies before the moment asked about.
    rule->SetWeekdays(0);
    EXPECT_EQ(rule->NextAfter(Make(2025, 1, 1)), start);
    rule->SetWeekdays(254);
    rule->SetWeekMode(RecurrenceRuleWeekly::WeeksOfMonthMode);
    // An empty month set gets the same answer in the mode that uses it. The weekdays are filled
    // again first, so that the months alone are the cause.
    rule->SetMonths(0);
    EXPECT_EQ(rule->NextAfter(Make(2025, 1, 1)), start);
    // Without a matching day there is nothing to align to, and the start stays where it is.
    rule->AlignStart();
    EXPECT_EQ(rule->StartDate(), start);
}

TEST(RecurrenceRule, WeeklyAlignStart)
{
    auto rule = MakeRule<RecurrenceRuleWeekly>(Make(2024, 1, 3, 7, 30)); // a Wednesday
    rule->SetWeekdays((1 << 1) | (1 << 5));                              // Monday, Friday
    rule->SetInterval(5); // the interval plays no part
    // Alignment moves the start forward to the first day that fits and keeps the time of day: from
    // Wednesday the 3rd to Friday the 5th, as Monday the 1st is already past.
    rule->AlignStart();
    EXPECT_EQ(Text(rule->StartDate()), Text(Make(2024, 1, 5, 7, 30)));
    rule->SetWeekMode(RecurrenceRuleWeekly::WeeksOfMonthMode);
    rule->SetWeeksOfMonth(1 << 5);
    // Works on from the start as aligned above, 5 January. January 2024 begins on a Monday, so row
    // 5 is 29 to 31 and Monday the 29th is the first day that fits.
    rule->AlignStart();
    EXPECT_EQ(Text(rule->StartDate()), Text(Make(2024, 1, 29, 7, 30))); // row 5 is the last
}

TEST(RecurrenceRule, MonthlyDaysAndMonths)
{
    auto rule = MakeRule<RecurrenceRuleMonthly>(Make(2023, 1, 31, 10, 0));
    // A day beyond the end of a month is cut to the last day of that month for that month alone.
    // After 28 February the series returns to 31 March and is not stuck on the 28th.
    rule->SetDayOfMonth(31);
    ExpectNext(*rule,
               {
                   {"31 in February", Make(2023, 1, 31, 11, 0), Make(2023, 2, 28, 10, 0)},
                   {"31 in a leap February", Make(2024, 1, 31, 11, 0), Make(2024, 2, 29, 10, 0)},
                   {"31 in March", Make(2023, 2, 28, 11, 0), Make(2023, 3, 31, 10, 0)},
                   {"31 in April", Make(2023, 3, 31, 11, 0), Make(2023, 4, 30, 10, 0)},
               });
    rule->SetDayOfMonth(15);
    ExpectNext(*rule, {{"after the 15th", Make(2023, 3, 20, 9, 0), Make(2023, 4, 15, 10, 0)},
                       {"before the 15th", Make(2023, 3, 10, 9, 0), Make(2023, 3, 15, 10, 0)}});
    // Months outside the set are skipped: from 20 March the next is November, and from 20 November
    // it is February of the next year.
    rule->SetMonths((1 << 2) | (1 << 11));
    ExpectNext(*rule, {{"only February and November", Make(2023, 3, 20), Make(2023, 11, 15, 10, 0)},
                       {"across the year", Make(2023, 11, 20), Make(2024, 2, 15, 10, 0)}});
    // No month can match, so the answer is zero. The weekly rule differs here and returns its
    // start.
    rule->SetMonths(0);
    EXPECT_EQ(rule->NextAfter(Make(2023, 3, 20)), 0.0);
}

TEST(RecurrenceRule, AnnuallySkipsTheCurrentYear)
{
    // Once the start has passed, the year of the moment asked about is not used, even if its
    // anniversary is still ahead. From January 2021 the answer is therefore June 2022, not June
    // 2021.
    auto rule = MakeRule<RecurrenceRuleAnnually>(Make(2020, 6, 15, 12, 0));
    ExpectNext(*rule, {
                          {"anniversary still ahead", Make(2021, 1, 10), Make(2022, 6, 15, 12, 0)},
                          {"before the start", Make(2020, 1, 1), Make(2020, 6, 15, 12, 0)},
                      });
    // Steps of three years from 2020 give 2023 and 2026, so from January 2024 the next is 2026.
    rule->SetYears(3);
    ExpectNext(*rule, {{"every third year", Make(2024, 1, 1), Make(2026, 6, 15, 12, 0)}});

    // The day is worked out from the original start each time. It becomes 28 February in 2021 and
    // is the 29th again in 2024.
    auto leap = MakeRule<RecurrenceRuleAnnually>(Make(2020, 2, 29, 8, 0));
    ExpectNext(*leap, {{"29 February in a common year", Make(2020, 3, 1), Make(2021, 2, 28, 8, 0)},
                       {"29 February in a leap year", Make(2023, 3, 1), Make(2024, 2, 29, 8, 0)}});
}

TEST(RecurrenceRule, OnceIsAlwaysTheStart)
{
    const DateTime start = Make(2024, 5, 6, 10, 0);
    auto rule = MakeRule<RecurrenceRuleOnce>(start);
    // The start is returned even for moments after it, so a caller cannot tell from this result
    // alone that the date is past.
    for (DateTime x : {0.0, Make(2000, 1, 1), start, Make(2030, 1, 1)})
        EXPECT_EQ(rule->NextDate(x), start);
}

TEST(RecurrenceRule, EndAfterOccurrencesAndByDate)
{
    auto daily = MakeRule<RecurrenceRuleDaily>(Make(2024, 1, 1, 10, 0));
    daily->SetEndKind(ekAfterOccurrences);
    // The start counts as the first occurrence, so three daily ones are 1, 2 and 3 January.
    daily->SetOccurrences(3);
    EXPECT_EQ(Text(daily->SeriesEnd()), Text(Make(2024, 1, 3, 10, 0)));
    // Past the end, NextDate does not return zero but stays on the last occurrence, so a result
    // may be equal to or earlier than the moment asked about.
    ExpectNext(*daily, {
                           {"inside the series", Make(2024, 1, 1, 10, 0), Make(2024, 1, 2, 10, 0)},
                           {"past the end stays on the last", Make(2024, 1, 3, 10, 0),
                            Make(2024, 1, 3, 10, 0)},
                           {"long after the end", Make(2025, 1, 1), Make(2024, 1, 3, 10, 0)},
                       });
    for (int occurrences : {0, -5}) {
        daily->SetOccurrences(occurrences); // behaves as 1
        EXPECT_EQ(Text(daily->SeriesEnd()), Text(Make(2024, 1, 1, 10, 0)));
    }

    auto weekly = MakeRule<RecurrenceRuleWeekly>(Make(2024, 1, 1, 9, 0)); // a Monday
    weekly->SetWeekdays(1 << 1);
    weekly->SetEndKind(ekAfterOccurrences);
    // The four Mondays are 1, 8, 15 and 22 January.
    weekly->SetOccurrences(4);
    EXPECT_EQ(Text(weekly->SeriesEnd()), Text(Make(2024, 1, 22, 9, 0)));
    weekly->SetEndKind(ekByDate);
    // The end date includes its own day because its time is 23:59. From 8 January the next Monday
    // would be the 15th, past the end, so the 8th stays the answer.
    weekly->SetEndDate(Make(2024, 1, 8, 23, 59));
    ExpectNext(*weekly, {{"second Monday", Make(2024, 1, 1, 9, 0), Make(2024, 1, 8, 9, 0)},
                         {"past the end date", Make(2024, 1, 8, 9, 0), Make(2024, 1, 8, 9, 0)}});
    // The end lies before the start, yet the answer is the first step after the start, 8 January,
    // and neither the start nor zero.
    weekly->SetEndDate(Make(2023, 12, 1));
    ExpectNext(*weekly, {{"end before the first step gives that step", Make(2024, 1, 1, 9, 0),
                          Make(2024, 1, 8, 9, 0)}});

    auto monthly = MakeRule<RecurrenceRuleMonthly>(Make(2024, 1, 15, 10, 0));
    monthly->SetDayOfMonth(15);
    monthly->SetEndKind(ekAfterOccurrences);
    // Thirteen monthly occurrences with the start as the first span twelve steps, exactly one
    // year.
    monthly->SetOccurrences(13);
    EXPECT_EQ(Text(monthly->SeriesEnd()), Text(Make(2025, 1, 15, 10, 0)));
    auto annual = MakeRule<RecurrenceRuleAnnually>(Make(2024, 2, 29, 10, 0));
    annual->SetEndKind(ekAfterOccurrences);
    // The occurrences fall in 2024, 2025 and 2026. The last is in a common year and so lands on
    // the 28th.
    annual->SetOccurrences(3);
    EXPECT_EQ(Text(annual->SeriesEnd()), Text(Make(2026, 2, 28, 10, 0)));
}

TEST(RecurrenceRule, NeverOccurs)
{
    const DateTime start = Make(2024, 1, 10, 10, 0);
    struct Case
    {
        std::uint8_t endKind;
        DateTime endDate;
        bool never;
    } cases[] = {
        {ekByDate, Make(2024, 1, 9, 10, 0), true},
        {ekByDate, Make(2024, 1, 10, 9, 59, 30), false}, // minute-equal is not earlier
        {ekByDate, Make(2024, 1, 11), false},
        {ekNoEnd, Make(2024, 1, 9), false},
        {ekAfterOccurrences, Make(2024, 1, 9), false},
    };
    for (const auto& c : cases) {
        auto rule = MakeRule<RecurrenceRuleDaily>(start);
        rule->SetEndKind(c.endKind);
        rule->SetEndDate(c.endDate);
        EXPECT_EQ(rule->NeverOccurs(), c.never)
            << int(c.endKind) << ' ' << Text(c.endDate).toStdString();
    }
    // A weekly rule whose first occurrence comes after the end date.
    auto weekly = MakeRule<RecurrenceRuleWeekly>(start); // a Wednesday
    // The start is a Wednesday but only Fridays count, so the first occurrence is 12 January,
    // after the end on the 11th. Comparing the start with the end would miss this.
    weekly->SetWeekdays(1 << 5);
    weekly->SetEndKind(ekByDate);
    weekly->SetEndDate(Make(2024, 1, 11, 23, 59));
    EXPECT_TRUE(weekly->NeverOccurs());
}

TEST(RecurrenceRule, ZeroStepsNeverLoop)
{
    const DateTime start = Make(2024, 1, 1, 10, 0);
    auto hourly = MakeRule<RecurrenceRuleHourly>(start);
    // Hours and minutes must both be 0 to give a step of no length.
    hourly->SetHours(0);
    hourly->SetMinutes(0);
    auto daily = MakeRule<RecurrenceRuleDaily>(start);
    daily->SetDays(0);
    auto weekly = MakeRule<RecurrenceRuleWeekly>(start);
    // The interval serves as a divisor of week numbers, so 0 must be handled before any division.
    weekly->SetInterval(0);
    auto annual = MakeRule<RecurrenceRuleAnnually>(start);
    annual->SetYears(0);
    auto negative = MakeRule<RecurrenceRuleDaily>(start);
    negative->SetDays(-2);
    for (RecurrenceRule* rule : std::initializer_list<RecurrenceRule*>{
             hourly.get(), daily.get(), weekly.get(), annual.get(), negative.get()}) {
        // A step that does not move forward makes the rule answer with its start, even for a
        // moment years later.
        EXPECT_EQ(rule->NextAfter(Make(2030, 1, 1)), start) << int(rule->Kind());
        rule->SetEndKind(ekAfterOccurrences);
        // A high count and then a late end date exercise the two walks to the end of a series,
        // which could otherwise repeat the same date over and over.
        rule->SetOccurrences(1000);
        EXPECT_EQ(rule->NextDate(Make(2030, 1, 1)), start) << int(rule->Kind());
        rule->SetEndKind(ekByDate);
        rule->SetEndDate(Make(2031, 1, 1));
        EXPECT_EQ(rule->NextDate(Make(2030, 1, 1)), start) << int(rule->Kind());
    }
}

TEST(RecurrenceRule, WalksStopAtTheEndOfTheCalendar)
{
    // Rules as a damaged file might hold them: they must answer, not hang.
    const DateTime yearOne = Make(1, 1, 1, 10, 0);
    std::vector<std::unique_ptr<RecurrenceRule>> rules;
    for (std::uint8_t kind = rkHourly; kind <= rkAnnually; ++kind) {
        auto rule = RecurrenceRuleFactory::CreateRule(kind, yearOne);
        rule->SetEndKind(ekAfterOccurrences);
        // Even at hourly steps, two billion occurrences take over 200,000 years, far past year
        // 9999. The walk has to stop at the end of the calendar and not count them out.
        rule->SetOccurrences(2000000000);
        rules.push_back(std::move(rule));
    }
    for (const auto& rule : rules) {
        // Zero here means that the series end has no date in the calendar.
        EXPECT_EQ(rule->SeriesEnd(), 0.0) << int(rule->Kind());
        rule->NextDate(Make(2024, 1, 1)); // answers at all
        rule->SetEndKind(ekByDate);
        rule->SetEndDate(Make(9999, 12, 31, 23, 0));
        // The moment lies half an hour after the end date and half an hour before the calendar
        // runs out. Both zero and a real date are accepted, but not a date outside the calendar.
        const DateTime next = rule->NextDate(Make(9999, 12, 31, 23, 30));
        EXPECT_TRUE(next == 0 || DateUtil::IsCalendarDate(next)) << int(rule->Kind());
    }
    auto daily = MakeRule<RecurrenceRuleDaily>(Make(9999, 12, 31, 10, 0));
    // The next step of each of these rules would fall in year 10000, so the answer is zero.
    EXPECT_EQ(daily->NextAfter(Make(9999, 12, 31, 11, 0)), 0.0);
    auto annual = MakeRule<RecurrenceRuleAnnually>(Make(9999, 6, 1, 10, 0));
    EXPECT_EQ(annual->NextAfter(Make(9999, 7, 1)), 0.0);
    auto monthly = MakeRule<RecurrenceRuleMonthly>(Make(9999, 12, 1, 10, 0));
    EXPECT_EQ(monthly->NextAfter(Make(9999, 12, 2)), 0.0);
}

TEST(RecurrenceRule, AssignAndEquals)
{
    RecurrenceRuleWeekly a(Make(2024, 1, 1));
    a.SetWeekdays(1 << 2);
    a.SetInterval(2);
    a.SetEndKind(ekByDate);
    a.SetEndDate(Make(2024, 6, 1));
    RecurrenceRuleWeekly b(Make(2020, 1, 1));
    EXPECT_FALSE(b.Equals(a));
    b.Assign(a);
    EXPECT_TRUE(b.Equals(a));
    // The value 2 is bit 1, January alone. The months take part in the comparison although the
    // week mode is still 0.
    b.SetMonths(2);
    EXPECT_FALSE(b.Equals(a));

    // Across kinds only the common fields are copied, never the kind.
    RecurrenceRuleDaily daily(Make(2020, 1, 1));
    daily.SetDays(4);
    // The source is a weekly rule with an interval and weekdays that a daily rule has no place
    // for. The daily rule keeps its own step of 4 days.
    daily.Assign(a);
    EXPECT_EQ(daily.Kind(), rkDaily);
    EXPECT_EQ(daily.StartDate(), a.StartDate());
    EXPECT_EQ(daily.EndDate(), a.EndDate());
    EXPECT_EQ(daily.EndKind(), ekByDate);
    EXPECT_EQ(daily.Days(), 4);
    // The common fields are now the same, so the difference in kind is enough to make them
    // unequal.
    EXPECT_FALSE(daily.Equals(a));
}

TEST(RecurrenceRule, Describe)
{
    const DateTime start = Make(2024, 5, 6, 10, 30);
    struct Case
    {
        // Each rule is built by a function when its turn comes, so setters can run inside the
        // table entry. The functions refer to start, which must outlive the loop.
        std::function<std::unique_ptr<RecurrenceRule>()> make;
        QString text;
    } cases[] = {
        {[&] {
             auto r = MakeRule<RecurrenceRuleHourly>(start);
             r->SetHours(2);
             r->SetMinutes(15);
             return r;
         },
         QStringLiteral(
             "  Hourly, every 2 h and 15 min.\r  Start at 2024-05-06 10:30:00 and doesn't end.")},
        {[&] {
             auto r = MakeRule<RecurrenceRuleDaily>(start);
             r->SetEndKind(ekAfterOccurrences);
             // The date in brackets is the series end worked out from the count: the third daily
             // occurrence after 6 May, counting the start, is 8 May.
             r->SetOccurrences(3);
             return r;
         },
         QStringLiteral(
             "  Daily, every 1 day.\r  Start at 2024-05-06 10:30:00 and will be finished "
             "after 3 repeats(2024-05-08 10:30:00).")},
        {[&] {
             auto r = MakeRule<RecurrenceRuleWeekly>(start);
             r->SetWeekdays((1 << 1) | (1 << 3));
             r->SetEndKind(ekByDate);
             // An end date at midnight is printed without a time, unlike the start with its
             // 10:30:00.
             r->SetEndDate(Make(2024, 6, 1));
             return r;
         },
         QStringLiteral(
             "  Weekly, every 1 week.\r  Day(s) of week are  Monday, Wednesday.\r  Start at "
             "2024-05-06 10:30:00 and will be finished on 2024-06-01.")},
        {[&] {
             auto r = MakeRule<RecurrenceRuleWeekly>(start);
             r->SetWeekMode(RecurrenceRuleWeekly::WeeksOfMonthMode);
             r->SetWeeksOfMonth((1 << 1) | (1 << 5));
             // The month line appears in this mode, while the weekly rule above, in mode 0, leaves
             // it out.
             r->SetMonths((1 << 1) | (1 << 12));
             r->SetWeekdays(1 << 7);
             return r;
         },
         QStringLiteral(
             "  Weekly, every  1st, Last week of month.\r  In  January, December.\r  Day(s) of "
             "week are  Sunday.\r  Start at 2024-05-06 10:30:00 and doesn't end.")},
        {[&] {
             auto r = MakeRule<RecurrenceRuleWeekly>(start);
             r->SetWeekMode(RecurrenceRuleWeekly::EvenWeeks);
             // With no weekdays set, the whole line about days is dropped and not printed empty.
             r->SetWeekdays(0);
             return r;
         },
         QStringLiteral(
             "  Weekly, every even week.\r  Start at 2024-05-06 10:30:00 and doesn't end.")},
        {[&] {
             auto r = MakeRule<RecurrenceRuleMonthly>(start);
             r->SetDayOfMonth(15);
             r->SetMonths((1 << 3) | (1 << 4));
             return r;
         },
         QStringLiteral(
             "  Monthly,  every  March, April month(s) at 15.\r  Start at 2024-05-06 10:30:00 "
             "and doesn't end.")},
        {[&] {
             auto r = MakeRule<RecurrenceRuleMonthly>(start);
             // An empty month set leaves no names in the sentence, and the day of month shows its
             // default of 1.
             r->SetMonths(0);
             return r;
         },
         QStringLiteral(
             "  Monthly,  every months at 1.\r  Start at 2024-05-06 10:30:00 and doesn't end.")},
        {[&] { return MakeRule<RecurrenceRuleAnnually>(start); },
         QStringLiteral(
             "  Annually, every 1 year(s)\r  Start at 2024-05-06 10:30:00 and doesn't end.")},
        {[&] { return MakeRule<RecurrenceRuleOnce>(Make(2024, 5, 6)); },
         QStringLiteral("  Once at 2024-05-06.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.make()->Describe(), c.text);
}

} // namespace quill
