#pragma once

#include "base/date_time.h"
#include "model/recurrence_rule_list.h"

#include <QComboBox>
#include <QDialog>
#include <array>
#include <cstdint>

class QAbstractButton;
class QButtonGroup;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QStandardItemModel;
class QTimeEdit;
class QToolButton;

namespace quill {

// A drop-down of checkable items. Closed, it shows the checked items joined
// by "," or, with none checked, its empty text. Its state travels as a
// states string: one "1" or "0" per item, in item order.
class CheckListCombo final : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString states READ States WRITE SetStates NOTIFY StatesChanged)

public:
    // `rows` limits the rows of the open list; 0 keeps the combo's default.
    CheckListCombo(const QStringList& items, const QString& emptyText, int rows,
                   QWidget* parent = nullptr);

    QString States() const;
    // Missing characters leave their items unchecked; extra ones are ignored.
    void SetStates(const QString& states);
    bool IsChecked(int index) const;
    void SetChecked(int index, bool checked);
    QString DisplayText() const;
    QString EmptyText() const { return mEmptyText; }

Q_SIGNALS:
    void StatesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Toggle(int index);
    void ItemsChanged();

    QStandardItemModel* mItems;
    QString mEmptyText;
};

// "Rule of Recurrence Wizard": the kind, start, kind settings and end of a
// task's recurrence, on a private copy of its rule list.
class RecurrenceWizard final : public QDialog
{
    Q_OBJECT

public:
    enum Page
    {
        TimeIntervalPage,
        StartDatePage,
        HourlyPage,
        DailyPage,
        WeeklyPage,
        MonthlyPage,
        AnnuallyPage,
        EndPage,
        SummaryPage,
        PageCount
    };

    explicit RecurrenceWizard(QWidget* parent = nullptr);

    // Copies `rules` into the working list and selects its rule of `kind`.
    // Call before the wizard is shown.
    void SetRules(const RecurrenceRuleList& rules, std::uint8_t kind);
    const RecurrenceRuleList& Rules() const { return mRules; }
    // None until a rule is selected.
    RecurrenceRule* SelectedRule() const { return mSelected; }
    // The kind chosen on the first page (0 to 4).
    std::uint8_t ChosenKind() const;
    bool IsPageVisible(int page) const { return mPageVisible[static_cast<std::size_t>(page)]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddPage(const char* name, const QString& heading, QWidget* body);
    QWidget* CreateTimeIntervalPage();
    QWidget* CreateStartDatePage();
    QWidget* CreateHourlyPage();
    QWidget* CreateEveryPage(QSpinBox** spin, const char* name, const QString& unit);
    QWidget* CreateDailyPage();
    QWidget* CreateWeeklyPage();
    QWidget* CreateMonthlyPage();
    QWidget* CreateAnnuallyPage();
    QWidget* CreateEndPage();
    QWidget* CreateSummaryPage();

    void LoadRules();
    void LoadStartAndEnd(const RecurrenceRule& rule);
    void StoreRules();
    bool CheckInput();
    void ShowError(int page, QWidget* field, const QString& message);
    void UpdatePages();
    void UpdateEnabling();
    void UpdateButtons();
    void ShowSummary();
    void Next();
    void Previous();
    void PageChanged(int page);
    int NextVisiblePage(int page) const;
    int PreviousVisiblePage(int page) const;
    void SetStartDate(DateTime value);
    // The working list's rule of `kind`, added with defaults when missing.
    RecurrenceRule& RuleOfKind(std::uint8_t kind);

    RecurrenceRuleList mRules;
    RecurrenceRule* mSelected = nullptr;
    std::array<bool, PageCount> mPageVisible{};
    QDate mToday;

    QStackedWidget* mMaster;
    QPushButton* mPrevious;
    QPushButton* mNext;
    QPushButton* mCancel;

    QButtonGroup* mKinds;
    QDateEdit* mStartDate;
    QTimeEdit* mStartTime;
    QSpinBox* mHours;
    QSpinBox* mMinutes;
    QSpinBox* mDays;
    QButtonGroup* mWeekModes;
    QRadioButton* mWeeklyEvery;
    QRadioButton* mWeeklyEven;
    QRadioButton* mWeeklyOdd;
    QRadioButton* mWeeklyWeekOfMonth;
    QSpinBox* mWeeks;
    CheckListCombo* mWeeksOfMonth;
    CheckListCombo* mWeekMonths;
    CheckListCombo* mWeekDays;
    QSpinBox* mDayOfMonth;
    CheckListCombo* mMonthlyMonths;
    QSpinBox* mYears;
    QButtonGroup* mEndKinds;
    QSpinBox* mEndAfterCount;
    QDateEdit* mEndOnDate;
    QToolButton* mEndOnToday;
    QPlainTextEdit* mSummary;
    QLabel* mOccurrences;
};

// Opens the wizard on a copy of `rules`; on Finish the copy replaces `rules`
// and `kind` receives the chosen kind. True exactly when finished.
bool EditRecurrenceRules(RecurrenceRuleList& rules, std::uint8_t& kind, QWidget* parent = nullptr);

// How the task dialog changes a repetition: the wizard in the program, a
// script in tests.
class RecurrenceEditor
{
public:
    virtual ~RecurrenceEditor() = default;
    // As EditRecurrenceRules.
    virtual bool Edit(RecurrenceRuleList& rules, std::uint8_t& kind, QWidget* parent) = 0;
};

class RecurrenceWizardEditor final : public RecurrenceEditor
{
public:
    bool Edit(RecurrenceRuleList& rules, std::uint8_t& kind, QWidget* parent) override
    {
        return EditRecurrenceRules(rules, kind, parent);
    }
};

} // namespace quill
