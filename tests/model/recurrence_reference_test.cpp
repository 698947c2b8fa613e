// The rules compute series ends and walks in closed form or by whole weeks
// and months; these tests hold them to the plain step-by-step definitions.
#include "base/text_format.h"
#include "model/recurrence_rule_kinds.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>
#include <random>

namespace quill {

using namespace DateUtil;

namespace {

// Zero gets a word of its own because the rules use it for "no further date"; comparing printed
// text makes a failure show readable dates.
QString Text(DateTime t)
{
    return t == 0 ? QStringLiteral("zero") : TextFormat::GeneralDateTime(t);
}

// Weekly NextAfter exactly as defined: one day at a time from the first
// candidate.
DateTime ReferenceWeeklyNextAfter(const RecurrenceRuleWeekly& rule, DateTime x)
{
    // The first candidate is the start itself when it lies after x. Otherwise it is the day of x
    // at the start's time of day, moved on a day when that time is not later than x by
    // MinuteLater.
    const DateTime start = rule.StartDate();
    DateTime c;
    if (MinuteLater(start, x)) {
        c = start;
    } else {
        c = Combine(DatePart(x), TimePart(start));
        if (!MinuteLater(TimePart(start), TimePart(x)))
            c += 1.0;
    }
    const int startWeek = IsoWeekNumber(DatePart(start));
    // The walk covers 800 days at most, so a rule that matches nothing in that span gives -1,
    // which the caller must skip.
    for (int i = 0; i < 800; ++i, c += 1.0) {
        const int day = DatePart(c);
        if ((rule.Weekdays() & (1 << IsoWeekday(day))) == 0)
            continue;
        const int week = IsoWeekNumber(day);
        bool passes = false;
        switch (rule.WeekMode()) {
        case 0:
            // Week numbers are subtracted, not elapsed weeks, so the count jumps at a year end.
            // From week 50 to week 2 the difference is -48, which an interval of 3 divides.
            passes = (week - startWeek) % rule.Interval() == 0;
            break;
        case 1:
            passes = week % 2 == 0;
            break;
        case 2:
            passes = week % 2 == 1;
            break;
        default:
            passes = rule.PassesWeekOfMonthTest(day);
            break;
        }
        if (passes)
            return c;
    }
    return -1;
}

// Starting a day before the start date makes the first step land on the first occurrence, so n
// steps give the nth. Counts below 1 are taken as 1.
DateTime ReferenceSeriesEnd(const RecurrenceRule& rule)
{
    DateTime t = rule.StartDate() - 1.0;
    for (int i = 0; i < std::max(1, rule.Occurrences()); ++i)
        t = rule.NextAfter(t);
    return t;
}

DateTime ReferenceNextDate(const RecurrenceRule& rule, DateTime x)
{
    const DateTime n = rule.NextAfter(x);
    if (!rule.HasEnd())
        return n;
    const DateTime end =
        rule.EndKind() == ekAfterOccurrences ? ReferenceSeriesEnd(rule) : rule.EndDate();
    if (!MinuteLater(n, end))
        return n;
    // The walk begins at the first step after the start date and keeps the last date not later
    // than the end. If even that first step is past the end, it is still the answer.
    DateTime g = rule.NextAfter(rule.StartDate());
    DateTime r = g;
    while (!MinuteLater(g, end)) {
        r = g;
        g = rule.NextAfter(g);
    }
    return r;
}

std::unique_ptr<RecurrenceRule> RandomRule(std::mt19937& rng, std::uint8_t kind)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Days stop at 28 so that the date exists in whichever month is drawn.
    const DateTime start =
        Make(pick(2018, 2026), pick(1, 12), pick(1, 28), pick(0, 23), pick(0, 59));
    auto rule = RecurrenceRuleFactory::CreateRule(kind, start);
    rule->SetEndKind(static_cast<std::uint8_t>(pick(0, 2)));
    rule->SetOccurrences(pick(1, 60));
    // The end date can fall up to ten days before the start, which covers series that are over
    // before they begin.
    rule->SetEndDate(start + pick(-10, 900) + pick(0, 1439) / 1440.0);
    if (auto* r = dynamic_cast<RecurrenceRuleHourly*>(rule.get())) {
        r->SetHours(pick(0, 30));
        // At least one minute keeps the step above zero even when the hours are 0.
        r->SetMinutes(pick(1, 59));
    } else if (auto* r = dynamic_cast<RecurrenceRuleDaily*>(rule.get())) {
        r->SetDays(pick(1, 10));
    } else if (auto* r = dynamic_cast<RecurrenceRuleWeekly*>(rule.get())) {
        r->SetWeekMode(static_cast<std::uint8_t>(pick(0, 3)));
        r->SetInterval(pick(1, 5));
        // Shifting by one leaves bit 0 clear, since day, month and week sets count from bit 1.
        // Drawing from 1 upwards means that no set is empty.
        r->SetWeekdays(static_cast<std::uint8_t>(pick(1, 127) << 1));
        r->SetMonths(static_cast<std::uint16_t>(pick(1, 4095) << 1));
        r->SetWeeksOfMonth(static_cast<std::uint8_t>(pick(1, 31) << 1));
    } else if (auto* r = dynamic_cast<RecurrenceRuleMonthly*>(rule.get())) {
        r->SetDayOfMonth(pick(1, 31));
        r->SetMonths(static_cast<std::uint16_t>(pick(1, 4095) << 1));
    } else if (auto* r = dynamic_cast<RecurrenceRuleAnnually*>(rule.get())) {
        r->SetYears(pick(1, 4));
    }
    return rule;
}

int Pick(std::mt19937& rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

} // namespace

TEST(RecurrenceReference, WeeklyNextAfterMatchesTheDayByDayDefinition)
{
    // The fixed seed repeats the same engine output on each run, so a failing rule can be met
    // again.
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) {
        auto rule = RandomRule(rng, rkWeekly);
        const auto& weekly = static_cast<const RecurrenceRuleWeekly&>(*rule);
        for (int j = 0; j < 8; ++j) {
            const DateTime x =
                rule->StartDate() + Pick(rng, -20, 800) + Pick(rng, 0, 1439) / 1440.0;
            const DateTime expected = ReferenceWeeklyNextAfter(weekly, x);
            if (expected < 0)
                continue; // beyond the reference's reach
            ASSERT_EQ(Text(rule->NextAfter(x)), Text(expected)) << rule->Describe().toStdString();
        }
    }
}

TEST(RecurrenceReference, SeriesEndAndNextDateMatchTheStepByStepWalk)
{
    std::mt19937 rng(11);
    // The loop stops before rkOnce, which has no steps to walk.
    for (std::uint8_t kind = rkHourly; kind <= rkAnnually; ++kind) {
        for (int i = 0; i < 150; ++i) {
            auto rule = RandomRule(rng, kind);
            if (rule->EndKind() == ekAfterOccurrences) {
                ASSERT_EQ(Text(rule->SeriesEnd()), Text(ReferenceSeriesEnd(*rule)))
                    << rule->Describe().toStdString();
            }
            for (int j = 0; j < 6; ++j) {
                const DateTime x =
                    rule->StartDate() + Pick(rng, -5, 1500) + Pick(rng, 0, 1439) / 1440.0;
                ASSERT_EQ(Text(rule->NextDate(x)), Text(ReferenceNextDate(*rule, x)))
                    << rule->Describe().toStdString() << " x=" << Text(x).toStdString();
            }
            // One minute before the start is the latest whole minute from which the start itself
            // can still be the answer.
            const DateTime due = rule->StartDate() - kOneMinute;
            ASSERT_EQ(Text(rule->NextDate(due)), Text(ReferenceNextDate(*rule, due)));
        }
    }
}

} // namespace quill
