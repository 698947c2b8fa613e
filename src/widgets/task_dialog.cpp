/*
 * Edits one task on five pages and holds two pickers of its own, a duration field and a category
 * drop-down. The constructor builds the controls, loads them, and connects the change tracking
 * last. SaveToData carries the controls back into the task data, but the kind of recurrence goes
 * there as soon as it is chosen, because the controls are redrawn from it. Status and percentage
 * steer each other under one guard flag, and the two note editors mirror each other under another.
 * RestoreState fills a new task from the values an accepted dialog left in the settings through
 * SaveState.
 */
#include "task_dialog.h"

#include "base/clock.h"
#include "base/date_time.h"
#include "base/settings.h"
#include "base/text_format.h"
#include "model/category.h"
#include "model/recurrence_rule.h"
#include "model/task.h"
#include "platform/reminder_alerts.h"
#include "presentation/category_edit_controller.h"
#include "presentation/icons.h"
#include "presentation/rtf_codec.h"
#include "widgets/accessible_text.h"
#include "widgets/recurrence_wizard.h"
#include "widgets/rich_edit_controller.h"
#include "widgets/today_calendar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace quill {

using namespace DateUtil;

namespace {

// kHistory is the settings section for the last accepted dialog's values, kMru the one for the
// list of e-mail entries.
const QString kHistory = QStringLiteral("History");
const QString kMru = QStringLiteral("MRU");
constexpr int kMaxEMails = 10;

// A task's own time, as stored.
QTime TimeOf(DateTime value)
{
    return ToQDateTime(value).time();
}
// Where just a time matters, callers pass the fixed date 1899-12-30 and readers take the time part
// alone.
DateTime Join(const QDate& date, const QTime& time)
{
    return FromQDateTime(QDateTime(date, time));
}

// Remembered moments: "yyyy-mm-dd hh:nn:ss", the time left out at midnight.
QString MomentText(DateTime value)
{
    QString text = FormatIso(value);
    // The tail is nine characters with its leading space, so "2024-03-05 00:00:00" becomes
    // "2024-03-05" while "2024-03-05 09:30:00" stays whole.
    if (text.endsWith(QStringLiteral(" 00:00:00")))
        text.chop(9);
    return text;
}
// Text that Parse does not accept gives the caller's fallback, so a damaged setting is treated
// like one that was not written yet.
DateTime ReadMoment(const Settings& settings, const QString& key, DateTime fallback)
{
    bool ok = false;
    const DateTime value = Parse(settings.Read(kHistory, key, QString()), &ok);
    return ok ? value : fallback;
}

// The object name has a use in the code: UpdateReminderControls finds the two sound buttons by it.
QToolButton* SmallButton(const QString& text, const char* name, const QString& hint,
                         QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    return button;
}

} // namespace

// --- DurationEdit -------------------------------------------------------------

DurationEdit::DurationEdit(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // Typed durations stay out of the list of presets when Enter is pressed.
    setInsertPolicy(QComboBox::NoInsert);
    addItems(Duration::Presets());
    setToolTip(QStringLiteral("Example: 1m or 3h or 2.5d or 2w"));
    // Without this Qt would complete a half-typed duration to a preset that starts the same way.
    setCompleter(nullptr);
    // Adding items to an empty combo box selects the first one, so the text is cleared again to
    // start without a value.
    setEditText(QString());
}

// Text that cannot be read counts as 0 minutes. Validate is the call that tells a bad entry from a
// real zero.
std::int64_t DurationEdit::GetMinutes() const
{
    std::int64_t minutes = 0;
    return Duration::Parse(currentText(), &minutes) ? minutes : 0;
}

// A negative length leaves the field as it was.
void DurationEdit::SetMinutes(std::int64_t minutes)
{
    if (minutes < 0)
        return;
    setEditText(Duration::Text(minutes));
}

// Days are stored as fractions, and rounding keeps whole minutes whole: 2.5 days give 3600, and an
// hour stored as 0.0416666 gives 59.9999, which becomes 60 where cutting off would show 59.
void DurationEdit::SetDays(double days)
{
    SetMinutes(static_cast<std::int64_t>(std::llround(days * 1440)));
}

// Checks the text and puts it into the form Duration::Text gives. With interactive set, a bad
// entry brings a message and returns the focus with the text selected; otherwise the result is the
// only sign.
bool DurationEdit::Validate(bool interactive)
{
    std::int64_t minutes = 0;
    if (!Duration::Parse(currentText(), &minutes)) {
        if (interactive) {
            QMessageBox::information(window(), window()->windowTitle(),
                                     QStringLiteral("Invalid number"));
            setFocus();
            lineEdit()->selectAll();
        }
        return false;
    }
    const QString text = Duration::Text(minutes);
    // Writing a different text emits editTextChanged, which WatchChanges counts as a change to the
    // task.
    if (text != currentText())
        setEditText(text);
    return true;
}

void DurationEdit::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Leaving for the field's own list is not leaving.
    if (view()->isVisible() || event->reason() == Qt::PopupFocusReason)
        return;
    // An empty field may be left without complaint. Once the window is hidden the check runs
    // silently, so closing the dialog brings up no message box.
    if (!currentText().trimmed().isEmpty())
        Validate(window()->isVisible());
}

// --- CategoryPicker -----------------------------------------------------------

CategoryPicker::CategoryPicker(CategoryManager* categories, CategoryEditController* editor,
                               QWidget* parent)
    : QFrame(parent), mController(new CategoryTreeController(this))
{
    mController->SetPopupMode(true);
    mController->SetEditController(editor);
    mController->SetCategoryManager(categories, nullptr);
    mEdit = new QLineEdit(this);
    mEdit->setObjectName(QStringLiteral("eCategoryText"));
    mEdit->setAccessibleName(QStringLiteral("Category"));
    mEdit->setAccessibleDescription(QStringLiteral("The category of the task"));
    // The text cannot be typed; it is set from a category id. A click or Alt+Down in the field
    // opens the tree instead, through eventFilter.
    mEdit->setReadOnly(true);
    mDrop = new QToolButton(this);
    mDrop->setObjectName(QStringLiteral("eCategoryDrop"));
    mDrop->setAccessibleName(QStringLiteral("Choose the category"));
    mDrop->setArrowType(Qt::DownArrow);
    mDrop->setToolTip(QStringLiteral("Choose the category (Alt+Down)"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(mEdit, 1);
    layout->addWidget(mDrop);
    // Focus given to the picker lands in the text field, which TaskDialog::Show relies on when no
    // category was chosen.
    setFocusProxy(mEdit);

    // A Qt::Popup window is closed by Qt on a click outside it, without ClosePopup being called;
    // eventFilter notices that by the Hide event.
    mPopup = new QFrame(this, Qt::Popup);
    mPopup->setObjectName(QStringLiteral("categoryPicker"));
    mPopup->setFrameShape(QFrame::StyledPanel);
    mTools = new QToolBar(QStringLiteral("Main"), mPopup);
    mTools->setObjectName(QStringLiteral("categoryPickerTools"));
    mTools->setIconSize(QSize(16, 16));
    mTree = new CategoryTree(mController, mPopup);
    mTree->UsePickerLook();
    mTree->setObjectName(QStringLiteral("categoryPickerTree"));
    mTree->setAccessibleName(QStringLiteral("Categories"));
    mTree->installEventFilter(this);
    auto* popupLayout = new QVBoxLayout(mPopup);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    popupLayout->setSpacing(0);
    popupLayout->addWidget(mTools);
    popupLayout->addWidget(mTree, 1);

    // A command that asks in a window of its own closes the drop-down for
    // the time being, so that the window gets the keyboard and the mouse.
    mCommands = new CommandRegistry(mPopup);
    const auto rows = CategoryTreeController::CommandRows();
    // This connection has to stand before AddCommands. The hiding slot is connected when an action
    // is announced, the reopening slot below after AddCommands has returned, and Qt runs slots in
    // the order they were connected, so the drop-down hides first and comes back last.
    connect(mCommands, &CommandRegistry::added, this, [this, rows](QAction* action) {
        for (const auto& row : rows)
            if (row.dialog && action->objectName() == QLatin1String(row.name))
                connect(action, &QAction::triggered, this, [this] {
                    // hide() delivers its Hide event before it returns. The flag is up for just
                    // that time, so eventFilter does not report the picker as closed while a
                    // command's window is open.
                    const QScopedValueRollback<bool> aside(mSetAside, true);
                    mPopup->hide();
                });
    });
    const std::vector<QAction*> actions = mController->AddCommands(*mCommands, true);
    mTree->SetCommandIcons(actions);
    // Actions and rows are matched by position: AddCommands has to return its actions in the order
    // of CommandRows, with no more actions than rows.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (rows[i].dialog)
            connect(actions[i], &QAction::triggered, this, [this] {
                // The id is handed on, not the pointer, because ShowPopup rebuilds the model and
                // looks the category up again. With nothing selected the task's own category is
                // shown.
                const Category* selected = mController->SelectedCategory();
                ShowPopup(selected ? selected->GetId() : mId);
                SetCategoryId(mId); // the chosen category's name may have changed
            });
        connect(actions[i], &QAction::triggered, this, &CategoryPicker::UpdateCommands);
    }
    CategoryTree::FillToolbar(mTools, actions);
    connect(mController->Selection(), &QItemSelectionModel::currentChanged, this,
            &CategoryPicker::UpdateCommands);
    connect(mController, &CategoryTreeController::categoryChosen, this, &CategoryPicker::Choose);
    // The lambda drops the bool that clicked carries, so ShowPopup runs with its default argument
    // and starts at the current category.
    connect(mDrop, &QToolButton::clicked, this, [this] { ShowPopup(); });
    mEdit->installEventFilter(this);
    mPopup->installEventFilter(this);
}

CategoryPicker::~CategoryPicker() = default;

CategoryTree* CategoryPicker::Tree() const
{
    return mTree;
}

// An id the model does not know empties both the id and the text, so an empty CategoryId() means
// that no valid category is set; Validate and RestoreState test for that. The chosen signal is not
// emitted here, so loading a task is not taken for a choice by the user.
void CategoryPicker::SetCategoryId(const QString& id)
{
    const bool known = mController->Model()->IndexOfId(id).isValid();
    mId = known ? id : QString();
    mEdit->setText(known ? mController->CategoryName(id) : QString());
}

QString CategoryPicker::FirstCategoryId() const
{
    return mController->FirstCategoryId();
}

void CategoryPicker::ShowPopup(const QString& current)
{
    // The rebuild comes before the lookup, since an index taken from the model earlier would not
    // fit the rebuilt tree.
    mController->Rebuild();
    // The current category is always in sight, its parents open.
    const QModelIndex index = mController->Model()->IndexOfId(current.isEmpty() ? mId : current);
    if (Category* category = mController->Model()->CategoryOf(index))
        mController->SelectCategory(category);
    const QPoint below = mapToGlobal(QPoint(0, height()));
    // The widest of three decides: the picker itself, 260 pixels, or the toolbar with 4 pixels to
    // spare. A picker of 180 with a toolbar of 300 gives 304.
    mPopup->resize(std::max({width(), 260, mTools->sizeHint().width() + 4}), 300);
    mPopup->move(below);
    mController->SetPopupOpen(true);
    mPopup->show();
    mTree->setFocus();
    // Comes last, so the commands are updated with the popup open and the selection in place.
    UpdateCommands();
}

bool CategoryPicker::IsPopupOpen() const
{
    return mPopup->isVisible();
}

void CategoryPicker::UpdateCommands()
{
    mCommands->UpdateAll();
}

// The signal goes out after the new id is stored, so a listener that asks for CategoryId() gets
// the new one.
void CategoryPicker::Choose(const QString& id)
{
    ClosePopup();
    SetCategoryId(id);
    Q_EMIT chosen(id);
}

// The controller is told before the popup hides. The Hide event then makes eventFilter report the
// same again, which also covers the closings that do not come through here.
void CategoryPicker::ClosePopup()
{
    mController->SetPopupOpen(false);
    mPopup->hide();
    mEdit->setFocus();
}

// Watches the tree, the text field and the popup frame. Returning true ends the event here; what
// is not handled goes on to QFrame.
bool CategoryPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape closes the drop-down and stops there, so the same key press does not also cancel
        // the dialog.
        if (watched == mTree && key->key() == Qt::Key_Escape) {
            ClosePopup();
            return true;
        }
        // The commands' keys are the picker's even while a command is off:
        // Ctrl+Down must not move through the tree instead.
        if (watched == mTree) {
            // Qt tries shortcuts before it delivers a key press, so a press that gets here and
            // equals a command's shortcut found that command switched off. It is swallowed.
            const QKeySequence pressed(key->keyCombination());
            for (const QAction* action : mTools->actions())
                if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
                    return true;
        }
        if (watched == mEdit && key->key() == Qt::Key_Down &&
            (key->modifiers() & Qt::AltModifier)) {
            ShowPopup();
            return true;
        }
    }
    // Closed by a click outside: the commands stop.
    if (watched == mPopup && event->type() == QEvent::Hide && !mSetAside)
        mController->SetPopupOpen(false);
    if (watched == mEdit && event->type() == QEvent::MouseButtonPress) {
        ShowPopup();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// --- TaskDialog ---------------------------------------------------------------

TaskDialog::TaskDialog(TaskDataObject& data, int mode, Services services, QWidget* parent)
    : BaseEditDialog(QStringLiteral("TFrmTask"), QStringLiteral("Task"), mode, services.dskFolder,
                     parent),
      mData(data), mServices(std::move(services))
{
    // The order matters. Loading needs the controls, and WatchChanges comes after loading so that
    // filling the fields does not fire its connections. The connections made in Build are already
    // live while loading, so the rules between the controls apply then too.
    Build();
    LoadData();
    WatchChanges();
    // The entries go by the object names given in the Build methods, so a control renamed there
    // has to be renamed here as well.
    DescribeControls(
        this,
        {
            {"eName", nullptr, "What the task is called"},
            {"ePriority", "Priority", "From Lowest to Urgent"},
            {"eStatus", "Status", "Where the task stands; Completed and Cancelled mark it done"},
            {"eComplete", nullptr, "How much of the task is done, from 0 to 100"},
            {"eNoteSmall", nullptr, "The task's note as plain text"},
            {"eIsDueDate", nullptr, "Whether the task has a due date"},
            {"erOnce", nullptr, "The task is due once, on the date beside"},
            {"eDueDate", "Due date", "The day the task is due"},
            {"eDueTime", "Due time", "The time of day the task is due"},
            {"erReccurence", nullptr, "The task repeats by a rule; the button beside sets it"},
            {"eNextDueDate", "Next due date", "When the repeating task is due next"},
            {"eIsReminder", nullptr, "Whether Quillmate reminds you of the task"},
            {"rReminderOnce", nullptr, "The reminder comes at the date and time beside"},
            {"eReminderDate", "Reminder date", "The day of the reminder"},
            {"eReminderTime", "Reminder time", "The time of the reminder"},
            {"rReminderRelative", nullptr, "The reminder comes a while before the due date"},
            {"eRemindRelativeValue", "How long before", "How many units before the due date"},
            {"eRemindRelativeKind", "Unit", "Minutes, hours, days or weeks before the due date"},
            {"eReminderFile", "Sound file", "A sound played when the reminder comes"},
            {"eReminderEMail", "E-mail", "Addresses the reminder is mailed to"},
            {"chReminderMsgBox", nullptr, "Shows the reminder in a window when it comes"},
            {"bBrowseFile", nullptr, "Picks a document to link the task to"},
            {"bOpenLink", nullptr, "Opens the linked document or web page"},
            {"categoryPickerTree", "Categories", "Pick the task's category"},
            {"pages", "Task pages", "The pages of the task dialog"},
        });
    DescribeCommonControls(this);
}

TaskDialog::~TaskDialog() = default;

QString TaskDialog::GetCaption() const
{
    return Mode() == ModeNew ? QStringLiteral("Create Task") : QStringLiteral("Edit Task");
}

void TaskDialog::Build()
{
    // Has to exist before BuildNote, which attaches the editor and takes the toolbar from it.
    // BuildGeneral in turn has to run before BuildNote, because the small note it makes is
    // connected there.
    mRichEdit = new RichEditController(this);
    mPages = new QTabWidget(this);
    mPages->setObjectName(QStringLiteral("pages"));
    mPages->addTab(BuildGeneral(), QStringLiteral("General"));
    mPages->addTab(BuildReminder(), QStringLiteral("Reminder"));
    mPages->addTab(BuildHyperlink(), QStringLiteral("Hyperlink"));
    mPages->addTab(BuildNote(), QStringLiteral("Note"));
    mPages->addTab(BuildInfo(), QStringLiteral("Info"));

    auto* hint =
        new QLabel(QStringLiteral("Hint: Use shortcut Ctrl+Tab to switch between pages"), this);
    hint->setEnabled(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hint, 1);
    bottom->addWidget(ButtonRow());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mPages, 1);
    layout->addLayout(bottom);
    resize(620, 470);
}

QWidget* TaskDialog::BuildGeneral()
{
    auto* page = new QWidget(this);
    mName = new QLineEdit(page);
    mName->setObjectName(QStringLiteral("eName"));
    mPriority = new QComboBox(page);
    mPriority->setObjectName(QStringLiteral("ePriority"));
    // The list runs from 5 down to 0, so a position is not a priority: priority 2 stands at index
    // 3. The value travels as item data and is read with currentData and found with findData.
    for (int value = 5; value >= 0; --value)
        mPriority->addItem(Icons::Priority(value), PriorityText(value), value);
    mCategory = new CategoryPicker(mServices.categories, mServices.categoryEditor, page);
    mCategory->setObjectName(QStringLiteral("eCategory"));
    mNoteSmall = new QTextEdit(page);
    mNoteSmall->setObjectName(QStringLiteral("eNoteSmall"));
    mNoteSmall->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field here instead of writing a tab into the note.
    mNoteSmall->setTabChangesFocus(true);
    mNoteSmall->setMinimumHeight(60);

    mStatus = new QComboBox(page);
    mStatus->setObjectName(QStringLiteral("eStatus"));
    // Here the position equals the status value. The status rules and SaveToData use
    // currentIndex() directly as the status, so the order must not change.
    for (int value = 0; value <= 5; ++value)
        mStatus->addItem(Icons::Status(value), StatusText(value), value);
    mComplete = new QSpinBox(page);
    mComplete->setObjectName(QStringLiteral("eComplete"));
    mComplete->setAccessibleName(QStringLiteral("Percent complete"));
    mComplete->setRange(0, 100);
    mComplete->setSingleStep(5);
    mCheck = SmallButton(QStringLiteral("\u2713"), "bCheck",
                         QStringLiteral("Mark Task as Done(Status: OK,Complete: 100%)"), page);
    mEstimated = new DurationEdit(page);
    mEstimated->setObjectName(QStringLiteral("eEstimatedTime"));
    mActual = new DurationEdit(page);
    mActual->setObjectName(QStringLiteral("eActualTime"));

    mIsDueDate = new QCheckBox(QStringLiteral("Due date"), page);
    mIsDueDate->setObjectName(QStringLiteral("eIsDueDate"));
    mOnce = new QRadioButton(QStringLiteral("Once"), page);
    mOnce->setObjectName(QStringLiteral("erOnce"));
    mDueDate = new QDateEdit(page);
    mDueDate->setObjectName(QStringLiteral("eDueDate"));
    TodayCalendar::Use(mDueDate);
    mDueTime = new QTimeEdit(page);
    mDueTime->setObjectName(QStringLiteral("eDueTime"));
    mDueTime->setDisplayFormat(QStringLiteral("HH:mm"));
    mRecurrence = new QRadioButton(QStringLiteral("Recurrence"), page);
    mRecurrence->setObjectName(QStringLiteral("erReccurence"));
    mNextDueDate = new QLineEdit(page);
    mNextDueDate->setObjectName(QStringLiteral("eNextDueDate"));
    mNextDueDate->setReadOnly(true);
    mRuleButton = SmallButton(QStringLiteral("..."), "bRule",
                              QStringLiteral("Rule of Recurrence Wizard"), page);
    mRuleInfo = SmallButton(QStringLiteral(" Info "), "bRuleInfo", QStringLiteral("Info"), page);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Task:"), mName);
    auto* row = new QHBoxLayout;
    row->addWidget(mPriority, 1);
    row->addWidget(new QLabel(QStringLiteral("Category:"), page));
    row->addWidget(mCategory, 2);
    form->addRow(QStringLiteral("Priority:"), row);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(mStatus, 1);
    statusRow->addWidget(new QLabel(QStringLiteral("Complete(%):"), page));
    statusRow->addWidget(mComplete);
    statusRow->addWidget(mCheck);
    form->addRow(QStringLiteral("Status:"), statusRow);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(mEstimated, 1);
    timeRow->addWidget(new QLabel(QStringLiteral("Actual time:"), page));
    timeRow->addWidget(mActual, 1);
    form->addRow(QStringLiteral("Estimated time:"), timeRow);

    auto* due = new QGroupBox(page);
    auto* dueGrid = new QGridLayout(due);
    dueGrid->addWidget(mIsDueDate, 0, 0, 1, 3);
    dueGrid->addWidget(mOnce, 1, 0);
    dueGrid->addWidget(mDueDate, 1, 1);
    dueGrid->addWidget(mDueTime, 1, 2);
    dueGrid->addWidget(mRecurrence, 2, 0);
    auto* next = new QHBoxLayout;
    next->addWidget(mNextDueDate, 1);
    next->addWidget(mRuleButton);
    next->addWidget(mRuleInfo);
    dueGrid->addLayout(next, 2, 1, 1, 2);
    dueGrid->setColumnStretch(1, 1);
    dueGrid->setColumnStretch(2, 1);
    form->addRow(due);
    form->addRow(QStringLiteral("Note:"), mNoteSmall);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form, 1);

    // toggled also fires when the program sets the box, so the controls that depend on it follow
    // while a task is being loaded.
    connect(mIsDueDate, &QCheckBox::toggled, this, [this] {
        UpdateDueControls();
        UpdateReminderControls();
    });
    // clicked fires for the user alone. With toggled, loading a repeating task would run
    // ChooseRecurrence and could open the wizard.
    connect(mOnce, &QRadioButton::clicked, this, &TaskDialog::ChooseOnce);
    connect(mRecurrence, &QRadioButton::clicked, this, &TaskDialog::ChooseRecurrence);
    connect(mRuleButton, &QToolButton::clicked, this, [this] {
        // A cancelled wizard returns false and does not mark the task as changed.
        if (OpenRecurrence())
            Changed();
    });
    connect(mRuleInfo, &QToolButton::clicked, this, &TaskDialog::ShowRuleInfo);
    connect(mStatus, &QComboBox::currentIndexChanged, this, &TaskDialog::StatusChanged);
    connect(mComplete, &QSpinBox::valueChanged, this, &TaskDialog::CompleteChanged);
    // Setting the status is enough: StatusChanged then raises the percentage to 100 and locks it.
    connect(mCheck, &QToolButton::clicked, this, [this] { mStatus->setCurrentIndex(stOk); });
    connect(mCategory, &CategoryPicker::chosen, this, [this] { Changed(); });
    return page;
}

QWidget* TaskDialog::BuildReminder()
{
    auto* page = new QWidget(this);
    mIsReminder = new QCheckBox(QStringLiteral("Reminder"), page);
    mIsReminder->setObjectName(QStringLiteral("eIsReminder"));
    mReminderAt = new QRadioButton(QStringLiteral("At"), page);
    mReminderAt->setObjectName(QStringLiteral("rReminderOnce"));
    mReminderDate = new QDateEdit(page);
    mReminderDate->setObjectName(QStringLiteral("eReminderDate"));
    TodayCalendar::Use(mReminderDate);
    mReminderTime = new QTimeEdit(page);
    mReminderTime->setObjectName(QStringLiteral("eReminderTime"));
    mReminderTime->setDisplayFormat(QStringLiteral("HH:mm"));
    mReminderBefore = new QRadioButton(QStringLiteral("Before"), page);
    mReminderBefore->setObjectName(QStringLiteral("rReminderRelative"));
    mLeadValue = new QSpinBox(page);
    mLeadValue->setObjectName(QStringLiteral("eRemindRelativeValue"));
    // The lower limit of 1 rules out a lead time of zero.
    mLeadValue->setRange(1, 10000000);
    mLeadUnit = new QComboBox(page);
    mLeadUnit->setObjectName(QStringLiteral("eRemindRelativeKind"));
    // The position in this list is what the task stores as its unit, 0 for minutes up to 3 for
    // weeks, while the settings remember the text. Reordering or rewording the items affects one
    // or the other.
    mLeadUnit->addItems({QStringLiteral("Minutes"), QStringLiteral("Hours"), QStringLiteral("Days"),
                         QStringLiteral("Weeks")});
    mSoundFile = new QLineEdit(page);
    mSoundFile->setObjectName(QStringLiteral("eReminderFile"));
    auto* browse =
        SmallButton(QStringLiteral("..."), "bSoundBrowse", QStringLiteral("Browse"), page);
    auto* play = SmallButton(QStringLiteral("\u25B6"), "bSoundPlay", QStringLiteral("Play"), page);
    mEMail = new QComboBox(page);
    mEMail->setObjectName(QStringLiteral("eReminderEMail"));
    mEMail->setEditable(true);
    // The combo box adds nothing by itself; RememberEMail keeps the list, its order and its
    // length.
    mEMail->setInsertPolicy(QComboBox::NoInsert);
    mEMail->setToolTip(
        QStringLiteral("Enter one or more e-mail to recive notification about task."));
    mMsgBox = new QCheckBox(QStringLiteral("Show message box"), page);
    mMsgBox->setObjectName(QStringLiteral("chReminderMsgBox"));
    // The box is out of sight and cannot be clicked, yet its state still carries the task's stored
    // value from LoadFromData to SaveToData.
    mMsgBox->setEnabled(false);
    mMsgBox->setVisible(false);

    auto* grid = new QGridLayout;
    grid->addWidget(mIsReminder, 0, 0, 1, 3);
    grid->addWidget(mReminderAt, 1, 0);
    grid->addWidget(mReminderDate, 1, 1);
    grid->addWidget(mReminderTime, 1, 2);
    grid->addWidget(mReminderBefore, 2, 0);
    grid->addWidget(mLeadValue, 2, 1);
    grid->addWidget(mLeadUnit, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Sound:"), page), 3, 0);
    auto* sound = new QHBoxLayout;
    sound->addWidget(mSoundFile, 1);
    sound->addWidget(browse);
    sound->addWidget(play);
    grid->addLayout(sound, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("E-Mail:"), page), 4, 0);
    grid->addWidget(mEMail, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addStretch(1);

    connect(mIsReminder, &QCheckBox::toggled, this, &TaskDialog::ReminderSwitched);
    connect(mReminderAt, &QRadioButton::toggled, this, &TaskDialog::UpdateReminderControls);
    connect(mReminderBefore, &QRadioButton::toggled, this, &TaskDialog::UpdateReminderControls);
    connect(browse, &QToolButton::clicked, this, &TaskDialog::BrowseSound);
    connect(play, &QToolButton::clicked, this, &TaskDialog::PlaySound);
    // editingFinished comes on Enter and when the field loses the focus, so an address is
    // remembered without a separate command.
    connect(mEMail->lineEdit(), &QLineEdit::editingFinished, this, &TaskDialog::RememberEMail);
    return page;
}

QWidget* TaskDialog::BuildHyperlink()
{
    auto* page = new QWidget(this);
    mUrl = new QLineEdit(page);
    mUrl->setObjectName(QStringLiteral("eFileURL"));
    mUrl->setAccessibleName(QStringLiteral("Document or link"));
    mUrl->setAccessibleDescription(
        QStringLiteral("A file or web address that belongs to the task"));
    auto* browse = new QPushButton(QStringLiteral("Browse file..."), page);
    browse->setObjectName(QStringLiteral("bBrowseFile"));
    // In a dialog a push button is an auto-default button unless told otherwise, and Enter in the
    // link field could press it.
    browse->setAutoDefault(false);
    auto* open = new QPushButton(QStringLiteral("Open Document/Link"), page);
    open->setObjectName(QStringLiteral("bOpenLink"));
    open->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(browse);
    buttons->addWidget(open);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Document/URL:"), page));
    layout->addWidget(mUrl);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(browse, &QPushButton::clicked, this, &TaskDialog::BrowseLink);
    connect(open, &QPushButton::clicked, this, &TaskDialog::OpenLink);
    return page;
}

QWidget* TaskDialog::BuildNote()
{
    auto* page = new QWidget(this);
    mNote = new QTextEdit(page);
    mNote->setObjectName(QStringLiteral("eNote"));
    mNote->setAccessibleName(QStringLiteral("Note"));
    mNote->setAccessibleDescription(QStringLiteral("The task's formatted note"));
    mRichEdit->SetRichEdit(mNote);
    auto* layout = new QVBoxLayout(page);
    QToolBar* formatting = mRichEdit->MakeToolBar(page);
    // Every button in sight: the dialog is as wide as the toolbar needs.
    formatting->setMinimumWidth(formatting->sizeHint().width());
    layout->addWidget(formatting);
    layout->addWidget(mNote, 1);
    // Each editor writes its changes into the other; MirrorNote stops the echo.
    connect(mNote, &QTextEdit::textChanged, this, [this] { MirrorNote(mNote, mNoteSmall); });
    connect(mNoteSmall, &QTextEdit::textChanged, this, [this] { MirrorNote(mNoteSmall, mNote); });
    return page;
}

QWidget* TaskDialog::BuildInfo()
{
    auto* page = new QWidget(this);
    auto* group = new QGroupBox(QStringLiteral("Checkpoints"), page);
    auto* form = new QFormLayout(group);
    // Captions, names and the dates in LoadFromData are matched by position: created, opened,
    // completed, modified.
    const char* captions[] = {
        "Date Created:", "Date Opened:", "Date Completed:", "Date Last Modified:"};
    const char* names[] = {"lDateCreated", "lDateOpened", "lDateCompleted", "lDateModified"};
    for (int i = 0; i < 4; ++i) {
        mDates[i] = new QLabel(group);
        mDates[i]->setObjectName(QString::fromLatin1(names[i]));
        form->addRow(QString::fromLatin1(captions[i]), mDates[i]);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

// Connects the fields to Changed(). textEdited, activated and clicked fire for the user's own
// actions, so code that sets such a field must call Changed() itself, as BrowseSound does.
// valueChanged, editTextChanged and dateTimeChanged also fire when the program sets a value, which
// is why RestoreState puts the modified state back at its end.
void TaskDialog::WatchChanges()
{
    const auto changed = [this] { Changed(); };
    connect(mName, &QLineEdit::textEdited, this, changed);
    connect(mPriority, &QComboBox::activated, this, changed);
    connect(mStatus, &QComboBox::activated, this, changed);
    connect(mComplete, &QSpinBox::valueChanged, this, changed);
    for (DurationEdit* edit : {mEstimated, mActual})
        connect(edit, &QComboBox::editTextChanged, this, changed);
    connect(mIsDueDate, &QCheckBox::clicked, this, changed);
    connect(mOnce, &QRadioButton::clicked, this, changed);
    connect(mRecurrence, &QRadioButton::clicked, this, changed);
    for (QDateTimeEdit* edit :
         {static_cast<QDateTimeEdit*>(mDueDate), static_cast<QDateTimeEdit*>(mDueTime),
          static_cast<QDateTimeEdit*>(mReminderDate), static_cast<QDateTimeEdit*>(mReminderTime)})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, changed);
    connect(mIsReminder, &QCheckBox::clicked, this, changed);
    connect(mReminderAt, &QRadioButton::clicked, this, changed);
    connect(mReminderBefore, &QRadioButton::clicked, this, changed);
    connect(mLeadValue, &QSpinBox::valueChanged, this, changed);
    connect(mLeadUnit, &QComboBox::activated, this, changed);
    connect(mSoundFile, &QLineEdit::textEdited, this, changed);
    connect(mEMail, &QComboBox::editTextChanged, this, changed);
    connect(mUrl, &QLineEdit::textEdited, this, changed);
    for (QTextEdit* note : {mNote, mNoteSmall})
        connect(note, &QTextEdit::textChanged, this, [this, note] {
            // Writing the mirrored copy emits textChanged as well. The focus tells which editor
            // the user is typing in, so the copy is not counted.
            if (note->hasFocus())
                Changed();
        });
}

// Sets the fields to the values of an empty task, due and reminder at the current minute but both
// switched off.
void TaskDialog::InitControls()
{
    const DateTime now = Clock::Now();
    const QDate today = ToQDate(now);
    mName->clear();
    // Found by value, as the list runs downwards: the item with the value 2, not the second one.
    mPriority->setCurrentIndex(mPriority->findData(2));
    mIsDueDate->setChecked(false);
    // About ten years either way. The range is set before the dates, because a date edit pulls a
    // date outside its range to the nearest limit.
    for (QDateEdit* edit : {mDueDate, mReminderDate})
        edit->setDateRange(today.addDays(-3650), today.addDays(3650));
    mDueDate->setDate(today);
    mDueTime->setTime(MinuteOfDay(now));
    mOnce->setChecked(true);
    mNote->clear();
    mEstimated->SetMinutes(0);
    mActual->SetMinutes(0);
    mIsReminder->setChecked(false);
    mReminderDate->setDate(today);
    mReminderTime->setTime(MinuteOfDay(now));
    mReminderAt->setChecked(true);
    mLeadValue->setValue(1);
    mLeadUnit->setCurrentIndex(0);
    mSoundFile->clear();
    mEMail->setEditText(QString());
    mMsgBox->setChecked(true);
    mStatus->setCurrentIndex(stCreated);
    mUrl->clear();
    for (QLabel* label : mDates)
        label->clear();
    mCategory->SetCategoryId(QString());
    mPages->setCurrentIndex(0);
    mName->setFocus(); // the dialog opens ready for typing the name
    // The three calls are made by hand because a control that already had its starting value emits
    // no signal, and the dependent fields would keep their old state.
    ReminderSwitched();
    UpdateDueControls();
    StatusChanged();
}

void TaskDialog::LoadFromData()
{
    mName->setText(mData.name);
    // A stored priority that is not in the list gives -1 and falls back to index 0, which is
    // priority 5.
    mPriority->setCurrentIndex(std::max(0, mPriority->findData(mData.priority)));
    mCategory->SetCategoryId(mData.categoryId);
    // An older file's rich note shows as text with its formats, never as
    // RTF source; what cannot be read falls back to the plain note.
    if (mData.richNote.isEmpty() ||
        !Rtf::Read(mData.richNote.join(QStringLiteral("\r\n")), *mNote->document()))
        mNote->setPlainText(mData.plainNote.join(QLatin1Char('\n')));
    mIsDueDate->setChecked(mData.isDueDate);
    if (mData.recurrenceKind == rkOnce) {
        mOnce->setChecked(true);
        // The start of the rule for a single date goes before the task's own due date; SaveToData
        // writes the same moment to both when the rule exists.
        const RecurrenceRule* once = mData.rules.FindByKind(rkOnce);
        const DateTime start = once ? once->StartDate() : mData.dueDate;
        // A date outside the usual range is shown as it is.
        const QDate date = ToQDate(start);
        // The range is only ever widened here. Left as it was, the edit would pull an old date to
        // its limit, and saving would store that limit in place of the real date.
        mDueDate->setDateRange(std::min(mDueDate->minimumDate(), date),
                               std::max(mDueDate->maximumDate(), date));
        mDueDate->setDate(date);
        mDueTime->setTime(TimeOf(start));
    } else {
        // This does not run ChooseRecurrence, which listens to clicked, so the stored kind of
        // recurrence stays untouched.
        mRecurrence->setChecked(true);
    }
    UpdateDueControls();
    // Comes before the date and time of the reminder. Ticking the box runs ReminderSwitched, which
    // can copy the due moment into those two fields, and the stored values then replace it.
    mIsReminder->setChecked(mData.isReminder);
    mReminderDate->setDate(ToQDate(mData.reminderDate));
    mReminderTime->setTime(TimeOf(mData.reminderTime));
    mSoundFile->setText(mData.soundFile);
    mEMail->setEditText(mData.eMail);
    mMsgBox->setChecked(mData.showMessageBox != 0);
    (mData.reminderKind == rmBeforeDue ? mReminderBefore : mReminderAt)->setChecked(true);
    mLeadValue->setValue(mData.reminderLeadValue);
    // A stored unit outside 0 to 3 is moved to the nearest one the list has.
    mLeadUnit->setCurrentIndex(std::clamp<int>(mData.reminderLeadUnit, 0, 3));
    {
        // Percentage and status are a pair and go in with their signals blocked. Otherwise setting
        // 50 while the status still reads Created would switch it to Open before the stored status
        // arrives. StatusChanged at the end applies the rules once to the complete pair.
        const QSignalBlocker block(mComplete);
        mComplete->setValue(mData.complete);
    }
    {
        const QSignalBlocker block(mStatus);
        mStatus->setCurrentIndex(std::clamp<int>(mData.status, 0, 5));
    }
    mUrl->setText(mData.url);
    mEstimated->SetDays(mData.estimatedTime);
    mActual->SetDays(mData.actualTime);
    // Same order as the labels made in BuildInfo.
    const QString dates[] = {mData.dateCreated, mData.dateOpened, mData.dateCompleted,
                             mData.dateModified};
    for (int i = 0; i < 4; ++i)
        mDates[i]->setText(dates[i]);
    UpdateReminderControls();
    StatusChanged();
}

// Copies every page into the task data without checking anything; Validate does the checking.
void TaskDialog::SaveToData()
{
    mData.name = mName->text();
    mData.priority = static_cast<std::uint8_t>(mPriority->currentData().toInt());
    mData.categoryId = mCategory->CategoryId();
    mData.plainNote = mNote->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty text gives a list with one empty line. It is turned into an empty list,
    // so that a task without a note is stored without one.
    if (mData.plainNote == QStringList{QString()})
        mData.plainNote.clear();
    // The rich note is written just when there is plain text. Its source is cut into lines at
    // "\r\n", and LoadFromData joins them with the same characters.
    mData.richNote = mData.plainNote.isEmpty()
                         ? QStringList()
                         : Rtf::Write(*mNote->document()).split(QStringLiteral("\r\n"));
    mData.isDueDate = mIsDueDate->isChecked();
    if (mOnce->isChecked()) {
        mData.recurrenceKind = rkOnce;
        const DateTime due = Join(mDueDate->date(), mDueTime->time());
        // Rule and due date must hold the same moment, since LoadFromData prefers the rule.
        // Without such a rule the due date alone carries it.
        if (RecurrenceRule* once = mData.rules.FindByKind(rkOnce))
            once->SetStartDate(due);
        mData.dueDate = due;
    } else {
        // Keeps the repeating kind, so that after a change to Once ChooseRecurrence can return to
        // it without the wizard. The due date is left alone in this branch.
        mData.lastRecurrenceKind = mData.recurrenceKind;
    }
    mData.isReminder = mIsReminder->isChecked();
    mData.reminderDate = FromQDate(mReminderDate->date());
    // The date part is a fixed filler; LoadFromData reads back the time alone.
    mData.reminderTime = Join(QDate(1899, 12, 30), mReminderTime->time());
    mData.soundFile = mSoundFile->text();
    mData.eMail = mEMail->currentText();
    mData.showMessageBox = mMsgBox->isChecked() ? 1 : 0;
    mData.reminderKind = mReminderBefore->isChecked() ? rmBeforeDue : rmAtMoment;
    mData.reminderLeadValue = mLeadValue->value();
    // A combo box without a selection reports -1, which would become 255 in the unsigned byte.
    mData.reminderLeadUnit = static_cast<std::uint8_t>(std::max(0, mLeadUnit->currentIndex()));
    mData.complete = mComplete->value();
    mData.status = static_cast<std::uint8_t>(mStatus->currentIndex());
    mData.url = mUrl->text();
    mData.estimatedTime = mEstimated->GetDays();
    mData.actualTime = mActual->GetDays();
    // Derived from the status and the percentage stored just above, so it has to come after them.
    // A Waiting task at 100 percent counts as done too.
    mData.done = mData.status == stCancelled || mData.status == stOk || mData.complete == 100;
}

// Turns to the page that holds the control before giving it the focus, as a control on a hidden
// page would not be seen.
void TaskDialog::Show(QWidget* control)
{
    for (int i = 0; i < mPages->count(); ++i)
        if (mPages->widget(i)->isAncestorOf(control))
            mPages->setCurrentIndex(i);
    control->setFocus();
}

// Stops at the first thing that is wrong and writes its reason to message, which must not be null
// and is left untouched on success. With interactive set, the field in question is also brought
// into view. Due date and reminder are checked just while their boxes are ticked.
bool TaskDialog::Validate(QString* message, bool interactive)
{
    const auto fail = [&](const QString& text, QWidget* control) {
        *message = text;
        if (interactive)
            Show(control);
        return false;
    };
    if (mName->text().trimmed().isEmpty())
        return fail(QStringLiteral("You must fill 'Name'"), mName);
    if (mCategory->CategoryId().isEmpty())
        return fail(QStringLiteral("You must select 'Category'"), mCategory);
    if (mIsDueDate->isChecked() && !mDueDate->date().isValid())
        return fail(QStringLiteral("You must fill 'Due Date'"), mDueDate);
    if (mIsReminder->isChecked()) {
        if (mReminderAt->isChecked() && !mReminderDate->date().isValid())
            return fail(QStringLiteral("You must fill 'Reminder Date'"), mReminderDate);
        if (mReminderAt->isChecked() && !mReminderTime->time().isValid())
            return fail(QStringLiteral("You must fill 'Reminder Time'"), mReminderTime);
        if (mReminderBefore->isChecked() && mLeadValue->value() < 1)
            return fail(QStringLiteral("You must fill 'Before'."), mLeadValue);
        if (mReminderBefore->isChecked() && mLeadUnit->currentIndex() < 0)
            return fail(QStringLiteral("You must fill 'Before Kind'."), mLeadUnit);
        // The sound may be a path of its own or a name inside the sound folder, the two places
        // PlaySound looks in. No sound at all is allowed.
        const QString sound = mSoundFile->text();
        if (!sound.isEmpty() && !QFileInfo::exists(sound) &&
            !QFileInfo::exists(QDir(mServices.soundFolder).filePath(sound)))
            return fail(QStringLiteral("Sound file ('%1') wasn't found").arg(sound), mSoundFile);
    }
    return true;
}

// A false duration ends the attempt before the base class gets to run, with the dialog still open.
void TaskDialog::Ok()
{
    // Enter in a note makes a new line.
    if (NoteHasFocus())
        return;
    // The field being edited gives up its value first.
    OkButton()->setFocus();
    for (DurationEdit* edit : {mEstimated, mActual})
        if (!edit->Validate(true))
            return;
    // Repeated here for an address that was not entered through editingFinished; remembering the
    // same one twice leaves a single entry.
    RememberEMail();
    BaseEditDialog::Ok();
}

bool TaskDialog::NoteHasFocus() const
{
    return mNote->hasFocus() || mNoteSmall->hasFocus();
}

bool TaskDialog::AnyDropDownOpen() const
{
    // The casts give the list one element type, as it mixes plain combo boxes with duration
    // fields.
    for (const QComboBox* combo : {mPriority, mStatus, static_cast<QComboBox*>(mEstimated),
                                   static_cast<QComboBox*>(mActual), mLeadUnit})
        if (combo->view()->isVisible())
            return true;
    return mCategory->IsPopupOpen();
}

// In a note Enter starts a new line, and in an open list it picks the entry, so in both cases it
// must not accept the dialog.
bool TaskDialog::CanOkByEnter() const
{
    return !NoteHasFocus() && !AnyDropDownOpen();
}

// With a list open, Esc is meant for the list and not for the dialog.
bool TaskDialog::CanCancelByEsc() const
{
    return !AnyDropDownOpen();
}

// Fits the percentage to the status and decides whether it can be edited. mInRule is up meanwhile,
// so the setValue below does not make CompleteChanged answer with a new status. Calling this again
// with the same status changes nothing more.
void TaskDialog::StatusChanged()
{
    if (mInRule)
        return;
    mInRule = true;
    const int status = mStatus->currentIndex();
    const int complete = mComplete->value();
    int value = complete;
    bool editable = true;
    switch (status) {
    case stCreated:
        value = 0;
        break;
    case stOpen:
        // An open task is neither untouched nor finished: 100 becomes 99, 0 becomes 1, and 40
        // stays 40.
        value = complete == 100 ? 99 : complete == 0 ? 1 : complete;
        break;
    // Waiting keeps whatever percentage there is and just locks it.
    case stWaiting:
        editable = false;
        break;
    case stPutOnHold:
        // A finished task that is put on hold starts again from 0; any other percentage is kept,
        // locked.
        value = complete == 100 ? 0 : complete;
        editable = false;
        break;
    default: // cancelled, ok
        value = 100;
        editable = false;
        break;
    }
    if (value != complete) {
        mComplete->setValue(value);
        Changed();
    }
    mComplete->setEnabled(editable);
    mInRule = false;
}

// The other direction: the percentage picks the status. 1 to 99 means Open and 100 means OK,
// unless the task is cancelled, while 0 leaves the status alone. A locked field is ignored, since
// its value was set by the status.
void TaskDialog::CompleteChanged()
{
    if (mInRule || !mComplete->isEnabled())
        return;
    mInRule = true;
    const int value = mComplete->value();
    const int status = mStatus->currentIndex();
    bool ruled = false;
    if (value > 0 && value < 100 && status != stOpen) {
        mStatus->setCurrentIndex(stOpen);
        ruled = true;
    } else if (value == 100 && status != stOk && status != stCancelled) {
        mStatus->setCurrentIndex(stOk);
        // StatusChanged is about to disable the percentage field, so the focus is moved to the
        // status before the field loses it.
        mStatus->setFocus();
        ruled = true;
    }
    mInRule = false;
    if (ruled) {
        Changed();
        // The status signal fired while mInRule was up and was ignored, so the rules are run by
        // hand now that the flag is down. Entering 100 in an open task thus ends with OK, 100
        // percent and the field locked.
        StatusChanged();
    }
}

// Enables the due fields by the check box and the choice between Once and Recurrence, and shows
// the next date of the rule. The rule comes from mData, not from the radio buttons, so the kind
// has to be stored there before this is called.
void TaskDialog::UpdateDueControls()
{
    const bool due = mIsDueDate->isChecked();
    mOnce->setEnabled(due);
    mRecurrence->setEnabled(due);
    mDueDate->setEnabled(due && mOnce->isChecked());
    mDueTime->setEnabled(due && mOnce->isChecked());
    const bool recurring = due && mRecurrence->isChecked();
    mNextDueDate->setEnabled(recurring);
    mRuleButton->setEnabled(recurring);
    mRuleInfo->setEnabled(recurring);
    // No rule is found for a task due once or for a kind that has none yet; the field then shows a
    // dash.
    const RecurrenceRule* rule =
        mData.recurrenceKind == rkOnce ? nullptr : mData.rules.FindByKind(mData.recurrenceKind);
    if (!rule) {
        mNextDueDate->setText(QStringLiteral("-"));
        mNextDueDate->setToolTip(QString());
    } else {
        // The description separates its lines with carriage returns, which are turned into line
        // feeds for display.
        mNextDueDate->setToolTip(rule->Describe().replace(QLatin1Char('\r'), QLatin1Char('\n')));
        // The search starts one minute, 1/1440 of a day, before the rule's own start, so that an
        // occurrence exactly at the start still counts as the next one.
        const DateTime next = rule->NextAfter(rule->StartDate() - 1.0 / 1440);
        mNextDueDate->setText(next > 0 ? TextFormat::DueMoment(next) : QStringLiteral("-"));
    }
}

// Enables the reminder fields and corrects a choice that no longer fits. A lead time needs a due
// date to count from, and a repeating task takes a lead time instead of one fixed moment.
void TaskDialog::UpdateReminderControls()
{
    const bool on = mIsReminder->isChecked();
    const bool due = mIsDueDate->isChecked();
    const bool recurring = due && mRecurrence->isChecked();
    // Both buttons call this method when they are toggled, so their signals are held back while it
    // changes them itself.
    const QSignalBlocker blockAt(mReminderAt);
    const QSignalBlocker blockBefore(mReminderBefore);
    mReminderBefore->setEnabled(due && on);
    mReminderAt->setEnabled(on && !recurring);
    // A repeating task is moved to Before. The other branch goes back to At when Before was chosen
    // and the due date was then switched off.
    if (on && recurring)
        mReminderBefore->setChecked(true);
    else if (on && mReminderBefore->isChecked() && !mReminderBefore->isEnabled())
        mReminderAt->setChecked(true);
    const bool before = mReminderBefore->isChecked() && mReminderBefore->isEnabled();
    mLeadValue->setEnabled(before);
    mLeadUnit->setEnabled(before);
    const bool at = mReminderAt->isChecked() && mReminderAt->isEnabled() && on;
    mReminderDate->setEnabled(at);
    mReminderTime->setEnabled(at);
    mEMail->setEnabled(on);
    mSoundFile->setEnabled(on);
    // BuildReminder keeps these two buttons in local variables, so they are found by their object
    // names.
    for (auto* button : {findChild<QToolButton*>(QStringLiteral("bSoundBrowse")),
                         findChild<QToolButton*>(QStringLiteral("bSoundPlay"))})
        if (button)
            button->setEnabled(on);
}

// Switching the reminder on offers the due moment as its time. The controls are updated first,
// because that can change the choice between At and Before which is tested next.
void TaskDialog::ReminderSwitched()
{
    UpdateReminderControls();
    if (!mIsReminder->isChecked() || !mIsDueDate->isChecked() || !mReminderAt->isChecked())
        return;
    if (mOnce->isChecked()) {
        mReminderDate->setDate(mDueDate->date());
        mReminderTime->setTime(mDueTime->time());
    } else if (const RecurrenceRule* rule = mData.rules.FindByKind(mData.recurrenceKind)) {
        const DateTime next = rule->NextAfter(Clock::Now());
        if (next > 0) {
            mReminderDate->setDate(ToQDate(next));
            mReminderTime->setTime(MinuteOfDay(next));
        }
    }
}

// The kind goes into mData at once, as UpdateDueControls reads it there. lastRecurrenceKind is
// left alone, so choosing Recurrence again brings the former rule back.
void TaskDialog::ChooseOnce()
{
    mData.recurrenceKind = rkOnce;
    UpdateDueControls();
    UpdateReminderControls();
}

void TaskDialog::ChooseRecurrence()
{
    if (mData.lastRecurrenceKind == rkOnce) {
        // Never chosen before: the wizard decides the rule.
        mData.recurrenceKind = rkHourly;
        if (!OpenRecurrence()) {
            // Setting the button does not emit clicked, so ChooseOnce is called to put the kind
            // and the controls back as well.
            mOnce->setChecked(true);
            ChooseOnce();
            return;
        }
    } else {
        mData.recurrenceKind = mData.lastRecurrenceKind;
    }
    UpdateDueControls();
    UpdateReminderControls();
}

// Returns true when the wizard was accepted. Without a wizard the answer is the same as for a
// cancelled one.
bool TaskDialog::OpenRecurrence()
{
    if (!mServices.recurrence)
        return false;
    // The wizard works on a copy of the kind, which is taken over after it was accepted. The rules
    // themselves are handed to it directly.
    std::uint8_t kind = mData.recurrenceKind;
    if (!mServices.recurrence->Edit(mData.rules, kind, this))
        return false;
    mData.recurrenceKind = kind;
    // Remembered together with the current kind, so ChooseRecurrence does not ask again after a
    // visit to Once.
    mData.lastRecurrenceKind = kind;
    UpdateDueControls();
    UpdateReminderControls();
    return true;
}

// Shows nothing when there is no rule for the current kind.
void TaskDialog::ShowRuleInfo()
{
    if (const RecurrenceRule* rule = mData.rules.FindByKind(mData.recurrenceKind))
        QMessageBox::information(this, windowTitle(),
                                 rule->Describe().replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void TaskDialog::BrowseSound()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Sound"), mServices.soundFolder,
                                     QStringLiteral("Media files (*.wav)"));
    // A cancelled file dialog returns an empty name, and the old entry stays.
    if (file.isEmpty())
        return;
    mSoundFile->setText(file);
    Changed();
}

void TaskDialog::PlaySound()
{
    QString file = mSoundFile->text();
    if (!QFileInfo::exists(file))
        file = QDir(mServices.soundFolder).filePath(file);
    // isFile also turns away an empty entry, which the line above has resolved to the sound folder
    // itself: that exists but is no file.
    if (QFileInfo(file).isFile() && mServices.sounds)
        mServices.sounds->Play(file);
}

// Keeps the list ordered from oldest to newest. An address used again is taken out and added at
// the end, so it appears once and is the last to be dropped. With ten entries, an eleventh pushes
// out the one at index 0.
void TaskDialog::RememberEMail()
{
    const QString value = mEMail->currentText().trimmed();
    if (value.isEmpty())
        return;
    const int existing = mEMail->findText(value);
    if (existing >= 0)
        mEMail->removeItem(existing);
    mEMail->addItem(value);
    while (mEMail->count() > kMaxEMails)
        mEMail->removeItem(0);
    // Removing and adding items can change the text in the edit line, so the trimmed address is
    // put back.
    mEMail->setEditText(value);
}

QStringList TaskDialog::EMailHistory() const
{
    QStringList items;
    for (int i = 0; i < mEMail->count(); ++i)
        items.append(mEMail->itemText(i));
    return items;
}

void TaskDialog::BrowseLink()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Document/URL"),
                                                      QString(), QStringLiteral("All files (*)"));
    if (file.isEmpty())
        return;
    // setText does not emit textEdited, so the change has to be reported by hand.
    mUrl->setText(file);
    Changed();
}

// An existing file goes first and is opened by its absolute path. Other text is read by
// fromUserInput, which completes an address typed without its scheme. An empty field does nothing.
void TaskDialog::OpenLink()
{
    const QString text = mUrl->text().trimmed();
    if (QFileInfo::exists(text))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()));
    else if (!text.isEmpty())
        QDesktopServices::openUrl(QUrl::fromUserInput(text));
}

// Copies the whole note as HTML, so formats survive an edit in the small field. setHtml emits
// textChanged on the target, which would send the note straight back; the flag ends the exchange
// after one copy.
void TaskDialog::MirrorNote(QTextEdit* from, QTextEdit* to)
{
    if (mMirroring)
        return;
    mMirroring = true;
    to->document()->setHtml(from->document()->toHtml());
    mMirroring = false;
}

// Fills in the e-mail list in both modes and, for a new task, the remembered fields. Whether a
// reminder is wanted is not among them; just its details come back.
void TaskDialog::RestoreState(const Settings& s)
{
    const QString history = s.Read(kMru, QStringLiteral("EH"), QString());
    mEMail->clear();
    for (const QString& entry : history.split(QLatin1Char(','), Qt::SkipEmptyParts))
        mEMail->addItem(entry);
    while (mEMail->count() > kMaxEMails)
        mEMail->removeItem(0);
    // Clearing and filling the list has overwritten the edit line, so an existing task gets its
    // own address back.
    mEMail->setEditText(Mode() == ModeNew ? QString() : mData.eMail);
    if (Mode() != ModeNew)
        return;
    // Several of the fields set below report a change even when the program sets them, so the
    // state is noted here and restored at the end.
    const bool wasModified = Modified();
    // The category the window is filtered by goes first, then the remembered one, then the first
    // there is. SetCategoryId empties an id that no longer exists, so a deleted category also ends
    // at the first.
    QString id = mServices.filterCategoryId;
    if (id.isEmpty())
        id = s.Read(kHistory, QStringLiteral("Category"), QString());
    mCategory->SetCategoryId(id);
    if (mCategory->CategoryId().isEmpty())
        mCategory->SetCategoryId(mCategory->FirstCategoryId());
    const DateTime now = Clock::Now();
    mIsDueDate->setChecked(s.Read(kHistory, QStringLiteral("IsDueDate"), false));
    // A remembered due moment that has passed moves on: to today at its
    // time, or tomorrow when that time has passed too.
    QDate dueDate = ToQDate(ReadMoment(s, QStringLiteral("DueDate1"), now));
    const QTime dueTime = MinuteOfDay(ReadMoment(s, QStringLiteral("DueTime1"), now));
    // Remembered 3 May at 09:00, opened 10 May: at 08:00 this gives 10 May 09:00, and at 10:30 it
    // gives 11 May 09:00. Comparing whole minutes keeps a moment in the current minute, which is
    // also what the fallback to now yields.
    if (AtMinute(dueDate, dueTime) < StartOfMinute(now)) {
        dueDate = ToQDate(now);
        if (AtMinute(dueDate, dueTime) < StartOfMinute(now))
            dueDate = dueDate.addDays(1);
    }
    mDueDate->setDate(dueDate);
    mDueTime->setTime(dueTime);
    mSoundFile->setText(s.Read(kHistory, QStringLiteral("ReminderFile"), QString()));
    // Qt ignores unchecking the checked button of an exclusive pair, so a stored false does
    // nothing here and the button stored as true decides.
    mReminderAt->setChecked(s.Read(kHistory, QStringLiteral("rReminderOnce"), true));
    mReminderBefore->setChecked(s.Read(kHistory, QStringLiteral("rReminderRelative"), false));
    mReminderDate->setDate(ToQDate(ReadMoment(s, QStringLiteral("eReminderDate"), now)));
    mReminderTime->setTime(MinuteOfDay(ReadMoment(s, QStringLiteral("eReminderTime"), now)));
    mEMail->setEditText(s.Read(kHistory, QStringLiteral("eReminderEMail"), QString()));
    mLeadValue->setValue(s.Read(kHistory, QStringLiteral("eRemindRelativeValue"), 1));
    // The unit is remembered by its text. When no item has that text, the selection stays as it
    // was.
    const int unit =
        mLeadUnit->findText(s.Read(kHistory, QStringLiteral("eRemindRelativeKind"), QString()));
    if (unit >= 0)
        mLeadUnit->setCurrentIndex(unit);
    UpdateDueControls();
    UpdateReminderControls();
    // Remembered values are a starting point, not a change by the user.
    SetModified(wasModified);
}

// Writes the keys that RestoreState reads, so a key or format changed here must be changed there
// too.
void TaskDialog::SaveState(Settings& s) const
{
    // A cancelled dialog leaves nothing behind for the next one.
    if (!Accepted())
        return;
    s.Write(kMru, QStringLiteral("EH"), EMailHistory().join(QLatin1Char(',')));
    s.Write(kHistory, QStringLiteral("Category"), mCategory->CategoryId());
    s.Write(kHistory, QStringLiteral("DueDate1"), MomentText(FromQDate(mDueDate->date())));
    // Date and time are kept under two keys. The time is written with the filler date, as in
    // "1899-12-30 09:30:00", and RestoreState takes the minute of the day from it.
    s.Write(kHistory, QStringLiteral("DueTime1"),
            MomentText(Join(QDate(1899, 12, 30), mDueTime->time())));
    s.Write(kHistory, QStringLiteral("IsDueDate"), mIsDueDate->isChecked());
    s.Write(kHistory, QStringLiteral("ReminderFile"), mSoundFile->text());
    s.Write(kHistory, QStringLiteral("rReminderOnce"), mReminderAt->isChecked());
    s.Write(kHistory, QStringLiteral("rReminderRelative"), mReminderBefore->isChecked());
    s.Write(kHistory, QStringLiteral("eReminderDate"),
            MomentText(FromQDate(mReminderDate->date())));
    s.Write(kHistory, QStringLiteral("eReminderTime"),
            MomentText(Join(QDate(1899, 12, 30), mReminderTime->time())));
    s.Write(kHistory, QStringLiteral("eReminderEMail"), mEMail->currentText());
    s.Write(kHistory, QStringLiteral("eRemindRelativeValue"), mLeadValue->value());
    s.Write(kHistory, QStringLiteral("eRemindRelativeKind"), mLeadUnit->currentText());
}

} // namespace quill
