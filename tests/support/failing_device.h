#pragma once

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

} // namespace quill
