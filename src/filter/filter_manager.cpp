/*
 * Keeps the live filter and its saved presets in one vector. Slot 0 is the live filter, made by
 * the constructor and left in place by Reset; preset n sits in slot n + 1, so preset indexes are
 * shifted by one on the way to the vector. Saving, applying and replacing a preset copy conditions
 * between slot 0 and a preset through Assign, then post an event. LoadFrom reads back the exact
 * sequence that SaveTo writes.
 */
#include "filter_manager.h"

#include "engine/errors.h"
#include "engine/event_manager.h"
#include "engine/kernel.h"
#include "storage/arch.h"

TTMFilterManager::TTMFilterManager(ITMKernel* kernel) : ITMBaseManager(kernel)
{
    AddItem()->SetName(QStringLiteral("WorkItem"));
}

TTMFilterManager::~TTMFilterManager() = default;

TTMFilterItem* TTMFilterManager::Preset(int index) const
{
    return index >= 0 && index < PresetCount() ? mItems[static_cast<std::size_t>(index) + 1].get()
                                               : nullptr;
}

TTMFilterItem* TTMFilterManager::AddItem()
{
    // The vector owns the filter through a pointer, so the address returned here stays valid when
    // the vector grows.
    mItems.push_back(std::make_unique<TTMFilterItem>(this));
    return mItems.back().get();
}

void TTMFilterManager::CheckPresetIndex(int index) const
{
    TMAssert(index >= 0 && index < PresetCount(), "TMFilterManager", "preset index out of range");
}

void TTMFilterManager::Post(std::uint8_t kind, const QString& text)
{
    if (TTMEventManager* hub = GetKernel()->GetEventManager())
        hub->Post(kind, text);
}

int TTMFilterManager::SavePreset(const QString& name)
{
    TTMUpdateBatch batch(GetKernel());
    TTMFilterItem* preset = AddItem();
    preset->SetName(name);
    preset->Assign(*WorkItem(), false);
    Post(evPresetSaved, preset->GetId());
    return PresetCount() - 1;
}

void TTMFilterManager::ApplyPreset(int index)
{
    // Preset gives null outside 0 to PresetCount() - 1, and its result is dereferenced below.
    CheckPresetIndex(index);
    TTMUpdateBatch batch(GetKernel());
    WorkItem()->Assign(*Preset(index), false);
    Changed();
}

void TTMFilterManager::DeletePreset(int index)
{
    CheckPresetIndex(index);
    TTMUpdateBatch batch(GetKernel());
    // Posted before the erase, because the id is read from the preset that the erase destroys.
    Post(evPresetDeleting, Preset(index)->GetId());
    mItems.erase(mItems.begin() + index + 1);
}

void TTMFilterManager::ReplacePreset(int index)
{
    CheckPresetIndex(index);
    TTMUpdateBatch batch(GetKernel());
    Preset(index)->Assign(*WorkItem(), false);
    Post(evPresetReplaced, Preset(index)->GetId());
}

void TTMFilterManager::Changed()
{
    Post(evFilterChanged, QString());
}

void TTMFilterManager::BeginUpdate()
{
    GetKernel()->BeginUpdate();
}

void TTMFilterManager::EndUpdate()
{
    GetKernel()->EndUpdate();
}

void TTMFilterManager::Reset()
{
    TTMUpdateBatch batch(GetKernel());
    // Deleting from the end moves no other preset, and slot 0 is not counted, so the live filter
    // survives.
    while (PresetCount() > 0)
        DeletePreset(PresetCount() - 1);
    TTMFilterItem* current = WorkItem();
    current->RemoveFields(false);
    for (int i = 0; i < current->FieldCount(); ++i)
        current->Field(i)->Clear();
}

void TTMFilterManager::LoadFrom(TArch& arch, std::int32_t version)
{
    Reset();
    SetId(arch.ReadString());
    SetName(arch.ReadString());
    WorkItem()->LoadFrom(arch, version);
    const std::int32_t count = arch.ReadInt32();
    constexpr qint64 kMinFilter = 4 + 4 + 4;
    // A filter takes at least 12 bytes here, so with 100 bytes left a count above 8 is refused
    // before a preset is added.
    if (count < 0 || count > arch.BytesLeft() / kMinFilter)
        throw EArchReadError("preset count out of range");
    for (std::int32_t i = 0; i < count; ++i)
        AddItem()->LoadFrom(arch, version);
}

void TTMFilterManager::SaveTo(TArch& arch) const
{
    arch.WriteString(GetId());
    arch.WriteString(GetName());
    WorkItem()->SaveTo(arch);
    arch.WriteInt32(PresetCount());
    for (int i = 0; i < PresetCount(); ++i)
        Preset(i)->SaveTo(arch);
}
