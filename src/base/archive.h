#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtEndian>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

class QIODevice;

namespace quill {

// A read that ran past the data or met a value it cannot accept. Readers of
// whole files catch it and report "Error while reading file.".
class ArchReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A write the device refused (a full disk, a closed file).
class ArchWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Little-endian primitives over a random-access device that the caller owns.
class Archive
{
public:
    explicit Archive(QIODevice* stream);
    virtual ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    QIODevice* Stream() const { return mStream; }

    double ReadDouble();
    std::int64_t ReadInt64();
    QString ReadString();
    QByteArray ReadBytes(); // a length-prefixed string without decoding
    // A stored string that should be an identifier, parsed where it lies
    // when reading memory; no value when it is not one.
    std::optional<QUuid> ReadId();
    // Only the braced 38-character form is an identifier (QUuid alone would
    // also take forms without braces).
    static std::optional<QUuid> ParseId(QAnyStringView text);
    std::int32_t ReadInt32()
    {
        // Memory buffers take the short way; the bytes are little-endian.
        if (mMemory && mMemorySize - mMemoryPos >= 4) {
            const auto v = qFromLittleEndian<std::int32_t>(mMemory + mMemoryPos);
            mMemoryPos += 4;
            return v;
        }
        return ReadInt32Slow();
    }
    std::uint8_t ReadByte()
    {
        if (mMemory && mMemoryPos < mMemorySize)
            return static_cast<std::uint8_t>(mMemory[mMemoryPos++]);
        return ReadByteSlow();
    }
    bool ReadFlag() { return ReadByte() != 0; }

    void WriteDouble(double value);
    void WriteInt64(std::int64_t value);
    void WriteString(const QString& text);
    // The same bytes as WriteString(JoinLines(lines)).
    void WriteLines(const QStringList& lines);
    // A string of plain ASCII characters, stored as WriteString stores it.
    void WriteAscii(const char* text, qsizetype size);
    void WriteBytes(const QByteArray& bytes);
    void WriteInt32(std::int32_t value);
    void WriteByte(std::uint8_t value);
    void WriteFlag(bool value) { WriteByte(value ? 1 : 0); }

    // Bytes between the current position and the end of the data.
    qint64 BytesLeft() const;

    // For readers that keep a record's bytes as they are: while reading from
    // memory, where the next byte is (null otherwise).
    const char* MemoryCursor() const { return mMemory ? mMemory + mMemoryPos : nullptr; }
    // Bytes written exactly as given, without a length.
    void WriteVerbatim(const char* data, qint64 size) { WriteRaw(data, size); }

    // Collects everything written in memory, never handing it to the device,
    // with room for about `expected` bytes; TakeWritten() hands it over.
    void SetWriteToMemory(qsizetype expected);
    QByteArray TakeWritten();

    // Stored strings are UTF-8; bytes that are not valid UTF-8 come from an
    // older Windows build and are read as Windows-1252 so nothing is lost.
    static QString DecodeText(const char* data, qsizetype size);
    // Notes are stored as one text with every line followed by CR LF.
    static QString JoinLines(const QStringList& lines);
    static QStringList SplitLines(const QString& text);

private:
    std::int32_t ReadInt32Slow();
    std::uint8_t ReadByteSlow();
    void ReadRaw(char* data, qint64 size);
    void WriteRaw(const char* data, qint64 size);

    void SyncReadPosition();

    QIODevice* mStream;
    qint64 mReadEnd = -1; // size of the data when reading began; -1 until first read
    // Reading a memory buffer goes straight to its bytes instead of through
    // the device for every value.
    const char* mMemory = nullptr;
    qint64 mMemorySize = 0;
    qint64 mMemoryPos = 0;
    // Room for `size` more bytes at mWriteAt in the memory buffer.
    char* MemoryRoom(qsizetype size)
    {
        if (mWriteBuffer.size() - mWriteAt < size)
            GrowMemory(size);
        return mWriteBase + mWriteAt;
    }
    void GrowMemory(qsizetype size);

    QByteArray mWriteBuffer;
    // Writing to memory: the buffer's bytes and how many are used.
    char* mWriteBase = nullptr;
    qsizetype mWriteAt = 0;
    bool mWriteToMemory = false;
};

// The archive with the state that domain records need while they are read or
// written: the direction, the format version and the owner kind.
class Arch : public Archive
{
public:
    enum : std::uint8_t
    {
        ModeRead = 0,
        ModeWrite = 1
    };

    explicit Arch(QIODevice* stream) : Archive(stream) {}

    std::uint8_t Mode() const { return mMode; }
    void SetMode(std::uint8_t mode)
    {
        mMode = mode;
        mVersion = -1;
    }
    std::int32_t Version() const { return mVersion; }
    void SetVersion(std::int32_t version) { mVersion = version; }
    std::uint8_t OwnerKind() const { return mOwnerKind; }
    void SetOwnerKind(std::uint8_t kind) { mOwnerKind = kind; }

    std::uint8_t ReadPriority() { return ReadByte(); }
    void WritePriority(std::uint8_t value) { WriteByte(value); }
    std::uint8_t ReadStatus() { return ReadByte(); }
    void WriteStatus(std::uint8_t value) { WriteByte(value); }
    std::uint8_t ReadOwnerKind() { return ReadByte(); }
    void WriteOwnerKind(std::uint8_t value) { WriteByte(value); }
    std::uint8_t ReadFilterKind() { return ReadByte(); }
    std::uint8_t ReadFilterState() { return ReadByte(); }

private:
    std::uint8_t mMode = ModeRead;
    std::int32_t mVersion = -1;
    std::uint8_t mOwnerKind = 0;
};

} // namespace quill
