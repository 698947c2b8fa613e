/*
 * Keeps a database as bytes in memory, read through Device and replaced whole by Write.
 */
#include "database_stream.h"

#include "arch.h"

#include <QBuffer>

TTMMemoryDatabase::TTMMemoryDatabase(QByteArray bytes) : mBytes(std::move(bytes)) {}

TTMMemoryDatabase::~TTMMemoryDatabase() = default;

QIODevice* TTMMemoryDatabase::Device()
{
    mDevice = std::make_unique<QBuffer>(&mBytes);
    mDevice->open(QIODevice::ReadOnly);
    return mDevice.get();
}

void TTMMemoryDatabase::Write(const std::function<void(QIODevice&)>& write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    // Reached only if the callback did not throw; pointers from Device die here.
    mDevice.reset();
    mBytes = buffer.data();
}
