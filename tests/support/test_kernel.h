#pragma once

#include "engine/category_manager.h"
#include "engine/event_manager.h"
#include "engine/kernel.h"
#include "engine/listeners.h"
#include "engine/resource.h"
#include "engine/task_manager.h"
#include "support/scripted_prompt.h"

#include <memory>

// The managers wired together the way the kernel wires them, with batches
// counted and questions answered from a script.
class TestKernel : public ITMKernel
{
public:
    TestKernel()
    {
        tasks = std::make_unique<TTMTaskManager>(this);
        categories = std::make_unique<TTMCategoryManager>(this);
        resources = std::make_unique<TTMResourceManager>(this);
        assignments = std::make_unique<TTMAssignmentManager>(this);
    }
    ~TestKernel() override
    {
        assignments.reset();
        resources.reset();
        categories.reset();
        tasks.reset();
    }

    TTMEventManager* GetEventManager() override { return &events; }
    ITMTaskManager* GetTaskManager() override { return tasks.get(); }
    ITMCategoryManager* GetCategoryManager() override { return categories.get(); }
    ITMResourceManager* GetResourceManager() override { return resources.get(); }
    ITMAssignmentManager* GetAssignmentManager() override { return assignments.get(); }
    void AddKernelListener(ITMKernelListener* listener) override
    {
        AddUnique(kernelListeners, listener);
    }
    void RemoveKernelListener(ITMKernelListener* listener) override
    {
        RemoveListenerFrom(kernelListeners, listener);
    }
    bool IsOpen() const override { return true; }
    bool IsBusy() const override { return false; }
    bool NotInUpdate() const override { return updateCount == 0; }
    void BeginUpdate() override
    {
        ++beginCalls;
        if (updateCount++ == 0)
            events.BeginUpdate();
    }
    void EndUpdate() override
    {
        if (--updateCount == 0)
            events.EndUpdate();
    }
    ITMPrompt* GetPrompt() override { return &prompt; }

    // A top-level category with that name.
    ITMCategory* AddCategory(const QString& name, ITMCategory* parent = nullptr)
    {
        ITMCategory* category = (parent ? parent : categories->GetRoot())->AddChild();
        category->SetName(name);
        return category;
    }

    TTMEventManager events;
    ScriptedPrompt prompt;
    std::unique_ptr<TTMTaskManager> tasks;
    std::unique_ptr<TTMCategoryManager> categories;
    std::unique_ptr<TTMResourceManager> resources;
    std::unique_ptr<TTMAssignmentManager> assignments;
    std::vector<ITMKernelListener*> kernelListeners;
    int updateCount = 0;
    int beginCalls = 0;
};

// Records the task manager's notifications as short texts.
class TaskEventLog : public ITaskEventListener
{
public:
    QStringList log;
    void TaskAdded(ITMTask* item, int index) override
    {
        log << QStringLiteral("added %1 %2").arg(item->GetName()).arg(index);
    }
    void TaskDeleted(int index) override { log << QStringLiteral("deleted %1").arg(index); }
    void TaskDeleting(ITMTask* item, int index) override
    {
        log << QStringLiteral("deleting %1 %2").arg(item->GetName()).arg(index);
    }
    void TaskChanged(ITMTask* item, int index) override
    {
        log << QStringLiteral("changed %1 %2").arg(item->GetName()).arg(index);
    }
    void TaskMoved(int fromIndex, int toIndex) override
    {
        log << QStringLiteral("moved %1 %2").arg(fromIndex).arg(toIndex);
    }
    void TasksCleared() override { log << QStringLiteral("cleared"); }
};
