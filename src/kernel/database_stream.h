#pragma once

#include "base/archive.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;

namespace quill {

// The file was changed by another program since it was read or last
// saved: writing it now would lose those changes.
class FileChangedError : public ArchWriteError
{
public:
    using ArchWriteError::ArchWriteError;
};

// An open database as the kernel sees it: the bytes to read, and a way to
// write a new version that never leaves a half-written database behind.
class DatabaseStream
{
public:
    virtual ~DatabaseStream() = default;
    // The stored bytes, positioned at the start.
    virtual QIODevice* Device() = 0;
    // The reader is done with Device(): its memory may go.
    virtual void ReleaseDevice() {}
    // Writes the whole database through `write`. Throws ArchWriteError when
    // the data cannot be written, FileChangedError when the stored data was
    // changed behind our back; the stored data is then unchanged.
    virtual void Write(const std::function<void(QIODevice&)>& write) = 0;
    // Writes the whole database as these bytes; throws as Write does.
    virtual void WriteBytes(const QByteArray& bytes);
    // For a save written elsewhere: throws as Write does when the data may
    // not be written now.
    virtual void CheckWritable() const {}
    // A job that writes what `bytes` gives as the whole database and may run
    // on another thread (it touches nothing of this object, and calls
    // `bytes` there): it returns the system's reason of a failure, empty on
    // success, and WriteFinished() follows a success. Null where the data
    // cannot be written that way.
    virtual std::function<QString()> WriteJob(std::function<QByteArray()>) { return {}; }
    virtual void WriteFinished() {}
    // Lets the next Write replace data that was changed behind our back.
    virtual void AcceptChangesOnDisk() {}
    // False for data opened for reading only.
    virtual bool Writable() const { return true; }
    // Whether no bytes mean a new, empty database (a file just made); an
    // existing file of no bytes is damaged, never written by this program.
    virtual bool EmptyIsNew() const { return true; }
    // Where the data lives, for messages; empty for memory.
    virtual QString Path() const { return {}; }
};

// A database held in memory: for new databases in tests, the clipboard and
// the command line's scratch work.
class MemoryDatabase final : public DatabaseStream
{
public:
    explicit MemoryDatabase(QByteArray bytes = {});
    ~MemoryDatabase() override;

    QIODevice* Device() override;
    void Write(const std::function<void(QIODevice&)>& write) override;
    const QByteArray& Bytes() const { return mBytes; }

private:
    QByteArray mBytes;
    std::unique_ptr<QBuffer> mDevice;
};

} // namespace quill
