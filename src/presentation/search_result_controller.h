#pragma once

#include "model/listeners.h"

#include <QAbstractListModel>
#include <QString>
#include <vector>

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

// "Find Task(s)" and the "Search result" panel without its widgets: the
// matching tasks in task-list order as rows (each task's name as it was
// when found, and the searched text), opened in the task dialog, removed
// when their task is deleted.
class SearchResultController final : public QAbstractListModel, private TaskEventListener
{
    Q_OBJECT

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        MatchRole // the text searched for
    };
    // The find dialog as the controller sees it: true with the request
    // filled in when the user pressed "Ok".
    class Dialog
    {
    public:
        virtual ~Dialog() = default;
        virtual bool Ask(FindTaskParam& request) = 0;
    };

    explicit SearchResultController(QObject* parent = nullptr);
    ~SearchResultController() override;

    void SetTaskManager(TaskManager* tasks);
    void SetTaskView(TaskViewController* view) { mView = view; }
    void SetEditController(TaskEditController* editor) { mEditor = editor; }
    // Not owned; without one "Find" asks nothing and finds nothing.
    void SetDialog(Dialog* dialog) { mDialog = dialog; }

    // Asks for the request, proposing the focused task's name, and searches.
    void FindTasks();
    bool CanFindTasks() const;
    // Runs a search without the dialog.
    void Search(const FindTaskParam& request);
    Task* TaskAt(int row) const;
    // Opens the task of a row in the task dialog.
    void OpenRow(int row);
    int ResultCount() const { return static_cast<int>(mResults.size()); }
    QString LastSearchText() const { return mLastText; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // A search found tasks (the panel shows them), or none.
    void resultsFound();
    void nothingFound(const QString& text);

private:
    void TaskAdded(Task*, int) override {}
    void TaskDeleted(int) override {}
    void TaskDeleting(Task* item, int index) override;
    void TaskChanged(Task*, int) override {}
    void TaskMoved(int, int) override {}
    void TasksCleared() override;

    struct Result
    {
        QString id;
        QString name;
    };
    TaskManager* mTasks = nullptr;
    TaskViewController* mView = nullptr;
    TaskEditController* mEditor = nullptr;
    Dialog* mDialog = nullptr;
    QString mLastText;
    std::vector<Result> mResults; // in task-list order
};

} // namespace quill
