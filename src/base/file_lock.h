#pragma once

#include <QString>

namespace quill {

// An exclusive lock on a file, held by the operating system for this
// process (POSIX flock): it ends with the process however that ends, so a
// lock can never go stale, and it follows the file itself, whatever name,
// link or symlink it is opened by.
class FileLock
{
public:
    enum class Result
    {
        Locked,
        Busy,  // another process holds it
        Failed // the file cannot be opened (a read-only folder, a missing file)
    };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks `path`, creating it when `create` is set.
    Result Lock(const QString& path, bool create);
    // Lets go; with `remove` the file is deleted first (a lock file).
    void Unlock(bool remove = false);
    bool IsLocked() const { return mFd >= 0; }

private:
    int mFd = -1;
    QString mPath;
};

} // namespace quill
