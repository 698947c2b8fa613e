#include "atomic_file.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quill {

namespace {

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

QString WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    return WriteAndCommit(path, QIODevice::Unbuffered, [&bytes](QSaveFile& file) {
        errno = 0;
        return file.write(bytes) == bytes.size() ? QString() : ErrorOf(file);
    });
}

} // namespace quill
