#include "database_format.h"

#include "base/archive.h"
#include "base/clock.h"
#include "base/heap.h"
#include "kernel/kernel.h"

#include <QBuffer>
#include <QHash>

namespace quill {

namespace {

// The version that a save carries, and the highest one that Read works with.
constexpr std::int32_t kCurrent = Kernel::kFormatVersion;
// Deeper trees than this come only from damaged files, and would exhaust
// the stack of the recursive tree operations.

QStringList ReadLines(Archive& arch)
{
    return Archive::SplitLines(arch.ReadString());
}

// An identifier as BaseItem::IdText spells it, without making the text.
void WriteId(Archive& arch, const QUuid& id)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // 32 digits, four dashes and two braces. The array has no closing zero, so its size is also
    // the length written.
    char text[38];
    char* o = text;
    const auto put = [&o](std::uint64_t value, int digits) {
        // Writes the highest digit first, with leading zeros: for the value 0x2A and 4 digits the
        // shifts are 12, 8, 4 and 0, which gives "002A".
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            *o++ = kHex[(value >> shift) & 0xF];
    };
    *o++ = '{';
    put(id.data1, 8);
    *o++ = '-';
    put(id.data2, 4);
    *o++ = '-';
    put(id.data3, 4);
    *o++ = '-';
    put(id.data4[0], 2);
    put(id.data4[1], 2);
    *o++ = '-';
    for (int i = 2; i < 8; ++i)
        put(id.data4[i], 2);
    *o++ = '}';
    arch.WriteAscii(text, sizeof text);
}

// Refuses a count that the rest of the archive cannot hold, before a loop or a reservation relies
// on it. `minRecord` is the least a record can take in any version that gets here; a larger figure
// would refuse good files. With 100 bytes left and records of at least 16, a count of 6 passes and
// 7 throws. Dividing, rather than multiplying the count, cannot overflow.
void CheckCount(std::int32_t count, Archive& arch, qint64 minRecord, const char* what)
{
    if (count < 0 || count > arch.BytesLeft() / minRecord)
        throw ArchReadError(what);
}

// --- Categories -------------------------------------------------------------

void ReadChildren(Kernel& kernel, Arch& arch, Category* parent, int depth)
{
    const std::int32_t count = arch.ReadInt32();
    // The root's children are read at depth 1. A category on the deepest level still has a child
    // count of its own, so only a count above zero is too deep.
    if (count > 0 && depth > Category::kMaxLevel)
        throw ArchReadError("category tree too deep");
    // The smallest category is two empty texts, an image index and a child count. The expansion
    // map of later versions is left out, so the bound holds for older files too.
    CheckCount(count, arch, 4 + 4 + 4 + 4, "category count out of range");
    for (std::int32_t i = 0; i < count; ++i) {
        Category* category = parent->AddChild();
        category->SetId(arch.ReadString());
        category->SetName(arch.ReadString());
        category->SetImageIndex(arch.ReadInt32());
        if (arch.Version() >= 21) {
            const std::int32_t pairs = arch.ReadInt32();
            // A pair is a four-byte key and a one-byte value.
            CheckCount(pairs, arch, 5, "expansion map out of range");
            for (std::int32_t p = 0; p < pairs; ++p) {
                const std::int32_t key = arch.ReadInt32();
                category->SetExpanded(key, arch.ReadByte());
            }
        }
        // A category's children follow directly after its own fields, before its next sibling.
        ReadChildren(kernel, arch, category, depth + 1);
    }
}

// Never a tree deeper than the reader takes: such a file could not be
// opened again.
void WriteChildren(Arch& arch, const Category* parent, int depth = 1)
{
    // The same test as in ReadChildren, so both agree on the deepest tree. It throws before the
    // count is written, while the head is still being built in memory.
    if (depth > Category::kMaxLevel && parent->ChildCount() > 0)
        throw ArchWriteError("The category tree is deeper than 200 levels.");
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
        WriteChildren(arch, category, depth + 1);
    }
}

// --- Tasks ------------------------------------------------------------------

void ReadTaskFields(Kernel& kernel, Arch& arch, Category* into, Task* task)
{
    const std::int32_t v = arch.Version();
    // The record's values are restored as they were written; fields of
    // later versions keep a new task's defaults.
    Task::Stored r = task->GetStored();
    r.name = arch.ReadString();
    r.notePlainText = NoteLines::FromStored(arch.ReadString());
    r.priority = arch.ReadPriority();
    r.isDueDate = arch.ReadFlag();
    r.dueDate = arch.ReadDouble();
    r.done = arch.ReadFlag();
    const std::optional<QUuid> categoryId = arch.ReadId();
    r.category = into ? into : categoryId ? kernel.Categories()->FindByUuid(*categoryId) : nullptr;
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
        r.noteRTFText = NoteLines::FromStored(arch.ReadString());
    if (v >= 18) {
        r.estimatedTime = arch.ReadDouble();
        r.actualTime = arch.ReadDouble();
    }
    DatabaseFormat::AsRead(r);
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

// Reads one record into a new task. With `into` null the task takes the record's identifier and
// category; with `into` set it goes into that category, and the record's identifier is read but
// not passed on, so a copy does not clash with its original.
Task* ReadTask(Kernel& kernel, Arch& arch, Category* into)
{
    const std::int32_t v = arch.Version();
    // From version 12 the record brings its own rules; making defaults first
    // would only throw them away. A pasted copy keeps its own identifier; a
    // text that is no identifier gives a fresh one.
    const std::optional<QUuid> id = arch.ReadId();
    // The flag asks for default rules in files older than version 12, whose records have none;
    // ReadTaskFields then looks for the once rule among them.
    Task* task = kernel.Tasks()->CreateTaskForRecord(into ? std::nullopt : id, v < 12);
    try {
        ReadTaskFields(kernel, arch, into, task);
    } catch (...) {
        // A record cut off half-way leaves no half-read task behind.
        kernel.Tasks()->Discard(task);
        // Passed on, so that the whole read stops: after a failed record the position of the next
        // one is unknown.
        throw;
    }
    return task;
}

// What a task takes in the file besides its texts and rules: identifiers,
// numbers, dates, flags and the texts' lengths.
constexpr qsizetype kFixedTaskBytes = 240;

// Writes the current layout, with no version tests. The order must stay that of ReadTask and
// ReadTaskFields, which read the same fields one by one. It needs only the image, not the kernel.
void WriteTask(Arch& arch, const TaskImage& image)
{
    const Task::Stored& task = image.fields;
    WriteId(arch, image.id);
    arch.WriteString(task.name);
    task.notePlainText.WriteTo(arch);
    arch.WritePriority(task.priority);
    arch.WriteFlag(task.isDueDate);
    // The due date that the task shows. A reader from version 14 on replaces it with the one
    // written further down.
    arch.WriteDouble(image.dueDate);
    arch.WriteFlag(task.done);
    // A task without a category gets an empty text, which is no identifier and so reads back as no
    // category.
    if (image.hasCategory)
        WriteId(arch, image.category);
    else
        arch.WriteString(QString());
    arch.WriteFlag(task.isReminder);
    arch.WriteDouble(task.reminderDate);
    arch.WriteDouble(task.reminderTime);
    arch.WriteString(task.reminderFile);
    arch.WriteString(task.reminderEMail);
    arch.WriteFlag(task.reminderMsgBox);
    arch.WriteInt32(task.complete);
    arch.WriteStatus(task.status);
    arch.WriteDouble(task.dateCreated);
    arch.WriteDouble(task.dateOpened);
    arch.WriteDouble(task.dateCompleted);
    arch.WriteDouble(task.dateModified);
    arch.WriteString(task.url);
    RecurrenceRuleList::SaveKept(arch, image.rules);
    arch.WriteInt32(task.recurrenceKind);
    arch.WriteInt32(task.lastRecurrenceKind);
    arch.WriteInt32(task.reminderKind);
    arch.WriteInt32(task.reminderLeadValue);
    arch.WriteInt32(task.reminderLeadUnit);
    arch.WriteDouble(task.alarmBase);
    arch.WriteDouble(task.alarmTime);
    arch.WriteDouble(task.dueDate); // the due date as last set
    task.noteRTFText.WriteTo(arch);
    arch.WriteDouble(task.estimatedTime);
    arch.WriteDouble(task.actualTime);
}

// --- Old format (versions 1 to 6) -------------------------------------------

void ReadOldFormat(Kernel& kernel, Arch& arch)
{
    const std::int32_t v = arch.Version();
    if (v >= 4) {
        // Read into a variable first: C++ does not fix the order in which arguments are evaluated,
        // so two reads within one call could be swapped.
        const bool flag = arch.ReadFlag();
        kernel.SetPasswordFields(flag, arch.ReadString());
    }
    arch.ReadInt32(); // not used
    const std::int32_t categories = arch.ReadInt32();
    // Each category is a number, a name and an image index.
    CheckCount(categories, arch, 12, "category count out of range");
    QHash<std::int32_t, Category*> byNumber;
    for (std::int32_t i = 0; i < categories; ++i) {
        const std::int32_t number = arch.ReadInt32();
        Category* category = kernel.Categories()->GetRoot()->AddChild();
        category->SetName(arch.ReadString());
        category->SetImageIndex(arch.ReadInt32());
        // Old tasks name their category by this number. If a number occurs twice, both categories
        // stay in the tree and the tasks go to the later one.
        byNumber.insert(number, category);
    }
    const std::int32_t tasks = arch.ReadInt32();
    // The fields that every old version has, in the order read below, 48 bytes with empty texts.
    // What versions 3, 5 and 6 added is left out, so the bound holds for version 1.
    CheckCount(tasks, arch, 4 + 4 + 4 + 1 + 1 + 8 + 1 + 4 + 1 + 8 + 8 + 4,
               "task count out of range");
    for (std::int32_t i = 0; i < tasks; ++i) {
        Task* task = kernel.Tasks()->CreateTask();
        arch.ReadInt32(); // not used
        task->SetName(arch.ReadString());
        task->SetNotePlainText(ReadLines(arch));
        // Any other value leaves the priority of a new task.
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
        // A number that no category has gives a task without one.
        task->SetCategory(byNumber.value(arch.ReadInt32(), nullptr));
        task->SetIsReminder(arch.ReadFlag());
        task->SetReminderDate(arch.ReadDouble());
        task->SetReminderTime(arch.ReadDouble());
        task->SetReminderFile(arch.ReadString());
        if (v >= 3) {
            const std::int32_t complete = arch.ReadInt32();
            task->SetComplete(complete);
            // Old records hold no status, so it is derived: 40 percent makes the task open, while
            // 0 and 100 leave the status as the earlier setters left it.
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
        kernel.Filters()->LoadFrom(arch, v);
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

namespace {

// Writes what stands before the task count. Serialize adds the count and the tasks, so nothing may
// follow the categories here.
void WriteHead(const Kernel& kernel, Arch& arch)
{
    arch.WriteInt32(kCurrent);
    arch.WriteOwnerKind(1);
    arch.WriteFlag(kernel.PasswordFlag());
    arch.WriteString(kernel.Password());
    arch.SetVersion(kCurrent);
    WriteChildren(arch, kernel.Categories()->GetRoot());
}

// Writes what follows the last task, in the order in which Read takes it: filters, resources,
// assignments, column layouts.
void WriteTail(const Kernel& kernel, Arch& arch)
{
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

// An archive that collects what is written in memory.
struct MemoryArch
{
    explicit MemoryArch(qsizetype expected) : arch(&nowhere)
    {
        arch.SetMode(Arch::ModeWrite);
        arch.SetVersion(kCurrent);
        arch.SetWriteToMemory(expected);
    }
    // Gives the archive the device it asks for, while the bytes are collected in memory until
    // TakeWritten. Declared before `arch`, so that it exists first and is destroyed last.
    QBuffer nowhere;
    Arch arch;
};

} // namespace

TaskImage::TaskImage(const Task& task)
    : fields(task.GetStored()), id(task.GetUuid()), hasCategory(task.GetCategory() != nullptr),
      rules(task.GetRecurrenceRules()->Kept()), dueDate(task.GetDueDate())
{
    // The image may outlive the category, so it keeps the identifier and no pointer.
    fields.category = nullptr;
    if (hasCategory)
        category = task.GetCategory()->GetUuid();
}

QByteArray DatabaseImage::Serialize() const
{
    // One block of about the size of the last file, filled from the front;
    // for a file much fuller than the last (an import into a new one), of
    // about what the tasks take, so that it is not grown and copied.
    const qsizetype last = mSizeHint ? mSizeHint->load() : 0;
    // Only an estimate to size the block; the bytes written do not depend on it.
    qsizetype tasks = 0;
    for (const TaskImage& task : mTasks)
        tasks += kFixedTaskBytes + task.rules.size() + task.fields.name.size() +
                 task.fields.url.size() +
                 (task.fields.notePlainText.TextBytes() + task.fields.noteRTFText.TextBytes()) / 2;
    // With a last size of 8,000,000 this asks for 9,004,096 bytes, unless the estimate from the
    // tasks is larger.
    MemoryArch out(std::max(last + last / 8, mHead.size() + mTail.size() + tasks) + 4096);
    Arch& arch = out.arch;
    arch.WriteVerbatim(mHead.constData(), mHead.size());
    arch.WriteInt32(static_cast<std::int32_t>(mTasks.size()));
    for (const TaskImage& task : mTasks)
        WriteTask(arch, task);
    arch.WriteVerbatim(mTail.constData(), mTail.size());
    QByteArray bytes = arch.TakeWritten();
    // The size before sealing, since it is this block that the next save has to allocate.
    if (mSizeHint)
        mSizeHint->store(bytes.size());
    // Without a key the bytes go out as they are.
    return mKey ? mKey->Seal(bytes) : bytes;
}

// Copies all that a save needs from the kernel, so that changes made afterwards do not reach the
// image. `sizeHint` may be shared by successive images, each leaving its size for the next; it and
// `key` may be null.
std::shared_ptr<const DatabaseImage>
DatabaseFormat::Take(const Kernel& kernel, std::shared_ptr<std::atomic<qsizetype>> sizeHint,
                     std::shared_ptr<const Encryption::Key> key)
{
    auto image = std::make_shared<DatabaseImage>();
    image->mSizeHint = std::move(sizeHint);
    image->mKey = std::move(key);
    {
        MemoryArch head(4096);
        WriteHead(kernel, head.arch);
        image->mHead = head.arch.TakeWritten();
    }
    TaskManager* tasks = kernel.Tasks();
    image->mTasks.reserve(std::size_t(tasks->Count()));
    // The full count is reserved first, so the block advised here is the one filled below, and
    // adding tasks does not move it.
    AdviseHugePages(image->mTasks.data(), image->mTasks.capacity() * sizeof(TaskImage));
    for (int i = 0; i < tasks->Count(); ++i)
        image->mTasks.emplace_back(*tasks->Items(i));
    {
        MemoryArch tail(4096);
        WriteTail(kernel, tail.arch);
        image->mTail = tail.arch.TakeWritten();
    }
    return image;
}

// The record carries no version of its own: the caller must have set the archive's version to the
// one it was written with.
Task* DatabaseFormat::ReadTaskRecord(Kernel& kernel, Arch& arch, Category* into)
{
    return ReadTask(kernel, arch, into);
}

// Writes the layout of the current version, so the archive that reads it back must be set to that
// version.
void DatabaseFormat::WriteTaskRecord(Arch& arch, Task* task)
{
    WriteTask(arch, TaskImage(*task));
}

void DatabaseFormat::AsRead(Task::Stored& fields)
{
    if (fields.noteRTFText.IsEmpty() && !fields.notePlainText.IsEmpty())
        fields.noteRTFText = fields.notePlainText;
}

void DatabaseFormat::WriteTaskRecord(Arch& arch, const TaskImage& task)
{
    WriteTask(arch, task);
}

} // namespace quill
