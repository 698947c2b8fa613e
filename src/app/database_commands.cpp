/*
 * Opens, creates, saves and copies database files by changing the stream attached to one kernel. A
 * switch first saves and drops the current stream, then Attach clears the kernel and loads the new
 * file, and OnDatabaseChanged tells the window at the end. The last-opened path in the properties
 * also serves as the way back when an open fails. Questions and error messages go through the
 * dialog and prompt interfaces, where an empty answer means the user gave up.
 */
#include "database_commands.h"

#include "app/application_props.h"
#include "engine/facade.h"
#include "engine/prompt.h"
#include "storage/arch.h"
#include "storage/database_file.h"
#include "storage/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTMDatabaseCommands::TTMDatabaseCommands(TTMFacade& kernel, TTMApplicationPropManager& props,
                                         ITMPrompt& prompt, IDatabaseDialogs& dialogs)
    : mKernel(kernel), mProps(props), mPrompt(prompt), mDialogs(dialogs)
{
    // The password dialogs take lower-case letters only.
    mKernel.SetOpenCallback([this](bool& cancelled) {
        cancelled = !mDialogs.CheckPassword(
            [this](const QString& typed) { return mKernel.CheckPassword(typed.toLower()); });
    });
}

QString TTMDatabaseCommands::CurrentPath() const
{
    return mKernel.IsOpen() ? mKernel.GetStream()->Path() : QString();
}

QString TTMDatabaseCommands::DatabaseFilter() const
{
    return QStringLiteral("%1 Database (*.qmdb)").arg(mProps.GetProductTitle());
}

QString TTMDatabaseCommands::RecentCaption(const QString& path)
{
    return path.size() > 45 ? QStringLiteral("... ") + path.right(46) : path;
}

// A failed write is shown and not passed on, so the calling command continues with the path
// already set in memory.
void TTMDatabaseCommands::SaveProps()
{
    try {
        mProps.Save();
    } catch (const ESettingsWriteError& e) {
        mPrompt.Error(QString::fromStdString(e.what()));
    }
}

void TTMDatabaseCommands::CloseCurrent(bool save)
{
    if (!mKernel.IsOpen())
        return;
    if (save) {
        try {
            mKernel.Save();
        } catch (const EArchWriteError& e) {
            mPrompt.Error(QStringLiteral("The database could not be saved: %1")
                              .arg(QString::fromStdString(e.what())));
        }
    }
    // TakeStream hands over ownership and reset destroys the stream here. The tasks stay in the
    // kernel until Attach calls ClearAll.
    mKernel.TakeStream().reset();
}

// Opens the file before touching the kernel, so a file that cannot be opened leaves the loaded
// tasks alone. When Load fails, the kernel has already been cleared and owns the new stream, which
// is why NewDatabase and OpenDatabase drop that stream on false.
bool TTMDatabaseCommands::Attach(const QString& path, bool create, bool saveUpgraded,
                                 bool reportErrors)
{
    auto file = std::make_unique<TTMDatabaseFile>();
    QString error;
    if (!file->Open(path, create, &error)) {
        if (reportErrors)
            mPrompt.Error(TTMFacade::ReadErrorText());
        return false;
    }
    mKernel.ClearAll();
    mKernel.SetStream(std::move(file));
    return mKernel.Load(saveUpgraded);
}

bool TTMDatabaseCommands::OpenAtStart()
{
    const QString path = mProps.LastOpened();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const bool ok = Attach(path, false, false, true);
    // Called after a failed attach too, so that the caption and the count show the state really
    // reached.
    if (OnDatabaseChanged)
        OnDatabaseChanged();
    return ok && mKernel.IsOpen();
}

// Asks again until a file is written or the dialog returns nothing. It only creates the file and
// records its path, from which OpenAtStart can then load it.
void TTMDatabaseCommands::CreateFirstDatabase(const QString& proposedPath)
{
    while (const auto path = mDialogs.AskNewDatabase(proposedPath)) {
        mProps.SetLastOpened(*path);
        SaveProps();
        QFile::remove(*path);
        QDir().mkpath(
            QFileInfo(*path).absolutePath()); // a fresh account may have no documents folder yet
        auto file = std::make_unique<TTMDatabaseFile>();
        bool created = file->Open(*path, true);
        if (created) {
            // A separate, empty facade writes the file, so the tasks and the stream of mKernel are
            // not involved.
            TTMFacade scratch;
            scratch.SetStream(std::move(file));
            try {
                scratch.Save();
            } catch (const EArchWriteError&) {
                created = false;
            }
        }
        if (created)
            return;
        mPrompt.Error(QStringLiteral("Error while creating database."));
    }
}

void TTMDatabaseCommands::NewDatabase()
{
    const QString current = CurrentPath();
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const auto path =
        mDialogs.AskNewDatabase(folder.isEmpty() ? QStringLiteral("new_database")
                                                 : folder + QStringLiteral("/new_database"));
    if (!path)
        return;
    if (QFileInfo::exists(*path)) {
        mPrompt.Error(QStringLiteral("File already exists."));
        return;
    }
    mProps.SetLastOpened(*path);
    SaveProps();
    CloseCurrent(true);
    // Held to the end of the method, so the window's Refresh returns early when OnDatabaseChanged
    // calls it and the task count is updated once the batch closes.
    TTMUpdateBatch batch(&mKernel);
    if (!Attach(*path, true, true, true)) {
        mKernel.ClearAll();
        mKernel.TakeStream().reset();
    }
    if (OnDatabaseChanged)
        OnDatabaseChanged();
}

void TTMDatabaseCommands::OpenDatabaseCommand()
{
    if (const auto path = mDialogs.AskOpenFile(DatabaseFilter()))
        OpenDatabase(*path);
}

void TTMDatabaseCommands::OpenDatabase(const QString& path)
{
    // Checked before CloseCurrent, so a wrong name leaves the current database open.
    if (!QFileInfo::exists(path) || QFileInfo(path).isDir()) {
        mPrompt.Error(QStringLiteral("Invalid file name."));
        return;
    }
    CloseCurrent(true);
    {
        TTMUpdateBatch batch(&mKernel);
        const bool loaded = Attach(path, false, false, true);
        if (loaded) {
            // Set only after a successful load: until then LastOpened still names the earlier
            // file, which the other branch reopens.
            mProps.SetLastOpened(path);
            SaveProps();
        } else {
            // Back to the database that was open before.
            mKernel.TakeStream().reset();
            const QString previous = mProps.LastOpened();
            if (QFileInfo::exists(previous) && !Attach(previous, false, false, false)) {
                mKernel.TakeStream().reset();
                mPrompt.Error(TTMFacade::ReadErrorText());
            }
        }
    }
    if (OnDatabaseChanged)
        OnDatabaseChanged();
}

void TTMDatabaseCommands::SaveDatabase()
{
    if (!mKernel.IsOpen())
        return;
    try {
        mKernel.Save();
    } catch (const EArchWriteError& e) {
        mPrompt.Error(QStringLiteral("The database could not be saved: %1")
                          .arg(QString::fromStdString(e.what())));
    }
}

void TTMDatabaseCommands::SaveAs(bool copy)
{
    if (!mKernel.IsOpen())
        return;
    const auto path = mDialogs.AskSaveFile(DatabaseFilter());
    if (!path)
        return;
    // Must come before the removal below, which would otherwise delete the file in use.
    if (*path == mProps.LastOpened() || *path == CurrentPath()) {
        mPrompt.Error(QStringLiteral("Database file has been locked"));
        return;
    }
    if (QFileInfo::exists(*path) && !QFile::remove(*path))
        return;
    auto target = std::make_unique<TTMDatabaseFile>();
    if (!target->Open(*path, true))
        return;
    // The old stream is held, not closed, so that a failed save can put it back and a copy can
    // return to it afterwards.
    std::unique_ptr<ITMDatabaseStream> previous = mKernel.TakeStream();
    mKernel.SetStream(std::move(target));
    try {
        mKernel.Save();
    } catch (const EArchWriteError&) {
        mKernel.TakeStream().reset();
        mKernel.SetStream(std::move(previous));
        return;
    }
    if (copy) {
        mKernel.TakeStream().reset();
        mKernel.SetStream(std::move(previous));
    } else {
        previous.reset();
        mProps.SetLastOpened(*path);
        SaveProps();
    }
    if (OnDatabaseChanged)
        OnDatabaseChanged();
}

void TTMDatabaseCommands::AutoSaveTick()
{
    // Not while a dialog is in front: it may be half-way through an edit.
    if (mKernel.IsOpen() && mDialogs.MainWindowActive())
        SaveDatabase();
}
