#pragma once

#include "base/date_time.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace quill {

// What a sync merges one by one: each field is a group of the to-do's
// properties (a standard one with its X-QUILLMATE- twin, where it has one).
enum class SyncField
{
    Name,       // SUMMARY
    Note,       // DESCRIPTION, X-QUILLMATE-RICH-NOTE
    Link,       // URL
    DueDate,    // DUE, DTSTART, X-QUILLMATE-OPENED
    Repetition, // RRULE, X-QUILLMATE-RULES
    Status,     // STATUS, X-QUILLMATE-STATUS, COMPLETED
    Priority,   // PRIORITY
    Complete,   // PERCENT-COMPLETE
    Category,   // CATEGORIES, X-QUILLMATE-CATEGORY
    EstimatedTime,
    ActualTime,
    Reminder, // the alarms
};
constexpr int kSyncFieldCount = static_cast<int>(SyncField::Reminder) + 1;

// The field's name in a conflict line ("due date").
QString SyncFieldText(SyncField field);
// Its key in the state file ("due").
QString SyncFieldKey(SyncField field);

// One CalDAV resource: a calendar with one to-do (the master, when others
// change single occurrences), its zones, and whatever other programs keep
// in it, all of which is written back as it came.
class TodoResource
{
public:
    TodoResource();
    ~TodoResource();
    TodoResource(const TodoResource& other);
    TodoResource& operator=(const TodoResource& other);
    TodoResource(TodoResource&&) noexcept;
    TodoResource& operator=(TodoResource&&) noexcept;

    // Null with the reason when the text is no calendar with a to-do.
    static std::optional<TodoResource> Parse(const QByteArray& text, QString& error);
    // A resource of our own around one VTODO component's text.
    static TodoResource OfTodo(const QByteArray& todo);

    QString Uid() const;
    void SetUid(const QString& uid);
    // The field's properties as one text, to tell whether it changed.
    QByteArray Group(SyncField field) const;
    // Puts `from`'s properties of the field in place of these. Categories
    // that another program gave are kept beside ours; alarms only replace
    // alarms of ours.
    void TakeGroup(SyncField field, const TodoResource& from);
    // Drops a twin that another program left stale: where the standard
    // property changed since `agreed` and the X-QUILLMATE- one did not.
    // The fields whose twin went.
    std::vector<SyncField> DropStaleTwins(const TodoResource& agreed);

    // LAST-MODIFIED, as a local time.
    std::optional<DateTime> LastModified() const;
    void SetLastModified(DateTime local);
    void SetStamp(DateTime local);

    QByteArray Text() const;

private:
    struct Parts;
    std::unique_ptr<Parts> mParts;
};

} // namespace quill
