/*
 * Makes salted Argon2id strings from passwords with libsodium and checks typed passwords against
 * them, or against plain text when the stored value lacks the prefix.
 */
#include "password.h"

#include <sodium.h>
#include <stdexcept>

namespace quill {

namespace Password {
namespace {
void EnsureSodium()
{
    // Runs once, and later calls reuse the result; sodium_init gives 1, not an error, when the
    // library was ready already.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}
} // namespace

// The salt is random, so the same password gives a different string each time; compare with Check,
// not with ==.
QString MakeVerifier(const QString& password)
{
    EnsureSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool IsVerifier(const QString& stored)
{
    return stored.startsWith(QStringLiteral("$argon2id$"));
}

bool Check(const QString& stored, const QString& typed)
{
    if (!IsVerifier(stored))
        return stored == typed;
    EnsureSodium();
    const QByteArray verifier = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(verifier.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

} // namespace Password

} // namespace quill
