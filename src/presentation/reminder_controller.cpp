/*
 * Keeps a list of task identifiers as a Qt list model and drives the reminder window through
 * ReminderView. During a reminder pass Remind tells about a due task and lists it, and
 * RemindersChecked then sends the mails and shows the window. The user's actions look the task up
 * again by its identifier, change it through the kernel, and call CloseWhenEmpty once the row is
 * gone. Changes made elsewhere arrive through the listener callbacks, which remove or refresh
 * rows.
 */
#include "reminder_controller.h"

#include "base/clock.h"
#include "kernel/kernel.h"
#include "model/category.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "model/undo_journal.h"
#include "platform/reminder_alerts.h"
#include "presentation/mail_queue.h"
#include "presentation/task_edit_controller.h"

#include <QDir>
#include <QFileInfo>

namespace quill {

// Task and kernel events arrive from here on, reminder passes after SetListening(true). The
// destructor unregisters through the same kernel, so the kernel must outlive this object.
ReminderController::ReminderController(Kernel* kernel, QObject* parent)
    : QAbstractListModel(parent), mKernel(kernel)
{
    mKernel->Tasks()->AddListener(this);
    mKernel->AddKernelListener(this);
}

ReminderController::~ReminderController()
{
    SetListening(false);
    mKernel->Tasks()->RemoveListener(this);
    mKernel->RemoveKernelListener(this);
}

void ReminderController::SetAlerts(SoundPlayer* sounds, DesktopNotifier* notifier, MailQueue* mail,
                                   const QString& soundFolder)
{
    mSounds = sounds;
    mNotifier = notifier;
    mMail = mail;
    mSoundFolder = soundFolder;
}

void ReminderController::SetListening(bool on)
{
    // Switching off takes the listener out if it is this object, so a listener set by someone else
    // stays in place.
    TaskManager* tasks = mKernel->Tasks();
    if (on)
        tasks->SetReminderListener(this);
    else if (tasks->GetReminderListener() == this)
        tasks->SetReminderListener(nullptr);
}

// With "bell.wav" the sound folder is tried first; if the file is not there, the name is returned
// as given. Empty and absolute names pass through unchanged.
QString ReminderController::SoundFile(const QString& file) const
{
    if (file.isEmpty() || QFileInfo(file).isAbsolute())
        return file;
    const QString inSounds = QDir(mSoundFolder).filePath(file);
    return QFileInfo::exists(inSounds) ? inSounds : file;
}

// Sound, mail and notification are independent: a missing service or an empty field skips that one
// alone. The mail is just queued here, so that RemindersChecked can send the whole pass together.
// A task that is still listed is told again but gets no second row.
void ReminderController::Remind(Task* task)
{
    if (!task->GetReminderFile().isEmpty() && mSounds)
        mSounds->Play(SoundFile(task->GetReminderFile()));
    if (!task->GetReminderEMail().isEmpty() && mMail) {
        const Category* category = task->GetCategory();
        mMail->QueueMail(QStringLiteral("Reminder: %1\\%2 (Due on: %3)")
                             .arg(category ? category->GetName() : QString(), task->GetName(),
                                  task->GetDueDateStr()),
                         task->GetReminderEMail(), task->NotePlainText());
    }
    const QString due = task->GetDueDateStr();
    if (mNotifier)
        mNotifier->Notify(task->GetName(),
                          due.isEmpty() ? QString() : QStringLiteral("Due on: %1").arg(due));
    AddTask(task);
}

void ReminderController::RemindersChecked()
{
    if (mMail)
        mMail->SendQueuedMail();
    ShowIfAny();
}

Task* ReminderController::Find(const QString& id) const
{
    return mKernel->Tasks()->FindById(id);
}

// Case is ignored, so "ab12" finds "AB12". The result is -1 for an identifier that is not listed.
int ReminderController::RowOf(const QString& id) const
{
    for (int row = 0; row < mIds.size(); ++row)
        if (mIds.at(row).compare(id, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

Task* ReminderController::Item(int index) const
{
    return index >= 0 && index < mIds.size() ? Find(mIds.at(index)) : nullptr;
}

bool ReminderController::Contains(const Task* task) const
{
    return task && RowOf(task->GetId()) >= 0;
}

void ReminderController::AddTask(Task* task)
{
    // Keeps each task to one row, which RowOf relies on by stopping at the first match.
    if (!task || Contains(task))
        return;
    const int row = Count();
    beginInsertRows({}, row, row);
    mIds.append(task->GetId());
    endInsertRows();
    if (mView)
        mView->FocusRow(row);
}

void ReminderController::ShowIfAny()
{
    // A window that is already shown is not raised again by a later pass.
    if (Count() > 0 && mView && !mView->IsShown()) {
        mView->ShowReminders();
        mView->BringToFront();
    }
}

void ReminderController::BringToFront()
{
    if (mView && mView->IsShown())
        mView->BringToFront();
}

// The model is reset just when there are rows to drop, but the view's snooze choice is reset even
// for an empty list.
void ReminderController::ClearAll()
{
    if (!mIds.isEmpty()) {
        beginResetModel();
        mIds.clear();
        endResetModel();
    }
    if (mView)
        mView->ResetSnooze();
}

void ReminderController::RemoveRow(int row)
{
    if (row < 0 || row >= Count())
        return;
    beginRemoveRows({}, row, row);
    mIds.removeAt(row);
    endRemoveRows();
}

// May run twice for one deletion, directly and through the queued call of TaskDeleting; the second
// run finds the window hidden and the list empty.
void ReminderController::CloseWhenEmpty()
{
    if (Count() > 0)
        return;
    if (mView && mView->IsShown())
        mView->HideReminders();
    ClearAll();
}

// Moments count in days, so 15 minutes give 15 / 1440, about 0.0104, 36 hours give 1.5 and 2 weeks
// give 14. A number of zero or less gives 0, which SnoozeTask refuses.
double ReminderController::SnoozeSpan(int number, int unit)
{
    if (number <= 0)
        return 0;
    switch (unit) {
    case SnoozeChoice::Minutes:
        return number / 1440.0;
    case SnoozeChoice::Hours:
        return number / 24.0;
    case SnoozeChoice::Days:
        return number;
    case SnoozeChoice::Weeks:
        return number * 7.0;
    default:
        return 0;
    }
}

bool ReminderController::SnoozeTask(const QString& id, const SnoozeChoice& choice)
{
    const int row = RowOf(id);
    Task* task = Find(id);
    const double span = SnoozeSpan(choice.number, choice.unit);
    // The span is checked for an "At" choice too, so number and unit must be valid there as well;
    // their defaults, 1 and Minutes, are.
    if (row < 0 || !task || span <= 0)
        return false;
    if (IsPast(choice))
        return false;
    {
        // A snooze is no one's edit: Undo passes it by.
        const UndoJournal::Suspension quiet(mKernel->Journal());
        UpdateBatch batch(mKernel);
        task->SetIsReminder(true);
        task->SetAlarmTime(choice.at ? choice.moment : Clock::Now() + span);
        RemoveRow(row);
    }
    CloseWhenEmpty();
    return true;
}

bool ReminderController::IsPast(const SnoozeChoice& choice)
{
    // A moment equal to the current time already counts as past.
    return choice.at && choice.moment <= Clock::Now();
}

bool ReminderController::CheckTask(const QString& id)
{
    const int row = RowOf(id);
    Task* task = Find(id);
    if (row < 0 || !task)
        return false;
    Q_EMIT aboutToChangeTask();
    // Off the list first: completing a recurring task runs a reminder pass,
    // which may list the task again for its next occurrence.
    RemoveRow(row);
    {
        const UndoStep step(mKernel, QStringLiteral("Mark Done"));
        task->SetDone(true);
    }
    // A recurring task that was listed again keeps the count above zero, so the window stays open.
    CloseWhenEmpty();
    return true;
}

bool ReminderController::DeleteTask(const QString& id)
{
    Task* task = Find(id);
    // A task that exists but is not listed is refused: the window's actions reach listed tasks
    // alone.
    if (RowOf(id) < 0 || !task)
        return false;
    Q_EMIT aboutToChangeTask();
    TaskManager* tasks = mKernel->Tasks();
    bool deleted = false;
    {
        UpdateBatch batch(mKernel);
        // The row leaves with the task, through TaskDeleting.
        deleted = tasks->Delete(tasks->IndexOf(task), true);
    }
    CloseWhenEmpty();
    return deleted;
}

void ReminderController::EditTask(const QString& id)
{
    Task* task = Find(id);
    if (!task || RowOf(id) < 0 || !mEditor)
        return;
    Q_EMIT aboutToChangeTask();
    mEditor->EditTask(task);
    // The row is looked up anew because the list may have changed while the task was being edited.
    const int row = RowOf(id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

// Closing the window empties the list but changes no task.
void ReminderController::WindowClosed()
{
    if (mView && mView->IsShown())
        mView->HideReminders();
    ClearAll();
}

void ReminderController::TaskDeleting(Task* item, int)
{
    if (!item || RowOf(item->GetId()) < 0)
        return;
    // Must happen while the task still exists, since the row is found by the identifier read from
    // it.
    RemoveRow(RowOf(item->GetId()));
    // Closed once the deletion is over: it may be one of our own actions,
    // which closes the window itself.
    QMetaObject::invokeMethod(this, &ReminderController::CloseWhenEmpty, Qt::QueuedConnection);
}

void ReminderController::TaskChanged(Task* item, int)
{
    const int row = item ? RowOf(item->GetId()) : -1;
    // Rows hold no names, so telling the views to read the row again is enough to show a new one.
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

int ReminderController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant ReminderController::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    if (role == IdRole)
        return mIds.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const Task* task = Find(mIds.at(index.row()));
        // An identifier whose task cannot be found shows an empty name.
        return task ? task->GetName() : QString();
    }
    return {};
}

} // namespace quill
