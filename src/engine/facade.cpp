/*
 * Ties the managers of one to-do list together and moves the list between memory, its database
 * stream and the clipboard. Changes run inside update batches, so listeners hear one begin and one
 * end however deeply the calls nest. Load and Save share the busy flag and refuse to run inside
 * each other. A load that fails or is cancelled leaves an empty list and no stream. The filter
 * manager reads task values back through GetTaskFieldValue.
 */
#include "facade.h"

#include "clock.h"
#include "errors.h"
#include "listeners.h"
#include "prompt.h"
#include "storage/arch.h"
#include "storage/database_format.h"
#include "storage/password.h"

#include <QBuffer>

// The filter and category managers must exist before the last two steps, which add the category
// field to the current filter and hook category deletion.
TTMFacade::TTMFacade(ITMPrompt* prompt) : mPrompt(prompt)
{
    mEvents = std::make_unique<TTMEventManager>();
    mTasks = std::make_unique<TTMTaskManager>(this);
    mCategories = std::make_unique<TTMCategoryManager>(this);
    mResources = std::make_unique<TTMResourceManager>(this);
    mAssignments = std::make_unique<TTMAssignmentManager>(this);
    mLayouts = std::make_unique<TSTColumnListList>();
    mFilters = std::make_unique<TTMFilterManager>(this);
    mFilters->SetValueProvider([this](ITMTask* task, TTMFilterFieldCode code, const QString&) {
        return GetTaskFieldValue(task, code);
    });
    mFilterStruct = std::make_unique<TTMFilterStruct>();
    mFilterStruct->FillDefaults();
    EnsureCategoryFilterField();
    // A deleted category leaves the category condition of the current filter.
    mCategories->OnCategoryDeleted = [this](const QString& id) {
        // The cast gives null when the field is missing or is not an array, and the deletion then
        // leaves the filter alone.
        if (auto* field = dynamic_cast<TTMFilterItemField_Array*>(
                mFilters->WorkItem()->FindField(QStringLiteral("FCategory"))))
            if (field->HasMember(id))
                field->RemoveMember(id);
    };
}

// The explicit order takes the filters down first and the event hub last, so the hub is still
// there while the managers are destroyed.
TTMFacade::~TTMFacade()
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

// Can be called repeatedly: the field is added only when the current filter lacks it. The category
// deletion hook finds it by this same name.
void TTMFacade::EnsureCategoryFilterField()
{
    TTMFilterItem* current = mFilters->WorkItem();
    if (!current->FindField(QStringLiteral("FCategory")))
        current->AddField(kKindArray, QStringLiteral("FCategory"))->SetSystem(true);
}

void TTMFacade::AddKernelListener(ITMKernelListener* listener)
{
    AddUnique(mKernelListeners, listener);
}

void TTMFacade::RemoveKernelListener(ITMKernelListener* listener)
{
    RemoveListenerFrom(mKernelListeners, listener);
}

void TTMFacade::BeginUpdate()
{
    // Only the step from 0 to 1 is announced. With two nested batches the count goes 1, 2, 1, 0
    // and the listeners are called at the first and last step.
    if (mUpdateCount++ == 0) {
        NotifyAll(mKernelListeners, [](ITMKernelListener* l) { l->BeginUpdate(); });
        mEvents->BeginUpdate();
    }
}

void TTMFacade::EndUpdate()
{
    // An unmatched call is ignored, which keeps the count from going negative and swallowing the
    // next batch.
    if (mUpdateCount <= 0)
        return;
    if (--mUpdateCount == 0) {
        // Queued events go out before the listeners hear EndUpdate. The count is already 0 here,
        // so NotInUpdate is true for the event handlers.
        mEvents->EndUpdate();
        NotifyAll(mKernelListeners, [](ITMKernelListener* l) { l->EndUpdate(); });
    }
}

void TTMFacade::SetStream(std::unique_ptr<ITMDatabaseStream> stream)
{
    mStream = std::move(stream);
    // A tree that already has categories is kept as it is, and passing a null stream only closes
    // the database.
    if (mStream && mCategories->GetRoot()->ChildCount() == 0) {
        TTMUpdateBatch batch(this);
        ITMCategory* category = mCategories->GetRoot()->AddChild();
        category->SetName(QStringLiteral("My Tasks"));
        category->SetImageIndex(1);
        mCategories->NotifyAdded(category);
    }
}

// Empties the content, the current filter and the password fields, but keeps the stream and the
// loaded version. Load relies on that, since it clears while it is reading from the stream.
void TTMFacade::ClearAll()
{
    TTMUpdateBatch batch(this);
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

// Returns false when busy, without a stream or after a read error. A cancelled opening returns
// true although the list is empty and the stream gone, so callers need GetOpenCancelled or IsOpen
// to tell it from a normal load.
bool TTMFacade::Load(bool saveUpgraded)
{
    if (mBusy || !mStream)
        return false;
    mBusy = true;
    // Time stands still until the function returns, so the upgrade save and the reminder check
    // also see the moment at which loading began.
    const TClockFreeze loadMoment;
    bool ok = false;
    bool cancelled = false;
    bool saveNow = false;
    QString ownership;
    {
        // The batch closes at the end of this block while mBusy is still set, so a listener that
        // rebuilds its view then cannot start a Save or a second Load.
        TTMUpdateBatch batch(this);
        try {
            QIODevice* device = mStream->Device();
            // An empty stream is a new database: nothing is cleared, so the category added by
            // SetStream survives.
            if (device->atEnd()) {
                mLoadedVersion = kFormatVersion;
                NotifyAll(mKernelListeners,
                          [device](ITMKernelListener* l) { l->AfterLoad(device, false); });
                ok = true;
            } else {
                // The file's tree replaces whatever the new stream was given.
                ClearAll();
                TTMArch arch(device);
                arch.SetMode(TTMArch::ModeRead);
                const std::int32_t version = TTMDatabaseFormat::Read(*this, arch);
                mLoadedVersion = version;
                // The filters were reset and the file read since the constructor added this field,
                // so its presence has to be ensured again.
                EnsureCategoryFilterField();
                // The callback is asked after the whole file has been read, because the password
                // fields come from the file itself.
                if (mPasswordFlag && mOpenCallback) {
                    mOpenCancelled = false;
                    mOpenCallback(mOpenCancelled);
                    cancelled = mOpenCancelled;
                }
                if (cancelled) {
                    // The content is already in memory at this point and must not stay there once
                    // the opening is refused.
                    ClearAll();
                    NotifyAll(mKernelListeners,
                              [device](ITMKernelListener* l) { l->AfterLoad(device, false); });
                } else {
                    const bool same = version == kFormatVersion;
                    NotifyAll(mKernelListeners,
                              [device, same](ITMKernelListener* l) { l->AfterLoad(device, same); });
                    // Version 6 is saved again in any case, version 15 only if the caller asked
                    // for it, and version 22 not at all.
                    saveNow = version < 7 || (version < kFormatVersion && saveUpgraded);
                }
                ok = true;
            }
        } catch (const EOwnershipError&) {
            ownership = OwnershipErrorText();
        } catch (const EArchReadError&) {
        } catch (const EProgrammingError&) {
            // A record that cannot be applied counts as a damaged file.
        }
        // Whatever was read before the error is dropped, still inside the batch.
        if (!ok)
            ClearAll();
    }
    // Must come before the Save below, which returns without writing while the flag is set.
    mBusy = false;
    if (!ok || cancelled) {
        mStream.reset();
        // A foreign file produces two messages, the ownership text and then the general read
        // error. A cancelled opening shows none.
        if (!ok && mPrompt) {
            if (!ownership.isEmpty())
                mPrompt->Error(ownership);
            mPrompt->Error(ReadErrorText());
        }
        return ok;
    }
    if (saveNow) {
        try {
            // A failed upgrade save is only reported; the list is loaded and the function still
            // returns true.
            Save();
        } catch (const EArchWriteError& e) {
            if (mPrompt)
                mPrompt->Error(
                    QStringLiteral("The database could not be saved in the current format: %1")
                        .arg(QString::fromStdString(e.what())));
        }
    }
    mTasks->CheckReminders();
    return true;
}

void TTMFacade::Save()
{
    if (!mStream || mBusy)
        return;
    mBusy = true;
    try {
        // BeforeSave listeners get the device before the archive has written to it. The archive is
        // buffered, so it is flushed before AfterSave, or its last bytes could land behind what a
        // listener writes.
        mStream->Write([this](QIODevice& device) {
            NotifyAll(mKernelListeners,
                      [&device](ITMKernelListener* l) { l->BeforeSave(&device); });
            TTMArch arch(&device);
            arch.SetMode(TTMArch::ModeWrite);
            arch.SetWriteBuffered(true);
            TTMDatabaseFormat::Write(*this, arch);
            arch.Flush();
            NotifyAll(mKernelListeners, [&device](ITMKernelListener* l) { l->AfterSave(&device); });
        });
    } catch (...) {
        // Without this reset a failed write would block later calls of Load and Save. The error
        // itself goes on to the caller.
        mBusy = false;
        throw;
    }
    mBusy = false;
}

// Stores both values unchanged, so the password must already be in its stored form; SetNewPassword
// is the one that takes typed text.
void TTMFacade::SetPasswordFields(bool flag, const QString& password)
{
    mPasswordFlag = flag;
    mPassword = password;
}

void TTMFacade::SetNewPassword(const QString& password)
{
    mPassword = TTMPassword::MakeVerifier(password);
    mPasswordFlag = true;
}

bool TTMFacade::CheckPassword(const QString& typed) const
{
    return TTMPassword::Check(mPassword, typed);
}

TTMFilterValue TTMFacade::GetTaskFieldValue(ITMTask* task, const QString& fieldName)
{
    return GetTaskFieldValue(task, FilterFieldCode(fieldName));
}

// Gives the value a filter compares for one task. An empty value means that the task has nothing
// for the field, such as no due date, or that the code is not handled here.
TTMFilterValue TTMFacade::GetTaskFieldValue(ITMTask* task, TTMFilterFieldCode code)
{
    TMAssert(task != nullptr, "TMFacade", "a field value needs a task");
    switch (code) {
    case ffDone:
        // Done is a two-way choice stored as 1 for done and 2 for not done, so zero does not
        // occur.
        return std::int32_t{task->GetDone() ? 1 : 2};
    case ffStatus:
        return std::int32_t{task->GetStatus()};
    case ffPriority:
        return std::int32_t{task->GetPriority()};
    case ffAssignment: {
        std::vector<ITMResource*> resources;
        mAssignments->ResourcesOfTask(task, resources);
        if (resources.empty())
            return {};
        QStringList ids;
        for (const ITMResource* r : resources)
            ids << r->GetId();
        return ids;
    }
    case ffTaskName:
        return task->GetName();
    case ffCategory:
        return task->GetCategory() ? TTMFilterValue(task->GetCategory()->GetId())
                                   : TTMFilterValue();
    case ffDueDate:
        return task->GetIsDueDate() ? TTMFilterValue(TFilterDate{task->GetDueDate()})
                                    : TTMFilterValue();
    case ffDateCreated:
        return TFilterDate{task->GetDateCreated()};
    case ffDateOpened:
        // A task still in the created state has not been opened, so its opening date is withheld.
        return task->GetStatus() != stCreated ? TTMFilterValue(TFilterDate{task->GetDateOpened()})
                                              : TTMFilterValue();
    case ffDateCompleted:
        return task->GetDone() ? TTMFilterValue(TFilterDate{task->GetDateCompleted()})
                               : TTMFilterValue();
    case ffDateModified:
        return TFilterDate{task->GetDateModified()};
    default:
        return {};
    }
}

void TTMFacade::CopyTasksToClipboard(const std::vector<ITMTask*>& tasks)
{
    if (!mClipboard)
        return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The block holds the version, the owner kind, the task count and then the records;
        // pasting reads them in this order. The archive's scope ends before the buffer is handed
        // over.
        TTMArch arch(&buffer);
        arch.SetMode(TTMArch::ModeWrite);
        arch.WriteInt32(kFormatVersion);
        arch.WriteOwnerKind(1);
        arch.SetVersion(kFormatVersion);
        arch.WriteInt32(static_cast<std::int32_t>(tasks.size()));
        for (ITMTask* task : tasks)
            TTMDatabaseFormat::WriteTaskRecord(arch, task);
    }
    mClipboard->SetData(kClipboardFormat, buffer.data());
}

bool TTMFacade::ClipboardHasTasks() const
{
    return mClipboard && mClipboard->HasFormat(kClipboardFormat);
}

bool TTMFacade::PasteTasksFromClipboard(ITMCategory* category, std::vector<ITMTask*>& tasks)
{
    TMAssert(category != nullptr, "TMFacade", "pasting needs a category");
    // Nothing to paste counts as success and leaves the caller's list untouched.
    if (!ClipboardHasTasks())
        return true;
    QByteArray block = mClipboard->Data(kClipboardFormat);
    QBuffer buffer(&block);
    buffer.open(QIODevice::ReadOnly);
    TTMUpdateBatch batch(this);
    std::vector<ITMTask*> pasted;
    try {
        TTMArch arch(&buffer);
        arch.SetMode(TTMArch::ModeRead);
        const std::int32_t version = arch.ReadInt32();
        if (version < 7)
            throw EArchReadError("clipboard block of an unknown version");
        // A block from a newer format, say 25, is read by the rules of 22; versions below 7 were
        // refused above.
        arch.SetVersion(std::min(version, kFormatVersion));
        arch.SetOwnerKind(arch.ReadOwnerKind());
        const std::int32_t count = arch.ReadInt32();
        // Each record is taken to need at least 60 bytes. With 600 bytes left a count of 10 passes
        // and 11 is refused before a record is read.
        if (count < 0 || count > arch.BytesLeft() / 60)
            throw EArchReadError("clipboard task count out of range");
        for (std::int32_t i = 0; i < count; ++i)
            pasted.push_back(TTMDatabaseFormat::ReadTaskRecord(*this, arch, category));
    } catch (const EArchReadError&) {
        // What was read stays; the views rebuild when the batch closes.
        tasks.insert(tasks.end(), pasted.begin(), pasted.end());
        return false;
    }
    const TDateTime now = TClock::Now();
    for (ITMTask* task : pasted) {
        // Pasted tasks count as new: each is announced and then loses the dates it was copied
        // with, all four set to the same moment.
        mTasks->NotifyTaskAdded(task);
        task->SetDateCreated(now);
        task->SetDateOpened(now);
        task->SetDateModified(now);
        task->SetDateCompleted(now);
        tasks.push_back(task);
    }
    return true;
}
