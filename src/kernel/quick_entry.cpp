/*
 * Turns a typed line into the parts of a task and then into the task itself. QuickEntry::Parse
 * picks out the priority and category words, then offers shorter and shorter runs of the last
 * words to ParseDuePhrase until one is a date. ParseDuePhrase lower-cases its phrase, because the
 * helpers compare against lower-case words, takes the time off the end and leaves the day to
 * DateOf. DateOf reports failure as an invalid QDate, ParseDuePhrase as no value, and the words
 * then stay in the name. AddTo settles the category through Target before it creates anything.
 */
#include "quick_entry.h"

#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <QRegularExpression>
#include <QStringList>

namespace quill {

using namespace DateUtil;

namespace {

// A time of day on the 24-hour clock; ParseTime gives hours from 0 to 23 and minutes from 0 to 59.
struct Time
{
    int hour = 0;
    int minute = 0;
};

// "9:00", "14:30", "9am", "9:30pm" or "noon"; a bare number is no time.
std::optional<Time> ParseTime(const QString& word)
{
    if (word == QLatin1String("noon"))
        return Time{12, 0};
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})(?::(\\d{2}))?(am|pm)?$"));
    const QRegularExpressionMatch match = pattern.match(word);
    // With neither minutes nor am/pm the word is just a number, so the "15" of "jan 15" is left
    // for the date.
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        return std::nullopt;
    int hour = match.captured(1).toInt();
    const int minute = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    if (!match.captured(3).isEmpty()) {
        // The 12-hour clock has no 0 and no 14, so "0am" and "14:30pm" are refused, not converted.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // The remainder turns 12 into 0 before the half day is added: 12am is 0, 12pm is 12 and
        // 9pm is 21.
        hour = hour % 12 + (match.captured(3) == QLatin1String("pm") ? 12 : 0);
    }
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return Time{hour, minute};
}

// Lower-cases a locale's name and drops one final dot, so that an abbreviation the locale writes
// as "jan." matches a typed "jan".
QString Bare(QString name)
{
    name = name.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// 1 (Monday) to 7, or 0: English names and the locale's.
int WeekdayOf(const QString& word, const QLocale& locale)
{
    static const QStringList english = {QStringLiteral("monday"),    QStringLiteral("tuesday"),
                                        QStringLiteral("wednesday"), QStringLiteral("thursday"),
                                        QStringLiteral("friday"),    QStringLiteral("saturday"),
                                        QStringLiteral("sunday")};
    for (int day = 1; day <= 7; ++day) {
        const QString& name = english[day - 1];
        // From three letters on, the start of an English name is enough: "thurs" gives 4, while
        // "th" is too short to match.
        if (word == name || word == name.left(3) || (word.size() >= 3 && name.startsWith(word)))
            return day;
        if (word == Bare(locale.dayName(day, QLocale::LongFormat)) ||
            word == Bare(locale.dayName(day, QLocale::ShortFormat)))
            return day;
    }
    return 0;
}

// 1 to 12, or 0: English names and the locale's.
int MonthOf(const QString& word, const QLocale& locale)
{
    static const QStringList english = {
        QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
        QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
        QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
        QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
    for (int month = 1; month <= 12; ++month) {
        const QString& name = english[month - 1];
        // Stricter than for weekdays: the full name, its first three letters or "sept" match, but
        // "janu" does not.
        if (word == name || word == name.left(3) || (word == QLatin1String("sept") && month == 9))
            return month;
        // Some languages inflect the month's name when it stands beside a day, so both that form
        // and the standalone one are tried.
        for (const QString& own : {locale.monthName(month, QLocale::LongFormat),
                                   locale.monthName(month, QLocale::ShortFormat),
                                   locale.standaloneMonthName(month, QLocale::LongFormat),
                                   locale.standaloneMonthName(month, QLocale::ShortFormat)})
            if (word == Bare(own))
                return month;
    }
    return 0;
}

// "15", "15th", "1st" or "15." as a day of the month.
int DayOf(QString word)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})(st|nd|rd|th|\\.)?$"));
    const QRegularExpressionMatch match = pattern.match(word);
    const int day = match.hasMatch() ? match.captured(1).toInt() : 0;
    // The month is not known here, so 31 passes even for February; QDate then finds such a date
    // invalid.
    return day >= 1 && day <= 31 ? day : 0;
}

// A count in digits or as a word from "a" to "ten". Digits below 0 or above 100000 give no value,
// and 0 is allowed, so "in 0 days" is today.
std::optional<int> AmountOf(const QString& word)
{
    static const QStringList words = {
        QStringLiteral("a"),     QStringLiteral("one"),   QStringLiteral("two"),
        QStringLiteral("three"), QStringLiteral("four"),  QStringLiteral("five"),
        QStringLiteral("six"),   QStringLiteral("seven"), QStringLiteral("eight"),
        QStringLiteral("nine"),  QStringLiteral("ten")};
    if (word == QLatin1String("an"))
        return 1;
    // The position in the list is the number itself, "two" at 2 and "ten" at 10; position 0 holds
    // "a", which counts as 1.
    if (const auto at = words.indexOf(word); at >= 0)
        return at == 0 ? 1 : static_cast<int>(at);
    bool ok = false;
    const int value = word.toInt(&ok);
    return ok && value >= 0 && value <= 100000 ? std::optional<int>(value) : std::nullopt;
}

// A day and month with an optional year; without one, the next time that
// day comes.
QDate DayMonth(int day, int month, const QString& year, const QDate& today)
{
    if (!year.isEmpty()) {
        bool ok = false;
        const int y = year.toInt(&ok);
        // The year must be four characters long: "27" would otherwise be taken as the year 27.
        return ok && year.size() == 4 ? QDate(y, month, day) : QDate();
    }
    QDate date(today.year(), month, day);
    // Today still counts as this year's date: on 10 March, "10 mar" is today and "9 mar" falls in
    // the next year.
    if (date.isValid() && date < today)
        date = QDate(today.year() + 1, month, day);
    return date;
}

// The locale's short date format, also with a four-digit year.
QDate LocaleDate(const QString& text, const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QDate date = locale.toDate(text, format);
    if (date.isValid() && !format.contains(QLatin1String("yyyy")))
        date = date.addYears(100); // two-digit years are read as 19yy
    // A year typed in full does not fit a two-digit format, so the format is widened: "d/M/yy"
    // becomes "d/M/yyyy" and reads 15/1/2027.
    if (!date.isValid() && !format.contains(QLatin1String("yyyy")))
        date = locale.toDate(text,
                             QString(format).replace(QLatin1String("yy"), QLatin1String("yyyy")));
    return date;
}

// The day that lower-case words without a time stand for, or an invalid date. Fixed forms are
// tried before the locale's short format, which gets what no other form has claimed.
QDate DateOf(const QStringList& words, const QDate& today, const QLocale& locale)
{
    if (words.size() == 1) {
        const QString& word = words[0];
        if (word == QLatin1String("today"))
            return today;
        if (word == QLatin1String("tomorrow") || word == QLatin1String("tmrw"))
            return today.addDays(1);
        if (const int weekday = WeekdayOf(word, locale)) {
            // Days ahead, 0 to 6: from Friday (5) to Monday (1) it is (1 - 5 + 7) % 7 = 3. Naming
            // the weekday that today is gives 0, which is taken as a week from now.
            const int ahead = (weekday - today.dayOfWeek() + 7) % 7;
            return today.addDays(ahead == 0 ? 7 : ahead);
        }
        const QDate iso = QDate::fromString(word, Qt::ISODate);
        if (iso.isValid())
            return iso;
        return LocaleDate(word, locale);
    }
    if (words.size() == 2 && words[0] == QLatin1String("next")) {
        // The Monday of the coming week: 5 days on from a Wednesday (3), 7 from a Monday (1).
        if (words[1] == QLatin1String("week"))
            return today.addDays(8 - today.dayOfWeek());
        if (words[1] == QLatin1String("month"))
            return QDate(today.year(), today.month(), 1).addMonths(1);
        if (words[1] == QLatin1String("year"))
            return QDate(today.year() + 1, 1, 1);
        // "next fri" is the same day as "fri", since the one-word form already lands 1 to 7 days
        // ahead.
        if (WeekdayOf(words[1], locale))
            return DateOf({words[1]}, today, locale);
        return {};
    }
    if (words.size() == 3 && words[0] == QLatin1String("in")) {
        const std::optional<int> amount = AmountOf(words[1]);
        QString unit = words[2];
        if (unit.endsWith(QLatin1Char('s')))
            unit.chop(1);
        if (!amount)
            return {};
        if (unit == QLatin1String("day"))
            return today.addDays(*amount);
        if (unit == QLatin1String("week"))
            return today.addDays(7LL * *amount);
        if (unit == QLatin1String("month"))
            return today.addMonths(*amount);
        if (unit == QLatin1String("year"))
            return today.addYears(*amount);
        return {};
    }
    // "15 jan", "jan 15", "15 january 2027", "january 15 2027"
    if (words.size() == 2 || words.size() == 3) {
        const QString year = words.size() == 3 ? words[2] : QString();
        // The month's name decides which order was typed: "15 jan" fails here, as "15" names no
        // month, and passes the test below with the words swapped.
        if (const int month = MonthOf(words[0], locale); month && DayOf(words[1]))
            return DayMonth(DayOf(words[1]), month, year, today);
        if (const int month = MonthOf(words[1], locale); month && DayOf(words[0]))
            return DayMonth(DayOf(words[0]), month, year, today);
    }
    return LocaleDate(words.join(QLatin1Char(' ')), locale);
}

} // namespace

// Works from the end of the phrase inwards: the time is removed first, so that DateOf sees nothing
// but the day. "fri at 9 am" becomes "fri at 9am", then "fri" with a time of 9:00.
std::optional<DateTime> ParseDuePhrase(const QString& phrase, DateTime now, const QLocale& locale)
{
    QStringList words = phrase.simplified().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty() && (words[0] == QLatin1String("due") || words[0] == QLatin1String("by") ||
                             words[0] == QLatin1String("on")))
        words.removeFirst();
    // "2027-01-15T14:30" is a date and a time in one word.
    if (words.size() == 1 && words[0].contains(QLatin1Char('t')) && words[0].size() > 10 &&
        words[0][4] == QLatin1Char('-')) {
        // The phrase is lower-case by now, so the separator is "t". The two parts then pass
        // through the steps below like a date and a time typed apart.
        const QStringList parts = words[0].split(QLatin1Char('t'));
        words = parts;
    }
    std::optional<Time> time;
    if (words.size() >= 2 &&
        (words.last() == QLatin1String("am") || words.last() == QLatin1String("pm"))) {
        // The blank split "9 am" in two; joined again it has the form ParseTime reads.
        const QString half = words.takeLast();
        words.last() += half;
    }
    if (!words.isEmpty()) {
        time = ParseTime(words.last());
        if (time) {
            words.removeLast();
            if (!words.isEmpty() && words.last() == QLatin1String("at"))
                words.removeLast();
        }
    }
    const QDate today = ToQDate(now);
    // "in 2 hours" and "in 30 minutes" count from this minute: a due time is
    // a whole minute.
    if (words.size() == 3 && words[0] == QLatin1String("in") && !time) {
        QString unit = words[2];
        if (unit.endsWith(QLatin1Char('s')))
            unit.chop(1);
        const std::optional<int> amount = AmountOf(words[1]);
        const DateTime minute = StartOfMinute(now);
        // A DateTime counts in days, so an hour is 1/24 and a minute 1/1440: "in 90 minutes" adds
        // 90 / 1440 = 0.0625.
        if (amount && unit == QLatin1String("hour"))
            return minute + *amount / 24.0;
        if (amount && (unit == QLatin1String("minute") || unit == QLatin1String("min")))
            return minute + *amount / 1440.0;
    }
    QDate date;
    if (words.isEmpty()) {
        if (!time)
            return std::nullopt;
        // A time alone means today, even if that time has already gone by.
        date = today;
    } else {
        date = DateOf(words, today, locale);
    }
    if (!date.isValid())
        return std::nullopt;
    // The time becomes a fraction of the day: 14:30 is 870 minutes, or 870 / 1440.
    const int minutes = time ? time->hour * 60 + time->minute : 0;
    const DateTime value = Combine(static_cast<int>(FromQDate(date)), minutes / 1440.0);
    if (!IsCalendarDate(value))
        return std::nullopt;
    return value;
}

// Priority and category words may stand anywhere in the line and are removed first, so they do not
// break up a date phrase at the end. If several are given, the last one counts.
QuickEntry QuickEntry::Parse(const QString& text, DateTime now, const QLocale& locale)
{
    QuickEntry entry;
    QStringList words;
    for (const QString& word : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.size() > 1 && word.startsWith(QLatin1Char('!'))) {
            const QString name = word.mid(1).toLower();
            bool found = false;
            for (int priority = prLowest; priority <= prUrgent && !found; ++priority) {
                if (PriorityText(priority).toLower() == name) {
                    entry.priority = static_cast<std::uint8_t>(priority);
                    found = true;
                }
            }
            // A word whose name is no priority is not an error; it stays in the text, as does a
            // lone "!" or "#".
            if (found)
                continue;
        }
        if (word.size() > 1 && word.startsWith(QLatin1Char('#'))) {
            entry.category = word.mid(1);
            continue;
        }
        words << word;
    }
    // The longest phrase at the end that is a date, leaving a name before it.
    constexpr qsizetype kLongestPhrase = 5;
    // The longest run goes first because its tail may be a phrase too. In "Call Bob fri 9:00" the
    // run "Bob fri 9:00" fails and "fri 9:00" gives Friday, whereas "9:00" alone would have meant
    // today. One word is held back for the name, so "tomorrow" by itself is a task of that name.
    for (qsizetype take = std::min(kLongestPhrase, words.size() - 1); take >= 1; --take) {
        const QString phrase = words.mid(words.size() - take).join(QLatin1Char(' '));
        if (const std::optional<DateTime> due = ParseDuePhrase(phrase, now, locale)) {
            entry.due = due;
            entry.dueText = phrase;
            words = words.mid(0, words.size() - take);
            break;
        }
    }
    entry.name = words.join(QLatin1Char(' '));
    return entry;
}

// A typed category that does not exist is an error even when there is a selected one, so a
// misspelt name does not put the task somewhere else. `error` is left alone on success.
Category* QuickEntry::Target(Kernel& kernel, Category* selected, QString& error) const
{
    if (category.isEmpty()) {
        if (!selected)
            error = QStringLiteral("Choose a category for the task first.");
        return selected;
    }
    if (Category* named = kernel.Categories()->FindByName(category, Qt::CaseInsensitive))
        return named;
    error = QStringLiteral("No category is named \"%1\".").arg(category);
    return nullptr;
}

Task* QuickEntry::AddTo(Kernel& kernel, Category* selected, QString& error) const
{
    if (name.isEmpty()) {
        error = QStringLiteral("The task needs a name.");
        return nullptr;
    }
    // Both checks come before CreateTask, so a refused entry leaves no half-made task behind.
    Category* target = Target(kernel, selected, error);
    if (!target)
        return nullptr;
    TaskManager& tasks = *kernel.Tasks();
    UpdateBatch batch(&kernel);
    Task* task = tasks.CreateTask();
    task->SetName(name);
    task->SetCategory(target);
    // Without a typed priority the task keeps the one CreateTask gave it.
    if (priority)
        task->SetPriority(*priority);
    if (due) {
        task->SetIsDueDate(true);
        task->SetDueDate(*due);
    }
    // Announced last, when the fields above are filled in.
    tasks.NotifyTaskAdded(task);
    return task;
}

} // namespace quill
