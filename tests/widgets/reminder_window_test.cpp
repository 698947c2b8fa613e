// Reminders in the window program: the pass, the reminder window and its
// actions, on the offscreen platform with the clock held still.
#include "base/clock.h"
#include "base/date_time.h"
#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "model/recurrence_rule.h"
#include "model/recurrence_rule_list.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "widgets/app_context.h"
#include "widgets/main_window.h"
#include "widgets/reminder_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

// Stands in for the sound output and keeps the file names, so the files need not exist.
struct RecordingSounds final : SoundPlayer
{
    void Play(const QString& file) override { played.append(file); }
    QStringList played;
};

// Keeps only the titles; returning true reports each notification as shown.
struct RecordingNotifier final : DesktopNotifier
{
    bool Notify(const QString& title, const QString&) override
    {
        titles.append(title);
        return true;
    }
    QStringList titles;
};

// Wednesday, 16 December 2026, 09:00. Offsets are in days: 1.0 is a day, 1.0 / 24 an hour, 1.0 /
// 1440 a minute.
const DateTime kNow = Make(2026, 12, 16, 9, 0);

// A task whose reminder is due at `alarm`.
Task* AddReminder(Kernel& k, const QString& name, DateTime alarm)
{
    Task* task = k.Tasks()->CreateTask();
    task->SetName(name);
    task->SetCategory(k.Categories()->GetRoot()->Children(0));
    task->SetIsReminder(true);
    task->SetReminderKind(rmAtMoment);
    // The moment is split into its day and the fraction of the day left over: 09:00 gives the date
    // and 0.375. UpdateAlarmTime() then works out the alarm from both, so it has to follow them.
    task->SetReminderDate(DateUtil::DatePart(alarm));
    task->SetReminderTime(alarm - DateUtil::DatePart(alarm));
    task->UpdateAlarmTime();
    return task;
}

class ReminderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clock and home directory are set before any program object exists, so whatever these
        // read at start already sees the test's values.
        Clock::SetFixed(kNow);
        QDir().mkpath(home.filePath(QStringLiteral("Data")));
        qputenv("QUILLMATE_HOME", home.path().toUtf8());
    }
    void TearDown() override
    {
        // The window holds a reference to the context, so it goes first. The environment and the
        // clock are put back only when nothing is left that could use them.
        window.reset();
        dm.reset();
        qunsetenv("QUILLMATE_HOME");
        Clock::UseSystem();
    }

    // Writes the database, starts the program on it and shows the window.
    void Start(const std::function<void(Kernel&)>& fill)
    {
        const QString path = home.filePath(QStringLiteral("Data/list.qmdb"));
        {
            // The block closes the database before the program opens it; the kernel owns the
            // stream and ends here.
            auto file = std::make_unique<DatabaseFile>();
            ASSERT_TRUE(file->Open(path, true));
            Kernel k;
            k.SetStream(std::move(file));
            fill(k);
            k.Save();
        }
        dm = std::make_unique<AppContext>(home.filePath(QStringLiteral("quillmate")));
        // Both recorders are in place before StartUp(), because the first pass over due reminders
        // already plays and notifies. They belong to the fixture and are declared before the
        // context, so they outlive it.
        dm->SetSoundPlayer(&sounds);
        dm->SetNotifier(&notifier);
        dm->StartUp({path});
        window = std::make_unique<MainWindow>(*dm);
        window->show();
        // The pass runs from the event queue; without this call the list would still be empty when
        // Start() returns.
        QApplication::processEvents(); // the pass after the load
    }
    // Runs one pass directly instead of waiting for the timer, which fires once a minute.
    void Tick() { dm->CheckReminders(); }
    ReminderController& Listed() { return dm->Reminders(); }
    ReminderWindow& Win() { return dm->ReminderWin(); }
    // Finds a widget of the reminder window by type and object name; null if either does not
    // match, and most callers use the result unchecked.
    template <typename T> T* Child(const char* name)
    {
        return Win().findChild<T*>(QString::fromLatin1(name));
    }
    // The names in list order, so comparing them checks the order as well as the content.
    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < Listed().Count(); ++i)
            names.append(Listed().Item(i)->GetName());
        return names;
    }
    // Returns the first task with this name, or null. The order matters once a recurring task has
    // left a copy of the same name.
    Task* Find(const char* name)
    {
        TaskManager* tasks = dm->GetKernel().Tasks();
        for (int i = 0; i < tasks->Count(); ++i)
            if (tasks->Items(i)->GetName() == QString::fromLatin1(name))
                return tasks->Items(i);
        return nullptr;
    }
    // Works on the focused row through the controls, as a user would. The radio button comes
    // first, as it decides whether the number and unit or the "At" fields count.
    void SnoozeIn(int number, int unit)
    {
        Child<QRadioButton>("snoozeIn")->setChecked(true);
        Child<QSpinBox>("number")->setValue(number);
        Child<QComboBox>("unit")->setCurrentIndex(unit);
        Child<QPushButton>("snooze")->click();
    }

    // Members are destroyed in reverse order, so the window goes before the context and the
    // context before the recorders, even without TearDown().
    QTemporaryDir home;
    RecordingSounds sounds;
    RecordingNotifier notifier;
    std::unique_ptr<AppContext> dm;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// Due reminders fire once, right after the database is opened: sound,
// notification, a row each, the window on top without taking the keyboard.
TEST_F(ReminderTest, DueRemindersFireOnceAfterTheLoad)
{
    Start([](Kernel& k) {
        AddReminder(k, QStringLiteral("Call the bank"), kNow - 1.0)
            ->SetReminderFile(QStringLiteral("/nonexistent/bell.wav"));
        AddReminder(k, QStringLiteral("Stand-up"), kNow);
        AddReminder(k, QStringLiteral("Tomorrow"), kNow + 1.0);
        Task* done = AddReminder(k, QStringLiteral("Done already"), kNow - 0.5);
        done->SetDone(true);
        // Turned on again after SetDone(), so the task is done and has its reminder set, whatever
        // completing it did to the flag.
        done->SetIsReminder(true);
        done->UpdateAlarmTime();
        Task* lead = k.Tasks()->CreateTask();
        lead->SetName(QStringLiteral("Lead without due date"));
        lead->SetIsReminder(true);
        // A reminder counted back from the due date, on a task that has none: there is no moment
        // to fire at, and it must not be listed.
        lead->SetReminderKind(rmBeforeDue);
        lead->UpdateAlarmTime();
    });
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Call the bank"), QStringLiteral("Stand-up")}));
    // One sound for two listed tasks: only "Call the bank" has a sound file.
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("/nonexistent/bell.wav")});
    EXPECT_EQ(dm->Mail().QueuedCount(), 0) << "no addresses, no mail";
    EXPECT_EQ(notifier.titles, Names());
    EXPECT_TRUE(Win().isVisible());
    EXPECT_TRUE(Win().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Win().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(Find("Call the bank")->GetIsReminder()) << "a one-time reminder is used up";
    EXPECT_EQ(dm->ReminderTimer().interval(), 60000);
    EXPECT_TRUE(dm->ReminderTimer().isActive());

    // The clock has not moved, so two more passes must find nothing new to list, play or notify.
    Tick();
    Tick();
    EXPECT_EQ(Listed().Count(), 2);
    EXPECT_EQ(sounds.played.size(), 1);
    EXPECT_EQ(notifier.titles.size(), 2);

    // Exactly the alarm time of "Tomorrow": a reminder is due at its moment, not only after it.
    Clock::SetFixed(kNow + 1.0);
    Tick();
    EXPECT_EQ(Names().last(), QStringLiteral("Tomorrow"));
    EXPECT_EQ(Listed().Count(), 3);
}

TEST_F(ReminderTest, TheFocusedRowShowsItsTaskAndPosition)
{
    Start([](Kernel& k) {
        AddReminder(k, QStringLiteral("Renew the car insurance"), kNow);
        AddReminder(k, QStringLiteral("Call Dr. Meyer's office"), kNow);
        Task* report = AddReminder(k, QStringLiteral("Send the quarterly report"), kNow);
        report->SetIsDueDate(true);
        // A quarter of a day after 09:00, so due at 15:00.
        report->SetDueDate(kNow + 0.25);
        report->SetNotePlainText({QStringLiteral("Figures from finance are in the shared folder."),
                                  QStringLiteral("Send to Ann and Bob before noon.")});
    });
    auto* position = Child<QLabel>("position");
    auto* previous = Child<QAbstractButton>("previous");
    auto* next = Child<QAbstractButton>("next");
    EXPECT_EQ(position->text(), QStringLiteral("3 of 3")) << "the last one added is focused";
    EXPECT_TRUE(Child<QTextBrowser>("note")->toPlainText().startsWith(
        QStringLiteral("Figures from finance")));
    EXPECT_EQ(Child<QLineEdit>("dueDate")->text(),
              Find("Send the quarterly report")->GetDueDateStr());
    EXPECT_FALSE(Child<QLineEdit>("dueDate")->text().isEmpty());
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    // Optional: a picture is saved only if the variable names a directory. The checks do not
    // depend on it.
    if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(500);
        EXPECT_TRUE(Win().grab().save(QString::fromLocal8Bit(shots) +
                                      QStringLiteral("/reminder-window.png")));
    }
    previous->click();
    previous->click();
    EXPECT_EQ(position->text(), QStringLiteral("1 of 3"));
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    // The first task has neither due date nor note, so the fields must be emptied and not keep
    // those of the report.
    EXPECT_TRUE(Child<QLineEdit>("dueDate")->text().isEmpty());
    EXPECT_TRUE(Child<QTextBrowser>("note")->toPlainText().isEmpty());
    EXPECT_EQ(Win().FocusedId(), Find("Renew the car insurance")->GetId());
    // "Edit" opens the task; cancelling keeps it listed.
    QTimer closing;
    QString title;
    closing.setInterval(20);
    // The click on "Edit" does not return while the dialog is open, so the timer is started
    // beforehand and runs inside the dialog's own event loop. It looks every 20 ms until a modal
    // dialog is there, notes the title, cancels and stops.
    QObject::connect(&closing, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
            closing.stop();
        }
    });
    closing.start();
    Child<QPushButton>("edit")->click();
    EXPECT_EQ(title, QStringLiteral("Edit Task"));
    EXPECT_EQ(Listed().Count(), 3);
}

TEST_F(ReminderTest, SnoozeComesBackAtTheFirstTickAfterItsTime)
{
    Start([](Kernel& k) {
        AddReminder(k, QStringLiteral("a"), kNow);
        AddReminder(k, QStringLiteral("b"), kNow);
    });
    // "At" a moment already past says so and does nothing; the row stays.
    Child<QRadioButton>("snoozeAt")->setChecked(true);
    // 08:59 is one minute before the fixed clock.
    Child<QDateEdit>("atDate")->setDate(QDate(2026, 12, 16));
    Child<QTimeEdit>("atTime")->setTime(QTime(8, 59));
    QString said;
    // Queued before the click for the same reason: the message box blocks, and only a call already
    // waiting can read and close it from within.
    QTimer::singleShot(0, [&said] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->accept();
        }
    });
    Child<QPushButton>("snooze")->click();
    EXPECT_EQ(Listed().Count(), 2);
    EXPECT_TRUE(said.contains(QStringLiteral("2026-12-16 08:59, has already passed")))
        << said.toStdString();

    SnoozeIn(10, SnoozeChoice::Minutes); // the focused "b"
    EXPECT_EQ(Names(), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(Win().isVisible());
    // 09:09, one minute before the snoozed reminder is due, so only "a" is listed.
    Clock::SetFixed(kNow + 9.0 / 1440);
    Tick();
    EXPECT_EQ(Listed().Count(), 1);
    // 09:10:30. The half minute past 09:10 keeps rounding in the day fractions from deciding the
    // result. "b" returns at the end of the list and is focused again.
    Clock::SetFixed(kNow + 10.5 / 1440);
    Tick();
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // "At" in the future; the last row gone closes the window.
    SnoozeIn(1, SnoozeChoice::Hours);
    Child<QRadioButton>("snoozeAt")->setChecked(true);
    Child<QDateEdit>("atDate")->setDate(QDate(2026, 12, 17));
    Child<QTimeEdit>("atTime")->setTime(QTime(7, 30));
    Child<QPushButton>("snooze")->click();
    EXPECT_EQ(Listed().Count(), 0);
    EXPECT_FALSE(Win().isVisible());
    EXPECT_EQ(Find("a")->GetAlarmTime(), Make(2026, 12, 17, 7, 30));
    EXPECT_TRUE(Find("a")->GetIsReminder());
}

// The mail settings reach the mail queue as soon as they change.
TEST_F(ReminderTest, MailSettingsFollowTheOptions)
{
    // An empty fill still gives a database the program can open; no reminder is needed here.
    Start([](Kernel&) {});
    dm->Props().SetSmtpHost(QStringLiteral("mail.example.org"));
    dm->Props().SetSmtpPort(587);
    dm->Props().SetSmtpType(2);
    dm->Props().SetSmtpUser(QStringLiteral("ann"));
    // Read with no pass and no restart in between, so each setter must have passed its value on by
    // itself.
    const MailServer& server = dm->Mail().Server();
    EXPECT_EQ(server.host, QStringLiteral("mail.example.org"));
    EXPECT_EQ(server.port, 587);
    EXPECT_EQ(server.type, 2);
    EXPECT_EQ(server.user, QStringLiteral("ann"));
}

TEST_F(ReminderTest, ATaskListedIsNotListedTwice)
{
    Start([](Kernel& k) { AddReminder(k, QStringLiteral("a"), kNow); });
    Task* a = Find("a");
    // Firing used up the one-time reminder, so it is switched on again and given an alarm that is
    // due, while its row is still listed.
    a->SetIsReminder(true);
    a->SetAlarmTime(kNow);
    Tick();
    EXPECT_EQ(Listed().Count(), 1);
    EXPECT_EQ(notifier.titles.size(), 2) << "the alarm itself did fire";
}

TEST_F(ReminderTest, ClosingForgetsAllAndResetsTheSnooze)
{
    Start([](Kernel& k) {
        for (const char* name : {"one", "two", "three"})
            AddReminder(k, QString::fromLatin1(name), kNow);
    });
    // Both controls are moved away from the values expected after closing, so the reset can be
    // seen.
    Child<QRadioButton>("snoozeIn")->setChecked(true);
    Child<QSpinBox>("number")->setValue(7);
    ASSERT_EQ(Listed().Count(), 3);
    Win().close();
    EXPECT_EQ(Listed().Count(), 0);
    EXPECT_FALSE(Win().isVisible());
    EXPECT_TRUE(Child<QRadioButton>("snoozeAt")->isChecked());
    EXPECT_EQ(Child<QSpinBox>("number")->value(), 1);
    // Five minutes after the fixed 09:00.
    EXPECT_EQ(Child<QTimeEdit>("atTime")->time(), QTime(9, 5));
    Tick();
    EXPECT_EQ(Listed().Count(), 0) << "forgotten, not fired again";
}

// Whenever the window appears, "At" proposes five minutes from then, not
// from when the window was made.
TEST_F(ReminderTest, TheWindowProposesAMomentStillToCome)
{
    Start([](Kernel& k) {
        AddReminder(k, QStringLiteral("early"), kNow);
        AddReminder(k, QStringLiteral("late"), kNow + 2.0 / 24);
    });
    EXPECT_EQ(Child<QTimeEdit>("atTime")->time(), QTime(9, 5));
    Child<QPushButton>("close")->click();
    ASSERT_FALSE(Win().isVisible());
    // 11:01, a minute after "late" is due. The proposal must be 11:06; the 09:05 from the first
    // showing would be refused as already past.
    Clock::SetFixed(kNow + 2.0 / 24 + 1.0 / 1440);
    Tick();
    ASSERT_TRUE(Win().isVisible());
    EXPECT_TRUE(Child<QRadioButton>("snoozeAt")->isChecked());
    EXPECT_EQ(Child<QDateEdit>("atDate")->date(), QDate(2026, 12, 16));
    EXPECT_EQ(Child<QTimeEdit>("atTime")->time(), QTime(11, 6));
    Child<QPushButton>("snooze")->click();
    EXPECT_EQ(Listed().Count(), 0) << "the proposed moment snoozes at once";
}

TEST_F(ReminderTest, CheckCompletesARecurringTaskAndArmsItsNextReminder)
{
    Start([](Kernel& k) {
        Task* task = k.Tasks()->CreateTask();
        task->SetName(QStringLiteral("Daily report"));
        // The series starts at 15:00. With a lead of 15 minutes the first alarm falls at 14:45.
        task->GetRecurrenceRules()->FindByKind(rkDaily)->SetStartDate(kNow + 0.25);
        task->SetRecurrenceKind(rkDaily);
        task->SetIsDueDate(true);
        task->SetIsReminder(true);
        task->SetReminderKind(rmBeforeDue);
        task->SetReminderLeadUnit(luMinutes);
        task->SetReminderLeadValue(15);
        task->UpdateAlarmTime();
        AddReminder(k, QStringLiteral("other"), kNow);
    });
    // 14:45 exactly. "other" was listed at the load at 09:00, so "Daily report" comes second and,
    // as the newest row, is the one "check" acts on.
    Clock::SetFixed(kNow + 0.25 - 15.0 / 1440);
    Tick();
    ASSERT_EQ(Names(), (QStringList{QStringLiteral("other"), QStringLiteral("Daily report")}));
    Child<QPushButton>("check")->click();
    EXPECT_EQ(Names(), QStringList{QStringLiteral("other")});
    Task* task = Find("Daily report");
    EXPECT_FALSE(task->GetDone()) << "a recurring task moves on";
    // The next day's turn is at 15:00, again less 15 minutes.
    EXPECT_EQ(task->GetAlarmTime(), Make(2026, 12, 17, 14, 45));
    // Two tasks from the database and the copy.
    EXPECT_EQ(dm->GetKernel().Tasks()->Count(), 3) << "and leaves a done copy";

    // Now "other" is focused. It does not recur, so it is done for good, and the list is empty.
    Child<QPushButton>("check")->click();
    EXPECT_TRUE(Find("other")->GetDone());
    EXPECT_FALSE(Win().isVisible());
}

// A listed task deleted in the grid leaves the list at once; a database
// replaced empties it.
TEST_F(ReminderTest, RowsFollowTheDatabase)
{
    Start([](Kernel& k) {
        AddReminder(k, QStringLiteral("a"), kNow);
        AddReminder(k, QStringLiteral("b"), kNow);
    });
    TaskManager* tasks = dm->GetKernel().Tasks();
    // Deleted through the task manager, not through the reminder window, so the list has to notice
    // by itself.
    tasks->Delete(tasks->IndexOf(Find("b")), false);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(Child<QLabel>("position")->text(), QStringLiteral("1 of 1"));

    // The delete button asks first; No keeps the task and its row.
    // Pending events are handled before the question opens: keep looking.
    QTimer looking;
    QMessageBox::StandardButton choice = QMessageBox::No;
    looking.setInterval(20);
    QObject::connect(&looking, &QTimer::timeout, [&] {
        // Searches all top-level windows for a visible message box. The timer stops before the
        // click, so each start answers one question only.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                looking.stop();
                box->button(choice)->click();
            }
    });
    // Must be called before the click on "delete", which waits for the answer. The timer reads the
    // choice by reference, so it is set first.
    const auto answer = [&](QMessageBox::StandardButton button) {
        choice = button;
        looking.start();
    };
    answer(QMessageBox::No);
    Child<QPushButton>("delete")->click();
    EXPECT_EQ(Listed().Count(), 1);
    answer(QMessageBox::Yes);
    Child<QPushButton>("delete")->click();
    EXPECT_EQ(Listed().Count(), 0);
    EXPECT_EQ(Find("a"), nullptr);
    EXPECT_FALSE(Win().isVisible());

    // Added to the running kernel, so it is listed at the next pass, not by a load.
    AddReminder(dm->GetKernel(), QStringLiteral("c"), kNow);
    Tick();
    ASSERT_EQ(Listed().Count(), 1);
    ASSERT_TRUE(Win().isVisible());
    // The last listed task deleted in the grid closes the empty window.
    dm->GetKernel().Tasks()->Delete(dm->GetKernel().Tasks()->IndexOf(Find("c")), false);
    QApplication::processEvents();
    EXPECT_EQ(Listed().Count(), 0);
    EXPECT_FALSE(Win().isVisible());
    // Gives the load below a row to remove; this task was never saved.
    AddReminder(dm->GetKernel(), QStringLiteral("c"), kNow);
    Tick();
    ASSERT_EQ(Listed().Count(), 1);
    // The file read again: the rows of the old tasks go, and the pass after
    // the load lists what is due in the file.
    dm->GetKernel().Load(false);
    // No Tick() is needed: loading runs the pass itself. The file still holds "a" and "b" as
    // Start() saved them, with their reminders unused, because the deletions above were made only
    // in memory.
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

} // namespace quill
