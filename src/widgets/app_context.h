#pragma once

#include "presentation/app_services.h"
#include "widgets/dialogs.h"
#include "widgets/find_dialog.h"
#include "widgets/reminder_window.h"

#include <memory>

namespace quill {

// The window program's ways of asking the user, made before the services
// that ask through them.
struct WidgetAnswers
{
    WidgetPrompt prompt;
    WidgetDialogs dialogs{prompt};
};

// The application data module: the program's services with the dialogs
// and windows of the window program around them, for the life of the
// program.
class AppContext : private WidgetAnswers, public AppServices
{
public:
    AppContext(const QString& executablePath, QObject* parent = nullptr);
    ~AppContext() override;

    void Shutdown() override;

    WidgetPrompt& Prompt() { return prompt; }
    WidgetDialogs& Dialogs() { return dialogs; }
    ReminderWindow& ReminderWin() { return *mReminderWindow; }

private:
    class EditorDialogs;

    std::unique_ptr<EditorDialogs> mEditorDialogs;
    std::unique_ptr<FindDialogAsker> mFindDialog;
    std::unique_ptr<ReminderWindow> mReminderWindow;
};

} // namespace quill
