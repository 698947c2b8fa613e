/*
 * Holds the start, end and count that the kinds of rule share, and derives series dates from the
 * NextAfter that each kind supplies. NextDate takes the date from NextAfter and, if the rule has
 * an end, checks it against SeriesEnd and falls back to LastOccurrenceUpTo. The end of a counted
 * series is found by walking it, so it is kept until Changed drops it, and code that alters a
 * field must call that. A date of 0 stands for no date.
 */
#include "recurrence_rule.h"

#include "base/archive.h"
#include "base/text_format.h"

namespace quill {

using namespace DateUtil;

namespace RecurrenceNames {

QString Month(int month)
{
    static const char* const kNames[12] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(kNames[month - 1]) : QString();
}

QString Weekday(int weekday)
{
    static const char* const kNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};
    return weekday >= 1 && weekday <= 7 ? QString::fromLatin1(kNames[weekday - 1]) : QString();
}

QString WeekOfMonth(int week)
{
    static const char* const kNames[5] = {"1st", "2nd", "3rd", "4th", "Last"};
    return week >= 1 && week <= 5 ? QString::fromLatin1(kNames[week - 1]) : QString();
}

} // namespace RecurrenceNames

DateTime RecurrenceRuleBase::SeriesEnd() const
{
    switch (mEndKind) {
    case ekAfterOccurrences:
        if (!mSeriesEndKnown) {
            mSeriesEnd = CountedSeriesEnd();
            mSeriesEndKnown = true;
        }
        return mSeriesEnd;
    case ekByDate:
        return mEndDate;
    default:
        return 0;
    }
}

DateTime RecurrenceRuleBase::CountedSeriesEnd() const
{
    // Walking begins before the start so that the start itself can be occurrence number one; with
    // a count of 3, the third result of NextAfter is the end.
    DateTime current = mStartDate - 1.0;
    const std::int32_t count = EffectiveOccurrences();
    for (std::int32_t i = 0; i < count; ++i) {
        const DateTime next = NextAfter(current);
        if (next == 0)
            return 0; // the series runs past the calendar
        if (!MinuteLater(next, current))
            return next; // a rule that cannot advance stays where it is
        current = next;
    }
    return current;
}

DateTime RecurrenceRuleBase::LastOccurrenceUpTo(DateTime end) const
{
    DateTime g = NextAfter(mStartDate);
    DateTime r = g;
    while (g != 0 && !MinuteLater(g, end)) {
        r = g;
        const DateTime next = NextAfter(g);
        // Also stops on a rule that stands still, which would otherwise loop for ever.
        if (!MinuteLater(next, g))
            break;
        g = next;
    }
    return r;
}

DateTime RecurrenceRuleBase::NextDate(DateTime x) const
{
    const DateTime n = NextAfter(x);
    if (!HasEnd())
        return n;
    const DateTime end = SeriesEnd();
    if (!MinuteLater(n, end))
        return n;
    // Past the end the answer is the last occurrence, not 0, so the result can lie at or before x.
    return LastOccurrenceUpTo(end);
}

bool RecurrenceRuleBase::NeverOccurs() const
{
    if (mEndKind != ekByDate)
        return false;
    // The second test catches an end between the start and the first occurrence: a start on
    // Monday, an end on Wednesday and a weekly rule for Fridays.
    return MinuteEarlier(mEndDate, mStartDate) || MinuteEarlier(mEndDate, FirstOccurrence());
}

DateTime RecurrenceRuleBase::FirstCandidate(DateTime x) const
{
    if (MinuteLater(mStartDate, x))
        return mStartDate;
    const std::int64_t startMs = ToMSecs(mStartDate);
    const std::int64_t xMs = ToMSecs(x);
    const std::int64_t startTime = startMs - FloorDay(startMs) * kMSecsPerDay;
    const std::int64_t xDay = FloorDay(xMs);
    const std::int64_t xTime = xMs - xDay * kMSecsPerDay;
    std::int64_t candidate = xDay * kMSecsPerDay + startTime;
    // The start's time of day must lie at least a full minute after x. With a start time of 09:00,
    // x at 08:30 keeps its own day, while 08:59:30 or 09:00 moves to the next.
    if (startTime - xTime < kMSecsPerMinute)
        candidate += kMSecsPerDay;
    return FromMSecs(candidate);
}

void RecurrenceRuleBase::SetOccurrences(std::int32_t value)
{
    mOccurrences = value;
    Changed();
}

void RecurrenceRuleBase::SetEndKind(std::uint8_t value)
{
    mEndKind = value;
    Changed();
}

void RecurrenceRuleBase::SetEndDate(DateTime value)
{
    mEndDate = value;
    Changed();
}

void RecurrenceRuleBase::SetStartDate(DateTime value)
{
    mStartDate = value;
    Changed();
}

QString RecurrenceRuleBase::Describe() const
{
    QString text = DescribeKind();
    text += QStringLiteral("\r  Start at %1").arg(TextFormat::GeneralDateTime(mStartDate));
    switch (mEndKind) {
    case ekNoEnd:
        text += QStringLiteral(" and doesn't end.");
        break;
    case ekAfterOccurrences:
        text += QStringLiteral(" and will be finished after %1 repeats(%2).")
                    .arg(mOccurrences)
                    .arg(TextFormat::GeneralDateTime(SeriesEnd()));
        break;
    case ekByDate:
        text += QStringLiteral(" and will be finished on %1.")
                    .arg(TextFormat::GeneralDateTime(mEndDate));
        break;
    default:
        break;
    }
    return text;
}

// Reads in the order SaveTo writes; a kind's own fields follow these, so a change of order breaks
// stored files.
void RecurrenceRuleBase::LoadFrom(Archive& arch)
{
    mStartDate = arch.ReadDouble();
    mEndKind = static_cast<std::uint8_t>(arch.ReadInt32());
    mOccurrences = arch.ReadInt32();
    mEndDate = arch.ReadDouble();
    Changed();
}

void RecurrenceRuleBase::SaveTo(Archive& arch) const
{
    arch.WriteDouble(mStartDate);
    arch.WriteInt32(mEndKind);
    arch.WriteInt32(mOccurrences);
    arch.WriteDouble(mEndDate);
}

// Uses the interface alone, so the other rule may be of a different kind.
void RecurrenceRuleBase::Assign(const RecurrenceRule& other)
{
    mStartDate = other.StartDate();
    mEndKind = other.EndKind();
    mOccurrences = other.Occurrences();
    mEndDate = other.EndDate();
    Changed();
}

bool RecurrenceRuleBase::Equals(const RecurrenceRule& other) const
{
    // Dates are compared exactly, so starts one second apart make rules unequal.
    return Kind() == other.Kind() && mStartDate == other.StartDate() &&
           mEndKind == other.EndKind() && mOccurrences == other.Occurrences() &&
           mEndDate == other.EndDate();
}

} // namespace quill
