/*
 * Runs a sync on a private copy of the database, then carries the result over to the open one.
 * RunSyncOnCopy loads the copy from the image, hashes its tasks before and after the engine's run,
 * and lists those that are new, gone or have another hash. SyncApplier works through that list in
 * steps and puts a task in only when its hash in the open database still equals the one from
 * before the run. Both halves rest on SyncRecordHash giving an unchanged task the same hash in
 * either database.
 */
#include "sync/sync_run.h"

#include "base/archive.h"
#include "kernel/database_format.h"
#include "kernel/database_stream.h"
#include "kernel/kernel.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/task_manager.h"
#include "model/undo_journal.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>

namespace quill {

namespace {

QHash<QUuid, QByteArray> RecordsOf(const Kernel& kernel)
{
    const TaskManager& tasks = *kernel.Tasks();
    QHash<QUuid, QByteArray> records;
    records.reserve(tasks.Count());
    for (int i = 0; i < tasks.Count(); ++i)
        records.insert(tasks.Items(i)->GetUuid(), SyncRecordHash(*tasks.Items(i)));
    return records;
}

} // namespace

QByteArray SyncRecordHash(const Task& task)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Arch arch(&buffer);
    arch.SetMode(Arch::ModeWrite);
    // As the task reads back from the file: the copy a sync works on is
    // read from one, and an unchanged task must hash the same on both sides.
    TaskImage image(task);
    DatabaseFormat::AsRead(image.fields);
    DatabaseFormat::WriteTaskRecord(arch, image);
    // The path follows the record, so renaming a category above the task changes the hash too.
    buffer.write(CategoryPathOf(task.GetCategory()).toUtf8());
    return SyncState::HashOf(buffer.data());
}

std::shared_ptr<const DatabaseImage> TakeSyncImage(const Kernel& kernel)
{
    // In the plain format whatever the file is: the copy stays in memory.
    return DatabaseFormat::Take(kernel, std::make_shared<std::atomic<qsizetype>>(0));
}

SyncOutcome RunSyncOnCopy(const std::shared_ptr<const DatabaseImage>& image, SyncState state,
                          const ServerAccess& access, const SyncOptions& options,
                          const std::atomic<bool>* cancel)
{
    SyncOutcome outcome;
    Kernel copy;
    // Our own picture of a database that is open: its password, if it has
    // one, was given when it opened.
    copy.SetOpenCallback([](bool& cancelled) { cancelled = false; });
    copy.SetStream(std::make_unique<MemoryDatabase>(image->Serialize()));
    if (!copy.Load(false) || !copy.IsOpen()) {
        outcome.failure = QStringLiteral("The database could not be read for the sync.");
        return outcome;
    }
    // Must be taken before the engine runs, since Run changes the copy in place.
    const QHash<QUuid, QByteArray> before = RecordsOf(copy);
    try {
        CurlHttpTransport transport(access, cancel);
        CalDavClient client(transport);
        SyncEngine engine(copy, client, state);
        outcome.report = engine.Run(options);
    } catch (const SyncError& e) {
        // The changes made so far go away with the copy: `ok` stays false, and the outcome's state
        // and task list stay empty.
        outcome.kind = e.GetKind();
        outcome.failure = e.Message();
        outcome.fingerprint = e.Fingerprint();
        outcome.pin = e.Pin();
        return outcome;
    }
    outcome.ok = true;
    outcome.state = std::move(state);

    // What the run did, task by task.
    const TaskManager& tasks = *copy.Tasks();
    QHash<QUuid, bool> seen;
    seen.reserve(tasks.Count());
    for (int i = 0; i < tasks.Count(); ++i) {
        const Task& task = *tasks.Items(i);
        // Noted before unchanged tasks are skipped, because a task missing from `seen` is listed
        // as deleted below.
        seen.insert(task.GetUuid(), true);
        const auto was = before.constFind(task.GetUuid());
        if (was != before.constEnd() && *was == SyncRecordHash(task))
            continue;
        SyncedTask synced;
        synced.id = task.GetUuid();
        // Empty for a task the run added, which matches the empty hash Apply gets when the open
        // database has no such task.
        synced.recordBefore = was != before.constEnd() ? *was : QByteArray();
        synced.stored = task.GetStored();
        // The pointer leads into `copy`, which is destroyed on return; the identifier and path
        // below name the category instead.
        synced.stored.category = nullptr;
        synced.rules = task.GetRecurrenceRules()->Kept();
        if (const Category* category = task.GetCategory()) {
            synced.category = category->GetUuid();
            synced.categoryPath = CategoryPathOf(category);
        }
        outcome.tasks.push_back(std::move(synced));
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (seen.contains(it.key()))
            continue;
        SyncedTask gone;
        gone.id = it.key();
        gone.recordBefore = it.value();
        gone.deleted = true;
        outcome.tasks.push_back(std::move(gone));
    }
    return outcome;
}

SyncApplier::SyncApplier(Kernel& kernel, SyncOutcome outcome, SyncState before)
    : mKernel(kernel), mOutcome(std::move(outcome)), mBefore(std::move(before))
{
}

bool SyncApplier::ApplySome(int count, int milliseconds)
{
    if (mNext >= Total())
        return true;
    {
        // What comes from the server is no step of the user's to undo.
        const UndoJournal::Suspension quiet(mKernel.Journal());
        UpdateBatch batch(&mKernel);
        QElapsedTimer spent;
        spent.start();
        for (int n = 0; n < count && mNext < Total(); ++n) {
            // The clock is read only before every eighth task, to keep the check cheap. With a
            // count of 20 and a limit of 5 ms, 6 ms spent after eight tasks ends the step there,
            // and the next call goes on with the ninth.
            if (n > 0 && milliseconds >= 0 && n % 8 == 0 && spent.elapsed() >= milliseconds)
                break;
            SyncedTask& synced = mOutcome.tasks[static_cast<std::size_t>(mNext++)];
            Apply(synced);
            synced = SyncedTask(); // freed a little at a time, not all at the end
        }
    }
    if (mNext < Total())
        return false;
    // Undo stops here: the steps before would undo into what the server sent.
    if (mChanged && mKernel.Journal())
        mKernel.Journal()->Clear();
    return true;
}

// The run's entries for this task describe a version the open database did not take. They give way
// to those from before the run, so the next sync sees the changes of both sides; a task unknown
// before the run is left without an entry.
void SyncApplier::KeepAgreementOf(const QUuid& task)
{
    ++mKept;
    std::vector<SyncedResource>& now = mOutcome.state.resources;
    now.erase(std::remove_if(now.begin(), now.end(),
                             [&task](const SyncedResource& r) { return r.task == task; }),
              now.end());
    for (const SyncedResource& resource : mBefore.resources)
        if (resource.task == task)
            now.push_back(resource);
}

void SyncApplier::Apply(const SyncedTask& synced)
{
    TaskManager& tasks = *mKernel.Tasks();
    Task* task = tasks.FindByUuid(synced.id);
    const QByteArray now = task ? SyncRecordHash(*task) : QByteArray();
    // Catches a task edited here, one deleted here (empty against a hash) and one added here under
    // the same identifier (a hash against empty).
    if (now != synced.recordBefore) {
        // Changed here while the sync ran: this side's change stays.
        KeepAgreementOf(synced.id);
        return;
    }
    mChanged = true;
    if (synced.deleted) {
        if (task)
            tasks.Remove(task);
        return;
    }
    Task::Stored stored = synced.stored;
    CategoryManager& categories = *mKernel.Categories();
    stored.category = categories.FindByUuid(synced.category);
    // The category may be gone here, or may have been made by the run. Its path, such as
    // "Work/Reports", is then looked up or added, and a top-level category is the last resort.
    if (!stored.category) {
        CategoryFinder paths(categories);
        stored.category = paths.FindOrAddPath(synced.categoryPath.split(QLatin1Char('/')));
        if (!stored.category)
            stored.category = paths.FirstOrNewTopLevel();
    }
    const bool added = task == nullptr;
    // Created under the identifier it had in the copy, because the state's entries refer to tasks
    // by it.
    if (added)
        task = tasks.CreateTaskForRecord(synced.id, false);
    task->RestoreRules(synced.rules);
    task->Restore(stored);
    if (added)
        tasks.NotifyTaskAdded(task);
    else
        tasks.NotifyTaskChanged(task);
}

} // namespace quill
