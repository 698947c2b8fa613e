#pragma once

#include "base/date_time.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace quill {

class Category;
class Kernel;
class Task;

// Tasks as the to-dos (VTODO) of an iCalendar file, for calendar and task
// programs, and back. What the standard can say is said in its properties;
// what it cannot (the exact repetition, the status, times spent) travels in
// X-QUILLMATE- properties that other programs keep and ignore.
namespace ICalendar {

// The tasks of a category and its sub-categories, in the task list's order.
std::vector<const Task*> TasksIn(Kernel& kernel, const Category* category);
std::vector<const Task*> AllTasks(Kernel& kernel);

// A calendar with one to-do for each task, stamped with `now`.
QByteArray Export(const std::vector<const Task*>& tasks, DateTime now);

struct Report
{
    int added = 0;
    int updated = 0;
    int folded = 0; // to-dos whose category path was deeper than the tree may be
    // One line for each value that was changed on the way in or left out.
    QStringList notes;
};

// Reads the whole calendar before it changes anything: a file that is not
// a calendar, or a to-do with a value that cannot be read, gives the reason
// and leaves the database as it was. A to-do whose identifier is a task's
// updates that task; unknown properties are ignored. New tasks without a
// category go into the first top-level category.
bool Import(Kernel& kernel, const QByteArray& text, Report& report, QString& error);

// Why libical must not be given `text` (components nested too deep, lines
// too long), or empty.
QString StructureProblem(const QByteArray& text);

// The task identifier of a to-do's UID: the UID itself when it is one of
// ours, else one made from it, the same on every machine.
std::optional<QUuid> IdOfUid(const QString& uid);

// One task's to-do as a VTODO component (CRLF lines), stamped with `stamp`.
QByteArray TodoText(const Task& task, DateTime stamp);

// Where a to-do that comes from a server goes: only categories in `scope`
// (itself included; null: any) are taken, and one of no known category goes
// to `fallback` (null: the first top-level category).
struct Placement
{
    const Category* scope = nullptr;
    Category* fallback = nullptr;
};

// Puts the to-do of one calendar resource (a VCALENDAR with one to-do and
// the zones it names) into the task `id`, made when there is none. Null
// with the reason in `error` when it cannot be read; the database is then
// as it was. `movedOn` is set when a done mark moved a recurring task on
// (leaving a done copy).
Task* ApplyTodo(Kernel& kernel, const QByteArray& calendar, const QUuid& id, const Placement& where,
                Report& report, QString& error, bool* movedOn = nullptr);

} // namespace ICalendar

} // namespace quill
