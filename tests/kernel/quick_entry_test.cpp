/*
 * Checks the parser that turns one typed line into a task name, due date, priority and category.
 * The current time and the locale are passed in, so results depend on neither the clock nor the
 * machine. A date phrase counts only at the end of the line, priority and category words count
 * anywhere, and what isn't recognised stays in the name. Most cases are table rows run through one
 * loop that compares name and date.
 */
#include "kernel/quick_entry.h"
#include "model/task.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

// Wednesday, 13 January 2027, 10:00.
const DateTime kNow = Make(2027, 1, 13, 10, 0);

// Gives a missing date a text of its own, so that one comparison covers both outcomes and a
// failure prints readably.
std::string Text(const std::optional<DateTime>& value)
{
    return value ? DateUtil::FormatIso(*value).toStdString() : std::string("(none)");
}

} // namespace

TEST(QuickEntry, DatePhrasesAtTheEndSetTheDueDate)
{
    // Days count from Wednesday the 13th: "fri" is two days on, the 15th, while "wed" skips today
    // and gives the 20th. "next week" means its Monday, the 18th, and "next month" its first day.
    // A time alone means today.
    const struct
    {
        const char* text;
        const char* name;
        // Without a date the name must be the whole text. Impossible values such as 2027-02-30 or
        // 25:00 aren't rolled over to a valid date; they stay in the name.
        std::optional<DateTime> due;
    } cases[] = {
        {"Buy milk tomorrow", "Buy milk", Make(2027, 1, 14)},
        {"Buy milk today", "Buy milk", Make(2027, 1, 13)},
        {"Send the report fri 9:00", "Send the report", Make(2027, 1, 15, 9, 0)},
        {"Send the report on Friday at 2:30pm", "Send the report", Make(2027, 1, 15, 14, 30)},
        {"Team lunch wed", "Team lunch", Make(2027, 1, 20)}, // a weekday is the next one
        {"Call Ann in 3 days", "Call Ann", Make(2027, 1, 16)},
        {"Call Ann in a week", "Call Ann", Make(2027, 1, 20)},
        {"Stretch in 2 hours", "Stretch", Make(2027, 1, 13, 12, 0)},
        {"Plan the sprint next week", "Plan the sprint", Make(2027, 1, 18)},
        {"Pay rent next month", "Pay rent", Make(2027, 2, 1)},
        {"Dentist 2027-01-15 14:30", "Dentist", Make(2027, 1, 15, 14, 30)},
        {"Dentist 2027-01-15T14:30", "Dentist", Make(2027, 1, 15, 14, 30)},
        {"Renew passport 15 march", "Renew passport", Make(2027, 3, 15)},
        {"Renew passport jan 5", "Renew passport", Make(2028, 1, 5)}, // passed this year
        {"Call Ann 1/20/27", "Call Ann", Make(2027, 1, 20)},          // the locale's short date
        {"Call Ann 1/20/2027 9am", "Call Ann", Make(2027, 1, 20, 9, 0)},
        {"Stand-up 15:00", "Stand-up", Make(2027, 1, 13, 15, 0)},
        // Names that hold no date phrase at their end.
        {"Call May", "Call May", std::nullopt},
        {"Buy 2 apples", "Buy 2 apples", std::nullopt},
        {"Room 101", "Room 101", std::nullopt},
        {"Release version 2.0", "Release version 2.0", std::nullopt},
        {"Meet at 9", "Meet at 9", std::nullopt},
        {"Sunday school", "Sunday school", std::nullopt},
        {"Back in 25 hours and more", "Back in 25 hours and more", std::nullopt},
        {"tomorrow", "tomorrow", std::nullopt}, // a task needs a name
        {"Fix 2027-02-30", "Fix 2027-02-30", std::nullopt},
        {"Lunch 25:00", "Lunch 25:00", std::nullopt},
    };
    // This locale puts the month first, so 1/20/27 is 20 January, and its two-digit year must come
    // out as 2027.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const auto& c : cases) {
        const QuickEntry entry = QuickEntry::Parse(QString::fromUtf8(c.text), kNow, english);
        EXPECT_EQ(entry.name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(Text(entry.due), Text(c.due)) << c.text;
    }
}

TEST(QuickEntry, TheLocalesNamesAndDatesToo)
{
    // Here the day comes first, and the weekday and month names are German: "Freitag" gives Friday
    // the 15th, "3. März" the third of March.
    const QLocale german(QLocale::German, QLocale::Germany);
    const struct
    {
        const char* text;
        std::optional<DateTime> due;
    } cases[] = {
        {"Miete zahlen 15.01.2027", Make(2027, 1, 15)},
        {"Miete zahlen 15.01.27", Make(2027, 1, 15)},
        {"Miete zahlen 3. März", Make(2027, 3, 3)},
        {"Miete zahlen Freitag 9:00", Make(2027, 1, 15, 9, 0)},
        {"Miete zahlen tomorrow", Make(2027, 1, 14)}, // English works everywhere
        {"Miete zahlen Mai", std::nullopt},
    };
    for (const auto& c : cases) {
        const QuickEntry entry = QuickEntry::Parse(QString::fromUtf8(c.text), kNow, german);
        // A month alone is no date: it stays in the name.
        EXPECT_EQ(entry.name, c.due ? QStringLiteral("Miete zahlen") : QString::fromUtf8(c.text))
            << c.text;
        EXPECT_EQ(Text(entry.due), Text(c.due)) << c.text;
    }
}

TEST(QuickEntry, PriorityAndCategoryWordsAnywhere)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The marked words stand between the name and the date phrase. Both are taken out, so the name
    // ends at "login" and the date is still found.
    QuickEntry entry = QuickEntry::Parse(QStringLiteral("Fix the login !urgent #Work tomorrow 9am"),
                                         kNow, english);
    EXPECT_EQ(entry.name, QStringLiteral("Fix the login"));
    EXPECT_EQ(entry.priority, std::optional<std::uint8_t>(prUrgent));
    EXPECT_EQ(entry.category, QStringLiteral("Work"));
    EXPECT_EQ(Text(entry.due), Text(Make(2027, 1, 14, 9, 0)));
    // The phrase is kept as it was typed, next to the date worked out from it.
    EXPECT_EQ(entry.dueText, QStringLiteral("tomorrow 9am"));

    // The mark also works at the start of the line, and case doesn't matter: "!High" is found just
    // like "!urgent" above.
    entry = QuickEntry::Parse(QStringLiteral("!High Water the plants"), kNow, english);
    EXPECT_EQ(entry.priority, std::optional<std::uint8_t>(prHigh));
    EXPECT_EQ(entry.name, QStringLiteral("Water the plants"));
    EXPECT_FALSE(entry.due);

    // Words that only look like them stay in the name.
    entry = QuickEntry::Parse(QStringLiteral("Say hello! !wow # issue #"), kNow, english);
    // "hello!" has its mark at the wrong end, "!wow" names no priority, and a "#" on its own names
    // no category.
    EXPECT_EQ(entry.name, QStringLiteral("Say hello! !wow # issue #"));
    EXPECT_FALSE(entry.priority);
    EXPECT_TRUE(entry.category.isEmpty());
}

} // namespace quill
