#pragma once

#include <QObject>
#include <QPointer>
#include <QTextEdit>

class QAction;
class QComboBox;
class QFontComboBox;
class QToolBar;

namespace quill {

// Formatting commands and combos for a rich editor: bold, italic,
// underline, alignment, bullets, font size up and down, font, colour, size
// and writing system; F5 puts the date and time at the caret.
class RichEditController final : public QObject
{
    Q_OBJECT

public:
    enum Command
    {
        Bold,
        Italic,
        Underline,
        AlignLeft,
        AlignCenter,
        AlignRight,
        Bullets,
        FontSizeUp,
        FontSizeDown,
        CommandCount
    };

    explicit RichEditController(QObject* parent = nullptr);
    void SetRichEdit(QTextEdit* editor);
    QTextEdit* RichEdit() const { return mEditor; }
    QAction* Action(Command command) const { return mActions[command]; }
    // A toolbar with the commands and the "Font", "Font Color", "Font Size"
    // and "Charset" combos.
    QToolBar* MakeToolBar(QWidget* parent);
    void Refresh();

    // The date (short form), a blank and the time (long form) at the caret,
    // and on the clipboard.
    static void InsertDateTime(QTextEdit* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Run(Command command);
    void Merge(const QTextCharFormat& format);

    QPointer<QTextEdit> mEditor;
    QAction* mActions[CommandCount] = {};
    QPointer<QFontComboBox> mFont;
    QPointer<QComboBox> mColor;
    QPointer<QComboBox> mSize;
    QPointer<QComboBox> mCharset;
    bool mRefreshing = false;
};

} // namespace quill
