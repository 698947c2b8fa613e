#include "taskwarrior_import.h"

#include "base/date_time.h"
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

namespace quill {

namespace {

// Taskwarrior's dates: "20270115T143000Z", in UTC.
std::optional<DateTime> DateOf(const QJsonObject& task, const char* key)
{
    const QString text = task.value(QLatin1String(key)).toString();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (!moment.isValid())
        return std::nullopt;
    moment.setTimeZone(QTimeZone::utc());
    return DateUtil::FromQDateTime(moment.toLocalTime());
}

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

std::uint8_t PriorityOf(const QString& priority)
{
    if (priority == QLatin1String("H"))
        return prHigh;
    if (priority == QLatin1String("L"))
        return prLow;
    return prNormal;
}

} // namespace

bool TaskwarriorImport::Import(const QByteArray& json, Report& report, QString& error)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = QStringLiteral("it is not JSON (%1 at byte %2)")
                    .arg(parse.errorString())
                    .arg(parse.offset);
        return false;
    }
    if (!document.isArray()) {
        error = QStringLiteral("it is not the list of tasks that 'task export' writes");
        return false;
    }
    const QJsonArray tasks = document.array();
    QSet<QString> templates;
    for (const QJsonValue& value : tasks) {
        if (!value.isObject() || !value.toObject().value(QLatin1String("description")).isString()) {
            error = QStringLiteral("an entry of the list is not a task with a description");
            return false;
        }
        const QJsonObject task = value.toObject();
        if (task.value(QLatin1String("status")).toString() == QLatin1String("recurring"))
            templates.insert(task.value(QLatin1String("uuid")).toString());
    }

    CategoryManager& categories = *mKernel.GetCategoryManager();
    TaskManager& manager = *mKernel.GetTaskManager();
    UpdateBatch batch(&mKernel);
    int deleted = 0;
    int occurrences = 0;
    int present = 0;
    int deep = 0; // tasks whose project was deeper than the tree may be
    for (const QJsonValue& value : tasks) {
        const QJsonObject entry = value.toObject();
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
        const std::optional<QUuid> id =
            BaseItem::ParseId(QLatin1Char('{') + uuid + QLatin1Char('}'));
        if (id && manager.FindByUuid(*id)) {
            ++present;
            continue;
        }

        // Each dot of the project starts a sub-category.
        bool folded = false;
        Category* category = categories.FindOrAddPath(
            entry.value(QLatin1String("project")).toString().split(QLatin1Char('.')), &folded);
        deep += folded ? 1 : 0;
        if (!category)
            category = categories.FirstOrNewTopLevel();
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
        if (!tags.isEmpty())
            note << tags.join(QLatin1Char(' '));
        if (!note.isEmpty()) {
            task->SetNotePlainText(note);
            task->SetNoteRTFText(note);
        }

        const std::optional<DateTime> due = DateOf(entry, "due");
        const QString recur = entry.value(QLatin1String("recur")).toString();
        if (!recur.isEmpty()) {
            const std::optional<std::uint8_t> kind = KindOf(recur);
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
