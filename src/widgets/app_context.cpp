/*
 * Joins the program's services to the windows that ask the user. The constructor hands the editor
 * and find dialogs to the services as plain pointers, and the destructor takes them back before
 * the dialogs are destroyed.
 */
#include "app_context.h"

#include "widgets/category_dialog.h"
#include "widgets/recurrence_wizard.h"
#include "widgets/task_dialog.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

namespace quill {

// The editors' dialogs, shown over the active window.
class AppContext::EditorDialogs final : public TaskEditController::Dialog,
                                        public CategoryEditController::Dialog
{
public:
    explicit EditorDialogs(AppContext& app) : mApp(app) {}

    bool Exec(TaskDataObject& buffer, int mode) override
    {
        // Filled anew for every call, so the dialog gets the categories and filter of that moment.
        // The wizard is lent by pointer and outlives the dialog.
        TaskDialog::Services services;
        services.categories = mApp.CategoryTree().Categories();
        services.categoryEditor = &mApp.CategoryEditor();
        services.dskFolder = mApp.Folders().Dsk();
        services.soundFolder = mApp.Folders().Sound();
        services.filterCategoryId = mApp.CategoryTree().FirstFilteredCategoryId();
        services.sounds = &mApp.Sounds();
        services.recurrence = &mWizard;
        TaskDialog dialog(buffer, mode, std::move(services), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }
    bool Exec(CategoryDataObject& buffer, int mode) override
    {
        CategoryDialog dialog(buffer, mode, mApp.Folders().Dsk(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }

private:
    AppContext& mApp;
    RecurrenceWizardEditor mWizard;
};

// The base class is built before the members, so Folders() and Reminders() can already be used in
// the initializers.
AppContext::AppContext(const QString& executablePath, QObject* parent)
    : AppServices(executablePath, prompt, dialogs, parent),
      mEditorDialogs(std::make_unique<EditorDialogs>(*this)),
      mFindDialog(std::make_unique<FindDialogAsker>(
          QDir(Folders().Dsk()).filePath(QStringLiteral("TFrmFind.dsk")))),
      mReminderWindow(std::make_unique<ReminderWindow>(Reminders()))
{
    TaskEditor().SetDialog(mEditorDialogs.get());
    CategoryEditor().SetDialog(mEditorDialogs.get());
    SearchResults().SetDialog(mFindDialog.get());
    // Evaluated for each message: the box belongs to the reminder window while that is visible,
    // and otherwise has no parent.
    const auto boxParent = [this]() -> QWidget* {
        return mReminderWindow->isVisible() ? mReminderWindow.get() : nullptr;
    };
    connect(&Mail(), &MailQueue::warningOccurred, this, [this, boxParent](const QString& text) {
        QMessageBox::warning(boxParent(), ApplicationTitle(), text);
    });
    connect(&Mail(), &MailQueue::errorOccurred, this, [boxParent](const QString& text) {
        QMessageBox::critical(boxParent(), QStringLiteral("Error"), text);
    });
}

AppContext::~AppContext()
{
    // Runs while the dialogs are still attached. They are members and die before the AppServices
    // base, so the services must let go of them first.
    Shutdown();
    TaskEditor().SetDialog(nullptr);
    CategoryEditor().SetDialog(nullptr);
    SearchResults().SetDialog(nullptr);
    mReminderWindow.reset();
}

// The destructor calls this again after an earlier call, so it has to bear running twice.
void AppContext::Shutdown()
{
    if (mReminderWindow)
        mReminderWindow->hide();
    AppServices::Shutdown();
}

} // namespace quill
