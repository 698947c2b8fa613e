/*
 * Edits the sync account of a database and lets the user find or create the task list on the
 * server. Load copies the stored account into the controls, Entered builds an account from them,
 * and Save hands it back to the controller. The two server requests work with the entered, still
 * unsaved values and report to LookedUp, which may ask about a certificate and repeat the request.
 * The accepted key, its fingerprint and the server they belong to are kept together in members,
 * and Entered decides whether they still apply. The signal edited() tells the outside that
 * something may need saving.
 */
#include "widgets/sync_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>

namespace quill {

namespace {

// Returns the widget with its own type, so that creating, naming and storing it fit into one
// expression.
template <typename T> T* Named(T* widget, const char* name, const char* description)
{
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleDescription(QLatin1String(description));
    return widget;
}

} // namespace

SyncPage::SyncPage(SyncController& sync, QWidget* parent) : QWidget(parent), mSync(sync)
{
    mServer = Named(new QLineEdit(this), "eSyncServer",
                    "The address of the CalDAV server, or of the task list itself");
    mServer->setPlaceholderText(QStringLiteral("https://cloud.example.org/remote.php/dav/"));
    mUser = Named(new QLineEdit(this), "eSyncUser", "The login at the CalDAV server");
    mPassword = Named(new QLineEdit(this), "eSyncPassword",
                      "The password at the CalDAV server, kept protected like the mail password");
    mPassword->setEchoMode(QLineEdit::Password);
    mFind = Named(new QPushButton(QStringLiteral("Find Task Lists"), this), "bFindTaskLists",
                  "Asks the server which task lists it keeps for this user");
    mCreate = Named(new QPushButton(QStringLiteral("Create a New List"), this), "bCreateTaskList",
                    "Makes a new task list on the server for this database");
    mLists = Named(new QComboBox(this), "cbSyncList", "The task list this database syncs with");
    mScope = Named(new QComboBox(this), "cbSyncScope",
                   "The whole database, or the category whose tasks the list holds");
    mInterval = Named(new QSpinBox(this), "seSyncInterval",
                      "Syncs every so many minutes while Quillmate runs; 0 not by the clock");
    mInterval->setRange(0, 24 * 60);
    mInterval->setSuffix(QStringLiteral(" min"));
    // A spin box shows this text in place of its minimum, so 0 reads "never"; the upper end, 1440
    // minutes, is one day.
    mInterval->setSpecialValueText(QStringLiteral("never"));
    mAfterSave = Named(new QCheckBox(QStringLiteral("Sync after each save"), this),
                       "cbSyncAfterSave", "Syncs shortly after the database is saved");
    mAfterOpen = Named(new QCheckBox(QStringLiteral("Sync after opening"), this), "cbSyncAfterOpen",
                       "Syncs when the database has been opened");
    mStatus = Named(new QLabel(this), "lSyncStatus", "What the last look at the server found");
    mStatus->setWordWrap(true);
    mStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mFind);
    buttons->addWidget(mCreate);
    buttons->addStretch(1);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Server address:"), mServer);
    form->addRow(QStringLiteral("User name:"), mUser);
    form->addRow(QStringLiteral("Password:"), mPassword);
    form->addRow(QString(), buttons);
    form->addRow(QStringLiteral("Task list:"), mLists);
    form->addRow(QStringLiteral("Synced part:"), mScope);
    form->addRow(QStringLiteral("Sync every:"), mInterval);
    form->addRow(QString(), mAfterSave);
    form->addRow(QString(), mAfterOpen);
    form->addRow(mStatus);

    // Only an explicit Yes counts; closing the message box is a refusal.
    ask = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("Sync"), question) == QMessageBox::Yes;
    };
    // Cancelling and entering only blanks both give an empty name, which CreateTaskList takes as a
    // wish to stop.
    askListName = [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Create a New List"),
                                                   QStringLiteral("Name of the new task list:"),
                                                   QLineEdit::Normal, QStringLiteral("Tasks"), &ok);
        return ok ? name.trimmed() : QString();
    };

    // textEdited fires for the user's typing but not for setText, so filling these fields in Load
    // does not report an edit.
    for (QLineEdit* edit : {mServer, mUser, mPassword})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            UpdateControls();
            Q_EMIT edited();
        });
    for (QComboBox* box : {mLists, mScope})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT edited(); });
    connect(mInterval, &QSpinBox::valueChanged, this, [this] { Q_EMIT edited(); });
    for (QCheckBox* box : {mAfterSave, mAfterOpen})
        connect(box, &QCheckBox::toggled, this, [this] { Q_EMIT edited(); });
    connect(mFind, &QPushButton::clicked, this, &SyncPage::FindTaskLists);
    connect(mCreate, &QPushButton::clicked, this, &SyncPage::CreateTaskList);
}

// Replaces everything on the page with the stored account, including the accepted certificate, so
// unsaved entries are lost.
void SyncPage::Load()
{
    const SyncController::Account& account = mSync.GetAccount();
    mServer->setText(account.server);
    mUser->setText(account.user);
    mPassword->setText(account.IsSet() ? mSync.KeptPassword(account.server, account.user)
                                       : QString());
    mPinnedKey = account.pinnedKey;
    mFingerprint = account.fingerprint;
    mPinnedServer = account.server;
    {
        // Clearing and filling the box would emit currentIndexChanged and so report an edit the
        // user did not make; the same holds for the scope box below.
        const QSignalBlocker quiet(mLists);
        mLists->clear();
        if (!account.list.isEmpty())
            mLists->addItem(account.list, account.list);
    }
    {
        const QSignalBlocker quiet(mScope);
        mScope->clear();
        for (const SyncController::Scope& scope : mSync.Scopes())
            mScope->addItem(scope.caption, scope.category);
        // findData gives -1 for a category that is no longer offered, and the first entry is
        // chosen then.
        mScope->setCurrentIndex(std::max(0, mScope->findData(account.category)));
    }
    mInterval->setValue(account.interval);
    mAfterSave->setChecked(account.afterSave);
    mAfterOpen->setChecked(account.afterOpen);
    mStatus->setText(mFingerprint.isEmpty()
                         ? QString()
                         : QStringLiteral("Accepted certificate: %1").arg(mFingerprint));
    // Needed here because setText does not trigger the textEdited connection that otherwise
    // updates the buttons.
    UpdateControls();
}

// Starts from the stored account, so any field without a control here keeps its value.
SyncController::Account SyncPage::Entered() const
{
    SyncController::Account account = mSync.GetAccount();
    account.server = mServer->text().trimmed();
    account.user = mUser->text().trimmed();
    account.list = mLists->currentData().toString();
    account.category = mScope->currentData().toUuid();
    account.interval = mInterval->value();
    account.afterSave = mAfterSave->isChecked();
    account.afterOpen = mAfterOpen->isChecked();
    // An accepted certificate belongs to the server it came from.
    const bool sameServer = QUrl(account.server).host() == QUrl(mPinnedServer).host() &&
                            QUrl(account.server).port() == QUrl(mPinnedServer).port();
    // Only host and port are compared: a new path on the same host keeps the accepted key, while
    // adding port 8443 where none was given drops it, because port() was -1 before.
    account.pinnedKey = sameServer ? mPinnedKey : QString();
    account.fingerprint = sameServer ? mFingerprint : QString();
    return account;
}

// Returns the text to show when the settings cannot be kept, or whatever SetAccount reports.
QString SyncPage::Save()
{
    SyncController::Account account = Entered();
    // An emptied address passes an empty account on if one is set; with none set there is nothing
    // to do.
    if (account.server.isEmpty())
        return mSync.GetAccount().IsSet() ? mSync.SetAccount({}, {}) : QString();
    // An address alone is not enough, so nothing is stored until a list has been found or created.
    if (account.list.isEmpty())
        return QStringLiteral("Sync is not set up: find the server's task lists and choose one.");
    // The comparison uses the password kept for the entered server and user, so changing either
    // one looks up a different entry.
    const bool newPassword = mPassword->text() != mSync.KeptPassword(account.server, account.user);
    if (!newPassword && account == mSync.GetAccount())
        return {}; // nothing to keep, whether a sync runs or not
    return mSync.SetAccount(account, newPassword ? mPassword->text() : QString());
}

// The password is not required here. While a request runs, mLookingUp disables both buttons, so a
// second one cannot be started from them.
void SyncPage::UpdateControls()
{
    const bool ready =
        !mServer->text().trimmed().isEmpty() && !mUser->text().trimmed().isEmpty() && !mLookingUp;
    mFind->setEnabled(ready);
    mCreate->setEnabled(ready);
}

void SyncPage::FindTaskLists()
{
    mLookingUp = true;
    UpdateControls();
    mStatus->setText(QStringLiteral("Looking for task lists..."));
    // The page can be destroyed before the answer arrives; the guarded pointer is then null and
    // the answer is dropped.
    QPointer<SyncPage> page(this);
    mSync.FindTaskLists(Entered(), mPassword->text(), [page](const SyncController::Lookup& found) {
        if (page)
            page->LookedUp(found, [page] { page->FindTaskLists(); });
    });
}

void SyncPage::CreateTaskList()
{
    const QString name = askListName ? askListName() : QString();
    if (name.isEmpty())
        return;
    mLookingUp = true;
    UpdateControls();
    // Takes the name as typed apart from outer blanks; the same name is used again if the request
    // is repeated after a certificate question.
    mStatus->setText(QStringLiteral("Creating the list \"%1\"...").arg(name));
    QPointer<SyncPage> page(this);
    mSync.CreateTaskList(Entered(), mPassword->text(), name,
                         [page, name](const SyncController::Lookup& made) {
                             if (!page)
                                 return;
                             page->LookedUp(made, [page, name] {
                                 page->askListName = [name] { return name; };
                                 page->CreateTaskList();
                             });
                         });
}

// Handles the answer to both requests in a fixed order: certificate, failure, created list, found
// lists. The first that applies ends the method. `again` repeats the request and is called only
// after the user accepts a certificate.
void SyncPage::LookedUp(const SyncController::Lookup& lookup, const std::function<void()>& again)
{
    // Reset before anything else, so that the buttons come back on every path; a repeated request
    // sets it again.
    mLookingUp = false;
    UpdateControls();
    if (!lookup.fingerprint.isEmpty()) {
        const QString host = QUrl(mServer->text().trimmed()).host();
        // Entered() drops the key when host or port differ, so a non-empty key means one was
        // already accepted for this very server, and the question shows both fingerprints.
        const bool changed = !Entered().pinnedKey.isEmpty();
        const QString question =
            changed
                ? SyncController::ChangedCertificateQuestion(host, mFingerprint, lookup.fingerprint)
                : SyncController::CertificateQuestion(host, lookup.fingerprint);
        if (ask && ask(question)) {
            mPinnedKey = lookup.pin;
            mFingerprint = lookup.fingerprint;
            // Must be set before again(), because Entered() compares the address with it and would
            // otherwise leave the newly accepted key out of the repeated request.
            mPinnedServer = mServer->text().trimmed();
            Q_EMIT edited();
            again();
            return;
        }
        // A refusal leaves the earlier key and fingerprint as they were.
        mStatus->setText(changed ? lookup.failure
                                 : QStringLiteral("The certificate was not accepted."));
        return;
    }
    if (!lookup.failure.isEmpty()) {
        mStatus->setText(lookup.failure);
        return;
    }
    if (!lookup.created.isEmpty()) {
        // Signals are not blocked here, so selecting the new entry reports the edit through the
        // box's own connection.
        mLists->addItem(lookup.created, lookup.created);
        mLists->setCurrentIndex(mLists->count() - 1);
        mStatus->setText(QStringLiteral("The list was created."));
        return;
    }
    // Read before the box is cleared, so that the user's choice can be found again among the new
    // entries.
    const QString chosen = mLists->currentData().toString();
    {
        const QSignalBlocker quiet(mLists);
        mLists->clear();
        // The address is the entry's data and stands in as its caption when the list has no name.
        for (const RemoteList& list : lookup.lists)
            mLists->addItem(list.name.isEmpty() ? list.url : list.name, list.url);
    }
    const int keep = mLists->findData(chosen);
    // With three lists and the old choice third, index 2 is restored; a choice that has vanished
    // gives -1 and falls back to the first. If the server has no lists, the box stays empty and
    // Save refuses the account.
    mLists->setCurrentIndex(keep >= 0 ? keep : 0);
    // Filling the empty box already made entry 0 current while signals were blocked, so
    // setCurrentIndex(0) emits nothing and the edit is reported explicitly.
    Q_EMIT edited();
    mStatus->setText(
        lookup.lists.empty()
            ? QStringLiteral("The server keeps no task list for this user: create one.")
        : lookup.lists.size() == 1
            ? QStringLiteral("1 task list found.")
            : QStringLiteral("%1 task lists found.").arg(lookup.lists.size()));
}

} // namespace quill
