/*
 * Edits a list of recurrence rules, looked up by kind, on the pages of a QStackedWidget. SetRules
 * fills mRules before the dialog shows, showEvent loads the fields, and Next and Previous move
 * only over pages marked in mPageVisible, which follows the kind chosen on the first page.
 * Arriving at the summary writes the fields into the rule of that kind, mSelected, and describes
 * it; Finish checks, stores once more and accepts. EditRecurrenceRules wraps this and gives the
 * rules back only on acceptance. CheckListCombo, a combo box with a check box in each row, serves
 * for sets of weeks, months and weekdays.
 */
#include "recurrence_wizard.h"

#include "base/clock.h"
#include "base/text_format.h"
#include "model/recurrence_rule_kinds.h"
#include "widgets/accessible_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace quill {

namespace {

using namespace DateUtil;

// In days, so the start date field reaches about ten years to each side of mToday; SetStartDate
// widens that for a stored start further away.
constexpr int kStartDateSpan = 3650;
constexpr int kPictureSize = 48;
// DateField gives its fields this range, and SetStartDate clamps a stored start to it before
// widening the field.
const QDate kFirstEditableDate(100, 1, 1);
const QDate kLastEditableDate(9999, 12, 31);

// Indexed by page number, so the order must stay that of the page constants.
const char* const kPageNames[RecurrenceWizard::PageCount] = {
    "pTimeInterval", "pStartDate", "pHourly",        "pDaily",  "pWeekly",
    "pMonthly",      "pAnnually",  "pEndRecurrence", "pSummary"};

QString DateOrderMessage()
{
    return QStringLiteral("You have to select 'Start Date' less than 'End On Date'.");
}

QStringList MonthNames()
{
    QStringList names;
    for (int month = 1; month <= 12; ++month)
        names.append(RecurrenceNames::Month(month));
    return names;
}

// The name functions count from 1, so row i of a list made here is member i + 1, the same shift
// that StatesOf and SetOf make for bits.
QStringList Names(QString (*name)(int), int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(name(i));
    return names;
}

// Character i stands for bit i + 1; an empty set reads as all members.
QString StatesOf(unsigned set, int count)
{
    // Bit 0 stands for no member. For a count of 5 this is (32 - 1) << 1 = 62, bits 1 to 5; a set
    // of 10 (bits 1 and 3) then reads "10100".
    const unsigned members = ((1U << count) - 1) << 1;
    if ((set & members) == 0)
        set = members;
    QString states;
    for (int i = 0; i < count; ++i)
        states.append(set & (1U << (i + 1)) ? QLatin1Char('1') : QLatin1Char('0'));
    return states;
}

// Nothing checked means every member.
unsigned SetOf(const CheckListCombo& list)
{
    // No tick and all ticks give the same mask, for seven weekdays (128 - 1) << 1 = 254, so an
    // untouched list and a full selection are stored alike.
    unsigned set = 0;
    const int count = list.count();
    for (int i = 0; i < count; ++i)
        if (list.IsChecked(i))
            set |= 1U << (i + 1);
    return set != 0 ? set : ((1U << count) - 1) << 1;
}

QTime TimeOfDay(DateTime value)
{
    // Rounding gives whole milliseconds: 0.75 becomes 64,800,000, or 18:00. A fraction just below
    // 1 can round up to a full day, which QTime does not accept, hence the cap at 23:59:59.999.
    const auto ms = static_cast<int>(std::llround(TimePart(value) * kMSecsPerDay));
    return QTime::fromMSecsSinceStartOfDay(std::min(ms, static_cast<int>(kMSecsPerDay) - 1));
}

// Without a time zone in between: a local moment that a clock change skips
// must not move.
DateTime Join(QDate date, QTime time)
{
    // The date is a whole day number and the time a fraction of a day: 6:00 is 21,600,000 /
    // 86,400,000 = 0.25.
    return Combine(static_cast<int>(FromQDate(date)),
                   time.msecsSinceStartOfDay() / static_cast<double>(kMSecsPerDay));
}

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* Text(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

QSpinBox* Spin(const char* name, int lowest, int highest, int value, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // The range comes before the value, which the default range of 0 to 99 could otherwise clip,
    // and before the width, since the size hint depends on the numbers allowed.
    spin->setRange(lowest, highest);
    spin->setValue(value);
    spin->setAccelerated(true);
    spin->setAlignment(Qt::AlignRight);
    // Wide enough for the largest value, so that fields of a page line up.
    spin->setMinimumWidth(spin->sizeHint().width());
    return spin;
}

QRadioButton* Radio(const QString& text, const char* name, QButtonGroup* group, int id,
                    QWidget* parent)
{
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QString::fromLatin1(name));
    // The id carries meaning: callers pass a rule kind, week mode or end kind and later read it
    // back with checkedId().
    group->addButton(radio, id);
    return radio;
}

QDateEdit* DateField(const char* name, QWidget* parent)
{
    auto* field = new QDateEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setCalendarPopup(true);
    field->setDisplayFormat(TextFormat::Settings().shortDateFormat);
    field->setDateRange(kFirstEditableDate, kLastEditableDate);
    return field;
}

QToolButton* TodayButton(const char* name, QDateEdit* field, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("Today"));
    button->setToolTip(QStringLiteral("Today's date"));
    // Reads the clock at the click and not mToday, so a dialog left open past midnight gives the
    // new day. The field is the connection's context, so the lambda is dropped together with it.
    QObject::connect(button, &QToolButton::clicked, field,
                     [field] { field->setDate(ToQDate(Clock::Now())); });
    return button;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Buttons in a dialog are auto-default, so a focused Previous or Cancel would take Enter away
    // from Next, the default button.
    button->setAutoDefault(false);
    return button;
}

// A calendar leaf in the palette's colours, for desktops without an icon theme.
QPixmap DrawnCalendar(const QPalette& palette, qreal ratio)
{
    // The size is in device pixels, the drawing in logical ones: at a ratio of 2 the pixmap is 96
    // by 96 while the coordinates below still run to 48.
    QPixmap pixmap(QSize(kPictureSize, kPictureSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At a ratio of 1 the half coordinates put the one-pixel outline on the middle of a pixel, so
    // antialiasing does not spread it over two.
    const QRectF leaf(4.5, 7.5, kPictureSize - 9, kPictureSize - 12);
    painter.setPen(QPen(palette.color(QPalette::Dark), 1));
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawRoundedRect(leaf, 4, 4);
    // The rounded rectangle gives the top corners and the plain one squares off the lower half.
    // The two overlap, and under the path's default odd-even fill that overlap would stay empty
    // without simplified().
    QPainterPath band;
    band.addRoundedRect(QRectF(leaf.left(), leaf.top(), leaf.width(), 10), 4, 4);
    band.addRect(QRectF(leaf.left(), leaf.top() + 5, leaf.width(), 5));
    painter.fillPath(band.simplified(), palette.color(QPalette::Highlight));
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column) {
            const bool today = row == 2 && column == 3;
            painter.setBrush(today ? palette.color(QPalette::Highlight)
                                   : palette.color(QPalette::Mid));
            painter.drawRect(
                QRectF(leaf.left() + 5 + column * 7.4, leaf.top() + 14 + row * 5.8, 4.5, 3.5));
        }
    painter.setBrush(palette.color(QPalette::Dark));
    for (qreal x : {leaf.left() + 9, leaf.right() - 11})
        painter.drawRoundedRect(QRectF(x, 3.5, 2.5, 7), 1, 1);
    return pixmap;
}

QPixmap Picture(const QWidget* widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    for (const char* name : {"view-calendar", "x-office-calendar"}) {
        // A theme without the name gives a null icon, so the next name and at last the drawn leaf
        // take its place.
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon.pixmap(QSize(kPictureSize, kPictureSize), ratio);
    }
    return DrawnCalendar(widget->palette(), ratio);
}

} // namespace

// --- CheckListCombo --------------------------------------------------------

CheckListCombo::CheckListCombo(const QStringList& items, const QString& emptyText, int rows,
                               QWidget* parent)
    : QComboBox(parent), mItems(new QStandardItemModel(this)), mEmptyText(emptyText)
{
    for (const QString& text : items) {
        auto* item = new QStandardItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        mItems->appendRow(item);
    }
    setModel(mItems);
    // The menu-like delegate of some styles would draw the current row as
    // the checked one.
    setItemDelegate(new QStyledItemDelegate(this));
    if (rows > 0)
        setMaxVisibleItems(rows);
    // Clicks toggle items and keep the list open, so several can be chosen.
    view()->viewport()->installEventFilter(this);
    // Key presses reach the view and mouse events its viewport, so both need the filter. Qt asks
    // the filter installed last first, so this one runs ahead of the popup's own, which would pick
    // the row and close.
    view()->installEventFilter(this);
    connect(mItems, &QStandardItemModel::itemChanged, this, &CheckListCombo::ItemsChanged);
    setToolTip(DisplayText());
}

QString CheckListCombo::States() const
{
    QString states;
    for (int i = 0; i < mItems->rowCount(); ++i)
        states.append(IsChecked(i) ? QLatin1Char('1') : QLatin1Char('0'));
    return states;
}

// One character per row: "101" ticks rows 0 and 2 and unticks the others, including rows past the
// end of the text. The model's signals are held back so that StatesChanged comes once for the
// whole set rather than once for each changed row.
void CheckListCombo::SetStates(const QString& states)
{
    {
        const QSignalBlocker blocker(mItems);
        for (int i = 0; i < mItems->rowCount(); ++i) {
            const bool checked = i < states.size() && states.at(i) == QLatin1Char('1');
            mItems->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    // The blocked model told nobody of the changes, so the tooltip, the repaint and the signal are
    // made up for here.
    ItemsChanged();
}

bool CheckListCombo::IsChecked(int index) const
{
    const QStandardItem* item = mItems->item(index);
    return item && item->checkState() == Qt::Checked;
}

void CheckListCombo::SetChecked(int index, bool checked)
{
    if (QStandardItem* item = mItems->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QString CheckListCombo::DisplayText() const
{
    QStringList checked;
    for (int i = 0; i < mItems->rowCount(); ++i)
        if (IsChecked(i))
            checked.append(mItems->item(i)->text());
    // A full list is spelled out item by item; only a list without ticks shows the empty text.
    return checked.isEmpty() ? mEmptyText : checked.join(QLatin1Char(','));
}

void CheckListCombo::Toggle(int index)
{
    SetChecked(index, !IsChecked(index));
}

// The closed box paints DisplayText and not the current item, so Qt has no reason of its own to
// repaint it when a tick changes.
void CheckListCombo::ItemsChanged()
{
    setToolTip(DisplayText());
    update();
    view()->viewport()->update();
    Q_EMIT StatesChanged();
}

void CheckListCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect textRect =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The base painting would show the current row. Its text is replaced by the ticked items, cut
    // with an ellipsis to the width of the edit field; the tooltip keeps them in full.
    option.currentText = fontMetrics().elidedText(DisplayText(), Qt::ElideRight, textRect.width());
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool CheckListCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = view()->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && index.isValid())
                Toggle(index.row());
            // Swallowed for every mouse button and also off the rows, because the base handling
            // would take a release as the choice and close the list.
            return true;
        }
    } else if (watched == view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // These keys toggle the current row and go no further; others, such as Enter, Escape and
        // the arrows, keep the combo box's own behaviour.
        if (key == Qt::Key_Space || key == Qt::Key_Select) {
            if (view()->currentIndex().isValid())
                Toggle(view()->currentIndex().row());
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// --- RecurrenceWizard ------------------------------------------------------

RecurrenceWizard::RecurrenceWizard(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mToday(ToQDate(Clock::Now()))
{
    setObjectName(QStringLiteral("RecurrenceWizard"));
    setWindowTitle(QStringLiteral("Rule of Recurrence Wizard"));
    mPageVisible.fill(true);

    mMaster = new QStackedWidget(this);
    mMaster->setObjectName(QStringLiteral("eMaster"));
    // AddPage appends, so these calls must follow the order of the page constants, which serve as
    // indexes into mMaster.
    AddPage(kPageNames[TimeIntervalPage], QStringLiteral("Enter time interval by:"),
            CreateTimeIntervalPage());
    AddPage(kPageNames[StartDatePage], QStringLiteral("Start Date"), CreateStartDatePage());
    AddPage(kPageNames[HourlyPage], QStringLiteral("Hourly"), CreateHourlyPage());
    AddPage(kPageNames[DailyPage], QStringLiteral("Daily"), CreateDailyPage());
    AddPage(kPageNames[WeeklyPage], QStringLiteral("Week(s)"), CreateWeeklyPage());
    AddPage(kPageNames[MonthlyPage], QStringLiteral("Monthly"), CreateMonthlyPage());
    AddPage(kPageNames[AnnuallyPage], QStringLiteral("Annually"), CreateAnnuallyPage());
    AddPage(kPageNames[EndPage], QStringLiteral("End of recurrence"), CreateEndPage());
    AddPage(kPageNames[SummaryPage], QStringLiteral("Summary"), CreateSummaryPage());
    mMaster->setCurrentIndex(TimeIntervalPage);

    mPrevious = Button(QStringLiteral("< Previous"), "bPrevious", this);
    mNext = Button(QStringLiteral("Next >"), "bNext", this);
    mNext->setDefault(true);
    mCancel = Button(QStringLiteral("Cancel"), "bCancel", this);
    // Both captions in turn, without the row moving.
    mNext->setMinimumWidth(std::max(mNext->sizeHint().width(), mPrevious->sizeHint().width()));

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mPrevious);
    buttons->addWidget(mNext);
    buttons->addSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2);
    buttons->addWidget(mCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mMaster, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);
    // A stacked widget asks for the room of its largest page, so one fixed size suits them all. It
    // is taken only when the pages and the buttons are in the layout.
    setFixedSize(minimumSizeHint().expandedTo(QSize(483, 318)));

    // Connected only now: adding the first page makes it current, and PageChanged needs mPrevious
    // and mNext to exist.
    connect(mMaster, &QStackedWidget::currentChanged, this, &RecurrenceWizard::PageChanged);
    connect(mNext, &QPushButton::clicked, this, &RecurrenceWizard::Next);
    connect(mPrevious, &QPushButton::clicked, this, &RecurrenceWizard::Previous);
    connect(mCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(mWeekModes, &QButtonGroup::idToggled, this, &RecurrenceWizard::UpdateEnabling);
    connect(mEndKinds, &QButtonGroup::idToggled, this, &RecurrenceWizard::UpdateEnabling);
    // The radio buttons were checked before their groups were connected, so the first state has to
    // be set by hand.
    UpdateEnabling();
    // The first column holds object names given where the controls are built; a rename there has
    // to be made here too.
    DescribeControls(
        this,
        {
            {"eHourly", nullptr, "The task repeats every so many hours and minutes"},
            {"eDaily", nullptr, "The task repeats every so many days"},
            {"eWeekly", nullptr, "The task repeats on days of the week"},
            {"eMonthly", nullptr, "The task repeats on a day of the month"},
            {"eAnnually", nullptr, "The task repeats every so many years"},
            {"eStartDate", nullptr, "The day of the first occurrence"},
            {"eStartTime", nullptr, "The time of day of each occurrence"},
            {"eMinutes", nullptr, "Minutes added to the hours between occurrences"},
            {"eDays", nullptr, "How many days lie between occurrences"},
            {"eWeeklyEvery", nullptr, "Every so many weeks, on the days ticked"},
            {"eWeeklyEven", nullptr, "In the even weeks of the year, on the days ticked"},
            {"eWeeklyOdd", nullptr, "In the odd weeks of the year, on the days ticked"},
            {"eWeeklyWeekOfMonth", nullptr, "In the weeks of the month ticked"},
            {"eWeeks", nullptr, "How many weeks lie between occurrences"},
            {"eDayOfMonth", nullptr, "The day of the month; a shorter month takes its last day"},
            {"eYears", nullptr, "How many years lie between occurrences"},
            {"eEndNotEnd", nullptr, "The task repeats for ever"},
            {"eEndAfter", nullptr, "The task stops after so many occurrences"},
            {"eEndAfterCount", "Occurrences", "How many times the task comes"},
            {"eEndOn", nullptr, "The task stops on a day"},
            {"eEndOnDate", "End date", "The day of the last occurrence"},
            {"lSummary", nullptr, "The rule in words"},
            {"bNext", nullptr, "Goes on to the next page; on the last page, takes the rule"},
        });
    DescribeCommonControls(this);
}

void RecurrenceWizard::AddPage(const char* name, const QString& heading, QWidget* body)
{
    auto* page = new QWidget(mMaster);
    page->setObjectName(QString::fromLatin1(name));

    auto* picture = new QLabel(page);
    picture->setPixmap(Picture(this));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    picture->setFixedWidth(kPictureSize + 16);

    auto* title = Heading(heading, page);
    title->setObjectName(QStringLiteral("heading"));
    // The Create...Page methods return a body without a parent; from here on the page owns it.
    body->setParent(page);

    auto* content = new QVBoxLayout;
    content->addWidget(title);
    content->addWidget(body, 1);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    layout->addLayout(content, 1);
    mMaster->addWidget(page);
}

QWidget* RecurrenceWizard::CreateTimeIntervalPage()
{
    auto* body = new QWidget;
    mKinds = new QButtonGroup(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 0, 0, 0);
    // The button ids are the rule kinds, so ChosenKind reads the kind straight from checkedId()
    // and LoadRules finds the button of a stored kind.
    layout->addWidget(Radio(QStringLiteral("Hourly"), "eHourly", mKinds, rkHourly, body));
    layout->addWidget(Radio(QStringLiteral("Daily"), "eDaily", mKinds, rkDaily, body));
    layout->addWidget(Radio(QStringLiteral("Weekly"), "eWeekly", mKinds, rkWeekly, body));
    layout->addWidget(Radio(QStringLiteral("Monthly"), "eMonthly", mKinds, rkMonthly, body));
    layout->addWidget(Radio(QStringLiteral("Annually"), "eAnnually", mKinds, rkAnnually, body));
    layout->addStretch(1);
    mKinds->button(rkHourly)->setChecked(true);
    return body;
}

QWidget* RecurrenceWizard::CreateStartDatePage()
{
    auto* body = new QWidget;
    mStartDate = DateField("eStartDate", body);
    mStartDate->setAccessibleName(QStringLiteral("Start date"));
    mStartDate->setDateRange(mToday.addDays(-kStartDateSpan), mToday.addDays(kStartDateSpan));
    mStartDate->setDate(mToday);
    mStartTime = new QTimeEdit(body);
    mStartTime->setObjectName(QStringLiteral("eStartTime"));
    mStartTime->setAccessibleName(QStringLiteral("Start time"));
    mStartTime->setDisplayFormat(TextFormat::Settings().longTimeFormat);
    mStartTime->setTime(MinuteOfDay(Clock::Now()));

    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(12, 0, 0, 0);
    grid->addWidget(Text(QStringLiteral("Date:"), body), 0, 0);
    grid->addWidget(mStartDate, 0, 1);
    grid->addWidget(TodayButton("bStartDateToday", mStartDate, body), 0, 2);
    grid->addWidget(Text(QStringLiteral("Time:"), body), 1, 0);
    grid->addWidget(mStartTime, 1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);
    return body;
}

QWidget* RecurrenceWizard::CreateHourlyPage()
{
    auto* body = new QWidget;
    // The rule keeps hours in 32 bits.
    mHours = Spin("eHours", 0, INT_MAX, 0, body);
    mHours->setToolTip(
        QStringLiteral("Whole hours from 0 to 2,147,483,647, the most a rule holds"));
    mHours->setAccessibleName(QStringLiteral("Every so many hours"));
    // Not limited to 59, so 90 minutes can be entered as they are. Both fields may stand at 0
    // here; CheckInput refuses that for an hourly rule.
    mMinutes = Spin("eMinutes", 0, 100000000, 0, body);
    mMinutes->setAccessibleName(QStringLiteral("and minutes"));

    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(12, 0, 0, 0);
    grid->addWidget(Text(QStringLiteral("Every:"), body), 0, 0);
    grid->addWidget(mHours, 0, 1);
    grid->addWidget(Text(QStringLiteral("Hour(s)"), body), 0, 2);
    grid->addWidget(mMinutes, 1, 1);
    grid->addWidget(Text(QStringLiteral("Minute(s)"), body), 1, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);
    return body;
}

// "Every: [n] <unit>", the page of the daily and the annual rule.
QWidget* RecurrenceWizard::CreateEveryPage(QSpinBox** spin, const char* name, const QString& unit)
{
    // The spin box goes back through the pointer, so that the caller's member, mDays or mYears, is
    // set. The range begins at 1, which rules out a step of zero.
    auto* body = new QWidget;
    *spin = Spin(name, 1, 1000000, 1, body);
    (*spin)->setAccessibleName(QStringLiteral("Every so many %1").arg(unit));
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(12, 0, 0, 0);
    grid->addWidget(Text(QStringLiteral("Every:"), body), 0, 0);
    grid->addWidget(*spin, 0, 1);
    grid->addWidget(Text(unit, body), 0, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(1, 1);
    return body;
}

QWidget* RecurrenceWizard::CreateDailyPage()
{
    return CreateEveryPage(&mDays, "eDays", QStringLiteral("Day(s)"));
}

QWidget* RecurrenceWizard::CreateWeeklyPage()
{
    auto* body = new QWidget;
    // The button ids are the week modes of RecurrenceRuleWeekly, so LoadRules and StoreRules need
    // no table between the two.
    mWeekModes = new QButtonGroup(this);
    mWeeklyEvery = Radio(QStringLiteral("Every"), "eWeeklyEvery", mWeekModes,
                         RecurrenceRuleWeekly::EveryInterval, body);
    mWeeklyEven = Radio(QStringLiteral("Every even week of the year"), "eWeeklyEven", mWeekModes,
                        RecurrenceRuleWeekly::EvenWeeks, body);
    mWeeklyOdd = Radio(QStringLiteral("Every odd week of the year"), "eWeeklyOdd", mWeekModes,
                       RecurrenceRuleWeekly::OddWeeks, body);
    mWeeklyWeekOfMonth = Radio(QStringLiteral("Week of the Month"), "eWeeklyWeekOfMonth",
                               mWeekModes, RecurrenceRuleWeekly::WeeksOfMonthMode, body);
    mWeeklyEvery->setChecked(true);
    mWeeks = Spin("eWeeks", 1, 1000000, 1, body);
    mWeeks->setAccessibleName(QStringLiteral("Every so many weeks"));
    // Rows stand in the order of the rule's bits, row 0 being bit 1. The second argument is the
    // text shown when nothing is ticked, which SetOf stores as every member.
    mWeeksOfMonth = new CheckListCombo(Names(RecurrenceNames::WeekOfMonth, 5),
                                       QStringLiteral("Every Week"), 5, body);
    mWeeksOfMonth->setObjectName(QStringLiteral("eWeeksOfMonth"));
    mWeekMonths = new CheckListCombo(MonthNames(), QStringLiteral("Every Month"), 12, body);
    mWeekMonths->setObjectName(QStringLiteral("eWeekMonths"));
    // This list lies outside the four modes, since StoreRules writes its days for each of them.
    // Zero rows leaves the popup's default height.
    mWeekDays = new CheckListCombo(Names(RecurrenceNames::Weekday, 7), QStringLiteral("Every day"),
                                   0, body);
    mWeekDays->setObjectName(QStringLiteral("eWeekDays"));

    auto* every = new QHBoxLayout;
    every->addWidget(mWeeklyEvery);
    every->addWidget(mWeeks);
    every->addWidget(Text(QStringLiteral("Week(s)"), body));
    every->addStretch(1);
    // The two lists under their radio button, where they have room to show
    // what is checked.
    auto* weekOfMonth = new QHBoxLayout;
    // Indents the lists to where the text of the radio button begins, whatever size the style
    // gives its indicator.
    weekOfMonth->setContentsMargins(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                                        style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing),
                                    0, 0, 0);
    weekOfMonth->addWidget(mWeeksOfMonth, 2);
    weekOfMonth->addWidget(mWeekMonths, 3);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QVBoxLayout;
    modes->setContentsMargins(12, 0, 0, 0);
    modes->addLayout(every);
    modes->addWidget(mWeeklyEven);
    modes->addWidget(mWeeklyOdd);
    modes->addWidget(mWeeklyWeekOfMonth);
    modes->addLayout(weekOfMonth);
    layout->addLayout(modes);
    layout->addSpacing(6);
    layout->addWidget(Heading(QStringLiteral("Day(s) of Week"), body));
    auto* days = new QHBoxLayout;
    days->setContentsMargins(12, 0, 0, 0);
    days->addWidget(mWeekDays);
    layout->addLayout(days);
    layout->addStretch(1);
    return body;
}

QWidget* RecurrenceWizard::CreateMonthlyPage()
{
    auto* body = new QWidget;
    mDayOfMonth = Spin("eDayOfMonth", 1, 31, 1, body);
    mDayOfMonth->setAccessibleName(QStringLiteral("Day of the month"));
    mMonthlyMonths = new CheckListCombo(MonthNames(), QStringLiteral("Every Month"), 12, body);
    mMonthlyMonths->setObjectName(QStringLiteral("eMonthlyMonths"));

    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(12, 0, 0, 0);
    grid->addWidget(Text(QStringLiteral("Every:"), body), 0, 0);
    grid->addWidget(mDayOfMonth, 0, 1);
    grid->addWidget(Text(QStringLiteral("Day of the month"), body), 0, 2);
    grid->addWidget(Text(QStringLiteral("In:"), body), 1, 0);
    grid->addWidget(mMonthlyMonths, 1, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);
    return body;
}

QWidget* RecurrenceWizard::CreateAnnuallyPage()
{
    return CreateEveryPage(&mYears, "eYears", QStringLiteral("Year(s)"));
}

QWidget* RecurrenceWizard::CreateEndPage()
{
    auto* body = new QWidget;
    mEndKinds = new QButtonGroup(this);
    // The ids are the end kinds, read back by StoreRules, CheckInput and UpdateEnabling.
    auto* notEnd = Radio(QStringLiteral("Doesn't end"), "eEndNotEnd", mEndKinds, ekNoEnd, body);
    auto* after =
        Radio(QStringLiteral("End after"), "eEndAfter", mEndKinds, ekAfterOccurrences, body);
    auto* on = Radio(QStringLiteral("End on"), "eEndOn", mEndKinds, ekByDate, body);
    notEnd->setChecked(true);
    mEndAfterCount = Spin("eEndAfterCount", 1, 100000, 1, body);
    mEndOnDate = DateField("eEndOnDate", body);
    // The field is not bound to the start date; CheckInput compares the two on Finish.
    mEndOnDate->setDate(mToday);
    mEndOnToday = TodayButton("bEndOnDateToday", mEndOnDate, body);

    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(12, 0, 0, 0);
    grid->addWidget(notEnd, 0, 0, 1, 3);
    grid->addWidget(after, 1, 0);
    grid->addWidget(mEndAfterCount, 1, 1);
    grid->addWidget(Text(QStringLiteral("occurrences"), body), 1, 2);
    grid->addWidget(on, 2, 0);
    grid->addWidget(mEndOnDate, 2, 1);
    grid->addWidget(mEndOnToday, 2, 2, Qt::AlignLeft);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    return body;
}

QWidget* RecurrenceWizard::CreateSummaryPage()
{
    auto* body = new QWidget;
    mSummary = new QPlainTextEdit(body);
    mSummary->setObjectName(QStringLiteral("lSummary"));
    mSummary->setAccessibleName(QStringLiteral("Summary of the recurrence"));
    mSummary->setReadOnly(true);
    mSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mSummary->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mOccurrences = new QLabel(body);
    mOccurrences->setObjectName(QStringLiteral("lNextOccurrences"));
    mOccurrences->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mOccurrences->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Room for all five from the start, so that the page does not jump.
    mOccurrences->setMinimumHeight(mOccurrences->fontMetrics().lineSpacing() * 5);
    auto* caption = Text(QStringLiteral("Next occurrences:"), body);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* occurrences = new QHBoxLayout;
    occurrences->addWidget(caption);
    occurrences->addWidget(mOccurrences, 1);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mSummary, 1);
    layout->addLayout(occurrences);
    return body;
}

// Call this before the dialog is shown, since showEvent loads from mSelected. That pointer refers
// to a rule inside mRules, so it is looked up after the assignment; with no rule of this kind it
// is null and the fields keep their initial values.
void RecurrenceWizard::SetRules(const RecurrenceRuleList& rules, std::uint8_t kind)
{
    mRules.Assign(rules);
    mSelected = mRules.FindByKind(kind);
}

std::uint8_t RecurrenceWizard::ChosenKind() const
{
    // checkedId() is -1 with nothing checked; hourly then stands in.
    const int id = mKinds->checkedId();
    return static_cast<std::uint8_t>(id < 0 ? rkHourly : id);
}

RecurrenceRule& RecurrenceWizard::RuleOfKind(std::uint8_t kind)
{
    RecurrenceRule* rule = mRules.FindByKind(kind);
    // A kind chosen for the first time gets a new rule, which stays in mRules beside the others.
    // The caller receives a reference into that list.
    if (!rule)
        rule = mRules.Item(mRules.Add(RecurrenceRuleFactory::CreateRule(kind, Clock::Now())));
    return *rule;
}

void RecurrenceWizard::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window; loading then would overwrite what the user has typed. LoadRules goes first because
    // UpdatePages reads the chosen kind, and UpdateButtons in turn reads the visible pages.
    if (!event->spontaneous()) {
        LoadRules();
        UpdatePages();
        UpdateButtons();
    }
    QDialog::showEvent(event);
}

void RecurrenceWizard::LoadRules()
{
    if (!mSelected)
        return;
    // Kinds above rkAnnually have no radio button, and button() would return null for them; the
    // current choice stays.
    if (mSelected->Kind() <= rkAnnually)
        mKinds->button(mSelected->Kind())->setChecked(true);
    LoadStartAndEnd(*mSelected);

    // Each kind's page is filled from its own rule, not just the page of the selected one, so
    // changing the kind shows what the list holds for it. A missing rule gives a null pointer,
    // which dynamic_cast passes through, and the page keeps its initial values.
    if (auto* hourly = dynamic_cast<RecurrenceRuleHourly*>(mRules.FindByKind(rkHourly))) {
        mHours->setValue(hourly->Hours());
        mMinutes->setValue(hourly->Minutes());
    }
    if (auto* daily = dynamic_cast<RecurrenceRuleDaily*>(mRules.FindByKind(rkDaily)))
        mDays->setValue(daily->Days());
    if (auto* weekly = dynamic_cast<RecurrenceRuleWeekly*>(mRules.FindByKind(rkWeekly))) {
        const int mode = weekly->WeekMode();
        if (QAbstractButton* radio = mWeekModes->button(mode))
            radio->setChecked(true);
        // Fields that the mode does not use show their initial values.
        mWeeks->setValue(mode == RecurrenceRuleWeekly::EveryInterval ? weekly->Interval() : 1);
        if (mode == RecurrenceRuleWeekly::WeeksOfMonthMode) {
            mWeeksOfMonth->SetStates(StatesOf(weekly->WeeksOfMonth(), 5));
            mWeekMonths->SetStates(StatesOf(weekly->Months(), 12));
        } else {
            // An empty text unticks every row, so the lists read "Every Week" and "Every Month".
            mWeeksOfMonth->SetStates(QString());
            mWeekMonths->SetStates(QString());
        }
        mWeekDays->SetStates(StatesOf(weekly->Weekdays(), 7));
    }
    if (auto* monthly = dynamic_cast<RecurrenceRuleMonthly*>(mRules.FindByKind(rkMonthly))) {
        mDayOfMonth->setValue(monthly->DayOfMonth());
        mMonthlyMonths->SetStates(StatesOf(monthly->Months(), 12));
    }
    if (auto* annually = dynamic_cast<RecurrenceRuleAnnually*>(mRules.FindByKind(rkAnnually)))
        mYears->setValue(annually->Years());
    UpdateEnabling();
}

void RecurrenceWizard::SetStartDate(DateTime value)
{
    QDate date = ToQDate(value);
    // The span is counted afresh from mToday on each call, so a range widened for one rule does
    // not stay for the next.
    QDate lowest = mToday.addDays(-kStartDateSpan);
    QDate highest = mToday.addDays(kStartDateSpan);
    // A stored start outside the usual span is shown as it is.
    if (date.isValid()) {
        // Without the widening the field would pull a start of twenty years ago up to its lowest
        // date, and StoreRules would save the moved day. Here lowest becomes that old date while
        // highest stays ten years ahead.
        date = std::clamp(date, kFirstEditableDate, kLastEditableDate);
        lowest = std::min(lowest, date);
        highest = std::max(highest, date);
    }
    // The range goes first, or the former one could cut the new date.
    mStartDate->setDateRange(lowest, highest);
    mStartDate->setDate(date);
}

void RecurrenceWizard::LoadStartAndEnd(const RecurrenceRule& rule)
{
    SetStartDate(rule.StartDate());
    mStartTime->setTime(TimeOfDay(rule.StartDate()));
    // The end fields keep what they show for this kind; StoreRules leaves its end alone too.
    if (rule.Kind() == rkOnce)
        return;
    if (QAbstractButton* radio = mEndKinds->button(rule.EndKind()))
        radio->setChecked(true);
    mEndAfterCount->setValue(rule.Occurrences());
    // Only the day is shown; StoreRules puts the time back as 23:59.
    mEndOnDate->setDate(ToQDate(rule.EndDate()));
}

// Writes the fields into the rule of the chosen kind, makes it mSelected and leaves the rules of
// other kinds as they are. PageChanged calls it before the summary is built, and Next again before
// accepting.
void RecurrenceWizard::StoreRules()
{
    mSelected = &RuleOfKind(ChosenKind());
    RecurrenceRule& rule = *mSelected;
    rule.SetStartDate(Join(mStartDate->date(), mStartTime->time()));
    if (rule.Kind() != rkOnce) {
        const int endKind = std::max(mEndKinds->checkedId(), 0);
        rule.SetEndKind(static_cast<std::uint8_t>(endKind));
        // Only the value that the chosen end kind uses is written. An end date is stored as one
        // minute before midnight, so an occurrence at 18:00 on the last day still falls inside the
        // series.
        if (endKind == ekAfterOccurrences)
            rule.SetOccurrences(mEndAfterCount->value());
        else if (endKind == ekByDate)
            rule.SetEndDate(
                Combine(static_cast<int>(FromQDate(mEndOnDate->date())), 1.0 - kOneMinute));
    }

    // The class of the rule decides which page is read, so values left on the pages of other kinds
    // are not stored.
    if (auto* hourly = dynamic_cast<RecurrenceRuleHourly*>(&rule)) {
        hourly->SetHours(mHours->value());
        hourly->SetMinutes(mMinutes->value());
    } else if (auto* daily = dynamic_cast<RecurrenceRuleDaily*>(&rule)) {
        daily->SetDays(mDays->value());
    } else if (auto* weekly = dynamic_cast<RecurrenceRuleWeekly*>(&rule)) {
        const int mode = std::max(mWeekModes->checkedId(), 0);
        weekly->SetWeekMode(static_cast<std::uint8_t>(mode));
        if (mode == RecurrenceRuleWeekly::EveryInterval)
            weekly->SetInterval(mWeeks->value());
        // Even and odd weeks use neither the interval nor these lists, so in those modes the rule
        // keeps its earlier values for both.
        if (mode == RecurrenceRuleWeekly::WeeksOfMonthMode) {
            // Five weeks reach bit 5, at most 62, and fit 8 bits; twelve months reach bit 12, at
            // most 8190, and need 16.
            weekly->SetWeeksOfMonth(static_cast<std::uint8_t>(SetOf(*mWeeksOfMonth)));
            weekly->SetMonths(static_cast<std::uint16_t>(SetOf(*mWeekMonths)));
        }
        weekly->SetWeekdays(static_cast<std::uint8_t>(SetOf(*mWeekDays)));
        // Called once the start, the mode and the weekdays are stored, so that it works on the new
        // values and not on the former ones.
        weekly->AlignStart();
    } else if (auto* monthly = dynamic_cast<RecurrenceRuleMonthly*>(&rule)) {
        monthly->SetDayOfMonth(mDayOfMonth->value());
        monthly->SetMonths(static_cast<std::uint16_t>(SetOf(*mMonthlyMonths)));
    } else if (auto* annually = dynamic_cast<RecurrenceRuleAnnually*>(&rule)) {
        annually->SetYears(mYears->value());
    }
}

// Runs on Finish, after PageChanged stored the fields on arrival at the summary, so mSelected
// already holds the values to test. The date and zero checks read the fields themselves; the later
// ones ask the rule. The first failure leads to its page and ends the check.
bool RecurrenceWizard::CheckInput()
{
    const bool endOn = mEndKinds->checkedId() == ekByDate;
    const QDate start = mStartDate->date();
    const QDate end = mEndOnDate->date();
    if (endOn && end < start) {
        ShowError(EndPage, mEndOnDate, DateOrderMessage());
        return false;
    }
    // The same day ends at 23:59, so a start within that last minute is too late.
    if (endOn && end == start &&
        mStartTime->time().msecsSinceStartOfDay() + kMSecsPerMinute > kMSecsPerDay) {
        // A start at 23:59:30 gives 86,370,000 + 60,000 = 86,430,000, more than the day's
        // 86,400,000, and is refused; 23:59:00 gives exactly 86,400,000 and passes.
        ShowError(EndPage, mEndOnDate, DateOrderMessage());
        return false;
    }
    const std::uint8_t kind = ChosenKind();
    // Tested only for an hourly rule, since both fields start at 0 and may stay there when another
    // kind is chosen. One of the two above 0 is enough.
    if (kind == rkHourly && mHours->value() <= 0 && mMinutes->value() <= 0) {
        ShowError(HourlyPage, mHours,
                  QStringLiteral("Invalid value. You have to input values 'Hours' or 'Minutes' "
                                 "more than '0'."));
        return false;
    }
    if (mSelected) {
        // Steps of the size the fields allow can leave the calendar at once.
        QWidget* step = kind == rkHourly     ? mHours
                        : kind == rkDaily    ? mDays
                        : kind == rkAnnually ? mYears
                                             : nullptr;
        // NextAfter gives 0 when no further occurrence fits. The largest hour value,
        // 2,147,483,647, is roughly 245,000 years and ends here; weekly and monthly rules leave
        // step null and skip the test. HourlyPage + kind is the page on which the field lies.
        if (step && mSelected->NextAfter(mSelected->StartDate()) == 0) {
            ShowError(HourlyPage + kind, step,
                      QStringLiteral("Invalid value. The interval is too large: the next "
                                     "occurrence would fall after the year 9999."));
            return false;
        }
        // Each step may fit while the whole series does not: 100,000 yearly occurrences run far
        // past the year 9999.
        if (mSelected->EndKind() == ekAfterOccurrences && mSelected->SeriesEnd() == 0) {
            ShowError(EndPage, mEndAfterCount,
                      QStringLiteral("Invalid value. Too many occurrences: the last one would "
                                     "fall after the year 9999."));
            return false;
        }
        // Dates in the right order are not enough: a rule for day 31 that starts on the 1st and
        // ends on the 10th of a month has no day to fall on.
        if (mSelected->NeverOccurs()) {
            ShowError(EndPage, mEndOnDate,
                      QStringLiteral("Incorrect ending date. The task will not occur."));
            return false;
        }
    }
    return true;
}

void RecurrenceWizard::ShowError(int page, QWidget* field, const QString& message)
{
    // The page comes first, because a field on a hidden page cannot take the focus, and the focus
    // before the message box, which blocks until it is closed. Leaving the summary also means that
    // the user returns to it through PageChanged, which stores the correction.
    mMaster->setCurrentIndex(page);
    field->setFocus();
    QMessageBox::critical(this, QApplication::applicationDisplayName(), message);
}

void RecurrenceWizard::UpdatePages()
{
    // The kind can be changed only on the first page, so on later pages the visible set already
    // fits.
    if (mMaster->currentIndex() != TimeIntervalPage)
        return;
    // The first two pages stay visible for every kind. Kinds and their pages must run in the same
    // order from hourly on, because the kind is added to HourlyPage as an offset: rkWeekly has to
    // lead to WeeklyPage.
    std::fill(mPageVisible.begin() + HourlyPage, mPageVisible.end(), false);
    mPageVisible[static_cast<std::size_t>(HourlyPage + ChosenKind())] = true;
    mPageVisible[EndPage] = true;
    mPageVisible[SummaryPage] = true;
}

void RecurrenceWizard::UpdateEnabling()
{
    // idToggled arrives for the button going off as well as for the one coming on, so the present
    // state of the buttons is read here rather than the signal's arguments.
    mWeeks->setEnabled(mWeeklyEvery->isChecked());
    mWeeksOfMonth->setEnabled(mWeeklyWeekOfMonth->isChecked());
    mWeekMonths->setEnabled(mWeeklyWeekOfMonth->isChecked());
    mWeekDays->setEnabled(true);
    mEndAfterCount->setEnabled(mEndKinds->checkedId() == ekAfterOccurrences);
    const bool endOn = mEndKinds->checkedId() == ekByDate;
    mEndOnDate->setEnabled(endOn);
    mEndOnToday->setEnabled(endOn);
}

void RecurrenceWizard::UpdateButtons()
{
    const int page = mMaster->currentIndex();
    mPrevious->setEnabled(page != TimeIntervalPage);
    // The summary is always visible and stands last, so "Finish" appears there alone.
    mNext->setText(NextVisiblePage(page) < 0 ? QStringLiteral("Finish") : QStringLiteral("Next >"));
}

int RecurrenceWizard::NextVisiblePage(int page) const
{
    // With a monthly rule the search from the start date page passes the hourly, daily and weekly
    // pages and stops at the monthly one; -1 means that no page follows.
    for (int p = page + 1; p < PageCount; ++p)
        if (IsPageVisible(p))
            return p;
    return -1;
}

int RecurrenceWizard::PreviousVisiblePage(int page) const
{
    for (int p = page - 1; p >= 0; --p)
        if (IsPageVisible(p))
            return p;
    return -1;
}

void RecurrenceWizard::Next()
{
    // Needed before the search: nothing listens to mKinds, so the visible pages may still belong
    // to the kind chosen before.
    UpdatePages();
    // Leaving the first page fills start and end from the rule of the chosen kind, which
    // RuleOfKind creates if need be. This happens on each pass, so the next pages show the dates
    // which that rule holds.
    if (mMaster->currentIndex() == TimeIntervalPage)
        LoadStartAndEnd(RuleOfKind(ChosenKind()));
    const int next = NextVisiblePage(mMaster->currentIndex());
    if (next >= 0) {
        // Emits currentChanged, so on reaching the last page PageChanged has stored and described
        // the rule before this call returns.
        mMaster->setCurrentIndex(next);
        UpdateButtons();
        return;
    }
    // Only the summary gets here. A failed check has already moved to another page and the dialog
    // stays open; accept() comes after the last store, so the caller finds mSelected set.
    if (CheckInput()) {
        StoreRules();
        accept();
    }
}

void RecurrenceWizard::Previous()
{
    const int previous = PreviousVisiblePage(mMaster->currentIndex());
    if (previous < 0)
        return;
    mMaster->setCurrentIndex(previous);
    UpdateButtons();
}

void RecurrenceWizard::PageChanged(int page)
{
    UpdateButtons();
    if (NextVisiblePage(page) < 0) {
        // StoreRules must go first: it sets mSelected, which ShowSummary uses without a null
        // check. The rules in mRules change here even if the user cancels afterwards, which is why
        // the caller takes them over only on acceptance.
        StoreRules();
        ShowSummary();
    }
}

void RecurrenceWizard::ShowSummary()
{
    const RecurrenceRule& rule = *mSelected;
    QString text = rule.Describe();
    // The pair goes first; replacing single carriage returns before it would turn each "\r\n" into
    // two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    mSummary->setPlainText(text);

    // The series as the user will meet it: at most five, up to its end.
    int limit = 5;
    if (rule.EndKind() == ekAfterOccurrences)
        limit = std::clamp(rule.Occurrences(), 1, limit);
    // A series of 3 occurrences lists at most 3 lines and one of 20 at most 5, the number of lines
    // for which CreateSummaryPage keeps room.
    QStringList lines;
    // The search looks for moments after the given one, so it begins a minute early to let the
    // start itself count as the first occurrence.
    DateTime after = rule.StartDate() - kOneMinute;
    while (lines.size() < limit) {
        const DateTime next = rule.NextAfter(after);
        // Zero means that nothing more comes. A result that is not at least a later minute would
        // only repeat the line before it, so it ends the list too.
        if (next == 0 || !MinuteLater(next, after))
            break;
        // The end date carries 23:59, so an occurrence during the last day is still listed and one
        // on the day after is not.
        if (rule.EndKind() == ekByDate && MinuteLater(next, rule.EndDate()))
            break;
        lines.append(TextFormat::DueMoment(next));
        after = next;
    }
    mOccurrences->setText(lines.isEmpty() ? QStringLiteral("None") : lines.join(QLatin1Char('\n')));
}

// Returns false and leaves both arguments untouched when the user cancels. On true, rules holds
// the edited list and kind names the rule that was chosen, which may differ from the kind passed
// in.
bool EditRecurrenceRules(RecurrenceRuleList& rules, std::uint8_t& kind, QWidget* parent)
{
    RecurrenceWizard wizard(parent ? parent : QApplication::activeWindow());
    // Must come before exec(), whose show event loads the fields from these rules.
    wizard.SetRules(rules, kind);
    if (wizard.exec() != QDialog::Accepted)
        return false;
    rules.Assign(wizard.Rules());
    // SelectedRule() is set by now, because the wizard accepts only after StoreRules.
    kind = wizard.SelectedRule()->Kind();
    return true;
}

} // namespace quill
