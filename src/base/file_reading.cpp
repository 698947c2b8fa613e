#include "file_reading.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {

QString SystemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes)
{
    bytes.clear();
    // Not blocking: opening a pipe for reading would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return SystemReason();
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        const QString reason = SystemReason();
        ::close(fd);
        return reason;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return QStringLiteral("it is not a regular file");
    }
    const QString tooLarge = QStringLiteral("it is larger than %1 MB").arg(limit >> 20);
    if (info.st_size > limit) {
        ::close(fd);
        return tooLarge;
    }
    // The size may change while it is read: at most one byte more than the
    // limit is ever taken.
    // Made to measure: resize() would round the block up to a power of two.
    bytes = QByteArray(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    while (true) {
        if (done == bytes.size()) {
            if (done > limit)
                break;
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, qint64(done) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const QString reason = SystemReason();
            ::close(fd);
            bytes.clear();
            return reason;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done > limit) {
        bytes.clear();
        return tooLarge;
    }
    bytes.resize(done);
    return {};
}

} // namespace quill
