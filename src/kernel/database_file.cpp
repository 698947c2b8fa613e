#include "database_file.h"

#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/date_time.h"
#include "base/heap.h"
#include "kernel/backups.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/mman.h>
#include <sys/stat.h>

namespace quill {

DatabaseFile::~DatabaseFile()
{
    Close();
}

QString DatabaseFile::LockPathFor(const QString& path)
{
    const QFileInfo given(path);
    const QString real = given.canonicalFilePath();
    const QFileInfo info(real.isEmpty() ? given.absoluteFilePath() : real);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

namespace {

bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Checks what opening `path` needs, whatever the access.
bool CanOpen(const QFileInfo& info, bool create, QString* error)
{
    if (info.isDir())
        return Fail(error, QStringLiteral("%1 is a folder.").arg(info.filePath()));
    if (!info.exists() && !create)
        return Fail(error, QStringLiteral("%1 does not exist.").arg(info.filePath()));
    if (!info.dir().exists())
        return Fail(error, QStringLiteral("The folder of %1 does not exist.").arg(info.filePath()));
    return true;
}

} // namespace

bool DatabaseFile::Open(const QString& path, bool create, QString* error)
{
    Close();
    const QFileInfo info(path);
    if (!CanOpen(info, create, error))
        return false;
    mPath = info.absoluteFilePath();
    mReadOnly = true;
    if (!LockForWriting(error)) {
        Close();
        return false;
    }
    QFile file(path);
    if (!info.exists()) {
        if (!file.open(QIODevice::WriteOnly)) {
            Close();
            return Fail(error, file.errorString());
        }
        file.close();
        mCreated = true;
    } else if (!file.open(QIODevice::ReadOnly)) {
        Close();
        return Fail(error, file.errorString());
    }
    return true;
}

bool DatabaseFile::OpenForReading(const QString& path, QString* error)
{
    Close();
    const QFileInfo info(path);
    if (!CanOpen(info, false, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, file.errorString());
    mPath = info.absoluteFilePath();
    mReadOnly = true;
    return true;
}

bool DatabaseFile::MarkedReadOnly(const QString& path)
{
    const QFileInfo info(path);
    // The owner's bit counts as well: the system lets root write anything.
    return info.exists() && (!info.isWritable() || !info.permission(QFileDevice::WriteOwner));
}

bool DatabaseFile::LockForWriting(QString* error)
{
    if (!IsOpen())
        return Fail(error, QStringLiteral("No database file is open."));
    if (!mReadOnly)
        return true;
    if (MarkedReadOnly(mPath))
        return Fail(error, QStringLiteral("%1 is read-only.").arg(mPath));
    const QString lockPath = LockPathFor(mPath);
    // A folder where no lock file can be made (read-only media) still has
    // the lock on the file itself.
    if (mLockFile.Lock(lockPath, true) == FileLock::Result::Busy)
        return Fail(error, QStringLiteral("%1 is open in another Quillmate program (its lock file "
                                          "is %2).")
                               .arg(mPath, lockPath));
    if (QFileInfo::exists(mPath) && mFileLock.Lock(mPath, false) == FileLock::Result::Busy) {
        mLockFile.Unlock(true);
        return Fail(error, QStringLiteral("%1 is open in another Quillmate program, under another "
                                          "name of the same file.")
                               .arg(mPath));
    }
    mReadOnly = false;
    return true;
}

bool DatabaseFile::InUse(const QString& path)
{
    FileLock lockFile;
    FileLock file;
    return lockFile.Lock(LockPathFor(path), false) == FileLock::Result::Busy ||
           file.Lock(path, false) == FileLock::Result::Busy;
}

void DatabaseFile::Close()
{
    ReleaseDevice();
    mFileLock.Unlock();
    mLockFile.Unlock(true);
    mPath.clear();
    mReadOnly = false;
    mCreated = false;
}

DatabaseFile::Identity DatabaseFile::IdentityOf(const QString& path)
{
    Identity identity;
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return identity;
    identity.device = static_cast<quint64>(info.st_dev);
    identity.inode = static_cast<quint64>(info.st_ino);
    identity.size = info.st_size;
    identity.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

bool DatabaseFile::ChangedOnDisk() const
{
    return mIdentityKnown && IdentityOf(mPath) != mIdentity;
}

void DatabaseFile::AcceptChangesOnDisk()
{
    mIdentityKnown = false;
}

QIODevice* DatabaseFile::Device()
{
    // The readers work from memory: the file mapped (no copy, and no memory
    // of our own), or read in one piece where it cannot be mapped.
    ReleaseDevice();
    mIdentity = IdentityOf(mPath);
    mIdentityKnown = true;
    mMapped = std::make_unique<QFile>(mPath);
    if (mMapped->open(QIODevice::ReadOnly)) {
        const qint64 size = mMapped->size();
        // The tasks take about twice the room of their bytes on disk.
        PrepareHeap(static_cast<std::size_t>(size) * 2);
        if (uchar* data = size > 0 ? mMapped->map(0, size) : nullptr) {
            ::posix_madvise(data, static_cast<std::size_t>(size), POSIX_MADV_SEQUENTIAL);
            mBytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), size);
        } else {
            mBytes = mMapped->read(size);
            mMapped.reset();
        }
    } else {
        mMapped.reset();
    }
    mDevice = std::make_unique<QBuffer>(&mBytes);
    mDevice->open(QIODevice::ReadOnly);
    return mDevice.get();
}

void DatabaseFile::ReleaseDevice()
{
    mDevice.reset();
    mBytes.clear();
    mMapped.reset(); // unmaps
}

namespace {

// The day of a save, as the program's clock tells it.
QDate Today()
{
    return DateUtil::ToQDate(Clock::Now());
}

} // namespace

void DatabaseFile::Write(const std::function<void(QIODevice&)>& write)
{
    WriteWith([this, &write] { return WriteFileAtomically(mPath, write); });
}

void DatabaseFile::WriteBytes(const QByteArray& bytes)
{
    WriteWith([this, &bytes] { return WriteFileAtomically(mPath, bytes); });
}

void DatabaseFile::CheckWritable() const
{
    if (mReadOnly)
        throw ArchWriteError(QStringLiteral("%1 is open for reading only; Save As keeps the "
                                            "changes in another file.")
                                 .arg(mPath)
                                 .toStdString());
    if (ChangedOnDisk())
        throw FileChangedError(QStringLiteral("%1 was changed by another program since it was "
                                              "read.")
                                   .arg(mPath)
                                   .toStdString());
}

std::function<QString()> DatabaseFile::WriteJob(std::function<QByteArray()> bytes)
{
    return [path = mPath, bytes = std::move(bytes), backups = mBackups, today = Today()] {
        if (backups)
            backups->BeforeReplace(path, today);
        return WriteFileAtomically(path, bytes());
    };
}

void DatabaseFile::WriteFinished()
{
    // The save put a new file in place: the lock moves to it.
    mFileLock.Lock(mPath, false);
    mIdentity = IdentityOf(mPath);
    mIdentityKnown = true;
    ReleaseDevice();
}

void DatabaseFile::WriteWith(const std::function<QString()>& writeFile)
{
    // The new contents go to a temporary file in the same folder, which is
    // flushed to disk and then renamed over the database. A rename within one
    // file system replaces the directory entry in one step, so a crash or a
    // full disk leaves either the old file or the new one, never a mixture.
    CheckWritable();
    if (mBackups)
        mBackups->BeforeReplace(mPath, Today());
    const QString failure = writeFile();
    if (!failure.isEmpty())
        throw ArchWriteError(failure.toStdString());
    WriteFinished();
}

} // namespace quill
