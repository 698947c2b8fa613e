#include "base_item.h"

#include "base/archive.h"
#include "base/errors.h"

#include <QRandomGenerator>
#include <cstring>

namespace quill {

BaseItem::BaseItem() : mId(NewUuid()) {}

void BaseItem::SetId(const QString& id)
{
    const auto parsed = ParseId(id);
    mId = parsed ? *parsed : NewUuid();
}

QString BaseItem::GetId() const
{
    return IdText(mId);
}

QString BaseItem::IdText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces).toUpper();
}

QUuid BaseItem::NewUuid()
{
    // A random (version 4) identifier from the process's securely seeded
    // generator: asking the system's generator for each of 100,000 tasks
    // costs a system call apiece.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    uchar bytes[16];
    std::memcpy(bytes, words, sizeof bytes);
    bytes[6] = static_cast<uchar>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uchar>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
}

std::optional<QUuid> BaseItem::ParseId(const QString& text)
{
    return Archive::ParseId(text);
}

BaseManager::BaseManager(KernelBase* kernel) : mKernel(kernel)
{
    TMAssert(kernel != nullptr, "TMInterface", "a manager needs a kernel");
}

} // namespace quill
