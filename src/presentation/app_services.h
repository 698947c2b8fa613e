#pragma once

#include "base/secret_store.h"
#include "platform/program_folders.h"
#include "platform/reminder_alerts.h"
#include "presentation/application_prop_manager.h"
#include "presentation/category_edit_controller.h"
#include "presentation/category_tree_controller.h"
#include "presentation/column_layout_controller.h"
#include "presentation/database_commands.h"
#include "presentation/filter_bar_controller.h"
#include "presentation/kernel_signals.h"
#include "presentation/mail_queue.h"
#include "presentation/quick_add.h"
#include "presentation/reminder_controller.h"
#include "presentation/search_result_controller.h"
#include "presentation/sync_controller.h"
#include "presentation/system_clipboard.h"
#include "presentation/task_edit_controller.h"
#include "presentation/task_note_controller.h"
#include "presentation/task_view_controller.h"
#include "presentation/undo_commands.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace quill {

class Kernel;
class Prompt;

// The program's parts that need no widgets, made once per run: the folders,
// the properties and the secrets, the kernel and the database commands, the
// view controllers and the editors' controllers, reminders and mail, and
// the timers. The window program puts its dialogs and windows around them
// (AppContext); they ask the user through the prompt and dialogs given.
class AppServices : public QObject
{
    Q_OBJECT

public:
    AppServices(const QString& executablePath, Prompt& prompt, DatabaseDialogs& dialogs,
                QObject* parent = nullptr);
    ~AppServices() override;

    // Folders, properties, file type registration, the timers and the choice
    // of the database, which is attached and loaded.
    void StartUp(const QStringList& arguments);
    // Saves the database before the program ends; when that fails the user
    // decides (try again, save elsewhere, quit without saving, stay). False
    // when the program is to stay open.
    bool PrepareShutdown();
    // Saves the database (unless PrepareShutdown has settled it) and the
    // properties.
    virtual void Shutdown();

    Kernel& GetKernel() { return *mKernel; }
    ApplicationPropManager& Props() { return mProps; }
    DatabaseCommands& Commands() { return *mCommands; }
    const ProgramFolders& Folders() const { return mFolders; }
    // "Quillmate": the executable's base name, a capital and then lower case.
    QString ApplicationTitle() const;
    QTimer& AutoSaveTimer() { return mAutoSave; }
    TaskViewController& TaskView() { return *mTaskView; }
    CategoryTreeController& CategoryTree() { return *mCategoryTree; }

    TaskEditController& TaskEditor() { return *mTaskEditor; }
    // The quick add line's rules.
    QuickAdd& GetQuickAdd() { return *mQuickAdd; }
    TaskNoteController& Notes() { return *mNotes; }
    SearchResultController& SearchResults() { return *mSearch; }
    ColumnLayoutController& ColumnLayouts() { return mColumnLayouts; }
    FilterBarController& FilterBar() { return *mFilterBar; }
    CategoryEditController& CategoryEditor() { return *mCategoryEditor; }
    UndoCommands& Undo() { return *mUndo; }
    // The open database's sync with a CalDAV task list.
    SyncController& Sync() { return *mSync; }
    // The database's loads, saves and batches, as signals.
    KernelSignals& Database() { return *mKernelSignals; }

    // Reminders: the one-minute tick, the listed tasks, the e-mail queue,
    // the sound and the desktop notification.
    QTimer& ReminderTimer() { return mReminders; }
    ReminderController& Reminders() { return *mReminderController; }
    MailQueue& Mail() { return *mMail; }
    SoundPlayer& Sounds() { return *mSounds; }
    DesktopNotifier& Notifier() { return *mNotifier; }
    // For tests: other players and notifiers, owned by the caller.
    void SetSoundPlayer(SoundPlayer* player);
    void SetNotifier(DesktopNotifier* notifier);
    // The reminder pass of the open database; errors end the pass quietly
    // and the next tick tries again.
    void CheckReminders();

private:
    void ApplyGeneral();

    QString mExecutable;
    ProgramFolders mFolders;
    SecretStore mSecrets;
    ApplicationPropManager mProps;
    std::unique_ptr<Kernel> mKernel;
    std::unique_ptr<DatabaseCommands> mCommands;
    SystemClipboard mClipboard;
    // The view controllers outlive every window and leave before the kernel.
    std::unique_ptr<TaskViewController> mTaskView;
    std::unique_ptr<CategoryTreeController> mCategoryTree;
    QTimer mAutoSave;
    QTimer mReminders;
    std::unique_ptr<TaskEditController> mTaskEditor;
    std::unique_ptr<CategoryEditController> mCategoryEditor;
    std::unique_ptr<QuickAdd> mQuickAdd;
    std::unique_ptr<TaskNoteController> mNotes;
    std::unique_ptr<SearchResultController> mSearch;
    ColumnLayoutController mColumnLayouts;
    std::unique_ptr<FilterBarController> mFilterBar;
    std::unique_ptr<ReminderController> mReminderController;
    std::unique_ptr<MailQueue> mMail;
    QtSoundPlayer mQtSounds;
    SoundPlayer* mSounds = &mQtSounds;
    std::unique_ptr<DBusNotifier> mDBusNotifier;
    DesktopNotifier* mNotifier = nullptr;
    std::unique_ptr<UndoCommands> mUndo;
    std::unique_ptr<KernelSignals> mKernelSignals;
    std::unique_ptr<SyncController> mSync;
    bool mShutDown = false;
    bool mDatabaseSettled = false;
};

} // namespace quill
