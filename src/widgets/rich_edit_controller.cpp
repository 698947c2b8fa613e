/*
 * Ties a set of formatting actions and a tool bar to the text editor currently set. A choice of
 * font, size, colour or letter style becomes a character format holding just that property, which
 * Merge lays over the text; alignment and bullets act on the paragraph directly. The editor's
 * cursor and format signals lead to Refresh, which sets the check marks and combos from the text,
 * so the controls follow the text. The editor can be exchanged or taken away through SetRichEdit,
 * and without one the controls are disabled. An event filter on the editor adds F5 for inserting
 * the date and time.
 */
#include "rich_edit_controller.h"

#include "base/clock.h"
#include "base/text_format.h"
#include "presentation/command_registry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextList>
#include <QToolBar>

namespace quill {

namespace {

// A rectangle of 13 by 13 drawn with a one-pixel pen covers pixels 0 to 13 and so frames all 14.
// The painter is a temporary that ends with its statement, before the pixmap becomes an icon.
QIcon Swatch(const QColor& color)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(color);
    QPainter(&pixmap).drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
}

// Text lines drawn flush left, centred or flush right, or with bullets, so
// that the paragraph commands have pictures on every desktop theme.
QIcon ParagraphIcon(int kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.6));
    // The lengths differ because equal lines would hardly show which side they are aligned to.
    const int widths[] = {14, 9, 12, 8};
    for (int i = 0; i < 4; ++i) {
        // The lines lie at 2, 6, 10 and 14. The second, 9 wide, starts at (16 - 9) / 2 = 3 when
        // centred, and at 15 - 9 = 6 when flush right, so that it ends at 15.
        const int y = 2 + i * 4;
        int width = kind == 3 ? 10 : widths[i];
        int x = 1;
        if (kind == 1)
            x = (16 - width) / 2;
        else if (kind == 2)
            x = 15 - width;
        else if (kind == 3) {
            // The point is the bullet, and its line runs beside it from 5 to 15.
            painter.drawPoint(2, y);
            x = 5;
        }
        painter.drawLine(x, y, x + width, y);
    }
    return QIcon(pixmap);
}

// Black has to stay first: Refresh falls back to index 0 for a colour that is not in the list.
const Qt::GlobalColor kColors[] = {Qt::black,       Qt::darkGray, Qt::gray,      Qt::red,
                                   Qt::darkRed,     Qt::green,    Qt::darkGreen, Qt::blue,
                                   Qt::darkBlue,    Qt::cyan,     Qt::darkCyan,  Qt::magenta,
                                   Qt::darkMagenta, Qt::yellow,   Qt::darkYellow};

} // namespace

RichEditController::RichEditController(QObject* parent) : QObject(parent)
{
    // The rows must follow the order of the Command enum, because the index serves both as the
    // place in mActions and as the command handed to Run.
    const struct
    {
        const char* name;
        const char* caption;
        bool checkable;
    } commands[CommandCount] = {
        {"actionBold", "Bold", true},
        {"actionItalic", "Italic", true},
        {"actionUnderline", "Underline", true},
        {"actionAlignLeft", "Align Left", true},
        {"actionAlignCenter", "Align Center", true},
        {"actionAlignRight", "Align Right", true},
        {"actionBullets", "Bullets", true},
        {"actionFontSizeUp", "Font Size Up", false},
        {"actionFontSizeDown", "Font Size Down", false},
    };
    for (int i = 0; i < CommandCount; ++i) {
        auto* action = new QAction(QString::fromLatin1(commands[i].caption), this);
        action->setObjectName(QString::fromLatin1(commands[i].name));
        action->setCheckable(commands[i].checkable);
        // Off until SetRichEdit brings an editor and Refresh enables the actions.
        action->setEnabled(false);
        // triggered is not emitted by setChecked, so Refresh can set the check marks without
        // running the commands.
        connect(action, &QAction::triggered, this, [this, i] { Run(static_cast<Command>(i)); });
        mActions[i] = action;
    }
    mActions[Bold]->setShortcut(QKeySequence::Bold);
    mActions[Italic]->setShortcut(QKeySequence::Italic);
    mActions[Underline]->setShortcut(QKeySequence::Underline);
    // Comes after the shortcuts are set, since the hint is made from them.
    for (QAction* action : {mActions[Bold], mActions[Italic], mActions[Underline]})
        action->setToolTip(CommandRegistry::Hint(action->text(), action->shortcut()));
    mActions[Bold]->setIconText(QStringLiteral("B"));
    mActions[Italic]->setIconText(QStringLiteral("I"));
    mActions[Underline]->setIconText(QStringLiteral("U"));
    mActions[AlignLeft]->setIcon(ParagraphIcon(0));
    mActions[AlignCenter]->setIcon(ParagraphIcon(1));
    mActions[AlignRight]->setIcon(ParagraphIcon(2));
    mActions[Bullets]->setIcon(ParagraphIcon(3));
    mActions[FontSizeUp]->setIconText(QStringLiteral("A+"));
    mActions[FontSizeDown]->setIconText(QStringLiteral("A-"));
}

// Accepts null to detach. Letting go of the previous editor first keeps it from driving the
// controls, and keeps the signals from being connected twice if the same editor is set again.
void RichEditController::SetRichEdit(QTextEdit* editor)
{
    if (mEditor) {
        mEditor->removeEventFilter(this);
        disconnect(mEditor, nullptr, this, nullptr);
    }
    mEditor = editor;
    if (editor) {
        editor->installEventFilter(this);
        connect(editor, &QTextEdit::currentCharFormatChanged, this, &RichEditController::Refresh);
        connect(editor, &QTextEdit::cursorPositionChanged, this, &RichEditController::Refresh);
        // By now the editor is a bare QObject: let go before looking at it.
        connect(editor, &QObject::destroyed, this, [this] {
            mEditor.clear();
            Refresh();
        });
    }
    Refresh();
}

QToolBar* RichEditController::MakeToolBar(QWidget* parent)
{
    auto* bar = new QToolBar(QStringLiteral("Note"), parent);
    bar->setObjectName(QStringLiteral("Note"));
    bar->setIconSize(QSize(16, 16));
    mFont = new QFontComboBox(bar);
    mFont->setObjectName(QStringLiteral("Font"));
    mFont->setToolTip(QStringLiteral("Font"));
    mFont->setMaximumWidth(125);
    mColor = new QComboBox(bar);
    mColor->setObjectName(QStringLiteral("Font Color"));
    mColor->setToolTip(QStringLiteral("Font Color"));
    // The value travels as item data, a QColor here and an int for size and charset. The handlers
    // read it back from there, and Refresh searches it for colour and size.
    for (Qt::GlobalColor color : kColors)
        mColor->addItem(Swatch(color), QString(), QColor(color));
    mSize = new QComboBox(bar);
    mSize->setObjectName(QStringLiteral("Font Size"));
    mSize->setToolTip(QStringLiteral("Font Size"));
    for (int size = 5; size <= 44; ++size)
        mSize->addItem(QString::number(size), size);
    mCharset = new QComboBox(bar);
    mCharset->setObjectName(QStringLiteral("Charset"));
    mCharset->setToolTip(QStringLiteral("Charset"));
    mCharset->setMaximumWidth(110);
    for (QFontDatabase::WritingSystem system : QFontDatabase::writingSystems())
        mCharset->addItem(QFontDatabase::writingSystemName(system), static_cast<int>(system));

    // Tab passes the combos by; a click still gives them the focus, which Merge hands back to the
    // editor.
    for (QWidget* combo :
         {static_cast<QWidget*>(mFont.data()), static_cast<QWidget*>(mColor.data()),
          static_cast<QWidget*>(mSize.data()), static_cast<QWidget*>(mCharset.data())})
        combo->setFocusPolicy(Qt::ClickFocus);
    bar->addWidget(mFont);
    bar->addWidget(mSize);
    bar->addWidget(mColor);
    bar->addWidget(mCharset);
    bar->addSeparator();
    for (Command c : {Bold, Italic, Underline})
        bar->addAction(mActions[c]);
    bar->addSeparator();
    for (Command c : {AlignLeft, AlignCenter, AlignRight, Bullets})
        bar->addAction(mActions[c]);
    bar->addSeparator();
    bar->addAction(mActions[FontSizeDown]);
    bar->addAction(mActions[FontSizeUp]);

    // currentFontChanged also fires when Refresh sets the font, and without the test, showing the
    // font at the cursor would write it into the text. The other combos use activated, which comes
    // from the user's choice alone.
    connect(mFont, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (mRefreshing)
            return;
        QTextCharFormat format;
        format.setFontFamilies({font.family()});
        Merge(format);
    });
    connect(mColor, &QComboBox::activated, this, [this](int index) {
        QTextCharFormat format;
        format.setForeground(mColor->itemData(index).value<QColor>());
        Merge(format);
    });
    connect(mSize, &QComboBox::activated, this, [this](int index) {
        QTextCharFormat format;
        format.setFontPointSize(mSize->itemData(index).toInt());
        Merge(format);
    });
    connect(mCharset, &QComboBox::activated, this, [this](int index) {
        // A font that can show the chosen script, when the current one cannot.
        const auto system =
            static_cast<QFontDatabase::WritingSystem>(mCharset->itemData(index).toInt());
        if (!mEditor)
            return;
        const QString family = mEditor->currentCharFormat().font().family();
        if (QFontDatabase::writingSystems(family).contains(system))
            return;
        // The first family known for the script is taken; if there is none, the text stays as it
        // is.
        const QStringList families = QFontDatabase::families(system);
        if (families.isEmpty())
            return;
        QTextCharFormat format;
        format.setFontFamilies({families.first()});
        Merge(format);
    });
    // Gives the new combos the editor's present state at once, instead of at the next cursor move.
    Refresh();
    return bar;
}

// Properties not set in the format stay as they are in the text. Without a selection the word
// under the cursor is changed, and as that word is selected in a copy of the cursor, the user's
// caret does not move.
void RichEditController::Merge(const QTextCharFormat& format)
{
    if (!mEditor)
        return;
    QTextCursor cursor = mEditor->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // Makes the format hold for what is typed next, which is what counts when the cursor stands in
    // no word.
    mEditor->mergeCurrentCharFormat(format);
    mEditor->setFocus();
}

// The toggles go by the format at the cursor and not by the action's check mark, which Qt has
// already flipped by now. The Refresh at the end puts the marks right: choosing Align Left in
// left-aligned text unchecks the action, and Refresh checks it again.
void RichEditController::Run(Command command)
{
    if (!mEditor)
        return;
    const QTextCharFormat current = mEditor->currentCharFormat();
    QTextCharFormat format;
    QTextCursor cursor = mEditor->textCursor();
    switch (command) {
    case Bold:
        // A weight above Normal counts as bold, as it does in Refresh, so semi-bold text becomes
        // normal at the first press.
        format.setFontWeight(current.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        Merge(format);
        break;
    case Italic:
        format.setFontItalic(!current.fontItalic());
        Merge(format);
        break;
    case Underline:
        format.setFontUnderline(!current.fontUnderline());
        Merge(format);
        break;
    case AlignLeft:
        // AlignAbsolute keeps left on the left in right-to-left paragraphs, where AlignLeft alone
        // would mean the leading edge.
        mEditor->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case AlignCenter:
        mEditor->setAlignment(Qt::AlignHCenter);
        break;
    case AlignRight:
        mEditor->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case Bullets:
        if (QTextList* list = cursor.currentList()) {
            QTextBlockFormat block = cursor.blockFormat();
            list->remove(cursor.block());
            block.setIndent(0);
            cursor.setBlockFormat(block);
        } else {
            cursor.createList(QTextListFormat::ListDisc);
        }
        break;
    case FontSizeUp:
    case FontSizeDown: {
        // Zero means that the text sets no size of its own, so the editor's font is the starting
        // point: from 9 points, up gives 10. A selection of mixed sizes ends up in one size,
        // counted from the current format.
        double size = current.fontPointSize();
        if (size <= 0)
            size = mEditor->font().pointSizeF();
        // A step down from 1 would reach 0, which stands for no size at all. The break leaves the
        // switch, so Refresh still runs.
        if (command == FontSizeDown && size <= 1)
            break;
        format.setFontPointSize(size + (command == FontSizeUp ? 1 : -1));
        Merge(format);
        break;
    }
    // The number of commands and not one of them; naming it lets the switch cover the enum.
    case CommandCount:
        break;
    }
    Refresh();
}

void RichEditController::Refresh()
{
    // A disabled editor turns the controls off as a missing one does, but its format is still
    // shown by the lines below.
    const bool enabled = mEditor && mEditor->isEnabled();
    for (QAction* action : mActions)
        action->setEnabled(enabled);
    for (QWidget* combo :
         {static_cast<QWidget*>(mFont.data()), static_cast<QWidget*>(mColor.data()),
          static_cast<QWidget*>(mSize.data()), static_cast<QWidget*>(mCharset.data())})
        if (combo)
            combo->setEnabled(enabled);
    // Without an editor the check marks and combos keep what they last showed.
    if (!mEditor)
        return;
    const QTextCharFormat format = mEditor->currentCharFormat();
    const QTextCursor cursor = mEditor->textCursor();
    mActions[Bold]->setChecked(format.fontWeight() > QFont::Normal);
    mActions[Italic]->setChecked(format.fontItalic());
    mActions[Underline]->setChecked(format.fontUnderline());
    const Qt::Alignment alignment = mEditor->alignment();
    // Left is what remains when neither centre nor right is set, so justified text shows as left.
    mActions[AlignLeft]->setChecked(!(alignment & (Qt::AlignHCenter | Qt::AlignRight)));
    mActions[AlignCenter]->setChecked(alignment & Qt::AlignHCenter);
    mActions[AlignRight]->setChecked(alignment & Qt::AlignRight);
    mActions[Bullets]->setChecked(cursor.currentList() != nullptr);
    // The combos show the selection without writing back.
    mRefreshing = true;
    if (mFont)
        mFont->setCurrentFont(format.font());
    if (mSize) {
        // Adding 0.5 before the cut to int rounds to the nearest size: 10.5 finds 11 and 8.25
        // finds 8. A size outside 5 to 44 is not found, and the combo keeps its previous entry.
        const int index = mSize->findData(static_cast<int>(format.font().pointSizeF() + 0.5));
        if (index >= 0)
            mSize->setCurrentIndex(index);
    }
    if (mColor) {
        const int index = mColor->findData(format.foreground().color());
        mColor->setCurrentIndex(std::max(index, 0));
    }
    mRefreshing = false;
}

// The text also replaces what was on the clipboard, and takes the place of a selection in the
// editor, which must not be null. The clock is read once, so that the date and the time belong to
// the same moment.
void RichEditController::InsertDateTime(QTextEdit* editor)
{
    const DateTime now = Clock::Now();
    const QString text = TextFormat::ShortDate(now) + QLatin1Char(' ') + TextFormat::LongTime(now);
    QApplication::clipboard()->setText(text);
    editor->textCursor().insertText(text);
}

bool RichEditController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mEditor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // F5 together with Shift, Ctrl or another modifier is passed on. Returning true ends the
        // plain key here, so the editor does not receive it.
        if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
            InsertDateTime(mEditor);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quill
