#pragma once

#include "kernel/clipboard.h"

#include <QObject>
#include <QStringList>

namespace quill {

// The desktop's clipboard: tasks travel under the program's own format so
// that a second instance can paste them. Which formats it holds is asked
// once after each change: the enabling rules ask several times a second,
// and on X11 every question is a round trip to the clipboard's owner.
class SystemClipboard final : public Clipboard
{
public:
    SystemClipboard();

    bool HasFormat(const QString& format) const override;
    QByteArray Data(const QString& format) const override;
    void SetData(const QString& format, const QByteArray& data) override;
    bool HasText() const override;
    QString Text() const override;

private:
    const QStringList& Formats() const;

    QObject mContext; // ties the change notification to this object's life
    mutable QStringList mFormats;
    mutable bool mStale = true;
};

} // namespace quill
