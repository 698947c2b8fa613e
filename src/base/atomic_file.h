#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace quill {

// Replaces `path` with what `write` writes, or leaves it exactly as it was:
// the bytes go to a temporary file in the same folder, which is flushed,
// synced and only then renamed over the file; then the folder is synced, so
// that the rename itself survives a power cut. Returns the system's reason
// when any step fails ("No space left on device"), an empty text on
// success. An exception thrown by `write` leaves the file as it was too.
QString WriteFileAtomically(const QString& path, const std::function<void(QIODevice&)>& write);
// The same for bytes at hand, handed to the system without another copy.
QString WriteFileAtomically(const QString& path, const QByteArray& bytes);
// The same for a file only its owner may read or write: mode 0600 from the
// moment it exists, whatever the umask.
QString WritePrivateFileAtomically(const QString& path, const QByteArray& bytes);
// Why the last write to `device` failed: its own text, or the system's when
// the device gives none ("Unknown error"). Call it before anything else can
// change errno.
QString WriteFailureOf(const QIODevice& device);

} // namespace quill
