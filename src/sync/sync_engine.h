#pragma once

#include "base/date_time.h"
#include "sync/caldav_client.h"
#include "sync/sync_state.h"

#include <QBuffer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace quill {

class Category;
class Kernel;
class Task;

struct SyncOptions
{
    // Asked before a sync deletes more than kAskAbove tasks on the server,
    // or every task of the list: the count, and whether it is all of them.
    // Without an answer of yes the sync stops with nothing changed.
    std::function<bool(int count, bool all)> allowDeletions;
    // Off: the list is compared by its versions, as for a server that
    // offers no sync report.
    bool useSyncReport = true;
    // Told as the changed resources come from the server, and then as the
    // run goes through the tasks: how many of how many.
    std::function<void(int received, int total)> fetching;
    std::function<void(int done, int total)> progress;
};

struct SyncReport
{
    int received = 0; // tasks added, changed or deleted here
    int sent = 0;     // resources written or deleted on the server
    int conflicts = 0;
    // A line for each conflict and each resource left out.
    QStringList notes;

    // "3 received, 1 sent, 1 conflict"
    QString Summary() const;
};

// Brings a database and a CalDAV task list into agreement, both ways.
// Changes on one side go to the other; a task changed on both sides since
// the last agreement is merged field by field (a field changed on both is
// won by the later change, the other value noted in the task's note);
// nothing is ever written over a version it has not seen. The database is
// changed in memory: the caller saves it, then writes the state.
class SyncEngine
{
public:
    SyncEngine(Kernel& kernel, CalDavClient& client, SyncState& state);

    // Throws SyncError; the database may then hold changes that the caller
    // should drop (they will come again), the state is as it was.
    SyncReport Run(const SyncOptions& options);

    static constexpr int kAskAbove = 50;
    // How often one resource is fetched and merged again when it keeps
    // changing on the server while it is written.
    static constexpr int kMaxAttempts = 5;

private:
    using Fields = std::array<QByteArray, kSyncFieldCount>;

    bool InScope(const Task* task) const;
    TodoResource Render(const Task& task) const;
    static Fields HashesOf(const TodoResource& resource);
    bool ChangedHere(SyncedResource& entry, const Task& task) const;
    QByteArray RecordHash(const Task& task) const;

    // Merges `remote` (the server's version, with `etag`) into the task and
    // writes the result back when it differs, fetching and merging again on
    // a refusal. `agreed` is the last agreed version (none: no agreement).
    void Reconcile(SyncedResource& entry, Task* task, std::optional<TodoResource> agreed,
                   TodoResource remote, QByteArray etag);
    // A task deleted here, or gone from the synced part, that changed on
    // the server: it comes back with the change.
    void BringBack(SyncedResource& entry, const TodoResource& remote, const QByteArray& etag);
    // Writes `resource` as new at the entry's address; a resource already
    // there is merged.
    void WriteNew(SyncedResource& entry, Task* task, const TodoResource& resource);
    // The server's version of one resource; none when it is gone.
    std::optional<RemoteResource> FetchOne(const QString& url);
    Task* ApplyToTask(const TodoResource& resource, const QUuid& id, bool* movedOn = nullptr);
    QString ValueText(const Task& task, SyncField field) const;
    QString RemoteValueText(const TodoResource& resource, SyncField field) const;
    void NoteConflict(Task& task, SyncField field, const QString& value, bool onServer);
    QString NewResourceUrl(const QString& uid) const;

    Kernel& mKernel;
    CalDavClient& mClient;
    SyncState& mState;
    SyncReport mReport;
    const Category* mScope = nullptr;
    Category* mFallback = nullptr;
    DateTime mNow = 0;
    mutable QBuffer mRecord;
};

// "Work/Reports": a category's path below the root, as a sync names it.
QString CategoryPathOf(const Category* category);

} // namespace quill
