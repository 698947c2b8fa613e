#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace quill {

class Task;
class TaskManager;

enum SearchScope : int
{
    ssAll = 0,
    ssDone = 1,
    ssUndone = 2,
    ssVisible = 3
};

// Looks a text up in the names (and on request the plain notes) of all tasks,
// in task-list order. Capitals fold only the letters a to z.
class TaskSearch
{
public:
    using VisibleCallback = std::function<bool(Task*)>;

    static std::vector<Task*> FindTasks(const TaskManager& tasks, const QString& text, int scope,
                                        bool searchInNote, const VisibleCallback& isVisible = {});
    // Upper case for a to z only, every other character as it is.
    static QString FoldAsciiCapitals(const QString& text);
};

} // namespace quill
