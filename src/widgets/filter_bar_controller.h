#pragma once

#include "presentation/base_ctrl.h"
#include "presentation/command_registry.h"
#include "presentation/filter_rows.h"

#include <QPointer>

class QComboBox;
class QMenu;

namespace quill {

class BaseEditDialog;
class EditDateFilterDialog;
class EditFilterCheckListDialog;
class FilterPropertyGrid;
class Prompt;

// The "Filters Bar": the rows that show the current filter and change it,
// the list of filter presets ("Custom" when the current filter is none of
// them), "Save Filter As" with "New..." and the presets to replace,
// "Delete filter preset" and "Clear Filter".
class FilterBarController final : public BaseCtrl
{
    Q_OBJECT

public:
    enum Command
    {
        cmdDeletePreset = 3001,
        cmdNewPreset
    };

    explicit FilterBarController(QObject* owner = nullptr);
    ~FilterBarController() override;

    // "New..." (under "Save Filter As") and "Delete filter preset".
    void AddCommands(CommandRegistry& registry, const QIcon& deleteIcon);

    void SetGrid(FilterPropertyGrid* grid);
    void SetPresetList(QComboBox* combo);
    void SetSaveAsMenu(QMenu* menu);
    void SetPrompt(Prompt* prompt) { mPrompt = prompt; }
    // The program's settings file, where drop-downs keep their sizes.
    void SetSettingsFile(const QString& path) { mSettingsFile = path; }

    // Filter to rows, then the preset list.
    void ShowFilter();
    // Rows to filter.
    void ApplyRows();
    FilterRowValues& Rows() { return mRows; }

    void FillPresetList();
    void ChoosePreset(int index);
    void NewPreset();
    void ReplacePreset(int index);
    void DeletePreset();
    void ClearFilter();
    bool FilterEmpty() const;
    int SelectedPreset() const;

    // Opens the drop-down of a date or check-list row; closing it applies
    // the row when its editor was confirmed.
    void OpenDropDown(int number);
    BaseEditDialog* OpenEditor() const;
    int EditingRow() const { return mEditingRow; }

    // Asks for a preset name; replaceable for tests. Empty for cancel.
    std::function<QString()> AskName;

protected:
    void KernelChanged() override { ShowFilter(); }
    void AfterLoad(QIODevice*, bool) override { ShowFilter(); }

private:
    void FillSaveAsMenu();
    void CloseDropDown(bool confirmed);
    QString PopupSection() const;

    QPointer<FilterPropertyGrid> mGrid;
    QPointer<QComboBox> mPresets;
    QPointer<QMenu> mSaveAs;
    QPointer<EditDateFilterDialog> mDateEditor;
    QPointer<EditFilterCheckListDialog> mCheckListEditor;
    FilterRowValues mRows;
    Prompt* mPrompt = nullptr;
    QString mSettingsFile;
    int mEditingRow = -1;
    bool mFilling = false;
};

} // namespace quill
