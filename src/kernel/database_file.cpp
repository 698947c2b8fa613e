#include "database_file.h"

#include "base/archive.h"
#include "base/atomic_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quill {

DatabaseFile::~DatabaseFile()
{
    Close();
}

QString DatabaseFile::LockPathFor(const QString& path)
{
    const QFileInfo info(path);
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

bool DatabaseFile::LockForWriting(QString* error)
{
    if (!IsOpen())
        return Fail(error, QStringLiteral("No database file is open."));
    if (!mReadOnly)
        return true;
    auto lock = std::make_unique<QLockFile>(LockPathFor(mPath));
    lock->setStaleLockTime(0); // stale only when its process is gone
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return Fail(error,
                        QStringLiteral("%1 is open in another Quillmate window.").arg(mPath));
        // A folder where no lock can be made (read-only media): open anyway.
        lock.reset();
    }
    mLock = std::move(lock);
    mReadOnly = false;
    return true;
}

void DatabaseFile::Close()
{
    mDevice.reset();
    mBytes.clear();
    mLock.reset();
    mPath.clear();
    mReadOnly = false;
}

QIODevice* DatabaseFile::Device()
{
    // The whole file is read at once; the readers then work from memory.
    QFile file(mPath);
    mBytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    mDevice = std::make_unique<QBuffer>(&mBytes);
    mDevice->open(QIODevice::ReadOnly);
    return mDevice.get();
}

void DatabaseFile::Write(const std::function<void(QIODevice&)>& write)
{
    // The new contents go to a temporary file in the same folder, which is
    // flushed to disk and then renamed over the database. A rename within one
    // file system replaces the directory entry in one step, so a crash or a
    // full disk leaves either the old file or the new one, never a mixture.
    if (mReadOnly)
        throw ArchWriteError(
            QStringLiteral("%1 was opened for reading only.").arg(mPath).toStdString());
    const QString failure = WriteFileAtomically(mPath, write);
    if (!failure.isEmpty())
        throw ArchWriteError(failure.toStdString());
    mDevice.reset();
    mBytes.clear();
}

} // namespace quill
