/*
 * Holds one to-do's iCalendar text as a libical component tree and lets a sync read, compare and
 * replace it field by field. Parse builds the tree, Group turns a field into text for comparison,
 * TakeGroup copies a field from another resource, and Text writes the whole tree out again.
 * MembersOf ties a field to its properties, while alarms and categories follow rules of their own.
 * Reads and changes go to the master to-do; on an empty resource they return an empty answer or do
 * nothing.
 */
#include "sync/todo_resource.h"

#include "kernel/icalendar.h"

#include <QTimeZone>
#include <libical/ical.h>
#include <vector>

namespace quill {

namespace {

struct Member
{
    icalproperty_kind kind;
    // Read only when kind is ICAL_X_PROPERTY, since all X- properties share that one kind; an X-
    // member therefore needs a name here.
    const char* xName = nullptr;
};

const char kAlarmTime[] = "X-QUILLMATE-ALARM-TIME";
const char kCategoryId[] = "X-QUILLMATE-CATEGORY";

// The order within a list is the order in which Group joins the texts. COMPLETED goes with Status,
// not with Complete, so the completion date is merged together with the state it belongs to.
std::vector<Member> MembersOf(SyncField field)
{
    switch (field) {
    case SyncField::Name:
        return {{ICAL_SUMMARY_PROPERTY}};
    case SyncField::Note:
        return {{ICAL_DESCRIPTION_PROPERTY}, {ICAL_X_PROPERTY, "X-QUILLMATE-RICH-NOTE"}};
    case SyncField::Link:
        return {{ICAL_URL_PROPERTY}};
    case SyncField::DueDate:
        return {
            {ICAL_DUE_PROPERTY}, {ICAL_DTSTART_PROPERTY}, {ICAL_X_PROPERTY, "X-QUILLMATE-OPENED"}};
    case SyncField::Repetition:
        return {{ICAL_RRULE_PROPERTY}, {ICAL_X_PROPERTY, "X-QUILLMATE-RULES"}};
    case SyncField::Status:
        return {{ICAL_STATUS_PROPERTY},
                {ICAL_X_PROPERTY, "X-QUILLMATE-STATUS"},
                {ICAL_COMPLETED_PROPERTY}};
    case SyncField::Priority:
        return {{ICAL_PRIORITY_PROPERTY}};
    case SyncField::Complete:
        return {{ICAL_PERCENTCOMPLETE_PROPERTY}};
    case SyncField::Category:
        return {{ICAL_CATEGORIES_PROPERTY}, {ICAL_X_PROPERTY, kCategoryId}};
    case SyncField::EstimatedTime:
        return {{ICAL_X_PROPERTY, "X-QUILLMATE-ESTIMATED-TIME"}};
    case SyncField::ActualTime:
        return {{ICAL_X_PROPERTY, "X-QUILLMATE-ACTUAL-TIME"}};
    // Alarms are components, not properties, so there is nothing to list; Group and TakeGroup
    // handle this field before they come here.
    case SyncField::Reminder:
        break;
    }
    return {};
}

// Expects a property already picked by the member's kind. Only X- properties still need their name
// compared, and case does not count there.
bool Matches(icalproperty* property, const Member& member)
{
    if (member.kind != ICAL_X_PROPERTY)
        return true;
    const char* name = icalproperty_get_x_name(property);
    return name && qstricmp(name, member.xName) == 0;
}

// Collects the pointers before anyone acts on them: libical keeps its iteration position inside
// the component, so removing or adding properties during the walk would disturb it. The component
// still owns what is returned.
std::vector<icalproperty*> PropertiesOf(icalcomponent* component, const Member& member)
{
    std::vector<icalproperty*> found;
    for (icalproperty* p = icalcomponent_get_first_property(component, member.kind); p;
         p = icalcomponent_get_next_property(component, member.kind))
        if (Matches(p, member))
            found.push_back(p);
    return found;
}

void RemoveAll(icalcomponent* component, const Member& member)
{
    for (icalproperty* p : PropertiesOf(component, member)) {
        // Removing only detaches the property and hands it back to us, so it must be freed as
        // well.
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
    }
}

QByteArray TextOf(icalproperty* property)
{
    // The _r variant returns a buffer that the caller owns; the QByteArray takes its copy before
    // the buffer is freed.
    char* text = icalproperty_as_ical_string_r(property);
    QByteArray result(text);
    icalmemory_free_buffer(text);
    return result;
}

QByteArray TextOf(icalcomponent* component, const Member& member)
{
    QByteArray text;
    for (icalproperty* p : PropertiesOf(component, member))
        text += TextOf(p);
    return text;
}

// A list taken up front, for the same reason as in PropertiesOf: TakeGroup removes alarms while it
// goes through them.
std::vector<icalcomponent*> AlarmsOf(icalcomponent* todo)
{
    std::vector<icalcomponent*> alarms;
    for (icalcomponent* a = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(todo, ICAL_VALARM_COMPONENT))
        alarms.push_back(a);
    return alarms;
}

bool IsOurAlarm(icalcomponent* alarm)
{
    return !PropertiesOf(alarm, {ICAL_X_PROPERTY, kAlarmTime}).empty();
}

// The master is the first VTODO without a RECURRENCE-ID. With an occurrence first and the master
// second, the second is returned; with occurrences alone, the first of them serves; with no VTODO
// the result is null, which Parse rejects.
icalcomponent* MasterOf(icalcomponent* calendar)
{
    icalcomponent* first = nullptr;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_VTODO_COMPONENT)) {
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            return c;
        first = first ? first : c;
    }
    return first;
}

icaltimetype UtcFields(DateTime local)
{
    const QDateTime utc = DateUtil::ToQDateTime(local).toUTC();
    icaltimetype t = icaltime_null_time();
    t.year = utc.date().year();
    t.month = utc.date().month();
    t.day = utc.date().day();
    t.hour = utc.time().hour();
    t.minute = utc.time().minute();
    t.second = utc.time().second();
    t.zone = icaltimezone_get_utc_timezone();
    return t;
}

// A character from Unicode's private use area that holds the place of a category's comma while
// libical writes the text; see Text().
const QChar kCommaStandIn(0xE000);

} // namespace

QString SyncFieldText(SyncField field)
{
    switch (field) {
    case SyncField::Name:
        return QStringLiteral("name");
    case SyncField::Note:
        return QStringLiteral("note");
    case SyncField::Link:
        return QStringLiteral("hyperlink");
    case SyncField::DueDate:
        return QStringLiteral("due date");
    case SyncField::Repetition:
        return QStringLiteral("repetition");
    case SyncField::Status:
        return QStringLiteral("status");
    case SyncField::Priority:
        return QStringLiteral("priority");
    case SyncField::Complete:
        return QStringLiteral("percent complete");
    case SyncField::Category:
        return QStringLiteral("category");
    case SyncField::EstimatedTime:
        return QStringLiteral("estimated time");
    case SyncField::ActualTime:
        return QStringLiteral("actual time");
    case SyncField::Reminder:
        return QStringLiteral("reminder");
    }
    return {};
}

QString SyncFieldKey(SyncField field)
{
    // Indexed by the enum's value, so the order must match SyncField exactly: DueDate is 3 and
    // gives "due". A field inserted in the enum needs its key at the same place here.
    static const char* const keys[] = {"name",     "note",     "link",     "due",
                                       "repeat",   "status",   "priority", "complete",
                                       "category", "estimate", "actual",   "reminder"};
    return QString::fromLatin1(keys[static_cast<int>(field)]);
}

struct TodoResource::Parts
{
    icalcomponent* calendar = nullptr;
    icalcomponent* todo = nullptr;

    Parts() = default;
    explicit Parts(icalcomponent* c) : calendar(c), todo(MasterOf(c)) {}
    ~Parts()
    {
        if (calendar)
            icalcomponent_free(calendar);
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
};

// Defaulted here and not in the header because unique_ptr needs the complete Parts to destroy it.
// A moved-from resource has null mParts, which is why the methods test for it.
TodoResource::TodoResource() = default;
TodoResource::~TodoResource() = default;
TodoResource::TodoResource(TodoResource&&) noexcept = default;
TodoResource& TodoResource::operator=(TodoResource&&) noexcept = default;

TodoResource::TodoResource(const TodoResource& other)
{
    if (other.mParts && other.mParts->calendar)
        mParts = std::make_unique<Parts>(icalcomponent_new_clone(other.mParts->calendar));
}

TodoResource& TodoResource::operator=(const TodoResource& other)
{
    // The clone is finished before the move assignment releases the old tree.
    if (this != &other)
        *this = TodoResource(other);
    return *this;
}

std::optional<TodoResource> TodoResource::Parse(const QByteArray& text, QString& error)
{
    if (const QString problem = ICalendar::StructureProblem(text); !problem.isEmpty()) {
        error = problem;
        return std::nullopt;
    }
    icalcomponent* root = icalparser_parse_string(text.constData());
    icalerror_clear_errno();
    if (!root || icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        // No Parts owns the root yet, so this path frees it by hand. Once Parts is made below, the
        // early return for a missing to-do frees the tree by itself.
        if (root)
            icalcomponent_free(root);
        error = QStringLiteral("it is not a calendar");
        return std::nullopt;
    }
    TodoResource resource;
    resource.mParts = std::make_unique<Parts>(root);
    if (!resource.mParts->todo) {
        error = QStringLiteral("it holds no to-do");
        return std::nullopt;
    }
    return resource;
}

// The text must end with a line break, as END:VCALENDAR is appended straight after it. If the
// result does not parse, the reason is dropped and an empty resource comes back.
TodoResource TodoResource::OfTodo(const QByteArray& todo)
{
    const QByteArray text = QByteArrayLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                                              "PRODID:-//Quillmate//Quillmate//EN\r\n") +
                            todo + QByteArrayLiteral("END:VCALENDAR\r\n");
    QString error;
    std::optional<TodoResource> resource = Parse(text, error);
    return resource ? std::move(*resource) : TodoResource();
}

QString TodoResource::Uid() const
{
    if (!mParts || !mParts->todo)
        return {};
    const char* uid = icalcomponent_get_uid(mParts->todo);
    return uid ? QString::fromUtf8(uid).trimmed() : QString();
}

void TodoResource::SetUid(const QString& uid)
{
    if (mParts && mParts->todo)
        icalcomponent_set_uid(mParts->todo, uid.toUtf8().constData());
}

QByteArray TodoResource::Group(SyncField field) const
{
    if (!mParts || !mParts->todo)
        return {};
    QByteArray text;
    if (field == SyncField::Reminder) {
        // What an alarm says, not the texts it shows (they follow the name
        // and the note, which are fields of their own).
        for (icalcomponent* alarm : AlarmsOf(mParts->todo)) {
            // Marks where each alarm starts, so a property that moves from one alarm to another
            // changes the text. No END is needed, because the text is only for comparing.
            text += "BEGIN:VALARM\r\n";
            for (icalproperty* p = icalcomponent_get_first_property(alarm, ICAL_ANY_PROPERTY); p;
                 p = icalcomponent_get_next_property(alarm, ICAL_ANY_PROPERTY)) {
                const icalproperty_kind kind = icalproperty_isa(p);
                if (kind != ICAL_DESCRIPTION_PROPERTY && kind != ICAL_SUMMARY_PROPERTY)
                    text += TextOf(p);
            }
        }
        return text;
    }
    for (const Member& member : MembersOf(field))
        text += TextOf(mParts->todo, member);
    return text;
}

void TodoResource::TakeGroup(SyncField field, const TodoResource& from)
{
    if (!mParts || !mParts->todo || !from.mParts || !from.mParts->todo)
        return;
    icalcomponent* todo = mParts->todo;
    icalcomponent* source = from.mParts->todo;
    if (field == SyncField::Reminder) {
        // Ours replace ours and come first, where the reminder is read from;
        // another program's stay behind them, unless the reminder went.
        const std::vector<icalcomponent*> given = AlarmsOf(source);
        std::vector<icalcomponent*> foreign;
        for (icalcomponent* alarm : AlarmsOf(todo)) {
            // Every alarm is detached, even those that stay, because adding appends at the end and
            // the foreign ones have to come after the given ones. With alarms [ours A, foreign B]
            // and C given, the result is [C, B]; with none given, it is empty.
            icalcomponent_remove_component(todo, alarm);
            if (IsOurAlarm(alarm) || given.empty())
                icalcomponent_free(alarm);
            else
                foreign.push_back(alarm);
        }
        for (icalcomponent* alarm : given)
            icalcomponent_add_component(todo, icalcomponent_new_clone(alarm));
        for (icalcomponent* alarm : foreign)
            icalcomponent_add_component(todo, alarm);
        return;
    }
    if (field == SyncField::Category) {
        // Ours is the last value, where Quillmate names the category; the
        // values before it are another program's, and stay.
        const Member values{ICAL_CATEGORIES_PROPERTY};
        const Member id{ICAL_X_PROPERTY, kCategoryId};
        // The id tells whether the last value is ours, so it must be tested before it is removed
        // below. Without an id all present values count as foreign. Example: Work, Home with an
        // id, taking Garden with its id, becomes Work, Garden with the new id.
        if (!PropertiesOf(todo, id).empty()) {
            const std::vector<icalproperty*> own = PropertiesOf(todo, values);
            if (!own.empty()) {
                icalcomponent_remove_property(todo, own.back());
                icalproperty_free(own.back());
            }
        }
        RemoveAll(todo, id);
        for (const Member& member : {values, id})
            for (icalproperty* p : PropertiesOf(source, member))
                icalcomponent_add_property(todo, icalproperty_new_clone(p));
        return;
    }
    // A property that the source lacks ends up missing here too. Clones are added because a
    // property belongs to one component, and the source keeps its own.
    for (const Member& member : MembersOf(field)) {
        RemoveAll(todo, member);
        for (icalproperty* p : PropertiesOf(source, member))
            icalcomponent_add_property(todo, icalproperty_new_clone(p));
    }
}

std::vector<SyncField> TodoResource::DropStaleTwins(const TodoResource& agreed)
{
    std::vector<SyncField> dropped;
    if (!mParts || !mParts->todo || !agreed.mParts || !agreed.mParts->todo)
        return dropped;
    const struct
    {
        SyncField field;
        Member standard;
        Member twin;
    } pairs[] = {
        {SyncField::Note, {ICAL_DESCRIPTION_PROPERTY}, {ICAL_X_PROPERTY, "X-QUILLMATE-RICH-NOTE"}},
        {SyncField::Repetition, {ICAL_RRULE_PROPERTY}, {ICAL_X_PROPERTY, "X-QUILLMATE-RULES"}},
        {SyncField::Status, {ICAL_STATUS_PROPERTY}, {ICAL_X_PROPERTY, "X-QUILLMATE-STATUS"}},
    };
    icalcomponent* todo = mParts->todo;
    icalcomponent* before = agreed.mParts->todo;
    for (const auto& pair : pairs) {
        // A twin goes only if it is present, equals the agreed one, and its standard property
        // differs. Agreed DESCRIPTION "a" with rich note "A", now "b" with "A": the rich note goes
        // and Note is reported. If the rich note changed as well, both stay.
        const QByteArray twin = TextOf(todo, pair.twin);
        if (!twin.isEmpty() && twin == TextOf(before, pair.twin) &&
            TextOf(todo, pair.standard) != TextOf(before, pair.standard)) {
            RemoveAll(todo, pair.twin);
            dropped.push_back(pair.field);
        }
    }
    return dropped;
}

std::optional<DateTime> TodoResource::LastModified() const
{
    if (!mParts || !mParts->todo)
        return std::nullopt;
    icalproperty* p = icalcomponent_get_first_property(mParts->todo, ICAL_LASTMODIFIED_PROPERTY);
    if (!p)
        return std::nullopt;
    const icaltimetype t = icalproperty_get_lastmodified(p);
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return std::nullopt;
    const QDate date(t.year, t.month, t.day);
    // QTime accepts seconds up to 59, so a leap second written as 60 gives no time at all.
    const QTime time(t.hour, t.minute, t.second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The standard wants it in UTC; a floating one is taken as local.
    if (icaltime_is_utc(t))
        return DateUtil::FromQDateTime(QDateTime(date, time, QTimeZone::utc()).toLocalTime());
    return DateUtil::FromQDateTime(QDateTime(date, time));
}

void TodoResource::SetLastModified(DateTime local)
{
    if (!mParts || !mParts->todo)
        return;
    // All old values go first, so exactly one remains. The component takes ownership of the new
    // property.
    RemoveAll(mParts->todo, {ICAL_LASTMODIFIED_PROPERTY});
    icalcomponent_add_property(mParts->todo, icalproperty_new_lastmodified(UtcFields(local)));
}

void TodoResource::SetStamp(DateTime local)
{
    if (!mParts || !mParts->todo)
        return;
    RemoveAll(mParts->todo, {ICAL_DTSTAMP_PROPERTY});
    icalcomponent_add_property(mParts->todo, icalproperty_new_dtstamp(UtcFields(local)));
}

QByteArray TodoResource::Text() const
{
    if (!mParts || !mParts->calendar)
        return {};
    // libical writes the commas inside a category unescaped, which would
    // split it in two on the way back.
    icalcomponent* copy = icalcomponent_new_clone(mParts->calendar);
    for (icalcomponent* c = icalcomponent_get_first_component(copy, ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(copy, ICAL_VTODO_COMPONENT))
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY)) {
            QString value = QString::fromUtf8(icalproperty_get_categories(p));
            if (value.contains(QLatin1Char(','))) {
                value.replace(QLatin1Char(','), kCommaStandIn);
                icalproperty_set_categories(p, value.toUtf8().constData());
            }
        }
    char* written = icalcomponent_as_ical_string_r(copy);
    QByteArray text(written);
    icalmemory_free_buffer(written);
    icalcomponent_free(copy);
    text.replace(QString(kCommaStandIn).toUtf8(), QByteArrayLiteral("\\,"));
    return text;
}

} // namespace quill
