#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/task_fields.h"
#include "presentation/command_registry.h"
#include "support/qt_print.h"
#include "support/view_fixture.h"

#include <QAction>
#include <QMimeData>
#include <QObject>

namespace quill {

namespace {

class CategoryTreeTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        home = AddCategory(QStringLiteral("Home"));
        garden = AddCategory(QStringLiteral("Garden"), home);
        kitchen = AddCategory(QStringLiteral("Kitchen"), home);
        work = AddCategory(QStringLiteral("Work & Co"));
    }
    void TearDown() override
    {
        commands.reset();
        ViewFixture::TearDown();
    }
    FilterItemField_Array* Condition()
    {
        return dynamic_cast<FilterItemField_Array*>(
            kernel.Filters()->WorkItem()->FindField(QStringLiteral("FCategory")));
    }
    QStringList Chosen()
    {
        QStringList names;
        for (const QString& id : Condition()->Members().keys())
            names << categories->FindById(id)->GetName();
        names.sort();
        return names;
    }
    // The tree's commands as the main window has them, brought up to date.
    QAction* Bind(int command)
    {
        if (!commands) {
            commands = std::make_unique<QObject>();
            registry = new CommandRegistry(commands.get());
            treeCtrl->AddCommands(*registry, false);
        }
        registry->Update(command);
        return registry->Action(command);
    }
    // The name in a row of the model, and the rows below a parent.
    QString NameAt(int row, const QModelIndex& parent = {}) const
    {
        return treeCtrl->Model()->index(row, 0, parent).data().toString();
    }
    void ChooseNothing() { treeCtrl->Selection()->clearCurrentIndex(); }

    std::unique_ptr<QObject> commands;
    CommandRegistry* registry = nullptr;
    Category* home = nullptr;
    Category* garden = nullptr;
    Category* kitchen = nullptr;
    Category* work = nullptr;
};

} // namespace

TEST_F(CategoryTreeTest, ShowsTheTreeWithCountsEmptyRatherThanZero)
{
    const CategoryTreeModel* model = treeCtrl->Model();
    ASSERT_EQ(model->rowCount(), 3); // My Tasks, Home, Work
    EXPECT_EQ(NameAt(1), QStringLiteral("Home"));
    EXPECT_EQ(NameAt(1, TreeRow(home)), QStringLiteral("Kitchen"));
    EXPECT_EQ(Cell(home, CategoryTreeController::CategoryTreeColumn_ItemCount), QString());
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("UnDone"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Total"));

    Add(QStringLiteral("Weed"), garden);
    Task* done = Add(QStringLiteral("Dishes"), kitchen);
    done->SetDone(true);
    tasks->NotifyTaskChanged(done);
    EXPECT_EQ(Cell(home, 3), QStringLiteral("2"));
    EXPECT_EQ(Cell(home, 2), QStringLiteral("1"));
    EXPECT_EQ(Cell(kitchen, 2), QString()); // nothing open
    EXPECT_EQ(Cell(work, 3), QString());

    // A bulk update that changes nothing leaves the counts alone.
    {
        UpdateBatch batch(&kernel);
    }
    EXPECT_EQ(Cell(home, 3), QStringLiteral("2"));
}

TEST_F(CategoryTreeTest, FilterByCategoryWithItsDescendantsAndBack)
{
    Add(QStringLiteral("Weed"), garden);
    Add(QStringLiteral("Cook"), kitchen);
    Add(QStringLiteral("Report"), work);
    treeCtrl->SelectCategory(home);
    QAction* action = Bind(CategoryTreeController::cmdSetFilterByCategory);
    EXPECT_TRUE(action->isVisible());
    EXPECT_FALSE(action->isChecked());
    EXPECT_EQ(action->text(), QStringLiteral("Set Filter by 'Home'"));
    action->trigger();
    EXPECT_EQ(Chosen(), (QStringList{QStringLiteral("Garden"), QStringLiteral("Home"),
                                     QStringLiteral("Kitchen")}));
    EXPECT_EQ(ShownNames(), (QStringList{QStringLiteral("Weed"), QStringLiteral("Cook")}));
    registry->Update(CategoryTreeController::cmdSetFilterByCategory);
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(action->text(), QStringLiteral("Clear Filter by 'Home'"));
    EXPECT_TRUE(TreeRow(home).data(Qt::FontRole).value<QFont>().bold());

    action->trigger();
    EXPECT_TRUE(Condition()->Members().isEmpty());
    EXPECT_EQ(ShownNames().size(), 3);

    // Ampersands show as themselves.
    treeCtrl->SelectCategory(work);
    registry->Update(CategoryTreeController::cmdSetFilterByCategory);
    EXPECT_EQ(action->text(), QStringLiteral("Set Filter by 'Work && Co'"));

    // Nothing selected: the command hides.
    ChooseNothing();
    registry->Update(CategoryTreeController::cmdSetFilterByCategory);
    EXPECT_FALSE(action->isVisible());
}

TEST_F(CategoryTreeTest, CtrlAddsAndRemovesChoices)
{
    treeCtrl->FilterByCategory(work, true);
    EXPECT_EQ(Chosen(), QStringList{QStringLiteral("Work & Co")});
    treeCtrl->FilterByCategory(garden, true); // without Ctrl: replaces
    EXPECT_EQ(Chosen(), QStringList{QStringLiteral("Garden")});
    const bool ctrl = true;
    treeCtrl->FilterByCategory(home, true, ctrl);
    EXPECT_EQ(Chosen(), (QStringList{QStringLiteral("Garden"), QStringLiteral("Home"),
                                     QStringLiteral("Kitchen")}));
    treeCtrl->FilterByCategory(work, true, ctrl);
    EXPECT_EQ(Chosen().size(), 4);
    treeCtrl->FilterByCategory(home, true, ctrl); // chosen: removes it and its descendants
    EXPECT_EQ(Chosen(), QStringList{QStringLiteral("Work & Co")});

    // Enter with Ctrl on a chosen category: it leaves the choice.
    treeCtrl->SelectCategory(work);
    treeCtrl->ChooseSelected(Qt::ControlModifier);
    EXPECT_TRUE(Chosen().isEmpty());
    treeCtrl->ChooseSelected();
    EXPECT_EQ(Chosen(), QStringList{QStringLiteral("Work & Co")});

    QAction* all = Bind(CategoryTreeController::cmdShowAllCategories);
    EXPECT_TRUE(all->isEnabled());
    all->trigger();
    EXPECT_TRUE(Condition()->Members().isEmpty());
    registry->Update(CategoryTreeController::cmdShowAllCategories);
    EXPECT_FALSE(all->isEnabled());
}

TEST_F(CategoryTreeTest, ParentOnlyNeedsChildrenAndNoChoice)
{
    QAction* parentOnly = Bind(CategoryTreeController::cmdFilterByParentOnly);
    treeCtrl->SelectCategory(garden);
    registry->Update(CategoryTreeController::cmdFilterByParentOnly);
    EXPECT_FALSE(parentOnly->isEnabled()); // no children
    treeCtrl->SelectCategory(home);
    registry->Update(CategoryTreeController::cmdFilterByParentOnly);
    ASSERT_TRUE(parentOnly->isEnabled());
    parentOnly->trigger();
    EXPECT_EQ(Chosen(), QStringList{QStringLiteral("Home")});
    registry->Update(CategoryTreeController::cmdFilterByParentOnly);
    EXPECT_FALSE(parentOnly->isEnabled()); // already chosen
}

TEST_F(CategoryTreeTest, CommandsFollowTheSelection)
{
    treeCtrl->SelectCategory(garden);
    EXPECT_FALSE(treeCtrl->CanIndent()); // first child
    EXPECT_TRUE(treeCtrl->CanOutdent());
    EXPECT_FALSE(treeCtrl->CanMoveUp());
    EXPECT_TRUE(treeCtrl->CanMoveDown());
    EXPECT_TRUE(treeCtrl->CanSort());
    treeCtrl->SelectCategory(home);
    EXPECT_FALSE(treeCtrl->CanOutdent()); // top level
    EXPECT_TRUE(treeCtrl->CanIndent());

    // Moving keeps the row selected and in the model's order.
    treeCtrl->SelectCategory(kitchen);
    treeCtrl->MoveSelected(true);
    EXPECT_EQ(treeCtrl->SelectedCategory(), kitchen);
    EXPECT_EQ(NameAt(0, TreeRow(home)), QStringLiteral("Kitchen"));
    treeCtrl->SortSelected();
    EXPECT_EQ(NameAt(0, TreeRow(home)), QStringLiteral("Garden"));
    treeCtrl->SelectCategory(kitchen);
    treeCtrl->IndentSelected();
    EXPECT_EQ(kitchen->GetParent(), garden);
    EXPECT_EQ(TreeRow(kitchen).parent(), TreeRow(garden));
    EXPECT_EQ(treeCtrl->SelectedCategory(), kitchen);
    EXPECT_TRUE(treeCtrl->Model()->IsExpanded(TreeRow(garden))) << "the chosen one in sight";
    treeCtrl->OutdentSelected();
    EXPECT_EQ(kitchen->GetParent(), home);
    EXPECT_EQ(TreeRow(kitchen).parent(), TreeRow(home));

    ChooseNothing();
    EXPECT_FALSE(treeCtrl->CanDelete());
    EXPECT_FALSE(treeCtrl->CanMoveDown());
}

TEST_F(CategoryTreeTest, DeletingAParentAsksTwice)
{
    Add(QStringLiteral("Weed"), garden);
    treeCtrl->SelectCategory(home);
    prompt.answers = {true, false};
    treeCtrl->DeleteSelectedCategory();
    ASSERT_EQ(prompt.questions.size(), 2);
    EXPECT_TRUE(prompt.questions[0].startsWith(
        QStringLiteral("Are you sure you want to delete this category?\r'Home'\r")));
    EXPECT_TRUE(
        prompt.questions[1].startsWith(QStringLiteral("The Category has a sub categories.")));
    EXPECT_EQ(categories->FindById(garden->GetId()), garden);
    EXPECT_EQ(tasks->Count(), 1);

    treeCtrl->DeleteSelectedCategory(); // yes, yes
    EXPECT_EQ(tasks->Count(), 0);
    EXPECT_EQ(treeCtrl->Model()->rowCount(), 2);
    EXPECT_FALSE(treeCtrl->Model()->IndexOfId(QStringLiteral("missing")).isValid());
    // The choice moves on to the category that took its place.
    EXPECT_EQ(treeCtrl->SelectedCategory(), work);
}

TEST_F(CategoryTreeTest, DraggingTasksRefilesThemAndCategoriesMoveUnderTheTarget)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Task* c = Add(QStringLiteral("C"));
    Add(QStringLiteral("D"));
    Focus(a);
    Select({a, b, c});
    QMimeData tasksMime;
    tasksMime.setData(QString::fromLatin1(TaskGridModel::kTaskMimeType), "ids");
    const QModelIndex target = TreeRow(work);
    EXPECT_FALSE(treeCtrl->CanDrop(&tasksMime, QModelIndex(), false)); // empty space
    ASSERT_TRUE(treeCtrl->CanDrop(&tasksMime, target, false));
    treeCtrl->Drop(&tasksMime, target, false);
    for (Task* task : {a, b, c})
        EXPECT_EQ(task->GetCategory(), work);
    EXPECT_EQ(tasks->Items(3)->GetCategory(), myTasks);
    EXPECT_EQ(Cell(work, 3), QStringLiteral("3"));

    treeCtrl->SelectCategory(garden);
    QMimeData nodes;
    treeCtrl->Drop(&nodes, TreeRow(work), true);
    EXPECT_EQ(garden->GetParent(), work);
    EXPECT_EQ(TreeRow(garden).parent(), TreeRow(work));
}

TEST_F(CategoryTreeTest, ACategoryDroppedOnACollapsedOneStaysInSightAndChosen)
{
    Category* errands = AddCategory(QStringLiteral("Errands"));
    treeCtrl->Model()->SetExpanded(TreeRow(errands), false);
    treeCtrl->SelectCategory(garden);
    QMimeData nodes;
    ASSERT_TRUE(treeCtrl->CanDrop(&nodes, TreeRow(errands), true));
    treeCtrl->Drop(&nodes, TreeRow(errands), true);
    EXPECT_EQ(garden->GetParent(), errands);
    EXPECT_TRUE(treeCtrl->Model()->IsExpanded(TreeRow(errands)));
    EXPECT_EQ(treeCtrl->SelectedCategory(), garden);
    EXPECT_TRUE(treeCtrl->Selection()->isRowSelected(TreeRow(garden).row(), TreeRow(errands)));
}

TEST_F(CategoryTreeTest, ExpansionIsSavedWithTheDatabase)
{
    treeCtrl->Model()->SetExpanded(TreeRow(home), true);
    kernel.Save();
    EXPECT_EQ(home->GetExpanded(0), 1);
    treeCtrl->Model()->SetExpanded(TreeRow(home), false);
    kernel.Save();
    EXPECT_EQ(home->GetExpanded(0), 0);
    home->SetExpanded(0, 1);
    treeCtrl->Rebuild();
    EXPECT_TRUE(treeCtrl->Model()->IsExpanded(TreeRow(home)));
    // The picker keeps its own.
    EXPECT_EQ(home->GetExpanded(CategoryTreeController::kPickerExpansionKey), 0);
}

TEST_F(CategoryTreeTest, TopLevelOrderFollowsTheModelAfterAMoveUnderAnother)
{
    // My Tasks, Home, Work: Home goes under Work, then Work moves up.
    treeCtrl->SelectCategory(home);
    QMimeData nodes;
    treeCtrl->Drop(&nodes, TreeRow(work), true);
    treeCtrl->SelectCategory(work);
    treeCtrl->MoveSelected(true);
    const CategoryTreeModel* model = treeCtrl->Model();
    ASSERT_EQ(model->rowCount(), categories->GetRoot()->ChildCount());
    for (int i = 0; i < model->rowCount(); ++i)
        EXPECT_EQ(NameAt(i), categories->GetRoot()->Children(i)->GetName()) << i;
    EXPECT_EQ(NameAt(0), QStringLiteral("Work & Co"));
}

// A batch that adds, renames and deletes categories rebuilds the rows once,
// when it ends, and keeps the chosen category.
TEST_F(CategoryTreeTest, ABatchRebuildsTheRowsOnceAndKeepsTheChoice)
{
    treeCtrl->SelectCategory(kitchen);
    int resets = 0;
    QObject::connect(treeCtrl->Model(), &QAbstractItemModel::modelReset, treeCtrl.get(),
                     [&] { ++resets; });
    {
        const UndoStep step(&kernel, QStringLiteral("Tidy"));
        AddCategory(QStringLiteral("Errands"));
        AddCategory(QStringLiteral("Shed"), garden);
        work->SetName(QStringLiteral("Office"));
        categories->NotifyChanged(work);
        garden->GetParent()->DeleteChild(garden->GetIndex());
    }
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(treeCtrl->SelectedCategory(), kitchen);
    EXPECT_EQ(NameAt(0, TreeRow(home)), QStringLiteral("Kitchen"));
    EXPECT_EQ(Cell(work, 0), QStringLiteral("Office"));
    EXPECT_EQ(treeCtrl->Model()->rowCount(), 4);
}

} // namespace quill

namespace quill {

// A category deleted with its sub-categories outside any batch (the task
// dialog's picker has no kernel of its own) rebuilds the rows once, after
// the outermost one has gone.
TEST_F(CategoryTreeTest, ADeletedParentRebuildsThePickersRowsOnceAtTheEnd)
{
    int resets = 0;
    int rowsWhenReset = -1;
    CategoryTreeController picker;
    picker.SetPopupMode(true);
    picker.SetCategoryManager(categories, nullptr);
    QAbstractItemModelTester pickerTester(picker.Model(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    AddCategory(QStringLiteral("Seeds"), garden);
    QObject::connect(picker.Model(), &QAbstractItemModel::modelReset, &picker, [&] {
        ++resets;
        rowsWhenReset = picker.Model()->rowCount(picker.Model()->IndexOf(home));
    });
    home->DeleteChild(garden->GetIndex());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(rowsWhenReset, 1) << "Kitchen alone";
}

} // namespace quill
