#include "atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quill {

namespace {

// The rename is an entry in the folder: it reaches the disk with the
// folder's own sync. A file system that cannot sync a folder keeps the
// rename as it keeps everything else; that is no failure of the save.
void SyncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QString ErrorOf(const QSaveFile& file)
{
    const QString text = file.errorString();
    return text.isEmpty() || text == QStringLiteral("Unknown error")
               ? QString::fromLocal8Bit(std::strerror(errno))
               : text;
}

} // namespace

namespace {

// `write` returns the reason of a failed write, which ends the save.
QString WriteAndCommit(const QString& path, QIODevice::OpenMode mode,
                       const std::function<QString(QSaveFile&)>& write)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | mode))
        return ErrorOf(file);
    // An exception discards the temporary file with `file`.
    if (const QString failure = write(file); !failure.isEmpty()) {
        file.cancelWriting();
        return failure;
    }
    // QSaveFile::commit renames the file over the old one even when the
    // last flush of its buffer failed, and does not look at the sync's
    // result: both are checked here before it runs.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = ErrorOf(file);
        file.cancelWriting();
        return reason;
    }
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return ErrorOf(file);
    SyncFolderOf(path);
    return {};
}

} // namespace

QString WriteFileAtomically(const QString& path, const std::function<void(QIODevice&)>& write)
{
    return WriteAndCommit(path, {}, [&write](QSaveFile& file) {
        write(file);
        return QString();
    });
}

QString WritePrivateFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkstemp makes the file with mode 0600.
    QByteArray temp = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".private-XXXXXX")));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const auto fail = [&] {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(temp.constData());
        return reason;
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail();
        done += n;
    }
    if (::fsync(fd) != 0)
        return fail();
    if (::close(fd) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temp.constData());
        return reason;
    }
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temp.constData());
        return reason;
    }
    SyncFolderOf(path);
    return {};
}

QString WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    return WriteAndCommit(path, QIODevice::Unbuffered, [&bytes](QSaveFile& file) {
        errno = 0;
        return file.write(bytes) == bytes.size() ? QString() : ErrorOf(file);
    });
}

} // namespace quill
