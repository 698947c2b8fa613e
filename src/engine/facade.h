/*
 * Declares the kernel object that owns the managers, the database stream and the password state of
 * one open list, and the error raised for a file of another application. Callers give it a stream
 * with SetStream, then call Load and later Save. Interface getters serve code that knows only the
 * kernel interface, while a second set returns the concrete managers. Prompt, clipboard and
 * listeners are borrowed and stay the property of the caller.
 */
#pragma once

#include "category_manager.h"
#include "event_manager.h"
#include "filter/filter_manager.h"
#include "filter/filter_struct.h"
#include "kernel.h"
#include "resource.h"
#include "storage/clipboard.h"
#include "storage/column_layout.h"
#include "storage/database_stream.h"
#include "task_manager.h"

#include <QIODevice>
#include <memory>
#include <vector>

class ITMKernelListener;

// Refusal of a file written by another application.
class EOwnershipError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The kernel: one open to-do list with its managers, its file and its batches.
class TTMFacade : public ITMKernel
{
public:
    // Written at the head of clipboard blocks and compared with the version of a loaded file to
    // decide whether to save it again.
    static constexpr std::int32_t kFormatVersion = 22;

    // The prompt may be null; load errors then show up only in the return value.
    explicit TTMFacade(ITMPrompt* prompt = nullptr);
    ~TTMFacade() override;
    // Managers and their callbacks hold the address of this object, so it must not be copied.
    TTMFacade(const TTMFacade&) = delete;
    TTMFacade& operator=(const TTMFacade&) = delete;

    TTMEventManager* GetEventManager() override { return mEvents.get(); }
    TTMFilterManager* GetFilterManager() override { return mFilters.get(); }
    TTMFilterStruct* GetFilterStruct() override { return mFilterStruct.get(); }
    ITMTaskManager* GetTaskManager() override { return mTasks.get(); }
    ITMCategoryManager* GetCategoryManager() override { return mCategories.get(); }
    ITMResourceManager* GetResourceManager() override { return mResources.get(); }
    ITMAssignmentManager* GetAssignmentManager() override { return mAssignments.get(); }
    // Tells whether the open callback last asked for cancelling. Load sets it only when the file
    // is protected and a callback is present.
    bool GetOpenCancelled() const override { return mOpenCancelled; }
    // The callback receives a reference to a flag that starts as false; setting it to true makes
    // Load drop the content and the stream.
    void SetOpenCallback(TTMOpenCallback callback) override { mOpenCallback = std::move(callback); }
    void AddKernelListener(ITMKernelListener* listener) override;
    void RemoveKernelListener(ITMKernelListener* listener) override;
    void CopyTasksToClipboard(const std::vector<ITMTask*>& tasks) override;
    bool PasteTasksFromClipboard(ITMCategory* category, std::vector<ITMTask*>& tasks) override;
    bool ClipboardHasTasks() const override;
    // Turns false after a failed or cancelled Load as well, because both give up the stream.
    bool IsOpen() const override { return mStream != nullptr; }
    bool IsBusy() const override { return mBusy; }
    bool NotInUpdate() const override { return mUpdateCount == 0; }
    void BeginUpdate() override;
    void EndUpdate() override;
    bool Load(bool saveUpgraded) override;
    void Save() override;
    ITMPrompt* GetPrompt() override { return mPrompt; }

    // The object is used but not deleted here, so it has to outlive the kernel or be replaced with
    // null first.
    void SetPrompt(ITMPrompt* prompt) { mPrompt = prompt; }
    // With a null clipboard copying does nothing, and pasting succeeds without adding a task.
    void SetClipboard(ITMClipboard* clipboard) { mClipboard = clipboard; }
    ITMClipboard* GetClipboard() const { return mClipboard; }
    ITMDatabaseStream* GetStream() const { return mStream.get(); }
    // Takes the database; an empty tree gets the category "My Tasks".
    void SetStream(std::unique_ptr<ITMDatabaseStream> stream);
    // Gives the database back without saving.
    std::unique_ptr<ITMDatabaseStream> TakeStream() { return std::move(mStream); }
    // Leaves the stream in place, so a Save right after it writes an empty list to the same
    // database.
    void ClearAll();
    // Looks up the code for the name on each call; the overload with a code spares that when many
    // tasks are tested.
    TTMFilterValue GetTaskFieldValue(ITMTask* task, const QString& fieldName);
    TTMFilterValue GetTaskFieldValue(ITMTask* task, TTMFilterFieldCode code);

    TTMTaskManager* Tasks() const { return mTasks.get(); }
    TTMCategoryManager* Categories() const { return mCategories.get(); }
    TTMResourceManager* Resources() const { return mResources.get(); }
    TTMAssignmentManager* Assignments() const { return mAssignments.get(); }
    TSTColumnListList* ColumnLayouts() const { return mLayouts.get(); }
    TTMFilterManager* Filters() const { return mFilters.get(); }
    const std::vector<ITMKernelListener*>& KernelListeners() const { return mKernelListeners; }

    bool PasswordFlag() const { return mPasswordFlag; }
    // Returns the stored form of the password, not the text the user typed.
    const QString& Password() const { return mPassword; }
    void SetPasswordFields(bool flag, const QString& password);
    // Protects the database with a new password (stored as a verifier).
    void SetNewPassword(const QString& password);
    // Switches protection off; the stored field stays as it is.
    void SwitchPasswordOff() { mPasswordFlag = false; }
    // Compares with the stored field alone and does not look at PasswordFlag.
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

    // Declared first and so destroyed last should the constructor throw halfway; the managers made
    // after it then go before the hub.
    std::unique_ptr<TTMEventManager> mEvents;
    std::unique_ptr<TTMTaskManager> mTasks;
    std::unique_ptr<TTMCategoryManager> mCategories;
    std::unique_ptr<TTMResourceManager> mResources;
    std::unique_ptr<TTMAssignmentManager> mAssignments;
    std::unique_ptr<TSTColumnListList> mLayouts;
    std::unique_ptr<TTMFilterManager> mFilters;
    std::unique_ptr<TTMFilterStruct> mFilterStruct;
    // Borrowed pointers: a listener must be removed before it is destroyed, or the next
    // notification would reach a dead object.
    std::vector<ITMKernelListener*> mKernelListeners;
    std::unique_ptr<ITMDatabaseStream> mStream;
    // Has no default here because the constructor sets it in every case.
    ITMPrompt* mPrompt;
    ITMClipboard* mClipboard = nullptr;
    TTMOpenCallback mOpenCallback;
    QString mPassword;
    // Depth of nested batches; listeners are told only when it leaves or returns to zero.
    std::int32_t mUpdateCount = 0;
    std::int32_t mLoadedVersion = kFormatVersion;
    bool mPasswordFlag = false;
    bool mOpenCancelled = false;
    // Set for the length of a Load or Save and checked by both, so a listener called from one
    // cannot start the other.
    bool mBusy = false;
};
