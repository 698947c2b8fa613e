#include "clock.h"

namespace {
std::function<TDateTime()>& Source()
{
    static std::function<TDateTime()> source;
    return source;
}
} // namespace

TDateTime TClock::Now()
{
    const auto& source = Source();
    if (source)
        return source();
    return DateUtil::FromQDateTime(QDateTime::currentDateTime());
}

void TClock::SetFixed(TDateTime now)
{
    Source() = [now] { return now; };
}

void TClock::SetSource(std::function<TDateTime()> source)
{
    Source() = std::move(source);
}

void TClock::UseSystem()
{
    Source() = nullptr;
}
