#pragma once

#include "presentation/base_ctrl.h"
#include "presentation/command_registry.h"
#include "presentation/filter_rows.h"

#include <QStringList>

namespace quill {

class Prompt;

// The "Filters Bar" without its widgets: the rows that show the current
// filter and change it, the filter presets ("Custom" when the current
// filter is none of them), "Save Filter As" (a new preset or over an old
// one), "Delete filter preset" and "Clear Filter".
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

    // "New..." (under "Save Filter As") and "Delete filter preset".
    void AddCommands(CommandRegistry& registry, const QIcon& deleteIcon);
    // Asks the questions (a preset's name, replacing, deleting).
    void SetPrompt(Prompt* prompt) { mPrompt = prompt; }

    // Filter to rows, then the presets; `filterShown` tells the views.
    void ShowFilter();
    // Rows to filter.
    void ApplyRows();
    FilterRowValues& Rows() { return mRows; }
    QString RowText(int number) { return mRows.RowText(number); }
    // Whether the row's condition filters now (its caption shows in bold).
    bool RowFiltering(int number) const;
    // The completion and name rows apply at once.
    void SetCompletion(int value);
    void SetName(const QString& text);
    // A row's drop-down opens on its buffer, prepared here: true when the
    // row has one. Closing it applies the buffer when it was confirmed.
    bool BeginRowEdit(int number);
    void EndRowEdit(int number, bool confirmed);

    // The presets in their order, and the one shown: the last that equals
    // the filter, or the one a command just chose; -1 for "Custom".
    QStringList PresetNames() const;
    int SelectedPreset() const { return mSelected; }
    void ChoosePreset(int index);
    void NewPreset();
    void ReplacePreset(int index);
    void DeletePreset();
    void ClearFilter();
    bool FilterEmpty() const;

Q_SIGNALS:
    // The rows or the presets changed: views show them again.
    void filterShown();

protected:
    void KernelChanged() override { ShowFilter(); }
    void AfterLoad(QIODevice*, bool) override { ShowFilter(); }

private:
    bool IsOpen() const;
    void ShowPresets(int selected);

    FilterRowValues mRows;
    Prompt* mPrompt = nullptr;
    int mSelected = -1;
};

} // namespace quill
