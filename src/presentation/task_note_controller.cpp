/*
 * Moves one task's note between the task and a text document: loads it when the shown task
 * changes, tracks whether the user has edited it, and writes it back inside an undo step. The
 * shown task is held by identifier and looked up again on use, so no task pointer can go stale
 * here. SetTask asks about unsaved edits before it switches, while Load itself discards them.
 */
#include "task_note_controller.h"

#include "base/prompt.h"
#include "kernel/kernel.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/rtf_codec.h"
#include "presentation/task_view_controller.h"

#include <QAction>

namespace quill {

TaskNoteController::TaskNoteController(Kernel& kernel, QObject* parent)
    : QObject(parent), mKernel(kernel)
{
    mKernel.Tasks()->AddListener(this);
    mKernel.AddKernelListener(this);
}

TaskNoteController::~TaskNoteController()
{
    mKernel.Tasks()->RemoveListener(this);
    mKernel.RemoveKernelListener(this);
}

void TaskNoteController::SetDocument(QTextDocument* document)
{
    mDocument = document;
    mModified = false;
    Load();
}

void TaskNoteController::SetTaskView(TaskViewController* view)
{
    mView = view;
    if (view)
        connect(view, &TaskViewController::focusedTaskChanged, this, &TaskNoteController::SetTask);
}

void TaskNoteController::BindApplyAction(QAction* action)
{
    mApply = action;
    if (action)
        connect(action, &QAction::triggered, this, &TaskNoteController::Apply);
    UpdateApply();
}

Task* TaskNoteController::ShownTask() const
{
    return mTaskId.isEmpty() ? nullptr : mKernel.Tasks()->FindById(mTaskId);
}

void TaskNoteController::SetTask(Task* task)
{
    const QString id = task ? task->GetId() : QString();
    if (id == mTaskId)
        return;
    // The question comes while mTaskId still names the old task, because Apply writes to whatever
    // ShownTask finds.
    AskSave();
    mTaskId = id;
    Load();
    // Setting the view's focus can bring focusedTaskChanged back here; that call returns at the
    // identifier check above, since mTaskId is already the new one.
    if (task && mView && mView->FocusedTask() != task)
        mView->SetFocusedTask(task);
    mModified = false;
    UpdateApply();
}

void TaskNoteController::Load()
{
    if (!mDocument)
        return;
    Q_EMIT noteAboutToLoad();
    // While this is set, NoteEdited ignores changes, so filling the document does not count as a
    // user edit.
    mLoading = true;
    Task* task = ShownTask();
    if (task) {
        // Plain text is the fallback both for a task without RTF and for RTF that cannot be read.
        if (task->NoteRTFText().isEmpty() ||
            !Rtf::Read(task->NoteRTFText().join(QStringLiteral("\r\n")), *mDocument))
            mDocument->setPlainText(task->NotePlainText().join(QLatin1Char('\n')));
    } else {
        mDocument->clear();
    }
    mLoading = false;
    mModified = false;
    Q_EMIT noteLoaded(task != nullptr);
    UpdateApply();
}

void TaskNoteController::Apply()
{
    Task* task = ShownTask();
    if (!task || !mDocument)
        return;
    QStringList plain = mDocument->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty text gives one empty string; it becomes an empty list, so an emptied note
    // is stored as no lines and no RTF.
    if (plain == QStringList{QString()})
        plain.clear();
    {
        const UndoStep step(&mKernel, QStringLiteral("Edit Note"));
        task->SetNotePlainText(plain);
        task->SetNoteRTFText(
            plain.isEmpty() ? QStringList() : Rtf::Write(*mDocument).split(QStringLiteral("\r\n")));
    }
    // Cleared only after both texts are stored: until then TaskChanged does not reload, so a
    // notification from the first setter cannot replace the document before its RTF is taken.
    mModified = false;
    UpdateApply();
}

void TaskNoteController::AskSave()
{
    if (mModified && mDocument && ShownTask()) {
        Prompt* prompt = mKernel.GetPrompt();
        if (prompt && prompt->Confirm(QStringLiteral(
                          "'Note' have been modified. Do you want to save changing?")))
            Apply();
    }
    mModified = false;
    UpdateApply();
}

bool TaskNoteController::CanApply() const
{
    return mDocument && ShownTask() && mModified;
}

void TaskNoteController::NoteEdited()
{
    if (mLoading || !mDocument)
        return;
    mModified = true;
    UpdateApply();
}

void TaskNoteController::UpdateApply()
{
    if (mApply)
        mApply->setEnabled(CanApply());
}

void TaskNoteController::TaskDeleting(Task* item, int)
{
    if (item && item->GetId() == mTaskId) {
        // No task is left to save to, so edits are dropped without asking, and Load with an empty
        // identifier clears the document.
        mModified = false;
        mTaskId.clear();
        Load();
    }
}

void TaskNoteController::TaskChanged(Task* item, int)
{
    // A note with unsaved edits is not reloaded, or a change to another field of the task would
    // wipe what the user typed.
    if (item && item->GetId() == mTaskId && !mModified)
        Load();
}

void TaskNoteController::TasksCleared()
{
    // With the flag cleared first, AskSave inside SetTask skips its question.
    mModified = false;
    SetTask(nullptr);
}

} // namespace quill
