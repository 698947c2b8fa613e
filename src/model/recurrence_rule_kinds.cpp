/*
 * Computes the occurrences of hourly, daily, weekly, monthly, annual and one-time rules and builds
 * a rule from its kind number. Hourly and daily rules have a fixed step in milliseconds and are
 * solved by division; weekly rules walk the calendar with a cursor, monthly ones count chosen
 * months and annual ones count steps of years. Each repeating kind finds the next occurrence, the
 * counted end and the last occurrence up to a date, which the base class combines in NextDate.
 * Distances are judged by the minute, and the start's time of day is carried over to day-based
 * occurrences.
 */
#include "recurrence_rule_kinds.h"

#include "base/archive.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/text_format.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace quill {

using namespace DateUtil;

namespace {

// Ceiling of a / b for b > 0.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b)
{
    // Division truncates towards zero, which already is the ceiling for a negative a: -5 / 3 gives
    // -1, while 5 / 3 gives 1 and needs one more.
    const std::int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Turns a time outside the calendar into 0. The upper bound is the midnight after the last day, so
// that whole day still counts.
DateTime CalendarResult(std::int64_t ms)
{
    if (ms < static_cast<std::int64_t>(EncodeDay(kMinYear, 1, 1)) * kMSecsPerDay ||
        ms >= (static_cast<std::int64_t>(EncodeDay(kMaxYear, 12, 31)) + 1) * kMSecsPerDay)
        return 0;
    return FromMSecs(ms);
}

// Next occurrence of a fixed-step series after x, in closed form.
DateTime SteppedNextAfter(DateTime start, std::int64_t step, DateTime x)
{
    // A step of 0 or less cannot advance and would also break the division below, so the series
    // stays at its start.
    if (step <= 0 || MinuteLater(start, x))
        return start;
    const std::int64_t s = ToMSecs(start);
    // The added minute asks for an occurrence at least one minute after x. With a start at 09:00
    // and a step of 60 minutes, x at 10:00 gives 61 / 60, rounded up to 2, so 11:00; x at 09:59
    // gives 60 / 60 and so 10:00.
    const std::int64_t k = CeilDiv(ToMSecs(x) - s + kMSecsPerMinute, step);
    return CalendarResult(s + k * step);
}

// The start is number one, so the n-th occurrence lies n - 1 steps on: a count of 10 with a daily
// step ends nine days after the start.
DateTime SteppedNth(DateTime start, std::int64_t step, std::int32_t count)
{
    if (step <= 0 || count <= 1)
        return start;
    const std::int64_t s = ToMSecs(start);
    const std::int64_t limit =
        (static_cast<std::int64_t>(EncodeDay(kMaxYear, 12, 31)) + 1) * kMSecsPerDay;
    // Dividing the room left in the calendar, instead of multiplying first, keeps a huge step
    // times a huge count from overflowing 64 bits.
    if (count - 1 > (limit - s) / step)
        return 0;
    return CalendarResult(s + (count - 1) * step);
}

// The last occurrence after the start not minute-later than `end`, or the
// first one after the start.
DateTime SteppedLastUpTo(DateTime start, std::int64_t step, DateTime end)
{
    if (step <= 0)
        return start;
    const std::int64_t s = ToMSecs(start);
    // Finds the largest k whose occurrence is less than a minute past the end. With a start at
    // 09:00, hourly steps and an end at 12:00, 181 / 60 rounds up to 4 and k is 3, the occurrence
    // at 12:00 itself. The max below keeps k at 1 for an end before that.
    const std::int64_t k = CeilDiv(ToMSecs(end) + kMSecsPerMinute - s, step) - 1;
    return CalendarResult(s + std::max<std::int64_t>(1, k) * step);
}

// Bit n of the set stands for number n. Each name is added as a space, the name and a comma, and
// the last comma is cut, so a filled list begins with a space; an empty set gives an empty string,
// which callers test for.
QString NameList(unsigned set, int first, int last, QString (*name)(int))
{
    QString list;
    for (int bit = first; bit <= last; ++bit)
        if (set & (1U << bit))
            list += QLatin1Char(' ') + name(bit) + QLatin1Char(',');
    list.chop(1);
    return list;
}

// Takes one byte for each number from first to last, and a byte other than 0 sets the bit. The set
// is emptied first, so a caller can use one variable for several sets in a row.
void ReadSet(Archive& arch, int first, int last, unsigned& set)
{
    set = 0;
    for (int bit = first; bit <= last; ++bit)
        if (arch.ReadByte() != 0)
            set |= 1U << bit;
}

void WriteSet(Archive& arch, int first, int last, unsigned set)
{
    for (int bit = first; bit <= last; ++bit)
        arch.WriteByte((set & (1U << bit)) ? 1 : 0);
}

// Bits 1 to 12, 1 to 7 and 1 to 5. Bit 0 belongs to no month, weekday or week, so the masks keep a
// stray one from making a set look filled.
constexpr unsigned kMonthBits = 0x1FFE;
constexpr unsigned kWeekdayBits = 0xFE;
constexpr unsigned kWeekBits = 0x3E;
// A weekly walk finds its day within a few weeks; only an interval beyond the
// weeks of a year waits for a 53rd week, at most some years away.
constexpr int kMaxWeeklyDays = 8 * 53 * 7;

} // namespace

// --- Hourly ---------------------------------------------------------------

std::unique_ptr<RecurrenceRule> RecurrenceRuleHourly::CreateNew(DateTime now) const
{
    // A fresh rule of the same kind with default settings, not a copy. The date is taken as given;
    // only the factory cuts it to the minute.
    return std::make_unique<RecurrenceRuleHourly>(now);
}

// Both parts are widened before multiplying, since large hour counts would overflow 32 bits. 1 h
// and 30 min give 5,400,000 ms; a sum of 0 or less makes the rule stay at its start.
std::int64_t RecurrenceRuleHourly::StepMSecs() const
{
    return static_cast<std::int64_t>(mHours) * 3600000 +
           static_cast<std::int64_t>(mMinutes) * kMSecsPerMinute;
}

DateTime RecurrenceRuleHourly::NextAfter(DateTime x) const
{
    return SteppedNextAfter(StartDate(), StepMSecs(), x);
}

DateTime RecurrenceRuleHourly::CountedSeriesEnd() const
{
    return SteppedNth(StartDate(), StepMSecs(), EffectiveOccurrences());
}

DateTime RecurrenceRuleHourly::LastOccurrenceUpTo(DateTime end) const
{
    return SteppedLastUpTo(StartDate(), StepMSecs(), end);
}

void RecurrenceRuleHourly::SetHours(std::int32_t value)
{
    mHours = value;
    Changed();
}

void RecurrenceRuleHourly::SetMinutes(std::int32_t value)
{
    mMinutes = value;
    Changed();
}

QString RecurrenceRuleHourly::DescribeKind() const
{
    return QStringLiteral("  Hourly, every %1 h and %2 min.").arg(mHours).arg(mMinutes);
}

// The base call drops the kept series end before the hours and minutes arrive. No end is asked for
// in between, so a second Changed is not needed.
void RecurrenceRuleHourly::LoadFrom(Archive& arch)
{
    RecurrenceRuleBase::LoadFrom(arch);
    mHours = arch.ReadInt32();
    mMinutes = arch.ReadInt32();
}

void RecurrenceRuleHourly::SaveTo(Archive& arch) const
{
    RecurrenceRuleBase::SaveTo(arch);
    arch.WriteInt32(mHours);
    arch.WriteInt32(mMinutes);
}

// From a rule of another kind only the shared fields are taken, and the hours and minutes stay as
// they were.
void RecurrenceRuleHourly::Assign(const RecurrenceRule& other)
{
    RecurrenceRuleBase::Assign(other);
    if (const auto* same = dynamic_cast<const RecurrenceRuleHourly*>(&other)) {
        mHours = same->mHours;
        mMinutes = same->mMinutes;
    }
}

bool RecurrenceRuleHourly::Equals(const RecurrenceRule& other) const
{
    const auto* same = dynamic_cast<const RecurrenceRuleHourly*>(&other);
    return same && RecurrenceRuleBase::Equals(other) && mHours == same->mHours &&
           mMinutes == same->mMinutes;
}

// --- Daily ----------------------------------------------------------------

std::unique_ptr<RecurrenceRule> RecurrenceRuleDaily::CreateNew(DateTime now) const
{
    return std::make_unique<RecurrenceRuleDaily>(now);
}

// Every day has the same length here, so occurrences keep the start's time of day.
std::int64_t RecurrenceRuleDaily::StepMSecs() const
{
    return static_cast<std::int64_t>(mDays) * kMSecsPerDay;
}

DateTime RecurrenceRuleDaily::NextAfter(DateTime x) const
{
    return SteppedNextAfter(StartDate(), StepMSecs(), x);
}

DateTime RecurrenceRuleDaily::CountedSeriesEnd() const
{
    return SteppedNth(StartDate(), StepMSecs(), EffectiveOccurrences());
}

DateTime RecurrenceRuleDaily::LastOccurrenceUpTo(DateTime end) const
{
    return SteppedLastUpTo(StartDate(), StepMSecs(), end);
}

void RecurrenceRuleDaily::SetDays(std::int32_t value)
{
    mDays = value;
    Changed();
}

QString RecurrenceRuleDaily::DescribeKind() const
{
    return QStringLiteral("  Daily, every %1 day.").arg(mDays);
}

void RecurrenceRuleDaily::LoadFrom(Archive& arch)
{
    RecurrenceRuleBase::LoadFrom(arch);
    mDays = arch.ReadInt32();
}

void RecurrenceRuleDaily::SaveTo(Archive& arch) const
{
    RecurrenceRuleBase::SaveTo(arch);
    arch.WriteInt32(mDays);
}

void RecurrenceRuleDaily::Assign(const RecurrenceRule& other)
{
    RecurrenceRuleBase::Assign(other);
    if (const auto* same = dynamic_cast<const RecurrenceRuleDaily*>(&other))
        mDays = same->mDays;
}

bool RecurrenceRuleDaily::Equals(const RecurrenceRule& other) const
{
    const auto* same = dynamic_cast<const RecurrenceRuleDaily*>(&other);
    return same && RecurrenceRuleBase::Equals(other) && mDays == same->mDays;
}

// --- Weekly ---------------------------------------------------------------

namespace {

// Results of a walk that found no day. They sit at the bottom of the int range, far from real day
// numbers, and callers must test for both before using the result as a day.
constexpr int kGaveUp = std::numeric_limits<int>::min();
constexpr int kPastCalendar = std::numeric_limits<int>::min() + 1;

const int kLastDay = EncodeDay(kMaxYear, 12, 31);

// Walks days keeping the weekday and the ISO week current without decoding
// each day.
struct WeekCursor
{
    int day = 0;
    int weekday = 1;
    int isoWeek = 1;
    int isoYear = 1;
    int weeksInYear = 52;

    // Members are initialised in the order of their declaration, so isoYear is ready when
    // weeksInYear is looked up from it.
    explicit WeekCursor(int from)
        : day(from), weekday(IsoWeekday(from)), isoWeek(IsoWeekNumber(from)),
          isoYear(IsoWeekYear(from)), weeksInYear(IsoWeeksInYear(isoYear))
    {
    }
    // ISO years have 52 or 53 weeks, so the length is looked up again whenever the week number
    // wraps to 1.
    void NextWeek()
    {
        if (++isoWeek > weeksInYear) {
            isoWeek = 1;
            weeksInYear = IsoWeeksInYear(++isoYear);
        }
    }
    void Advance()
    {
        ++day;
        if (++weekday == 8) {
            weekday = 1;
            NextWeek();
        }
    }
    // From a Wednesday this moves 8 - 3 = 5 days; from a Monday it moves a whole week and never
    // stays put.
    int ToNextMonday()
    {
        const int days = 8 - weekday;
        day += days;
        weekday = 1;
        NextWeek();
        return days;
    }
};

// Walks days keeping the month, the weekday and the row of the month current.
struct MonthCursor
{
    int day = 0;
    int year = 1;
    int month = 1;
    int dayOfMonth = 1;
    int daysInMonth = 31;
    int weekday = 1;
    int row = 1;
    int lastRow = 5;

    // Only the first day is decoded; from there on the cursor keeps its fields up to date by
    // counting.
    explicit MonthCursor(int from) : day(from), weekday(IsoWeekday(from)), row(WeekOfMonth(from))
    {
        const Ymd ymd = DecodeDay(from);
        year = ymd.year;
        month = ymd.month;
        dayOfMonth = ymd.day;
        daysInMonth = DaysInMonth(year, month);
        lastRow = LastWeekOfMonth(from);
    }
    // The caller must already have set weekday to that of the 1st, because the last row is worked
    // out from it.
    void StartMonth()
    {
        if (++month > 12) {
            month = 1;
            ++year;
        }
        dayOfMonth = 1;
        row = 1;
        daysInMonth = DaysInMonth(year, month);
        // Row of the last day: one more for each Monday after the 1st.
        const int firstMondayAfter = weekday == 1 ? 8 : 9 - weekday;
        // A month of 31 days that begins on a Wednesday has its first later Monday on the 6th, so
        // the last row is 2 + 25 / 7 = 5.
        lastRow = daysInMonth < firstMondayAfter ? 1 : 2 + (daysInMonth - firstMondayAfter) / 7;
    }
    // Rows begin on Mondays, but a 1st that is a Monday stays in row 1, which is why a new month
    // and a new row exclude each other.
    void Advance()
    {
        ++day;
        weekday = weekday % 7 + 1;
        if (++dayOfMonth > daysInMonth)
            StartMonth();
        else if (weekday == 1)
            ++row;
    }
    int ToNextMonth()
    {
        const int days = daysInMonth - dayOfMonth + 1;
        day += days;
        // From Wednesday the 10th of a month of 30 days, 21 days lead to the 1st, and (3 - 1 + 21)
        // % 7 + 1 = 3 gives a Wednesday again.
        weekday = (weekday - 1 + days) % 7 + 1;
        StartMonth();
        return days;
    }
};

} // namespace

std::unique_ptr<RecurrenceRule> RecurrenceRuleWeekly::CreateNew(DateTime now) const
{
    return std::make_unique<RecurrenceRuleWeekly>(now);
}

// True if the sets leave no day to find. Months and weeks of the month matter in WeeksOfMonthMode
// alone.
bool RecurrenceRuleWeekly::HasEmptySet() const
{
    if ((mWeekdays & kWeekdayBits) == 0)
        return true;
    return mWeekMode == WeeksOfMonthMode &&
           ((mMonths & kMonthBits) == 0 || (mWeeksOfMonth & kWeekBits) == 0);
}

// Must be ruled out before Walk is called: an interval of 0 would divide by zero there, and an
// empty set would only be searched in vain.
bool RecurrenceRuleWeekly::NeverAdvances() const
{
    return HasEmptySet() || (mWeekMode == EveryInterval && mInterval == 0);
}

// Tests a single day from scratch for AlignStart, which steps without a cursor; the row rule
// itself is shared with Walk.
bool RecurrenceRuleWeekly::PassesWeekOfMonthTest(int dayNumber) const
{
    const Ymd ymd = DecodeDay(dayNumber);
    if ((mMonths & (1U << ymd.month)) == 0)
        return false;
    return RowMatches(WeekOfMonth(dayNumber), LastWeekOfMonth(dayNumber), ymd.day);
}

// The last week is found by comparing rows, because a month can end in row 4, 5 or 6: 28 days from
// a Monday fill four rows, 31 days from a Sunday touch six. The special case for the 1st week
// takes Monday the 6th in a month that begins on a Wednesday, and it no longer applies once
// another week is chosen too.
bool RecurrenceRuleWeekly::RowMatches(int row, int lastRow, int dayOfMonth) const
{
    if (mWeeksOfMonth & (1U << row))
        return true;
    if ((mWeeksOfMonth & (1U << kLastWeekBit)) && row == lastRow)
        return true;
    // "1st" alone also takes the days of row 2 within the first seven days.
    return (mWeeksOfMonth & kWeekBits) == 0x02 && row == 2 && dayOfMonth <= 7;
}

// Calls visit for each matching day in rising order, beginning with fromDay itself, until visit
// returns true, and returns that day. Otherwise the result is kPastCalendar, or kGaveUp after
// kMaxWeeklyDays without a match. A match starts the count anew, so long series are not cut short.
template <typename Visit> int RecurrenceRuleWeekly::Walk(int fromDay, Visit&& visit) const
{
    int gap = 0; // days looked at since the last match
    if (mWeekMode == WeeksOfMonthMode) {
        MonthCursor cursor(fromDay);
        while (true) {
            if (cursor.day > kLastDay)
                return kPastCalendar;
            if ((mMonths & (1U << cursor.month)) == 0) {
                // A month that is not chosen is skipped in one go, yet its days still count
                // towards giving up.
                gap += cursor.ToNextMonth();
            } else {
                const bool matches = (mWeekdays & (1U << cursor.weekday)) &&
                                     RowMatches(cursor.row, cursor.lastRow, cursor.dayOfMonth);
                if (matches) {
                    gap = 0;
                    if (visit(cursor.day))
                        return cursor.day;
                } else {
                    ++gap;
                }
                cursor.Advance();
            }
            if (gap >= kMaxWeeklyDays)
                return kGaveUp;
        }
    }
    const int startWeek = IsoWeekNumber(static_cast<int>(FloorDay(ToMSecs(StartDate()))));
    auto weekPasses = [&](int isoWeek) {
        switch (mWeekMode) {
        case EveryInterval:
            // Compares ISO week numbers, not elapsed weeks: with an interval of 3 and a start in
            // week 2, weeks 2, 5, 8 and so on pass, and the next year begins again with week 2.
            // Numbers below the start week give a negative difference, whose remainder is still 0
            // for a multiple.
            return (isoWeek - startWeek) % mInterval == 0;
        case EvenWeeks:
            return isoWeek % 2 == 0;
        case OddWeeks:
            return isoWeek % 2 == 1;
        default:
            return true;
        }
    };
    // Whole weeks at a time: the chosen days left in a passing week are a
    // bit mask, and a failing week is skipped at once.
    WeekCursor cursor(fromDay);
    // The day before the first one counts as the last match, so the gap covers exactly the days
    // looked at.
    int lastMatch = fromDay - 1;
    while (true) {
        if (cursor.day > kLastDay)
            return kPastCalendar;
        if (weekPasses(cursor.isoWeek)) {
            // The shift drops the weekdays before the cursor. With Monday, Wednesday and Friday
            // chosen and the cursor on a Wednesday, bits 3 and 5 are left.
            unsigned days = mWeekdays & kWeekdayBits & (~0U << cursor.weekday);
            while (days != 0) {
                const int weekday = std::countr_zero(days);
                // Clears the lowest bit, so the days of the week come out in order.
                days &= days - 1;
                const int day = cursor.day + weekday - cursor.weekday;
                if (day > kLastDay)
                    return kPastCalendar;
                if (day - lastMatch > kMaxWeeklyDays)
                    return kGaveUp;
                lastMatch = day;
                if (visit(day))
                    return day;
            }
        }
        // Only the first week can begin in its middle; from here on the cursor stands on a Monday
        // and the mask keeps all the chosen days.
        cursor.ToNextMonday();
        // The day before the cursor is the last one looked at, and the gap is measured up to it.
        // Without this test, weeks that never pass would be walked to the end of the calendar.
        if (cursor.day - 1 - lastMatch >= kMaxWeeklyDays)
            return kGaveUp;
    }
}

// Takes the first matching day from the candidate on, at the start's time of day. A rule that
// finds no day gives back its start, whereas 0 means that the calendar ran out.
DateTime RecurrenceRuleWeekly::NextAfter(DateTime x) const
{
    if (NeverAdvances())
        return StartDate();
    const std::int64_t candidate = ToMSecs(FirstCandidate(x));
    const std::int64_t day = FloorDay(candidate);
    const std::int64_t timeOfDay = candidate - day * kMSecsPerDay;
    if (day > kLastDay)
        return 0;
    const int found = Walk(static_cast<int>(day), [](int) { return true; });
    if (found == kPastCalendar)
        return 0;
    if (found == kGaveUp)
        return StartDate();
    return FromMSecs(static_cast<std::int64_t>(found) * kMSecsPerDay + timeOfDay);
}

// Counts matches in one walk from the start day, which itself counts only if it matches. For a
// start on a Tuesday with Monday and Friday chosen in every week, a count of 3 ends on the second
// Friday.
DateTime RecurrenceRuleWeekly::CountedSeriesEnd() const
{
    if (NeverAdvances())
        return StartDate();
    const std::int64_t start = ToMSecs(StartDate());
    const std::int64_t startDay = FloorDay(start);
    const std::int32_t count = EffectiveOccurrences();
    std::int32_t seen = 0;
    const int found = Walk(static_cast<int>(startDay), [&](int) { return ++seen == count; });
    if (found == kPastCalendar)
        return 0;
    if (found == kGaveUp)
        return StartDate();
    return FromMSecs(static_cast<std::int64_t>(found) * kMSecsPerDay +
                     (start - startDay * kMSecsPerDay));
}

DateTime RecurrenceRuleWeekly::LastOccurrenceUpTo(DateTime end) const
{
    if (NeverAdvances())
        return StartDate();
    const std::int64_t start = ToMSecs(StartDate());
    const std::int64_t startDay = FloorDay(start);
    const std::int64_t timeOfDay = start - startDay * kMSecsPerDay;
    const std::int64_t endMs = ToMSecs(end);
    constexpr int kNone = std::numeric_limits<int>::max();
    int last = kNone;
    // The walk begins the day after the start, as the start itself is not a candidate. It ends at
    // the first day whose occurrence lies a minute or more past the end, and last then still holds
    // the one before.
    const int found = Walk(static_cast<int>(startDay) + 1, [&](int day) {
        const bool past =
            static_cast<std::int64_t>(day) * kMSecsPerDay + timeOfDay - endMs >= kMSecsPerMinute;
        if (last == kNone) {
            last = day; // the first occurrence counts even when it passes the end
            return past;
        }
        if (past)
            return true;
        last = day;
        return false;
    });
    // No day was visited at all. If the walk found days and then ran out of calendar, the last of
    // them stands.
    if (last == kNone)
        return found == kPastCalendar ? 0 : StartDate();
    return FromMSecs(static_cast<std::int64_t>(last) * kMSecsPerDay + timeOfDay);
}

// Moves the start forward to the first day that fits the weekdays and, in WeeksOfMonthMode, the
// months and weeks, keeping its time of day. The other week modes are not looked at. If no day
// fits within the limit or the calendar ends first, the start stays.
void RecurrenceRuleWeekly::AlignStart()
{
    if (HasEmptySet())
        return;
    const std::int64_t start = ToMSecs(StartDate());
    std::int64_t day = FloorDay(start);
    const std::int64_t timeOfDay = start - day * kMSecsPerDay;
    for (int i = 0; i < kMaxWeeklyDays; ++i, ++day) {
        const auto d = static_cast<int>(day);
        if (!IsCalendarDay(d))
            return;
        if ((mWeekdays & (1U << IsoWeekday(d))) == 0)
            continue;
        if (mWeekMode == WeeksOfMonthMode && !PassesWeekOfMonthTest(d))
            continue;
        // A start that already fits is not set again, so the kept series end survives.
        if (i > 0)
            SetStartDate(FromMSecs(day * kMSecsPerDay + timeOfDay));
        return;
    }
}

void RecurrenceRuleWeekly::SetInterval(std::int32_t value)
{
    mInterval = value;
    Changed();
}

void RecurrenceRuleWeekly::SetMonths(std::uint16_t value)
{
    mMonths = value;
    Changed();
}

void RecurrenceRuleWeekly::SetWeekdays(std::uint8_t value)
{
    mWeekdays = value;
    Changed();
}

void RecurrenceRuleWeekly::SetWeekMode(std::uint8_t value)
{
    mWeekMode = value;
    Changed();
}

void RecurrenceRuleWeekly::SetWeeksOfMonth(std::uint8_t value)
{
    mWeeksOfMonth = value;
    Changed();
}

QString RecurrenceRuleWeekly::DescribeKind() const
{
    QString text = QStringLiteral("  Weekly, ");
    switch (mWeekMode) {
    case EveryInterval:
        text += QStringLiteral("every %1 week.").arg(mInterval);
        break;
    case EvenWeeks:
        text += QStringLiteral("every even week.");
        break;
    case OddWeeks:
        text += QStringLiteral("every odd week.");
        break;
    case WeeksOfMonthMode: {
        const QString weeks = NameList(mWeeksOfMonth, 1, 5, RecurrenceNames::WeekOfMonth);
        text += weeks.isEmpty() ? QStringLiteral("Every week.")
                                : QStringLiteral("every %1 week of month.").arg(weeks);
        const QString months = NameList(mMonths, 1, 12, RecurrenceNames::Month);
        if (!months.isEmpty())
            text += QStringLiteral("\r  In %1.").arg(months);
        break;
    }
    // A mode outside the four gets no wording for its weeks; Walk lets every week pass for it.
    default:
        break;
    }
    const QString days = NameList(mWeekdays, 1, 7, RecurrenceNames::Weekday);
    if (!days.isEmpty())
        text += QStringLiteral("\r  Day(s) of week are ") + days + QLatin1Char('.');
    return text;
}

// The mode and interval are 32-bit numbers, followed by 12, 7 and 5 bytes for the months, weekdays
// and weeks of the month. SaveTo must keep the same order and widths.
void RecurrenceRuleWeekly::LoadFrom(Archive& arch)
{
    RecurrenceRuleBase::LoadFrom(arch);
    mWeekMode = static_cast<std::uint8_t>(arch.ReadInt32());
    mInterval = arch.ReadInt32();
    unsigned set = 0;
    ReadSet(arch, 1, 12, set);
    mMonths = static_cast<std::uint16_t>(set);
    ReadSet(arch, 1, 7, set);
    mWeekdays = static_cast<std::uint8_t>(set);
    ReadSet(arch, 1, 5, set);
    mWeeksOfMonth = static_cast<std::uint8_t>(set);
}

void RecurrenceRuleWeekly::SaveTo(Archive& arch) const
{
    RecurrenceRuleBase::SaveTo(arch);
    arch.WriteInt32(mWeekMode);
    arch.WriteInt32(mInterval);
    WriteSet(arch, 1, 12, mMonths);
    WriteSet(arch, 1, 7, mWeekdays);
    WriteSet(arch, 1, 5, mWeeksOfMonth);
}

void RecurrenceRuleWeekly::Assign(const RecurrenceRule& other)
{
    RecurrenceRuleBase::Assign(other);
    if (const auto* same = dynamic_cast<const RecurrenceRuleWeekly*>(&other)) {
        mInterval = same->mInterval;
        mMonths = same->mMonths;
        mWeekdays = same->mWeekdays;
        mWeekMode = same->mWeekMode;
        mWeeksOfMonth = same->mWeeksOfMonth;
    }
}

// Settings that the current mode does not use count as well, so two rules with the same dates can
// be unequal.
bool RecurrenceRuleWeekly::Equals(const RecurrenceRule& other) const
{
    const auto* same = dynamic_cast<const RecurrenceRuleWeekly*>(&other);
    return same && RecurrenceRuleBase::Equals(other) && mInterval == same->mInterval &&
           mMonths == same->mMonths && mWeekdays == same->mWeekdays &&
           mWeekMode == same->mWeekMode && mWeeksOfMonth == same->mWeeksOfMonth;
}

// --- Monthly --------------------------------------------------------------

std::unique_ptr<RecurrenceRule> RecurrenceRuleMonthly::CreateNew(DateTime now) const
{
    return std::make_unique<RecurrenceRuleMonthly>(now);
}

DateTime RecurrenceRuleMonthly::NextAfter(DateTime x) const
{
    const std::int64_t candidate = ToMSecs(FirstCandidate(x));
    const std::int64_t day = FloorDay(candidate);
    const std::int64_t timeOfDay = candidate - day * kMSecsPerDay;
    const Ymd ymd = DecodeDay(static_cast<int>(day));
    int year = ymd.year;
    int month = ymd.month;
    auto nextMonth = [&] {
        if (++month > 12) {
            month = 1;
            ++year;
        }
    };
    // The month of the candidate still serves if its day has not gone by. For a candidate on 10
    // April, day 5 moves on to May, while day 31 stays in April and becomes the 30th below.
    if (mDayOfMonth < ymd.day)
        nextMonth();
    // Twelve tries look at each month once, so falling out of the loop means that no month is
    // chosen.
    for (int i = 0; i < 12; ++i, nextMonth()) {
        if ((mMonths & (1U << month)) == 0)
            continue;
        // Comes before the date is encoded, because the search may have stepped into the year
        // after the last one.
        if (year < kMinYear || year > kMaxYear)
            return 0;
        const int dayOfMonth = std::clamp(mDayOfMonth, 1, DaysInMonth(year, month));
        return FromMSecs(static_cast<std::int64_t>(EncodeDay(year, month, dayOfMonth)) *
                             kMSecsPerDay +
                         timeOfDay);
    }
    return 0;
}

// Months are numbered through as year * 12 + month - 1, so March 2024 is 24290, and dividing by 12
// gives back 2024 and a remainder of 2. The day is held to the month's length; whether the month
// is chosen is for the caller to check.
std::int64_t RecurrenceRuleMonthly::OccurrenceInMonth(std::int64_t monthIndex,
                                                      std::int64_t timeOfDay) const
{
    const auto year = static_cast<int>(monthIndex / 12);
    const auto month = static_cast<int>(monthIndex % 12) + 1;
    const int day = std::clamp(mDayOfMonth, 1, DaysInMonth(year, month));
    return static_cast<std::int64_t>(EncodeDay(year, month, day)) * kMSecsPerDay + timeOfDay;
}

// Occurrences fall in consecutive chosen months, so the n-th is found by
// counting whole years of chosen months.
DateTime RecurrenceRuleMonthly::CountedSeriesEnd() const
{
    const DateTime first = NextAfter(StartDate() - 1.0);
    const std::int32_t count = EffectiveOccurrences();
    // A first occurrence also proves that some month is chosen, so perYear below cannot be 0 when
    // it divides.
    if (first == 0 || count == 1)
        return first;
    const std::int64_t firstMs = ToMSecs(first);
    const std::int64_t firstDay = FloorDay(firstMs);
    const Ymd ymd = DecodeDay(static_cast<int>(firstDay));
    const int perYear = std::popcount(static_cast<unsigned>(mMonths & kMonthBits));
    std::int64_t index = static_cast<std::int64_t>(ymd.year) * 12 + ymd.month - 1;
    std::int64_t rest = count - 1;
    // With March, June and September chosen, a first occurrence in March and a count of 8, the
    // rest of 7 makes two whole years and 1 more month, which the loop finds in June.
    index += rest / perYear * 12;
    rest %= perYear;
    while (rest > 0) {
        ++index;
        if (mMonths & (1U << (index % 12 + 1)))
            --rest;
    }
    if (index / 12 > kMaxYear)
        return 0;
    return FromMSecs(OccurrenceInMonth(index, firstMs - firstDay * kMSecsPerDay));
}

DateTime RecurrenceRuleMonthly::LastOccurrenceUpTo(DateTime end) const
{
    const DateTime first = NextAfter(StartDate());
    if (first == 0)
        return 0;
    const std::int64_t firstMs = ToMSecs(first);
    const std::int64_t firstDay = FloorDay(firstMs);
    const std::int64_t timeOfDay = firstMs - firstDay * kMSecsPerDay;
    const Ymd ymd = DecodeDay(static_cast<int>(firstDay));
    const std::int64_t limit =
        ToMSecs(end) + kMSecsPerMinute; // an occurrence at or past it passes the end
    std::int64_t last = firstMs;
    // Without the - 1 the index already points to the month after the first occurrence, which is
    // kept even if it passes the end. Later ones only rise, so the first to reach the limit ends
    // the search.
    for (std::int64_t index = static_cast<std::int64_t>(ymd.year) * 12 + ymd.month;
         index / 12 <= kMaxYear; ++index) {
        if ((mMonths & (1U << (index % 12 + 1))) == 0)
            continue;
        const std::int64_t next = OccurrenceInMonth(index, timeOfDay);
        if (next >= limit)
            break;
        last = next;
    }
    return FromMSecs(last);
}

void RecurrenceRuleMonthly::SetDayOfMonth(std::int32_t value)
{
    mDayOfMonth = value;
    Changed();
}

void RecurrenceRuleMonthly::SetMonths(std::uint16_t value)
{
    mMonths = value;
    Changed();
}

QString RecurrenceRuleMonthly::DescribeKind() const
{
    const QString months = NameList(mMonths, 1, 12, RecurrenceNames::Month);
    QString text = QStringLiteral("  Monthly, ");
    if (months.isEmpty())
        text += QStringLiteral(" every months at %1.").arg(mDayOfMonth);
    else
        text += QStringLiteral(" every %1 month(s) at %2.").arg(months).arg(mDayOfMonth);
    return text;
}

void RecurrenceRuleMonthly::LoadFrom(Archive& arch)
{
    RecurrenceRuleBase::LoadFrom(arch);
    mDayOfMonth = arch.ReadInt32();
    unsigned set = 0;
    ReadSet(arch, 1, 12, set);
    mMonths = static_cast<std::uint16_t>(set);
}

void RecurrenceRuleMonthly::SaveTo(Archive& arch) const
{
    RecurrenceRuleBase::SaveTo(arch);
    arch.WriteInt32(mDayOfMonth);
    WriteSet(arch, 1, 12, mMonths);
}

void RecurrenceRuleMonthly::Assign(const RecurrenceRule& other)
{
    RecurrenceRuleBase::Assign(other);
    if (const auto* same = dynamic_cast<const RecurrenceRuleMonthly*>(&other)) {
        mDayOfMonth = same->mDayOfMonth;
        mMonths = same->mMonths;
    }
}

// The day is compared as set, not as used: 30 and 31 are unequal even if April, where both fall on
// the 30th, is the only month chosen.
bool RecurrenceRuleMonthly::Equals(const RecurrenceRule& other) const
{
    const auto* same = dynamic_cast<const RecurrenceRuleMonthly*>(&other);
    return same && RecurrenceRuleBase::Equals(other) && mDayOfMonth == same->mDayOfMonth &&
           mMonths == same->mMonths;
}

// --- Annually -------------------------------------------------------------

std::unique_ptr<RecurrenceRule> RecurrenceRuleAnnually::CreateNew(DateTime now) const
{
    return std::make_unique<RecurrenceRuleAnnually>(now);
}

DateTime RecurrenceRuleAnnually::NextAfter(DateTime x) const
{
    if (MinuteLater(StartDate(), x) || mYears <= 0)
        return StartDate();
    const std::int64_t start = ToMSecs(StartDate());
    const std::int64_t startDay = FloorDay(start);
    const std::int64_t timeOfDay = start - startDay * kMSecsPerDay;
    const Ymd s = DecodeDay(static_cast<int>(startDay));
    const int xYear = DecodeDay(static_cast<int>(FloorDay(ToMSecs(x)))).year;
    std::int64_t year = s.year;
    if (year <= xYear)
        year += (static_cast<std::int64_t>(xYear - year) / mYears + 1) * mYears;
    if (year < kMinYear || year > kMaxYear)
        return 0;
    const auto y = static_cast<int>(year);
    // A start on 29 February falls on the 28th in other years.
    const int day = std::min(s.day, DaysInMonth(y, s.month));
    return FromMSecs(static_cast<std::int64_t>(EncodeDay(y, s.month, day)) * kMSecsPerDay +
                     timeOfDay);
}

// The occurrence k steps after the start, with k = 0 for the start itself, or 0 outside the
// calendar. The day is taken from the start each time, so a series from 29 February 2024 falls on
// the 28th in 2025 but returns to the 29th in 2028.
DateTime RecurrenceRuleAnnually::Anniversary(std::int64_t k) const
{
    const std::int64_t start = ToMSecs(StartDate());
    const std::int64_t startDay = FloorDay(start);
    const Ymd s = DecodeDay(static_cast<int>(startDay));
    const std::int64_t year = s.year + k * mYears;
    if (year < kMinYear || year > kMaxYear)
        return 0;
    const auto y = static_cast<int>(year);
    const int day = std::min(s.day, DaysInMonth(y, s.month));
    return FromMSecs(static_cast<std::int64_t>(EncodeDay(y, s.month, day)) * kMSecsPerDay +
                     (start - startDay * kMSecsPerDay));
}

DateTime RecurrenceRuleAnnually::CountedSeriesEnd() const
{
    if (mYears <= 0)
        return StartDate();
    // The start is number one, so a count of 1 asks for step 0.
    return Anniversary(EffectiveOccurrences() - 1);
}

DateTime RecurrenceRuleAnnually::LastOccurrenceUpTo(DateTime end) const
{
    if (mYears <= 0)
        return StartDate();
    const int startYear = DecodeDay(static_cast<int>(FloorDay(ToMSecs(StartDate())))).year;
    const int endYear = DecodeDay(static_cast<int>(FloorDay(ToMSecs(end)))).year;
    // A first guess from the years alone, one step low, which the two loops then correct. For a
    // start in June 2020, yearly steps and an end in December 2025 the guess is 4, and the second
    // loop raises it to 5.
    std::int64_t k =
        std::max<std::int64_t>(1, (static_cast<std::int64_t>(endYear) - startYear) / mYears - 1);
    // A 0 counts as past the end; otherwise the loop that raises k would not stop at the end of
    // the calendar.
    auto passes = [&](DateTime t) { return t == 0 || MinuteLater(t, end); };
    while (k > 1 && passes(Anniversary(k)))
        --k;
    while (!passes(Anniversary(k + 1)))
        ++k;
    return Anniversary(k);
}

void RecurrenceRuleAnnually::SetYears(std::int32_t value)
{
    mYears = value;
    Changed();
}

QString RecurrenceRuleAnnually::DescribeKind() const
{
    return QStringLiteral("  Annually, every %1 year(s)").arg(mYears);
}

void RecurrenceRuleAnnually::LoadFrom(Archive& arch)
{
    RecurrenceRuleBase::LoadFrom(arch);
    mYears = arch.ReadInt32();
}

void RecurrenceRuleAnnually::SaveTo(Archive& arch) const
{
    RecurrenceRuleBase::SaveTo(arch);
    arch.WriteInt32(mYears);
}

void RecurrenceRuleAnnually::Assign(const RecurrenceRule& other)
{
    RecurrenceRuleBase::Assign(other);
    if (const auto* same = dynamic_cast<const RecurrenceRuleAnnually*>(&other))
        mYears = same->mYears;
}

bool RecurrenceRuleAnnually::Equals(const RecurrenceRule& other) const
{
    const auto* same = dynamic_cast<const RecurrenceRuleAnnually*>(&other);
    return same && RecurrenceRuleBase::Equals(other) && mYears == same->mYears;
}

// --- Once -----------------------------------------------------------------

std::unique_ptr<RecurrenceRule> RecurrenceRuleOnce::CreateNew(DateTime now) const
{
    return std::make_unique<RecurrenceRuleOnce>(now);
}

// Gives the start whatever the date asked about. The walks in the base class see that the rule
// does not advance and stop there, so even a count of 10 ends at the start.
DateTime RecurrenceRuleOnce::NextAfter(DateTime) const
{
    return StartDate();
}

// Replaces the whole base text, since the start is already named and the wording about an end
// would not fit a single date.
QString RecurrenceRuleOnce::Describe() const
{
    return DescribeKind();
}

QString RecurrenceRuleOnce::DescribeKind() const
{
    return QStringLiteral("  Once at %1.").arg(TextFormat::GeneralDateTime(StartDate()));
}

// --- Factory --------------------------------------------------------------

std::unique_ptr<RecurrenceRule> RecurrenceRuleFactory::CreateRule(std::uint8_t kind)
{
    return CreateRule(kind, Clock::Now());
}

std::unique_ptr<RecurrenceRule> RecurrenceRuleFactory::CreateRule(std::uint8_t kind, DateTime now)
{
    // A repetition starts on a whole minute, as its time field shows it.
    now = StartOfMinute(now);
    // The top bit of the kind is ignored, so 0x82 gives a weekly rule just as 2 does.
    switch (kind & 0x7F) {
    case rkHourly:
        return std::make_unique<RecurrenceRuleHourly>(now);
    case rkDaily:
        return std::make_unique<RecurrenceRuleDaily>(now);
    case rkWeekly:
        return std::make_unique<RecurrenceRuleWeekly>(now);
    case rkMonthly:
        return std::make_unique<RecurrenceRuleMonthly>(now);
    case rkAnnually:
        return std::make_unique<RecurrenceRuleAnnually>(now);
    case rkOnce:
        return std::make_unique<RecurrenceRuleOnce>(now);
    default:
        // An unknown number throws, so callers never get a null rule; the message shows the kind
        // with its top bit still in place.
        throw ProgrammingError(QStringLiteral("TMRecurrenceRuleFactory"),
                               QStringLiteral("unknown rule kind %1").arg(kind));
    }
}

} // namespace quill
