#pragma once

#include "kernel/database_stream.h"

#include <QBuffer>
#include <QIODevice>

namespace quill {

// A write-only device that accepts `limit` bytes and then fails, as a full
// disk would.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 limit) : mLimit(limit) { open(QIODevice::WriteOnly); }

    qint64 written() const { return mWritten; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        if (mWritten + size > mLimit) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        mWritten += size;
        return size;
    }

private:
    qint64 mLimit;
    qint64 mWritten = 0;
};

// A database whose first `failures` saves fail as on a full disk, and whose
// later saves succeed; the stored bytes are kept in memory.
class FailingStream final : public DatabaseStream
{
public:
    FailingStream(QString path, int failures) : mPath(std::move(path)), mFailures(failures) {}

    QIODevice* Device() override
    {
        mDevice = std::make_unique<QBuffer>(&mBytes);
        mDevice->open(QIODevice::ReadOnly);
        return mDevice.get();
    }
    void Write(const std::function<void(QIODevice&)>& write) override
    {
        ++writes;
        if (mFailures > 0) {
            --mFailures;
            FailingDevice full(0);
            write(full);
            return;
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        write(buffer);
        mBytes = buffer.data();
    }
    QString Path() const override { return mPath; }
    const QByteArray& Bytes() const { return mBytes; }

    int writes = 0;

private:
    QString mPath;
    int mFailures;
    QByteArray mBytes;
    std::unique_ptr<QBuffer> mDevice;
};

} // namespace quill
