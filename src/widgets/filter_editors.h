#pragma once

#include "widgets/base_edit_dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;
class QTreeWidget;

namespace quill {

class ArrayFilterDataObject;
class DateFilterDataObject;

// The drop-down editor of a date row: no condition, a period relative to
// today, a comparison with one date, or a range of dates.
class EditDateFilterDialog final : public BaseEditDialog
{
    Q_OBJECT

public:
    explicit EditDateFilterDialog(QWidget* parent = nullptr);

    // Fills the controls from the buffer; OK writes them back to it.
    void SetData(DateFilterDataObject* data);

    QButtonGroup* Options() const { return mOptions; }
    QComboBox* PeriodList() const { return mPeriod; }
    QComboBox* OperatorList() const { return mOperator; }
    QDateEdit* ValueBox() const { return mValue; }
    QDateEdit* FromBox() const { return mFrom; }
    QDateEdit* ToBox() const { return mTo; }
    QCheckBox* IncludeEmptyBox() const { return mIncludeEmpty; }

protected:
    void InitControls() override;
    void LoadFromData() override;
    void SaveToData() override;
    QString GetCaption() const override { return QStringLiteral("Date filter"); }
    void paintEvent(QPaintEvent* event) override;

private:
    void EnableOptionControls();

    DateFilterDataObject* mData = nullptr;
    QButtonGroup* mOptions;
    QComboBox* mPeriod;
    QComboBox* mOperator;
    QDateEdit* mValue;
    QDateEdit* mFrom;
    QDateEdit* mTo;
    QCheckBox* mIncludeEmpty;
};

// The drop-down editor of a check-list row: the choices with their images,
// "Uncheck All", "Check All" and, where the buffer asks, whether tasks
// without a value show.
class EditFilterCheckListDialog final : public BaseEditDialog
{
    Q_OBJECT

public:
    explicit EditFilterCheckListDialog(QWidget* parent = nullptr);

    void SetData(ArrayFilterDataObject* data);

    QTreeWidget* List() const { return mList; }
    void CheckAll(bool checked);
    QRadioButton* ShowEmptyYes() const { return mEmptyYes; }
    QRadioButton* ShowEmptyNo() const { return mEmptyNo; }

protected:
    void LoadFromData() override;
    void SaveToData() override;
    QString GetCaption() const override { return QStringLiteral("Filter"); }
    void paintEvent(QPaintEvent* event) override;

private:
    ArrayFilterDataObject* mData = nullptr;
    QTreeWidget* mList;
    QWidget* mEmptyPanel;
    QRadioButton* mEmptyYes;
    QRadioButton* mEmptyNo;
    bool mLoading = false;
};

} // namespace quill
