/*
 * Turns tasks into iCalendar text and iCalendar to-dos back into tasks, with libical parsing and
 * writing the components. On the way out, each task becomes one VTODO whose standard properties
 * say as much as the format can, with X- properties beside them for the rest. On the way in, a
 * to-do is first read into a plain record and checked, and then applied to the database as an
 * update or a new task. A whole-file import makes two passes over the same text, so a calendar
 * that cannot be read is refused before any task changes. Zones that a calendar defines itself are
 * worked out through a per-thread cache that must be alive while times are converted.
 */
#include "icalendar.h"

#include "base/archive.h"
#include "base/clock.h"
#include "base/errors.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <libical/ical.h>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace quill {

using namespace DateUtil;

namespace {

// Frees the component together with its children. A component that has been handed to a parent or
// to a zone must leave its unique_ptr, or be taken out of the parent again, before this runs;
// otherwise it would be freed twice.
struct FreeComponent
{
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, FreeComponent>;

// libical's texts are UTF-8 in buffers of its own.
QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

const char kRules[] = "X-QUILLMATE-RULES";
const char kStatus[] = "X-QUILLMATE-STATUS";
const char kCategory[] = "X-QUILLMATE-CATEGORY";
const char kRichNote[] = "X-QUILLMATE-RICH-NOTE";
const char kEstimated[] = "X-QUILLMATE-ESTIMATED-TIME";
const char kActual[] = "X-QUILLMATE-ACTUAL-TIME";
const char kOpened[] = "X-QUILLMATE-OPENED";
const char kAlarmTime[] = "X-QUILLMATE-ALARM-TIME";
const char kRecipients[] = "X-QUILLMATE-RECIPIENTS";
const char kSilent[] = "X-QUILLMATE-SILENT";

// Identifiers that are not ours become the same task on every import.
const QUuid kForeignIds{QStringLiteral("{9a6f0b1e-3c2d-4e57-8f1a-2b7c4d5e6f70}")};

// --- times ---------------------------------------------------------------

// libical writes the years after 3000 as zeros: such a time is left out.
bool Writable(const icaltimetype& t)
{
    // The lower bound also turns away libical's null time, whose year is 0. AddTime uses this test
    // when writing and ToLocal when reading, so both directions accept the same years, 1 to 2999.
    return t.year >= 1 && t.year < 3000;
}

// The system's zone as an object: converting through it spares the C
// library's look at the zone file on every conversion.
const QTimeZone& LocalZone()
{
    // Looked up on first use and kept until the process ends. A change of the system's zone while
    // the program runs is therefore not noticed here, and conversions within one run agree with
    // each other.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

// Copies the digits of the moment as they stand and sets no zone, which makes the result a
// floating time; Utc adds the zone itself. Clearing is_date keeps midnight a time of day instead
// of a whole-day date.
icaltimetype Fields(const QDateTime& moment)
{
    icaltimetype t = icaltime_null_time();
    const QDate date = moment.date();
    const QTime time = moment.time();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    t.hour = time.hour();
    t.minute = time.minute();
    t.second = time.second();
    t.is_date = 0;
    return t;
}

// The wall-clock date and time of a value, held as UTC so that Qt never
// asks the C library about the local zone.
QDateTime WallClock(DateTime value)
{
    // Rounding can reach a full day: a time part of 0.999999999999 gives 86,399,999.9999 ms, which
    // rounds to 86,400,000, no valid QTime. The minimum below holds it at 86,399,999, or
    // 23:59:59.999 of the same day.
    const auto ms = static_cast<int>(std::llround(TimePart(value) * kMSecsPerDay));
    return QDateTime(ToQDate(value),
                     QTime::fromMSecsSinceStartOfDay(std::min(ms, int{kMSecsPerDay} - 1)),
                     QTimeZone::utc());
}

// Due dates and starts are local times wherever the user is, as here.
icaltimetype Floating(DateTime value)
{
    return Fields(WallClock(value));
}

// Stamps, completion and alarms are moments: the standard wants them in UTC.
icaltimetype Utc(DateTime value)
{
    // The wall-clock digits are read as a time in the local zone and then converted: at two hours
    // ahead of UTC, 10:30 becomes 08:30. Setting the zone afterwards is what makes libical write
    // the time with a trailing Z; without it the converted digits would be taken for a floating
    // time.
    const QDateTime local = WallClock(value);
    icaltimetype t = Fields(QDateTime(local.date(), local.time(), LocalZone()).toUTC());
    t.zone = icaltimezone_get_utc_timezone();
    return t;
}

// Goes down to whole seconds. It serves the UNTIL of a rule and the comparison of starts in
// OwnRules, where fractions of a second lost in the file must not count as a difference.
QString FloatingText(DateTime value)
{
    return WallClock(value).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// A zone with more observances than this is not one any calendar needs:
// each costs libical time and memory whenever it works the zone out.
constexpr int kMaxObservances = 200;
// Zones are worked out per decade of the times converted; an import whose
// times fall in more decades than this takes the rest as they stand.
constexpr int kMaxTrimmedZones = 64;

// The zones that calendars define themselves, trimmed to the years an
// import converts times of, for as long as the import runs.
class TrimmedZones
{
public:
    // Makes this object the current one of its thread and remembers the one before, so that nested
    // scopes work like a stack. They have to end in the reverse order and on the thread that began
    // them, which local variables do by themselves.
    TrimmedZones() : mOuter(std::exchange(gCurrent, this)) {}
    ~TrimmedZones()
    {
        // The outer cache becomes current again before the zones go. A null entry records a zone
        // that was refused and has nothing to free.
        gCurrent = mOuter;
        for (const auto& [key, zone] : mZones)
            if (zone)
                icaltimezone_free(zone, 1);
    }
    // A copy would hold the same zone pointers and free them a second time.
    TrimmedZones(const TrimmedZones&) = delete;
    TrimmedZones& operator=(const TrimmedZones&) = delete;

    static TrimmedZones* Current() { return gCurrent; }

    // The zone as libical would use it for a time in `year`: observances
    // that repeat start the year before its decade, instead of where the
    // calendar starts them (libical expands every one from its start up to
    // the time). Null when libical cannot work with the zone quickly.
    icaltimezone* Zone(icalcomponent* calendar, const QString& zoneId, int year)
    {
        // The integer remainder finds the decade: for 2024 this is 2024 - 4 - 1 = 2019, and so it
        // is for any year from 2020 to 2029. The extra year in front leaves an earlier change of
        // offset to apply to the first weeks of 2020.
        const int from = year - year % 10 - 1;
        // The calendar is part of the key because two calendars in one file may define different
        // zones under one name. The pointer is compared here, and followed when a zone is first
        // made, so the calendar must be alive then.
        const Key key{calendar, zoneId, from};
        if (const auto it = mZones.find(key); it != mZones.end())
            return it->second;
        // A full cache still serves the zones it holds. A further decade gets null, which ToLocal
        // answers by taking the time as it stands.
        if (mZones.size() >= kMaxTrimmedZones)
            return nullptr;
        icaltimezone* zone = Make(calendar, zoneId, from);
        // A null result is stored as well, so a zone that was refused once is not cloned and
        // checked again for each time that names it.
        mZones.emplace(key, zone);
        return zone;
    }

private:
    using Key = std::tuple<icalcomponent*, QString, int>;

    // Looks the zone up in the calendar, checks and trims a clone of its definition, and wraps the
    // clone in a zone of its own. The calendar's definition stays untouched, so another decade can
    // be cut from it later. One observance that fails a check refuses the whole zone, since the
    // others alone would give wrong offsets.
    static icaltimezone* Make(icalcomponent* calendar, const QString& zoneId, int from)
    {
        icaltimezone* zone = icalcomponent_get_timezone(calendar, zoneId.toUtf8().constData());
        icalcomponent* definition = zone ? icaltimezone_get_component(zone) : nullptr;
        if (!definition)
            return nullptr;
        Component copy(icalcomponent_new_clone(definition));
        int observances = 0;
        for (icalcomponent* part =
                 icalcomponent_get_first_component(copy.get(), ICAL_ANY_COMPONENT);
             part; part = icalcomponent_get_next_component(copy.get(), ICAL_ANY_COMPONENT)) {
            icalproperty* start = icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY);
            // The start is needed for trimming, which counts the years from it. A start in 1600
            // still passes, one in 1599 does not.
            if (!start || icalproperty_get_dtstart(start).year < 1600)
                return nullptr;
            // An observance counts once for itself and once for each RDATE property. Two
            // observances with 100 RDATEs each make 101 + 101 = 202, which is above the limit of
            // 200.
            observances += 1 + icalcomponent_count_properties(part, ICAL_RDATE_PROPERTY);
            if (observances > kMaxObservances)
                return nullptr;
            // The rules are counted before any is changed. With no rule there is nothing that
            // repeats to shorten, and several rules share one DTSTART, so moving it to suit one
            // would shift the others.
            int rules = 0;
            for (icalproperty* rule = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY);
                 rule; rule = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
                if (icalproperty_get_rrule(rule).freq != ICAL_YEARLY_RECURRENCE)
                    return nullptr;
                ++rules;
            }
            // Asking for the first rule again is needed because the loop has run past the end. The
            // window is twelve calendar years: 2019 + 11 = 2030 covers the decade from 2020 with a
            // year on either side.
            if (rules == 1)
                Trim(start, icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY), from,
                     from + 11);
        }
        icaltimezone* trimmed = icaltimezone_new();
        if (!icaltimezone_set_component(trimmed, copy.get())) {
            icaltimezone_free(trimmed, 1);
            return nullptr;
        }
        copy.release(); // the zone owns it now
        return trimmed;
    }

    // Keeps a yearly observance to the years from `from` to `to`: its start
    // moves forward by whole intervals (one that ended before keeps its last
    // occurrences), and it ends after `to`, for libical would otherwise go
    // on to the present year. Its changes in those years stay what they were.
    static void Trim(icalproperty* start, icalproperty* rule, int from, int to)
    {
        // With a yearly rule from 1970 without an end, and the window 2019 to 2030, steps is 49:
        // the start moves to 2019 and the rule ends with 2030. Libical then expands a dozen
        // occurrences instead of starting from 1970. The values are copies until they are set back
        // into the properties.
        icaltimetype first = icalproperty_get_dtstart(start);
        icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
        // An interval below 1 counts as 1, which also keeps the divisions below from dividing by
        // zero.
        const int interval = std::max<int>(1, recurrence.interval);
        // A rule that ended before the window must still leave its last change, because that
        // change set the offset in force since. With UNTIL in 1990 and interval 1, `from` drops to
        // 1989, so the occurrences of 1989 and 1990 remain.
        if (!icaltime_is_null_time(recurrence.until))
            from = std::min(from, recurrence.until.year - interval);
        // The same for a rule that ends by count: ten yearly occurrences from 1970 have their last
        // in 1970 + 9 = 1979, and `from` is pulled back to that year at the latest.
        if (recurrence.count > 0)
            from = std::min(from, first.year + (recurrence.count - 1) * interval);
        // The division rounds down, so the start lands on or before `from` and stays on a year of
        // the rule: from 1972 every 4 years with `from` 2019 gives 47 / 4 = 11 steps and 2016. The
        // lower bound of 0 leaves a start later than `from` where it is.
        const int steps = std::max(0, (from - first.year) / interval);
        first.year += steps * interval;
        // 29 February is not in every year.
        first.day = std::min(first.day, icaltime_days_in_month(first.month, first.year));
        icalproperty_set_dtstart(start, first);
        // The occurrences skipped are taken off the count, which is then cut at the window. From
        // 1980 with a count of 100 and `from` 2019, 39 are skipped; of the 61 left, 2030 - 2019 +
        // 1 = 12 fall inside, so the count becomes 12. COUNT and UNTIL exclude each other in a
        // rule, hence the two branches.
        if (recurrence.count > 0) {
            recurrence.count = std::min(recurrence.count - steps, (to - first.year) / interval + 1);
            // For a start after the window the formula goes below 1: 2050 against 2030 gives -19.
            // A count of 0 means no limit to libical, so at least one occurrence is kept.
            recurrence.count = std::max(recurrence.count, 1);
        } else if (icaltime_is_null_time(recurrence.until) || recurrence.until.year > to) {
            // Covers a rule without an end and one that ends after the window; an earlier UNTIL
            // stays as it is. The new end is the last second of the year `to`, in UTC, as the
            // standard asks of the UNTIL in a zone's observance.
            recurrence.until = icaltime_null_time();
            recurrence.until.year = to;
            recurrence.until.month = 12;
            recurrence.until.day = 31;
            recurrence.until.hour = 23;
            recurrence.until.minute = 59;
            recurrence.until.second = 59;
            recurrence.until.zone = icaltimezone_get_utc_timezone();
        }
        icalproperty_set_rrule(rule, recurrence);
    }

    // One per thread, so imports on different threads do not see each other's zones and need no
    // lock.
    static inline thread_local TrimmedZones* gCurrent = nullptr;
    TrimmedZones* mOuter;
    std::map<Key, icaltimezone*> mZones;
};

// A zone that the calendar defines itself, when libical can work with it
// quickly: at most kMaxObservances observances, each starting after 1600
// and repeating yearly at most. Only within an import.
icaltimezone* CalendarZone(icalcomponent* calendar, const QString& zoneId, int year)
{
    // Null without a calendar or outside the lifetime of a TrimmedZones object. The time is then
    // treated like one in an unknown zone, so a caller that converts times of a calendar has to
    // create that object first.
    TrimmedZones* zones = TrimmedZones::Current();
    return calendar && zones ? zones->Zone(calendar, zoneId, year) : nullptr;
}

// A time as a local date-time: UTC is converted, a zone is looked up by its
// name in the zone data of the system (names of the IANA database or of
// Windows) and else in the calendar, and a floating time, or one in a zone
// that nobody knows, is taken as it stands.
std::optional<DateTime> ToLocal(icaltimetype t, const QString& zoneId,
                                icalcomponent* calendar = nullptr)
{
    if (icaltime_is_null_time(t) || !Writable(t))
        return std::nullopt;
    const QDate date(t.year, t.month, t.day);
    if (!date.isValid())
        return std::nullopt;
    // A whole-day date belongs to no zone. Converting it as midnight somewhere could move it to
    // the day before or after.
    if (t.is_date)
        return FromQDate(date);
    // Keeps QTime valid for times such as the leap second 23:59:60, which becomes 23:59:59.
    const QTime time(std::clamp(t.hour, 0, 23), std::clamp(t.minute, 0, 59),
                     std::clamp(t.second, 0, 59));
    // Built in local time. This value stands unless one of the branches below replaces it, which
    // is how floating times and times in unknown zones are taken as they are.
    QDateTime moment(date, time);
    if (icaltime_is_utc(t)) {
        moment = QDateTime(date, time, QTimeZone::utc()).toTimeZone(LocalZone());
    } else if (!zoneId.isEmpty()) {
        // Qt reads a name it does not know as a POSIX zone rule, and most
        // such names as UTC: only names of the zone database count.
        const QByteArray id = zoneId.toUtf8();
        // The name is tried as an IANA identifier first and then as a Windows one, for instance
        // "W. Europe Standard Time", which Qt maps to Europe/Berlin. If neither fits, the zone
        // stays invalid and the calendar's own definition gets its turn.
        QTimeZone zone;
        if (QTimeZone::isTimeZoneIdAvailable(id))
            zone = QTimeZone(id);
        else if (const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id); !iana.isEmpty())
            zone = QTimeZone(iana);
        if (zone.isValid()) {
            moment = QDateTime(date, time, zone).toTimeZone(LocalZone());
        } else if (icaltimezone* own = CalendarZone(calendar, zoneId, t.year)) {
            // The conversion starts from the zone set in the value itself, so it has to be put
            // there first. Going through UTC lets Qt do the last step into the local zone, as for
            // the other branches.
            t.zone = own;
            const icaltimetype utc = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
            moment = QDateTime(QDate(utc.year, utc.month, utc.day),
                               QTime(std::clamp(utc.hour, 0, 23), std::clamp(utc.minute, 0, 59),
                                     std::clamp(utc.second, 0, 59)),
                               QTimeZone::utc())
                         .toTimeZone(LocalZone());
        }
    }
    // Checked again after the conversion, since that can cross a limit: 2999-12-31 23:30 in UTC is
    // already in the year 3000 in a zone one hour ahead.
    const DateTime value = FromQDateTime(moment);
    if (!moment.isValid() || !IsCalendarDate(value) || moment.date().year() >= 3000)
        return std::nullopt;
    return value;
}

// --- properties ----------------------------------------------------------

void Add(icalcomponent* component, icalproperty* property)
{
    icalcomponent_add_property(component, property);
}

// Takes libical's constructor as a function pointer, so that one range check serves the different
// date properties. A time out of range leaves its property out instead of writing zeros that could
// not be read back.
void AddTime(icalcomponent* component, icalproperty* (*make)(icaltimetype), icaltimetype t)
{
    if (Writable(t))
        Add(component, make(t));
}

// An empty value is left out: libical reads "NAME:" as a damaged property.
void AddX(icalcomponent* component, const char* name, const QString& value)
{
    if (value.isEmpty())
        return;
    icalproperty* property = icalproperty_new_x(value.toUtf8().constData());
    icalproperty_set_x_name(property, name);
    Add(component, property);
}

// Compares names without regard to case. The search moves the component's own property cursor, so
// calling it inside a loop over the properties of the same component would upset that loop.
icalproperty* FindX(icalcomponent* component, const char* name)
{
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY))
        if (qstricmp(icalproperty_get_x_name(p), name) == 0)
            return p;
    return nullptr;
}

// No value means the property is absent. Callers rely on that difference: a rich note that is
// absent, for instance, is taken from the plain one.
std::optional<QString> XText(icalcomponent* component, const char* name)
{
    if (icalproperty* p = FindX(component, name))
        return Text(icalproperty_get_x(p));
    return std::nullopt;
}

// Empty for a property without TZID, which ToLocal treats as floating unless the time itself is in
// UTC.
QString ZoneIdOf(icalproperty* property)
{
    icalparameter* zone = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return zone ? Text(icalparameter_get_tzid(zone)) : QString();
}

// --- the mapped values ---------------------------------------------------

// Urgent is the most pressing: 1; the standard's 0 means "not said".
int IcalPriority(std::uint8_t priority)
{
    // The array is indexed by our priority, and a priority of 6 or more gives 0. PriorityOf turns
    // 9, 7, 5, 3, 2 and 1 into six different priorities again, so the two functions have to be
    // changed together.
    static constexpr std::array<int, 6> values = {9, 7, 5, 3, 2, 1};
    return priority < values.size() ? values[priority] : 0;
}

// Other programs use the whole range of 1 to 9, so the numbers between ours fall to a neighbour: 4
// is read like 3, 6 like 7, and 8 like 9. A value of 0 or less is read as normal, like 5.
std::uint8_t PriorityOf(int value)
{
    if (value <= 0 || value == 5)
        return prNormal;
    if (value == 1)
        return prUrgent;
    if (value == 2)
        return prHighest;
    if (value <= 4)
        return prHigh;
    if (value <= 7)
        return prLow;
    return prLowest;
}

// Cancelled is tested before done, because Apply counts a cancelled to-do as done and such a task
// would otherwise be written as completed. StatusOf calls this too, to see whether our own status
// still agrees with the standard one, so a change here also changes what is accepted on reading.
icalproperty_status IcalStatus(bool done, std::uint8_t status)
{
    if (status == stCancelled)
        return ICAL_STATUS_CANCELLED;
    if (done)
        return ICAL_STATUS_COMPLETED;
    // The three named statuses are those of work not under way. Others, including values this
    // switch does not know, are written as in process.
    switch (status) {
    case stCreated:
    case stWaiting:
    case stPutOnHold:
        return ICAL_STATUS_NEEDSACTION;
    default:
        return ICAL_STATUS_INPROCESS;
    }
}

const char* const kWeekdays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// Bit 1 is Monday and bit 7 Sunday; bit 0 is ignored. With bits 1 and 3 set the result is "MO,WE",
// and with the position "-1" it is "-1MO,-1WE". No bit gives an empty text, which RRuleOf takes as
// a rule that cannot be said.
QString WeekdayList(std::uint8_t bits, const QString& position = {})
{
    QStringList days;
    for (int day = 1; day <= 7; ++day)
        if (bits & (1U << day))
            days << position + QLatin1String(kWeekdays[day - 1]);
    return days.join(QLatin1Char(','));
}

// Has three kinds of result: empty when the rule covers the whole year, a list such as
// ";BYMONTH=1,3", and a bare ";BYMONTH=" when no month is set. Callers compare with the last one
// and give up, since a rule without months never occurs.
QString MonthList(std::uint16_t bits)
{
    if ((bits & RecurrenceRuleWeekly::kAllMonths) == RecurrenceRuleWeekly::kAllMonths)
        return {};
    QStringList months;
    for (int month = 1; month <= 12; ++month)
        if (bits & (1U << month))
            months << QString::number(month);
    return QStringLiteral(";BYMONTH=") + months.join(QLatin1Char(','));
}

// The RRULE that says a rule as near as the standard goes, empty when it
// cannot. The rule itself travels beside it (X-QUILLMATE-RULES), so the
// near ones lose nothing on a way back here.
QString RRuleOf(const RecurrenceRule& rule)
{
    QString text;
    switch (rule.Kind()) {
    case rkHourly: {
        const auto& hourly = static_cast<const RecurrenceRuleHourly&>(rule);
        // Hours and minutes are joined in 64 bits, so large hour counts do not overflow. An
        // interval of 1 hour 30 minutes is written as 90 minutes, while 2 hours stay HOURLY with
        // interval 2.
        const std::int64_t minutes = std::int64_t{hourly.Hours()} * 60 + hourly.Minutes();
        if (minutes <= 0)
            return {};
        text = hourly.Minutes() == 0 ? QStringLiteral("FREQ=HOURLY;INTERVAL=%1").arg(hourly.Hours())
                                     : QStringLiteral("FREQ=MINUTELY;INTERVAL=%1").arg(minutes);
        break;
    }
    case rkDaily: {
        const auto& daily = static_cast<const RecurrenceRuleDaily&>(rule);
        if (daily.Days() <= 0)
            return {};
        text = QStringLiteral("FREQ=DAILY;INTERVAL=%1").arg(daily.Days());
        break;
    }
    case rkWeekly: {
        const auto& weekly = static_cast<const RecurrenceRuleWeekly&>(rule);
        const QString days = WeekdayList(weekly.Weekdays());
        if (days.isEmpty())
            return {};
        switch (weekly.WeekMode()) {
        case RecurrenceRuleWeekly::EveryInterval:
            if (weekly.Interval() <= 0)
                return {};
            // Near for intervals above 1: here the interval counts the weeks
            // of the year, which start again in January; the standard counts
            // on through the years.
            text = QStringLiteral("FREQ=WEEKLY;INTERVAL=%1;BYDAY=%2;WKST=MO")
                       .arg(weekly.Interval())
                       .arg(days);
            break;
        case RecurrenceRuleWeekly::EvenWeeks:
        case RecurrenceRuleWeekly::OddWeeks: {
            QStringList weeks;
            // Odd weeks give 1, 3 to 53, which are 27 numbers; even weeks give 2, 4 to 52, which
            // are 26. FromRRule takes exactly these lengths as a full match, so the bounds must
            // stay in step with it.
            for (int week = weekly.WeekMode() == RecurrenceRuleWeekly::OddWeeks ? 1 : 2; week <= 53;
                 week += 2)
                weeks << QString::number(week);
            text = QStringLiteral("FREQ=YEARLY;BYWEEKNO=%1;BYDAY=%2;WKST=MO")
                       .arg(weeks.join(QLatin1Char(',')), days);
            break;
        }
        default: {
            // Rows of the month calendar come nearest as the n-th weekdays.
            QStringList positions;
            // Each chosen row repeats the weekday list with its number, and the last row uses -1.
            // Monday and Tuesday in the first and last week become "1MO,1TU,-1MO,-1TU".
            for (int week = 1; week <= RecurrenceRuleWeekly::kLastWeekBit; ++week)
                if (weekly.WeeksOfMonth() & (1U << week))
                    positions << WeekdayList(weekly.Weekdays(),
                                             week == RecurrenceRuleWeekly::kLastWeekBit
                                                 ? QStringLiteral("-1")
                                                 : QString::number(week));
            if (positions.isEmpty() || MonthList(weekly.Months()) == QLatin1String(";BYMONTH="))
                return {};
            text = QStringLiteral("FREQ=MONTHLY;BYDAY=%1%2")
                       .arg(positions.join(QLatin1Char(',')), MonthList(weekly.Months()));
        }
        }
        break;
    }
    case rkMonthly: {
        const auto& monthly = static_cast<const RecurrenceRuleMonthly&>(rule);
        const int day = std::clamp(monthly.DayOfMonth(), 1, 31);
        const QString months = MonthList(monthly.Months());
        if (months == QLatin1String(";BYMONTH="))
            return {};
        if (day <= 28) {
            text = QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=%1%2").arg(day).arg(months);
        } else {
            // The day falls back to the month's last day when it is shorter:
            // the last of the days from the 28th up to it.
            QStringList days;
            // For the 30th this lists 28, 29 and 30, and BYSETPOS=-1 picks the last one that
            // exists: 30 April, but 28 February, or the 29th in a leap year. FromRRule recognises
            // this form and takes the largest day from it.
            for (int d = 28; d <= day; ++d)
                days << QString::number(d);
            text = QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=%1;BYSETPOS=-1%2")
                       .arg(days.join(QLatin1Char(',')), months);
        }
        break;
    }
    case rkAnnually: {
        const auto& annually = static_cast<const RecurrenceRuleAnnually&>(rule);
        if (annually.Years() <= 0)
            return {};
        // Near from 29 February: the standard skips the years without it.
        text = QStringLiteral("FREQ=YEARLY;INTERVAL=%1").arg(annually.Years());
        break;
    }
    default:
        return {};
    }
    // The end is added in one place for the kinds that got this far. COUNT is at least 1, as the
    // standard knows no rule with zero occurrences. UNTIL is floating like DTSTART, and is capped
    // at the end of 2999 because later years cannot be written.
    if (rule.EndKind() == ekAfterOccurrences)
        text += QStringLiteral(";COUNT=%1").arg(std::max(1, rule.Occurrences()));
    else if (rule.EndKind() == ekByDate)
        text += QStringLiteral(";UNTIL=") +
                FloatingText(std::min(rule.EndDate(), Make(2999, 12, 31, 0, 0, 0)));
    return text;
}

// The form libical writes a rule in, for comparing rules.
QString Normalized(const QString& rrule)
{
    // Both sides of a comparison have to pass through libical, which may order the parts of a rule
    // differently from RRuleOf. The error state is cleared so that a text it rejects does not
    // leave an error behind for later calls.
    if (rrule.isEmpty())
        return {};
    icalrecurrencetype parsed = icalrecurrencetype_from_string(rrule.toUtf8().constData());
    icalerror_clear_errno();
    return Text(icalrecurrencetype_as_string(&parsed));
}

QString RulesText(const Task& task)
{
    // The kind and the rules are separated by one blank, which Base64 never contains, so OwnRules
    // can split the text into exactly two parts.
    return QStringLiteral("%1 %2")
        .arg(task.GetRecurrenceKind())
        .arg(QString::fromLatin1(task.GetRecurrenceRules()->Kept().toBase64()));
}

// The rule and its start as a calendar shows them: the start is the first
// occurrence, which the standard counts as one.
struct Schedule
{
    QString rrule;
    // 0 means that no start applies, as in the empty schedule of a task without a due date or
    // without repetition.
    DateTime start = 0;
};

// Used for writing a task and again by OwnRules for checking what was read. Because both go
// through the same calculation, an unchanged calendar yields the same rule and start.
Schedule ScheduleOf(const RecurrenceRuleList& rules, std::uint8_t kind, bool isDueDate)
{
    const RecurrenceRule* rule = rules.FindByKind(kind);
    if (!isDueDate || kind == rkOnce || !rule)
        return {};
    // Asked from one minute before the rule's start, so that the start itself can be the first
    // occurrence when the rule falls on it.
    return {RRuleOf(*rule), rule->NextDate(rule->StartDate() - kOneMinute)};
}

// Walks up to the root and puts each name in front, so the path reads from the outermost category
// inwards, as in "Work/Clients". The root is left out, and a null category gives an empty text.
QString CategoryPath(const Category* category)
{
    QStringList names;
    for (const Category* c = category; c && !c->IsRoot(); c = c->GetParent())
        names.prepend(c->GetName());
    return names.join(QLatin1Char('/'));
}

// libical writes the commas of a category unescaped, which would make two
// categories of one name: they go out as a stand-in and become "\," after.
const QChar kCommaStandIn(0xE000);

// Splits at commas and semicolons. Of a part in the form "Name <address>" the text between the
// angle brackets is kept, other parts are kept whole, and blank ones are dropped.
QStringList Addresses(const QString& recipients)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList addresses;
    for (QString part : recipients.split(separators, Qt::SkipEmptyParts)) {
        const auto open = part.lastIndexOf(QLatin1Char('<'));
        const auto close = part.lastIndexOf(QLatin1Char('>'));
        if (open >= 0 && close > open)
            part = part.mid(open + 1, close - open - 1);
        part = part.trimmed();
        if (!part.isEmpty())
            addresses << part;
    }
    return addresses;
}

// Writes what the three kinds of alarm have in common, while `fill` adds what the action needs. A
// task's reminder may need several alarms because an alarm has one action; they carry the same
// trigger, and ReadAlarms joins them into one reminder again. The finished alarm belongs to the
// to-do.
void AddAlarm(icalcomponent* todo, const Task& task, icalproperty_action action,
              const std::function<void(icalcomponent*)>& fill)
{
    icalcomponent* alarm = icalcomponent_new_valarm();
    Add(alarm, icalproperty_new_action(action));
    icaltriggertype trigger{};
    // Both forms start as null and one of them is filled in. Libical and ReadTrigger tell a moment
    // from a duration by whether the time is null.
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    icalproperty* triggerProperty = nullptr;
    if (task.GetReminderKind() == rmAtMoment) {
        trigger.time =
            Utc(Combine(DatePart(task.GetReminderDate()), TimePart(task.GetReminderTime())));
        triggerProperty = icalproperty_new_trigger(trigger);
        // TRIGGER is a duration unless it says otherwise, so a moment needs its value type spelled
        // out.
        icalproperty_add_parameter(triggerProperty, icalparameter_new_value(ICAL_VALUE_DATETIME));
    } else {
        // The sign is held apart in is_neg and the parts are unsigned, so a negative lead has to
        // become 0 before the cast; it would otherwise turn into a huge number.
        const int lead = std::max(0, task.GetReminderLeadValue());
        trigger.duration.is_neg = 1;
        switch (task.GetReminderLeadUnit()) {
        case luWeeks:
            trigger.duration.weeks = static_cast<unsigned>(lead);
            break;
        case luDays:
            trigger.duration.days = static_cast<unsigned>(lead);
            break;
        case luHours:
            trigger.duration.hours = static_cast<unsigned>(lead);
            break;
        default:
            trigger.duration.minutes = static_cast<unsigned>(lead);
        }
        triggerProperty = icalproperty_new_trigger(trigger);
        // Without this parameter a duration counts from DTSTART, while our lead times count back
        // from the due date.
        icalproperty_add_parameter(triggerProperty, icalparameter_new_related(ICAL_RELATED_END));
    }
    Add(alarm, triggerProperty);
    // When the alarm will next go off can differ from the trigger, so it is written on its own. An
    // alarm that is not armed is written as "0", because ReadTrigger takes a missing property as
    // "not said" and would have the time worked out anew.
    const DateTime armed = task.GetAlarmTime();
    AddX(alarm, kAlarmTime,
         armed > 0 ? QString::fromLatin1(icaltime_as_ical_string(Utc(armed)))
                   : QStringLiteral("0"));
    fill(alarm);
    icalcomponent_add_component(todo, alarm);
}

void AddAlarms(icalcomponent* todo, const Task& task)
{
    // A reminder at a moment that libical cannot write gets no alarm at all; the task itself is
    // still exported.
    if (task.GetReminderKind() == rmAtMoment &&
        !Writable(Utc(Combine(DatePart(task.GetReminderDate()), TimePart(task.GetReminderTime())))))
        return;
    // Display and e-mail alarms must say something.
    const QByteArray name =
        task.GetName().isEmpty() ? QByteArrayLiteral("Reminder") : task.GetName().toUtf8();
    const QString note = task.PlainNote().Lines().join(QLatin1Char('\n'));
    const QStringList addresses = Addresses(task.GetReminderEMail());
    const QString file = task.GetReminderFile();
    // A reminder without message box, addresses or file would leave no alarm and be lost. It gets
    // a display alarm too, marked as silent, and the mark keeps the message box off when it is
    // read back.
    const bool display = task.GetReminderMsgBox() || (addresses.isEmpty() && file.isEmpty());
    if (display) {
        AddAlarm(todo, task, ICAL_ACTION_DISPLAY, [&](icalcomponent* alarm) {
            Add(alarm, icalproperty_new_description(name.constData()));
            if (!task.GetReminderMsgBox())
                AddX(alarm, kSilent, QStringLiteral("TRUE"));
        });
    }
    if (!file.isEmpty()) {
        AddAlarm(todo, task, ICAL_ACTION_AUDIO, [&](icalcomponent* alarm) {
            // The property takes a reference of its own to the attachment, so ours is given back
            // after it was added.
            icalattach* attach = icalattach_new_from_url(
                QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toUtf8().constData());
            Add(alarm, icalproperty_new_attach(attach));
            icalattach_unref(attach);
        });
    }
    if (!addresses.isEmpty()) {
        AddAlarm(todo, task, ICAL_ACTION_EMAIL, [&](icalcomponent* alarm) {
            Add(alarm, icalproperty_new_summary(name.constData()));
            Add(alarm, icalproperty_new_description(note.isEmpty() ? name.constData()
                                                                   : note.toUtf8().constData()));
            for (const QString& address : addresses)
                Add(alarm, icalproperty_new_attendee(
                               (QStringLiteral("mailto:") + address).toUtf8().constData()));
            // The text as the user typed it is needed when the bare addresses do not rebuild it,
            // for example when it holds names or semicolons. Apply prefers it over the joined
            // list.
            if (addresses.join(QStringLiteral(", ")) != task.GetReminderEMail())
                AddX(alarm, kRecipients, task.GetReminderEMail());
        });
    }
}

// Gives the finished text instead of a component, because the commas of categories can be put
// right in the text alone. The stamp comes from the caller, so that the to-dos of one export share
// it.
QByteArray TodoOf(const Task& task, const icaltimetype& stamp)
{
    Component todo(icalcomponent_new_vtodo());
    icalcomponent* c = todo.get();
    const QString id = task.GetUuid().toString(QUuid::WithoutBraces);
    Add(c, icalproperty_new_uid(id.toUtf8().constData()));
    AddTime(c, icalproperty_new_dtstamp, stamp);
    AddTime(c, icalproperty_new_created, Utc(task.GetDateCreated()));
    AddTime(c, icalproperty_new_lastmodified, Utc(task.GetDateModified()));
    if (!task.GetName().isEmpty())
        Add(c, icalproperty_new_summary(task.GetName().toUtf8().constData()));
    const QString plain = task.PlainNote().Lines().join(QLatin1Char('\n'));
    if (!plain.isEmpty())
        Add(c, icalproperty_new_description(plain.toUtf8().constData()));
    // Written when it differs from the plain note. Where the property is absent, Apply uses the
    // description for both notes.
    const QString rich = task.RichNote().Lines().join(QLatin1Char('\n'));
    if (rich != plain)
        AddX(c, kRichNote, rich);
    if (!task.GetURL().isEmpty())
        Add(c, icalproperty_new_url(task.GetURL().toUtf8().constData()));

    const RecurrenceRuleList& rules = *task.GetRecurrenceRules();
    const Schedule schedule = ScheduleOf(rules, task.GetRecurrenceKind(), task.GetIsDueDate());
    if (task.GetIsDueDate()) {
        AddTime(c, icalproperty_new_due, Floating(task.GetDueDate()));
        // For a recurring task DTSTART is the first occurrence, from which the standard counts the
        // repetition.
        if (schedule.start > 0)
            AddTime(c, icalproperty_new_dtstart, Floating(schedule.start));
    }
    if (!schedule.rrule.isEmpty())
        Add(c, icalproperty_new_rrule(
                   icalrecurrencetype_from_string(schedule.rrule.toUtf8().constData())));
    // Also written when the rule has no RRULE. OwnRules then finds an empty rule on both sides,
    // and the repetition still comes back.
    if (task.GetRecurrenceKind() != rkOnce)
        AddX(c, kRules, RulesText(task));
    // DTSTART carries the date of opening when the task has a due date and no first occurrence
    // needs the place. Otherwise the date goes into our own property. Apply reads it the same way:
    // our property first, then DTSTART for a task that does not recur.
    if (task.GetStatus() != stCreated) {
        if (schedule.start > 0 || !task.GetIsDueDate())
            AddX(c, kOpened,
                 QString::fromLatin1(icaltime_as_ical_string(Utc(task.GetDateOpened()))));
        else
            AddTime(c, icalproperty_new_dtstart, Floating(task.GetDateOpened()));
    }

    Add(c, icalproperty_new_priority(IcalPriority(task.GetPriority())));
    Add(c, icalproperty_new_status(IcalStatus(task.GetDone(), task.GetStatus())));
    // Several of our statuses share one standard status, so the exact one goes along as a number.
    AddX(c, kStatus, QString::number(task.GetStatus()));
    Add(c, icalproperty_new_percentcomplete(std::clamp(task.GetComplete(), 0, 100)));
    if (task.GetDone())
        AddTime(c, icalproperty_new_completed, Utc(task.GetDateCompleted()));
    if (const Category* category = task.GetCategory()) {
        QString path = CategoryPath(category);
        if (!path.contains(kCommaStandIn))
            path.replace(QLatin1Char(','), kCommaStandIn);
        Add(c, icalproperty_new_categories(path.toUtf8().constData()));
        AddX(c, kCategory, category->GetId());
    }
    // Seventeen significant digits are enough to bring a double back to exactly the same value.
    if (task.GetEstimatedTime() != 0)
        AddX(c, kEstimated, QString::number(task.GetEstimatedTime(), 'g', 17));
    if (task.GetActualTime() != 0)
        AddX(c, kActual, QString::number(task.GetActualTime(), 'g', 17));
    if (task.GetIsReminder())
        AddAlarms(c, task);

    // This variant returns a buffer that belongs to the caller and has to go back through
    // libical's own function.
    char* written = icalcomponent_as_ical_string_r(c);
    QByteArray text(written);
    icalmemory_free_buffer(written);
    text.replace(QString(kCommaStandIn).toUtf8(), QByteArrayLiteral("\\,"));
    return text;
}

// --- reading ---------------------------------------------------------------

struct ReadError
{
    // The rest of a sentence, such as "its due date is not a date". ReadTodo puts the name of the
    // to-do in front, and Import or ApplyTodo hands the whole to its caller as the error.
    QString what;
};

// A reminder as the alarms of a to-do say it.
struct Alarm
{
    // Set once a trigger could be used. ReadAlarms stops looking for triggers then, and Apply
    // ignores the other members while it is false.
    bool present = false;
    std::uint8_t kind = rmAtMoment;
    // Belongs to the kind rmAtMoment; `lead` and `unit` below belong to the other kind,
    // rmBeforeDue.
    DateTime moment = 0;
    std::int32_t lead = 0;
    std::uint8_t unit = luMinutes;
    bool display = false;
    bool silent = false;
    QString file;
    QStringList addresses;
    std::optional<QString> recipients;
    std::optional<DateTime> armed; // 0: already used
};

// What one to-do says, read and checked before the database is touched.
struct Todo
{
    QString name;
    // Empty for a to-do without a UID. Import then has nothing to find an earlier copy by and
    // makes a new task each time.
    std::optional<QUuid> id;
    QString description;
    std::optional<QString> richNote;
    QString url;
    std::optional<DateTime> due;
    std::optional<DateTime> start;
    std::optional<DateTime> completed;
    std::optional<DateTime> created;
    std::optional<DateTime> modified;
    std::optional<DateTime> opened;
    int priority = 0;
    std::optional<int> percent;
    icalproperty_status status = ICAL_STATUS_NONE;
    std::optional<int> ownStatus;
    QString categoryPath;
    QStringList categoryValues; // every CATEGORIES value, in order
    std::optional<QUuid> categoryId;
    // Set together with `recurrence` below: the text is for comparing with our own rules and for
    // messages, the parsed form for converting it.
    QString rrule; // as libical writes it
    std::shared_ptr<icalrecurrencetype> recurrence;
    std::optional<QString> rules;
    std::optional<double> estimated;
    std::optional<double> actual;
    Alarm alarm;
};

// An absent property gives no value, while one that is there but cannot be turned into a date
// fails the whole to-do. The zone is looked for in the parent, so the to-do has to be attached to
// its calendar when this is called.
std::optional<DateTime> When(icalcomponent* todo, icalproperty_kind kind, const char* name)
{
    icalproperty* property = icalcomponent_get_first_property(todo, kind);
    if (!property)
        return std::nullopt;
    const std::optional<DateTime> value =
        ToLocal(icalvalue_get_datetime(icalproperty_get_value(property)), ZoneIdOf(property),
                icalcomponent_get_parent(todo));
    if (!value)
        throw ReadError{QStringLiteral("its %1 is not a date").arg(QLatin1String(name))};
    return value;
}

// For the times in our own properties, which are written with a Z and so are converted from UTC. A
// text that is no time gives no value instead of an error.
std::optional<DateTime> UtcText(const QString& text)
{
    return ToLocal(icaltime_from_string(text.toLatin1().constData()), {});
}

// A text that is no number, and also infinity or NaN, counts as absent, so that such values do not
// reach the task's times.
std::optional<double> Number(icalcomponent* component, const char* name)
{
    if (const std::optional<QString> text = XText(component, name)) {
        bool ok = false;
        const double value = text->toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
    }
    return std::nullopt;
}

// Values that libical cannot read are left in the component as error
// properties; unknown names and parameters are ignored, bad values are not.
void CheckValues(icalcomponent* component)
{
    // Throws at the first value that was not understood and then goes down into the child
    // components, which is how alarms are covered. The recursion is bounded, since callers have
    // had StructureProblem limit the nesting beforehand.
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        icalparameter* type = icalproperty_get_first_parameter(p, ICAL_XLICERRORTYPE_PARAMETER);
        const icalparameter_xlicerrortype kind =
            type ? icalparameter_get_xlicerrortype(type) : ICAL_XLICERRORTYPE_NONE;
        const QString message = Text(icalproperty_get_xlicerror(p)).simplified();
        // The standard allows an empty text; libical drops the property.
        if (message.startsWith(QLatin1String("No value for")))
            continue;
        if (kind == ICAL_XLICERRORTYPE_VALUEPARSEERROR ||
            kind == ICAL_XLICERRORTYPE_COMPONENTPARSEERROR)
            throw ReadError{QStringLiteral("a value cannot be read (%1)").arg(message)};
    }
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT);
         child; child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        CheckValues(child);
}

void ReadLead(const icaldurationtype& d, Alarm& alarm)
{
    // Added up in 64 bits because the parts are separate and may each be large. Seconds are cut to
    // whole minutes: 90 seconds count as 1.
    const std::int64_t minutes =
        ((std::int64_t{d.weeks} * 7 + d.days) * 24 + d.hours) * 60 + d.minutes + d.seconds / 60;
    const auto clamp = [](std::int64_t value) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
    };
    // Chooses the largest unit that says the lead exactly. One week stays 1 week, 1 week and 2
    // days become 9 days, 1 day and 12 hours become 36 hours, and 90 minutes stay minutes. The
    // sign is not looked at here; callers pass durations that lie before the date.
    alarm.kind = rmBeforeDue;
    if (d.weeks && !d.days && !d.hours && !d.minutes && !d.seconds) {
        alarm.unit = luWeeks;
        alarm.lead = clamp(d.weeks);
    } else if (!d.hours && !d.minutes && !d.seconds && (d.days || d.weeks)) {
        alarm.unit = luDays;
        alarm.lead = clamp(std::int64_t{d.weeks} * 7 + d.days);
    } else if (!d.minutes && !d.seconds && d.hours) {
        alarm.unit = luHours;
        alarm.lead = clamp((std::int64_t{d.weeks} * 7 + d.days) * 24 + d.hours);
    } else {
        alarm.unit = luMinutes;
        alarm.lead = clamp(minutes);
    }
}

void ReadTrigger(icalcomponent* valarm, icalproperty* property, Todo& todo, QStringList& notes)
{
    // Turns the trigger into one of the two reminder kinds. Relative triggers are worked out from
    // the to-do's due date and start, which therefore have to be read before the alarms.
    const icaltriggertype trigger = icalproperty_get_trigger(property);
    Alarm& alarm = todo.alarm;
    if (!icaltime_is_null_time(trigger.time)) {
        const std::optional<DateTime> moment = ToLocal(trigger.time, ZoneIdOf(property));
        if (!moment)
            throw ReadError{QStringLiteral("its alarm time is not a date")};
        alarm.kind = rmAtMoment;
        alarm.moment = *moment;
    } else {
        icalparameter* related = icalproperty_get_first_parameter(property, ICAL_RELATED_PARAMETER);
        // The standard counts from the start when RELATED is missing, so END has to be stated to
        // mean the due date.
        const bool toDue = related && icalparameter_get_related(related) == ICAL_RELATED_END;
        // Dates are counted in days here, so seconds are divided by 86,400: 15 minutes before is
        // -900 / 86400, about -0.0104.
        const double offset = icaldurationtype_as_int(trigger.duration) / 86400.0;
        // Before the due date is the one relative form that is kept as a lead time. One after the
        // due date, or relative to the start, becomes a fixed moment.
        if (toDue && trigger.duration.is_neg) {
            ReadLead(trigger.duration, alarm);
        } else if (toDue && todo.due) {
            alarm.kind = rmAtMoment;
            alarm.moment = *todo.due + offset;
        } else if (!toDue && todo.start) {
            alarm.kind = rmAtMoment;
            alarm.moment = *todo.start + offset;
        } else if (todo.due && trigger.duration.is_neg) {
            // Before a start that is not given: the nearest is before the due date.
            ReadLead(trigger.duration, alarm);
        } else {
            notes << QStringLiteral("\"%1\": an alarm relative to a date the to-do does not "
                                    "have was left out")
                         .arg(todo.name);
            // Leaves `present` false, so a later alarm of the same to-do may still supply the
            // trigger.
            return;
        }
    }
    alarm.present = true;
    // "0" is kept as a real value, meaning an alarm already used. A text that cannot be read gives
    // no value, and Apply then lets the task work out its alarm time.
    if (const std::optional<QString> armed = XText(valarm, kAlarmTime))
        alarm.armed = *armed == QLatin1String("0") ? std::optional<DateTime>(0) : UtcText(*armed);
}

void ReadAlarms(icalcomponent* component, Todo& todo, QStringList& notes)
{
    // Folds the alarms of a to-do into the one reminder a task has. The first usable trigger sets
    // the time, while the actions of the alarms add up, even when their triggers differ. An alarm
    // without a trigger or an action is passed over.
    for (icalcomponent* valarm =
             icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT);
         valarm; valarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
        icalproperty* trigger = icalcomponent_get_first_property(valarm, ICAL_TRIGGER_PROPERTY);
        icalproperty* action = icalcomponent_get_first_property(valarm, ICAL_ACTION_PROPERTY);
        if (!trigger || !action)
            continue;
        if (!todo.alarm.present)
            ReadTrigger(valarm, trigger, todo, notes);
        switch (icalproperty_get_action(action)) {
        case ICAL_ACTION_DISPLAY:
            todo.alarm.display = true;
            todo.alarm.silent = FindX(valarm, kSilent) != nullptr;
            break;
        case ICAL_ACTION_AUDIO:
            if (icalproperty* attach =
                    icalcomponent_get_first_property(valarm, ICAL_ATTACH_PROPERTY)) {
                icalattach* data = icalproperty_get_attach(attach);
                // An attachment counts when it is a URL to a local file; embedded data and remote
                // addresses are left aside.
                if (data && icalattach_get_is_url(data)) {
                    const QUrl url(Text(icalattach_get_url(data)));
                    if (url.isLocalFile())
                        todo.alarm.file = url.toLocalFile();
                }
            }
            break;
        case ICAL_ACTION_EMAIL:
            for (icalproperty* p = icalcomponent_get_first_property(valarm, ICAL_ATTENDEE_PROPERTY);
                 p; p = icalcomponent_get_next_property(valarm, ICAL_ATTENDEE_PROPERTY)) {
                QString address = Text(icalproperty_get_attendee(p));
                if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                    address = address.mid(7);
                if (!address.trimmed().isEmpty())
                    todo.alarm.addresses << address.trimmed();
            }
            todo.alarm.recipients = XText(valarm, kRecipients);
            break;
        default:
            break;
        }
    }
}

Todo ReadTodo(icalcomponent* c, QStringList& notes)
{
    Todo todo;
    // Read before the checks, so that the error of a to-do can name it.
    todo.name = Text(icalcomponent_get_summary(c));
    try {
        CheckValues(c);
        todo.id = ICalendar::IdOfUid(Text(icalcomponent_get_uid(c)));
        todo.description = Text(icalcomponent_get_description(c));
        todo.richNote = XText(c, kRichNote);
        if (icalproperty* url = icalcomponent_get_first_property(c, ICAL_URL_PROPERTY))
            todo.url = Text(icalproperty_get_url(url));
        todo.due = When(c, ICAL_DUE_PROPERTY, "due date");
        todo.start = When(c, ICAL_DTSTART_PROPERTY, "start");
        todo.completed = When(c, ICAL_COMPLETED_PROPERTY, "completion");
        todo.created = When(c, ICAL_CREATED_PROPERTY, "creation date");
        todo.modified = When(c, ICAL_LASTMODIFIED_PROPERTY, "date of change");
        if (const std::optional<QString> opened = XText(c, kOpened))
            todo.opened = UtcText(*opened);
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_PRIORITY_PROPERTY))
            todo.priority = icalproperty_get_priority(p);
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_PERCENTCOMPLETE_PROPERTY))
            todo.percent = std::clamp(icalproperty_get_percentcomplete(p), 0, 100);
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY))
            todo.status = icalproperty_get_status(p);
        if (const std::optional<QString> status = XText(c, kStatus)) {
            bool ok = false;
            const int value = status->toInt(&ok);
            // A number outside our range of statuses is ignored, and the standard STATUS decides
            // alone.
            if (ok && value >= stCreated && value <= stOk)
                todo.ownStatus = value;
        }
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY))
            todo.categoryValues << Text(icalproperty_get_categories(p));
        // The first value, or empty when there is none. Import goes by this one; SyncedCategory
        // looks at the complete list.
        todo.categoryPath = todo.categoryValues.value(0);
        if (const std::optional<QString> category = XText(c, kCategory))
            todo.categoryId = BaseItem::ParseId(*category);
        // One RRULE is used; further ones are not looked at. Writing it back through libical gives
        // the same form that Normalized produces for our rules.
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)) {
            todo.recurrence = std::make_shared<icalrecurrencetype>(icalproperty_get_rrule(p));
            todo.rrule = Text(icalrecurrencetype_as_string(todo.recurrence.get()));
        }
        todo.rules = XText(c, kRules);
        todo.estimated = Number(c, kEstimated);
        todo.actual = Number(c, kActual);
        // Has to come after the dates and the name: relative triggers count from the due date or
        // the start, and the notes quote the name.
        ReadAlarms(c, todo, notes);
    } catch (const ReadError& e) {
        throw ReadError{QStringLiteral("the to-do \"%1\": %2").arg(todo.name, e.what)};
    }
    return todo;
}

// --- repetitions from other programs ---------------------------------------

template <std::size_t N> std::vector<int> Values(const short (&array)[N])
{
    // Libical fills these arrays from the front and marks the end with a special value. A full
    // array has no mark, which is why the length is checked as well.
    std::vector<int> values;
    for (std::size_t i = 0; i < N && array[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        values.push_back(array[i]);
    return values;
}

// Shifts libical's week, which starts with Sunday as 1, to ours: Monday 2 becomes 1, and Sunday
// becomes 7. Anything else gives 0, which FromRRule leaves out.
int IsoWeekdayOf(short day)
{
    const int weekday = icalrecurrencetype_day_day_of_week(day); // Sunday 1 .. Saturday 7
    if (weekday < 1 || weekday > 7)
        return 0;
    return weekday == 1 ? 7 : weekday - 1;
}

RecurrenceRule* RuleOfKind(RecurrenceRuleList& rules, std::uint8_t kind, DateTime start)
{
    // A rule of the kind that is already there is used again, so the caller has to set what it
    // needs, including the end. Null when the kind is missing and the list is full.
    if (RecurrenceRule* rule = rules.FindByKind(kind))
        return rule;
    if (rules.Count() >= RecurrenceRuleList::kMaxRules)
        return nullptr;
    rules.Add(RecurrenceRuleFactory::CreateRule(kind, start));
    return rules.FindByKind(kind);
}

// Puts a repetition of the standard into the rule of the nearest kind and
// gives that kind; no value when none comes near.
std::optional<std::uint8_t> FromRRule(const icalrecurrencetype& r, DateTime start,
                                      RecurrenceRuleList& rules, bool& approximated)
{
    // Starts true when the repetition uses parts that no rule here can hold, and the branches
    // below add their own reasons. Apply then tells the user that the nearest rule was kept.
    approximated = !Values(r.by_second).empty() || !Values(r.by_minute).empty() ||
                   !Values(r.by_hour).empty() || !Values(r.by_year_day).empty();
    const int interval = std::max<int>(1, r.interval);
    std::uint8_t weekdays = 0;
    std::uint8_t weeksOfMonth = 0;
    for (const int day : Values(r.by_day)) {
        // One number holds both the weekday and its position: 2TU gives Tuesday with position 2,
        // and a plain TU has position 0. Positions 1 to 4 set their own week. Others fall to the
        // last week: exactly for -1, as an approximation for 5 or -2.
        if (const int weekday = IsoWeekdayOf(static_cast<short>(day)))
            weekdays = static_cast<std::uint8_t>(weekdays | (1U << weekday));
        const int position = icalrecurrencetype_day_position(static_cast<short>(day));
        if (position >= 1 && position <= 4)
            weeksOfMonth = static_cast<std::uint8_t>(weeksOfMonth | (1U << position));
        else if (position != 0)
            weeksOfMonth = static_cast<std::uint8_t>(weeksOfMonth |
                                                     (1U << RecurrenceRuleWeekly::kLastWeekBit));
        approximated = approximated || position < -1 || position > 4;
    }
    std::uint16_t months = 0;
    for (const int month : Values(r.by_month))
        if (month >= 1 && month <= 12)
            months = static_cast<std::uint16_t>(months | (1U << month));
    // Remembered before the months are filled up, because the kinds without months must report a
    // limit they cannot keep.
    const bool someMonths = months != 0;
    if (!someMonths)
        months = RecurrenceRuleWeekly::kAllMonths;
    const std::vector<int> monthDays = Values(r.by_month_day);
    const std::vector<int> weeks = Values(r.by_week_no);
    const int startDay = DatePart(start);

    std::uint8_t kind = rkOnce;
    RecurrenceRule* rule = nullptr;
    // Sets both `kind` and `rule`. When it fails, the list had no room for another rule, and the
    // repetition counts as one without a match.
    const auto make = [&](std::uint8_t k) {
        kind = k;
        rule = RuleOfKind(rules, k, start);
        return rule != nullptr;
    };
    switch (r.freq) {
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_HOURLY_RECURRENCE: {
        if (!make(rkHourly))
            return std::nullopt;
        // The reverse of RRuleOf: an interval of 90 minutes becomes 1 hour and 30 minutes.
        const int minutes = r.freq == ICAL_HOURLY_RECURRENCE ? interval * 60 : interval;
        auto* hourly = static_cast<RecurrenceRuleHourly*>(rule);
        hourly->SetHours(minutes / 60);
        hourly->SetMinutes(minutes % 60);
        approximated = approximated || weekdays || someMonths || !monthDays.empty();
        break;
    }
    case ICAL_DAILY_RECURRENCE:
        // Every day, limited to certain weekdays, is the same as every week on those days, as in
        // DAILY with BYDAY=MO,TU,WE,TH,FR. With a longer interval that no longer holds, so the
        // weekdays are dropped and the result counts as near.
        if (weekdays && interval == 1) {
            if (!make(rkWeekly))
                return std::nullopt;
            auto* weekly = static_cast<RecurrenceRuleWeekly*>(rule);
            weekly->SetWeekMode(RecurrenceRuleWeekly::EveryInterval);
            weekly->SetInterval(1);
            weekly->SetWeekdays(weekdays);
        } else {
            if (!make(rkDaily))
                return std::nullopt;
            static_cast<RecurrenceRuleDaily*>(rule)->SetDays(interval);
            approximated = approximated || weekdays;
        }
        approximated = approximated || someMonths || !monthDays.empty();
        break;
    case ICAL_WEEKLY_RECURRENCE: {
        if (!make(rkWeekly))
            return std::nullopt;
        auto* weekly = static_cast<RecurrenceRuleWeekly*>(rule);
        weekly->SetWeekMode(RecurrenceRuleWeekly::EveryInterval);
        weekly->SetInterval(interval);
        // A weekly repetition without BYDAY takes place on the weekday of its start.
        weekly->SetWeekdays(weekdays ? weekdays
                                     : static_cast<std::uint8_t>(1U << IsoWeekday(startDay)));
        // An interval above 1 is near at best, because weeks are counted here from the start of
        // each year and in the standard straight on.
        approximated = approximated || interval > 1 || someMonths || !monthDays.empty();
        break;
    }
    case ICAL_MONTHLY_RECURRENCE:
        if (weekdays) {
            // The n-th weekdays come nearest as rows of the month calendar.
            if (!make(rkWeekly))
                return std::nullopt;
            auto* weekly = static_cast<RecurrenceRuleWeekly*>(rule);
            weekly->SetWeekMode(RecurrenceRuleWeekly::WeeksOfMonthMode);
            weekly->SetWeekdays(weekdays);
            // Weekdays without a position mean each such day of the month, so no week is left out.
            weekly->SetWeeksOfMonth(weeksOfMonth ? weeksOfMonth
                                                 : RecurrenceRuleWeekly::kAllWeeksOfMonth);
            weekly->SetMonths(months);
            approximated = true;
        } else {
            if (!make(rkMonthly))
                return std::nullopt;
            auto* monthly = static_cast<RecurrenceRuleMonthly*>(rule);
            const std::vector<int> positions = Values(r.by_set_pos);
            // Without BYMONTHDAY the day of the start applies. A single day is taken over, and -1
            // becomes 31, which here falls back to the last day of a shorter month. Days from 28
            // up with BYSETPOS=-1 are the form RRuleOf writes: 28, 29 and 30 give 30. For any
            // other list the first day is used, limited to 1 to 31, and the result is marked as
            // near.
            int day = DecodeDay(startDay).day;
            if (monthDays.size() == 1 && monthDays[0] > 0) {
                day = monthDays[0];
            } else if (monthDays.size() == 1 && monthDays[0] == -1) {
                day = 31;
            } else if (!monthDays.empty() && positions == std::vector<int>{-1} &&
                       *std::min_element(monthDays.begin(), monthDays.end()) >= 28) {
                day = *std::max_element(monthDays.begin(), monthDays.end());
            } else if (!monthDays.empty()) {
                day = std::clamp(monthDays[0], 1, 31);
                approximated = true;
            }
            monthly->SetDayOfMonth(day);
            monthly->SetMonths(months);
        }
        approximated = approximated || interval > 1;
        break;
    case ICAL_YEARLY_RECURRENCE: {
        // Both tests are true for an empty list, so their results may be used only after checking
        // that there are weeks.
        const bool odd = std::all_of(weeks.begin(), weeks.end(), [](int w) { return w % 2 != 0; });
        const bool even = std::all_of(weeks.begin(), weeks.end(), [](int w) { return w % 2 == 0; });
        if (!weeks.empty()) {
            if (!make(rkWeekly))
                return std::nullopt;
            auto* weekly = static_cast<RecurrenceRuleWeekly*>(rule);
            // A mixture of odd and even weeks is taken as odd weeks. It never counts as whole, so
            // the user is told.
            weekly->SetWeekMode(even ? RecurrenceRuleWeekly::EvenWeeks
                                     : RecurrenceRuleWeekly::OddWeeks);
            weekly->SetWeekdays(weekdays ? weekdays
                                         : static_cast<std::uint8_t>(1U << IsoWeekday(startDay)));
            // 27 odd or 26 even weeks are what RRuleOf writes for a whole year. A shorter list
            // leaves out weeks that the rule here would include.
            const bool whole = (odd && weeks.size() == 27) || (even && weeks.size() == 26);
            approximated = approximated || !whole;
        } else {
            if (!make(rkAnnually))
                return std::nullopt;
            static_cast<RecurrenceRuleAnnually*>(rule)->SetYears(interval);
            approximated = approximated || weekdays || someMonths || !monthDays.empty();
        }
        break;
    }
    default:
        return std::nullopt;
    }
    // Start and end are set for each kind alike, since the rule may be an old one of the task with
    // an end of its own. A null UNTIL gives no value from ToLocal and so means no end.
    rule->SetStartDate(start);
    if (r.count > 0) {
        rule->SetEndKind(ekAfterOccurrences);
        rule->SetOccurrences(r.count);
    } else if (const std::optional<DateTime> until = ToLocal(r.until, {})) {
        rule->SetEndKind(ekByDate);
        rule->SetEndDate(*until);
    } else {
        rule->SetEndKind(ekNoEnd);
    }
    return kind;
}

// Our own rules, when the calendar still says what they said.
std::optional<std::uint8_t> OwnRules(const Todo& todo, RecurrenceRuleList& rules)
{
    // Each check that fails leaves `rules` as it was and returns no value, so that Apply turns to
    // the RRULE instead. Damaged data in our property is therefore never an error of the import.
    if (!todo.rules)
        return std::nullopt;
    const QStringList parts = todo.rules->split(QLatin1Char(' '));
    bool ok = false;
    const int kind = parts.value(0).toInt(&ok);
    if (parts.size() != 2 || !ok || kind < rkHourly || kind > rkOnce)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QByteArray bytes = *decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    RecurrenceRuleList own;
    try {
        Archive archive(&buffer);
        own.LoadFrom(archive);
    } catch (const ArchReadError&) {
        return std::nullopt;
    }
    const auto k = static_cast<std::uint8_t>(kind);
    // The kind is stored apart from the rules, so it may name one that they do not contain.
    if (!own.FindByKind(k))
        return std::nullopt;
    // The schedule is worked out afresh from the decoded rules and compared with the calendar's
    // RRULE and DTSTART. If another program changed either, our copy is out of date and the
    // calendar counts. The start is compared as text, to the second.
    const Schedule schedule = ScheduleOf(own, k, todo.due.has_value());
    if (Normalized(schedule.rrule) != todo.rrule)
        return std::nullopt;
    if (schedule.start > 0 &&
        (!todo.start || FloatingText(schedule.start) != FloatingText(*todo.start)))
        return std::nullopt;
    // Replaces the caller's whole list, including rules of other kinds, as these were exported
    // too.
    rules.Assign(own);
    return k;
}

QStringList Lines(const QString& text)
{
    // An empty text has no lines; splitting it would give one empty line. Carriage returns are
    // removed so that they do not end up in the note.
    if (text.isEmpty())
        return {};
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    return plain.split(QLatin1Char('\n'));
}

std::uint8_t StatusOf(const Todo& todo, bool done)
{
    // Our status counts as long as it still fits the standard one, where a missing STATUS is taken
    // as NEEDS-ACTION. A waiting task is written as NEEDS-ACTION; if another program sets
    // IN-PROCESS, the two disagree and the task becomes open.
    if (todo.ownStatus &&
        IcalStatus(done, static_cast<std::uint8_t>(*todo.ownStatus)) ==
            (todo.status == ICAL_STATUS_NONE ? ICAL_STATUS_NEEDSACTION : todo.status))
        return static_cast<std::uint8_t>(*todo.ownStatus);
    switch (todo.status) {
    case ICAL_STATUS_INPROCESS:
        return stOpen;
    case ICAL_STATUS_CANCELLED:
        return stCancelled;
    default:
        return done ? stOk : stCreated;
    }
}

bool Within(const Category* category, const Category* scope)
{
    // A null scope stands for the whole database, so any category lies within it.
    return !scope || category == scope || category->HasAncestor(scope);
}

// Where a synced to-do goes. A category that Quillmate wrote (it names its
// identifier) is found by that, else by its path (ours is the last value),
// made when it lies in the synced part; other programs' categories are
// their tags: a task goes where one of them names a category, else to the
// fallback.
Category* SyncedCategory(Kernel& kernel, CategoryFinder& paths, const Todo& todo,
                         const ICalendar::Placement& where, ICalendar::Report& report)
{
    if (todo.categoryId) {
        if (Category* known = kernel.Categories()->FindByUuid(*todo.categoryId);
            known && Within(known, where.scope))
            return known;
        // Without any value this asks for index -1, which QStringList answers with an empty text,
        // and the path comes out empty.
        const QStringList path = todo.categoryValues.value(todo.categoryValues.size() - 1)
                                     .split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QStringList scopePath =
            where.scope ? CategoryPath(where.scope).split(QLatin1Char('/')) : QStringList();
        // The category is found or made only when its path begins with the path of the scope: for
        // the scope "Work", "Work/Clients" passes and "Home" does not. Without a scope the prefix
        // is empty and any path passes.
        if (!path.isEmpty() && path.mid(0, scopePath.size()) == scopePath) {
            bool folded = false;
            Category* found = paths.FindOrAddPath(path, &folded);
            report.folded += folded ? 1 : 0;
            if (found)
                return found;
        }
    } else {
        // Tags are looked up and never made into categories. The first one that names a category
        // within the scope decides.
        for (const QString& value : todo.categoryValues)
            if (Category* found = paths.FindPath(value.split(QLatin1Char('/')));
                found && Within(found, where.scope))
                return found;
    }
    return where.fallback ? where.fallback : paths.FirstOrNewTopLevel();
}

// Puts one to-do into the database: over the task of its identifier (or
// of `id` when given), or as a new task. Without `where` the categories are
// found and made as an import does.
Task* Apply(Kernel& kernel, CategoryFinder& paths, const Todo& todo, ICalendar::Report& report,
            const ICalendar::Placement* where = nullptr, const std::optional<QUuid>& id = {},
            bool* movedOn = nullptr)
{
    TaskManager& manager = *kernel.Tasks();
    CategoryManager& categories = *kernel.Categories();
    // An identifier from the caller goes before the UID. Without any, or when no task has it, a
    // new task is made, under the identifier if there is one.
    const std::optional<QUuid> taskId = id ? id : todo.id;
    Task* task = taskId ? manager.FindByUuid(*taskId) : nullptr;
    const bool update = task != nullptr;
    if (!task)
        task = manager.CreateTaskForRecord(taskId, true);
    // The changes are gathered in this copy and go into the task in one step with Restore. Where
    // the to-do says nothing of a value such as the creation date or the estimated time, the copy
    // keeps what the task had.
    Task::Stored s = task->GetStored();

    s.name = todo.name;
    const QStringList plain = Lines(todo.description);
    s.notePlainText = NoteLines(plain);
    s.noteRTFText = NoteLines(todo.richNote ? Lines(*todo.richNote) : plain);
    s.url = todo.url;

    if (where) {
        s.category = SyncedCategory(kernel, paths, todo, *where, report);
    } else {
        Category* known = todo.categoryId ? categories.FindByUuid(*todo.categoryId) : nullptr;
        // The identifier counts only while the category still has the path that the to-do names.
        // If it was renamed or moved since, the path decides, and a category is made where the
        // path leads nowhere.
        if (known && CategoryPath(known) == todo.categoryPath)
            s.category = known;
        else if (!todo.categoryPath.isEmpty()) {
            bool folded = false;
            s.category = paths.FindOrAddPath(todo.categoryPath.split(QLatin1Char('/')), &folded);
            report.folded += folded ? 1 : 0;
        }
        // An updated task keeps its category when the to-do names none; this is for a task that
        // has none yet.
        if (!s.category)
            s.category = paths.FirstOrNewTopLevel();
    }

    s.priority = PriorityOf(todo.priority);
    // A cancelled to-do is finished too. A completion date alone is enough when there is no
    // STATUS, but it does not overrule another one such as IN-PROCESS.
    const bool done = todo.status == ICAL_STATUS_COMPLETED ||
                      todo.status == ICAL_STATUS_CANCELLED ||
                      (todo.status == ICAL_STATUS_NONE && todo.completed.has_value());
    s.status = StatusOf(todo, done);
    s.complete = todo.percent.value_or(done ? 100 : 0);
    if (todo.created)
        s.dateCreated = *todo.created;
    // The to-do's own date of change, else the moment it came in.
    s.dateModified = todo.modified.value_or(Clock::Now());
    if (todo.completed)
        s.dateCompleted = *todo.completed;
    if (todo.estimated)
        s.estimatedTime = *todo.estimated;
    if (todo.actual)
        s.actualTime = *todo.actual;

    s.isDueDate = todo.due.has_value();
    if (todo.due)
        s.dueDate = *todo.due;
    RecurrenceRuleList rules;
    // Starts from the rules the task has, so that those of other kinds stay when a foreign
    // repetition is put into one of them.
    rules.Assign(*task->GetRecurrenceRules());
    std::optional<std::uint8_t> kind = OwnRules(todo, rules);
    // Our own rules go first because they are exact. A foreign repetition needs a due date to
    // move, and it starts at DTSTART or, without one, at the due date.
    if (!kind && todo.recurrence && todo.due) {
        bool approximated = false;
        kind = FromRRule(*todo.recurrence, todo.start.value_or(*todo.due), rules, approximated);
        if (!kind)
            report.notes << QStringLiteral("\"%1\": the repetition \"%2\" has no match here; "
                                           "imported as a task that does not recur")
                                .arg(todo.name, todo.rrule);
        else if (approximated)
            report.notes << QStringLiteral("\"%1\": the repetition \"%2\" has no exact match "
                                           "here; the nearest is kept")
                                .arg(todo.name, todo.rrule);
    }
    s.recurrenceKind = kind.value_or(rkOnce);
    // The rule for a single date follows the due date. A full list has no such rule, and then
    // nothing is set.
    if (s.recurrenceKind == rkOnce && todo.due) {
        if (RecurrenceRule* once = RuleOfKind(rules, rkOnce, *todo.due))
            once->SetStartDate(*todo.due);
    }
    const bool recurs = s.recurrenceKind != rkOnce;
    if (todo.opened)
        s.dateOpened = *todo.opened;
    else if (todo.start && !recurs && s.status != stCreated)
        s.dateOpened = *todo.start;
    // A recurring task is never done itself: it moves on below.
    s.done = done && !recurs;

    const Alarm& alarm = todo.alarm;
    // A finished task has no active reminder, but its settings are still stored below.
    s.isReminder = alarm.present && !s.done;
    if (alarm.present) {
        s.reminderKind = alarm.kind;
        if (alarm.kind == rmAtMoment) {
            s.reminderDate = DatePart(alarm.moment);
            s.reminderTime = TimePart(alarm.moment);
        } else {
            s.reminderLeadValue = alarm.lead;
            s.reminderLeadUnit = alarm.unit;
        }
        s.reminderMsgBox = alarm.display && !alarm.silent;
        s.reminderFile = alarm.file;
        s.reminderEMail = alarm.recipients.value_or(alarm.addresses.join(QStringLiteral(", ")));
    }
    task->SetRecurrenceRules(rules);
    task->Restore(s);
    if (s.isReminder) {
        // The time from our own property is taken over as it is, including 0, so a reminder
        // already used does not go off again after an import. Without one the task works out the
        // time from its settings.
        if (alarm.armed) {
            task->SetAlarmBase(task->GetDueDate());
            task->SetAlarmTime(*alarm.armed);
        } else {
            task->UpdateAlarmTime();
        }
    } else {
        task->SetAlarmTime(0);
    }
    task->SetDateModified(s.dateModified); // the alarm's setter stamps it
    // Listeners are told once the task is complete, including its alarm, so that none of them sees
    // it half filled.
    if (update) {
        manager.NotifyTaskChanged(task);
        ++report.updated;
    } else {
        manager.NotifyTaskAdded(task);
        ++report.added;
    }
    // Completing comes last, after the task was stored and announced as not done. The task then no
    // longer stands as the to-do describes it, which `movedOn` tells the caller; the flag is only
    // ever set to true here.
    if (done && recurs) {
        task->SetDone(true);
        manager.NotifyTaskChanged(task);
        if (movedOn)
            *movedOn = true;
    }
    return task;
}

} // namespace

namespace ICalendar {

// The pointers belong to the manager and hold as long as it keeps the tasks.
std::vector<const Task*> AllTasks(Kernel& kernel)
{
    const TaskManager& manager = *kernel.Tasks();
    std::vector<const Task*> tasks;
    tasks.reserve(static_cast<std::size_t>(manager.Count()));
    for (int i = 0; i < manager.Count(); ++i)
        tasks.push_back(manager.Items(i));
    return tasks;
}

// Takes in the tasks of subcategories at any depth. A task without a category is in none and is
// left out.
std::vector<const Task*> TasksIn(Kernel& kernel, const Category* category)
{
    const TaskManager& manager = *kernel.Tasks();
    std::vector<const Task*> tasks;
    for (int i = 0; i < manager.Count(); ++i) {
        const Task* task = manager.Items(i);
        const Category* own = task->GetCategory();
        if (own && (own == category || own->HasAncestor(category)))
            tasks.push_back(task);
    }
    return tasks;
}

std::optional<QUuid> IdOfUid(const QString& text)
{
    const QString uid = text.trimmed();
    if (uid.isEmpty())
        return std::nullopt;
    // An identifier of our form is taken with or without braces. Any other UID is hashed within
    // kForeignIds, so the same text always gives the same identifier; changing that constant would
    // make a repeated import create the foreign tasks a second time.
    if (const std::optional<QUuid> own = BaseItem::ParseId(
            uid.startsWith(QLatin1Char('{')) ? uid : QLatin1Char('{') + uid + QLatin1Char('}')))
        return own;
    return QUuid::createUuidV5(kForeignIds, uid);
}

// Gives the bare VTODO, without a calendar around it.
QByteArray TodoText(const Task& task, DateTime stamp)
{
    return TodoOf(task, Utc(stamp));
}

QByteArray Export(const std::vector<const Task*>& tasks, DateTime now)
{
    QByteArray text = QByteArrayLiteral("BEGIN:VCALENDAR\r\n"
                                        "VERSION:2.0\r\n"
                                        "PRODID:-//Quillmate//Quillmate//EN\r\n");
    // Converted once, so that the exported to-dos share one DTSTAMP. An empty list still gives a
    // complete calendar, just without to-dos.
    const icaltimetype stamp = Utc(now);
    for (const Task* task : tasks)
        text += TodoOf(*task, stamp);
    text += QByteArrayLiteral("END:VCALENDAR\r\n");
    return text;
}

// What the calendar library is not given: components nested deeper than
// any calendar needs (it walks and frees them recursively), and lines so
// long that its line splitter takes quadratic time. One pass over the text.
QString StructureProblem(const QByteArray& text)
{
    // The 65th component open at once is refused. Callers run this check before the text reaches
    // libical.
    constexpr int kMaxNesting = 64;
    constexpr qsizetype kMaxLine = 1 << 20; // an unfolded line
    int depth = 0;
    qsizetype line = 0; // the unfolded line's length so far
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const char first = text.at(at);
        // A line that starts with a blank continues the one before it.
        line = first == ' ' || first == '\t' ? line + (end - at) : end - at;
        // Checked while the length grows, so a long line made of many short folded ones is found
        // as well.
        if (line > kMaxLine)
            return QStringLiteral("a line is longer than 1 MB");
        const auto startsWith = [&](const char* word, qsizetype length) {
            return end - at >= length && qstrnicmp(text.constData() + at, word, length) == 0;
        };
        if (startsWith("BEGIN:", 6)) {
            if (++depth > kMaxNesting)
                return QStringLiteral("its components are nested deeper than %1 levels")
                    .arg(kMaxNesting);
        } else if (startsWith("END:", 4)) {
            // Held at 0, so that surplus END lines do not give credit for deeper nesting later on.
            depth = std::max(0, depth - 1);
        }
        at = end + 1;
    }
    return {};
}

// Where the to-dos of a text are: each VTODO directly inside a VCALENDAR as a
// range of whole lines, and the text without them (the calendars with their
// zones and whatever else they hold), which libical reads at once. The
// to-dos are read one at a time: a whole calendar in libical's tree takes
// ten times its text.
struct Layout
{
    struct Range
    {
        // Offsets into the text that LayOut was given, so that text has to stay unchanged while
        // the layout is in use. `end` lies just after the line of the END.
        qsizetype begin;
        qsizetype end;
        int calendar; // the VCALENDAR it is in, counted from 0
    };
    QByteArray rest;
    std::vector<Range> todos;
};

Layout LayOut(const QByteArray& text)
{
    Layout layout;
    // A first guess for a text that is mostly to-dos; the buffer grows when more remains.
    layout.rest.reserve(text.size() / 16);
    int depth = 0;
    int calendars = 0;
    bool inCalendar = false; // the component at depth 1 is a VCALENDAR
    qsizetype todoBegin = -1;
    qsizetype copiedTo = 0; // text before this is in `rest` or in a to-do
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        end = end < 0 ? text.size() : end + 1;
        // A line that the next continues is not a BEGIN or END of its own.
        const bool folded = end < text.size() && (text.at(end) == ' ' || text.at(end) == '\t');
        QByteArrayView line(text.constData() + at, end - at);
        while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
            line.chop(1);
        const auto is = [&](const char* word) {
            return !folded && line.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0;
        };
        // Depth counts open components of any name. For a to-do with an alarm it goes from 1 to 2
        // at BEGIN:VTODO, to 3 at the alarm, back to 2, and the END that returns it to 1 closes
        // the range.
        if (!folded && line.size() >= 6 &&
            line.first(6).compare("BEGIN:", Qt::CaseInsensitive) == 0) {
            if (depth == 0) {
                inCalendar = is("BEGIN:VCALENDAR");
                // The count gives each range the number of its calendar. It has to match the order
                // in which Import collects the calendars from the remaining text.
                calendars += inCalendar ? 1 : 0;
            } else if (depth == 1 && inCalendar && is("BEGIN:VTODO")) {
                // Copies what lies between the last to-do and this one. `copiedTo` moves on only
                // when the to-do ends, so one that never ends can still be put back whole.
                layout.rest.append(text.constData() + copiedTo, at - copiedTo);
                todoBegin = at;
            }
            ++depth;
        } else if (!folded && line.size() >= 4 &&
                   line.first(4).compare("END:", Qt::CaseInsensitive) == 0) {
            depth = std::max(0, depth - 1);
            if (depth == 1 && todoBegin >= 0) {
                layout.todos.push_back({todoBegin, end, calendars - 1});
                todoBegin = -1;
                copiedTo = end;
            }
        }
        at = end;
    }
    // A to-do that never ends stays in the text, for libical to make of it
    // what it makes of it.
    if (todoBegin >= 0)
        layout.rest.append(text.constData() + todoBegin, text.size() - todoBegin);
    else
        layout.rest.append(text.constData() + copiedTo, text.size() - copiedTo);
    return layout;
}

// Reads each to-do in turn, in the calendar it came from (whose zones it
// may name), and hands it on.
void ReadTodos(const QByteArray& text, const Layout& layout,
               const std::vector<icalcomponent*>& calendars, QStringList& notes,
               const std::function<void(const Todo&)>& use)
{
    for (const Layout::Range& range : layout.todos) {
        // A copy with a terminating zero, which the parser needs; the range in the large text has
        // none.
        const QByteArray block(text.constData() + range.begin, range.end - range.begin);
        Component todo(icalparser_parse_string(block.constData()));
        icalerror_clear_errno();
        if (!todo || icalcomponent_isa(todo.get()) != ICAL_VTODO_COMPONENT || range.calendar < 0 ||
            range.calendar >= static_cast<int>(calendars.size()))
            throw ReadError{QStringLiteral("a to-do of it is damaged")};
        icalcomponent* calendar = calendars[static_cast<std::size_t>(range.calendar)];
        icalcomponent_add_component(calendar, todo.get());
        const auto takeBack =
            qScopeGuard([&] { icalcomponent_remove_component(calendar, todo.get()); });
        use(ReadTodo(todo.get(), notes));
    }
    // What the layout left in the calendars themselves.
    for (icalcomponent* calendar : calendars)
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT);
             c; c = icalcomponent_get_next_component(calendar, ICAL_VTODO_COMPONENT))
            use(ReadTodo(c, notes));
}

bool Import(Kernel& kernel, const QByteArray& text, Report& report, QString& error)
{
    // The steps up to the second pass change nothing in the database, so a return of false leaves
    // it as it was. The cause is then in `error`.
    if (const QString problem = StructureProblem(text); !problem.isEmpty()) {
        error = QStringLiteral("it cannot be read: %1").arg(problem);
        return false;
    }
    const Layout layout = LayOut(text);
    // Has to live through both passes, since each converts the times anew; the second finds its
    // zones already made.
    const TrimmedZones zones;
    Component root(icalparser_parse_string(layout.rest.constData()));
    icalerror_clear_errno();
    std::vector<icalcomponent*> calendars;
    // Libical returns a single calendar as it is and wraps several in a root component of its own.
    if (root && icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root.get());
    } else if (root && icalcomponent_isa(root.get()) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c =
                 icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
             c; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
    }
    if (calendars.empty()) {
        error = QStringLiteral("it is not an iCalendar file (no complete VCALENDAR)");
        return false;
    }
    // Every to-do is read before anything changes, and read again as it is
    // put in: keeping them all between the two would take more memory than
    // the tasks they become.
    qsizetype count = 0;
    // Collects the notes of the first pass. The second pass produces the same ones again, into a
    // list that is dropped, so the user does not see them twice.
    QStringList notes;
    try {
        ReadTodos(text, layout, calendars, notes, [&count](const Todo&) { ++count; });
    } catch (const ReadError& e) {
        error = e.what;
        return false;
    }
    report.notes << notes;
    if (count == 0) {
        report.notes << QStringLiteral("The calendar holds no to-do.");
        return true;
    }
    CategoryFinder paths(*kernel.Categories());
    UpdateBatch batch(&kernel);
    QStringList again;
    try {
        ReadTodos(text, layout, calendars, again,
                  [&](const Todo& todo) { Apply(kernel, paths, todo, report); });
    } catch (const ReadError&) {
        // The first pass has read the same text without an error. At this point tasks may already
        // have been changed, so a failure cannot be reported as a calendar that was refused.
        throw ProgrammingError(QStringLiteral("ICalendar"),
                               QStringLiteral("a to-do read once could not be read again"));
    }
    if (report.folded > 0)
        report.notes << CategoryManager::FoldedPathsNote(report.folded);
    return true;
}

Task* ApplyTodo(Kernel& kernel, const QByteArray& calendar, const QUuid& id, const Placement& where,
                Report& report, QString& error, bool* movedOn)
{
    // Unlike Import, this parses the calendar in one go and applies one to-do from it, to the task
    // named by `id` whatever its UID says. On an error null is returned, and the kernel has not
    // been changed.
    if (const QString problem = StructureProblem(calendar); !problem.isEmpty()) {
        error = QStringLiteral("it cannot be read: %1").arg(problem);
        return nullptr;
    }
    const TrimmedZones zones;
    Component root(icalparser_parse_string(calendar.constData()));
    icalerror_clear_errno();
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) {
        error = QStringLiteral("it is not a calendar");
        return nullptr;
    }
    // The to-do itself, not one of its changed occurrences.
    icalcomponent* master = nullptr;
    // A component with RECURRENCE-ID describes one changed occurrence of a series. The first one
    // without it is taken, and the loop ends there.
    for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VTODO_COMPONENT);
         c && !master; c = icalcomponent_get_next_component(root.get(), ICAL_VTODO_COMPONENT))
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            master = c;
    if (!master) {
        error = QStringLiteral("it holds no to-do");
        return nullptr;
    }
    Todo todo;
    try {
        todo = ReadTodo(master, report.notes);
    } catch (const ReadError& e) {
        error = e.what;
        return nullptr;
    }
    CategoryFinder paths(*kernel.Categories());
    Task* task = Apply(kernel, paths, todo, report, &where, id, movedOn);
    if (report.folded > 0)
        report.notes << CategoryManager::FoldedPathsNote(report.folded);
    return task;
}

} // namespace ICalendar

} // namespace quill
