#pragma once

#include "base/date_time.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace quill {

class Category;
class Kernel;
class Task;

// A task typed on one line: "Send the report fri 9:00 !high #Work". A date
// phrase at the end sets the due date, "!high" and its kin the priority, and
// "#Name" the category; the rest is the task's name.
struct QuickEntry
{
    QString name;
    std::optional<DateTime> due;
    QString dueText; // the words that gave the due date
    std::optional<std::uint8_t> priority;
    QString category; // the name after "#", as typed

    // `now` is the moment the phrases count from; dates are read in English
    // and in `locale`'s names and short date format.
    static QuickEntry Parse(const QString& text, DateTime now, const QLocale& locale = QLocale());

    // The category the task goes into: the one named after "#" (its name in
    // any case), else `selected`; null with the reason when there is none.
    Category* Target(Kernel& kernel, Category* selected, QString& error) const;
    // Adds the task in one batch; null with the reason when it cannot.
    Task* AddTo(Kernel& kernel, Category* selected, QString& error) const;
};

// A whole text as a due date: "tomorrow", "fri 9:00", "in 3 days", "next
// week", "2027-01-15 14:30", "15 jan", or a date in the locale's short
// format, each with an optional time ("9:00", "9am", "at 14:30"). A date
// without a time is due at the start of that day.
std::optional<DateTime> ParseDuePhrase(const QString& phrase, DateTime now,
                                       const QLocale& locale = QLocale());

} // namespace quill
