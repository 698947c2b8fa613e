/*
 * Provides two small dialogs, one that steps through a list of tips and one that shows the
 * program's name and version. The tips are read from a text file beforehand and handed to the
 * dialog, which picks a random start and then moves on by index. The dialog does not store the
 * start-up choice itself: the caller reads it from the check box when the dialog is done.
 */
#include "help_windows.h"

#include "base/file_reading.h"
#include "presentation/icons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace quill {

QStringList TipDialog::ReadTips(const QString& file)
{
    QStringList tips;
    // A tips file is a few kilobytes; a huge one, or one that is no file,
    // is not ours.
    QByteArray text;
    // The limit passed is 1 << 20, or 1,048,576. A non-empty result means the file was not read,
    // and the caller then gets an empty list.
    if (!ReadRegularFile(file, 1 << 20, text).isEmpty())
        return tips;
    for (const QByteArray& line : text.split('\n')) {
        // trimmed() also takes the carriage return off lines that end in CR LF, and it turns lines
        // of blanks into empty ones, which are skipped.
        const QString tip = QString::fromUtf8(line).trimmed();
        if (!tip.isEmpty())
            tips << tip;
    }
    return tips;
}

TipDialog::TipDialog(const QStringList& tips, bool showAtStartup, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), mTips(tips)
{
    setObjectName(QStringLiteral("TipOfTheDay"));
    setWindowTitle(QStringLiteral("The Tip of the Day"));
    auto* heading = new QLabel(QStringLiteral("Did you know..."), this);
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    heading->setFont(big);
    mTip = new QLabel(this);
    mTip->setObjectName(QStringLiteral("lTip"));
    mTip->setWordWrap(true);
    mTip->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    mTip->setMinimumSize(360, 90);
    auto* picture = new QLabel(this);
    picture->setPixmap(Icons::Program().pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    auto* body = new QHBoxLayout;
    body->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->addWidget(heading);
    texts->addWidget(mTip, 1);
    body->addLayout(texts, 1);

    mAtStartup = new QCheckBox(QStringLiteral("Show tips at startup"), this);
    mAtStartup->setObjectName(QStringLiteral("cbShowTips"));
    mAtStartup->setChecked(showAtStartup);
    mNext = new QPushButton(QStringLiteral("Next Tip"), this);
    mNext->setObjectName(QStringLiteral("bNextTip"));
    // With fewer than two tips "Next Tip" would have nowhere to go.
    mNext->setEnabled(mTips.size() >= 2);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setDefault(true);
    connect(mNext, &QPushButton::clicked, this, [this] { ShowTip(mCurrent + 1); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mAtStartup);
    buttons->addStretch(1);
    buttons->addWidget(mNext);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    // bounded(n) gives 0 to n - 1. The empty list is handled apart, as there is no valid range for
    // it.
    ShowTip(mTips.isEmpty() ? 0 : int(QRandomGenerator::global()->bounded(mTips.size())));
}

// Takes any index from zero up and wraps it round: with 5 tips, index 5 shows tip 0 again. A
// negative index is not allowed, because the remainder would be negative too. With no tips the
// label stays empty.
void TipDialog::ShowTip(int index)
{
    if (mTips.isEmpty())
        return;
    mCurrent = index % int(mTips.size());
    mTip->setText(QStringLiteral("   ") + mTips[mCurrent]);
}

// Returns the label's text, so it includes the three leading spaces that ShowTip() puts before a
// tip.
QString TipDialog::TipText() const
{
    return mTip->text();
}

bool TipDialog::ShowAtStartup() const
{
    return mAtStartup->isChecked();
}

QString AboutDialog::VersionText()
{
    // "1.2.3" is shown as version 1.2 of build 3.
    const QString version = QStringLiteral(QUILLMATE_VERSION);
    // The last dot separates the build number. Without a dot last is -1, and both left(-1) and
    // mid(0) return the whole string, so "7" is shown as version 7, build 7.
    const int last = version.lastIndexOf(QLatin1Char('.'));
    return QStringLiteral("Version: %1  (Build: %2) %3")
        .arg(version.left(last), version.mid(last + 1),
             QStringLiteral("A to-do list manager for the Linux desktop"));
}

AboutDialog::AboutDialog(const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About ") + title);
    auto* picture = new QLabel(this);
    picture->setPixmap(Icons::Program().pixmap(64, 64));
    auto* name = new QLabel(title, this);
    QFont big = name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    name->setFont(big);
    auto* version = new QLabel(VersionText(), this);
    version->setObjectName(QStringLiteral("lVersion"));
    auto* links = new QLabel(
        QStringLiteral("<a href=\"https://quillmate.org/\">quillmate.org</a> &middot; "
                       "<a href=\"mailto:support@quillmate.org\">support@quillmate.org</a>"),
        this);
    links->setOpenExternalLinks(true);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setAccessibleDescription(QStringLiteral("Closes the window"));
    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addWidget(links);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

// Receives the presses that the child widgets do not accept, such as those on the empty area
// around the texts.
void AboutDialog::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    accept(); // a click on the box closes it
}

} // namespace quill
