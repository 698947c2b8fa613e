// The "Note" panel of the main window, offscreen.
#include "kernel/database_file.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "widgets/app_context.h"
#include "widgets/main_window.h"
#include "widgets/window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace quill {

namespace {

// Each test starts from a database of two tasks, "first" and "second", written before the window
// opens. The tests then move the focus, type into the note and read the result back from the task
// itself. Message boxes are answered by `boxes`, so a test says with Answer() what it wants before
// it takes the step that asks.
class NotePanelTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        WriteDatabase([](Kernel& k) {
            for (const char* name : {"first", "second"}) {
                Task* task = k.Tasks()->CreateTask();
                task->SetName(QString::fromLatin1(name));
                task->SetCategory(k.Categories()->GetRoot()->Children(0));
                task->SetNotePlainText({QStringLiteral("note of ") + QString::fromLatin1(name)});
            }
        });
        Start();
        // Looked up after Start(), since both are children of the window.
        editor = window->NoteBar()->findChild<QTextEdit*>(QStringLiteral("eNote"));
        apply = window->findChild<QAction*>(QStringLiteral("actionPostDataToTask"));
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests use both
        // pointers without checking them.
        ASSERT_TRUE(editor && apply);
    }
    // Looks the task up by position at every call, so the index means something else once a task
    // before it is deleted.
    Task* Item(int i) { return dm->GetKernel().Tasks()->Items(i); }
    // Leaving a changed note this way can open the question box, so Answer() has to come first.
    void Focus(int i) { dm->TaskView().SetFocusedTask(Item(i)); }
    // How the questions that come next are answered.
    void Answer(QMessageBox::StandardButton button) { boxes.Answer(button); }
    void Type(const QString& text)
    {
        // A closed question box may leave the window inactive offscreen.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A widget holds the keyboard focus only while its window is active, hence after the wait.
        editor->setFocus();
        // The keys go in at the caret, which callers place beforehand with moveCursor().
        QTest::keyClicks(editor, text);
    }

    QTextEdit* editor = nullptr;
    QAction* apply = nullptr;
    BoxAnswerer boxes{QMessageBox::No};
    // Refers into `boxes`, so it must stay declared after it. The texts pile up through a test.
    QStringList& questions = boxes.texts;
};

} // namespace

TEST_F(NotePanelTest, FollowsTheFocusedTaskAndAsksBeforeLeavingAChangedNote)
{
    Focus(0);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("note of first"));
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_FALSE(apply->isEnabled()) << "nothing typed yet";
    Focus(1);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("note of second"));
    EXPECT_TRUE(questions.isEmpty()) << "a note the program loaded is no change";

    editor->moveCursor(QTextCursor::End);
    Type(QStringLiteral(" typed"));
    EXPECT_TRUE(apply->isEnabled());
    Answer(QMessageBox::No);
    // With "No", the typed " typed" is dropped and the panel moves on to the other task.
    Focus(0);
    EXPECT_EQ(questions, QStringList{QStringLiteral(
                             "'Note' have been modified. Do you want to save changing?")});
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("note of first"));
    // Checked on the task, because the editor already shows the other note.
    EXPECT_EQ(Item(1)->NotePlainText(), QStringList{QStringLiteral("note of second")});

    editor->moveCursor(QTextCursor::End);
    Type(QStringLiteral(" kept"));
    Answer(QMessageBox::Yes);
    // With "Yes", the text is written to task 0 before the panel shows task 1.
    Focus(1);
    EXPECT_EQ(Item(0)->NotePlainText(), QStringList{QStringLiteral("note of first kept")});
    EXPECT_FALSE(Item(0)->NoteRTFText().isEmpty()) << "the rich note is written too";
}

// Leaving the database (closing, opening another) offers the typed note
// first, so that it reaches the file.
TEST_F(NotePanelTest, ATypedNoteIsOfferedBeforeTheDatabaseIsLeft)
{
    Focus(0);
    editor->moveCursor(QTextCursor::End);
    Type(QStringLiteral(" before closing"));
    Answer(QMessageBox::Yes);
    ASSERT_TRUE(dm->PrepareShutdown());
    EXPECT_EQ(questions.size(), 1);
    auto file = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(file->OpenForReading(path));
    // A second kernel reads the file from disk, so a note kept only in the window's memory would
    // fail here.
    Kernel saved;
    saved.SetStream(std::move(file));
    ASSERT_TRUE(saved.Load(false));
    EXPECT_EQ(saved.Tasks()->Items(0)->NotePlainText(),
              QStringList{QStringLiteral("note of first before closing")});
}

TEST_F(NotePanelTest, KeysInTheNoteEditTheNote)
{
    Focus(0);
    editor->moveCursor(QTextCursor::Start);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("ote of first"));
    EXPECT_EQ(dm->GetKernel().Tasks()->Count(), 2) << "Del in the note deletes no task";

    QTest::keyClick(editor, Qt::Key_F5);
    // The time can't be known beforehand, so the clipboard copy of the stamp serves as the
    // expected text.
    const QString stamp = QApplication::clipboard()->text();
    EXPECT_FALSE(stamp.isEmpty());
    EXPECT_TRUE(editor->toPlainText().startsWith(stamp)) << "date and time at the caret";

    // Applying stores the note without a change of focus: the stamp, then what Del left of "note
    // of first".
    apply->trigger();
    EXPECT_EQ(Item(0)->NotePlainText(), QStringList{stamp + QStringLiteral("ote of first")});
    EXPECT_FALSE(apply->isEnabled());
}

TEST_F(NotePanelTest, ATaskDeletedOrChangedElsewhereUpdatesThePanel)
{
    Focus(1);
    Item(1)->SetNotePlainText({QStringLiteral("changed in the dialog")});
    // The setter alone is not relied on to reach the panel; this call announces the change.
    dm->GetKernel().Tasks()->NotifyTaskChanged(Item(1));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("changed in the dialog"));
    EXPECT_TRUE(questions.isEmpty());

    TaskManager* tasks = dm->GetKernel().Tasks();
    // The shown task goes first, and from the end, so that "first" keeps index 0 for the second
    // deletion.
    tasks->Delete(1, false);
    Task* shown = dm->Notes().ShownTask();
    // Either outcome will do, an empty panel or the remaining task, but not the deleted one.
    EXPECT_TRUE(!shown || shown->GetName() == QStringLiteral("first"));
    tasks->Delete(0, false);
    // Lets queued updates run before the panel is checked for being empty and disabled.
    QApplication::processEvents();
    EXPECT_EQ(dm->Notes().ShownTask(), nullptr);
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    EXPECT_FALSE(editor->isEnabled());
}

} // namespace quill
