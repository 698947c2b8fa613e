/*
 * Tests the iCalendar export and import from both ends: as a round trip between two kernels, as
 * exact property text, and by importing calendars written by hand or by another program. Sample
 * fills an in-memory database under a fixed clock, and the export tests write it out and read
 * single values back with Property. Where an exported RRULE is meant to be exact, libical's
 * expansion of it is compared with the dates the task's own rule gives. The import tests build a
 * text, import it and look at the tasks, the report and the error. The clock is shared by the
 * whole process, so Sample sets it on construction and gives it back on destruction.
 */
#include "base/clock.h"
#include "kernel/database_stream.h"
#include "kernel/icalendar.h"
#include "model/category_manager.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <libical/ical.h>

namespace quill {

using DateUtil::Make;

namespace {

// Passed to each export here, so that two exports of equal tasks can be compared as text without
// the moment of writing making a difference.
const DateTime kNow = Make(2027, 3, 1, 8, 0, 0);

// The local date-time of an instant given in UTC: what a calendar's UTC or
// zoned times must become wherever the tests run.
DateTime AtUtc(int year, int month, int day, int hour, int minute, int second)
{
    // On a machine one hour ahead of UTC, 9:00 UTC becomes 10:00 here. An expected value written
    // as a plain local time would be right in one zone only.
    return DateUtil::FromQDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc())
            .toLocalTime());
}

// The notification comes last, so whoever receives it finds the task with its name and category
// already set.
Task* AddTask(TestKernel& kernel, Category* category, const QString& name)
{
    Task* task = kernel.tasks->CreateTask();
    task->SetName(name);
    task->SetCategory(category);
    kernel.tasks->NotifyTaskAdded(task);
    return task;
}

// Picks the rule of this kind from those the task already holds and makes it the active one. Rule
// must be the class that belongs to kind, since the cast checks nothing. No due date is set here:
// for Sample's recurring tasks the export is expected to give DUE and DTSTART the same value.
template <typename Rule> Rule* Recur(Task* task, std::uint8_t kind, DateTime start)
{
    auto* rule = static_cast<Rule*>(task->GetRecurrenceRules()->FindByKind(kind));
    rule->SetStartDate(start);
    task->SetRecurrenceKind(kind);
    task->SetIsDueDate(true);
    return rule;
}

// Calendars compared without the category identifiers, which differ from
// one database to the next.
QByteArray WithoutCategoryIds(QByteArray calendar)
{
    // The match runs up to the first line end, so it takes out one physical line for each
    // identifier. The pattern is static so that it is compiled once.
    static const QRegularExpression ids(QStringLiteral("X-QUILLMATE-CATEGORY:[^\r]*\r\n"));
    return QString::fromUtf8(calendar).remove(ids).toUtf8();
}

// The text passed in must end with a line break, because END:VCALENDAR is put straight after it
// and would otherwise join its last line.
QByteArray Calendar(const QByteArray& todos)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n" + todos +
           "END:VCALENDAR\r\n";
}

// A database with a task for every field and every kind of repetition.
struct Sample
{
    TestKernel kernel;
    Category* work;
    Category* garden;

    Sample()
    {
        // Set before the first category and task exist. It also stays in force for whatever a test
        // imports while the Sample lives.
        Clock::SetFixed(Make(2027, 2, 10, 9, 30, 15));
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        work = kernel.AddCategory(QStringLiteral("Work"));
        // The comma here and the backslash in the parent's name both need escaping in CATEGORIES,
        // while the slash that joins the two levels does not.
        garden = kernel.AddCategory(QStringLiteral("Beds, paths"),
                                    kernel.AddCategory(QStringLiteral("Home \\ garden")));
        // Lives to the end of the constructor, so the batch is closed before a test uses the
        // kernel.
        UpdateBatch batch(&kernel);

        // Holds the characters that iCalendar text escapes (semicolon, comma, backslash), quotes
        // that stay as they are, and letters that take more than one byte in UTF-8.
        Task* full = AddTask(kernel, work, QStringLiteral("Report; draft, \"final\" \\ Ünïcödé"));
        // The empty second line must survive between two others, and the third is long enough to
        // be folded and has to be joined again on reading.
        full->SetNotePlainText({QStringLiteral("First line"), QString(),
                                QStringLiteral("Third, with; marks \\ and a long line that is "
                                               "folded by the writer because it is long")});
        full->SetNoteRTFText({QStringLiteral("{\\rtf1 First line}")});
        full->SetURL(QStringLiteral("https://example.org/report?a=1&b=2"));
        full->SetIsDueDate(true);
        full->SetDueDate(Make(2027, 3, 15, 17, 0, 0));
        full->SetPriority(prHighest);
        full->SetStatus(stWaiting);
        full->SetComplete(40);
        // 1.25 and 0.5 are exact in binary, so the tests can compare them with plain equality.
        full->SetEstimatedTime(1.25);
        full->SetActualTime(0.5);
        full->SetIsReminder(true);
        full->SetReminderKind(rmAtMoment);
        // Given as a UTC instant so that the exported trigger, 20270314T094500Z, is the same in
        // whatever zone the tests run. The task takes the date and the time of day separately,
        // hence the split below.
        const DateTime reminder = AtUtc(2027, 3, 14, 9, 45, 0);
        full->SetReminderDate(DateUtil::DatePart(reminder));
        full->SetReminderTime(DateUtil::TimePart(reminder));
        full->SetReminderMsgBox(false);
        full->SetReminderFile(QStringLiteral("/usr/share/sounds/bell ring.wav"));
        // The display name and the semicolon must come back from a round trip unchanged, though
        // the first ATTENDEE is expected to hold the bare address.
        full->SetReminderEMail(QStringLiteral("Ann <ann@example.org>; bob@example.org"));
        // Called after the reminder fields are set, as for the other tasks with a reminder below.
        // The round trip compares the active alarm time as well as the fields.
        full->UpdateAlarmTime();

        Task* done = AddTask(kernel, garden, QStringLiteral("Prune the roses"));
        done->SetPriority(prLowest);
        done->SetDone(true);
        Task* cancelled = AddTask(kernel, garden, QStringLiteral("Build a pond"));
        cancelled->SetStatus(stCancelled);
        Task* open = AddTask(kernel, work, QStringLiteral("Plan the week"));
        open->SetStatus(stOpen);
        open->SetPriority(prUrgent);
        Task* held = AddTask(kernel, work, QStringLiteral("Held"));
        held->SetStatus(stPutOnHold);
        held->SetPriority(prLow);

        Task* hourly = AddTask(kernel, work, QStringLiteral("Stretch"));
        auto* h = Recur<RecurrenceRuleHourly>(hourly, rkHourly, Make(2027, 3, 1, 9, 0, 0));
        // An hour and thirty minutes is no whole number of hours, so the export has to say
        // MINUTELY with INTERVAL=90. Six occurrences from 9:00 end at 16:30 on the same day.
        h->SetHours(1);
        h->SetMinutes(30);
        h->SetEndKind(ekAfterOccurrences);
        h->SetOccurrences(6);
        hourly->SetIsReminder(true);
        hourly->SetReminderKind(rmBeforeDue);
        hourly->SetReminderLeadUnit(luMinutes);
        hourly->SetReminderLeadValue(10);
        hourly->UpdateAlarmTime();

        Task* daily = AddTask(kernel, work, QStringLiteral("Stand-up"));
        Recur<RecurrenceRuleDaily>(daily, rkDaily, Make(2027, 3, 2, 9, 15, 0))->SetDays(2);
        // The update test looks for STATUS:IN-PROCESS in this task's export, and that is how
        // stOpen is written.
        daily->SetStatus(stOpen);

        const struct
        {
            const char* name;
            std::uint8_t mode;
            std::int32_t interval;
        } weeklies[] = {
            {"Weekly every week", RecurrenceRuleWeekly::EveryInterval, 1},
            {"Weekly every third week", RecurrenceRuleWeekly::EveryInterval, 3},
            {"Weekly even weeks", RecurrenceRuleWeekly::EvenWeeks, 1},
            {"Weekly odd weeks", RecurrenceRuleWeekly::OddWeeks, 1},
            {"Weekly rows of the month", RecurrenceRuleWeekly::WeeksOfMonthMode, 1},
        };
        for (const auto& w : weeklies) {
            Task* task = AddTask(kernel, garden, QString::fromUtf8(w.name));
            // 3 March 2027 is a Wednesday, one of the weekdays chosen below, so the start lies on
            // a day the rule allows.
            auto* rule = Recur<RecurrenceRuleWeekly>(task, rkWeekly, Make(2027, 3, 3, 7, 0, 0));
            rule->SetWeekMode(w.mode);
            rule->SetInterval(w.interval);
            rule->SetWeekdays((1U << 1) | (1U << 3) | (1U << 6)); // Monday, Wednesday, Saturday
            // All five tasks get these weeks and months, but only the rows-of-the-month RRULE is
            // expected to show them. There bit 2 becomes 2MO, 2WE, 2SA and the last-week bit
            // becomes -1MO, -1WE, -1SA. The other modes must leave them out.
            rule->SetWeeksOfMonth((1U << 2) | (1U << RecurrenceRuleWeekly::kLastWeekBit));
            // Bits are numbered by month, so this drops August: the expected BYMONTH goes from 7
            // to 9.
            rule->SetMonths(RecurrenceRuleWeekly::kAllMonths & ~(1U << 8));
            task->SetIsReminder(true);
            task->SetReminderKind(rmBeforeDue);
            task->SetReminderLeadUnit(luDays);
            task->SetReminderLeadValue(2);
            task->UpdateAlarmTime();
        }

        Task* monthly = AddTask(kernel, work, QStringLiteral("Pay rent"));
        auto* m = Recur<RecurrenceRuleMonthly>(monthly, rkMonthly, Make(2027, 1, 31, 10, 0, 0));
        // Day 31 stands for the last day in shorter months: 28 February or 30 April 2027. The
        // export says this with BYMONTHDAY=28,29,30,31 and BYSETPOS=-1, which takes the last of
        // those days that the month has.
        m->SetDayOfMonth(31);
        // Bit 7 is cleared, so July has no occurrence.
        m->SetMonths(RecurrenceRuleWeekly::kAllMonths & ~(1U << 7));
        m->SetEndKind(ekByDate);
        // The end is midnight, so 30 June at 10:00 already lies after it and the last occurrence
        // is 31 May 2028. That makes 16 with July 2027 left out, well inside the 40 that are
        // compared, so the end of the series is tested too.
        m->SetEndDate(Make(2028, 6, 30, 0, 0, 0));
        Task* monthly15 = AddTask(kernel, work, QStringLiteral("Invoice"));
        Recur<RecurrenceRuleMonthly>(monthly15, rkMonthly, Make(2027, 3, 15, 10, 0, 0))
            ->SetDayOfMonth(15);

        Task* annual = AddTask(kernel, work, QStringLiteral("Birthday"));
        Recur<RecurrenceRuleAnnually>(annual, rkAnnually, Make(2027, 5, 20, 8, 0, 0))->SetYears(1);
        annual->SetIsReminder(true);
        annual->SetReminderKind(rmBeforeDue);
        annual->SetReminderLeadUnit(luWeeks);
        annual->SetReminderLeadValue(1);
        annual->UpdateAlarmTime();
        Task* leap = AddTask(kernel, work, QStringLiteral("Leap day"));
        // Starts in a leap year and steps by four. Eighteen steps on comes 2100, which has no 29
        // February; the test of the standard properties compares only the RRULE text for this
        // task, not its dates.
        Recur<RecurrenceRuleAnnually>(leap, rkAnnually, Make(2028, 2, 29, 8, 0, 0))->SetYears(4);

        // The one task with a before-due reminder and no repetition: its trigger is read as -PT3H
        // and its RRULE must be absent.
        Task* once = AddTask(kernel, work, QStringLiteral("Dentist"));
        once->SetIsDueDate(true);
        once->SetDueDate(Make(2027, 4, 2, 14, 30, 0));
        once->SetIsReminder(true);
        once->SetReminderKind(rmBeforeDue);
        once->SetReminderLeadUnit(luHours);
        once->SetReminderLeadValue(3);
        once->UpdateAlarmTime();
    }
    // Without this, tests that run later in the same process would still see the fixed time. The
    // body runs before the members are destroyed, so the kernel goes away under the system clock.
    ~Sample() { Clock::UseSystem(); }
};

// What the standard counts as occurrences of an RRULE from its start.
std::vector<QString> IcalOccurrences(const QByteArray& rrule, DateTime start, int count)
{
    std::vector<QString> result;
    const QDateTime s = DateUtil::ToQDateTime(start);
    // The null time leaves the seconds at zero and they are not set below, so start should fall on
    // a whole minute. Nor is the time marked as UTC, so the strings carry no trailing Z and match
    // the format OwnOccurrences writes.
    icaltimetype t = icaltime_null_time();
    t.year = s.date().year();
    t.month = s.date().month();
    t.day = s.date().day();
    t.hour = s.time().hour();
    t.minute = s.time().minute();
    icalrecur_iterator* it =
        icalrecur_iterator_new(icalrecurrencetype_from_string(rrule.constData()), t);
    // If no iterator can be made for the rule, the loop is skipped and the empty result fails the
    // comparison with the task's own dates.
    for (int i = 0; it && i < count; ++i) {
        const icaltimetype n = icalrecur_iterator_next(it);
        // A null time is how libical says that COUNT or UNTIL has ended the series.
        if (icaltime_is_null_time(n))
            break;
        // The string belongs to libical's own buffers, which are used again by later calls, so it
        // is copied into a QString at once.
        result.push_back(QString::fromLatin1(icaltime_as_ical_string(n)));
    }
    icalrecur_iterator_free(it);
    return result;
}

// Walks the rule with NextDate and writes each date in the form libical uses, so that the two
// lists can be compared as strings. For "Stand-up" it gives 20270302T091500, then 20270304T091500
// and so on.
std::vector<QString> OwnOccurrences(const RecurrenceRule& rule, int count)
{
    std::vector<QString> result;
    // NextDate looks for a date after the one it is given. Starting a minute early lets the start
    // itself be the first result.
    DateTime x = rule.NextDate(rule.StartDate() - DateUtil::kOneMinute);
    for (int i = 0; i < count && x > 0; ++i) {
        result.push_back(DateUtil::ToQDateTime(x).toString(QStringLiteral("yyyyMMdd'T'HHmmss")));
        const DateTime next = rule.NextDate(x);
        // Stops on a zero, which means no further date, and also on a rule that does not move
        // forward, which would otherwise fill the list with the same date.
        if (next <= x)
            break;
        x = next;
    }
    return result;
}

// Gives the value of the first line with this name between the to-do's UID and its END:VTODO,
// lines of a nested alarm included. Parameters count as part of the name, as in
// TRIGGER;RELATED=END. Lines before the UID are not seen, the value stays escaped, and an absent
// property gives the same empty string as an empty value.
QString Property(const QByteArray& calendar, const QString& uid, const QString& name)
{
    // A line break followed by a space is a fold and not the end of a value, so the folds are
    // taken out before the text is split into lines.
    const QString text = QString::fromUtf8(calendar).replace(QStringLiteral("\r\n "), QString());
    const auto at = text.indexOf(QStringLiteral("UID:") + uid);
    const auto end = text.indexOf(QStringLiteral("END:VTODO"), at);
    for (const QString& line : text.mid(at, end - at).split(QStringLiteral("\r\n")))
        if (line.startsWith(name + QLatin1Char(':')))
            return line.mid(name.size() + 1);
    return {};
}

} // namespace

TEST(ICalendar, EveryFieldAndEveryRepetitionComesBackFromAnExport)
{
    Sample sample;
    const QByteArray calendar = ICalendar::Export(ICalendar::AllTasks(sample.kernel), kNow);

    TestKernel other;
    other.SetStream(std::make_unique<MemoryDatabase>());
    ICalendar::Report report;
    QString error;
    ASSERT_TRUE(ICalendar::Import(other, calendar, report, error)) << error.toStdString();
    EXPECT_EQ(report.added, sample.kernel.tasks->Count());
    EXPECT_EQ(report.updated, 0);
    // No note may appear, even for repetitions whose RRULE is only close to the task's rule.
    EXPECT_TRUE(report.notes.isEmpty()) << report.notes.join(u'\n').toStdString();

    // Written again, the imported tasks give the same calendar: nothing was
    // lost or changed on the way.
    const QByteArray again = ICalendar::Export(ICalendar::AllTasks(other), kNow);
    // Compared as std::string so that a failure prints the calendars as text.
    EXPECT_EQ(WithoutCategoryIds(again).toStdString(), WithoutCategoryIds(calendar).toStdString());

    for (int i = 0; i < sample.kernel.tasks->Count(); ++i) {
        const Task* before = sample.kernel.tasks->Items(i);
        // Looked up by identifier and not by position: the UID must come back as the same UUID,
        // while the order of the tasks is left open.
        const Task* after = other.tasks->FindByUuid(before->GetUuid());
        ASSERT_NE(after, nullptr) << before->GetName().toStdString();
        const std::string name = before->GetName().toStdString();
        EXPECT_EQ(after->GetName(), before->GetName());
        EXPECT_EQ(TestKernel::PathOf(after->GetCategory()),
                  TestKernel::PathOf(before->GetCategory()))
            << name;
        EXPECT_EQ(after->PlainNote().Lines(), before->PlainNote().Lines()) << name;
        EXPECT_EQ(after->RichNote().Lines(), before->RichNote().Lines()) << name;
        EXPECT_EQ(after->GetURL(), before->GetURL()) << name;
        EXPECT_EQ(after->GetPriority(), before->GetPriority()) << name;
        EXPECT_EQ(after->GetStatus(), before->GetStatus()) << name;
        EXPECT_EQ(after->GetDone(), before->GetDone()) << name;
        EXPECT_EQ(after->GetComplete(), before->GetComplete()) << name;
        EXPECT_EQ(after->GetIsDueDate(), before->GetIsDueDate()) << name;
        EXPECT_EQ(after->GetDueDate(), before->GetDueDate()) << name;
        EXPECT_EQ(after->GetRecurrenceKind(), before->GetRecurrenceKind()) << name;
        // A one-time task is left out because SelectedRule is dereferenced here.
        if (before->GetRecurrenceKind() != rkOnce) {
            EXPECT_TRUE(after->SelectedRule()->Equals(*before->SelectedRule())) << name;
        }
        EXPECT_EQ(after->GetEstimatedTime(), before->GetEstimatedTime()) << name;
        EXPECT_EQ(after->GetActualTime(), before->GetActualTime()) << name;
        EXPECT_EQ(after->GetIsReminder(), before->GetIsReminder()) << name;
        EXPECT_EQ(after->GetActiveAlarmTime(), before->GetActiveAlarmTime()) << name;
        // The settings of a reminder that is switched off need not survive the trip, so they are
        // compared only when it is on.
        if (before->GetIsReminder()) {
            EXPECT_EQ(after->GetReminderKind(), before->GetReminderKind()) << name;
            EXPECT_EQ(after->GetReminderMsgBox(), before->GetReminderMsgBox()) << name;
            EXPECT_EQ(after->GetReminderFile(), before->GetReminderFile()) << name;
            EXPECT_EQ(after->GetReminderEMail(), before->GetReminderEMail()) << name;
            EXPECT_EQ(after->GetReminderLeadUnit(), before->GetReminderLeadUnit()) << name;
        }
        // Stamps travel to the second.
        EXPECT_EQ(DateUtil::FormatIso(after->GetDateCreated()).left(19),
                  DateUtil::FormatIso(before->GetDateCreated()).left(19))
            << name;
        EXPECT_EQ(DateUtil::FormatIso(after->GetDateModified()).left(19),
                  DateUtil::FormatIso(before->GetDateModified()).left(19))
            << name;
        if (before->GetDone()) {
            EXPECT_EQ(DateUtil::FormatIso(after->GetDateCompleted()).left(19),
                      DateUtil::FormatIso(before->GetDateCompleted()).left(19))
                << name;
        }
    }
}

TEST(ICalendar, TheStandardPropertiesSayWhatOtherProgramsNeed)
{
    Sample sample;
    const QByteArray calendar = ICalendar::Export(ICalendar::AllTasks(sample.kernel), kNow);
    // Looks a task up by name and gives its identifier without braces, the form in which the UID
    // property holds it.
    const auto uid = [&](const char* name) {
        return sample.kernel.Named(QString::fromUtf8(name))
            ->GetUuid()
            .toString(QUuid::WithoutBraces);
    };
    const QString full = uid("Report; draft, \"final\" \\ Ünïcödé");
    EXPECT_EQ(Property(calendar, full, QStringLiteral("SUMMARY")),
              QStringLiteral("Report\\; draft\\, \"final\" \\\\ Ünïcödé"));
    // Neither a Z nor a TZID: the due date is written as a local time, so 17:00 reads the same in
    // whatever zone the tests run.
    EXPECT_EQ(Property(calendar, full, QStringLiteral("DUE")), QStringLiteral("20270315T170000"));
    // prHighest is written as 2 because 1 is kept for prUrgent, as "Plan the week" shows below.
    EXPECT_EQ(Property(calendar, full, QStringLiteral("PRIORITY")), QStringLiteral("2"));
    // The standard has no word for a to-do that is waiting, so other programs are told
    // NEEDS-ACTION.
    EXPECT_EQ(Property(calendar, full, QStringLiteral("STATUS")), QStringLiteral("NEEDS-ACTION"));
    EXPECT_EQ(Property(calendar, full, QStringLiteral("PERCENT-COMPLETE")), QStringLiteral("40"));
    EXPECT_EQ(Property(calendar, full, QStringLiteral("CATEGORIES")), QStringLiteral("Work"));
    EXPECT_EQ(Property(calendar, full, QStringLiteral("ATTENDEE")),
              QStringLiteral("mailto:ann@example.org"));
    // A reminder at a fixed moment is written as an absolute UTC time, unlike the due date above.
    EXPECT_EQ(Property(calendar, full, QStringLiteral("TRIGGER;VALUE=DATE-TIME")),
              QStringLiteral("20270314T094500Z"));
    EXPECT_EQ(Property(calendar, uid("Prune the roses"), QStringLiteral("CATEGORIES")),
              QStringLiteral("Home \\\\ garden/Beds\\, paths"));
    EXPECT_EQ(Property(calendar, uid("Prune the roses"), QStringLiteral("STATUS")),
              QStringLiteral("COMPLETED"));
    EXPECT_EQ(Property(calendar, uid("Build a pond"), QStringLiteral("STATUS")),
              QStringLiteral("CANCELLED"));
    EXPECT_EQ(Property(calendar, uid("Plan the week"), QStringLiteral("PRIORITY")),
              QStringLiteral("1"));
    // RELATED=END counts from the due date. Without it a reader would count the three hours from
    // the start.
    EXPECT_EQ(Property(calendar, uid("Dentist"), QStringLiteral("TRIGGER;RELATED=END")),
              QStringLiteral("-PT3H"));

    // Each repetition as the standard says it, and where it says it exactly,
    // the same occurrences as here.
    const struct
    {
        const char* name;
        const char* rrule;
        // Says whether libical's dates must equal the rule's own. Where it is false the RRULE is
        // only the nearest the standard can say, and just its text is checked.
        bool exact;
    } rules[] = {
        {"Stretch", "FREQ=MINUTELY;COUNT=6;INTERVAL=90", true},
        {"Stand-up", "FREQ=DAILY;INTERVAL=2", true},
        {"Weekly every week", "FREQ=WEEKLY;BYDAY=MO,WE,SA", true},
        {"Weekly every third week", "FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,WE,SA", false},
        {"Weekly even weeks",
         "FREQ=YEARLY;BYDAY=MO,WE,SA;BYWEEKNO=2,4,6,8,10,12,14,16,18,20,22,24,26,28,30,32,34,36,"
         "38,40,42,44,46,48,50,52",
         true},
        {"Weekly odd weeks",
         "FREQ=YEARLY;BYDAY=MO,WE,SA;BYWEEKNO=1,3,5,7,9,11,13,15,17,19,21,23,25,27,29,31,33,35,"
         "37,39,41,43,45,47,49,51,53",
         true},
        {"Weekly rows of the month",
         "FREQ=MONTHLY;BYDAY=2MO,-1MO,2WE,-1WE,2SA,-1SA;BYMONTH=1,2,3,"
         "4,5,6,7,9,10,11,12",
         false},
        {"Pay rent",
         "FREQ=MONTHLY;UNTIL=20280630T000000;BYMONTHDAY=28,29,30,31;BYMONTH=1,2,3,4,5,"
         "6,8,9,10,11,12;BYSETPOS=-1",
         true},
        {"Invoice", "FREQ=MONTHLY;BYMONTHDAY=15", true},
        {"Birthday", "FREQ=YEARLY", true},
        {"Leap day", "FREQ=YEARLY;INTERVAL=4", false},
    };
    for (const auto& r : rules) {
        const Task* task = sample.kernel.Named(QString::fromUtf8(r.name));
        const QString id = task->GetUuid().toString(QUuid::WithoutBraces);
        EXPECT_EQ(Property(calendar, id, QStringLiteral("RRULE")), QString::fromUtf8(r.rrule))
            << r.name;
        // A reader counts the series from DTSTART, so it has to be the same moment as the current
        // due date.
        EXPECT_EQ(Property(calendar, id, QStringLiteral("DTSTART")),
                  Property(calendar, id, QStringLiteral("DUE")))
            << r.name;
        // Present for each repetition in the table, also where the RRULE is only an approximation;
        // the round-trip test expects those rules back unchanged as well.
        EXPECT_FALSE(Property(calendar, id, QStringLiteral("X-QUILLMATE-RULES")).isEmpty())
            << r.name;
        if (r.exact) {
            // Forty dates pass the end of "Stretch" (6) and of "Pay rent" (16), so the length of a
            // series that ends is compared too.
            EXPECT_EQ(IcalOccurrences(r.rrule, task->GetDueDate(), 40),
                      OwnOccurrences(*task->SelectedRule(), 40))
                << r.name;
        }
    }
    EXPECT_TRUE(Property(calendar, uid("Dentist"), QStringLiteral("RRULE")).isEmpty());
}

TEST(ICalendar, AnExistingUidUpdatesThatTaskAndAbsentValuesAreCleared)
{
    Sample sample;
    // The pointer is read again after the import, so the import has to change this very task and
    // not put a new one in its place.
    Task* full = sample.kernel.Named(QStringLiteral("Report; draft, \"final\" \\ Ünïcödé"));
    const QString id = full->GetUuid().toString(QUuid::WithoutBraces);
    const int count = sample.kernel.tasks->Count();
    // The to-do leaves out DUE, DESCRIPTION, URL and any alarm. The checks below expect those
    // fields to be emptied rather than kept from before.
    const QByteArray calendar = Calendar("BEGIN:VTODO\r\nUID:" + id.toUtf8() +
                                         "\r\nSUMMARY:Report\\, renamed\r\n"
                                         "STATUS:COMPLETED\r\nCOMPLETED:20270301T120000Z\r\n"
                                         "CATEGORIES:Work/Reports\r\nEND:VTODO\r\n");
    ICalendar::Report report;
    QString error;
    ASSERT_TRUE(ICalendar::Import(sample.kernel, calendar, report, error)) << error.toStdString();
    EXPECT_EQ(report.added, 0);
    EXPECT_EQ(report.updated, 1);
    EXPECT_EQ(sample.kernel.tasks->Count(), count);
    EXPECT_EQ(full->GetName(), QStringLiteral("Report, renamed"));
    EXPECT_TRUE(full->GetDone());
    // STATUS:COMPLETED alone has to set the done flag, the status and 100 percent; the text gives
    // no PERCENT-COMPLETE.
    EXPECT_EQ(full->GetStatus(), stOk);
    EXPECT_EQ(full->GetComplete(), 100);
    EXPECT_EQ(full->GetDateCompleted(), AtUtc(2027, 3, 1, 12, 0, 0));
    // Sample has a "Work" category but no "Reports" under it, so the import must create the
    // missing level.
    EXPECT_EQ(TestKernel::PathOf(full->GetCategory()), QStringLiteral("Work/Reports"));
    EXPECT_FALSE(full->GetIsDueDate());
    EXPECT_TRUE(full->NotePlainText().isEmpty());
    EXPECT_TRUE(full->GetURL().isEmpty());
    EXPECT_FALSE(full->GetIsReminder());
    // What only this program says is kept when another program leaves it out.
    EXPECT_EQ(full->GetEstimatedTime(), 1.25);

    // A recurring task completed elsewhere moves on to its next occurrence.
    Task* daily = sample.kernel.Named(QStringLiteral("Stand-up"));
    const DateTime due = daily->GetDueDate();
    QByteArray exported = ICalendar::Export({daily}, kNow);
    // Only STATUS changes; the task's other exported properties stay as they were. If the text
    // were not found, nothing would be replaced and the due date below would not move.
    exported.replace("STATUS:IN-PROCESS", "STATUS:COMPLETED");
    ASSERT_TRUE(ICalendar::Import(sample.kernel, exported, report, error)) << error.toStdString();
    // A DateTime counts in days, so this is the rule's step of two days: from 2 March 9:15 to 4
    // March 9:15.
    EXPECT_EQ(daily->GetDueDate(), due + 2);
    EXPECT_FALSE(daily->GetDone());
    EXPECT_EQ(sample.kernel.tasks->Count(), count + 1); // the done copy
}

TEST(ICalendar, ACalendarWrittenByAnotherProgram)
{
    QFile file(QStringLiteral(QUILL_FIXTURES_DIR "/icalendar/other-program.ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray calendar = file.readAll();
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    ICalendar::Report report;
    QString error;
    ASSERT_TRUE(ICalendar::Import(kernel, calendar, report, error)) << error.toStdString();
    EXPECT_EQ(report.added, 5);
    const QString notes = report.notes.join(u'\n');

    // Folded lines, escaped text and a time in a zone the calendar defines
    // (New York's: EST, UTC-5).
    Task* report1 = kernel.Named(QStringLiteral("Quarterly report, with figures; and notes"));
    // An assertion, because the task is dereferenced next; the notes are printed to show what the
    // import made of the calendar.
    ASSERT_NE(report1, nullptr) << report.notes.join(u'\n').toStdString();
    EXPECT_EQ(report1->NotePlainText(),
              (QStringList{QStringLiteral("Ask Ann about the chart."),
                           QStringLiteral("Then send it to Bob \\ Carol.")}));
    // 14:30 in New York at UTC-5.
    EXPECT_EQ(report1->GetDueDate(), AtUtc(2027, 1, 15, 19, 30, 0));
    EXPECT_EQ(TestKernel::PathOf(report1->GetCategory()), QStringLiteral("Business"));
    EXPECT_EQ(report1->GetPriority(), prHigh);
    EXPECT_EQ(report1->GetStatus(), stOpen);
    EXPECT_EQ(report1->GetComplete(), 35);
    EXPECT_EQ(report1->GetURL(), QStringLiteral("https://example.com/q1"));
    EXPECT_EQ(report1->GetDateCreated(), AtUtc(2026, 12, 1, 10, 0, 0));
    // An e-mail alarm a day before the due date.
    EXPECT_TRUE(report1->GetIsReminder());
    EXPECT_EQ(report1->GetReminderKind(), rmBeforeDue);
    EXPECT_EQ(report1->GetReminderLeadUnit(), luDays);
    EXPECT_EQ(report1->GetReminderLeadValue(), 1);
    EXPECT_EQ(report1->GetReminderEMail(), QStringLiteral("ann@example.com, bob@example.com"));
    EXPECT_FALSE(report1->GetReminderMsgBox());

    // A whole-day due date in Berlin's zone without a VTIMEZONE, a weekly
    // rule and a display alarm 15 minutes before the start.
    Task* gym = kernel.Named(QStringLiteral("Gym"));
    ASSERT_NE(gym, nullptr);
    EXPECT_EQ(gym->GetRecurrenceKind(), rkWeekly);
    const auto* weekly = static_cast<const RecurrenceRuleWeekly*>(gym->SelectedRule());
    // Monday, Wednesday and Friday. The due date checked below, 4 January 2027, is a Monday and so
    // one of them.
    EXPECT_EQ(weekly->Weekdays(), (1U << 1) | (1U << 3) | (1U << 5));
    EXPECT_EQ(weekly->EndKind(), ekAfterOccurrences);
    EXPECT_EQ(weekly->Occurrences(), 10);
    EXPECT_EQ(gym->GetDueDate(), AtUtc(2027, 1, 4, 17, 0, 0)); // 18:00 in Berlin
    // The alarm counts from the start and not from the due date, so it becomes a fixed moment:
    // 17:00 UTC less 15 minutes is 16:45 UTC.
    EXPECT_EQ(gym->GetReminderKind(), rmAtMoment);
    // The task holds the reminder's date and time apart, so they are joined before the comparison,
    // which is made on formatted text.
    EXPECT_EQ(DateUtil::FormatIso(DateUtil::Combine(DateUtil::DatePart(gym->GetReminderDate()),
                                                    DateUtil::TimePart(gym->GetReminderTime()))),
              DateUtil::FormatIso(AtUtc(2027, 1, 4, 16, 45, 0)));
    EXPECT_TRUE(gym->GetReminderMsgBox());

    Task* holiday = kernel.Named(QStringLiteral("Book the holiday"));
    ASSERT_NE(holiday, nullptr);
    // Expected as plain local midnight and not through AtUtc: no zone may shift this date to the
    // day before.
    EXPECT_EQ(holiday->GetDueDate(), Make(2027, 2, 1, 0, 0, 0));
    EXPECT_EQ(TestKernel::PathOf(holiday->GetCategory()), QStringLiteral("My Tasks"));

    // Repetitions without an exact match are kept as near as they go, or left out.
    Task* club = kernel.Named(QStringLiteral("Book club"));
    ASSERT_NE(club, nullptr);
    EXPECT_EQ(club->GetRecurrenceKind(), rkWeekly);
    EXPECT_TRUE(notes.contains(QStringLiteral("\"Book club\": the repetition")));
    // No kind repeats by the second, so the task itself is kept as a one-time task and the note
    // quotes the rule that was dropped.
    EXPECT_EQ(kernel.Named(QStringLiteral("Blink"))->GetRecurrenceKind(), rkOnce);
    EXPECT_TRUE(notes.contains(QStringLiteral("\"Blink\": the repetition \"FREQ=SECONDLY")));

    // A second import finds the same tasks under the other program's UIDs.
    ICalendar::Report again;
    // Counted in a new report, so that the five tasks added by the first import do not mix with
    // these numbers.
    ASSERT_TRUE(ICalendar::Import(kernel, calendar, again, error));
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.updated, 5);
    EXPECT_EQ(kernel.tasks->Count(), 5);
}

// libical expands a zone's rules from their start up to the time it
// converts: rules that would take it forever leave the time as it stands.
TEST(ICalendar, AZoneThatWouldTakeForeverToWorkOutIsNotWorkedOut)
{
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    // One transition each second from 1601 to 2027 would be more than 13 billion steps.
    const QByteArray calendar =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Slow\r\n"
        "BEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nRRULE:FREQ=SECONDLY\r\n"
        "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VTODO\r\nSUMMARY:Slow\r\nDUE;TZID=Slow:20270115T100000\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n";
    ICalendar::Report report;
    QString error;
    ASSERT_TRUE(ICalendar::Import(kernel, calendar, report, error)) << error.toStdString();
    // 10:00 as written. With the zone's +0200 applied it would have been 8:00 UTC.
    EXPECT_EQ(kernel.tasks->Items(0)->GetDueDate(), Make(2027, 1, 15, 10, 0, 0));
}

// To-dos are read one at a time, each in the calendar it came from: two
// calendars in one file may define a zone of the same name differently.
// Alarms inside a to-do, lower-case names and bare line feeds are no matter.
TEST(ICalendar, EachToDoIsReadInItsOwnCalendar)
{
    // Both calendars define a zone with the same TZID and differ only in the offset passed in, so
    // using the wrong definition shows in the due date.
    const auto calendar = [](const char* offset, const char* todos) {
        return QByteArray(
                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Office (example)\r\n"
                   "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                   "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0000\r\n"
                   "TZOFFSETTO:") +
               offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n" + todos + "END:VCALENDAR\r\n";
    };
    // The second calendar mixes lower-case names and bare line feeds with ordinary lines, and adds
    // an event, which must not be counted as a to-do.
    const QByteArray text =
        calendar(
            "+0100",
            "BEGIN:VTODO\r\nSUMMARY:Berlin office\r\n"
            "DUE;TZID=\"Office (example)\":20270115T100000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
            "TRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VTODO\r\n") +
        calendar(
            "+0300",
            "begin:vtodo\nsummary:Moscow office\nDUE;TZID=\"Office (example)\":20270115T100000\n"
            "end:vtodo\nBEGIN:VEVENT\r\nSUMMARY:Not a to-do\r\nEND:VEVENT\r\n");
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    ICalendar::Report report;
    QString error;
    ASSERT_TRUE(ICalendar::Import(kernel, text, report, error)) << error.toStdString();
    EXPECT_EQ(report.added, 2);
    ASSERT_EQ(kernel.tasks->Count(), 2);
    Task* berlin = kernel.Named(QStringLiteral("Berlin office"));
    Task* moscow = kernel.Named(QStringLiteral("Moscow office"));
    ASSERT_TRUE(berlin && moscow);
    // 10:00 is 9:00 UTC at +0100 and 7:00 UTC at +0300. If one definition served both to-dos, the
    // two due dates would be equal.
    EXPECT_EQ(berlin->GetDueDate(), AtUtc(2027, 1, 15, 9, 0, 0));
    EXPECT_EQ(moscow->GetDueDate(), AtUtc(2027, 1, 15, 7, 0, 0));
    EXPECT_TRUE(berlin->GetIsReminder());
    // The quarter of an hour belongs to the first to-do's alarm, so the nested component has to
    // stay with the to-do around it.
    EXPECT_EQ(berlin->GetReminderLeadValue(), 15);
}

// A zone is worked out from the year before the time converted, not from
// where its observances start: the same times come out for zones whose
// rules start in 1601, rules that ended long ago and rules with a count;
// a zone with more observances than any calendar needs is not worked out.
TEST(ICalendar, AZoneIsWorkedOutFromTheYearBeforeTheTime)
{
    // Writes one observance of a zone. An empty rule leaves the RRULE line out, so the observance
    // takes effect once, at its start.
    const auto part = [](const char* kind, const char* start, const char* rule, const char* from,
                         const char* to) {
        return QByteArray("BEGIN:") + kind + "\r\nDTSTART:" + start + "\r\n" +
               (*rule ? QByteArray("RRULE:") + rule + "\r\n" : QByteArray()) +
               "TZOFFSETFROM:" + from + "\r\nTZOFFSETTO:" + to + "\r\nEND:" + kind + "\r\n";
    };
    const QByteArray berlin =
        part("STANDARD", "16011028T030000", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "+0200", "+0100") +
        part("DAYLIGHT", "16010325T020000", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "+0100", "+0200");
    // Two pairs of rules, one ending in 2006 and one starting in 2007. On 20 March 2005 summer
    // time had not begun (3 April), so 10:00 is 15:00 UTC. On 20 March 2027 it had (14 March), so
    // 10:00 is 14:00 UTC.
    const QByteArray newYork =
        part("DAYLIGHT", "19870405T020000",
             "FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z", "-0500", "-0400") +
        part("STANDARD", "19671029T020000",
             "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z", "-0400", "-0500") +
        part("DAYLIGHT", "20070311T020000", "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU", "-0500", "-0400") +
        part("STANDARD", "20071104T020000", "FREQ=YEARLY;BYMONTH=11;BYDAY=1SU", "-0400", "-0500");
    // Five changes each way, from 1990 to 1994, the last one back to +0100. July 1992 is therefore
    // at +0200, and July 2027 stays at +0100 although it is summer.
    const QByteArray counted = part("DAYLIGHT", "19900325T020000",
                                    "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=5", "+0100", "+0200") +
                               part("STANDARD", "19900930T030000",
                                    "FREQ=YEARLY;BYMONTH=9;BYDAY=-1SU;COUNT=5", "+0200", "+0100");
    QByteArray crowded;
    // 201 observances, one for each year from 1500 to 1700, by turns standard and daylight. The
    // temporary array behind constData lives until the whole statement ends, so the pointer holds
    // while part reads it.
    for (int i = 0; i < 201; ++i)
        crowded += part(i % 2 ? "DAYLIGHT" : "STANDARD",
                        QByteArray::number(1500 + i).append("0101T000000").constData(), "", "+0100",
                        "+0200");
    const struct
    {
        QByteArray zone;
        const char* local;
        // The expected instant as a local date-time. The last row uses Make instead of AtUtc
        // because no conversion is expected there.
        DateTime utc;
    } cases[] = {
        {berlin, "20270715T100000", AtUtc(2027, 7, 15, 8, 0, 0)},
        {berlin, "20270115T100000", AtUtc(2027, 1, 15, 9, 0, 0)},
        {newYork, "20270320T100000", AtUtc(2027, 3, 20, 14, 0, 0)},
        {newYork, "20271101T100000", AtUtc(2027, 11, 1, 14, 0, 0)},
        {newYork, "20271110T100000", AtUtc(2027, 11, 10, 15, 0, 0)},
        {newYork, "20050320T100000", AtUtc(2005, 3, 20, 15, 0, 0)},
        {newYork, "20050420T100000", AtUtc(2005, 4, 20, 14, 0, 0)},
        {counted, "20270715T100000", AtUtc(2027, 7, 15, 9, 0, 0)},
        {counted, "19920715T100000", AtUtc(1992, 7, 15, 8, 0, 0)},
        // Taken as it stands.
        {crowded, "20270715T100000", Make(2027, 7, 15, 10, 0, 0)},
    };
    for (const auto& c : cases) {
        // A new kernel for each case, so that Items(0) is the task just imported and no zone is
        // carried over through the database.
        TestKernel kernel;
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\n"
                                "TZID:Test zone (example)\r\n" +
                                c.zone +
                                "END:VTIMEZONE\r\nBEGIN:VTODO\r\nSUMMARY:Meet\r\n"
                                "DUE;TZID=\"Test zone (example)\":" +
                                c.local + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
        ICalendar::Report report;
        QString error;
        ASSERT_TRUE(ICalendar::Import(kernel, text, report, error)) << error.toStdString();
        ASSERT_EQ(kernel.tasks->Count(), 1);
        // Compared as text so that a failure shows readable times.
        EXPECT_EQ(DateUtil::FormatIso(kernel.tasks->Items(0)->GetDueDate()),
                  DateUtil::FormatIso(c.utc))
            << c.local << "\n"
            << c.zone.left(200).toStdString();
    }
}

// A category path deeper than the tree may be goes into its deepest allowed
// level, the report says so, and the database opens again.
TEST(ICalendar, ACategoryPathDeeperThanTheTreeIsFolded)
{
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    QStringList levels;
    // One path of 300 levels, c0/c1/c2 and so on, on a single unfolded line.
    for (int i = 0; i < 300; ++i)
        levels << QStringLiteral("c%1").arg(i);
    const QByteArray calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\n"
                                "SUMMARY:Deep\r\nCATEGORIES:" +
                                levels.join(QLatin1Char('/')).toUtf8() +
                                "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    ICalendar::Report report;
    QString error;
    ASSERT_TRUE(ICalendar::Import(kernel, calendar, report, error)) << error.toStdString();
    EXPECT_EQ(kernel.tasks->Items(0)->GetCategory()->GetLevel(), Category::kMaxLevel);
    // Counts the one path that was cut short, not the hundred or so levels beyond the limit.
    EXPECT_EQ(report.folded, 1);
    EXPECT_TRUE(report.notes.join(QLatin1Char('\n')).contains(QStringLiteral("deeper than 200")));
    kernel.Save();
    TestKernel again;
    // The cast relies on the stream set at the top of this test. The second kernel gets the saved
    // bytes alone, so Load has to accept a tree at its deepest level as it was written.
    again.SetStream(std::make_unique<MemoryDatabase>(
        static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes()));
    EXPECT_TRUE(again.Load(false));
}

TEST(ICalendar, RepetitionsOfOtherProgramsFindTheNearestKind)
{
    const struct
    {
        const char* rrule;
        std::uint8_t kind;
        // True when the import must leave a note because the rule found is not quite the one asked
        // for; false when the notes must be empty.
        bool approximated;
        // Looks at the details of the selected rule, cast to the class that goes with the expected
        // kind.
        std::function<bool(const RecurrenceRule&)> check;
    } cases[] = {
        {"FREQ=HOURLY;INTERVAL=3", rkHourly, false,
         [](const RecurrenceRule& r) {
             return static_cast<const RecurrenceRuleHourly&>(r).Hours() == 3;
         }},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", rkWeekly, false,
         [](const RecurrenceRule& r) {
             // 0x3E has bits 1 to 5 set, Monday to Friday: a daily rule limited to weekdays
             // becomes a weekly one without loss.
             return static_cast<const RecurrenceRuleWeekly&>(r).Weekdays() == 0x3E;
         }},
        {"FREQ=WEEKLY;INTERVAL=2", rkWeekly, true,
         [](const RecurrenceRule& r) {
             const auto& w = static_cast<const RecurrenceRuleWeekly&>(r);
             return w.Interval() == 2 && w.Weekdays() == (1U << 3); // the start's Wednesday
         }},
        {"FREQ=MONTHLY", rkMonthly, false,
         [](const RecurrenceRule& r) {
             // Without BYMONTHDAY the day comes from the start, 6 January.
             return static_cast<const RecurrenceRuleMonthly&>(r).DayOfMonth() == 6;
         }},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", rkMonthly, false,
         [](const RecurrenceRule& r) {
             // The last day of the month is stored as day 31, which shorter months bring down to
             // their own last day, so nothing is lost and no note is expected.
             return static_cast<const RecurrenceRuleMonthly&>(r).DayOfMonth() == 31;
         }},
        {"FREQ=MONTHLY;BYDAY=-1FR", rkWeekly, true,
         [](const RecurrenceRule& r) {
             // The last Friday of a month has no monthly form here, so it becomes a weekly rule
             // limited to the last week of the month, and a note says so.
             const auto& w = static_cast<const RecurrenceRuleWeekly&>(r);
             return w.WeekMode() == RecurrenceRuleWeekly::WeeksOfMonthMode &&
                    w.WeeksOfMonth() == (1U << RecurrenceRuleWeekly::kLastWeekBit);
         }},
        {"FREQ=YEARLY;UNTIL=20300101T000000Z", rkAnnually, false,
         [](const RecurrenceRule& r) {
             // UNTIL is given in UTC and must be turned into local time like other UTC values.
             return r.EndKind() == ekByDate && r.EndDate() == AtUtc(2030, 1, 1, 0, 0, 0);
         }},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", rkAnnually, true,
         [](const RecurrenceRule&) { return true; }},
    };
    for (const auto& c : cases) {
        TestKernel kernel;
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        // The start and the due date are the same local time, a Wednesday, so the rules above that
        // name no day take it from a known date.
        const QByteArray calendar = Calendar(QByteArrayLiteral("BEGIN:VTODO\r\nUID:x\r\n"
                                                               "SUMMARY:Rule\r\n"
                                                               "DTSTART:20270106T090000\r\n"
                                                               "DUE:20270106T090000\r\nRRULE:") +
                                             c.rrule + "\r\nEND:VTODO\r\n");
        ICalendar::Report report;
        QString error;
        ASSERT_TRUE(ICalendar::Import(kernel, calendar, report, error)) << c.rrule;
        const Task* task = kernel.tasks->Items(0);
        EXPECT_EQ(task->GetRecurrenceKind(), c.kind) << c.rrule;
        EXPECT_EQ(!report.notes.isEmpty(), c.approximated)
            << c.rrule << ": " << report.notes.join(u'\n').toStdString();
        // Stops here if the task has no active rule, since the next lines dereference it.
        ASSERT_NE(task->SelectedRule(), nullptr) << c.rrule;
        EXPECT_TRUE(c.check(*task->SelectedRule())) << c.rrule;
        EXPECT_EQ(task->SelectedRule()->StartDate(), Make(2027, 1, 6, 9, 0, 0)) << c.rrule;
    }
}

TEST(ICalendar, AMalformedCalendarGivesTheReasonAndChangesNothing)
{
    const struct
    {
        QByteArray text;
        // Part of the expected message. It is searched for and not compared whole, so the message
        // may say more around it.
        const char* reason;
    } cases[] = {
        {"", "not an iCalendar file"},
        {"just some text\nover two lines\n", "not an iCalendar file"},
        {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:Cut off\r\n", "not an iCalendar file"},
        {Calendar("BEGIN:VTODO\r\nSUMMARY:Fine\r\nEND:VTODO\r\n"
                  "BEGIN:VTODO\r\nSUMMARY:Bad due\r\nDUE:tomorrow\r\nEND:VTODO\r\n"),
         "the to-do \"Bad due\": a value cannot be read"},
        {Calendar("BEGIN:VTODO\r\nSUMMARY:No month\r\nDUE:20271345T100000\r\nEND:VTODO\r\n"),
         "the to-do \"No month\""},
        {Calendar("BEGIN:VTODO\r\nSUMMARY:Bad alarm\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                  "TRIGGER:soon\r\nEND:VALARM\r\nEND:VTODO\r\n"),
         "the to-do \"Bad alarm\": a value cannot be read"},
        // Hostile shapes the calendar library is never given: 100,000 nested
        // components (they overflowed the stack), and a 4 MB line, folded or
        // not (its line splitter takes quadratic time).
        {Calendar(QByteArray("BEGIN:VTODO\r\n").repeated(100000)), "nested deeper than 64"},
        {Calendar(QByteArray("BEGIN:X-A\n").repeated(300000)), "nested deeper than 64"},
        {Calendar("BEGIN:VTODO\r\nSUMMARY:" + QByteArray(4 << 20, 'x') + "\r\nEND:VTODO\r\n"),
         "a line is longer than 1 MB"},
        {Calendar("BEGIN:VTODO\r\nSUMMARY:" + QByteArray(70, 'x').append("\r\n ").repeated(20000) +
                  "\r\nEND:VTODO\r\n"),
         "a line is longer than 1 MB"},
    };
    for (const auto& c : cases) {
        TestKernel kernel;
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        // Counted beforehand because a new kernel may already hold categories of its own.
        const int categories = kernel.categories->Count();
        // An unchanged count at the end shows that the import refused the text before it opened a
        // batch, and not that it began one and undid it.
        const int batches = kernel.beginCalls;
        ICalendar::Report report;
        QString error;
        EXPECT_FALSE(ICalendar::Import(kernel, c.text, report, error)) << c.text.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        // Also holds for the calendar whose first to-do can be read and whose second cannot: the
        // whole text is checked before the first task is added.
        EXPECT_EQ(kernel.tasks->Count(), 0) << c.text.toStdString();
        EXPECT_EQ(kernel.categories->Count(), categories);
        EXPECT_EQ(kernel.beginCalls, batches) << c.text.toStdString();
    }

    // Unknown properties are no fault, and a calendar of events alone adds nothing.
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    ICalendar::Report report;
    QString error;
    // A calendar without to-dos is a success with nothing to do, unlike a text that is no calendar
    // at all.
    EXPECT_TRUE(ICalendar::Import(
        kernel,
        Calendar("BEGIN:VEVENT\r\nSUMMARY:Party\r\nDTSTART:20270101T200000Z\r\nEND:VEVENT\r\n"),
        report, error));
    EXPECT_EQ(kernel.tasks->Count(), 0);
    EXPECT_TRUE(ICalendar::Import(kernel,
                                  Calendar("BEGIN:VTODO\r\nSUMMARY:Odd\r\nFOO-BAR:1\r\n"
                                           "X-OTHER;X-P=1:value\r\nEND:VTODO\r\n"),
                                  report, error))
        << error.toStdString();
    // The same kernel as above, so this one task comes from the second import.
    EXPECT_EQ(kernel.tasks->Count(), 1);
}

TEST(ICalendar, ACategoryExportTakesItsSubCategories)
{
    Sample sample;
    // The parent category holds no task itself, so whatever is found under it must come from the
    // level below.
    Category* home = sample.garden->GetParent();
    const std::vector<const Task*> tasks = ICalendar::TasksIn(sample.kernel, home);
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(tasks.empty());
    for (const Task* task : tasks)
        EXPECT_EQ(task->GetCategory(), sample.garden);
    // The pruned roses, the pond and the five weekly tasks.
    EXPECT_EQ(tasks.size(), 7U);
    // Asking for the sub-category itself must find just as many, so a category's own tasks count
    // as well as those below it.
    EXPECT_TRUE(ICalendar::TasksIn(sample.kernel, sample.garden).size() == tasks.size());
}

} // namespace quill
