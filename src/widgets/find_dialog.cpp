/*
 * Asks what to search for and lists the tasks found. FindDialog fills its controls from a settings
 * file, and ShowFindDialog copies them into the caller's request only when the dialog is accepted.
 * SearchResultList shows the rows of a SearchResultController, reacts to its signals for found and
 * missing results, and hands the chosen row back to it. MatchDelegate paints those rows, taking
 * the text to mark from the model's match role.
 */
#include "find_dialog.h"

#include "base/settings.h"
#include "model/task_search.h"
#include "presentation/application_prop_manager.h"
#include "widgets/accessible_text.h"

#include <QApplication>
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
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

namespace quill {

namespace {

// Section of the settings file that holds the dialog's values.
const QString kState = QStringLiteral("State");
constexpr int kMatchRole = SearchResultController::MatchRole;

// Draws a result row with the searched text marked in the name.
class MatchDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows without a match are left to the standard painting. For the others the style draws
    // everything but the text, which is then drawn in three pieces.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString name = opt.text;
        const QString match = index.data(kMatchRole).toString();
        // The position found in the folded copy is used on the original name, so folding must keep
        // the length. If case is ignored, "bob" in "Call Bob today" gives 5, and the pieces are
        // "Call ", "Bob" and " today".
        const qsizetype at =
            match.isEmpty()
                ? -1
                : TaskSearch::FoldAsciiCapitals(name).indexOf(TaskSearch::FoldAsciiCapitals(match));
        if (at < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Emptied so that the style paints background, selection and icon without also drawing the
        // name under the pieces below.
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
        // The view uses the same painter for other rows, so font and pen must be restored.
        painter->save();
        QFont bold = opt.font;
        bold.setBold(true);
        const QFontMetrics plain(opt.font);
        const QFontMetrics strong(bold);
        int x = text.left() + 2;
        // Centres the line vertically. With height 20, ascent 12 and descent 4 the baseline lies
        // (20 + 12 - 4) / 2 = 14 below the top, leaving 2 above and below the text.
        const int baseline = text.top() + (text.height() + plain.ascent() - plain.descent()) / 2;
        painter->setPen(opt.palette.color(role));
        painter->setFont(opt.font);
        painter->drawText(x, baseline, before);
        // Each piece is measured with the font it is drawn in; using the plain metrics for the
        // bold piece would put the rest of the name in the wrong place.
        x += plain.horizontalAdvance(before);
        const QRect mark(x, text.top() + 2, strong.horizontalAdvance(found), text.height() - 4);
        // On a selected row the selection colour stays, since the text there uses the palette's
        // highlighted colour; bold alone marks the match.
        if (!selected)
            painter->fillRect(mark, QColor(255, 230, 120));
        painter->setFont(bold);
        painter->drawText(x, baseline, found);
        x += strong.horizontalAdvance(found);
        painter->setFont(opt.font);
        painter->drawText(x, baseline, after);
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
    // The box must not add entries itself; CommitText does so, with its own rules for duplicates
    // and length.
    mText->setInsertPolicy(QComboBox::NoInsert);
    mText->setMaxVisibleItems(10);
    // Keeps typed text as it is, without completing it to an earlier search.
    mText->setCompleter(nullptr);
    auto* scopeBox = new QGroupBox(QStringLiteral("Scope"), this);
    scopeBox->setObjectName(QStringLiteral("eScope"));
    mScope = new QButtonGroup(this);
    auto* scopeLayout = new QVBoxLayout(scopeBox);
    const char* scopes[] = {"All Tasks", "Done Tasks", "Undone Tasks", "Use filter settings"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(scopes[i]), scopeBox);
        radio->setObjectName(QStringLiteral("eScope%1").arg(i));
        // The button's id is the scope number that Scope() returns and the settings file stores,
        // so the order of the captions matters.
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
    // Also emitted when the box loses focus, so CommitText can run several times for one text.
    connect(mText->lineEdit(), &QLineEdit::editingFinished, this, &FindDialog::CommitText);
    connect(mOk, &QPushButton::clicked, this, [this] {
        mOk->setFocus(); // the text box commits its value first
        CommitText();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Controls are named here by the object names given above; the two must be changed together.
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
    // Earlier searches beyond kMaxRecent are ignored.
    for (const QString& text : ApplicationPropManager::ParseFileHistory(
             mPlacement.isEmpty() ? QString()
                                  : state.Read(kState, QStringLiteral("MRU"), QString())))
        if (mText->count() < kMaxRecent)
            mText->addItem(text);
    // The text is set in either case, because adding items may have put the first of them into the
    // edit field. A proposed text is filled in later by ShowFindDialog.
    if (!proposedText && !mPlacement.isEmpty())
        mText->setEditText(state.Read(kState, QStringLiteral("Text"), QString()));
    else
        mText->setEditText(QString());
    SetScope(mPlacement.isEmpty() ? 0 : state.Read(kState, QStringLiteral("Scope"), 0));
    mNote->setChecked(mPlacement.isEmpty() ? true
                                           : state.Read(kState, QStringLiteral("Note"), true));
    // Sets the starting state: editTextChanged is not emitted if the text did not change, as with
    // an empty box that stays empty.
    mOk->setEnabled(!mText->currentText().isEmpty());
}

int FindDialog::Scope() const
{
    // checkedId() is -1 when no button is checked, which counts as scope 0.
    return std::max(0, mScope->checkedId());
}

void FindDialog::SetScope(int scope)
{
    // Stored numbers out of range are accepted: 7 selects scope 3, -2 selects scope 0.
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

// Adds the text to the front of the recent list. Running it again for the same text changes
// nothing, since the comparison, which ignores case, finds it.
void FindDialog::CommitText()
{
    const QString text = mText->currentText();
    if (text.isEmpty())
        return;
    for (int i = 0; i < mText->count(); ++i)
        if (mText->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return; // a known text keeps its place
    mText->insertItem(0, text);
    // Entries are dropped from the end, where the earliest additions are.
    while (mText->count() > kMaxRecent)
        mText->removeItem(mText->count() - 1);
    // Changing the items can alter the edit text, for example when the current item is removed, so
    // the text is put back.
    mText->setEditText(text);
}

// QDialog's accept and reject both end here, so the values are stored after Cancel as well,
// including a text that was typed but not searched for.
void FindDialog::done(int result)
{
    if (!mPlacement.isEmpty()) {
        try {
            // The folder may not exist yet when the settings are first written.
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
    // Has to be reached after a failed write too, as it closes the dialog and ends exec().
    QDialog::done(result);
}

// Returns false on cancel and then leaves the request untouched. A text already in the request
// takes precedence over the stored one.
bool FindDialog::ShowFindDialog(FindTaskParam& request, const QString& placementFile,
                                QWidget* parent)
{
    const bool proposed = !request.searchText.isEmpty();
    FindDialog dialog(placementFile, proposed, parent);
    if (proposed)
        dialog.TextBox()->setEditText(request.searchText);
    // Typing at once replaces the text shown.
    dialog.TextBox()->lineEdit()->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.searchText = dialog.TextBox()->currentText();
    request.scope = dialog.Scope();
    request.searchInNote = dialog.SearchInNote();
    return true;
}

bool FindDialogAsker::Ask(FindTaskParam& request)
{
    return FindDialog::ShowFindDialog(request, mPlacement, QApplication::activeWindow());
}

// --- SearchResultList -------------------------------------------------------------

SearchResultList::SearchResultList(SearchResultController* results, QDockWidget* panel,
                                   QWidget* parent)
    : QListView(parent), mResults(results), mPanel(panel)
{
    setModel(results);
    // The view does not take ownership of a delegate, so the list is made its parent.
    setItemDelegate(new MatchDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QAbstractItemView::doubleClicked, this, &SearchResultList::OpenCurrent);
    // Connected after setModel, so the view's own handling of the reset, which clears the current
    // row, runs first and does not undo this choice. Enter then works on the first result straight
    // away.
    connect(results, &QAbstractItemModel::modelReset, this, [this] {
        if (model()->rowCount() > 0)
            setCurrentIndex(model()->index(0, 0));
    });
    connect(results, &SearchResultController::resultsFound, this, [this] {
        if (mPanel) {
            mPanel->show();
            mPanel->raise();
            mPanel->setFocus();
        }
        // Comes last, so that the keyboard ends up in the list and not in the panel.
        setFocus();
    });
    connect(results, &SearchResultController::nothingFound, this, [this](const QString& text) {
        QMessageBox::information(window(), QStringLiteral("Find"),
                                 QStringLiteral("Search task for '%1' not found").arg(text));
    });
}

void SearchResultList::OpenCurrent()
{
    // Only a chosen row: the list may have lost its choice.
    const QModelIndex current = currentIndex();
    // A view can keep a current index whose row is no longer selected; such a row is not opened.
    if (current.isValid() && selectionModel()->isSelected(current))
        mResults->OpenRow(current.row());
}

// Enter opens the row and Escape hides the panel. Neither is passed on to QListView, and Escape is
// consumed even without a panel.
void SearchResultList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenCurrent();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (mPanel)
            mPanel->hide();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace quill
