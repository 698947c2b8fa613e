#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/task_fields.h"
#include "presentation/command_registry.h"
#include "support/qt_print.h"
#include "support/view_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMimeData>
#include <array>

namespace quill {

namespace {

class CategoryTreeView : public ViewFixture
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
    QString Cell(Category* category, int column)
    {
        return treeCtrl->NodeOf(category->GetId())->text(column);
    }
    // The tree's commands as the main window has them, brought up to date.
    QAction* Bind(int command)
    {
        if (!commands) {
            commands = new CommandRegistry(tree.get()); // goes with the tree
            treeCtrl->AddCommands(*commands, tree.get(), false);
        }
        commands->Update(command);
        return commands->Action(command);
    }
    CommandRegistry* commands = nullptr;

    Category* home = nullptr;
    Category* garden = nullptr;
    Category* kitchen = nullptr;
    Category* work = nullptr;
};

} // namespace

TEST_F(CategoryTreeView, ShowsTheTreeWithCountsEmptyRatherThanZero)
{
    ASSERT_EQ(tree->topLevelItemCount(), 3); // My Tasks, Home, Work
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Home"));
    EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(0), QStringLiteral("Kitchen"));
    EXPECT_EQ(Cell(home, CategoryTreeController::CategoryTreeColumn_ItemCount), QString());
    EXPECT_TRUE(tree->isColumnHidden(CategoryTreeController::CategoryTreeColumn_Follow));
    EXPECT_EQ(tree->headerItem()->text(2), QStringLiteral("UnDone"));
    EXPECT_EQ(tree->headerItem()->text(3), QStringLiteral("Total"));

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

// However narrow the panel, a category's name gets its room before the
// counts; with room to spare the counts get theirs, and none is dropped.
TEST_F(CategoryTreeView, TheNameGetsItsRoomBeforeTheCounts)
{
    Category* long_ = categories->GetRoot()->AddChild();
    long_->SetName(QStringLiteral("Renovation of the summer house"));
    categories->NotifyAdded(long_);
    for (int i = 0; i < 120; ++i)
        Add(QStringLiteral("Task %1").arg(i), long_);
    tree->show();
    using C = CategoryTreeController;
    const auto widths = [&](int width) {
        tree->resize(width, 300);
        QApplication::processEvents();
        tree->FitColumns();
        return std::array<int, 3>{tree->columnWidth(C::CategoryTreeColumn_Name),
                                  tree->columnWidth(C::CategoryTreeColumn_UnDoneCount),
                                  tree->columnWidth(C::CategoryTreeColumn_ItemCount)};
    };
    // What the longest name needs at least: its text, its pictures, its indent.
    const int name = tree->fontMetrics().horizontalAdvance(long_->GetName()) +
                     tree->iconSize().width() + tree->indentation();
    const int count = tree->fontMetrics().horizontalAdvance(QStringLiteral("120"));
    for (const int width : {name / 2, name + 10, name + 4 * count, 3 * name}) {
        const auto [nameWidth, undone, total] = widths(width);
        const int room = tree->viewport()->width();
        EXPECT_EQ(nameWidth + undone + total, room) << width;
        EXPECT_GE(nameWidth, std::min(name, room)) << width << ": the name first";
        if (room >= name + 2 * (count + 12)) {
            EXPECT_GE(undone, count) << width;
            EXPECT_GE(total, count) << width;
        }
    }
    if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        tree->resize(name + 4 * count + 40, 200);
        tree->FitColumns();
        QApplication::processEvents();
        tree->grab().save(
            QString::fromLocal8Bit(shots) +
            QStringLiteral("/category-tree-%1.png").arg(int(tree->devicePixelRatioF() * 100)));
    }
}

TEST_F(CategoryTreeView, FilterByCategoryWithItsDescendantsAndBack)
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
    commands->Update(CategoryTreeController::cmdSetFilterByCategory);
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(action->text(), QStringLiteral("Clear Filter by 'Home'"));
    EXPECT_TRUE(treeCtrl->NodeOf(home->GetId())->font(0).bold());

    action->trigger();
    EXPECT_TRUE(Condition()->Members().isEmpty());
    EXPECT_EQ(ShownNames().size(), 3);

    // Ampersands show as themselves.
    treeCtrl->SelectCategory(work);
    commands->Update(CategoryTreeController::cmdSetFilterByCategory);
    EXPECT_EQ(action->text(), QStringLiteral("Set Filter by 'Work && Co'"));

    // Nothing selected: the command hides.
    tree->setCurrentItem(nullptr);
    commands->Update(CategoryTreeController::cmdSetFilterByCategory);
    EXPECT_FALSE(action->isVisible());
}

TEST_F(CategoryTreeView, CtrlAddsAndRemovesChoices)
{
    treeCtrl->FilterByCategory(work, true);
    EXPECT_EQ(Chosen(), QStringList{QStringLiteral("Work & Co")});
    treeCtrl->FilterByCategory(garden, true); // without Ctrl: replaces
    EXPECT_EQ(Chosen(), QStringList{QStringLiteral("Garden")});
    modifiers = Qt::ControlModifier;
    treeCtrl->FilterByCategory(home, true);
    EXPECT_EQ(Chosen(), (QStringList{QStringLiteral("Garden"), QStringLiteral("Home"),
                                     QStringLiteral("Kitchen")}));
    treeCtrl->FilterByCategory(work, true);
    EXPECT_EQ(Chosen().size(), 4);
    treeCtrl->FilterByCategory(home, true); // chosen: removes it and its descendants
    EXPECT_EQ(Chosen(), QStringList{QStringLiteral("Work & Co")});

    QAction* all = Bind(CategoryTreeController::cmdShowAllCategories);
    EXPECT_TRUE(all->isEnabled());
    all->trigger();
    EXPECT_TRUE(Condition()->Members().isEmpty());
    commands->Update(CategoryTreeController::cmdShowAllCategories);
    EXPECT_FALSE(all->isEnabled());
}

TEST_F(CategoryTreeView, ParentOnlyNeedsChildrenAndNoChoice)
{
    QAction* parentOnly = Bind(CategoryTreeController::cmdFilterByParentOnly);
    treeCtrl->SelectCategory(garden);
    commands->Update(CategoryTreeController::cmdFilterByParentOnly);
    EXPECT_FALSE(parentOnly->isEnabled()); // no children
    treeCtrl->SelectCategory(home);
    commands->Update(CategoryTreeController::cmdFilterByParentOnly);
    ASSERT_TRUE(parentOnly->isEnabled());
    parentOnly->trigger();
    EXPECT_EQ(Chosen(), QStringList{QStringLiteral("Home")});
    commands->Update(CategoryTreeController::cmdFilterByParentOnly);
    EXPECT_FALSE(parentOnly->isEnabled()); // already chosen
}

TEST_F(CategoryTreeView, CommandsFollowTheSelection)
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

    // Moving keeps the node selected and in the model's order.
    treeCtrl->SelectCategory(kitchen);
    treeCtrl->MoveSelected(true);
    EXPECT_EQ(treeCtrl->SelectedCategory(), kitchen);
    EXPECT_EQ(treeCtrl->NodeOf(home->GetId())->child(0)->text(0), QStringLiteral("Kitchen"));
    treeCtrl->SortSelected();
    EXPECT_EQ(treeCtrl->NodeOf(home->GetId())->child(0)->text(0), QStringLiteral("Garden"));
    treeCtrl->SelectCategory(kitchen);
    treeCtrl->IndentSelected();
    EXPECT_EQ(kitchen->GetParent(), garden);
    EXPECT_EQ(treeCtrl->NodeOf(kitchen->GetId())->parent(), treeCtrl->NodeOf(garden->GetId()));
    EXPECT_EQ(treeCtrl->SelectedCategory(), kitchen);
    treeCtrl->OutdentSelected();
    EXPECT_EQ(kitchen->GetParent(), home);
    EXPECT_EQ(treeCtrl->NodeOf(kitchen->GetId())->parent(), treeCtrl->NodeOf(home->GetId()));

    tree->setCurrentItem(nullptr);
    EXPECT_FALSE(treeCtrl->CanDelete());
    EXPECT_FALSE(treeCtrl->CanMoveDown());
}

TEST_F(CategoryTreeView, DeletingAParentAsksTwice)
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
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(treeCtrl->NodeOf(QStringLiteral("missing")), nullptr);
}

TEST_F(CategoryTreeView, DraggingTasksRefilesThemAndCategoriesMoveUnderTheTarget)
{
    Task* a = Add(QStringLiteral("A"));
    Task* b = Add(QStringLiteral("B"));
    Task* c = Add(QStringLiteral("C"));
    Add(QStringLiteral("D"));
    Focus(a);
    Select({a, b, c});
    QMimeData tasksMime;
    tasksMime.setData(QString::fromLatin1(TaskGridModel::kTaskMimeType), "ids");
    QTreeWidgetItem* target = treeCtrl->NodeOf(work->GetId());
    EXPECT_FALSE(treeCtrl->CanDrop(&tasksMime, nullptr, false)); // empty space
    ASSERT_TRUE(treeCtrl->CanDrop(&tasksMime, target, false));
    treeCtrl->Drop(&tasksMime, target, false);
    for (Task* task : {a, b, c})
        EXPECT_EQ(task->GetCategory(), work);
    EXPECT_EQ(tasks->Items(3)->GetCategory(), myTasks);
    EXPECT_EQ(Cell(work, 3), QStringLiteral("3"));

    treeCtrl->SelectCategory(garden);
    QMimeData nodes;
    treeCtrl->Drop(&nodes, target, true);
    EXPECT_EQ(garden->GetParent(), work);
    EXPECT_EQ(treeCtrl->NodeOf(garden->GetId())->parent(), target);
}

TEST_F(CategoryTreeView, ACategoryDroppedOnACollapsedOneStaysInSightAndChosen)
{
    Category* errands = AddCategory(QStringLiteral("Errands"));
    QTreeWidgetItem* target = treeCtrl->NodeOf(errands->GetId());
    target->setExpanded(false);
    treeCtrl->SelectCategory(garden);
    QMimeData nodes;
    ASSERT_TRUE(treeCtrl->CanDrop(&nodes, target, true));
    treeCtrl->Drop(&nodes, target, true);
    EXPECT_EQ(garden->GetParent(), errands);
    EXPECT_TRUE(target->isExpanded());
    EXPECT_EQ(treeCtrl->SelectedCategory(), garden);
    EXPECT_TRUE(treeCtrl->NodeOf(garden->GetId())->isSelected());
}

TEST_F(CategoryTreeView, ExpansionIsSavedWithTheDatabase)
{
    treeCtrl->NodeOf(home->GetId())->setExpanded(true);
    kernel.Save();
    EXPECT_EQ(home->GetExpanded(0), 1);
    treeCtrl->NodeOf(home->GetId())->setExpanded(false);
    kernel.Save();
    EXPECT_EQ(home->GetExpanded(0), 0);
    home->SetExpanded(0, 1);
    treeCtrl->Rebuild();
    EXPECT_TRUE(treeCtrl->NodeOf(home->GetId())->isExpanded());
}

TEST_F(CategoryTreeView, TopLevelOrderFollowsTheModelAfterAMoveUnderAnother)
{
    // My Tasks, Home, Work: Home goes under Work, then Work moves up.
    treeCtrl->SelectCategory(home);
    QMimeData nodes;
    treeCtrl->Drop(&nodes, treeCtrl->NodeOf(work->GetId()), true);
    treeCtrl->SelectCategory(work);
    treeCtrl->MoveSelected(true);
    ASSERT_EQ(tree->topLevelItemCount(), categories->GetRoot()->ChildCount());
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        EXPECT_EQ(tree->topLevelItem(i)->text(0), categories->GetRoot()->Children(i)->GetName())
            << i;
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Work & Co"));
}

} // namespace quill
