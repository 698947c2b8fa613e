/*
 * Searches the task list for a text without regard to ASCII case. Needle and searched text both
 * pass through FoldAsciiCapitals, so a plain contains is enough; a letter such as é must match
 * exactly.
 */
#include "task_search.h"

#include "model/task.h"
#include "model/task_manager.h"

namespace quill {

QString TaskSearch::FoldAsciiCapitals(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(static_cast<char16_t>(c.unicode() - (u'a' - u'A')));
    return folded;
}

std::vector<Task*> TaskSearch::FindTasks(const TaskManager& tasks, const QString& text, int scope,
                                         bool searchInNote, const VisibleCallback& isVisible)
{
    std::vector<Task*> found;
    const QString needle = FoldAsciiCapitals(text);
    for (int i = 0; i < tasks.Count(); ++i) {
        Task* task = tasks.Items(i);
        // Each continue below belongs to the for loop: a task outside the scope is skipped before
        // its text is folded.
        switch (scope) {
        case ssDone:
            if (!task->GetDone())
                continue;
            break;
        case ssUndone:
            if (task->GetDone())
                continue;
            break;
        case ssVisible:
            // Without a callback this scope finds nothing.
            if (!isVisible || !isVisible(task))
                continue;
            break;
        default:
            break;
        }
        bool match = FoldAsciiCapitals(task->GetName()).contains(needle);
        // Notes are joined and folded just when the name has not matched.
        if (!match && searchInNote)
            match = FoldAsciiCapitals(task->NotePlainText().join(QStringLiteral("\r\n")))
                        .contains(needle);
        if (match)
            found.push_back(task);
    }
    return found;
}

} // namespace quill
