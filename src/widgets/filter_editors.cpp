/*
 * Builds the two drop-down editors for filter rows, one for dates and one for lists of choices.
 * Each keeps a pointer to a buffer owned by the caller: SetData stores it and loads the controls,
 * and SaveToData writes the controls back into the same object. The buffer must therefore live as
 * long as the editor may use it. User edits are reported through Changed, while the check list
 * uses mLoading to keep its own filling from counting as an edit.
 */
#include "filter_editors.h"

#include "base/text_format.h"
#include "model/filter_field.h"
#include "presentation/filter_rows.h"
#include "presentation/icons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quill {

using namespace DateUtil;

namespace {

// An empty short date format leaves Qt's own display format in place.
QDateEdit* NewDateBox(QWidget* parent, const char* name)
{
    auto* box = new QDateEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setCalendarPopup(true);
    if (const QString format = TextFormat::Settings().shortDateFormat; !format.isEmpty())
        box->setDisplayFormat(format);
    return box;
}

// A QDate carries no time, so the stored limits are whole days.
DateTime DayOf(const QDateEdit* box)
{
    return FromQDate(box->date());
}

// A drop-down has no window frame of its own: a line marks its edge.
void DrawPopupFrame(QWidget* form)
{
    if (!(form->windowFlags() & Qt::Popup))
        return;
    QPainter painter(form);
    painter.setPen(form->palette().color(QPalette::Dark));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height.
    // For a form of 200 by 100 the rectangle is 199 by 99, and the line falls on the last visible
    // pixels.
    painter.drawRect(form->rect().adjusted(0, 0, -1, -1));
}

} // namespace

// Creates every control before InitControls runs, since that call touches them all. The signals
// are connected by then, so the first choice of an option already passes through the handler.
EditDateFilterDialog::EditDateFilterDialog(QWidget* parent)
    : BaseEditDialog(QStringLiteral("frmEditDateFilter"), QStringLiteral("Date filter"), ModeEdit,
                     QString(), parent)
{
    mOptions = new QButtonGroup(this);
    auto* grid = new QGridLayout;
    const char* const options[] = {"None", "Relative", "Date", "Range"};
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(QLatin1String(options[i]), this);
        option->setObjectName(QStringLiteral("rb") + QLatin1String(options[i]));
        // The button id is also the layout row and the mode stored in the buffer: "Range" is 3,
        // stands in row 3 and is saved as mode 3. Reordering the options would change the meaning
        // of stored modes.
        mOptions->addButton(option, i);
        grid->addWidget(option, i, 0);
    }
    mPeriod = new QComboBox(this);
    mPeriod->setObjectName(QStringLiteral("cbPeriod"));
    // The list index is stored as the period, and LoadFromData relies on the same limit of 12; the
    // operators below do the same with 6.
    for (int p = 0; p < 12; ++p)
        mPeriod->addItem(FilterItemField_Date::PeriodCaption(p));
    grid->addWidget(mPeriod, 1, 1, 1, 3);

    mOperator = new QComboBox(this);
    mOperator->setObjectName(QStringLiteral("cbOperator"));
    for (int op = 0; op < 6; ++op)
        mOperator->addItem(FilterItemField_Date::OperatorCaption(op));
    mValue = NewDateBox(this, "deValue");
    grid->addWidget(mOperator, 2, 1);
    grid->addWidget(mValue, 2, 2, 1, 2);

    mFrom = NewDateBox(this, "deFrom");
    mTo = NewDateBox(this, "deTo");
    grid->addWidget(mFrom, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral(" to "), this), 3, 2);
    grid->addWidget(mTo, 3, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    mIncludeEmpty = new QCheckBox(QStringLiteral("Show task without date"), this);
    mIncludeEmpty->setObjectName(QStringLiteral("cbIncludeEmpty"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(grid);
    layout->addWidget(mIncludeEmpty);
    layout->addStretch(1);
    layout->addWidget(ButtonRow());
    setSizeGripEnabled(true);

    // Switching options toggles two buttons, one off and one on. Reacting only to the one switched
    // on gives a single Changed per switch.
    connect(mOptions, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) {
            EnableOptionControls();
            Changed();
        }
    });
    for (QComboBox* list : {mPeriod, mOperator})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    for (QDateEdit* box : {mValue, mFrom, mTo})
        connect(box, &QDateEdit::dateChanged, this, [this] { Changed(); });
    connect(mIncludeEmpty, &QCheckBox::toggled, this, [this] { Changed(); });
    InitControls();
    EnableOptionControls();
}

void EditDateFilterDialog::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that the frame line ends up on top.
    BaseEditDialog::paintEvent(event);
    DrawPopupFrame(this);
}

// Null detaches the buffer: the controls keep what they show, and SaveToData then does nothing.
void EditDateFilterDialog::SetData(DateFilterDataObject* data)
{
    mData = data;
    if (data)
        LoadData();
}

// Enables the controls of the checked option only. "None" has none of its own, so with id 0 all
// five are disabled.
void EditDateFilterDialog::EnableOptionControls()
{
    const int option = mOptions->checkedId();
    mPeriod->setEnabled(option == 1);
    mOperator->setEnabled(option == 2);
    mValue->setEnabled(option == 2);
    mFrom->setEnabled(option == 3);
    mTo->setEnabled(option == 3);
}

void EditDateFilterDialog::InitControls()
{
    mOptions->button(0)->setChecked(true);
    mPeriod->setCurrentIndex(1); // "Today"
    mOperator->setCurrentIndex(0);
    mIncludeEmpty->setVisible(true);
    // Called directly because checking an option that is already checked sends no signal.
    EnableOptionControls();
}

void EditDateFilterDialog::LoadFromData()
{
    if (!mData)
        return;
    // A mode outside 0 to 3 has no button, so the earlier choice stays.
    if (QAbstractButton* option = mOptions->button(mData->mode))
        option->setChecked(true);
    // Out-of-range values fall back to the defaults of InitControls: a period of 12 or more
    // becomes 1, an operator of 6 or more becomes 0.
    mPeriod->setCurrentIndex(mData->period < 12 ? mData->period : 1);
    mOperator->setCurrentIndex(mData->op < 6 ? mData->op : 0);
    mValue->setDate(ToQDate(mData->value));
    mFrom->setDate(ToQDate(mData->from));
    mTo->setDate(ToQDate(mData->to));
    mIncludeEmpty->setChecked(mData->includeEmpty);
    // Hiding the box does not reset it; its state is still loaded and saved.
    mIncludeEmpty->setVisible(mData->showEmptyOption);
    EnableOptionControls();
}

// Saves the disabled controls as well, so the values of the options not chosen survive until the
// user returns to them.
void EditDateFilterDialog::SaveToData()
{
    if (!mData)
        return;
    // checkedId is -1 when no button is checked; the max turns that into mode 0 instead of letting
    // the cast make it 255.
    mData->mode = static_cast<std::uint8_t>(std::max(0, mOptions->checkedId()));
    mData->period = static_cast<std::uint8_t>(mPeriod->currentIndex());
    mData->op = static_cast<std::uint8_t>(mOperator->currentIndex());
    mData->value = DayOf(mValue);
    mData->from = DayOf(mFrom);
    mData->to = DayOf(mTo);
    mData->includeEmpty = mIncludeEmpty->isChecked();
}

EditFilterCheckListDialog::EditFilterCheckListDialog(QWidget* parent)
    : BaseEditDialog(QStringLiteral("frmEditFilterCheckList"), QStringLiteral("Filter"), ModeEdit,
                     QString(), parent)
{
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tbCheckList"));
    QAction* uncheck = tools->addAction(QStringLiteral("Uncheck All"));
    uncheck->setObjectName(QStringLiteral("actionUncheckAll"));
    QAction* check = tools->addAction(QStringLiteral("Check All"));
    check->setObjectName(QStringLiteral("actionCheckAll"));
    connect(uncheck, &QAction::triggered, this, [this] { CheckAll(false); });
    connect(check, &QAction::triggered, this, [this] { CheckAll(true); });

    mList = new QTreeWidget(this);
    mList->setObjectName(QStringLiteral("clbItems"));
    mList->setColumnCount(2);
    mList->setHeaderHidden(true);
    mList->setRootIsDecorated(false);
    // The last section must not stretch, or the icon column would take the spare width meant for
    // the captions.
    mList->header()->setStretchLastSection(false);
    mList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    mList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // itemChanged also fires when code alters an item, so mLoading separates filling the list from
    // a user's click.
    connect(mList, &QTreeWidget::itemChanged, this, [this] {
        if (!mLoading)
            Changed();
    });

    mEmptyPanel = new QWidget(this);
    mEmptyPanel->setObjectName(QStringLiteral("pnlShowEmpty"));
    auto* emptyLayout = new QHBoxLayout(mEmptyPanel);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(new QLabel(QStringLiteral("Show empty field:"), mEmptyPanel));
    mEmptyYes = new QRadioButton(QStringLiteral("Yes"), mEmptyPanel);
    mEmptyYes->setObjectName(QStringLiteral("rbEmptyYes"));
    mEmptyNo = new QRadioButton(QStringLiteral("No"), mEmptyPanel);
    mEmptyNo->setObjectName(QStringLiteral("rbEmptyNo"));
    emptyLayout->addWidget(mEmptyYes);
    emptyLayout->addWidget(mEmptyNo);
    emptyLayout->addStretch(1);
    // The clicked signal, unlike toggled, is not sent by setChecked, so loading needs no guard for
    // these two buttons.
    for (QRadioButton* option : {mEmptyYes, mEmptyNo})
        connect(option, &QRadioButton::clicked, this, [this] { Changed(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tools);
    layout->addWidget(mList, 1);
    layout->addWidget(mEmptyPanel);
    layout->addWidget(ButtonRow());
    setSizeGripEnabled(true);
    // Stays hidden until LoadFromData finds a buffer that asks for it.
    mEmptyPanel->hide();
}

void EditFilterCheckListDialog::paintEvent(QPaintEvent* event)
{
    BaseEditDialog::paintEvent(event);
    DrawPopupFrame(this);
}

// The load is skipped for null, since LoadFromData reads the buffer without a check of its own.
void EditFilterCheckListDialog::SetData(ArrayFilterDataObject* data)
{
    mData = data;
    if (data)
        LoadData();
}

// The guard replaces one report per altered item by a single Changed at the end: with ten items
// unchecked, "Check All" reports once and not ten times.
void EditFilterCheckListDialog::CheckAll(bool checked)
{
    mLoading = true;
    for (int i = 0; i < mList->topLevelItemCount(); ++i)
        mList->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    mLoading = false;
    Changed();
}

void EditFilterCheckListDialog::LoadFromData()
{
    mLoading = true;
    mList->clear();
    for (const auto& choice : mData->items) {
        // Creating the item with the list as parent appends it, so its position equals the index
        // of the choice. SaveToData depends on this, and sorting the list would break it.
        auto* item = new QTreeWidgetItem(mList, QStringList{choice.caption});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, choice.checked ? Qt::Checked : Qt::Unchecked);
        // Any other kind of images leaves the second column without an icon.
        if (mData->images == ArrayFilterDataObject::StatusImages)
            item->setIcon(1, Icons::Status(choice.imageIndex));
        else if (mData->images == ArrayFilterDataObject::PriorityImages)
            item->setIcon(1, Icons::Priority(choice.imageIndex));
    }
    mEmptyPanel->setVisible(mData->showEmptyOption);
    (mData->emptyMode == 1 ? mEmptyNo : mEmptyYes)->setChecked(true);
    mLoading = false;
}

// Writes back only the check marks and the empty mode, 1 for "No" and 0 for "Yes"; captions and
// images are left alone.
void EditFilterCheckListDialog::SaveToData()
{
    mData->emptyMode = mEmptyNo->isChecked() ? 1 : 0;
    // Items and choices are matched by position, and the loop stops at the shorter of the two.
    for (int i = 0; i < mList->topLevelItemCount() && i < int(mData->items.size()); ++i)
        mData->items[std::size_t(i)].checked = mList->topLevelItem(i)->checkState(0) == Qt::Checked;
}

} // namespace quill
