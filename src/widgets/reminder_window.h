#pragma once

#include "presentation/reminder_controller.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextBrowser;
class QTimeEdit;
class QToolButton;

namespace quill {

// The tasks whose reminders have fired, on top of all windows: the due date
// and note of the focused one, and snooze, check, delete and edit.
class ReminderWindow final : public QWidget, public ReminderView
{
    Q_OBJECT

public:
    explicit ReminderWindow(ReminderController& controller, QWidget* parent = nullptr);
    ~ReminderWindow() override;

    bool IsShown() const override { return isVisible(); }
    void ShowReminders() override;
    void BringToFront() override;
    void HideReminders() override { hide(); }
    void ResetSnooze() override;
    void FocusRow(int row) override;

    // The focused row's task identifier; empty without one.
    QString FocusedId() const;
    // The snooze controls as they stand.
    SnoozeChoice Choice() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SelectTask();
    void UpdateSnoozeEditors();
    void Snooze();

    ReminderController& mController;
    QListView* mList;
    QLabel* mPosition;
    QToolButton* mPrevious;
    QToolButton* mNext;
    QLineEdit* mDueDate;
    QTextBrowser* mNote;
    QRadioButton* mAt;
    QRadioButton* mIn;
    QDateEdit* mAtDate;
    QTimeEdit* mAtTime;
    QSpinBox* mNumber;
    QComboBox* mUnit;
    QPushButton* mSnooze;
    QPushButton* mCheck;
    QPushButton* mDelete;
    QPushButton* mEdit;
    QPushButton* mClose;
};

} // namespace quill
