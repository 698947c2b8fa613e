#pragma once

#include "app/application_props.h"
#include "app/database_commands.h"
#include "app/dialogs.h"
#include "engine/facade.h"
#include "platform/program_folders.h"
#include "platform/secret_store.h"
#include "views/category_tree_controller.h"
#include "views/system_clipboard.h"
#include "views/task_view_controller.h"

#include <QObject>
#include <QTimer>
#include <memory>

// The application data module: owns the properties, the kernel, the timers
// and the database commands for the life of the program.
class Tdm : public QObject
{
    Q_OBJECT

public:
    Tdm(const QString& executablePath, QObject* parent = nullptr);
    ~Tdm() override;

    // Folders, properties, file type registration, the timers and the choice
    // of the database, which is attached and loaded.
    void StartUp(const QStringList& arguments);
    // Saves the database and the properties.
    void Shutdown();

    TTMFacade& Kernel() { return *mKernel; }
    TTMApplicationPropManager& Props() { return mProps; }
    TTMDatabaseCommands& Commands() { return *mCommands; }
    TWidgetPrompt& Prompt() { return mPrompt; }
    TWidgetDialogs& Dialogs() { return mDialogs; }
    const TProgramFolders& Folders() const { return mFolders; }
    // "Quillmate": the executable's base name, a capital and then lower case.
    QString ApplicationTitle() const;
    QTimer& AutoSaveTimer() { return mAutoSave; }
    TTMTaskViewController& TaskView() { return *mTaskView; }
    TTMCategoryTreeController& CategoryTree() { return *mCategoryTree; }

private:
    void ApplyGeneral();

    QString mExecutable;
    TProgramFolders mFolders;
    TSecretStore mSecrets;
    TTMApplicationPropManager mProps;
    TWidgetPrompt mPrompt;
    TWidgetDialogs mDialogs;
    std::unique_ptr<TTMFacade> mKernel;
    std::unique_ptr<TTMDatabaseCommands> mCommands;
    TSystemClipboard mClipboard;
    // The view controllers outlive every window and leave before the kernel.
    std::unique_ptr<TTMTaskViewController> mTaskView;
    std::unique_ptr<TTMCategoryTreeController> mCategoryTree;
    QTimer mAutoSave;
    QTimer mReminders;
    bool mShutDown = false;
};
