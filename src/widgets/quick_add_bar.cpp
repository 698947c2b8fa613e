/*
 * Turns one typed line into a task entry. Each text change parses the line and describes the
 * result in the label beside it; Enter parses the text again and passes the entry to the owner's
 * Add callback. The owner fills Add, TargetName and Leave, and the bar also works without them:
 * Enter then does nothing, the preview omits the target and Escape takes its usual way.
 */
#include "quick_add_bar.h"

#include "base/clock.h"
#include "base/text_format.h"
#include "kernel/quick_entry.h"
#include "model/task.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace quill {

QuickAddBar::QuickAddBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("quickAddBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    mLine = new QLineEdit(this);
    mLine->setObjectName(QStringLiteral("quickAdd"));
    mLine->setClearButtonEnabled(true);
    // Ctrl+L or a click reaches it; Tab keeps going between the grid and the panels.
    mLine->setFocusPolicy(Qt::ClickFocus);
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
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && Leave) {
        Leave();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// An empty line shows nothing rather than "(no name)". Otherwise the parts that were found are
// joined with dots: name, due moment, priority, then the target or, when TargetName sets its
// error, the reason in its place.
void QuickAddBar::Preview()
{
    const QString text = mLine->text().trimmed();
    if (text.isEmpty()) {
        mPreview->clear();
        return;
    }
    const QuickEntry entry = QuickEntry::Parse(text, Clock::Now());
    QStringList parts;
    parts << (entry.name.isEmpty() ? QStringLiteral("(no name)")
                                   : QStringLiteral("\u201c%1\u201d").arg(entry.name));
    if (entry.due)
        parts << QStringLiteral("due %1").arg(TextFormat::DueMoment(*entry.due));
    if (entry.priority)
        parts << PriorityText(*entry.priority);
    if (TargetName) {
        QString error;
        const QString target = TargetName(entry, error);
        parts << (error.isEmpty() ? QStringLiteral("in %1").arg(target) : error);
    }
    mPreview->setText(parts.join(QStringLiteral(" \u00b7 ")));
}

void QuickAddBar::Submit()
{
    const QString text = mLine->text().trimmed();
    if (text.isEmpty() || !Add)
        return;
    // Parsed afresh and not taken from the preview, so that "tomorrow" or "in 3 days" counts from
    // the moment of Enter.
    const QString failure = Add(QuickEntry::Parse(text, Clock::Now()));
    // On failure the typed text stays for correction; the reason stands in the preview until the
    // next edit replaces it.
    if (!failure.isEmpty()) {
        mPreview->setText(failure);
        QApplication::beep();
        return;
    }
    // Sets off textChanged, so Preview empties the label too.
    mLine->clear();
}

} // namespace quill
