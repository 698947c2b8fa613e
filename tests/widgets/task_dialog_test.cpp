// The task and category dialogs with real widgets, offscreen.
#include "base/clock.h"
#include "base/date_time.h"
#include "base/settings.h"
#include "kernel/database_file.h"
#include "model/category.h"
#include "model/recurrence_rule.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/category_edit_controller.h"
#include "presentation/rtf_codec.h"
#include "presentation/task_edit_controller.h"
#include "support/scripted_dialogs.h"
#include "support/test_kernel.h"
#include "widgets/category_dialog.h"
#include "widgets/recurrence_wizard.h"
#include "widgets/task_dialog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace quill {

using DateUtil::Make;

namespace {

// Stands in for the wizard: `answer` changes the rules and the kind and says
// whether the user finished.
class ScriptedRecurrence final : public RecurrenceEditor
{
public:
    explicit ScriptedRecurrence(std::function<bool(RecurrenceRuleList&, std::uint8_t&)> answer)
        : mAnswer(std::move(answer))
    {
    }
    // The parent widget is ignored and no window opens, so the dialog under test gets its answer
    // before the click that asked for it returns.
    bool Edit(RecurrenceRuleList& rules, std::uint8_t& kind, QWidget*) override
    {
        // An empty function would throw std::bad_function_call here, so a test has to hand over a
        // callable.
        return mAnswer(rules, kind);
    }

private:
    std::function<bool(RecurrenceRuleList&, std::uint8_t&)> mAnswer;
};

// Answers the next message box with OK and keeps its text.
class BoxWatcher
{
public:
    // A modal message box runs its own event loop, and the click that raised it does not return
    // until the box closes. The timer still fires inside that loop, so the watcher must exist
    // before the click.
    BoxWatcher()
    {
        mTimer.setInterval(20);
        // The lambda keeps a pointer to this watcher. The connection ends with mTimer, which is a
        // member, so no call can arrive after the watcher is gone.
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            // Boxes that are already hidden are passed over, so one that was accepted but not yet
            // destroyed is not recorded a second time.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    // The text is read before accept(), because accepting ends the box's loop and
                    // hands control back to the code that owns the box.
                    texts.append(box->text());
                    box->accept();
                }
        });
        mTimer.start();
    }
    // Texts in the order the boxes were answered. Tests compare the whole list, so an unexpected
    // extra box fails them too.
    QStringList texts;

private:
    QTimer mTimer;
};

// Runs one dialog at a time on a shared buffer, with a kernel that holds two categories and a
// clock that stands still. The buffer, the kernel and the temporary folder outlive each dialog, so
// a test can close one dialog, open another and see what was carried over.
class TaskDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixed before any dialog opens, since default dates and times are taken from the clock.
        // "Today" is 16 December 2026 in the tests that do not set another time.
        Clock::SetFixed(Make(2026, 12, 16, 9, 0));
        // "Work" is added before "Home" and so is the first category, the one a new task is given.
        // The order also makes it row 0 in the picker's tree.
        work = kernel.AddCategory(QStringLiteral("Work"));
        home = kernel.AddCategory(QStringLiteral("Home"));
    }
    void TearDown() override
    {
        // The dialog goes first, while the clock is still fixed and the buffer and categories it
        // was built on are alive.
        dialog.reset();
        // The clock setting is shared by the whole process, so a fixed time left behind would
        // reach the tests that run next.
        Clock::UseSystem();
    }
    // Shows a fresh dialog on the shared buffer. The new dialog is built before the assignment
    // destroys the previous one, and from then on widget pointers taken from the previous dialog
    // are dangling, so fetch them again with Child().
    TaskDialog& Open(int mode, RecurrenceEditor* recurrence = nullptr)
    {
        TaskDialog::Services services;
        services.categories = kernel.categories;
        // Both folders are the test's own temporary one. What a confirmed dialog stores is found
        // by the next Open() in the same test and by no other test.
        services.dskFolder = dsk.path();
        services.soundFolder = dsk.path();
        services.recurrence = recurrence;
        dialog = std::make_unique<TaskDialog>(buffer, mode, std::move(services));
        dialog->show();
        // Delivers the pending show and layout events, so that visibility, sizes and focus are
        // real when the test starts to use the fields.
        QApplication::processEvents();
        return *dialog;
    }
    // Finds a widget at any depth by its object name. T may be a base class of the real widget. A
    // missing widget is reported by name but null is still returned, since GoogleTest's ASSERT
    // macros cannot be used in a function that returns a value.
    template <typename T> T* Child(const char* name)
    {
        T* child = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QPushButton* Ok() { return dialog->OkButton(); }
    // Chooses a status as a user would. setCurrentIndex() alone does not emit activated(), which
    // Qt keeps for choices made by the user, so the signal is sent by hand. The combo's index is
    // the status constant itself.
    void SetStatus(int status)
    {
        auto* combo = Child<QComboBox>("eStatus");
        combo->setCurrentIndex(status);
        Q_EMIT combo->activated(status);
    }

    // Declared before the dialog and therefore destroyed after it, because the dialog works with
    // the kernel's categories.
    TestKernel kernel;
    Category* work = nullptr;
    Category* home = nullptr;
    // What the dialog shows and what a confirmed dialog fills. It is not reset between two calls
    // of Open(), so a second dialog starts from what the first one left.
    TaskDataObject buffer;
    QTemporaryDir dsk;
    // Null until a test opens a dialog. Being the last member, it is also the first to be
    // destroyed.
    std::unique_ptr<TaskDialog> dialog;
};

} // namespace

TEST_F(TaskDialogTest, OkWaitsForAChange)
{
    Open(BaseEditDialog::ModeNew);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create Task"));
    // OK reacts to the act of editing and does not compare values: typing "x" and deleting it
    // leaves the name empty as before, yet the button stays enabled.
    EXPECT_FALSE(Ok()->isEnabled());
    auto* name = Child<QLineEdit>("eName");
    QTest::keyClicks(name, QStringLiteral("x"));
    EXPECT_TRUE(Ok()->isEnabled());
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_TRUE(Ok()->isEnabled()) << "changed and changed back is still a change";
}

// Walks through the coupling in both directions. Status changes go through SetStatus(), percentage
// changes through the spin box, and after each one the other field and its enabled state are
// checked.
TEST_F(TaskDialogTest, StatusAndCompleteFollowEachOther)
{
    Open(BaseEditDialog::ModeNew);
    auto* status = Child<QComboBox>("eStatus");
    auto* complete = Child<QSpinBox>("eComplete");
    SetStatus(stOpen);
    // An open task has been started, so its percentage is at least 1.
    EXPECT_EQ(complete->value(), 1);
    // 100 percent means finished: the status follows to stOk and the percentage is locked until
    // another status is chosen.
    complete->setValue(100);
    EXPECT_EQ(status->currentIndex(), stOk);
    EXPECT_FALSE(complete->isEnabled());
    SetStatus(stOpen);
    // 100 belongs to stOk, so reopening the task steps the value down to 99 and unlocks the field.
    EXPECT_EQ(complete->value(), 99);
    EXPECT_TRUE(complete->isEnabled());
    complete->setValue(40);
    SetStatus(stPutOnHold);
    // Putting on hold keeps a partial value such as 40 but locks it.
    EXPECT_EQ(complete->value(), 40);
    EXPECT_FALSE(complete->isEnabled());
    SetStatus(stOk);
    EXPECT_EQ(complete->value(), 100);
    SetStatus(stPutOnHold);
    // Coming from stOk there is no partial value to keep, as 100 would still say finished, so the
    // percentage drops to 0.
    EXPECT_EQ(complete->value(), 0);
    SetStatus(stCreated);
    // A percentage above zero on a task that is merely created means work has begun, so 30 moves
    // the status on to stOpen.
    complete->setValue(30);
    EXPECT_EQ(status->currentIndex(), stOpen);
    // The check button takes the same road as choosing stOk and brings the percentage along.
    Child<QToolButton>("bCheck")->click();
    EXPECT_EQ(status->currentIndex(), stOk);
    EXPECT_EQ(complete->value(), 100);
}

TEST_F(TaskDialogTest, RecurrenceOpensTheWizardOnlyTheFirstTime)
{
    int opened = 0;
    bool confirm = false;
    // The lambda reads confirm when it is called, so one scripted wizard can cancel on the first
    // click and finish on the second.
    ScriptedRecurrence wizard([&](RecurrenceRuleList&, std::uint8_t& kind) {
        ++opened;
        // On a cancel the kind is left alone, as a wizard that was closed halfway would leave it.
        if (confirm)
            kind = rkWeekly;
        return confirm;
    });
    Open(BaseEditDialog::ModeNew, &wizard);
    Child<QCheckBox>("eIsDueDate")->click();
    auto* once = Child<QRadioButton>("erOnce");
    auto* recurrence = Child<QRadioButton>("erReccurence");
    recurrence->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(once->isChecked()) << "cancelled: back to Once";

    confirm = true;
    recurrence->click();
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(recurrence->isChecked());
    // "-" stands in the field while there is no next date. The test only asks that a date has
    // taken its place.
    EXPECT_NE(Child<QLineEdit>("eNextDueDate")->text(), QStringLiteral("-"));

    // With recurrence the reminder is a lead time before each occurrence.
    Child<QCheckBox>("eIsReminder")->click();
    // A single reminder date makes no sense for a task that repeats, so that choice is disabled
    // and the relative one is selected in its place.
    EXPECT_FALSE(Child<QRadioButton>("rReminderOnce")->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>("rReminderRelative")->isChecked());
    EXPECT_TRUE(Child<QSpinBox>("eRemindRelativeValue")->isEnabled());

    // Going back to "Once" offers the single reminder again but does not forget the weekly rule,
    // so the next click on recurrence has something to return to without asking.
    once->click();
    EXPECT_TRUE(Child<QRadioButton>("rReminderOnce")->isEnabled());
    recurrence->click();
    EXPECT_EQ(opened, 2) << "a rule was confirmed before: no wizard";
    EXPECT_TRUE(recurrence->isChecked());

    // OK refuses a task without a name, so one is typed before confirming.
    QTest::keyClicks(Child<QLineEdit>("eName"), QStringLiteral("Weekly review"));
    Ok()->click();
    EXPECT_TRUE(dialog->Accepted());
    EXPECT_EQ(buffer.recurrenceKind, rkWeekly);
    // The relative choice made in the reminder fields arrives in the buffer as rmBeforeDue.
    EXPECT_EQ(buffer.reminderKind, rmBeforeDue);
}

// The real wizard: cancelled, the task stays "Once"; finished, it recurs.
TEST_F(TaskDialogTest, TheRecurrenceWizardDecidesTheRule)
{
    // RecurrenceWizardEditor opens the real modal wizard, so the clicks below block until it
    // closes. The timer plays the user from inside the wizard's event loop.
    RecurrenceWizardEditor realWizard;
    Open(BaseEditDialog::ModeNew, &realWizard);
    Child<QCheckBox>("eIsDueDate")->click();
    bool finish = false;
    QTimer wizard;
    wizard.setInterval(20);
    QObject::connect(&wizard, &QTimer::timeout, [&] {
        auto* open = qobject_cast<RecurrenceWizard*>(QApplication::activeModalWidget());
        // The timer keeps ticking while no wizard is open, and those ticks must do nothing.
        if (!open)
            return;
        // The first wizard is rejected. Setting finish to true later makes the same handler
        // complete the second one.
        if (!finish) {
            open->reject();
            return;
        }
        open->findChild<QRadioButton*>(QStringLiteral("eDaily"))->click();
        auto* next = open->findChild<QPushButton*>(QStringLiteral("bNext"));
        // Turns the pages until the button reads "Finish", however many pages the daily rule has.
        // The visibility test ends the loop if the wizard closes earlier.
        while (open->isVisible() && next->text() != QStringLiteral("Finish"))
            next->click();
        next->click();
    });
    wizard.start();
    // Returns only after the timer has closed the wizard, so the next line already sees the
    // outcome.
    Child<QRadioButton>("erReccurence")->click();
    EXPECT_TRUE(Child<QRadioButton>("erOnce")->isChecked());
    finish = true;
    Child<QRadioButton>("erReccurence")->click();
    EXPECT_TRUE(Child<QRadioButton>("erReccurence")->isChecked());
    // The kind reaches the buffer as soon as the wizard finishes; OK has not been pressed at this
    // point.
    EXPECT_EQ(buffer.recurrenceKind, rkDaily);
    EXPECT_TRUE(Child<QLineEdit>("eNextDueDate")
                    ->toolTip()
                    .contains(QStringLiteral("day"), Qt::CaseInsensitive));
}

// The fields show hours and minutes, and what they hold is what they show:
// a time typed into a dialog opened at 09:42:08 has no seconds, and neither
// has the start of a new repetition.
TEST_F(TaskDialogTest, TypedTimesAreWholeMinutes)
{
    // Eight seconds past the minute, so that seconds taken over from the clock would show up in
    // the checks below.
    Clock::SetFixed(Make(2026, 12, 16, 9, 42, 8));
    Open(BaseEditDialog::ModeNew);
    QTest::keyClicks(Child<QLineEdit>("eName"), QStringLiteral("Call the plumber"));
    Child<QCheckBox>("eIsDueDate")->click();
    Child<QCheckBox>("eIsReminder")->click();
    // Types into one section at a time. Selecting the section first makes the typed digits replace
    // its old value and not land beside it.
    const auto type = [](QDateTimeEdit* edit, const QString& hours, const QString& minutes) {
        edit->setFocus();
        edit->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClicks(edit, hours);
        edit->setSelectedSection(QDateTimeEdit::MinuteSection);
        QTest::keyClicks(edit, minutes);
    };
    // The field is a QTimeEdit, but findChild() also matches a base class, so asking for
    // QDateTimeEdit finds it.
    type(Child<QDateTimeEdit>("eDueTime"), QStringLiteral("16"), QStringLiteral("30"));
    EXPECT_EQ(Child<QDateTimeEdit>("eDueTime")->time(), QTime(16, 30));
    EXPECT_EQ(Child<QDateTimeEdit>("eReminderTime")->time().second(), 0);
    // Return is sent to the dialog itself and acts as OK.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    ASSERT_TRUE(dialog->Accepted());
    EXPECT_EQ(buffer.dueDate, Make(2026, 12, 16, 16, 30));
    // The due date is kept twice, as dueDate and as the start of the "Once" rule, and the two must
    // agree to the minute.
    EXPECT_EQ(buffer.rules.FindByKind(rkOnce)->StartDate(), Make(2026, 12, 16, 16, 30));
    EXPECT_EQ(DateUtil::MinuteOfDay(buffer.reminderTime).second(), 0);
    // A time is a fraction of a day, so multiplied by 1440 it counts minutes. 09:42 gives 582,
    // whereas 09:42:08 would give about 582.13 and fail against its rounded value.
    EXPECT_DOUBLE_EQ(buffer.reminderTime * 1440, std::round(buffer.reminderTime * 1440));

    RecurrenceRuleList rules;
    std::uint8_t kind = rkDaily;
    // EditRecurrenceRules() does not return while its wizard is open, so the check is queued first
    // and runs in the wizard's event loop.
    QTimer::singleShot(0, [] {
        if (auto* wizard = qobject_cast<RecurrenceWizard*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(wizard->findChild<QTimeEdit*>(QStringLiteral("eStartTime"))->time(),
                      QTime(9, 42));
            // Closing the wizard is what lets the call below return.
            wizard->reject();
        }
    });
    EditRecurrenceRules(rules, kind);
}

// A cancelled dialog leaves nothing behind: the next new task starts
// without its due date. What OK remembers moves on once it has passed.
TEST_F(TaskDialogTest, OnlyAConfirmedDialogIsRemembered)
{
    Open(BaseEditDialog::ModeNew);
    QTest::keyClicks(Child<QLineEdit>("eName"), QStringLiteral("Never made"));
    Child<QCheckBox>("eIsDueDate")->click();
    // A date unlike today's, so that a later dialog showing it would give away that the cancelled
    // values had been kept.
    Child<QDateEdit>("eDueDate")->setDate(QDate(2026, 12, 1));
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    ASSERT_FALSE(dialog->Accepted());

    Open(BaseEditDialog::ModeNew);
    EXPECT_FALSE(Child<QCheckBox>("eIsDueDate")->isChecked());
    // Without a remembered value the date field starts at the clock's today, even though the box
    // beside it is unchecked.
    EXPECT_EQ(Child<QDateEdit>("eDueDate")->date(), QDate(2026, 12, 16));
    // Confirmed with a due date in the past at 10:30, then at 11:00 at 8:00.
    QTest::keyClicks(Child<QLineEdit>("eName"), QStringLiteral("Made"));
    Child<QCheckBox>("eIsDueDate")->click();
    Child<QDateEdit>("eDueDate")->setDate(QDate(2026, 12, 1));
    Child<QTimeEdit>("eDueTime")->setTime(QTime(10, 30));
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    ASSERT_TRUE(dialog->Accepted());

    const struct
    {
        DateTime now;
        QDate due;
    } later[] = {
        {Make(2026, 12, 17, 8, 0), QDate(2026, 12, 17)},  // its time is still to come today
        {Make(2026, 12, 17, 11, 0), QDate(2026, 12, 18)}, // gone today: tomorrow
    };
    // Only the time of day is carried over, not 1 December. 10:30 is still ahead at 08:00 on the
    // 17th, which gives the 17th; at 11:00 it has passed, which gives the 18th.
    for (const auto& at : later) {
        Clock::SetFixed(at.now);
        Open(BaseEditDialog::ModeNew);
        EXPECT_TRUE(Child<QCheckBox>("eIsDueDate")->isChecked());
        EXPECT_EQ(Child<QDateEdit>("eDueDate")->date(), at.due);
        EXPECT_EQ(Child<QTimeEdit>("eDueTime")->time(), QTime(10, 30));
        // Left with Escape, so this dialog does not replace the remembered 10:30 before the next
        // round.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    }
}

// A note written by an older build is RTF: it shows as formatted text, never
// as its control words, and comes back as RTF with the plain note beside it.
TEST_F(TaskDialogTest, AnOlderRichNoteShowsItsFormats)
{
    // QUILL_FIXTURES_DIR is a string literal that the compiler joins with the path after it, so
    // the macro must expand to a quoted string.
    QFile rtf(QStringLiteral(QUILL_FIXTURES_DIR "/rtf/bullets.rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    QFile styles(QStringLiteral(QUILL_FIXTURES_DIR "/rtf/styles.rtf"));
    ASSERT_TRUE(styles.open(QIODevice::ReadOnly));
    // Latin-1 maps each byte to one character, so no byte of the file is lost or merged on the way
    // into the string.
    const QString source = QString::fromLatin1(rtf.readAll());
    buffer.name = QStringLiteral("Shopping");
    buffer.categoryId = work->GetId();
    // The buffer keeps a note as a list of lines, so the text is split here and joined again when
    // it is read back.
    buffer.richNote = source.split(QLatin1Char('\n'));
    // The plain copy differs from the RTF, so the check on "Shopping:" can pass only if the RTF
    // itself was shown.
    buffer.plainNote = {QStringLiteral("the plain copy")};
    Open(BaseEditDialog::ModeEdit);
    auto* note = Child<QTextEdit>("eNote");
    const QString text = note->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Shopping:\nMilk\nBread\nEggs")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('\\'))) << "no control words";
    QTextCursor milk = note->document()->find(QStringLiteral("Milk"));
    // find() returns a null cursor when the word is missing, and a null cursor belongs to no list,
    // so this is asserted before the list is looked at.
    ASSERT_FALSE(milk.isNull());
    ASSERT_NE(milk.currentList(), nullptr);
    EXPECT_EQ(milk.currentList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(Child<QTextEdit>("eNoteSmall")->toPlainText(), text);

    buffer.richNote = QString::fromLatin1(styles.readAll()).split(QLatin1Char('\n'));
    Open(BaseEditDialog::ModeEdit);
    // The second Open() destroyed the first dialog and its editor, so the pointer has to be
    // fetched again.
    note = Child<QTextEdit>("eNote");
    QTextCursor bold = note->document()->find(QStringLiteral("bold"));
    ASSERT_FALSE(bold.isNull());
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    // The counterpart to the bold check: a reader that made the whole note bold would fail here.
    EXPECT_FALSE(note->document()->find(QStringLiteral("Plain")).charFormat().fontWeight() ==
                 QFont::Bold);

    // Saved again: RTF that reads back to the same text, and the plain note.
    note->setFocus();
    // The cursor starts at the beginning of the document, and the typed text is meant to extend
    // the last line.
    note->moveCursor(QTextCursor::End);
    QTest::keyClicks(note, QStringLiteral(" more"));
    // click() moves no focus, unlike a mouse click, so focus is taken off the note by hand before
    // OK.
    Child<QLineEdit>("eName")->setFocus();
    Ok()->click();
    ASSERT_TRUE(dialog->Accepted());
    EXPECT_TRUE(buffer.richNote.first().startsWith(QStringLiteral("{\\rtf1")));
    QTextDocument again;
    // Line breaks between RTF tokens carry no meaning, so the lines may be joined with CR LF
    // although the fixture was split at LF.
    ASSERT_TRUE(Rtf::Read(buffer.richNote.join(QStringLiteral("\r\n")), again));
    EXPECT_EQ(again.toPlainText(), buffer.plainNote.join(QLatin1Char('\n')));
    // The last line ended in "back" and " more" was typed after it, which shows that the edit
    // reached the plain note as well as the RTF.
    EXPECT_TRUE(buffer.plainNote.last().endsWith(QStringLiteral("back more")));

    // Something that is not RTF falls back to the plain note.
    buffer.richNote = {QStringLiteral("{\\pict garbage")};
    buffer.plainNote = {QStringLiteral("the plain copy")};
    Open(BaseEditDialog::ModeEdit);
    // The garbage opens a group but lacks the \rtf header, so reading it fails and the plain copy
    // is shown instead of the raw text.
    EXPECT_EQ(Child<QTextEdit>("eNote")->toPlainText(), QStringLiteral("the plain copy"));
}

// The table checks parsing and display on their own; the two dialogs after it check that a good
// entry is stored and a bad one is refused.
TEST_F(TaskDialogTest, DurationsAreTypedShortAndShownLong)
{
    const struct
    {
        const char* typed;
        std::int64_t minutes;
        // The text uses the largest unit that fits without a remainder. 2.5d is 3600 minutes, not
        // a whole number of days, so it reads "60 hours"; 2w is 20160 minutes and stays "2 weeks".
        // A bare 90 counts as minutes, and a decimal comma works like a point.
        const char* shown;
    } cases[] = {{"2.5d", 3600, "60 hours"}, {"1m", 1, "1 minute"},    {"3h", 180, "3 hours"},
                 {"2w", 20160, "2 weeks"},   {"1 hour", 60, "1 hour"}, {"90", 90, "90 minutes"},
                 {"1,5h", 90, "90 minutes"}};
    for (const auto& c : cases) {
        // A value that none of the cases expects, so a Parse() that succeeds without writing its
        // result is noticed.
        std::int64_t minutes = -1;
        ASSERT_TRUE(Duration::Parse(QString::fromLatin1(c.typed), &minutes)) << c.typed;
        EXPECT_EQ(minutes, c.minutes) << c.typed;
        EXPECT_EQ(Duration::Text(minutes), QString::fromLatin1(c.shown)) << c.typed;
    }
    // A unit without a number, an unknown unit and a negative value are refused, and so is a huge
    // one: 99999999 weeks are about 1.0e12 minutes, which would still fit in 64 bits. The result
    // pointer may be null.
    for (const char* bad : {"abc", "", "h", "2x", "-1h", "99999999w"})
        EXPECT_FALSE(Duration::Parse(QString::fromLatin1(bad), nullptr)) << bad;

    Open(BaseEditDialog::ModeNew);
    QTest::keyClicks(Child<QLineEdit>("eName"), QStringLiteral("Write report"));
    auto* estimated = Child<DurationEdit>("eEstimatedTime");
    estimated->setEditText(QStringLiteral("2.5d"));
    Ok()->click();
    ASSERT_TRUE(dialog->Accepted());
    // The buffer holds durations in days: 3600 minutes divided by 1440 is 2.5.
    EXPECT_DOUBLE_EQ(buffer.estimatedTime, 2.5);

    Open(BaseEditDialog::ModeNew);
    QTest::keyClicks(Child<QLineEdit>("eName"), QStringLiteral("Write report"));
    Child<DurationEdit>("eActualTime")->setEditText(QStringLiteral("letters"));
    // Created before the click, since the click blocks on the message box until the watcher
    // answers it.
    BoxWatcher boxes;
    Ok()->click();
    EXPECT_FALSE(dialog->Accepted());
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Invalid number")});
}

TEST_F(TaskDialogTest, TheEleventhAddressPushesTheOldestOut)
{
    Open(BaseEditDialog::ModeNew);
    auto* mail = Child<QComboBox>("eReminderEMail");
    Child<QCheckBox>("eIsReminder")->click();
    for (int i = 1; i <= 11; ++i) {
        mail->setEditText(QStringLiteral("user%1@example.org").arg(i));
        // setEditText() does not emit editingFinished(), which normally comes with Return or the
        // loss of focus, so it is sent by hand to enter each address into the history.
        Q_EMIT mail->lineEdit()->editingFinished();
    }
    const QStringList history = dialog->EMailHistory();
    // The history holds ten entries, oldest first. After user1 to user11 the first one has been
    // dropped and user2 leads the list.
    ASSERT_EQ(history.size(), 10);
    EXPECT_EQ(history.first(), QStringLiteral("user2@example.org"));
    EXPECT_EQ(history.last(), QStringLiteral("user11@example.org"));

    // The list is remembered for the next dialog.
    QTest::keyClicks(Child<QLineEdit>("eName"), QStringLiteral("x"));
    Ok()->click();
    ASSERT_TRUE(dialog->Accepted());
    Open(BaseEditDialog::ModeNew);
    // The earlier dialog is destroyed by now, so the equal list must come from what OK stored.
    EXPECT_EQ(dialog->EMailHistory(), history);
}

TEST_F(TaskDialogTest, ValidationNamesTheFirstFieldMissing)
{
    Open(BaseEditDialog::ModeNew);
    BoxWatcher boxes;
    auto* name = Child<QLineEdit>("eName");
    // A blank is an edit and enables OK, but it does not count as a name.
    QTest::keyClicks(name, QStringLiteral(" "));
    Ok()->click();
    QTest::keyClicks(name, QStringLiteral("Pay"));
    Child<QCheckBox>("eIsReminder")->click();
    // An absolute path is used, so the sound folder given to the dialog cannot make the file turn
    // up.
    Child<QLineEdit>("eReminderFile")->setText(QStringLiteral("/nonexistent/bell.wav"));
    Ok()->click();
    // Each click raised one box: checking stops at the first faulty field and the dialog stays
    // open for another attempt.
    EXPECT_EQ(boxes.texts,
              (QStringList{QStringLiteral("You must fill 'Name'"),
                           QStringLiteral("Sound file ('/nonexistent/bell.wav') wasn't found")}));
    // Page 1 is the reminder page. The dialog switches to it by itself, as the test never changes
    // pages.
    EXPECT_EQ(dialog->Pages()->currentIndex(), 1) << "the page of the faulty field";
    EXPECT_FALSE(dialog->Accepted());

    // A new task gets the first category; without any it is refused.
    TestKernel empty;
    // A second dialog with its own buffer and a kernel that has no categories. It lives beside the
    // fixture's dialog, which is still open after being refused.
    TaskDataObject data;
    TaskDialog::Services services;
    services.categories = empty.categories;
    TaskDialog bare(data, BaseEditDialog::ModeNew, services);
    bare.show();
    QTest::keyClicks(bare.findChild<QLineEdit*>(QStringLiteral("eName")), QStringLiteral("Pay"));
    bare.OkButton()->click();
    // The watcher still holds the two earlier texts, so only the last one is compared.
    EXPECT_EQ(boxes.texts.last(), QStringLiteral("You must select 'Category'"));
}

TEST_F(TaskDialogTest, EnterAcceptsEscapeCancelsAndANoteTakesNewLines)
{
    Open(BaseEditDialog::ModeNew);
    auto* name = Child<QLineEdit>("eName");
    QTest::keyClicks(name, QStringLiteral("Call Ann"));
    auto* note = Child<QTextEdit>("eNoteSmall");
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("first"));
    // Return goes to the focused note and becomes a line break; it must not reach the dialog,
    // where it would act as OK.
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, QStringLiteral("second"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Child<QTextEdit>("eNote")->toPlainText(), QStringLiteral("first\nsecond"))
        << "the two note editors mirror each other";
    name->setFocus();
    // The same key in a single-line field is passed on to the dialog and confirms it.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog->Accepted());
    EXPECT_EQ(buffer.name, QStringLiteral("Call Ann"));
    EXPECT_EQ(buffer.categoryId, work->GetId()) << "the first category for a new task";
    // The plain note is stored as one list entry per line.
    EXPECT_EQ(buffer.plainNote, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_FALSE(buffer.richNote.isEmpty());

    // The buffer still holds the task just confirmed, and this second dialog edits it.
    Open(BaseEditDialog::ModeEdit);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit Task"));
    // Escape in an open list closes only the list.
    auto* priority = Child<QComboBox>("ePriority");
    priority->showPopup();
    ASSERT_TRUE(priority->view()->isVisible());
    // The open list is a window of its own and takes the key, so the dialog behind it must not see
    // this Escape.
    QTest::keyClick(priority->view(), Qt::Key_Escape);
    EXPECT_FALSE(priority->view()->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClicks(Child<QLineEdit>("eName"), QStringLiteral(" now"));
    QTest::keyClick(Child<QLineEdit>("eName"), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->Accepted());
    // " now" was typed into the field only. Escape leaves the buffer with the name it had.
    EXPECT_EQ(buffer.name, QStringLiteral("Call Ann"));
}

// The category field drops down a tree of its own: its expanded nodes are
// kept apart from the main tree's, Enter chooses, Insert adds a category.
TEST_F(TaskDialogTest, TheCategoryPickerChoosesAndAdds)
{
    Category* sub = kernel.AddCategory(QStringLiteral("Reports"), work);
    CategoryEditController categories(kernel);
    // Stands in for the category dialog: mode 1 names a new category "Garden", any other mode
    // leaves the name as it is, and both confirm.
    ScriptedCategoryDialog answers([](CategoryDataObject& data, int mode) {
        data.name = mode == 1 ? QStringLiteral("Garden") : data.name;
        return true;
    });
    categories.SetDialog(&answers);
    // The services are filled in here because Open() does not pass a category editor, which the
    // picker needs to add categories.
    TaskDialog::Services services;
    services.categories = kernel.categories;
    services.categoryEditor = &categories;
    dialog = std::make_unique<TaskDialog>(buffer, BaseEditDialog::ModeNew, services);
    dialog->show();
    auto* picker = Child<CategoryPicker>("eCategory");
    picker->ShowPopup();
    ASSERT_TRUE(picker->IsPopupOpen());
    CategoryTree* tree = picker->Tree();
    const QAbstractItemModel* rows = tree->model();
    // Two top-level rows, "Work" and "Home"; "Reports" lies below "Work" and is not counted.
    ASSERT_EQ(rows->rowCount(), 2);
    tree->expand(rows->index(0, 0));
    // Each category stores its expanded state under a key per tree. Opening "Work" here sets the
    // picker's key and leaves key 0, the main tree's, untouched.
    EXPECT_EQ(work->GetExpanded(CategoryPicker::kExpansionKey), 1);
    EXPECT_EQ(work->GetExpanded(0), 0) << "the main tree's state is its own";
    // The first child of the first row, which is "Reports".
    tree->setCurrentIndex(rows->index(0, 0, rows->index(0, 0)));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_FALSE(picker->IsPopupOpen());
    EXPECT_EQ(picker->CategoryId(), sub->GetId());
    EXPECT_EQ(picker->Edit()->text(), QStringLiteral("Reports"));
    EXPECT_TRUE(Ok()->isEnabled()) << "choosing a category is a change";

    picker->ShowPopup();
    // With "Home" current, Insert adds a category on the same level. The root then has three
    // children, "Garden" last and current in the tree.
    tree->setCurrentIndex(rows->index(1, 0));
    QTest::keyClick(tree, Qt::Key_Insert);
    ASSERT_EQ(kernel.categories->GetRoot()->ChildCount(), 3);
    EXPECT_EQ(kernel.categories->GetRoot()->Children(2)->GetName(), QStringLiteral("Garden"));
    EXPECT_EQ(tree->currentIndex().data().toString(), QStringLiteral("Garden"));
    QTest::keyClick(tree, Qt::Key_Escape);
    // "Garden" is current in the tree, but being current is not being chosen: the field keeps
    // "Reports" until Enter is pressed.
    EXPECT_EQ(picker->CategoryId(), sub->GetId()) << "Escape chooses nothing";
}

// The picker is a category tree of its own with the tree's commands: keys
// and toolbar buttons add, edit, move, indent, sort and delete categories.
TEST_F(TaskDialogTest, ThePickerCarriesTheTreesCommandsOnKeysAndItsToolbar)
{
    Category* reports = kernel.AddCategory(QStringLiteral("Reports"), work);
    CategoryEditController categories(kernel);
    // Mode 1 names a new category "Added"; any other mode appends " (edited)" to the old name, so
    // the resulting name shows which command ran.
    ScriptedCategoryDialog answers([](CategoryDataObject& data, int mode) {
        data.name = mode == 1 ? QStringLiteral("Added") : data.name + QStringLiteral(" (edited)");
        return true;
    });
    categories.SetDialog(&answers);
    TaskDialog::Services services;
    services.categories = kernel.categories;
    services.categoryEditor = &categories;
    dialog = std::make_unique<TaskDialog>(buffer, BaseEditDialog::ModeNew, services);
    dialog->show();
    auto* picker = Child<CategoryPicker>("eCategory");
    // The id passed in makes "Work" the current row, the one the first command acts on.
    picker->ShowPopup(work->GetId());
    ASSERT_TRUE(picker->IsPopupOpen());
    CategoryTree* tree = picker->Tree();
    const QAbstractItemModel* rows = tree->model();
    // Events are processed after each key because a command that opens the dialog closes the
    // drop-down and brings it back afterwards.
    const auto key = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(tree, Qt::Key(key), modifiers);
        QApplication::processEvents();
    };
    // Clicks the real toolbar button and does not trigger the action directly, so a hidden wiring
    // mistake or a disabled button is caught. An ASSERT that fails in here leaves only this
    // lambda, not the test.
    const auto click = [&](const char* action) {
        QAction* command = picker->Toolbar()->findChild<QAction*>(QLatin1String(action));
        if (!command)
            command = picker->findChild<QAction*>(QLatin1String(action));
        EXPECT_NE(command, nullptr) << action;
        auto* button = qobject_cast<QToolButton*>(picker->Toolbar()->widgetForAction(command));
        ASSERT_NE(button, nullptr) << action;
        ASSERT_TRUE(button->isEnabled()) << action;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    };
    // Names of the direct children in their stored order, read from the model and not from the
    // tree widget.
    const auto names = [&](const Category* parent) {
        QStringList list;
        for (int i = 0; i < parent->ChildCount(); ++i)
            list << parent->Children(i)->GetName();
        return list;
    };
    Category* root = kernel.categories->GetRoot();
    // Kept so that the outdent and indent further down can be shown to cancel each other out.
    const QString start = names(root).join(QLatin1Char(','));

    // The toolbar: add, add sub, edit, delete | up, down, sort | outdent,
    // indent | expand, collapse.
    QStringList shown;
    for (QAction* action : picker->Toolbar()->actions())
        shown << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    EXPECT_EQ(shown.join(QLatin1Char(' ')),
              QStringLiteral("actionAddCategory actionAddSubCategory actionEditCategory "
                             "actionDeleteCategory | actionCategoryMoveUp actionCategoryMoveDown "
                             "actionSortCategories | actionCategoryOutdent actionCategoryIndent | "
                             "actionCategoryExpandAll actionCategoryCollapseAll"));

    // Alt+Insert: a sub-category of "Work", chosen in the tree.
    key(Qt::Key_Insert, Qt::AltModifier);
    ASSERT_EQ(names(work), (QStringList{QStringLiteral("Reports"), QStringLiteral("Added")}));
    EXPECT_TRUE(picker->IsPopupOpen()) << "the drop-down comes back after the dialog";
    EXPECT_EQ(tree->currentIndex().data().toString(), QStringLiteral("Added"));
    // Ctrl+Up moves it before "Reports"; Ctrl+Left takes it up a level,
    // after "Work"; Ctrl+Right puts it back under "Work", last.
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(names(work), (QStringList{QStringLiteral("Added"), QStringLiteral("Reports")}));
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(names(work), QStringList{QStringLiteral("Reports")});
    // Outdenting places the category directly after its former parent and not at the end of the
    // level, hence before "Home".
    EXPECT_EQ(names(root).join(QLatin1Char(',')), QStringLiteral("Work,Added,Home"));
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(names(root).join(QLatin1Char(',')), start);
    EXPECT_EQ(names(work), (QStringList{QStringLiteral("Reports"), QStringLiteral("Added")}));
    key(Qt::Key_Down, Qt::ControlModifier); // the last child: nothing to do
    EXPECT_EQ(names(work), (QStringList{QStringLiteral("Reports"), QStringLiteral("Added")}));

    // Ctrl+E edits it.
    key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(names(work),
              (QStringList{QStringLiteral("Reports"), QStringLiteral("Added (edited)")}));

    // Toolbar buttons: a new category beside "Reports", a sort, collapse and
    // expand all.
    picker->ShowPopup(reports->GetId());
    click("actionAddCategory");
    // The new category goes to the end of the level and not directly after the current "Reports".
    ASSERT_EQ(names(work), (QStringList{QStringLiteral("Reports"), QStringLiteral("Added (edited)"),
                                        QStringLiteral("Added")}));
    EXPECT_EQ(tree->currentIndex().data().toString(), QStringLiteral("Added"));
    click("actionSortCategories");
    // The sort works on the level of the current category. "Added" comes before "Added (edited)"
    // because it is the beginning of the longer name.
    EXPECT_EQ(names(work), (QStringList{QStringLiteral("Added"), QStringLiteral("Added (edited)"),
                                        QStringLiteral("Reports")}));
    click("actionCategoryCollapseAll");
    EXPECT_FALSE(tree->isExpanded(rows->index(0, 0)));
    click("actionCategoryExpandAll");
    EXPECT_TRUE(tree->isExpanded(rows->index(0, 0)));

    // Ctrl+Delete deletes the chosen one after the question.
    tree->setCurrentIndex(rows->index(0, 0, rows->index(0, 0)));
    // The question is asked while the key is being handled, so its answer must be in place
    // beforehand. One "yes" is queued for the one question expected.
    kernel.prompt.answers = {true};
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(kernel.prompt.questions.size(), 1);
    // The row picked was the first child of the first row, "Added" after the sort. That "Work" is
    // still the first row shows that the sort left the top level alone.
    EXPECT_EQ(names(work),
              (QStringList{QStringLiteral("Added (edited)"), QStringLiteral("Reports")}));

    // Closed, the picker's keys do nothing.
    key(Qt::Key_Escape);
    ASSERT_FALSE(picker->IsPopupOpen());
    // The key goes to the picker's edit field this time, since the tree is closed. Neither the
    // children nor the number of questions may change.
    QTest::keyClick(picker->Edit(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(names(work).size(), 2);
    EXPECT_EQ(kernel.prompt.questions.size(), 1);
}

// The date fields drop down a calendar that marks today and has a
// "Today" button; Ctrl+Tab changes pages from them as from any field; the
// note's toolbar has all its buttons in sight.
TEST_F(TaskDialogTest, DatesTodayCtrlTabAndTheNoteToolbar)
{
    Open(BaseEditDialog::ModeNew);
    Child<QCheckBox>("eIsDueDate")->click();
    auto* due = Child<QDateEdit>("eDueDate");
    // Months away from the fixed today, so the "Today" button has a real change to make.
    due->setDate(QDate(2027, 3, 1));
    QCalendarWidget* calendar = due->calendarWidget();
    // Qt returns a calendar only if the field has its calendar drop-down switched on, so this also
    // checks that setting.
    ASSERT_NE(calendar, nullptr);
    due->setFocus();
    // A click on its arrow drops the calendar down.
    QTest::mouseClick(due, Qt::LeftButton, {}, QPoint(due->width() - 6, due->height() / 2));
    ASSERT_TRUE(calendar->isVisible());
    // Today is the fixed clock's day and not the computer's, which keeps the result the same
    // whenever the test runs.
    EXPECT_TRUE(calendar->dateTextFormat(QDate(2026, 12, 16)).font().bold()) << "today stands out";
    auto* today = calendar->findChild<QToolButton*>(QStringLiteral("todayButton"));
    ASSERT_NE(today, nullptr);
    EXPECT_TRUE(today->isVisible());
    QTest::mouseClick(today, Qt::LeftButton);
    EXPECT_EQ(due->date(), QDate(2026, 12, 16));
    EXPECT_FALSE(calendar->isVisible()) << "the choice closes the calendar";

    // Ctrl+Tab from the date and the time fields.
    QTabWidget* pages = dialog->Pages();
    ASSERT_EQ(pages->currentIndex(), 0);
    due->setFocus();
    QTest::keyClick(due, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 1);
    // Back to the first page, because the time field is there and a widget on a hidden page cannot
    // take the focus.
    pages->setCurrentIndex(0);
    auto* time = Child<QTimeEdit>("eDueTime");
    time->setFocus();
    QTest::keyClick(time, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    // Going back from the first page wraps round to the last one.
    EXPECT_EQ(pages->currentIndex(), pages->count() - 1);

    // At its first size the note toolbar shows every button.
    pages->setCurrentIndex(3); // "Note"
    // Lets the layout settle first, as the toolbar decides by its final width which buttons fit.
    QApplication::processEvents();
    auto* toolbar = dialog->findChild<QToolBar*>(QStringLiteral("Note"));
    ASSERT_NE(toolbar, nullptr);
    // A toolbar hides the buttons that do not fit and moves them into an extension menu, so
    // visibility tells whether the width is enough.
    for (QAction* action : toolbar->actions()) {
        if (action->isSeparator())
            continue;
        QWidget* button = toolbar->widgetForAction(action);
        EXPECT_TRUE(button && button->isVisible()) << action->text().toStdString();
    }
}

// Every page fits a 1024x768 screen; with QUILLMATE_SCREENSHOT_DIR set the
// pages are drawn into that folder.
TEST_F(TaskDialogTest, PagesFitSmallScreens)
{
    buffer.name = QStringLiteral("Send the quarterly report");
    buffer.categoryId = work->GetId();
    buffer.isDueDate = true;
    buffer.rules.FindByKind(rkOnce)->SetStartDate(Make(2026, 12, 18, 15, 0));
    buffer.status = stOpen;
    buffer.complete = 40;
    // In days, so 0.125 is three hours.
    buffer.estimatedTime = 0.125;
    buffer.isReminder = true;
    buffer.reminderDate = Make(2026, 12, 18);
    // Only the time of day matters here, so it sits on 30 December 1899, the zero day of such day
    // counts; the date is in reminderDate.
    buffer.reminderTime = Make(1899, 12, 30, 14, 30);
    buffer.eMail = QStringLiteral("ann@example.org");
    buffer.url = QStringLiteral("https://example.org/reports/q4");
    buffer.plainNote = {QStringLiteral("Figures from finance are in the shared folder."),
                        QStringLiteral("Send to Ann and Bob before noon.")};
    buffer.dateCreated = QStringLiteral("2026-12-01 09:12");
    buffer.dateModified = QStringLiteral("2026-12-15 17:40");
    Open(BaseEditDialog::ModeEdit);
    EXPECT_LE(dialog->width(), 1024);
    // height() leaves out the window frame, so the limit is lower than the 768 pixels of the
    // screen.
    EXPECT_LE(dialog->height(), 740);
    // The width the layout needs at the least: a dialog that fits now but had a larger minimum
    // could not be kept to that screen.
    EXPECT_LE(dialog->minimumSizeHint().width(), 1024);
    // Empty when the variable is not set. The pages are then still visited, but nothing is drawn
    // or waited for.
    const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR");
    // File names in the order of the tabs. The loop runs over the tabs and uses the index here, so
    // another tab needs another name in the same place.
    const char* pages[] = {"general", "reminder", "hyperlink", "note", "info"};
    for (int i = 0; i < dialog->Pages()->count(); ++i) {
        dialog->Pages()->setCurrentIndex(i);
        // Even a wait of 0 processes pending events; with pictures wanted, 300 ms give the page
        // time to be painted.
        QTest::qWait(shots.isEmpty() ? 0 : 300);
        if (!shots.isEmpty()) {
            EXPECT_TRUE(dialog->grab().save(
                QString::fromLocal8Bit(shots) +
                QStringLiteral("/task-dialog-%1.png").arg(QString::fromLatin1(pages[i]))));
        }
    }
    CategoryDataObject data{QStringLiteral("Errands"), 3};
    CategoryDialog category(data, BaseEditDialog::ModeEdit, dsk.path());
    category.show();
    EXPECT_EQ(category.windowTitle(), QStringLiteral("Edit Category"));
    if (!shots.isEmpty()) {
        QTest::qWait(300);
        EXPECT_TRUE(category.grab().save(QString::fromLocal8Bit(shots) +
                                         QStringLiteral("/category-dialog.png")));
    }
}

TEST_F(TaskDialogTest, CategoryNamesHoldAHundredCharacters)
{
    CategoryDataObject data;
    CategoryDialog dialog(data, BaseEditDialog::ModeNew, dsk.path());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Category"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("eName"));
    QTest::keyClicks(name, QString(101, QLatin1Char('n')));
    // 101 characters were typed and the last one is dropped, so the limit applies while typing and
    // no message is needed.
    EXPECT_EQ(name->text().size(), 100);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // Clearing the field does not disable OK again, as a change has been made. The empty name is
    // therefore caught by the check on OK.
    name->clear();
    BoxWatcher boxes;
    dialog.OkButton()->click();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("You must fill 'Name'")});
    QTest::keyClicks(name, QStringLiteral("Errands"));
    // The refusal left the dialog open, so the same dialog can be corrected and confirmed.
    dialog.OkButton()->click();
    EXPECT_TRUE(dialog.Accepted());
    EXPECT_EQ(data.name, QStringLiteral("Errands"));
    EXPECT_EQ(data.imageIndex, 0) << "the first image unless another is chosen";
    // Written into the folder handed to the constructor, which is how the dialog's state stays
    // inside the test.
    EXPECT_TRUE(QFile::exists(dsk.filePath(QStringLiteral("TFrmCategory.dsk"))));
}

// The controller writes the buffer back inside one batch; an edit that is
// cancelled changes nothing; a recurring task marked done moves on.
TEST(TaskEditControllerTest, AppliesConfirmedEditsOnly)
{
    // This test does not use the fixture, so it fixes the clock itself and releases it at the end.
    Clock::SetFixed(Make(2026, 12, 16, 9, 0));
    // Declared before the kernel, which takes over the database file. The kernel is destroyed
    // first, so the file is closed before its folder is removed.
    QTemporaryDir dir;
    auto file = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(file->Open(dir.filePath(QStringLiteral("list.qmdb")), true));
    TestKernel kernel;
    kernel.SetStream(std::move(file));
    Category* work = kernel.AddCategory(QStringLiteral("Work"));
    const QString rules = dir.filePath(QStringLiteral("Recurrence.dsk"));
    TaskEditController editor(kernel, rules);
    int saves = 0;
    QObject::connect(&editor, &TaskEditController::saveRequested, &editor, [&] { ++saves; });

    // Replaced before each call of the editor. The scripted dialog holds a reference to it and
    // uses whatever answer is current.
    std::function<bool(TaskDataObject&)> answer;
    ScriptedTaskDialog dialog([&](TaskDataObject& buffer, int) { return answer(buffer); });
    editor.SetDialog(&dialog);
    answer = [&](TaskDataObject& b) {
        b.name = QStringLiteral("Daily stand-up");
        b.categoryId = work->GetId();
        b.isDueDate = true;
        b.recurrenceKind = rkDaily;
        b.lastRecurrenceKind = rkDaily;
        b.rules.FindByKind(rkDaily)->SetStartDate(Make(2026, 12, 16, 9, 30));
        b.isReminder = true;
        b.reminderKind = rmBeforeDue;
        b.reminderLeadValue = 15;
        return true;
    };
    // Counted from here, because setting up the kernel may have begun batches of its own. Creating
    // the task and writing its fields must add exactly one.
    const int batches = kernel.beginCalls;
    Task* task = editor.NewTask();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(kernel.beginCalls, batches + 1);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(QFile::exists(rules)) << "the rules are remembered for the next new task";
    EXPECT_EQ(task->GetCategory(), work);
    // The start at 09:30 less the lead of 15 gives 09:15. The tolerance of 1e-6 days is just under
    // a tenth of a second.
    EXPECT_NEAR(task->GetAlarmTime(), Make(2026, 12, 16, 9, 15), 1e-6);

    // The buffer is changed and then the dialog reports a cancel. The task keeps its name, so the
    // controller must edit a copy and drop it.
    answer = [](TaskDataObject& b) {
        b.name = QStringLiteral("changed");
        return false;
    };
    EXPECT_FALSE(editor.EditTask(task));
    EXPECT_EQ(task->GetName(), QStringLiteral("Daily stand-up"));
    EXPECT_EQ(saves, 1);

    // What the dialog hands back when a task is marked as finished: the status, the percentage and
    // the done flag together.
    answer = [](TaskDataObject& b) {
        b.status = stOk;
        b.complete = 100;
        b.done = true;
        return true;
    };
    EXPECT_TRUE(editor.EditTask(task));
    EXPECT_FALSE(task->GetDone()) << "a recurring task moves on";
    EXPECT_EQ(kernel.tasks->Count(), 2) << "and leaves a done copy";
    // The daily rule carries the same task from the 16th to the 17th at 09:30, while the copy
    // counted above records the occurrence that was done.
    EXPECT_NEAR(task->GetDueDate(), Make(2026, 12, 17, 9, 30), 1e-6);
    Clock::UseSystem();
}

} // namespace quill
