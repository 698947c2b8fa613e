/*
 * Builds the program's services around one shared Kernel and takes them through a run.
 * Construction prepares the folders, loads the properties, then makes the controllers and links
 * them; StartUp picks and opens the database. From then on timers drive auto-save and reminders,
 * while signals carry property changes and save requests to the objects that apply them.
 * PrepareShutdown leaves its outcome in mDatabaseSettled, which tells Shutdown whether to save,
 * and mShutDown lets the closing work run once.
 */
#include "app_services.h"

#include "base/archive.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "kernel/backups.h"
#include "kernel/kernel.h"
#include "model/task_manager.h"
#include "platform/autostart.h"
#include "platform/file_registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quill {

// The order of the body matters, as objects receive references or raw pointers to ones made above
// them. mSecrets is declared ahead of mProps in the class, so it exists when mProps takes its
// address.
AppServices::AppServices(const QString& executablePath, Prompt& prompt, DatabaseDialogs& dialogs,
                         QObject* parent)
    : QObject(parent), mExecutable(executablePath),
      mFolders(ProgramFolders::Resolve(executablePath)), mProps(&mSecrets)
{
    mFolders.CreateMissing();
    // Both paths come before Load, which does nothing without a settings file and looks for the
    // demo database in the data folder.
    mProps.SetSettingsFile(mFolders.SettingsFile());
    mProps.SetDataFolder(mFolders.Data());
    mProps.Load();
    // Connected after Load, whose setters raise generalChanged for each value that differs; one
    // direct call then does for all of them.
    connect(&mProps, &ApplicationPropManager::generalChanged, this, &AppServices::ApplyGeneral);
    ApplyGeneral();
    mKernel = std::make_unique<Kernel>(&prompt);
    mKernel->EnableUndo();
    mCommands = std::make_unique<DatabaseCommands>(*mKernel, mProps, prompt, dialogs);
    // The day's first save keeps the file it replaces in Backup/ beside Data/.
    mCommands->SetBackups(std::make_shared<Backups>(
        QDir(mFolders.Data()).filePath(QStringLiteral("../Backup")), mProps.BackupCount()));
    mKernel->SetClipboard(&mClipboard);
    mTaskView = std::make_unique<TaskViewController>(mKernel.get());
    mTaskView->SetCrossOutDone(mProps.CrossOutDone());
    mCategoryTree = std::make_unique<CategoryTreeController>();
    mCategoryTree->SetCategoryManager(mKernel->Categories(), mKernel->Tasks());
    mCategoryTree->SetKernel(mKernel.get());
    // The view and the tree refer to each other, so both are made first and linked afterwards.
    mTaskView->SetCategoryTree(mCategoryTree.get());
    mCategoryTree->SetTaskView(mTaskView.get());
    connect(mTaskView.get(), &TaskViewController::saveRequested, mCommands.get(),
            &DatabaseCommands::SaveDatabase);
    connect(&mAutoSave, &QTimer::timeout, this, [this] { mCommands->AutoSaveTick(); });

    // The editors; the window program gives them their dialogs. Every
    // confirmed dialog is saved at once.
    mTaskEditor = std::make_unique<TaskEditController>(
        *mKernel, QDir(mFolders.Dsk()).filePath(QStringLiteral("Recurrence.dsk")));
    mCategoryEditor = std::make_unique<CategoryEditController>(*mKernel);
    connect(mTaskEditor.get(), &TaskEditController::saveRequested, mCommands.get(),
            &DatabaseCommands::SaveDatabase);
    connect(mCategoryEditor.get(), &CategoryEditController::saveRequested, mCommands.get(),
            &DatabaseCommands::SaveDatabase);
    mTaskView->SetTaskEditor(mTaskEditor.get());
    mCategoryTree->SetEditController(mCategoryEditor.get());
    mQuickAdd = std::make_unique<QuickAdd>(*mKernel, *mCategoryTree, *mTaskView);

    mNotes = std::make_unique<TaskNoteController>(*mKernel);
    mNotes->SetTaskView(mTaskView.get());
    connect(mTaskEditor.get(), &TaskEditController::aboutToEdit, this,
            [this] { mNotes->AskSave(); });
    connect(mCommands.get(), &DatabaseCommands::aboutToLeave, this, [this] { mNotes->AskSave(); });
    mFilterBar = std::make_unique<FilterBarController>();
    mFilterBar->SetPrompt(&prompt);
    mFilterBar->SetKernel(mKernel.get());
    mColumnLayouts.SetLayoutList(mKernel->ColumnLayouts());
    mColumnLayouts.SetPrompt(&prompt);
    mSearch = std::make_unique<SearchResultController>();
    mSearch->SetTaskManager(mKernel->Tasks());
    mSearch->SetTaskView(mTaskView.get());
    mSearch->SetEditController(mTaskEditor.get());

    mReminderController = std::make_unique<ReminderController>(mKernel.get());
    mReminderController->SetTaskEditor(mTaskEditor.get());
    connect(mReminderController.get(), &ReminderController::aboutToChangeTask, this,
            [this] { mNotes->AskSave(); });
    mMail = std::make_unique<MailQueue>(std::make_unique<CurlMailTransport>());
    // Load ran before this connection existed, so the mail settings are applied once by hand.
    mMail->ApplyMailSettings(mProps);
    connect(&mProps, &ApplicationPropManager::mailChanged, this,
            [this] { mMail->ApplyMailSettings(mProps); });
    mDBusNotifier = std::make_unique<DBusNotifier>(ApplicationTitle());
    mNotifier = mDBusNotifier.get();
    // SetAlerts takes plain pointers, so the notifier and the mail queue have to exist by now.
    mReminderController->SetAlerts(mSounds, mNotifier, mMail.get(), mFolders.Sound());
    mUndo = std::make_unique<UndoCommands>(*mKernel);
    // Last: the window's parts hear of a batch's end after the views.
    mKernelSignals = std::make_unique<KernelSignals>();
    mKernelSignals->SetKernel(mKernel.get());
    mSync = std::make_unique<SyncController>(*mKernel, *mCommands, prompt);

    // A test may ask for a faster tick than once a minute.
    bool fast = false;
    // fast becomes true only when the variable holds a whole number. 250 gives a tick of 250 ms;
    // 50 is under 100 and falls back to 60000, as an unset variable does.
    const int tick = qEnvironmentVariableIntValue("QUILLMATE_REMINDER_TICK_MS", &fast);
    mReminders.setInterval(fast && tick >= 100 ? tick : 60000);
    connect(&mReminders, &QTimer::timeout, this, &AppServices::CheckReminders);
}

void AppServices::CheckReminders()
{
    if (!mKernel->IsOpen())
        return;
    try {
        mKernel->Tasks()->CheckReminders();
    } catch (const std::exception&) {
        // The next tick tries again.
    }
}

// Null brings back the built-in player. SetAlerts takes its targets together, so the unchanged
// ones are passed along again.
void AppServices::SetSoundPlayer(SoundPlayer* player)
{
    mSounds = player ? player : &mQtSounds;
    mReminderController->SetAlerts(mSounds, mNotifier, mMail.get(), mFolders.Sound());
}

void AppServices::SetNotifier(DesktopNotifier* notifier)
{
    mNotifier = notifier ? notifier : mDBusNotifier.get();
    mReminderController->SetAlerts(mSounds, mNotifier, mMail.get(), mFolders.Sound());
}

AppServices::~AppServices()
{
    // In a destructor a virtual call reaches this class's own Shutdown, not an override. After an
    // earlier Shutdown it returns at once.
    Shutdown();
    mSync.reset();
    mKernelSignals.reset();
    mUndo.reset();
    // Left to themselves, members go in reverse order of declaration: the mail queue and the D-Bus
    // notifier would be gone before the reminder controller that was given their addresses. The
    // explicit reset turns that round.
    mReminderController.reset();
    mNotes.reset();
    mSearch.reset();
    mFilterBar.reset();
    mCategoryTree.reset();
    mTaskView.reset();
    // mClipboard is declared after mKernel and so is destroyed before it; the kernel must not keep
    // its address.
    if (mKernel)
        mKernel->SetClipboard(nullptr);
}

QString AppServices::ApplicationTitle() const
{
    // Executables are lower case on Linux; the title starts with a capital.
    const QString base = QFileInfo(mExecutable).completeBaseName();
    // completeBaseName drops only what follows the last dot: "my.App.bin" gives "My.app".
    return base.isEmpty() ? QString() : base.left(1).toUpper() + base.mid(1).toLower();
}

void AppServices::ApplyGeneral()
{
    // Rewritten at every start, so that it follows the program when it moves.
    Autostart::Apply(mProps.AutoRun(), mExecutable);
    // This runs for a change to any general property, so each such change starts the auto-save
    // interval afresh.
    mAutoSave.stop();
    // Minutes to milliseconds: 3 gives 180000. A setting of 0 counts as one minute and does not
    // switch the timer off.
    mAutoSave.setInterval(std::max(1, mProps.AutoSaveMin()) * 60000);
    mAutoSave.start();
}

void AppServices::StartUp(const QStringList& arguments)
{
    FileRegistration::Register(QFileInfo(mExecutable).absoluteFilePath());
    mReminders.start();

    // The database: the argument, else the last one, else the older
    // release's data, else a new one.
    const QString argument = arguments.value(0);
    // value(0) is empty for an empty list. An argument that names no existing file is passed over,
    // as if none had been given.
    if (!argument.isEmpty() && QFileInfo(argument).isFile()) {
        mProps.SetLastOpened(QFileInfo(argument).absoluteFilePath());
    } else if (mProps.LastOpened().isEmpty()) {
        const QString old = mFolders.Data() + QStringLiteral("/tm_date.dat");
        const QString copy = mFolders.Data() + QStringLiteral("/oldversion.qmdb");
        if (QFileInfo::exists(old)) {
            // QFile::copy does not overwrite, so an earlier copy has to go first. The old file
            // itself stays in place.
            QFile::remove(copy);
            if (QFile::copy(old, copy)) {
                mProps.SetLastOpened(copy);
                try {
                    // Saved at once, so that the next start finds LastOpened set and does not
                    // replace the copy, and any work in it, with the old data.
                    mProps.Save();
                } catch (const SettingsWriteError&) {
                }
            }
        }
        // Still empty when there was no old file or copying it failed.
        if (mProps.LastOpened().isEmpty()) {
            QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            mCommands->CreateFirstDatabase(
                QDir(documents).filePath(QStringLiteral("new_database")));
        }
    }
    mCommands->OpenAtStart();
    mSync->DatabaseSwitched();
}

bool AppServices::PrepareShutdown()
{
    if (mShutDown || !mKernel || !mKernel->IsOpen())
        return true;
    // True also covers quitting without saving, and Shutdown then writes nothing to the database;
    // changes made between the two calls would not be saved there.
    mDatabaseSettled = mCommands->SaveBeforeLeaving();
    return mDatabaseSettled;
}

void AppServices::Shutdown()
{
    if (mShutDown)
        return;
    // Set before the work, so that a call arriving during it returns at once.
    mShutDown = true;
    mCommands->WaitForSaves(); // the program never ends half-way through a save
    mSync->Stop();
    // No tick may reach the kernel once its stream is gone.
    mReminders.stop();
    mAutoSave.stop();
    mMail->Shutdown();
    if (mKernel && mKernel->IsOpen()) {
        if (!mDatabaseSettled) {
            try {
                mKernel->Save();
            } catch (const ArchWriteError&) {
                // No window to ask from any more; the file keeps its last save.
            }
        }
        mKernel->TakeStream().reset(); // closes the file and lets go of its lock
    }
    // Stands outside the kernel's block, so the properties are written even when no database is
    // open.
    try {
        mProps.Save();
    } catch (const SettingsWriteError&) {
    }
}

} // namespace quill
