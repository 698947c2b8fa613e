/*
 * Keeps the current filter, the values of the bar's rows and the index of the shown preset in
 * step. Row edits go through ApplyRows, which rebuilds the filter from the rows; filter and preset
 * events come back through ShowFilter, which refills the rows and looks for an equal preset. Both
 * end in the signal that tells views to redraw. The preset commands change the filter manager
 * first and refresh afterwards. While the kernel is not open, the filter and the presets are left
 * unchanged.
 */
#include "filter_bar_controller.h"

#include "base/prompt.h"
#include "kernel/kernel.h"
#include "model/event_manager.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"

namespace quill {

FilterBarController::FilterBarController(QObject* owner) : BaseCtrl(owner)
{
    for (std::uint8_t kind : {evFilterChanged, evPresetDeleting, evPresetReplaced, evPresetSaved})
        RegisterEventHandler(kind, [this] { ShowFilter(); });
}

void FilterBarController::AddCommands(CommandRegistry& registry, const QIcon& deleteIcon)
{
    // The conditions are evaluated when called, not here, and the lambdas hold `this`, so the
    // controller must outlive the commands.
    const auto open = [this] { return IsOpen(); };
    quill::Command newPreset;
    newPreset.id = cmdNewPreset;
    newPreset.name = QStringLiteral("actionNewFilterPreset");
    newPreset.caption = QStringLiteral("New...");
    newPreset.enabled = [this, open] { return open() && !FilterEmpty(); };
    newPreset.run = [this] { NewPreset(); };
    registry.Add(std::move(newPreset));
    quill::Command deletePreset;
    deletePreset.id = cmdDeletePreset;
    deletePreset.name = QStringLiteral("actionDeleteFilterPreset");
    deletePreset.caption = QStringLiteral("Delete filter preset");
    deletePreset.icon = deleteIcon;
    deletePreset.enabled = [this, open] { return open() && SelectedPreset() >= 0; };
    deletePreset.run = [this] { DeletePreset(); };
    registry.Add(std::move(deletePreset));
}

bool FilterBarController::IsOpen() const
{
    return GetKernel() && GetKernel()->IsOpen();
}

void FilterBarController::ShowFilter()
{
    int selected = -1;
    if (GetKernel()) {
        FilterManager* filters = GetKernel()->Filters();
        mRows.Show(*filters->WorkItem(), *GetKernel()->GetFilterStruct());
        // The rows are filled whenever there is a kernel, but presets are compared only when it is
        // open. If presets 1 and 3 both equal the filter, 3 is selected.
        if (GetKernel()->IsOpen())
            for (int i = 0; i < filters->PresetCount(); ++i)
                if (filters->Preset(i)->EqualsFilter(*filters->WorkItem()))
                    selected = i; // the last one that matches
    }
    ShowPresets(selected);
}

void FilterBarController::ShowPresets(int selected)
{
    mSelected = selected;
    Q_EMIT filterShown();
}

bool FilterBarController::RowFiltering(int number) const
{
    return GetKernel() && FilterRowValues::Filtering(*GetKernel()->Filters()->WorkItem(),
                                                     *GetKernel()->GetFilterStruct(), number);
}

void FilterBarController::SetCompletion(int value)
{
    mRows.completion = value;
    ApplyRows();
}

void FilterBarController::SetName(const QString& text)
{
    mRows.name = text;
    ApplyRows();
}

void FilterBarController::ApplyRows()
{
    if (!IsOpen())
        return;
    FilterManager* filters = GetKernel()->Filters();
    FilterItem* current = filters->WorkItem();
    // The controller does not react to its own change half way; the refresh
    // at the end takes the place of that reaction, also after a failure.
    SetEventsPaused(true);
    // Declared before BeginUpdate so that its destructor runs after EndUpdate, on the normal and
    // on the throwing path. Events raised by EndUpdate therefore still find the controller paused.
    struct Resume
    {
        FilterBarController* self;
        ~Resume()
        {
            self->SetEventsPaused(false);
            self->ShowFilter();
        }
    } resume{this};
    filters->BeginUpdate();
    try {
        // ApplyTo only adds fields, so the old ones must go first; otherwise a row set back to no
        // condition would go on filtering.
        current->RemoveFields(false);
        mRows.ApplyTo(*current, *GetKernel()->GetFilterStruct());
        filters->Changed();
    } catch (...) {
        filters->EndUpdate();
        throw;
    }
    filters->EndUpdate();
}

bool FilterBarController::BeginRowEdit(int number)
{
    const FilterRow* row = FindFilterRow(number);
    if (!row || !IsOpen())
        return false;
    if (row->editor == FilterRow::DateEditor) {
        DateFilterDataObject& buffer = mRows.DateBuffer(number);
        if (number == ffDateCreated || number == ffDateModified)
            buffer.showEmptyOption = false; // every task has these dates
        return true;
    }
    // A check list has a buffer but needs no preparation here; the completion and text rows have
    // none.
    return row->editor == FilterRow::CheckList;
}

void FilterBarController::EndRowEdit(int, bool confirmed)
{
    // The row number is not needed, because ApplyRows writes all the rows.
    if (confirmed)
        ApplyRows();
}

void FilterBarController::ClearFilter()
{
    if (!IsOpen() || FilterEmpty())
        return;
    FilterManager* filters = GetKernel()->Filters();
    filters->BeginUpdate();
    filters->WorkItem()->RemoveFields(false); // the category choice stays
    filters->EndUpdate();
}

bool FilterBarController::FilterEmpty() const
{
    return !GetKernel() || GetKernel()->Filters()->WorkItem()->IsEmpty();
}

QStringList FilterBarController::PresetNames() const
{
    QStringList names;
    if (!IsOpen())
        return names;
    FilterManager* filters = GetKernel()->Filters();
    for (int i = 0; i < filters->PresetCount(); ++i)
        names << filters->Preset(i)->GetName();
    return names;
}

void FilterBarController::ChoosePreset(int index)
{
    if (!IsOpen() || index < 0)
        return;
    FilterManager* filters = GetKernel()->Filters();
    // The range test must come first, since the comparison reads the preset.
    if (index >= filters->PresetCount() ||
        filters->Preset(index)->EqualsFilter(*filters->WorkItem()))
        return;
    filters->ApplyPreset(index);
    ShowFilter();
}

void FilterBarController::NewPreset()
{
    if (!IsOpen() || !mPrompt)
        return;
    const QString name =
        mPrompt->AskText(QStringLiteral("Enter filter preset name"), {}, QStringLiteral("Name"));
    if (name.isEmpty())
        return;
    const int index = GetKernel()->Filters()->SavePreset(name);
    ShowFilter();
    // ShowFilter picks the last equal preset, which may be another one with the same conditions.
    // This second call moves the selection to the one just saved.
    if (index >= 0)
        ShowPresets(index);
}

void FilterBarController::ReplacePreset(int index)
{
    if (!IsOpen())
        return;
    FilterManager* filters = GetKernel()->Filters();
    if (index < 0 || index >= filters->PresetCount())
        return;
    // Without a prompt the preset is replaced unasked; NewPreset cannot do without one, as it
    // needs the name.
    if (mPrompt && !mPrompt->Confirm(QStringLiteral("Do you want to replace filter preset '%1'?")
                                         .arg(filters->Preset(index)->GetName())))
        return;
    filters->ReplacePreset(index);
    ShowFilter();
    ShowPresets(index);
}

void FilterBarController::DeletePreset()
{
    int index = SelectedPreset();
    if (index < 0 || !IsOpen())
        return;
    FilterManager* filters = GetKernel()->Filters();
    if (mPrompt && !mPrompt->Confirm(QStringLiteral("Do you want to delete filter preset '%1'?")
                                         .arg(filters->Preset(index)->GetName())))
        return;
    {
        // The deletion and the choice of a successor form one batch, and the block ends it before
        // ShowFilter reads the result.
        UpdateBatch batch(GetKernel());
        filters->DeletePreset(index);
        // The index now stands for the preset that followed the deleted one. Deleting the last of
        // three (index 2) leaves a count of 2, so it steps back to 1; deleting the only one gives
        // -1, and no preset is applied.
        if (index == filters->PresetCount())
            --index;
        if (index >= 0)
            filters->ApplyPreset(index);
    }
    ShowFilter();
    if (index >= 0)
        ShowPresets(index);
}

} // namespace quill
