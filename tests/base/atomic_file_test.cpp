// A file replaced in one step is the same file to everything around it: its
// mode, group and extended attributes (access lists, labels) stay.
#include "base/atomic_file.h"
#include "support/qt_print.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quill {

TEST(AtomicFile, AReplacedFileKeepsItsModeGroupAndAttributes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.qmdb"));
    const QByteArray name = QFile::encodeName(path);
    ASSERT_TRUE(WriteFileAtomically(path, QByteArrayLiteral("old")).isEmpty());
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    const bool attributes = ::setxattr(name.constData(), "user.quillmate.test", "blue", 4, 0) == 0;
    // Only root may hand a file to a group it is not in.
    const gid_t group = ::geteuid() == 0 ? 4242 : ::getegid();
    ASSERT_EQ(::chown(name.constData(), uid_t(-1), group), 0);

    const std::function<void(QIODevice&)> streamed = [](QIODevice& out) { out.write("streamed"); };
    for (int way = 0; way < 2; ++way) {
        const QString failure = way == 0 ? WriteFileAtomically(path, QByteArrayLiteral("bytes"))
                                         : WriteFileAtomically(path, streamed);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        struct stat after
        {
        };
        ASSERT_EQ(::stat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0640u) << way;
        EXPECT_EQ(after.st_gid, group) << way;
        if (attributes) {
            char value[16] = {};
            EXPECT_EQ(::getxattr(name.constData(), "user.quillmate.test", value, sizeof value), 4)
                << way;
            EXPECT_STREQ(value, "blue") << way;
        }
    }
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArrayLiteral("streamed"));
    if (!attributes)
        GTEST_SKIP() << "this file system keeps no user attributes; mode and group were checked";
}

} // namespace quill
