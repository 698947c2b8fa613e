#pragma once

#include "model/listeners.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDockWidget;
class QListWidget;
class QButtonGroup;
class QPushButton;

namespace quill {

class Task;
class TaskEditController;
class TaskManager;
class TaskViewController;

// The search request passed into the find dialog and back.
struct FindTaskParam
{
    QString searchText;
    int scope = 0; // 0 all, 1 done, 2 undone, 3 what the task view shows
    bool searchInNote = true;
};

// "Find": a text with its recent list, a scope and "Search in note"; the
// values are remembered in "Dsk/TFrmFind.dsk", section "State".
class FindDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxRecent = 10;

    FindDialog(const QString& placementFile, bool proposedText, QWidget* parent = nullptr);
    QComboBox* TextBox() const { return mText; }
    QPushButton* OkButton() const { return mOk; }
    int Scope() const;
    void SetScope(int scope);
    bool SearchInNote() const;
    QStringList Recent() const;
    // Puts the text at the top of the recent list unless it is there already.
    void CommitText();

    // Shows the dialog for `request`; true with the request filled in when
    // the user pressed "Ok".
    static bool ShowFindDialog(FindTaskParam& request, const QString& placementFile,
                               QWidget* parent = nullptr);

protected:
    void done(int result) override;

private:
    QString mPlacement;
    QComboBox* mText;
    QButtonGroup* mScope;
    QCheckBox* mNote;
    QPushButton* mOk;
};

// Runs "Find Task(s)" and keeps the "Search result" panel: the matching
// tasks in task-list order, opened in the task dialog with Enter or a
// double-click, removed when their task is deleted.
class SearchResultController final : public QObject, private TaskEventListener
{
    Q_OBJECT

public:
    explicit SearchResultController(QObject* parent = nullptr);
    ~SearchResultController() override;

    void SetTaskManager(TaskManager* tasks);
    void SetTaskView(TaskViewController* view) { mView = view; }
    void SetEditController(TaskEditController* editor) { mEditor = editor; }
    void SetResultPanel(QDockWidget* panel);
    void SetResultList(QListWidget* list);
    void SetPlacementFile(const QString& file) { mPlacement = file; }

    void FindTasks();
    bool CanFindTasks() const;
    // Runs a search without the dialog.
    void Search(const FindTaskParam& request);
    Task* SelectedTask() const;
    void OpenSelected();
    int ResultCount() const { return static_cast<int>(mResults.size()); }
    QString LastSearchText() const { return mLastText; }

    // The dialog, replaceable for tests.
    std::function<bool(FindTaskParam&)> ShowDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillResultList();

    void TaskAdded(Task*, int) override {}
    void TaskDeleted(int) override {}
    void TaskDeleting(Task* item, int index) override;
    void TaskChanged(Task*, int) override {}
    void TaskMoved(int, int) override {}
    void TasksCleared() override;

    TaskManager* mTasks = nullptr;
    TaskViewController* mView = nullptr;
    TaskEditController* mEditor = nullptr;
    QPointer<QDockWidget> mPanel;
    QPointer<QListWidget> mList;
    QString mPlacement;
    QString mLastText;
    std::vector<QString> mResults; // task identifiers, in task-list order
};

} // namespace quill
