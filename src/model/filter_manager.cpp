/*
 * Keeps the current filter and the presets in one list: slot 0 is the current filter and presets
 * follow from slot 1. Saving, applying and replacing a preset copy the ordinary fields between the
 * two and leave system fields where they are. These operations run inside a kernel batch and
 * report through the event hub.
 */
#include "filter_manager.h"

#include "base/archive.h"
#include "base/errors.h"
#include "model/event_manager.h"
#include "model/kernel_base.h"

namespace quill {

FilterManager::FilterManager(KernelBase* kernel) : BaseManager(kernel)
{
    // Fills slot 0 at once, because WorkItem takes the front of the list without a test and
    // PresetCount leaves that slot out.
    AddItem()->SetName(QStringLiteral("WorkItem"));
}

FilterManager::~FilterManager() = default;

FilterItem* FilterManager::Preset(int index) const
{
    // Preset 0 is slot 1. With three items in the list the valid indexes are 0 and 1.
    return index >= 0 && index < PresetCount() ? mItems[static_cast<std::size_t>(index) + 1].get()
                                               : nullptr;
}

FilterItem* FilterManager::AddItem()
{
    mItems.push_back(std::make_unique<FilterItem>(this));
    return mItems.back().get();
}

void FilterManager::CheckPresetIndex(int index) const
{
    TMAssert(index >= 0 && index < PresetCount(), "TMFilterManager", "preset index out of range");
}

void FilterManager::Post(std::uint8_t kind, const QString& text)
{
    // Without a hub the event is dropped.
    if (EventManager* hub = GetKernel()->GetEventManager())
        hub->Post(kind, text);
}

int FilterManager::SavePreset(const QString& name)
{
    UpdateBatch batch(GetKernel());
    FilterItem* preset = AddItem();
    preset->SetName(name);
    preset->Assign(*WorkItem(), false);
    Post(evPresetSaved, preset->GetId());
    // The new preset was appended, so it has the last index.
    return PresetCount() - 1;
}

void FilterManager::ApplyPreset(int index)
{
    CheckPresetIndex(index);
    UpdateBatch batch(GetKernel());
    WorkItem()->Assign(*Preset(index), false);
    Changed();
}

void FilterManager::DeletePreset(int index)
{
    CheckPresetIndex(index);
    UpdateBatch batch(GetKernel());
    // Posted before the erase, while the preset still exists and its id can be read.
    Post(evPresetDeleting, Preset(index)->GetId());
    mItems.erase(mItems.begin() + index + 1);
}

void FilterManager::ReplacePreset(int index)
{
    CheckPresetIndex(index);
    UpdateBatch batch(GetKernel());
    Preset(index)->Assign(*WorkItem(), false);
    Post(evPresetReplaced, Preset(index)->GetId());
}

void FilterManager::Changed()
{
    Post(evFilterChanged, QString());
}

void FilterManager::BeginUpdate()
{
    GetKernel()->BeginUpdate();
}

void FilterManager::EndUpdate()
{
    GetKernel()->EndUpdate();
}

void FilterManager::Reset()
{
    UpdateBatch batch(GetKernel());
    // Going from the last preset down means that no other preset changes its index on the way.
    while (PresetCount() > 0)
        DeletePreset(PresetCount() - 1);
    FilterItem* current = WorkItem();
    current->RemoveFields(false);
    // Only system fields are left by now; they are emptied, not removed.
    for (int i = 0; i < current->FieldCount(); ++i)
        current->Field(i)->Clear();
}

void FilterManager::LoadFrom(Archive& arch, std::int32_t version)
{
    Reset();
    SetId(arch.ReadString());
    SetName(arch.ReadString());
    // This replaces system fields too, so the category condition is there afterwards only if the
    // data held it or EnsureCategoryFilterField adds it.
    WorkItem()->LoadFrom(arch, version);
    const std::int32_t count = arch.ReadInt32();
    // The least size of a filter, 12 bytes: 120 bytes left allow at most 10 presets.
    constexpr qint64 kMinFilter = 4 + 4 + 4;
    if (count < 0 || count > arch.BytesLeft() / kMinFilter)
        throw ArchReadError("preset count out of range");
    for (std::int32_t i = 0; i < count; ++i)
        AddItem()->LoadFrom(arch, version);
}

void FilterManager::SaveTo(Archive& arch) const
{
    arch.WriteString(GetId());
    arch.WriteString(GetName());
    WorkItem()->SaveTo(arch);
    arch.WriteInt32(PresetCount());
    for (int i = 0; i < PresetCount(); ++i)
        Preset(i)->SaveTo(arch);
}

} // namespace quill
