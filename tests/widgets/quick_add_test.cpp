// The quick add line above the task grid, typed into as a user would.
#include "base/clock.h"
#include "base/text_format.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/category_tree_controller.h"
#include "presentation/task_view_controller.h"
#include "support/qt_print.h"
#include "widgets/category_tree.h"
#include "widgets/task_grid.h"
#include "widgets/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace quill {

using DateUtil::Make;

namespace {

// Each test gets a fresh window over a database with one more category, "Work", and a clock
// standing still, so typed day words give the same date on every run.
class QuickAddTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The database is written before Start(), and the widgets and kernel objects can only be
        // looked up after it.
        WriteDatabase([](Kernel& k) {
            Category* work = k.Categories()->GetRoot()->AddChild();
            work->SetName(QStringLiteral("Work"));
        });
        Start();
        // Typed days count from this moment: "fri 9:00" becomes Friday the 15th at 09:00, two days
        // on.
        Clock::SetFixed(Make(2027, 1, 13, 10, 0)); // a Wednesday
        line = window->findChild<QLineEdit*>(QStringLiteral("quickAdd"));
        preview = window->findChild<QLabel*>(QStringLiteral("quickAddPreview"));
        tasks = dm->GetKernel().Tasks();
        home = dm->GetKernel().Categories()->GetRoot()->Children(0);
    }
    void TearDown() override
    {
        // The fixed time is shared by the whole process; left in place it would leak into later
        // tests.
        Clock::UseSystem();
        WindowFixture::TearDown();
    }
    void Type(const QString& text)
    {
        // Key clicks insert at the cursor, so text left by a refused line would otherwise end up
        // in front of the new one.
        line->clear();
        QTest::keyClicks(line, text);
    }

    QLineEdit* line = nullptr;
    QLabel* preview = nullptr;
    TaskManager* tasks = nullptr;
    Category* home = nullptr;
};

} // namespace

TEST_F(QuickAddTest, ATypedLineBecomesATaskWithItsDueDatePriorityAndCategory)
{
    ASSERT_NE(line, nullptr);
    ASSERT_NE(preview, nullptr);
    QAction* focus = window->findChild<QAction*>(QStringLiteral("actionQuickAdd"));
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    // The selection differs from the category typed below, so a task found in "Work" can only have
    // got there through "#work".
    dm->CategoryTree().SelectCategory(home);
    const int before = tasks->Count();

    // What the line will make shows before Enter.
    Type(QStringLiteral("Send the report fri 9:00 !high #work"));
    // The category is matched without regard to case: "#work" is typed, "Work" is shown. The date
    // goes through the same formatter the preview is expected to use.
    EXPECT_EQ(preview->text(),
              QStringLiteral("\u201cSend the report\u201d \u00b7 due %1 \u00b7 High \u00b7 in Work")
                  .arg(TextFormat::DueMoment(Make(2027, 1, 15, 9, 0))));
    QTest::keyClick(line, Qt::Key_Return);
    // Fatal on purpose: the next line takes the last task as the new one, which holds only if
    // exactly one was added.
    ASSERT_EQ(tasks->Count(), before + 1);
    const Task* task = tasks->Items(tasks->Count() - 1);
    EXPECT_EQ(task->GetName(), QStringLiteral("Send the report"));
    EXPECT_TRUE(task->GetIsDueDate());
    EXPECT_EQ(task->GetDueDate(), Make(2027, 1, 15, 9, 0));
    EXPECT_EQ(task->GetPriority(), prHigh);
    EXPECT_EQ(task->GetCategory()->GetName(), QStringLiteral("Work"));
    EXPECT_TRUE(line->text().isEmpty());

    // Without "#" the task goes into the selected category; "May" stays in the name.
    Type(QStringLiteral("Call May"));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_EQ(tasks->Count(), before + 2);
    task = tasks->Items(tasks->Count() - 1);
    EXPECT_EQ(task->GetName(), QStringLiteral("Call May"));
    EXPECT_FALSE(task->GetIsDueDate());
    EXPECT_EQ(task->GetCategory(), home);
    EXPECT_EQ(dm->TaskView().FocusedTask(), task) << "the new task is the focused one";

    // A category that does not exist adds nothing and keeps the text.
    Type(QStringLiteral("Plan #Nowhere"));
    EXPECT_TRUE(preview->text().endsWith(QStringLiteral("No category is named \"Nowhere\".")))
        << preview->text().toStdString();
    QTest::keyClick(line, Qt::Key_Return);
    // Enter on a refused line leaves both the count and the text alone, so the user can correct
    // the name instead of typing it all again.
    EXPECT_EQ(tasks->Count(), before + 2);
    EXPECT_EQ(line->text(), QStringLiteral("Plan #Nowhere"));
}

TEST_F(QuickAddTest, CtrlLReachesTheLineAndEscapeLeavesIt)
{
    // Qt reports a focus widget only for the active window, and window shortcuts need it too, so
    // nothing below holds before activation.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget* grid = window->Grid()->View();
    grid->setFocus();
    // The key goes to the grid, not to the line: the shortcut has to catch it and move the focus.
    QTest::keyClick(grid, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), line);
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), grid);
}

TEST_F(QuickAddTest, F2RenamesTheFocusedTaskWhereItStands)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    dm->CategoryTree().SelectCategory(home);
    Type(QStringLiteral("Old name"));
    QTest::keyClick(line, Qt::Key_Return);
    Task* task = tasks->Items(tasks->Count() - 1);
    ASSERT_EQ(task->GetName(), QStringLiteral("Old name"));
    QWidget* grid = window->Grid()->View();
    dm->TaskView().SetFocusedTask(task);
    grid->setFocus();
    // Looked up anew on each call, because every rename makes its own editor and a kept pointer
    // would dangle once that editor is deleted.
    const auto editor = [&] { return grid->findChild<QLineEdit*>(QStringLiteral("renameEditor")); };

    // Enter applies.
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), QStringLiteral("Old name"));
    // Nothing is cleared first. The result "New name" rather than "Old nameNew name" shows that
    // the old text is selected when the editor opens.
    QTest::keyClicks(editor(), QStringLiteral("New name"));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(task->GetName(), QStringLiteral("New name"));
    QApplication::processEvents();
    // processEvents() does not carry out deferred deletes outside a running event loop, so they
    // are sent explicitly; without this the finished editor would still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), grid);

    // Escape cancels, and an empty name is not taken.
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), QStringLiteral("Other"));
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(task->GetName(), QStringLiteral("New name"));
    // The cancelled editor has to be gone before F2 is pressed again, or editor() could return the
    // old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    // Delete removes the selected old name, so Enter meets an empty text: the name stays and the
    // editor remains open.
    QTest::keyClick(editor(), Qt::Key_Delete);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(task->GetName(), QStringLiteral("New name"));
    EXPECT_NE(editor(), nullptr) << "still editing";
}

} // namespace quill
