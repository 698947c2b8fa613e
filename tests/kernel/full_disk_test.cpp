// Saving on a disk that is full: the old file stays exactly as it was and
// the caller hears the system's own reason.
#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/settings.h"
#include "kernel/csv.h"
#include "kernel/database_file.h"
#include "kernel/kernel.h"
#include "model/task.h"
#include "support/qt_print.h"
#include "support/small_disk.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quill {

namespace {

// A file that cannot be opened gives the same empty array as a file with no bytes, so an empty
// result does not tell the two apart.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(FullDisk, ADatabaseSaveFailsWithTheReasonAndKeepsTheFile)
{
    // The size has to leave room for the first save and still be small enough to fill quickly. The
    // first save must succeed, as its bytes are what the file is compared with at the end.
    SmallDisk disk(256 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (mounting needs root)";
    const QString path = disk.Path(QStringLiteral("small.qmdb"));
    Kernel kernel;
    auto file = std::make_unique<DatabaseFile>();
    ASSERT_TRUE(file->Open(path, true));
    kernel.SetStream(std::move(file));
    ASSERT_TRUE(kernel.Load(true));
    kernel.Tasks()->CreateTask()->SetName(QStringLiteral("kept"));
    kernel.Save();
    const QByteArray before = Bytes(path);
    ASSERT_GT(before.size(), 0);

    disk.Fill();
    kernel.Tasks()->CreateTask()->SetName(QStringLiteral("does not fit"));
    // Caught by hand rather than with EXPECT_THROW because the message is checked too. An
    // exception of another type leaves the test body and fails the test.
    try {
        kernel.Save();
        ADD_FAILURE() << "a save on a full disk reported success";
    } catch (const ArchWriteError& e) {
        EXPECT_STREQ(e.what(), "No space left on device");
    }
    EXPECT_EQ(Bytes(path), before);
}

TEST(FullDisk, ASettingsWriteFailsWithTheReasonAndKeepsTheFile)
{
    SmallDisk disk(256 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (mounting needs root)";
    const QString path = disk.Path(QStringLiteral("quillmate.dsk"));
    Settings settings(path);
    settings.Write(QStringLiteral("General"), QStringLiteral("AutoSaveMin"), 3);
    const QByteArray before = Bytes(path);
    disk.Fill();
    try {
        // The value goes from 3 to 5, so a write that reached the file would show in its bytes.
        settings.Write(QStringLiteral("General"), QStringLiteral("AutoSaveMin"), 5);
        ADD_FAILURE() << "a settings write on a full disk reported success";
    } catch (const SettingsWriteError& e) {
        // Only the end is compared, so the message may name more before the system's reason.
        EXPECT_TRUE(
            QString::fromLocal8Bit(e.what()).endsWith(QStringLiteral("No space left on device")))
            << e.what();
    }
    EXPECT_EQ(Bytes(path), before);
}

// An export larger than the room left fails half-way through its own
// writes, not at the end: the message is still the system's.
TEST(FullDisk, AnExportThatOutgrowsTheDiskGivesTheSystemsReason)
{
    SmallDisk disk(64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (mounting needs root)";
    Kernel kernel;
    // Each name has 52 characters and a number, so 3000 of them come to over 150,000 characters
    // against a disk of 65,536 bytes.
    for (int i = 0; i < 3000; ++i)
        kernel.Tasks()->CreateTask()->SetName(
            QStringLiteral("A task with a name long enough to fill a small disk %1").arg(i));
    const QString path = disk.Path(QStringLiteral("tasks.csv"));
    // The reason can come back as the returned string or as an ArchWriteError. Both end up here,
    // and a success would leave the string empty and fail the comparison.
    QString failure;
    try {
        failure = WriteFileAtomically(
            path, [&kernel](QIODevice& out) { CSVExport(&kernel).Export(&out); });
    } catch (const ArchWriteError& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    EXPECT_EQ(failure, QStringLiteral("No space left on device"));
    // Nothing may be left under the target name, not even the part that did fit.
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace quill
