/*
 * Builds and drives the window that lists fired reminders, with the controller serving both as the
 * list's model and as the receiver of the task actions. The list's current row is the shared
 * state: SelectTask redraws the details from it, and the action buttons look up its task through
 * FocusedId at the moment of the click. Row changes and model signals both lead to SelectTask. The
 * controller reaches the window through the ReminderView calls, from SetView near the end of the
 * constructor until the destructor takes the window out again. Snoozing gathers the editors into a
 * SnoozeChoice, which goes to the controller unless its moment has passed.
 */
#include "reminder_window.h"

#include "base/clock.h"
#include "base/date_time.h"
#include "base/text_format.h"
#include "model/task.h"
#include "widgets/accessible_text.h"
#include "widgets/today_calendar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace quill {

namespace {

using namespace DateUtil;

// The button is owned by its parent. Its name is also a key in the DescribeControls table at the
// end of the constructor, so the two must be changed together.
QPushButton* Button(const QString& text, const char* name, const QString& hint, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        button->setToolTip(hint);
    // An auto-default button is pressed by Return while it holds the focus, and Delete is among
    // the buttons made here.
    button->setAutoDefault(false);
    return button;
}

} // namespace

ReminderWindow::~ReminderWindow()
{
    // The controller keeps a pointer to its view, which must be cleared before the window is gone.
    mController.SetView(nullptr);
}

// The window keeps a reference to the controller, which therefore has to outlive it. Qt::Window
// makes this a top-level window even when a parent is given.
ReminderWindow::ReminderWindow(ReminderController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), mController(controller)
{
    setObjectName(QStringLiteral("ReminderWindow"));
    setWindowTitle(QStringLiteral("Reminders"));
    // Shown over the user's work without taking the keyboard from it.
    setAttribute(Qt::WA_ShowWithoutActivating);

    mList = new QListView(this);
    mList->setObjectName(QStringLiteral("reminderList"));
    // setModel also gives the list its selection model, so the currentChanged connection further
    // down has to come after it.
    mList->setModel(&mController);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view may measure one row and use the result for the others, which holds as long as the
    // rows are equally high.
    mList->setUniformItemSizes(true);
    mList->setSpacing(2);

    mPrevious = new QToolButton(this);
    mPrevious->setObjectName(QStringLiteral("previous"));
    mPrevious->setArrowType(Qt::UpArrow);
    mPrevious->setToolTip(QStringLiteral("Previous reminder"));
    mNext = new QToolButton(this);
    mNext->setObjectName(QStringLiteral("next"));
    mNext->setArrowType(Qt::DownArrow);
    mNext->setToolTip(QStringLiteral("Next reminder"));
    mPosition = new QLabel(this);
    mPosition->setObjectName(QStringLiteral("position"));

    mDueDate = new QLineEdit(this);
    mDueDate->setObjectName(QStringLiteral("dueDate"));
    mDueDate->setReadOnly(true);
    mNote = new QTextBrowser(this);
    mNote->setObjectName(QStringLiteral("note"));
    mNote->setOpenExternalLinks(false);

    auto* snoozeBox = new QGroupBox(QStringLiteral("Remind once again:"), this);
    // Both radio buttons have snoozeBox as parent, which makes them exclude each other. That is
    // why watching mAt alone is enough to notice a change either way.
    mAt = new QRadioButton(QStringLiteral("At"), snoozeBox);
    mAt->setObjectName(QStringLiteral("snoozeAt"));
    mIn = new QRadioButton(QStringLiteral("In"), snoozeBox);
    mIn->setObjectName(QStringLiteral("snoozeIn"));
    mAtDate = new QDateEdit(snoozeBox);
    mAtDate->setObjectName(QStringLiteral("atDate"));
    TodayCalendar::Use(mAtDate);
    mAtTime = new QTimeEdit(snoozeBox);
    mAtTime->setObjectName(QStringLiteral("atTime"));
    mAtTime->setDisplayFormat(QStringLiteral("HH:mm"));
    mNumber = new QSpinBox(snoozeBox);
    mNumber->setObjectName(QStringLiteral("number"));
    // Starting at 1 keeps a zero or negative delay out of the choice this window hands on.
    mNumber->setRange(1, 9999);
    mUnit = new QComboBox(snoozeBox);
    mUnit->setObjectName(QStringLiteral("unit"));
    // The order matters: Choice passes the index on as the unit, and ResetSnooze uses
    // SnoozeChoice::Minutes as an index. A new or moved entry must agree with the values there.
    mUnit->addItems({QStringLiteral("Minutes"), QStringLiteral("Hours"), QStringLiteral("Days"),
                     QStringLiteral("Weeks")});
    mSnooze = Button(QStringLiteral("Snooze"), "snooze", QString(), snoozeBox);

    auto* snoozeGrid = new QGridLayout(snoozeBox);
    snoozeGrid->addWidget(mAt, 0, 0);
    snoozeGrid->addWidget(mAtDate, 0, 1);
    snoozeGrid->addWidget(mAtTime, 0, 2);
    snoozeGrid->addWidget(mIn, 1, 0);
    snoozeGrid->addWidget(mNumber, 1, 1);
    snoozeGrid->addWidget(mUnit, 1, 2);
    // Spans both rows, since the one button serves "At" and "In" alike.
    snoozeGrid->addWidget(mSnooze, 0, 3, 2, 1, Qt::AlignVCenter);
    snoozeGrid->setColumnStretch(1, 1);
    snoozeGrid->setColumnStretch(2, 1);

    mCheck = Button(QStringLiteral("Check"), "check", QStringLiteral("Check Task"), this);
    mDelete = Button(QStringLiteral("Delete"), "delete", QStringLiteral("Delete Task"), this);
    mEdit = Button(QStringLiteral("Edit"), "edit", QStringLiteral("Task Edit"), this);
    mClose = Button(QStringLiteral("Close"), "close", QString(), this);

    auto* navigation = new QHBoxLayout;
    navigation->addWidget(mPrevious);
    navigation->addWidget(mNext);
    navigation->addWidget(mPosition, 1);

    auto* details = new QFormLayout;
    details->addRow(QStringLiteral("Due date:"), mDueDate);
    details->addRow(QStringLiteral("Note:"), mNote);

    auto* actions = new QHBoxLayout;
    actions->addWidget(mCheck);
    actions->addWidget(mDelete);
    actions->addWidget(mEdit);
    actions->addStretch(1);
    actions->addWidget(mClose);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(mList, 1);
    left->addLayout(navigation);
    auto* right = new QVBoxLayout;
    right->addLayout(details, 1);
    right->addWidget(snoozeBox);
    top->addLayout(left, 2);
    top->addLayout(right, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(actions);
    resize(640, 380);

    connect(mList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ReminderWindow::SelectTask);
    // The model can change what is shown without a currentChanged: a row inserted above the first
    // of two turns "1 of 2" into "2 of 3", and a reset clears the current row silently. These
    // connections are made after setModel, so the view has dealt with a reset before SelectTask
    // reads the current row.
    connect(&mController, &QAbstractItemModel::rowsRemoved, this, &ReminderWindow::SelectTask);
    connect(&mController, &QAbstractItemModel::rowsInserted, this, &ReminderWindow::SelectTask);
    connect(&mController, &QAbstractItemModel::modelReset, this, &ReminderWindow::SelectTask);
    connect(&mController, &QAbstractItemModel::dataChanged, this, &ReminderWindow::SelectTask);
    // FocusRow ignores rows beyond either end, so the step itself needs no check.
    connect(mPrevious, &QToolButton::clicked, this,
            [this] { FocusRow(mList->currentIndex().row() - 1); });
    connect(mNext, &QToolButton::clicked, this,
            [this] { FocusRow(mList->currentIndex().row() + 1); });
    connect(mAt, &QRadioButton::toggled, this, &ReminderWindow::UpdateSnoozeEditors);
    connect(mSnooze, &QPushButton::clicked, this, &ReminderWindow::Snooze);
    connect(mCheck, &QPushButton::clicked, this, [this] { mController.CheckTask(FocusedId()); });
    connect(mDelete, &QPushButton::clicked, this, [this] { mController.DeleteTask(FocusedId()); });
    connect(mEdit, &QPushButton::clicked, this, [this] { mController.EditTask(FocusedId()); });
    connect(mClose, &QPushButton::clicked, this, &QWidget::close);

    // From here on the controller can call back, so the widgets must exist by now. The two calls
    // that follow give the editors and details their first state without waiting for a signal.
    mController.SetView(this);
    ResetSnooze();
    SelectTask();
    DescribeControls(
        this, {
                  {"reminderList", "Reminders", "The tasks whose reminders came"},
                  {"previous", "Previous reminder", "Goes to the reminder above"},
                  {"next", "Next reminder", "Goes to the reminder below"},
                  {"position", "Position", "Which of the reminders is shown"},
                  {"dueDate", "Due date", "When the chosen task is due"},
                  {"note", "Note", "The note of the chosen task"},
                  {"snoozeIn", nullptr, "The reminder comes again after the time beside"},
                  {"number", "How long", "How many units until the reminder comes again"},
                  {"unit", "Unit", "Minutes, hours, days or weeks"},
                  {"snoozeAt", nullptr, "The reminder comes again at the date and time beside"},
                  {"atDate", "Date", "The day the reminder comes again"},
                  {"atTime", "Time", "The time the reminder comes again"},
                  {"snooze", nullptr, "Puts the reminder off as chosen above"},
                  {"check", nullptr, "Marks the task done"},
                  {"delete", nullptr, "Deletes the task after asking"},
                  {"edit", nullptr, "Opens the task in the task dialog"},
                  {"close", nullptr, "Closes the window; the reminders stay listed"},
              });
}

void ReminderWindow::ShowReminders()
{
    // "At" proposes a moment still to come whenever the window appears.
    if (!isVisible() || isMinimized())
        ResetSnooze();
    // A minimized window still counts as visible to Qt, so it has to be asked about separately,
    // and showNormal is what brings it back.
    if (isMinimized())
        showNormal();
    else
        show();
}

void ReminderWindow::BringToFront()
{
    // A hidden window stays hidden; showing it is the work of ShowReminders.
    if (!isVisible())
        return;
    raise();
    // The keyboard moves only when the user is already in this program;
    // otherwise the task-bar entry asks for attention.
    if (QApplication::activeWindow())
        activateWindow();
    // An alert has no effect on the active window, so it can follow whether or not the window was
    // activated.
    QApplication::alert(this);
}

void ReminderWindow::ResetSnooze()
{
    // DateTime counts in days and a day has 1440 minutes, so this adds five minutes: 14:00 becomes
    // 14:05.
    const DateTime soon = Clock::Now() + 5.0 / 1440;
    // Checking mAt unchecks mIn. If mAt was checked already, no toggled signal comes, which is why
    // UpdateSnoozeEditors is also called outright at the end.
    mAt->setChecked(true);
    mAtDate->setDate(ToQDate(Clock::Now()));
    mAtTime->setTime(MinuteOfDay(soon));
    mNumber->setValue(1);
    mUnit->setCurrentIndex(SnoozeChoice::Minutes);
    UpdateSnoozeEditors();
}

// A row out of range leaves the focus where it is. Otherwise the new current index emits
// currentChanged, and through it SelectTask updates the details.
void ReminderWindow::FocusRow(int row)
{
    if (row < 0 || row >= mController.Count())
        return;
    mList->setCurrentIndex(mController.index(row));
}

QString ReminderWindow::FocusedId() const
{
    // Asked from the list on each call rather than remembered, so the answer stays right when rows
    // move.
    const QModelIndex current = mList->currentIndex();
    return current.isValid() ? current.data(ReminderController::IdRole).toString() : QString();
}

// Both ways of snoozing are filled in whichever button is checked; the "at" member tells the
// receiver which one counts.
SnoozeChoice ReminderWindow::Choice() const
{
    SnoozeChoice choice;
    choice.at = mAt->isChecked();
    choice.moment = AtMinute(mAtDate->date(), mAtTime->time());
    choice.number = mNumber->value();
    choice.unit = mUnit->currentIndex();
    return choice;
}

void ReminderWindow::UpdateSnoozeEditors()
{
    const bool at = mAt->isChecked();
    mAtDate->setEnabled(at);
    mAtTime->setEnabled(at);
    mNumber->setEnabled(!at);
    mUnit->setEnabled(!at);
}

void ReminderWindow::Snooze()
{
    const SnoozeChoice choice = Choice();
    // A refusal leaves the editors as they were, so the user can correct the time instead of
    // entering everything again. The controller is not called.
    if (ReminderController::IsPast(choice)) {
        QMessageBox::information(
            this, windowTitle(),
            QStringLiteral("The moment chosen, %1, has already passed, so the reminder "
                           "would not come again. Choose a later time.")
                .arg(TextFormat::DueMoment(choice.moment)));
        mAtTime->setFocus();
        return;
    }
    mController.SnoozeTask(FocusedId(), choice);
}

// Reads everything afresh, so it can be run after whatever change. Without a current row the row
// is -1 and there is no task, which blanks the three fields.
void ReminderWindow::SelectTask()
{
    const int row = mList->currentIndex().row();
    const int count = mController.Count();
    Task* task = row >= 0 ? mController.Item(row) : nullptr;
    if (task) {
        mDueDate->setText(task->GetDueDateStr());
        // Until rich text can be read, the plain note: never raw markup.
        mNote->setPlainText(task->NotePlainText().join(QLatin1Char('\n')));
        mPosition->setText(QStringLiteral("%1 of %2").arg(row + 1).arg(count));
    } else {
        mDueDate->clear();
        mNote->clear();
        mPosition->clear();
    }
    // With three reminders and row 0 the label reads "1 of 3", previous is off and next is on. At
    // row 2 the test 3 < 3 fails, so next goes off.
    mPrevious->setEnabled(task && row > 0);
    mNext->setEnabled(task && row + 1 < count);
    mCheck->setEnabled(task);
    mDelete->setEnabled(task);
    mEdit->setEnabled(task);
    mEdit->setVisible(mController.CanEdit());
}

// Reached by the Close button and the window frame, but not by HideReminders, which calls hide().
// Qt hides the window after this handler returns, so IsShown() is still true while WindowClosed
// runs.
void ReminderWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    mController.WindowClosed();
}

} // namespace quill
