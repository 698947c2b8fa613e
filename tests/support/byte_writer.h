/*
 * Appends numbers, raw bytes and length-prefixed strings to one growing buffer; each writing call
 * returns the writer, so calls chain in file order.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>

namespace quill {

// Writes little-endian bytes by hand from the format tables, so that test
// fixtures never come from the production writer.
class ByteWriter
{
public:
    ByteWriter& i32(std::int32_t v)
    {
        // Lowest byte first: 258 becomes 02 01 00 00. The unsigned cast keeps sign bits out of the
        // shifts.
        for (int i = 0; i < 4; ++i)
            mBytes.append(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    ByteWriter& u8(std::uint8_t v)
    {
        mBytes.append(static_cast<char>(v));
        return *this;
    }
    ByteWriter& f64(double v)
    {
        std::uint64_t bits = 0;
        // Copies the bit pattern; a cast would convert the value.
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            mBytes.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    ByteWriter& raw(const QByteArray& bytes)
    {
        mBytes.append(bytes);
        return *this;
    }
    ByteWriter& str(const QByteArray& bytes)
    {
        // The prefix counts bytes, not characters.
        i32(static_cast<std::int32_t>(bytes.size()));
        return raw(bytes);
    }
    ByteWriter& str(const char* utf8) { return str(QByteArray(utf8)); }

    const QByteArray& bytes() const { return mBytes; }
    qsizetype size() const { return mBytes.size(); }

private:
    QByteArray mBytes;
};

} // namespace quill
