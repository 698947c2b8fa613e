// Leaving the window and coming back: the notification area, the task bar,
// the balloon, Esc, and the session's autostart entry.
#include "base/settings.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "platform/autostart.h"
#include "presentation/application_prop_manager.h"
#include "presentation/task_view_controller.h"
#include "widgets/task_grid.h"
#include "widgets/tray_controller.h"
#include "widgets/window_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace quill {

namespace {

// Gives each test a running window over a database with one task, "First", and short ways to the
// tray controller and its stored hint count.
class TrayTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The database is written before Start, so the window finds the task when it loads. The
        // task goes into the first category below the root.
        WriteDatabase([](Kernel& k) {
            Task* task = k.Tasks()->CreateTask();
            task->SetName(QStringLiteral("First"));
            task->SetCategory(k.Categories()->GetRoot()->Children(0));
        });
        Start();
    }
    TrayController& Tray() { return window->Tray(); }
    // Reads the window's own settings file, so it sees what was really stored. The fallback of -1
    // keeps a missing entry apart from a count of 0.
    int HintCount()
    {
        return Settings(window->PlacementFile())
            .Read(QStringLiteral("Tray"), QStringLiteral("HintCount"), -1);
    }
};

} // namespace

TEST_F(TrayTest, WithoutATrayTheWindowOnlyEverMinimisesToTheTaskBar)
{
    Tray().SetTrayAvailable(false);
    // The wish for the tray is switched on while no tray exists. The missing tray must win, and
    // the window goes to the task bar.
    dm->Props().SetMinimizeToTray(true);
    EXPECT_FALSE(Tray().IsMinimized());
    Tray().Minimize();
    EXPECT_TRUE(window->isMinimized());
    EXPECT_TRUE(window->isVisible()) << "never hidden where nothing can bring it back";
    EXPECT_TRUE(Tray().IsMinimized());
    Tray().Restore();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FALSE(Tray().IsMinimized());
}

TEST_F(TrayTest, ToTheTrayWithABalloonShownFourTimes)
{
    Tray().SetTrayAvailable(true);
    dm->Props().SetMinimizeToTray(true);
    // Six rounds go past the limit of four balloons, so the last two must hide the window without
    // one.
    for (int i = 0; i < 6; ++i) {
        Tray().Minimize();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(Tray().IsMinimized());
        // The menu never offers both.
        Q_EMIT Tray().Menu()->aboutToShow();
        QAction* minimize = window->findChild<QAction*>(QStringLiteral("actionMinimize"));
        QAction* restore = window->findChild<QAction*>(QStringLiteral("actionRestore"));
        EXPECT_FALSE(minimize->isEnabled());
        EXPECT_TRUE(restore->isEnabled());
        Tray().DoubleClicked();
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(Tray().BalloonsShown(), 4);
    // A stored 0, not -1, shows that the count was written and has run out.
    EXPECT_EQ(HintCount(), 0);
    QStringList entries;
    for (QAction* entry : Tray().Menu()->actions())
        if (!entry->isSeparator())
            entries << entry->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("About"), QStringLiteral("Help"),
                                    QStringLiteral("New Task"), QStringLiteral("Minimize"),
                                    QStringLiteral("Restore"), QStringLiteral("Exit")}));

    // A click waits for a possible second one, then hides or brings back.
    Tray().Clicked();
    EXPECT_TRUE(window->isVisible());
    // The single click acts only after the double-click interval has passed; 100 ms more leave the
    // timer room to fire.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_FALSE(window->isVisible());
    Tray().Clicked();
    // The window is hidden here, so the double click brings it back. A first click left pending
    // would hide it again during the wait below.
    Tray().DoubleClicked();
    EXPECT_TRUE(window->isVisible());
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(window->isVisible()) << "the double click cancels the click";

    // Minimised by the desktop (its button): into the tray.
    window->showMinimized();
    // The change of window state is handled through events, so the loop has to turn before the
    // window can be hidden.
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TrayTest, EscHidesOnlyWhenTheUserWantsIt)
{
    QAction* toTray = window->findChild<QAction*>(QStringLiteral("actionMinimizeToTray"));
    ASSERT_NE(toTray, nullptr);
    EXPECT_EQ(toTray->shortcut(), QKeySequence(Qt::Key_Escape));
    // The action's state is refreshed by UpdateCommands, so it is called after the setting changes
    // and before the action is looked at.
    window->UpdateCommands();
    EXPECT_FALSE(toTray->isVisible());
    EXPECT_FALSE(toTray->isEnabled());
    dm->Props().SetMinimizeByEsc(true);
    window->UpdateCommands();
    EXPECT_TRUE(toTray->isVisible());
    ASSERT_TRUE(toTray->isEnabled());
    // Without a tray the command ends in the task bar, where its effect can be read from
    // isMinimized.
    Tray().SetTrayAvailable(false);
    toTray->trigger();
    EXPECT_TRUE(window->isMinimized());
}

// Esc that ends something smaller first (a rename in place, a drop-down)
// does only that; the next Esc hides the window.
TEST_F(TrayTest, EscEndsARenameOrADropDownBeforeItHidesTheWindow)
{
    dm->Props().SetMinimizeByEsc(true);
    Tray().SetTrayAvailable(false);
    window->activateWindow();
    // Focus and shortcuts work only in an active window, so the test stops here if the window does
    // not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->UpdateCommands();
    QWidget* grid = window->Grid()->View();
    dm->TaskView().SetFocusedTask(dm->GetKernel().Tasks()->Items(0));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = grid->findChild<QLineEdit*>(QStringLiteral("renameEditor"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("half typed"));
    QTest::keyClick(editor, Qt::Key_Escape);
    // No event loop runs between the key presses, so pending deferred deletions are carried out
    // here, before the test goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->isMinimized()) << "Esc ended the rename and hid the window too";
    EXPECT_EQ(dm->GetKernel().Tasks()->Items(0)->GetName(), QStringLiteral("First"));
    // Brings the window back whatever happened above, so the drop-down check starts from a window
    // that is not minimised.
    Tray().Restore();

    auto* styles = window->findChild<QComboBox*>();
    ASSERT_NE(styles, nullptr);
    styles->showPopup();
    // The key goes to the open popup, which is where Qt sends keyboard input while a popup is
    // showing.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window->isMinimized()) << "Esc closed a drop-down and hid the window too";

    window->UpdateCommands();
    // Nothing smaller is open any more, so the same key now reaches the command and minimises the
    // window.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_TRUE(window->isMinimized());
}

TEST(AutostartTest, TheEntryFollowsTheSwitchAndTheProgramsPath)
{
    const QString entry = Autostart::EntryPath();
    EXPECT_TRUE(entry.endsWith(QStringLiteral("/autostart/quillmate.desktop")));
    // The path has a space in it on purpose: unquoted, the Exec line of a desktop entry would be
    // split there into a program and an argument.
    Autostart::Apply(true, QStringLiteral("/opt/my tools/quillmate"));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/my tools/quillmate\"\n")))
        << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    Autostart::Apply(false, QStringLiteral("/opt/my tools/quillmate"));
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(TrayTest, TheAutorunSwitchWritesAndRemovesTheEntry)
{
    // Setting the property is enough to write or remove the entry; the test makes no separate call
    // to Autostart::Apply.
    dm->Props().SetAutoRun(true);
    EXPECT_TRUE(QFile::exists(Autostart::EntryPath()));
    dm->Props().SetAutoRun(false);
    EXPECT_FALSE(QFile::exists(Autostart::EntryPath()));
}

} // namespace quill
