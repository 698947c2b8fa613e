/*
 * Exercises a task's state changes, reminders, due dates, texts and copying against a clock that
 * stands still until a test moves it. The fixture freezes the time before each test body, so a
 * fresh task carries known stamps, and moving the clock forward afterwards shows which calls write
 * a new one. Tests whose rules don't depend on a container build loose tasks, while the identifier
 * and copying tests go through a task list or a test kernel. Several tests walk a table of cases
 * and print the row's label or values on failure. Clock and text settings are shared by the whole
 * process, so whatever changes them puts them back.
 */
#include "base/clock.h"
#include "base/text_format.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"
#include "model/task_list.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

// The time of day is deliberately not midnight, so a default that keeps only the date can be told
// apart from one that keeps the full moment.
const DateTime kCreated = Make(2024, 5, 6, 9, 30);
const DateTime kLater = Make(2024, 5, 7, 14, 0);

// Freezes the clock around each test. SetUp must run before any task is built, because NewTask
// stamps the task with Clock::Now().
class TaskTest : public ::testing::Test
{
protected:
    void SetUp() override { Clock::SetFixed(kCreated); }
    // Without this the frozen time would leak into whatever test runs next in the same process.
    void TearDown() override { Clock::UseSystem(); }

    // A task that belongs to no manager.
    std::unique_ptr<Task> NewTask() { return std::make_unique<Task>(nullptr, Clock::Now()); }
};

} // namespace

TEST_F(TaskTest, Defaults)
{
    auto t = NewTask();
    EXPECT_EQ(t->GetPriority(), prNormal);
    EXPECT_EQ(t->GetStatus(), stCreated);
    EXPECT_EQ(t->GetComplete(), 0);
    EXPECT_FALSE(t->GetIsDueDate());
    EXPECT_FALSE(t->GetIsReminder());
    EXPECT_FALSE(t->GetDone());
    EXPECT_TRUE(t->GetReminderMsgBox());
    EXPECT_TRUE(t->GetAssignmentsDirty());
    // The default reminder date drops the 09:30 and is plain midnight, while the reminder time
    // below keeps the full creation moment.
    EXPECT_EQ(t->GetReminderDate(), Make(2024, 5, 6));
    EXPECT_EQ(t->GetReminderTime(), kCreated);
    // The stored due date starts at midnight, yet GetDueDate further down answers 09:30 because it
    // asks the selected rule instead of this field.
    EXPECT_EQ(t->GetStoredDueDate(), Make(2024, 5, 6));
    for (DateTime stamp : {t->GetDateCreated(), t->GetDateOpened(), t->GetDateCompleted(),
                           t->GetDateModified(), t->GetAlarmBase()})
        EXPECT_EQ(stamp, kCreated);
    // Zero stands for no alarm being set.
    EXPECT_EQ(t->GetAlarmTime(), 0.0);
    EXPECT_EQ(t->GetReminderKind(), rmAtMoment);
    EXPECT_EQ(t->GetReminderLeadUnit(), luMinutes);
    EXPECT_EQ(t->GetReminderLeadValue(), 1);
    EXPECT_EQ(t->GetRecurrenceKind(), rkOnce);
    EXPECT_EQ(t->GetLastRecurrenceKind(), rkOnce);
    ASSERT_EQ(t->GetRecurrenceRules()->Count(), 6);
    EXPECT_EQ(t->SelectedRule()->Kind(), rkOnce);
    EXPECT_EQ(t->GetDueDate(), kCreated); // the Once rule starts at creation
    EXPECT_EQ(t->GetCategory(), nullptr);
}

// Each row sets up a starting state, changes the status once and checks what Done and progress
// become. Ok and Cancelled finish the task at 100. Open keeps unfinished progress between 1 and
// 99, so 0 becomes 1, 100 becomes 99 and 40 stays. Leaving a done state first drops 100 to 0,
// which is why Open on a done task ends at 1 rather than 99.
TEST_F(TaskTest, StatusDoneAndCompleteStayConsistent)
{
    struct Case
    {
        const char* what;
        bool done;
        int complete;
        std::uint8_t status; // status before
        std::uint8_t newStatus;
        bool doneAfter;
        int completeAfter;
    } cases[] = {
        {"Open on a done task at 100", true, 100, stOk, stOpen, false, 1},
        {"Waiting on a done task at 100", true, 100, stOk, stWaiting, false, 0},
        {"Put On Hold on a done task at 100", true, 100, stOk, stPutOnHold, false, 0},
        {"Open on an undone task at 100", false, 100, stWaiting, stOpen, false, 99},
        {"Open on an undone task at 0", false, 0, stCreated, stOpen, false, 1},
        {"Open keeps a middle value", false, 40, stWaiting, stOpen, false, 40},
        {"Ok on an open task", false, 40, stOpen, stOk, true, 100},
        {"Cancelled on an open task", false, 40, stOpen, stCancelled, true, 100},
        {"Created resets progress", false, 40, stOpen, stCreated, false, 0},
        {"Created on a done task", true, 100, stOk, stCreated, false, 0},
    };
    for (const auto& c : cases) {
        auto t = NewTask();
        // Arrange the starting state through the setters.
        t->SetStatus(c.status);
        // Done comes after the status, since setting a status can itself change Done and progress.
        if (c.done)
            t->SetDone(true);
        // Progress goes last so that the row's value wins. Setting 100 here does not finish the
        // task: the undone rows at 100 rely on Done and the status staying as they were.
        t->SetComplete(c.complete);
        // The starting state is asserted, not just expected, because the results below mean
        // nothing if the setters did not reach it.
        ASSERT_EQ(t->GetDone(), c.done) << c.what;
        ASSERT_EQ(t->GetStatus(), c.status) << c.what;

        t->SetStatus(c.newStatus);
        EXPECT_EQ(t->GetStatus(), c.newStatus) << c.what;
        EXPECT_EQ(t->GetDone(), c.doneAfter) << c.what;
        EXPECT_EQ(t->GetComplete(), c.completeAfter) << c.what;
    }
}

TEST_F(TaskTest, StatusOkCompletesAndOpens)
{
    auto t = NewTask();
    // The reminder is armed first so that finishing the task has something to switch off.
    t->SetIsReminder(true);
    t->SetAlarmTime(kLater);
    // Moved after creation, so that stamps written by the status change differ from the creation
    // stamps.
    Clock::SetFixed(kLater);
    t->SetStatus(stOk);
    EXPECT_TRUE(t->GetDone());
    EXPECT_EQ(t->GetComplete(), 100);
    EXPECT_EQ(t->GetDateCompleted(), kLater);
    EXPECT_EQ(t->GetDateOpened(), kLater); // the old status was Created
    EXPECT_FALSE(t->GetIsReminder());
    EXPECT_EQ(t->GetAlarmTime(), 0.0);
    EXPECT_EQ(t->GetDateModified(), kLater);

    // Undone again: progress drops from 100 to 0, and status Open then
    // raises it to 1.
    t->SetDone(false);
    EXPECT_EQ(t->GetComplete(), 1);
    EXPECT_EQ(t->GetStatus(), stOpen);

    // Undone with a status that is not Ok or Cancelled keeps the status.
    auto u = NewTask();
    u->SetDone(true);
    u->SetDateModified(kCreated);
    u->SetStatus(stWaiting); // clears Done on its own
    EXPECT_FALSE(u->GetDone());
    EXPECT_EQ(u->GetComplete(), 0);
    EXPECT_EQ(u->GetStatus(), stWaiting);
}

// Each row runs one setter on a fresh task whose clock has moved on since creation, then checks
// whether the modified date followed. A row expects no stamp either because the value is unchanged
// or because that setter leaves the date alone, as with the rich note, the resources text and the
// recurrence kind.
TEST_F(TaskTest, SettersStampOnlyWhenTheValueChangesAndOnlyWhereTheyShould)
{
    struct Case
    {
        const char* what;
        std::function<void(Task&)> set;
        bool stamps;
    } cases[] = {
        {"priority", [](Task& t) { t.SetPriority(prHigh); }, true},
        {"same priority", [](Task& t) { t.SetPriority(prNormal); }, false},
        {"complete", [](Task& t) { t.SetComplete(50); }, true},
        {"estimate", [](Task& t) { t.SetEstimatedTime(1.5); }, true},
        {"actual", [](Task& t) { t.SetActualTime(0.5); }, true},
        {"is due date", [](Task& t) { t.SetIsDueDate(true); }, true},
        {"URL", [](Task& t) { t.SetURL(QStringLiteral("https://example.org")); }, true},
        {"same URL", [](Task& t) { t.SetURL(QString()); }, false},
        {"plain note",
         [](Task& t) {
             t.SetNotePlainText({QStringLiteral("a"), QStringLiteral("b")});
         },
         true},
        {"empty plain note", [](Task& t) { t.SetNotePlainText({}); }, false},
        {"rich note", [](Task& t) { t.SetNoteRTFText({QStringLiteral("{\\rtf1}")}); }, false},
        {"reminder e-mail", [](Task& t) { t.SetReminderEMail(QStringLiteral("a@b.c")); }, true},
        {"reminder sound", [](Task& t) { t.SetReminderFile(QStringLiteral("bell.wav")); }, true},
        {"same empty reminder sound", [](Task& t) { t.SetReminderFile(QStringLiteral("")); },
         false},
        {"URL cleared",
         [](Task& t) {
             // The first SetURL stamps the task, so the date is wound back by hand. Only the
             // clearing call that follows can then move it to kLater.
             t.SetURL(QStringLiteral("https://example.org"));
             t.SetDateModified(kCreated);
             t.SetURL(QString());
         },
         true},
        {"reminder kind", [](Task& t) { t.SetReminderKind(rmBeforeDue); }, true},
        {"alarm time", [](Task& t) { t.SetAlarmTime(kLater); }, true},
        {"last recurrence kind", [](Task& t) { t.SetLastRecurrenceKind(rkDaily); }, true},
        {"recurrence kind", [](Task& t) { t.SetRecurrenceKind(rkDaily); }, false},
        {"date created", [](Task& t) { t.SetDateCreated(kLater); }, false},
        {"resources text", [](Task& t) { t.SetAssignedResources(QStringLiteral("Ann")); }, false},
        {"editing", [](Task& t) { t.SetEditing(true); }, false},
        {"due date", [](Task& t) { t.SetDueDate(kLater); }, true},
        {"priority up at 5",
         [](Task& t) {
             // Prepares the top priority and winds the stamp back, so the row shows that raising
             // it further is no change at all. The next row does the same at the bottom.
             t.SetPriority(prUrgent);
             t.SetDateModified(kCreated);
             t.PriorityUp();
         },
         false},
        {"priority down at 0",
         [](Task& t) {
             t.SetPriority(prLowest);
             t.SetDateModified(kCreated);
             t.PriorityDown();
         },
         false},
    };
    for (const auto& c : cases) {
        auto t = NewTask();
        // Must follow NewTask: the task then starts with kCreated, and a modified date of kLater
        // proves the setter wrote it.
        Clock::SetFixed(kLater);
        c.set(*t);
        EXPECT_EQ(t->GetDateModified() == kLater, c.stamps) << c.what;
        // Set back before the next row builds its task. Otherwise that task would be created at
        // kLater and would look stamped whatever its setter did.
        Clock::SetFixed(kCreated);
    }
    // Away from the ends a call moves one step: Normal goes up to High, back down to Normal, then
    // down to Low.
    auto t = NewTask();
    t->PriorityUp();
    EXPECT_EQ(t->GetPriority(), prHigh);
    t->PriorityDown();
    t->PriorityDown();
    EXPECT_EQ(t->GetPriority(), prLow);
}

// The texts most tasks leave empty read back as set, and a copy has its own.
TEST_F(TaskTest, RarelyUsedTextsReadBackAndAreCopied)
{
    auto t = NewTask();
    EXPECT_TRUE(t->GetURL().isEmpty());
    EXPECT_TRUE(t->GetAssignedDepartments().isEmpty());
    t->SetURL(QStringLiteral("https://example.org"));
    t->SetReminderFile(QStringLiteral("bell.wav"));
    t->SetReminderEMail(QStringLiteral("ann@example.org"));
    t->SetAssignedResources(QStringLiteral("Ann"));
    t->SetAssignedDepartments(QStringLiteral("Sales"));
    auto copy = NewTask();
    copy->Assign(*t);
    // Two texts are cleared on the source after the copy was made. If the two tasks shared
    // storage, the copy would lose them as well.
    t->SetURL(QString());
    t->SetAssignedResources(QString());
    for (const Task* task : {t.get(), copy.get()}) {
        EXPECT_EQ(task->GetReminderFile(), QStringLiteral("bell.wav"));
        EXPECT_EQ(task->GetReminderEMail(), QStringLiteral("ann@example.org"));
        EXPECT_EQ(task->GetAssignedDepartments(), QStringLiteral("Sales"));
    }
    EXPECT_TRUE(t->GetURL().isEmpty());
    EXPECT_TRUE(t->GetAssignedResources().isEmpty());
    EXPECT_EQ(copy->GetURL(), QStringLiteral("https://example.org"));
    EXPECT_EQ(copy->GetAssignedResources(), QStringLiteral("Ann"));
    // The stored form has to carry these texts too: a task that starts without them gets them back
    // through Restore.
    const Task::Stored stored = copy->GetStored();
    auto restored = NewTask();
    restored->Restore(stored);
    EXPECT_EQ(restored->GetURL(), QStringLiteral("https://example.org"));
    EXPECT_EQ(restored->GetReminderFile(), QStringLiteral("bell.wav"));
}

TEST_F(TaskTest, DueDateLivesInTheSelectedRule)
{
    auto t = NewTask();
    // While the Once rule is selected, this call writes both the stored date and that rule's start
    // date.
    t->SetDueDate(kLater);
    EXPECT_EQ(t->GetStoredDueDate(), kLater);
    EXPECT_EQ(t->GetRecurrenceRules()->FindByKind(rkOnce)->StartDate(), kLater);
    EXPECT_EQ(t->GetDueDate(), kLater);

    // A recurring task's due date is its rule's first occurrence.
    auto* daily = t->GetRecurrenceRules()->FindByKind(rkDaily);
    // Starts later than the stored due date, so the check after the switch shows which of the two
    // GetDueDate uses.
    daily->SetStartDate(Make(2024, 6, 1, 8, 0));
    t->SetRecurrenceKind(rkDaily);
    EXPECT_EQ(t->GetDueDate(), Make(2024, 6, 1, 8, 0));
    t->SetDueDate(Make(2024, 7, 1)); // stored, but the rule decides
    EXPECT_EQ(t->GetStoredDueDate(), Make(2024, 7, 1));
    EXPECT_EQ(t->GetDueDate(), Make(2024, 6, 1, 8, 0));
    // The Once rule still has the date from the first call, so SetDueDate leaves it alone while
    // another rule is selected.
    EXPECT_EQ(t->GetRecurrenceRules()->FindByKind(rkOnce)->StartDate(), kLater);
}

TEST_F(TaskTest, MakingADoneTaskRecurringClearsDone)
{
    auto t = NewTask();
    t->SetDone(true);
    // A task that repeats can't stay finished, so choosing a repeating kind clears Done, and the
    // status moves on to Open.
    t->SetRecurrenceKind(rkWeekly);
    EXPECT_FALSE(t->GetDone());
    EXPECT_EQ(t->GetStatus(), stOpen);
}

// Days left count calendar days, not spans of 24 hours. At 15:00 on the 6th, 00:01 on the 7th is
// about nine hours away yet counts as 1, 23:00 on the 5th counts as -1, and midnight of the 6th,
// already past, counts as 0.
TEST_F(TaskTest, DaysAndTimeLeft)
{
    auto t = NewTask();
    Clock::SetFixed(Make(2024, 5, 6, 15, 0));
    struct Case
    {
        DateTime due;
        int days;
    } cases[] = {
        {Make(2024, 5, 6, 0, 0), 0},   {Make(2024, 5, 6, 23, 59), 0},  {Make(2024, 5, 7, 0, 1), 1},
        {Make(2024, 5, 5, 23, 0), -1}, {Make(2024, 5, 16, 12, 0), 10},
    };
    t->SetIsDueDate(true);
    for (const auto& c : cases) {
        t->SetDueDate(c.due);
        EXPECT_EQ(t->GetDaysLeft(), c.days);
        EXPECT_EQ(t->GetDaysLeftStr(), QString::number(c.days));
    }
    // From 15:00 on the 6th to 16:30 on the 7th is 25 and a half hours, hence one day, one hour
    // and 30 minutes.
    t->SetDueDate(Make(2024, 5, 7, 16, 30));
    EXPECT_EQ(t->GetTimeLeftStr(), QStringLiteral("1d 1h 30m"));
    // The due date itself remains set; turning the flag off is enough to blank all three texts.
    t->SetIsDueDate(false);
    EXPECT_EQ(t->GetDaysLeftStr(), QString());
    EXPECT_EQ(t->GetTimeLeftStr(), QString());
    EXPECT_EQ(t->GetDueDateStr(), QString());
}

TEST_F(TaskTest, RelativeReminderFiresTheLeadBeforeTheDueDate)
{
    auto t = NewTask();
    t->SetIsDueDate(true);
    t->SetDueDate(Make(2024, 6, 20, 9, 0));
    t->SetIsReminder(true);
    t->SetReminderKind(rmBeforeDue);
    // Unit and value multiply into a lead in days: 2 weeks give 14.0.
    t->SetReminderLeadUnit(luWeeks);
    t->SetReminderLeadValue(2);
    EXPECT_DOUBLE_EQ(t->GetReminderLead(), 14.0);
    // Works out the alarm from the settings above: 20 June 09:00 less 14 days is 6 June 09:00. The
    // due date it was counted from is kept as the alarm base.
    t->UpdateAlarmTime();
    EXPECT_EQ(t->GetAlarmTime(), Make(2024, 6, 6, 9, 0));
    EXPECT_EQ(t->GetAlarmBase(), Make(2024, 6, 20, 9, 0));
    // One minute early stays quiet; the exact minute fires, so the comparison includes the alarm
    // moment itself.
    EXPECT_FALSE(t->CheckAlarm(Make(2024, 6, 6, 8, 59)));
    EXPECT_TRUE(t->CheckAlarm(Make(2024, 6, 6, 9, 0)));
    EXPECT_FALSE(t->GetIsReminder()); // not recurring: switched off

    // Firing switched the reminder off, so it is turned on again to show that a relative reminder
    // without a due date gets no alarm, however late the check.
    t->SetIsReminder(true);
    t->SetIsDueDate(false);
    t->UpdateAlarmTime();
    EXPECT_EQ(t->GetAlarmTime(), 0.0);
    EXPECT_FALSE(t->CheckAlarm(Make(2030, 1, 1)));

    // The lead value is still 2 from above, so only the unit varies. Leads are fractions of a day,
    // 2 minutes being 2/1440, and a unit outside the four known ones gives 0.
    struct Lead
    {
        std::uint8_t unit;
        double days;
    } leads[] = {{luMinutes, 2 / 1440.0}, {luHours, 2 / 24.0}, {luDays, 2}, {luWeeks, 14}, {7, 0}};
    for (const auto& l : leads) {
        t->SetReminderLeadUnit(l.unit);
        EXPECT_DOUBLE_EQ(t->GetReminderLead(), l.days) << int(l.unit);
    }
}

// Only the relative reminder on a recurring task stays on after firing; a fixed moment is used up
// even when the task recurs. An unknown kind neither fires nor switches the reminder off.
TEST_F(TaskTest, CheckAlarmByKind)
{
    struct Case
    {
        const char* what;
        std::uint8_t reminderKind;
        std::uint8_t recurrence;
        bool fires;
        bool staysOn;
    } cases[] = {
        {"fixed moment", rmAtMoment, rkOnce, true, false},
        {"fixed moment, recurring", rmAtMoment, rkDaily, true, false},
        {"relative", rmBeforeDue, rkOnce, true, false},
        {"relative, recurring", rmBeforeDue, rkDaily, true, true},
        {"unknown kind", 9, rkOnce, false, true},
    };
    for (const auto& c : cases) {
        auto t = NewTask();
        t->SetRecurrenceKind(c.recurrence);
        t->SetIsReminder(true);
        t->SetReminderKind(c.reminderKind);
        // The alarm time is set directly, without UpdateAlarmTime. The relative rows have no due
        // date and still fire, so CheckAlarm goes by the stored alarm time.
        t->SetAlarmTime(Make(2024, 5, 6, 10, 0));
        EXPECT_EQ(t->CheckAlarm(Make(2024, 5, 6, 10, 0)), c.fires) << c.what;
        EXPECT_EQ(t->GetIsReminder(), c.staysOn) << c.what;
        // A fired alarm is cleared even where the reminder itself stays on.
        if (c.fires) {
            EXPECT_EQ(t->GetAlarmTime(), 0.0) << c.what;
        }
    }
    auto done = NewTask();
    done->SetIsReminder(true);
    done->SetAlarmTime(Make(2024, 5, 6, 10, 0));
    done->SetStatus(stCancelled); // done switches the reminder off
    // Reminder and alarm are armed again after the cancellation cleared them, so the refusal below
    // comes from the task being done and not from a missing alarm.
    done->SetIsReminder(true);
    done->SetAlarmTime(Make(2024, 5, 6, 10, 0));
    EXPECT_FALSE(done->CheckAlarm(Make(2024, 6, 1)));
}

TEST_F(TaskTest, FixedMomentReminderCombinesDateAndTime)
{
    auto t = NewTask();
    t->SetIsReminder(true);
    // Only the day of this value counts and its 17:45 is ignored; from the reminder time below
    // only 07:15 is taken, not its year 2020.
    t->SetReminderDate(Make(2024, 8, 1, 17, 45));
    t->SetReminderTime(Make(2020, 1, 1, 7, 15));
    t->UpdateAlarmTime();
    EXPECT_EQ(t->GetAlarmTime(), Make(2024, 8, 1, 7, 15));
    EXPECT_EQ(t->GetActiveAlarmTime(), Make(2024, 8, 1, 7, 15));
    EXPECT_EQ(t->GetReminderTimeStr(), QStringLiteral("2024-08-01 07:15"));
    // The due text (the reminder mail's subject): minutes, or the date alone.
    t->SetIsDueDate(true);
    t->SetDueDate(Make(2024, 8, 2, 16, 30));
    EXPECT_EQ(t->GetDueDateStr(), QStringLiteral("2024-08-02 16:30"));
    // Midnight is read as no time given, so the text shows the date alone.
    t->SetDueDate(Make(2024, 8, 2));
    EXPECT_EQ(t->GetDueDateStr(), QStringLiteral("2024-08-02"));
    // The active alarm time depends on the reminder switch: it reads 0.0 once the reminder is off.
    t->SetIsReminder(false);
    EXPECT_EQ(t->GetActiveAlarmTime(), 0.0);
    EXPECT_EQ(t->GetReminderTimeStr(), QString());
}

// Values are in days. The default mode leaves out zero days and zero hours, so 2.0 gives "2d 0m",
// and without a day part the text begins with a space, also after a minus sign. The hours mode
// folds days into hours, 1.5 giving 36h, and keeps a zero hour. The days mode rounds to whole
// hours: 1 day 23 h 45 min becomes "2d 0h", while 1 day 5 h 29 min stays at 5h.
TEST_F(TaskTest, FormatDuration)
{
    struct Case
    {
        int mode;
        double value;
        const char* text;
    } cases[] = {
        {dmDefault, 1.5, "1d 12h 0m"},
        {dmDefault, 30 / 1440.0, " 30m"},
        {dmDefault, 1 / 24.0, " 1h 0m"},
        {dmDefault, 59 / 1440.0, " 59m"},
        {dmDefault, -2 / 24.0, "- 2h 0m"},
        {dmDefault, 0, " 0m"},
        {dmDefault, 2.0, "2d 0m"},
        {dmInHours, 1.5, "36h 0m"},
        {dmInHours, 25 / 1440.0, "0h 25m"},
        {dmInDays, 1 + 23 / 24.0 + 45 / 1440.0, "2d 0h"},
        {dmInDays, 1 + 5 / 24.0 + 29 / 1440.0, "1d 5h"},
        {dmInDays, -1.25, "-1d 6h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.mode, c.value), QString::fromLatin1(c.text))
            << c.mode << ' ' << c.value;
}

TEST_F(TaskTest, IndicatorsAndTexts)
{
    auto t = NewTask();
    EXPECT_EQ(t->GetIndicators(), 0);
    EXPECT_EQ(t->GetIndicatorsStr(), QString());
    t->SetNotePlainText({QStringLiteral("note")});
    t->SetIsReminder(true);
    t->SetURL(QStringLiteral("file:///tmp/a.txt"));
    t->SetRecurrenceKind(rkDaily);
    EXPECT_EQ(t->GetIndicators(), inNote | inAlarm | inLink); // recurring without a due date
    // The text already names the recurrence here, although the flag value above leaves it out
    // until the task has a due date.
    EXPECT_EQ(t->GetIndicatorsStr(), QStringLiteral("Note;Alarm;Recurrence;Link;"));
    t->SetIsDueDate(true);
    EXPECT_EQ(t->GetIndicators(), inNote | inAlarm | inRecurrence | inLink);

    EXPECT_EQ(t->GetPriorityStr(), QStringLiteral("Normal"));
    EXPECT_EQ(t->GetStatusStr(), QStringLiteral("Created"));
    EXPECT_EQ(t->GetCompleteStr(), QStringLiteral("0 %"));
    EXPECT_EQ(t->GetDateCreatedStr(), QStringLiteral("2024-05-06 09:30"));
    EXPECT_EQ(t->GetDateOpenedStr(), QString()); // status Created
    EXPECT_EQ(t->GetDateCompletedStr(), QString());
    // Opening stamps the opened date with the frozen creation time. The text was blank until now
    // because of the status, not because the date was missing.
    t->SetStatus(stOpen);
    EXPECT_EQ(t->GetDateOpenedStr(), QStringLiteral("2024-05-06 09:30"));
    EXPECT_EQ(t->GetStatusStr(), QStringLiteral("Open"));
    EXPECT_EQ(PriorityText(prUrgent), QStringLiteral("Urgent"));
    EXPECT_EQ(StatusText(stPutOnHold), QStringLiteral("Put On Hold"));

    // Only the estimate's mode differs from the fixed settings, so the same 1.5 days read as hours
    // for the estimate and as days for the actual time.
    FormatSettings hours = FormatSettings::Fixed();
    hours.estimatedTimeMode = dmInHours;
    TextFormat::SetSettings(hours);
    t->SetEstimatedTime(1.5);
    t->SetActualTime(1.5);
    EXPECT_EQ(t->GetEstimatedTimeStr(), QStringLiteral("36h 0m"));
    EXPECT_EQ(t->GetActualTimeStr(), QStringLiteral("1d 12h 0m"));
    // These settings outlive the test and TearDown resets only the clock, so they are put back
    // here.
    TextFormat::SetSettings(FormatSettings::Fixed());
}

TEST_F(TaskTest, SetIdKeepsTheListIndex)
{
    TaskList list;
    Task* task = list.AddNew(kCreated);
    const QString old = task->GetId();
    EXPECT_EQ(list.FindById(old), task);
    // Identifiers compare without regard to case, and the task keeps its original spelling.
    task->SetId(old.toLower()); // same identifier: nothing happens
    EXPECT_EQ(task->GetId(), old);
    const QString id = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    // The list's lookup must follow the change: the new identifier finds the task and the old one
    // finds nothing.
    task->SetId(id);
    EXPECT_EQ(list.FindById(id), task);
    EXPECT_EQ(list.FindById(old), nullptr);
    // Text that is no identifier still replaces the previous one. The test does not fix what the
    // task ends up with, only that the list finds it under whatever GetId reports.
    task->SetId(QStringLiteral("garbage"));
    EXPECT_EQ(list.FindById(id), nullptr);
    EXPECT_EQ(list.FindById(task->GetId()), task);
}

TEST_F(TaskTest, AssignCopiesEverythingButIdentity)
{
    TestKernel kernel;
    Category* cat = kernel.AddCategory(QStringLiteral("Work"));
    // Made by the kernel's manager rather than NewTask, so the copy's link to its manager can be
    // checked at the end.
    Task* source = kernel.tasks->CreateTask();
    source->SetName(QStringLiteral("Source"));
    source->SetCategory(cat);
    source->SetPriority(prHigh);
    source->SetURL(QStringLiteral("u"));
    source->SetNotePlainText({QStringLiteral("p")});
    source->SetNoteRTFText({QStringLiteral("r")});
    source->SetEstimatedTime(2);
    source->SetStatus(stWaiting);
    source->SetRecurrenceKind(rkWeekly);
    source->SetLastRecurrenceKind(rkWeekly);
    // Set on the source only so that the copy can be shown not to take it over: being edited
    // belongs to one task, not to its contents.
    source->SetEditing(true);
    Task* copy = kernel.tasks->CreateTask();
    copy->Assign(*source);
    EXPECT_NE(copy->GetId(), source->GetId());
    EXPECT_EQ(copy->GetName(), QStringLiteral("Source"));
    EXPECT_EQ(copy->GetCategory(), cat);
    EXPECT_EQ(copy->GetPriority(), prHigh);
    EXPECT_EQ(copy->GetURL(), QStringLiteral("u"));
    EXPECT_EQ(copy->NotePlainText(), QStringList{QStringLiteral("p")});
    EXPECT_EQ(copy->NoteRTFText(), QStringList{QStringLiteral("r")});
    EXPECT_EQ(copy->GetEstimatedTime(), 2.0);
    EXPECT_EQ(copy->GetStatus(), stWaiting);
    EXPECT_EQ(copy->GetRecurrenceKind(), rkWeekly);
    EXPECT_EQ(copy->GetDateModified(), source->GetDateModified());
    EXPECT_FALSE(copy->IsEditing());
    EXPECT_TRUE(copy->GetRecurrenceRules()->Equals(*source->GetRecurrenceRules()));
    // Equal rules but separate objects: sharing them would let a change to the copy's schedule
    // alter the source's.
    EXPECT_NE(copy->GetRecurrenceRules()->Item(0), source->GetRecurrenceRules()->Item(0));
    EXPECT_EQ(copy->Tasks(), kernel.tasks);
}

} // namespace quill
