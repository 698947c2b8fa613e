/*
 * Writes a loaded database as one indented JSON document. Small functions each turn one kind of
 * object into a QJsonObject, and Head gathers everything except the tasks. WriteDump has Qt format
 * that head with an empty task list, cuts the text at that list and writes the tasks into the gap
 * one by one, so the JSON of only one task is held at a time. References between objects are
 * written as ids, and a missing reference as an empty string.
 */
#include "json_dump.h"

#include "kernel/kernel.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quill {

namespace {

QJsonArray Lines(const QStringList& lines)
{
    return QJsonArray::fromStringList(lines);
}

// Bit n of the set stands for member n, and bits outside first to last are passed over. With the
// range 1 to 7, the set 42 (binary 101010) gives [1, 3, 5].
QJsonArray SetMembers(unsigned set, int first, int last)
{
    QJsonArray members;
    for (int bit = first; bit <= last; ++bit)
        if (set & (1U << bit))
            members.append(bit);
    return members;
}

// The first five keys are common to all rules; the rest depend on the rule's class. A class that
// matches none of the casts is written with the common keys alone, so a new kind of rule needs its
// own branch here.
QJsonObject Rule(const RecurrenceRule& rule)
{
    QJsonObject o{{QStringLiteral("Kind"), rule.Kind()},
                  {QStringLiteral("StartDate"), rule.StartDate()},
                  {QStringLiteral("EndKind"), rule.EndKind()},
                  {QStringLiteral("Occurrences"), rule.Occurrences()},
                  {QStringLiteral("EndDate"), rule.EndDate()}};
    // The first cast that succeeds wins. A class derived from another one in this chain would have
    // to be tested before its base.
    if (const auto* r = dynamic_cast<const RecurrenceRuleHourly*>(&rule)) {
        o.insert(QStringLiteral("Hours"), r->Hours());
        o.insert(QStringLiteral("Minutes"), r->Minutes());
    } else if (const auto* r = dynamic_cast<const RecurrenceRuleDaily*>(&rule)) {
        o.insert(QStringLiteral("Days"), r->Days());
    } else if (const auto* r = dynamic_cast<const RecurrenceRuleWeekly*>(&rule)) {
        o.insert(QStringLiteral("WeekMode"), r->WeekMode());
        o.insert(QStringLiteral("Interval"), r->Interval());
        // Months, weekdays and weeks are written as lists of numbers counted from 1, not as the
        // raw bit sets.
        o.insert(QStringLiteral("Months"), SetMembers(r->Months(), 1, 12));
        o.insert(QStringLiteral("Weekdays"), SetMembers(r->Weekdays(), 1, 7));
        o.insert(QStringLiteral("WeeksOfMonth"), SetMembers(r->WeeksOfMonth(), 1, 5));
    } else if (const auto* r = dynamic_cast<const RecurrenceRuleMonthly*>(&rule)) {
        o.insert(QStringLiteral("DayOfMonth"), r->DayOfMonth());
        o.insert(QStringLiteral("Months"), SetMembers(r->Months(), 1, 12));
    } else if (const auto* r = dynamic_cast<const RecurrenceRuleAnnually*>(&rule)) {
        o.insert(QStringLiteral("Years"), r->Years());
    }
    return o;
}

// Calls itself for the children, so the nesting of the JSON mirrors the category tree.
QJsonObject CategoryObject(const Category* c)
{
    QJsonObject expanded;
    const auto& map = c->ExpandedMap();
    // JSON keys must be text, so the integer keys of the map become decimal strings. QJsonObject
    // sorts them as text, which puts "10" before "2".
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        expanded.insert(QString::number(it.key()), it.value());
    QJsonArray children;
    for (int i = 0; i < c->ChildCount(); ++i)
        children.append(CategoryObject(c->Children(i)));
    return {{QStringLiteral("Id"), c->GetId()},
            {QStringLiteral("Name"), c->GetName()},
            {QStringLiteral("ImageIndex"), c->GetImageIndex()},
            {QStringLiteral("Expanded"), expanded},
            {QStringLiteral("Children"), children}};
}

// The category appears only as its id, since the full tree is in the head. Each key is present for
// every task: a task without a category gets an empty string, so a reader need not test for a
// missing key.
QJsonObject TaskObject(Task* t)
{
    // The rules keep the order of the task's own list.
    QJsonArray rules;
    for (int i = 0; i < t->GetRecurrenceRules()->Count(); ++i)
        rules.append(Rule(*t->GetRecurrenceRules()->Item(i)));
    return {{QStringLiteral("Id"), t->GetId()},
            {QStringLiteral("Name"), t->GetName()},
            {QStringLiteral("NotePlainText"), Lines(t->NotePlainText())},
            {QStringLiteral("NoteRTFText"), Lines(t->NoteRTFText())},
            {QStringLiteral("Priority"), t->GetPriority()},
            {QStringLiteral("IsDueDate"), t->GetIsDueDate()},
            {QStringLiteral("DueDate"), t->GetDueDate()},
            {QStringLiteral("StoredDueDate"), t->GetStoredDueDate()},
            {QStringLiteral("Done"), t->GetDone()},
            {QStringLiteral("Category"), t->GetCategory() ? t->GetCategory()->GetId() : QString()},
            {QStringLiteral("IsReminder"), t->GetIsReminder()},
            {QStringLiteral("ReminderDate"), t->GetReminderDate()},
            {QStringLiteral("ReminderTime"), t->GetReminderTime()},
            {QStringLiteral("ReminderFile"), t->GetReminderFile()},
            {QStringLiteral("ReminderEMail"), t->GetReminderEMail()},
            {QStringLiteral("ReminderMsgBox"), t->GetReminderMsgBox()},
            {QStringLiteral("Complete"), t->GetComplete()},
            {QStringLiteral("Status"), t->GetStatus()},
            {QStringLiteral("DateCreated"), t->GetDateCreated()},
            {QStringLiteral("DateOpened"), t->GetDateOpened()},
            {QStringLiteral("DateCompleted"), t->GetDateCompleted()},
            {QStringLiteral("DateModified"), t->GetDateModified()},
            {QStringLiteral("URL"), t->GetURL()},
            {QStringLiteral("RecurrenceKind"), t->GetRecurrenceKind()},
            {QStringLiteral("LastRecurrenceKind"), t->GetLastRecurrenceKind()},
            {QStringLiteral("ReminderKind"), t->GetReminderKind()},
            {QStringLiteral("ReminderLeadValue"), t->GetReminderLeadValue()},
            {QStringLiteral("ReminderLeadUnit"), t->GetReminderLeadUnit()},
            {QStringLiteral("AlarmBase"), t->GetAlarmBase()},
            {QStringLiteral("AlarmTime"), t->GetAlarmTime()},
            {QStringLiteral("EstimatedTime"), t->GetEstimatedTime()},
            {QStringLiteral("ActualTime"), t->GetActualTime()},
            {QStringLiteral("AssignedResources"), t->GetAssignedResources()},
            {QStringLiteral("AssignedDepartments"), t->GetAssignedDepartments()},
            {QStringLiteral("RecurrenceRules"), rules}};
}

// Works like Rule: common keys first, then those of the class found by the casts. "Value" is
// written for integer and for date fields, so a reader has to look at "Class" to know which of
// them it has.
QJsonObject Field(const FilterItemField& f)
{
    QJsonObject o{{QStringLiteral("Class"), f.KindClass()},
                  {QStringLiteral("Id"), f.GetId()},
                  {QStringLiteral("Name"), f.GetName()},
                  {QStringLiteral("Enabled"), f.Enabled()},
                  {QStringLiteral("IsSystem"), f.IsSystem()}};
    if (const auto* i = dynamic_cast<const FilterItemField_Integer*>(&f)) {
        o.insert(QStringLiteral("Value"), i->Value());
        o.insert(QStringLiteral("Active"), i->Active());
    } else if (const auto* s = dynamic_cast<const FilterItemField_String*>(&f)) {
        o.insert(QStringLiteral("Text"), s->Text());
    } else if (const auto* a = dynamic_cast<const FilterItemField_Array*>(&f)) {
        // Each member is a pair [key, value] in an array rather than an object entry, so the keys
        // keep their own type and the map's order.
        QJsonArray members;
        for (auto it = a->Members().cbegin(); it != a->Members().cend(); ++it)
            members.append(QJsonArray{it.key(), it.value()});
        o.insert(QStringLiteral("EmptyMode"), a->EmptyMode());
        o.insert(QStringLiteral("Members"), members);
    } else if (const auto* d = dynamic_cast<const FilterItemField_Date*>(&f)) {
        o.insert(QStringLiteral("Mode"), d->GetMode());
        o.insert(QStringLiteral("From"), d->From());
        o.insert(QStringLiteral("To"), d->To());
        o.insert(QStringLiteral("Value"), d->Value());
        o.insert(QStringLiteral("Period"), d->Period());
        o.insert(QStringLiteral("Operator"), d->GetOperator());
        o.insert(QStringLiteral("IncludeEmpty"), d->IncludeEmpty());
    }
    return o;
}

// Serves both the filter at work and the stored presets, which therefore have the same shape in
// the dump.
QJsonObject Filter(const FilterItem& filter)
{
    QJsonArray fields;
    for (int i = 0; i < filter.FieldCount(); ++i)
        fields.append(Field(*filter.Field(i)));
    return {{QStringLiteral("Id"), filter.GetId()},
            {QStringLiteral("Name"), filter.GetName()},
            {QStringLiteral("Fields"), fields}};
}

// Everything but the tasks.
QJsonObject Head(Kernel& kernel)
{
    QJsonArray categories;
    // The root itself is not written; the list starts with its children.
    const Category* root = kernel.Categories()->GetRoot();
    for (int i = 0; i < root->ChildCount(); ++i)
        categories.append(CategoryObject(root->Children(i)));

    FilterManager* filters = kernel.Filters();
    QJsonArray presets;
    for (int i = 0; i < filters->PresetCount(); ++i)
        presets.append(Filter(*filters->Preset(i)));
    // The manager's own id and name stand beside the filter at work and the presets.
    const QJsonObject filter{{QStringLiteral("Id"), filters->GetId()},
                             {QStringLiteral("Name"), filters->GetName()},
                             {QStringLiteral("Current"), Filter(*filters->WorkItem())},
                             {QStringLiteral("Presets"), presets}};

    QJsonArray resources;
    for (int i = 0; i < kernel.Resources()->Count(); ++i) {
        const Resource* r = kernel.Resources()->Items(i);
        resources.append(QJsonObject{{QStringLiteral("Id"), r->GetId()},
                                     {QStringLiteral("Name"), r->GetName()},
                                     {QStringLiteral("EMail"), r->GetEMail()},
                                     {QStringLiteral("Address"), r->GetAddress()},
                                     {QStringLiteral("Phone"), r->GetPhone()},
                                     {QStringLiteral("JobTitle"), r->GetJobTitle()},
                                     {QStringLiteral("TodoFileName"), r->GetTodoFileName()},
                                     {QStringLiteral("Department"), r->GetDepartment()}});
    }
    // An assignment joins a resource and a task. Either may be absent, and both are checked before
    // their ids are read.
    QJsonArray assignments;
    for (int i = 0; i < kernel.Assignments()->Count(); ++i) {
        const Assignment* a = kernel.Assignments()->Items(i);
        assignments.append(QJsonObject{
            {QStringLiteral("Id"), a->GetId()},
            {QStringLiteral("Name"), a->GetName()},
            {QStringLiteral("Resource"), a->GetResource() ? a->GetResource()->GetId() : QString()},
            {QStringLiteral("Task"), a->GetTask() ? a->GetTask()->GetId() : QString()}});
    }

    ColumnListList* layouts = kernel.ColumnLayouts();
    QJsonArray items;
    for (int i = 0; i < layouts->Count(); ++i) {
        const ColumnList* l = layouts->Items(i);
        QJsonArray columns;
        // An array keeps the order of the columns, which an object sorted by its keys would lose.
        for (const Column& c : l->Columns())
            columns.append(QJsonObject{{QStringLiteral("Name"), c.Name},
                                       {QStringLiteral("Visible"), c.Visible},
                                       {QStringLiteral("Width"), c.Width},
                                       {QStringLiteral("GroupIndex"), c.GroupIndex}});
        items.append(
            QJsonObject{{QStringLiteral("Name"), l->Name},
                        {QStringLiteral("ViewKind"), l->ViewKind},
                        {QStringLiteral("Columns"), columns},
                        {QStringLiteral("SortLines"), QJsonArray::fromStringList(l->SortLines)}});
    }
    // Reading the current layouts must not pick one: look at the stored mapping.
    auto current = [&](int kind) {
        const ColumnList* l = layouts->MappedCurrent(kind);
        // A kind without a mapped layout gives an empty name, so both keys below are present in
        // every dump.
        return l ? l->Name : QString();
    };
    const QJsonObject layoutJson{{QStringLiteral("Items"), items},
                                 {QStringLiteral("Current0"), current(0)},
                                 {QStringLiteral("Current1"), current(1)}};

    return {{QStringLiteral("Version"), kernel.LoadedVersion()},
            {QStringLiteral("PasswordFlag"), kernel.PasswordFlag()},
            {QStringLiteral("Categories"), categories},
            {QStringLiteral("Filter"), filter},
            {QStringLiteral("Resources"), resources},
            {QStringLiteral("Assignments"), assignments},
            {QStringLiteral("Layouts"), layoutJson}};
}

} // namespace

// Returns false as soon as a piece cannot be written in full. The pieces before it have gone out
// by then, so after a failure the output may hold an unfinished document.
bool WriteDump(Kernel& kernel, QIODevice& out)
{
    // The text Qt writes for the whole object, with the task list spliced in
    // where Qt writes an empty one: keys come in order of their names, and
    // the tasks stand two levels deep.
    QJsonObject head = Head(kernel);
    // The empty array puts the key in its sorted place, between "Resources" and "Version", and
    // marks where the text is to be cut.
    head.insert(QStringLiteral("Tasks"), QJsonArray());
    const QByteArray text = QJsonDocument(head).toJson(QJsonDocument::Indented);
    // Must match Qt's indented form to the letter: four spaces before a top-level key, and an
    // empty array closed on a line of its own. A change to the key or to the format above has to
    // be made here too.
    const QByteArray emptyTasks = "\n    \"Tasks\": [\n    ]";
    // This can match only at the top level. Keys further in have more than four spaces before
    // them, and a line break inside a string value is written as an escape, so user text cannot
    // imitate the pattern.
    const qsizetype at = text.indexOf(emptyTasks);
    TaskManager* tasks = kernel.Tasks();
    // Without tasks the text with its empty list is already the complete document.
    if (at < 0 || tasks->Count() == 0)
        return out.write(text) == text.size();

    // A device may take fewer bytes than it is given; that counts as a failure just like an error.
    auto write = [&out](const QByteArray& bytes) { return out.write(bytes) == bytes.size(); };
    // Everything before the list, then the opening of the list again, this time without its
    // closing bracket.
    if (!write(text.left(at) + "\n    \"Tasks\": [\n"))
        return false;
    // Called once for all tasks, before the first of them is turned into JSON.
    tasks->RefreshAssignmentTexts(nullptr);
    for (int i = 0; i < tasks->Count(); ++i) {
        QByteArray task =
            QJsonDocument(TaskObject(tasks->Items(i))).toJson(QJsonDocument::Indented);
        task.chop(1); // the last line break
        // Qt formats each task as a document of its own, starting at the left edge. Eight more
        // spaces move it to its place in the list, so its keys go from 4 to 12. Line breaks within
        // values are escaped, so only the layout is changed.
        task.replace('\n', "\n        ");
        // The comma goes before each task but the first, which leaves none after the last, where
        // JSON forbids it.
        if (!write((i ? ",\n        " : "        ") + task))
            return false;
    }
    // Closes the list and adds what followed the empty one in Qt's text: the comma, the "Version"
    // entry and the final brace.
    return write("\n    ]" + text.mid(at + emptyTasks.size()));
}

} // namespace quill
