#include "atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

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

// The new file takes the place of the old one: QSaveFile carries over the
// mode, this carries over the owner and group (as far as we may set them)
// and the extended attributes, among them access lists and labels. What the
// system does not let us copy stays as a new file would have it.
void KeepOwnershipAndAttributes(const QString& path, int fd)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat old
    {
    };
    if (::stat(name.constData(), &old) != 0)
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    const ssize_t listed = ::listxattr(name.constData(), nullptr, 0);
    if (listed <= 0)
        return;
    std::vector<char> names(std::size_t(listed) + 1, '\0');
    const ssize_t length = ::listxattr(name.constData(), names.data(), names.size());
    for (ssize_t at = 0; at < length;) {
        const char* key = names.data() + at;
        at += ssize_t(std::strlen(key)) + 1;
        const ssize_t size = ::getxattr(name.constData(), key, nullptr, 0);
        if (size < 0)
            continue;
        std::vector<char> value(std::size_t(size) + 1);
        const ssize_t got = ::getxattr(name.constData(), key, value.data(), value.size());
        if (got >= 0)
            (void)::fsetxattr(fd, key, value.data(), std::size_t(got), 0);
    }
}

} // namespace

QString WriteFailureOf(const QIODevice& device)
{
    const int code = errno;
    const QString text = device.errorString();
    return text.isEmpty() || text == QStringLiteral("Unknown error")
               ? QString::fromLocal8Bit(std::strerror(code ? code : EIO))
               : text;
}

namespace {

// `write` returns the reason of a failed write, which ends the save.
QString WriteAndCommit(const QString& path, QIODevice::OpenMode mode,
                       const std::function<QString(QSaveFile&)>& write)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | mode))
        return WriteFailureOf(file);
    KeepOwnershipAndAttributes(path, file.handle());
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
        const QString reason = WriteFailureOf(file);
        file.cancelWriting();
        return reason;
    }
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return WriteFailureOf(file);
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
        return file.write(bytes) == bytes.size() ? QString() : WriteFailureOf(file);
    });
}

} // namespace quill
