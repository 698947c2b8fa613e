#pragma once

#include "model/task.h"
#include "sync/sync_engine.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <memory>
#include <vector>

namespace quill {

class DatabaseImage;
class Kernel;

// A hash of a task's record and its category's path: equal hashes, the
// same task as far as a sync is concerned.
QByteArray SyncRecordHash(const Task& task);

// What a sync did to one task of its copy of the database, to be done to
// the database the user works on.
struct SyncedTask
{
    QUuid id;
    QByteArray recordBefore; // when the copy was taken; empty: it was not there
    bool deleted = false;
    Task::Stored stored; // its category left out: that is named below
    QByteArray rules;    // RecurrenceRuleList::Kept
    QUuid category;
    QString categoryPath;
};

struct SyncOutcome
{
    bool ok = false;
    SyncReport report;
    SyncState state; // as the run left it
    std::vector<SyncedTask> tasks;
    // Why it failed; for a certificate no authority vouches for, the
    // certificate's fingerprint and the key to pin when the user accepts it.
    SyncError::Kind kind = SyncError::Kind::Refused;
    QString failure;
    QString fingerprint;
    QString pin;
};

// A picture of the database to sync: taken on the user-interface thread in
// a few milliseconds, made into a copy by the run.
std::shared_ptr<const DatabaseImage> TakeSyncImage(const Kernel& kernel);

// Syncs a copy of the database made from `image` with the server; touches
// nothing but its arguments, so it runs on a thread of its own.
SyncOutcome RunSyncOnCopy(const std::shared_ptr<const DatabaseImage>& image, SyncState state,
                          const ServerAccess& access, const SyncOptions& options,
                          const std::atomic<bool>* cancel = nullptr);

// Puts what a sync did into the database the user works on, a few tasks at
// a time. A task changed here since the copy was taken keeps its change,
// and its agreement with the server goes back to what it was before the
// run: the next sync merges the two.
class SyncApplier
{
public:
    SyncApplier(Kernel& kernel, SyncOutcome outcome, SyncState before);

    // Puts in up to `count` more tasks, in one batch, stopping early once
    // `milliseconds` have gone by (at least one task goes in; a negative
    // time: no limit); true when all are in. The views follow once, when
    // the batch closes.
    bool ApplySome(int count, int milliseconds = -1);
    int Done() const { return mNext; }
    int Total() const { return static_cast<int>(mOutcome.tasks.size()); }
    // Tasks that kept a change made here meanwhile.
    int Kept() const { return mKept; }
    // Whether anything in the database changed.
    bool Changed() const { return mChanged; }
    const SyncReport& Report() const { return mOutcome.report; }
    // The state to keep, once all are in.
    const SyncState& State() const { return mOutcome.state; }
    SyncState TakeState() { return std::move(mOutcome.state); }

private:
    void Apply(const SyncedTask& synced);
    void KeepAgreementOf(const QUuid& task);

    Kernel& mKernel;
    SyncOutcome mOutcome;
    SyncState mBefore;
    int mNext = 0;
    int mKept = 0;
    bool mChanged = false;
};

} // namespace quill
