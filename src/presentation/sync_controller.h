#pragma once

#include "presentation/background_writer.h"
#include "sync/caldav_client.h"
#include "sync/sync_state.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace quill {

class DatabaseCommands;
class Kernel;
class Prompt;
class SyncApplier;
struct SyncOutcome;

// The open database's sync with a CalDAV task list, in the window: the
// account kept beside the database, Sync Now, syncs by the clock, after
// saves and after opening. A run works on a copy of the database on a
// thread of its own; what it brings is put in a few tasks at a time, is no
// step to undo, and is saved before the sync state that records it.
class SyncController final : public QObject
{
    Q_OBJECT

public:
    // The account as the options show it.
    struct Account
    {
        QString server;
        QString user;
        QString list;
        QUuid category; // null: the whole database
        int interval = 0;
        bool afterSave = false;
        bool afterOpen = false;
        QString caFile;
        bool allowHttp = false;
        QString pinnedKey;
        QString fingerprint;

        bool IsSet() const { return !server.isEmpty() && !list.isEmpty(); }
        bool operator==(const Account&) const = default;
    };

    // What a look at a server found for the options page.
    struct Lookup
    {
        std::vector<RemoteList> lists;
        QString created; // the list made by CreateTaskList
        QString failure;
        // A certificate no authority vouches for: to be shown and accepted.
        QString fingerprint;
        QString pin;
    };

    SyncController(Kernel& kernel, DatabaseCommands& commands, Prompt& prompt,
                   QString passwordFile = {}, QString keyFile = {});
    ~SyncController() override;

    const Account& GetAccount() const { return mAccount; }
    // Keeps the account for the open database (nothing agreed before holds
    // for another list or another part of the database) and its password
    // when one is given. The reason when it could not be kept.
    QString SetAccount(const Account& account, const QString& password);
    // The password kept for the server and user; empty when none is.
    QString KeptPassword(const QString& server, const QString& user) const;

    bool CanSyncNow() const;
    // A run goes, or its outcome is being put in or about to be saved.
    bool Running() const { return mRun != nullptr || mApplying != nullptr || mSaveScheduled; }
    // "Sync Now": a failure is told in a box; an unknown certificate and
    // many deletions are asked about.
    void SyncNow();
    // The status bar's text: what runs, or how the last run ended.
    const QString& Status() const { return mStatus; }

    // For the options page, on a thread of its own: the task lists at
    // `account.server`, or a new list named `name` there.
    void FindTaskLists(const Account& account, const QString& password,
                       std::function<void(const Lookup&)> done);
    void CreateTaskList(const Account& account, const QString& password, const QString& name,
                        std::function<void(const Lookup&)> done);
    // The parts of the open database a list may hold: the whole (a null
    // identifier) and each category, by its path.
    struct Scope
    {
        QUuid category;
        QString caption;
    };
    std::vector<Scope> Scopes() const;
    // The question that shows an unknown certificate's fingerprint.
    static QString CertificateQuestion(const QString& server, const QString& fingerprint);
    // The question when the server shows another certificate than the one
    // accepted (asked only where the user looks at the server again).
    static QString ChangedCertificateQuestion(const QString& server, const QString& accepted,
                                              const QString& fingerprint);

    // The open database may be another one now: its account is read.
    void DatabaseSwitched();
    // Before the program ends: a run is let go unfinished (the server
    // keeps what it has taken, and the next run matches it), the state
    // written.
    void Stop();

    // The least time between two syncs after saves (10 s), and the length
    // of the interval's minute (for tests).
    void SetSaveGap(int milliseconds) { mSaveGap = milliseconds; }
    void SetMinute(int milliseconds) { mMinute = milliseconds; }
    // Until nothing runs, is put in or written (tests, closing).
    void WaitUntilIdle();
    // What is put in per turn of the event loop: one batch of up to
    // `tasks` tasks, for up to `milliseconds`.
    void SetApplyStep(int tasks, int milliseconds)
    {
        mApplyStep = tasks;
        mApplyBudget = milliseconds;
    }

Q_SIGNALS:
    void statusChanged(const QString& text);
    // The account of the open database was read or changed.
    void accountChanged();
    // A run ended, whichever way (tests).
    void finished(bool ok);

private:
    struct Run;

    void ReadState();
    void StartRun(bool byUser, bool allowDeletions = false);
    void RunDone();
    void Failed(const SyncOutcome& outcome, bool byUser, bool allowed);
    void ApplyStep();
    void ApplyDone();
    void SaveOutcome();
    void Saved();
    void WriteState();
    void AfterSaveOrClock(bool afterSave);
    void SetStatus(const QString& text);
    void ApplyTimer();
    SyncState::Protection CurrentProtection() const;
    // The state was last written with another password or key.
    bool ProtectionChanged() const;
    void StartQueued();
    void LookUp(const Account& account, const QString& password, const QString& name,
                std::function<void(const Lookup&)> done);

    Kernel& mKernel;
    DatabaseCommands& mCommands;
    Prompt& mPrompt;
    QString mPasswordFile;
    QString mKeyFile;

    QString mPath; // the database the state belongs to
    Account mAccount;
    SyncState mState; // lent to a run while it goes
    QString mStateProblem;
    bool mStateRead = false;
    bool mWriteAfterSave = false;
    bool mWriteAgain = false;
    bool mSaveScheduled = false; // the outcome is in, its save comes next
    bool mStopping = false;
    int mRunAfterWrite = 0; // 1: a run of its own accord, 2: the user's
    bool mAllowAfterWrite = false;
    bool mQueued = false;
    unsigned long mGeneration = 0; // counts the databases opened

    std::unique_ptr<Run> mRun;
    std::unique_ptr<SyncApplier> mApplying;
    bool mApplyingChangedState = false;
    // The protection the state was last written with.
    std::shared_ptr<const Encryption::Key> mWrittenKey;
    QString mWrittenPassword;
    BackgroundWriter mWorker;
    BackgroundWriter mStateWriter;
    BackgroundWriter mLookupWorker;
    QTimer mProgress;
    QTimer mClock;
    QTimer mSaveDelay;
    QElapsedTimer mSinceLastRun;
    int mSaveGap = 10000;
    int mMinute = 60 * 1000;
    int mApplyStep = std::numeric_limits<int>::max();
    int mApplyBudget = 2;
    QString mStatus;
};

} // namespace quill
