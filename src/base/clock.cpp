#include "clock.h"

namespace quill {

namespace {
std::function<DateTime()>& Source()
{
    static std::function<DateTime()> source;
    return source;
}
} // namespace

namespace {
// Local time without asking the time zone on every call: the offset from UTC
// is looked up again at most once a second (asking costs a file status call).
DateTime SystemNow()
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

DateTime Clock::Now()
{
    const auto& source = Source();
    if (source)
        return source();
    return SystemNow();
}

void Clock::SetFixed(DateTime now)
{
    Source() = [now] { return now; };
}

void Clock::SetSource(std::function<DateTime()> source)
{
    Source() = std::move(source);
}

void Clock::UseSystem()
{
    Source() = nullptr;
}

ClockFreeze::ClockFreeze() : mPrevious(Source())
{
    Clock::SetFixed(Clock::Now());
}

ClockFreeze::~ClockFreeze()
{
    Source() = std::move(mPrevious);
}

} // namespace quill
