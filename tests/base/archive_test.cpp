/*
 * Checks the byte layout that Archive writes and how it reads such bytes back, all in memory.
 * Write runs a callback on an archive over a fresh buffer and returns the bytes, while Reader
 * wraps given bytes for reading; tests join the two for round trips or compare one side with bytes
 * spelled out by hand. Failures are expected as ArchReadError and ArchWriteError. The last test
 * runs one sequence of writes through a device and through memory and expects equal bytes.
 */
#include "base/archive.h"
#include "support/byte_writer.h"
#include "support/failing_device.h"
#include "support/qt_print.h"

#include <QBuffer>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace quill {

namespace {

// The bytes are taken while the archive still exists, so the tests also rely on nothing being held
// back until its destructor.
QByteArray Write(const std::function<void(Archive&)>& write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Archive arch(&buffer);
    write(arch);
    return buffer.data();
}

// Member order matters: the buffer points at data and the archive at the buffer, and members are
// built in the order declared. Moving data below buffer would have it built after the buffer that
// was given its address.
struct Reader
{
    explicit Reader(const QByteArray& bytes) : data(bytes), buffer(&data), arch(&buffer)
    {
        buffer.open(QIODevice::ReadOnly);
    }
    QByteArray data;
    QBuffer buffer;
    Archive arch;
};

} // namespace

TEST(Arch, PrimitivesAreLittleEndianWithoutPadding)
{
    // The single byte puts the second integer at offset 5, so any alignment would show. -2 is
    // FFFFFFFE in two's complement, stored as fe ff ff ff; the text is its length 2 in four bytes
    // and then 68 69.
    const QByteArray bytes = Write([](Archive& a) {
        a.WriteInt32(0x01020304);
        a.WriteByte(0xAB);
        a.WriteInt32(-2);
        a.WriteString(QStringLiteral("hi"));
    });
    EXPECT_EQ(bytes, QByteArray::fromHex("04030201"
                                         "ab"
                                         "feffffff"
                                         "02000000"
                                         "6869"));
}

TEST(Arch, EmptyStringIsFourZeroBytes)
{
    const QByteArray bytes = Write([](Archive& a) { a.WriteString(QString()); });
    EXPECT_EQ(bytes, QByteArray(4, '\0'));
    Reader r(bytes);
    // A null and an empty QString compare equal, so this does not fix which of the two comes back.
    EXPECT_EQ(r.arch.ReadString(), QString());
    EXPECT_EQ(r.arch.BytesLeft(), 0);
}

TEST(Arch, DoublesRoundTripBitForBit)
{
    // The values include those that == cannot judge: -0.0 equals 0.0, and a NaN differs from
    // itself. That is why the bytes are compared with memcmp below.
    const double values[] = {0.0,
                             -0.0,
                             45418.5,
                             -1.25,
                             1e-300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::quiet_NaN()};
    const QByteArray bytes = Write([&](Archive& a) {
        for (double v : values)
            a.WriteDouble(v);
    });
    ASSERT_EQ(bytes.size(), 8 * static_cast<qsizetype>(std::size(values)));
    Reader r(bytes);
    for (double v : values) {
        const double back = r.arch.ReadDouble();
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;
    }
}

TEST(Arch, ShortDataIsAReadErrorThatConsumesNothing)
{
    // Three bytes are one short of an integer. The failed read must leave the position at 0, so
    // that ReadByte still finds the 01; the two bytes then left are too few for a double.
    Reader r(QByteArray::fromHex("010203"));
    EXPECT_THROW(r.arch.ReadInt32(), ArchReadError);
    EXPECT_EQ(r.buffer.pos(), 0);
    EXPECT_EQ(r.arch.ReadByte(), 1); // the bytes are still there for a later reader
    EXPECT_THROW(r.arch.ReadDouble(), ArchReadError);
}

TEST(Arch, StringLengthBeyondTheDataOrNegativeIsAReadError)
{
    // The length is a signed 32-bit count of bytes. It can promise more than is left (10 against
    // 6), be negative, be the largest possible with nothing behind it, or be incomplete itself,
    // with two of its four bytes.
    struct Case
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"length 10, 6 bytes left", ByteWriter().i32(10).raw("abcdef").bytes()},
        {"negative length", ByteWriter().i32(-1).raw("abcdef").bytes()},
        {"huge length", ByteWriter().i32(0x7FFFFFFF).bytes()},
        {"length cut short", QByteArray::fromHex("0500")},
    };
    for (const auto& c : cases) {
        Reader r(c.bytes);
        EXPECT_THROW(r.arch.ReadString(), ArchReadError) << c.what;
    }
}

TEST(Arch, TextIsUtf8WithWindows1252Fallback)
{
    // The literals are split before "e" because it is a hex digit: "\x9Fe" would be read as one
    // escape. In the last case FC, DF, 80, 93 and 94 are the Windows-1252 codes of ü, ß, € and the
    // two curly quotes.
    struct Case
    {
        QByteArray stored;
        QString text;
    } cases[] = {
        {"plain", QStringLiteral("plain")},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC",
         QStringLiteral("Grüße €")},
        // Not valid UTF-8: an older Windows file in Windows-1252.
        {"Gr\xFC\xDF"
         "e \x80 \x93x\x94",
         QStringLiteral("Grüße € “x”")},
    };
    for (const auto& c : cases) {
        Reader r(ByteWriter().str(c.stored).bytes());
        EXPECT_EQ(r.arch.ReadString(), c.text);
    }
    const QByteArray written = Write([](Archive& a) { a.WriteString(QStringLiteral("€")); });
    EXPECT_EQ(written, ByteWriter().str("\xE2\x82\xAC").bytes());
}

TEST(Arch, WriteErrorsReachTheCaller)
{
    // The integer's 4 bytes must go through, as an exception there would end the test. The string
    // needs 4 bytes of length and 8 of text, and that write must throw.
    FailingDevice device(6);
    Archive arch(&device);
    arch.WriteInt32(1);
    EXPECT_THROW(arch.WriteString(QStringLiteral("too long")), ArchWriteError);
}

TEST(Arch, ModeResetsTheVersion)
{
    // Setting the mode puts the version back to -1, so a caller has to set the mode first and the
    // version after it.
    QBuffer buffer;
    Arch arch(&buffer);
    EXPECT_EQ(arch.Mode(), Arch::ModeRead);
    EXPECT_EQ(arch.Version(), -1);
    EXPECT_EQ(arch.OwnerKind(), 0);
    arch.SetVersion(22);
    arch.SetMode(Arch::ModeWrite);
    EXPECT_EQ(arch.Mode(), Arch::ModeWrite);
    EXPECT_EQ(arch.Version(), -1);
}

} // namespace quill

namespace quill {

// Writing to memory (a save's bytes) gives exactly what writing to a device
// gives, across buffer growth and texts of every kind.
TEST(Arch, WritingToMemoryGivesTheDevicesBytes)
{
    // Lone surrogates have no UTF-8 form of their own, so both ways must replace them alike, also
    // at the end of a text where no next unit can be looked at. The "edges" text sits on the
    // borders between one, two, three and four bytes: 7F/80, 7FF/800 and FFFF/10000.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("Grüße, Señor — ½ €"),
        QString::fromUtf16(u"\U0001F600 emoji and \u4E2D\u6587"),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
        QStringLiteral("ends on a high surrogate ") + QChar(0xDBFF),
        QStringLiteral("a low one alone ") + QChar(0xDC00) + QStringLiteral(" here"),
        QString(QChar(0xD83D)) + QChar(0x0041) + QStringLiteral(" high then a letter"),
        QString::fromUtf16(u"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF edges"),
        QString(70000, QLatin1Char('x')), // beyond the first block of memory
    };
    const auto writeAll = [&](Archive& arch) {
        for (const QString& text : texts) {
            arch.WriteString(text);
            // Notes: the lines joined as they are stored.
            arch.WriteLines({text, QStringLiteral("second line"), text});
            arch.WriteLines({});
            arch.WriteInt32(-7);
            arch.WriteDouble(1.5);
            arch.WriteByte(200);
        }
    };
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    {
        Archive arch(&device);
        writeAll(arch);
    }
    {
        // Lines are stored as WriteString stores their joined text.
        QBuffer joined;
        // Here JoinLines and WriteString stand in for WriteLines, and an empty string for the
        // empty list, so no lines at all must be stored as four zero bytes.
        joined.open(QIODevice::WriteOnly);
        Archive arch(&joined);
        for (const QString& text : texts) {
            arch.WriteString(text);
            arch.WriteString(Archive::JoinLines({text, QStringLiteral("second line"), text}));
            arch.WriteString(QString());
            arch.WriteInt32(-7);
            arch.WriteDouble(1.5);
            arch.WriteByte(200);
        }
        EXPECT_EQ(joined.data(), device.data());
    }
    // Room for 0 or 16 bytes forces the memory to grow; 1 MiB holds the roughly 210 KB written
    // without growing. The hint may change the number of allocations but not the bytes.
    for (const qsizetype expected : {qsizetype(0), qsizetype(16), qsizetype(1) << 20}) {
        QBuffer unused;
        Archive arch(&unused);
        arch.SetWriteToMemory(expected);
        writeAll(arch);
        EXPECT_EQ(arch.TakeWritten(), device.data()) << "room for " << expected;
        EXPECT_TRUE(unused.data().isEmpty()) << "nothing reaches the device";
    }
}

} // namespace quill
