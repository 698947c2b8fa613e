/*
 * Checks the task list: lookup, deletion, moving, bulk edits, recurring completion, reminders and
 * the announcing of changes. Tasks are made through a TestKernel, and a TaskEventLog registered in
 * SetUp records what listeners are told, so many tests compare both the resulting list and the
 * exact order of notices. Add creates tasks without announcing them, which leaves the log empty
 * until the operation under test. The clock is fixed at 8:00 on 1 January 2024 because due dates,
 * alarms and the dates of copies depend on it; tests may move it, and TearDown restores the system
 * clock.
 */
#include "base/clock.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

class TaskManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::SetFixed(Make(2024, 1, 1, 8, 0));
        kernel.tasks->AddListener(&events);
    }
    void TearDown() override { Clock::UseSystem(); }

    Task* Add(const QString& name, Category* category = nullptr)
    {
        Task* task = kernel.tasks->CreateTask();
        task->SetName(name);
        task->SetCategory(category);
        return task;
    }
    QString Names() const
    {
        QStringList names;
        for (int i = 0; i < kernel.tasks->Count(); ++i)
            names << kernel.tasks->Items(i)->GetName();
        return names.join(QLatin1Char(' '));
    }
    void AddLetters(const char* letters)
    {
        for (const char* p = letters; *p; ++p)
            Add(QString(QLatin1Char(*p)));
    }

    TestKernel kernel;
    TaskEventLog events;
};

// Counts passes apart from the tasks reminded, so that a pass in which no alarm is due can be told
// from no pass at all.
class ReminderLog : public ReminderListener
{
public:
    QStringList reminded;
    int passes = 0;
    void RemindersChecked() override { ++passes; }
    void Remind(Task* task) override { reminded << task->GetName(); }
};

} // namespace

TEST_F(TaskManagerTest, CreateFindAndIndex)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    EXPECT_EQ(kernel.tasks->Count(), 2);
    EXPECT_EQ(kernel.tasks->FindById(b->GetId()), b);
    // Ids are matched without regard to case, so text that went through another formatter still
    // finds its task.
    EXPECT_EQ(kernel.tasks->FindById(b->GetId().toLower()), b);
    EXPECT_EQ(kernel.tasks->IndexOfId(a->GetId()), 0);
    EXPECT_EQ(kernel.tasks->IndexOfId(b->GetId()), 1);
    EXPECT_EQ(kernel.tasks->FindById(QStringLiteral("{00000000-0000-0000-0000-000000000001}")),
              nullptr);
    // Text that is no id and an index past the end are ordinary misses, answered with -1 and null,
    // not errors.
    EXPECT_EQ(kernel.tasks->IndexOfId(QStringLiteral("nonsense")), -1);
    EXPECT_EQ(kernel.tasks->Items(2), nullptr);
    EXPECT_EQ(a->Tasks(), kernel.tasks);
    EXPECT_TRUE(events.log.isEmpty()); // created tasks are announced by the caller
}

TEST_F(TaskManagerTest, DeleteAsksAndGuardsAgainstReentry)
{
    AddLetters("ABC");
    kernel.prompt.answers = {false};
    EXPECT_FALSE(kernel.tasks->Delete(1, true));
    EXPECT_EQ(Names(), QStringLiteral("A B C"));
    EXPECT_EQ(kernel.prompt.questions.last(),
              QStringLiteral("Are you sure you want to delete this task?\r'B'"));

    // A second delete that arrives while the first is running is refused.
    bool nested = true;
    kernel.prompt.onProcessMessages = [&] {
        kernel.prompt.onProcessMessages = nullptr;
        nested = kernel.tasks->Delete(0, false);
    };
    // The one scripted answer, a refusal, was used up by the first call. This time the question
    // does not stop the deletion.
    EXPECT_TRUE(kernel.tasks->Delete(1, true));
    // The flag started as true, so false shows both that the hook ran during the outer Delete and
    // that the inner one was turned away.
    EXPECT_FALSE(nested);
    EXPECT_EQ(Names(), QStringLiteral("A C"));
    // Only the deletion that went through is logged; the declined and the nested one leave no
    // notice. The first notice still has the name, the second carries just the index the task had.
    EXPECT_EQ(events.log,
              (QStringList{QStringLiteral("deleting B 1"), QStringLiteral("deleted 1")}));

    EXPECT_FALSE(kernel.tasks->Delete(5, false));
    EXPECT_TRUE(kernel.tasks->Delete(0, false));
    EXPECT_EQ(Names(), QStringLiteral("C"));
}

TEST_F(TaskManagerTest, DeleteTasksSkipsUnknownIdsAndAnnouncesEachDeletionTwice)
{
    AddLetters("ABCDE");
    // The ids are in the order D, unknown, B, E, not in list order, and deletion follows this
    // order. Indexes are those at the moment of each deletion: D goes from 3, B from 1, and E,
    // once at 4, has moved down to 2.
    const QStringList ids{kernel.tasks->Items(3)->GetId(),
                          QStringLiteral("{00000000-0000-0000-0000-00000000ABCD}"),
                          kernel.tasks->Items(1)->GetId(), kernel.tasks->Items(4)->GetId()};
    kernel.prompt.answers = {false};
    kernel.tasks->DeleteTasks(ids);
    EXPECT_EQ(Names(), QStringLiteral("A B C D E"));

    const int batches = kernel.beginCalls;
    kernel.tasks->DeleteTasks(ids);
    EXPECT_EQ(Names(), QStringLiteral("A C"));
    EXPECT_EQ(kernel.prompt.questions.last(),
              QStringLiteral("Do you want to delete all selected tasks?"));
    EXPECT_EQ(events.log,
              (QStringList{QStringLiteral("deleting D 3"), QStringLiteral("deleted 3"),
                           QStringLiteral("deleting B 1"), QStringLiteral("deleted 1"),
                           QStringLiteral("deleting E 2"), QStringLiteral("deleted 2")}));
    // The deletions ran inside an update batch, and that batch was closed again.
    EXPECT_GT(kernel.beginCalls, batches);
    EXPECT_TRUE(kernel.NotInUpdate());
}

TEST_F(TaskManagerTest, ListenersSeeAConsistentListDuringDeletes)
{
    AddLetters("ABCDEF");
    // A listener that reads the list while deletions run.
    struct Reader : TaskEventLog
    {
        TaskManager* tasks = nullptr;
        // The base call comes first so that each notice is followed by the list as seen during it.
        // The task must be out of the list by then: after "deleted 1" the reader finds ACDEF.
        void TaskDeleted(int index) override
        {
            TaskEventLog::TaskDeleted(index);
            QStringList names;
            for (int i = 0; i < tasks->Count(); ++i)
                names << tasks->Items(i)->GetName();
            log << names.join(QString());
        }
    } reader;
    reader.tasks = kernel.tasks;
    kernel.tasks->AddListener(&reader);
    kernel.tasks->DeleteTasks({kernel.tasks->Items(1)->GetId(), kernel.tasks->Items(4)->GetId()});
    EXPECT_EQ(reader.log, (QStringList{QStringLiteral("deleting B 1"), QStringLiteral("deleted 1"),
                                       QStringLiteral("ACDEF"), QStringLiteral("deleting E 3"),
                                       QStringLiteral("deleted 3"), QStringLiteral("ACDF")}));
    // The index by id must have followed the shifts: F, at 5 before the two deletions, is now at
    // 3.
    EXPECT_EQ(kernel.tasks->IndexOfId(kernel.tasks->Items(3)->GetId()), 3);
    // The reader is local while the kernel outlives this test body, so it has to be unregistered
    // before it goes out of scope.
    kernel.tasks->RemoveListener(&reader);
}

TEST_F(TaskManagerTest, DeleteByCategoryTakesOnlyThatCategory)
{
    Category* work = kernel.AddCategory(QStringLiteral("Work"));
    Category* home = kernel.AddCategory(QStringLiteral("Home"));
    Add(QStringLiteral("w1"), work);
    Add(QStringLiteral("h1"), home);
    Add(QStringLiteral("none"));
    Add(QStringLiteral("w2"), work);
    kernel.tasks->DeleteByCategory(work->GetId());
    EXPECT_EQ(Names(), QStringLiteral("h1 none"));
    // Works from the back: w2 goes from 3 and then w1 from 0. In that order a deletion does not
    // shift the positions still to be visited.
    EXPECT_EQ(events.log,
              (QStringList{QStringLiteral("deleting w2 3"), QStringLiteral("deleted 3"),
                           QStringLiteral("deleting w1 0"), QStringLiteral("deleted 0")}));
}

TEST_F(TaskManagerTest, MoveTakesTheLargerPositionToTheSmaller)
{
    AddLetters("ABCDEF");
    // The order of the arguments does not matter: with 2 and 5, F at 5 is taken to 2 either way,
    // and C, D and E each shift up by one.
    EXPECT_TRUE(kernel.tasks->Move(2, 5));
    EXPECT_EQ(Names(), QStringLiteral("A B F C D E"));
    while (kernel.tasks->Count())
        kernel.tasks->DeleteAt(0);
    AddLetters("ABCDEF");
    EXPECT_TRUE(kernel.tasks->Move(5, 2));
    EXPECT_EQ(Names(), QStringLiteral("A B F C D E"));
    EXPECT_TRUE(kernel.tasks->Move(0, 1));
    EXPECT_EQ(Names(), QStringLiteral("B A F C D E"));
    // With six tasks, 6 is just past the end. A refused move is silent, so "moved 0 1" remains the
    // last notice.
    EXPECT_FALSE(kernel.tasks->Move(0, 6));
    EXPECT_FALSE(kernel.tasks->Move(-1, 0));
    EXPECT_EQ(events.log.last(), QStringLiteral("moved 0 1"));
    EXPECT_EQ(kernel.tasks->IndexOfId(kernel.tasks->Items(2)->GetId()), 2);
}

TEST_F(TaskManagerTest, AddTasksFromTextKeepsLeadingBlanksAndSkipsBlankLines)
{
    Category* inbox = kernel.AddCategory(QStringLiteral("Inbox"));
    // "\r\n", "\n" and "\r" each end a line. This yields "Call", an empty line, three blanks and "
    // Write "; the middle two are skipped, and the last keeps its blanks on both sides.
    kernel.tasks->AddTasksFromText(inbox->GetId(), QStringLiteral("Call\r\n\n   \r  Write \n"));
    ASSERT_EQ(kernel.tasks->Count(), 2);
    EXPECT_EQ(kernel.tasks->Items(0)->GetName(), QStringLiteral("Call"));
    EXPECT_EQ(kernel.tasks->Items(1)->GetName(), QStringLiteral("  Write "));
    EXPECT_EQ(kernel.tasks->Items(1)->GetCategory(), inbox);
    EXPECT_EQ(events.log,
              (QStringList{QStringLiteral("added Call 0"), QStringLiteral("added   Write  1")}));

    // An unknown category id adds nothing at all, rather than a task without a category.
    kernel.tasks->AddTasksFromText(QStringLiteral("{00000000-0000-0000-0000-000000000009}"),
                                   QStringLiteral("x"));
    EXPECT_EQ(kernel.tasks->Count(), 2);
}

TEST_F(TaskManagerTest, BulkOperations)
{
    Category* work = kernel.AddCategory(QStringLiteral("Work"));
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Task* r = Add(QStringLiteral("R"));
    for (Task* task : {a, b, r})
        kernel.tasks->NotifyTaskAdded(task); // the views know them
    a->SetDueDate(Make(2024, 1, 1, 17, 30));
    r->SetRecurrenceKind(rkDaily);
    const DateTime rDue = r->GetDueDate();

    // Only the day is taken from the argument, its 12:00 is dropped. A keeps 17:30 and b, never
    // given a date, comes out at 8:00. The recurring task is passed over, since its due date comes
    // from its rule.
    kernel.tasks->SetDueDateForTasks({a, b, r}, Make(2024, 3, 9, 12, 0));
    EXPECT_TRUE(a->GetIsDueDate());
    EXPECT_EQ(a->GetDueDate(), Make(2024, 3, 9, 17, 30)); // keeps its time of day
    EXPECT_EQ(b->GetDueDate(), Make(2024, 3, 9, 8, 0));
    EXPECT_FALSE(r->GetIsDueDate());
    EXPECT_EQ(r->GetDueDate(), rDue);

    events.log.clear();
    // B already has the status when the bulk call comes, so that call reports A alone. The direct
    // change here logs nothing, being made outside a batch.
    b->SetStatus(stWaiting);
    kernel.tasks->SetStatusForTasks(stWaiting, {a->GetId(), b->GetId()});
    EXPECT_EQ(a->GetStatus(), stWaiting);
    EXPECT_EQ(events.log, QStringList{QStringLiteral("changed A 0")});

    kernel.tasks->MoveTasksToCategory({a->GetId(), b->GetId()}, work->GetId());
    EXPECT_EQ(a->GetCategory(), work);
    EXPECT_EQ(b->GetCategory(), work);
    // An unknown target category leaves the task as it was.
    kernel.tasks->MoveTasksToCategory({r->GetId()},
                                      QStringLiteral("{00000000-0000-0000-0000-000000000009}"));
    EXPECT_EQ(r->GetCategory(), nullptr);

    kernel.tasks->ToggleDone(1);
    EXPECT_TRUE(b->GetDone());
    kernel.tasks->ToggleDone(1);
    EXPECT_FALSE(b->GetDone());
    events.log.clear();
    kernel.tasks->ToggleDone(7); // outside: nothing
    EXPECT_TRUE(events.log.isEmpty());
    EXPECT_FALSE(b->GetDone());
}

TEST_F(TaskManagerTest, DuplicateCopiesToTheEndWithFreshDates)
{
    Task* a = Add(QStringLiteral("A"));
    Resource* ann = kernel.resources->CreateResource();
    Resource* bob = kernel.resources->CreateResource();
    kernel.assignments->Assign(a, ann);
    kernel.assignments->Assign(a, bob);
    Add(QStringLiteral("B"));
    // Moved on from the creation time, so that dates stamped on the copy can be told from dates
    // carried over from the original.
    Clock::SetFixed(Make(2024, 2, 2, 10, 0));
    Task* copy = kernel.tasks->Duplicate(a);
    EXPECT_EQ(Names(), QStringLiteral("B A").prepend(QStringLiteral("A ")));
    EXPECT_EQ(kernel.tasks->Items(2), copy);
    for (DateTime d : {copy->GetDateCreated(), copy->GetDateModified(), copy->GetDateOpened(),
                       copy->GetDateCompleted()})
        EXPECT_EQ(d, Make(2024, 2, 2, 10, 0));
    EXPECT_TRUE(kernel.assignments->IsAssigned(copy, ann));
    EXPECT_TRUE(kernel.assignments->IsAssigned(copy, bob));
    // Two resources on the original and the same two on the copy make four.
    EXPECT_EQ(kernel.assignments->Count(), 4);
    EXPECT_EQ(events.log.last(), QStringLiteral("added A 2"));
}

TEST_F(TaskManagerTest, ClearFreesEverythingWithOneNotice)
{
    AddLetters("ABC");
    kernel.tasks->Clear();
    EXPECT_EQ(kernel.tasks->Count(), 0);
    EXPECT_EQ(events.log, QStringList{QStringLiteral("cleared")});
}

// --- Recurring completion ---------------------------------------------------

namespace {

struct Occurrence
{
    DateTime due;
    bool done;
    std::uint8_t kind;
};

std::vector<Occurrence> Snapshot(const TaskManager& tasks)
{
    std::vector<Occurrence> all;
    for (int i = 0; i < tasks.Count(); ++i)
        all.push_back({tasks.Items(i)->GetDueDate(), tasks.Items(i)->GetDone(),
                       tasks.Items(i)->GetRecurrenceKind()});
    return all;
}

} // namespace

TEST_F(TaskManagerTest, DailyEndingAfterThreeOccurrences)
{
    Task* task = Add(QStringLiteral("Water plants"));
    // The rule can be fetched and set up while the task is still one-time. Switching the kind
    // afterwards takes the due date from the rule, here 1 January at 10:00.
    auto* rule = task->GetRecurrenceRules()->FindByKind(rkDaily);
    rule->SetStartDate(Make(2024, 1, 1, 10, 0));
    rule->SetEndKind(ekAfterOccurrences);
    rule->SetOccurrences(3);
    task->SetRecurrenceKind(rkDaily);
    task->SetIsDueDate(true);

    const DateTime expected[] = {Make(2024, 1, 1, 10, 0), Make(2024, 1, 2, 10, 0),
                                 Make(2024, 1, 3, 10, 0)};
    // Each of the first two completions appends a done one-time copy with the old due date and
    // moves the task itself on by a day. The third finds no occurrence left, so it completes the
    // task and adds no copy: three entries, not four.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(task->GetDueDate(), expected[i]) << i;
        task->SetDone(true);
    }
    const auto all = Snapshot(*kernel.tasks);
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[0].due, Make(2024, 1, 3, 10, 0)); // the task itself, now done and one-time
    EXPECT_TRUE(all[0].done);
    EXPECT_EQ(all[0].kind, rkOnce);
    // The copies follow the task in order of completion, hence the shift by one: entry 1 is due on
    // 1 January, entry 2 on the 2nd.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(all[i].due, expected[i - 1]);
        EXPECT_TRUE(all[i].done);
        EXPECT_EQ(all[i].kind, rkOnce);
    }
}

TEST_F(TaskManagerTest, WeeklyEndingByDate)
{
    Task* task = Add(QStringLiteral("Report"));
    auto* rule =
        static_cast<RecurrenceRuleWeekly*>(task->GetRecurrenceRules()->FindByKind(rkWeekly));
    rule->SetStartDate(Make(2024, 1, 1, 9, 0)); // a Monday
    // Weekdays are a bit mask in which bit 1 is Monday.
    rule->SetWeekdays(1 << 1);
    rule->SetEndKind(ekByDate);
    // The end date is inclusive: 8 January at 9:00 still falls before it, so the first completion
    // moves there. The next Monday, the 15th, is past it, so the second completion ends the
    // recurrence.
    rule->SetEndDate(Make(2024, 1, 8, 23, 59));
    task->SetRecurrenceKind(rkWeekly);
    task->SetDone(true);
    EXPECT_FALSE(task->GetDone());
    EXPECT_EQ(task->GetDueDate(), Make(2024, 1, 8, 9, 0));
    EXPECT_EQ(kernel.tasks->Count(), 2);
    task->SetDone(true);
    EXPECT_TRUE(task->GetDone());
    EXPECT_EQ(task->GetRecurrenceKind(), rkOnce);
    EXPECT_EQ(task->GetDueDate(), Make(2024, 1, 8, 9, 0));
    EXPECT_EQ(kernel.tasks->Count(), 2);
}

TEST_F(TaskManagerTest, WeeklyEndingAfterThreeAndOpenEnded)
{
    Task* task = Add(QStringLiteral("Gym"));
    auto* rule =
        static_cast<RecurrenceRuleWeekly*>(task->GetRecurrenceRules()->FindByKind(rkWeekly));
    rule->SetStartDate(Make(2024, 1, 1, 18, 0));
    rule->SetWeekdays(1 << 1);
    rule->SetEndKind(ekAfterOccurrences);
    rule->SetOccurrences(3);
    task->SetRecurrenceKind(rkWeekly);
    task->SetStatus(stOpen);
    task->SetComplete(50);
    task->SetActualTime(0.1);
    task->SetDone(true);
    // Moving on rewrites the rule itself: the remaining count drops from 3 to 2 and the start goes
    // to the next occurrence, a week later.
    EXPECT_EQ(rule->Occurrences(), 2);
    EXPECT_EQ(rule->StartDate(), Make(2024, 1, 8, 18, 0));
    EXPECT_EQ(task->GetStatus(), stCreated); // progress reset
    EXPECT_EQ(task->GetComplete(), 0);
    EXPECT_EQ(task->GetActualTime(), 0.0);
    task->SetDone(true);
    EXPECT_EQ(rule->Occurrences(), 1);
    EXPECT_EQ(kernel.tasks->Count(), 3);
    task->SetDone(true);
    EXPECT_TRUE(task->GetDone());
    EXPECT_EQ(kernel.tasks->Count(), 3);

    Task* open = Add(QStringLiteral("Open ended"));
    open->GetRecurrenceRules()->FindByKind(rkDaily)->SetStartDate(Make(2024, 1, 1, 7, 0));
    open->SetRecurrenceKind(rkDaily);
    // No end was set, so five completions move the due date from 1 to 6 January and leave five
    // copies. With the three tasks from above and this one, that makes nine.
    for (int i = 0; i < 5; ++i)
        open->SetDone(true);
    EXPECT_FALSE(open->GetDone());
    EXPECT_EQ(open->GetDueDate(), Make(2024, 1, 6, 7, 0));
    EXPECT_EQ(kernel.tasks->Count(), 9);
}

TEST_F(TaskManagerTest, CompletionMovesOnFromTheDueDateNotTheStart)
{
    // Monthly on the 15th, started on the 10th: the start is no occurrence.
    Task* task = Add(QStringLiteral("Pay rent"));
    auto* rule =
        static_cast<RecurrenceRuleMonthly*>(task->GetRecurrenceRules()->FindByKind(rkMonthly));
    rule->SetStartDate(Make(2024, 3, 10, 9, 0));
    rule->SetDayOfMonth(15);
    task->SetRecurrenceKind(rkMonthly);
    EXPECT_EQ(task->GetDueDate(), Make(2024, 3, 15, 9, 0));
    task->SetDone(true);
    // Counting on from the start, 10 March, would give 15 March again, the occurrence just
    // completed. Counting from the due date gives 15 April.
    EXPECT_EQ(task->GetDueDate(), Make(2024, 4, 15, 9, 0));
    EXPECT_EQ(kernel.tasks->Items(1)->GetDueDate(), Make(2024, 3, 15, 9, 0));
    task->SetDone(true);
    EXPECT_EQ(task->GetDueDate(), Make(2024, 5, 15, 9, 0));

    // A weekly rule whose start is an occurrence moves the same either way.
    Task* weekly = Add(QStringLiteral("Standup"));
    auto* w =
        static_cast<RecurrenceRuleWeekly*>(weekly->GetRecurrenceRules()->FindByKind(rkWeekly));
    w->SetStartDate(Make(2024, 3, 4, 9, 0));
    // Bits 1 and 4 are Monday and Thursday, so the occurrence after Monday 4 March is Thursday the
    // 7th.
    w->SetWeekdays((1 << 1) | (1 << 4));
    weekly->SetRecurrenceKind(rkWeekly);
    weekly->SetDone(true);
    EXPECT_EQ(weekly->GetDueDate(), Make(2024, 3, 7, 9, 0));
}

TEST_F(TaskManagerTest, EditingSuppressesRecurringCompletion)
{
    Task* task = Add(QStringLiteral("T"));
    task->SetRecurrenceKind(rkDaily);
    task->SetEditing(true);
    // While the task is being edited this neither completes it nor adds a copy, so the count stays
    // at one.
    task->SetDone(true);
    EXPECT_FALSE(task->GetDone());
    EXPECT_EQ(kernel.tasks->Count(), 1);
}

TEST_F(TaskManagerTest, CompletionArmsTheNextReminderAndReminds)
{
    ReminderLog reminders;
    kernel.tasks->SetReminderListener(&reminders);
    Task* task = Add(QStringLiteral("Daily"));
    task->GetRecurrenceRules()->FindByKind(rkDaily)->SetStartDate(Make(2024, 1, 1, 9, 0));
    task->SetRecurrenceKind(rkDaily);
    task->SetIsDueDate(true);
    task->SetIsReminder(true);
    task->SetReminderKind(rmBeforeDue);
    task->SetReminderLeadUnit(luHours);
    task->SetReminderLeadValue(1);
    task->UpdateAlarmTime();
    EXPECT_EQ(task->GetAlarmTime(), Make(2024, 1, 1, 8, 0));

    // An alarm set for exactly the current time is due: 9:00 less one hour is 8:00, where the
    // clock stands. Going off clears the alarm time, but a recurring task keeps its reminder flag
    // for the next occurrence.
    kernel.tasks->CheckReminders();
    EXPECT_EQ(reminders.reminded, QStringList{QStringLiteral("Daily")});
    EXPECT_TRUE(task->GetIsReminder());
    EXPECT_EQ(task->GetAlarmTime(), 0.0);

    task->SetDone(true); // moves on and arms the next occurrence
    EXPECT_EQ(task->GetAlarmTime(), Make(2024, 1, 2, 8, 0));
    // CheckReminders was called once by the test, yet two passes have been counted. The extra one
    // reminded nobody, as the new alarm lies a day ahead.
    EXPECT_EQ(reminders.passes, 2);
    EXPECT_EQ(reminders.reminded.size(), 1);
}

TEST_F(TaskManagerTest, CheckRemindersWithoutAListenerChangesNothing)
{
    Task* task = Add(QStringLiteral("T"));
    task->SetIsReminder(true);
    task->SetAlarmTime(Make(2023, 12, 31));
    // The alarm is overdue, but without a listener it must stay pending instead of being used up
    // unseen. Once a listener is set it goes off, and a one-time task then loses its reminder
    // flag.
    kernel.tasks->CheckReminders();
    EXPECT_TRUE(task->GetIsReminder());
    EXPECT_EQ(task->GetAlarmTime(), Make(2023, 12, 31));

    ReminderLog reminders;
    kernel.tasks->SetReminderListener(&reminders);
    kernel.tasks->CheckReminders();
    EXPECT_EQ(reminders.reminded, QStringList{QStringLiteral("T")});
    EXPECT_FALSE(task->GetIsReminder());
    EXPECT_EQ(reminders.passes, 1);
}

} // namespace quill

namespace quill {

// A task changed inside a batch is announced once, when the outermost batch
// closes, however many of its fields changed; a task not yet announced as
// added, a task gone by then and a reminder going off are not; outside a
// batch nothing is announced by itself.
TEST_F(TaskManagerTest, AChangeInABatchAnnouncesItselfOnceWhenTheBatchCloses)
{
    Task* a = Add(QStringLiteral("a"));
    Task* b = Add(QStringLiteral("b"));
    Task* gone = Add(QStringLiteral("gone"));
    for (Task* task : {a, b, gone})
        kernel.tasks->NotifyTaskAdded(task);
    events.log.clear();
    {
        UpdateBatch outer(&kernel);
        {
            UpdateBatch inner(&kernel);
            // B is changed before a, and the notices at the end come in that order, not in list
            // order. The second change to b adds no second notice.
            b->SetPriority(prHigh);
            a->SetName(QStringLiteral("A"));
            b->SetStatus(stOpen);
            gone->SetPriority(prLow);
        }
        EXPECT_TRUE(events.log.isEmpty()) << "not before the outermost batch closes";
        a->SetComplete(50);
        // Drops the change pending for this task: the log has its deletion but no "changed gone".
        kernel.tasks->Remove(gone);
        Task* fresh = kernel.tasks->CreateTask();
        fresh->SetName(QStringLiteral("fresh")); // announced as added by its maker
    }
    EXPECT_EQ(events.log,
              (QStringList{QStringLiteral("deleting gone 2"), QStringLiteral("deleted 2"),
                           QStringLiteral("changed b 1"), QStringLiteral("changed A 0")}));

    // Told already: no second word at the end.
    events.log.clear();
    {
        UpdateBatch batch(&kernel);
        a->SetPriority(prLow);
        // An explicit notice settles the pending change, so closing the batch has nothing left to
        // tell about a.
        kernel.tasks->NotifyTaskChanged(a);
    }
    EXPECT_EQ(events.log, QStringList{QStringLiteral("changed A 0")});

    // A reminder going off changes alarms only.
    events.log.clear();
    ReminderLog reminders;
    kernel.tasks->SetReminderListener(&reminders);
    {
        UpdateBatch batch(&kernel);
        b->SetIsReminder(true);
        kernel.tasks->NotifyTaskChanged(b);
        b->SetAlarmTime(Make(2024, 1, 1, 7, 0));
        // Settles b's own edits, so that after the log is cleared only what CheckReminders does
        // could still be announced at the end of the batch. The alarm at 7:00 is overdue, as the
        // clock stands at 8:00.
        kernel.tasks->NotifyTaskChanged(b);
        events.log.clear();
        kernel.tasks->CheckReminders();
    }
    EXPECT_EQ(reminders.reminded, QStringList{QStringLiteral("b")});
    EXPECT_TRUE(events.log.isEmpty());
    kernel.tasks->SetReminderListener(nullptr);

    // Outside a batch a change is its changer's to tell.
    a->SetPriority(prHighest);
    EXPECT_TRUE(events.log.isEmpty());
}

} // namespace quill
