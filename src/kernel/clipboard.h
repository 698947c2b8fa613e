#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace quill {

class Task;

// The system clipboard as the core needs it. The window program backs it with
// QClipboard; tests and the command line with memory.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual bool HasFormat(const QString& format) const = 0;
    virtual QByteArray Data(const QString& format) const = 0;
    // Empties the clipboard and places the data under the format alone.
    virtual void SetData(const QString& format, const QByteArray& data) = 0;
    virtual bool HasText() const = 0;
    virtual QString Text() const = 0;
};

// A clipboard held in memory.
class MemoryClipboard final : public Clipboard
{
public:
    bool HasFormat(const QString& format) const override
    {
        return !mFormat.isEmpty() && mFormat == format;
    }
    QByteArray Data(const QString& format) const override
    {
        return HasFormat(format) ? mData : QByteArray();
    }
    void SetData(const QString& format, const QByteArray& data) override
    {
        mFormat = format;
        mData = data;
        mText.clear();
    }
    bool HasText() const override { return !mText.isNull(); }
    QString Text() const override { return mText; }
    void SetText(const QString& text)
    {
        mFormat.clear();
        mData.clear();
        mText = text;
    }

private:
    QString mFormat;
    QByteArray mData;
    QString mText;
};

inline const QString kClipboardFormat = QStringLiteral("Quill Listwright Data");

} // namespace quill
