#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace quill {

// An encrypted database: a header of its own (whose first four bytes read
// as a negative version, so that a reader that does not know it refuses the
// file), the key derivation's limits and salt, then the database's bytes
// sealed in chunks with XChaCha20-Poly1305 (libsodium's secretstream). The
// key is derived from the password with Argon2id and never stored.
namespace Encryption {

struct Limits
{
    std::uint64_t operations = 0;
    std::uint64_t memory = 0; // bytes
};

// The limits new keys are derived with: moderate by default. Tests lower
// them; files keep the limits they were written with.
Limits LimitsForNewKeys();
void SetLimitsForNewKeys(Limits limits);
// The smallest limits Argon2id allows (for tests only: far too weak).
Limits SmallestLimits();

// Whether the bytes begin as an encrypted database does.
bool IsEncrypted(QByteArrayView bytes);

constexpr int kMaxPasswordLength = 256;
// Fewer characters than this (counted after composing them) are easily
// guessed: the user is asked to confirm such a password.
constexpr int kMinStrongPasswordLength = 8;
bool IsWeakPassword(const QString& password);

// A key with the salt and limits it was derived with; wiped when dropped.
class Key
{
public:
    using Bytes = std::array<unsigned char, 32>;

    // A new key for `password`, with a fresh salt.
    static std::shared_ptr<const Key> Derive(const QString& password);
    // A key given as it is (the fuzz target's); the salt and limits are
    // those of new keys.
    static std::shared_ptr<const Key> FromBytes(const Bytes& bytes);

    Key(const Bytes& bytes, const std::array<unsigned char, 16>& salt, Limits limits);
    ~Key();
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // The database's bytes as an encrypted database.
    QByteArray Seal(QByteArrayView plain) const;

private:
    friend class Opener;
    Bytes mBytes;
    std::array<unsigned char, 16> mSalt;
    Limits mLimits;
};

enum class Outcome
{
    Opened,
    WrongPassword,
    Damaged, // a cut, a changed chunk, or a header out of range
    Newer,   // written by a later version of the container
};

// Opens an encrypted database: checks its header, then derives the key from
// a password (or takes one) and unseals the data.
class Opener
{
public:
    explicit Opener(QByteArrayView bytes);

    // Damaged or Newer when the header cannot be used; Opened otherwise.
    Outcome HeaderState() const { return mHeaderState; }
    Outcome OpenWith(const QString& password);
    Outcome OpenWith(const Key& key);
    // After Opened: the database's bytes, and the key that opened them
    // (kept to write the database again).
    const QByteArray& Plain() const { return mPlain; }
    std::shared_ptr<const Key> TakeKey() { return std::move(mKey); }

private:
    QByteArrayView mBytes;
    Outcome mHeaderState = Outcome::Damaged;
    Limits mLimits;
    std::array<unsigned char, 16> mSalt{};
    QByteArray mPlain;
    std::shared_ptr<const Key> mKey;
};

} // namespace Encryption

} // namespace quill
