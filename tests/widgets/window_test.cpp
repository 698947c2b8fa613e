// The real widgets on the offscreen platform.
#include "base/clock.h"
#include "base/settings.h"
#include "kernel/database_file.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/filter_field.h"
#include "model/filter_manager.h"
#include "model/task.h"
#include "model/task_fields.h"
#include "presentation/category_edit_controller.h"
#include "presentation/category_tree_controller.h"
#include "presentation/task_data_source.h"
#include "presentation/task_grid_model.h"
#include "presentation/view_exporter.h"
#include "support/failing_device.h"
#include "support/qt_print.h"
#include "support/sample_tasks.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_prompt.h"
#include "widgets/app_context.h"
#include "widgets/category_tree.h"
#include "widgets/dialogs.h"
#include "widgets/find_dialog.h"
#include "widgets/grid_styles.h"
#include "widgets/main_window.h"
#include "widgets/report_printer.h"
#include "widgets/task_grid.h"
#include "widgets/window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quill {

namespace {

// A command's action, found by its object name.
QAction* Named(const MainWindow& window, const char* name)
{
    // Looks at the window's direct children only, so an action of the same name inside a panel is
    // not picked up. The result is null when no action has the name.
    return window.findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Writes the file through a kernel of its own that ends with the function, before a test starts
// the program on it. An empty `names` gives a database without tasks. A failed ASSERT in here
// leaves this helper, not the calling test.
void MakeDatabase(const QString& path, const QStringList& names)
{
    auto file = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(file->Open(path, true));
    Kernel k;
    k.SetStream(std::move(file));
    for (const QString& name : names) {
        Task* task = k.Tasks()->CreateTask();
        task->SetName(name);
        // A new kernel already has a category below its root, and the tasks go into that first
        // one; the grid test reads its name as "My Tasks".
        task->SetCategory(k.Categories()->GetRoot()->Children(0));
    }
    k.Save();
}

// A database of 300 tasks that read like real ones.
void MakeSampleDatabase(const QString& path)
{
    auto file = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(file->Open(path, true));
    Kernel k;
    k.SetStream(std::move(file));
    // A DateTime counts days with the time of day as the fraction, so floor gives the start of
    // today. The count of 300 is what the grid test expects to see as rows.
    FillSampleDatabase(k, std::floor(Clock::Now()), 300);
    k.Save();
}

// A program folder with Data and Dsk, for a AppContext to start in.
struct ProgramHome
{
    // The variable has to be set before an AppContext is built, so tests declare the ProgramHome
    // first. Locals end in reverse order, which means the window and the context are gone before
    // the variable is unset and the folder removed. The environment belongs to the whole process,
    // so two homes must not overlap.
    ProgramHome()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Data")));
        qputenv("QUILLMATE_HOME", dir.path().toUtf8());
    }
    ~ProgramHome() { qunsetenv("QUILLMATE_HOME"); }
    // Joins the name to the folder and creates nothing: a subfolder other than Data has to be made
    // by the test.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// Clicks the button of that name in the next message box that opens.
void AnswerNextBox(const char* button, QString* text = nullptr)
{
    // Call this before the code that opens the box. The zero timer waits in the queue and fires in
    // the box's nested event loop, while the caller is blocked. It fires once: if no message box
    // is visible at that moment, nothing is answered. `button` is an object name such as "cancel",
    // and `text` must live until the timer has run.
    QTimer::singleShot(0, [button, text] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            if (text)
                *text = box->text();
            if (auto* target = box->findChild<QAbstractButton*>(QString::fromLatin1(button)))
                target->click();
            return;
        }
    });
}

} // namespace

TEST(Dialogs, NewDatabaseNameAndPath)
{
    ScriptedPrompt prompt;
    // The suggested path is split into its folder and its name: "/tmp/new_database" fills the two
    // edits with "/tmp" and "new_database".
    NewDatabaseDialog dialog(QStringLiteral("/tmp/new_database"), prompt);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create a new database"));
    EXPECT_EQ(dialog.PathEdit()->text(), QStringLiteral("/tmp"));
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("new_database"));
    dialog.NameEdit()->clear();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Typed as keys, so the edit meets one character at a time: the space and the "!" are dropped
    // and the rest stays in order.
    QTest::keyClicks(dialog.NameEdit(), QStringLiteral("my list-2!"));
    EXPECT_EQ(dialog.NameEdit()->text(),
              QStringLiteral("mylist-2")); // only letters, digits, _ and -
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.PathEdit()->clear();
    // Calls accept() directly, without an event loop. A dialog's result starts as Rejected, so
    // that value afterwards means the empty path stopped accept() before it took effect.
    dialog.accept();
    EXPECT_EQ(prompt.informations, QStringList{QStringLiteral("You must fill 'Path'")});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.PathEdit()->setText(QStringLiteral("/data/lists/"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The trailing slash of the folder is not doubled, and the extension is added to the name that
    // was typed without one.
    EXPECT_EQ(dialog.ResultPath(), QStringLiteral("/data/lists/mylist-2.qmdb"));
}

TEST(Dialogs, PasswordsAreLowerCaseAndAtMostFifteenLetters)
{
    ScriptedPrompt prompt;
    PasswordDialog check(PasswordDialog::Check, prompt);
    EXPECT_EQ(check.windowTitle(), QStringLiteral("Enter password"));
    // Wide enough for its whole title in a title bar.
    EXPECT_GE(check.minimumWidth(),
              check.fontMetrics().horizontalAdvance(check.windowTitle()) + 100);
    // The file it is for stands on a line of its own; the title stays.
    auto* file = check.findChild<QLabel*>(QStringLiteral("file"));
    ASSERT_NE(file, nullptr);
    // Asks isHidden, not isVisible: the dialog itself is never shown, so isVisible would be false
    // for its children in both states.
    EXPECT_TRUE(file->isHidden());
    check.SetFile(QStringLiteral("/home/ann/Data/secret.qmdb"));
    EXPECT_EQ(file->text(), QStringLiteral("/home/ann/Data/secret.qmdb"));
    EXPECT_FALSE(file->isHidden());
    EXPECT_EQ(check.windowTitle(), QStringLiteral("Enter password"));
    // The check compares with lower-case "secret", so it accepts the typed "SeCreT" only because
    // the dialog lowers the letters first.
    check.SetCheck([](const QString& typed) { return typed == QStringLiteral("secret"); });
    QTest::keyClicks(check.FirstEdit(), QStringLiteral("SeCreT"));
    EXPECT_EQ(check.Password(), QStringLiteral("secret"));
    check.FirstEdit()->setText(QStringLiteral("wrong"));
    check.accept();
    EXPECT_EQ(prompt.informations, QStringList{QStringLiteral("Invalid Password")});
    EXPECT_EQ(check.result(), QDialog::Rejected);
    check.FirstEdit()->setText(QStringLiteral("secret"));
    check.accept();
    EXPECT_EQ(check.result(), QDialog::Accepted);

    // For an encrypted file, a wrong password and a damaged header look the
    // same: the message names both.
    ScriptedPrompt sealedPrompt;
    // This check refuses whatever it gets, so the message is the thing under test. A prompt of its
    // own keeps that message out of the list that `prompt` collects and that is counted further
    // down.
    PasswordDialog sealed(PasswordDialog::CheckAsTyped, sealedPrompt);
    sealed.SetCheck([](const QString&) { return false; });
    sealed.FirstEdit()->setText(QStringLiteral("Whatever"));
    sealed.accept();
    EXPECT_EQ(sealedPrompt.informations,
              QStringList{QStringLiteral("Invalid Password, or the file's header is damaged")});

    PasswordDialog fresh(PasswordDialog::New, prompt);
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral("Create a new password"));
    const auto* note = fresh.findChild<QLabel*>(QStringLiteral("notEncrypted"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains(QStringLiteral("does not encrypt")));
    // Twenty letters are typed, a to t, and the edit keeps the first fifteen.
    QTest::keyClicks(fresh.FirstEdit(), QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(fresh.FirstEdit()->text().size(), 15); // every password that can be set can be typed
    QTest::keyClicks(fresh.SecondEdit(), QStringLiteral("different"));
    fresh.accept();
    // One message came from the wrong password in `check`, the second comes from the two different
    // entries here.
    EXPECT_EQ(prompt.informations.size(), 2);
    EXPECT_EQ(fresh.result(), QDialog::Rejected);
}

// A short encryption password is easily guessed: the user is asked before
// it is taken; a protecting password, which encrypts nothing, is not asked.
TEST(Dialogs, AShortEncryptionPasswordIsConfirmed)
{
    // Each row sets the encryption box and the password, scripts the user's replies in `answers`,
    // and says whether a question is expected and how the dialog ends. Rows that expect no
    // question have no replies. "Se7en!x" has seven characters and is asked about, "Eight!ch" has
    // eight and is not; "short" has five but is not used to encrypt.
    const struct
    {
        bool encrypt;
        QString password;
        std::deque<bool> answers;
        bool asked;
        bool accepted;
    } cases[] = {
        {true, QStringLiteral("Se7en!x"), {false}, true, false},
        {true, QStringLiteral("Se7en!x"), {true}, true, true},
        // Seven characters once composed, though nine as typed.
        {true, QStringLiteral("Pa\u0308sswo\u0308r"), {false}, true, false},
        {true, QStringLiteral("Eight!ch"), {}, false, true},
        {false, QStringLiteral("short"), {}, false, true},
    };
    for (const auto& c : cases) {
        ScriptedPrompt prompt;
        prompt.answers = c.answers;
        PasswordDialog dialog(PasswordDialog::New, prompt);
        auto* encrypt = dialog.findChild<QCheckBox*>(QStringLiteral("encrypt"));
        ASSERT_TRUE(encrypt);
        encrypt->setChecked(c.encrypt);
        // Both edits get the same text, so a rejection cannot come from entries that differ.
        dialog.FirstEdit()->setText(c.password);
        dialog.SecondEdit()->setText(c.password);
        dialog.accept();
        // Counts the questions in both directions: one where the row expects it, none elsewhere.
        // The dialog's result is checked apart from that, because a user who answers no was asked
        // and still ends up without an accepted password.
        EXPECT_EQ(prompt.questions.size(), c.asked ? 1 : 0) << c.password.toStdString();
        if (c.asked) {
            EXPECT_TRUE(prompt.questions.value(0).contains(QStringLiteral("fewer than 8")));
        }
        EXPECT_EQ(dialog.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected)
            << c.password.toStdString();
    }
}

TEST(MainWindow, ShowsTheOpenDatabase)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"),
                 {QStringLiteral("Buy milk"), QStringLiteral("Call Ann")});
    AppContext dm(home.Path("quillmate"));
    // No file is named and the folder has no settings yet, so the start falls back on
    // Data/demo.qmdb, as the window title then confirms.
    dm.StartUp({});
    MainWindow window(dm);
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Quillmate [%1] ").arg(home.Path("Data/demo.qmdb")));
    TaskGridModel* rows = window.Grid()->Model();
    // Columns are looked up by field, because a column's position in the grid need not be the
    // field's number.
    const int name = TaskGridColumnOfField(tfName);
    const int category = TaskGridColumnOfField(tfCategoryId);
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(1, name).data().toString(), QStringLiteral("Call Ann"));
    EXPECT_EQ(rows->index(0, category).data().toString(), QStringLiteral("My Tasks"));

    // New tasks show when their batch closes.
    {
        // The batch closes when this block ends. The row count is read after that, when the rows
        // have gone from two to three.
        UpdateBatch batch(&dm.GetKernel());
        Task* third = dm.GetKernel().Tasks()->CreateTask();
        third->SetName(QStringLiteral("Third"));
        dm.GetKernel().Tasks()->NotifyTaskAdded(third);
    }
    EXPECT_EQ(rows->rowCount(), 3);

    // Sends the signal that a menu gives before it opens, so the list is filled without a popup on
    // the screen.
    Q_EMIT window.RecentMenu()->aboutToShow();
    ASSERT_EQ(window.RecentMenu()->actions().size(), 1);
    EXPECT_EQ(window.RecentMenu()->actions()[0]->text(),
              DatabaseCommands::RecentCaption(home.Path("Data/demo.qmdb")));

    // The desktop learns to open *.qmdb files with the program.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/mime/packages/quillmate.xml")));
    QFile desktop(data + QStringLiteral("/applications/quillmate.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    EXPECT_TRUE(desktop.readAll().contains("MimeType=application/x-quillmate-database;"));

    // Closing saves the database and the settings without asking.
    window.close();
    // A second context reads the file from disk, so a count of 3 can only come from what close()
    // saved; the first kernel's memory plays no part.
    AppContext again(home.Path("quillmate"));
    again.StartUp({});
    EXPECT_EQ(again.GetKernel().Tasks()->Count(), 3);
    EXPECT_TRUE(QFile::exists(home.Path("Dsk/quillmate.dsk")));
}

// Three starts, each in a folder of its own so that no settings carry over: a file with the old
// release's name, a file named on the command line next to a demo file, and a named file that does
// not exist.
TEST(StartUp, ChoiceOfTheDatabase)
{
    {
        ProgramHome home;
        MakeDatabase(home.Path("Data/tm_date.dat"), {QStringLiteral("from the old release")});
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({});
        // The file was put there as tm_date.dat, yet the program records and opens it as
        // oldversion.qmdb.
        EXPECT_EQ(dm.Props().LastOpened(), home.Path("Data/oldversion.qmdb"));
        ASSERT_TRUE(dm.GetKernel().IsOpen());
        EXPECT_EQ(dm.GetKernel().Tasks()->Items(0)->GetName(),
                  QStringLiteral("from the old release"));
    }
    {
        ProgramHome home;
        MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("demo")});
        MakeDatabase(home.Path("chosen.qmdb"), {QStringLiteral("chosen")});
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({home.Path("chosen.qmdb")});
        EXPECT_EQ(dm.GetKernel().Tasks()->Items(0)->GetName(), QStringLiteral("chosen"));
        // The named file wins over the demo file that is also there, and it goes to the front of
        // the history.
        EXPECT_EQ(dm.Props().FileHistory().first(), home.Path("chosen.qmdb"));
    }
    {
        ProgramHome home;
        MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("demo")});
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({home.Path("missing.qmdb")}); // ignored
        EXPECT_EQ(dm.GetKernel().Tasks()->Items(0)->GetName(), QStringLiteral("demo"));
    }
}

namespace {

// A window program started the way a desktop starts it, with its own program
// folder and runtime folder; ended when the test ends.
struct RunningProgram
{
    // Starts the real executable in a child process. It inherits this environment apart from three
    // variables: the offscreen platform, so no display is needed, the program folder, and the
    // runtime folder. An empty `runtime` removes XDG_RUNTIME_DIR altogether instead of setting it
    // to an empty string.
    RunningProgram(const QString& home, const QString& runtime, const QStringList& arguments = {},
                   bool asNobody = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUILLMATE_HOME"), home);
        if (runtime.isEmpty())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        process.setProcessEnvironment(env);
        // setpriv changes the user and then replaces itself with the program, so `process` stands
        // for the program itself and terminate() reaches it. Changing the user needs root, which
        // the test that uses this checks first.
        if (asNobody)
            process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"),
                                                                 QStringLiteral("--regid=nogroup"),
                                                                 QStringLiteral("--clear-groups"),
                                                                 QStringLiteral(QUILLMATE_EXE)} +
                                                         arguments);
        else
            process.start(QStringLiteral(QUILLMATE_EXE), arguments);
    }
    // Asks the program to end and gives it ten seconds before killing it. The last wait collects a
    // killed process, so that QProcess is not destroyed while its child still runs; if the child
    // has already ended it returns at once.
    ~RunningProgram()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
};

// Polls every 100 ms for up to 20 seconds and keeps the event loop running in between. The
// condition is evaluated once more for the result, so one that becomes true during the last wait
// still counts. It runs many times and should have no side effects.
bool WaitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(100);
    return condition();
}

} // namespace

// One instance runs per user and program folder. A second start hands its
// file to the running window, which opens it, and ends.
TEST(StartUp, ASecondStartHandsItsFileToTheFirstAndEnds)
{
    // The programs are watched from outside through their lock files: ".demo.qmdb.lock" beside a
    // database means that a program has it open.
    ProgramHome home;
    QTemporaryDir runtime;
    MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("demo")});
    MakeDatabase(home.Path("Data/other.qmdb"), {QStringLiteral("other")});
    RunningProgram first(home.dir.path(), runtime.path());
    // The first instance is ready once it holds its database open.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(home.Path("Data/.demo.qmdb.lock")); }));

    // Same program folder and same runtime folder as the first, which makes it a second start of
    // the same instance.
    RunningProgram second(home.dir.path(), runtime.path(), {home.Path("Data/other.qmdb")});
    EXPECT_TRUE(second.process.waitForFinished(15000));
    EXPECT_EQ(second.process.exitCode(), 0);
    // Both halves are needed: the new lock shows that the handed file was opened, the missing old
    // one that the window left its former database.
    EXPECT_TRUE(WaitFor([&] {
        return QFile::exists(home.Path("Data/.other.qmdb.lock")) &&
               !QFile::exists(home.Path("Data/.demo.qmdb.lock"));
    })) << "the running window did not switch to the file it was handed";
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // Without a file it only comes forward.
    RunningProgram third(home.dir.path(), runtime.path());
    EXPECT_TRUE(third.process.waitForFinished(15000));
    // The third start ended by itself while the first goes on running, so the one that gives way
    // is the newcomer.
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // Another program folder is another instance.
    QTemporaryDir otherHome;
    QDir().mkpath(otherHome.filePath(QStringLiteral("Data")));
    MakeDatabase(otherHome.filePath(QStringLiteral("Data/demo.qmdb")), {QStringLiteral("x")});
    // Shares the runtime folder with the first program, so the program folder is all that tells
    // the two apart.
    RunningProgram beside(otherHome.path(), runtime.path());
    EXPECT_TRUE(WaitFor(
        [&] { return QFile::exists(otherHome.filePath(QStringLiteral("Data/.demo.qmdb.lock"))); }));
    EXPECT_EQ(beside.process.state(), QProcess::Running);
}

// Another user is another instance too, even with no runtime folder of its own.
TEST(StartUp, AnotherUserIsAnotherInstance)
{
    // setpriv and chown to another user both fail without root, so the test is skipped for
    // ordinary users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting the program as another user needs root";
    ProgramHome home;
    QTemporaryDir runtime;
    MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("demo")});
    RunningProgram first(home.dir.path(), runtime.path());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(home.Path("Data/.demo.qmdb.lock")); }));

    QTemporaryDir nobodyHome;
    QDir().mkpath(nobodyHome.filePath(QStringLiteral("Data")));
    MakeDatabase(nobodyHome.filePath(QStringLiteral("Data/demo.qmdb")), {QStringLiteral("y")});
    // A temporary directory is open to its owner alone, here root. Without the change of owner the
    // other user could neither enter it nor create the lock file beside the database.
    ASSERT_EQ(QProcess::execute(
                  QStringLiteral("chown"),
                  {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), nobodyHome.path()}),
              0);
    RunningProgram nobody(nobodyHome.path(), {}, {}, true);
    EXPECT_TRUE(WaitFor([&] {
        // The lock in the second folder shows that the program came up and opened its file. If it
        // does not appear in time, the program's error output goes into the failure message.
        return QFile::exists(nobodyHome.filePath(QStringLiteral("Data/.demo.qmdb.lock")));
    })) << nobody.process.readAllStandardError().toStdString();
    EXPECT_EQ(nobody.process.state(), QProcess::Running);
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

// Walks one window through a whole session on 300 tasks: menus, command states, copy and paste,
// grouping, and finally no database. The parts build on one another, so the counts run on: 300
// tasks, 301 after the paste, 303 after two lines of text.
TEST(MainWindow, GridTreeAndCommandsOverARealDatabase)
{
    ProgramHome home;
    MakeSampleDatabase(home.Path("Data/demo.qmdb"));
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.resize(1400, 860);
    TaskGridModel* rows = window.Grid()->Model();
    EXPECT_EQ(rows->rowCount(), 300);
    EXPECT_EQ(window.CategoriesBar()->windowTitle(), QStringLiteral("Categories Bar"));
    // These are the top-level rows only; the menu further down lists 13 categories from all
    // levels.
    EXPECT_EQ(window.CategoryTreeWidget()->model()->rowCount(), 5);

    // The menus carry the commands with their shortcuts.
    QStringList menus;
    for (QAction* menu : window.menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                  QStringLiteral("&View"), QStringLiteral("&Tasks"),
                                  QStringLiteral("&Categories"), QStringLiteral("T&ools"),
                                  QStringLiteral("&Help")}));
    // Two commands share the caption "Expand All", one for the grid and one for the categories, so
    // rows are found by object name. Only the grid's has a shortcut; the empty QKeySequence checks
    // that the other has none.
    const struct
    {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
    } shortcuts[] = {
        {"actionTaskView_DuplicateTask", "Duplicate Task", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"actionTaskView_CopyTasks", "Copy Tasks", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"actionTaskView_PasteTasks", "Paste Tasks", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"actionTaskMoveUp", "Task Move Up", QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {"actionTaskMoveDown", "Task Move Down", QKeySequence(Qt::CTRL | Qt::Key_Down)},
        {"actionPriorityUp", "Increase Priority", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up)},
        {"actionDecreasePriority", "Decrease Priority",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down)},
        {"actionDeleteTask", "Delete Task(s)", QKeySequence(Qt::Key_Delete)},
        {"actionOpenDatabase", "Open Database ...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"actionExpandAll", "Expand All", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E)},
        {"actionCategoryExpandAll", "Expand All", QKeySequence()},
    };
    for (const auto& entry : shortcuts) {
        QAction* action = Named(window, entry.name);
        ASSERT_NE(action, nullptr) << entry.name;
        EXPECT_EQ(action->text(), QString::fromLatin1(entry.caption)) << entry.name;
        EXPECT_EQ(action->shortcut(), entry.shortcut) << entry.name;
    }
    // The hint carries the shortcut in brackets after the caption.
    EXPECT_EQ(Named(window, "actionDeleteTask")->toolTip(), QStringLiteral("Delete Task(s) (Del)"));
    EXPECT_EQ(Named(window, "actionCategoryExpandAll")->toolTip(),
              QStringLiteral("Categories - Expand All"));

    // With a focused task the task commands come alive; "Change Category"
    // lists categories with ampersands as plain characters.
    dm.TaskView().SetFocusedTaskIndex(0);
    window.UpdateCommands();
    EXPECT_TRUE(Named(window, "actionTaskView_DuplicateTask")->isEnabled());
    EXPECT_TRUE(Named(window, "actionDeleteTask")->isEnabled());
    // A focused task says nothing about categories: with none chosen, the category command stays
    // off while the task commands are on.
    EXPECT_FALSE(Named(window, "actionDeleteCategory")->isEnabled());
    // Renamed before the menu is filled, so the new name goes through the escaping. In an action's
    // text a single "&" marks the access key and "&&" shows one ampersand, so "R&D" has to arrive
    // as "R&&D".
    dm.GetKernel().Categories()->GetRoot()->Children(0)->SetName(QStringLiteral("R&D"));
    Q_EMIT window.ChangeCategoryMenu()->aboutToShow();
    EXPECT_EQ(window.ChangeCategoryMenu()->actions().size(), 13); // the root is left out
    bool found = false;
    for (QAction* item : window.ChangeCategoryMenu()->actions())
        found = found || item->text() == QStringLiteral("R&&D");
    EXPECT_TRUE(found);
    EXPECT_EQ(window.ChangeStatusMenu()->actions().size(), 6);

    // Ctrl+C in the grid copies tasks, not cell texts, to the desktop's
    // clipboard under the program's own format; Ctrl+V pastes them into the
    // chosen category.
    window.show();
    window.activateWindow();
    // Focus and shortcuts depend on the active window, so keys are sent only after the window
    // system has confirmed the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    dm.TaskView().SetFocusedTaskIndex(2);
    window.Grid()->View()->setFocus();
    window.UpdateCommands();
    QTest::keyClick(window.Grid()->View(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(dm.GetKernel().ClipboardHasTasks());
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(
        QStringLiteral("application/x-quill-listwright-data")));
    // The target is the second category, so the check on the pasted task's category cannot pass
    // just because the copy kept its old one by chance of being in the first.
    dm.CategoryTree().SelectCategory(dm.GetKernel().Categories()->GetRoot()->Children(1));
    window.UpdateCommands();
    QTest::keyClick(window.Grid()->View(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dm.GetKernel().Tasks()->Count(), 301);
    EXPECT_EQ(dm.TaskView().FocusedTask()->GetCategory(),
              dm.GetKernel().Categories()->GetRoot()->Children(1));

    // Text copied elsewhere replaces the tasks on the clipboard; "Paste New
    // Task(s)" makes a task of each line.
    QGuiApplication::clipboard()->setText(QStringLiteral("Buy milk\nCall Ann"));
    // The kernel is asked again after foreign text took over the clipboard; an answer remembered
    // from the copy would still say yes.
    EXPECT_FALSE(dm.GetKernel().ClipboardHasTasks());
    window.UpdateCommands();
    EXPECT_FALSE(Named(window, "actionTaskView_PasteTasks")->isEnabled());
    QAction* pasteNew = Named(window, "actionPasteFromClipboard");
    ASSERT_TRUE(pasteNew->isEnabled());
    pasteNew->trigger();
    // Two lines give two tasks: 301 and 2 make 303.
    EXPECT_EQ(dm.GetKernel().Tasks()->Count(), 303);

    // Grouped by category: one group row per category that holds tasks.
    window.Grid()->GroupBy(TaskGridColumnOfField(tfCategoryId));
    ASSERT_GE(rows->rowCount(), 5);
    EXPECT_EQ(rows->RowKindOf(rows->index(0, 0)), TaskGridModel::GroupRow);
    // A group row is no menu entry, so the ampersand appears here once and undoubled.
    EXPECT_TRUE(rows->index(0, 0).data().toString().startsWith(QStringLiteral("Category: R&D")));

    // Without a database every task and category command stands down.
    dm.GetKernel().TakeStream().reset();
    window.UpdateCommands();
    for (const char* name :
         {"actionDeleteTask", "actionTaskView_DuplicateTask", "actionTaskView_CopyTasks",
          "actionTaskMoveUp", "actionPriorityUp", "actionDeleteCategory", "actionSaveDatabase"})
        EXPECT_FALSE(Named(window, name)->isEnabled()) << name;
    EXPECT_TRUE(Named(window, "actionOpenDatabase")->isEnabled());
    EXPECT_TRUE(Named(window, "actionExit")->isEnabled());
}

// Clears what three commands depend on, then restores one input at a time and expects the matching
// command to follow. At the end it removes the database silently, to see the check that runs just
// before a command does.
TEST(MainWindow, CommandRulesFollowWhatTheyReadAndRunOnlyWhenTheyHold)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("A"), QStringLiteral("B")});
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    QAction* duplicate = Named(window, "actionTaskView_DuplicateTask");
    QAction* deleteCategory = Named(window, "actionDeleteCategory");
    QAction* pasteNew = Named(window, "actionPasteFromClipboard");
    ASSERT_TRUE(duplicate && deleteCategory && pasteNew);

    // No explicit update anywhere below: the rules run again after the
    // change that they read, once the events of that pass are done.
    window.Grid()->View()->selectionModel()->clear();
    window.CategoryTreeWidget()->selectionModel()->clearCurrentIndex();
    QGuiApplication::clipboard()->clear();
    // Each change needs this pass of the event loop before the actions are read, because the rules
    // run after the change and not within it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(duplicate->isEnabled());
    EXPECT_FALSE(deleteCategory->isEnabled());
    EXPECT_FALSE(pasteNew->isEnabled());

    dm.TaskView().SetFocusedTaskIndex(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(duplicate->isEnabled());
    dm.CategoryTree().SelectCategory(dm.GetKernel().Categories()->GetRoot()->Children(0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(deleteCategory->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("Buy milk"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pasteNew->isEnabled());

    // A rule that stopped holding without a word still stops its command:
    // the rule runs again right before the command.
    std::unique_ptr<DatabaseStream> stream = dm.GetKernel().TakeStream();
    // Still enabled at this point, which shows that the loss went unnoticed. The trigger then
    // finds the rule broken: the count stays at 2 and the action turns itself off.
    ASSERT_TRUE(duplicate->isEnabled());
    duplicate->trigger();
    EXPECT_EQ(dm.GetKernel().Tasks()->Count(), 2);
    EXPECT_FALSE(duplicate->isEnabled());
    // Gives the database back before the window and the context are torn down.
    dm.GetKernel().SetStream(std::move(stream));
}

TEST(MainWindow, ClosingWhenTheDatabaseCannotBeSavedAsksInsteadOfDroppingChanges)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("A"), QStringLiteral("B")});
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.show();
    // The disk is full from now on.
    dm.GetKernel().TakeStream().reset();
    auto stream = std::make_unique<FailingStream>(home.Path("Data/demo.qmdb"), 99);
    dm.GetKernel().SetStream(std::move(stream));
    dm.TaskView().SetFocusedTaskIndex(0);
    // Without a change there would be nothing to lose on closing. The flag set here is also what
    // the test looks for after the user chose to stay.
    dm.TaskView().ToggleFocusedDone(false); // Space: a change to save

    // Staying keeps the window and the change.
    QString said;
    // Queued before close(), which blocks inside the question until the box is answered.
    AnswerNextBox("cancel", &said);
    // close() returns false when the window refuses the close event, so this and the visible
    // window both show that the user stayed.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(said, QStringLiteral("The database could not be saved: No space left on device"));
    EXPECT_TRUE(dm.GetKernel().IsOpen());
    EXPECT_TRUE(dm.GetKernel().Tasks()->Items(0)->GetDone());

    // Quitting without saving is a choice the user makes.
    said.clear();
    // The text was emptied before, so a filled one proves that the second attempt asked again and
    // did not close on the strength of the first answer.
    AnswerNextBox("discard", &said);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(said.isEmpty());
    EXPECT_FALSE(dm.GetKernel().IsOpen()); // closed without another try
}

// Four stages on one settings file: a foreign key is stored, a first run leaves a size, a second
// run restores it and ends maximized, and a third starts from a position far off the screen.
TEST(MainWindow, PlacementIsRememberedAndKeptOnAScreen)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("A")});
    const QString file = home.Path("Dsk/TFrmMain.dsk");
    {
        // Keys of the file that belong to other work stay.
        QDir().mkpath(home.Path("Dsk"));
        // Lives in a block of its own, so it is gone before the window works with the same file.
        Settings other(file);
        other.Write(QStringLiteral("Tray"), QStringLiteral("HintCount"), 3);
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Measured from the screen's own corner, so the rectangle lies at the same offset wherever the
    // available area begins.
    const QRect chosen(screen.left() + 40, screen.top() + 30, 700, 500);
    {
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({});
        MainWindow window(dm);
        window.ShowAtStart(); // nothing stored: maximized
        EXPECT_TRUE(window.isMaximized());
        // Leaves the maximized state first, so that the geometry set next is that of a normal
        // window.
        window.showNormal();
        window.setGeometry(chosen);
        EXPECT_TRUE(window.close());
    }
    // The defaults passed to Read differ from the expected values, such as 0 for 700, true for
    // false and 5 for 3. A key that was not stored therefore fails the test and cannot pass by its
    // default.
    const Settings stored(file);
    EXPECT_EQ(stored.Read(QStringLiteral("Default"), QStringLiteral("Width"), 0), 700);
    EXPECT_EQ(stored.Read(QStringLiteral("Default"), QStringLiteral("Height"), 0), 500);
    EXPECT_EQ(stored.Read(QStringLiteral("Default"), QStringLiteral("Maximized"), true), false);
    EXPECT_EQ(stored.Read(QStringLiteral("Tray"), QStringLiteral("HintCount"), 5), 3);
    {
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({});
        MainWindow window(dm);
        window.ShowAtStart();
        EXPECT_FALSE(window.isMaximized());
        EXPECT_EQ(window.geometry(), chosen);
        window.showMaximized();
        EXPECT_TRUE(window.close());
    }
    EXPECT_EQ(Settings(file).Read(QStringLiteral("Default"), QStringLiteral("Maximized"), false),
              true);
    // The window was closed maximized, yet the stored width is still 700: the normal size is kept,
    // so leaving the maximized state later has a size to go back to.
    EXPECT_EQ(Settings(file).Read(QStringLiteral("Default"), QStringLiteral("Width"), 0), 700);
    {
        // A window left on a screen that has gone since comes back on this one.
        Settings moved(file);
        // Simulates a screen that was to the right of and below this one. Maximized is switched
        // off as well, because a maximized window would not show where the stored position led.
        moved.Write(QStringLiteral("Default"), QStringLiteral("Left"), screen.right() + 3000);
        moved.Write(QStringLiteral("Default"), QStringLiteral("Top"), screen.bottom() + 2000);
        moved.Write(QStringLiteral("Default"), QStringLiteral("Maximized"), false);
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({});
        MainWindow window(dm);
        window.ShowAtStart();
        EXPECT_TRUE(screen.contains(window.geometry()))
            << window.geometry().x() << "," << window.geometry().y();
        // Bringing the window back moves it but does not shrink it.
        EXPECT_EQ(window.geometry().size(), chosen.size());
    }
}

TEST(MainWindow, AnActiveFilterIsShownWithAWayToClearIt)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"),
                 {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    {
        // A database that opens with a stored filter: priority High only.
        auto file = std::make_unique<DatabaseFile>();
        // Opens the file that MakeDatabase has just written, so `false` stands here where the
        // creating call passes `true`. The kernel then loads it, changes it and saves it again.
        ASSERT_TRUE(file->Open(home.Path("Data/demo.qmdb"), false));
        Kernel k;
        k.SetStream(std::move(file));
        ASSERT_TRUE(k.Load(false));
        // Item 1 is "B". It alone gets High, so a filter on that priority leaves one of the three
        // tasks, the "1 of 3" expected in the status text.
        k.Tasks()->Items(1)->SetPriority(prHigh);
        // AddField picks the class by its stored name and returns a more general type, so the cast
        // is right only as long as that string names the array field.
        auto* priority = static_cast<FilterItemField_Array*>(k.Filters()->WorkItem()->AddField(
            QStringLiteral("TTMFilterItemField_Array"), QStringLiteral("FPriority")));
        priority->AddMember(QStringLiteral("3"), QStringLiteral("High"));
        k.Save();
    }
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.show();
    QCoreApplication::processEvents();
    TaskHeader* header = window.Grid()->Header();
    const int priority = TaskGridColumnOfField(tfPriority);
    EXPECT_TRUE(window.FilterStatus()->isVisible());
    EXPECT_EQ(window.FilterStatusText()->text(), QStringLiteral("Filter: 1 of 3 tasks shown"));
    EXPECT_TRUE(header->IsFilterActive(priority));
    // The mark belongs to the filtered column; a header that lit all columns would fail here.
    EXPECT_FALSE(header->IsFilterActive(TaskGridColumnOfField(tfStatus)));

    // One click clears it; the category choice is not part of it.
    auto* clear = window.FilterStatus()->findChild<QToolButton*>();
    ASSERT_NE(clear, nullptr);
    // The button carries the same action as the menu command, so both clear the filter in the same
    // way and share one enabled state.
    EXPECT_EQ(clear->defaultAction(), Named(window, "actionFilterClear"));
    EXPECT_TRUE(clear->isVisibleTo(window.FilterStatus()));
    clear->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.FilterStatus()->isVisible());
    EXPECT_FALSE(header->IsFilterActive(priority));
    // All three tasks are in the display order again, so the filter itself is gone and not just
    // its label.
    EXPECT_EQ(window.Grid()->Model()->DisplayOrder().size(), 3u);

    // A date column's pick lights both due date columns.
    dm.TaskView().ApplyColumnFilter(TaskGridColumnOfField(tfDueDate), 3);
    EXPECT_TRUE(header->IsFilterActive(TaskGridColumnOfField(tfDueDate)));
    EXPECT_TRUE(header->IsFilterActive(TaskGridColumnOfField(tfDueDateTime)));
}

TEST(MainWindow, TabMovesBetweenTheGridAndTheCategoryTree)
{
    ProgramHome home;
    // Created as "b" then "a", so sorting by name reverses the stored order. The last part needs
    // this: stored first, shown second.
    MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("b"), QStringLiteral("a")});
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* grid = window.Grid()->View();
    QWidget* tree = window.CategoryTreeWidget();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    QTest::keyClick(tree, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid)
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->objectName().toStdString();
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    // With two stops, going back from the grid reaches the tree as going forward does.
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    EXPECT_TRUE(grid->styleSheet().contains(QStringLiteral(":focus")));

    // Ctrl+Up on a sorted grid cannot move the task and leaves the focus.
    grid->setFocus();
    window.Grid()->SortBy(TaskGridColumnOfField(tfName), Qt::AscendingOrder);
    Task* second = dm.GetKernel().Tasks()->Items(0); // "b", shown second
    dm.TaskView().SetFocusedTask(second);
    // "b" is the second row, so there is a row above it to move to, and a refusal comes from the
    // sorting and not from the edge of the list. The stored order and the focused task are both
    // checked.
    QTest::keyClick(grid, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(dm.TaskView().FocusedTask(), second);
    EXPECT_EQ(dm.GetKernel().Tasks()->Items(0), second);
}

TEST(MainWindow, ColumnsFitTheirContentAndSmallScreensScrollSideways)
{
    ProgramHome home;
    MakeSampleDatabase(home.Path("Data/demo.qmdb"));
    // Empty unless the variable is set, and then no pictures are made. Other tests here use the
    // same switch, so an ordinary run writes no image files.
    const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR");
    for (const QSize size : {QSize(1600, 1000), QSize(1024, 768)}) {
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({});
        MainWindow window(dm);
        window.resize(size);
        window.show();
        // Column widths follow the size of the view on screen, so they are measured after the
        // window is exposed and its pending layout events are done.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        TaskGrid* grid = window.Grid();
        QHeaderView* header = grid->Header();
        const QFontMetrics text = grid->View()->fontMetrics();
        // No column is narrower than what it shows.
        for (int c = 0; c < header->count(); ++c) {
            // Hidden columns take no width and would fail the comparison, so they are passed over.
            if (!header->isSectionHidden(c)) {
                EXPECT_GE(header->sectionSize(c), grid->MinimumWidth(c))
                    << size.width() << " " << TaskGridColumns()[c].caption;
            }
        }
        // The next three checks hold MinimumWidth itself to real texts: a full date and time, a
        // long status with 16 pixels to spare, and a column heading. Otherwise the loop above
        // could pass with minimums that are too small.
        EXPECT_GE(grid->MinimumWidth(TaskGridColumnOfField(tfDueDateTime)),
                  text.horizontalAdvance(QStringLiteral("2026-12-28 22:58")));
        EXPECT_GE(grid->MinimumWidth(TaskGridColumnOfField(tfStatus)),
                  text.horizontalAdvance(QStringLiteral("Put On Hold")) + 16);
        EXPECT_GE(grid->MinimumWidth(TaskGridColumnOfField(tfDateModified)),
                  header->fontMetrics().horizontalAdvance(QStringLiteral("Date Last Modified")));
        // The panel takes a modest share.
        EXPECT_LE(window.CategoriesBar()->width(), size.width() / 4 + 10) << size.width();
        // The two sizes take different branches. At 1024 the columns are wider than the view and
        // must scroll; at 1600 they have to fill the view exactly, with no gap and no scrolling.
        if (size.width() < 1200) {
            // Narrower than the columns: the grid scrolls sideways.
            EXPECT_GT(header->length(), grid->View()->viewport()->width());
            EXPECT_GT(grid->View()->horizontalScrollBar()->maximum(), 0);
        } else {
            QCoreApplication::processEvents();
            EXPECT_EQ(header->length(), grid->View()->viewport()->width());
        }
        if (!shots.isEmpty()) {
            window.Grid()->SortBy(TaskGridColumnOfField(tfDueDateTime), Qt::DescendingOrder);
            // The display order holds task indexes, so its first entry is the task in the top row,
            // whatever its index is after the sort.
            dm.TaskView().SetFocusedTaskIndex(window.Grid()->Model()->DisplayOrder().front());
            QTest::qWait(800);
            const QString out = QStringLiteral("%1/main-window-%2.png")
                                    .arg(QString::fromLocal8Bit(shots))
                                    .arg(size.width());
            EXPECT_TRUE(window.grab().save(out));
        }
    }
}

// Goes through three reasons for an empty grid in one window: no tasks, a filter that hides them,
// and no database. Each has its own text and its own buttons.
TEST(MainWindow, AnEmptyGridSaysWhatToDo)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"), {});
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.resize(1024, 768);
    window.show();
    QCoreApplication::processEvents();
    QWidget* hint = window.Grid()->EmptyHint();
    // Both helpers read the hint anew at each call, because its text and buttons change with the
    // reason while the widget stays the same.
    const auto hintText = [hint] {
        return hint->findChild<QLabel*>(QStringLiteral("emptyHintText"))->text();
    };
    const auto buttons = [hint] {
        QStringList names;
        for (QToolButton* button : hint->findChildren<QToolButton*>())
            names << button->defaultAction()->objectName();
        return names;
    };
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hintText().startsWith(QStringLiteral("This to-do list has no tasks yet.")));
    if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(500);
        EXPECT_TRUE(
            window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/empty-list.png")));
    }
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("actionNewTask"),
                                      QStringLiteral("actionPasteFromClipboard")}));

    // A task: the hint goes.
    QGuiApplication::clipboard()->setText(QStringLiteral("Buy milk"));
    dm.CategoryTree().SelectCategory(dm.GetKernel().Categories()->GetRoot()->Children(0));
    // The paste command becomes available in this pass of the event loop. Triggering an action
    // that is switched off does nothing, and no task would appear.
    QCoreApplication::processEvents();
    Named(window, "actionPasteFromClipboard")->trigger();
    EXPECT_EQ(dm.GetKernel().Tasks()->Count(), 1);
    EXPECT_FALSE(hint->isVisible());

    // A filter that hides everything offers to clear it.
    dm.TaskView().ApplyColumnFilter(TaskGridColumnOfField(tfStatus), stOk);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hintText(), QStringLiteral("No task passes the current filter."));
    EXPECT_TRUE(buttons().contains(QStringLiteral("actionFilterClear")));

    // No database at all.
    dm.GetKernel().TakeStream().reset();
    // Taking the stream away sends no signal, so the test sends the one that makes the window look
    // at the database again.
    Q_EMIT dm.Commands().databaseChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hintText().startsWith(QStringLiteral("No to-do list is open.")));
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("actionOpenDatabase"),
                                      QStringLiteral("actionNewDatabase")}));
}

// The last database's folder is gone: the window says which file it did not
// find, its buttons to open or make one work, and the quick line takes
// nothing until a database is open.
TEST(MainWindow, WithoutItsDatabaseTheWindowSaysWhichAndOffersAnother)
{
    ProgramHome home;
    // The folder "Gone" is not created, so the path stored as the last database leads nowhere.
    const QString missing = home.Path("Gone/work.qmdb");
    {
        QDir().mkpath(home.Path("Dsk"));
        Settings settings(home.Path("Dsk/quillmate.dsk"));
        settings.Write(QStringLiteral("DatabaseFile"), QStringLiteral("LastOpened"), missing);
    }
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(dm.GetKernel().IsOpen());
    QWidget* hint = window.Grid()->EmptyHint();
    EXPECT_TRUE(hint->isVisible());
    // The whole path has to appear between the quotation marks, so the user can see which file is
    // meant.
    EXPECT_TRUE(hint->findChild<QLabel*>(QStringLiteral("emptyHintText"))
                    ->text()
                    .contains(QStringLiteral("\u201c%1\u201d could not be found").arg(missing)));
    QToolButton* open = nullptr;
    // Checks that each button offered can be used, and on the way picks out the one that opens a
    // database. It goes by the action's object name, which does not depend on the caption.
    for (QToolButton* button : hint->findChildren<QToolButton*>()) {
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
        if (button->defaultAction()->objectName() == QStringLiteral("actionOpenDatabase"))
            open = button;
    }
    ASSERT_NE(open, nullptr);
    bool asked = false;
    // Set before the click, because the click returns only after the file dialog has closed. The
    // timer runs inside that dialog, notes that it came, and cancels it. If another window were on
    // top, `asked` would stay false.
    QTimer::singleShot(100, [&asked] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->reject();
        }
    });
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(asked) << "\"Open Database\" did not ask for a file";

    auto* line = window.findChild<QLineEdit*>(QStringLiteral("quickAdd"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isEnabled());
}

// A file marked read-only opens for reading, says so in the caption and
// the status bar, and is never saved over: saving says to use Save As.
TEST(MainWindow, AReadOnlyFileSaysSoAndIsNeverSavedOver)
{
    ProgramHome home;
    const QString path = home.Path("Data/kept.qmdb");
    MakeDatabase(path, {});
    // Leaves read permission for owner and group and takes all write permission away; the bytes
    // read next are compared at the end.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    // Created before the start, so that a box during loading would be answered and recorded
    // instead of blocking the test. The list has to be empty until the explicit save.
    BoxAnswerer boxes;
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({path});
    MainWindow window(dm);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dm.GetKernel().IsOpen());
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("] (read-only) ")))
        << window.windowTitle().toStdString();
    auto* label = window.findChild<QLabel*>(QStringLiteral("readOnlyStatus"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());

    Task* task = dm.GetKernel().Tasks()->CreateTask();
    // Gives the program something unsaved, so that the auto-save and the save both have a reason
    // to write.
    task->SetName(QStringLiteral("Not for this file"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    window.activateWindow();
    // Calls the tick directly instead of waiting for its timer. It has to stay silent, or a user
    // with a read-only file would be interrupted time after time.
    dm.Commands().AutoSaveTick();
    EXPECT_TRUE(boxes.texts.isEmpty()) << "the auto-save leaves a read-only file alone";
    dm.Commands().SaveDatabase();
    // The save asked for by the user is the one that speaks, with exactly one message.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().contains(QStringLiteral("Save As")))
        << boxes.texts.front().toStdString();
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    // A save that put a new file in place of the old one could give it back its write permission,
    // so the permission is checked along with the bytes.
    EXPECT_FALSE(QFileInfo(path).permission(QFile::WriteOwner));
}

// The "Categories" panel's toolbar offers what one does with categories
// most: new, sub-category, edit, delete, then the moves; its buttons work.
TEST(MainWindow, TheCategoriesToolbarMakesAndEditsCategories)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"), {});
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.show();
    QCoreApplication::processEvents();
    auto* toolbar = window.CategoriesBar()->findChild<QToolBar*>(QStringLiteral("Categories"));
    ASSERT_NE(toolbar, nullptr);
    QStringList shown;
    for (QAction* action : toolbar->actions())
        shown << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    EXPECT_EQ(shown.join(QLatin1Char(' ')),
              QStringLiteral("actionAddCategory actionAddSubCategory actionEditCategory "
                             "actionDeleteCategory | actionCategoryMoveUp actionCategoryMoveDown | "
                             "actionCategoryOutdent actionCategoryIndent"));
    // A toolbar that is too narrow hides the buttons that do not fit, so a visible widget for each
    // action means that the panel is wide enough.
    for (QAction* action : toolbar->actions())
        EXPECT_TRUE(action->isSeparator() || toolbar->widgetForAction(action)->isVisible())
            << action->objectName().toStdString() << " is behind the toolbar's extension";

    // The real dialog, from the menu: typing goes to its name at once.
    QString focused;
    // Runs inside the dialog that the trigger below opens. It notes the name of the widget with
    // the focus and cancels, so no category is made; without the reject the trigger would not
    // return.
    QTimer::singleShot(200, [&focused] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
            qobject_cast<QDialog*>(dialog)->reject();
        }
    });
    window.UpdateCommands();
    window.findChild<QAction*>(QStringLiteral("actionAddCategory"))->trigger();
    EXPECT_EQ(focused, QStringLiteral("eName"));

    // The name tells which mode the command used: 1 gives "Garden", which the add must produce,
    // and another mode gives "Allotment", which the edit must produce.
    ScriptedCategoryDialog answers([](CategoryDataObject& data, int mode) {
        data.name = mode == 1 ? QStringLiteral("Garden") : QStringLiteral("Allotment");
        return true;
    });
    dm.CategoryEditor().SetDialog(&answers);
    // Clicks the button on the toolbar itself, so a button that is covered or not connected fails.
    // The commands are updated first, because the previous press changed the selection that they
    // read. A failed ASSERT leaves this lambda only.
    const auto press = [&](const char* name) {
        window.UpdateCommands();
        auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(
            window.findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly)));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    CategoryManager* categories = dm.GetKernel().Categories();
    const int before = categories->GetRoot()->ChildCount();
    press("actionAddCategory");
    ASSERT_EQ(categories->GetRoot()->ChildCount(), before + 1);
    // The new category is appended, so its index equals the number of children counted before the
    // press.
    Category* garden = categories->GetRoot()->Children(before);
    EXPECT_EQ(garden->GetName(), QStringLiteral("Garden"));
    // The new category is also the chosen one, and the next press relies on that to put the
    // sub-category under it.
    EXPECT_EQ(dm.CategoryTree().SelectedCategory(), garden);
    press("actionAddSubCategory");
    ASSERT_EQ(garden->ChildCount(), 1);
    // Chooses Garden again, so the edit changes it and not the sub-category just made.
    dm.CategoryTree().SelectCategory(garden);
    press("actionEditCategory");
    EXPECT_EQ(garden->GetName(), QStringLiteral("Allotment"));
}

} // namespace quill

namespace quill {

// Three runs on one program folder: the first changes the arrangement and closes, the second must
// find it as it was left, and the third starts without Dsk/ver.dsk and must show the panels as
// built.
TEST(MainWindowLayout, PanelsStayWhereTheUserLeftThemUntilTheLayoutVersionChanges)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("a")});
    const auto area = [](MainWindow& window) { return window.dockWidgetArea(window.FiltersBar()); };
    {
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({});
        MainWindow window(dm);
        window.ShowAtStart(); // first start: the panels as built
        EXPECT_EQ(area(window), Qt::RightDockWidgetArea);
        // From here on five things differ from a first start: the side of the filters, a hidden
        // toolbar, the grid's footer, the open page of the navigation bar, and that bar's width.
        window.addDockWidget(Qt::LeftDockWidgetArea, window.FiltersBar());
        window.findChild<QToolBar*>(QStringLiteral("Tasks"))->hide();
        window.Grid()->SetFooterVisible(false);
        window.NavigationBar()->findChild<QToolBox*>()->setCurrentIndex(2);
        window.NavigationBar()->show();
        window.resizeDocks({window.NavigationBar()}, {290}, Qt::Horizontal);
        // Lets the new dock sizes take effect before close() stores them.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.close());
    }
    // The version number is written beside the layout; a default of 0 makes a missing entry fail.
    EXPECT_EQ(Settings(home.Path("Dsk/ver.dsk"))
                  .Read(QStringLiteral("Version"), QStringLiteral("Value"), 0),
              31);
    {
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({});
        MainWindow window(dm);
        window.ShowAtStart();
        EXPECT_EQ(area(window), Qt::LeftDockWidgetArea) << "where the user left it";
        EXPECT_TRUE(window.findChild<QToolBar*>(QStringLiteral("Tasks"))->isHidden());
        // Asks whether the footer would show within the grid, so the answer does not depend on the
        // grid itself being on the screen.
        EXPECT_FALSE(window.Grid()->Footer()->isVisibleTo(window.Grid()));
        EXPECT_EQ(window.NavigationBar()->findChild<QToolBox*>()->currentIndex(), 2);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.NavigationBar()->isVisible());
        // A dock's width may shift by a few pixels when it is laid out again, so four either way
        // are allowed.
        EXPECT_NEAR(window.NavigationBar()->width(), 290, 4);
        EXPECT_TRUE(window.close());
    }
    // Without the version marker the arrangement starts over once.
    QFile::remove(home.Path("Dsk/ver.dsk"));
    {
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({});
        MainWindow window(dm);
        window.ShowAtStart();
        // The filters are back on the right and the toolbar is shown, although the previous run
        // closed with the user's arrangement in place.
        EXPECT_EQ(area(window), Qt::RightDockWidgetArea);
        EXPECT_FALSE(window.findChild<QToolBar*>(QStringLiteral("Tasks"))->isHidden());
        EXPECT_TRUE(window.isMaximized());
        EXPECT_TRUE(window.close());
    }
}

} // namespace quill

namespace quill {

TEST(MainWindowLayout, EveryPanelInItsPlaceAndInThePanelsList)
{
    ProgramHome home;
    MakeSampleDatabase(home.Path("Data/demo.qmdb"));
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.resize(1600, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* panels = window.findChild<QMenu*>(QStringLiteral("Panels"));
    ASSERT_NE(panels, nullptr);
    QStringList entries;
    // Notes each entry and switches on the panels that are not shown yet. An entry that is already
    // checked is left alone, because triggering it would hide its panel.
    for (QAction* entry : panels->actions()) {
        entries << entry->text();
        if (!entry->isChecked())
            entry->trigger(); // shows the panel
    }
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Navigation Bar"), QStringLiteral("Note"),
                                    QStringLiteral("Categories Bar"), QStringLiteral("Filters Bar"),
                                    QStringLiteral("Search result")}));
    EXPECT_EQ(window.dockWidgetArea(window.NavigationBar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(window.CategoriesBar()), Qt::RightDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(window.FiltersBar()), Qt::RightDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(window.SearchBar()), Qt::BottomDockWidgetArea);
    auto* groups = window.NavigationBar()->findChild<QToolBox*>();
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->count(), 3);
    EXPECT_EQ(groups->itemText(1), QStringLiteral("Task Operations"));
    // A link runs its command.
    auto* link = groups->widget(1)->findChild<QToolButton*>();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->defaultAction()->objectName(), QStringLiteral("actionNewTask"));
    if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        FindTaskParam request;
        request.searchText = QStringLiteral("call");
        dm.SearchResults().Search(request);
        QTest::qWait(500);
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(shots) +
                                       QStringLiteral("/main-window-panels.png")));
        // The view as a web page, for a picture of it in a browser.
        window.Grid()->GroupBy(TaskGridColumnOfField(tfPriority));
        ScriptedExportFiles files;
        // Stands in for the file dialog and returns the target path at once. `shots` is captured
        // by value, so the function holds its own copy.
        files.save = [shots](const QString&, const QString&) {
            return QString::fromLocal8Bit(shots) + QStringLiteral("/export-view.html");
        };
        window.Exporter().SetFiles(&files);
        // Answers No to a message box that comes up with the export, so the test does not stop at
        // a question.
        BoxAnswerer no(QMessageBox::No);
        window.UpdateCommands();
        Named(window, "actionExportViewToHTML")->trigger();
    }
}

} // namespace quill

namespace quill {

namespace {

// Relative luminance as the web accessibility guidelines define it: each channel is turned from
// its stored value into linear light, then weighted by how bright the eye sees it. The weights add
// up to 1, so white gives 1 and black 0; a channel at 0.5 comes to about 0.21.
double Luminance(const QColor& c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top whichever argument it is, so the order does not matter. Black on
// white gives 1.05 / 0.05 = 21, equal colours give 1. The added 0.05 also keeps black from causing
// a division by zero.
double Contrast(const QColor& a, const QColor& b)
{
    const double x = Luminance(a) + 0.05;
    const double y = Luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

} // namespace

TEST(GridStyles, EverySheetIsReadableAndTheChoiceIsKept)
{
    const QStringList names = GridStyleNames();
    ASSERT_EQ(names.size(), 35);
    EXPECT_EQ(names.front(), QStringLiteral("System"));
    EXPECT_EQ(names[1], QStringLiteral("Default"));
    EXPECT_EQ(names.back(), QStringLiteral("High Contrast White (large)"));
    QWidget grid;
    // Taken before a sheet is applied, as the measure for the large sheets and for the return to
    // the desktop's font.
    const int plainSize = grid.font().pointSize();
    // Leaves out "System", which is the choice of no sheet at all and is checked after the loop.
    for (const QString& name : names.mid(1)) {
        ASSERT_TRUE(ApplyGridStyle(&grid, name)) << name.toStdString();
        const QPalette p = grid.palette();
        // 7 is the guidelines' stricter limit for normal text and 4.5 their ordinary one, which is
        // what selected rows are held to.
        EXPECT_GE(Contrast(p.color(QPalette::Text), p.color(QPalette::Base)), 7.0)
            << name.toStdString();
        EXPECT_GE(Contrast(p.color(QPalette::Text), p.color(QPalette::AlternateBase)), 7.0)
            << name.toStdString();
        EXPECT_GE(Contrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)), 4.5)
            << name.toStdString();
        EXPECT_GE(Contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)), 7.0)
            << name.toStdString();
        // Compares two truth values, so it fails both when a large sheet does not enlarge the font
        // and when another one does. The same widget takes all sheets in turn, so a sheet after a
        // large one must also bring the size back down.
        EXPECT_EQ(grid.font().pointSize() > plainSize, name.endsWith(QStringLiteral("(large)")))
            << name.toStdString();
    }
    // False means that no sheet is in force. The call still has work to do, since the widget wears
    // the last sheet from the loop until then.
    EXPECT_FALSE(ApplyGridStyle(&grid, QStringLiteral("System")));
    EXPECT_EQ(grid.font().pointSize(), plainSize) << "back to the desktop's font";
    EXPECT_FALSE(grid.testAttribute(Qt::WA_SetPalette)) << "back to the desktop's colours";

    // The window keeps the choice between runs.
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("a")});
    // Two runs share the program folder: the first picks a sheet and closes, the second has to
    // find it chosen and drawn.
    for (int run = 0; run < 2; ++run) {
        AppContext dm(home.Path("quillmate"));
        dm.StartUp({});
        MainWindow window(dm);
        window.ShowAtStart();
        auto* box = window.findChild<QComboBox*>(QStringLiteral("cbStyleSheets"));
        ASSERT_NE(box, nullptr);
        if (run == 0) {
            box->setCurrentText(QStringLiteral("High Contrast Black"));
        } else {
            EXPECT_EQ(box->currentText(), QStringLiteral("High Contrast Black"));
            // The name in the box could be right while the colours are not, so the palette is
            // checked too.
            EXPECT_EQ(window.Grid()->palette().color(QPalette::Base), QColor(Qt::black));
            // Drawn so: the rows as well as the header and the footer.
            window.resize(1000, 700);
            QCoreApplication::processEvents();
            QWidget* viewport = window.Grid()->View()->viewport();
            const QImage rows = viewport->grab().toImage();
            int light = 0;
            // Looks at every seventh pixel both ways, which is quick and still spread over the
            // whole view, and counts those in the lighter half of the grey scale.
            for (int y = 0; y < rows.height(); y += 7)
                for (int x = 0; x < rows.width(); x += 7)
                    light += qGray(rows.pixel(x, y)) > 128 ? 1 : 0;
            // For a width of 1000 the loop visits 0 to 994, which is 1000 / 7 + 1 = 143 points.
            // White text on black makes some points light, so up to a tenth of them may be.
            const int samples = (rows.height() / 7 + 1) * (rows.width() / 7 + 1);
            EXPECT_LT(light, samples / 10)
                << "the rows are not dark: " << light << " of " << samples << " points are light";
            if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty())
                for (const char* sheet : {"High Contrast Black", "High Contrast White"}) {
                    // The picture's name comes from the sheet's: "High Contrast Black" becomes
                    // "high-contrast-black.png".
                    box->setCurrentText(QLatin1String(sheet));
                    QCoreApplication::processEvents();
                    window.grab().save(QString::fromLocal8Bit(shots) + QLatin1Char('/') +
                                       QString::fromLatin1(sheet).toLower().replace(
                                           QLatin1Char(' '), QLatin1Char('-')) +
                                       QStringLiteral(".png"));
                }
        }
        // Closing is what stores the choice, so the first run has to pass here before the second
        // can read it.
        window.close();
    }
}

} // namespace quill

namespace quill {

TEST(MainWindowCommands, WithoutADatabaseOnlyTheCommandsThatNeedNoneAreEnabled)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"), {QStringLiteral("a")});
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.show();
    const QStringList always{
        QStringLiteral("actionNewDatabase"), QStringLiteral("actionOpenDatabase"),
        QStringLiteral("actionExit"),        QStringLiteral("actionHelp"),
        QStringLiteral("actionShowTips"),    QStringLiteral("actionAbout"),
        QStringLiteral("actionShowNotes")};
    const QStringList needOne{QStringLiteral("actionSaveDatabase"),
                              QStringLiteral("actionColumns"),
                              QStringLiteral("actionExportViewToExcel"),
                              QStringLiteral("actionExportViewToHTML"),
                              QStringLiteral("actionExportViewToText"),
                              QStringLiteral("actionExportViewToXML"),
                              QStringLiteral("actionExportCSV"),
                              QStringLiteral("actionImportCSV"),
                              QStringLiteral("actionPrint"),
                              QStringLiteral("actionPrintPreview"),
                              QStringLiteral("actionCategoryPrint"),
                              QStringLiteral("actionExportCategoryToTxt"),
                              QStringLiteral("actionNewTask"),
                              QStringLiteral("actionFindTasks"),
                              QStringLiteral("actionAddCategory")};
    window.UpdateCommands();
    // Checked with a database open first. Without this, a command that is off for some other
    // reason would pass the later check for the wrong cause.
    for (const QString& name : needOne)
        EXPECT_TRUE(window.findChild<QAction*>(name)->isEnabled()) << name.toStdString();

    dm.GetKernel().TakeStream().reset();
    // The signal has to be sent by hand, because the stream was taken from the kernel directly and
    // not closed through a command.
    Q_EMIT dm.Commands().databaseChanged();
    window.UpdateCommands();
    for (const QString& name : always)
        EXPECT_TRUE(window.findChild<QAction*>(name)->isEnabled()) << name.toStdString();
    for (const QString& name : needOne)
        EXPECT_FALSE(window.findChild<QAction*>(name)->isEnabled()) << name.toStdString();
    // Every command's hint names its shortcut.
    for (QAction* action : window.findChildren<QAction*>()) {
        // Passes over actions without a shortcut or an object name. The shortcut is compared in
        // its native form, the way the desktop writes it in a hint.
        if (!action->shortcut().isEmpty() && !action->objectName().isEmpty()) {
            EXPECT_TRUE(
                action->toolTip().contains(action->shortcut().toString(QKeySequence::NativeText)))
                << action->objectName().toStdString();
        }
    }
}

} // namespace quill

namespace quill {

// Presses real keys on the grid and looks at the effect, not at the action. Dialogs are replaced
// by functions that count the call and cancel, so nothing waits for a user and nothing is printed.
TEST(MainWindowCommands, ShortcutsDoWhatTheySay)
{
    ProgramHome home;
    MakeDatabase(home.Path("Data/demo.qmdb"),
                 {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    AppContext dm(home.Path("quillmate"));
    dm.StartUp({});
    MainWindow window(dm);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TaskManager* tasks = dm.GetKernel().Tasks();
    QWidget* grid = window.Grid()->View();
    // Puts the test back on a known task with the focus in the grid and the commands up to date.
    // The commands act on the focused task, and a key may have moved it.
    const auto focusOn = [&](int index) {
        dm.TaskView().SetFocusedTaskIndex(index);
        grid->setFocus();
        window.UpdateCommands();
    };
    const auto press = [&](QKeySequence keys) {
        // A QKeySequence can hold several key strokes; the ones used here have a single one, so
        // the first is the whole shortcut.
        const QKeyCombination key = keys[0];
        QTest::keyClick(grid, key.key(), key.keyboardModifiers());
        QCoreApplication::processEvents();
    };
    int asked = 0;
    ScriptedFindDialog findDialog([&](FindTaskParam&) {
        ++asked;
        // False means that the user cancelled, so no search follows; the counter is the only
        // trace.
        return false;
    });
    dm.SearchResults().SetDialog(&findDialog);
    int printed = 0;
    ScriptedPrintDialogs printDialogs;
    window.Printer().SetDialogs(&printDialogs);
    printDialogs.printer = [&](QPrinter&) {
        ++printed;
        return false;
    };
    // The rows run in order and share the same database, so the order matters: duplicating makes 4
    // tasks of 3, and the priority goes up to 3 before the next row brings it down to 2.
    const struct
    {
        QKeySequence keys;
        std::function<bool()> done;
        const char* what;
    } table[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_D), [&] { return tasks->Count() == 4; }, "duplicates"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up),
         [&] { return dm.TaskView().FocusedTask()->GetPriority() == 3; }, "raises the priority"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
         [&] { return dm.TaskView().FocusedTask()->GetPriority() == 2; }, "lowers it again"},
        {QKeySequence(Qt::CTRL | Qt::Key_N), [&] { return !window.Grid()->View()->Preview(); },
         "hides the notes"},
        {QKeySequence(Qt::CTRL | Qt::Key_F), [&] { return asked == 1; }, "opens Find"},
        {QKeySequence(Qt::CTRL | Qt::Key_P), [&] { return printed == 1; }, "opens Print"},
    };
    for (const auto& entry : table) {
        focusOn(0);
        press(entry.keys);
        EXPECT_TRUE(entry.done()) << entry.what;
    }

    // Ctrl+F9 clears a filter; Del asks and deletes.
    dm.TaskView().ApplyColumnFilter(TaskGridColumnOfField(tfStatus), 1);
    focusOn(0);
    window.UpdateCommands();
    press(QKeySequence(Qt::CTRL | Qt::Key_F9));
    EXPECT_FALSE(dm.TaskView().HasFilterConditions());
    // Clearing the filter changed which rows are shown, so the first task is focused again before
    // the delete.
    focusOn(0);
    BoxAnswerer yes(QMessageBox::Yes);
    press(QKeySequence(Qt::Key_Delete));
    // The duplicate had made four tasks of the three, so one deletion leads back to three.
    EXPECT_EQ(tasks->Count(), 3);
}

} // namespace quill
