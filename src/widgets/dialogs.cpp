/*
 * Runs the application's modal Qt dialogs and turns their outcome into plain values: a string, a
 * bool, an enum, or an empty optional when the user backs out. WidgetPrompt shows its messages
 * through ShowBox, while the new-database and password dialogs report rejected input through the
 * Prompt they were given and stay open for another try. WidgetDialogs creates those two on the
 * stack over the main window, so an answer has to be read before the dialog goes out of scope.
 * Child widgets and layouts belong to their dialog and are destroyed with it.
 */
#include "dialogs.h"

#include "base/process_privacy.h"
#include "widgets/accessible_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quill {

// Blocks in exec() until the dialog closes. Since OK is disabled for an empty text, an empty
// result means Cancel, Escape or a closed window, and callers need no separate flag.
QString InputText::Ask(const QString& caption, const QString& text, QWidget* parent,
                       const QString& label)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("TFrmInputText"));
    dialog.setWindowTitle(caption);
    auto* prompt = new QLabel(label, &dialog);
    prompt->setObjectName(QStringLiteral("lLabel"));
    auto* edit = new QLineEdit(text, &dialog);
    edit->setObjectName(QStringLiteral("eText"));
    prompt->setBuddy(edit);
    edit->setAccessibleDescription(caption);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    // textChanged reports only later changes, so the state for the starting text is set by hand
    // here.
    ok->setEnabled(!text.isEmpty());
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The lambda holds ok by plain pointer; this is sound because the button is a descendant of
    // the dialog, and the dialog is also the connection's context object.
    QObject::connect(edit, &QLineEdit::textChanged, &dialog,
                     [ok](const QString& value) { ok->setEnabled(!value.isEmpty()); });
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(prompt);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(320);
    DescribeCommonControls(&dialog);
    // edit is still alive here, as the dialog that owns it is destroyed only after the return
    // value has been built.
    return dialog.exec() == QDialog::Accepted ? edit->text() : QString();
}

namespace {

// Forces typed letters to lower case, as the password fields do.
class LowerCaseValidator final : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the input in place, and QLineEdit takes over the changed text, so "AbC" becomes
    // "abc" instead of being refused. Acceptable is the only answer, so digits and punctuation
    // pass too.
    State validate(QString& input, int&) const override
    {
        input = input.toLower();
        return Acceptable;
    }
};

} // namespace

namespace {

// A message box whose buttons tell a screen reader what they do.
int ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
            QMessageBox::StandardButtons buttons, const QString& details = {})
{
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, parent);
    // The details go into the smaller text below the message; an empty string leaves the box with
    // its main text alone.
    if (!details.isEmpty())
        box.setInformativeText(details);
    DescribeCommonControls(&box);
    // With standard buttons, exec() returns the StandardButton value that was clicked, which lets
    // Confirm compare it directly with Yes.
    return box.exec();
}

} // namespace

bool WidgetPrompt::Confirm(const QString& text)
{
    // Escape or closing the box counts as No, because No is the box's only button with a negative
    // role. Whatever is not an explicit Yes is therefore a refusal.
    return ShowBox(mParent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void WidgetPrompt::Error(const QString& text)
{
    ShowBox(mParent, QMessageBox::Critical, text, QMessageBox::Ok);
}

void WidgetPrompt::ErrorAbout(const QString& text, const QString& file)
{
    // The file name travels as the informative text, apart from the message itself.
    ShowBox(mParent, QMessageBox::Critical, text, QMessageBox::Ok, file);
}

void WidgetPrompt::Information(const QString& text)
{
    ShowBox(mParent, QMessageBox::Information, text, QMessageBox::Ok);
}

QString WidgetPrompt::AskText(const QString& caption, const QString& text, const QString& label)
{
    // Cancel comes back as an empty text, as InputText::Ask defines it.
    return InputText::Ask(caption, text, mParent, label);
}

void WidgetPrompt::ProcessPendingMessages()
{
    // Handles the events already waiting and then returns. Slots, timers and user input can run
    // inside this call, so a caller must be ready for its own state to have changed afterwards.
    QApplication::processEvents();
}

namespace {

// Reads the title from the widget, so setWindowTitle has to come first. A title 200 pixels wide
// gives 200 + 180 = 380; one 100 pixels wide would give 280 and gets the floor of 340.
int TitleWidth(const QWidget* dialog)
{
    return std::max(340, dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 180);
}

} // namespace

NewDatabaseDialog::NewDatabaseDialog(const QString& proposedPath, Prompt& prompt, QWidget* parent)
    : QDialog(parent), mPrompt(prompt)
{
    setWindowTitle(QStringLiteral("Create a new database"));
    setMinimumWidth(TitleWidth(this));
    const QFileInfo proposed(proposedPath);
    // Only a proposal with a slash names a folder. For a bare "tasks.qmdb" absolutePath() would
    // give the process's current directory, so the field is left empty and accept() makes the user
    // fill it. "/data/tasks.qmdb" fills in "/data" here and "tasks" as the name.
    mPath = new QLineEdit(
        proposedPath.contains(QLatin1Char('/')) ? proposed.absolutePath() : QString(), this);
    mPath->setAccessibleName(QStringLiteral("Path"));
    mPath->setAccessibleDescription(QStringLiteral("The folder the new database goes into"));
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    browse->setAccessibleName(QStringLiteral("Choose the folder"));
    browse->setAccessibleDescription(QStringLiteral("Picks the folder in a file dialog"));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Path"), mPath->text());
        // A cancelled folder dialog returns an empty string, which must not wipe out the path
        // already entered.
        if (!folder.isEmpty())
            mPath->setText(folder);
    });
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(mPath);
    pathRow->addWidget(browse);
    mName = new QLineEdit(proposed.completeBaseName(), this);
    // The pattern has to match the whole name, so typing a dot, a slash or a space is refused. The
    // star lets the field be emptied while editing; the empty name is caught by the OK button and
    // by accept().
    mName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9_-]*")), mName));
    mName->setAccessibleDescription(QStringLiteral(
        "The file's name without \".qmdb\": letters, digits, underscores and hyphens"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    mOk = buttons->button(QDialogButtonBox::Ok);
    // accept is virtual, so this connection to QDialog::accept reaches the override below, with
    // its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mName, &QLineEdit::textChanged, this,
            [this](const QString& text) { mOk->setEnabled(!text.isEmpty()); });
    // The name was filled in before textChanged was connected, so the button's first state is set
    // here.
    mOk->setEnabled(!mName->text().isEmpty());
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Path:"), pathRow);
    form->addRow(QStringLiteral("Database name:"), mName);
    form->addRow(buttons);
    DescribeCommonControls(this);
    resize(460, sizeHint().height());
}

// Joins the fields without doubling the slash: "/data" and "work" give "/data/work.qmdb", and "/"
// gives "/work.qmdb". An empty folder would turn into "/", which is why accept() refuses a blank
// path before the dialog can succeed.
QString NewDatabaseDialog::ResultPath() const
{
    QString folder = mPath->text();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + mName->text() + QStringLiteral(".qmdb");
}

// Closes the dialog only when both fields are filled. Returning without calling QDialog::accept()
// keeps it open with its contents.
void NewDatabaseDialog::accept()
{
    // No message is needed here, as the disabled OK button already shows that a name is missing.
    if (mName->text().isEmpty())
        return;
    // A path of nothing but spaces counts as empty. The focus is moved before the message, so the
    // user is in the right field once it closes.
    if (mPath->text().trimmed().isEmpty()) {
        mPath->setFocus();
        mPrompt.Information(QStringLiteral("You must fill 'Path'"));
        return;
    }
    QDialog::accept();
}

PasswordDialog::PasswordDialog(Kind kind, Prompt& prompt, QWidget* parent)
    : QDialog(parent), mKind(kind), mPrompt(prompt)
{
    setWindowTitle(kind == New ? QStringLiteral("Create a new password")
                               : QStringLiteral("Enter password"));
    // Wide enough that a title bar shows the whole title beside its buttons.
    setMinimumWidth(TitleWidth(this));
    // Takes the close button off the title bar; Cancel and Escape still reject the dialog.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    // Builds one password field for the dialog's kind. It serves both entries of a new password,
    // so the two follow the same rules and can be compared character by character.
    auto masked = [this, kind] {
        auto* edit = new QLineEdit(this);
        edit->setEchoMode(QLineEdit::Password);
        // An encryption password is compared as typed, so this branch leaves before the lower-case
        // validator is attached; otherwise a password with capitals could never be entered.
        if (kind == CheckAsTyped) {
            edit->setMaxLength(256);
            return edit;
        }
        edit->setValidator(new LowerCaseValidator(edit));
        // Every password that can be set can also be typed at the check.
        edit->setMaxLength(15);
        return edit;
    };
    auto* form = new QFormLayout(this);
    mFile = new QLabel(this);
    mFile->setObjectName(QStringLiteral("file"));
    mFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The row is part of the form from the start but stays hidden until SetFile gets a path that
    // is not empty.
    mFile->hide();
    form->addRow(mFile);
    mFirst = masked();
    mFirst->setAccessibleDescription(
        kind == Check ? QStringLiteral("Lower-case letters, not shown as they are typed")
                      : QStringLiteral("Not shown as it is typed"));
    // Only the New kind creates the second field and the checkbox. For both checking kinds mSecond
    // and mEncrypt stay null, and code that uses them must test the kind or the pointer.
    if (kind != New) {
        form->addRow(QStringLiteral("Password:"), mFirst);
    } else {
        mSecond = masked();
        mSecond->setAccessibleDescription(QStringLiteral("The same password once more"));
        form->addRow(QStringLiteral("Type a new password:"), mFirst);
        form->addRow(QStringLiteral("Type the new password again to confirm:"), mSecond);
        mEncrypt = new QCheckBox(QStringLiteral("Encrypt the database with this password"), this);
        mEncrypt->setObjectName(QStringLiteral("encrypt"));
        mEncrypt->setAccessibleDescription(
            QStringLiteral("Seals the whole file with the password instead of only asking for "
                           "it; a lost password cannot be recovered"));
        form->addRow(mEncrypt);
        // Said before anyone relies on it for more than it does.
        static const QString kGate = QStringLiteral(
            "The password controls who can open this database in Quillmate. It does not "
            "encrypt the file: other programs can still read the tasks in it.");
        static const QString kSealed = QStringLiteral(
            "Nothing in the file can be read without the password, in any program. A lost "
            "password cannot be recovered. Letters are taken as typed, in any case.");
        auto* note = new QLabel(kGate, this);
        note->setObjectName(QStringLiteral("notEncrypted"));
        note->setWordWrap(true);
        form->addRow(note);
        // The two texts are static, so the lambda uses them without capturing them. The note is
        // captured as a pointer and lives as long as the dialog.
        connect(mEncrypt, &QCheckBox::toggled, this, [this, note](bool on) {
            // An encryption password is any text; a protecting one, lower-case letters.
            for (QLineEdit* edit : {mFirst, mSecond}) {
                // Text typed under the old rules is dropped first. Otherwise going from 256
                // characters back to 15 would cut a long password short without the user seeing it
                // behind the mask.
                edit->clear();
                edit->setValidator(on ? nullptr : new LowerCaseValidator(edit));
                edit->setMaxLength(on ? 256 : 15);
            }
            note->setText(on ? kSealed : kGate);
            mFirst->setFocus();
        });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    DescribeCommonControls(this);
}

// An empty path hides the line again.
void PasswordDialog::SetFile(const QString& path)
{
    mFile->setText(path);
    mFile->setToolTip(path);
    mFile->setVisible(!path.isEmpty());
}

QString PasswordDialog::File() const
{
    return mFile->text();
}

QString PasswordDialog::Password() const
{
    return mFirst->text();
}

// The checkbox exists only for a new password; the null test makes this false for the checking
// kinds.
bool PasswordDialog::Encrypt() const
{
    return mEncrypt && mEncrypt->isChecked();
}

// Lets the dialog close only with a usable password. A checking dialog asks mMatches, and without
// a check set no password passes. A new password must be non-empty and typed the same twice: "abc"
// with "abd" is refused.
void PasswordDialog::accept()
{
    const bool good = mKind != New
                          ? (mMatches && mMatches(mFirst->text()))
                          : (!mFirst->text().isEmpty() && mFirst->text() == mSecond->text());
    if (!good) {
        // For an encrypted file a wrong password and a damaged header look
        // the same: both are named.
        mPrompt.Information(
            mKind == CheckAsTyped
                ? QStringLiteral("Invalid Password, or the file's header is damaged")
                : QStringLiteral("Invalid Password"));
        mFirst->setFocus();
        return;
    }
    // Only a new password can raise a question, and an empty question means there is nothing to
    // ask. Answering No returns to the first field with both entries kept, so the password can be
    // changed or confirmed again.
    if (const QString question =
            mKind == New ? DatabaseCommands::WeakPasswordQuestion(mFirst->text(), Encrypt())
                         : QString();
        !question.isEmpty() && !mPrompt.Confirm(question)) {
        mFirst->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<QString> WidgetDialogs::AskNewDatabase(const QString& proposedPath)
{
    NewDatabaseDialog dialog(proposedPath, mPrompt, mMain);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.ResultPath();
}

// The static file dialog reports Cancel as an empty string, which is turned into an empty optional
// here.
std::optional<QString> WidgetDialogs::AskOpenFile(const QString& folder, const QString& filter)
{
    const QString path =
        QFileDialog::getOpenFileName(mMain, QStringLiteral("Open database"), folder, filter);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// Uses a dialog object because the static getSaveFileName cannot set a default suffix. With it,
// "work" typed without an extension comes back as "work.qmdb".
std::optional<QString> WidgetDialogs::AskSaveFile(const QString& folder, const QString& filter)
{
    QFileDialog dialog(mMain, QStringLiteral("Creating a new database file"), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("qmdb"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

// True only if matches accepted the typed text, since the dialog cannot be accepted otherwise. The
// password itself is not returned, so a caller that needs it has to keep it from inside matches.
bool WidgetDialogs::CheckPassword(const QString& file,
                                  const std::function<bool(const QString&)>& matches, bool asTyped)
{
    PasswordDialog dialog(asTyped ? PasswordDialog::CheckAsTyped : PasswordDialog::Check, mPrompt,
                          mMain);
    // The file and the check must be set before exec(), which does not return until the dialog is
    // finished.
    dialog.SetFile(file);
    dialog.SetCheck(matches);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<DatabaseDialogs::NewPassword> WidgetDialogs::AskNewPassword()
{
    // Comes before the dialog exists, and so before any password can be typed into it.
    KeepSecretsOutOfCoreDumps();
    PasswordDialog dialog(PasswordDialog::New, mPrompt, mMain);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return NewPassword{dialog.Password(), dialog.Encrypt()};
}

// The buttons have texts of their own, for which exec() returns no meaningful value, so the answer
// is found by comparing clickedButton() with the kept pointers. Anything that matches none of
// them, including Escape, becomes Cancel.
DatabaseDialogs::FailedSave WidgetDialogs::AskAfterFailedSave(const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), message,
                    QMessageBox::NoButton, mMain);
    box.setObjectName(QStringLiteral("failedSaveBox"));
    box.setInformativeText(QStringLiteral("Your changes are not saved yet."));
    QPushButton* retry = box.addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
    QPushButton* elsewhere = box.addButton(QStringLiteral("Save As..."), QMessageBox::ActionRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Don't Save"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    retry->setObjectName(QStringLiteral("retry"));
    elsewhere->setObjectName(QStringLiteral("saveAs"));
    discard->setObjectName(QStringLiteral("discard"));
    // Enter tries again, so a hasty key press does not discard the changes.
    box.setDefaultButton(retry);
    box.exec();
    if (box.clickedButton() == retry)
        return FailedSave::Retry;
    if (box.clickedButton() == elsewhere)
        return FailedSave::SaveElsewhere;
    if (box.clickedButton() == discard)
        return FailedSave::Discard;
    return FailedSave::Cancel;
}

DatabaseDialogs::ChangedFile WidgetDialogs::AskAfterChangeOnDisk(const QString& file)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                    QStringLiteral("Another program has changed the database since it was opened "
                                   "here."),
                    QMessageBox::NoButton, mMain);
    box.setObjectName(QStringLiteral("changedFileBox"));
    box.setInformativeText(file + QStringLiteral("\n\nSaving now would lose those changes."));
    QPushButton* reload =
        box.addButton(QStringLiteral("Reload (Lose My Changes)"), QMessageBox::DestructiveRole);
    QPushButton* overwrite = box.addButton(QStringLiteral("Save Over It"), QMessageBox::AcceptRole);
    QPushButton* elsewhere = box.addButton(QStringLiteral("Save As..."), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    reload->setObjectName(QStringLiteral("reload"));
    overwrite->setObjectName(QStringLiteral("overwrite"));
    elsewhere->setObjectName(QStringLiteral("saveAs"));
    // Save As is the default because the other two each give something up: reloading loses the
    // changes made here, and saving over the file loses those of the other program.
    box.setDefaultButton(elsewhere);
    box.exec();
    if (box.clickedButton() == reload)
        return ChangedFile::Reload;
    if (box.clickedButton() == overwrite)
        return ChangedFile::Overwrite;
    if (box.clickedButton() == elsewhere)
        return ChangedFile::SaveElsewhere;
    return ChangedFile::Cancel;
}

// False without a main window, while another window or application has the focus, and while a
// modal dialog is open.
bool WidgetDialogs::MainWindowActive() const
{
    return mMain && QApplication::activeWindow() == mMain && !QApplication::activeModalWidget();
}

std::optional<QString> WidgetDialogs::ChooseBackup(const std::vector<BackupChoice>& backups)
{
    QDialog dialog(mMain);
    dialog.setObjectName(QStringLiteral("restoreBackupDialog"));
    dialog.setWindowTitle(QStringLiteral("Restore from Backup"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(QStringLiteral("Choose a backup. A copy of it opens beside your "
                                           "databases; the backup itself stays as it is."),
                            &dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("backups"));
    list->setAccessibleName(QStringLiteral("Backups"));
    list->setAccessibleDescription(
        QStringLiteral("The kept copies, newest first: the day, the database and its tasks"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(
        {QStringLiteral("Date"), QStringLiteral("Database"), QStringLiteral("Tasks")});
    // Rows appear in the order of the vector, as nothing sorts them here. The caller must pass the
    // newest first for the list's description to be true.
    for (const BackupChoice& backup : backups) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QLocale().toString(backup.date, QLocale::ShortFormat));
        item->setText(1, backup.database);
        // A negative task count marks a backup whose tasks cannot be counted, shown as
        // "(protected)"; 0 is a real count and shows as a number.
        item->setText(2, backup.tasks < 0 ? QStringLiteral("(protected)")
                                          : QLocale().toString(backup.tasks));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // The path is kept as hidden data on the first column, so the result does not depend on
        // the localized texts shown.
        item->setData(0, Qt::UserRole, backup.path);
    }
    // Preselects the first backup, so Open works at once. With no backups topLevelItem(0) is null
    // and nothing is selected.
    list->setCurrentItem(list->topLevelItem(0));
    for (int column = 0; column < 3; ++column)
        list->resizeColumnToContents(column);
    layout->addWidget(list);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Activating a row, by double click or Enter on most platforms, does the same as Open.
    QObject::connect(list, &QTreeWidget::itemActivated, &dialog, &QDialog::accept);
    DescribeCommonControls(&dialog);
    dialog.resize(480, 320);
    // Open can be pressed on an empty list, hence the second test before the item is used.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return std::nullopt;
    return list->currentItem()->data(0, Qt::UserRole).toString();
}

} // namespace quill
