// The window as a keyboard and a screen reader meet it: Tab reaches every
// control, and every control it reaches says what it is.
#include "model/category.h"
#include "model/category_manager.h"
#include "model/recurrence_rule_list.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/category_tree_controller.h"
#include "presentation/database_commands.h"
#include "presentation/task_view_controller.h"
#include "support/qt_print.h"
#include "support/scripted_prompt.h"
#include "widgets/category_tree.h"
#include "widgets/dialogs.h"
#include "widgets/recurrence_wizard.h"
#include "widgets/task_grid.h"
#include "widgets/window_fixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace quill {

namespace {

// Asks Qt's accessibility layer rather than the widget's own properties, so the text is what a
// screen reader would be given. A widget with no interface yields an empty string, which
// ExpectNamed then reports as a missing name or description.
QString AccessibleText(QWidget* widget, QAccessible::Text kind)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(kind) : QString();
}

// Identifies a widget in failure messages by class and object name, for example QLineEdit "title".
// A widget without an object name shows empty quotes.
QString Describe(QWidget* widget)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
}

// The widgets Tab visits from `start` until it comes round again.
QList<QWidget*> FocusChain(QWidget* start)
{
    QList<QWidget*> chain;
    // Focus is read back through QApplication::focusWidget(), which needs the window to be active.
    // Callers therefore activate the window first; otherwise the walk may find no focus and return
    // an empty list.
    start->setFocus(Qt::TabFocusReason);
    QWidget* current = QApplication::focusWidget();
    // The bound ends a walk that never meets a listed widget again, for instance when focus
    // circles among widgets that don't take Tab and so are never added to the chain.
    for (int step = 0; current && step < 300; ++step) {
        // The walk ends at the first widget already listed, which need not be `start`: a start
        // that doesn't accept Tab is left out of the chain.
        if (chain.contains(current))
            break;
        // Where the walk starts may be a page that only holds the focus.
        if (current->focusPolicy() & Qt::TabFocus)
            chain << current;
        // A date field takes Tab from section to section before it lets go.
        QWidget* left = current;
        // Tab is pressed until the focus moves, at most four times. A field with three sections
        // uses two presses inside itself and leaves on the third. A control that holds on through
        // all four is still `current` at the next step, is found in the chain and ends the walk.
        for (int section = 0; section < 4 && current == left; ++section) {
            QTest::keyClick(current, Qt::Key_Tab);
            current = QApplication::focusWidget();
        }
    }
    return chain;
}

// Every control of a window a user can reach, enabled or not: Qt's own
// parts of a control (a spin box's line, a combo box's list, a tab bar's
// arrows) speak through the control itself.
QList<QWidget*> Controls(QWidget* window)
{
    QList<QWidget*> controls;
    // The search is recursive and takes in hidden and disabled widgets, so controls on pages not
    // in front are included, though a Tab walk would pass them by. The window itself is not in the
    // list.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        QWidget* parent = widget->parentWidget();
        // The window() comparison drops controls of other windows parented to this one: a child
        // dialog's widgets are descendants too, but they belong to the dialog.
        const bool part =
            widget->objectName().startsWith(QStringLiteral("qt_")) || widget->window() != window ||
            (parent && (parent->inherits("QComboBox") || parent->inherits("QAbstractSpinBox") ||
                        parent->inherits("QTabBar")));
        if ((widget->focusPolicy() & Qt::TabFocus) && !part)
            controls << widget;
    }
    return controls;
}

// Brings a window to the front and waits until it is the active one.
bool Activate(QWidget* window)
{
    // Activation is a request the window system answers later, so the result is polled while
    // qWait() runs the event loop: 100 waits of 10 ms, about one second, before giving up.
    window->activateWindow();
    for (int wait = 0; wait < 100 && QApplication::activeWindow() != window; ++wait)
        QTest::qWait(10);
    return QApplication::activeWindow() == window;
}

// The Tab stops of every page of a window whose pages `show` brings up.
QList<QWidget*> ChainOfPages(QWidget* window, int pages, const std::function<void(int)>& show)
{
    QList<QWidget*> chain;
    for (int page = 0; page < pages; ++page) {
        // The page has to be in front before its focus is read, because Tab skips widgets that are
        // not visible.
        show(page);
        // A window that has given no child the focus yet returns null here, so the walk starts
        // from the next widget in the focus chain. Controls shared by several pages, such as a row
        // of buttons, are visited on each page but listed once.
        QWidget* first = window->focusWidget() ? window->focusWidget() : window->nextInFocusChain();
        for (QWidget* widget : FocusChain(first))
            if (!chain.contains(widget))
                chain << widget;
    }
    return chain;
}

// Gives every test an active main window over a database with one task in the root's first
// category. The tests rely on that when they take Items(0) and Children(0) without checking.
class AccessibilityTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        WriteDatabase([](Kernel& k) {
            Task* task = k.Tasks()->CreateTask();
            task->SetName(QStringLiteral("Water the plants"));
            task->SetCategory(k.Categories()->GetRoot()->Children(0));
        });
        Start();
        window->activateWindow();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test walks the
        // focus of an inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Every control has a name and a description.
    static void ExpectNamed(const QList<QWidget*>& controls, const char* where)
    {
        // EXPECT rather than ASSERT, so one run lists every control lacking a text. Trimming makes
        // a text of spaces count as missing.
        for (QWidget* widget : controls) {
            EXPECT_FALSE(AccessibleText(widget, QAccessible::Name).trimmed().isEmpty())
                << where << ": " << Describe(widget).toStdString();
            EXPECT_FALSE(AccessibleText(widget, QAccessible::Description).trimmed().isEmpty())
                << where << ": " << Describe(widget).toStdString() << " has no description";
        }
    }
};

} // namespace

TEST_F(AccessibilityTest, TabGoesRoundTheMainWindowAndEveryStopHasAName)
{
    QWidget* grid = window->Grid()->View();
    const QList<QWidget*> chain = FocusChain(grid);
    QStringList names;
    for (QWidget* widget : chain)
        names << Describe(widget);
    EXPECT_GE(chain.size(), 1) << names.join(u'\n').toStdString();
    EXPECT_TRUE(chain.contains(window->CategoryTreeWidget())) << names.join(u'\n').toStdString();
    // The texts are checked on Controls() and not on the chain, because Tab passes over disabled
    // controls and they need a name as well.
    ExpectNamed(Controls(window.get()), "main window");
}

// Each dialog the main window opens: Tab goes round its controls, and each
// says what it is.
TEST_F(AccessibilityTest, TabGoesRoundEveryDialogAndEveryStopHasAName)
{
    // The category and the task are chosen before UpdateCommands() so that the editing commands
    // have something to act on. The isEnabled() check below matters because trigger() does nothing
    // on a disabled action.
    dm->CategoryTree().SelectCategory(dm->GetKernel().Categories()->GetRoot()->Children(0));
    dm->TaskView().SetFocusedTask(dm->GetKernel().Tasks()->Items(0));
    window->UpdateCommands();
    for (const char* action :
         {"actionEditTask", "actionNewTask", "actionAddCategory", "actionEditCategory",
          "actionOptions", "actionFindTasks", "actionNewDatabase", "actionAbout",
          "actionRestoreBackup", "actionSaveColumnLayout"}) {
        QAction* command = window->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(command, nullptr) << action;
        ASSERT_TRUE(command->isEnabled()) << action;
        bool seen = false;
        // The timer is set before the trigger because a modal dialog runs its own event loop
        // inside trigger(), which returns only once the dialog closes. The check runs in that
        // inner loop. For a window that isn't modal, trigger() returns at once and processEvents()
        // below gives the timer its turn.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                dialog = QApplication::activeWindow();
            // With no new window in front, `seen` stays false and the failure is reported after
            // the trigger.
            if (!dialog || dialog == window.get())
                return;
            seen = true;
            if (!Activate(dialog)) {
                ADD_FAILURE() << action << ": the window never became active";
                dialog->close();
                return;
            }
            // Every page of a dialog with pages.
            auto* pages = dialog->findChild<QTabWidget*>();
            // A dialog without tabs counts as one page, and showing that page does nothing.
            const QList<QWidget*> chain =
                ChainOfPages(dialog, pages ? pages->count() : 1, [pages](int page) {
                    if (pages)
                        pages->setCurrentIndex(page);
                });
            QStringList names;
            for (QWidget* widget : chain)
                names << Describe(widget);
            EXPECT_GE(chain.size(), 1) << action << ": " << names.join(u'\n').toStdString();
            for (QWidget* widget : chain)
                EXPECT_TRUE(widget == dialog || dialog->isAncestorOf(widget))
                    << action << ": Tab left " << Describe(dialog).toStdString() << " at "
                    << Describe(widget).toStdString();
            ExpectNamed(Controls(dialog), action);
            dialog->close();
            if (auto* modal = qobject_cast<QDialog*>(dialog))
                modal->reject();
        });
        command->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(seen) << action << " opened no window";
        // A window still modal at this point would get in the way of the next action in the loop.
        if (QWidget* left = QApplication::activeModalWidget())
            left->close();
    }
}

// The list of kept files, as the real dialog shows it.
TEST_F(AccessibilityTest, TheBackupListShowsEachKeptFileAndSaysWhatItIs)
{
    QDir().mkpath(home.filePath(QStringLiteral("Backup")));
    // QFile::copy() doesn't create directories, hence the mkpath() before it.
    ASSERT_TRUE(QFile::copy(path, home.filePath(QStringLiteral("Backup/list.2026-12-15.qmdb"))));
    QStringList rows;
    // Fills `rows` while trigger() below is held up by the dialog, then rejects the dialog so that
    // trigger() can return. An ASSERT in here leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("restoreBackupDialog"));
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("backups"));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(1) + QLatin1Char(' ') +
                        list->topLevelItem(i)->text(2);
        EXPECT_EQ(AccessibleText(list, QAccessible::Name), QStringLiteral("Backups"));
        // The picture is written only when the variable names a directory; an ordinary run saves
        // nothing.
        if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty())
            dialog->grab().save(QString::fromLocal8Bit(shots) +
                                QStringLiteral("/restore-backup.png"));
        static_cast<QDialog*>(dialog)->reject();
    });
    window->findChild<QAction*>(QStringLiteral("actionRestoreBackup"))->trigger();
    // Each row is the text of columns 1 and 2 joined by a space, so the one copied file must
    // appear as "list.qmdb" with "1", its date no longer part of the name.
    EXPECT_EQ(rows, QStringList{QStringLiteral("list.qmdb 1")});
    EXPECT_EQ(dm->Commands().CurrentPath(), path) << "cancelled: the database stays";
}

// The recurrence wizard, every page of it.
TEST_F(AccessibilityTest, EveryPageOfTheRecurrenceWizardNamesItsControls)
{
    RecurrenceRuleList rules;
    // A fixed start keeps the default rules the same whatever day the test runs.
    rules.CreateDefaults(DateUtil::Make(2027, 1, 13, 9, 0));
    RecurrenceWizard wizard(window.get());
    wizard.SetRules(rules, rkWeekly);
    wizard.show();
    ASSERT_TRUE(Activate(&wizard));
    auto* pages = wizard.findChild<QStackedWidget*>(QStringLiteral("eMaster"));
    ASSERT_NE(pages, nullptr);
    // The pages are switched directly on the stack, so each is reached without going through the
    // wizard's own navigation.
    const QList<QWidget*> chain =
        ChainOfPages(&wizard, pages->count(), [pages](int page) { pages->setCurrentIndex(page); });
    EXPECT_GE(chain.size(), 10);
    for (QWidget* widget : chain)
        EXPECT_TRUE(wizard.isAncestorOf(widget)) << Describe(widget).toStdString();
    ExpectNamed(Controls(&wizard), "recurrence wizard");
}

// The password dialogs: asking for one, and making one.
TEST_F(AccessibilityTest, ThePasswordDialogsNameTheirControls)
{
    ScriptedPrompt prompt;
    for (const auto mode : {PasswordDialog::Check, PasswordDialog::New}) {
        PasswordDialog dialog(mode, prompt, window.get());
        // show() returns at once, unlike exec(), so the checks can follow in line without a timer.
        dialog.show();
        ASSERT_TRUE(Activate(&dialog));
        const QList<QWidget*> chain = FocusChain(dialog.FirstEdit());
        EXPECT_GE(chain.size(), 3) << dialog.windowTitle().toStdString();
        for (QWidget* widget : chain)
            EXPECT_TRUE(dialog.isAncestorOf(widget)) << Describe(widget).toStdString();
        ExpectNamed(Controls(&dialog),
                    mode == PasswordDialog::Check ? "enter password" : "new password");
        dialog.reject();
    }
}

// The Reminders window and the column chooser, which stand beside the main
// window rather than in front of it.
TEST_F(AccessibilityTest, TheRemindersWindowAndTheColumnChooserNameAndDescribeTheirControls)
{
    Task* task = dm->GetKernel().Tasks()->Items(0);
    // The task is added first, since ShowIfAny() needs a reminder to show.
    dm->Reminders().AddTask(task);
    dm->Reminders().ShowIfAny();
    QWidget* reminders = &dm->ReminderWin();
    reminders->show();
    ASSERT_TRUE(Activate(reminders));
    const QList<QWidget*> chain =
        FocusChain(reminders->focusWidget() ? reminders->focusWidget() : reminders);
    QStringList names;
    for (QWidget* widget : chain)
        names << Describe(widget);
    EXPECT_GE(chain.size(), 6) << names.join(u'\n').toStdString();
    for (QWidget* widget : chain)
        EXPECT_TRUE(reminders->isAncestorOf(widget)) << Describe(widget).toStdString();
    ExpectNamed(Controls(reminders), "reminders");
    reminders->close();

    QAction* columns = window->findChild<QAction*>(QStringLiteral("actionColumns"));
    ASSERT_NE(columns, nullptr);
    window->UpdateCommands();
    columns->trigger();
    QApplication::processEvents();
    QWidget* chooser = nullptr;
    // The chooser is looked up among the top-level windows by its class name, namespace included,
    // and must be visible, so a hidden instance doesn't count.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("quill::ColumnChooser") && top->isVisible())
            chooser = top;
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(Activate(chooser));
    ExpectNamed(Controls(chooser), "columns");
    chooser->close();
}

} // namespace quill
