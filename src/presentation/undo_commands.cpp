/*
 * Passes undo and redo to the kernel's journal and relays the journal's change callback as a Qt
 * signal. The journal is looked up on each call and may be null: both commands are then disabled
 * and the captions shrink to the bare verb.
 */
#include "undo_commands.h"

#include "kernel/kernel.h"
#include "model/task_manager.h"
#include "model/undo_journal.h"

namespace quill {

namespace {

QString Caption(const QString& verb, const QString& step)
{
    return step.isEmpty() ? verb : verb + QLatin1Char(' ') + step;
}

} // namespace

UndoCommands::UndoCommands(Kernel& kernel, QObject* parent) : QObject(parent), mKernel(kernel)
{
    if (UndoJournal* journal = mKernel.Journal())
        journal->OnChanged = [this] { Q_EMIT changed(); };
}

UndoCommands::~UndoCommands()
{
    // The callback captures a raw this, so it must not outlive this object; the kernel is used
    // here too and has to still exist.
    if (UndoJournal* journal = mKernel.Journal())
        journal->OnChanged = nullptr;
}

bool UndoCommands::CanUndo() const
{
    const UndoJournal* journal = mKernel.Journal();
    return mKernel.IsOpen() && journal && journal->CanUndo();
}

bool UndoCommands::CanRedo() const
{
    const UndoJournal* journal = mKernel.Journal();
    return mKernel.IsOpen() && journal && journal->CanRedo();
}

QString UndoCommands::UndoCaption() const
{
    const UndoJournal* journal = mKernel.Journal();
    return Caption(QStringLiteral("Undo"), journal ? journal->UndoName() : QString());
}

QString UndoCommands::RedoCaption() const
{
    const UndoJournal* journal = mKernel.Journal();
    return Caption(QStringLiteral("Redo"), journal ? journal->RedoName() : QString());
}

void UndoCommands::Step(bool undo)
{
    UndoJournal* journal = mKernel.Journal();
    if (!journal || !mKernel.IsOpen())
        return;
    if (undo ? journal->Undo() : journal->Redo())
        mKernel.Tasks()->CheckReminders(); // an alarm may be back
    // Emitted even when the journal reports that no step was made, so listeners must tolerate a
    // signal without a change.
    Q_EMIT changed();
}

} // namespace quill
