#include "file_lock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

FileLock::~FileLock()
{
    Unlock();
}

FileLock::Result FileLock::Lock(const QString& path, bool create)
{
    Unlock();
    const QByteArray name = QFile::encodeName(path);
    // A lock file that another process deletes while we take it is taken
    // again under the file that now stands at the path.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd =
            ::open(name.constData(), O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
        if (fd < 0)
            return Result::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            return busy ? Result::Busy : Result::Failed;
        }
        struct stat held = {};
        struct stat current = {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &current) == 0 &&
            held.st_dev == current.st_dev && held.st_ino == current.st_ino) {
            mFd = fd;
            mPath = path;
            return Result::Locked;
        }
        ::close(fd);
    }
    return Result::Busy;
}

void FileLock::Unlock(bool remove)
{
    if (mFd < 0)
        return;
    if (remove)
        QFile::remove(mPath);
    ::close(mFd); // closing lets go of the lock
    mFd = -1;
    mPath.clear();
}

} // namespace quill
