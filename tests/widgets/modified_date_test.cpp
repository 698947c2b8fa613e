// Every way a task changes in the window stamps its "Date Last Modified";
// an import keeps the date of change the file gives and stamps the rest.
// Imports show in the category counts at once and are saved at once.
#include "base/clock.h"
#include "base/date_time.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/category_tree_controller.h"
#include "presentation/task_edit_controller.h"
#include "presentation/task_grid_model.h"
#include "presentation/task_view_controller.h"
#include "presentation/view_exporter.h"
#include "support/qt_print.h"
#include "support/scripted_dialogs.h"
#include "widgets/category_tree.h"
#include "widgets/task_grid.h"
#include "widgets/window_fixture.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>

namespace quill {

using DateUtil::Make;

namespace {

// Changes tasks in every way the window offers, with the clock held still, and compares the stored
// dates of change exactly. Tasks are written at one fixed time and edited at a later one, so a
// missing stamp shows as the older date. Imports go through the real menu actions on files written
// to a scratch folder. The fixture can also read category counts from the tree and task names from
// the file on disk, which shows that an import reached both.
const DateTime kWritten = Make(2026, 3, 1, 8, 0);
// A day and some hours after kWritten, so a stamp made by an edit cannot be mistaken for the date
// of creation.
const DateTime kNow = Make(2026, 3, 2, 14, 25);
// "20251120T170500Z" in a file, in local time.
const DateTime kFileSays =
    DateUtil::FromQDateTime(QDateTime(QDate(2025, 11, 20), QTime(17, 5), Qt::UTC).toLocalTime());

// The clock is shared by the whole program, so SetUp and TearDown take care of when it is fixed
// and released. The other helpers look tasks up by name, since names are what the test files
// contain.
class ModifiedDateTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Fixed before the database is written, so all five tasks carry this time.
        Clock::SetFixed(kWritten);
        WriteDatabase([](Kernel& k) {
            Category* root = k.Categories()->GetRoot();
            for (const char* name : {"Work", "Home"}) {
                Category* category = root->AddChild();
                category->SetName(QString::fromLatin1(name));
            }
            for (const char* name : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}) {
                Task* task = k.Tasks()->CreateTask();
                task->SetName(QString::fromLatin1(name));
                task->SetCategory(k.Categories()->FindByName(QStringLiteral("Work")));
            }
        });
        Start();
        // Moved on after the window has loaded the file; whatever gets kNow was changed by the
        // test and not by loading.
        Clock::SetFixed(kNow);
        tasks = dm->GetKernel().Tasks();
        // Reads importFile when the command asks for a file, so Import can name a new one each
        // time.
        files.open = [this](const QString&) { return importFile; };
        window->Exporter().SetFiles(&files);
    }
    // The window is taken down first, still under the fixed clock; then the system time returns
    // for the tests that follow.
    void TearDown() override
    {
        WindowFixture::TearDown();
        Clock::UseSystem();
    }
    // Returns the first task with exactly this name, or null. The task list is searched on each
    // call, so tasks that were renamed or imported a moment ago are found.
    Task* Named(const QString& name) const
    {
        for (int i = 0; i < tasks->Count(); ++i)
            if (tasks->Items(i)->GetName() == name)
                return tasks->Items(i);
        return nullptr;
    }
    // Writes the bytes to a file, runs the import action on it and answers its report. An ASSERT
    // that fails in here ends this helper, not the calling test.
    void Import(const char* action, const QString& name, const QByteArray& bytes)
    {
        importFile = scratch.filePath(name);
        QFile file(importFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed before the action runs, so that the importer finds all the bytes on disk.
        file.close();
        BoxAnswerer report;
        // Triggering a disabled action does nothing, so the actions' state is refreshed first.
        window->UpdateCommands();
        window->findChild<QAction*>(QLatin1String(action))->trigger();
        // Each import must show one message and no further question.
        ASSERT_EQ(report.texts.size(), 1);
    }
    // The open and the total count beside a category in the tree.
    QString Counts(const char* category) const
    {
        const QModelIndex found = CategoryRow(category);
        // A category missing from the tree gives an empty text, which equals no expected count.
        if (!found.isValid())
            return {};
        return found.siblingAtColumn(CategoryTreeController::CategoryTreeColumn_UnDoneCount)
                   .data()
                   .toString() +
               QLatin1Char('/') +
               found.siblingAtColumn(CategoryTreeController::CategoryTreeColumn_ItemCount)
                   .data()
                   .toString();
    }
    QModelIndex CategoryRow(const char* category) const
    {
        const QAbstractItemModel* tree = window->CategoryTreeWidget()->model();
        // Starts at the first top row, goes down into the children and stops at the first exact
        // match.
        const QModelIndexList found =
            tree->match(tree->index(0, 0), Qt::DisplayRole, QString::fromLatin1(category), 1,
                        Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    }
    // The names of the tasks in the file on disk.
    QStringList Saved() const
    {
        // A save may still be under way; reading before it ends could find the older file.
        dm->Commands().WaitForSaves();
        auto file = std::make_unique<DatabaseFile>();
        if (!file->OpenForReading(path))
            return {};
        // A separate kernel loads the file, so the names come from the disk and not from the
        // window's memory.
        Kernel saved;
        saved.SetStream(std::move(file));
        if (!saved.Load(false))
            return {};
        QStringList names;
        for (int i = 0; i < saved.Tasks()->Count(); ++i)
            names << saved.Tasks()->Items(i)->GetName();
        return names;
    }

    TaskManager* tasks = nullptr;
    ScriptedExportFiles files;
    QTemporaryDir scratch;
    QString importFile;
};

} // namespace

TEST_F(ModifiedDateTest, EveryEditStampsTheTaskAndImportsKeepTheFilesDate)
{
    TaskViewController& view = dm->TaskView();
    // Stands in for the task dialog: it sets the priority to 4 and returns true, as OK would.
    ScriptedTaskDialog priorityFour([](TaskDataObject& buffer, int) {
        buffer.priority = 4;
        return true;
    });
    // The rows run in order on one window and build on each other: a row with an empty edit checks
    // a second task from the import just before it. An empty task name means the last task in the
    // list.
    const struct
    {
        const char* path;
        std::function<void()> edit;
        const char* task; // the task to look at afterwards
        DateTime modified;
    } paths[] = {
        {"the task dialog",
         [&] {
             dm->TaskEditor().SetDialog(&priorityFour);
             dm->TaskEditor().EditTask(Named(QStringLiteral("Alpha")));
         },
         "Alpha", kNow},
        {"F2",
         [&] {
             // F2 renames the focused task, so the focus has to be on "Beta" first.
             view.SetFocusedTask(Named(QStringLiteral("Beta")));
             QWidget* grid = window->Grid()->View();
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_F2);
             // The editor exists once F2 has been handled. This ASSERT leaves the lambda alone;
             // the loop then fails to find "Beta renamed".
             auto* editor = grid->findChild<QLineEdit*>(QStringLiteral("renameEditor"));
             ASSERT_NE(editor, nullptr);
             editor->setText(QStringLiteral("Beta renamed"));
             QTest::keyClick(editor, Qt::Key_Return);
         },
         "Beta renamed", kNow},
        {"quick add",
         [&] {
             auto* line = window->findChild<QLineEdit*>(QStringLiteral("quickAdd"));
             ASSERT_NE(line, nullptr);
             line->setFocus();
             // "#Work" names the category and is not part of the task's name, which becomes "Buy
             // milk".
             QTest::keyClicks(line, QStringLiteral("Buy milk #Work"));
             QTest::keyClick(line, Qt::Key_Return);
             // The line is cleared when the task is accepted; if it is not, the preview text is
             // printed as a hint.
             EXPECT_TRUE(line->text().isEmpty())
                 << window->findChild<QLabel*>(QStringLiteral("quickAddPreview"))
                        ->text()
                        .toStdString();
         },
         "Buy milk", kNow},
        {"the Done tick",
         [&] {
             view.SetFocusedTask(Named(QStringLiteral("Gamma")));
             view.ToggleFocusedDone(true);
         },
         "Gamma", kNow},
        {"a drag onto a category",
         [&] {
             view.SelectTasks({Named(QStringLiteral("Delta"))}, false);
             QMimeData tasksDragged;
             // The data is empty and gives just the type of the drag; the task to move is the one
             // selected above.
             tasksDragged.setData(QString::fromLatin1(TaskGridModel::kTaskMimeType), {});
             const QModelIndex home = CategoryRow("Home");
             ASSERT_TRUE(home.isValid());
             dm->CategoryTree().Drop(&tasksDragged, home, false);
         },
         "Delta", kNow},
        {"paste",
         [&] {
             dm->CategoryTree().SelectCategory(Named(QStringLiteral("Epsilon"))->GetCategory());
             view.SelectTasks({Named(QStringLiteral("Epsilon"))}, false);
             window->UpdateCommands();
             window->findChild<QAction*>(QStringLiteral("actionTaskView_CopyTasks"))->trigger();
             // One minute later, 1/1440 of a day, so the copy must be stamped 14:26. A copy that
             // took a date from the time of copying would show 14:25 or earlier.
             Clock::SetFixed(kNow + 1.0 / 1440);
             window->UpdateCommands();
             window->findChild<QAction*>(QStringLiteral("actionTaskView_PasteTasks"))->trigger();
             // Set back, because the rows after this one expect kNow again.
             Clock::SetFixed(kNow);
         },
         "", kNow + 1.0 / 1440}, // the pasted copy: the last task
        {"a CSV record without its date of change",
         [&] {
             // The file has no column for the date of change, so the record gets the time of the
             // import.
             Import("actionImportCSV", QStringLiteral("plain.csv"),
                    "\"name\",\"priority\"\r\"From CSV\",\"3\"\r");
         },
         "From CSV", kNow},
        {"a CSV record with its date of change before other values",
         [&] {
             // The date comes first on purpose: setting the name, priority and category afterwards
             // must not replace it with the current time.
             Import("actionImportCSV", QStringLiteral("dated.csv"),
                    "\"date_modified\",\"name\",\"priority\",\"category\"\r\"" +
                        DateUtil::FormatIso(kFileSays).toUtf8() +
                        "\",\"Dated CSV\",\"3\",\"Work\"\r");
         },
         "Dated CSV", kFileSays},
        {"Taskwarrior",
         [&] {
             // One file with two tasks, the second without "modified"; the next row of the table
             // looks at that one. The date in the file is UTC and is expected in local time.
             Import("actionImportTaskwarrior", QStringLiteral("tw.json"),
                    R"([{"uuid":"0b0f7d3e-54a4-4f0c-9a4b-1f5f1c3a7e01","status":"pending",
                        "description":"From Taskwarrior","entry":"20251101T090000Z",
                        "modified":"20251120T170500Z"},
                       {"uuid":"0b0f7d3e-54a4-4f0c-9a4b-1f5f1c3a7e02","status":"pending",
                        "description":"Undated Taskwarrior","entry":"20251101T090000Z"}])");
         },
         "From Taskwarrior", kFileSays},
        {"Taskwarrior without a date of change", [] {}, "Undated Taskwarrior", kNow},
        {"iCalendar with LAST-MODIFIED",
         [&] {
             // Again two entries in one file, one with a date of change and one without, the
             // latter checked by the next row.
             Import("actionImportICalendar", QStringLiteral("todo.ics"),
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                    "BEGIN:VTODO\r\nUID:dated@example.org\r\nSUMMARY:Dated to-do\r\n"
                    "LAST-MODIFIED:20251120T170500Z\r\nEND:VTODO\r\n"
                    "BEGIN:VTODO\r\nUID:undated@example.org\r\nSUMMARY:Undated to-do\r\n"
                    "END:VTODO\r\nEND:VCALENDAR\r\n");
         },
         "Dated to-do", kFileSays},
        {"iCalendar without LAST-MODIFIED", [] {}, "Undated to-do", kNow},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        p.edit();
        QApplication::processEvents();
        // Looked up after the edit, since the task may have been renamed or created by it.
        const Task* task =
            *p.task ? Named(QString::fromLatin1(p.task)) : tasks->Items(tasks->Count() - 1);
        ASSERT_NE(task, nullptr);
        // Compared as text, so a tiny rounding difference in the fraction of a day does not
        // matter.
        EXPECT_EQ(DateUtil::FormatIso(task->GetDateModified()), DateUtil::FormatIso(p.modified));
    }

    // A task brought up to date by an iCalendar file without LAST-MODIFIED
    // changed now, not when it was made.
    Clock::SetFixed(kNow + 1);
    // The UID is that of the undated to-do imported earlier, so the import changes that task and
    // its name.
    Import("actionImportICalendar", QStringLiteral("again.ics"),
           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
           "BEGIN:VTODO\r\nUID:undated@example.org\r\nSUMMARY:Undated to-do, changed\r\n"
           "END:VTODO\r\nEND:VCALENDAR\r\n");
    const Task* updated = Named(QStringLiteral("Undated to-do, changed"));
    ASSERT_NE(updated, nullptr);
    // One day after the first import: 3 March, 14:25.
    EXPECT_EQ(updated->GetDateModified(), kNow + 1);
}

// The category counts follow an import at once, and the import is on disk
// before its report is read.
TEST_F(ModifiedDateTest, ImportsCountAndAreSavedAtOnce)
{
    // Open and total: the five tasks written by SetUp are in "Work" and none is done.
    EXPECT_EQ(Counts("Work"), QStringLiteral("5/5"));
    Import("actionImportCSV", QStringLiteral("two.csv"),
           "\"name\",\"category\"\r\"One\",\"Work\"\r\"Two\",\"Home\"\r");
    // One record goes to each category, so "Work" rises from five to six and "Home" from none to
    // one.
    EXPECT_EQ(Counts("Work"), QStringLiteral("6/6"));
    EXPECT_EQ(Counts("Home"), QStringLiteral("1/1"));
    EXPECT_TRUE(Saved().contains(QStringLiteral("Two")));

    Import("actionImportTaskwarrior", QStringLiteral("tw.json"),
           R"([{"uuid":"0b0f7d3e-54a4-4f0c-9a4b-1f5f1c3a7e03","status":"pending",
               "description":"Three","project":"Home","entry":"20251101T090000Z"}])");
    // The "project" of a Taskwarrior task becomes its category.
    EXPECT_EQ(Counts("Home"), QStringLiteral("2/2"));
    EXPECT_TRUE(Saved().contains(QStringLiteral("Three")));

    Import("actionImportICalendar", QStringLiteral("four.ics"),
           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
           "BEGIN:VTODO\r\nUID:four@example.org\r\nSUMMARY:Four\r\nCATEGORIES:Home\r\n"
           "END:VTODO\r\nEND:VCALENDAR\r\n");
    // CATEGORIES plays the same part in an iCalendar file.
    EXPECT_EQ(Counts("Home"), QStringLiteral("3/3"));
    EXPECT_TRUE(Saved().contains(QStringLiteral("Four")));

    dm->TaskView().SelectTasks({Named(QStringLiteral("Four"))}, false);
    dm->CategoryTree().SelectCategory(
        dm->GetKernel().Categories()->FindByName(QStringLiteral("Home")));
    window->UpdateCommands();
    window->findChild<QAction*>(QStringLiteral("actionTaskView_CopyTasks"))->trigger();
    // Refreshed again after the copy, because whether paste is available can depend on what was
    // copied.
    window->UpdateCommands();
    window->findChild<QAction*>(QStringLiteral("actionTaskView_PasteTasks"))->trigger();
    QApplication::processEvents();
    // The pasted copy lands in the selected category, "Home", and is counted there like an import.
    EXPECT_EQ(Counts("Home"), QStringLiteral("4/4"));
    // The original and its copy share a name, so the file must hold it twice.
    EXPECT_EQ(Saved().count(QStringLiteral("Four")), 2);
}

} // namespace quill
