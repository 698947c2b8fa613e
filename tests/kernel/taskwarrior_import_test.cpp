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

QByteArray Export()
{
    QFile file(QStringLiteral(QUILL_FIXTURES_DIR "/taskwarrior/export.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A moment Taskwarrior wrote in UTC, as this computer's local time.
DateTime Utc(int year, int month, int day, int hour, int minute)
{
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
    EXPECT_EQ(kernel.tasks->Count(), 7);
    EXPECT_TRUE(report.notes.join(u'\n').contains(QStringLiteral("1 deleted task(s) left out")))
        << report.notes.join(u'\n').toStdString();
    EXPECT_TRUE(report.notes.join(u'\n').contains(QStringLiteral("2 pending occurrence(s)")));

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
    EXPECT_EQ(report1->NotePlainText(), (QStringList{QStringLiteral("Figures from finance first"),
                                                     QStringLiteral("Ask Ann about the chart"),
                                                     QStringLiteral("+q1 +writing")}));
    EXPECT_TRUE(BaseItem::ParseId(report1->GetId()));
    EXPECT_EQ(kernel.Named(QStringLiteral("Water the plants"))->GetDueDate(),
              Utc(2027, 1, 4, 9, 0));
    EXPECT_FALSE(kernel.Named(QStringLiteral("Buy milk"))->GetIsDueDate());
    Task* plumber = kernel.Named(QStringLiteral("Call the plumber"));
    EXPECT_EQ(plumber->NotePlainText(), QStringList{QStringLiteral("+urgent")});
    EXPECT_GT(plumber->GetDateCompleted(), Utc(2026, 1, 1, 0, 0));
    EXPECT_LE(plumber->GetDateCreated(), plumber->GetDateCompleted());

    // A second import of the same export adds nothing.
    TaskwarriorImport::Report again;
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
    const Category* category = kernel.tasks->Items(0)->GetCategory();
    EXPECT_EQ(category->GetLevel(), Category::kMaxLevel);
    EXPECT_EQ(category->GetName(), QStringLiteral("p199"));
    EXPECT_TRUE(report.notes.join(QLatin1Char('\n')).contains(QStringLiteral("deeper than 200")))
        << report.notes.join(QLatin1Char('\n')).toStdString();
    kernel.Save();
    TestKernel again;
    again.SetStream(std::make_unique<MemoryDatabase>(
        static_cast<MemoryDatabase*>(kernel.GetStream())->Bytes()));
    ASSERT_TRUE(again.Load(false));
    EXPECT_EQ(again.tasks->Count(), 1);
}

TEST(TaskwarriorImport, WhatIsNotAnExportChangesNothing)
{
    TestKernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    const int categories = kernel.categories->Count();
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

} // namespace quill
