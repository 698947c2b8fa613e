/*
 * Connects the filter grid, its drop-down editors, the preset list and the "save as" menu to one
 * FilterBarController. The controller holds the filter; its filterShown signal makes Show copy the
 * values into the widgets, and user actions go back to it. mEditingRow ties a drop-down together:
 * OpenDropDown sets it after BeginRowEdit succeeds, and CloseDropDown resets it to -1 and calls
 * EndRowEdit. Popup sizes are kept per row in the settings file, if there is one.
 */
#include "filter_bar.h"

#include "base/settings.h"
#include "presentation/filter_bar_controller.h"
#include "widgets/filter_editors.h"
#include "widgets/filter_property_grid.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

namespace quill {

namespace {
const QString kPopupHeight = QStringLiteral("PopupHeight");
const QString kPopupWidth = QStringLiteral("PopupWidth");
} // namespace

FilterBar::FilterBar(FilterBarController& controller, const QString& settingsFile, QObject* parent)
    : QObject(parent), mController(controller), mSettingsFile(settingsFile)
{
    connect(&mController, &FilterBarController::filterShown, this, &FilterBar::Show);
}

FilterBar::~FilterBar()
{
    // The editors belong to the grid's window; a closing one must not call back.
    for (BaseEditDialog* editor : {static_cast<BaseEditDialog*>(mDateEditor.data()),
                                   static_cast<BaseEditDialog*>(mCheckListEditor.data())})
        if (editor)
            disconnect(editor, nullptr, this, nullptr);
}

// Null is allowed and leaves the bar without a grid.
void FilterBar::SetGrid(FilterPropertyGrid* grid)
{
    if (mGrid)
        disconnect(mGrid, nullptr, this, nullptr);
    mGrid = grid;
    if (grid) {
        connect(grid, &FilterPropertyGrid::completionChosen, &mController,
                &FilterBarController::SetCompletion);
        connect(grid, &FilterPropertyGrid::nameEntered, &mController,
                &FilterBarController::SetName);
        connect(grid, &FilterPropertyGrid::dropDownRequested, this, &FilterBar::OpenDropDown);
    }
    mController.ShowFilter();
}

// Without a grid only the preset list is refreshed.
void FilterBar::Show()
{
    if (mGrid) {
        FilterRowValues& rows = mController.Rows();
        mGrid->SetCompletion(rows.completion);
        mGrid->SetName(rows.name);
        for (const FilterRow& row : FilterRows()) {
            mGrid->SetRowText(row.number, mController.RowText(row.number));
            mGrid->SetRowFiltering(row.number, mController.RowFiltering(row.number));
        }
        // An open drop-down shows the row's new value.
        if (mEditingRow >= 0 && mDateEditor && mDateEditor->isVisible())
            mDateEditor->SetData(&rows.DateBuffer(mEditingRow));
        if (mEditingRow >= 0 && mCheckListEditor && mCheckListEditor->isVisible())
            mCheckListEditor->SetData(&rows.ArrayBuffer(mEditingRow));
    }
    FillPresetList();
}

// Each row has its own section, such as "PopupPosition3" for row 3, so this is to be called only
// while mEditingRow is set.
QString FilterBar::PopupSection() const
{
    return QStringLiteral("PopupPosition") + QString::number(mEditingRow);
}

// Chooses by the row's editor type, not by what is visible; null when no row is being edited.
BaseEditDialog* FilterBar::OpenEditor() const
{
    if (mEditingRow < 0)
        return nullptr;
    const FilterRow* row = FindFilterRow(mEditingRow);
    if (row && row->editor == FilterRow::DateEditor)
        return mDateEditor;
    return mCheckListEditor;
}

void FilterBar::OpenDropDown(int number)
{
    // Released from any previous row first.
    if (BaseEditDialog* previous = OpenEditor())
        previous->Cancel();
    // Reset here in any case, so that an early return below leaves no row marked as being edited.
    mEditingRow = -1;
    const FilterRow* row = FindFilterRow(number);
    if (!mGrid || !row || !mController.BeginRowEdit(number))
        return;
    BaseEditDialog* editor = nullptr;
    // Runs once for each editor when it is created. The editors are reused, and connecting again
    // at every opening would call CloseDropDown several times for one close.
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
        mDateEditor->SetData(&mController.Rows().DateBuffer(number));
        editor = mDateEditor;
    } else {
        if (!mCheckListEditor) {
            mCheckListEditor = new EditFilterCheckListDialog(mGrid);
            prepare(mCheckListEditor);
        }
        mCheckListEditor->SetData(&mController.Rows().ArrayBuffer(number));
        editor = mCheckListEditor;
    }
    // Must precede the size lookup, because PopupSection() builds its name from this number.
    mEditingRow = number;

    QWidget* field = mGrid->Field(number);
    // At least as wide as the field: a hint of 180 x 200 under a field 240 wide gives 240 x 200.
    QSize size = editor->sizeHint().expandedTo(QSize(field->width(), 0));
    if (!mSettingsFile.isEmpty()) {
        const Settings settings(mSettingsFile);
        // The computed size serves as the default when none is stored, and a stored size is never
        // used below the editor's minimum.
        size = QSize(settings.Read(PopupSection(), kPopupWidth, size.width()),
                     settings.Read(PopupSection(), kPopupHeight, size.height()))
                   .expandedTo(editor->minimumSizeHint());
    }
    QPoint at = field->mapToGlobal(QPoint(0, field->height()));
    if (const QScreen* screen = field->screen()) {
        const QRect room = screen->availableGeometry();
        size = size.boundedTo(room.size());
        // Flips the popup above the field if it would run off the bottom. With the field at y 900,
        // 24 high, a popup 300 high and the room ending at 1079, 924 + 300 is too far, so it moves
        // to 900 - 300 = 600.
        if (at.y() + size.height() > room.bottom())
            at.setY(field->mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        at.setX(
            std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        at.setY(std::max(at.y(), room.top()));
    }
    editor->setGeometry(QRect(at, size));
    editor->show();
    editor->activateWindow();
}

// Saves the size first, while mEditingRow still names the row that OpenEditor() and PopupSection()
// depend on.
void FilterBar::CloseDropDown(bool confirmed)
{
    BaseEditDialog* editor = OpenEditor();
    if (!editor)
        return;
    if (!mSettingsFile.isEmpty()) {
        try {
            Settings settings(mSettingsFile);
            settings.Write(PopupSection(), kPopupHeight, editor->height());
            settings.Write(PopupSection(), kPopupWidth, editor->width());
        } catch (const SettingsWriteError&) {
            // The drop-down opens at its usual size next time; nothing else is lost.
        }
    }
    // Cleared before the controller is called, so a Show during EndRowEdit no longer refreshes
    // this editor, and a repeated close finds no editor and returns.
    const int number = std::exchange(mEditingRow, -1);
    if (confirmed && mGrid)
        mGrid->SetRowText(number, mController.RowText(number));
    mController.EndRowEdit(number, confirmed);
}

void FilterBar::SetPresetList(QComboBox* combo)
{
    if (mPresets)
        disconnect(mPresets, nullptr, this, nullptr);
    mPresets = combo;
    if (combo) {
        combo->setEditable(true); // shows "Custom" when no preset is the filter
        combo->lineEdit()->setReadOnly(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // activated is sent for the user's choices, not for setCurrentIndex; mFilling also shuts
        // out anything arriving while the list is rebuilt.
        connect(combo, &QComboBox::activated, this, [this](int index) {
            if (!mFilling)
                mController.ChoosePreset(index);
        });
    }
    FillPresetList();
}

void FilterBar::SetSaveAsMenu(QMenu* menu)
{
    mSaveAs = menu;
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, &FilterBar::FillSaveAsMenu);
}

void FilterBar::FillPresetList()
{
    if (!mPresets)
        return;
    mFilling = true;
    mPresets->clear();
    const QStringList names = mController.PresetNames();
    for (int i = 0; i < names.size(); ++i)
        mPresets->addItem(names[i], i);
    const int selected = mController.SelectedPreset();
    // An index past the names means no preset: with 3 names, 3 becomes -1 and the box shows
    // "Custom".
    mPresets->setCurrentIndex(selected < names.size() ? selected : -1);
    if (mPresets->currentIndex() < 0)
        mPresets->setEditText(QStringLiteral("Custom"));
    mFilling = false;
}

void FilterBar::FillSaveAsMenu()
{
    if (!mSaveAs)
        return;
    const QList<QAction*> entries = mSaveAs->actions();
    // Keeps the first action and rebuilds the rest at each opening. The list is a copy, so
    // removing entries does not disturb the loop, and only actions owned by the menu are deleted.
    for (int i = 1; i < entries.size(); ++i) {
        mSaveAs->removeAction(entries[i]);
        if (entries[i]->parent() == mSaveAs)
            delete entries[i];
    }
    const QStringList names = mController.PresetNames();
    if (!names.isEmpty())
        mSaveAs->addSeparator();
    for (int i = 0; i < names.size(); ++i) {
        QAction* entry = mSaveAs->addAction(names[i]);
        entry->setEnabled(!mController.FilterEmpty());
        // The index stays right because the entries are made anew from the current names whenever
        // the menu is about to show.
        connect(entry, &QAction::triggered, this, [this, i] { mController.ReplacePreset(i); });
    }
}

} // namespace quill
