/*
 * Keeps the filter rows, the preset list and the preset menu in step with the kernel's current
 * filter. ShowFilter copies the filter into mRows and from there into the grid; ApplyRows writes
 * mRows back into the filter and refreshes. The drop-down editors are given buffers inside mRows,
 * so a confirmed one takes effect through ApplyRows. mEditingRow tells which row's drop-down is
 * open and selects both its editor and its settings section. Widgets are held by QPointer, since
 * they can be destroyed before the controller.
 */
#include "filter_bar_controller.h"

#include "base/prompt.h"
#include "base/settings.h"
#include "kernel/kernel.h"
#include "model/event_manager.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"
#include "widgets/dialogs.h"
#include "widgets/filter_editors.h"
#include "widgets/filter_property_grid.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

namespace quill {

namespace {
const QString kPopupHeight = QStringLiteral("PopupHeight");
const QString kPopupWidth = QStringLiteral("PopupWidth");
} // namespace

FilterBarController::FilterBarController(QObject* owner) : BaseCtrl(owner)
{
    // A change to the filter or to the presets leads to the same full refresh, because a changed
    // preset can also alter which one matches the current filter.
    for (std::uint8_t kind : {evFilterChanged, evPresetDeleting, evPresetReplaced, evPresetSaved})
        RegisterEventHandler(kind, [this] { ShowFilter(); });
}

void FilterBarController::AddCommands(CommandRegistry& registry, const QIcon& deleteIcon)
{
    // Evaluated at each query, not once, so the commands follow a kernel that is opened or closed
    // later. The functions below capture this and may run only while the controller lives.
    const auto open = [this] { return GetKernel() && GetKernel()->IsOpen(); };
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

// QObject's own destructor would drop these connections too, but only after the members here are
// gone; a finished signal in between would reach destroyed state.
FilterBarController::~FilterBarController()
{
    // The editors belong to the grid's window; a closing one must not call back.
    for (BaseEditDialog* editor : {static_cast<BaseEditDialog*>(mDateEditor.data()),
                                   static_cast<BaseEditDialog*>(mCheckListEditor.data())})
        if (editor)
            disconnect(editor, nullptr, this, nullptr);
}

void FilterBarController::SetGrid(FilterPropertyGrid* grid)
{
    // Without this, a replaced grid that still exists would keep changing the rows.
    if (mGrid)
        disconnect(mGrid, nullptr, this, nullptr);
    mGrid = grid;
    if (grid) {
        connect(grid, &FilterPropertyGrid::completionChosen, this, [this](int value) {
            mRows.completion = value;
            ApplyRows();
        });
        connect(grid, &FilterPropertyGrid::nameEntered, this, [this](const QString& text) {
            mRows.name = text;
            ApplyRows();
        });
        connect(grid, &FilterPropertyGrid::dropDownRequested, this,
                &FilterBarController::OpenDropDown);
    }
    ShowFilter();
}

// Also reads the filter when there is no grid, so mRows stays current for callers of Rows().
// Without a kernel the rows keep their values and only the preset list is refreshed.
void FilterBarController::ShowFilter()
{
    if (GetKernel()) {
        const FilterItem& current = *GetKernel()->Filters()->WorkItem();
        const FilterStruct& catalogue = *GetKernel()->GetFilterStruct();
        mRows.Show(current, catalogue);
        if (!mGrid) {
            FillPresetList();
            return;
        }
        mGrid->SetCompletion(mRows.completion);
        mGrid->SetName(mRows.name);
        for (const FilterRow& row : FilterRows()) {
            mGrid->SetRowText(row.number, mRows.RowText(row.number));
            mGrid->SetRowFiltering(row.number,
                                   FilterRowValues::Filtering(current, catalogue, row.number));
        }
        // An open drop-down shows the row's new value.
        if (mEditingRow >= 0 && mDateEditor && mDateEditor->isVisible())
            mDateEditor->SetData(&mRows.DateBuffer(mEditingRow));
        if (mEditingRow >= 0 && mCheckListEditor && mCheckListEditor->isVisible())
            mCheckListEditor->SetData(&mRows.ArrayBuffer(mEditingRow));
    }
    FillPresetList();
}

// Rebuilds the filter from all rows, not just the edited one. Does nothing while the kernel is
// closed.
void FilterBarController::ApplyRows()
{
    if (!GetKernel() || !GetKernel()->IsOpen())
        return;
    FilterManager* filters = GetKernel()->Filters();
    FilterItem* current = filters->WorkItem();
    // The controller does not react to its own change half way; the refresh
    // at the end takes the place of that reaction, also after a failure.
    SetEventsPaused(true);
    // Declared before BeginUpdate, so it is destroyed after EndUpdate on both the normal and the
    // throwing path: events stay paused until the update is closed.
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
        // Fields are removed first, so a row that no longer filters leaves no old condition
        // behind. As in ClearFilter, false spares the category choice.
        current->RemoveFields(false);
        mRows.ApplyTo(*current, *GetKernel()->GetFilterStruct());
        filters->Changed();
    } catch (...) {
        // BeginUpdate must be paired on failure as well; the exception then goes on to the caller.
        filters->EndUpdate();
        throw;
    }
    filters->EndUpdate();
}

// Unlike ApplyRows, this neither pauses events nor calls ShowFilter; the rows follow through the
// handlers registered in the constructor.
void FilterBarController::ClearFilter()
{
    if (!GetKernel() || !GetKernel()->IsOpen() || FilterEmpty())
        return;
    FilterManager* filters = GetKernel()->Filters();
    filters->BeginUpdate();
    filters->WorkItem()->RemoveFields(false); // the category choice stays
    filters->EndUpdate();
}

// One section per row: row 4 gives "PopupPosition4". Valid only while mEditingRow is still set.
QString FilterBarController::PopupSection() const
{
    return QStringLiteral("PopupPosition") + QString::number(mEditingRow);
}

// Null when no drop-down is open, or when the editor was destroyed along with the grid. Whatever
// is not a date row counts as a check list, which holds because OpenDropDown sets mEditingRow for
// these two kinds only.
BaseEditDialog* FilterBarController::OpenEditor() const
{
    if (mEditingRow < 0)
        return nullptr;
    const FilterRow* row = FindFilterRow(mEditingRow);
    if (row && row->editor == FilterRow::DateEditor)
        return mDateEditor;
    return mCheckListEditor;
}

void FilterBarController::OpenDropDown(int number)
{
    // Released from any previous row first.
    if (BaseEditDialog* previous = OpenEditor())
        previous->Cancel();
    // Needed even when there was no editor to cancel, for instance after its grid was destroyed;
    // otherwise an early return below would leave a stale row number.
    mEditingRow = -1;
    const FilterRow* row = FindFilterRow(number);
    if (!mGrid || !row || !GetKernel() || !GetKernel()->IsOpen())
        return;
    BaseEditDialog* editor = nullptr;
    // Called once per editor, at its creation. The editors are reused, and connecting again at
    // each opening would run CloseDropDown several times for one close.
    const auto prepare = [this](BaseEditDialog* form) {
        form->setWindowFlags(Qt::Popup);
        connect(form, &QDialog::finished, this,
                [this](int result) { CloseDropDown(result == QDialog::Accepted); });
    };
    if (row->editor == FilterRow::DateEditor) {
        if (!mDateEditor) {
            mDateEditor = new EditDateFilterDialog(mGrid);
            prepare(mDateEditor);
        }
        DateFilterDataObject& buffer = mRows.DateBuffer(number);
        if (number == ffDateCreated || number == ffDateModified)
            buffer.showEmptyOption = false; // every task has these dates
        mDateEditor->SetData(&buffer);
        editor = mDateEditor;
    } else if (row->editor == FilterRow::CheckList) {
        if (!mCheckListEditor) {
            mCheckListEditor = new EditFilterCheckListDialog(mGrid);
            prepare(mCheckListEditor);
        }
        mCheckListEditor->SetData(&mRows.ArrayBuffer(number));
        editor = mCheckListEditor;
    } else {
        // Rows of other kinds are edited in the grid itself, so mEditingRow stays -1.
        return;
    }
    // Must come before the size is read, since PopupSection uses it.
    mEditingRow = number;

    QWidget* field = mGrid->Field(number);
    // At least as wide as the field it drops from, unless a stored size replaces this one.
    QSize size = editor->sizeHint().expandedTo(QSize(field->width(), 0));
    if (!mSettingsFile.isEmpty()) {
        const Settings settings(mSettingsFile);
        // The size just computed serves as the default for a row without stored values. A stored
        // size below the editor's minimum is enlarged.
        size = QSize(settings.Read(PopupSection(), kPopupWidth, size.width()),
                     settings.Read(PopupSection(), kPopupHeight, size.height()))
                   .expandedTo(editor->minimumSizeHint());
    }
    QPoint at = field->mapToGlobal(QPoint(0, field->height()));
    if (const QScreen* screen = field->screen()) {
        const QRect room = screen->availableGeometry();
        size = size.boundedTo(room.size());
        // Opens above the field when there is no room below. With room.bottom() 1079, a field at
        // 1000 of height 24 and a popup of height 200, 1024 + 200 exceeds 1079, so the popup goes
        // to 1000 - 200 = 800.
        if (at.y() + size.height() > room.bottom())
            at.setY(field->mapToGlobal(QPoint(0, 0)).y() - size.height());
        // std::clamp needs a lower bound no greater than the upper. A popup of width 1920 on a
        // screen spanning 0 to 1919 would give an upper bound of -1, hence the std::max.
        at.setX(
            std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        // A popup moved above the field may reach past the top edge; its top is kept visible
        // instead.
        at.setY(std::max(at.y(), room.top()));
    }
    editor->setGeometry(QRect(at, size));
    editor->show();
    editor->activateWindow();
}

void FilterBarController::CloseDropDown(bool confirmed)
{
    BaseEditDialog* editor = OpenEditor();
    if (!editor)
        return;
    // The size is stored for a cancelled drop-down too. This must precede the reset of
    // mEditingRow, on which PopupSection depends.
    if (!mSettingsFile.isEmpty()) {
        try {
            Settings settings(mSettingsFile);
            settings.Write(PopupSection(), kPopupHeight, editor->height());
            settings.Write(PopupSection(), kPopupWidth, editor->width());
        } catch (const SettingsWriteError&) {
            // The drop-down opens at its usual size next time; nothing else is lost.
        }
    }
    // Reset before ApplyRows, whose closing ShowFilter would otherwise treat the row as still
    // being edited.
    const int number = std::exchange(mEditingRow, -1);
    if (confirmed) {
        if (mGrid)
            mGrid->SetRowText(number, mRows.RowText(number));
        ApplyRows();
    }
}

void FilterBarController::SetPresetList(QComboBox* combo)
{
    if (mPresets)
        disconnect(mPresets, nullptr, this, nullptr);
    mPresets = combo;
    if (combo) {
        combo->setEditable(true); // shows "Custom" when no preset is the filter
        combo->lineEdit()->setReadOnly(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // QComboBox emits activated for a user's choice only, so the setCurrentIndex calls in this
        // class do not apply presets.
        connect(combo, &QComboBox::activated, this, &FilterBarController::ChoosePreset);
    }
    FillPresetList();
}

void FilterBarController::SetSaveAsMenu(QMenu* menu)
{
    mSaveAs = menu;
    // Filled at each opening, so the entries match the presets of that moment.
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, &FilterBarController::FillSaveAsMenu);
}

bool FilterBarController::FilterEmpty() const
{
    return !GetKernel() || GetKernel()->Filters()->WorkItem()->IsEmpty();
}

// The shown text decides, because "Custom" is only edit text and not an item of the list. Gives -1
// for it and when there is no list.
int FilterBarController::SelectedPreset() const
{
    return mPresets && mPresets->lineEdit()->text() != QStringLiteral("Custom")
               ? mPresets->currentIndex()
               : -1;
}

void FilterBarController::FillPresetList()
{
    if (!mPresets)
        return;
    mFilling = true;
    mPresets->clear();
    int selected = -1;
    if (GetKernel() && GetKernel()->IsOpen()) {
        FilterManager* filters = GetKernel()->Filters();
        for (int i = 0; i < filters->PresetCount(); ++i) {
            mPresets->addItem(filters->Preset(i)->GetName(), i);
            // With equal presets at 0 and 1, index 1 is shown.
            if (filters->Preset(i)->EqualsFilter(*filters->WorkItem()))
                selected = i; // the last one that matches
        }
    }
    // Set even when it is -1, as a combo box may make the first item added current by itself. This
    // also replaces the edit text, so "Custom" has to be written afterwards.
    mPresets->setCurrentIndex(selected);
    if (selected < 0)
        mPresets->setEditText(QStringLiteral("Custom"));
    mFilling = false;
}

void FilterBarController::ChoosePreset(int index)
{
    if (mFilling || !GetKernel() || !GetKernel()->IsOpen() || index < 0)
        return;
    FilterManager* filters = GetKernel()->Filters();
    // A preset equal to the current filter has nothing to apply; the list simply keeps showing the
    // one picked.
    if (index >= filters->PresetCount() ||
        filters->Preset(index)->EqualsFilter(*filters->WorkItem()))
        return;
    filters->ApplyPreset(index);
    FillPresetList();
}

void FilterBarController::NewPreset()
{
    if (!GetKernel() || !GetKernel()->IsOpen())
        return;
    const QString name =
        AskName ? AskName()
                : InputText::Ask(QStringLiteral("Enter filter preset name"), {},
                                 mPresets ? mPresets->window() : nullptr, QStringLiteral("Name"));
    if (name.isEmpty())
        return;
    const int index = GetKernel()->Filters()->SavePreset(name);
    FillPresetList();
    // FillPresetList shows the last preset that matches, which may be an equal one, so the saved
    // preset is selected explicitly.
    if (mPresets && index >= 0)
        mPresets->setCurrentIndex(index);
}

void FilterBarController::ReplacePreset(int index)
{
    if (!GetKernel() || !GetKernel()->IsOpen())
        return;
    FilterManager* filters = GetKernel()->Filters();
    if (index < 0 || index >= filters->PresetCount())
        return;
    // Without a prompt the preset is replaced unasked.
    if (mPrompt && !mPrompt->Confirm(QStringLiteral("Do you want to replace filter preset '%1'?")
                                         .arg(filters->Preset(index)->GetName())))
        return;
    filters->ReplacePreset(index);
    FillPresetList();
    if (mPresets)
        mPresets->setCurrentIndex(index);
}

void FilterBarController::DeletePreset()
{
    int index = SelectedPreset();
    if (index < 0 || !GetKernel() || !GetKernel()->IsOpen())
        return;
    FilterManager* filters = GetKernel()->Filters();
    if (mPrompt && !mPrompt->Confirm(QStringLiteral("Do you want to delete filter preset '%1'?")
                                         .arg(filters->Preset(index)->GetName())))
        return;
    {
        // Deleting and applying the neighbour form one batch, which ends with this block, before
        // the list is refilled.
        UpdateBatch batch(GetKernel());
        filters->DeletePreset(index);
        // Moves to the new last preset if the last was deleted: of three, deleting index 2 leaves
        // two and selects 1. Deleting the sole preset gives -1, and the current filter is left
        // alone.
        if (index == filters->PresetCount())
            --index;
        if (index >= 0)
            filters->ApplyPreset(index);
    }
    FillPresetList();
    if (mPresets && index >= 0)
        mPresets->setCurrentIndex(index);
}

void FilterBarController::FillSaveAsMenu()
{
    if (!mSaveAs)
        return;
    const QList<QAction*> entries = mSaveAs->actions();
    // Starts at 1 to keep the menu's first entry. The loop walks a copy of the action list, so
    // removals do not shift its indexes.
    for (int i = 1; i < entries.size(); ++i) {
        mSaveAs->removeAction(entries[i]);
        // Actions owned elsewhere are only taken out of the menu, not deleted.
        if (entries[i]->parent() == mSaveAs)
            delete entries[i];
    }
    if (!GetKernel() || !GetKernel()->IsOpen())
        return;
    FilterManager* filters = GetKernel()->Filters();
    if (filters->PresetCount() > 0)
        mSaveAs->addSeparator();
    for (int i = 0; i < filters->PresetCount(); ++i) {
        QAction* entry = mSaveAs->addAction(filters->Preset(i)->GetName());
        entry->setEnabled(!FilterEmpty());
        // The entry remembers an index, not a name; ReplacePreset checks its range again.
        connect(entry, &QAction::triggered, this, [this, i] { ReplacePreset(i); });
    }
}

} // namespace quill
