/*
 * Keeps an item's UUID and hands it out as braced upper-case text, putting a new UUID in place of
 * any text that ParseId rejects.
 */
#include "base_item.h"

#include "errors.h"

TTMBaseItem::TTMBaseItem() : mId(NewUuid()) {}

void TTMBaseItem::SetId(const QString& id)
{
    const auto parsed = ParseId(id);
    mId = parsed ? *parsed : NewUuid();
}

QString TTMBaseItem::GetId() const
{
    return IdText(mId);
}

QString TTMBaseItem::IdText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces).toUpper();
}

QUuid TTMBaseItem::NewUuid()
{
    return QUuid::createUuid();
}

std::optional<QUuid> TTMBaseItem::ParseId(const QString& text)
{
    // Only the braced 38-character form is an identifier; QUuid alone would
    // also accept forms without braces.
    if (text.size() != 38 || text.front() != QLatin1Char('{') || text.back() != QLatin1Char('}'))
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString reports malformed text as a null UUID, so a null result is accepted only when the
    // text itself spells out the null identifier.
    if (id.isNull() && text != QStringLiteral("{00000000-0000-0000-0000-000000000000}"))
        return std::nullopt;
    return id;
}

ITMBaseManager::ITMBaseManager(ITMKernel* kernel) : mKernel(kernel)
{
    TMAssert(kernel != nullptr, "TMInterface", "a manager needs a kernel");
}
