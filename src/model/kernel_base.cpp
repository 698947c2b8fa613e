#include "kernel_base.h"

#include "base/errors.h"
#include "model/listeners.h"
#include "model/undo_journal.h"

namespace quill {

KernelBase::KernelBase(Prompt* prompt) : mPrompt(prompt)
{
    // The hub is made first and destroyed last, so it is there for the whole life of the managers.
    mEvents = std::make_unique<EventManager>();
    mTasks = std::make_unique<TaskManager>(this);
    mCategories = std::make_unique<CategoryManager>(this);
    mResources = std::make_unique<ResourceManager>(this);
    mAssignments = std::make_unique<AssignmentManager>(this);
    mFilters = std::make_unique<FilterManager>(this);
    // Capturing `this` is sound because the kernel owns the filter manager that keeps the
    // callback. The name is ignored, as the code already identifies the field.
    mFilters->SetValueProvider([this](Task* task, FilterFieldCode code, const QString&) {
        return GetTaskFieldValue(task, code);
    });
    mFilterStruct = std::make_unique<FilterStruct>();
    mFilterStruct->FillDefaults();
    EnsureCategoryFilterField();
    // A deleted category leaves the category condition of the current filter.
    mCategories->OnCategoryDeleted = [this](const QString& id) {
        // The cast gives null when the field is missing or of another kind, and the deletion is
        // then ignored.
        if (auto* field = dynamic_cast<FilterItemField_Array*>(
                mFilters->WorkItem()->FindField(QStringLiteral("FCategory"))))
            if (field->HasMember(id))
                field->RemoveMember(id);
    };
}

KernelBase::~KernelBase()
{
    // The task manager was handed a plain pointer to the journal, so it has to let go before the
    // journal is destroyed.
    mTasks->SetJournal(nullptr);
    mJournal.reset();
    mFilters.reset();
    mFilterStruct.reset();
    mAssignments.reset();
    mResources.reset();
    mCategories.reset();
    mTasks.reset();
    mKernelListeners.clear();
    mEvents.reset();
}

// Can be called repeatedly: an existing field is left as it is. The system flag lets a new one
// survive RemoveFields(false) and the applying of a preset.
void KernelBase::EnsureCategoryFilterField()
{
    FilterItem* current = mFilters->WorkItem();
    if (!current->FindField(QStringLiteral("FCategory")))
        current->AddField(kKindArray, QStringLiteral("FCategory"))->SetSystem(true);
}

void KernelBase::AddKernelListener(KernelListener* listener)
{
    AddUnique(mKernelListeners, listener);
}

void KernelBase::RemoveKernelListener(KernelListener* listener)
{
    RemoveListenerFrom(mKernelListeners, listener);
}

void KernelBase::EnableUndo()
{
    // A second call keeps the history already collected.
    if (mJournal)
        return;
    mJournal = std::make_unique<UndoJournal>(*this);
    mTasks->SetJournal(mJournal.get());
}

void KernelBase::NameUndoStep(const QString& name)
{
    if (mJournal)
        mJournal->NameStep(name);
}

void KernelBase::BeginUpdate()
{
    // Two nested batches take the count 1, 2, 1, 0, and only the steps from 0 to 1 and from 1 to 0
    // are announced. Listeners are told before the hub here and after it in EndUpdate, so their
    // bracket encloses the hub's.
    if (mUpdateCount++ == 0) {
        if (mJournal)
            mJournal->BatchOpened();
        NotifyAll(mKernelListeners, [](KernelListener* l) { l->BeginUpdate(); });
        mEvents->BeginUpdate();
    }
}

void KernelBase::EndUpdate()
{
    if (mUpdateCount <= 0)
        return;
    // Still inside the batch: the views note these with the rest of it.
    if (mUpdateCount == 1 && mTasks)
        mTasks->AnnounceChanges();
    if (--mUpdateCount == 0) {
        if (mJournal)
            mJournal->BatchClosed();
        mEvents->EndUpdate();
        NotifyAll(mKernelListeners, [](KernelListener* l) { l->EndUpdate(); });
    }
}

void KernelBase::ClearModel()
{
    UpdateBatch batch(this);
    // Assignments refer to tasks and resources, and tasks to categories, so what refers goes
    // before what it refers to.
    mAssignments->Clear();
    mResources->Clear();
    mTasks->Clear();
    mCategories->Clear();
    mFilters->Reset();
}

FilterValue KernelBase::GetTaskFieldValue(Task* task, const QString& fieldName)
{
    return GetTaskFieldValue(task, FilterFieldCodeOf(fieldName));
}

FilterValue KernelBase::GetTaskFieldValue(Task* task, FilterFieldCode code)
{
    TMAssert(task != nullptr, "TMFacade", "a field value needs a task");
    switch (code) {
    case ffDone:
        // Done is 1 and not done is 2, so neither state is 0.
        return std::int32_t{task->GetDone() ? 1 : 2};
    case ffStatus:
        return std::int32_t{task->GetStatus()};
    case ffPriority:
        return std::int32_t{task->GetPriority()};
    case ffAssignment: {
        std::vector<Resource*> resources;
        mAssignments->ResourcesOfTask(task, resources);
        // A task without resources has no value, rather than an empty list.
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
        // Both branches are wrapped because the conditional operator needs one common type.
        return task->GetCategory() ? FilterValue(task->GetCategory()->GetId()) : FilterValue();
    case ffDueDate:
        return task->GetIsDueDate() ? FilterValue(FilterDate{task->GetDueDate()}) : FilterValue();
    case ffDateCreated:
        return FilterDate{task->GetDateCreated()};
    case ffDateOpened:
        // The opening date counts only once the status has moved on from stCreated.
        return task->GetStatus() != stCreated ? FilterValue(FilterDate{task->GetDateOpened()})
                                              : FilterValue();
    case ffDateCompleted:
        return task->GetDone() ? FilterValue(FilterDate{task->GetDateCompleted()}) : FilterValue();
    case ffDateModified:
        return FilterDate{task->GetDateModified()};
    // ffUnknown ends here, so an unknown field name gives no value.
    default:
        return {};
    }
}

} // namespace quill
