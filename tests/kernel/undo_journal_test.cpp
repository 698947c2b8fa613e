/*
 * Tests undo by comparing whole serialised databases, so a side effect that is not put back fails
 * even if nobody thought of checking it. UndoFixture fills a database under a fixed clock and
 * switches the journal on last, which keeps the filling out of the history. Operations lists user
 * actions with the step name each should leave; they are run one by one on fresh fixtures and then
 * in a row on a single one. The tests after that cover saving, changes kept out of the history,
 * its limits and the moments when it is cleared.
 */
#include "base/clock.h"
#include "kernel/database_file.h"
#include "kernel/icalendar.h"
#include "kernel/quick_entry.h"
#include "model/category_manager.h"
#include "model/resource.h"
#include "model/undo_journal.h"
#include "support/qt_print.h"
#include "support/sample_tasks.h"
#include "support/test_kernel.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace quill {

namespace {

// The time at which the fixture stops the clock. Time stamps then do not depend on when the tests
// run, which the byte comparisons rely on.
const DateTime kNow = DateUtil::Make(2027, 3, 10, 9, 30);

// Where two databases first differ, for a readable failure.
std::string Difference(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return "the same";
    qsizetype at = 0;
    // Stops at the end of the shorter array. "abcd" and "abXd" give byte 2; "abc" and "abcde" give
    // byte 3, the place where the shorter one ends.
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(at);
}

// A database with categories three levels deep, notes, links, reminders,
// done tasks, a recurring task with three occurrences left and a resource.
class UndoFixture
{
public:
    UndoFixture()
    {
        // Comes first, so that the sample data is already made at the fixed time. The clock is
        // shared by the whole process, which is why the destructor gives it back to the system.
        Clock::SetFixed(kNow);
        kernel.SetClipboard(&clipboard);
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        FillSampleDatabase(kernel, DateUtil::DatePart(kNow), 40);
        // "Garden" comes from the sample data, so the lookup works only after the filling.
        Category* garden = Category_("Garden");
        Category* beds = kernel.AddCategory(QStringLiteral("Raised beds"), garden);
        beds->SetImageIndex(2);
        Task* water = kernel.tasks->CreateTask();
        water->SetName(QStringLiteral("Water the plants"));
        water->SetCategory(beds);
        // The daily rule is set up before the task is switched to it, so the task starts repeating
        // with its three occurrences already in place.
        RecurrenceRule* daily = water->GetRecurrenceRules()->FindByKind(rkDaily);
        daily->SetEndKind(ekAfterOccurrences);
        daily->SetOccurrences(3);
        water->SetRecurrenceKind(rkDaily);
        water->SetIsDueDate(true);
        Resource* ann = kernel.resources->CreateResource();
        ann->SetName(QStringLiteral("Ann"));
        kernel.assignments->Assign(kernel.tasks->Items(1), ann);
        kernel.assignments->Assign(kernel.tasks->Items(17), ann);
        // Whatever happened before this call is no part of the history, so each test starts with
        // nothing to undo.
        kernel.EnableUndo();
        journal = kernel.Journal();
    }
    ~UndoFixture() { Clock::UseSystem(); }

    Category* Category_(const char* name) const
    {
        return kernel.categories->FindByName(QString::fromUtf8(name));
    }
    // Turns positions into ids while the list is still untouched. Deleting task 0 would move task
    // 17 to position 16, but its id stays the same.
    QStringList IdsOf(std::initializer_list<int> indexes) const
    {
        QStringList ids;
        for (int i : indexes)
            ids << kernel.tasks->Items(i)->GetId();
        return ids;
    }
    // Passes over recurring tasks, because completing one of those is an operation of its own with
    // a different outcome. Returns -1 if no task fits.
    int FirstUndone() const
    {
        for (int i = 0; i < kernel.tasks->Count(); ++i)
            if (!kernel.tasks->Items(i)->GetDone() &&
                kernel.tasks->Items(i)->GetRecurrenceKind() == rkOnce)
                return i;
        return -1;
    }

    // Mutable so that the const lookup helpers can use the kernel as freely as the tests do.
    mutable TestKernel kernel;
    MemoryClipboard clipboard;
    UndoJournal* journal = nullptr;
};

// One user action: the text that names it in a failure, the step name the journal has to show, and
// the code that carries it out on a given fixture.
struct Operation
{
    const char* what;
    QString undoName;
    std::function<void(UndoFixture&)> run;
};

// The order of the entries matters, as one test runs them all on the same database. "Errands" is
// used by several of them before one renames it to "Shopping", and "Home" is deleted last, after
// the pastes and imports that need it. A new entry must find its categories and positions still
// there.
std::vector<Operation> Operations()
{
    using F = UndoFixture;
    return {
        {"an edit of many fields", QStringLiteral("Edit Task"),
         [](F& f) {
             // Gives the step its name and keeps it open to the end of the lambda, so the many
             // setters below count as one edit.
             UndoStep step(&f.kernel, QStringLiteral("Edit Task"));
             Task* t = f.kernel.tasks->Items(3);
             t->SetName(QStringLiteral("Renamed"));
             t->SetPriority(prUrgent);
             t->SetNotePlainText({QStringLiteral("new"), QStringLiteral("note")});
             t->SetIsDueDate(true);
             t->SetDueDate(kNow + 3);
             t->SetURL(QStringLiteral("https://example.org/new"));
             t->SetIsReminder(true);
             t->SetReminderKind(rmBeforeDue);
             // Called after the due date and the reminder kind are set, since an alarm that goes
             // off before the due time is worked out from both.
             t->UpdateAlarmTime();
             f.kernel.tasks->NotifyTaskChanged(t);
         }},
        {"a Done tick", QStringLiteral("Mark Done"),
         [](F& f) { f.kernel.tasks->ToggleDone(f.FirstUndone()); }},
        {"a recurring task completed", QStringLiteral("Mark Done"),
         [](F& f) {
             // ToggleDone takes a position, so the task is found by name and its place in the list
             // looked up.
             f.kernel.tasks->ToggleDone(
                 f.kernel.tasks->IndexOf(f.kernel.Named(QStringLiteral("Water the plants"))));
         }},
        {"three tasks deleted", QStringLiteral("Delete 3 Tasks"),
         [](F& f) {
             f.kernel.tasks->DeleteTasks(f.IdsOf({0, 1, 17}));
         }},
        {"scattered tasks deleted, front to back", QStringLiteral("Delete 14 Tasks"),
         [](F& f) {
             UpdateBatch batch(&f.kernel);
             // The list shrinks with each removal while i grows by 2, so every third task goes.
             // With 41 tasks the original positions 0, 3, 6 and so on up to 39 are removed, which
             // makes the 14 in the step's name.
             for (int i = 0; i < f.kernel.tasks->Count(); i += 2)
                 f.kernel.tasks->Remove(f.kernel.tasks->Items(i));
         }},
        {"deletes, additions and moves in one step", QStringLiteral("Change Tasks"),
         [](F& f) {
             // Mixes removals, additions and moves so that positions shift several times within
             // one step. Undo has to restore the original order, not just the set of tasks.
             TaskManager* tasks = f.kernel.tasks;
             UpdateBatch batch(&f.kernel);
             tasks->Remove(tasks->Items(3));
             Task* made = tasks->CreateTask();
             made->SetName(QStringLiteral("Made"));
             made->SetCategory(f.Category_("Errands"));
             tasks->NotifyTaskAdded(made);
             tasks->Remove(tasks->Items(0));
             tasks->Remove(tasks->Items(tasks->Count() - 2));
             tasks->Move(5, 1);
             tasks->Remove(tasks->Items(10));
             // Not a repetition: after the removal before it, position 10 holds the next task.
             tasks->Remove(tasks->Items(10));
             Task* copy = tasks->Duplicate(tasks->Items(2));
             tasks->Move(tasks->IndexOf(copy), 0);
             // A task both added and removed within the step must leave no trace after an undo or
             // a redo.
             tasks->Remove(made);
             tasks->Items(4)->SetName(QStringLiteral("Changed too"));
         }},
        {"a task moved up", QStringLiteral("Move Task"), [](F& f) { f.kernel.tasks->Move(9, 2); }},
        {"the priority raised", QStringLiteral("Change Task"),
         [](F& f) {
             // PriorityUp works on the task alone and opens no step. The batch makes it one, and
             // without a given name the journal forms "Change Task" from what was changed.
             UpdateBatch batch(&f.kernel);
             f.kernel.tasks->Items(4)->PriorityUp();
         }},
        {"a status for several tasks", QStringLiteral("Change 3 Tasks"),
         [](F& f) {
             // No batch is needed here: the call groups its three changes into one step itself.
             f.kernel.tasks->SetStatusForTasks(stWaiting, f.IdsOf({5, 6, 7}));
         }},
        {"tasks moved to another category", QStringLiteral("Change 2 Tasks"),
         [](F& f) {
             f.kernel.tasks->MoveTasksToCategory(f.IdsOf({8, 9}), f.Category_("Errands")->GetId());
         }},
        {"a due date for the selection", QStringLiteral("Change 2 Tasks"),
         [](F& f) {
             f.kernel.tasks->SetDueDateForTasks(
                 {f.kernel.tasks->Items(10), f.kernel.tasks->Items(11)}, kNow + 20);
         }},
        {"a duplicate", QStringLiteral("Add Task"),
         [](F& f) { f.kernel.tasks->Duplicate(f.kernel.tasks->Items(1)); }},
        {"tasks pasted", QStringLiteral("Add 2 Tasks"),
         [](F& f) {
             // Copying leaves no step behind, so the paste alone accounts for the one that is
             // expected.
             f.kernel.CopyTasksToClipboard({f.kernel.tasks->Items(2), f.kernel.tasks->Items(3)});
             std::vector<Task*> pasted;
             f.kernel.PasteTasksFromClipboard(f.Category_("Home"), pasted);
         }},
        {"tasks from text", QStringLiteral("Add 3 Tasks"),
         [](F& f) {
             // Four lines, one of them blank, make three tasks.
             f.kernel.tasks->AddTasksFromText(f.Category_("Errands")->GetId(),
                                              QStringLiteral("one\ntwo\n\nthree"));
         }},
        {"a quick entry", QStringLiteral("Add Task"),
         [](F& f) {
             QString error;
             // "Tomorrow" is counted from the time passed in, so it means 11 March 2027 on
             // whatever day the test runs.
             QuickEntry::Parse(QStringLiteral("Call Bob tomorrow 9:00 !high #Errands"), kNow)
                 .AddTo(f.kernel, f.Category_("Home"), error);
         }},
        {"a calendar imported", QStringLiteral("Change Tasks"),
         [](F& f) {
             // The first calendar entry carries the id of an existing task and updates it; the
             // second has an unknown id and adds a task. One step holds both, hence the general
             // name "Change Tasks".
             const QString id = f.kernel.tasks->Items(12)->GetUuid().toString(QUuid::WithoutBraces);
             const QByteArray calendar =
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                 "BEGIN:VTODO\r\nUID:" +
                 id.toUtf8() +
                 "\r\nSUMMARY:Updated elsewhere\r\nEND:VTODO\r\n"
                 "BEGIN:VTODO\r\nUID:new-one\r\nSUMMARY:New from the calendar\r\n"
                 "CATEGORIES:Home/Attic\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
             ICalendar::Report report;
             QString error;
             // A failed ASSERT returns from this lambda only. The calling test goes on and then
             // fails on its own checks.
             ASSERT_TRUE(ICalendar::Import(f.kernel, calendar, report, error))
                 << error.toStdString();
         }},
        {"a category renamed", QStringLiteral("Change Categories"),
         [](F& f) {
             // Category setters are called directly here, so a batch is needed to make them a
             // step.
             UpdateBatch batch(&f.kernel);
             Category* c = f.Category_("Errands");
             c->SetName(QStringLiteral("Shopping"));
             c->SetImageIndex(7);
             f.kernel.categories->NotifyChanged(c);
         }},
        {"a category moved, indented and outdented", QStringLiteral("Change Categories"),
         [](F& f) {
             UpdateBatch batch(&f.kernel);
             f.Category_("Health")->MoveUp();
             f.Category_("Learning")->Indent();
             f.Category_("Hiring")->Outdent();
         }},
        {"categories sorted", QStringLiteral("Change Categories"),
         [](F& f) {
             UpdateBatch batch(&f.kernel);
             f.kernel.categories->GetRoot()->SortChildren();
         }},
        {"a category dragged under another", QStringLiteral("Change Categories"),
         [](F& f) {
             f.kernel.categories->MoveCategories({f.Category_("Kitchen renovation")->GetId()},
                                                 f.Category_("Work")->GetId());
         }},
        {"a category added", QStringLiteral("Change Categories"),
         [](F& f) {
             UpdateBatch batch(&f.kernel);
             Category* c = f.Category_("Work")->AddChild();
             c->SetName(QStringLiteral("Travel"));
             f.kernel.categories->NotifyAdded(c);
         }},
        {"a category with sub-categories and tasks deleted", QStringLiteral("Delete Category"),
         [](F& f) {
             Category* home = f.Category_("Home");
             UpdateBatch batch(&f.kernel);
             // Takes the whole branch away, with its sub-categories and tasks, and undo has to
             // bring all of it back. The pointer must not be used after this call.
             home->GetParent()->DeleteChild(home->GetIndex());
         }},
    };
}

} // namespace

TEST(UndoJournal, EveryOperationUndoesAndRedoesToTheSameBytes)
{
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.what);
        // A fresh fixture for each operation keeps a failure from spreading to the next one.
        UndoFixture f;
        const QByteArray before = f.kernel.Serialize();
        op.run(f);
        const QByteArray after = f.kernel.Serialize();
        // Without a real change the comparisons after undo and redo would pass and prove nothing.
        ASSERT_NE(after, before);
        ASSERT_TRUE(f.journal->CanUndo());
        EXPECT_EQ(f.journal->StepCount(), 1);
        EXPECT_EQ(f.journal->UndoName(), op.undoName);
        EXPECT_FALSE(f.journal->CanRedo());

        ASSERT_TRUE(f.journal->Undo());
        // Compares with == inside EXPECT_TRUE so that a failure prints the sizes and the first
        // differing byte and not two whole databases.
        EXPECT_TRUE(f.kernel.Serialize() == before) << Difference(f.kernel.Serialize(), before);
        EXPECT_FALSE(f.journal->CanUndo());
        EXPECT_EQ(f.journal->RedoName(), op.undoName);
        ASSERT_TRUE(f.journal->Redo());
        EXPECT_TRUE(f.kernel.Serialize() == after) << Difference(f.kernel.Serialize(), after);
        // The second undo shows that a redo leaves the step fit to be undone again.
        ASSERT_TRUE(f.journal->Undo());
        EXPECT_TRUE(f.kernel.Serialize() == before) << Difference(f.kernel.Serialize(), before);
    }
}

TEST(UndoJournal, AllOperationsInARowUndoToTheStartAndRedoToTheEnd)
{
    UndoFixture f;
    // states[i] is the database after i operations and states[0] the start, so there is one state
    // more than there are operations.
    std::vector<QByteArray> states{f.kernel.Serialize()};
    const std::vector<Operation> operations = Operations();
    for (const Operation& op : operations) {
        op.run(f);
        states.push_back(f.kernel.Serialize());
    }
    ASSERT_EQ(f.journal->StepCount(), static_cast<int>(operations.size()));
    // Undoing operation i - 1 must lead back to states[i - 1]. Counting from the size down to 1
    // also keeps the unsigned index from wrapping below zero.
    for (std::size_t i = operations.size(); i > 0; --i) {
        SCOPED_TRACE(operations[i - 1].what);
        ASSERT_TRUE(f.journal->Undo());
        EXPECT_TRUE(f.kernel.Serialize() == states[i - 1])
            << Difference(f.kernel.Serialize(), states[i - 1]);
    }
    EXPECT_FALSE(f.journal->Undo());
    for (std::size_t i = 1; i <= operations.size(); ++i) {
        SCOPED_TRACE(operations[i - 1].what);
        ASSERT_TRUE(f.journal->Redo());
        EXPECT_TRUE(f.kernel.Serialize() == states[i])
            << Difference(f.kernel.Serialize(), states[i]);
    }
    EXPECT_FALSE(f.journal->Redo());
}

TEST(UndoJournal, UndoAfterASaveWritesTheFileAsItWasBefore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("undo.qmdb"));
    UndoFixture f;
    auto file = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(file->Open(path, true));
    f.kernel.SetStream(std::move(file)); // the filled database, saved into the file

    // Reads the file anew through its own handle, so the comparison sees what was written to disk
    // and not what the kernel holds in memory.
    const auto onDisk = [&path] {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    f.kernel.Save();
    const QByteArray saved = onDisk();
    {
        // The block closes the batch before the next deletion starts. That makes two steps, and
        // two undos below.
        Category* home = f.Category_("Home");
        UpdateBatch batch(&f.kernel);
        home->GetParent()->DeleteChild(home->GetIndex());
    }
    f.kernel.tasks->DeleteTasks(f.IdsOf({0, 2}));
    f.kernel.Save();
    // Makes sure the deletions reached the file; otherwise the final comparison would hold without
    // any undo.
    ASSERT_NE(onDisk(), saved);
    ASSERT_TRUE(f.journal->Undo());
    ASSERT_TRUE(f.journal->Undo());
    f.kernel.Save();
    EXPECT_TRUE(onDisk() == saved) << Difference(onDisk(), saved);
}

namespace {

// Notes the name of each task whose reminder goes off, which makes a second firing visible as a
// second entry.
struct ReminderLog final : ReminderListener
{
    void RemindersChecked() override {}
    void Remind(Task* task) override { reminded << task->GetName(); }
    QStringList reminded;
};

} // namespace

TEST(UndoJournal, ChangesLeftOutOfTheHistoryStayWhenAStepIsUndone)
{
    UndoFixture f;
    ReminderLog reminders;
    f.kernel.tasks->SetReminderListener(&reminders);
    // A reminder that goes off while a step is open is no part of it.
    Task* due = f.kernel.tasks->Items(f.FirstUndone());
    // Set outside any batch, so the alarm in the past is not recorded. It goes off during the
    // ToggleDone below.
    due->SetIsReminder(true);
    due->SetAlarmTime(kNow - 1);
    f.kernel.tasks->ToggleDone(
        f.kernel.tasks->IndexOf(f.kernel.Named(QStringLiteral("Water the plants"))));
    ASSERT_EQ(reminders.reminded, QStringList{due->GetName()});
    ASSERT_FALSE(due->GetIsReminder());
    ASSERT_TRUE(f.journal->Undo());
    // Undo takes back the tick on the other task but must not switch this reminder on again.
    EXPECT_FALSE(due->GetIsReminder());
    EXPECT_EQ(due->GetAlarmTime(), 0);
    f.kernel.tasks->CheckReminders();
    EXPECT_EQ(reminders.reminded.size(), 1) << "it does not go off twice";
    // The kernel outlives the listener, which is declared after the fixture, so the pointer is
    // taken back here.
    f.kernel.tasks->SetReminderListener(nullptr);
    // The second half counts steps and has to begin with an empty history.
    f.journal->Clear();

    Task* task = f.kernel.tasks->Items(f.FirstUndone());
    {
        UndoStep step(&f.kernel, QStringLiteral("Rename Task"));
        task->SetName(QStringLiteral("Renamed"));
    }
    {
        // A reminder going off is no step of its own and no part of one.
        const UndoJournal::Suspension quiet(f.journal);
        // Declared after the suspension and therefore destroyed before it: the batch closes while
        // the journal is still suspended. The other way round it would be recorded as a step.
        UpdateBatch batch(&f.kernel);
        task->SetIsReminder(true);
        task->SetAlarmTime(kNow + 1);
    }
    EXPECT_EQ(f.journal->StepCount(), 1);
    ASSERT_TRUE(f.journal->Undo());
    EXPECT_NE(task->GetName(), QStringLiteral("Renamed"));
    // The undone step restores the name it changed and leaves the reminder, set later on the same
    // task, as it is.
    EXPECT_TRUE(task->GetIsReminder());
    EXPECT_EQ(task->GetAlarmTime(), kNow + 1);

    // Changes outside any batch are not steps either.
    task->SetPriority(prLowest);
    EXPECT_FALSE(f.journal->CanUndo());
    // A change outside a batch does not drop the undone step either.
    EXPECT_TRUE(f.journal->CanRedo());
}

TEST(UndoJournal, TheHistoryKeepsItsBoundsAndANewStepDropsWhatWasUndone)
{
    UndoFixture f;
    // Room for three steps: of the five made below, "Step 0" and "Step 1" fall out and 2, 3 and 4
    // remain.
    f.journal->SetLimits(3, UndoJournal::kMaxBytes);
    for (int i = 0; i < 5; ++i) {
        UndoStep step(&f.kernel, QStringLiteral("Step %1").arg(i));
        f.kernel.tasks->Items(i)->SetName(QStringLiteral("Name %1").arg(i));
    }
    EXPECT_EQ(f.journal->StepCount(), 3);
    EXPECT_EQ(f.journal->UndoName(), QStringLiteral("Step 4"));
    ASSERT_TRUE(f.journal->Undo());
    ASSERT_TRUE(f.journal->Undo());
    ASSERT_TRUE(f.journal->Undo());
    EXPECT_FALSE(f.journal->Undo()); // the oldest two were dropped
    // The step that gave task 1 its name has been dropped, so that name stays, while task 2 gets
    // its old one back.
    EXPECT_EQ(f.kernel.tasks->Items(1)->GetName(), QStringLiteral("Name 1"));
    EXPECT_NE(f.kernel.tasks->Items(2)->GetName(), QStringLiteral("Name 2"));

    // Brings back "Step 2" and leaves 3 and 4 to be redone, which the new step then discards.
    ASSERT_TRUE(f.journal->Redo());
    {
        UndoStep step(&f.kernel, QStringLiteral("Another"));
        f.kernel.tasks->Items(7)->SetName(QStringLiteral("Another"));
    }
    EXPECT_FALSE(f.journal->CanRedo());
    EXPECT_EQ(f.journal->UndoName(), QStringLiteral("Another"));

    // A large step pushes the older ones out, but the newest always stays.
    {
        UndoStep step(&f.kernel, QStringLiteral("Large note"));
        f.kernel.tasks->Items(8)->SetNotePlainText({QString(200000, QLatin1Char('x'))});
    }
    // New limits apply at once to the steps already held. The note of 200000 characters is over
    // the 100000 allowed by itself, yet its step is kept and can still be undone.
    f.journal->SetLimits(100, 100000);
    EXPECT_EQ(f.journal->StepCount(), 1);
    EXPECT_EQ(f.journal->UndoName(), QStringLiteral("Large note"));
    EXPECT_TRUE(f.journal->Undo());
}

TEST(UndoJournal, NothingChangedIsNoStepAndAnOpenBatchCannotUndo)
{
    UndoFixture f;
    {
        UpdateBatch batch(&f.kernel);
        f.kernel.Filters()->Changed();
        // Setting a name to the value it already has is no change.
        f.kernel.tasks->Items(0)->SetName(f.kernel.tasks->Items(0)->GetName());
        f.Category_("Home")->SetExpanded(0, 0); // how far a branch is open
    }
    EXPECT_FALSE(f.journal->CanUndo());
    // Leaves a step that could be undone, so the refusal below is due to the open batch alone.
    f.kernel.tasks->ToggleDone(f.FirstUndone());
    UpdateBatch batch(&f.kernel);
    EXPECT_FALSE(f.journal->Undo());
}

TEST(UndoJournal, ClosingOrReplacingTheDatabaseClearsTheHistory)
{
    UndoFixture f;
    int told = 0;
    // Counts the journal's notices; the single step made next must bring exactly one.
    f.journal->OnChanged = [&told] { ++told; };
    f.kernel.tasks->ToggleDone(f.FirstUndone());
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(f.journal->CanUndo());
    f.kernel.SetStream(std::make_unique<MemoryDatabase>()); // as Save As does
    EXPECT_TRUE(f.journal->CanUndo()) << "saving under another name keeps the history";
    const QByteArray bytes = f.kernel.Serialize();
    // Gives up the old stream before the saved bytes are loaded back. Unlike the mere change of
    // stream above, loading replaces the model, so the recorded steps no longer belong to it.
    f.kernel.TakeStream();
    f.kernel.SetStream(std::make_unique<MemoryDatabase>(bytes));
    ASSERT_TRUE(f.kernel.Load(false));
    EXPECT_FALSE(f.journal->CanUndo());
    EXPECT_FALSE(f.journal->CanRedo());
    // Asks for at least one more notice after the first, without fixing how many a load may send.
    EXPECT_GE(told, 2);

    f.kernel.tasks->ToggleDone(f.FirstUndone());
    ASSERT_TRUE(f.journal->CanUndo());
    // Emptying the model drops the history too, as its steps refer to tasks that are gone.
    f.kernel.ClearAll();
    EXPECT_FALSE(f.journal->CanUndo());
}

} // namespace quill
