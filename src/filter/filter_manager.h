#pragma once

#include "engine/base_item.h"
#include "filter_item.h"

#include <functional>

// Gives a task's value for a catalogue field.
using TTMValueProvider =
    std::function<TTMFilterValue(ITMTask* task, TTMFilterFieldCode code, const QString& name)>;

// The current filter ("WorkItem") and the saved presets of a database.
class TTMFilterManager final : public ITMBaseManager
{
public:
    explicit TTMFilterManager(ITMKernel* kernel);
    ~TTMFilterManager() override;

    TTMFilterItem* Preset(int index) const;
    TTMFilterItem* WorkItem() const { return mItems.front().get(); }
    int SavePreset(const QString& name);
    void ApplyPreset(int index);
    void DeletePreset(int index);
    void ReplacePreset(int index);
    // Tells the views that the current filter changed.
    void Changed();
    void BeginUpdate();
    void EndUpdate();
    int PresetCount() const { return mItems.size() < 2 ? 0 : static_cast<int>(mItems.size()) - 1; }
    TTMFilterItem* AddItem();

    void Reset();
    void SetValueProvider(TTMValueProvider provider) { mProvider = std::move(provider); }
    const TTMValueProvider& ValueProvider() const { return mProvider; }

    // Throws EArchReadError on damaged data.
    void LoadFrom(TArch& arch, std::int32_t version);
    void SaveTo(TArch& arch) const;

private:
    void CheckPresetIndex(int index) const;
    void Post(std::uint8_t kind, const QString& text);

    std::vector<std::unique_ptr<TTMFilterItem>> mItems;
    TTMValueProvider mProvider;
};
