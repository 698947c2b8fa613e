#pragma once

#include "base/file_lock.h"
#include "kernel/database_stream.h"

#include <QBuffer>
#include <QFile>
#include <memory>

namespace quill {

class Backups;

// A database file on disk. While it is open for writing a lock beside it
// tells other Quillmate processes that it is in use; saving replaces the file
// atomically. A file opened for reading takes no lock, so that it can be
// read while another program has it open, and refuses to be written until
// it is locked for writing.
class DatabaseFile final : public DatabaseStream
{
public:
    DatabaseFile() = default;
    ~DatabaseFile() override;

    // Opens (creating when `create` is set) and locks the file. False with a
    // reason in `error` when it is missing, unreadable, marked read-only or
    // in use.
    bool Open(const QString& path, bool create, QString* error = nullptr);
    // Opens an existing file without the lock. False with a reason in
    // `error` when it is missing or unreadable.
    bool OpenForReading(const QString& path, QString* error = nullptr);
    // Takes the lock of a file opened for reading, before it is written.
    // False with a reason in `error` when another program has it open or
    // the file is marked read-only.
    bool LockForWriting(QString* error = nullptr);
    void Close();
    bool IsOpen() const { return !mPath.isEmpty(); }
    bool IsReadOnly() const { return mReadOnly; }

    QIODevice* Device() override;
    void ReleaseDevice() override;
    void Write(const std::function<void(QIODevice&)>& write) override;
    void WriteBytes(const QByteArray& bytes) override;
    void CheckWritable() const override;
    std::function<QString()> WriteJob(std::function<QByteArray()> bytes) override;
    void WriteFinished() override;
    QString Path() const override { return mPath; }
    bool Writable() const override { return IsOpen() && !mReadOnly; }
    bool EmptyIsNew() const override { return mCreated; }
    void AcceptChangesOnDisk() override;
    // Whether another program changed or replaced the file since it was
    // read or last saved here.
    bool ChangedOnDisk() const;

    // Keeps the file that a save replaces, once a day; none by default.
    void SetBackups(std::shared_ptr<Backups> backups) { mBackups = std::move(backups); }

    // Whether the file at `path` is marked read-only: its owner may not
    // write it, or this user may not. A save never replaces such a file.
    static bool MarkedReadOnly(const QString& path);

    // The lock file that marks `path` as open: beside the file that `path`
    // names after following symlinks.
    static QString LockPathFor(const QString& path);
    // Whether another program holds `path` open for writing now.
    static bool InUse(const QString& path);

private:
    // Checks that the file may be written, writes it through `writeFile`
    // (which returns the system's reason of a failure) and takes the new
    // file's lock.
    void WriteWith(const std::function<QString()>& writeFile);

    QString mPath;
    std::shared_ptr<Backups> mBackups;
    // The lock file, by the file's real path, and a lock on the file itself,
    // which also holds against hard links.
    FileLock mLockFile;
    FileLock mFileLock;
    // The file's bytes while they are read: mapped from the file where the
    // system allows, else read in one piece of their exact size.
    std::unique_ptr<QFile> mMapped;
    QByteArray mBytes;
    std::unique_ptr<QBuffer> mDevice;
    bool mReadOnly = false;
    bool mCreated = false; // Open made the file
    // What the file was when it was read or last saved here.
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds
        bool operator==(const Identity&) const = default;
    };
    static Identity IdentityOf(const QString& path);
    Identity mIdentity;
    bool mIdentityKnown = false;
};

} // namespace quill
