#pragma once

#include "storage/clipboard.h"

// The desktop's clipboard: tasks travel under the program's own format so
// that a second instance can paste them.
class TSystemClipboard final : public ITMClipboard
{
public:
    bool HasFormat(const QString& format) const override;
    QByteArray Data(const QString& format) const override;
    void SetData(const QString& format, const QByteArray& data) override;
    bool HasText() const override;
    QString Text() const override;
};
