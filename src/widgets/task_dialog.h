#pragma once

#include "presentation/category_tree_controller.h"
#include "presentation/task_edit_controller.h"
#include "widgets/base_edit_dialog.h"
#include "widgets/category_tree.h"

#include <QComboBox>
#include <QFrame>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QTimeEdit;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace quill {

class CategoryEditController;
class CategoryManager;
class RecurrenceEditor;
class RichEditController;
class SoundPlayer;

// A duration in whole minutes, typed as "1m", "3h", "2.5d", "2w" or chosen
// from a list; shown as "5 minutes", "1 hour", "2 days".
class DurationEdit final : public QComboBox
{
    Q_OBJECT

public:
    explicit DurationEdit(QWidget* parent = nullptr);
    std::int64_t GetMinutes() const;
    void SetMinutes(std::int64_t minutes);
    double GetDays() const { return static_cast<double>(GetMinutes()) / 1440; }
    void SetDays(double days);
    // Normalises the text; false (and "Invalid number") when it is no duration.
    bool Validate(bool interactive);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// The category field: a name and a drop-down tree of categories, whose
// expanded nodes are remembered apart from the main tree's. The drop-down
// is a second category tree: the same controller, commands and keys as the
// main tree's, on a toolbar of its own.
class CategoryPicker final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kExpansionKey = CategoryTreeController::kPickerExpansionKey;

    CategoryPicker(CategoryManager* categories, CategoryEditController* editor,
                   QWidget* parent = nullptr);
    ~CategoryPicker() override;
    QString CategoryId() const { return mId; }
    void SetCategoryId(const QString& id);
    // Opens the tree on `current`, else on the chosen category.
    void ShowPopup(const QString& current = {});
    bool IsPopupOpen() const;
    CategoryTree* Tree() const;
    // The first top-level category, for a task that has none yet.
    QString FirstCategoryId() const;
    QLineEdit* Edit() const { return mEdit; }
    QToolBar* Toolbar() const { return mTools; }

Q_SIGNALS:
    void chosen(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(const QString& id);
    void ClosePopup();
    void UpdateCommands();

    CategoryTreeController* mController; // the picker's own tree, a child of this picker
    QString mId;
    QLineEdit* mEdit;
    QToolButton* mDrop;
    QFrame* mPopup;
    QToolBar* mTools;
    CategoryTree* mTree;
    CommandRegistry* mCommands; // the tree's commands, on the drop-down
    bool mSetAside = false;     // hidden while a command's window is open
};

// "Create Task" / "Edit Task": every field of a task on five pages.
class TaskDialog final : public BaseEditDialog
{
    Q_OBJECT

public:
    struct Services
    {
        CategoryManager* categories = nullptr;
        CategoryEditController* categoryEditor = nullptr;
        QString dskFolder;
        QString soundFolder;
        // The first category of the active filter's category condition.
        QString filterCategoryId;
        // Plays the chosen sound; none plays nothing.
        SoundPlayer* sounds = nullptr;
        // "Recurrence"; without one the page cannot change the repetition.
        RecurrenceEditor* recurrence = nullptr;
    };

    TaskDialog(TaskDataObject& data, int mode, Services services, QWidget* parent = nullptr);
    ~TaskDialog() override;

    void Ok() override;
    QTabWidget* Pages() const { return mPages; }
    QStringList EMailHistory() const;

protected:
    bool Validate(QString* message, bool interactive) override;
    void InitControls() override;
    void LoadFromData() override;
    void SaveToData() override;
    QString GetCaption() const override;
    bool CanOkByEnter() const override;
    bool CanCancelByEsc() const override;
    void RestoreState(const Settings& settings) override;
    void SaveState(Settings& settings) const override;

private:
    void Build();
    QWidget* BuildGeneral();
    QWidget* BuildReminder();
    QWidget* BuildHyperlink();
    QWidget* BuildNote();
    QWidget* BuildInfo();
    void WatchChanges();

    void StatusChanged();
    void CompleteChanged();
    void UpdateDueControls();
    void UpdateReminderControls();
    void ReminderSwitched();
    void ChooseOnce();
    void ChooseRecurrence();
    bool OpenRecurrence();
    void ShowRuleInfo();
    void BrowseSound();
    void PlaySound();
    void RememberEMail();
    void BrowseLink();
    void OpenLink();
    void MirrorNote(QTextEdit* from, QTextEdit* to);
    bool AnyDropDownOpen() const;
    bool NoteHasFocus() const;
    void Show(QWidget* control);

    TaskDataObject& mData;
    Services mServices;
    bool mInRule = false;
    bool mMirroring = false;

    QTabWidget* mPages = nullptr;
    QLineEdit* mName = nullptr;
    QComboBox* mPriority = nullptr;
    CategoryPicker* mCategory = nullptr;
    QTextEdit* mNoteSmall = nullptr;
    QComboBox* mStatus = nullptr;
    QSpinBox* mComplete = nullptr;
    QToolButton* mCheck = nullptr;
    DurationEdit* mEstimated = nullptr;
    DurationEdit* mActual = nullptr;
    QCheckBox* mIsDueDate = nullptr;
    QRadioButton* mOnce = nullptr;
    QDateEdit* mDueDate = nullptr;
    QTimeEdit* mDueTime = nullptr;
    QRadioButton* mRecurrence = nullptr;
    QLineEdit* mNextDueDate = nullptr;
    QToolButton* mRuleButton = nullptr;
    QToolButton* mRuleInfo = nullptr;

    QCheckBox* mIsReminder = nullptr;
    QRadioButton* mReminderAt = nullptr;
    QDateEdit* mReminderDate = nullptr;
    QTimeEdit* mReminderTime = nullptr;
    QRadioButton* mReminderBefore = nullptr;
    QSpinBox* mLeadValue = nullptr;
    QComboBox* mLeadUnit = nullptr;
    QLineEdit* mSoundFile = nullptr;
    QComboBox* mEMail = nullptr;
    QCheckBox* mMsgBox = nullptr;

    QLineEdit* mUrl = nullptr;
    QTextEdit* mNote = nullptr;
    RichEditController* mRichEdit = nullptr;
    QLabel* mDates[4] = {};
};

} // namespace quill
