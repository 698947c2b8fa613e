/*
 * Opens, creates, saves and leaves the database file that the kernel holds as its stream, asking
 * the user through the dialogs wherever there is a choice. Opening a database for use goes through
 * Attach, which swaps the stream and loads it. Saving hands a snapshot to the background writer
 * or, without one or when it cannot take the job, writes from the kernel directly. Functions that
 * swap or drop the stream first wait for running saves, because a finished write reports back to
 * the kernel's current stream. One snapshot at most waits behind a running save.
 */
#include "database_commands.h"

#include "base/archive.h"
#include "base/process_privacy.h"
#include "base/prompt.h"
#include "base/secret_text.h"
#include "base/settings.h"
#include "kernel/backups.h"
#include "kernel/database_file.h"
#include "kernel/database_stream.h"
#include "kernel/encryption.h"
#include "kernel/kernel.h"
#include "model/task_manager.h"
#include "presentation/application_prop_manager.h"
#include "presentation/background_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

namespace quill {

DatabaseCommands::DatabaseCommands(Kernel& kernel, ApplicationPropManager& props, Prompt& prompt,
                                   DatabaseDialogs& dialogs)
    : mKernel(kernel), mProps(props), mPrompt(prompt), mDialogs(dialogs)
{
    // The password dialogs take lower-case letters only, but for an
    // encrypted database, whose password is taken as typed.
    mKernel.SetOpenCallback([this](bool& cancelled) {
        // Done before the dialog asks, so that it is in place by the time a password is in memory.
        KeepSecretsOutOfCoreDumps();
        const bool asTyped = mKernel.OpeningEncrypted();
        // The dialog answers true for a match, while the kernel wants to know about a cancel,
        // hence the negation.
        cancelled = !mDialogs.CheckPassword(
            CurrentPath(),
            [this, asTyped](const QString& typed) {
                // "Secret" is tried as "secret" on a protected database and as "Secret" on an
                // encrypted one.
                const QString given = asTyped ? typed : typed.toLower();
                if (!mKernel.CheckPassword(given))
                    return false;
                // An encrypted database has its key; a protected one seals
                // what lies beside it with this.
                WipeText(mTypedPassword);
                if (!asTyped)
                    mTypedPassword = given;
                return true;
            },
            asTyped);
    });
}

bool DatabaseCommands::IsOpen() const
{
    return mKernel.IsOpen();
}

bool DatabaseCommands::IsProtected() const
{
    return mKernel.IsOpen() && (mKernel.PasswordFlag() || mKernel.IsEncrypted());
}

bool DatabaseCommands::HasPassword() const
{
    return mKernel.IsOpen() && !mKernel.Password().isEmpty();
}

void DatabaseCommands::ApplyPassword(bool protect, DatabaseDialogs::NewPassword& newPassword)
{
    if (!mKernel.IsOpen())
        return;
    // The typed password is kept for a protected database that is not encrypted, so it goes when
    // protection is switched off or encryption is set. With protection on and an empty new text
    // the password has not changed, and the typed one stays.
    if (!protect || (!newPassword.text.isEmpty() && newPassword.encrypt))
        WipeText(mTypedPassword);
    if (!protect)
        mKernel.SwitchPasswordOff();
    else if (!newPassword.text.isEmpty() && newPassword.encrypt)
        mKernel.SetEncryption(newPassword.text);
    else if (!newPassword.text.isEmpty()) {
        mKernel.SetNewPassword(newPassword.text);
        mTypedPassword = newPassword.text;
    } else if (!mKernel.IsEncrypted())
        mKernel.SetPasswordFields(true, mKernel.Password());
    WipeText(newPassword.text);
    SaveDatabase();
}

QString DatabaseCommands::CurrentPath() const
{
    return mKernel.IsOpen() ? mKernel.GetStream()->Path() : QString();
}

QString DatabaseCommands::StartFolder() const
{
    const QString current = CurrentPath();
    return current.isEmpty() ? mProps.DataFolder() : QFileInfo(current).absolutePath();
}

QString DatabaseCommands::DatabaseFilter() const
{
    return QStringLiteral("%1 Database (*.qmdb)").arg(mProps.GetProductTitle());
}

QString DatabaseCommands::RecentCaption(const QString& path)
{
    return path.size() > 45 ? QStringLiteral("... ") + path.right(46) : path;
}

void DatabaseCommands::SaveProps()
{
    // Settings that cannot be written are reported, but the caller goes on: the database operation
    // does not depend on them.
    try {
        mProps.Save();
    } catch (const SettingsWriteError& e) {
        mPrompt.Error(QString::fromStdString(e.what()));
    }
}

DatabaseCommands::~DatabaseCommands()
{
    // A running job and its completion callback both hold `this`, so the members must stay until
    // the writer is idle.
    WaitForSaves();
}

void DatabaseCommands::SetBackgroundSaves(bool on)
{
    // The old writer is let go once its work is done. Without a writer SaveDatabase saves in the
    // foreground.
    WaitForSaves();
    mWriter = on ? std::make_unique<BackgroundWriter>() : nullptr;
}

void DatabaseCommands::WaitForSaves()
{
    if (mWriter)
        mWriter->Wait();
}

bool DatabaseCommands::StartBackgroundSave(std::shared_ptr<const DatabaseImage> image)
{
    DatabaseStream* stream = mKernel.GetStream();
    if (!stream)
        return false;
    try {
        stream->CheckWritable();
    } catch (const ArchWriteError&) {
        return false; // asked about or reported the usual way
    }
    BeforeSave();
    // The job shares ownership of the image and serializes it when it runs, so it reads the
    // snapshot and not the live kernel, which may be edited meanwhile.
    std::function<QString()> job =
        stream->WriteJob([image = std::move(image)] { return image->Serialize(); });
    if (!job)
        return false;
    job = [this, write = std::move(job)] {
        Q_EMIT backgroundWriteStarting();
        return write();
    };
    mWriter->Start(std::move(job), [this](const QString& failure) { BackgroundSaveDone(failure); });
    return true;
}

void DatabaseCommands::BackgroundSaveDone(const QString& failure)
{
    // The stream is the one written: it is never let go while a save runs.
    if (DatabaseStream* stream = mKernel.GetStream()) {
        // Only a write that succeeded is marked finished and announced as saved. After a failure
        // the waiting snapshot, if there is one, is still tried below.
        if (failure.isEmpty()) {
            stream->WriteFinished();
            AfterSave();
        } else
            mPrompt.Error(QStringLiteral("The database could not be saved: %1").arg(failure));
    }
    // The slot is emptied before the next save starts, so a save asked for during that one can use
    // it again. If the background cannot take the snapshot, the foreground save writes the kernel
    // itself, which is at least as new.
    if (std::shared_ptr<const DatabaseImage> next = std::exchange(mPendingSave, nullptr);
        next && mKernel.IsOpen() && !StartBackgroundSave(std::move(next))) {
        try {
            SaveAskingAboutChanges();
        } catch (const ArchWriteError& e) {
            mPrompt.Error(QStringLiteral("The database could not be saved: %1")
                              .arg(QString::fromStdString(e.what())));
        }
    }
}

bool DatabaseCommands::CloseCurrent()
{
    WaitForSaves();
    // This is true as well when the user chose to discard, so the code after it must not assume
    // that the changes were written.
    if (!SaveBeforeLeaving())
        return false;
    mKernel.TakeStream().reset();
    return true;
}

// The file is opened before the kernel is touched: one that cannot be opened leaves the kernel's
// content and stream as they were. After ClearAll there is no way back in here. A failed load
// returns false with the new stream still attached, and what becomes of it is left to the caller.
bool DatabaseCommands::Attach(const QString& path, bool create, bool saveUpgraded,
                              bool reportErrors)
{
    WaitForSaves();
    WipeText(mTypedPassword); // the callback keeps the new one's
    auto file = std::make_unique<DatabaseFile>();
    file->SetBackups(mBackups);
    QString error;
    // A file marked read-only opens for reading: the window says so, and
    // Save As keeps changes elsewhere.
    const bool opened = DatabaseFile::MarkedReadOnly(path) ? file->OpenForReading(path, &error)
                                                           : file->Open(path, create, &error);
    if (!opened) {
        if (reportErrors)
            mPrompt.ErrorAbout(Kernel::ReadErrorText(), error);
        return false;
    }
    mKernel.ClearAll();
    mKernel.SetStream(std::move(file));
    const bool loaded = mKernel.Load(saveUpgraded);
    // A file marked read-only gets no warning about its folder, since it is not going to be saved
    // over anyway.
    if (loaded && mKernel.IsOpen() && reportErrors && !IsReadOnly())
        WarnWhenUnwritable();
    return loaded;
}

bool DatabaseCommands::OpenAtStart()
{
    const QString path = mProps.LastOpened();
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path)) {
        mNotFoundAtStart = path;
        return false;
    }
    const bool ok = Attach(path, false, false, true);
    // Sent after a failed load too, because Attach may have cleared the kernel by then.
    Q_EMIT databaseChanged();
    return ok && mKernel.IsOpen();
}

QString DatabaseCommands::NotFoundAtStart() const
{
    return mKernel.IsOpen() ? QString() : mNotFoundAtStart;
}

void DatabaseCommands::CreateFirstDatabase(const QString& proposedPath)
{
    while (const auto path = mDialogs.AskNewDatabase(proposedPath)) {
        // Remembered before the file is made, so that OpenAtStart can find it. This method only
        // creates the file: mKernel is not touched, and opening is a separate step.
        mProps.SetLastOpened(*path);
        SaveProps();
        QDir().mkpath(
            QFileInfo(*path).absolutePath()); // a fresh account may have no documents folder yet
        // A file that stands there is replaced only by a save that succeeds.
        const bool existed = QFileInfo::exists(*path);
        auto file = std::make_unique<DatabaseFile>();
        bool created = file->Open(*path, true);
        if (created) {
            // An empty kernel of its own writes the new database. It goes out of scope with its
            // stream at the end of the block, before the method returns.
            Kernel scratch;
            scratch.SetStream(std::move(file));
            try {
                scratch.Save();
            } catch (const ArchWriteError&) {
                created = false;
                // The stream goes first, since some platforms do not delete a file that is still
                // open. A file that was there before the attempt is not removed.
                scratch.TakeStream().reset();
                if (!existed)
                    QFile::remove(*path);
            }
        }
        if (created)
            return;
        mPrompt.Error(QStringLiteral("Error while creating database."));
    }
}

void DatabaseCommands::NewDatabase()
{
    const QString current = CurrentPath();
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    // With /home/tasks.qmdb open, /home/new_database is proposed; with nothing open, the bare
    // name.
    const auto path =
        mDialogs.AskNewDatabase(folder.isEmpty() ? QStringLiteral("new_database")
                                                 : folder + QStringLiteral("/new_database"));
    if (!path)
        return;
    if (QFileInfo::exists(*path)) {
        mPrompt.Error(QStringLiteral("File already exists."));
        return;
    }
    // Comes after the dialog and the name check, so that a cancel or a name already taken leaves
    // the open database alone.
    if (!CloseCurrent())
        return;
    mProps.SetLastOpened(*path);
    SaveProps();
    {
        // The block ends the batch before the first save and before databaseChanged is sent.
        UpdateBatch batch(&mKernel);
        if (!Attach(*path, true, true, true)) {
            // Attach may have failed after the new stream was set, so both the partly loaded
            // content and the stream are dropped.
            mKernel.ClearAll();
            mKernel.TakeStream().reset();
        }
    }
    // Written at once: a file of no bytes is never left behind, and one is
    // refused as damaged when it is opened.
    if (mKernel.IsOpen()) {
        try {
            mKernel.Save();
        } catch (const ArchWriteError& e) {
            mPrompt.Error(QStringLiteral("The database could not be saved: %1")
                              .arg(QString::fromStdString(e.what())));
        }
    }
    Q_EMIT databaseChanged();
}

void DatabaseCommands::OpenDatabaseCommand()
{
    if (const auto path = mDialogs.AskOpenFile(StartFolder(), DatabaseFilter()))
        OpenDatabase(*path);
}

void DatabaseCommands::OpenDatabase(const QString& path)
{
    if (!QFileInfo::exists(path) || QFileInfo(path).isDir()) {
        mPrompt.ErrorAbout(QStringLiteral("Invalid file name."), path);
        return;
    }
    // A kept file is never written: it opens as a copy, for the oldest
    // are deleted as new ones are kept.
    if (KeptBackup(path)) {
        OpenCopyOfBackup(path);
        return;
    }
    // The old database is saved and its file released before the new one is read. If the user
    // chooses to stay, nothing has changed.
    if (!CloseCurrent())
        return;
    {
        UpdateBatch batch(&mKernel);
        const bool loaded = Attach(path, false, false, true);
        if (loaded) {
            // Written only after a successful load: until then LastOpened still names the previous
            // database, and the fallback below relies on that.
            mProps.SetLastOpened(path);
            SaveProps();
        } else {
            // Back to the database that was open before.
            mKernel.TakeStream().reset();
            const QString previous = mProps.LastOpened();
            // Attach keeps quiet here, because the failure of the chosen file has already been
            // reported; one message follows if the way back fails too. An empty previous path does
            // not exist, so nothing is tried then.
            if (QFileInfo::exists(previous) && !Attach(previous, false, false, false)) {
                mKernel.TakeStream().reset();
                mPrompt.ErrorAbout(Kernel::ReadErrorText(), previous);
            }
        }
    }
    Q_EMIT databaseChanged();
}

void DatabaseCommands::SetBackups(std::shared_ptr<Backups> backups)
{
    // Only stored here: files receive it in Attach and SaveAs, so it must be set before a database
    // is opened for that file to use it.
    mBackups = std::move(backups);
}

void DatabaseCommands::BeforeSave()
{
    // Read from the settings before a save, so a changed number counts from the next one without a
    // restart.
    if (mBackups)
        mBackups->SetKeep(mProps.BackupCount());
}

void DatabaseCommands::AfterSave()
{
    Q_EMIT saved();
    if (!mBackups)
        return;
    if (const QString failure = mBackups->FailureToTell(); !failure.isEmpty())
        mPrompt.Error(failure);
}

namespace {

// How many tasks a kept file holds, or -1 when it cannot be read without
// a password or at all.
int TasksIn(const QString& path)
{
    auto file = std::make_unique<DatabaseFile>();
    if (!file->OpenForReading(path))
        return -1;
    // This kernel has no open callback, so listing the backups brings up no password dialog. It
    // and the stream are gone when the function returns.
    Kernel scratch;
    scratch.SetStream(std::move(file));
    try {
        if (scratch.Load(false) && scratch.IsOpen())
            return scratch.Tasks()->Count();
    } catch (const std::exception&) {
    }
    return -1;
}

} // namespace

void DatabaseCommands::RestoreFromBackup()
{
    if (!mBackups)
        return;
    std::vector<DatabaseDialogs::BackupChoice> choices;
    // TasksIn loads the whole file to count its tasks, so the time this takes grows with the
    // number and size of the kept files.
    for (const Backups::Entry& entry : mBackups->List())
        choices.push_back({entry.path, entry.database, entry.date, TasksIn(entry.path)});
    if (choices.empty()) {
        mPrompt.Information(QStringLiteral("No backup has been kept yet. A backup of a database "
                                           "is kept before its first save of each day."));
        return;
    }
    if (const std::optional<QString> chosen = mDialogs.ChooseBackup(choices))
        OpenCopyOfBackup(*chosen);
}

std::optional<Backups::Entry> DatabaseCommands::KeptBackup(const QString& path) const
{
    if (!mBackups)
        return std::nullopt;
    // Canonical paths resolve links and "..", so a kept file is recognized whichever way it was
    // reached. The result is empty for a file that does not exist, and the loop then matches
    // nothing, even an entry whose own file is gone.
    const QString file = QFileInfo(path).canonicalFilePath();
    // Opening any other file lists no folder.
    if (QFileInfo(file).absolutePath() != QFileInfo(mBackups->Folder()).canonicalFilePath())
        return std::nullopt;
    for (const Backups::Entry& entry : mBackups->List())
        if (!file.isEmpty() && QFileInfo(entry.path).canonicalFilePath() == file)
            return entry;
    return std::nullopt;
}

void DatabaseCommands::OpenCopyOfBackup(const QString& path)
{
    // Looked up again from the path alone, because the entry supplies the database name and the
    // day for the name of the copy.
    const std::optional<Backups::Entry> kept = KeptBackup(path);
    if (!kept)
        return;
    // A copy, so that the kept file stays as it was whatever is done with it.
    const QDir folder(mProps.DataFolder().isEmpty() ? QFileInfo(path).absolutePath()
                                                    : mProps.DataFolder());
    // A backup of tasks.qmdb gets the stem "tasks (YYYY-MM-DD)", with the day it was kept.
    const QString stem = QStringLiteral("%1 (%2)").arg(QFileInfo(kept->database).completeBaseName(),
                                                       kept->date.toString(Qt::ISODate));
    QString target = folder.filePath(stem + QStringLiteral(".qmdb"));
    // If "tasks (day).qmdb" is taken, "tasks (day) 2.qmdb" is tried, then 3 and so on, so an
    // earlier copy that may have been worked on is not replaced. QFile::copy would also refuse an
    // existing target.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder.filePath(QStringLiteral("%1 %2.qmdb").arg(stem).arg(n));
    QFile source(path);
    if (!QDir().mkpath(folder.absolutePath()) || !source.copy(target)) {
        mPrompt.ErrorAbout(
            QStringLiteral("The backup could not be copied: %1").arg(source.errorString()), target);
        return;
    }
    // From here the copy is an ordinary file: the open database is saved and closed first, and a
    // cancel there leaves the copy on disk.
    OpenDatabase(target);
}

DatabaseCommands::Saving DatabaseCommands::SaveAskingAboutChanges()
{
    // The foreground save must not write while the writer is still at work on the same file.
    WaitForSaves();
    BeforeSave();
    try {
        mKernel.Save();
        AfterSave();
        return Saving::Saved;
    } catch (const FileChangedError&) {
    }
    // Reached only when the file was changed elsewhere. The question is asked outside the handler,
    // and other exceptions from the first save have already gone to the caller.
    const QString path = CurrentPath();
    switch (mDialogs.AskAfterChangeOnDisk(path)) {
    case DatabaseDialogs::ChangedFile::Reload: {
        UpdateBatch batch(&mKernel);
        // Dropped without saving, and before Attach opens the same path, so that our own stream
        // does not still hold the file.
        mKernel.TakeStream().reset();
        if (!Attach(path, false, false, true))
            mKernel.TakeStream().reset();
        Q_EMIT databaseChanged();
        return Saving::Dropped;
    }
    case DatabaseDialogs::ChangedFile::Overwrite:
        // Without this the second save would meet the same changed file again. If that save fails
        // for another reason, the exception goes to the caller.
        mKernel.GetStream()->AcceptChangesOnDisk();
        mKernel.Save();
        AfterSave();
        return Saving::Saved;
    case DatabaseDialogs::ChangedFile::SaveElsewhere:
        // SaveAs reports its own failures and does not pass on an ArchWriteError, so a failed
        // attempt counts as Cancelled, and SaveBeforeLeaving then stays.
        return SaveAs(false) ? Saving::Saved : Saving::Cancelled;
    case DatabaseDialogs::ChangedFile::Cancel:
        break;
    }
    return Saving::Cancelled;
}

bool DatabaseCommands::SavePending() const
{
    return mPendingSave != nullptr || (mWriter && mWriter->Busy());
}

void DatabaseCommands::SaveDatabase()
{
    if (!mKernel.IsOpen())
        return;
    if (mWriter) {
        if (mWriter->Busy()) {
            // A newer snapshot replaces the one waiting: if B and then C are asked for while A is
            // being written, C follows A and B is skipped. Nothing is lost, as C holds the whole
            // later state.
            mPendingSave = mKernel.Snapshot();
            return;
        }
        // When this is false, the foreground save below takes over: it can ask about a changed
        // file and report an error.
        if (StartBackgroundSave(mKernel.Snapshot()))
            return;
    }
    try {
        SaveAskingAboutChanges();
    } catch (const ArchWriteError& e) {
        mPrompt.Error(QStringLiteral("The database could not be saved: %1")
                          .arg(QString::fromStdString(e.what())));
    }
}

bool DatabaseCommands::SaveAs(bool copy)
{
    WaitForSaves();
    if (!mKernel.IsOpen())
        return false;
    const auto path = mDialogs.AskSaveFile(StartFolder(), DatabaseFilter());
    if (!path)
        return false;
    if (*path == mProps.LastOpened() || *path == CurrentPath()) {
        mPrompt.Error(QStringLiteral("Database file has been locked"));
        return false;
    }
    // A file that stands there is replaced by the same atomic save as any
    // other, once its lock is ours: a failure leaves it as it was.
    const bool existed = QFileInfo::exists(*path);
    auto target = std::make_unique<DatabaseFile>();
    target->SetBackups(mBackups);
    QString error;
    if (!target->Open(*path, true, &error)) {
        mPrompt.Error(QStringLiteral("The database could not be saved: %1").arg(error));
        return false;
    }
    // The old stream is set aside, not closed, until the new file is written. A failed save puts
    // it back, and so does Save Copy As, after which work goes on in the old file.
    std::unique_ptr<DatabaseStream> previous = mKernel.TakeStream();
    mKernel.SetStream(std::move(target));
    try {
        mKernel.Save();
    } catch (const ArchWriteError& e) {
        // The new stream must let go of its file before the file is removed and the old stream
        // returns. Only a file that this attempt created is deleted.
        mKernel.TakeStream().reset();
        if (!existed)
            QFile::remove(*path);
        mKernel.SetStream(std::move(previous));
        mPrompt.Error(QStringLiteral("The database could not be saved: %1")
                          .arg(QString::fromStdString(e.what())));
        return false;
    }
    if (copy) {
        mKernel.TakeStream().reset();
        mKernel.SetStream(std::move(previous));
    } else {
        previous.reset();
        mProps.SetLastOpened(*path);
        SaveProps();
    }
    // Sent for a copy as well, although the current path is then the same as before.
    Q_EMIT databaseChanged();
    return true;
}

bool DatabaseCommands::SaveBeforeLeaving()
{
    WaitForSaves();
    // Sent once, before the loop, so that the edits settled by the receivers are part of the first
    // try and a retry does not ask them again.
    if (mKernel.IsOpen())
        Q_EMIT aboutToLeave();
    while (mKernel.IsOpen()) {
        QString message;
        // Saved and Dropped both let the caller go on: after Dropped the changes made here were
        // given up at the user's own choice.
        try {
            // A file changed elsewhere is asked about first.
            return SaveAskingAboutChanges() != Saving::Cancelled;
        } catch (const ArchWriteError& e) {
            message = QStringLiteral("The database could not be saved: %1")
                          .arg(QString::fromStdString(e.what()));
        }
        switch (mDialogs.AskAfterFailedSave(message)) {
        case DatabaseDialogs::FailedSave::Retry:
            // Leaves only the switch, so the loop tries the save again. A failed or cancelled
            // SaveAs below takes the same way and ends in another try, not in leaving.
            break;
        case DatabaseDialogs::FailedSave::SaveElsewhere:
            if (SaveAs(false))
                return true;
            break;
        case DatabaseDialogs::FailedSave::Discard:
            return true;
        case DatabaseDialogs::FailedSave::Cancel:
            return false;
        }
    }
    return true;
}

void DatabaseCommands::WarnWhenUnwritable()
{
    const QString path = CurrentPath();
    if (path.isEmpty())
        return;
    // Saving writes a new file beside the database and renames it over it:
    // the folder must take a new file.
    const QString folder = QFileInfo(path).absolutePath();
    // Creating a file is a surer test than permission bits, which do not show a read-only mount,
    // for instance. QTemporaryFile fills in the X's with a unique name and deletes the file when
    // the probe goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.quillmate-probe-XXXXXX"));
    if (probe.open())
        return;
    mPrompt.Error(QStringLiteral("Changes to %1 cannot be saved: its folder %2 cannot be written. "
                                 "Use Save As to keep them in another place.")
                      .arg(QFileInfo(path).fileName(), folder));
}

bool DatabaseCommands::IsReadOnly() const
{
    return mKernel.IsOpen() && mKernel.GetStream() && !mKernel.GetStream()->Writable();
}

void DatabaseCommands::AutoSaveTick()
{
    // Not while a dialog is in front: it may be half-way through an edit;
    // not a file that is read-only, which would say so at every tick.
    if (mKernel.IsOpen() && !IsReadOnly() && mDialogs.MainWindowActive())
        SaveDatabase();
}

QString DatabaseCommands::WeakPasswordQuestion(const QString& password, bool encrypt)
{
    // Only a password that encrypts the file is judged; one that merely protects it gives no
    // question, however short it is.
    if (!encrypt || !Encryption::IsWeakPassword(password))
        return {};
    return QStringLiteral("The password has fewer than %1 characters and is easily guessed. "
                          "Nothing can open the file without it, but anyone may try. Use it "
                          "anyway?")
        .arg(Encryption::kMinStrongPasswordLength);
}

} // namespace quill
