#pragma once

class TTMEventManager;
class ITMTaskManager;
class ITMCategoryManager;
class ITMResourceManager;
class ITMAssignmentManager;
class ITMKernelListener;
class ITMPrompt;

// The object that stands for one open to-do list: it owns the managers and
// brackets batches of changes. The managers see it through this interface.
class ITMKernel
{
public:
    virtual ~ITMKernel() = default;

    virtual TTMEventManager* GetEventManager() = 0;
    virtual ITMTaskManager* GetTaskManager() = 0;
    virtual ITMCategoryManager* GetCategoryManager() = 0;
    virtual ITMResourceManager* GetResourceManager() = 0;
    virtual ITMAssignmentManager* GetAssignmentManager() = 0;
    virtual void AddKernelListener(ITMKernelListener* listener) = 0;
    virtual void RemoveKernelListener(ITMKernelListener* listener) = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsBusy() const = 0;
    virtual bool NotInUpdate() const = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;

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
