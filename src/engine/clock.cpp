#include "clock.h"


namespace {
std::function<TDateTime()>& Source()
{
    static std::function<TDateTime()> source;
    return source;
}
} // namespace

namespace {
// Local time without asking the time zone on every call: the offset from UTC
// is looked up again at most once a second (asking costs a file status call).
TDateTime SystemNow()
{
    static bool known = false;
    static qint64 checkedAt = 0;
    static qint64 offsetMs = 0;
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    if (!known || utcMs - checkedAt > 1000 || utcMs < checkedAt) {
        known = true;
        offsetMs =
            static_cast<qint64>(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        checkedAt = utcMs;
    }
    constexpr qint64 kUnixEpochDay = 25569;
    return DateUtil::FromMSecs(utcMs + offsetMs + kUnixEpochDay * DateUtil::kMSecsPerDay);
}
} // namespace

TDateTime TClock::Now()
{
    const auto& source = Source();
    if (source)
        return source();
    return SystemNow();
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

TClockFreeze::TClockFreeze() : mPrevious(Source())
{
    TClock::SetFixed(TClock::Now());
}

TClockFreeze::~TClockFreeze()
{
    Source() = std::move(mPrevious);
}
