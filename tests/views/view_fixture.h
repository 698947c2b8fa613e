/*
 * Gives view tests a complete set of engine, controllers and widgets without a main window. Setup
 * runs from the data outwards: stream, managers, task view with its grid, then the category tree,
 * which is linked to the task view last. The callbacks that the controllers call lead back to
 * fields of the fixture, so a test sets its input there and reads the effects there. Teardown
 * takes the widgets and controllers apart explicitly and returns the clock to system time.
 */
#pragma once

#include "engine/category_intf.h"
#include "engine/clock.h"
#include "engine/facade.h"
#include "engine/task.h"
#include "engine/task_manager_intf.h"
#include "storage/clipboard.h"
#include "storage/database_stream.h"
#include "support/scripted_prompt.h"
#include "views/category_tree_controller.h"
#include "views/task_data_source.h"
#include "views/task_grid.h"
#include "views/task_grid_model.h"
#include "views/task_view_controller.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>
#include <memory>

// An open database in memory with the task grid and the category tree bound
// to their controllers, as the main window binds them.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before anything else is built, so that no object here starts out with the real time.
        TClock::SetFixed(DateUtil::Make(2024, 5, 6, 12, 0));
        // Only the address is passed, so the clipboard stays the fixture's own, while the stream
        // below is handed over.
        kernel.SetClipboard(&clipboard);
        kernel.SetStream(std::make_unique<TTMMemoryDatabase>());
        tasks = kernel.GetTaskManager();
        categories = kernel.GetCategoryManager();
        // The tasks made by Add and AddDue go here by default, so the opened database must contain
        // at least one top-level category.
        myTasks = categories->GetRoot()->Children(0);
        view = std::make_unique<TTMTaskViewController>(&kernel);
        grid = std::make_unique<TTMTaskGrid>(view->TaskDataSource());
        grid->resize(900, 600);
        view->SetGrid(grid.get());
        treeCtrl = std::make_unique<TTMCategoryTreeController>();
        treeCtrl->SetCategoryManager(categories, tasks);
        treeCtrl->SetFacade(&kernel);
        tree = std::make_unique<TTMCategoryTree>();
        treeCtrl->SetTree(tree.get());
        treeCtrl->SetTaskView(view.get());
        treeCtrl->Modifiers = [this] { return modifiers; };
        // Goes through treeCtrl on every call, so it works only between the end of setup and the
        // teardown.
        view->SelectedCategory = [this] { return treeCtrl->SelectedCategory(); };
        view->SaveDatabase = [this] { ++saves; };
        // Created once the grid has its model; from then on a model change that breaks Qt's item
        // model rules ends the program at once, not just the test.
        tester = std::make_unique<QAbstractItemModelTester>(
            grid->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        // The order matters: the tester watches the grid's model, and both controllers were given
        // raw pointers to their widgets, so the widgets are deleted after them.
        tester.reset();
        treeCtrl.reset();
        tree.reset();
        view.reset();
        grid.reset();
        // The fixed time is set through static calls and would otherwise carry over into later
        // tests in the same program.
        TClock::UseSystem();
    }

    ITMTask* Add(const QString& name, ITMCategory* category = nullptr)
    {
        ITMTask* task = tasks->CreateTask();
        task->SetName(name);
        task->SetCategory(category ? category : myTasks);
        tasks->NotifyTaskAdded(task);
        return task;
    }
    ITMTask* AddDue(const QString& name, TDateTime due)
    {
        ITMTask* task = tasks->CreateTask();
        task->SetName(name);
        task->SetCategory(myTasks);
        task->SetIsDueDate(true);
        task->SetDueDate(due);
        // The due date is complete before the notification, so views that sort or filter by it see
        // the final value.
        tasks->NotifyTaskAdded(task);
        return task;
    }
    ITMCategory* AddCategory(const QString& name, ITMCategory* parent = nullptr)
    {
        // Without a parent the category is added at the top level, next to myTasks.
        ITMCategory* category = (parent ? parent : categories->GetRoot())->AddChild();
        category->SetName(name);
        categories->NotifyAdded(category);
        return category;
    }
    QString FocusedName() const
    {
        ITMTask* task = view->FocusedTask();
        // An empty string means that no task has the focus, which lets tests compare names without
        // a null check.
        return task ? task->GetName() : QString();
    }
    void Focus(ITMTask* task) { view->SetFocusedTask(task); }
    void Select(std::initializer_list<ITMTask*> selected)
    {
        // The old selection is dropped first, so the result is exactly the given tasks, and an
        // empty list selects nothing.
        grid->ClearSelection();
        std::vector<int> records;
        for (ITMTask* task : selected)
            records.push_back(tasks->IndexOf(task));
        grid->SelectRecords(records);
    }
    QStringList ShownNames() const
    {
        QStringList names;
        // The display order holds indexes into the task manager, so an order of 1, 0 lists the
        // second task's name first.
        for (int record : grid->Model()->DisplayOrder())
            names << tasks->Items(record)->GetName();
        return names;
    }

    ScriptedPrompt prompt;
    TTMMemoryClipboard clipboard;
    // The prompt and clipboard come before the kernel because members are destroyed in reverse
    // order, and the kernel keeps using their addresses.
    TTMFacade kernel{&prompt};
    ITMTaskManager* tasks = nullptr;
    ITMCategoryManager* categories = nullptr;
    ITMCategory* myTasks = nullptr;
    std::unique_ptr<TTMTaskViewController> view;
    std::unique_ptr<TTMTaskGrid> grid;
    std::unique_ptr<TTMCategoryTreeController> treeCtrl;
    std::unique_ptr<TTMCategoryTree> tree;
    std::unique_ptr<QAbstractItemModelTester> tester;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int saves = 0;
};
