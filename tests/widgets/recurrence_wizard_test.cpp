// The recurrence wizard on the offscreen platform: its pages and their order,
// loading and storing each kind, the input checks with their message boxes,
// the summary, and what reaches the caller's rules.
#include "base/clock.h"
#include "base/date_time.h"
#include "base/text_format.h"
#include "model/recurrence_rule_kinds.h"
#include "model/recurrence_rule_list.h"
#include "support/qt_print.h"
#include "widgets/recurrence_wizard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace quill {

using DateUtil::Make;

namespace {

// A Monday.
const DateTime kNow = Make(2026, 3, 16, 9, 30);
// This is the day of kNow as a QDate. The two must be changed together, since the expected date
// spans and the Today button are checked against this one while the clock runs on the other.
const QDate kToday(2026, 3, 16);

// The messages are written out in full, so a change in the wording shown to the user fails the
// checks that compare box texts.
const QString kDateOrder =
    QStringLiteral("You have to select 'Start Date' less than 'End On Date'.");
const QString kNoStep =
    QStringLiteral("Invalid value. You have to input values 'Hours' or 'Minutes' more than '0'.");
const QString kStepTooLarge = QStringLiteral(
    "Invalid value. The interval is too large: the next occurrence would fall after the year "
    "9999.");
const QString kTooManyOccurrences = QStringLiteral(
    "Invalid value. Too many occurrences: the last one would fall after the year 9999.");
const QString kNeverOccurs = QStringLiteral("Incorrect ending date. The task will not occur.");

// Moments are compared as text down to the second. A failing check then prints readable dates
// instead of raw numbers.
QString Iso(DateTime value)
{
    return DateUtil::FormatIso(value);
}

// The kind must be present in the list, and T must be the class that belongs to it: the cast to a
// reference throws std::bad_cast on a mismatch. The result is writable although the list is const,
// so the same helper serves for preparing rules and for checking stored ones.
template <typename T> T& Rule(const RecurrenceRuleList& list, std::uint8_t kind)
{
    return dynamic_cast<T&>(*list.FindByKind(kind));
}

// A missing child is recorded as a failure with its name and null is returned, so the name of the
// widget is in the report even if the caller cannot go on.
template <typename T> T* Child(QWidget& parent, const QString& name)
{
    auto* child = parent.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}

// Answers every message box that opens, from inside the box's own event loop,
// and notes what the wizard behind it showed at that moment. A box nobody
// expected thus fails its test instead of hanging it.
class BoxAnswerer
{
public:
    struct Box
    {
        QString text;
        bool hasOk = false;
        // This is the object name of the wizard page in front when the box was open. It stays
        // empty when the parent of the box is not a RecurrenceWizard.
        QString page;
        // The pointer is not owned and belongs to the wizard's widgets, so it may be compared only
        // while that wizard exists.
        QWidget* focus = nullptr;
    };

    // The timer starts with the object and ticks until it is destroyed. That lets it work inside
    // the nested loop of a modal box, at a time when the test itself is still waiting for its
    // click on "Finish" to return.
    BoxAnswerer()
    {
        mLooking.setInterval(10);
        QObject::connect(&mLooking, &QTimer::timeout, [this] {
            // The list of top-level widgets can include hidden ones, hence the check for
            // visibility: a box that was already answered but not yet deleted must not be counted
            // twice.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible())
                    continue;
                // Everything is noted before the box is closed, because closing ends its event
                // loop and the wizard then goes on.
                Box seen;
                seen.text = box->text();
                seen.hasOk = box->button(QMessageBox::Ok) != nullptr;
                if (auto* wizard = qobject_cast<RecurrenceWizard*>(box->parentWidget())) {
                    seen.page = wizard->findChild<QStackedWidget*>(QStringLiteral("eMaster"))
                                    ->currentWidget()
                                    ->objectName();
                    // The wizard's own focus widget is asked for, not that of the application,
                    // since the open box is the active window at this moment.
                    seen.focus = wizard->focusWidget();
                }
                boxes.push_back(seen);
                // A box without an Ok button is rejected instead, so it cannot block the test
                // either; hasOk lets the test tell the two apart.
                if (seen.hasOk)
                    box->button(QMessageBox::Ok)->click();
                else
                    box->reject();
            }
        });
        mLooking.start();
    }

    // The boxes seen so far, forgotten once taken.
    std::vector<Box> Take() { return std::exchange(boxes, {}); }

    // Tests take out the boxes they expect. Whatever is left here at the end is reported by
    // TearDown() as an unexpected message.
    std::vector<Box> boxes;

private:
    QTimer mLooking;
};

// True when `focus` is the field or a part of it.
bool IsIn(QWidget* focus, QWidget* field)
{
    // A compound field may give the focus to an inner editor, so a child of the field counts as
    // well. If either pointer is null the answer is false.
    return focus && field && (focus == field || field->isAncestorOf(focus));
}

// The usual course of a test is to change rules, call Open() for a wizard on them, walk with
// Next() or GoTo(), fill in fields through Get() and compare wizard->Rules() or the boxes seen by
// answerer. The rules member plays the part of the caller's list and is not changed by the wizard,
// so it also serves as the original to compare with.
class RecurrenceWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is fixed before any wizard is made, because the initial start and the span of
        // allowed dates are expected to follow from the current time.
        Clock::SetFixed(kNow);
        rules.CreateDefaults(kNow);
    }
    void TearDown() override
    {
        // This runs after failed tests too, so a box that nobody took is named in the report
        // together with the failure it may have caused.
        for (const BoxAnswerer::Box& box : answerer.Take())
            ADD_FAILURE() << "unexpected message: " << box.text.toStdString();
        Clock::UseSystem();
    }

    // A shown wizard on a copy of `rules`, selecting `kind`.
    std::unique_ptr<RecurrenceWizard> Open(std::uint8_t kind)
    {
        auto wizard = std::make_unique<RecurrenceWizard>();
        // The rules are loaded before the window is shown, so the first page already reflects the
        // given kind when a test looks at it.
        wizard->SetRules(rules, kind);
        wizard->show();
        // This is an EXPECT because the fatal ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        return wizard;
    }

    template <typename T> static T* Get(RecurrenceWizard& wizard, const char* name)
    {
        return Child<T>(wizard, QString::fromLatin1(name));
    }
    // Pages are identified by object name and not by index, so tests state which page they mean.
    static QString Page(RecurrenceWizard& wizard)
    {
        return Get<QStackedWidget>(wizard, "eMaster")->currentWidget()->objectName();
    }
    static void Click(RecurrenceWizard& wizard, const char* name)
    {
        auto* button = Get<QAbstractButton>(wizard, name);
        // A click needs a widget on the page in front, whereas values can be set through Get() on
        // hidden pages too. Tests therefore walk to a page before they click on it. The assertion
        // ends only this helper; the calling test goes on.
        ASSERT_TRUE(button->isVisible()) << name << " is not on the page shown";
        // A radio button takes clicks on its circle and text, not on the
        // empty rest of its row.
        QPoint at = button->rect().center();
        // The point lies just right of the middle of the circle: with an indicator 13 pixels wide,
        // 13 / 2 + 1 puts it at x = 7.
        if (qobject_cast<QRadioButton*>(button))
            at = QPoint(button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) / 2 + 1,
                        button->height() / 2);
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    // The step goes through the real button, so whatever the wizard does on leaving and entering a
    // page takes place as it would for a user.
    static void Next(RecurrenceWizard& wizard) { Click(wizard, "bNext"); }
    // "Next >" until the page of that name is shown.
    static void GoTo(RecurrenceWizard& wizard, const char* page)
    {
        // The walk goes forward only and does nothing when the page is already in front. The bound
        // ends the loop if the page is not part of the chosen sequence, and the assertion after it
        // then reports the page reached.
        for (int i = 0; i < RecurrenceWizard::PageCount && Page(wizard) != QLatin1String(page); ++i)
            Next(wizard);
        ASSERT_EQ(Page(wizard), QLatin1String(page));
    }
    static void ChooseKind(RecurrenceWizard& wizard, const char* radio)
    {
        // The buttons for the kind are on the first page, so a test has to be there; otherwise the
        // click would be refused as not visible.
        ASSERT_EQ(Page(wizard), QStringLiteral("pTimeInterval"));
        Click(wizard, radio);
        ASSERT_TRUE(Checked(wizard, radio));
    }
    static void SetStart(RecurrenceWizard& wizard, DateTime start)
    {
        Get<QDateEdit>(wizard, "eStartDate")->setDate(DateUtil::ToQDate(start));
        // The time of day is what remains after the whole days are taken off in milliseconds: a
        // start at 8:00 leaves 28,800,000, whatever the date. Seconds are kept.
        Get<QTimeEdit>(wizard, "eStartTime")
            ->setTime(QTime::fromMSecsSinceStartOfDay(static_cast<int>(
                DateUtil::ToMSecs(start) - DateUtil::DatePart(start) * DateUtil::kMSecsPerDay)));
    }
    static void SetStates(RecurrenceWizard& wizard, const char* list, const char* states)
    {
        // The string holds one character per item in list order, '1' for checked. In the weekday
        // list "0010000" is the third item, Wednesday.
        Get<CheckListCombo>(wizard, list)->SetStates(QString::fromLatin1(states));
    }
    static QString States(RecurrenceWizard& wizard, const char* list)
    {
        return Get<CheckListCombo>(wizard, list)->States();
    }
    static bool Checked(RecurrenceWizard& wizard, const char* radio)
    {
        return Get<QRadioButton>(wizard, radio)->isChecked();
    }

    RecurrenceRuleList rules;
    // As a member it watches for boxes from before SetUp() until after TearDown(), so no test has
    // to start it.
    BoxAnswerer answerer;
};

// --- The form ------------------------------------------------------------------

TEST_F(RecurrenceWizardTest, FormPagesButtonsAndInitialValues)
{
    // Without rules nothing is loaded: the fields keep their initial values.
    RecurrenceWizard wizard;
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Rule of Recurrence Wizard"));
    EXPECT_GE(wizard.width(), 483);
    EXPECT_GE(wizard.height(), 318);
    // Equal minimum and maximum sizes are what keeps the window from being resized, so this one
    // comparison covers both directions.
    EXPECT_EQ(wizard.minimumSize(), wizard.maximumSize()) << "a dialog border, not resizable";
    EXPECT_FALSE(wizard.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(wizard.windowFlags() & Qt::WindowMinMaxButtonsHint);

    // All nine pages exist in the stack whatever kind is chosen; the kind only decides which of
    // them are walked through. The order here is the order in the stack, so index 4 below is the
    // weekly page.
    const QStringList pages = {QStringLiteral("pTimeInterval"), QStringLiteral("pStartDate"),
                               QStringLiteral("pHourly"),       QStringLiteral("pDaily"),
                               QStringLiteral("pWeekly"),       QStringLiteral("pMonthly"),
                               QStringLiteral("pAnnually"),     QStringLiteral("pEndRecurrence"),
                               QStringLiteral("pSummary")};
    const QStringList headings = {QStringLiteral("Enter time interval by:"),
                                  QStringLiteral("Start Date"),
                                  QStringLiteral("Hourly"),
                                  QStringLiteral("Daily"),
                                  QStringLiteral("Week(s)"),
                                  QStringLiteral("Monthly"),
                                  QStringLiteral("Annually"),
                                  QStringLiteral("End of recurrence"),
                                  QStringLiteral("Summary")};
    auto* master = Get<QStackedWidget>(wizard, "eMaster");
    ASSERT_EQ(master->count(), pages.size());
    for (int i = 0; i < master->count(); ++i) {
        EXPECT_EQ(master->widget(i)->objectName(), pages[i]);
        auto* heading = master->widget(i)->findChild<QLabel*>(QStringLiteral("heading"));
        ASSERT_NE(heading, nullptr) << pages[i].toStdString();
        EXPECT_EQ(heading->text(), headings[i]);
    }
    EXPECT_EQ(Page(wizard), pages[0]);
    // The lookup by the name "heading" yields one label per page. The weekly page has a second
    // caption, so all of its labels are searched for the text.
    bool secondWeeklyHeading = false;
    for (QLabel* label : master->widget(4)->findChildren<QLabel*>())
        secondWeeklyHeading |= label->text() == QStringLiteral("Day(s) of Week");
    EXPECT_TRUE(secondWeeklyHeading);

    auto* previous = Get<QPushButton>(wizard, "bPrevious");
    auto* next = Get<QPushButton>(wizard, "bNext");
    auto* cancel = Get<QPushButton>(wizard, "bCancel");
    EXPECT_EQ(previous->text(), QStringLiteral("< Previous"));
    EXPECT_EQ(next->text(), QStringLiteral("Next >"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isDefault());

    EXPECT_TRUE(Checked(wizard, "eHourly"));
    EXPECT_TRUE(Checked(wizard, "eWeeklyEvery"));
    EXPECT_TRUE(Checked(wizard, "eEndNotEnd"));

    struct SpinCase
    {
        const char* name;
        int lowest;
        int highest;
        int initial;
    };
    // Hours and minutes may each be 0, since one of them is enough for a step; that both are 0 is
    // found later, on "Finish". The other fields start at 1, so they cannot hold an empty step or
    // count.
    const SpinCase spins[] = {
        {"eHours", 0, INT_MAX, 0},        {"eMinutes", 0, 100000000, 0}, {"eDays", 1, 1000000, 1},
        {"eWeeks", 1, 1000000, 1},        {"eDayOfMonth", 1, 31, 1},     {"eYears", 1, 1000000, 1},
        {"eEndAfterCount", 1, 100000, 1},
    };
    for (const SpinCase& c : spins) {
        SCOPED_TRACE(c.name);
        auto* spin = Get<QSpinBox>(wizard, c.name);
        EXPECT_EQ(spin->minimum(), c.lowest);
        EXPECT_EQ(spin->maximum(), c.highest);
        EXPECT_EQ(spin->value(), c.initial);
        EXPECT_TRUE(spin->isAccelerated());
    }
    // The figure in the tip is INT_MAX written with separators, the same upper limit that the
    // table above expects for the hours.
    EXPECT_TRUE(
        Get<QSpinBox>(wizard, "eHours")->toolTip().contains(QStringLiteral("2,147,483,647")));

    auto* startDate = Get<QDateEdit>(wizard, "eStartDate");
    // The span is counted in days, not in calendar years: 3650 days before 16 March 2026 is 18
    // March 2016, and 3650 days after it is 13 March 2036.
    EXPECT_EQ(startDate->minimumDate(), kToday.addDays(-3650));
    EXPECT_EQ(startDate->maximumDate(), kToday.addDays(3650));
    EXPECT_TRUE(startDate->calendarPopup());
    EXPECT_EQ(Get<QTimeEdit>(wizard, "eStartTime")->time(), QTime(9, 30));
}

TEST_F(RecurrenceWizardTest, CheckListsShowCheckedItemsAndTakeStates)
{
    RecurrenceWizard wizard;
    wizard.show();
    struct ListCase
    {
        const char* name;
        QStringList items;
        QString emptyText;
        int rows;
    };
    QStringList months;
    // The names come from the C locale, so they are English on any machine, as the captions in the
    // wizard are expected to be.
    for (int m = 1; m <= 12; ++m)
        months.append(QLocale::c().standaloneMonthName(m));
    const QStringList weekdays = {QStringLiteral("Monday"),    QStringLiteral("Tuesday"),
                                  QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                  QStringLiteral("Friday"),    QStringLiteral("Saturday"),
                                  QStringLiteral("Sunday")};
    // The lists of months must show all 12 rows without scrolling. The weekday list is compared
    // with the default of a plain combo box, read from a fresh one instead of written as a number.
    const ListCase lists[] = {
        {"eWeeksOfMonth",
         {QStringLiteral("1st"), QStringLiteral("2nd"), QStringLiteral("3rd"),
          QStringLiteral("4th"), QStringLiteral("Last")},
         QStringLiteral("Every Week"),
         5},
        {"eWeekMonths", months, QStringLiteral("Every Month"), 12},
        {"eWeekDays", weekdays, QStringLiteral("Every day"), QComboBox().maxVisibleItems()},
        {"eMonthlyMonths", months, QStringLiteral("Every Month"), 12},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.name);
        auto* list = Get<CheckListCombo>(wizard, c.name);
        ASSERT_EQ(list->count(), c.items.size());
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->itemText(i), c.items[i]);
        EXPECT_EQ(list->maxVisibleItems(), c.rows);
        EXPECT_EQ(list->States(), QString(c.items.size(), QLatin1Char('0')));
        EXPECT_EQ(list->DisplayText(), c.emptyText);

        // First and last checked, through the property as well.
        QString states(c.items.size(), QLatin1Char('0'));
        states[0] = QLatin1Char('1');
        states[states.size() - 1] = QLatin1Char('1');
        // The value goes in through the Qt property and is read back through both the method and
        // the property, which shows that the two share one state.
        list->setProperty("states", states);
        EXPECT_EQ(list->States(), states);
        EXPECT_EQ(list->property("states").toString(), states);
        // Checked items are joined by a comma without a space, as in "Monday,Sunday" or
        // "1st,Last".
        EXPECT_EQ(list->DisplayText(), c.items.first() + QLatin1Char(',') + c.items.last());
        EXPECT_EQ(list->toolTip(), list->DisplayText());
        // An empty string unchecks everything, so the text for an empty choice comes back. The
        // list does not need a string of full length for that.
        list->SetStates(QString());
        EXPECT_EQ(list->DisplayText(), c.emptyText);
    }
}

TEST_F(RecurrenceWizardTest, CheckListOpenListTogglesItemsAndStaysOpen)
{
    auto wizard = Open(rkWeekly);
    ChooseKind(*wizard, "eWeekly");
    // The weekly page has to be in front before the list can be opened on it.
    GoTo(*wizard, "pWeekly");
    auto* days = Get<CheckListCombo>(*wizard, "eWeekDays");
    days->SetStates(QString());
    int changes = 0;
    // The counter is connected after the list was cleared, so it counts the changes made by the
    // user's actions below and not the preparation.
    QObject::connect(days, &CheckListCombo::StatesChanged, [&changes] { ++changes; });

    days->showPopup();
    QAbstractItemView* view = days->view();
    ASSERT_TRUE(view->isVisible());
    // The row's rectangle is given in coordinates of the viewport, and an item view receives its
    // mouse input there, so the click is sent to the viewport and not to the view.
    const auto clickRow = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    };
    clickRow(2);
    EXPECT_TRUE(view->isVisible()) << "the list stays open for more choices";
    clickRow(4);
    // Rows count from 0: rows 2 and 4 set the third and fifth characters, Wednesday and Friday.
    EXPECT_EQ(days->States(), QStringLiteral("0010100"));
    EXPECT_EQ(days->DisplayText(), QStringLiteral("Wednesday,Friday"));
    clickRow(2);
    EXPECT_EQ(days->States(), QStringLiteral("0000100"));

    // The keyboard: Space toggles the current row.
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(days->States(), QStringLiteral("1000100"));
    // Three clicks and one Space make four changes, so each toggle emits the signal once.
    EXPECT_EQ(changes, 4);
    days->hidePopup();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(days->States(), QStringLiteral("1000100"));
}

// --- Pages ---------------------------------------------------------------------

TEST_F(RecurrenceWizardTest, PageSequenceFollowsTheChosenKind)
{
    struct KindCase
    {
        const char* radio;
        const char* page;
        int index;
    };
    const KindCase kinds[] = {{"eHourly", "pHourly", RecurrenceWizard::HourlyPage},
                              {"eDaily", "pDaily", RecurrenceWizard::DailyPage},
                              {"eWeekly", "pWeekly", RecurrenceWizard::WeeklyPage},
                              {"eMonthly", "pMonthly", RecurrenceWizard::MonthlyPage},
                              {"eAnnually", "pAnnually", RecurrenceWizard::AnnuallyPage}};
    for (const KindCase& c : kinds) {
        SCOPED_TRACE(c.radio);
        // Each kind gets a new wizard that opens on hourly, so no case depends on the pages walked
        // by the one before.
        auto wizard = Open(rkHourly);
        auto* previous = Get<QPushButton>(*wizard, "bPrevious");
        auto* next = Get<QPushButton>(*wizard, "bNext");
        ChooseKind(*wizard, c.radio);
        const QStringList expected = {QStringLiteral("pTimeInterval"), QStringLiteral("pStartDate"),
                                      QString::fromLatin1(c.page), QStringLiteral("pEndRecurrence"),
                                      QStringLiteral("pSummary")};

        QStringList walked = {Page(*wizard)};
        QStringList captions = {next->text()};
        // The walk ends at the caption "Finish". The limit of 10 keeps a wizard that never reaches
        // it from looping without end; the comparison below then fails.
        while (next->text() != QStringLiteral("Finish") && walked.size() < 10) {
            Next(*wizard);
            walked.append(Page(*wizard));
            captions.append(next->text());
            EXPECT_TRUE(previous->isEnabled());
        }
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(captions, (QStringList{QStringLiteral("Next >"), QStringLiteral("Next >"),
                                         QStringLiteral("Next >"), QStringLiteral("Next >"),
                                         QStringLiteral("Finish")}));
        // IsPageVisible() tells whether a page belongs to the sequence, not whether it is on
        // screen: the summary is in front here, yet the page of the chosen kind must answer true
        // and the other four false.
        for (int page = RecurrenceWizard::HourlyPage; page <= RecurrenceWizard::AnnuallyPage;
             ++page)
            EXPECT_EQ(wizard->IsPageVisible(page), page == c.index) << page;

        QStringList back = {Page(*wizard)};
        while (previous->isEnabled() && back.size() < 10) {
            Click(*wizard, "bPrevious");
            back.append(Page(*wizard));
            EXPECT_EQ(next->text(), QStringLiteral("Next >"));
        }
        // The way back was collected from the summary to the first page, so it is turned round and
        // compared with the same list as the way forward.
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, expected);
        EXPECT_FALSE(previous->isEnabled()) << "disabled again on the first page";
        EXPECT_TRUE(wizard->isVisible());
    }
}

TEST_F(RecurrenceWizardTest, ChangingTheKindOnTheFirstPageChangesTheSequence)
{
    auto wizard = Open(rkHourly);
    ChooseKind(*wizard, "eDaily");
    // The daily sequence is walked almost to the end before the kind changes, so the test covers a
    // wizard that has already used the old sequence.
    GoTo(*wizard, "pEndRecurrence");
    Click(*wizard, "bPrevious");
    EXPECT_EQ(Page(*wizard), QStringLiteral("pDaily"));
    // Two steps lead from the daily page over the start page to the first one, where the kind can
    // be chosen again.
    Click(*wizard, "bPrevious");
    Click(*wizard, "bPrevious");
    ChooseKind(*wizard, "eAnnually");
    Next(*wizard);
    Next(*wizard);
    EXPECT_EQ(Page(*wizard), QStringLiteral("pAnnually"));
    EXPECT_FALSE(wizard->IsPageVisible(RecurrenceWizard::DailyPage));
}

// --- Loading -------------------------------------------------------------------

TEST_F(RecurrenceWizardTest, LoadsEveryKindPageWhateverTheSelectedKind)
{
    // Each rule gets values that differ from the initial ones of the fields, so a field that was
    // not loaded cannot pass by chance.
    auto& hourly = Rule<RecurrenceRuleHourly>(rules, rkHourly);
    hourly.SetHours(5);
    hourly.SetMinutes(45);
    Rule<RecurrenceRuleDaily>(rules, rkDaily).SetDays(9);
    auto& weekly = Rule<RecurrenceRuleWeekly>(rules, rkWeekly);
    weekly.SetWeekMode(RecurrenceRuleWeekly::WeeksOfMonthMode);
    // Items are counted from bit 1, so bit 0 stands for nothing. Bits 2 and 5 become the second
    // and fifth characters of the states, "01001".
    weekly.SetWeeksOfMonth(1 << 2 | 1 << 5);     // 2nd, Last
    weekly.SetMonths(1 << 1 | 1 << 6 | 1 << 12); // January, June, December
    weekly.SetWeekdays(1 << 2 | 1 << 7);         // Tuesday, Sunday
    auto& monthly = Rule<RecurrenceRuleMonthly>(rules, rkMonthly);
    monthly.SetDayOfMonth(28);
    monthly.SetMonths(1 << 3 | 1 << 4); // March, April
    // The start carries 20 seconds so that a round trip which drops them is noticed.
    monthly.SetStartDate(Make(2026, 4, 2, 7, 15, 20));
    monthly.SetEndKind(ekAfterOccurrences);
    monthly.SetOccurrences(12);
    // The time 23:59 is the one at which the wizard stores an end day, so the rule can come back
    // equal. The date is set although the end is by count: both fields are expected to be loaded,
    // whichever of them is in use.
    monthly.SetEndDate(Make(2027, 1, 31, 23, 59));
    Rule<RecurrenceRuleAnnually>(rules, rkAnnually).SetYears(4);

    // Start and end come from the monthly rule because it is the selected one, while the pages of
    // the individual kinds are each filled from their own rule.
    auto wizard = Open(rkMonthly);
    EXPECT_TRUE(Checked(*wizard, "eMonthly"));
    EXPECT_FALSE(Checked(*wizard, "eHourly"));
    EXPECT_EQ(Get<QDateEdit>(*wizard, "eStartDate")->date(), QDate(2026, 4, 2));
    EXPECT_EQ(Get<QTimeEdit>(*wizard, "eStartTime")->time(), QTime(7, 15, 20));
    EXPECT_TRUE(Checked(*wizard, "eEndAfter"));
    EXPECT_EQ(Get<QSpinBox>(*wizard, "eEndAfterCount")->value(), 12);
    EXPECT_EQ(Get<QDateEdit>(*wizard, "eEndOnDate")->date(), QDate(2027, 1, 31));

    EXPECT_EQ(Get<QSpinBox>(*wizard, "eHours")->value(), 5);
    EXPECT_EQ(Get<QSpinBox>(*wizard, "eMinutes")->value(), 45);
    EXPECT_EQ(Get<QSpinBox>(*wizard, "eDays")->value(), 9);
    EXPECT_TRUE(Checked(*wizard, "eWeeklyWeekOfMonth"));
    EXPECT_EQ(States(*wizard, "eWeeksOfMonth"), QStringLiteral("01001"));
    // Bits 1, 6 and 12 are the first, sixth and last characters here.
    EXPECT_EQ(States(*wizard, "eWeekMonths"), QStringLiteral("100001000001"));
    EXPECT_EQ(States(*wizard, "eWeekDays"), QStringLiteral("0100001"));
    EXPECT_EQ(Get<QSpinBox>(*wizard, "eDayOfMonth")->value(), 28);
    EXPECT_EQ(States(*wizard, "eMonthlyMonths"), QStringLiteral("001100000000"));
    EXPECT_EQ(Get<QSpinBox>(*wizard, "eYears")->value(), 4);

    // The enabling follows what was loaded.
    EXPECT_FALSE(Get<QSpinBox>(*wizard, "eWeeks")->isEnabled());
    EXPECT_TRUE(Get<CheckListCombo>(*wizard, "eWeeksOfMonth")->isEnabled());
    EXPECT_TRUE(Get<CheckListCombo>(*wizard, "eWeekMonths")->isEnabled());
    EXPECT_TRUE(Get<QSpinBox>(*wizard, "eEndAfterCount")->isEnabled());
    EXPECT_FALSE(Get<QDateEdit>(*wizard, "eEndOnDate")->isEnabled());

    // The monthly page and the end show what the monthly rule holds.
    GoTo(*wizard, "pMonthly");
    GoTo(*wizard, "pEndRecurrence");
    EXPECT_TRUE(Checked(*wizard, "eEndAfter"));
    EXPECT_EQ(Get<QSpinBox>(*wizard, "eEndAfterCount")->value(), 12);

    // Finished untouched, every rule comes back as it was, seconds and all.
    GoTo(*wizard, "pSummary");
    Next(*wizard);
    ASSERT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(Iso(wizard->Rules().FindByKind(rkMonthly)->StartDate()),
              QStringLiteral("2026-04-02 07:15:20"));
    // The whole list is compared, so this also shows that kinds which were loaded into fields but
    // not chosen come back unchanged.
    EXPECT_TRUE(wizard->Rules().Equals(rules));
}

TEST_F(RecurrenceWizardTest, WeeklyModesLoadOnlyTheFieldsTheyUse)
{
    struct ModeCase
    {
        std::uint8_t mode;
        const char* radio;
        // The rule holds an interval of 4 in each case. The field shows it only when the mode
        // repeats every so many weeks; in the other modes it stays at its initial 1.
        int weeks;
        const char* weeksOfMonth;
        const char* months;
    };
    const ModeCase modes[] = {
        {RecurrenceRuleWeekly::EveryInterval, "eWeeklyEvery", 4, "00000", "000000000000"},
        {RecurrenceRuleWeekly::EvenWeeks, "eWeeklyEven", 1, "00000", "000000000000"},
        {RecurrenceRuleWeekly::OddWeeks, "eWeeklyOdd", 1, "00000", "000000000000"},
        {RecurrenceRuleWeekly::WeeksOfMonthMode, "eWeeklyWeekOfMonth", 1, "10000", "010000000000"},
    };
    for (const ModeCase& c : modes) {
        SCOPED_TRACE(c.radio);
        auto& weekly = Rule<RecurrenceRuleWeekly>(rules, rkWeekly);
        // The rule is given an interval, a week of the month and a month whatever the mode, so the
        // mode alone explains which of them appear in the fields.
        weekly.SetWeekMode(c.mode);
        weekly.SetInterval(4);
        weekly.SetWeeksOfMonth(1 << 1);
        weekly.SetMonths(1 << 2);
        weekly.SetWeekdays(0); // an empty set shows as all checked
        auto wizard = Open(rkWeekly);
        EXPECT_TRUE(Checked(*wizard, "eWeekly"));
        EXPECT_TRUE(Checked(*wizard, c.radio));
        EXPECT_EQ(Get<QSpinBox>(*wizard, "eWeeks")->value(), c.weeks);
        EXPECT_EQ(States(*wizard, "eWeeksOfMonth"), QLatin1String(c.weeksOfMonth));
        EXPECT_EQ(States(*wizard, "eWeekMonths"), QLatin1String(c.months));
        EXPECT_EQ(States(*wizard, "eWeekDays"), QStringLiteral("1111111"));
        // The same condition that decides on loading decides on enabling: the interval field
        // belongs to one mode and the two lists to another. The even and odd modes use neither.
        const bool everyN = c.mode == RecurrenceRuleWeekly::EveryInterval;
        const bool ofMonth = c.mode == RecurrenceRuleWeekly::WeeksOfMonthMode;
        EXPECT_EQ(Get<QSpinBox>(*wizard, "eWeeks")->isEnabled(), everyN);
        EXPECT_EQ(Get<CheckListCombo>(*wizard, "eWeeksOfMonth")->isEnabled(), ofMonth);
        EXPECT_EQ(Get<CheckListCombo>(*wizard, "eWeekMonths")->isEnabled(), ofMonth);
        EXPECT_TRUE(Get<CheckListCombo>(*wizard, "eWeekDays")->isEnabled());
    }
}

TEST_F(RecurrenceWizardTest, OnceKindOpensOnHourlyWithTheOnceStart)
{
    RecurrenceRule& once = *rules.FindByKind(rkOnce);
    once.SetStartDate(Make(2026, 5, 1, 14, 0));
    once.SetEndKind(ekAfterOccurrences); // a Once rule's end means nothing
    once.SetOccurrences(55);
    auto& hourly = *rules.FindByKind(rkHourly);
    // The hourly rule gets a start and an end that differ from those of the Once rule, so the test
    // can tell from which of the two a field was filled.
    hourly.SetStartDate(Make(2026, 2, 3, 6, 45));
    hourly.SetEndKind(ekByDate);
    hourly.SetEndDate(Make(2026, 8, 9, 23, 59));

    auto wizard = Open(rkOnce);
    // The wizard has no choice for Once, so the hourly button is the one checked, while the start
    // field still shows the start of the Once rule.
    EXPECT_TRUE(Checked(*wizard, "eHourly"));
    EXPECT_EQ(Get<QDateEdit>(*wizard, "eStartDate")->date(), QDate(2026, 5, 1));
    EXPECT_EQ(Get<QTimeEdit>(*wizard, "eStartTime")->time(), QTime(14, 0));
    EXPECT_TRUE(Checked(*wizard, "eEndNotEnd")) << "a Once rule has no end to show";
    // The stored 55 occurrences are not shown; the field keeps its initial value.
    EXPECT_EQ(Get<QSpinBox>(*wizard, "eEndAfterCount")->value(), 1);

    // Leaving the first page loads the start and end of the kind chosen there. The button says
    // hourly, so the hourly values now replace the start of the Once rule.
    Next(*wizard);
    EXPECT_EQ(Get<QDateEdit>(*wizard, "eStartDate")->date(), QDate(2026, 2, 3));
    EXPECT_EQ(Get<QTimeEdit>(*wizard, "eStartTime")->time(), QTime(6, 45));
    EXPECT_TRUE(Checked(*wizard, "eEndOn"));
    EXPECT_EQ(Get<QDateEdit>(*wizard, "eEndOnDate")->date(), QDate(2026, 8, 9));
}

TEST_F(RecurrenceWizardTest, StartAndEndPagesShowTheChosenKindsOwnRule)
{
    // Each kind gets a start, end and count derived from its number, so no two rules look alike.
    // For weekly, number 2, that is 12 March 2026 at 10:00, end kind 2, 22 occurrences and an end
    // on 1 March 2027.
    for (std::uint8_t kind = rkHourly; kind <= rkAnnually; ++kind) {
        RecurrenceRule& rule = *rules.FindByKind(kind);
        rule.SetStartDate(Make(2026, 1 + kind, 10 + kind, 8 + kind, 0));
        rule.SetEndKind(kind % 3);
        rule.SetOccurrences(20 + kind);
        rule.SetEndDate(Make(2027, 1 + kind, 1));
    }
    auto wizard = Open(rkHourly);
    ChooseKind(*wizard, "eWeekly");
    Next(*wizard);
    EXPECT_EQ(Get<QDateEdit>(*wizard, "eStartDate")->date(), QDate(2026, 3, 12));
    EXPECT_EQ(Get<QTimeEdit>(*wizard, "eStartTime")->time(), QTime(10, 0));
    GoTo(*wizard, "pEndRecurrence");
    EXPECT_TRUE(Checked(*wizard, "eEndOn")); // 2 % 3
    EXPECT_EQ(Get<QSpinBox>(*wizard, "eEndAfterCount")->value(), 22);
    EXPECT_EQ(Get<QDateEdit>(*wizard, "eEndOnDate")->date(), QDate(2027, 3, 1));

    // Back to the first page and forward again: start and end are read anew,
    // so changes that never reached the summary are gone.
    SetStart(*wizard, Make(2026, 6, 6, 6, 6));
    Click(*wizard, "eEndAfter");
    Get<QSpinBox>(*wizard, "eEndAfterCount")->setValue(77);
    // The way back has to reach the first page, because it is the step forward from there that
    // reads the rule again. Going back by one page would not be enough for this check.
    while (Page(*wizard) != QStringLiteral("pTimeInterval"))
        Click(*wizard, "bPrevious");
    Next(*wizard);
    EXPECT_EQ(Get<QDateEdit>(*wizard, "eStartDate")->date(), QDate(2026, 3, 12));
    EXPECT_EQ(Get<QTimeEdit>(*wizard, "eStartTime")->time(), QTime(10, 0));
    GoTo(*wizard, "pEndRecurrence");
    EXPECT_TRUE(Checked(*wizard, "eEndOn"));
    EXPECT_EQ(Get<QSpinBox>(*wizard, "eEndAfterCount")->value(), 22);
}

TEST_F(RecurrenceWizardTest, StartOutsideTheUsualSpanIsShownAsItIs)
{
    struct SpanCase
    {
        DateTime start;
        QDate lowest;
        QDate highest;
    };
    // The span grows only on the side where it is too narrow: a start in 2001 lowers the minimum
    // to that very day, one in 2050 raises the maximum, and one in 2027 lies inside and moves
    // neither limit.
    const SpanCase cases[] = {
        {Make(2001, 7, 4, 12, 0), QDate(2001, 7, 4), kToday.addDays(3650)},
        {Make(2050, 2, 1, 8, 0), kToday.addDays(-3650), QDate(2050, 2, 1)},
        {Make(2027, 1, 1, 8, 0), kToday.addDays(-3650), kToday.addDays(3650)},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(Iso(c.start).toStdString());
        rules.FindByKind(rkDaily)->SetStartDate(c.start);
        // A new wizard is made for each case, so a limit widened by one start does not carry over
        // to the next.
        auto wizard = Open(rkDaily);
        auto* field = Get<QDateEdit>(*wizard, "eStartDate");
        EXPECT_EQ(field->date(), DateUtil::ToQDate(c.start));
        EXPECT_EQ(field->minimumDate(), c.lowest);
        EXPECT_EQ(field->maximumDate(), c.highest);
        GoTo(*wizard, "pSummary");
        Next(*wizard);
        ASSERT_EQ(wizard->result(), QDialog::Accepted);
        // The start must also survive finishing. A field that clipped it to the usual span would
        // store another day than the rule had.
        EXPECT_EQ(Iso(wizard->Rules().FindByKind(rkDaily)->StartDate()), Iso(c.start));
    }
}

// --- Storing -------------------------------------------------------------------

TEST_F(RecurrenceWizardTest, FinishStoresTheChosenKindAndLeavesTheOthers)
{
    // Each case fills in the page of one kind through input and then looks at the stored list
    // through check. The steps that all kinds share, the start, the end and the comparison of the
    // other kinds, are in the loop below the table.
    struct StoreCase
    {
        const char* name;
        const char* radio;
        std::uint8_t kind;
        std::function<void(RecurrenceWizard&)> input;
        std::function<void(const RecurrenceRuleList&)> check;
    };
    const DateTime tuesday = Make(2026, 3, 17, 8, 0);
    const StoreCase cases[] = {
        {"hourly", "eHourly", rkHourly,
         [](RecurrenceWizard& w) {
             Get<QSpinBox>(w, "eHours")->setValue(2);
             Get<QSpinBox>(w, "eMinutes")->setValue(15);
         },
         [](const RecurrenceRuleList& l) {
             const auto& r = Rule<RecurrenceRuleHourly>(l, rkHourly);
             EXPECT_EQ(r.Hours(), 2);
             EXPECT_EQ(r.Minutes(), 15);
         }},
        {"daily", "eDaily", rkDaily,
         [](RecurrenceWizard& w) { Get<QSpinBox>(w, "eDays")->setValue(3); },
         [](const RecurrenceRuleList& l) {
             EXPECT_EQ(Rule<RecurrenceRuleDaily>(l, rkDaily).Days(), 3);
         }},
        {"weekly every", "eWeekly", rkWeekly,
         [](RecurrenceWizard& w) {
             Click(w, "eWeeklyEvery");
             Get<QSpinBox>(w, "eWeeks")->setValue(2);
             // Only Wednesday is checked while the start is a Tuesday, so the start has to move.
             // One day is added as 1, because a DateTime counts in days.
             SetStates(w, "eWeekDays", "0010000");
         },
         [tuesday](const RecurrenceRuleList& l) {
             const auto& r = Rule<RecurrenceRuleWeekly>(l, rkWeekly);
             EXPECT_EQ(r.WeekMode(), RecurrenceRuleWeekly::EveryInterval);
             EXPECT_EQ(r.Interval(), 2);
             EXPECT_EQ(r.Weekdays(), 1 << 3);
             EXPECT_EQ(Iso(r.StartDate()), Iso(tuesday + 1)) << "moved on to the Wednesday";
             // These are the values that the loop put into the rule before the wizard opened. A
             // mode that does not use them must not overwrite them.
             EXPECT_EQ(r.Months(), 1 << 5) << "unused in this mode, kept";
             EXPECT_EQ(r.WeeksOfMonth(), 1 << 4);
         }},
        {"weekly even", "eWeekly", rkWeekly,
         [](RecurrenceWizard& w) {
             Click(w, "eWeeklyEven");
             // The field is disabled in this mode, but its value is set to 6 all the same. The
             // stored interval must stay at the prepared 3, so the field is ignored and not just
             // locked.
             Get<QSpinBox>(w, "eWeeks")->setValue(6);
             // No weekday checked means no restriction, and it is stored as the full set and not
             // as an empty one.
             SetStates(w, "eWeekDays", "0000000");
         },
         [tuesday](const RecurrenceRuleList& l) {
             const auto& r = Rule<RecurrenceRuleWeekly>(l, rkWeekly);
             EXPECT_EQ(r.WeekMode(), RecurrenceRuleWeekly::EvenWeeks);
             EXPECT_EQ(r.Interval(), 3) << "the interval keeps its value";
             EXPECT_EQ(r.Weekdays(), RecurrenceRuleWeekly::kAllWeekdays);
             EXPECT_EQ(Iso(r.StartDate()), Iso(tuesday));
         }},
        {"weekly odd", "eWeekly", rkWeekly, [](RecurrenceWizard& w) { Click(w, "eWeeklyOdd"); },
         [](const RecurrenceRuleList& l) {
             const auto& r = Rule<RecurrenceRuleWeekly>(l, rkWeekly);
             EXPECT_EQ(r.WeekMode(), RecurrenceRuleWeekly::OddWeeks);
             EXPECT_EQ(r.Interval(), 3);
             EXPECT_EQ(r.Months(), 1 << 5);
         }},
        {"weekly of month", "eWeekly", rkWeekly,
         [](RecurrenceWizard& w) {
             Click(w, "eWeeklyWeekOfMonth");
             SetStates(w, "eWeeksOfMonth", "10001");
             SetStates(w, "eWeekMonths", "100000000001");
             SetStates(w, "eWeekDays", "1000000");
         },
         [](const RecurrenceRuleList& l) {
             const auto& r = Rule<RecurrenceRuleWeekly>(l, rkWeekly);
             EXPECT_EQ(r.WeekMode(), RecurrenceRuleWeekly::WeeksOfMonthMode);
             EXPECT_EQ(r.WeeksOfMonth(), 1 << 1 | 1 << 5);
             EXPECT_EQ(r.Months(), 1 << 1 | 1 << 12);
             EXPECT_EQ(r.Weekdays(), 1 << 1);
             // The first Monday at or after the start in the 1st or last week
             // of January or December: 1 December 2026 is a Tuesday, so the
             // Monday of the last row.
             EXPECT_EQ(Iso(r.StartDate()), Iso(Make(2026, 12, 28, 8, 0)));
         }},
        {"monthly", "eMonthly", rkMonthly,
         [](RecurrenceWizard& w) {
             Get<QSpinBox>(w, "eDayOfMonth")->setValue(15);
             // The second and eleventh characters are February and November, stored as bits 2 and
             // 11.
             SetStates(w, "eMonthlyMonths", "010000000010");
         },
         [](const RecurrenceRuleList& l) {
             const auto& r = Rule<RecurrenceRuleMonthly>(l, rkMonthly);
             EXPECT_EQ(r.DayOfMonth(), 15);
             EXPECT_EQ(r.Months(), 1 << 2 | 1 << 11);
         }},
        {"monthly every month", "eMonthly", rkMonthly,
         [](RecurrenceWizard& w) { SetStates(w, "eMonthlyMonths", "000000000000"); },
         [](const RecurrenceRuleList& l) {
             EXPECT_EQ(Rule<RecurrenceRuleMonthly>(l, rkMonthly).Months(),
                       RecurrenceRuleWeekly::kAllMonths);
         }},
        {"annually", "eAnnually", rkAnnually,
         [](RecurrenceWizard& w) { Get<QSpinBox>(w, "eYears")->setValue(3); },
         [](const RecurrenceRuleList& l) {
             EXPECT_EQ(Rule<RecurrenceRuleAnnually>(l, rkAnnually).Years(), 3);
         }},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults are restored for each case, and then the weekly rule gets an interval,
        // months and weeks of its own. That happens for the other kinds as well, so their cases
        // show that a prepared weekly rule is left alone.
        rules.CreateDefaults(kNow);
        auto& weekly = Rule<RecurrenceRuleWeekly>(rules, rkWeekly);
        weekly.SetInterval(3);
        weekly.SetMonths(1 << 5);
        weekly.SetWeeksOfMonth(1 << 4);
        // Opening on Once makes the selected rule depend on the choice in the wizard: at the end
        // it must be the rule of the chosen kind.
        auto wizard = Open(rkOnce);
        ChooseKind(*wizard, c.radio);
        Next(*wizard);
        // The start is set after the first page has been left. Set earlier it would be lost,
        // because leaving that page loads the start of the chosen rule into the fields.
        SetStart(*wizard, tuesday);
        Next(*wizard);
        c.input(*wizard);
        GoTo(*wizard, "pEndRecurrence");
        Click(*wizard, "eEndAfter");
        Get<QSpinBox>(*wizard, "eEndAfterCount")->setValue(7);
        // The first step leads to the summary, and the second is "Finish", since both captions
        // belong to the same button.
        Next(*wizard);
        Next(*wizard);
        ASSERT_EQ(wizard->result(), QDialog::Accepted);
        EXPECT_FALSE(wizard->isVisible());

        const RecurrenceRuleList& stored = wizard->Rules();
        // The selected rule is a pointer into the wizard's own list and not a copy, so it can be
        // compared by address.
        ASSERT_EQ(wizard->SelectedRule(), stored.FindByKind(c.kind));
        const RecurrenceRule& rule = *stored.FindByKind(c.kind);
        // A weekly start may move on to the first day that fits the rule, so the weekly cases
        // check it themselves where it matters.
        if (c.kind != rkWeekly) {
            EXPECT_EQ(Iso(rule.StartDate()), Iso(tuesday));
        }
        EXPECT_EQ(rule.EndKind(), ekAfterOccurrences);
        EXPECT_EQ(rule.Occurrences(), 7);
        c.check(stored);
        // The caller's list was not touched by the wizard, so it still holds the originals. Once
        // is part of the loop too, although it has no page.
        for (std::uint8_t other = rkHourly; other <= rkOnce; ++other) {
            if (other != c.kind) {
                EXPECT_TRUE(stored.FindByKind(other)->Equals(*rules.FindByKind(other)))
                    << int(other);
            }
        }
    }
}

TEST_F(RecurrenceWizardTest, WeekOfMonthWithNothingCheckedStoresAllAndReopensAllChecked)
{
    auto wizard = Open(rkHourly);
    ChooseKind(*wizard, "eWeekly");
    GoTo(*wizard, "pWeekly");
    Click(*wizard, "eWeeklyWeekOfMonth");
    // With none of the three lists checked there is nothing to restrict the rule, which the wizard
    // stores as all weeks, all months and all weekdays.
    SetStates(*wizard, "eWeeksOfMonth", "00000");
    SetStates(*wizard, "eWeekMonths", "000000000000");
    SetStates(*wizard, "eWeekDays", "0000000");
    GoTo(*wizard, "pSummary");
    Next(*wizard);
    ASSERT_EQ(wizard->result(), QDialog::Accepted);
    const auto& weekly = Rule<RecurrenceRuleWeekly>(wizard->Rules(), rkWeekly);
    EXPECT_EQ(weekly.WeekMode(), RecurrenceRuleWeekly::WeeksOfMonthMode);
    EXPECT_EQ(weekly.WeeksOfMonth(), RecurrenceRuleWeekly::kAllWeeksOfMonth);
    EXPECT_EQ(weekly.Months(), RecurrenceRuleWeekly::kAllMonths);
    EXPECT_EQ(weekly.Weekdays(), RecurrenceRuleWeekly::kAllWeekdays);

    // The stored rules become the caller's, so the second wizard loads what the first one wrote.
    // The choice does not come back as it was entered: "00000" returns as "11111", which means the
    // same.
    rules.Assign(wizard->Rules());
    auto again = Open(rkWeekly);
    EXPECT_TRUE(Checked(*again, "eWeeklyWeekOfMonth"));
    EXPECT_EQ(States(*again, "eWeeksOfMonth"), QStringLiteral("11111"));
    EXPECT_EQ(States(*again, "eWeekMonths"), QStringLiteral("111111111111"));
    EXPECT_EQ(States(*again, "eWeekDays"), QStringLiteral("1111111"));
}

TEST_F(RecurrenceWizardTest, EndOnTheStartDayStoresThatDayAt2359)
{
    struct SameDayCase
    {
        QTime start;
        bool passes;
    };
    // The end day counts until 23:59:00. A start at 10:00 lies before that, one at 23:59 is equal
    // to it and still passes, and one at 23:59:30 is 30 seconds too late.
    const SameDayCase cases[] = {
        {QTime(10, 0), true}, {QTime(23, 59), true}, {QTime(23, 59, 30), false}};
    for (const SameDayCase& c : cases) {
        SCOPED_TRACE(c.start.toString().toStdString());
        auto wizard = Open(rkDaily);
        Next(*wizard);
        Get<QDateEdit>(*wizard, "eStartDate")->setDate(QDate(2026, 4, 20));
        Get<QTimeEdit>(*wizard, "eStartTime")->setTime(c.start);
        GoTo(*wizard, "pEndRecurrence");
        Click(*wizard, "eEndOn");
        Get<QDateEdit>(*wizard, "eEndOnDate")->setDate(QDate(2026, 4, 20));
        GoTo(*wizard, "pSummary");
        Next(*wizard);
        if (c.passes) {
            // The boxes are taken in both branches. In this one the list has to be empty, so a
            // warning that still let the wizard finish would be noticed.
            EXPECT_TRUE(answerer.Take().empty());
            ASSERT_EQ(wizard->result(), QDialog::Accepted);
            const RecurrenceRule& daily = *wizard->Rules().FindByKind(rkDaily);
            EXPECT_EQ(daily.EndKind(), ekByDate);
            EXPECT_EQ(Iso(daily.EndDate()), QStringLiteral("2026-04-20 23:59:00"));
        } else {
            const auto boxes = answerer.Take();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, kDateOrder);
            EXPECT_TRUE(wizard->isVisible());
        }
    }
}

// --- Input checks ----------------------------------------------------------------

TEST_F(RecurrenceWizardTest, CheckInputRefusesFaultyInputOnItsPage)
{
    // Each case leads to one refused "Finish". The loop chooses the kind and goes to the start
    // page, input puts in the fault, and then the message, the page shown, the field in focus and
    // the kept input are compared with the entries of the case.
    struct ErrorCase
    {
        const char* name;
        const char* radio;
        // This may be empty, which is why the loop tests it before the call. It changes the
        // caller's list before the wizard opens, for values that the fields would not accept from
        // a user.
        std::function<void(RecurrenceRuleList&)> prepare;
        std::function<void(RecurrenceWizard&)> input; // from the start page on
        QString message;
        const char* page;
        const char* field;
        // The refused input must still be in its field after the message, so that the user can
        // correct it instead of typing it again.
        std::function<void(RecurrenceWizard&)> intact;
    };
    // The helper walks to the end page first, as the button can be clicked only there. The cases
    // capture it by value, so each stored function has its own copy.
    const auto endOn = [](RecurrenceWizard& w, QDate date) {
        GoTo(w, "pEndRecurrence");
        Click(w, "eEndOn");
        Get<QDateEdit>(w, "eEndOnDate")->setDate(date);
    };
    const ErrorCase cases[] = {
        {"end on the day before the start",
         "eDaily",
         {},
         [endOn](RecurrenceWizard& w) {
             // The end day lasts until 23:59 on 19 April and the start is at midnight on the 20th,
             // so they miss each other by a minute. It is the closest case of an earlier day.
             SetStart(w, Make(2026, 4, 20, 0, 0));
             endOn(w, QDate(2026, 4, 19));
         },
         kDateOrder,
         "pEndRecurrence",
         "eEndOnDate",
         [](RecurrenceWizard& w) {
             EXPECT_EQ(Get<QDateEdit>(w, "eEndOnDate")->date(), QDate(2026, 4, 19));
         }},
        {"end on the start day, start after 23:59",
         "eWeekly",
         {},
         [endOn](RecurrenceWizard& w) {
             // The end is at 23:59:00 on the same day, so a start at 23:59:01 is one second too
             // late. The seconds of the start take part in the comparison.
             SetStart(w, Make(2026, 4, 20, 23, 59, 1));
             endOn(w, QDate(2026, 4, 20));
         },
         kDateOrder,
         "pEndRecurrence",
         "eEndOnDate",
         [](RecurrenceWizard& w) {
             EXPECT_EQ(Get<QTimeEdit>(w, "eStartTime")->time(), QTime(23, 59, 1));
         }},
        {"hourly without a step",
         "eHourly",
         {},
         [](RecurrenceWizard& w) {
             Next(w);
             Get<QSpinBox>(w, "eHours")->setValue(0);
             Get<QSpinBox>(w, "eMinutes")->setValue(0);
         },
         kNoStep,
         "pHourly",
         "eHours",
         [](RecurrenceWizard& w) { EXPECT_EQ(Get<QSpinBox>(w, "eHours")->value(), 0); }},
        {"the first test wins",
         "eHourly",
         {},
         [endOn](RecurrenceWizard& w) {
             // Two faults are present: no step, and an end on 1 March before the start on 16
             // March. Just one box may appear, and it is the one about the dates, so the order of
             // the checks is part of what is tested.
             Next(w);
             Get<QSpinBox>(w, "eHours")->setValue(0);
             Get<QSpinBox>(w, "eMinutes")->setValue(0);
             endOn(w, QDate(2026, 3, 1));
         },
         kDateOrder,
         "pEndRecurrence",
         "eEndOnDate",
         [](RecurrenceWizard&) {}},
        {"hours past the calendar",
         "eHourly",
         {},
         [](RecurrenceWizard& w) {
             Next(w);
             // This many hours is about 245,000 years, so a single step already leaves the
             // calendar.
             Get<QSpinBox>(w, "eHours")->setValue(INT_MAX);
         },
         kStepTooLarge,
         "pHourly",
         "eHours",
         [](RecurrenceWizard& w) { EXPECT_EQ(Get<QSpinBox>(w, "eHours")->value(), INT_MAX); }},
        {"days past the calendar", "eDaily",
         // 1,000,000 days reach past 9999 only from a late start.
         [](RecurrenceRuleList& l) { l.FindByKind(rkDaily)->SetStartDate(Make(9000, 1, 1)); },
         [](RecurrenceWizard& w) {
             // The start field must accept the year 9000, far outside its usual span, or the case
             // would test something else. From there 1,000,000 days, about 2,738 years, pass the
             // year 9999; from 2026 they would not.
             EXPECT_EQ(Get<QDateEdit>(w, "eStartDate")->date(), QDate(9000, 1, 1));
             Next(w);
             Get<QSpinBox>(w, "eDays")->setValue(1000000);
         },
         kStepTooLarge, "pDaily", "eDays", [](RecurrenceWizard&) {}},
        {"years past the calendar",
         "eAnnually",
         {},
         [](RecurrenceWizard& w) {
             Next(w);
             Get<QSpinBox>(w, "eYears")->setValue(1000000);
         },
         kStepTooLarge,
         "pAnnually",
         "eYears",
         [](RecurrenceWizard& w) { EXPECT_EQ(Get<QSpinBox>(w, "eYears")->value(), 1000000); }},
        {"occurrences past the calendar",
         "eDaily",
         {},
         [](RecurrenceWizard& w) {
             Next(w);
             // One step of 1000 days is fine by itself, but 100,000 of them make 100 million days.
             // The fault is therefore in the count, and the focus is expected on that field and
             // not on the days.
             Get<QSpinBox>(w, "eDays")->setValue(1000);
             GoTo(w, "pEndRecurrence");
             Click(w, "eEndAfter");
             Get<QSpinBox>(w, "eEndAfterCount")->setValue(100000);
         },
         kTooManyOccurrences,
         "pEndRecurrence",
         "eEndAfterCount",
         [](RecurrenceWizard&) {}},
        {"monthly ending before its first occurrence",
         "eMonthly",
         {},
         [endOn](RecurrenceWizard& w) {
             // The end lies after the start, so the check of the two dates passes. But the first
             // fitting day is 5 April, after the end on 31 March, so the rule would have no
             // occurrence at all.
             SetStart(w, Make(2026, 3, 20, 10, 0));
             Next(w);
             Get<QSpinBox>(w, "eDayOfMonth")->setValue(5);
             SetStates(w, "eMonthlyMonths", "000100000000"); // April
             endOn(w, QDate(2026, 3, 31));
         },
         kNeverOccurs,
         "pEndRecurrence",
         "eEndOnDate",
         [](RecurrenceWizard& w) {
             EXPECT_EQ(States(w, "eMonthlyMonths"), QStringLiteral("000100000000"));
         }},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        rules.CreateDefaults(kNow);
        if (c.prepare)
            c.prepare(rules);
        // The wizard opens on hourly for each case, and the kind is then chosen by its button as a
        // user would do it.
        auto wizard = Open(rkHourly);
        ChooseKind(*wizard, c.radio);
        Next(*wizard);
        c.input(*wizard);
        // Faulty input does not stop the walk to the summary. The checks are made on "Finish",
        // which is why the wizard has to go back to the page at fault.
        GoTo(*wizard, "pSummary");
        ASSERT_EQ(Get<QPushButton>(*wizard, "bNext")->text(), QStringLiteral("Finish"));
        Next(*wizard);

        const auto boxes = answerer.Take();
        ASSERT_EQ(boxes.size(), 1u);
        const BoxAnswerer::Box& box = boxes[0];
        EXPECT_EQ(box.text, c.message);
        EXPECT_TRUE(box.hasOk);
        // The page and the focus were noted while the box was open, so the user sees the faulty
        // field behind the message. The checks further down repeat both for the time after the box
        // has closed.
        EXPECT_EQ(box.page, QLatin1String(c.page)) << "the page is shown before the message";
        EXPECT_TRUE(IsIn(box.focus, Get<QWidget>(*wizard, c.field)));
        EXPECT_TRUE(wizard->isVisible());
        EXPECT_NE(wizard->result(), QDialog::Accepted);
        EXPECT_EQ(Page(*wizard), QLatin1String(c.page));
        EXPECT_TRUE(IsIn(wizard->focusWidget(), Get<QWidget>(*wizard, c.field)));
        // The wizard is no longer on its last page, so the caption of the button must have changed
        // back from "Finish".
        EXPECT_EQ(Get<QPushButton>(*wizard, "bNext")->text(), QStringLiteral("Next >"));
        c.intact(*wizard);
        wizard->reject();
    }
}

TEST_F(RecurrenceWizardTest, HourlyFinishesOnceMinutesAreGiven)
{
    auto wizard = Open(rkHourly);
    GoTo(*wizard, "pHourly");
    Get<QSpinBox>(*wizard, "eHours")->setValue(0);
    Get<QSpinBox>(*wizard, "eMinutes")->setValue(0);
    GoTo(*wizard, "pSummary");
    Next(*wizard);
    const auto boxes = answerer.Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kNoStep);
    ASSERT_EQ(Page(*wizard), QStringLiteral("pHourly"));

    // The correction is made on the page to which the wizard returned, without starting again.
    // Minutes alone are enough: 0 hours and 30 minutes is a valid step.
    Get<QSpinBox>(*wizard, "eMinutes")->setValue(30);
    GoTo(*wizard, "pSummary");
    Next(*wizard);
    // The list was emptied after the first attempt, so it holds only what the second one caused,
    // which must be nothing.
    EXPECT_TRUE(answerer.Take().empty());
    ASSERT_EQ(wizard->result(), QDialog::Accepted);
    const auto& hourly = Rule<RecurrenceRuleHourly>(wizard->Rules(), rkHourly);
    EXPECT_EQ(hourly.Hours(), 0);
    EXPECT_EQ(hourly.Minutes(), 30);
}

// --- Summary -------------------------------------------------------------------

TEST_F(RecurrenceWizardTest, SummaryShowsTheDescriptionAndTheNextOccurrences)
{
    struct SummaryCase
    {
        const char* name;
        std::function<void(RecurrenceWizard&)> end;
        QStringList occurrences;
    };
    // Every second day from 20 March 2026 at 08:00 gives these five. The summary shows no more
    // than that for a rule without an end.
    const QStringList everyOther = {
        QStringLiteral("2026-03-20 08:00"), QStringLiteral("2026-03-22 08:00"),
        QStringLiteral("2026-03-24 08:00"), QStringLiteral("2026-03-26 08:00"),
        QStringLiteral("2026-03-28 08:00")};
    const SummaryCase cases[] = {
        {"no end", [](RecurrenceWizard& w) { Click(w, "eEndNotEnd"); }, everyOther},
        {"after three",
         [](RecurrenceWizard& w) {
             Click(w, "eEndAfter");
             Get<QSpinBox>(w, "eEndAfterCount")->setValue(3);
         },
         everyOther.mid(0, 3)},
        {"on a date",
         [](RecurrenceWizard& w) {
             // The end day itself counts: it lasts until 23:59, so the occurrence on 24 March at
             // 08:00 is still in, which makes three: the 20th, the 22nd and the 24th.
             Click(w, "eEndOn");
             Get<QDateEdit>(w, "eEndOnDate")->setDate(QDate(2026, 3, 24));
         },
         everyOther.mid(0, 3)},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto wizard = Open(rkHourly);
        ChooseKind(*wizard, "eDaily");
        Next(*wizard);
        SetStart(*wizard, Make(2026, 3, 20, 8, 0));
        Next(*wizard);
        Get<QSpinBox>(*wizard, "eDays")->setValue(2);
        GoTo(*wizard, "pEndRecurrence");
        c.end(*wizard);
        Next(*wizard);

        // The selected rule is available on the summary page already, before "Finish", because the
        // text shown there is made from it.
        ASSERT_NE(wizard->SelectedRule(), nullptr);
        EXPECT_EQ(wizard->SelectedRule()->Kind(), rkDaily);
        const QString description = wizard->SelectedRule()->Describe();
        const QString shown = Get<QPlainTextEdit>(*wizard, "lSummary")->toPlainText();
        // The description separates its lines by a carriage return and the text field by a line
        // feed, so each is split by its own mark before the lines are compared.
        EXPECT_EQ(shown.split(QLatin1Char('\n')), description.split(QLatin1Char('\r')));
        // Only the beginning is compared with fixed text, since the lines about the end differ
        // between the cases.
        EXPECT_TRUE(shown.startsWith(
            QStringLiteral("  Daily, every 2 day.\n  Start at 2026-03-20 08:00:00")))
            << shown.toStdString();
        EXPECT_EQ(Get<QLabel>(*wizard, "lNextOccurrences")->text().split(QLatin1Char('\n')),
                  c.occurrences);
    }
}

TEST_F(RecurrenceWizardTest, SummaryBreaksTheWeeklyDescriptionIntoLines)
{
    auto wizard = Open(rkHourly);
    ChooseKind(*wizard, "eWeekly");
    Next(*wizard);
    SetStart(*wizard, Make(2026, 3, 16, 9, 0));
    GoTo(*wizard, "pWeekly");
    Click(*wizard, "eWeeklyWeekOfMonth");
    SetStates(*wizard, "eWeeksOfMonth", "10000");
    SetStates(*wizard, "eWeekMonths", "000100000000");
    SetStates(*wizard, "eWeekDays", "1000000");
    GoTo(*wizard, "pSummary");
    const QStringList lines =
        Get<QPlainTextEdit>(*wizard, "lSummary")->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines, wizard->SelectedRule()->Describe().split(QLatin1Char('\r')));
    // The number of lines is asserted fatally because the checks below reach into the list by
    // index.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("  In  April."));
    EXPECT_EQ(lines[2], QStringLiteral("  Day(s) of week are  Monday."));
    // The first Monday of April, 2027, 2028: one a year.
    EXPECT_TRUE(Get<QLabel>(*wizard, "lNextOccurrences")
                    ->text()
                    .startsWith(QStringLiteral("2026-04-06 09:00\n2027-04-05 09:00\n")));

    // Back and forth: the summary follows the new input.
    Click(*wizard, "bPrevious");
    // Two steps back lead from the summary over the end page to the weekly page, where the weekday
    // is changed from Monday to Tuesday.
    Click(*wizard, "bPrevious");
    SetStates(*wizard, "eWeekDays", "0100000");
    GoTo(*wizard, "pSummary");
    EXPECT_TRUE(Get<QPlainTextEdit>(*wizard, "lSummary")
                    ->toPlainText()
                    .contains(QStringLiteral("  Day(s) of week are  Tuesday.")));
}

// --- Enabling --------------------------------------------------------------------

TEST_F(RecurrenceWizardTest, RadioButtonsEnableTheirFields)
{
    auto wizard = Open(rkWeekly);
    GoTo(*wizard, "pWeekly");
    // The widgets are fetched once and stay valid, because switching a mode enables or disables
    // them and does not build the page anew.
    auto* weeks = Get<QSpinBox>(*wizard, "eWeeks");
    auto* weeksOfMonth = Get<CheckListCombo>(*wizard, "eWeeksOfMonth");
    auto* months = Get<CheckListCombo>(*wizard, "eWeekMonths");
    struct WeeklyCase
    {
        const char* radio;
        bool weeks;
        bool lists;
    };
    // One wizard goes through all modes in turn, so each click must also switch off what the
    // previous mode had switched on. The order makes the lists and the interval field change in
    // both directions.
    const WeeklyCase weekly[] = {{"eWeeklyWeekOfMonth", false, true},
                                 {"eWeeklyEven", false, false},
                                 {"eWeeklyEvery", true, false},
                                 {"eWeeklyOdd", false, false}};
    for (const WeeklyCase& c : weekly) {
        SCOPED_TRACE(c.radio);
        Click(*wizard, c.radio);
        EXPECT_EQ(weeks->isEnabled(), c.weeks);
        EXPECT_EQ(weeksOfMonth->isEnabled(), c.lists);
        EXPECT_EQ(months->isEnabled(), c.lists);
        EXPECT_TRUE(Get<CheckListCombo>(*wizard, "eWeekDays")->isEnabled());
    }

    GoTo(*wizard, "pEndRecurrence");
    auto* count = Get<QSpinBox>(*wizard, "eEndAfterCount");
    auto* date = Get<QDateEdit>(*wizard, "eEndOnDate");
    // The Today button writes to the end date, so it is expected to be enabled together with the
    // date field and disabled with it.
    auto* today = Get<QToolButton>(*wizard, "bEndOnDateToday");
    struct EndCase
    {
        const char* radio;
        bool count;
        bool date;
    };
    const EndCase ends[] = {
        {"eEndOn", false, true}, {"eEndAfter", true, false}, {"eEndNotEnd", false, false}};
    for (const EndCase& c : ends) {
        SCOPED_TRACE(c.radio);
        Click(*wizard, c.radio);
        EXPECT_EQ(count->isEnabled(), c.count);
        EXPECT_EQ(date->isEnabled(), c.date);
        EXPECT_EQ(today->isEnabled(), c.date);
    }

    // The Today button of the end date.
    Click(*wizard, "eEndOn");
    // The date is moved far from today first, so the click has something to change. The result is
    // compared with the fixed clock's day.
    date->setDate(QDate(2030, 1, 1));
    Click(*wizard, "bEndOnDateToday");
    EXPECT_EQ(date->date(), kToday);
}

// --- What reaches the caller ---------------------------------------------------

class EditRecurrenceRulesTest : public RecurrenceWizardTest
{
protected:
    // Runs EditRecurrenceRules, with `script` acting on the wizard once it
    // is open; the script ends it.
    bool Edit(std::uint8_t& kind, const std::function<void(RecurrenceWizard&)>& script,
              QWidget* parent = nullptr)
    {
        // EditRecurrenceRules() does not return until the wizard has closed, so the script has to
        // be started from a timer that runs inside the wizard's event loop. This flag tells
        // afterwards whether the wizard was ever found.
        bool ran = false;
        QTimer looking;
        looking.setInterval(10);
        QObject::connect(&looking, &QTimer::timeout, [&] {
            auto* wizard = qobject_cast<RecurrenceWizard*>(QApplication::activeModalWidget());
            if (!wizard || ran)
                return;
            // The flag is set and the timer stopped before the script runs. The script may turn
            // the event loop itself, and another tick would otherwise start it a second time in
            // the same wizard.
            ran = true;
            looking.stop();
            opened = wizard;
            openedParent = wizard->parentWidget();
            script(*wizard);
            // A script that forgets to close the wizard would leave the call below waiting for
            // ever. Rejecting it turns the hang into a failure.
            if (wizard->isVisible()) {
                ADD_FAILURE() << "the script left the wizard open";
                wizard->reject();
            }
        });
        looking.start();
        const bool result = EditRecurrenceRules(rules, kind, parent);
        EXPECT_TRUE(ran);
        return result;
    }

    // A QPointer becomes null when its object is deleted, so a test can see after Edit() whether
    // the wizard was freed.
    QPointer<RecurrenceWizard> opened;
    // This is kept for comparing addresses. It is read while the wizard is open, since the wizard
    // no longer exists when the test looks at it.
    QWidget* openedParent = nullptr;
};

TEST_F(EditRecurrenceRulesTest, CancellingLeavesTheCallersRulesAndKind)
{
    struct CancelCase
    {
        const char* name;
        std::function<void(RecurrenceWizard&)> cancel;
    };
    const CancelCase cases[] = {
        {"Cancel", [](RecurrenceWizard& w) { Click(w, "bCancel"); }},
        {"Escape", [](RecurrenceWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](RecurrenceWizard& w) { w.close(); }},
    };
    // One rule differs from the defaults, so a list that was reset to the defaults would not pass
    // as unchanged.
    rules.FindByKind(rkDaily)->SetStartDate(Make(2026, 5, 5, 5, 5));
    RecurrenceRuleList original;
    // The comparison needs a separate copy, because Edit() hands the fixture's own list to the
    // call under test.
    original.Assign(rules);
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind is passed by reference and set to Once for each case, while the script chooses
        // daily. If cancelling still wrote the choice back, it would show here.
        std::uint8_t kind = rkOnce;
        const bool finished = Edit(kind, [&c](RecurrenceWizard& w) {
            ChooseKind(w, "eDaily");
            Next(w);
            SetStart(w, Make(2026, 7, 7, 7, 7));
            Next(w);
            Get<QSpinBox>(w, "eDays")->setValue(12);
            // The script goes up to the last page before it cancels, so the wizard has stored the
            // input in its own list by then. Cancelling earlier would test less.
            GoTo(w, "pSummary");
            // The working copy has changed by now, the caller's list not.
            EXPECT_EQ(Rule<RecurrenceRuleDaily>(w.Rules(), rkDaily).Days(), 12);
            c.cancel(w);
        });
        EXPECT_FALSE(finished);
        EXPECT_EQ(kind, rkOnce);
        EXPECT_TRUE(rules.Equals(original));
        EXPECT_TRUE(opened.isNull()) << "the wizard is freed";
    }
}

TEST_F(EditRecurrenceRulesTest, FinishingHandsBackTheRulesAndTheKind)
{
    QWidget owner;
    std::uint8_t kind = rkOnce;
    RecurrenceRuleList original;
    original.Assign(rules);
    const bool finished = Edit(
        kind,
        [](RecurrenceWizard& w) {
            ChooseKind(w, "eMonthly");
            Next(w);
            SetStart(w, Make(2026, 6, 1, 12, 0));
            Next(w);
            Get<QSpinBox>(w, "eDayOfMonth")->setValue(31);
            GoTo(w, "pSummary");
            Next(w);
        },
        &owner);
    EXPECT_TRUE(finished);
    EXPECT_EQ(kind, rkMonthly);
    // The parent given by the caller must arrive at the wizard, so that the window is modal to the
    // right one.
    EXPECT_EQ(openedParent, &owner);
    EXPECT_TRUE(opened.isNull());
    ASSERT_EQ(rules.Count(), original.Count());
    const auto& monthly = Rule<RecurrenceRuleMonthly>(rules, rkMonthly);
    EXPECT_EQ(monthly.DayOfMonth(), 31);
    // The start stays on 1 June at 12:00 although the rule falls on day 31. Unlike a weekly rule,
    // this one is not moved to its first fitting day when it is stored.
    EXPECT_EQ(Iso(monthly.StartDate()), Iso(Make(2026, 6, 1, 12, 0)));
    // Finishing hands back the whole list, so the other five kinds are compared one by one with
    // the copy made at the beginning.
    for (std::uint8_t other : {rkHourly, rkDaily, rkWeekly, rkAnnually, rkOnce})
        EXPECT_TRUE(rules.FindByKind(other)->Equals(*original.FindByKind(other))) << int(other);
}

// --- Pictures --------------------------------------------------------------------

TEST_F(RecurrenceWizardTest, ScreenshotsOfThePages)
{
    const QByteArray folder = qgetenv("QUILLMATE_SCREENSHOT_DIR");
    // Without the variable the test is reported as skipped and not as passed, so a run without
    // pictures can be told from one that saved them.
    if (folder.isEmpty())
        GTEST_SKIP() << "QUILLMATE_SCREENSHOT_DIR is not set";
    QDir dir(QString::fromLocal8Bit(folder));
    // The path "." stands for the folder itself, so this creates it together with any missing
    // parents and succeeds if it is already there.
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));

    auto wizard = Open(rkWeekly);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    // The names follow the label of the step, as in recurrence-wizard-weekly.png, so a second run
    // overwrites the earlier pictures. A picture that could not be written fails the test with its
    // path.
    const auto save = [&](const char* page) {
        const QString path =
            dir.filePath(QStringLiteral("recurrence-wizard-%1.png").arg(QLatin1String(page)));
        EXPECT_TRUE(wizard->grab().save(path)) << path.toStdString();
    };
    save("first");
    GoTo(*wizard, "pWeekly");
    // Monday, Wednesday and Friday are checked so that the picture shows a filled list; the
    // summary saved after it is made from the same choice.
    SetStates(*wizard, "eWeekDays", "1010100");
    save("weekly");
    GoTo(*wizard, "pSummary");
    save("summary");
}

} // namespace

} // namespace quill
