/*
 * Imports a Taskwarrior export in two passes over the same bytes. SplitArray first finds where the
 * entries begin and end, without building a JSON tree. The first pass then parses each entry to
 * check it and collects the identifiers of the recurring tasks; an error up to here returns before
 * the database is touched. The second pass parses each entry again, creates a task from it inside
 * one update batch and counts what it leaves out. The counts end up as notes in the report.
 */
#include "taskwarrior_import.h"

#include "base/date_time.h"
#include "base/errors.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/recurrence_rule_kinds.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimeZone>
#include <vector>

namespace quill {

namespace {

// Taskwarrior's dates: "20270115T143000Z", in UTC.
std::optional<DateTime> DateOf(const QJsonObject& task, const char* key)
{
    // A missing key or a value that is not a string reads as empty text, and so as no date.
    const QString text = task.value(QLatin1String(key)).toString();
    if (text.isEmpty())
        return std::nullopt;
    // The quoted Z is matched as a mere letter, so the digits are first taken as local time.
    // Setting the zone to UTC keeps the digits and changes the moment they mean, and toLocalTime
    // then shifts them: 14:30 UTC becomes 15:30 where the clock is an hour ahead.
    QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (!moment.isValid())
        return std::nullopt;
    moment.setTimeZone(QTimeZone::utc());
    return DateUtil::FromQDateTime(moment.toLocalTime());
}

// The recurrence kind for one of the plain period words, in any case; other periods, such as
// "2weeks", give no value and Import reports them.
std::optional<std::uint8_t> KindOf(const QString& recur)
{
    static const QHash<QString, std::uint8_t> kinds = {
        {QStringLiteral("hourly"), rkHourly},     {QStringLiteral("daily"), rkDaily},
        {QStringLiteral("day"), rkDaily},         {QStringLiteral("weekly"), rkWeekly},
        {QStringLiteral("week"), rkWeekly},       {QStringLiteral("monthly"), rkMonthly},
        {QStringLiteral("month"), rkMonthly},     {QStringLiteral("yearly"), rkAnnually},
        {QStringLiteral("annual"), rkAnnually},   {QStringLiteral("year"), rkAnnually},
        {QStringLiteral("annually"), rkAnnually},
    };
    const auto it = kinds.find(recur.trimmed().toLower());
    return it == kinds.end() ? std::nullopt : std::optional<std::uint8_t>(*it);
}

// "M", a missing priority and unknown letters all become normal.
std::uint8_t PriorityOf(const QString& priority)
{
    if (priority == QLatin1String("H"))
        return prHigh;
    if (priority == QLatin1String("L"))
        return prLow;
    return prNormal;
}

// A range of bytes of the export.
struct Span
{
    // Half open: `end` is one past the last byte, so the length is end - begin.
    qsizetype begin;
    qsizetype end;
};

// The entries of a JSON array, as ranges of the text, without reading them;
// what stands between them is checked to be what JSON allows there.
bool SplitArray(const QByteArray& json, std::vector<Span>& entries, QString& error)
{
    const char* const text = json.constData();
    const qsizetype size = json.size();
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < size &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    };
    const auto fail = [&](const char* what) {
        // `at` is where the scan stood when it gave up, counted in bytes from 0.
        error = QStringLiteral("it is not JSON (%1 at byte %2)").arg(QLatin1String(what)).arg(at);
        return false;
    };
    skipBlanks();
    if (at == size)
        return fail("nothing");
    if (text[at] != '[') {
        error = QStringLiteral("it is not the list of tasks that 'task export' writes");
        return false;
    }
    ++at;
    skipBlanks();
    // An empty list is valid and gives no entries.
    if (at < size && text[at] == ']') {
        ++at;
    } else {
        while (true) {
            skipBlanks();
            const qsizetype begin = at;
            int depth = 0;
            // Walks to the comma or bracket that ends this entry. Comparing single bytes is enough
            // in UTF-8, since no byte of a multi-byte character equals an ASCII sign.
            while (at < size) {
                const char c = text[at];
                if (c == '"') {
                    // Brackets and commas inside a string do not count, so the string is skipped
                    // whole. The byte after a backslash is passed over too, or an escaped quote
                    // would end the string early.
                    for (++at; at < size && text[at] != '"'; ++at)
                        if (text[at] == '\\')
                            ++at;
                    if (at >= size)
                        return fail("unterminated string");
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    // A closing bracket at depth 0 belongs to the list and not to the entry. In
                    // [{"tags":["a","b"]},{}] the comma between the tags is at depth 2, and the
                    // one that ends the first entry is at depth 0.
                    if (depth == 0)
                        break;
                    --depth;
                } else if (c == ',' && depth == 0) {
                    break;
                }
                ++at;
            }
            qsizetype end = at;
            while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' ||
                                   text[end - 1] == '\n' || text[end - 1] == '\r'))
                --end;
            // This must come before text[at] is looked at below, as the scan may have run off the
            // end.
            if (at >= size)
                return fail("unterminated array");
            // Catches "[,1]" and also "[1,]", where the scan stops at the bracket without passing
            // a value. Entries in the list are therefore never empty, which the parser in Import
            // relies on.
            if (end == begin)
                return fail("missing value");
            entries.push_back({begin, end});
            if (text[at] == ']') {
                ++at;
                break;
            }
            // What remains is a "}" that nothing opened.
            if (text[at] != ',')
                return fail("unbalanced brackets");
            ++at;
        }
    }
    skipBlanks();
    if (at != size)
        return fail("garbage at the end of the document");
    return true;
}

} // namespace

bool TaskwarriorImport::Import(const QByteArray& json, Report& report, QString& error)
{
    // Each task is read on its own: the whole export as one JSON document
    // would take several times the file's size.
    std::vector<Span> entries;
    if (!SplitArray(json, entries, error))
        return false;
    // Reads one entry and checks that it is an object with a text as its description. Both passes
    // use it, so they accept the same entries.
    const auto parse = [&json](const Span& span, QJsonObject& task, QString& error) {
        if (json.at(span.begin) != '{') {
            error = QStringLiteral("an entry of the list is not a task with a description");
            return false;
        }
        QJsonParseError problem;
        // fromRawData refers to the bytes of `json` without copying them, so `json` must stay
        // alive and unchanged during the parse.
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray::fromRawData(json.constData() + span.begin, span.end - span.begin),
            &problem);
        if (problem.error != QJsonParseError::NoError) {
            // The parser counts from the start of the entry; adding the entry's own start gives
            // the place in the file. An offset of 7 in an entry that begins at byte 100 is
            // reported as 107.
            error = QStringLiteral("it is not JSON (%1 at byte %2)")
                        .arg(problem.errorString())
                        .arg(span.begin + problem.offset);
            return false;
        }
        task = document.object();
        if (!document.isObject() || !task.value(QLatin1String("description")).isString()) {
            error = QStringLiteral("an entry of the list is not a task with a description");
            return false;
        }
        return true;
    };
    // The identifiers of the recurring tasks. They are gathered in full before the second pass,
    // because an occurrence may stand before its recurring task in the export.
    QSet<QString> templates;
    for (const Span& span : entries) {
        QJsonObject task;
        if (!parse(span, task, error))
            return false;
        if (task.value(QLatin1String("status")).toString() == QLatin1String("recurring"))
            templates.insert(task.value(QLatin1String("uuid")).toString());
    }

    CategoryManager& categories = *mKernel.Categories();
    TaskManager& manager = *mKernel.Tasks();
    CategoryFinder paths(categories);
    // Opened after the checks, and covers the changes made by the whole loop.
    UpdateBatch batch(&mKernel);
    int deleted = 0;
    int occurrences = 0;
    int present = 0;
    int deep = 0; // tasks whose project was deeper than the tree may be
    for (const Span& span : entries) {
        QJsonObject entry;
        // The same bytes passed the same check in the first pass, so a failure here is an error in
        // the program and not in the file.
        if (!parse(span, entry, error))
            throw ProgrammingError(QStringLiteral("TaskwarriorImport"),
                                   QStringLiteral("a task read once could not be read again"));
        const QString status = entry.value(QLatin1String("status")).toString();
        const QString name = entry.value(QLatin1String("description")).toString();
        if (status == QLatin1String("deleted")) {
            ++deleted;
            continue;
        }
        // Taskwarrior keeps a pending copy of each recurring task's next
        // occurrence; here the recurring task itself moves on.
        if (templates.contains(entry.value(QLatin1String("parent")).toString())) {
            ++occurrences;
            continue;
        }
        const QString uuid = entry.value(QLatin1String("uuid")).toString();
        // The export writes the identifier without braces, and they are added for ParseId. A
        // malformed one gives no value, and then the test for a task already present is skipped.
        const std::optional<QUuid> id =
            BaseItem::ParseId(QLatin1Char('{') + uuid + QLatin1Char('}'));
        // Makes a repeated import harmless to existing tasks: they are left as they are, not
        // updated from the export.
        if (id && manager.FindByUuid(*id)) {
            ++present;
            continue;
        }

        // Each dot of the project starts a sub-category.
        bool folded = false;
        // "Home.Garden" is passed as the path "Home", "Garden". `folded` starts afresh for each
        // task, so `deep` counts tasks and not categories.
        Category* category = paths.FindOrAddPath(
            entry.value(QLatin1String("project")).toString().split(QLatin1Char('.')), &folded);
        deep += folded ? 1 : 0;
        if (!category)
            category = paths.FirstOrNewTopLevel();
        Task* task = manager.CreateTaskForRecord(id, true);
        task->SetName(name);
        task->SetCategory(category);
        task->SetPriority(PriorityOf(entry.value(QLatin1String("priority")).toString()));

        QStringList note;
        for (const QJsonValue& annotation : entry.value(QLatin1String("annotations")).toArray())
            note << annotation.toObject().value(QLatin1String("description")).toString();
        QStringList tags;
        for (const QJsonValue& tag : entry.value(QLatin1String("tags")).toArray())
            tags << QLatin1Char('+') + tag.toString();
        // The tags share one line after the annotations: "home" and "urgent" become "+home
        // +urgent".
        if (!tags.isEmpty())
            note << tags.join(QLatin1Char(' '));
        if (!note.isEmpty()) {
            task->SetNotePlainText(note);
            task->SetNoteRTFText(note);
        }

        const std::optional<DateTime> due = DateOf(entry, "due");
        const QString recur = entry.value(QLatin1String("recur")).toString();
        if (!recur.isEmpty() && status == QLatin1String("completed")) {
            // A recurring task is never done itself (ticking it moves it on
            // and keeps a done copy): a finished occurrence stays finished.
            report.notes << QStringLiteral("\"%1\": a finished occurrence of a task that recurs "
                                           "\"%2\"; imported as a done task that does not recur")
                                .arg(name, recur);
        } else if (!recur.isEmpty()) {
            const std::optional<std::uint8_t> kind = KindOf(recur);
            // A known period is not enough: the default rules are built from the due date, so
            // without one the task is imported as not recurring and a note says so.
            if (kind && due) {
                RecurrenceRuleList rules;
                rules.CreateDefaults(*due);
                task->SetRecurrenceRules(rules);
                task->SetRecurrenceKind(*kind);
            } else {
                report.notes << QStringLiteral("\"%1\": the recurrence \"%2\" has no match here; "
                                               "imported as a task that does not recur")
                                    .arg(name, recur);
            }
        }
        if (due) {
            task->SetIsDueDate(true);
            task->SetDueDate(*due);
        }
        // The first match decides. A completed task is done whatever else it carries, and one with
        // both "wait" and "start" is waiting. With none of these the status is left as created.
        if (status == QLatin1String("completed"))
            task->SetDone(true);
        else if (status == QLatin1String("waiting") || entry.contains(QLatin1String("wait")))
            task->SetStatus(stWaiting);
        else if (entry.contains(QLatin1String("start")))
            task->SetStatus(stOpen);

        // Taskwarrior's own dates, set last so that no setter stamps over them.
        if (const auto entered = DateOf(entry, "entry"))
            task->SetDateCreated(*entered);
        if (const auto ended = DateOf(entry, "end"))
            task->SetDateCompleted(*ended);
        if (const auto modified = DateOf(entry, "modified"))
            task->SetDateModified(*modified);
        // Sent once the task is complete, dates included.
        manager.NotifyTaskAdded(task);
        ++report.imported;
    }
    if (deleted > 0)
        report.notes << QStringLiteral("%1 deleted task(s) left out").arg(deleted);
    if (occurrences > 0)
        report.notes << QStringLiteral("%1 pending occurrence(s) of recurring tasks left out: "
                                       "the recurring task itself is imported")
                            .arg(occurrences);
    if (present > 0)
        report.notes << QStringLiteral("%1 task(s) already in the database left out").arg(present);
    if (deep > 0)
        report.notes << CategoryManager::FoldedPathsNote(deep);
    return true;
}

} // namespace quill
