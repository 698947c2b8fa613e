#pragma once

#include <functional>
#include <vector>

class TTMEventManager;
class TTMFilterManager;
class TTMFilterStruct;
class ITMTaskManager;
class ITMCategoryManager;
class ITMResourceManager;
class ITMAssignmentManager;
class ITMKernelListener;
class ITMPrompt;
class ITMTask;
class ITMCategory;

// Asked during a load when the file is protected; sets `cancelled` when the
// user does not give the right password.
using TTMOpenCallback = std::function<void(bool& cancelled)>;

// The object that stands for one open to-do list: it owns the managers and
// brackets batches of changes. The managers see it through this interface.
class ITMKernel
{
public:
    virtual ~ITMKernel() = default;

    virtual TTMEventManager* GetEventManager() = 0;
    virtual TTMFilterManager* GetFilterManager() = 0;
    virtual TTMFilterStruct* GetFilterStruct() = 0;
    virtual ITMTaskManager* GetTaskManager() = 0;
    virtual ITMCategoryManager* GetCategoryManager() = 0;
    virtual ITMResourceManager* GetResourceManager() = 0;
    virtual ITMAssignmentManager* GetAssignmentManager() = 0;
    virtual bool GetOpenCancelled() const = 0;
    virtual void SetOpenCallback(TTMOpenCallback callback) = 0;
    virtual void AddKernelListener(ITMKernelListener* listener) = 0;
    virtual void RemoveKernelListener(ITMKernelListener* listener) = 0;
    virtual void CopyTasksToClipboard(const std::vector<ITMTask*>& tasks) = 0;
    // False when the clipboard's block was damaged; the tasks read before the
    // damage stay.
    virtual bool PasteTasksFromClipboard(ITMCategory* category, std::vector<ITMTask*>& tasks) = 0;
    virtual bool ClipboardHasTasks() const = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsBusy() const = 0;
    virtual bool NotInUpdate() const = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // False for a damaged file (after telling the user) or while busy.
    virtual bool Load(bool saveUpgraded) = 0;
    // Throws EArchWriteError when the database could not be written; the
    // file on disk is then unchanged.
    virtual void Save() = 0;

    // Where questions and messages of the core go.
    virtual ITMPrompt* GetPrompt() = 0;
};

// Brackets a scope with BeginUpdate and EndUpdate, also when it is left by an
// exception.
class TTMUpdateBatch
{
public:
    explicit TTMUpdateBatch(ITMKernel* kernel) : mKernel(kernel)
    {
        if (mKernel)
            mKernel->BeginUpdate();
    }
    ~TTMUpdateBatch()
    {
        if (mKernel)
            mKernel->EndUpdate();
    }
    TTMUpdateBatch(const TTMUpdateBatch&) = delete;
    TTMUpdateBatch& operator=(const TTMUpdateBatch&) = delete;

private:
    ITMKernel* mKernel;
};
