#pragma once

#include "kernel/backups.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quill {

class DatabaseImage;
class BackgroundWriter;
class Kernel;
class ApplicationPropManager;
class Prompt;

// The questions the database commands ask through dialogs. The window
// program shows real dialogs; tests answer from a script.
class DatabaseDialogs
{
public:
    virtual ~DatabaseDialogs() = default;
    // "Create a new database": the full path of the new file, or nothing.
    virtual std::optional<QString> AskNewDatabase(const QString& proposedPath) = 0;
    // "Open database", starting in `folder`.
    virtual std::optional<QString> AskOpenFile(const QString& folder, const QString& filter) = 0;
    // "Creating a new database file" (asks before replacing a file),
    // starting in `folder`.
    virtual std::optional<QString> AskSaveFile(const QString& folder, const QString& filter) = 0;
    // "Enter password" for `file` until `matches` accepts the entry; false on
    // cancel. `asTyped` (an encrypted database) takes any text up to 256
    // characters instead of up to 15 lower-case letters.
    virtual bool CheckPassword(const QString& file,
                               const std::function<bool(const QString&)>& matches,
                               bool asTyped) = 0;
    // "Create a new password": the new password, or nothing.
    struct NewPassword
    {
        QString text;
        bool encrypt = false; // "Encrypt the database with this password"
    };
    virtual std::optional<NewPassword> AskNewPassword() = 0;
    // Whether the main window is the active window (no dialog in front).
    virtual bool MainWindowActive() const = 0;

    enum class FailedSave
    {
        Retry,
        SaveElsewhere,
        Discard, // quit without saving
        Cancel   // keep the program open
    };
    // A save before quitting failed with `message`: what to do.
    virtual FailedSave AskAfterFailedSave(const QString& message) = 0;

    enum class ChangedFile
    {
        Reload,        // read the file again, losing the changes made here
        Overwrite,     // save over it, losing the changes made there
        SaveElsewhere, // keep both: save under another name
        Cancel
    };
    // `file` was changed by another program since it was read.
    virtual ChangedFile AskAfterChangeOnDisk(const QString& file) = 0;

    // "Restore from Backup": one of the kept files, or nothing.
    struct BackupChoice
    {
        QString path;
        QString database;
        QDate date;
        int tasks = -1; // -1 when the file cannot be read without its password
    };
    virtual std::optional<QString> ChooseBackup(const std::vector<BackupChoice>& backups) = 0;
};

// New, Open, Save, Save As and Save Copy As of the database file, the first
// database at start and the automatic save.
class DatabaseCommands final : public QObject
{
    Q_OBJECT

public:
    DatabaseCommands(Kernel& kernel, ApplicationPropManager& props, Prompt& prompt,
                     DatabaseDialogs& dialogs);
    ~DatabaseCommands() override;

    void NewDatabase();
    void OpenDatabaseCommand();
    // Opens a file; on failure the previous database is opened again.
    void OpenDatabase(const QString& path);
    // Saves. With background saves on, the database's bytes are taken at
    // once and written on a thread of its own; a save asked for meanwhile
    // waits behind it with its own bytes, and a failure is reported when it
    // is known. A file changed behind our back is asked about as ever.
    void SaveDatabase();
    void SetBackgroundSaves(bool on);
    // Until no save runs or waits; its outcome is handled here.
    void WaitForSaves();
    // True when the database was written to the chosen file.
    bool SaveAs(bool copy);
    // Saves before the program ends or another database takes this one's
    // place. When that fails the user chooses to try again, to save
    // elsewhere, to go on without saving or to stay: false for the last, so
    // that changes are never dropped without a word.
    bool SaveBeforeLeaving();
    // A tick of the auto-save timer.
    void AutoSaveTick();
    // A save runs or waits behind one.
    bool SavePending() const;

    // At start: attaches and loads the file of LastOpened when it exists.
    bool OpenAtStart();
    // The database that was to open at start but was not found; empty once
    // a database is open.
    QString NotFoundAtStart() const;
    // At first start: the new-database dialog until a database is created or
    // the dialog is cancelled.
    void CreateFirstDatabase(const QString& proposedPath);

    // Keeps the file a save replaces, once a day (none until this is set).
    void SetBackups(std::shared_ptr<Backups> backups);
    // Lists the kept files and opens a copy of the chosen one beside the
    // databases, saving the open one first as opening does.
    void RestoreFromBackup();

    QString CurrentPath() const;
    bool IsOpen() const;
    // The open database asks for a password before it opens (or is sealed
    // with one), and whether a password is set at all.
    bool IsProtected() const;
    bool HasPassword() const;
    // The options' choice for the open database: without `protect` the
    // password is switched off; a new password replaces the old one (sealing
    // the file when it says so); otherwise the one set is asked for again.
    // The new password is wiped, and the database saved.
    void ApplyPassword(bool protect, DatabaseDialogs::NewPassword& newPassword);
    // The password that opened the protected database, or that was set for
    // it here; empty for others (what the sync state beside it is sealed
    // with).
    const QString& TypedPassword() const { return mTypedPassword; }
    // The open database's file is marked read-only: it is never saved over.
    bool IsReadOnly() const;
    // Where file dialogs start: the open database's folder, else "Data".
    QString StartFolder() const;
    QString DatabaseFilter() const;
    // A path longer than 45 characters as "... " and its last 46 characters.
    static QString RecentCaption(const QString& path);
    // The question to ask before a new password is taken, or an empty text:
    // an encryption password of few characters is easily guessed.
    static QString WeakPasswordQuestion(const QString& password, bool encrypt);

Q_SIGNALS:
    // After every change of the open database (title, views).
    void databaseChanged();
    // Before the database is saved and left: edits not yet in it (a
    // half-typed note) are settled by the receivers, before this returns.
    void aboutToLeave();
    // The open database is on disk as it was when the save began.
    void saved();
    // On the writer's thread, before each background write (for tests; a
    // receiver connects directly).
    void backgroundWriteStarting();

private:
    bool Attach(const QString& path, bool create, bool saveUpgraded, bool reportErrors);
    // Says at once when the open database's folder takes no new files, so
    // that its changes could not be saved.
    void WarnWhenUnwritable();
    void SaveProps();
    enum class Saving
    {
        Saved,
        Dropped,  // the user read the other program's file again
        Cancelled // the user chose not to save now
    };
    // Saves; when another program changed the file meanwhile, asks first.
    // Throws ArchWriteError when the save fails.
    Saving SaveAskingAboutChanges();
    // Saves (asking as SaveBeforeLeaving does) and lets go of the file;
    // false when the user chose to stay.
    bool CloseCurrent();
    // Starts serializing and writing `image` in the background; false
    // (nothing started) when the file may not be written now or not that way.
    bool StartBackgroundSave(std::shared_ptr<const DatabaseImage> image);
    void BackgroundSaveDone(const QString& failure);
    // Hands the number of backups to keep to the backups before a save, and
    // tells the first failure to keep one after it.
    void BeforeSave();
    void AfterSave();
    // The kept file at `path`, when it is one.
    std::optional<Backups::Entry> KeptBackup(const QString& path) const;
    // Copies a kept file beside the databases and opens the copy.
    void OpenCopyOfBackup(const QString& path);

    Kernel& mKernel;
    ApplicationPropManager& mProps;
    Prompt& mPrompt;
    DatabaseDialogs& mDialogs;
    std::unique_ptr<BackgroundWriter> mWriter;
    std::shared_ptr<Backups> mBackups;
    QString mNotFoundAtStart;
    QString mTypedPassword;
    // The newest picture of the database, waiting behind a running save.
    std::shared_ptr<const DatabaseImage> mPendingSave;
};

} // namespace quill
