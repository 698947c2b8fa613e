/*
 * Runs one open list: it builds the managers, groups changes into batches, reads and writes the
 * database, and exchanges tasks with the clipboard. A typical session sets a stream, loads it,
 * edits inside batches and saves. Load and Save guard each other with one busy flag, and a load
 * that does not succeed ends with nothing open. Filters get their task values from this object,
 * and deleted categories are taken out of the current filter.
 */
#include "kernel.h"

#include "clock.h"
#include "errors.h"
#include "listeners.h"
#include "prompt.h"
#include "storage/archive.h"
#include "storage/database_format.h"
#include "storage/password.h"

#include <QBuffer>

namespace quill {

// The managers keep a pointer to this object while it is still being built. The category field
// comes after the filter manager because it is added to that manager's work item.
Kernel::Kernel(Prompt* prompt) : mPrompt(prompt)
{
    mEvents = std::make_unique<EventManager>();
    mTasks = std::make_unique<TaskManager>(this);
    mCategories = std::make_unique<CategoryManager>(this);
    mResources = std::make_unique<ResourceManager>(this);
    mAssignments = std::make_unique<AssignmentManager>(this);
    mLayouts = std::make_unique<ColumnListList>();
    mFilters = std::make_unique<FilterManager>(this);
    // The provider works with the field code and ignores the name passed beside it, so no name is
    // looked up per task.
    mFilters->SetValueProvider([this](Task* task, FilterFieldCode code, const QString&) {
        return GetTaskFieldValue(task, code);
    });
    mFilterStruct = std::make_unique<FilterStruct>();
    mFilterStruct->FillDefaults();
    EnsureCategoryFilterField();
    // A deleted category leaves the category condition of the current filter.
    mCategories->OnCategoryDeleted = [this](const QString& id) {
        // A missing field or one of another kind makes the cast return null, so only an array
        // condition is changed.
        if (auto* field = dynamic_cast<FilterItemField_Array*>(
                mFilters->WorkItem()->FindField(QStringLiteral("FCategory"))))
            if (field->HasMember(id))
                field->RemoveMember(id);
    };
}

// Tears down by hand so that the order does not depend on how the members are declared: filters
// first, then the data managers, the event hub at the end.
Kernel::~Kernel()
{
    mFilters.reset();
    mFilterStruct.reset();
    mLayouts.reset();
    mAssignments.reset();
    mResources.reset();
    mCategories.reset();
    mTasks.reset();
    mKernelListeners.clear();
    mEvents.reset();
}

void Kernel::EnsureCategoryFilterField()
{
    FilterItem* current = mFilters->WorkItem();
    // The test keeps a second call from adding a duplicate, as happens when the constructor and a
    // later Load both come through here.
    if (!current->FindField(QStringLiteral("FCategory")))
        current->AddField(kKindArray, QStringLiteral("FCategory"))->SetSystem(true);
}

void Kernel::AddKernelListener(KernelListener* listener)
{
    AddUnique(mKernelListeners, listener);
}

void Kernel::RemoveKernelListener(KernelListener* listener)
{
    RemoveListenerFrom(mKernelListeners, listener);
}

void Kernel::BeginUpdate()
{
    // The old count is tested, so only the outermost batch reaches the listeners and locks the
    // event hub; inner ones just raise the number.
    if (mUpdateCount++ == 0) {
        NotifyAll(mKernelListeners, [](KernelListener* l) { l->BeginUpdate(); });
        mEvents->BeginUpdate();
    }
}

void Kernel::EndUpdate()
{
    // Without a batch open there is nothing to close. Going below zero would make the next
    // BeginUpdate miss its test for 0.
    if (mUpdateCount <= 0)
        return;
    if (--mUpdateCount == 0) {
        // Unlocking the hub delivers the collected events first, so listeners learn of the end of
        // the batch after those events have been handled.
        mEvents->EndUpdate();
        NotifyAll(mKernelListeners, [](KernelListener* l) { l->EndUpdate(); });
    }
}

void Kernel::SetStream(std::unique_ptr<DatabaseStream> stream)
{
    mStream = std::move(stream);
    // Only a fresh tree gets a starting category; switching streams with categories in memory
    // keeps them until Load replaces them.
    if (mStream && mCategories->GetRoot()->ChildCount() == 0) {
        UpdateBatch batch(this);
        Category* category = mCategories->GetRoot()->AddChild();
        category->SetName(QStringLiteral("My Tasks"));
        category->SetImageIndex(1);
        mCategories->NotifyAdded(category);
    }
}

// Brings the list to the state of an empty, unprotected database. The batch turns the separate
// clearing steps into one update for the listeners, and the stream is not touched.
void Kernel::ClearAll()
{
    UpdateBatch batch(this);
    mAssignments->Clear();
    mResources->Clear();
    mTasks->Clear();
    mCategories->Clear();
    mFilters->Reset();
    // Layouts belong to the database too: an older file without them must not
    // inherit those of the database opened before.
    mLayouts->Clear();
    mPassword.clear();
    mPasswordFlag = false;
}

// The result tells whether reading worked, not whether a list is open: a user who cancels gets
// true and a closed database. False stands for a damaged or foreign file, or for a call made while
// busy or without a stream.
bool Kernel::Load(bool saveUpgraded)
{
    if (mBusy || !mStream)
        return false;
    mBusy = true;
    // Lives to the end of the function, so everything stamped during the load, an upgrade save
    // included, carries one time.
    const ClockFreeze loadMoment;
    bool ok = false;
    bool cancelled = false;
    bool saveNow = false;
    QString ownership;
    {
        // Closing this block ends the batch before mBusy is cleared, so listeners reacting to the
        // end of the batch still find the kernel busy.
        UpdateBatch batch(this);
        try {
            QIODevice* device = mStream->Device();
            // A stream without content skips clearing and reading, which keeps the tree it was
            // given; AfterLoad gets false, as no current-format file was read.
            if (device->atEnd()) {
                mLoadedVersion = kFormatVersion;
                NotifyAll(mKernelListeners,
                          [device](KernelListener* l) { l->AfterLoad(device, false); });
                ok = true;
            } else {
                // The file's tree replaces whatever the new stream was given.
                ClearAll();
                Arch arch(device);
                arch.SetMode(Arch::ModeRead);
                const std::int32_t version = DatabaseFormat::Read(*this, arch);
                mLoadedVersion = version;
                EnsureCategoryFilterField();
                // Protection is known only after reading, since ClearAll has reset the flag and
                // the file supplies it. An unprotected file opens without a question.
                if (mPasswordFlag && mOpenCallback) {
                    mOpenCancelled = false;
                    mOpenCallback(mOpenCancelled);
                    cancelled = mOpenCancelled;
                }
                if (cancelled) {
                    // The refused content has been read in full, so it is cleared before the
                    // listeners are told.
                    ClearAll();
                    NotifyAll(mKernelListeners,
                              [device](KernelListener* l) { l->AfterLoad(device, false); });
                } else {
                    const bool same = version == kFormatVersion;
                    NotifyAll(mKernelListeners,
                              [device, same](KernelListener* l) { l->AfterLoad(device, same); });
                    // Files below version 7 are rewritten whatever the caller wants. From 7 up to
                    // just below the current version it takes saveUpgraded, and a file in the
                    // current format is left alone.
                    saveNow = version < 7 || (version < kFormatVersion && saveUpgraded);
                }
                ok = true;
            }
        } catch (const OwnershipError&) {
            ownership = OwnershipErrorText();
        } catch (const ArchReadError&) {
        } catch (const ProgrammingError&) {
            // A record that cannot be applied counts as a damaged file.
        }
        // Catches every path that stopped early, so a half-read list does not remain.
        if (!ok)
            ClearAll();
    }
    // Cleared before the upgrade save, since Save gives up silently while the flag is on.
    mBusy = false;
    if (!ok || cancelled) {
        // Dropping the stream makes sure that a later Save cannot overwrite the unread file with
        // the empty list.
        mStream.reset();
        if (!ok && mPrompt) {
            if (!ownership.isEmpty())
                mPrompt->Error(ownership);
            mPrompt->Error(ReadErrorText());
        }
        return ok;
    }
    if (saveNow) {
        try {
            // A write error here does not undo the load: the user is told if there is a prompt,
            // and the list stays open.
            Save();
        } catch (const ArchWriteError& e) {
            if (mPrompt)
                mPrompt->Error(
                    QStringLiteral("The database could not be saved in the current format: %1")
                        .arg(QString::fromStdString(e.what())));
        }
    }
    mTasks->CheckReminders();
    return true;
}

// Does nothing without a stream or during another load or save. Write errors reach the caller as
// exceptions.
void Kernel::Save()
{
    if (!mStream || mBusy)
        return;
    mBusy = true;
    try {
        mStream->Write([this](QIODevice& device) {
            NotifyAll(mKernelListeners, [&device](KernelListener* l) { l->BeforeSave(&device); });
            Arch arch(&device);
            arch.SetMode(Arch::ModeWrite);
            arch.SetWriteBuffered(true);
            DatabaseFormat::Write(*this, arch);
            // Writing is buffered, so the bytes must be pushed to the device before AfterSave lets
            // listeners use it.
            arch.Flush();
            NotifyAll(mKernelListeners, [&device](KernelListener* l) { l->AfterSave(&device); });
        });
    } catch (...) {
        // The flag has to fall on the error path too, or the kernel would stay busy and refuse
        // further loads and saves.
        mBusy = false;
        throw;
    }
    mBusy = false;
}

void Kernel::SetPasswordFields(bool flag, const QString& password)
{
    mPasswordFlag = flag;
    mPassword = password;
}

void Kernel::SetNewPassword(const QString& password)
{
    // Only the verifier is kept, so the typed text cannot be shown again; CheckPassword tests
    // later input against it.
    mPassword = Password::MakeVerifier(password);
    mPasswordFlag = true;
}

bool Kernel::CheckPassword(const QString& typed) const
{
    return Password::Check(mPassword, typed);
}

FilterValue Kernel::GetTaskFieldValue(Task* task, const QString& fieldName)
{
    return GetTaskFieldValue(task, FilterFieldCodeOf(fieldName));
}

// Turns one task property into a filter value. Properties that do not apply give an empty value,
// so a filter can tell no date from a real one.
FilterValue Kernel::GetTaskFieldValue(Task* task, FilterFieldCode code)
{
    TMAssert(task != nullptr, "TMFacade", "a field value needs a task");
    switch (code) {
    case ffDone:
        // Finished tasks give 1 and open tasks 2.
        return std::int32_t{task->GetDone() ? 1 : 2};
    case ffStatus:
        return std::int32_t{task->GetStatus()};
    case ffPriority:
        return std::int32_t{task->GetPriority()};
    case ffAssignment: {
        std::vector<Resource*> resources;
        mAssignments->ResourcesOfTask(task, resources);
        // A task without resources gives the empty value and not an empty list, in line with the
        // other unset fields.
        if (resources.empty())
            return {};
        QStringList ids;
        for (const Resource* r : resources)
            ids << r->GetId();
        return ids;
    }
    case ffTaskName:
        return task->GetName();
    case ffCategory:
        return task->GetCategory() ? FilterValue(task->GetCategory()->GetId()) : FilterValue();
    case ffDueDate:
        return task->GetIsDueDate() ? FilterValue(FilterDate{task->GetDueDate()}) : FilterValue();
    case ffDateCreated:
        return FilterDate{task->GetDateCreated()};
    case ffDateOpened:
        // The opening date counts only once the task has left the created state.
        return task->GetStatus() != stCreated ? FilterValue(FilterDate{task->GetDateOpened()})
                                              : FilterValue();
    case ffDateCompleted:
        return task->GetDone() ? FilterValue(FilterDate{task->GetDateCompleted()}) : FilterValue();
    case ffDateModified:
        return FilterDate{task->GetDateModified()};
    default:
        return {};
    }
}

void Kernel::CopyTasksToClipboard(const std::vector<Task*>& tasks)
{
    if (!mClipboard)
        return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The header must match what PasteTasksFromClipboard expects: version, owner kind and
        // count, then one record per task. The inner scope finishes the archive before the
        // buffer's bytes are taken.
        Arch arch(&buffer);
        arch.SetMode(Arch::ModeWrite);
        arch.WriteInt32(kFormatVersion);
        arch.WriteOwnerKind(1);
        arch.SetVersion(kFormatVersion);
        arch.WriteInt32(static_cast<std::int32_t>(tasks.size()));
        for (Task* task : tasks)
            DatabaseFormat::WriteTaskRecord(arch, task);
    }
    mClipboard->SetData(kClipboardFormat, buffer.data());
}

bool Kernel::ClipboardHasTasks() const
{
    return mClipboard && mClipboard->HasFormat(kClipboardFormat);
}

// Adds the clipboard's tasks to the category and appends them to the caller's list. True also
// covers a clipboard without tasks; false means that the block was unreadable or broke off.
bool Kernel::PasteTasksFromClipboard(Category* category, std::vector<Task*>& tasks)
{
    TMAssert(category != nullptr, "TMFacade", "pasting needs a category");
    if (!ClipboardHasTasks())
        return true;
    QByteArray block = mClipboard->Data(kClipboardFormat);
    // The buffer reads straight from the byte array, which therefore has to stay alive as long as
    // the buffer does.
    QBuffer buffer(&block);
    buffer.open(QIODevice::ReadOnly);
    UpdateBatch batch(this);
    std::vector<Task*> pasted;
    try {
        Arch arch(&buffer);
        arch.SetMode(Arch::ModeRead);
        const std::int32_t version = arch.ReadInt32();
        if (version < 7)
            throw ArchReadError("clipboard block of an unknown version");
        // The version is capped at the current one, so a newer block is read with the newest rules
        // known here.
        arch.SetVersion(std::min(version, kFormatVersion));
        arch.SetOwnerKind(arch.ReadOwnerKind());
        const std::int32_t count = arch.ReadInt32();
        // A bad count is caught before the loop: at 60 bytes or more per record, 120 bytes left
        // allow two tasks and a count of 3 is refused.
        if (count < 0 || count > arch.BytesLeft() / 60)
            throw ArchReadError("clipboard task count out of range");
        for (std::int32_t i = 0; i < count; ++i)
            pasted.push_back(DatabaseFormat::ReadTaskRecord(*this, arch, category));
    } catch (const ArchReadError&) {
        // What was read stays; the views rebuild when the batch closes.
        tasks.insert(tasks.end(), pasted.begin(), pasted.end());
        return false;
    }
    const DateTime now = Clock::Now();
    // Runs only after the whole block was read. The copied dates are replaced by one shared
    // moment, so the tasks look newly made.
    for (Task* task : pasted) {
        mTasks->NotifyTaskAdded(task);
        task->SetDateCreated(now);
        task->SetDateOpened(now);
        task->SetDateModified(now);
        task->SetDateCompleted(now);
        tasks.push_back(task);
    }
    return true;
}

} // namespace quill
