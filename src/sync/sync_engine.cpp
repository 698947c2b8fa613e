/*
 * Two-way sync between the local task database and a CalDAV list, built on three-way merges of
 * field groups. Run drives it in a fixed order: the server's changes, the server's removals, this
 * side's changes and deletions, then tasks without an entry. For each resource, mState keeps the
 * text last agreed with the server, its etag and hashes of the local values; comparing against
 * these shows which side changed what. Reconcile merges one task and uploads the result, WriteNew
 * creates a resource, and the two call each other when the server's copy turns out to be missing
 * or already there. Counts and notes gather in mReport.
 */
#include "sync/sync_engine.h"

#include "base/archive.h"
#include "base/clock.h"
#include "kernel/database_format.h"
#include "kernel/icalendar.h"
#include "kernel/kernel.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <QSet>
#include <QUrl>
#include <algorithm>

namespace quill {

// Only a count of exactly 1 takes the singular: 3, 1 and 1 give "3 received, 1 sent, 1 conflict",
// while 0 gives "0 conflicts".
QString SyncReport::Summary() const
{
    return QStringLiteral("%1 received, %2 sent, %3 %4")
        .arg(received)
        .arg(sent)
        .arg(conflicts)
        .arg(conflicts == 1 ? QStringLiteral("conflict") : QStringLiteral("conflicts"));
}

// Climbs from the category to the root and puts each parent's name in front, so a category
// "Garden" under "Home" gives "Home/Garden". The root's own name is left out; null and the root
// both give an empty path.
QString CategoryPathOf(const Category* category)
{
    QStringList names;
    for (const Category* c = category; c && !c->IsRoot(); c = c->GetParent())
        names.prepend(c->GetName());
    return names.join(QLatin1Char('/'));
}

namespace {

// Zero or a negative value means no date and gives 0, so a missing date loses to any date after
// the epoch when Reconcile compares the two sides.
qint64 SecondsOf(DateTime value)
{
    return value > 0 ? DateUtil::ToQDateTime(value).toSecsSinceEpoch() : 0;
}

QString MinuteText(DateTime value)
{
    return DateUtil::ToQDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The text of an RTF note with one more paragraph at its end.
QStringList WithRtfLine(QStringList lines, const QString& line)
{
    QString escaped;
    for (const QChar c : line) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            escaped += QLatin1Char('\\') + c;
        else if (c.unicode() > 127)
            escaped += QStringLiteral("\\u%1?").arg(static_cast<qint16>(c.unicode()));
        else
            escaped += c;
    }
    // The last closing brace ends the whole RTF document, so the paragraph must go in just before
    // it; text after that brace is outside the document. The search runs from the end because the
    // brace need not be on the last line.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const qsizetype brace = lines[i].lastIndexOf(QLatin1Char('}'));
        if (brace >= 0) {
            lines[i].insert(brace, QStringLiteral("\\par ") + escaped);
            return lines;
        }
    }
    // Without a closing brace the text is not an RTF group, so the line is added as it came,
    // unescaped.
    lines << line;
    return lines;
}

} // namespace

SyncEngine::SyncEngine(Kernel& kernel, CalDavClient& client, SyncState& state)
    : mKernel(kernel), mClient(client), mState(state)
{
    // Opened once and kept open: RecordHash reuses this buffer for every task.
    mRecord.open(QIODevice::ReadWrite);
}

// With no scope chosen the whole database takes part. With one, a task counts when its category is
// the scope or lies below it, and a task without a category does not.
bool SyncEngine::InScope(const Task* task) const
{
    if (!mScope)
        return true;
    const Category* category = task->GetCategory();
    return category && (category == mScope || category->HasAncestor(mScope));
}

// Goes through the iCalendar text, so a local task and a server resource are compared as the same
// type, group by group. It uses mNow, which Run sets once, so all renderings of one run share the
// same time.
TodoResource SyncEngine::Render(const Task& task) const
{
    return TodoResource::OfTodo(ICalendar::TodoText(task, mNow));
}

// Position i holds the hash of the group whose SyncField value is i. Reconcile, ChangedHere and
// the stored entries rely on this numbering.
SyncEngine::Fields SyncEngine::HashesOf(const TodoResource& resource)
{
    Fields fields;
    for (int i = 0; i < kSyncFieldCount; ++i)
        fields[static_cast<std::size_t>(i)] =
            SyncState::HashOf(resource.Group(static_cast<SyncField>(i)));
    return fields;
}

QByteArray SyncEngine::RecordHash(const Task& task) const
{
    // The task as the database stores it, and the path of its category
    // (which the record names only by identifier): a tenth of the time a
    // to-do takes to make.
    mRecord.buffer().clear();
    // Clearing the bytes leaves the write position where the last task ended. Without going back
    // to 0, the hash would depend on the task hashed before.
    mRecord.seek(0);
    Arch arch(&mRecord);
    arch.SetMode(Arch::ModeWrite);
    DatabaseFormat::WriteTaskRecord(arch, const_cast<Task*>(&task));
    mRecord.write(CategoryPathOf(task.GetCategory()).toUtf8());
    return SyncState::HashOf(mRecord.buffer());
}

// Two steps, cheap one first. An equal record hash settles it at once; otherwise the task is
// rendered and its field hashes decide. An empty entry.record, which Reconcile leaves while an
// upload is pending, forces the second step.
bool SyncEngine::ChangedHere(SyncedResource& entry, const Task& task) const
{
    const QByteArray record = RecordHash(task);
    if (!entry.record.isEmpty() && record == entry.record)
        return false;
    if (HashesOf(Render(task)) != entry.fields)
        return true;
    // The record differs but no synced field does, for instance after an edit to something that is
    // not sent. Remembering the new hash lets the next sync stop at the quick test.
    entry.record = record;
    return false;
}

QString SyncEngine::NewResourceUrl(const QString& uid) const
{
    // The slash has to be there before resolving, as a relative name replaces whatever follows the
    // last slash: against "/cal/tasks" it would land in "/cal/". Percent-encoding also covers
    // slashes in the uid, so a uid always stays one path segment: "a/b" becomes "a%2Fb.ics".
    QString list = mState.list;
    if (!list.endsWith(QLatin1Char('/')))
        list += QLatin1Char('/');
    return ResolvedUrl(list,
                       QString::fromLatin1(QUrl::toPercentEncoding(uid)) + QStringLiteral(".ics"));
}

// Gives nothing when the server returns no resource for the address; callers take that as gone or
// unreadable.
std::optional<RemoteResource> SyncEngine::FetchOne(const QString& url)
{
    std::vector<RemoteResource> found = mClient.Fetch(mState.list, {url});
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

// Creates or updates the task with this id from the resource. Null means that the to-do could not
// be applied, and the reason is then already in the report, so callers just stop. Notes from the
// import are kept on success too.
Task* SyncEngine::ApplyToTask(const TodoResource& resource, const QUuid& id, bool* movedOn)
{
    ICalendar::Report report;
    QString error;
    Task* task = ICalendar::ApplyTodo(mKernel, resource.Text(), id, {mScope, mFallback}, report,
                                      error, movedOn);
    mReport.notes << report.notes;
    if (!task)
        mReport.notes << QStringLiteral("A to-do of the list was left out: %1").arg(error);
    return task;
}

// A field as the user reads it, for the conflict notes. Both sides' values pass through here, so
// they are worded alike.
QString SyncEngine::ValueText(const Task& task, SyncField field) const
{
    switch (field) {
    case SyncField::Name:
        return task.GetName();
    case SyncField::Note:
        return task.PlainNote().Lines().join(QStringLiteral(" / "));
    case SyncField::Link:
        return task.GetURL();
    case SyncField::DueDate:
        return task.GetIsDueDate() ? task.GetDueDateStr() : QStringLiteral("none");
    case SyncField::Repetition: {
        const QByteArray rule = Render(task).Group(SyncField::Repetition);
        // Cuts the rule out of its line: in "RRULE:FREQ=WEEKLY\r\n" the carriage return is at 17,
        // so 17 - 0 - 6 = 11 characters are taken, "FREQ=WEEKLY". A task that repeats without an
        // RRULE in its group is shown as "its own".
        const qsizetype at = rule.indexOf("RRULE:");
        if (task.GetRecurrenceKind() == rkOnce || at < 0)
            return task.GetRecurrenceKind() == rkOnce ? QStringLiteral("none")
                                                      : QStringLiteral("its own");
        return QString::fromUtf8(rule.mid(at + 6, rule.indexOf('\r', at) - at - 6));
    }
    case SyncField::Status:
        return task.GetStatusStr();
    case SyncField::Priority:
        return task.GetPriorityStr();
    case SyncField::Complete:
        return QStringLiteral("%1%").arg(task.GetComplete());
    case SyncField::Category:
        return CategoryPathOf(task.GetCategory());
    case SyncField::EstimatedTime:
        return QString::number(task.GetEstimatedTime());
    case SyncField::ActualTime:
        return QString::number(task.GetActualTime());
    case SyncField::Reminder:
        // A reminder can be on without a time of its own; it then reads "on" rather than showing
        // an empty date.
        return task.GetIsReminder() && task.GetAlarmTime() > 0 ? MinuteText(task.GetAlarmTime())
               : task.GetIsReminder()                          ? QStringLiteral("on")
                                                               : QStringLiteral("none");
    }
    return {};
}

QString SyncEngine::RemoteValueText(const TodoResource& resource, SyncField field) const
{
    // The server's value as this program shows it: read into a database of
    // its own, which nothing else sees.
    Kernel scratch;
    // Import notes and errors go into these locals and are dropped, so looking up a value for
    // display adds nothing to mReport. A resource that cannot be applied gives an empty string.
    ICalendar::Report report;
    QString error;
    const Task* task =
        ICalendar::ApplyTodo(scratch, resource.Text(), QUuid::createUuid(), {}, report, error);
    return task ? ValueText(*task, field) : QString();
}

// Reports the losing value of a conflict and writes it into the task's note, so that it is not
// lost. The report and the count come first and are updated even when the note already has the
// line.
void SyncEngine::NoteConflict(Task& task, SyncField field, const QString& value, bool onServer)
{
    const QString what =
        QStringLiteral(": %1 was \"%2\" on %3")
            .arg(SyncFieldText(field), value,
                 onServer ? QStringLiteral("the server") : QStringLiteral("this computer"));
    mReport.notes << QStringLiteral("\"%1\"%2").arg(task.GetName(), what);
    ++mReport.conflicts;
    // The line is recognised by its start and its end only. The time in between differs from one
    // run to the next, so comparing whole lines would miss a line written earlier.
    QStringList plain = task.PlainNote().Lines();
    // A sync cut off after it wrote the line must not write it twice.
    for (const QString& line : plain)
        if (line.startsWith(QLatin1String("Sync conflict ")) && line.endsWith(what))
            return;
    const QString line = QStringLiteral("Sync conflict %1%2").arg(MinuteText(mNow), what);
    // The rich text is read before the plain note is set, as both must be the old versions for the
    // comparison. If they are equal, the note has no formatting and both get the same lines;
    // otherwise the new line goes inside the RTF document.
    const QStringList rich = task.RichNote().Lines();
    const bool richIsPlain = rich == plain;
    plain << line;
    task.SetNotePlainText(plain);
    task.SetNoteRTFText(richIsPlain ? plain : WithRtfLine(rich, line));
}

// Three-way merge of one task. `agreed` is the common base, `remote` the server's version and
// `etag` the version the upload must replace. Without a base every group counts as changed on both
// sides, so equal groups pass silently and differing ones become conflicts. If the server's copy
// changes before the write lands, the loop repeats with the newer one.
void SyncEngine::Reconcile(SyncedResource& entry, Task* task, std::optional<TodoResource> agreed,
                           TodoResource remote, QByteArray etag)
{
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // A twin another program left stale is read no more, and goes from
        // the server with the next write.
        const std::vector<SyncField> stale =
            agreed ? remote.DropStaleTwins(*agreed) : std::vector<SyncField>();
        const TodoResource local = Render(*task);
        const bool agreedHere = agreed.has_value();
        // Copied because entry.fields is overwritten further down, while the hashes from before
        // this pass are still needed there.
        const Fields before = entry.fields;
        // The merge starts from the server's version and takes over only the groups that win here,
        // so whatever lies outside those groups stays as the server has it.
        TodoResource merged = remote;
        bool fromServer = false;
        std::array<bool, kSyncFieldCount> goesUp{};
        struct Conflict
        {
            SyncField field;
            // Kept as text, since applying the merge overwrites the local value before the note is
            // written.
            QString losingValue;
            bool lostOnServer;
        };
        std::vector<Conflict> conflicts;
        // Compared to the second, as the server keeps them.
        const qint64 localChange = SecondsOf(task->GetDateModified());
        // A server copy without a modification date counts as 0, so any dated local change is
        // later than it.
        const qint64 remoteChange = SecondsOf(remote.LastModified().value_or(0));
        for (int i = 0; i < kSyncFieldCount; ++i) {
            const auto field = static_cast<SyncField>(i);
            const auto at = static_cast<std::size_t>(i);
            // The local side is compared by hash and the server side by text. If only the priority
            // was edited here, `here` is true and `there` false for that group, so it goes up; if
            // only the due date changed on the server, the reverse holds and it comes down.
            const bool here = !agreedHere || SyncState::HashOf(local.Group(field)) != before[at];
            const bool there = !agreedHere || remote.Group(field) != agreed->Group(field);
            if (!here) {
                fromServer = fromServer || there;
                continue;
            }
            if (!there) {
                goesUp[at] = true;
                continue;
            }
            // Both sides arrived at the same value, so there is neither a conflict nor anything to
            // send.
            if (local.Group(field) == remote.Group(field))
                continue;
            // Both changed it: the later change wins, the other is noted.
            if (localChange > remoteChange) {
                // The test is strictly "later", so a tie goes to the server: a local change at
                // 10:00:05.7 and a remote one at 10:00:05 are the same second, and the server's
                // value stays.
                conflicts.push_back({field, RemoteValueText(remote, field), true});
                goesUp[at] = true;
            } else {
                conflicts.push_back({field, ValueText(*task, field), false});
                fromServer = true;
            }
        }
        for (int i = 0; i < kSyncFieldCount; ++i)
            if (goesUp[static_cast<std::size_t>(i)])
                merged.TakeGroup(static_cast<SyncField>(i), local);

        bool movedOn = false;
        // A conflict won locally also passes through here, because its note still has to be
        // written. When only local changes exist, the task is left untouched and just uploaded.
        if (fromServer || !conflicts.empty()) {
            merged.SetLastModified(
                std::max(task->GetDateModified(), remote.LastModified().value_or(0)));
            if (!ApplyToTask(merged, task->GetUuid(), &movedOn))
                return; // left out: it stays as it was on both sides
            if (fromServer)
                ++mReport.received;
            // This must follow ApplyToTask, which writes the merged note into the task and would
            // overwrite a conflict line added earlier.
            for (const Conflict& conflict : conflicts)
                NoteConflict(*task, conflict.field, conflict.losingValue, conflict.lostOnServer);
            // The new line exists only here so far, so the note goes up even if the conflict was
            // about another field.
            if (!conflicts.empty())
                goesUp[static_cast<std::size_t>(SyncField::Note)] = true;
            // Another program's done mark moved a recurring task on here:
            // the server hears of its next occurrence (the done copy goes
            // up as a task of its own).
            if (movedOn)
                for (const SyncField field :
                     {SyncField::DueDate, SyncField::Repetition, SyncField::Status,
                      SyncField::Complete, SyncField::Reminder})
                    goesUp[static_cast<std::size_t>(field)] = true;
        }
        for (const SyncField field : stale)
            goesUp[static_cast<std::size_t>(field)] = true;
        // Rendered again because applying the merge, the conflict lines or a move to the next
        // occurrence may have changed the task since `local` was made.
        const TodoResource after = Render(*task);
        const bool upload = std::any_of(goesUp.begin(), goesUp.end(), [](bool up) { return up; });
        // The agreement as it stands: the server's version, and ours but
        // for what is still to go up.
        Fields agreedFields = HashesOf(after);
        // Groups still to be sent keep their old hash. Should the write fail, the next pass or the
        // next sync still sees them as changed here and sends them again.
        for (int i = 0; i < kSyncFieldCount; ++i)
            if (goesUp[static_cast<std::size_t>(i)])
                agreedFields[static_cast<std::size_t>(i)] = before[static_cast<std::size_t>(i)];
        entry.agreed = remote.Text();
        entry.etag = etag;
        entry.fields = agreedFields;
        // An empty record tells ChangedHere not to take its shortcut while the upload is
        // outstanding.
        entry.record = upload ? QByteArray() : RecordHash(*task);
        if (!upload)
            return;

        // Taken from `after`, not from `local`, so the upload contains the conflict lines and any
        // moved-on dates.
        for (int i = 0; i < kSyncFieldCount; ++i)
            if (goesUp[static_cast<std::size_t>(i)])
                merged.TakeGroup(static_cast<SyncField>(i), after);
        merged.SetLastModified(task->GetDateModified());
        merged.SetStamp(mNow);
        const QByteArray text = merged.Text();
        QByteArray newEtag;
        // The etag ties the write to the version just merged. Only after it succeeds does the
        // entry record the uploaded text and the task's full hashes as agreed.
        if (mClient.Put(entry.url, text, etag, newEtag) == CalDavClient::PutResult::Written) {
            entry.etag = newEtag;
            entry.agreed = text;
            entry.fields = HashesOf(after);
            entry.record = RecordHash(*task);
            ++mReport.sent;
            return;
        }
        // Changed on the server meanwhile: merge with what is there now.
        std::optional<RemoteResource> now = FetchOne(entry.url);
        // The resource is gone from the server, so the merged version is created anew and the old
        // etag no longer applies.
        if (!now) {
            entry.etag.clear();
            WriteNew(entry, task, merged);
            return;
        }
        QString error;
        std::optional<TodoResource> parsed = TodoResource::Parse(now->data, error);
        if (!parsed) {
            // Left for a later sync: nothing is written over what cannot be read.
            mReport.notes << QStringLiteral("%1 was left out: %2").arg(entry.url, error);
            return;
        }
        // The version just merged becomes the base for the next round, so only what changed on the
        // server since then counts as its change.
        agreed = std::move(remote);
        remote = std::move(*parsed);
        etag = now->etag;
    }
    // Ends a run that would otherwise chase a busy resource without limit. Run catches this,
    // restores the stored state and passes the error on.
    throw SyncError(SyncError::Kind::Refused,
                    QStringLiteral("%1 kept changing on the server while it was written; try "
                                   "the sync again later.")
                        .arg(entry.url));
}

// Creates the resource at entry.url, which the caller must have set, along with entry.uid and
// entry.task. The empty etag marks a write that has no earlier version to replace.
void SyncEngine::WriteNew(SyncedResource& entry, Task* task, const TodoResource& resource)
{
    TodoResource fresh = resource;
    fresh.SetStamp(mNow);
    const QByteArray text = fresh.Text();
    QByteArray newEtag;
    if (mClient.Put(entry.url, text, {}, newEtag) == CalDavClient::PutResult::Written) {
        entry.etag = newEtag;
        entry.agreed = text;
        entry.fields = HashesOf(Render(*task));
        entry.record = RecordHash(*task);
        ++mReport.sent;
        return;
    }
    // Already there: written by a sync that was cut off, or by another
    // program meanwhile. The two are merged, never one over the other.
    std::optional<RemoteResource> there = FetchOne(entry.url);
    QString error;
    std::optional<TodoResource> parsed =
        there ? TodoResource::Parse(there->data, error) : std::nullopt;
    if (!parsed) {
        mReport.notes << QStringLiteral("%1 was left out: the server has a resource there that "
                                        "cannot be read.")
                             .arg(entry.url);
        return;
    }
    // The entry takes the uid found on the server. With no base, the merge treats every differing
    // group as a conflict, so the losing value ends up in the note.
    entry.uid = parsed->Uid();
    Reconcile(entry, task, std::nullopt, std::move(*parsed), there->etag);
}

// Takes the server's version whole, without a merge, for a task that is no longer here or in
// scope. It is applied under its former id, and the entry stays as it was if that fails.
void SyncEngine::BringBack(SyncedResource& entry, const TodoResource& remote,
                           const QByteArray& etag)
{
    Task* task = ApplyToTask(remote, entry.task);
    if (!task)
        return;
    ++mReport.received;
    entry.etag = etag;
    entry.agreed = remote.Text();
    entry.fields = HashesOf(Render(*task));
    entry.record = RecordHash(*task);
}

SyncReport SyncEngine::Run(const SyncOptions& options)
{
    // Any exception puts this copy back, including the old token, so the next sync asks for the
    // same changes again. Tasks already written are recognised then by their uid or by the
    // resource found at their address.
    const SyncState before = mState;
    try {
        mReport = {};
        mNow = Clock::Now();
        mScope = nullptr;
        mFallback = nullptr;
        TaskManager& tasks = *mKernel.Tasks();
        if (!mState.category.isNull()) {
            Category* scope = mKernel.Categories()->FindByUuid(mState.category);
            if (!scope)
                throw SyncError(SyncError::Kind::NotAllowed,
                                QStringLiteral("The category this database syncs is gone; set "
                                               "the sync up again to choose another."));
            mScope = scope;
            mFallback = scope;
        }
        std::vector<SyncedResource>& entries = mState.resources;
        QHash<QString, int> byKey;
        QHash<QUuid, int> byTask;
        QHash<QString, int> byUid;
        // Entries are found by position from here on, and `handled` and `dropped` hold positions
        // too. So nothing may be erased from the vector until the end of the run.
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            byKey.insert(ResourceKey(entries[static_cast<std::size_t>(i)].url), i);
            byTask.insert(entries[static_cast<std::size_t>(i)].task, i);
            byUid.insert(entries[static_cast<std::size_t>(i)].uid, i);
        }
        // A task moved out of the synced category counts as gone, just like a deleted one, so its
        // resource is deleted on the server.
        const auto localTask = [&](const QUuid& id) -> Task* {
            Task* task = tasks.FindByUuid(id);
            return task && InScope(task) ? task : nullptr;
        };

        // What this sync would delete on the server, asked first when much.
        int deletions = 0;
        for (const SyncedResource& entry : entries)
            deletions += localTask(entry.task) ? 0 : 1;
        // Losing every entry is asked about even when the number is small: 2 of 2 asks, whatever
        // kAskAbove is. Without a callback the answer is no. The check comes before the first
        // request, so a refusal leaves both sides unchanged.
        const bool all = deletions > 0 && deletions == static_cast<int>(entries.size());
        if ((deletions > kAskAbove || all) &&
            (!options.allowDeletions || !options.allowDeletions(deletions, all)))
            throw SyncError(SyncError::Kind::NotAllowed,
                            QStringLiteral("This sync would delete %1 task(s) on the server%2; "
                                           "nothing was changed.")
                                .arg(deletions)
                                .arg(all ? QStringLiteral(", every task of the list") : QString()));

        // What changed on the server.
        std::vector<RemoteVersion> changed;
        QStringList removed;
        QString token;
        bool complete = true; // `changed` lists every resource
        bool reported = false;
        if (options.useSyncReport) {
            try {
                ListChanges changes;
                try {
                    changes = mClient.ChangesSince(mState.list, mState.token);
                    // An empty token asks for the full list; a stored one yields only the
                    // differences since then.
                    complete = mState.token.isEmpty();
                } catch (const CalDavClient::TokenRefused&) {
                    // The server no longer accepts the token, so the sync starts over with a full
                    // listing instead of failing.
                    changes = mClient.ChangesSince(mState.list, {});
                    complete = true;
                }
                changed = std::move(changes.changed);
                removed = changes.removed;
                token = changes.token;
                reported = true;
            } catch (const CalDavClient::NoSyncReport&) {
            }
        }
        // For servers without the sync report. The token stays empty, so a later sync that uses
        // the report begins with a full list.
        if (!reported) {
            changed = mClient.Versions(mState.list);
            complete = true;
        }
        // A full listing shows deletions only by absence, so known entries missing from it are
        // added to `removed`. With a partial listing this would delete every unchanged task.
        if (complete) {
            QSet<QString> listed;
            for (const RemoteVersion& version : changed)
                listed.insert(ResourceKey(version.url));
            for (const SyncedResource& entry : entries)
                if (!listed.contains(ResourceKey(entry.url)))
                    removed << entry.url;
        }
        QStringList wanted;
        for (const RemoteVersion& version : changed) {
            const int at = byKey.value(ResourceKey(version.url), -1);
            // A resource whose etag matches the stored one is skipped. That also covers this
            // program's own last uploads when the server reports them as changes.
            if (at < 0 || entries[static_cast<std::size_t>(at)].etag != version.etag)
                wanted << version.url;
        }
        const std::vector<RemoteResource> fetched =
            mClient.Fetch(mState.list, wanted, [&](int sofar) {
                if (options.fetching)
                    options.fetching(sofar, static_cast<int>(wanted.size()));
            });

        UpdateBatch batch(&mKernel);
        int inScope = 0;
        for (int i = 0; i < tasks.Count(); ++i)
            inScope += InScope(tasks.Items(i)) ? 1 : 0;
        // An estimate made before the work starts; tasks may still be added during the run. The
        // step function therefore caps the count at the total.
        const int total = static_cast<int>(fetched.size() + removed.size() + entries.size()) +
                          std::max(0, inScope - static_cast<int>(entries.size()));
        int done = 0;
        const auto step = [&] {
            if (options.progress)
                options.progress(std::min(++done, total), total);
        };
        QSet<int> handled;
        QSet<int> dropped;
        const auto add = [&](SyncedResource entry) {
            // The position is taken before push_back, and the entry is marked handled so that the
            // later loops pass over it. Growing the vector can move its elements, so no reference
            // into `entries` may be kept across a call.
            const int at = static_cast<int>(entries.size());
            byKey.insert(ResourceKey(entry.url), at);
            byTask.insert(entry.task, at);
            byUid.insert(entry.uid, at);
            entries.push_back(std::move(entry));
            handled.insert(at);
        };

        // The server's changes, each merged with this side's.
        for (const RemoteResource& resource : fetched) {
            step();
            QString error;
            std::optional<TodoResource> remote = TodoResource::Parse(resource.data, error);
            int at = byKey.value(ResourceKey(resource.url), -1);
            if (!remote) {
                // Left as it is on both sides: never deleted for being unreadable.
                mReport.notes << QStringLiteral("%1 was left out: %2").arg(resource.url, error);
                // Marking it handled keeps the later loops from uploading over it or deleting it.
                if (at >= 0)
                    handled.insert(at);
                continue;
            }
            // A known uid at a new address is a resource that was moved, and its entry then takes
            // the new address.
            if (at < 0)
                at = byUid.value(remote->Uid(), -1);
            // A second resource with the uid of an entry already handled falls through and gets an
            // entry of its own.
            if (at >= 0 && !handled.contains(at)) {
                handled.insert(at);
                SyncedResource& entry = entries[static_cast<std::size_t>(at)];
                entry.url = resource.url;
                QString ignored;
                std::optional<TodoResource> agreed = TodoResource::Parse(entry.agreed, ignored);
                if (Task* task = localTask(entry.task))
                    Reconcile(entry, task, std::move(agreed), std::move(*remote), resource.etag);
                else
                    BringBack(entry, *remote, resource.etag);
                continue;
            }
            SyncedResource entry;
            entry.url = resource.url;
            entry.uid = remote->Uid();
            // A uid that holds a task identifier gives the same identifier back, which is how a
            // task uploaded from this database is recognised. Other uids get a fresh one.
            const QUuid id = ICalendar::IdOfUid(entry.uid).value_or(QUuid::createUuid());
            Task* existing = tasks.FindByUuid(id);
            if (existing && InScope(existing) && !byTask.contains(id)) {
                // Written by a sync that was cut off before it could say so,
                // or by another copy of this database: the same task.
                entry.task = id;
                Reconcile(entry, existing, std::nullopt, std::move(*remote), resource.etag);
            } else {
                // The identifier is already used by a task that is out of scope or belongs to
                // another entry, so the new task gets a different one and the existing task is not
                // overwritten.
                entry.task = existing ? QUuid::createUuid() : id;
                Task* task = ApplyToTask(*remote, entry.task);
                if (!task)
                    continue;
                ++mReport.received;
                entry.etag = resource.etag;
                entry.agreed = remote->Text();
                entry.fields = HashesOf(Render(*task));
                entry.record = RecordHash(*task);
            }
            add(std::move(entry));
        }

        // Deleted on the server: deleted here too, unless changed here since.
        for (const QString& url : removed) {
            step();
            const int at = byKey.value(ResourceKey(url), -1);
            if (at < 0 || handled.contains(at))
                continue;
            handled.insert(at);
            SyncedResource& entry = entries[static_cast<std::size_t>(at)];
            Task* task = localTask(entry.task);
            // A local edit outweighs the deletion: the task goes back up as a new resource under
            // the uid the server knew. If the task is gone here as well, only the entry is dropped
            // and no request is made.
            if (task && ChangedHere(entry, *task)) {
                entry.etag.clear();
                TodoResource back = Render(*task);
                back.SetUid(entry.uid);
                WriteNew(entry, task, back);
                continue;
            }
            if (task) {
                tasks.Remove(task);
                ++mReport.received;
            }
            dropped.insert(at);
        }

        // This side's changes to what the server has not changed.
        const int known = static_cast<int>(entries.size());
        for (int at = 0; at < known; ++at) {
            if (handled.contains(at))
                continue; // told with the server's changes
            step();
            SyncedResource& entry = entries[static_cast<std::size_t>(at)];
            Task* task = localTask(entry.task);
            if (task) {
                if (!ChangedHere(entry, *task))
                    continue;
                QString error;
                std::optional<TodoResource> agreed = TodoResource::Parse(entry.agreed, error);
                if (agreed) {
                    // The agreed text stands in for the server's version, which saves a fetch. No
                    // group then counts as changed there, and if the server did change meanwhile,
                    // the old etag makes the write fail and Reconcile fetches the newer version.
                    TodoResource remote = *agreed;
                    Reconcile(entry, task, std::move(agreed), std::move(remote), entry.etag);
                    continue;
                }
                // No agreed text to merge against: take the server's as it is.
                std::optional<RemoteResource> now = FetchOne(entry.url);
                std::optional<TodoResource> remote =
                    now ? TodoResource::Parse(now->data, error) : std::nullopt;
                if (remote)
                    Reconcile(entry, task, std::nullopt, std::move(*remote), now->etag);
                continue;
            }
            // The etag is sent along, so a version changed on the server since the last sync is
            // not deleted unseen but reported as Changed.
            switch (mClient.Delete(entry.url, entry.etag)) {
            case CalDavClient::DeleteResult::Deleted:
                ++mReport.sent;
                dropped.insert(at);
                break;
            case CalDavClient::DeleteResult::Gone:
                // Already gone there, so the entry is dropped without counting as sent.
                dropped.insert(at);
                break;
            case CalDavClient::DeleteResult::Changed: {
                // Changed there after it was deleted here: it comes back.
                std::optional<RemoteResource> now = FetchOne(entry.url);
                QString error;
                std::optional<TodoResource> remote =
                    now ? TodoResource::Parse(now->data, error) : std::nullopt;
                if (remote)
                    BringBack(entry, *remote, now->etag);
                else
                    dropped.insert(at);
                break;
            }
            }
        }

        // Tasks the server has never seen (done copies of this sync too).
        for (int i = 0; i < tasks.Count(); ++i) {
            Task* task = tasks.Items(i);
            if (!InScope(task) || byTask.contains(task->GetUuid()))
                continue;
            step();
            SyncedResource entry;
            entry.task = task->GetUuid();
            // Using the task's own identifier as the uid lets a later sync, or another copy of the
            // database, match the resource to the task.
            entry.uid = task->GetUuid().toString(QUuid::WithoutBraces);
            entry.url = NewResourceUrl(entry.uid);
            WriteNew(entry, task, Render(*task));
            add(std::move(entry));
        }

        // Entries are removed only now, since doing so shifts the positions that the maps and sets
        // refer to.
        std::vector<SyncedResource> kept;
        kept.reserve(entries.size());
        for (int at = 0; at < static_cast<int>(entries.size()); ++at)
            if (!dropped.contains(at))
                kept.push_back(std::move(entries[static_cast<std::size_t>(at)]));
        entries = std::move(kept);
        // Stored last: a token saved before the changes were worked through would make the next
        // sync skip those not yet applied.
        mState.token = token;
        return mReport;
    } catch (...) {
        mState = before;
        throw;
    }
}

} // namespace quill
