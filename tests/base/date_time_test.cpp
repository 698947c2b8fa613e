/*
 * Checks moments held as a double that counts days from 30 December 1899, with the time of day as
 * the fraction. The tests convert such moments to and from calendar parts, Qt's types and text,
 * and compare them by whole minutes so that rounding in the double does not matter. QDate and
 * QDateTime serve as the reference where Qt has the same function. TextFormat's settings and the
 * Clock are shared by the whole process, so a test that changes them puts them back at its end.
 */
#include "base/clock.h"
#include "base/date_time.h"
#include "base/text_format.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace quill {

using namespace DateUtil;

TEST(DateTime, EpochAndParts)
{
    EXPECT_EQ(Make(1899, 12, 30), 0.0);
    EXPECT_EQ(Make(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(Make(2024, 5, 6, 12, 0), 45418.5);
    EXPECT_EQ(DatePart(45418.75), 45418);
    EXPECT_DOUBLE_EQ(TimePart(45418.75), 0.75);
    // Before the epoch the time of day stays a positive fraction.
    EXPECT_EQ(DatePart(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimePart(-1.25), 0.25);
    // The whole part counts days back from the epoch and the fraction still runs forward within
    // that day: -1.25 is 29 December at 06:00, not 28 December at 18:00.
    EXPECT_EQ(ToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_DOUBLE_EQ(FromMSecs(ToMSecs(-1.25)), -1.25);
}

TEST(DateTime, MinuteComparison)
{
    // The difference is cut toward zero, so anything under 60 seconds either way counts as equal:
    // 10:00:00 against 10:00:30 gives 0, as does 09:59:01, while 09:59:00 gives 1.
    const DateTime base = Make(2024, 1, 1, 10, 0);
    struct Case
    {
        DateTime other;
        std::int64_t minutes; // base - other, truncated
    } cases[] = {
        {Make(2024, 1, 1, 10, 0, 30), 0}, // 30 s apart: minute-equal
        {Make(2024, 1, 1, 9, 59, 1), 0},  // 59 s apart
        {Make(2024, 1, 1, 9, 59, 0), 1},  // one whole minute
        {Make(2024, 1, 1, 10, 1, 0), -1}, {Make(2023, 12, 31, 10, 0), 1440},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MinutesBetween(base, c.other), c.minutes) << c.other;
        EXPECT_EQ(MinuteEqual(base, c.other), c.minutes == 0);
        EXPECT_EQ(MinuteLater(base, c.other), c.minutes > 0);
        EXPECT_EQ(MinuteEarlier(base, c.other), c.minutes < 0);
    }
    // Repeated additions of a day must not drift into a different minute.
    DateTime t = base;
    // 10:00 is 0.41666... of a day and has no exact double, so each addition may round. After 1000
    // days the distance must still be exactly 1,440,000 minutes.
    for (int i = 0; i < 1000; ++i)
        t += 1.0;
    EXPECT_EQ(MinutesBetween(t, base), 1000 * 1440);
}

TEST(DateTime, CalendarAgreesWithQDateForEveryDayOfSixtyYears)
{
    // Assertions rather than expectations, so that an error stops at the first wrong day instead
    // of being reported for thousands.
    for (QDate d(1990, 1, 1); d <= QDate(2050, 12, 31); d = d.addDays(1)) {
        const int day = static_cast<int>(FromQDate(d));
        const Ymd ymd = DecodeDay(day);
        ASSERT_EQ(ymd.year, d.year());
        ASSERT_EQ(ymd.month, d.month());
        ASSERT_EQ(ymd.day, d.day());
        ASSERT_EQ(EncodeDay(d.year(), d.month(), d.day()), day);
        ASSERT_EQ(IsoWeekday(day), d.dayOfWeek()) << d.toString(Qt::ISODate).toStdString();
        // ISO weeks cross the turn of the year: Sunday, 1 January 2023 still belongs to week 52,
        // so the range covers many such borders.
        ASSERT_EQ(IsoWeekNumber(day), d.weekNumber()) << d.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(ToQDate(day), d);
    }
}

TEST(DateTime, WeekOfMonth)
{
    // The week is the row in a month sheet whose rows begin on Monday. In January 2023 the 1st
    // stands alone in row 1, the 2nd to 8th fill row 2, and the 23rd is in row 5. February 2021
    // fills exactly four rows.
    struct Case
    {
        int y, m, d;
        int week;
        int last;
    } cases[] = {
        {2023, 1, 1, 1, 6}, // January 2023 begins on a Sunday: the 30th is in row 6
        {2023, 1, 2, 2, 6}, // first Monday after the 1st starts row 2
        {2023, 1, 23, 5, 6}, {2023, 1, 30, 6, 6},
        {2024, 4, 1, 1, 5}, // April 2024 begins on a Monday
        {2024, 4, 7, 1, 5},  {2024, 4, 8, 2, 5},
        {2024, 4, 30, 5, 5}, {2021, 2, 1, 1, 4}, // February 2021: Monday the 1st, 28 days
        {2021, 2, 28, 4, 4},
    };
    for (const auto& c : cases) {
        const int day = EncodeDay(c.y, c.m, c.d);
        EXPECT_EQ(WeekOfMonth(day), c.week) << c.y << '-' << c.m << '-' << c.d;
        EXPECT_EQ(LastWeekOfMonth(day), c.last) << c.y << '-' << c.m << '-' << c.d;
    }
}

TEST(DateTime, QDateTimeRoundTripAndParse)
{
    const QDateTime dt(QDate(2024, 2, 29), QTime(23, 59, 58, 500));
    EXPECT_EQ(ToQDateTime(FromQDateTime(dt)), dt);
    bool ok = false;
    EXPECT_EQ(Parse(QStringLiteral("2024-05-06 10:30:15"), &ok), Make(2024, 5, 6, 10, 30, 15));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Parse(QStringLiteral("2024-05-06"), &ok), Make(2024, 5, 6));
    EXPECT_TRUE(ok);
    // The flag is still true from the parse before, so a failing Parse has to clear it and not
    // just leave it. The texts cover a day and a month that do not exist, words, hour 24 and
    // nothing at all.
    for (const char* bad : {"2023-02-29", "2024-13-01", "tomorrow", "2024-05-06 24:00", ""}) {
        Parse(QString::fromLatin1(bad), &ok);
        EXPECT_FALSE(ok) << bad;
    }
    // EncodeDay also counts past the year 9999; the limit of the calendar is drawn by
    // IsCalendarDay.
    EXPECT_FALSE(IsCalendarDay(EncodeDay(10000, 1, 1)));
    EXPECT_TRUE(IsCalendarDay(EncodeDay(9999, 12, 31)));
}

// Due and reminder moments read in whole minutes whatever the system's time
// pattern, and a moment at midnight is the date alone.
TEST(TextFormat, DueMomentsInHoursAndMinutes)
{
    // Seconds and milliseconds leave the pattern together with the separator before them, while an
    // AM/PM mark behind them stays: "h:mm:ss AP" gives 4:30 PM and "HH.mm.ss.zzz" gives 00.05.
    const struct
    {
        const char* shortTime;
        DateTime moment;
        const char* text;
    } cases[] = {
        {"HH:mm:ss", Make(2024, 5, 6), "2024-05-06"},
        {"HH:mm:ss", Make(2024, 5, 6, 16, 30), "2024-05-06 16:30"},
        {"HH:mm:ss", Make(2024, 5, 6, 16, 30, 9), "2024-05-06 16:30"},
        {"h:mm:ss AP", Make(2024, 5, 6, 16, 30), "2024-05-06 4:30 PM"},
        {"HH.mm.ss.zzz", Make(2024, 5, 6, 0, 5), "2024-05-06 00.05"},
        {"HH:mm", Make(2024, 5, 6, 23, 59), "2024-05-06 23:59"},
        // A hair before midnight as a double is midnight.
        {"HH:mm", Make(2024, 5, 6) - 1e-9, "2024-05-05"},
    };
    for (const auto& c : cases) {
        FormatSettings settings = FormatSettings::Fixed();
        settings.shortTimeFormat = QString::fromLatin1(c.shortTime);
        TextFormat::SetSettings(settings);
        EXPECT_EQ(TextFormat::DueMoment(c.moment), QString::fromLatin1(c.text)) << c.shortTime;
    }
    TextFormat::SetSettings(FormatSettings::Fixed());
}

TEST(DateTime, TimeFieldsHoldWholeMinutes)
{
    // Seconds are cut, not rounded: 09:42:08 gives 9:42 and 23:59:59 stays 23:59. A hair of 1e-10
    // days, about 9 microseconds, is evened out first, or 16:30 would fall to 16:29.
    EXPECT_EQ(MinuteOfDay(Make(2024, 5, 6, 9, 42, 8)), QTime(9, 42));
    // 16:30 stored a hair below it is still 16:30.
    EXPECT_EQ(MinuteOfDay(Make(2024, 5, 6, 16, 30) - 1e-10), QTime(16, 30));
    EXPECT_EQ(MinuteOfDay(Make(2024, 5, 6, 23, 59, 59)), QTime(23, 59));
    EXPECT_EQ(AtMinute(QDate(2024, 5, 6), QTime(16, 30, 9)), Make(2024, 5, 6, 16, 30));
    // An invalid QTime counts as midnight, so the result is the bare date.
    EXPECT_EQ(AtMinute(QDate(2024, 5, 6), QTime()), Make(2024, 5, 6));
    EXPECT_EQ(StartOfMinute(Make(2024, 5, 6, 23, 59, 59)), Make(2024, 5, 6, 23, 59));
}

TEST(TextFormat, FixedSettings)
{
    EXPECT_EQ(TextFormat::ShortDate(Make(2024, 5, 6, 10, 30)), QStringLiteral("2024-05-06"));
    EXPECT_EQ(TextFormat::LongTime(Make(2024, 5, 6, 10, 30, 5)), QStringLiteral("10:30:05"));
    EXPECT_EQ(TextFormat::GeneralDateTime(Make(2024, 5, 6, 10, 30)),
              QStringLiteral("2024-05-06 10:30:00"));
    EXPECT_EQ(TextFormat::GeneralDateTime(Make(2024, 5, 6)), QStringLiteral("2024-05-06"));

    FormatSettings comma = FormatSettings::Fixed();
    comma.decimalSeparator = QLatin1Char(',');
    // The separator applies at once to all later formatting, so the fixed settings return before
    // the last check.
    TextFormat::SetSettings(comma);
    EXPECT_EQ(TextFormat::Number(1.5), QStringLiteral("1,5"));
    EXPECT_EQ(TextFormat::Number(2.26, 1), QStringLiteral("2,3"));
    TextFormat::SetSettings(FormatSettings::Fixed());
    EXPECT_EQ(TextFormat::Number(1.5), QStringLiteral("1.5"));
}

TEST(Clock, SystemNowIsLocalWallClockTime)
{
    Clock::UseSystem();
    // The clock's moment must lie between two readings of Qt's clock. The slack of 1e-8 days, a
    // little under a millisecond, allows for rounding in the conversions.
    const DateTime before = DateUtil::FromQDateTime(QDateTime::currentDateTime());
    const DateTime now = Clock::Now();
    const DateTime after = DateUtil::FromQDateTime(QDateTime::currentDateTime());
    EXPECT_LE(before - 1e-8, now);
    EXPECT_LE(now, after + 1e-8);
    Clock::SetFixed(DateUtil::Make(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(Clock::Now(), DateUtil::Make(2024, 1, 2, 3, 4, 5));
    Clock::UseSystem();
}

TEST(DateTime, IsoTextRoundTrips)
{
    // The list takes in the first and last calendar years, the epoch itself and a moment before it
    // with a time of day, where the number is negative. Parsing must give back exactly the same
    // double.
    for (DateTime t : {Make(2024, 5, 6, 14, 30, 5), Make(1, 1, 1), Make(9999, 12, 31, 23, 59, 59),
                       Make(1899, 12, 30), Make(1850, 7, 4, 6, 7, 8)}) {
        const QString text = FormatIso(t);
        EXPECT_EQ(text, ToQDateTime(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        bool ok = false;
        EXPECT_EQ(Parse(text, &ok), t) << text.toStdString();
        EXPECT_TRUE(ok);
    }
    bool ok = false;
    EXPECT_EQ(Parse(QStringLiteral("2024-05-06T07:08"), &ok), Make(2024, 5, 6, 7, 8));
    EXPECT_TRUE(ok);
    // The time may be left out whole or lack its seconds, but not its minutes. Nothing may follow
    // a complete text, dates need hyphens, and digits of other scripts do not count, which is why
    // this text is read as UTF-8.
    for (const char* bad :
         {"2024-05-06 7", "2024-05-06 07:08:", "2024-05-06x", "2024/05/06", "١٢-05-06"}) {
        Parse(QString::fromUtf8(bad), &ok);
        EXPECT_FALSE(ok) << bad;
    }
}

} // namespace quill
