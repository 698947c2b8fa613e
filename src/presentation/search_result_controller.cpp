/*
 * Runs a task search and offers the hits as a Qt list model. FindTasks asks the dialog for a
 * request and passes it to Search, which replaces the rows and then signals whether anything was
 * found. A row stores the identifier and name of a task, not a pointer, and OpenRow finds the task
 * again by its identifier. As a listener of the task manager, the controller drops rows when tasks
 * are deleted or cleared.
 */
#include "search_result_controller.h"

#include "model/task.h"
#include "model/task_manager.h"
#include "model/task_search.h"
#include "presentation/task_edit_controller.h"
#include "presentation/task_view_controller.h"

namespace quill {

SearchResultController::SearchResultController(QObject* parent) : QAbstractListModel(parent) {}

SearchResultController::~SearchResultController()
{
    SetTaskManager(nullptr);
}

// The old manager is left before the new one is joined, so setting the same one again does not
// register twice. Null just detaches, as the destructor does.
void SearchResultController::SetTaskManager(TaskManager* tasks)
{
    if (mTasks)
        mTasks->RemoveListener(this);
    mTasks = tasks;
    if (mTasks)
        mTasks->AddListener(this);
}

// With a view the answer is yes even for an empty list; without one there must be at least one
// task.
bool SearchResultController::CanFindTasks() const
{
    if (mView)
        return true;
    return mTasks && mTasks->Count() > 0;
}

void SearchResultController::FindTasks()
{
    if (!mView || !mTasks || !mDialog)
        return;
    FindTaskParam request;
    // The focused task's name is the suggested search text; without a focused task the request
    // keeps its initial text.
    if (Task* focused = mView->FocusedTask())
        request.searchText = focused->GetName();
    if (mDialog->Ask(request))
        Search(request);
}

void SearchResultController::Search(const FindTaskParam& request)
{
    if (!mTasks)
        return;
    beginResetModel();
    mLastText = request.searchText;
    mResults.clear();
    // Without a view no task counts as visible.
    const auto visible = [this](Task* task) { return mView && mView->IsTaskVisible(task); };
    for (Task* task : TaskSearch::FindTasks(*mTasks, request.searchText, request.scope,
                                            request.searchInNote, visible))
        mResults.push_back({task->GetId(), task->GetName()});
    endResetModel();
    // Signalled after the reset has ended, so receivers already see the new rows.
    if (mResults.empty())
        Q_EMIT nothingFound(request.searchText);
    else
        Q_EMIT resultsFound();
}

Task* SearchResultController::TaskAt(int row) const
{
    if (!mTasks || row < 0 || row >= ResultCount())
        return nullptr;
    return mTasks->FindById(mResults[std::size_t(row)].id);
}

void SearchResultController::OpenRow(int row)
{
    if (Task* task = TaskAt(row); task && mEditor)
        mEditor->EditTask(task);
}

int SearchResultController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ResultCount();
}

QVariant SearchResultController::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= ResultCount())
        return {};
    const Result& result = mResults[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return result.name;
    case IdRole:
        return result.id;
    case MatchRole:
        return mLastText;
    default:
        return {};
    }
}

void SearchResultController::TaskDeleting(Task* item, int)
{
    if (!item)
        return;
    const QString id = item->GetId();
    for (std::size_t i = 0; i < mResults.size(); ++i) {
        if (mResults[i].id != id)
            continue;
        const int row = static_cast<int>(i);
        beginRemoveRows({}, row, row);
        mResults.erase(mResults.begin() + static_cast<std::ptrdiff_t>(i));
        endRemoveRows();
        // The loop must not go on after the erase, which moves the later rows up by one.
        return;
    }
}

void SearchResultController::TasksCleared()
{
    beginResetModel();
    mResults.clear();
    endResetModel();
}

} // namespace quill
