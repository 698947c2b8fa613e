#include "base/clock.h"
#include "kernel/backups.h"
#include "kernel/database_file.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {

namespace {

class BackupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database = dir.filePath(QStringLiteral("Data/work.qmdb"));
        folder = dir.filePath(QStringLiteral("Backup"));
        QDir().mkpath(dir.filePath(QStringLiteral("Data")));
        backups = std::make_shared<Backups>(folder, 7);
        Clock::SetFixed(DateUtil::Make(2027, 1, 1, 9, 0));
        auto file = std::make_unique<DatabaseFile>();
        file->SetBackups(backups);
        ASSERT_TRUE(file->Open(database, true));
        kernel.SetStream(std::move(file));
        kernel.Load(true);
    }
    void TearDown() override { Clock::UseSystem(); }

    // Adds a task and saves on that day of January 2027.
    void SaveOn(int day, const QString& name)
    {
        Clock::SetFixed(DateUtil::Make(2027, 1, day, 9 + day % 3, 0));
        Task* task = kernel.tasks->CreateTask();
        task->SetName(name);
        task->SetCategory(kernel.categories->GetRoot()->Children(0));
        kernel.tasks->NotifyTaskAdded(task);
        kernel.Save();
    }
    QString Kept(int day) const
    {
        return QDir(folder).filePath(
            QStringLiteral("work.2027-01-%1.qmdb").arg(day, 2, 10, QLatin1Char('0')));
    }
    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList KeptNames() const
    {
        return QDir(folder).entryList({QStringLiteral("*.qmdb")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    QString database;
    QString folder;
    std::shared_ptr<Backups> backups;
    TestKernel kernel;
};

} // namespace

TEST_F(BackupsTest, TheFirstSaveOfADayKeepsTheFileItReplaces)
{
    SaveOn(1, QStringLiteral("one"));
    const QByteArray afterFirst = Bytes(database);
    SaveOn(1, QStringLiteral("two"));
    const QByteArray beforeSecondDay = Bytes(database);
    ASSERT_NE(afterFirst, beforeSecondDay);
    // One backup that day, and later saves of the day leave it as it was.
    EXPECT_EQ(KeptNames(), QStringList{QStringLiteral("work.2027-01-01.qmdb")});
    EXPECT_NE(Bytes(Kept(1)), afterFirst);

    SaveOn(2, QStringLiteral("three"));
    EXPECT_EQ(Bytes(Kept(2)), beforeSecondDay) << "the file as it was before the day's first save";
    EXPECT_NE(Bytes(database), beforeSecondDay);

    // A kept file is a database of its own.
    auto kept = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(kept->OpenForReading(Kept(2)));
    Kernel reader;
    reader.SetStream(std::move(kept));
    ASSERT_TRUE(reader.Load(false));
    EXPECT_EQ(reader.GetTaskManager()->Count(), 2);

    // Only the newest are kept.
    backups->SetKeep(3);
    for (int day = 3; day <= 9; ++day)
        SaveOn(day, QStringLiteral("day %1").arg(day));
    EXPECT_EQ(KeptNames(), (QStringList{QStringLiteral("work.2027-01-07.qmdb"),
                                        QStringLiteral("work.2027-01-08.qmdb"),
                                        QStringLiteral("work.2027-01-09.qmdb")}));
    const std::vector<Backups::Entry> listed = backups->List();
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0].date, QDate(2027, 1, 9)); // newest first
    EXPECT_EQ(listed[0].database, QStringLiteral("work.qmdb"));
    EXPECT_TRUE(backups->FailureToTell().isEmpty());

    backups->SetKeep(0);
    SaveOn(10, QStringLiteral("ten"));
    EXPECT_EQ(KeptNames().size(), 3) << "none kept, none removed";
}

TEST_F(BackupsTest, AFailedBackupNeverStopsTheSaveAndIsToldOnce)
{
    // A file stands where the folder should be.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();

    SaveOn(1, QStringLiteral("one"));
    SaveOn(2, QStringLiteral("two"));
    const QString failure = backups->FailureToTell();
    EXPECT_TRUE(failure.startsWith(QStringLiteral("No backup of work.qmdb could be kept in ")))
        << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QStringLiteral("The database itself was saved.")));
    EXPECT_TRUE(backups->FailureToTell().isEmpty()) << "told once";
    SaveOn(3, QStringLiteral("three"));
    EXPECT_TRUE(backups->FailureToTell().isEmpty());

    auto file = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(file->OpenForReading(database));
    Kernel reader;
    reader.SetStream(std::move(file));
    ASSERT_TRUE(reader.Load(false));
    EXPECT_EQ(reader.GetTaskManager()->Count(), 3);
}

} // namespace quill
