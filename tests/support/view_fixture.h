/*
 * Builds a task view controller and a category tree controller on one in-memory kernel, wires them
 * to each other before each test and holds the clock at noon on 6 May 2024. Tests put tasks and
 * categories in through helpers that announce them to the managers, then read back what the two
 * models show. Tests speak in Task and Category pointers while the task model speaks in records,
 * indexes into the task manager's list, so the helpers translate between the two. Tear-down takes
 * the testers away before the controllers whose models they watch.
 */
#pragma once

#include "base/clock.h"
#include "kernel/clipboard.h"
#include "kernel/database_stream.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/category_tree_controller.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"
#include "presentation/task_view_controller.h"
#include "support/scripted_prompt.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <gtest/gtest.h>
#include <memory>

namespace quill {

// An open database in memory with the task view and the category tree
// (their rules, models and selections, no widgets) bound to each other as
// the program binds them; both models run under QAbstractItemModelTester.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::SetFixed(DateUtil::Make(2024, 5, 6, 12, 0));
        kernel.SetClipboard(&clipboard);
        // The stream comes before the managers are used: the lookup of Children(0) below needs the
        // first top-level category to be there.
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        tasks = kernel.Tasks();
        categories = kernel.Categories();
        myTasks = categories->GetRoot()->Children(0);
        view = std::make_unique<TaskViewController>(&kernel);
        treeCtrl = std::make_unique<CategoryTreeController>();
        treeCtrl->SetCategoryManager(categories, tasks);
        treeCtrl->SetKernel(&kernel);
        // The two controllers hold on to each other, so both must exist before either is told of
        // the other.
        treeCtrl->SetTaskView(view.get());
        view->SetCategoryTree(treeCtrl.get());
        // The view is also the context object, so the connection ends with it and cannot touch the
        // counter afterwards.
        QObject::connect(view.get(), &TaskViewController::saveRequested, view.get(),
                         [this] { ++saves; });
        // Fatal mode ends the whole test program at the first broken model rule, at the change
        // that broke it.
        tester = std::make_unique<QAbstractItemModelTester>(
            view->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        treeTester = std::make_unique<QAbstractItemModelTester>(
            treeCtrl->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        treeTester.reset();
        tester.reset();
        treeCtrl.reset();
        view.reset();
        // The clock is shared by the process; left fixed, it would reach the tests that run next.
        Clock::UseSystem();
    }

    Task* Add(const QString& name, Category* category = nullptr)
    {
        Task* task = tasks->CreateTask();
        task->SetName(name);
        task->SetCategory(category ? category : myTasks);
        // Announced last, so that listeners see the task with its name and category already set.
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
    // Empty when no task has the focus, which reads the same as a focused task without a name.
    QString FocusedName() const
    {
        Task* task = view->FocusedTask();
        return task ? task->GetName() : QString();
    }
    void Focus(Task* task) { view->SetFocusedTask(task); }
    void Select(std::initializer_list<Task*> selected)
    {
        view->ClearSelection();
        std::vector<int> records;
        for (Task* task : selected)
            records.push_back(tasks->IndexOf(task));
        view->SelectRecords(records);
    }
    QStringList ShownNames() const
    {
        // DisplayOrder gives records in the order shown; each is looked up in the task manager for
        // its name.
        QStringList names;
        for (int record : view->Model()->DisplayOrder())
            names << tasks->Items(record)->GetName();
        return names;
    }
    // The category tree's row of a category, in a column.
    QModelIndex TreeRow(const Category* category, int column = 0) const
    {
        return treeCtrl->Model()->IndexOf(category, column);
    }
    QString Cell(const Category* category, int column) const
    {
        return TreeRow(category, column).data().toString();
    }

    ScriptedPrompt prompt;
    MemoryClipboard clipboard;
    // Declared after the prompt and the clipboard it is given, so it is destroyed before them.
    Kernel kernel{&prompt};
    TaskManager* tasks = nullptr;
    CategoryManager* categories = nullptr;
    Category* myTasks = nullptr;
    std::unique_ptr<TaskViewController> view;
    std::unique_ptr<CategoryTreeController> treeCtrl;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<QAbstractItemModelTester> treeTester;
    int saves = 0;
};

} // namespace quill
