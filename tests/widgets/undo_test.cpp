// Undo and redo in the window: the Edit menu, its keys and the file on disk.
#include "model/category.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "model/undo_journal.h"
#include "presentation/category_tree_controller.h"
#include "presentation/database_commands.h"
#include "presentation/task_view_controller.h"
#include "support/qt_print.h"
#include "widgets/category_tree.h"
#include "widgets/task_grid.h"
#include "widgets/window_fixture.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>

namespace quill {

namespace {

// Runs its tests on a real window over a file of five tasks, indexed in creation order: 0 Alpha, 1
// Beta, 2 Gamma, 3 Delta, 4 Epsilon. A test changes data through keys, actions or the managers,
// lets Settle bring the actions up to date, then checks the captions, the kernel's journal and the
// bytes that Saved reads back.
class UndoTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // A separate kernel writes the data and Start loads it, so the window's own history begins
        // empty; the first test expects a disabled Undo.
        WriteDatabase([](Kernel& k) {
            Category* root = k.Categories()->GetRoot();
            Category* work = root->AddChild();
            work->SetName(QStringLiteral("Work"));
            Category* reports = work->AddChild();
            reports->SetName(QStringLiteral("Reports"));
            Category* home = root->AddChild();
            home->SetName(QStringLiteral("Home"));
            for (const auto& [name, category] :
                 {std::pair{"Alpha", work}, std::pair{"Beta", work}, std::pair{"Gamma", home},
                  std::pair{"Delta", reports}, std::pair{"Epsilon", home}}) {
                Task* task = k.Tasks()->CreateTask();
                task->SetName(QString::fromUtf8(name));
                task->SetCategory(category);
                task->SetNotePlainText({QStringLiteral("About %1").arg(QString::fromUtf8(name))});
            }
        });
        Start();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Borrowed pointers into the kernel that `dm` owns. Start builds a new AppContext, so they
        // are fetched after it and would have to be fetched again after another Start.
        tasks = dm->GetKernel().Tasks();
        categories = dm->GetKernel().Categories();
        grid = window->Grid()->View();
        undo = window->findChild<QAction*>(QStringLiteral("actionUndo"));
        redo = window->findChild<QAction*>(QStringLiteral("actionRedo"));
        dm->CategoryTree().SelectCategory(nullptr);
    }

    // Lists the task manager's order, not the grid's, so a comparison also shows whether undo put
    // tasks back at their old positions.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < tasks->Count(); ++i)
            names << tasks->Items(i)->GetName();
        return names;
    }
    // Menus say what is next once the window has caught up.
    void Settle()
    {
        // Pending events go first; the commands are then judged on the state those events leave
        // behind.
        QApplication::processEvents();
        window->UpdateCommands();
    }
    void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(target, key, modifiers);
        Settle();
    }
    QByteArray Saved()
    {
        // Waits for the save to finish before reading, so the bytes are those of the completed
        // file.
        dm->Commands().SaveDatabase();
        dm->Commands().WaitForSaves();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TaskManager* tasks = nullptr;
    CategoryManager* categories = nullptr;
    QWidget* grid = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
};

} // namespace

// Takes three steps, then undoes and redoes them all. The task count goes 5, 5, 3, 1: the rename
// keeps it, Beta and Gamma go, then Work takes the renamed Alpha and, through Reports, Delta.
// Epsilon in Home is left.
TEST_F(UndoTest, TheEditMenuNamesEachStepAndItsKeysTakeItBackAndForth)
{
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    QMenu* edit = nullptr;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->text() == QStringLiteral("&Edit"))
            edit = menu->menu();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->actions().contains(undo));
    EXPECT_TRUE(edit->actions().contains(redo));
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    Settle();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    // Saved once by the window itself, so later comparisons set the program's own output against
    // its own output.
    const QByteArray start = Saved();
    const QStringList names = Names();

    // F2 renames in place; the rename is one step.
    dm->TaskView().SetFocusedTask(tasks->Items(0));
    grid->setFocus();
    Key(grid, Qt::Key_F2, Qt::NoModifier);
    auto* editor = grid->findChild<QLineEdit*>(QStringLiteral("renameEditor"));
    ASSERT_NE(editor, nullptr);
    // Nothing is cleared first: if the editor kept the old name, the result would be "AlphaAlpha
    // renamed".
    QTest::keyClicks(editor, QStringLiteral("Alpha renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Objects released with deleteLater wait for a running event loop, and processEvents called
    // from a test does not deliver those events, so they are flushed by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
    ASSERT_EQ(tasks->Items(0)->GetName(), QStringLiteral("Alpha renamed"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Rename Task"));
    EXPECT_EQ(dm->GetKernel().Journal()->StepCount(), 1);

    // Two tasks deleted with the Delete key, after the question.
    grid->setFocus();
    dm->TaskView().SelectTasks({tasks->Items(1), tasks->Items(2)}, false);
    {
        // Must exist before the key is sent, because the key press blocks inside the question. The
        // block ends its timer, so later boxes are not answered by it.
        BoxAnswerer yes(QMessageBox::Yes);
        Key(grid, Qt::Key_Delete, Qt::NoModifier);
    }
    ASSERT_EQ(tasks->Count(), 3);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Delete 2 Tasks"));

    // A category with a sub-category and their tasks.
    dm->CategoryTree().SelectCategory(categories->FindByName(QStringLiteral("Work")));
    Settle();
    {
        BoxAnswerer yes(QMessageBox::Yes);
        window->findChild<QAction*>(QStringLiteral("actionDeleteCategory"))->trigger();
        Settle();
    }
    ASSERT_EQ(categories->FindByName(QStringLiteral("Reports")), nullptr);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Epsilon")}));
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Delete Category"));
    const QByteArray afterAll = Saved();

    // Ctrl+Z walks back through all three; the tree shows the categories again.
    window->activateWindow(); // back from the question
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid->setFocus();
    Key(grid, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(categories->FindByName(QStringLiteral("Reports")), nullptr);
    auto* tree = window->findChild<CategoryTree*>();
    ASSERT_NE(tree, nullptr);
    // Reads the model afresh at each call, two levels deep, which is enough for Reports under
    // Work.
    const auto treeNames = [rows = tree->model()] {
        QStringList shown;
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QModelIndex top = rows->index(i, 0);
            shown << top.data().toString();
            for (int j = 0; j < rows->rowCount(top); ++j)
                shown << rows->index(j, 0, top).data().toString();
        }
        return shown;
    };
    EXPECT_TRUE(treeNames().contains(QStringLiteral("Reports")));
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Delete 2 Tasks"));
    EXPECT_EQ(redo->text(), QStringLiteral("Redo Delete Category"));
    Key(grid, Qt::Key_Z, Qt::ControlModifier);
    Key(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Names(), names);
    EXPECT_FALSE(undo->isEnabled());
    // Byte equality asks for more than equal names: notes, categories and order have to come back
    // too.
    EXPECT_EQ(Saved(), start) << "the file is written as it was before the three steps";

    // Ctrl+Shift+Z brings them back, to the same file.
    for (int i = 0; i < 3; ++i)
        Key(grid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Epsilon")}));
    EXPECT_EQ(Saved(), afterAll);
    EXPECT_FALSE(treeNames().contains(QStringLiteral("Reports")));
}

TEST_F(UndoTest, CtrlZInATextLineUndoesTheTypingNotTheDatabase)
{
    tasks->ToggleDone(0);
    Settle();
    ASSERT_EQ(undo->text(), QStringLiteral("Undo Mark Done"));
    auto* line = window->findChild<QLineEdit*>(QStringLiteral("quickAdd"));
    ASSERT_NE(line, nullptr);
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("Buy milk"));
    Key(line, Qt::Key_Z, Qt::ControlModifier);
    // Compares for "changed" and not for "empty", since QLineEdit decides how much typing one undo
    // takes back.
    EXPECT_NE(line->text(), QStringLiteral("Buy milk"));
    EXPECT_TRUE(tasks->Items(0)->GetDone());
    EXPECT_EQ(dm->GetKernel().Journal()->StepCount(), 1);
}

TEST_F(UndoTest, OpeningADatabaseStartsAFreshHistory)
{
    tasks->ToggleDone(0);
    Settle();
    ASSERT_TRUE(undo->isEnabled());
    // Opens the same path again, so the tasks stay the same and the history is what has to differ.
    dm->Commands().OpenDatabase(path);
    Settle();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(dm->GetKernel().Journal()->CanUndo());
}

} // namespace quill
