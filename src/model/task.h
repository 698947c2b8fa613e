#pragma once

#include "base/date_time.h"
#include "model/base_item.h"
#include "model/note_lines.h"
#include "model/recurrence_rule_list.h"

#include <QStringList>
#include <cstdint>
#include <memory>

namespace quill {

class Category;
class TaskManager;
class TaskList;

enum Priority : std::uint8_t
{
    prLowest,
    prLow,
    prNormal,
    prHigh,
    prHighest,
    prUrgent
};
enum Status : std::uint8_t
{
    stCreated,
    stOpen,
    stWaiting,
    stPutOnHold,
    stCancelled,
    stOk
};
enum ReminderKind : std::uint8_t
{
    rmAtMoment = 0,
    rmBeforeDue = 1
};
enum LeadUnit : std::uint8_t
{
    luMinutes,
    luHours,
    luDays,
    luWeeks
};
enum Indicator : int
{
    inNote = 1,
    inAlarm = 2,
    inRecurrence = 4,
    inLink = 8
};
enum DurationMode : int
{
    dmDefault = 0,
    dmInHours = 1,
    dmInDays = 2
};

QString PriorityText(int priority);
QString StatusText(int status);
// "1d 12h 0m", "36h 0m" or "2d 0h" for a duration in days.
QString FormatDuration(int mode, double value);

// A task: a named entry in one category with its schedule, reminder, notes
// and progress. Created, deleted and ordered only by the task manager.
class Task final : public BaseItem
{
public:
    // A new task with the defaults, `now` being the moment of creation.
    Task(TaskList* ownerList, DateTime now, bool defaultRules = true);
    // A task that takes an identifier it is given (a record being read).
    Task(TaskList* ownerList, DateTime now, const QUuid& id, bool defaultRules);

    void SetId(const QString& id) override;
    void SetName(const QString& name) override;

    QStringList& NotePlainText() { return mNotePlainText.Lines(); }
    QStringList& NoteRTFText() { return mNoteRTFText.Lines(); }
    // The notes as they are kept, for writers: reading them splits nothing.
    const NoteLines& PlainNote() const { return mNotePlainText; }
    const NoteLines& RichNote() const { return mNoteRTFText; }
    std::uint8_t GetPriority() const { return mPriority; }
    bool GetIsDueDate() const { return mIsDueDate; }
    DateTime GetDueDate() const;
    double GetEstimatedTime() const { return mEstimatedTime; }
    double GetActualTime() const { return mActualTime; }
    bool GetDone() const { return mDone; }
    bool GetIsReminder() const { return mIsReminder; }
    DateTime GetReminderDate() const { return mReminderDate; }
    DateTime GetReminderTime() const { return mReminderTime; }
    QString GetReminderFile() const { return mRare ? mRare->reminderFile : QString(); }
    QString GetReminderTimeStr() const;
    QString GetReminderEMail() const { return mRare ? mRare->reminderEMail : QString(); }
    bool GetReminderMsgBox() const { return mReminderMsgBox; }
    std::int32_t GetComplete() const { return mComplete; }
    int GetDaysLeft() const;
    double GetTimeLeft() const;
    QString GetTimeLeftStr() const;
    Category* GetCategory() const { return mCategory; }
    std::uint8_t GetStatus() const { return mStatus; }
    DateTime GetDateCreated() const { return mDateCreated; }
    DateTime GetDateOpened() const { return mDateOpened; }
    DateTime GetDateCompleted() const { return mDateCompleted; }
    DateTime GetDateModified() const { return mDateModified; }
    QString GetURL() const { return mRare ? mRare->url : QString(); }
    QString GetDateCreatedStr() const;
    QString GetDateCompletedStr() const;
    QString GetDateModifiedStr() const;
    QString GetDateOpenedStr() const;
    QString GetStatusStr() const { return StatusText(mStatus); }
    QString GetCompleteStr() const;
    QString GetDaysLeftStr() const;
    QString GetDueDateStr() const;
    QString GetPriorityStr() const { return PriorityText(mPriority); }
    TaskManager* Tasks() const { return mTaskManager; }
    RecurrenceRuleList* GetRecurrenceRules() const { return &mRules; }
    std::uint8_t GetRecurrenceKind() const { return mRecurrenceKind; }
    std::uint8_t GetLastRecurrenceKind() const { return mLastRecurrenceKind; }
    std::uint8_t GetReminderKind() const { return mReminderKind; }
    DateTime GetAlarmTime() const { return mAlarmTime; }
    double GetReminderLead() const;
    std::uint8_t GetReminderLeadUnit() const { return mReminderLeadUnit; }
    std::int32_t GetReminderLeadValue() const { return mReminderLeadValue; }
    DateTime GetActiveAlarmTime() const;
    int GetIndicators() const;
    QString GetIndicatorsStr() const;
    QString GetAssignedDepartments() const
    {
        return mRare ? mRare->assignedDepartments : QString();
    }
    QString GetAssignedResources() const { return mRare ? mRare->assignedResources : QString(); }
    bool GetAssignmentsDirty() const { return mAssignmentsDirty; }
    bool IsEditing() const { return mEditing; }
    void SetDone(bool value);
    void SetCategory(Category* value);
    void SetComplete(std::int32_t value);
    void SetDueDate(DateTime value);
    void SetEstimatedTime(double value);
    void SetActualTime(double value);
    void SetIsDueDate(bool value);
    void SetIsReminder(bool value);
    void SetPriority(std::uint8_t value);
    void SetReminderDate(DateTime value);
    void SetReminderEMail(const QString& value);
    void SetReminderFile(const QString& value);
    void SetReminderMsgBox(bool value);
    void SetReminderTime(DateTime value);
    void SetNotePlainText(const QStringList& lines);
    void SetNoteRTFText(const QStringList& lines);
    void SetStatus(std::uint8_t value);
    void SetDateCreated(DateTime value) { Put(mDateCreated, value); }
    void SetDateOpened(DateTime value) { Put(mDateOpened, value); }
    void SetDateCompleted(DateTime value) { Put(mDateCompleted, value); }
    void SetDateModified(DateTime value) { Put(mDateModified, value); }
    void SetURL(const QString& value);
    void SetRecurrenceRules(const RecurrenceRuleList& rules);
    void SetRecurrenceKind(std::uint8_t value);
    void SetLastRecurrenceKind(std::uint8_t value);
    void SetReminderKind(std::uint8_t value);
    void SetAlarmTime(DateTime value);
    void SetReminderLeadUnit(std::uint8_t value);
    void SetReminderLeadValue(std::int32_t value);
    void SetAssignedDepartments(const QString& value)
    {
        PutRare(&Rare::assignedDepartments, value);
    }
    void SetAssignedResources(const QString& value) { PutRare(&Rare::assignedResources, value); }
    void SetEditing(bool value) { mEditing = value; }
    void MarkAssignmentsDirty() { mAssignmentsDirty = true; }
    void PriorityUp();
    void PriorityDown();
    bool CheckAlarm(DateTime now);
    void UpdateAlarmTime();
    QString GetEstimatedTimeStr() const;
    QString GetActualTimeStr() const;

    DateTime GetStoredDueDate() const { return mStoredDueDate; }
    DateTime GetAlarmBase() const { return mAlarmBase; }
    void SetAlarmBase(DateTime value) { Put(mAlarmBase, value); }
    RecurrenceRule* SelectedRule() const { return mRules.FindByKind(mRecurrenceKind); }
    // Copies every field but the identifier, the editing flag, the task
    // manager and the owning list, and assigns the source's resources too.
    void Assign(const Task& source);

    void SetTaskManager(TaskManager* manager) { mTaskManager = manager; }
    void SetStoredDueDate(DateTime value) { Put(mStoredDueDate, value); }

    // The fields a stored record holds, as they were written. Readers take
    // a task's fields, put what the record says over them and restore the
    // result, so that none of the rules the setters apply (done, status and
    // percent complete; the once rule's start; stamping) alters stored data.
    struct Stored
    {
        QString name;
        NoteLines notePlainText;
        NoteLines noteRTFText;
        QString url;
        QString reminderFile;
        QString reminderEMail;
        Category* category = nullptr;
        DateTime dueDate = 0; // the stored due date
        DateTime reminderDate = 0;
        DateTime reminderTime = 0;
        DateTime dateCreated = 0;
        DateTime dateOpened = 0;
        DateTime dateCompleted = 0;
        DateTime dateModified = 0;
        DateTime alarmBase = 0;
        DateTime alarmTime = 0;
        double estimatedTime = 0;
        double actualTime = 0;
        std::int32_t complete = 0;
        std::int32_t reminderLeadValue = 1;
        std::uint8_t priority = prNormal;
        std::uint8_t status = stCreated;
        std::uint8_t recurrenceKind = rkOnce;
        std::uint8_t lastRecurrenceKind = rkOnce;
        std::uint8_t reminderKind = rmAtMoment;
        std::uint8_t reminderLeadUnit = luMinutes;
        bool isDueDate = false;
        bool done = false;
        bool isReminder = false;
        bool reminderMsgBox = true;
    };
    Stored GetStored() const;
    void Restore(const Stored& stored);
    // Puts back rules that RecurrenceRuleList::Kept gave.
    void RestoreRules(const QByteArray& kept);
    // Tells the undo history that the task is about to change, so that it
    // keeps the task as it was. Every setter calls it; a change made through
    // a rule pointer (SelectedRule) calls it first.
    void WillChange();
    void SetAssignmentsDirty(bool value) { mAssignmentsDirty = value; }
    // Position of the task in its owning list's storage, kept by the list.
    int ListSlot() const { return mListSlot; }
    void SetListSlot(int slot) { mListSlot = slot; }
    void DetachFromList() { mOwnerList = nullptr; }

private:
    void Stamp();
    // Sets a stored moment as it is (no stamp), telling the undo history first.
    void Put(DateTime& field, DateTime value)
    {
        if (field == value)
            return;
        WillChange();
        field = value;
    }
    template <typename T> bool Store(T& field, const T& value);

    // Texts most tasks leave empty, kept apart so that such a task carries
    // one pointer instead of five strings.
    struct Rare
    {
        QString url;
        QString reminderFile;
        QString reminderEMail;
        QString assignedResources;
        QString assignedDepartments;
    };
    // Sets a rare text as it is (no stamp).
    void PutRare(QString Rare::*field, const QString& value);
    // Sets a rare text through the stamping rule of every setter.
    void StoreRare(QString Rare::*field, const QString& value);

    std::unique_ptr<Rare> mRare;
    NoteLines mNotePlainText;
    NoteLines mNoteRTFText;
    mutable RecurrenceRuleList mRules;
    DateTime mReminderDate;
    DateTime mReminderTime;
    DateTime mStoredDueDate;
    DateTime mDateCreated;
    DateTime mDateOpened;
    DateTime mDateCompleted;
    DateTime mDateModified;
    DateTime mAlarmTime = 0;
    DateTime mAlarmBase;
    double mEstimatedTime = 0;
    double mActualTime = 0;
    Category* mCategory = nullptr;
    TaskManager* mTaskManager = nullptr;
    TaskList* mOwnerList;
    std::int32_t mComplete = 0;
    std::int32_t mReminderLeadValue = 1;
    int mListSlot = -1;
    std::uint8_t mPriority = prNormal;
    std::uint8_t mStatus = stCreated;
    std::uint8_t mReminderKind = rmAtMoment;
    std::uint8_t mReminderLeadUnit = luMinutes;
    std::uint8_t mRecurrenceKind = rkOnce;
    std::uint8_t mLastRecurrenceKind = rkOnce;
    bool mIsDueDate = false;
    bool mIsReminder = false;
    bool mDone = false;
    bool mReminderMsgBox = true;
    bool mAssignmentsDirty = true;
    // Known to the manager's listeners (announced as added, or loaded), and
    // changed in the open batch without being announced yet.
    bool mKnown = false;
    bool mChangePending = false;

    friend class TaskManager;
    bool mEditing = false;
};

} // namespace quill
