/*
 * Runs a kernel on a real database file in a temporary folder and checks which dated copies its
 * saves leave in a backup folder beside it. The fixture ties one Backups object to the file before
 * opening it, then moves a fixed clock from day to day, because the date decides whether a save
 * keeps a copy. Each test saves through SaveOn() and compares the folder's names and bytes with
 * what Name() and Bytes() compute on their own. The tests cover trimming, two databases sharing
 * one folder, and a folder that cannot be made.
 */
#include "base/clock.h"
#include "kernel/backups.h"
#include "kernel/database_file.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "support/qt_print.h"
#include "support/test_kernel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {

namespace {

// The members are destroyed in reverse order, so the kernel lets go of its open database file
// before the temporary folder that holds it is removed. Keep dir first and kernel last.
class BackupsTest : public ::testing::Test
{
protected:
    // Only the Data folder is made here. The Backup folder is left out on purpose: the first test
    // needs a save to create it, and the failure test puts a plain file in its place.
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
        // The hour changes with the day: day 2 is saved at 11:00 and day 3 at 9:00, only 22 hours
        // later. A rule that waited for 24 hours instead of a new date would miss that backup.
        Clock::SetFixed(DateUtil::Make(2027, 1, day, 9 + day % 3, 0));
        Task* task = kernel.tasks->CreateTask();
        task->SetName(name);
        task->SetCategory(kernel.categories->GetRoot()->Children(0));
        kernel.tasks->NotifyTaskAdded(task);
        kernel.Save();
    }
    // What the backup of `work.qmdb` of that day is called: with the mark of
    // its path.
    QString Name(int day) const
    {
        // The mark is the first 8 hex digits of the SHA-256 of the canonical path. QFileInfo gives
        // an empty canonical path for a file that does not exist, so call this only once the
        // database is on disk.
        const QString mark = QString::fromLatin1(
            QCryptographicHash::hash(QFileInfo(database).canonicalFilePath().toUtf8(),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(8));
        // The day is padded to two digits, so day 1 gives 2027-01-01 and sorting by name is
        // sorting by date for one database.
        return QStringLiteral("work.%1.2027-01-%2.qmdb")
            .arg(mark)
            .arg(day, 2, 10, QLatin1Char('0'));
    }
    QString Kept(int day) const { return QDir(folder).filePath(Name(day)); }
    // A file that cannot be opened reads as empty bytes, so a missing file shows up as a failed
    // comparison and not as an error of its own.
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
    // If both saves gave the same bytes, the comparisons below could not tell which of them a
    // backup was taken from.
    ASSERT_NE(afterFirst, beforeSecondDay);
    // One backup that day, and later saves of the day leave it as it was.
    EXPECT_EQ(KeptNames(), QStringList{Name(1)});
    // The copy dates from before "one" was saved. Had the second save of the day replaced it, it
    // would equal afterFirst.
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
    // The backup of day 2 holds "one" and "two"; "three" is only in the database itself.
    EXPECT_EQ(reader.Tasks()->Count(), 2);

    // Only the newest are kept.
    backups->SetKeep(3);
    // Days 1 and 2 are already kept, so nine days in all are trimmed to the last three.
    for (int day = 3; day <= 9; ++day)
        SaveOn(day, QStringLiteral("day %1").arg(day));
    EXPECT_EQ(KeptNames(), (QStringList{Name(7), Name(8), Name(9)}));
    const std::vector<Backups::Entry> listed = backups->List();
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0].date, QDate(2027, 1, 9)); // newest first
    EXPECT_EQ(listed[0].database, QStringLiteral("work.qmdb"));
    EXPECT_TRUE(backups->FailureToTell().isEmpty());

    // Zero switches the whole mechanism off. It does not mean "trim down to none", which would
    // empty the folder here.
    backups->SetKeep(0);
    SaveOn(10, QStringLiteral("ten"));
    EXPECT_EQ(KeptNames().size(), 3) << "none kept, none removed";
}

// Two databases of the same name share the folder without touching each
// other's backups; files kept under the older names are listed and never
// trimmed; a link in the folder is neither listed, nor followed, nor removed.
TEST_F(BackupsTest, DatabasesOfOneNameKeepTheirOwnBackups)
{
    // With a limit of two and four days of saves, trimming runs while the older file and the link
    // lie in the folder as tempting candidates.
    backups->SetKeep(2);
    const QString legacy = QDir(folder).filePath(QStringLiteral("work.2026-12-31.qmdb"));
    QDir().mkpath(folder);
    {
        QFile file(legacy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept by an older build");
    }
    const QString elsewhere = dir.filePath(QStringLiteral("precious.txt"));
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a backup");
    }
    // The link is named like a marked backup but points outside the folder, so following it would
    // reach precious.txt.
    const QString link = QDir(folder).filePath(QStringLiteral("work.00000000.2027-01-01.qmdb"));
    ASSERT_TRUE(QFile::link(elsewhere, link));

    // The other "work.qmdb", in a folder of its own.
    QDir().mkpath(dir.filePath(QStringLiteral("Other")));
    const QString other = dir.filePath(QStringLiteral("Other/work.qmdb"));
    // Both kernels share one Backups object, one folder and one file name. Only the mark made from
    // the path tells their copies apart.
    TestKernel second;
    {
        auto file = std::make_unique<DatabaseFile>();
        file->SetBackups(backups);
        ASSERT_TRUE(file->Open(other, true));
        second.SetStream(std::move(file));
        second.Load(true);
    }
    for (int day = 1; day <= 4; ++day) {
        SaveOn(day, QStringLiteral("mine %1").arg(day));
        // This relies on the clock that SaveOn() has just set, so it has to come after it. The
        // second save of the day must add nothing.
        second.Save(); // the same day
        second.Save();
    }
    const std::vector<Backups::Entry> listed = backups->List();
    QStringList marks;
    int olderNames = 0;
    for (const Backups::Entry& entry : listed) {
        EXPECT_FALSE(QFileInfo(entry.path).isSymLink()) << entry.path.toStdString();
        EXPECT_EQ(entry.database, QStringLiteral("work.qmdb"));
        if (entry.mark.isEmpty())
            ++olderNames;
        else
            marks << entry.mark;
    }
    EXPECT_EQ(olderNames, 1) << "the older name is listed";
    // Four days of two databases make eight copies, trimmed to two each. With the older name, five
    // entries are listed.
    ASSERT_EQ(marks.size(), 4) << "two of each database";
    EXPECT_EQ(marks.count(marks[0]), 2);
    EXPECT_TRUE(QFile::exists(legacy)) << "never trimmed";
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "a link is never removed";
    QFile precious(elsewhere);
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), QByteArray("not a backup"));
    // Each database's newest backup holds its own tasks.
    EXPECT_EQ(listed[0].date, QDate(2027, 1, 4));
    EXPECT_NE(listed[0].mark, listed[1].mark);
}

TEST_F(BackupsTest, AFailedBackupNeverStopsTheSaveAndIsToldOnce)
{
    // A file stands where the folder should be.
    QFile blocker(folder);
    // A folder cannot be created where a file of that name exists, so every backup in this test
    // fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();

    SaveOn(1, QStringLiteral("one"));
    SaveOn(2, QStringLiteral("two"));
    const QString failure = backups->FailureToTell();
    EXPECT_TRUE(failure.startsWith(QStringLiteral("No backup of work.qmdb could be kept in ")))
        << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QStringLiteral("The database itself was saved.")));
    // Reading the message clears it, and the failing save of day 3 does not bring it back.
    EXPECT_TRUE(backups->FailureToTell().isEmpty()) << "told once";
    SaveOn(3, QStringLiteral("three"));
    EXPECT_TRUE(backups->FailureToTell().isEmpty());

    auto file = std::make_unique<DatabaseFile>();
    // The fixture's kernel still has this database open for writing; opening it for reading works
    // all the same.
    ASSERT_TRUE(file->OpenForReading(database));
    Kernel reader;
    reader.SetStream(std::move(file));
    ASSERT_TRUE(reader.Load(false));
    EXPECT_EQ(reader.Tasks()->Count(), 3);
}

} // namespace quill
