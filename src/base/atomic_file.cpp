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

QString WriteFileAtomically(const QString& path, const std::function<void(QIODevice&)>& write)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return ErrorOf(file);
    write(file); // an exception discards the temporary file with `file`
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

} // namespace quill
