/*
 * Turns one typed line into a task, echoing on every edit what the line would make. Both the
 * preview and the add go through the same QuickAdd, held by reference, so it must outlive the bar.
 * The label is shared: it carries either the preview or the last failure.
 */
#include "quick_add_bar.h"

#include "presentation/quick_add.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace quill {

QuickAddBar::QuickAddBar(QuickAdd& quickAdd, QWidget* parent) : QWidget(parent), mQuickAdd(quickAdd)
{
    setObjectName(QStringLiteral("quickAddBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    mLine = new QLineEdit(this);
    mLine->setObjectName(QStringLiteral("quickAdd"));
    mLine->setClearButtonEnabled(true);
    // Ctrl+L or a click reaches it; Tab keeps going between the grid and the panels.
    mLine->setFocusPolicy(Qt::ClickFocus);
    // Key presses reach eventFilter before the line edit handles them, which lets Escape be caught
    // without subclassing QLineEdit.
    mLine->installEventFilter(this);
    mLine->setPlaceholderText(
        QStringLiteral("Add a task: Call Ann fri 9:00 !high #Work  (Ctrl+L)"));
    mLine->setAccessibleName(QStringLiteral("Quick add"));
    mLine->setAccessibleDescription(
        QStringLiteral("Type a task and press Enter. A date at the end (tomorrow, fri 9:00, in 3 "
                       "days, next week) sets its due date, !high or !urgent its priority and "
                       "#Category its category."));
    mPreview = new QLabel(this);
    mPreview->setObjectName(QStringLiteral("quickAddPreview"));
    // Markup such as <b> in the text shows literally instead of being detected as rich text.
    mPreview->setTextFormat(Qt::PlainText);
    mPreview->setAccessibleName(QStringLiteral("What the quick add line will make"));
    layout->addWidget(mLine, 3);
    layout->addWidget(mPreview, 2);
    connect(mLine, &QLineEdit::textChanged, this, [this] { Preview(); });
    connect(mLine, &QLineEdit::returnPressed, this, [this] { Submit(); });
}

bool QuickAddBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mLine && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Q_EMIT leaveRequested();
        // Consumes the key, so the line edit never sees Escape; the typed text stays.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QuickAddBar::Preview()
{
    mPreview->setText(mQuickAdd.Preview(mLine->text()));
}

void QuickAddBar::Submit()
{
    // Blank input, such as three spaces, is ignored without a beep.
    if (mLine->text().trimmed().isEmpty())
        return;
    const QString failure = mQuickAdd.Add(mLine->text());
    if (!failure.isEmpty()) {
        // The line is kept for correction, and the message stays until the next edit runs Preview.
        mPreview->setText(failure);
        QApplication::beep();
        return;
    }
    // Emits textChanged, so Preview runs once more on empty text and replaces the added task's
    // preview.
    mLine->clear();
}

} // namespace quill
