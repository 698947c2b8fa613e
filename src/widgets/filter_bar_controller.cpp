#include "filter_bar_controller.h"

#include "base/prompt.h"
#include "kernel/kernel.h"
#include "model/event_manager.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"

#include <QAction>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>

namespace quill {

FilterBarController::FilterBarController(QObject* owner) : BaseCtrl(owner)
{
    RegisterEventHandler(evFilterChanged, [this] { FillPresetList(); });
    Commands().RegisterAction(
        cmdDeletePreset, [this](QAction* a) { a->setEnabled(SelectedPreset() >= 0); },
        [this](QAction*) { DeletePreset(); });
    Commands().RegisterAction(
        cmdPresets,
        [this](QAction* a) {
            a->setEnabled(Facade() && Facade()->IsOpen() &&
                          Facade()->GetFilterManager()->PresetCount() > 0);
        },
        [](QAction*) {});
    Commands().RegisterAction(
        cmdNewPreset,
        [this](QAction* a) { a->setEnabled(Facade() && Facade()->IsOpen() && !FilterEmpty()); },
        [this](QAction*) { NewPreset(); });
}

void FilterBarController::CanExecuteActions(bool& allowed)
{
    allowed = Facade() && Facade()->IsOpen();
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
        connect(combo, &QComboBox::activated, this, &FilterBarController::ChoosePreset);
    }
    FillPresetList();
}

void FilterBarController::SetSaveAsMenu(QMenu* menu)
{
    mSaveAs = menu;
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, &FilterBarController::FillSaveAsMenu);
}

bool FilterBarController::FilterEmpty() const
{
    return !Facade() || Facade()->GetFilterManager()->WorkItem()->IsEmpty();
}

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
    if (Facade() && Facade()->IsOpen()) {
        FilterManager* filters = Facade()->GetFilterManager();
        for (int i = 0; i < filters->PresetCount(); ++i) {
            mPresets->addItem(filters->Preset(i)->GetName(), i);
            if (filters->Preset(i)->EqualsFilter(*filters->WorkItem()))
                selected = i; // the last one that matches
        }
    }
    mPresets->setCurrentIndex(selected);
    if (selected < 0)
        mPresets->setEditText(QStringLiteral("Custom"));
    mFilling = false;
}

void FilterBarController::ChoosePreset(int index)
{
    if (mFilling || !Facade() || !Facade()->IsOpen() || index < 0)
        return;
    FilterManager* filters = Facade()->GetFilterManager();
    if (index >= filters->PresetCount() ||
        filters->Preset(index)->EqualsFilter(*filters->WorkItem()))
        return;
    filters->ApplyPreset(index);
    FillPresetList();
}

void FilterBarController::NewPreset()
{
    if (!Facade() || !Facade()->IsOpen())
        return;
    const QString name = AskName ? AskName()
                                 : QInputDialog::getText(mPresets ? mPresets->window() : nullptr,
                                                         QStringLiteral("Enter filter preset name"),
                                                         QStringLiteral("Name"));
    if (name.isEmpty())
        return;
    const int index = Facade()->GetFilterManager()->SavePreset(name);
    FillPresetList();
    if (mPresets && index >= 0)
        mPresets->setCurrentIndex(index);
}

void FilterBarController::ReplacePreset(int index)
{
    if (!Facade() || !Facade()->IsOpen())
        return;
    FilterManager* filters = Facade()->GetFilterManager();
    if (index < 0 || index >= filters->PresetCount())
        return;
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
    if (index < 0 || !Facade() || !Facade()->IsOpen())
        return;
    FilterManager* filters = Facade()->GetFilterManager();
    if (mPrompt && !mPrompt->Confirm(QStringLiteral("Do you want to delete filter preset '%1'?")
                                         .arg(filters->Preset(index)->GetName())))
        return;
    {
        UpdateBatch batch(Facade());
        filters->DeletePreset(index);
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
    for (int i = 1; i < entries.size(); ++i) {
        mSaveAs->removeAction(entries[i]);
        if (entries[i]->parent() == mSaveAs)
            delete entries[i];
    }
    if (!Facade() || !Facade()->IsOpen())
        return;
    FilterManager* filters = Facade()->GetFilterManager();
    if (filters->PresetCount() > 0)
        mSaveAs->addSeparator();
    for (int i = 0; i < filters->PresetCount(); ++i) {
        QAction* entry = mSaveAs->addAction(filters->Preset(i)->GetName());
        entry->setEnabled(!FilterEmpty());
        connect(entry, &QAction::triggered, this, [this, i] { ReplacePreset(i); });
    }
}

} // namespace quill
