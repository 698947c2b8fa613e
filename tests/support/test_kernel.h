#pragma once

#include "engine/facade.h"
#include "engine/listeners.h"
#include "support/scripted_prompt.h"

// The real kernel with its batches counted and its questions answered from a
// script.
class TestKernel : public TTMFacade
{
public:
    TestKernel()
        : TTMFacade(&prompt), tasks(Tasks()), categories(Categories()), resources(Resources()),
          assignments(Assignments())
    {
    }

    void BeginUpdate() override
    {
        ++beginCalls;
        TTMFacade::BeginUpdate();
    }

    // A category with that name, at the top level or under `parent`.
    ITMCategory* AddCategory(const QString& name, ITMCategory* parent = nullptr)
    {
        ITMCategory* category = (parent ? parent : categories->GetRoot())->AddChild();
        category->SetName(name);
        return category;
    }

    ScriptedPrompt prompt; // constructed before the base uses it: only its address is taken
    TTMTaskManager* tasks;
    TTMCategoryManager* categories;
    TTMResourceManager* resources;
    TTMAssignmentManager* assignments;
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
