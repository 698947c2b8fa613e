#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QMenu;

namespace quill {

class BaseEditDialog;
class EditDateFilterDialog;
class EditFilterCheckListDialog;
class FilterBarController;
class FilterPropertyGrid;

// The "Filters Bar"'s widgets bound to its controller: the rows' grid, the
// preset list, the "Save Filter As" menu and the rows' drop-down editors,
// which keep their sizes in the program's settings file.
class FilterBar final : public QObject
{
    Q_OBJECT

public:
    FilterBar(FilterBarController& controller, const QString& settingsFile,
              QObject* parent = nullptr);
    ~FilterBar() override;

    void SetGrid(FilterPropertyGrid* grid);
    void SetPresetList(QComboBox* combo);
    void SetSaveAsMenu(QMenu* menu);

    // Opens the drop-down of a date or check-list row; closing it applies
    // the row when its editor was confirmed.
    void OpenDropDown(int number);
    BaseEditDialog* OpenEditor() const;
    int EditingRow() const { return mEditingRow; }

private:
    void Show();
    void FillPresetList();
    void FillSaveAsMenu();
    void CloseDropDown(bool confirmed);
    QString PopupSection() const;

    FilterBarController& mController;
    QString mSettingsFile;
    QPointer<FilterPropertyGrid> mGrid;
    QPointer<QComboBox> mPresets;
    QPointer<QMenu> mSaveAs;
    QPointer<EditDateFilterDialog> mDateEditor;
    QPointer<EditFilterCheckListDialog> mCheckListEditor;
    int mEditingRow = -1;
    bool mFilling = false;
};

} // namespace quill
