/*
 * Runs Taskwarrior JSON exports through the importer into a test kernel backed by an in-memory
 * database, then checks the tasks, the category tree and the report that come out. Input is either
 * a fixture export read from disk or a short text written in the test, and it goes through Import,
 * which returns success and fills a report or an error text. The kernel gets its stream before an
 * import runs, and results are read back through its task and category managers. The tests cover
 * mapping, a repeated import, too deep projects, rejected input, odd spacing and finished
 * occurrences.
 */
#include "base/clock.h"
#include "kernel/database_stream.h"
#include "kernel/taskwarrior_import.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace quill {

namespace {

// Returns an empty array when the fixture cannot be opened, so the caller has to check for that
// before importing.
QByteArray Export()
{
    QFile file(QStringLiteral(QUILL_FIXTURES_DIR "/taskwarrior/export.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A moment Taskwarrior wrote in UTC, as this computer's local time.
DateTime Utc(int year, int month, int day, int hour, int minute)
{
    // The moment is built in UTC and then converted, so the expected values follow the time zone
    // of the machine that runs the test. Building it directly as local time would pass only where
    // local time is UTC.
    return DateUtil::FromQDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()).toLocalTime());
}

} // namespace

TEST(TaskwarriorImport, AnExportComesInWithWhatMapsAndAReportOfTheRest)
{
    const QByteArray json = Export();
    ASSERT_FALSE(json.isEmpty());
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    TaskwarriorImport import(kernel);
    TaskwarriorImport::Report report;
    QString error;
    ASSERT_TRUE(import.Import(json, report, error)) << error.toStdString();
    // Ten entries: one deleted and two pending occurrences of the two
    // recurring tasks stay out.
    EXPECT_EQ(report.imported, 7);
    // The count in the report has to match what is really in the kernel; an extra task made on the
    // way would show here.
    EXPECT_EQ(kernel.tasks->Count(), 7);
    EXPECT_TRUE(report.notes.join(u'\n').contains(QStringLiteral("1 deleted task(s) left out")))
        << report.notes.join(u'\n').toStdString();
    EXPECT_TRUE(report.notes.join(u'\n').contains(QStringLiteral("2 pending occurrence(s)")));

    // One row for each imported task. The category is the full path with slashes, and "My Tasks"
    // is the top-level category used for a task without a project. Done and status are checked
    // separately, because completion has to set both: only the last row has done true, and it is
    // also the only one with stOk.
    const struct
    {
        const char* name;
        const char* category;
        std::uint8_t priority;
        std::uint8_t status;
        bool done;
        std::uint8_t recurrence;
    } expected[] = {
        {"Write the quarterly report", "Work/Reports", prHigh, stCreated, false, rkOnce},
        {"Buy milk", "Home", prLow, stCreated, false, rkOnce},
        {"Water the plants", "Home/Garden", prNormal, stCreated, false, rkWeekly},
        {"Renew passport", "My Tasks", prNormal, stWaiting, false, rkOnce},
        {"Fix the bike", "Home/Garage", prNormal, stOpen, false, rkOnce},
        {"Pay rent", "Home", prNormal, stCreated, false, rkMonthly},
        {"Call the plumber", "Home", prNormal, stOk, true, rkOnce},
    };
    for (const auto& e : expected) {
        // The lookup is by name, so the names in the table must stay distinct. A missing task ends
        // the test here, since the checks below use the pointer.
        const Task* task = kernel.Named(QString::fromUtf8(e.name));
        ASSERT_NE(task, nullptr) << e.name;
        EXPECT_EQ(TestKernel::PathOf(task->GetCategory()), QString::fromUtf8(e.category)) << e.name;
        EXPECT_EQ(task->GetPriority(), e.priority) << e.name;
        EXPECT_EQ(task->GetStatus(), e.status) << e.name;
        EXPECT_EQ(task->GetDone(), e.done) << e.name;
        EXPECT_EQ(task->GetRecurrenceKind(), e.recurrence) << e.name;
    }

    Task* report1 = kernel.Named(QStringLiteral("Write the quarterly report"));
    EXPECT_TRUE(report1->GetIsDueDate());
    EXPECT_EQ(report1->GetDueDate(), Utc(2027, 1, 15, 14, 30));
    // The order of the lines matters as well as their text: the words with a plus sign are
    // gathered into one line, which comes last.
    EXPECT_EQ(report1->NotePlainText(), (QStringList{QStringLiteral("Figures from finance first"),
                                                     QStringLiteral("Ask Ann about the chart"),
                                                     QStringLiteral("+q1 +writing")}));
    // The imported task must carry an id that still parses in the form the program's own items
    // use.
    EXPECT_TRUE(BaseItem::ParseId(report1->GetId()));
    EXPECT_EQ(kernel.Named(QStringLiteral("Water the plants"))->GetDueDate(),
              Utc(2027, 1, 4, 9, 0));
    EXPECT_FALSE(kernel.Named(QStringLiteral("Buy milk"))->GetIsDueDate());
    Task* plumber = kernel.Named(QStringLiteral("Call the plumber"));
    EXPECT_EQ(plumber->NotePlainText(), QStringList{QStringLiteral("+urgent")});
    // Only bounds are checked here: completion must be later than the start of 2026, and creation
    // must not come after completion.
    EXPECT_GT(plumber->GetDateCompleted(), Utc(2026, 1, 1, 0, 0));
    EXPECT_LE(plumber->GetDateCreated(), plumber->GetDateCompleted());

    // A second import of the same export adds nothing.
    TaskwarriorImport::Report again;
    // A fresh report is used, so notes left from the first run cannot satisfy the check for the
    // tasks already present.
    ASSERT_TRUE(import.Import(json, again, error));
    EXPECT_EQ(again.imported, 0);
    EXPECT_EQ(kernel.tasks->Count(), 7);
    EXPECT_TRUE(again.notes.join(u'\n').contains(QStringLiteral("7 task(s) already")));
}

// A project deeper than the tree may be goes into its deepest allowed level,
// the report says so, and the database saved afterwards opens again.
TEST(TaskwarriorImport, AProjectDeeperThanTheTreeIsFolded)
{
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    QStringList levels;
    // Builds the project path p0.p1 and so on up to p249, which is 250 levels. With 200 levels
    // kept, p0 to p199 become categories and the 50 names from p200 on are folded into p199, the
    // name expected below.
    for (int i = 0; i < 250; ++i)
        levels << QStringLiteral("p%1").arg(i);
    const QByteArray json = QStringLiteral("[{\"uuid\":\"0b0f7d3e-54a4-4f0c-9a4b-1f5f1c3a7e01\","
                                           "\"status\":\"pending\",\"description\":\"Deep\","
                                           "\"project\":\"%1\"}]")
                                .arg(levels.join(QLatin1Char('.')))
                                .toUtf8();
    TaskwarriorImport::Report report;
    QString error;
    ASSERT_TRUE(TaskwarriorImport(kernel).Import(json, report, error)) << error.toStdString();
    ASSERT_EQ(kernel.tasks->Count(), 1);
    // Read only after the count was asserted to be 1, so position 0 exists.
    const Category* category = kernel.tasks->Items(0)->GetCategory();
    EXPECT_EQ(category->GetLevel(), Category::kMaxLevel);
    EXPECT_EQ(category->GetName(), QStringLiteral("p199"));
    EXPECT_TRUE(report.notes.join(QLatin1Char('\n')).contains(QStringLiteral("deeper than 200")))
        << report.notes.join(QLatin1Char('\n')).toStdString();
    kernel.Save();
    TestKernel again;
    // The second kernel starts from the bytes the first one saved. The cast relies on the stream
    // still being the MemoryDatabase set at the start of this test.
    again.SetStream(std::make_unique<MemoryDatabase>(
        static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes()));
    ASSERT_TRUE(again.Load(false));
    EXPECT_EQ(again.tasks->Count(), 1);
}

TEST(TaskwarriorImport, WhatIsNotAnExportChangesNothing)
{
    // One kernel serves all the cases, so anything a rejected import leaves behind also fails the
    // cases after it.
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    // Taken as a baseline, so the test does not depend on how many categories a new kernel starts
    // with.
    const int categories = kernel.categories->Count();
    // The reason is a fragment looked for inside the error text, not the whole message. In the
    // third case the first entry is valid and names a new project while the second has no
    // description: an importer that stored tasks as it read them would leave one task and the
    // category "New" behind.
    const struct
    {
        QByteArray json;
        const char* reason;
    } cases[] = {
        {"[{\"description\": \"cut", "it is not JSON"},
        {"{\"description\": \"one\"}", "not the list of tasks"},
        {"[{\"description\": \"fine\", \"project\": \"New\"}, {\"status\": \"pending\"}]",
         "not a task with a description"},
        {"[42]", "not a task with a description"},
        // Each task is read on its own; what stands between them is still JSON.
        {"[{\"description\": \"a\"},]", "it is not JSON"},
        {"[{\"description\": \"a\"}] and more", "it is not JSON"},
        {"[{\"description\": \"a\"}", "it is not JSON"},
        {"[{\"description\": \"a\"}}]", "it is not JSON"},
        {"[{\"description\": \"a\"} {\"description\": \"b\"}]", "it is not JSON"},
        {"[{\"description\": \"a\", }]", "it is not JSON"},
        {"", "it is not JSON"},
    };
    for (const auto& c : cases) {
        TaskwarriorImport::Report report;
        QString error;
        EXPECT_FALSE(TaskwarriorImport(kernel).Import(c.json, report, error))
            << c.json.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_EQ(kernel.tasks->Count(), 0) << c.json.toStdString();
        EXPECT_EQ(kernel.categories->Count(), categories) << c.json.toStdString();
    }
}

// Tasks are found however the export spaces them, and a description may
// hold anything JSON allows in a string.
TEST(TaskwarriorImport, EveryTaskOfTheListIsFoundWhateverItHolds)
{
    // The texts are chosen against a reader that cuts the list up by brackets and commas. In the
    // third, brackets, commas, escaped quotes and a backslash stand inside strings and must not
    // end the task. In the fourth, the description nested in an annotation comes first and must
    // not be taken for the task's own. An empty list is a valid export with no tasks, unlike empty
    // input, which is refused.
    const struct
    {
        QByteArray json;
        QStringList names;
    } cases[] = {
        {"[]", {}},
        {" \n[ ]\n", {}},
        {"\r\n[\r\n  {\"description\": \"one\"} ,\n\t{\"description\":\"two\"}\r\n]\r\n",
         {QStringLiteral("one"), QStringLiteral("two")}},
        {R"([{"description": "a, [b] {c} \"d\" \\", "tags": ["x,y", "]"]}])",
         {QStringLiteral(R"(a, [b] {c} "d" \)")}},
        {R"([{"annotations": [{"description": "note"}], "description": "\u00e9t\u00e9"}])",
         {QStringLiteral("\u00e9t\u00e9")}},
    };
    for (const auto& c : cases) {
        // A new kernel for each case, because the names are collected from the first task to the
        // last and earlier cases would add to them.
        TestKernel kernel;
        kernel.SetStream(std::make_unique<MemoryDatabase>());
        TaskwarriorImport::Report report;
        QString error;
        ASSERT_TRUE(TaskwarriorImport(kernel).Import(c.json, report, error))
            << c.json.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(report.imported, c.names.size()) << c.json.toStdString();
        QStringList names;
        for (int i = 0; i < kernel.tasks->Count(); ++i)
            names << kernel.tasks->Items(i)->GetName();
        // Comparing the lists also fixes the order: tasks come in as the export lists them.
        EXPECT_EQ(names, c.names) << c.json.toStdString();
    }
}

// Projects are looked up through a table made once per import; it must
// still find what the import itself made, the first top-level category
// made for tasks without a project included.
TEST(TaskwarriorImport, AProjectSeenAgainFindsItsCategory)
{
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    // Without any top-level category the import has to make one itself for the first task, which
    // names no project.
    kernel.categories->Clear();
    ASSERT_EQ(kernel.categories->GetRoot()->ChildCount(), 0);
    TaskwarriorImport::Report report;
    QString error;
    ASSERT_TRUE(TaskwarriorImport(kernel).Import(
        R"([{"description": "no project"},
            {"description": "a", "project": "Home.Garden"},
            {"description": "b", "project": "My Tasks"},
            {"description": "c", "project": "Home.Garden"},
            {"description": "d", "project": "Home"}])",
        report, error))
        << error.toStdString();
    Category* root = kernel.categories->GetRoot();
    // Five tasks lead to three categories. The first makes "My Tasks", "a" makes Home and Garden
    // beneath it, and "b", "c" and "d" must find what is there. A lookup that missed them would
    // give more than two children here or a second Garden below Home.
    ASSERT_EQ(root->ChildCount(), 2);
    EXPECT_EQ(root->Children(0)->GetName(), QStringLiteral("My Tasks"));
    EXPECT_EQ(root->Children(1)->GetName(), QStringLiteral("Home"));
    EXPECT_EQ(root->Children(1)->ChildCount(), 1);
    EXPECT_EQ(kernel.Named(QStringLiteral("b"))->GetCategory(), root->Children(0));
    EXPECT_EQ(kernel.Named(QStringLiteral("no project"))->GetCategory(), root->Children(0));
    EXPECT_EQ(kernel.Named(QStringLiteral("a"))->GetCategory(),
              kernel.Named(QStringLiteral("c"))->GetCategory());
    EXPECT_EQ(kernel.Named(QStringLiteral("d"))->GetCategory(), root->Children(1));
}

// A finished occurrence of a recurring task (its template not in the
// export) is one done task: giving it the recurrence would tick a recurring
// task, which keeps a done copy and moves on, adding a task the report does
// not count.
TEST(TaskwarriorImport, AFinishedOccurrenceIsOneDoneTask)
{
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    TaskwarriorImport::Report report;
    QString error;
    ASSERT_TRUE(TaskwarriorImport(kernel).Import(
        R"([{"description": "Pay rent", "status": "completed", "recur": "monthly",
             "due": "20270201T000000Z", "end": "20270202T120000Z",
             "uuid": "1d1aa3b3-1040-470c-bd2f-de2bdfd7d37e"}])",
        report, error))
        << error.toStdString();
    EXPECT_EQ(report.imported, 1);
    // Guards the access to position 0, and shows that no further copy was made beside the one task
    // reported.
    ASSERT_EQ(kernel.tasks->Count(), 1);
    const Task* rent = kernel.tasks->Items(0);
    EXPECT_TRUE(rent->GetDone());
    EXPECT_EQ(rent->GetRecurrenceKind(), rkOnce);
    EXPECT_TRUE(report.notes.join(u'\n').contains(QStringLiteral("finished occurrence")));
}

} // namespace quill
