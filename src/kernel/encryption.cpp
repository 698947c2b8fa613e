/*
 * Seals a database's bytes under a key and opens them again with that key or the password it came
 * from. Derive turns a password and a fresh random salt into a key; Seal writes a header with the
 * salt, the cost limits and a keyed check, then the data as length-prefixed chunks. Opener parses
 * the header once, when constructed, and both OpenWith overloads return that result if it is not
 * Opened. The password overload derives a key from the header's salt and limits and hands it to
 * the key overload, which compares the check before it unseals a chunk.
 */
#include "encryption.h"

#include "base/heap.h"
#include "base/secret_text.h"

#include <QtEndian>
#include <atomic>
#include <cstring>
#include <sodium.h>
#include <stdexcept>

namespace quill {

namespace Encryption {

namespace {

// The first four bytes, read as a version, are negative.
constexpr char kMagic[8] = {'Q', 'M', 'D', '\x89', 'S', 'E', 'A', 'L'};
constexpr std::uint32_t kContainerVersion = 1;
constexpr qsizetype kSaltSize = 16;
constexpr qsizetype kStreamHeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// A keyed hash of what precedes it: tells a wrong password from a damaged
// file, which the sealed chunks alone cannot.
constexpr qsizetype kCheckSize = 32;
// With 8 bytes of magic, 4 of version, 8 and 8 of limits and 16 of salt, the check starts at byte
// 44, the stream header at 76 and the first chunk at 100.
constexpr qsizetype kCheckAt = 8 + 4 + 8 + 8 + kSaltSize;
// Magic, version, the two limits, the salt, the check and the stream's
// header; also the associated data of every chunk, so that none of it can
// be changed.
constexpr qsizetype kHeaderSize = kCheckAt + kCheckSize + kStreamHeaderSize;
constexpr qsizetype kChunk = qsizetype(1) << 20;
constexpr qsizetype kAdded = crypto_secretstream_xchacha20poly1305_ABYTES;
// A hostile header must not make us spend minutes or gigabytes.
constexpr std::uint64_t kMaxOperations = 16;
constexpr std::uint64_t kMaxMemory = std::uint64_t(1) << 30;

static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == 32);
static_assert(crypto_pwhash_SALTBYTES == kSaltSize);

// sodium_init returns 1 when the library is already initialised, so only a negative result is a
// failure. The static runs it once, even with several threads.
void EnsureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

std::atomic<std::uint64_t> gOperations{crypto_pwhash_OPSLIMIT_MODERATE};
std::atomic<std::uint64_t> gMemory{crypto_pwhash_MEMLIMIT_MODERATE};

// The same password typed on two keyboards may come as composed or as
// decomposed characters: the key is derived from the composed form (NFC).
bool DeriveInto(Key::Bytes& out, const QString& password, const std::array<unsigned char, 16>& salt,
                Limits limits, bool asTyped = false)
{
    EnsureSodium();
    QString composed = asTyped ? password : password.normalized(QString::NormalizationForm_C);
    QByteArray text = composed.toUtf8();
    WipeText(composed);
    // This fails mainly when the memory asked for cannot be had: Derive then throws, while Opener
    // reports Damaged. The UTF-8 copy is wiped either way.
    const bool ok =
        crypto_pwhash(out.data(), out.size(), text.constData(),
                      static_cast<unsigned long long>(text.size()), salt.data(), limits.operations,
                      static_cast<std::size_t>(limits.memory), crypto_pwhash_ALG_ARGON2ID13) == 0;
    WipeBytes(text);
    return ok;
}

// Hashes the first kCheckAt bytes under the key, so the magic, version, limits and salt must be in
// place before the call.
void KeyCheck(const Key::Bytes& key, const char* header, unsigned char* out)
{
    crypto_generichash(out, kCheckSize, reinterpret_cast<const unsigned char*>(header),
                       static_cast<unsigned long long>(kCheckAt), key.data(), key.size());
}

// Lowest byte first on every machine: 258 in four bytes becomes 02 01 00 00, which Opener reads
// back with qFromLittleEndian.
void PutUint(QByteArray& out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

Limits LimitsForNewKeys()
{
    return {gOperations.load(), gMemory.load()};
}

Limits SmallestLimits()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

// The values must stay within the bounds Opener checks (at most 16 operations and 1 GiB), because
// Seal copies a key's limits into the header and Opener refuses others.
void SetLimitsForNewKeys(Limits limits)
{
    gOperations = limits.operations;
    gMemory = limits.memory;
}

bool IsEncrypted(QByteArrayView bytes)
{
    return bytes.size() >= qsizetype(sizeof kMagic) &&
           std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

Key::Key(const Bytes& bytes, const std::array<unsigned char, 16>& salt, Limits limits)
    : mBytes(bytes), mSalt(salt), mLimits(limits)
{
}

Key::~Key()
{
    sodium_memzero(mBytes.data(), mBytes.size());
}

std::shared_ptr<const Key> Key::Derive(const QString& password)
{
    EnsureSodium();
    std::array<unsigned char, 16> salt;
    randombytes_buf(salt.data(), salt.size());
    Bytes bytes;
    const Limits limits = LimitsForNewKeys();
    if (!DeriveInto(bytes, password, salt, limits))
        throw std::runtime_error("out of memory while deriving the database key");
    auto key = std::make_shared<const Key>(bytes, salt, limits);
    // The key holds its own copy, so the local one is wiped here and the other when the key is
    // destroyed.
    sodium_memzero(bytes.data(), bytes.size());
    return key;
}

// No password is behind such a key, so the salt stays zero filled. Limits are still set, as Seal
// writes them and Opener checks their range.
std::shared_ptr<const Key> Key::FromBytes(const Bytes& bytes)
{
    return std::make_shared<const Key>(bytes, std::array<unsigned char, 16>{}, LimitsForNewKeys());
}

QByteArray Key::Seal(QByteArrayView plain) const
{
    EnsureSodium();
    // Rounds up: 2.5 MiB gives three chunks, exactly 1 MiB gives one. Empty data still gets one
    // chunk, since the stream needs a final tag to open.
    const qsizetype chunks = std::max<qsizetype>(1, (plain.size() + kChunk - 1) / kChunk);
    QByteArray out;
    // The exact final size: each chunk adds 4 bytes of length and 17 of sealing, so 2.5 MiB
    // (2621440 bytes) takes 100 + 2621440 + 63.
    out.reserve(kHeaderSize + plain.size() + chunks * (4 + kAdded));
    AdviseHugePages(out.data(), static_cast<std::size_t>(out.capacity()));
    out.append(kMagic, sizeof kMagic);
    PutUint(out, kContainerVersion, 4);
    PutUint(out, mLimits.operations, 8);
    PutUint(out, mLimits.memory, 8);
    out.append(reinterpret_cast<const char*>(mSalt.data()), kSaltSize);
    unsigned char check[kCheckSize];
    // Must run at this point, when `out` holds exactly the bytes that the check covers.
    KeyCheck(mBytes, out.constData(), check);
    out.append(reinterpret_cast<const char*>(check), kCheckSize);
    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char header[kStreamHeaderSize];
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, mBytes.data());
    out.append(reinterpret_cast<const char*>(header), kStreamHeaderSize);
    const QByteArray ad = out.left(kHeaderSize);
    for (qsizetype i = 0; i < chunks; ++i) {
        const qsizetype at = i * kChunk;
        const qsizetype size = std::min(kChunk, plain.size() - at);
        const unsigned char tag = i + 1 == chunks
                                      ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                      : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
        PutUint(out, static_cast<std::uint64_t>(size + kAdded), 4);
        const qsizetype start = out.size();
        // Grown before the pointer into `out` is taken, since resizing may move the buffer.
        out.resize(start + size + kAdded);
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<unsigned char*>(out.data() + start), nullptr,
            reinterpret_cast<const unsigned char*>(plain.data() + at),
            static_cast<unsigned long long>(size),
            reinterpret_cast<const unsigned char*>(ad.constData()),
            static_cast<unsigned long long>(ad.size()), tag);
    }
    sodium_memzero(&state, sizeof state);
    return out;
}

Opener::Opener(QByteArrayView bytes) : mBytes(bytes)
{
    if (!IsEncrypted(bytes) || bytes.size() < kHeaderSize)
        return;
    const char* p = bytes.data() + sizeof kMagic;
    // The version is tested before any other field is read, as another version may lay them out
    // differently.
    if (qFromLittleEndian<std::uint32_t>(p) != kContainerVersion) {
        mHeaderState = Outcome::Newer;
        return;
    }
    mLimits.operations = qFromLittleEndian<std::uint64_t>(p + 4);
    mLimits.memory = qFromLittleEndian<std::uint64_t>(p + 12);
    std::memcpy(mSalt.data(), p + 20, kSaltSize);
    // Checked before any derivation, which would spend what the header asks for. The header state
    // keeps its initial value on this return.
    if (mLimits.operations < crypto_pwhash_OPSLIMIT_MIN || mLimits.operations > kMaxOperations ||
        mLimits.memory < crypto_pwhash_MEMLIMIT_MIN || mLimits.memory > kMaxMemory)
        return;
    mHeaderState = Outcome::Opened;
}

Outcome Opener::OpenWith(const QString& password)
{
    if (mHeaderState != Outcome::Opened)
        return mHeaderState;
    // Refused before the costly derivation; the length counts UTF-16 units.
    if (password.size() > kMaxPasswordLength)
        return Outcome::WrongPassword;
    // Derives and tries one form of the password. The key is kept in mKey only if it opened the
    // data.
    const auto tryWith = [this, &password](bool asTyped) {
        Key::Bytes bytes;
        if (!DeriveInto(bytes, password, mSalt, mLimits, asTyped))
            return Outcome::Damaged;
        auto key = std::make_shared<const Key>(bytes, mSalt, mLimits);
        sodium_memzero(bytes.data(), bytes.size());
        const Outcome outcome = OpenWith(*key);
        if (outcome == Outcome::Opened)
            mKey = std::move(key);
        return outcome;
    };
    const Outcome outcome = tryWith(false);
    // Files encrypted before passwords were composed took the characters as
    // typed: a decomposed password still opens them.
    if (outcome != Outcome::WrongPassword)
        return outcome;
    QString composed = password.normalized(QString::NormalizationForm_C);
    // A second derivation is worth its cost only if it gives other bytes: an e followed by a
    // combining accent differs from its composed form, plain ASCII does not.
    const bool asTypedDiffers = composed != password;
    WipeText(composed);
    return asTypedDiffers ? tryWith(true) : outcome;
}

// Counts code points of the composed form: a surrogate pair counts once, through its high half,
// and a letter typed with a separate accent counts once where a composed character exists.
bool IsWeakPassword(const QString& password)
{
    QString composed = password.normalized(QString::NormalizationForm_C);
    qsizetype characters = 0;
    for (const QChar c : std::as_const(composed))
        characters += c.isLowSurrogate() ? 0 : 1;
    WipeText(composed);
    return characters < kMinStrongPasswordLength;
}

Outcome Opener::OpenWith(const Key& key)
{
    if (mHeaderState != Outcome::Opened)
        return mHeaderState;
    EnsureSodium();
    const auto* data = reinterpret_cast<const unsigned char*>(mBytes.data());
    const qsizetype size = mBytes.size();
    unsigned char check[kCheckSize];
    KeyCheck(key.mBytes, mBytes.data(), check);
    // The only place where a key is found wrong; past it, each failure means Damaged. The
    // comparison takes the same time wherever the bytes differ.
    if (sodium_memcmp(check, data + kCheckAt, kCheckSize) != 0)
        return Outcome::WrongPassword;
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &state, data + kHeaderSize - kStreamHeaderSize, key.mBytes.data()) != 0)
        return Outcome::Damaged;
    // An upper bound for the plain data, as each chunk gives back 21 bytes fewer than it takes up
    // in the file; the surplus is cut off at the end.
    QByteArray plain(std::max<qsizetype>(0, size - kHeaderSize), Qt::Uninitialized);
    // Filled once from the front: huge pages spare most of the page faults,
    // which cost more here than the unsealing itself.
    AdviseHugePages(plain.data(), static_cast<std::size_t>(plain.size()));
    qsizetype at = kHeaderSize;
    qsizetype written = 0;
    Outcome outcome = Outcome::Damaged; // a stream without its final chunk was cut
    while (at + 4 <= size) {
        const auto length = static_cast<qsizetype>(qFromLittleEndian<std::uint32_t>(data + at));
        at += 4;
        // A sealed chunk has 17 to 1048593 bytes and must end within the file. This also keeps the
        // output inside `plain`, whose size was taken from the file's.
        if (length < kAdded || length > kChunk + kAdded || length > size - at)
            break;
        unsigned long long got = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(
                &state, reinterpret_cast<unsigned char*>(plain.data() + written), &got, &tag,
                data + at, static_cast<unsigned long long>(length), data,
                static_cast<unsigned long long>(kHeaderSize)) != 0) {
            break; // the key is right: the chunk was changed
        }
        at += length;
        written += static_cast<qsizetype>(got);
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
            // Anything after the final chunk was not written by us.
            outcome = at == size ? Outcome::Opened : Outcome::Damaged;
            break;
        }
    }
    sodium_memzero(&state, sizeof state);
    // All or nothing: chunks already unsealed are wiped, and mPlain is set only after the final
    // chunk ended exactly at the end of the file.
    if (outcome != Outcome::Opened) {
        sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
        return outcome;
    }
    plain.resize(written);
    mPlain = std::move(plain);
    return outcome;
}

} // namespace Encryption

} // namespace quill
