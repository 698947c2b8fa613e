#pragma once

#include <QObject>
#include <QString>

namespace quill {

class Kernel;

// "Undo" and "Redo" of the open database's history, with the captions the
// Edit menu shows ("Undo Delete 3 Tasks", "Redo Rename Task").
class UndoCommands final : public QObject
{
    Q_OBJECT

public:
    explicit UndoCommands(Kernel& kernel, QObject* parent = nullptr);
    ~UndoCommands() override;

    bool CanUndo() const;
    bool CanRedo() const;
    QString UndoCaption() const;
    QString RedoCaption() const;
    // Takes the last step back (or makes the last undone one again); the
    // reminders are checked after it, as an alarm may be back.
    void Undo() { Step(true); }
    void Redo() { Step(false); }

Q_SIGNALS:
    // The history changed: what the commands say and allow.
    void changed();

private:
    void Step(bool undo);

    Kernel& mKernel;
};

} // namespace quill
