#pragma once

#include "kernel/kernel.h"
#include "model/category.h"
#include "model/listeners.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "support/scripted_prompt.h"

namespace quill {

// The real kernel with its outermost batches counted and its questions
// answered from a script.
class TestKernel : public Kernel
{
public:
    TestKernel()
        : Kernel(&prompt), tasks(Tasks()), categories(Categories()), resources(Resources()),
          assignments(Assignments())
    {
        AddKernelListener(&mBatches);
    }

    // The first task with that name, or null.
    Task* Named(const QString& name) const
    {
        for (int i = 0; i < tasks->Count(); ++i)
            if (tasks->Items(i)->GetName() == name)
                return tasks->Items(i);
        return nullptr;
    }

    // The names from the top down to a category, joined by "/".
    static QString PathOf(const Category* category)
    {
        QStringList names;
        for (const Category* c = category; c && !c->IsRoot(); c = c->GetParent())
            names.prepend(c->GetName());
        return names.join(QLatin1Char('/'));
    }

    // A category with that name, at the top level or under `parent`.
    Category* AddCategory(const QString& name, Category* parent = nullptr)
    {
        Category* category = (parent ? parent : categories->GetRoot())->AddChild();
        category->SetName(name);
        return category;
    }

    ScriptedPrompt prompt; // constructed before the base uses it: only its address is taken
    TaskManager* tasks;
    CategoryManager* categories;
    ResourceManager* resources;
    AssignmentManager* assignments;
    int beginCalls = 0;

private:
    struct BatchCounter final : KernelListener
    {
        explicit BatchCounter(int& count) : count(count) {}
        void BeforeSave(QIODevice*) override {}
        void AfterSave(QIODevice*) override {}
        void AfterLoad(QIODevice*, bool) override {}
        void BeginUpdate() override { ++count; }
        void EndUpdate() override {}
        int& count;
    };
    BatchCounter mBatches{beginCalls};
};

// Records the task manager's notifications as short texts.
class TaskEventLog : public TaskEventListener
{
public:
    QStringList log;
    void TaskAdded(Task* item, int index) override
    {
        log << QStringLiteral("added %1 %2").arg(item->GetName()).arg(index);
    }
    void TaskDeleted(int index) override { log << QStringLiteral("deleted %1").arg(index); }
    void TaskDeleting(Task* item, int index) override
    {
        log << QStringLiteral("deleting %1 %2").arg(item->GetName()).arg(index);
    }
    void TaskChanged(Task* item, int index) override
    {
        log << QStringLiteral("changed %1 %2").arg(item->GetName()).arg(index);
    }
    void TaskMoved(int fromIndex, int toIndex) override
    {
        log << QStringLiteral("moved %1 %2").arg(fromIndex).arg(toIndex);
    }
    void TasksCleared() override { log << QStringLiteral("cleared"); }
};

} // namespace quill
