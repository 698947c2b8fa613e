#pragma once

#include "model/listeners.h"
#include "widgets/rich_edit_controller.h"

#include <QObject>
#include <QPointer>

class QAction;
class QTextEdit;

namespace quill {

class Kernel;
class Task;
class TaskViewController;

// The "Note" panel: shows the focused task's note, offers to save a changed
// note before it moves on, and writes it back with "Apply".
class TaskNoteController final : public QObject, private TaskEventListener, private KernelListener
{
    Q_OBJECT

public:
    TaskNoteController(Kernel& kernel, QObject* parent = nullptr);
    ~TaskNoteController() override;

    void SetRichEdit(QTextEdit* editor);
    QTextEdit* RichEdit() const { return mEditor; }
    RichEditController& Formatting() { return mFormatting; }
    void SetTaskView(TaskViewController* view);
    void BindApplyAction(QAction* action);

    void SetTask(Task* task);
    Task* ShownTask() const;
    void Load();
    void Apply();
    // Asks whether to keep a changed note; Yes applies it.
    void AskSave();
    bool Modified() const { return mModified; }
    bool CanApply() const;

private:
    void MarkModified();
    void UpdateApply();

    void TaskAdded(Task*, int) override {}
    void TaskDeleted(int) override {}
    void TaskDeleting(Task* item, int index) override;
    void TaskChanged(Task* item, int index) override;
    void TaskMoved(int, int) override {}
    void TasksCleared() override;

    void BeforeSave(QIODevice*) override {}
    void AfterSave(QIODevice*) override {}
    void AfterLoad(QIODevice*, bool) override { SetTask(nullptr); }
    void BeginUpdate() override {}
    void EndUpdate() override {}

    Kernel& mKernel;
    RichEditController mFormatting;
    QPointer<QTextEdit> mEditor;
    TaskViewController* mView = nullptr;
    QPointer<QAction> mApply;
    QString mTaskId;
    bool mModified = false;
    bool mLoading = false;
};

} // namespace quill
