#pragma once

#include "base/date_time.h"
#include "model/listeners.h"

#include <QAbstractListModel>
#include <QStringList>

namespace quill {

class DesktopNotifier;
class Kernel;
class MailQueue;
class SoundPlayer;
class Task;
class TaskEditController;

// What the controller needs of the reminder window.
class ReminderView
{
public:
    virtual ~ReminderView() = default;
    virtual bool IsShown() const = 0;
    // Shows the window, not modal, on top, without taking the keyboard.
    virtual void ShowReminders() = 0;
    virtual void BringToFront() = 0;
    virtual void HideReminders() = 0;
    virtual void ResetSnooze() = 0;
    virtual void FocusRow(int row) = 0;
};

// How long to snooze: "At" a moment, or "In" a number of units.
struct SnoozeChoice
{
    enum Unit
    {
        Minutes,
        Hours,
        Days,
        Weeks
    };
    bool at = false;
    DateTime moment = 0; // with `at`
    int number = 1;      // without `at`
    int unit = Minutes;  // a Unit; anything else is no choice
};

// The tasks whose alarms have fired, listed until the user snoozes, checks or
// deletes them or closes the window. Rows hold task identifiers; names are
// read from the task on demand. A task deleted elsewhere leaves the list at
// once, and a database closed or replaced empties it. While it listens, each
// due task of a reminder pass plays its sound, shows a desktop notification,
// has its e-mail queued and is listed; at the end of the pass the e-mails go
// and the list shows.
class ReminderController final : public QAbstractListModel,
                                 private TaskEventListener,
                                 private KernelListener,
                                 private ReminderListener
{
    Q_OBJECT

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1
    };

    explicit ReminderController(Kernel* kernel, QObject* parent = nullptr);
    ~ReminderController() override;

    void SetView(ReminderView* view) { mView = view; }
    // How a due task is told; none of them owned. A sound file without a
    // folder is looked for in `soundFolder`.
    void SetAlerts(SoundPlayer* sounds, DesktopNotifier* notifier, MailQueue* mail,
                   const QString& soundFolder);
    // The task manager's reminder passes reach the list while it listens.
    void SetListening(bool on);
    // The task's sound file: as given, or from the sound folder.
    QString SoundFile(const QString& file) const;
    // "Edit" opens the task dialog through it; without one there is no "Edit".
    void SetTaskEditor(TaskEditController* editor) { mEditor = editor; }
    bool CanEdit() const { return mEditor != nullptr; }

    void AddTask(Task* task);
    void ShowIfAny();
    void BringToFront();
    void ClearAll();
    int Count() const { return static_cast<int>(mIds.size()); }
    Task* Item(int index) const;
    bool Contains(const Task* task) const;
    int RowOf(const QString& id) const;

    // The window's actions, each on the task of the focused row. False when
    // nothing was done.
    bool SnoozeTask(const QString& id, const SnoozeChoice& choice);
    // A choice of "At" a moment that has already come: no snooze.
    static bool IsPast(const SnoozeChoice& choice);
    bool CheckTask(const QString& id);
    bool DeleteTask(const QString& id);
    void EditTask(const QString& id);
    void WindowClosed();

    // The span of a snooze "In", in days; 0 for no valid choice.
    static double SnoozeSpan(int number, int unit);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // Before an action changes a task: pending edits elsewhere (a note being
    // typed) are settled by the receivers first.
    void aboutToChangeTask();

private:
    void RemoveRow(int row);
    void CloseWhenEmpty();
    Task* Find(const QString& id) const;

    void TaskAdded(Task*, int) override {}
    void TaskDeleted(int) override {}
    void TaskDeleting(Task* item, int index) override;
    void TaskChanged(Task* item, int index) override;
    void TaskMoved(int, int) override {}
    void TasksCleared() override { ClearAll(); }

    void BeforeSave(QIODevice*) override {}
    void AfterSave(QIODevice*) override {}
    void AfterLoad(QIODevice*, bool) override { ClearAll(); }
    void BeginUpdate() override {}
    void EndUpdate() override {}

    void Remind(Task* task) override;
    void RemindersChecked() override;

    Kernel* mKernel;
    SoundPlayer* mSounds = nullptr;
    DesktopNotifier* mNotifier = nullptr;
    MailQueue* mMail = nullptr;
    QString mSoundFolder;
    ReminderView* mView = nullptr;
    TaskEditController* mEditor = nullptr;
    QStringList mIds;
};

} // namespace quill
