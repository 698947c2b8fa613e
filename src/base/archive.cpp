/*
 * Reads and writes little-endian numbers and length-prefixed strings, over a QIODevice or straight
 * in memory. Reading takes the memory path when the device is a read-only QBuffer; writing takes
 * it after SetWriteToMemory, and TakeWritten then hands out the result. A string length read from
 * the data is compared with BytesLeft before it is used, and failures are thrown as ArchReadError
 * or ArchWriteError. Memory reads move a position of their own, which SyncReadPosition passes back
 * to the device.
 */
#include "archive.h"

#include "base/heap.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <utility>

namespace quill {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; undefined bytes keep
// their C1 code point as Windows itself does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte becomes exactly one code unit, so the size is known beforehand. Byte 0x80 takes entry
// 0 of the table, U+20AC, while 0xE9 lies outside the table's range and stays U+00E9.
QString DecodeCp1252(const char* data, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80])
                                         : QChar(static_cast<char16_t>(b));
    }
    return text;
}

bool IsAscii(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

// Bytes pass through unsigned char, since a negative char would fill the higher bits when widened.
// The bytes 2C 01 00 00 give 0x2C | (0x01 << 8) = 300.
template <typename T> T FromLittleEndian(const char* bytes)
{
    std::make_unsigned_t<T> value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(bytes[i]))
                 << (8 * i);
    return static_cast<T>(value);
}

template <typename T> void ToLittleEndian(T value, char* bytes)
{
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

} // namespace

Archive::Archive(QIODevice* stream) : mStream(stream)
{
    auto* buffer = qobject_cast<QBuffer*>(stream);
    // Only a buffer that cannot be written is read directly, because a write could move the bytes
    // behind the pointer taken here. The QBuffer and its data must stay unchanged while the
    // archive lives.
    if (buffer && buffer->isReadable() && !buffer->isWritable()) {
        mMemory = buffer->data().constData();
        mMemorySize = buffer->data().size();
        mMemoryPos = buffer->pos();
    }
}

Archive::~Archive()
{
    SyncReadPosition();
}

// Memory reads leave the device's own position behind; this moves it to the first unread byte, so
// code that uses the device next continues there.
void Archive::SyncReadPosition()
{
    if (mMemory && mStream->pos() != mMemoryPos)
        mStream->seek(mMemoryPos);
}

qint64 Archive::BytesLeft() const
{
    if (mMemory)
        return mMemorySize - mMemoryPos;
    if (mStream->isSequential())
        return mStream->bytesAvailable();
    // The size is read once: asking a file for its size on every value would
    // cost a system call each time.
    auto* self = const_cast<Archive*>(this);
    // A negative mReadEnd means the size is not known yet. Writing sets it back to -1, because it
    // can change the size.
    if (self->mReadEnd < 0)
        self->mReadEnd = mStream->size();
    return mReadEnd - mStream->pos();
}

void Archive::ReadRaw(char* data, qint64 size)
{
    if (size > BytesLeft())
        throw ArchReadError("unexpected end of data");
    if (mMemory) {
        std::memcpy(data, mMemory + mMemoryPos, static_cast<std::size_t>(size));
        mMemoryPos += size;
        return;
    }
    if (mStream->read(data, size) != size)
        throw ArchReadError("read failed");
}

void Archive::SetWriteToMemory(qsizetype expected)
{
    mWriteToMemory = true;
    mWriteBuffer = QByteArray(std::max<qsizetype>(expected, 256), Qt::Uninitialized);
    mWriteBase = mWriteBuffer.data();
    mWriteAt = 0;
    AdviseHugePages(mWriteBase, std::size_t(mWriteBuffer.size()));
}

// With 256 bytes of which 250 are written, a request for 10 more grows the block to 384, and one
// for 1000 to 1250. mWriteBase has to follow the new block, and pointers taken into the old one
// must not be used afterwards.
void Archive::GrowMemory(qsizetype size)
{
    // By half, and to measure (resize() would round up to a power of two):
    // a block grown twice over would, while it is copied, hold three times
    // what it needs.
    QByteArray grown(std::max(mWriteBuffer.size() + mWriteBuffer.size() / 2, mWriteAt + size),
                     Qt::Uninitialized);
    std::memcpy(grown.data(), mWriteBuffer.constData(), static_cast<std::size_t>(mWriteAt));
    mWriteBuffer = std::move(grown);
    mWriteBase = mWriteBuffer.data();
}

QByteArray Archive::TakeWritten()
{
    if (mWriteToMemory) {
        mWriteBuffer.resize(mWriteAt);
        mWriteBase = nullptr;
        mWriteAt = 0;
    }
    return std::exchange(mWriteBuffer, QByteArray());
}

void Archive::WriteRaw(const char* data, qint64 size)
{
    mReadEnd = -1;
    if (mWriteToMemory) {
        std::memcpy(MemoryRoom(size), data, std::size_t(size));
        mWriteAt += size;
        return;
    }
    if (mStream->write(data, size) != size)
        throw ArchWriteError(mStream->errorString().toStdString());
}

std::int32_t Archive::ReadInt32Slow()
{
    char bytes[4];
    ReadRaw(bytes, 4);
    return FromLittleEndian<std::int32_t>(bytes);
}

std::int64_t Archive::ReadInt64()
{
    if (mMemory && mMemorySize - mMemoryPos >= 8) {
        const auto v = qFromLittleEndian<std::int64_t>(mMemory + mMemoryPos);
        mMemoryPos += 8;
        return v;
    }
    char bytes[8];
    ReadRaw(bytes, 8);
    return FromLittleEndian<std::int64_t>(bytes);
}

double Archive::ReadDouble()
{
    const std::int64_t bits = ReadInt64();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint8_t Archive::ReadByteSlow()
{
    char byte = 0;
    ReadRaw(&byte, 1);
    return static_cast<std::uint8_t>(byte);
}

QByteArray Archive::ReadBytes()
{
    const std::int32_t length = ReadInt32();
    // Checked before the array is allocated, so a damaged prefix cannot ask for up to 2 GB that
    // the data does not hold.
    if (length < 0 || length > BytesLeft())
        throw ArchReadError("string length out of range");
    if (mMemory) {
        QByteArray bytes(mMemory + mMemoryPos, length);
        mMemoryPos += length;
        return bytes;
    }
    QByteArray bytes(length, Qt::Uninitialized);
    ReadRaw(bytes.data(), length);
    return bytes;
}

QString Archive::ReadString()
{
    if (mMemory) {
        const std::int32_t length = ReadInt32();
        if (length < 0 || length > BytesLeft())
            throw ArchReadError("string length out of range");
        const char* start = mMemory + mMemoryPos;
        mMemoryPos += length;
        return DecodeText(start, length);
    }
    const QByteArray bytes = ReadBytes();
    return DecodeText(bytes.constData(), bytes.size());
}

std::optional<QUuid> Archive::ReadId()
{
    constexpr qint64 kIdLength = 38;
    // Only peeks: when a condition fails the position has not moved, and ReadString below starts
    // again at the length. The 38 characters are 32 digits, four hyphens and two braces. Text that
    // is no valid id is still consumed, so the next read starts in the right place.
    if (mMemory && mMemorySize - mMemoryPos >= 4 + kIdLength &&
        qFromLittleEndian<std::int32_t>(mMemory + mMemoryPos) == kIdLength &&
        IsAscii(mMemory + mMemoryPos + 4, kIdLength)) {
        const char* text = mMemory + mMemoryPos + 4;
        mMemoryPos += 4 + kIdLength;
        return ParseId(QLatin1StringView(text, kIdLength));
    }
    return ParseId(ReadString());
}

std::optional<QUuid> Archive::ParseId(QAnyStringView text)
{
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString returns the null id for text it cannot parse, so a null result is accepted only
    // when the text spells it out.
    if (id.isNull() && text != QLatin1StringView("{00000000-0000-0000-0000-000000000000}"))
        return std::nullopt;
    return id;
}

// Tries the strictest reading first. The bytes 63 61 66 E9 are not ASCII, and E9 without its
// continuation bytes is an error in UTF-8, so they are read as Windows-1252, where E9 is U+00E9.
// That last step maps any byte, so text in an unknown encoding still gives a result.
QString Archive::DecodeText(const char* data, qsizetype size)
{
    if (IsAscii(data, size))
        return QString::fromLatin1(data, size);
    // Stateless makes a sequence cut off at the end an error instead of input kept for a later
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data, size));
    if (!decoder.hasError())
        return text;
    return DecodeCp1252(data, size);
}

void Archive::WriteInt32(std::int32_t value)
{
    char bytes[4];
    ToLittleEndian(value, bytes);
    WriteRaw(bytes, 4);
}

void Archive::WriteInt64(std::int64_t value)
{
    char bytes[8];
    ToLittleEndian(value, bytes);
    WriteRaw(bytes, 8);
}

void Archive::WriteDouble(double value)
{
    std::int64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteInt64(bits);
}

void Archive::WriteByte(std::uint8_t value)
{
    const auto byte = static_cast<char>(value);
    WriteRaw(&byte, 1);
}

void Archive::WriteBytes(const QByteArray& bytes)
{
    WriteInt32(static_cast<std::int32_t>(bytes.size()));
    WriteRaw(bytes.constData(), bytes.size());
}

namespace {

// Encodes `text` as UTF-8 at `out`, which has room for three bytes a code
// unit, and moves `out` past it; false at a surrogate without its partner.
bool EncodeUtf8(QStringView text, char*& out)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    char* o = out;
    while (p != end) {
        const char32_t c = *p++;
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            if (c > 0xDBFF || p == end || *p < 0xDC00 || *p > 0xDFFF)
                return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            // Four bytes for two units stay within the room of three a unit.
            const char32_t u = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
            *o++ = static_cast<char>(0xF0 | (u >> 18));
            *o++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    out = o;
    return true;
}

} // namespace

void Archive::WriteString(const QString& text)
{
    if (mWriteToMemory) {
        // Encoded straight into the buffer, behind room for its length. A
        // text with a broken surrogate takes the usual way, which writes it
        // as '?'.
        mReadEnd = -1;
        // The pointer is taken after MemoryRoom, since growing moves the block. A text of just
        // U+00E9 asks for 7 bytes and uses 6: the length 2 in four bytes, then C3 A9.
        char* const start = MemoryRoom(4 + text.size() * 3) + 4;
        char* end = start;
        if (EncodeUtf8(text, end)) {
            ToLittleEndian(static_cast<std::int32_t>(end - start), start - 4);
            // Advanced only on success, so after a refused text the fallback writes over the
            // partial one.
            mWriteAt += 4 + (end - start);
            return;
        }
    }
    WriteBytes(text.toUtf8());
}

void Archive::WriteLines(const QStringList& lines)
{
    if (mWriteToMemory) {
        // As WriteString(JoinLines(lines)), without the joined copy.
        qsizetype room = 4;
        // Three bytes a code unit and two for the line end: "ab" and "c" ask for 4 + 8 + 5 = 17
        // bytes, of which 11 are used.
        for (const QString& line : lines)
            room += line.size() * 3 + 2;
        mReadEnd = -1;
        char* const start = MemoryRoom(room) + 4;
        char* end = start;
        bool encoded = true;
        for (const QString& line : lines) {
            if (!EncodeUtf8(line, end)) {
                encoded = false;
                break;
            }
            *end++ = '\r';
            *end++ = '\n';
        }
        if (encoded) {
            ToLittleEndian(static_cast<std::int32_t>(end - start), start - 4);
            mWriteAt += 4 + (end - start);
            return;
        }
    }
    WriteString(JoinLines(lines));
}

void Archive::WriteAscii(const char* text, qsizetype size)
{
    WriteInt32(static_cast<std::int32_t>(size));
    WriteRaw(text, size);
}

// The last line gets a line end too, so a single empty line gives one line end and an empty list
// gives an empty text, which SplitLines can tell apart.
QString Archive::JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList Archive::SplitLines(const QString& text)
{
    // Two lines, each with its line end, split into three pieces, and the empty one after the last
    // line end is dropped. Text without a final line end keeps its last line. A line that itself
    // holds CR LF comes back as two.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace quill
