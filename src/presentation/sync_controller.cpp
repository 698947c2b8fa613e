/*
 * Runs the open database's sync as a chain of steps on the window's thread, with the slow work
 * handed to background workers. DatabaseSwitched reads the sync state, StartRun lends it with a
 * copy of the database to a worker, RunDone takes the outcome, ApplyStep puts it in piece by
 * piece, and ApplyDone leads to the save, after which Saved writes the state. mState is moved out
 * while a run or a write has it, so StartRun and WriteState first check who holds it. Running()
 * covers the chain from the start of a run until its save is asked for. mGeneration ties a
 * callback to the database it began with, and one that comes back late is dropped.
 */
#include "presentation/sync_controller.h"

#include "base/prompt.h"
#include "base/secret_text.h"
#include "kernel/kernel.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "presentation/database_commands.h"
#include "sync/sync_passwords.h"
#include "sync/sync_run.h"

#include <QFile>
#include <QLocale>
#include <QUrl>

namespace quill {

namespace {

// English digit grouping whatever the system's locale, to go with the English texts: 12345 becomes
// "12,345".
QString Count(int n)
{
    return QLocale(QLocale::English).toString(n);
}

// A server text without a host part, such as a bare name, parses as a path and gives an empty
// host; it is then shown whole rather than as an empty gap in the message.
QString HostOf(const QString& server)
{
    const QString host = QUrl(server).host();
    return host.isEmpty() ? server : host;
}

ServerAccess AccessFor(const SyncController::Account& account, const QString& password)
{
    ServerAccess access;
    access.user = account.user;
    access.password = password;
    access.caFile = account.caFile;
    access.allowHttp = account.allowHttp;
    access.pinnedKey = account.pinnedKey;
    // An unset variable or one that is no number reads as 0, so it leaves the default stallSeconds
    // as it is, and so does a negative value. With the variable at 30, stallSeconds is 30.
    if (const int seconds = qEnvironmentVariableIntValue("QUILLMATE_SYNC_TIMEOUT"); seconds > 0)
        access.stallSeconds = seconds;
    return access;
}

// The mirror of PutAccount: a field added to Account has to be copied in both, or it is lost
// between the options and the state file.
SyncController::Account AccountOf(const SyncState& state)
{
    SyncController::Account account;
    account.server = state.server;
    account.user = state.user;
    account.list = state.list;
    account.category = state.category;
    account.interval = state.interval;
    account.afterSave = state.afterSave;
    account.afterOpen = state.afterOpen;
    account.caFile = state.caFile;
    account.allowHttp = state.allowHttp;
    account.pinnedKey = state.pinnedKey;
    account.fingerprint = state.fingerprint;
    return account;
}

// Overwrites the account's fields only. What else the state holds stays, so changing the interval,
// say, does not throw away what earlier syncs agreed on.
void PutAccount(const SyncController::Account& account, SyncState& state)
{
    state.server = account.server;
    state.user = account.user;
    state.list = account.list;
    state.category = account.category;
    state.interval = account.interval;
    state.afterSave = account.afterSave;
    state.afterOpen = account.afterOpen;
    state.caFile = account.caFile;
    state.allowHttp = account.allowHttp;
    state.pinnedKey = account.pinnedKey;
    state.fingerprint = account.fingerprint;
}

} // namespace

// What one run shares between the window's thread and the worker. While the worker goes, the
// window's thread touches only the atomics: it reads the counts for the status text and sets
// cancel. The plain fields are filled before the worker starts and read again in RunDone, after it
// has ended, so they need no lock. `before` is the state as it was lent, handed back if the run
// fails.
struct SyncController::Run
{
    std::shared_ptr<const DatabaseImage> image;
    ServerAccess access;
    SyncState state;
    SyncState before;
    bool byUser = false;
    bool allowDeletions = false;
    unsigned long generation = 0;
    bool stateChanged = false;
    std::atomic<bool> cancel{false};
    std::atomic<bool> receiving{false};
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    SyncOutcome outcome;
};

SyncController::SyncController(Kernel& kernel, DatabaseCommands& commands, Prompt& prompt,
                               QString passwordFile, QString keyFile)
    : mKernel(kernel), mCommands(commands), mPrompt(prompt),
      mPasswordFile(passwordFile.isEmpty() ? SyncPasswords::DefaultFile() : passwordFile),
      mKeyFile(keyFile.isEmpty() ? SecretStore::DefaultKeyFile() : keyFile)
{
    mProgress.setInterval(100);
    connect(&mProgress, &QTimer::timeout, this, [this] {
        if (!mRun)
            return;
        // The total stays 0 until the worker first reports a count, so until then the text says
        // that it is connecting.
        const int total = mRun->total.load();
        const QString text = mRun->receiving ? QStringLiteral("Sync: receiving %1 of %2 tasks...")
                                             : QStringLiteral("Sync: %1 of %2 tasks...");
        SetStatus(total > 0
                      ? text.arg(Count(mRun->done.load()), Count(total))
                      : QStringLiteral("Sync: connecting to %1...").arg(HostOf(mAccount.server)));
    });
    // The clock passes false, so its syncs do not depend on the afterSave setting; they still keep
    // the gap after the last run.
    connect(&mClock, &QTimer::timeout, this, [this] { AfterSaveOrClock(false); });
    mSaveDelay.setSingleShot(true);
    connect(&mSaveDelay, &QTimer::timeout, this, [this] { StartRun(false); });
    connect(&mCommands, &DatabaseCommands::databaseChanged, this,
            &SyncController::DatabaseSwitched);
    connect(&mCommands, &DatabaseCommands::saved, this, &SyncController::Saved);
}

SyncController::~SyncController()
{
    // The worker reaches into *mRun through a plain pointer, so it must have ended before the
    // members are destroyed. The cancel flag is set first to shorten that wait.
    if (mRun)
        mRun->cancel = true;
    mWorker.Wait();
    mStateWriter.Wait();
    mLookupWorker.Wait();
}

QString SyncController::KeptPassword(const QString& server, const QString& user) const
{
    return SyncPasswords(mPasswordFile, mKeyFile).Find(server, user);
}

// The database key goes first; the typed password is used only when there is no key and the
// kernel's password flag is set. With neither, both fields stay empty.
SyncState::Protection SyncController::CurrentProtection() const
{
    SyncState::Protection protection;
    protection.databaseKey = mKernel.EncryptionKey();
    if (!protection.databaseKey && mKernel.PasswordFlag())
        protection.password = mCommands.TypedPassword();
    return protection;
}

// Compares with what WriteState last recorded, not with what ReadState used. After opening a
// protected database this can therefore be true with nothing changed, and the state is then
// written once more at the next save.
bool SyncController::ProtectionChanged() const
{
    const SyncState::Protection now = CurrentProtection();
    return now.databaseKey != mWrittenKey || now.password != mWrittenPassword;
}

void SyncController::StartQueued()
{
    // A run asked for while one went: after the gap since that one began.
    if (!mQueued || Running())
        return;
    mQueued = false;
    // With a gap of 10000 ms, a run that began 3000 ms ago leaves a wait of 7000 ms; one that took
    // 25000 ms would give a negative number, so the wait is 0 and the queued run starts at the
    // next turn of the event loop.
    mSaveDelay.start(std::max(0, mSaveGap - static_cast<int>(mSinceLastRun.elapsed())));
}

void SyncController::SetStatus(const QString& text)
{
    // The progress timer calls this ten times a second, often with the same text; listeners hear
    // only of real changes.
    if (text == mStatus)
        return;
    mStatus = text;
    Q_EMIT statusChanged(mStatus);
}

void SyncController::DatabaseSwitched()
{
    // A closed database has the empty path. The same path with its state already read is no
    // switch, and the account and any run are left alone. While the read is still pending the work
    // below starts over, and the new generation makes the earlier read's result void.
    const QString path = mKernel.IsOpen() ? mCommands.CurrentPath() : QString();
    if (path == mPath && mStateRead)
        return;
    // What runs belongs to the database left: it is let go unfinished.
    ++mGeneration;
    // The run is only told to stop, not destroyed: the worker still uses it. RunDone takes it out
    // later and drops it because its generation is old.
    if (mRun)
        mRun->cancel = true;
    // An ApplyStep or SaveOutcome already waiting on a timer still fires, but finds no applier or
    // a cleared mSaveScheduled and does nothing.
    mApplying.reset();
    mQueued = false;
    mWriteAfterSave = false;
    mSaveScheduled = false;
    mWriteAgain = false;
    mRunAfterWrite = 0;
    mSaveDelay.stop();
    mClock.stop();
    mPath = path;
    mAccount = Account();
    mState = SyncState();
    mStateProblem.clear();
    mStateRead = false;
    SetStatus({});
    ReadState();
}

void SyncController::ReadState()
{
    if (mPath.isEmpty() || !SyncState::Exists(mPath)) {
        // An open database without a state file counts as read, with an empty account, so
        // SetAccount can set one up. With no database open the flag stays false and SetAccount
        // refuses.
        mStateRead = !mPath.isEmpty();
        Q_EMIT accountChanged();
        return;
    }
    // Held by both lambdas: the worker fills them, and the callback moves the state into mState on
    // success. The controller's own members are not touched by the worker.
    auto held = std::make_shared<SyncState>();
    auto error = std::make_shared<QString>();
    const SyncState::Protection protection = CurrentProtection();
    const unsigned long generation = mGeneration;
    const QString path = SyncState::PathFor(mPath);
    mWorker.Start(
        [held, error, protection, path] {
            held->Read(path, protection, *error);
            return QString();
        },
        [this, held, error, generation](const QString&) {
            if (generation != mGeneration)
                return;
            if (!error->isEmpty()) {
                // mState stays empty here, and so does the account taken from it. The problem text
                // is what keeps StartRun from running on such a state, until SetAccount clears it.
                mStateProblem = *error + QStringLiteral(" Set the sync up again in the options.");
                SetStatus(QStringLiteral("Sync: ") + mStateProblem);
            } else
                mState = std::move(*held);
            mAccount = AccountOf(mState);
            // Set before the run below is asked for, since StartRun refuses while the state is not
            // read.
            mStateRead = true;
            ApplyTimer();
            Q_EMIT accountChanged();
            if (mAccount.IsSet() && mAccount.afterOpen && mStateProblem.isEmpty())
                StartRun(false);
        });
}

void SyncController::ApplyTimer()
{
    // The interval is in minutes: 15 gives 15 * 60000 = 900000 ms. Starting a running timer
    // restarts it, so every call here begins the interval anew.
    if (mAccount.IsSet() && mAccount.interval > 0)
        mClock.start(mAccount.interval * mMinute);
    else
        mClock.stop();
}

QString SyncController::SetAccount(const Account& account, const QString& password)
{
    if (!mKernel.IsOpen() || mPath.isEmpty() || !mStateRead)
        return QStringLiteral("No database is open.");
    // A write in progress has mState moved out, and the code below compares with it and changes
    // it. So the writer is waited for before anything else is looked at.
    mStateWriter.Wait();
    // The worker can be busy without a run, while ReadState is reading.
    if (Running() || mWorker.Busy())
        return QStringLiteral("A sync is running: try again when it has ended.");
    if (!account.IsSet()) {
        // Sync switched off: nothing of the old account is kept.
        if (SyncState::Exists(mPath))
            QFile::remove(SyncState::PathFor(mPath));
        mState = SyncState();
        mAccount = Account();
        mStateProblem.clear();
        ApplyTimer();
        Q_EMIT accountChanged();
        return {};
    }
    // Another list, or another part of the database: nothing agreed before
    // holds for it.
    if (ResourceKey(account.list) != ResourceKey(mState.list) ||
        account.category != mState.category || !mStateProblem.isEmpty())
        mState = SyncState();
    // Cleared only after the test above, which uses it: after a damaged state everything agreed
    // before is dropped, even for the same list.
    mStateProblem.clear();
    PutAccount(account, mState);
    mAccount = account;
    // A password that could not be stored does not undo the account: the state is still written,
    // and the reason is returned at the end. An empty password leaves the stored one as it is.
    QString failure;
    if (!password.isEmpty())
        failure =
            SyncPasswords(mPasswordFile, mKeyFile).Keep(account.server, account.user, password);
    WriteState();
    ApplyTimer();
    Q_EMIT accountChanged();
    return failure.isEmpty() ? QString()
                             : QStringLiteral("The password could not be kept: %1").arg(failure);
}

bool SyncController::CanSyncNow() const
{
    // A damaged state: Sync Now says so.
    return mKernel.IsOpen() && mStateRead && (mAccount.IsSet() || !mStateProblem.isEmpty()) &&
           !Running();
}

void SyncController::SyncNow()
{
    if (!mStateProblem.isEmpty()) {
        mPrompt.Error(mStateProblem);
        return;
    }
    StartRun(true);
}

// Starts a run, or puts it off. While another run or a read goes, a run of its own accord is
// queued; while the state is being written, the request is remembered in mRunAfterWrite and
// WriteState's callback starts it. Missing conditions end it quietly, while a read-only database
// or a missing password is told to the user in a box, or in the status bar for a run nobody asked
// for.
void SyncController::StartRun(bool byUser, bool allowDeletions)
{
    if (mStopping)
        return;
    if (Running() || mWorker.Busy()) {
        if (!byUser)
            mQueued = true;
        return;
    }
    if (!mKernel.IsOpen() || !mStateRead || !mAccount.IsSet() || !mStateProblem.isEmpty())
        return;
    const auto tell = [this, byUser](const QString& text) {
        if (byUser)
            mPrompt.Error(text);
        else
            SetStatus(QStringLiteral("Sync: ") + text);
    };
    if (mCommands.IsReadOnly()) {
        tell(QStringLiteral("The database is read-only: what a sync brings could not be saved."));
        return;
    }
    QString password = KeptPassword(mAccount.server, mAccount.user);
    WipedOnExit wiped(password);
    if (password.isEmpty()) {
        tell(QStringLiteral("No password is kept for %1 at %2: enter it on the Sync page of the "
                            "options.")
                 .arg(mAccount.user, HostOf(mAccount.server)));
        return;
    }
    // The run takes the state along: it starts once the state is back from
    // its writer.
    if (mStateWriter.Busy()) {
        // 2 stands for the user's run and 1 for one of its own accord. Taking the larger keeps a
        // later automatic request from turning the user's into a silent one.
        mRunAfterWrite = std::max(mRunAfterWrite, byUser ? 2 : 1);
        mAllowAfterWrite = allowDeletions;
        return;
    }
    // A delayed run would only repeat this one, so it is called off.
    mSaveDelay.stop();
    auto run = std::make_unique<Run>();
    run->image = TakeSyncImage(mKernel);
    run->access = AccessFor(mAccount, password);
    // From here until RunDone or ApplyDone puts a state back, mState is a moved-from object.
    // WriteState refuses while Running() is true, so that it cannot write it to the file.
    run->state = std::move(mState);
    run->byUser = byUser;
    run->allowDeletions = allowDeletions;
    run->generation = mGeneration;
    // The lambdas on the worker use this pointer. It stays valid because mRun owns the object
    // until RunDone, and the destructor waits for the worker.
    Run* r = run.get();
    mRun = std::move(run);
    mSinceLastRun.start();
    SetStatus(QStringLiteral("Sync: connecting to %1...").arg(HostOf(mAccount.server)));
    mProgress.start();
    mWorker.Start(
        [r] {
            // Copied before the state is moved into the sync below; without the copy a failed run
            // would have nothing to give back.
            r->before = r->state;
            SyncOptions options;
            // The worker cannot ask the user, so it answers with what was decided beforehand. A
            // refusal comes back as a NotAllowed failure; Failed then asks, and a yes starts a
            // second run with the answer true.
            options.allowDeletions = [r](int, bool) { return r->allowDeletions; };
            options.fetching = [r](int received, int total) {
                r->receiving = true;
                r->done = received;
                r->total = total;
            };
            options.progress = [r](int done, int total) {
                r->receiving = false;
                r->done = done;
                r->total = total;
            };
            r->outcome =
                RunSyncOnCopy(r->image, std::move(r->state), r->access, options, &r->cancel);
            // Comparing digests tells ApplyDone whether the state needs writing even when the
            // database itself did not change.
            r->stateChanged = r->outcome.ok && r->outcome.state.Digest() != r->before.Digest();
            // Frees the copy of the database as soon as the sync is over, not when the run object
            // goes.
            r->image.reset();
            WipeText(r->access.password);
            return QString();
        },
        [this](const QString&) { RunDone(); });
}

void SyncController::RunDone()
{
    mProgress.stop();
    // Taken out before anything else, which ends Running() as far as the run goes. Failed and
    // WriteState below depend on that: a new run or a write would be refused while mRun is set.
    std::unique_ptr<Run> run = std::move(mRun);
    // Another database is open now, or the program is ending: what the
    // server took is matched again by the next run.
    if (!run || run->generation != mGeneration || mStopping)
        return;
    if (!run->outcome.ok) {
        mState = std::move(run->before);
        // A new password or key given while the run went seals it anew.
        if (ProtectionChanged())
            WriteState();
        Failed(run->outcome, run->byUser, run->allowDeletions);
        Q_EMIT finished(false);
        StartQueued();
        return;
    }
    // Makes Running() true again within the same turn, so no other run can slip in between the
    // worker's end and the putting in.
    mApplying =
        std::make_unique<SyncApplier>(mKernel, std::move(run->outcome), std::move(run->before));
    mApplyingChangedState = run->stateChanged;
    ApplyStep();
}

void SyncController::Failed(const SyncOutcome& outcome, bool byUser, bool allowed)
{
    // Asked about the first time only: a certificate other than the one
    // accepted is refused here, and can be looked at in the options.
    if (byUser && outcome.kind == SyncError::Kind::Certificate && !outcome.fingerprint.isEmpty() &&
        mAccount.pinnedKey.isEmpty()) {
        SetStatus({});
        if (!mPrompt.Confirm(CertificateQuestion(HostOf(mAccount.server), outcome.fingerprint)))
            return;
        // Changed in the account and copied into the state, so that the next run uses the pin at
        // once and later sessions find it in the file.
        mAccount.pinnedKey = outcome.pin;
        mAccount.fingerprint = outcome.fingerprint;
        PutAccount(mAccount, mState);
        WriteState();
        Q_EMIT accountChanged();
        // WriteState has just lent out mState. If the writer is still busy, StartRun only notes
        // the request as the user's, and the run begins when the write has ended.
        StartRun(true);
        return;
    }
    // `allowed` is true on the second try, so the question is not put again for the same request.
    if (byUser && outcome.kind == SyncError::Kind::NotAllowed && !allowed) {
        SetStatus({});
        if (mPrompt.Confirm(outcome.failure + QStringLiteral("\n\nAllow it?")))
            StartRun(true, true);
        return;
    }
    if (byUser) {
        SetStatus(QStringLiteral("Sync failed"));
        mPrompt.Error(outcome.failure);
    } else {
        SetStatus(QStringLiteral("Sync: ") + outcome.failure);
    }
}

void SyncController::ApplyStep()
{
    // Steps come from a timer, and the applier may be gone by then after a switch of database or
    // Stop.
    if (!mApplying)
        return;
    // A few tasks at a time, in one batch: the views follow once a turn,
    // and the window keeps answering.
    if (!mApplying->ApplySome(mApplyStep, mApplyBudget)) {
        SetStatus(QStringLiteral("Sync: %1 of %2 tasks...")
                      .arg(Count(mApplying->Done()), Count(mApplying->Total())));
        // A turn of the event loop between steps: the views repaint, the
        // user types, then the next few tasks go in.
        QTimer::singleShot(1, Qt::PreciseTimer, this, &SyncController::ApplyStep);
        return;
    }
    ApplyDone();
}

void SyncController::ApplyDone()
{
    // Moved out first: with mApplying still set, Running() would be true and the WriteState below
    // would do nothing.
    std::unique_ptr<SyncApplier> applier = std::move(mApplying);
    mState = applier->TakeState();
    SetStatus(QStringLiteral("Sync: ") + applier->Report().Summary());
    if (applier->Changed()) {
        // The database first, then the state that says what it holds; a
        // frame later, once the views have shown the last tasks.
        mWriteAfterSave = true;
        // Keeps Running() true until the save is asked for, so no new run starts on tasks that are
        // in memory but not yet saved.
        mSaveScheduled = true;
        QTimer::singleShot(16, this, &SyncController::SaveOutcome);
    } else if (mApplyingChangedState || applier->Kept() > 0) {
        // Nothing in the database changed, so no save is needed and the state can be written
        // directly. If the state did not change either and nothing was kept, nothing is written.
        WriteState();
    }
    Q_EMIT finished(true);
    StartQueued();
}

void SyncController::SaveOutcome()
{
    // The flag is cleared before the save: Running() counts it, and the WriteState that follows
    // the save would otherwise refuse.
    if (std::exchange(mSaveScheduled, false) && mWriteAfterSave)
        mCommands.SaveDatabase();
}

void SyncController::Saved()
{
    if (mWriteAfterSave) {
        // Our own save: the state follows once the last one is written.
        if (!mCommands.SavePending()) {
            mWriteAfterSave = false;
            WriteState();
        }
        // Returns before the check for syncs after saves, so that a sync's own save does not set
        // off the next sync, and so on without end.
        return;
    }
    if (!mAccount.IsSet() || !mStateRead)
        return;
    // A new password or key seals the state anew.
    if (ProtectionChanged())
        WriteState();
    AfterSaveOrClock(true);
}

void SyncController::AfterSaveOrClock(bool afterSave)
{
    if (!mAccount.IsSet() || (afterSave && !mAccount.afterSave))
        return;
    // The request is not lost: mQueued lets StartQueued take it up when a run ends.
    if (Running() || mWorker.Busy()) {
        mQueued = true;
        return;
    }
    // Several saves in a row share the one pending run. The delay is not restarted, so frequent
    // saving cannot push the sync back again and again.
    if (mSaveDelay.isActive())
        return;
    // Before the first run the timer is not valid and the whole gap counts as passed, so the delay
    // is 0. With a gap of 10000 ms and a run that began 4000 ms ago, the delay is 6000 ms.
    const qint64 since = mSinceLastRun.isValid() ? mSinceLastRun.elapsed() : mSaveGap;
    mSaveDelay.start(static_cast<int>(std::max<qint64>(0, mSaveGap - since)));
}

void SyncController::WriteState()
{
    // While a run goes the state is its own; it is written when the run
    // ends, with the protection of that moment.
    if (mPath.isEmpty() || !mAccount.IsSet() || Running())
        return;
    if (mStateWriter.Busy()) {
        // However many calls come during a write, one further write follows, and it takes the
        // state and protection of that later moment.
        mWriteAgain = true;
        return;
    }
    const SyncState::Protection protection = CurrentProtection();
    mWrittenKey = protection.databaseKey;
    mWrittenPassword = protection.password;
    // The state is lent to the writer, not copied, and the callback brings it back. Until then
    // StartRun has to wait, which it does by checking mStateWriter.Busy(). The path is fixed here
    // too, so a switch of database meanwhile does not redirect the write.
    auto held = std::make_shared<SyncState>(std::move(mState));
    const QString path = SyncState::PathFor(mPath);
    const unsigned long generation = mGeneration;
    mStateWriter.Start([held, path, protection] { return held->Write(path, protection); },
                       [this, held, path, generation](const QString& failure) {
                           if (generation != mGeneration)
                               return;
                           // Taken back even when the write failed: the state in memory is still
                           // good, and later runs go on from it.
                           mState = std::move(*held);
                           if (!failure.isEmpty())
                               SetStatus(QStringLiteral("Sync: the sync state %1 could not be "
                                                        "written: %2. The next sync matches the "
                                                        "tasks again.")
                                             .arg(path, failure));
                           if (std::exchange(mWriteAgain, false))
                               WriteState();
                           // Cleared before the call, because StartRun may have to note the
                           // request again if the write just above has made the writer busy.
                           if (const int run = std::exchange(mRunAfterWrite, 0))
                               StartRun(run == 2, mAllowAfterWrite);
                       });
}

void SyncController::Stop()
{
    // Set before the waits below: from now on StartRun refuses, and RunDone drops its outcome
    // instead of putting it in.
    mStopping = true;
    mSaveScheduled = false; // the program's own save at its end keeps the tasks
    mClock.stop();
    mSaveDelay.stop();
    mQueued = false;
    mRunAfterWrite = 0;
    if (mRun)
        mRun->cancel = true;
    mWorker.Wait();
    mApplying.reset();
    mStateWriter.Wait();
    mLookupWorker.Wait();
}

// Follows an outcome along its way, one stage per round, and looks again each time because one
// stage sets off the next. Steps that normally hang on a timer are called directly. A run still
// waiting in mSaveDelay and a lookup are not waited for.
void SyncController::WaitUntilIdle()
{
    for (;;) {
        if (mWorker.Busy())
            mWorker.Wait();
        else if (mApplying)
            ApplyStep();
        else if (mSaveScheduled)
            SaveOutcome();
        else if (mStateWriter.Busy())
            mStateWriter.Wait();
        else if (mCommands.SavePending())
            mCommands.WaitForSaves();
        else
            break;
    }
}

void SyncController::FindTaskLists(const Account& account, const QString& password,
                                   std::function<void(const Lookup&)> done)
{
    LookUp(account, password, {}, std::move(done));
}

void SyncController::CreateTaskList(const Account& account, const QString& password,
                                    const QString& name, std::function<void(const Lookup&)> done)
{
    LookUp(account, password, name, std::move(done));
}

// Serves both calls above: an empty name lists the task lists, any other creates one. The server
// and login come from the account passed in, not from mAccount, so the options can try one that is
// not yet kept. The worker gets only shared or copied values and touches no member of the
// controller.
void SyncController::LookUp(const Account& account, const QString& password, const QString& name,
                            std::function<void(const Lookup&)> done)
{
    auto result = std::make_shared<Lookup>();
    auto access = std::make_shared<ServerAccess>(AccessFor(account, password));
    const QString server = account.server;
    mLookupWorker.Start(
        [result, access, server, name] {
            try {
                CurlHttpTransport transport(*access);
                WipeText(access->password);
                CalDavClient client(transport);
                if (name.isEmpty())
                    result->lists = client.FindTaskLists(server);
                else
                    result->created = client.MakeTaskList(client.CalendarHome(server), name);
            } catch (const SyncError& e) {
                // Errors are carried over as data, so the caller's function runs either way. The
                // fingerprint and pin let it show a certificate and have it accepted.
                result->failure = e.Message();
                result->fingerprint = e.Fingerprint();
                result->pin = e.Pin();
            }
            // Also reached when the transport's constructor threw, in which case the wipe inside
            // the block was skipped.
            WipeText(access->password);
            return QString();
        },
        [result, done = std::move(done)](const QString&) { done(*result); });
}

std::vector<SyncController::Scope> SyncController::Scopes() const
{
    // The null identifier means the whole database, as in Account::category. It is the only entry
    // when no database is open.
    std::vector<Scope> scopes{{QUuid(), QStringLiteral("The whole database")}};
    if (!mKernel.IsOpen())
        return scopes;
    // Goes down the tree with each parent before its children, carrying the path along: "Work"
    // with a child "Mail" gives "Work" and "Work/Mail". A std::function held by reference lets the
    // lambda call itself. The root is not listed, as the first entry stands for it.
    const std::function<void(const Category*, const QString&)> add = [&](const Category* parent,
                                                                         const QString& path) {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            const Category* child = parent->Children(i);
            const QString caption =
                path.isEmpty() ? child->GetName() : path + QLatin1Char('/') + child->GetName();
            scopes.push_back({child->GetUuid(), caption});
            add(child, caption);
        }
    };
    add(mKernel.Categories()->GetRoot(), {});
    return scopes;
}

QString SyncController::ChangedCertificateQuestion(const QString& server, const QString& accepted,
                                                   const QString& fingerprint)
{
    // All values go into a single arg() call, which fills the places in one pass: a "%2" that
    // happened to be in the server's name would stay as text and not be replaced.
    return QStringLiteral("The server %1 shows another certificate than the one accepted for "
                          "this account.\n\nAccepted:\n%2\n\nShown now:\n%3\n\nTrust the new "
                          "one only if the server's owner changed it and its fingerprint is the "
                          "same as the server's own. Trust the new certificate for this account?")
        .arg(server, accepted, fingerprint);
}

QString SyncController::CertificateQuestion(const QString& server, const QString& fingerprint)
{
    return QStringLiteral("The server %1 shows a certificate that no authority this computer "
                          "trusts has signed.\n\nIts SHA-256 fingerprint is:\n%2\n\nAccept it for "
                          "this account only if the server's own fingerprint is the same. Trust "
                          "this certificate for this account?")
        .arg(server, fingerprint);
}

} // namespace quill
