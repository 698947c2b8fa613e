/*
 * Checks the settings file, an INI-like text of sections and keys, together with the reader that
 * loads whole files under a size cap. Tests put raw bytes into a temporary folder, work on them
 * through Settings, and compare the raw bytes afterwards, so that comments, order and line ends
 * count too. Reads fall back on a default given by the caller and do not fail, whereas a write
 * that cannot be done throws. A write reaches the file at once unless Hold was called, in which
 * case it waits for Commit.
 */
#include "base/file_reading.h"
#include "base/settings.h"
#include "support/qt_print.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quill {

namespace {

// The file name is fixed, so a second call in the same folder replaces the first text. The QFile
// closes on return, so the bytes are in the file before a caller opens it.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("quillmate.dsk"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// Opened without the text flag, so that CR LF stays visible to the comparison.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(Settings, TypedReadsWithDefaultsAndStoredForms)
{
    QTemporaryDir dir;
    // A line without "=" ahead of any section must be passed over, and AutoSaveMin stands in two
    // sections with different values to show that the section counts.
    const QString path = WriteFile(dir, "garbage line without equals\r\n"
                                        "[Options]\r\n"
                                        "AutoSaveMin=5\r\n"
                                        "Bad=12x\r\n"
                                        "CrossOutDone=y\r\n"
                                        "NativeStyle=Y\r\n"
                                        "Ratio=2.5\r\n"
                                        "Day=738886\r\n"
                                        "Name= spaced value\r\n"
                                        "[Other]\r\n"
                                        "AutoSaveMin=9\r\n");
    Settings s(path);
    const QString o = QStringLiteral("Options");
    EXPECT_EQ(s.Read(o, QStringLiteral("AutoSaveMin"), 2), 5);
    EXPECT_EQ(s.Read(QStringLiteral("options"), QStringLiteral("autosavemin"), 2), 5);
    EXPECT_EQ(s.Read(o, QStringLiteral("Missing"), 2), 2);
    // The default of 7 stands in for an absent key, not for a value that cannot be read: 12x is
    // not taken as 12 either.
    EXPECT_EQ(s.Read(o, QStringLiteral("Bad"), 7), 0);             // malformed: 0
    EXPECT_FALSE(s.Read(o, QStringLiteral("CrossOutDone"), true)); // only "Y" is true
    EXPECT_TRUE(s.Read(o, QStringLiteral("NativeStyle"), false));
    EXPECT_TRUE(s.Read(o, QStringLiteral("MissingFlag"), true));
    EXPECT_DOUBLE_EQ(s.Read(o, QStringLiteral("Ratio"), 0.0), 2.5);
    // Dates are stored as a count of days in which 1 January of year 1 is day 1; 738886 is then 1
    // January 2024.
    EXPECT_EQ(s.Read(o, QStringLiteral("Day"), QDate()), QDate(2024, 1, 1));
    EXPECT_EQ(s.Read(o, QStringLiteral("Name"), QString()), QStringLiteral(" spaced value"));
    EXPECT_EQ(s.Read(QStringLiteral("Other"), QStringLiteral("AutoSaveMin"), 0), 9);
}

TEST(Settings, WritesKeyByKeyAndLeavesTheRestAlone)
{
    QTemporaryDir dir;
    const QString path =
        WriteFile(dir, "; a comment\r\n[Unknown]\r\nKeep=me\r\n\r\n[Options]\r\nAutoRun=N\r\n");
    Settings s(path);
    // An existing key changes in its place, a new one goes to the end of its section ahead of the
    // blank line, and a new section is added at the end of the file. The comment and the unknown
    // section must stay byte for byte.
    s.Write(QStringLiteral("Options"), QStringLiteral("AutoRun"), true);
    s.Write(QStringLiteral("Options"), QStringLiteral("GridRowHeight"), 22);
    s.Write(QStringLiteral("Options"), QStringLiteral("Ratio"), 0.5);
    s.Write(QStringLiteral("DatabaseFile"), QStringLiteral("LastOpened"),
            QStringLiteral("/home/a b/x.qmdb"));
    s.Write(QStringLiteral("Options"), QStringLiteral("Day"), QDate(1, 1, 1));
    EXPECT_EQ(ReadFile(path),
              QByteArray("; a comment\r\n[Unknown]\r\nKeep=me\r\n\r\n[Options]\r\nAutoRun=Y\r\n"
                         "GridRowHeight=22\r\nRatio=0.5\r\nDay=1\r\n\r\n[DatabaseFile]\r\n"
                         "LastOpened=/home/a b/x.qmdb\r\n"));
    // A second object reads the values from the file, not from what the first one remembers.
    Settings again(path);
    EXPECT_TRUE(again.Read(QStringLiteral("Options"), QStringLiteral("AutoRun"), false));
    EXPECT_EQ(again.Read(QStringLiteral("Options"), QStringLiteral("Day"), QDate()),
              QDate(1, 1, 1));
}

TEST(Settings, MissingOrUnwritableFiles)
{
    QTemporaryDir dir;
    Settings missing(dir.filePath(QStringLiteral("none.dsk")));
    EXPECT_EQ(missing.Read(QStringLiteral("Options"), QStringLiteral("AutoSaveMin"), 2), 2);
    // A file that is not there yet is created by the first write, but its folder is not: writing
    // below a folder that does not exist throws.
    Settings folder(dir.filePath(QStringLiteral("no/such/folder/x.dsk")));
    EXPECT_THROW(folder.Write(QStringLiteral("Options"), QStringLiteral("A"), 1),
                 SettingsWriteError);
    missing.Write(QStringLiteral("Options"), QStringLiteral("A"), 1);
    EXPECT_EQ(ReadFile(missing.FileName()), QByteArray("[Options]\r\nA=1\r\n"));
}

TEST(Settings, AFileReplacedByAnotherProgramIsReadAgain)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "[Options]\r\nAutoSaveMin=5\r\n");
    // One object stays in use throughout, so a changed answer can come only from its noticing that
    // the file was replaced.
    const Settings settings(path);
    EXPECT_EQ(settings.Read(QStringLiteral("Options"), QStringLiteral("AutoSaveMin"), 2), 5);
    // Written the way every writer here writes: a new file put in its place.
    QFile next(path + QStringLiteral(".new"));
    ASSERT_TRUE(next.open(QIODevice::WriteOnly));
    next.write("[options]\r\nautosavemin=7\r\n[Options]\r\nAutoSaveMin=9\r\n");
    next.close();
    // QFile::rename does not overwrite, so the old file has to go first.
    ASSERT_TRUE(QFile::remove(path) && QFile::rename(next.fileName(), path));
    // Names match in any case; the first of two entries counts.
    EXPECT_EQ(settings.Read(QStringLiteral("Options"), QStringLiteral("AutoSaveMin"), 2), 7);
    // Once the file is gone the default counts again, not the value last read.
    QFile::remove(path);
    EXPECT_EQ(settings.Read(QStringLiteral("Options"), QStringLiteral("AutoSaveMin"), 2), 2);
}

// A file far larger than a settings file is not read, and the first write
// moves it aside instead of writing over it.
TEST(Settings, AnOversizedFileGivesDefaultsAndIsKept)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "[Options]\r\nAutoSaveMin=5\r\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(100 << 20)); // sparse: no 100 MB written
    }
    Settings settings(path);
    // The file does hold 5, at its very start, yet the answer is the default: over the cap no part
    // of it is used.
    EXPECT_EQ(settings.Read(QStringLiteral("Options"), QStringLiteral("AutoSaveMin"), 2), 2);
    EXPECT_FALSE(settings.HasKey(QStringLiteral("Options"), QStringLiteral("AutoSaveMin")));
    EXPECT_EQ(QFileInfo(path).size(), 100 << 20);

    settings.Write(QStringLiteral("Options"), QStringLiteral("GridRowHeight"), 30);
    EXPECT_EQ(ReadFile(path), QByteArray("[Options]\r\nGridRowHeight=30\r\n"));
    // The kept file has the same name with ".too-large" added and its full size; its first 26
    // bytes are the two lines written above.
    const QString aside = path + QStringLiteral(".too-large");
    ASSERT_EQ(QFileInfo(aside).size(), 100 << 20);
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.read(26), QByteArray("[Options]\r\nAutoSaveMin=5\r\n"));
}

// Held writes are one rewrite at Commit; the file keeps its own line ends,
// so that a large file written with LF does not grow past the cap.
TEST(Settings, HeldWritesAreOneRewriteInTheFilesOwnLineEnds)
{
    QTemporaryDir dir;
    // Filled to within 64 KiB of the cap with lines that end in LF alone. One more byte for each
    // of these many short lines is what could push a rewrite over the cap.
    QByteArray big = "[Options]\nAutoRun=N\n[Filler]\n";
    for (int i = 0; big.size() < Settings::kMaxFileSize - (64 << 10); ++i)
        big += "Key" + QByteArray::number(i) + "=" + QByteArray(40, 'v') + "\n";
    const QString path = WriteFile(dir, big);
    Settings settings(path);
    settings.Hold();
    for (int i = 0; i < 23; ++i)
        settings.Write(QStringLiteral("Options"), QStringLiteral("Key%1").arg(i), i);
    QFile untouched(path);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), big) << "nothing written before Commit";
    untouched.close();
    // Held values are already visible to reads of the same object, though the file on disk has not
    // changed.
    EXPECT_EQ(settings.Read(QStringLiteral("Options"), QStringLiteral("Key22"), -1), 22);
    settings.Commit();

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray after = written.readAll();
    EXPECT_FALSE(after.contains('\r')) << "the file's own line ends";
    EXPECT_LT(after.size(), Settings::kMaxFileSize);
    const Settings again(path);
    EXPECT_EQ(again.Read(QStringLiteral("Options"), QStringLiteral("AutoRun"), true), false);
    EXPECT_EQ(again.Read(QStringLiteral("Options"), QStringLiteral("Key7"), -1), 7);
    EXPECT_EQ(again.Read(QStringLiteral("Filler"), QStringLiteral("Key0"), QString()),
              QString(40, QLatin1Char('v')));

    // A new file, or one written with CR LF, keeps CR LF.
    const QString fresh = dir.filePath(QStringLiteral("fresh.dsk"));
    // Without Hold the write is complete when the call returns; this object is gone at the end of
    // the statement.
    Settings(fresh).Write(QStringLiteral("A"), QStringLiteral("B"), 1);
    QFile crlf(fresh);
    ASSERT_TRUE(crlf.open(QIODevice::ReadOnly));
    EXPECT_EQ(crlf.readAll(), QByteArray("[A]\r\nB=1\r\n"));
}

// Files read whole from outside are read only when they are regular files,
// and only up to their cap: a pipe would block forever, /dev/zero never end.
TEST(ReadRegularFile, OnlyRegularFilesAndOnlyUpToTheCap)
{
    QTemporaryDir dir;
    const QString plain = WriteFile(dir, "[Options]\nAutoRun=N\n");
    // The function returns the reason for a refusal, empty on success, and puts the content into
    // this argument.
    QByteArray bytes;
    EXPECT_TRUE(ReadRegularFile(plain, 1 << 20, bytes).isEmpty());
    EXPECT_EQ(bytes, QByteArray("[Options]\nAutoRun=N\n"));
    // The cap is named in whole megabytes, so a cap of 4 bytes reads as 0 MB. The bytes of the
    // earlier success must be gone, so that a caller cannot take them for this file's.
    EXPECT_EQ(ReadRegularFile(plain, 4, bytes), QStringLiteral("it is larger than 0 MB"));
    EXPECT_TRUE(bytes.isEmpty());

    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The link is judged by what it points to: it stands in an ordinary folder, but leads to a
    // device.
    const QString zero = dir.filePath(QStringLiteral("zero"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& special : {fifo, zero, dir.path()})
        EXPECT_EQ(ReadRegularFile(special, 1 << 20, bytes),
                  QStringLiteral("it is not a regular file"))
            << special.toStdString();
    EXPECT_FALSE(ReadRegularFile(dir.filePath(QStringLiteral("none")), 1 << 20, bytes).isEmpty());

    // A settings file that is a pipe, or /dev/zero: the defaults, at once.
    for (const QString& special : {fifo, zero}) {
        const Settings settings(special);
        EXPECT_EQ(settings.Read(QStringLiteral("Options"), QStringLiteral("AutoRun"), true), true);
    }
}

} // namespace quill
