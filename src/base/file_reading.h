#pragma once

#include <QByteArray>
#include <QString>

namespace quill {

// Reads a whole file of outside data, and only a regular file: a pipe, a
// device or a folder under that name is refused without blocking (a pipe
// would wait for a writer, /dev/zero never end). At most `limit` bytes:
// a longer file is refused after reading one byte more. Returns the reason
// of a refusal, an empty text when `bytes` holds the file.
QString ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes);

// What the imports take at most: far more than any real to-do list.
constexpr qint64 kMaxImportBytes = qint64(1) << 30;

} // namespace quill
