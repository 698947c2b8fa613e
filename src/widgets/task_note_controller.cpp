/*
 * Keeps a text editor in step with the note of one task, remembered by identifier and looked up
 * again at each use. A focus change in the task view reaches SetTask, which settles unsaved edits,
 * switches the identifier and loads the new note. Typing sets the modified flag, which enables the
 * bound action; Apply writes the text back as one undo step. Task notices reload or empty the
 * editor.
 */
#include "task_note_controller.h"

#include "base/prompt.h"
#include "kernel/kernel.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/rtf_codec.h"
#include "presentation/task_view_controller.h"

#include <QAction>
#include <QTextEdit>

namespace quill {

TaskNoteController::TaskNoteController(Kernel& kernel, QObject* parent)
    : QObject(parent), mKernel(kernel), mFormatting(this)
{
    mKernel.Tasks()->AddListener(this);
    mKernel.AddKernelListener(this);
}

TaskNoteController::~TaskNoteController()
{
    mKernel.Tasks()->RemoveListener(this);
    mKernel.RemoveKernelListener(this);
}

void TaskNoteController::SetRichEdit(QTextEdit* editor)
{
    if (mEditor)
        disconnect(mEditor, nullptr, this, nullptr);
    mEditor = editor;
    mFormatting.SetRichEdit(editor);
    // Cleared before textChanged is connected, so emptying the editor never reaches MarkModified.
    // It stays disabled until Load finds a task.
    if (editor) {
        editor->clear();
        editor->setEnabled(false);
        connect(editor, &QTextEdit::textChanged, this, &TaskNoteController::MarkModified);
    }
    mModified = false;
    UpdateApply();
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
    // Must come before mTaskId changes: Apply writes to whichever task mTaskId names, so a later
    // save would put the old text into the new task.
    AskSave();
    mTaskId = id;
    Load();
    // If this focus change signals back into SetTask, the identifier already matches and the call
    // returns at once.
    if (task && mView && mView->FocusedTask() != task)
        mView->SetFocusedTask(task);
    mModified = false;
    UpdateApply();
}

void TaskNoteController::Load()
{
    if (!mEditor)
        return;
    // Filling the document emits textChanged; the flag makes MarkModified ignore it.
    mLoading = true;
    Task* task = ShownTask();
    if (task) {
        const QTextCursor before = mEditor->textCursor();
        const int position = before.position();
        const int length = before.selectionEnd() - before.selectionStart();
        // Rich text wins; plain text fills in when there is none or it can't be read.
        if (task->NoteRTFText().isEmpty() ||
            !Rtf::Read(task->NoteRTFText().join(QStringLiteral("\r\n")), *mEditor->document()))
            mEditor->setPlainText(task->NotePlainText().join(QLatin1Char('\n')));
        QTextCursor cursor = mEditor->textCursor();
        // characterCount includes the final paragraph separator, hence the minus one: "abc" counts
        // 4, so end is 3 and an old position of 10 becomes 3.
        const int end = mEditor->document()->characterCount() - 1;
        cursor.setPosition(std::min(position, end));
        cursor.setPosition(std::min(position + length, end), QTextCursor::KeepAnchor);
        mEditor->setTextCursor(cursor);
    } else {
        mEditor->clear();
    }
    mEditor->setEnabled(task != nullptr);
    mLoading = false;
    mModified = false;
    mFormatting.Refresh();
    UpdateApply();
}

void TaskNoteController::Apply()
{
    Task* task = ShownTask();
    if (!task || !mEditor)
        return;
    QStringList plain = mEditor->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty text yields one empty string; an emptied note is stored as no lines at
    // all, in both forms.
    if (plain == QStringList{QString()})
        plain.clear();
    {
        const UndoStep step(&mKernel, QStringLiteral("Edit Note"));
        task->SetNotePlainText(plain);
        task->SetNoteRTFText(plain.isEmpty()
                                 ? QStringList()
                                 : Rtf::Write(*mEditor->document()).split(QStringLiteral("\r\n")));
        mKernel.Tasks()->NotifyTaskChanged(task);
    }
    // Cleared only after the notification, so a TaskChanged arriving during it doesn't reload the
    // editor.
    mModified = false;
    UpdateApply();
}

void TaskNoteController::AskSave()
{
    if (mModified && mEditor && ShownTask()) {
        Prompt* prompt = mKernel.GetPrompt();
        if (prompt && prompt->Confirm(QStringLiteral(
                          "'Note' have been modified. Do you want to save changing?")))
            Apply();
    }
    // Declined edits are dropped too, so the next switch doesn't ask again.
    mModified = false;
    UpdateApply();
}

bool TaskNoteController::CanApply() const
{
    return mEditor && ShownTask() && mModified;
}

void TaskNoteController::MarkModified()
{
    // Only typing counts, not a note the program loaded.
    if (mLoading || !mEditor || !mEditor->hasFocus())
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
        // Edits to a task being deleted are discarded without a prompt; with the identifier empty,
        // Load clears and disables the editor.
        mModified = false;
        mTaskId.clear();
        Load();
    }
}

void TaskNoteController::TaskChanged(Task* item, int)
{
    // Unsaved typing outlives a change made elsewhere, and a later Apply overwrites that change's
    // note.
    if (item && item->GetId() == mTaskId && !mModified)
        Load();
}

void TaskNoteController::TasksCleared()
{
    // Reset first, so that AskSave inside SetTask has nothing to ask about.
    mModified = false;
    SetTask(nullptr);
}

} // namespace quill
