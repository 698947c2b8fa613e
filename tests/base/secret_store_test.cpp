#include "base/secret_store.h"
#include "support/qt_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace quill {

TEST(SecretStore, ProtectsWithAPrivateKeyAndReadsPlainTextAsItIs)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("cfg/quillmate/secret.key"));
    SecretStore store(keyFile);
    const QString stored = store.Protect(QStringLiteral("s3cret pässword"));
    EXPECT_TRUE(SecretStore::LooksProtected(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_NE(stored, store.Protect(QStringLiteral("s3cret pässword"))); // a fresh nonce each time
    EXPECT_EQ(store.Unprotect(stored), QStringLiteral("s3cret pässword"));
    EXPECT_EQ(QFile(keyFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    EXPECT_EQ(store.Unprotect(QStringLiteral("plain old password")),
              QStringLiteral("plain old password"));
    EXPECT_EQ(store.Protect(QString()), QString());

    // Another user's key cannot read it: the text is kept as it is.
    SecretStore other(dir.filePath(QStringLiteral("other.key")));
    other.Protect(QStringLiteral("x"));
    EXPECT_EQ(other.Unprotect(stored), stored);
    EXPECT_EQ(store.Unprotect(QStringLiteral("qmsecret1:!!not base64")),
              QStringLiteral("qmsecret1:!!not base64"));
}

// A key file that is not a key is never replaced: the secrets kept with it
// would be lost. Saying so names the file; reading keeps the stored text.
TEST(SecretStore, AKeyFileOfTheWrongSizeIsRefusedAndKept)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("secret.key"));
    SecretStore store(keyFile);
    const QString stored = store.Protect(QStringLiteral("mail password"));
    {
        QFile file(keyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("cut short");
    }
    try {
        store.Protect(QStringLiteral("another"));
        ADD_FAILURE() << "a damaged key file was used or replaced";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(keyFile)) << e.what();
    }
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("cut short"));
    EXPECT_EQ(store.Unprotect(stored), stored) << "kept as it is";
}

// The key file is private from the moment it exists, whatever the umask:
// watched with strace, the file that becomes the key is created with mode
// 0600 and never changes mode afterwards; nothing else is left beside it.
TEST(SecretStore, TheKeyFileIsPrivateFromItsFirstByte)
{
    if (const QByteArray folder = qgetenv("QUILL_MAKE_KEY_IN"); !folder.isEmpty()) {
        // The program strace watches: this test, run again.
        ::umask(0);
        SecretStore(QString::fromLocal8Bit(folder) + QStringLiteral("/secret.key"))
            .Protect(QStringLiteral("x"));
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir dir;
    QProcess traced;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILL_MAKE_KEY_IN"), dir.path());
    // The leak checker of a sanitizer build cannot run under strace.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty()
                                                   ? QStringLiteral("detect_leaks=0")
                                                   : asan + QStringLiteral(":detect_leaks=0"));
    traced.setProcessEnvironment(env);
    const QString log = dir.filePath(QStringLiteral("calls.log"));
    traced.start(
        QStringLiteral("strace"),
        {QStringLiteral("-f"), QStringLiteral("-e"),
         QStringLiteral("trace=openat,open,creat,chmod,fchmod,fchmodat,rename,renameat,"
                        "renameat2"),
         QStringLiteral("-o"), log, QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=SecretStore.TheKeyFileIsPrivateFromItsFirstByte")});
    ASSERT_TRUE(traced.waitForFinished(60000));
    ASSERT_EQ(traced.exitCode(), 0);
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(calls.readAll()).split(QLatin1Char('\n'));
    const QString folder = dir.path() + QLatin1Char('/');
    int created = 0;
    for (const QString& line : lines) {
        if (!line.contains(folder) || line.contains(QStringLiteral("calls.log")))
            continue;
        if (line.contains(QStringLiteral("O_CREAT"))) {
            ++created;
            EXPECT_TRUE(line.contains(QStringLiteral(", 0600)"))) << line.toStdString();
        }
        EXPECT_FALSE(line.contains(QStringLiteral("chmod("))) << line.toStdString();
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("calls.log"), QStringLiteral("secret.key")}));
    struct stat info = {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(dir.filePath(QStringLiteral("secret.key"))).constData(), &info),
        0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace quill
