#pragma once

#include "presentation/category_edit_controller.h"
#include "presentation/search_result_controller.h"
#include "presentation/task_edit_controller.h"
#include "presentation/view_exporter.h"

#include <QStringList>
#include <functional>
#include <utility>

namespace quill {

// The editors' dialogs, answered by the test: `answer` fills the buffer and
// says whether the user confirmed; without one the dialog is cancelled.
class ScriptedTaskDialog final : public TaskEditController::Dialog
{
public:
    using Answer = std::function<bool(TaskDataObject& buffer, int mode)>;
    explicit ScriptedTaskDialog(Answer answer = {}) : answer(std::move(answer)) {}
    bool Exec(TaskDataObject& buffer, int mode) override { return answer && answer(buffer, mode); }

    Answer answer;
};

class ScriptedCategoryDialog final : public CategoryEditController::Dialog
{
public:
    using Answer = std::function<bool(CategoryDataObject& buffer, int mode)>;
    explicit ScriptedCategoryDialog(Answer answer = {}) : answer(std::move(answer)) {}
    bool Exec(CategoryDataObject& buffer, int mode) override
    {
        return answer && answer(buffer, mode);
    }

    Answer answer;
};

// The find dialog, answered by the test.
class ScriptedFindDialog final : public SearchResultController::Dialog
{
public:
    using Answer = std::function<bool(FindTaskParam& request)>;
    explicit ScriptedFindDialog(Answer answer = {}) : answer(std::move(answer)) {}
    bool Ask(FindTaskParam& request) override { return answer && answer(request); }

    Answer answer;
};

// The export commands' files, answered by the test: `save` and `open` name
// the file chosen (empty for Cancel), `opened` keeps what the desktop was
// asked to open.
class ScriptedExportFiles final : public ExportFiles
{
public:
    std::function<QString(const QString& proposed, const QString& filter)> save;
    std::function<QString(const QString& filter)> open;
    QStringList opened;

    QString AskSaveFile(const QString& proposed, const QString& filter, const QString&) override
    {
        return save ? save(proposed, filter) : QString();
    }
    QString AskOpenFile(const QString& filter) override { return open ? open(filter) : QString(); }
    void Open(const QString& path) override { opened << path; }
};

} // namespace quill
