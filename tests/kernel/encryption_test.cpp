/*
 * Checks password encryption of whole byte arrays by sealing generated data and opening it again.
 * Key::Derive turns a password into a key, Seal writes a header followed by chunks, and an Opener
 * reads the header, tries a password and then gives out the plain bytes and the key. Later tests
 * alter, cut or extend sealed bytes and check which Outcome comes back. The fixture lowers the
 * derivation limits shared through Encryption, so they have to be restored after each test.
 */
#include "kernel/encryption.h"
#include "support/qt_print.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <set>
#include <sodium.h>

namespace quill {

using Encryption::Key;
using Encryption::Opener;
using Encryption::Outcome;

namespace {

class EncryptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read the old limits before replacing them; TearDown puts them back even when an ASSERT
        // ends a test early. Low limits matter because these tests derive keys many times.
        saved = Encryption::LimitsForNewKeys();
        Encryption::SetLimitsForNewKeys(Encryption::SmallestLimits());
    }
    void TearDown() override { Encryption::SetLimitsForNewKeys(saved); }

    static QByteArray Plain(qsizetype size)
    {
        // The i / 251 term shifts the pattern, which would otherwise repeat every 256 bytes, so
        // misplaced data shows up in a comparison. At i = 251 the sum is 1757 + 1 = 1758, stored
        // as 222.
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return bytes;
    }
    static Outcome Open(const QByteArray& sealed, const QString& password)
    {
        Opener opener(sealed);
        return opener.OpenWith(password);
    }

    Encryption::Limits saved;
    const QString password = QStringLiteral("Correct Horse, Battery Staple!");
};

// The most plain data one chunk holds. A full chunk takes 4 bytes of length, 1048576 of data and
// 17 of overhead, 1048597 in all.
constexpr qsizetype kMiB = qsizetype(1) << 20;
constexpr qsizetype kHeader = 100; // up to the first chunk

} // namespace

TEST_F(EncryptionTest, ADatabaseComesBackWholeAndShowsNothingOfItself)
{
    const QByteArray marker = "Buy milk for the whole office";
    // The sizes sit on the chunk edges: nothing, one byte, one short of a full chunk, exactly
    // full, one byte spilling into a second chunk, and several full chunks.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), kMiB - 1, kMiB, kMiB + 1, 3 * kMiB}) {
        QByteArray plain = Plain(size);
        // The marker has 29 bytes, so above 58 it fits behind the midpoint and replace() leaves
        // the size unchanged.
        if (size > marker.size() * 2)
            plain.replace(size / 2, marker.size(), marker);
        const auto key = Key::Derive(password);
        const QByteArray sealed = key->Seal(plain);
        EXPECT_TRUE(Encryption::IsEncrypted(sealed));
        // Negative means the top bit of the fourth byte is set.
        EXPECT_LT(qFromLittleEndian<std::int32_t>(sealed.constData()), 0)
            << "a reader that does not know the container refuses it as a version";
        EXPECT_FALSE(sealed.contains(marker)) << size;

        Opener opener(sealed);
        ASSERT_EQ(opener.OpenWith(password), Outcome::Opened) << size;
        EXPECT_EQ(opener.Plain(), plain) << size;
        // The key that opened it writes it again without a new derivation.
        const auto kept = opener.TakeKey();
        ASSERT_TRUE(kept);
        // The password must open this copy too, so the key has to carry the salt and limits it was
        // derived with into the new header.
        const QByteArray again = kept->Seal(plain);
        EXPECT_NE(again, sealed) << "every sealing starts a stream of its own";
        Opener reopened(again);
        ASSERT_EQ(reopened.OpenWith(password), Outcome::Opened);
        EXPECT_EQ(reopened.Plain(), plain);
    }
}

TEST_F(EncryptionTest, PasswordsAreTakenAsTypedUpToTheirLimit)
{
    const QByteArray plain = Plain(1000);
    const QByteArray sealed = Key::Derive(password)->Seal(plain);
    EXPECT_EQ(Open(sealed, password.toLower()), Outcome::WrongPassword) << "case counts";
    EXPECT_EQ(Open(sealed, password.left(15)), Outcome::WrongPassword) << "nothing is cut";
    EXPECT_EQ(Open(sealed, QString()), Outcome::WrongPassword);

    // Each é is one UTF-16 unit but two bytes in UTF-8, so a limit counted in bytes would cut this
    // password short.
    const QString longest(Encryption::kMaxPasswordLength, QChar(u'é'));
    const QByteArray byLongest = Key::Derive(longest)->Seal(plain);
    EXPECT_EQ(Open(byLongest, longest), Outcome::Opened);
    EXPECT_EQ(Open(byLongest, longest + QLatin1Char('x')), Outcome::WrongPassword);
}

// A password typed with composed or decomposed accents is one password; a
// file whose key came from the decomposed form as typed still opens.
TEST_F(EncryptionTest, ComposedAndDecomposedPasswordsAreOne)
{
    const QString composed = QStringLiteral("P\u00e4ssw\u00f6rd1");
    const QString decomposed = QStringLiteral("Pa\u0308sswo\u0308rd1");
    // QString compares code units, 9 against 11 here, so the two differ until they are normalized.
    ASSERT_NE(composed, decomposed);
    const QByteArray plain = Plain(1000);
    for (const QString& written : {composed, decomposed}) {
        const QByteArray sealed = Key::Derive(written)->Seal(plain);
        EXPECT_EQ(Open(sealed, composed), Outcome::Opened);
        EXPECT_EQ(Open(sealed, decomposed), Outcome::Opened);
        EXPECT_EQ(Open(sealed, QStringLiteral("Passwords1")), Outcome::WrongPassword);
    }

    // Builds a key from the decomposed UTF-8 bytes, bypassing Key::Derive. The salt and limits
    // given to Key must be the ones used in crypto_pwhash, or opening would derive a different
    // key.
    const Encryption::Limits limits = Encryption::SmallestLimits();
    std::array<unsigned char, 16> salt{};
    Key::Bytes bytes{};
    const QByteArray asTyped = decomposed.toUtf8();
    ASSERT_EQ(crypto_pwhash(bytes.data(), bytes.size(), asTyped.constData(),
                            static_cast<unsigned long long>(asTyped.size()), salt.data(),
                            limits.operations, static_cast<std::size_t>(limits.memory),
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    const QByteArray older = Key(bytes, salt, limits).Seal(plain);
    Opener opener(older);
    ASSERT_EQ(opener.OpenWith(decomposed), Outcome::Opened);
    EXPECT_EQ(opener.Plain(), plain);
}

TEST(EncryptionPasswords, FewerThanEightCharactersAreWeak)
{
    const struct
    {
        QString password;
        bool weak;
    } cases[] = {
        {QString(), true},
        {QStringLiteral("1234567"), true},
        {QStringLiteral("12345678"), false},
        // Seven characters, nine code units before composing.
        {QStringLiteral("Pa\u0308sswo\u0308r"), true},
        {QStringLiteral("Pa\u0308sswo\u0308rd"), false},
        // Characters beyond the basic plane count once.
        {QString::fromUtf8("\U0001F600").repeated(7), true},
        {QString::fromUtf8("\U0001F600").repeated(8), false},
    };
    // Seven emoji are 14 UTF-16 units yet still weak, so neither size() nor the uncomposed length
    // will do as the count.
    for (const auto& c : cases)
        EXPECT_EQ(Encryption::IsWeakPassword(c.password), c.weak) << c.password.toStdString();
}

TEST_F(EncryptionTest, AnyChangedByteIsRefused)
{
    const QByteArray sealed = Key::Derive(password)->Seal(Plain(2 * kMiB + 5000));
    // Every byte of the header, then bytes across each chunk: its length,
    // its start, its middle and its end.
    std::set<qsizetype> positions;
    for (qsizetype i = 0; i < kHeader; ++i)
        positions.insert(i);
    // The third chunk holds only 5000 bytes, so its kMiB / 2 offset falls past the end and is
    // skipped. That leaves 115 positions in all.
    for (qsizetype chunkStart : {kHeader, kHeader + 4 + kMiB + 17, kHeader + 2 * (4 + kMiB + 17)})
        for (qsizetype offset : {qsizetype(0), qsizetype(3), qsizetype(4), qsizetype(5), kMiB / 2})
            if (chunkStart + offset < sealed.size())
                positions.insert(chunkStart + offset);
    positions.insert(sealed.size() - 1);
    for (const qsizetype at : positions) {
        QByteArray changed = sealed;
        // Flipping one bit guarantees that the byte really changes, whatever it was.
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        const Outcome outcome = Open(changed, password);
        EXPECT_NE(outcome, Outcome::Opened) << "byte " << at;
        // Within the header the outcome depends on the field hit, so only Opened is ruled out
        // there. Beyond it the right password must still be recognized, even when the first chunk
        // is damaged.
        if (at >= kHeader) {
            EXPECT_EQ(outcome, Outcome::Damaged) << "byte " << at << ": not a wrong password";
        }
    }
}

TEST_F(EncryptionTest, ACutOrLengthenedFileIsRefused)
{
    const QByteArray sealed = Key::Derive(password)->Seal(Plain(2 * kMiB));
    const qsizetype firstChunkEnd = kHeader + 4 + kMiB + 17;
    // The cuts fall inside the header, right after it, within a chunk length, within chunk data
    // and after a bare length. At firstChunkEnd, byte 1048697, what remains is a whole chunk, so
    // only the missing end of the stream can reveal the loss.
    for (const qsizetype size :
         {qsizetype(0), qsizetype(7), kHeader - 1, kHeader, kHeader + 2, qsizetype(1000),
          firstChunkEnd, firstChunkEnd + 4, sealed.size() - 1}) {
        EXPECT_EQ(Open(sealed.left(size), password), Outcome::Damaged) << "cut at " << size;
    }
    EXPECT_EQ(Open(sealed + QByteArray(1, '\0'), password), Outcome::Damaged);
    // Appends a second copy of all the chunks, intact in themselves, so data after the end of the
    // stream has to be refused even when it looks well formed.
    EXPECT_EQ(Open(sealed + sealed.mid(kHeader), password), Outcome::Damaged);
}

TEST_F(EncryptionTest, AHeaderCannotDemandUnboundedWork)
{
    const QByteArray sealed = Key::Derive(password)->Seal(Plain(100));
    // The header stores operations at byte 12 and memory at byte 20, both as 64-bit little-endian.
    // Writing through data() detaches the copy, so sealed stays intact for the next case.
    const auto withLimits = [&](std::uint64_t operations, std::uint64_t memory) {
        QByteArray changed = sealed;
        qToLittleEndian(operations, changed.data() + 12);
        qToLittleEndian(memory, changed.data() + 20);
        return changed;
    };
    // Two cases ask for too much, 1000 operations or 1 TiB of memory, and two for too little, no
    // operations or 1024 bytes.
    for (const auto& [operations, memory] : {std::pair<std::uint64_t, std::uint64_t>{1000, 8192},
                                             {1, std::uint64_t(1) << 40},
                                             {0, 8192},
                                             {1, 1024}}) {
        // HeaderState is asked without any OpenWith, so the limits must be refused before a
        // password is tried.
        const Opener opener(withLimits(operations, memory));
        EXPECT_EQ(opener.HeaderState(), Outcome::Damaged) << operations << " " << memory;
    }
    // The format version is the 32-bit value at byte 8. A higher one must be reported as Newer,
    // distinct from damage.
    QByteArray newer = sealed;
    qToLittleEndian(std::uint32_t(2), newer.data() + 8);
    EXPECT_EQ(Open(newer, password), Outcome::Newer);
    EXPECT_EQ(Opener(QByteArray("plain")).HeaderState(), Outcome::Damaged);
}

} // namespace quill
