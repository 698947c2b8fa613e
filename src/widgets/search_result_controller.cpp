/*
 * Asks for a search text, scope and note option, lists the matching tasks and opens the chosen
 * one. FindTasks seeds the dialog from the focused task and hands a confirmed request to Search,
 * which stores task identifiers in mResults and rebuilds the list from them. List row i stands for
 * mResults[i], and both change together when a task is deleted or the tasks are cleared. Each row
 * also carries the searched text, which the delegate reads back to mark the match. Tasks are
 * looked up by identifier when needed, so no task pointer is kept between calls.
 */
#include "search_result_controller.h"

#include "base/settings.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "model/task_search.h"
#include "presentation/application_prop_manager.h"
#include "presentation/task_edit_controller.h"
#include "presentation/task_view_controller.h"
#include "widgets/accessible_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

namespace quill {

namespace {

const QString kState = QStringLiteral("State");
// FillResultList writes both roles; SelectedTask reads the identifier and the delegate reads the
// searched text.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kMatchRole = Qt::UserRole + 2;

// Draws a result row with the searched text marked in the name.
class MatchDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString name = opt.text;
        const QString match = index.data(kMatchRole).toString();
        // Both strings are folded the same way, but `at` then indexes the unfolded name, so this
        // relies on folding keeping the length. For the name "Pay rent now" and the match "rent",
        // `at` is 4 and the pieces below are "Pay ", "rent" and " now".
        const qsizetype at =
            match.isEmpty()
                ? -1
                : TaskSearch::FoldAsciiCapitals(name).indexOf(TaskSearch::FoldAsciiCapitals(match));
        // A task can be listed because of its note, with no match in its name; such a row is drawn
        // the usual way. The base class gets the original option because it runs initStyleOption
        // itself.
        if (at < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // With the text emptied, the style draws the rest of the item, such as background and
        // selection, and the name is painted in three pieces on top.
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect text =
            style ? style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget) : opt.rect;
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
        const QString before = name.left(at);
        const QString found = name.mid(at, match.size());
        const QString after = name.mid(at + match.size());
        painter->save();
        QFont bold = opt.font;
        bold.setBold(true);
        const QFontMetrics plain(opt.font);
        const QFontMetrics strong(bold);
        int x = text.left() + 2;
        // Centres the line of text on the row. With top 0, height 20, ascent 12 and descent 4 the
        // baseline is 14, so the text spans 2 to 18.
        const int baseline = text.top() + (text.height() + plain.ascent() - plain.descent()) / 2;
        painter->setPen(opt.palette.color(role));
        painter->setFont(opt.font);
        painter->drawText(x, baseline, before);
        x += plain.horizontalAdvance(before);
        // Measured with the bold metrics, since the match is drawn bold and usually needs more
        // room than in the plain font. A selected row gets no fill, so its highlight stays visible
        // behind the highlighted-text colour.
        const QRect mark(x, text.top() + 2, strong.horizontalAdvance(found), text.height() - 4);
        if (!selected)
            painter->fillRect(mark, QColor(255, 230, 120));
        painter->setFont(bold);
        painter->drawText(x, baseline, found);
        x += strong.horizontalAdvance(found);
        painter->setFont(opt.font);
        painter->drawText(x, baseline, after);
        // The view uses the same painter for other rows, so the pen and font set here must not
        // carry over.
        painter->restore();
    }
};

} // namespace

// --- FindDialog -----------------------------------------------------------------

FindDialog::FindDialog(const QString& placementFile, bool proposedText, QWidget* parent)
    : QDialog(parent), mPlacement(placementFile)
{
    setObjectName(QStringLiteral("TFrmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    mText = new QComboBox(this);
    mText->setObjectName(QStringLiteral("eText"));
    mText->setEditable(true);
    // CommitText alone maintains the recent list; the combo's own insertion on Enter would bypass
    // its duplicate check and limit.
    mText->setInsertPolicy(QComboBox::NoInsert);
    mText->setMaxVisibleItems(10);
    // An editable combo completes from its entries by default, which could turn a short new text
    // into an earlier longer one.
    mText->setCompleter(nullptr);
    auto* scopeBox = new QGroupBox(QStringLiteral("Scope"), this);
    scopeBox->setObjectName(QStringLiteral("eScope"));
    mScope = new QButtonGroup(this);
    auto* scopeLayout = new QVBoxLayout(scopeBox);
    const char* scopes[] = {"All Tasks", "Done Tasks", "Undone Tasks", "Use filter settings"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(scopes[i]), scopeBox);
        radio->setObjectName(QStringLiteral("eScope%1").arg(i));
        // The button ids 0 to 3 are the scope values that go into FindTaskParam and the stored
        // state, so the order of the captions matters.
        mScope->addButton(radio, i);
        scopeLayout->addWidget(radio);
    }
    mNote = new QCheckBox(QStringLiteral("Search in note"), this);
    mNote->setObjectName(QStringLiteral("chNote"));
    mOk = new QPushButton(QStringLiteral("Ok"), this);
    mOk->setObjectName(QStringLiteral("bOk"));
    mOk->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("bCancel"));

    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(QStringLiteral("Text:"), this));
    textRow->addWidget(mText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mOk);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(textRow);
    layout->addWidget(scopeBox);
    layout->addWidget(mNote);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(322, 202);

    connect(mText, &QComboBox::editTextChanged, this,
            [this](const QString& text) { mOk->setEnabled(!text.isEmpty()); });
    connect(mText, &QComboBox::activated, this, &FindDialog::CommitText);
    connect(mText->lineEdit(), &QLineEdit::editingFinished, this, &FindDialog::CommitText);
    connect(mOk, &QPushButton::clicked, this, [this] {
        mOk->setFocus(); // the text box commits its value first
        // The text may already have been committed by the focus change; a second call finds it in
        // the list and changes nothing.
        CommitText();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    DescribeControls(this, {{"eText", "Find",
                             "The words to look for; earlier searches are in "
                             "the list"},
                            {"eScope0", nullptr, "Looks through every task"},
                            {"eScope1", nullptr, "Looks through the completed tasks"},
                            {"eScope2", nullptr, "Looks through the tasks not yet done"},
                            {"eScope3", nullptr, "Looks through the tasks the filter shows"},
                            {"chNote", nullptr, "Looks in the notes as well as the names"},
                            {"bOk", nullptr, "Lists the tasks found"}});
    DescribeCommonControls(this);

    const Settings state(mPlacement);
    // Entries past kMaxRecent are dropped, so a longer stored history is cut to its first ten.
    for (const QString& text : ApplicationPropManager::ParseFileHistory(
             mPlacement.isEmpty() ? QString()
                                  : state.Read(kState, QStringLiteral("MRU"), QString())))
        if (mText->count() < kMaxRecent)
            mText->addItem(text);
    // Must follow the filling of the list, because adding the first item to an empty combo also
    // puts that item into the edit field. A proposed text suppresses the remembered one;
    // ShowFindDialog sets it afterwards.
    if (!proposedText && !mPlacement.isEmpty())
        mText->setEditText(state.Read(kState, QStringLiteral("Text"), QString()));
    else
        mText->setEditText(QString());
    SetScope(mPlacement.isEmpty() ? 0 : state.Read(kState, QStringLiteral("Scope"), 0));
    mNote->setChecked(mPlacement.isEmpty() ? true
                                           : state.Read(kState, QStringLiteral("Note"), true));
    // editTextChanged is not emitted when an empty field is set to empty again, so the button's
    // first state has to be set by hand.
    mOk->setEnabled(!mText->currentText().isEmpty());
}

int FindDialog::Scope() const
{
    // checkedId() is -1 while no button is checked, which counts as scope 0.
    return std::max(0, mScope->checkedId());
}

void FindDialog::SetScope(int scope)
{
    // A stored scope can be any number: 7 selects button 3 and -2 selects button 0.
    if (QAbstractButton* button = mScope->button(std::clamp(scope, 0, 3)))
        button->setChecked(true);
}

bool FindDialog::SearchInNote() const
{
    return mNote->isChecked();
}

QStringList FindDialog::Recent() const
{
    QStringList items;
    for (int i = 0; i < mText->count(); ++i)
        items.append(mText->itemText(i));
    return items;
}

// The comparison ignores case, so "Milk" is not added when "milk" is listed, and the older
// spelling stays. An empty text is never added.
void FindDialog::CommitText()
{
    const QString text = mText->currentText();
    if (text.isEmpty())
        return;
    for (int i = 0; i < mText->count(); ++i)
        if (mText->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return; // a known text keeps its place
    mText->insertItem(0, text);
    while (mText->count() > kMaxRecent)
        mText->removeItem(mText->count() - 1);
    // Inserting and removing items can change the current item and with it the edit field, so the
    // typed text is put back.
    mText->setEditText(text);
}

// Accepting and rejecting both end here, so the values are remembered after Cancel as well. A
// failed write is swallowed so that the dialog still closes with its result.
void FindDialog::done(int result)
{
    if (!mPlacement.isEmpty()) {
        try {
            QDir().mkpath(QFileInfo(mPlacement).absolutePath());
            Settings state(mPlacement);
            state.Write(kState, QStringLiteral("Text"), mText->currentText());
            state.Write(kState, QStringLiteral("MRU"),
                        ApplicationPropManager::FormatFileHistory(Recent()));
            state.Write(kState, QStringLiteral("Scope"), Scope());
            state.Write(kState, QStringLiteral("Note"), mNote->isChecked());
        } catch (const SettingsWriteError&) {
            // The next search starts from the defaults; nothing else is lost.
        }
    }
    QDialog::done(result);
}

// Only the text of the request reaches the dialog; scope and note option start from the stored
// state. If the dialog is not accepted, the request stays as it was.
bool FindDialog::ShowFindDialog(FindTaskParam& request, const QString& placementFile,
                                QWidget* parent)
{
    const bool proposed = !request.searchText.isEmpty();
    FindDialog dialog(placementFile, proposed, parent);
    if (proposed)
        dialog.TextBox()->setEditText(request.searchText);
    // With the whole text selected, typing replaces the proposed or remembered words at once.
    dialog.TextBox()->lineEdit()->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.searchText = dialog.TextBox()->currentText();
    request.scope = dialog.Scope();
    request.searchInNote = dialog.SearchInNote();
    return true;
}

// --- SearchResultController -----------------------------------------------------

SearchResultController::SearchResultController(QObject* parent) : QObject(parent) {}

// Unregisters from the task manager, which would otherwise keep calling a destroyed listener. The
// manager is held by a plain pointer, so it must still exist here or have been replaced by null
// before.
SearchResultController::~SearchResultController()
{
    SetTaskManager(nullptr);
}

// The old manager is left before the new one is joined, so this object listens to one manager at a
// time. Null just detaches; mResults is not touched.
void SearchResultController::SetTaskManager(TaskManager* tasks)
{
    if (mTasks)
        mTasks->RemoveListener(this);
    mTasks = tasks;
    if (mTasks)
        mTasks->AddListener(this);
}

void SearchResultController::SetResultPanel(QDockWidget* panel)
{
    mPanel = panel;
}

void SearchResultController::SetResultList(QListWidget* list)
{
    if (mList)
        mList->removeEventFilter(this);
    mList = list;
    if (!list)
        return;
    // A view does not own its delegate, so the list is made its parent and deletes it.
    list->setItemDelegate(new MatchDelegate(list));
    list->installEventFilter(this);
    connect(list, &QListWidget::itemDoubleClicked, this, &SearchResultController::OpenSelected);
    // Shows the results of an earlier search in a list that is attached later.
    FillResultList();
}

bool SearchResultController::CanFindTasks() const
{
    if (mView)
        return true;
    return mTasks && mTasks->Count() > 0;
}

// Needs both the view and the manager. The focused task's name becomes the proposed text, and with
// no focused task the dialog falls back to the remembered one. ShowDialog, when set, takes the
// place of the real dialog.
void SearchResultController::FindTasks()
{
    if (!mView || !mTasks)
        return;
    FindTaskParam request;
    if (Task* focused = mView->FocusedTask())
        request.searchText = focused->GetName();
    const bool confirmed =
        ShowDialog
            ? ShowDialog(request)
            : FindDialog::ShowFindDialog(request, mPlacement, mList ? mList->window() : nullptr);
    if (!confirmed)
        return;
    Search(request);
}

void SearchResultController::Search(const FindTaskParam& request)
{
    if (!mTasks)
        return;
    // Stored before the list is rebuilt, because FillResultList copies it into every row for the
    // delegate.
    mLastText = request.searchText;
    mResults.clear();
    // Without a task view no task counts as visible.
    const auto visible = [this](Task* task) { return mView && mView->IsTaskVisible(task); };
    for (Task* task : TaskSearch::FindTasks(*mTasks, request.searchText, request.scope,
                                            request.searchInNote, visible))
        mResults.push_back(task->GetId());
    // Runs for an empty result too, so the rows of the previous search are gone before the message
    // appears.
    FillResultList();
    if (!mResults.empty()) {
        if (mPanel) {
            mPanel->show();
            mPanel->raise();
            mPanel->setFocus();
        }
        // The list takes the focus last, since the event filter sees Enter and Escape only when
        // the keys go to the list.
        if (mList)
            mList->setFocus();
        return;
    }
    QMessageBox::information(
        mList ? mList->window() : nullptr, QStringLiteral("Find"),
        QStringLiteral("Search task for '%1' not found").arg(request.searchText));
}

// Rebuilds every row from mResults. An identifier with no task still gets a row, with an empty
// name, because TaskDeleting relies on equal positions in both.
void SearchResultController::FillResultList()
{
    if (!mList || !mTasks)
        return;
    mList->clear();
    for (const QString& id : mResults) {
        const Task* task = mTasks->FindById(id);
        auto* item = new QListWidgetItem(task ? task->GetName() : QString(), mList);
        item->setData(kIdRole, id);
        item->setData(kMatchRole, mLastText);
    }
    // Makes the first result current, so Enter can open it without a prior click.
    if (mList->count() > 0)
        mList->setCurrentRow(0);
}

Task* SearchResultController::SelectedTask() const
{
    if (!mList || !mTasks || mResults.empty())
        return nullptr;
    const QListWidgetItem* item = mList->currentItem();
    // A row can be current without being selected, so both are checked. The lookup can also give
    // null, which OpenSelected tests for.
    return item && item->isSelected() ? mTasks->FindById(item->data(kIdRole).toString()) : nullptr;
}

void SearchResultController::OpenSelected()
{
    if (Task* task = SelectedTask(); task && mEditor)
        mEditor->EditTask(task);
}

// Returning true keeps Enter and Escape from the list itself; other keys and events pass on
// unchanged.
bool SearchResultController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OpenSelected();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            if (mPanel)
                mPanel->hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Runs while the task still exists, so its identifier can be read. It removes the first matching
// entry and the row at the same position; a task that is not among the results changes nothing.
void SearchResultController::TaskDeleting(Task* item, int)
{
    if (!item)
        return;
    const QString id = item->GetId();
    for (std::size_t i = 0; i < mResults.size(); ++i) {
        if (mResults[i] != id)
            continue;
        mResults.erase(mResults.begin() + static_cast<std::ptrdiff_t>(i));
        // takeItem hands the item over to the caller, so it has to be deleted here.
        if (mList && static_cast<int>(i) < mList->count())
            delete mList->takeItem(static_cast<int>(i));
        return;
    }
}

// FillResultList reads the emptied mResults, so it only clears the rows.
void SearchResultController::TasksCleared()
{
    mResults.clear();
    FillResultList();
}

} // namespace quill
