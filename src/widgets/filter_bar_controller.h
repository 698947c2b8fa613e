#pragma once

#include "presentation/base_ctrl.h"

#include <QPointer>

class QComboBox;
class QMenu;

namespace quill {

class Prompt;

// The "Filters Bar": the list of filter presets ("Custom" when the current
// filter is none of them), "Save Filter As" with "New..." and the presets to
// replace, and "Delete filter preset".
class FilterBarController final : public BaseCtrl
{
    Q_OBJECT

public:
    enum Command
    {
        cmdDeletePreset = 101,
        cmdPresets = 102,
        cmdNewPreset = 103
    };

    explicit FilterBarController(QObject* owner = nullptr);

    void SetPresetList(QComboBox* combo);
    void SetSaveAsMenu(QMenu* menu);
    void SetPrompt(Prompt* prompt) { mPrompt = prompt; }

    void FillPresetList();
    void ChoosePreset(int index);
    void NewPreset();
    void ReplacePreset(int index);
    void DeletePreset();
    bool FilterEmpty() const;
    int SelectedPreset() const;

    // Asks for a preset name; replaceable for tests. Empty for cancel.
    std::function<QString()> AskName;

protected:
    void FacadeChanged() override { FillPresetList(); }
    void CanExecuteActions(bool& allowed) override;
    void AfterLoad(QIODevice*, bool) override { FillPresetList(); }

private:
    void FillSaveAsMenu();

    QPointer<QComboBox> mPresets;
    QPointer<QMenu> mSaveAs;
    Prompt* mPrompt = nullptr;
    bool mFilling = false;
};

} // namespace quill
