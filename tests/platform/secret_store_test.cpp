#include "platform/secret_store.h"
#include "support/qt_print.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace quill
