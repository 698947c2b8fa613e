#pragma once

#include "model/category_manager.h"
#include "model/event_manager.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"
#include "model/resource.h"
#include "model/task_manager.h"

#include <memory>
#include <vector>

namespace quill {

class KernelListener;
class Prompt;
class UndoJournal;

// The part of the kernel that the model sees: it owns the managers, the
// filter catalogue and the event hub, and brackets batches of changes. The
// managers reach their siblings and the batches through it; the file, the
// clipboard and the password belong to Kernel, which derives from it.
class KernelBase
{
public:
    explicit KernelBase(Prompt* prompt = nullptr);
    virtual ~KernelBase();
    KernelBase(const KernelBase&) = delete;
    KernelBase& operator=(const KernelBase&) = delete;

    EventManager* GetEventManager() { return mEvents.get(); }
    FilterStruct* GetFilterStruct() { return mFilterStruct.get(); }
    void AddKernelListener(KernelListener* listener);
    void RemoveKernelListener(KernelListener* listener);
    bool NotInUpdate() const { return mUpdateCount == 0; }
    void BeginUpdate();
    void EndUpdate();
    // Keeps an undo history of the changes from now on (the window does;
    // the command line does not).
    void EnableUndo();
    // The undo history, or null when none is kept.
    UndoJournal* Journal() const { return mJournal.get(); }
    // Names the undo step of the open batch, e.g. "Delete 3 Tasks".
    void NameUndoStep(const QString& name);

    // Where questions and messages of the core go.
    Prompt* GetPrompt() { return mPrompt; }
    void SetPrompt(Prompt* prompt) { mPrompt = prompt; }

    FilterValue GetTaskFieldValue(Task* task, const QString& fieldName);
    FilterValue GetTaskFieldValue(Task* task, FilterFieldCode code);

    TaskManager* Tasks() const { return mTasks.get(); }
    CategoryManager* Categories() const { return mCategories.get(); }
    ResourceManager* Resources() const { return mResources.get(); }
    AssignmentManager* Assignments() const { return mAssignments.get(); }
    FilterManager* Filters() const { return mFilters.get(); }
    const std::vector<KernelListener*>& KernelListeners() const { return mKernelListeners; }

protected:
    // Empties every manager and the current filter, inside a batch.
    void ClearModel();
    // The current filter always holds the category condition.
    void EnsureCategoryFilterField();

private:
    std::unique_ptr<EventManager> mEvents;
    std::unique_ptr<TaskManager> mTasks;
    std::unique_ptr<CategoryManager> mCategories;
    std::unique_ptr<ResourceManager> mResources;
    std::unique_ptr<AssignmentManager> mAssignments;
    std::unique_ptr<FilterManager> mFilters;
    std::unique_ptr<FilterStruct> mFilterStruct;
    std::unique_ptr<UndoJournal> mJournal;
    std::vector<KernelListener*> mKernelListeners;
    Prompt* mPrompt;
    std::int32_t mUpdateCount = 0;
};

// Brackets a scope with BeginUpdate and EndUpdate, also when it is left by an
// exception.
class UpdateBatch
{
public:
    explicit UpdateBatch(KernelBase* kernel) : mKernel(kernel)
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
    KernelBase* mKernel;
};

// A batch that is one step of the undo history under the name given.
class UndoStep : public UpdateBatch
{
public:
    UndoStep(KernelBase* kernel, const QString& name) : UpdateBatch(kernel)
    {
        if (kernel)
            kernel->NameUndoStep(name);
    }
};

} // namespace quill
