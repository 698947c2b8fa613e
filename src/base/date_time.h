#pragma once

#include <QDate>
#include <QDateTime>
#include <cstdint>

namespace quill {

// A date-time is a double counting days since 1899-12-30 in local time; the
// fraction is the time of day and 0 means "no date". Days before the epoch keep
// the time of day as a positive fraction (-1.25 is 1899-12-29 06:00).
using DateTime = double;

namespace DateUtil {

constexpr double kOneMinute = 1.0 / 1440.0;
constexpr std::int64_t kMSecsPerDay = 86400000;
constexpr std::int64_t kMSecsPerMinute = 60000;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

struct Ymd
{
    int year = 0;
    int month = 0;
    int day = 0;
};

// Whole-day part, truncated toward zero, and the time of day as a fraction.
int DatePart(DateTime value);
double TimePart(DateTime value);
DateTime Combine(int dayNumber, double timeOfDay);

// Milliseconds on a linear scale; recurrence arithmetic works in these so that
// repeated additions do not drift and minute comparisons are exact.
std::int64_t ToMSecs(DateTime value);
// The day number of a linear millisecond count (rounding toward the past).
inline std::int64_t FloorDay(std::int64_t msecs)
{
    std::int64_t day = msecs / kMSecsPerDay;
    if (msecs % kMSecsPerDay < 0)
        --day;
    return day;
}
DateTime FromMSecs(std::int64_t msecs);

// Signed difference a - b in whole minutes, truncated toward zero.
std::int64_t MinutesBetween(DateTime a, DateTime b);
inline bool MinuteEqual(DateTime a, DateTime b)
{
    return MinutesBetween(a, b) == 0;
}
inline bool MinuteLater(DateTime a, DateTime b)
{
    return MinutesBetween(a, b) > 0;
}
inline bool MinuteEarlier(DateTime a, DateTime b)
{
    return MinutesBetween(a, b) < 0;
}

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
Ymd DecodeDay(int dayNumber);
int EncodeDay(int year, int month, int day);
// True when the day lies within years 1 to 9999.
bool IsCalendarDay(int dayNumber);
bool IsCalendarDate(DateTime value);

int IsoWeekday(int dayNumber);    // Monday 1 .. Sunday 7
int IsoWeekNumber(int dayNumber); // 1 .. 53
int IsoWeeksInYear(int isoYear);  // 52 or 53
int IsoWeekYear(int dayNumber);   // the year that the day's ISO week belongs to
// Row of the day in a month calendar whose rows start on Monday (1 .. 6).
int WeekOfMonth(int dayNumber);
int LastWeekOfMonth(int dayNumber);

QDate ToQDate(DateTime value);
// The time of day to the whole minute: what a time field holds.
QTime MinuteOfDay(DateTime value);
// The moment with its seconds dropped.
DateTime StartOfMinute(DateTime value);
// The moment of `time` on `date`, to the whole minute, with no time zone in
// between: a local moment that a clock change skips must not move.
DateTime AtMinute(const QDate& date, const QTime& time);
QDateTime ToQDateTime(DateTime value);
DateTime FromQDate(const QDate& date);
DateTime FromQDateTime(const QDateTime& dateTime);
// "yyyy-MM-dd HH:mm:ss", the form of exchange files.
QString FormatIso(DateTime value);
// "yyyy-MM-dd[ hh:mm[:ss]]" (also with "T" between date and time).
DateTime Parse(const QString& text, bool* ok = nullptr);
DateTime Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

} // namespace DateUtil

} // namespace quill
