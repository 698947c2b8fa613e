#pragma once

#include "category_manager.h"
#include "event_manager.h"
#include "filter/filter_manager.h"
#include "filter/filter_struct.h"
#include "resource.h"
#include "storage/clipboard.h"
#include "storage/column_list.h"
#include "storage/database_stream.h"
#include "task_manager.h"

#include <QIODevice>
#include <functional>
#include <memory>
#include <vector>

namespace quill {

class EventManager;
class FilterManager;
class FilterStruct;
class TaskManager;
class CategoryManager;
class ResourceManager;
class AssignmentManager;
class KernelListener;
class Prompt;
class Task;
class Category;

// Asked during a load when the file is protected; sets `cancelled` when the
// user does not give the right password.
using OpenCallback = std::function<void(bool& cancelled)>;

// Refusal of a file written by another application.
class OwnershipError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The kernel: one open to-do list with its managers, its file and its
// batches. The managers reach their siblings and the batches through it.
class Kernel
{
public:
    static constexpr std::int32_t kFormatVersion = 22;

    explicit Kernel(Prompt* prompt = nullptr);
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    EventManager* GetEventManager() { return mEvents.get(); }
    FilterManager* GetFilterManager() { return mFilters.get(); }
    FilterStruct* GetFilterStruct() { return mFilterStruct.get(); }
    TaskManager* GetTaskManager() { return mTasks.get(); }
    CategoryManager* GetCategoryManager() { return mCategories.get(); }
    ResourceManager* GetResourceManager() { return mResources.get(); }
    AssignmentManager* GetAssignmentManager() { return mAssignments.get(); }
    bool GetOpenCancelled() const { return mOpenCancelled; }
    void SetOpenCallback(OpenCallback callback) { mOpenCallback = std::move(callback); }
    void AddKernelListener(KernelListener* listener);
    void RemoveKernelListener(KernelListener* listener);
    void CopyTasksToClipboard(const std::vector<Task*>& tasks);
    // False when the clipboard's block was damaged; the tasks read before the
    // damage stay.
    bool PasteTasksFromClipboard(Category* category, std::vector<Task*>& tasks);
    bool ClipboardHasTasks() const;
    bool IsOpen() const { return mStream != nullptr; }
    bool IsBusy() const { return mBusy; }
    bool NotInUpdate() const { return mUpdateCount == 0; }
    void BeginUpdate();
    void EndUpdate();
    // False for a damaged file (after telling the user) or while busy.
    bool Load(bool saveUpgraded);
    // Throws ArchWriteError when the database could not be written; the
    // file on disk is then unchanged.
    void Save();
    // Where questions and messages of the core go.
    Prompt* GetPrompt() { return mPrompt; }

    void SetPrompt(Prompt* prompt) { mPrompt = prompt; }
    void SetClipboard(Clipboard* clipboard) { mClipboard = clipboard; }
    Clipboard* GetClipboard() const { return mClipboard; }
    DatabaseStream* GetStream() const { return mStream.get(); }
    // Takes the database; an empty tree gets the category "My Tasks".
    void SetStream(std::unique_ptr<DatabaseStream> stream);
    // Gives the database back without saving.
    std::unique_ptr<DatabaseStream> TakeStream() { return std::move(mStream); }
    void ClearAll();
    FilterValue GetTaskFieldValue(Task* task, const QString& fieldName);
    FilterValue GetTaskFieldValue(Task* task, FilterFieldCode code);

    TaskManager* Tasks() const { return mTasks.get(); }
    CategoryManager* Categories() const { return mCategories.get(); }
    ResourceManager* Resources() const { return mResources.get(); }
    AssignmentManager* Assignments() const { return mAssignments.get(); }
    ColumnListList* ColumnLayouts() const { return mLayouts.get(); }
    FilterManager* Filters() const { return mFilters.get(); }
    const std::vector<KernelListener*>& KernelListeners() const { return mKernelListeners; }

    bool PasswordFlag() const { return mPasswordFlag; }
    const QString& Password() const { return mPassword; }
    void SetPasswordFields(bool flag, const QString& password);
    // Protects the database with a new password (stored as a verifier).
    void SetNewPassword(const QString& password);
    // Switches protection off; the stored field stays as it is.
    void SwitchPasswordOff() { mPasswordFlag = false; }
    bool CheckPassword(const QString& typed) const;
    // The format version of the file as last read; 22 for a new database.
    std::int32_t LoadedVersion() const { return mLoadedVersion; }

    static QString ReadErrorText() { return QStringLiteral("Error while reading file."); }
    static QString OwnershipErrorText()
    {
        return QStringLiteral("The file ownership is another application.");
    }

private:
    void EnsureCategoryFilterField();

    std::unique_ptr<EventManager> mEvents;
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<CategoryManager> mCategories;
    std::unique_ptr<ResourceManager> mResources;
    std::unique_ptr<AssignmentManager> mAssignments;
    std::unique_ptr<ColumnListList> mLayouts;
    std::unique_ptr<FilterManager> mFilters;
    std::unique_ptr<FilterStruct> mFilterStruct;
    std::vector<KernelListener*> mKernelListeners;
    std::unique_ptr<DatabaseStream> mStream;
    Prompt* mPrompt;
    Clipboard* mClipboard = nullptr;
    OpenCallback mOpenCallback;
    QString mPassword;
    std::int32_t mUpdateCount = 0;
    std::int32_t mLoadedVersion = kFormatVersion;
    bool mPasswordFlag = false;
    bool mOpenCancelled = false;
    bool mBusy = false;
};

// Brackets a scope with BeginUpdate and EndUpdate, also when it is left by an
// exception.
class UpdateBatch
{
public:
    explicit UpdateBatch(Kernel* kernel) : mKernel(kernel)
    {
        if (mKernel)
            mKernel->BeginUpdate();
    }
    ~UpdateBatch()
    {
        if (mKernel)
            mKernel->EndUpdate();
    }
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

private:
    Kernel* mKernel;
};

} // namespace quill
