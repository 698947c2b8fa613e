#pragma once

#include "model/listeners.h"

#include <QObject>
#include <QPointer>
#include <QTextDocument>

class QAction;

namespace quill {

class Kernel;
class Task;
class TaskViewController;

// The "Note" panel without its widgets: shows the focused task's note in the
// panel's document, offers to save a changed note before it moves on, and
// writes it back with "Apply".
class TaskNoteController final : public QObject, private TaskEventListener, private KernelListener
{
    Q_OBJECT

public:
    TaskNoteController(Kernel& kernel, QObject* parent = nullptr);
    ~TaskNoteController() override;

    // The document the panel's editor shows; not owned.
    void SetDocument(QTextDocument* document);
    QTextDocument* Document() const { return mDocument; }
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
    // The user changed the note (a note the program loads is no change).
    void NoteEdited();

Q_SIGNALS:
    // The document is about to take another note, and has taken it; `shown`
    // when it is a task's (the panel can be edited then).
    void noteAboutToLoad();
    void noteLoaded(bool shown);

private:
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
    QPointer<QTextDocument> mDocument;
    TaskViewController* mView = nullptr;
    QPointer<QAction> mApply;
    QString mTaskId;
    bool mModified = false;
    bool mLoading = false;
};

} // namespace quill
