/*
 * Turns a block of bytes into a Write call, and keeps a whole database in a byte array that
 * readers see through a QBuffer.
 */
#include "database_stream.h"

#include "base/archive.h"
#include "base/atomic_file.h"

#include <QBuffer>

namespace quill {

void DatabaseStream::WriteBytes(const QByteArray& bytes)
{
    Write([&bytes](QIODevice& device) {
        if (device.write(bytes) != bytes.size())
            throw ArchWriteError(WriteFailureOf(device).toStdString());
    });
}

MemoryDatabase::MemoryDatabase(QByteArray bytes) : mBytes(std::move(bytes)) {}

MemoryDatabase::~MemoryDatabase() = default;

QIODevice* MemoryDatabase::Device()
{
    mDevice = std::make_unique<QBuffer>(&mBytes);
    mDevice->open(QIODevice::ReadOnly);
    return mDevice.get();
}

void MemoryDatabase::Write(const std::function<void(QIODevice&)>& write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    // The reading buffer points at mBytes, so it goes first; a throw from `write` above leaves
    // both as they were.
    mDevice.reset();
    mBytes = buffer.data();
}

} // namespace quill
