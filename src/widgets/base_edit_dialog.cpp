/*
 * Gives the editor dialogs their common run: LoadData fills the controls and clears the modified
 * flag, a change sets it and so enables OK, and Ok validates, lets the subclass write its buffer
 * and closes. An event filter on the application turns Enter, Escape and Ctrl+Tab into actions
 * before the focused control sees them. Closing goes through done(), which stores the geometry and
 * the subclass's own values, and the first showEvent of a later dialog with the same form name
 * reads them back.
 */
#include "base_edit_dialog.h"

#include "base/settings.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

namespace quill {

namespace {
const QString kDefault = QStringLiteral("Default");
}

BaseEditDialog::BaseEditDialog(const QString& formName, const QString& ownCaption, int mode,
                               const QString& dskFolder, QWidget* parent)
    : QDialog(parent), mFormName(formName), mOwnCaption(ownCaption), mDskFolder(dskFolder),
      mMode(mode)
{
    setObjectName(formName);
    mOk = new QPushButton(QStringLiteral("OK"), this);
    mOk->setObjectName(QStringLiteral("bOk"));
    mOk->setToolTip(QStringLiteral("Ok(Enter)"));
    // Without auto-default neither button claims Enter for itself; eventFilter decides what the
    // key does, even while Cancel has the focus.
    mOk->setAutoDefault(false);
    mOk->setEnabled(false);
    mCancel = new QPushButton(QStringLiteral("Cancel"), this);
    mCancel->setObjectName(QStringLiteral("bCancel"));
    mCancel->setAutoDefault(false);
    connect(mOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(mCancel, &QPushButton::clicked, this, &BaseEditDialog::Cancel);
    // The form sees Enter and Escape before its controls do.
    qApp->installEventFilter(this);
}

BaseEditDialog::~BaseEditDialog()
{
    qApp->removeEventFilter(this);
}

QWidget* BaseEditDialog::ButtonRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(mOk);
    layout->addWidget(mCancel);
    return row;
}

// Empty when there is no folder, which turns off both reading and writing of the placement.
// Otherwise the form TFrmCategory gives TFrmCategory.dsk in that folder.
QString BaseEditDialog::PlacementFile() const
{
    return mDskFolder.isEmpty() ? QString()
                                : QDir(mDskFolder).filePath(mFormName + QStringLiteral(".dsk"));
}

// The flag is cleared last because filling the controls may already have marked the dialog
// modified. InitControls and LoadFromData are virtual, so a call from the base constructor would
// not reach the subclass.
void BaseEditDialog::LoadData()
{
    InitControls();
    if (mMode == ModeEdit)
        LoadFromData();
    setWindowTitle(GetCaption());
    SetModified(false);
}

void BaseEditDialog::SetModified(bool flag)
{
    mModified = flag;
    mOk->setEnabled(flag);
}

QString BaseEditDialog::GetCaption() const
{
    return mOwnCaption +
           (mMode == ModeNew ? QStringLiteral(" [ New ]") : QStringLiteral(" [ Edit ]"));
}

bool BaseEditDialog::Validate(QString*, bool)
{
    return true;
}

// Without a change nothing happens, not even closing. A failed Validate shows its message and
// leaves the buffer untouched and the dialog open.
void BaseEditDialog::Ok()
{
    if (!mModified)
        return;
    QString message;
    if (!Validate(&message, true)) {
        QMessageBox::information(this, windowTitle(), message);
        return;
    }
    SaveToData();
    mAccepted = true;
    accept();
}

void BaseEditDialog::Cancel()
{
    mAccepted = false;
    reject();
}

bool BaseEditDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys of this dialog's own window only: not of popups, not of boxes.
    if (!widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Tab goes through the pages from every field, from a date or a
    // time too (which keep Tab to move between their own parts).
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        (key->modifiers() & Qt::ControlModifier)) {
        if (auto* pages = findChild<QTabWidget*>(); pages && pages->count() > 1) {
            const bool back =
                key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            // Going back adds count - 1 instead of subtracting 1, so the index stays non-negative
            // before the modulo: from page 0 of 3, back gives (0 + 2) % 3 = 2, and forward from
            // page 2 gives 0.
            pages->setCurrentIndex((pages->currentIndex() + (back ? pages->count() - 1 : 1)) %
                                   pages->count());
            return true;
        }
    }
    // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as a plain
    // Enter.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return QDialog::eventFilter(watched, event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (!CanOkByEnter())
            return QDialog::eventFilter(watched, event);
        Ok();
        return true;
    }
    // Escape is swallowed even when CanCancelByEsc refuses, because QDialog would otherwise close
    // on it by itself.
    if (key->key() == Qt::Key_Escape) {
        if (CanCancelByEsc())
            Cancel();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void BaseEditDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (std::exchange(mPlaced, true) || PlacementFile().isEmpty())
        return;
    const Settings placement(PlacementFile());
    RestoreState(placement);
    if (placement.HasKey(kDefault, QStringLiteral("Width"))) {
        QRect rect(placement.Read(kDefault, QStringLiteral("Left"), x()),
                   placement.Read(kDefault, QStringLiteral("Top"), y()),
                   placement.Read(kDefault, QStringLiteral("Width"), width()),
                   placement.Read(kDefault, QStringLiteral("Height"), height()));
        rect.setSize(rect.size().expandedTo(minimumSizeHint()));
        // Only onto a screen that exists.
        if (QGuiApplication::screenAt(rect.center()))
            setGeometry(rect);
        else
            resize(rect.size());
    }
}

void BaseEditDialog::done(int result)
{
    // Accepting and rejecting both come through here, so the placement is kept either way. The
    // base call stands outside the try block and closes the dialog even when the settings cannot
    // be written.
    if (!PlacementFile().isEmpty()) {
        try {
            QDir().mkpath(mDskFolder);
            Settings placement(PlacementFile());
            placement.Hold();
            const QRect rect = geometry();
            placement.Write(kDefault, QStringLiteral("Left"), rect.left());
            placement.Write(kDefault, QStringLiteral("Top"), rect.top());
            placement.Write(kDefault, QStringLiteral("Width"), rect.width());
            placement.Write(kDefault, QStringLiteral("Height"), rect.height());
            SaveState(placement);
            placement.Commit();
        } catch (const SettingsWriteError&) {
            // The dialog opens where it did before; no data of the user is lost.
        }
    }
    QDialog::done(result);
}

} // namespace quill
