/*
 * Seals a short text with libsodium's secretbox under a key kept in a file, and opens it again.
 * Protect makes the key file on first use and returns a prefix followed by the Base64 of nonce,
 * authentication tag and ciphertext, in that order. Unprotect splits the same layout, never makes
 * a key, and hands the stored text back unchanged whenever it cannot decrypt it. Both depend on
 * Key, which reads the file anew on each call.
 */
#include "base/secret_store.h"

#include "base/atomic_file.h"
#include "base/process_privacy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sodium.h>
#include <stdexcept>

namespace quill {

namespace {
const QString kPrefix = QStringLiteral("qmsecret1:");
}

SecretStore::SecretStore(const QString& keyFile) : mKeyFile(keyFile) {}

QString SecretStore::DefaultKeyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quillmate/secret.key");
}

bool SecretStore::LooksProtected(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

// An empty result means one thing only: there is no key file and `create` is false. Every other
// obstacle throws.
QByteArray SecretStore::Key(bool create) const
{
    // Must come before the other libsodium calls. Repeating it does no harm: it returns 1 when the
    // library is already initialised.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    const QFileInfo info(mKeyFile);
    if (info.exists()) {
        // A key file of another size is never replaced: the secrets kept
        // with it would be lost.
        QFile file(mKeyFile);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("The secret key file %1 cannot be read.")
                                         .arg(mKeyFile)
                                         .toStdString());
        // One byte more than a key is asked for, so that a longer file is noticed: 33 bytes read
        // are not the 32 of a key.
        const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
        if (key.size() != crypto_secretbox_KEYBYTES)
            throw std::runtime_error(
                QStringLiteral("The secret key file %1 does not hold a key. It is left as it is; "
                               "move it away to let a new key be made (passwords kept with the "
                               "old key must then be typed again).")
                    .arg(mKeyFile)
                    .toStdString());
        return key;
    }
    if (!create)
        return {};
    // The result is not looked at: without the folder, the write below fails and gives the reason.
    QDir().mkpath(info.absolutePath());
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    if (const QString failure = WritePrivateFileAtomically(mKeyFile, key); !failure.isEmpty())
        throw std::runtime_error(QStringLiteral("The secret key file %1 cannot be written: %2")
                                     .arg(mKeyFile, failure)
                                     .toStdString());
    return key;
}

QString SecretStore::Protect(const QString& plain) const
{
    if (plain.isEmpty())
        return {};
    KeepSecretsOutOfCoreDumps();
    const QByteArray key = Key(true);
    const QByteArray message = plain.toUtf8();
    // Room for 24 bytes of nonce, 16 of tag and the text itself: 10 bytes of UTF-8 make a box of
    // 50, which is 68 characters of Base64.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                   Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A new nonce for each call: the same nonce used twice under one key would give away how two
    // texts relate.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return kPrefix + QString::fromLatin1(box.toBase64());
}

QString SecretStore::Unprotect(const QString& stored) const
{
    if (!stored.isEmpty())
        KeepSecretsOutOfCoreDumps();
    if (!LooksProtected(stored))
        return stored;
    QByteArray key;
    try {
        key = Key(false);
    } catch (const std::runtime_error&) {
        return stored; // kept as it is; saving says what is wrong
    }
    const QByteArray box = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // A shorter box would make the message size below negative, and an empty key has no bytes for
    // libsodium to read.
    if (key.isEmpty() || box.size() < overhead)
        return stored;
    QByteArray message(box.size() - overhead, Qt::Uninitialized);
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), nonce,
            reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return stored; // not ours to decrypt: taken as plain text
    return QString::fromUtf8(message);
}

} // namespace quill
