#pragma once

#include "base/clock.h"
#include "kernel/clipboard.h"
#include "kernel/database_stream.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"
#include "support/scripted_prompt.h"
#include "widgets/category_tree_controller.h"
#include "widgets/task_grid.h"
#include "widgets/task_view_controller.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>
#include <memory>

namespace quill {

// An open database in memory with the task grid and the category tree bound
// to their controllers, as the main window binds them.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::SetFixed(DateUtil::Make(2024, 5, 6, 12, 0));
        kernel.SetClipboard(&clipboard);
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        tasks = kernel.Tasks();
        categories = kernel.Categories();
        myTasks = categories->GetRoot()->Children(0);
        view = std::make_unique<TaskViewController>(&kernel);
        grid = std::make_unique<TaskGrid>(view->GetTaskDataSource());
        grid->resize(900, 600);
        view->SetGrid(grid.get());
        treeCtrl = std::make_unique<CategoryTreeController>();
        treeCtrl->SetCategoryManager(categories, tasks);
        treeCtrl->SetKernel(&kernel);
        tree = std::make_unique<CategoryTree>();
        treeCtrl->SetTree(tree.get());
        treeCtrl->SetTaskView(view.get());
        treeCtrl->Modifiers = [this] { return modifiers; };
        view->SelectedCategory = [this] { return treeCtrl->SelectedCategory(); };
        view->SaveDatabase = [this] { ++saves; };
        tester = std::make_unique<QAbstractItemModelTester>(
            grid->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        tester.reset();
        treeCtrl.reset();
        tree.reset();
        view.reset();
        grid.reset();
        Clock::UseSystem();
    }

    Task* Add(const QString& name, Category* category = nullptr)
    {
        Task* task = tasks->CreateTask();
        task->SetName(name);
        task->SetCategory(category ? category : myTasks);
        tasks->NotifyTaskAdded(task);
        return task;
    }
    Task* AddDue(const QString& name, DateTime due)
    {
        Task* task = tasks->CreateTask();
        task->SetName(name);
        task->SetCategory(myTasks);
        task->SetIsDueDate(true);
        task->SetDueDate(due);
        tasks->NotifyTaskAdded(task);
        return task;
    }
    Category* AddCategory(const QString& name, Category* parent = nullptr)
    {
        Category* category = (parent ? parent : categories->GetRoot())->AddChild();
        category->SetName(name);
        categories->NotifyAdded(category);
        return category;
    }
    QString FocusedName() const
    {
        Task* task = view->FocusedTask();
        return task ? task->GetName() : QString();
    }
    void Focus(Task* task) { view->SetFocusedTask(task); }
    void Select(std::initializer_list<Task*> selected)
    {
        grid->ClearSelection();
        std::vector<int> records;
        for (Task* task : selected)
            records.push_back(tasks->IndexOf(task));
        grid->SelectRecords(records);
    }
    QStringList ShownNames() const
    {
        QStringList names;
        for (int record : grid->Model()->DisplayOrder())
            names << tasks->Items(record)->GetName();
        return names;
    }

    ScriptedPrompt prompt;
    MemoryClipboard clipboard;
    Kernel kernel{&prompt};
    TaskManager* tasks = nullptr;
    CategoryManager* categories = nullptr;
    Category* myTasks = nullptr;
    std::unique_ptr<TaskViewController> view;
    std::unique_ptr<TaskGrid> grid;
    std::unique_ptr<CategoryTreeController> treeCtrl;
    std::unique_ptr<CategoryTree> tree;
    std::unique_ptr<QAbstractItemModelTester> tester;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int saves = 0;
};

} // namespace quill
