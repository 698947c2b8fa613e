#include "database_file.h"

#include "base/archive.h"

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

bool DatabaseFile::Open(const QString& path, bool create, QString* error)
{
    Close();
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("%1 is a folder.").arg(path));
    if (!info.exists() && !create)
        return fail(QStringLiteral("%1 does not exist.").arg(path));
    if (!info.dir().exists())
        return fail(QStringLiteral("The folder of %1 does not exist.").arg(path));

    auto lock = std::make_unique<QLockFile>(LockPathFor(path));
    lock->setStaleLockTime(0); // stale only when its process is gone
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return fail(QStringLiteral("%1 is open in another Quillmate window.").arg(path));
        // A folder where no lock can be made (read-only media): open anyway.
        lock.reset();
    }
    QFile file(path);
    if (!info.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            return fail(file.errorString());
        file.close();
    } else if (!file.open(QIODevice::ReadOnly)) {
        return fail(file.errorString());
    }
    mPath = info.absoluteFilePath();
    mLock = std::move(lock);
    return true;
}

void DatabaseFile::Close()
{
    mDevice.reset();
    mBytes.clear();
    mLock.reset();
    mPath.clear();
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
    QSaveFile file(mPath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw ArchWriteError(file.errorString().toStdString());
    try {
        write(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw ArchWriteError(file.errorString().toStdString());
    mDevice.reset();
    mBytes.clear();
}

} // namespace quill
