#pragma once

#include "model/base_item.h"
#include "model/filter_item.h"

#include <functional>

namespace quill {

// Gives a task's value for a catalogue field.
using ValueProvider =
    std::function<FilterValue(Task* task, FilterFieldCode code, const QString& name)>;

// The current filter ("WorkItem") and the saved presets of a database.
class FilterManager final : public BaseManager
{
public:
    explicit FilterManager(KernelBase* kernel);
    ~FilterManager() override;

    FilterItem* Preset(int index) const;
    FilterItem* WorkItem() const { return mItems.front().get(); }
    int SavePreset(const QString& name);
    void ApplyPreset(int index);
    void DeletePreset(int index);
    void ReplacePreset(int index);
    // Tells the views that the current filter changed.
    void Changed();
    void BeginUpdate();
    void EndUpdate();
    int PresetCount() const { return mItems.size() < 2 ? 0 : static_cast<int>(mItems.size()) - 1; }
    FilterItem* AddItem();

    void Reset();
    void SetValueProvider(ValueProvider provider) { mProvider = std::move(provider); }
    const ValueProvider& GetValueProvider() const { return mProvider; }

    // Throws ArchReadError on damaged data.
    void LoadFrom(Archive& arch, std::int32_t version);
    void SaveTo(Archive& arch) const;

private:
    void CheckPresetIndex(int index) const;
    void Post(std::uint8_t kind, const QString& text);

    std::vector<std::unique_ptr<FilterItem>> mItems;
    ValueProvider mProvider;
};

} // namespace quill
