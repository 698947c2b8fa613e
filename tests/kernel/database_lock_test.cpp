// Who may write a database file: one program at a time, whatever name,
// link or symlink it opens the file by; a lock never outlives its process.
#include "base/file_lock.h"
#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "model/task.h"
#include "support/qt_print.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quill {

namespace {

class DatabaseLock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("list.qmdb"));
        auto file = std::make_unique<DatabaseFile>();
        ASSERT_TRUE(file->Open(path, true));
        Kernel kernel;
        kernel.SetStream(std::move(file));
        kernel.Tasks()->CreateTask()->SetName(QStringLiteral("task"));
        kernel.Save();
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(DatabaseLock, SymlinksAndHardLinksMeetTheSameLock)
{
    ASSERT_TRUE(QFile::link(path, Path("symlink.qmdb")));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                     QFile::encodeName(Path("hardlink.qmdb")).constData()),
              0);
    EXPECT_EQ(DatabaseFile::LockPathFor(Path("symlink.qmdb")), DatabaseFile::LockPathFor(path));

    Kernel window;
    auto held = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(held->Open(path, false));
    window.SetStream(std::move(held));
    ASSERT_TRUE(window.Load(false));
    const struct
    {
        const char* name;
        QString says;
    } others[] = {
        {"symlink.qmdb", DatabaseFile::LockPathFor(path)}, // the lock file of the real file
        {"hardlink.qmdb", QStringLiteral("another name of the same file")},
    };
    for (const auto& other : others) {
        DatabaseFile second;
        QString error;
        EXPECT_FALSE(second.Open(Path(other.name), false, &error)) << other.name;
        EXPECT_TRUE(error.contains(other.says)) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("window"))) << error.toStdString();
    }
    // A save puts a new file in place; the lock goes with it.
    window.Save();
    DatabaseFile second;
    EXPECT_FALSE(second.Open(Path("symlink.qmdb"), false));
    EXPECT_FALSE(second.OpenForReading(path) && second.LockForWriting());

    window.TakeStream().reset();
    EXPECT_FALSE(QFile::exists(DatabaseFile::LockPathFor(path)));
    DatabaseFile later;
    EXPECT_TRUE(later.Open(Path("symlink.qmdb"), false));
}

TEST_F(DatabaseLock, LeftOverLockFilesNeverBlock)
{
    const QString lock = DatabaseFile::LockPathFor(path);
    const QList<QByteArray> leftovers = {
        {},                                                         // empty
        "\xff\xfe\x00 not a lock",                                  // unreadable
        "4242\nquillmate\nanother-host\n",                          // from another machine
        QByteArray::number(qint64(::getpid())) + "\nquillmate\n\n", // a number that lives
    };
    for (const QByteArray& content : leftovers) {
        QFile stale(lock);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(content);
        stale.close();
        DatabaseFile file;
        QString error;
        EXPECT_TRUE(file.Open(path, false, &error)) << error.toStdString();
    }
}

TEST_F(DatabaseLock, ALockEndsWithItsProcessHoweverItEnds)
{
    // Another process takes the lock the way the program does and is then
    // killed without a chance to let go.
    // The lock file stands before the holder opens it, and the probe below
    // never removes it: flock(1) does not check that the file it locked is
    // still the one at the path, as the program does.
    const QString lockPath = DatabaseFile::LockPathFor(path);
    {
        QFile made(lockPath);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    QProcess holder;
    // -o: the lock stays with flock itself, not with the command it runs.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-o"), lockPath, QStringLiteral("sleep"), QStringLiteral("60")});
    if (!holder.waitForStarted(5000))
        GTEST_SKIP() << "the flock command is not available here";
    FileLock probe;
    const QDeadlineTimer taken(10000);
    while (probe.Lock(lockPath, false) != FileLock::Result::Busy && !taken.hasExpired()) {
        probe.Unlock();
        QThread::msleep(20);
    }
    DatabaseFile file;
    ASSERT_FALSE(file.Open(path, false)) << "the other process never took the lock";
    holder.kill();
    holder.waitForFinished(5000);
    // flock's child may still be closing its copy of the descriptor.
    const QDeadlineTimer freed(5000);
    bool opened = false;
    while (!(opened = file.Open(path, false)) && !freed.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(opened);
}

} // namespace quill
