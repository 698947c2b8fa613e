/*
 * Converts date-times between the day-count double, calendar fields, linear milliseconds, Qt types
 * and text, and derives weekdays and week numbers from day numbers. Calendar work passes through
 * DaysFromCivil and CivilFromDays, which count from 1970-01-01, so their callers shift by
 * kUnixEpochDay. A double is taken apart with DatePart and TimePart and put together with Combine,
 * because before the epoch the fraction points away from zero and plain addition would give
 * another moment. Comparisons and text output go through ToMSecs, where time runs evenly across
 * the epoch.
 */
#include "date_time.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace DateUtil {
namespace {

// Day number of 1970-01-01 in our scale.
constexpr int kUnixEpochDay = 25569;

// Howard Hinnant's civil calendar algorithms (proleptic Gregorian).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so a leap day comes last and shifts no other month; January
    // and February belong to the year before. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306
    // and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero; taking off 399 first makes it round down, which keeps yoe
    // within 0 to 399 for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Ymd CivilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 would otherwise give year 400 instead of 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

const int kFirstCalendarDay = static_cast<int>(DaysFromCivil(kMinYear, 1, 1)) + kUnixEpochDay;
const int kLastCalendarDay = static_cast<int>(DaysFromCivil(kMaxYear, 12, 31)) + kUnixEpochDay;

} // namespace

int DatePart(DateTime value)
{
    const double t = std::trunc(value);
    // Casting a double outside the int range is undefined, so the test comes first. NaN passes
    // both comparisons and needs its own check.
    if (t > 2147483647.0 || t < -2147483648.0 || std::isnan(t))
        return 0;
    return static_cast<int>(t);
}

double TimePart(DateTime value)
{
    return std::fabs(value - std::trunc(value));
}

DateTime Combine(int dayNumber, double timeOfDay)
{
    // Before the epoch the time is subtracted: day -1 at 06:00 is -1 - 0.25 = -1.25, which
    // TimePart reads back as 0.25.
    return dayNumber >= 0 ? dayNumber + timeOfDay : dayNumber - timeOfDay;
}

std::int64_t ToMSecs(DateTime value)
{
    if (!std::isfinite(value))
        return 0;
    const int day = DatePart(value);
    // A fraction just under 1 may round to a full 86400000, which carries into the next day in the
    // sum below.
    const auto timeMs = static_cast<std::int64_t>(std::llround(TimePart(value) * kMSecsPerDay));
    return static_cast<std::int64_t>(day) * kMSecsPerDay + timeMs;
}

DateTime FromMSecs(std::int64_t msecs)
{
    std::int64_t day = msecs / kMSecsPerDay;
    std::int64_t rest = msecs % kMSecsPerDay;
    // The remainder of a negative count is negative, so one day is borrowed: -64800000 gives day 0
    // and rest -64800000, then day -1 and rest 21600000, which is -1.25.
    if (rest < 0) {
        rest += kMSecsPerDay;
        --day;
    }
    return Combine(static_cast<int>(day), static_cast<double>(rest) / kMSecsPerDay);
}

std::int64_t MinutesBetween(DateTime a, DateTime b)
{
    return (ToMSecs(a) - ToMSecs(b)) / kMSecsPerMinute;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year))
        return 29;
    // Months count from 1; a month of 0 would index before the table.
    return kDays[(month - 1) % 12];
}

Ymd DecodeDay(int dayNumber)
{
    return CivilFromDays(static_cast<std::int64_t>(dayNumber) - kUnixEpochDay);
}

int EncodeDay(int year, int month, int day)
{
    return static_cast<int>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kUnixEpochDay);
}

bool IsCalendarDay(int dayNumber)
{
    return dayNumber >= kFirstCalendarDay && dayNumber <= kLastCalendarDay;
}

bool IsCalendarDate(DateTime value)
{
    // The limits are open and one day wider on each side, so every time of day on the first and
    // last day is accepted.
    return !std::isnan(value) && value > kFirstCalendarDay - 1.0 && value < kLastCalendarDay + 1.0;
}

int IsoWeekday(int dayNumber)
{
    // Day 0 (1899-12-30) was a Saturday.
    int r = (dayNumber + 5) % 7;
    // The remainder is negative for days before -5: day -6 gives -1, then 6, and returns 7, a
    // Sunday.
    if (r < 0)
        r += 7;
    return r + 1;
}

int IsoWeeksInYear(int year)
{
    // A year has 53 ISO weeks when it starts on a Thursday, or on a Wednesday
    // in a leap year.
    const int jan1 = IsoWeekday(EncodeDay(year, 1, 1));
    return (jan1 == 4 || (jan1 == 3 && IsLeapYear(year))) ? 53 : 52;
}

// Friday 2021-01-01 moves back one day to Thursday 2020-12-31, so its week belongs to 2020.
int IsoWeekYear(int dayNumber)
{
    // The Thursday of the week decides its year.
    return DecodeDay(dayNumber - IsoWeekday(dayNumber) + 4).year;
}

int IsoWeekNumber(int dayNumber)
{
    const Ymd ymd = DecodeDay(dayNumber);
    const int dayOfYear = dayNumber - EncodeDay(ymd.year, 1, 1) + 1;
    const int week = (dayOfYear - IsoWeekday(dayNumber) + 10) / 7;
    // Early January can belong to the last week of the year before: 2021-01-01 gives (1 - 5 + 10)
    // / 7 = 0, hence week 53 of 2020.
    if (week < 1)
        return IsoWeeksInYear(ymd.year - 1);
    // Late December can belong to week 1 of the next year: Monday 2018-12-31 gives (365 - 1 + 10)
    // / 7 = 53, but 2018 has 52 weeks.
    if (week > IsoWeeksInYear(ymd.year))
        return 1;
    return week;
}

int WeekOfMonth(int dayNumber)
{
    const Ymd ymd = DecodeDay(dayNumber);
    const int first = dayNumber - (ymd.day - 1);
    // Mondays after the 1st and not after the day.
    const int firstWeekday = IsoWeekday(first);
    // A month that starts on Monday gets its second row seven days later. One that starts on
    // Saturday gets it on the 3rd, so its 31st is in row 2 + 28 / 7 = 6.
    const int firstMondayAfter = first + (firstWeekday == 1 ? 7 : 8 - firstWeekday);
    if (dayNumber < firstMondayAfter)
        return 1;
    return 2 + (dayNumber - firstMondayAfter) / 7;
}

int LastWeekOfMonth(int dayNumber)
{
    const Ymd ymd = DecodeDay(dayNumber);
    return WeekOfMonth(dayNumber + DaysInMonth(ymd.year, ymd.month) - ymd.day);
}

QDate ToQDate(DateTime value)
{
    static const qint64 kEpochJulian = QDate(1899, 12, 30).toJulianDay();
    return QDate::fromJulianDay(kEpochJulian + DatePart(value));
}

QTime MinuteOfDay(DateTime value)
{
    // To the millisecond first: 16:30 may be stored a hair below it.
    const auto ms = std::llround(TimePart(value) * kMSecsPerDay);
    // Rounding can reach 24:00, which QTime cannot hold, so the result stops at 23:59.
    const auto minutes = std::min<long long>(ms / kMSecsPerMinute, 24 * 60 - 1);
    return QTime(int(minutes / 60), int(minutes % 60));
}

DateTime StartOfMinute(DateTime value)
{
    return AtMinute(ToQDate(value), MinuteOfDay(value));
}

DateTime AtMinute(const QDate& date, const QTime& time)
{
    // An invalid time counts as midnight.
    const int minutes = time.isValid() ? time.hour() * 60 + time.minute() : 0;
    return Combine(int(FromQDate(date)), minutes / 1440.0);
}

QDateTime ToQDateTime(DateTime value)
{
    const auto ms = static_cast<int>(std::llround(TimePart(value) * kMSecsPerDay));
    // Capped at the last millisecond of the same day; unlike ToMSecs, this does not carry into the
    // next day.
    QTime time = QTime::fromMSecsSinceStartOfDay(std::min(ms, static_cast<int>(kMSecsPerDay) - 1));
    return QDateTime(ToQDate(value), time);
}

DateTime FromQDate(const QDate& date)
{
    static const qint64 kEpochJulian = QDate(1899, 12, 30).toJulianDay();
    if (!date.isValid())
        return 0;
    return static_cast<double>(date.toJulianDay() - kEpochJulian);
}

DateTime FromQDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const int day = static_cast<int>(FromQDate(dateTime.date()));
    return Combine(day, dateTime.time().msecsSinceStartOfDay() / static_cast<double>(kMSecsPerDay));
}

DateTime Make(int year, int month, int day, int hour, int minute, int second)
{
    return Combine(EncodeDay(year, month, day),
                   (hour * 3600000.0 + minute * 60000.0 + second * 1000.0) / kMSecsPerDay);
}

QString FormatIso(DateTime value)
{
    // Rounding to milliseconds before splitting lets a time a hair below midnight show as 00:00:00
    // of the next day, with date and time in agreement.
    const std::int64_t ms = ToMSecs(value);
    std::int64_t day = ms / kMSecsPerDay;
    std::int64_t rest = ms % kMSecsPerDay;
    if (rest < 0) {
        rest += kMSecsPerDay;
        --day;
    }
    const Ymd ymd = DecodeDay(static_cast<int>(day));
    const int seconds = static_cast<int>(rest / 1000);
    char16_t out[19];
    // Fills digits from right to left with leading zeros; the buffer has no terminator, so its
    // length is passed on explicitly.
    auto put = [&out](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            out[at + i] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        }
    };
    put(0, std::clamp(ymd.year, 0, 9999), 4);
    out[4] = u'-';
    put(5, ymd.month, 2);
    out[7] = u'-';
    put(8, ymd.day, 2);
    out[10] = u' ';
    put(11, seconds / 3600, 2);
    out[13] = u':';
    put(14, seconds / 60 % 60, 2);
    out[16] = u':';
    put(17, seconds % 60, 2);
    return QString(reinterpret_cast<const QChar*>(out), 19);
}

DateTime Parse(const QString& text, bool* ok)
{
    // Hand-written rather than a regular expression: exchange files hold
    // several of these per task.
    const QString t = text.trimmed();
    qsizetype pos = 0;
    // Takes at most maxDigits and leaves pos after them even on failure; the && chains below then
    // stop. isDigit also accepts digits of other scripts, hence the ASCII test.
    auto number = [&](int minDigits, int maxDigits, int& value) {
        int digits = 0;
        value = 0;
        while (pos < t.size() && digits < maxDigits && t[pos].isDigit() && t[pos].unicode() < 128) {
            value = value * 10 + (t[pos].unicode() - u'0');
            ++pos;
            ++digits;
        }
        return digits >= minDigits;
    };
    auto expect = [&](QChar c) {
        if (pos < t.size() && t[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    bool good = number(1, 4, y) && expect(QLatin1Char('-')) && number(1, 2, mo) &&
                expect(QLatin1Char('-')) && number(1, 2, d);
    // A date alone is complete; anything after it must be a full hour and minute, with optional
    // seconds and nothing left over.
    if (good && pos < t.size()) {
        good = (expect(QLatin1Char(' ')) || expect(QLatin1Char('T'))) && number(1, 2, h) &&
               expect(QLatin1Char(':')) && number(2, 2, mi);
        if (good && pos < t.size())
            good = expect(QLatin1Char(':')) && number(2, 2, s);
        good = good && pos == t.size();
    }
    // The month is checked before DaysInMonth uses it as a table index.
    good = good && y >= kMinYear && mo >= 1 && mo <= 12 && d >= 1 && d <= DaysInMonth(y, mo) &&
           h < 24 && mi < 60 && s < 60;
    if (ok)
        *ok = good;
    // Failure returns 0, but so does a valid 1899-12-30 at midnight; only `ok` tells them apart.
    return good ? Make(y, mo, d, h, mi, s) : 0;
}

} // namespace DateUtil

} // namespace quill
