#include "database_format.h"

#include "base/archive.h"
#include "base/clock.h"
#include "kernel/kernel.h"

#include <QHash>

namespace quill {

namespace {

constexpr std::int32_t kCurrent = Kernel::kFormatVersion;
// Deeper trees than this come only from damaged files, and would exhaust
// the stack of the recursive tree operations.
constexpr int kMaxCategoryDepth = 200;

QStringList ReadLines(Archive& arch)
{
    return Archive::SplitLines(arch.ReadString());
}

void WriteLines(Archive& arch, const QStringList& lines)
{
    arch.WriteString(Archive::JoinLines(lines));
}

void CheckCount(std::int32_t count, Archive& arch, qint64 minRecord, const char* what)
{
    if (count < 0 || count > arch.BytesLeft() / minRecord)
        throw ArchReadError(what);
}

// --- Categories -------------------------------------------------------------

void ReadChildren(Kernel& kernel, Arch& arch, Category* parent, int depth)
{
    if (depth > kMaxCategoryDepth)
        throw ArchReadError("category tree too deep");
    const std::int32_t count = arch.ReadInt32();
    CheckCount(count, arch, 4 + 4 + 4 + 4, "category count out of range");
    for (std::int32_t i = 0; i < count; ++i) {
        Category* category = parent->AddChild();
        category->SetId(arch.ReadString());
        category->SetName(arch.ReadString());
        category->SetImageIndex(arch.ReadInt32());
        if (arch.Version() >= 21) {
            const std::int32_t pairs = arch.ReadInt32();
            CheckCount(pairs, arch, 5, "expansion map out of range");
            for (std::int32_t p = 0; p < pairs; ++p) {
                const std::int32_t key = arch.ReadInt32();
                category->SetExpanded(key, arch.ReadByte());
            }
        }
        ReadChildren(kernel, arch, category, depth + 1);
    }
}

void WriteChildren(Arch& arch, const Category* parent)
{
    arch.WriteInt32(parent->ChildCount());
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const auto* category = parent->Children(i);
        arch.WriteString(category->GetId());
        arch.WriteString(category->GetName());
        arch.WriteInt32(category->GetImageIndex());
        const auto& expanded = category->ExpandedMap();
        arch.WriteInt32(static_cast<std::int32_t>(expanded.size()));
        for (auto it = expanded.cbegin(); it != expanded.cend(); ++it) {
            arch.WriteInt32(it.key());
            arch.WriteByte(it.value());
        }
        WriteChildren(arch, category);
    }
}

// --- Tasks ------------------------------------------------------------------

void ReadTaskFields(Kernel& kernel, Arch& arch, Category* into, Task* task, const QString& id)
{
    const std::int32_t v = arch.Version();
    if (!into)
        task->SetId(id);
    // The record's values are restored as they were written; fields of
    // later versions keep a new task's defaults.
    Task::Stored r = task->GetStored();
    r.name = arch.ReadString();
    r.notePlainText = ReadLines(arch);
    r.priority = arch.ReadPriority();
    r.isDueDate = arch.ReadFlag();
    r.dueDate = arch.ReadDouble();
    r.done = arch.ReadFlag();
    const QString categoryId = arch.ReadString();
    r.category = into ? into : kernel.Categories()->FindById(categoryId);
    r.isReminder = arch.ReadFlag();
    r.reminderDate = arch.ReadDouble();
    r.reminderTime = arch.ReadDouble();
    r.reminderFile = arch.ReadString();
    r.reminderEMail = arch.ReadString();
    r.reminderMsgBox = arch.ReadFlag();
    r.complete = arch.ReadInt32();
    r.status = arch.ReadStatus();
    r.dateCreated = arch.ReadDouble();
    r.dateOpened = arch.ReadDouble();
    r.dateCompleted = arch.ReadDouble();
    r.dateModified = arch.ReadDouble();
    r.url = arch.ReadString();
    if (v >= 12) {
        task->GetRecurrenceRules()->LoadFrom(arch);
        r.recurrenceKind = static_cast<std::uint8_t>(arch.ReadInt32());
        r.lastRecurrenceKind = static_cast<std::uint8_t>(arch.ReadInt32());
    } else if (RecurrenceRule* once = task->GetRecurrenceRules()->FindByKind(rkOnce)) {
        // Older files knew no rules: the due date is the once rule's start.
        once->SetStartDate(r.dueDate);
    }
    if (v >= 13) {
        r.reminderKind = static_cast<std::uint8_t>(arch.ReadInt32());
        r.reminderLeadValue = arch.ReadInt32();
        r.reminderLeadUnit = static_cast<std::uint8_t>(arch.ReadInt32());
        r.alarmBase = arch.ReadDouble();
        r.alarmTime = arch.ReadDouble();
    }
    if (v >= 14)
        r.dueDate = arch.ReadDouble(); // the due date as last set, over the one shown
    if (v >= 17)
        r.noteRTFText = ReadLines(arch);
    if (v >= 18) {
        r.estimatedTime = arch.ReadDouble();
        r.actualTime = arch.ReadDouble();
    }
    if (r.noteRTFText.isEmpty() && !r.notePlainText.isEmpty())
        r.noteRTFText = r.notePlainText;
    task->Restore(r);
    // A recurring task is never stored as done by this program; one that is
    // is taken as not done (by the task's own rules) and starts its
    // schedule again from now.
    if (r.done && r.recurrenceKind != rkOnce) {
        task->SetDone(false);
        if (RecurrenceRule* rule = task->SelectedRule())
            rule->SetStartDate(Clock::Now());
        task->SetDateModified(r.dateModified);
    }
}

Task* ReadTask(Kernel& kernel, Arch& arch, Category* into)
{
    const std::int32_t v = arch.Version();
    // From version 12 the record brings its own rules; making defaults first
    // would only throw them away. A pasted copy keeps its own identifier.
    const QString id = arch.ReadString();
    Task* task = v >= 12 ? kernel.Tasks()->CreateTaskWithoutRules(into ? QString() : id)
                         : kernel.Tasks()->CreateTask();
    try {
        ReadTaskFields(kernel, arch, into, task, id);
    } catch (...) {
        // A record cut off half-way leaves no half-read task behind.
        kernel.Tasks()->Discard(task);
        throw;
    }
    return task;
}

void WriteTask(Arch& arch, Task* task)
{
    arch.WriteString(task->GetId());
    arch.WriteString(task->GetName());
    WriteLines(arch, task->NotePlainText());
    arch.WritePriority(task->GetPriority());
    arch.WriteFlag(task->GetIsDueDate());
    arch.WriteDouble(task->GetDueDate());
    arch.WriteFlag(task->GetDone());
    arch.WriteString(task->GetCategory() ? task->GetCategory()->GetId() : QString());
    arch.WriteFlag(task->GetIsReminder());
    arch.WriteDouble(task->GetReminderDate());
    arch.WriteDouble(task->GetReminderTime());
    arch.WriteString(task->GetReminderFile());
    arch.WriteString(task->GetReminderEMail());
    arch.WriteFlag(task->GetReminderMsgBox());
    arch.WriteInt32(task->GetComplete());
    arch.WriteStatus(task->GetStatus());
    arch.WriteDouble(task->GetDateCreated());
    arch.WriteDouble(task->GetDateOpened());
    arch.WriteDouble(task->GetDateCompleted());
    arch.WriteDouble(task->GetDateModified());
    arch.WriteString(task->GetURL());
    task->GetRecurrenceRules()->SaveTo(arch);
    arch.WriteInt32(task->GetRecurrenceKind());
    arch.WriteInt32(task->GetLastRecurrenceKind());
    arch.WriteInt32(task->GetReminderKind());
    arch.WriteInt32(task->GetReminderLeadValue());
    arch.WriteInt32(task->GetReminderLeadUnit());
    arch.WriteDouble(task->GetAlarmBase());
    arch.WriteDouble(task->GetAlarmTime());
    arch.WriteDouble(task->GetStoredDueDate());
    WriteLines(arch, task->NoteRTFText());
    arch.WriteDouble(task->GetEstimatedTime());
    arch.WriteDouble(task->GetActualTime());
}

// --- Old format (versions 1 to 6) -------------------------------------------

void ReadOldFormat(Kernel& kernel, Arch& arch)
{
    const std::int32_t v = arch.Version();
    if (v >= 4) {
        const bool flag = arch.ReadFlag();
        kernel.SetPasswordFields(flag, arch.ReadString());
    }
    arch.ReadInt32(); // not used
    const std::int32_t categories = arch.ReadInt32();
    CheckCount(categories, arch, 12, "category count out of range");
    QHash<std::int32_t, Category*> byNumber;
    for (std::int32_t i = 0; i < categories; ++i) {
        const std::int32_t number = arch.ReadInt32();
        Category* category = kernel.Categories()->GetRoot()->AddChild();
        category->SetName(arch.ReadString());
        category->SetImageIndex(arch.ReadInt32());
        byNumber.insert(number, category);
    }
    const std::int32_t tasks = arch.ReadInt32();
    CheckCount(tasks, arch, 4 + 4 + 4 + 1 + 1 + 8 + 1 + 4 + 1 + 8 + 8 + 4,
               "task count out of range");
    for (std::int32_t i = 0; i < tasks; ++i) {
        Task* task = kernel.Tasks()->CreateTask();
        arch.ReadInt32(); // not used
        task->SetName(arch.ReadString());
        task->SetNotePlainText(ReadLines(arch));
        switch (arch.ReadPriority()) {
        case 0:
            task->SetPriority(prLow);
            break;
        case 1:
            task->SetPriority(prNormal);
            break;
        case 2:
            task->SetPriority(prHigh);
            break;
        default:
            break;
        }
        task->SetIsDueDate(arch.ReadFlag());
        task->SetDueDate(arch.ReadDouble());
        task->SetDone(arch.ReadFlag());
        task->SetCategory(byNumber.value(arch.ReadInt32(), nullptr));
        task->SetIsReminder(arch.ReadFlag());
        task->SetReminderDate(arch.ReadDouble());
        task->SetReminderTime(arch.ReadDouble());
        task->SetReminderFile(arch.ReadString());
        if (v >= 3) {
            const std::int32_t complete = arch.ReadInt32();
            task->SetComplete(complete);
            if (complete > 0 && complete < 100)
                task->SetStatus(stOpen);
        }
        if (v >= 5)
            task->SetReminderEMail(arch.ReadString());
        if (v >= 6)
            task->SetReminderMsgBox(arch.ReadFlag());
        if (task->NoteRTFText().isEmpty() && !task->NotePlainText().isEmpty())
            task->SetNoteRTFText(task->NotePlainText());
    }
}

} // namespace

std::int32_t DatabaseFormat::Read(Kernel& kernel, Arch& arch)
{
    const std::int32_t stored = arch.ReadInt32();
    if (stored < 1)
        throw ArchReadError("not a database version");
    // A newer version is read as the current one.
    const std::int32_t v = std::min(stored, kCurrent);
    arch.SetVersion(v);
    if (v < 7) {
        ReadOldFormat(kernel, arch);
        return v;
    }
    arch.SetOwnerKind(arch.ReadOwnerKind());
    if (arch.OwnerKind() > 1)
        throw OwnershipError("owner kind");
    const bool flag = arch.ReadFlag();
    kernel.SetPasswordFields(flag, arch.ReadString());

    ReadChildren(kernel, arch, kernel.Categories()->GetRoot(), 1);

    const std::int32_t tasks = arch.ReadInt32();
    CheckCount(tasks, arch, 60, "task count out of range");
    kernel.Tasks()->Reserve(tasks);
    for (std::int32_t i = 0; i < tasks; ++i)
        ReadTask(kernel, arch, nullptr);

    if (v <= 18) {
        // The filter of early versions: read past it, never used.
        arch.ReadFilterKind();
        arch.ReadDouble();
        arch.ReadFilterState();
        const std::int32_t count = arch.ReadInt32();
        CheckCount(count, arch, 4, "legacy filter out of range");
        for (std::int32_t i = 0; i < count; ++i)
            arch.ReadString();
    } else {
        kernel.GetFilterManager()->LoadFrom(arch, v);
    }

    if (v >= 8) {
        const std::int32_t resources = arch.ReadInt32();
        CheckCount(resources, arch, 24, "resource count out of range");
        for (std::int32_t i = 0; i < resources; ++i) {
            Resource* r = kernel.Resources()->CreateResource();
            r->SetId(arch.ReadString());
            r->SetName(arch.ReadString());
            r->SetEMail(arch.ReadString());
            r->SetAddress(arch.ReadString());
            r->SetPhone(arch.ReadString());
            r->SetJobTitle(arch.ReadString());
            if (v >= 9)
                r->SetTodoFileName(arch.ReadString());
            if (v >= 11)
                r->SetDepartment(arch.ReadString());
        }
        const std::int32_t assignments = arch.ReadInt32();
        CheckCount(assignments, arch, 16, "assignment count out of range");
        for (std::int32_t i = 0; i < assignments; ++i) {
            Assignment* a = kernel.Assignments()->CreateAssignment();
            a->SetId(arch.ReadString());
            a->SetName(arch.ReadString());
            a->SetResource(kernel.Resources()->FindById(arch.ReadString()));
            a->SetTask(kernel.Tasks()->FindById(arch.ReadString()));
        }
    }
    if (v >= 10)
        kernel.ColumnLayouts()->LoadFrom(arch);
    return v;
}

void DatabaseFormat::Write(const Kernel& kernel, Arch& arch)
{
    arch.WriteInt32(kCurrent);
    arch.WriteOwnerKind(1);
    arch.WriteFlag(kernel.PasswordFlag());
    arch.WriteString(kernel.Password());
    arch.SetVersion(kCurrent);

    WriteChildren(arch, kernel.Categories()->GetRoot());

    TaskManager* tasks = kernel.Tasks();
    arch.WriteInt32(tasks->Count());
    for (int i = 0; i < tasks->Count(); ++i)
        WriteTask(arch, tasks->Items(i));

    kernel.Filters()->SaveTo(arch);

    ResourceManager* resources = kernel.Resources();
    arch.WriteInt32(resources->Count());
    for (int i = 0; i < resources->Count(); ++i) {
        const Resource* r = resources->Items(i);
        arch.WriteString(r->GetId());
        arch.WriteString(r->GetName());
        arch.WriteString(r->GetEMail());
        arch.WriteString(r->GetAddress());
        arch.WriteString(r->GetPhone());
        arch.WriteString(r->GetJobTitle());
        arch.WriteString(r->GetTodoFileName());
        arch.WriteString(r->GetDepartment());
    }
    AssignmentManager* assignments = kernel.Assignments();
    arch.WriteInt32(assignments->Count());
    for (int i = 0; i < assignments->Count(); ++i) {
        const Assignment* a = assignments->Items(i);
        arch.WriteString(a->GetId());
        arch.WriteString(a->GetName());
        arch.WriteString(a->GetResource() ? a->GetResource()->GetId() : QString());
        arch.WriteString(a->GetTask() ? a->GetTask()->GetId() : QString());
    }
    kernel.ColumnLayouts()->SaveTo(arch);
}

Task* DatabaseFormat::ReadTaskRecord(Kernel& kernel, Arch& arch, Category* into)
{
    return ReadTask(kernel, arch, into);
}

void DatabaseFormat::WriteTaskRecord(Arch& arch, Task* task)
{
    WriteTask(arch, task);
}

} // namespace quill
