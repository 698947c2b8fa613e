/*
 * Holds the task record: an abstract interface for the code that works with tasks, and one final
 * class with the data. Simple values are read and stored inline, while setters with more to do are
 * defined out of line. A task owns its texts and recurrence rules but merely points to its
 * category, its manager and its owning list. The assigned names and departments are copies derived
 * from the links in the assignment manager, and a dirty flag says that they may be out of date.
 */
#pragma once

#include "base_item.h"
#include "date_time.h"
#include "scheduling/recurrence_rule_list.h"

#include <QStringList>
#include <cstdint>

class ITMCategory;
class ITMTaskManager;
class TTMTaskList;

// Numbered 0 to 5 in rising order, with prNormal at 2. The numbers follow from the order of the
// lines, so an entry put in between would change the meaning of numbers already stored.
enum TTMPriority : std::uint8_t
{
    prLowest,
    prLow,
    prNormal,
    prHigh,
    prHighest,
    prUrgent
};
// Numbers 0 to 5, also taken from the order of the lines. Being done is held apart from this
// status, in the task's mDone.
enum TTMStatus : std::uint8_t
{
    stCreated,
    stOpen,
    stWaiting,
    stPutOnHold,
    stCancelled,
    stOk
};
enum TTMReminderKind : std::uint8_t
{
    rmAtMoment = 0,
    rmBeforeDue = 1
};
// Unit of the reminder's lead value, which is a plain count: 2 with luHours means two hours.
enum TTMLeadUnit : std::uint8_t
{
    luMinutes,
    luHours,
    luDays,
    luWeeks
};
// Separate bits, so several fit in one int: inNote with inRecurrence is 1 + 4 = 5, and 5 & inAlarm
// is 0. A further flag needs the next free bit, 16.
enum TTMIndicator : int
{
    inNote = 1,
    inAlarm = 2,
    inRecurrence = 4,
    inLink = 8
};
enum TTMDurationMode : int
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
class ITMTask : public TTMBaseItem
{
public:
    // Gives the lines themselves, not a copy: edits through the reference change the task at once
    // and bypass SetNotePlainText.
    virtual QStringList& NotePlainText() = 0;
    virtual QStringList& NoteRTFText() = 0;
    virtual std::uint8_t GetPriority() const = 0;
    virtual bool GetIsDueDate() const = 0;
    virtual TDateTime GetDueDate() const = 0;
    virtual double GetEstimatedTime() const = 0;
    virtual double GetActualTime() const = 0;
    virtual bool GetDone() const = 0;
    virtual bool GetIsReminder() const = 0;
    virtual TDateTime GetReminderDate() const = 0;
    virtual TDateTime GetReminderTime() const = 0;
    virtual QString GetReminderFile() const = 0;
    virtual QString GetReminderTimeStr() const = 0;
    virtual QString GetReminderEMail() const = 0;
    virtual bool GetReminderMsgBox() const = 0;
    virtual std::int32_t GetComplete() const = 0;
    virtual int GetDaysLeft() const = 0;
    virtual double GetTimeLeft() const = 0;
    virtual QString GetTimeLeftStr() const = 0;
    virtual ITMCategory* GetCategory() const = 0;
    virtual std::uint8_t GetStatus() const = 0;
    virtual TDateTime GetDateCreated() const = 0;
    virtual TDateTime GetDateOpened() const = 0;
    virtual TDateTime GetDateCompleted() const = 0;
    virtual TDateTime GetDateModified() const = 0;
    virtual QString GetURL() const = 0;
    virtual QString GetDateCreatedStr() const = 0;
    virtual QString GetDateCompletedStr() const = 0;
    virtual QString GetDateModifiedStr() const = 0;
    virtual QString GetDateOpenedStr() const = 0;
    virtual QString GetStatusStr() const = 0;
    virtual QString GetCompleteStr() const = 0;
    virtual QString GetDaysLeftStr() const = 0;
    virtual QString GetDueDateStr() const = 0;
    virtual QString GetPriorityStr() const = 0;
    virtual ITMTaskManager* GetTaskManager() const = 0;
    // Points into the task itself, so it is valid as long as the task is and must not be deleted.
    // Callers can change the rules through it even though the getter is const.
    virtual ITMRecurrenceRuleList* GetRecurrenceRules() const = 0;
    virtual std::uint8_t GetRecurrenceKind() const = 0;
    virtual std::uint8_t GetLastRecurrenceKind() const = 0;
    virtual std::uint8_t GetReminderKind() const = 0;
    virtual TDateTime GetAlarmTime() const = 0;
    virtual double GetReminderLead() const = 0;
    virtual std::uint8_t GetReminderLeadUnit() const = 0;
    virtual std::int32_t GetReminderLeadValue() const = 0;
    virtual TDateTime GetActiveAlarmTime() const = 0;
    virtual int GetIndicators() const = 0;
    virtual QString GetIndicatorsStr() const = 0;
    virtual QString GetAssignedDepartments() const = 0;
    // The text last written into the task; the links may have changed since if GetAssignmentsDirty
    // is true. AssignedResourcesText of the assignment manager gives it freshly built.
    virtual QString GetAssignedResources() const = 0;
    virtual bool GetAssignmentsDirty() const = 0;
    virtual bool IsEditing() const = 0;
    virtual void SetDone(bool value) = 0;
    virtual void SetCategory(ITMCategory* value) = 0;
    virtual void SetComplete(std::int32_t value) = 0;
    virtual void SetDueDate(TDateTime value) = 0;
    virtual void SetEstimatedTime(double value) = 0;
    virtual void SetActualTime(double value) = 0;
    virtual void SetIsDueDate(bool value) = 0;
    virtual void SetIsReminder(bool value) = 0;
    // The parameter is a bare byte, so the compiler accepts numbers beyond the enum; TTMPriority
    // defines 0 to 5.
    virtual void SetPriority(std::uint8_t value) = 0;
    virtual void SetReminderDate(TDateTime value) = 0;
    virtual void SetReminderEMail(const QString& value) = 0;
    virtual void SetReminderFile(const QString& value) = 0;
    virtual void SetReminderMsgBox(bool value) = 0;
    virtual void SetReminderTime(TDateTime value) = 0;
    virtual void SetNotePlainText(const QStringList& lines) = 0;
    virtual void SetNoteRTFText(const QStringList& lines) = 0;
    virtual void SetStatus(std::uint8_t value) = 0;
    virtual void SetDateCreated(TDateTime value) = 0;
    virtual void SetDateOpened(TDateTime value) = 0;
    virtual void SetDateCompleted(TDateTime value) = 0;
    virtual void SetDateModified(TDateTime value) = 0;
    virtual void SetURL(const QString& value) = 0;
    virtual void SetRecurrenceRules(const ITMRecurrenceRuleList& rules) = 0;
    virtual void SetRecurrenceKind(std::uint8_t value) = 0;
    virtual void SetLastRecurrenceKind(std::uint8_t value) = 0;
    virtual void SetReminderKind(std::uint8_t value) = 0;
    virtual void SetAlarmTime(TDateTime value) = 0;
    virtual void SetReminderLeadUnit(std::uint8_t value) = 0;
    virtual void SetReminderLeadValue(std::int32_t value) = 0;
    // Meant for derived text: RebuildTexts of the assignment manager overwrites it from the links,
    // so a value set by hand lasts until the next rebuild.
    virtual void SetAssignedDepartments(const QString& value) = 0;
    virtual void SetAssignedResources(const QString& value) = 0;
    virtual void SetEditing(bool value) = 0;
    // The assignment manager calls this when a link is made or deleted, and for the tasks of a
    // resource in MarkTasksOfResourceDirty.
    virtual void MarkAssignmentsDirty() = 0;
    virtual void PriorityUp() = 0;
    virtual void PriorityDown() = 0;
    // Not const, unlike the Get methods, so a check may change the task. The moment comes from the
    // caller, which lets one sweep test many tasks against the same time.
    virtual bool CheckAlarm(TDateTime now) = 0;
    virtual void UpdateAlarmTime() = 0;
    virtual QString GetEstimatedTimeStr() const = 0;
    virtual QString GetActualTimeStr() const = 0;

    // Not in the slot list: read access the storage and views need.
    virtual TDateTime GetStoredDueDate() const = 0;
    virtual TDateTime GetAlarmBase() const = 0;
    virtual void SetAlarmBase(TDateTime value) = 0;
    // The rule of the selected kind.
    virtual ITMRecurrenceRule* SelectedRule() const = 0;
    // Copies every field of `source` except its identity (see TTMTask).
    virtual void Assign(const ITMTask& source) = 0;
};

// The public members without `override` serve the code that manages tasks and are out of reach
// through an ITMTask pointer. The class declares no destructor, so the category, manager and list
// it points to are left alone when it is destroyed.
class TTMTask final : public ITMTask
{
public:
    // A new task with the defaults, `now` being the moment of creation.
    TTMTask(TTMTaskList* ownerList, TDateTime now, bool defaultRules = true);
    // A task that takes an identifier it is given (a record being read).
    TTMTask(TTMTaskList* ownerList, TDateTime now, const QUuid& id);

    void SetId(const QString& id) override;

    QStringList& NotePlainText() override { return mNotePlainText; }
    QStringList& NoteRTFText() override { return mNoteRTFText; }
    std::uint8_t GetPriority() const override { return mPriority; }
    bool GetIsDueDate() const override { return mIsDueDate; }
    TDateTime GetDueDate() const override;
    double GetEstimatedTime() const override { return mEstimatedTime; }
    double GetActualTime() const override { return mActualTime; }
    bool GetDone() const override { return mDone; }
    bool GetIsReminder() const override { return mIsReminder; }
    TDateTime GetReminderDate() const override { return mReminderDate; }
    TDateTime GetReminderTime() const override { return mReminderTime; }
    QString GetReminderFile() const override { return mReminderFile; }
    QString GetReminderTimeStr() const override;
    QString GetReminderEMail() const override { return mReminderEMail; }
    bool GetReminderMsgBox() const override { return mReminderMsgBox; }
    std::int32_t GetComplete() const override { return mComplete; }
    int GetDaysLeft() const override;
    double GetTimeLeft() const override;
    QString GetTimeLeftStr() const override;
    ITMCategory* GetCategory() const override { return mCategory; }
    std::uint8_t GetStatus() const override { return mStatus; }
    TDateTime GetDateCreated() const override { return mDateCreated; }
    TDateTime GetDateOpened() const override { return mDateOpened; }
    TDateTime GetDateCompleted() const override { return mDateCompleted; }
    TDateTime GetDateModified() const override { return mDateModified; }
    QString GetURL() const override { return mURL; }
    QString GetDateCreatedStr() const override;
    QString GetDateCompletedStr() const override;
    QString GetDateModifiedStr() const override;
    QString GetDateOpenedStr() const override;
    // Looked up from mStatus at each call, so no text has to be kept in step with the number.
    QString GetStatusStr() const override { return StatusText(mStatus); }
    QString GetCompleteStr() const override;
    QString GetDaysLeftStr() const override;
    QString GetDueDateStr() const override;
    QString GetPriorityStr() const override { return PriorityText(mPriority); }
    ITMTaskManager* GetTaskManager() const override { return mTaskManager; }
    ITMRecurrenceRuleList* GetRecurrenceRules() const override { return &mRules; }
    std::uint8_t GetRecurrenceKind() const override { return mRecurrenceKind; }
    std::uint8_t GetLastRecurrenceKind() const override { return mLastRecurrenceKind; }
    std::uint8_t GetReminderKind() const override { return mReminderKind; }
    TDateTime GetAlarmTime() const override { return mAlarmTime; }
    double GetReminderLead() const override;
    std::uint8_t GetReminderLeadUnit() const override { return mReminderLeadUnit; }
    std::int32_t GetReminderLeadValue() const override { return mReminderLeadValue; }
    TDateTime GetActiveAlarmTime() const override;
    int GetIndicators() const override;
    QString GetIndicatorsStr() const override;
    QString GetAssignedDepartments() const override { return mAssignedDepartments; }
    QString GetAssignedResources() const override { return mAssignedResources; }
    bool GetAssignmentsDirty() const override { return mAssignmentsDirty; }
    bool IsEditing() const override { return mEditing; }
    void SetDone(bool value) override;
    void SetCategory(ITMCategory* value) override;
    void SetComplete(std::int32_t value) override;
    void SetDueDate(TDateTime value) override;
    void SetEstimatedTime(double value) override;
    void SetActualTime(double value) override;
    void SetIsDueDate(bool value) override;
    void SetIsReminder(bool value) override;
    void SetPriority(std::uint8_t value) override;
    void SetReminderDate(TDateTime value) override;
    void SetReminderEMail(const QString& value) override;
    void SetReminderFile(const QString& value) override;
    void SetReminderMsgBox(bool value) override;
    void SetReminderTime(TDateTime value) override;
    void SetNotePlainText(const QStringList& lines) override;
    // Replaces the RTF lines alone; mNotePlainText keeps its text, so both notes have to be set
    // when they are to match.
    void SetNoteRTFText(const QStringList& lines) override { mNoteRTFText = lines; }
    void SetStatus(std::uint8_t value) override;
    // This and the three date setters below store the value and do nothing else, so restoring one
    // date leaves the other dates, the status and the done flag as they are.
    void SetDateCreated(TDateTime value) override { mDateCreated = value; }
    void SetDateOpened(TDateTime value) override { mDateOpened = value; }
    void SetDateCompleted(TDateTime value) override { mDateCompleted = value; }
    void SetDateModified(TDateTime value) override { mDateModified = value; }
    void SetURL(const QString& value) override;
    // Fills the existing list object, so pointers from GetRecurrenceRules stay valid.
    void SetRecurrenceRules(const ITMRecurrenceRuleList& rules) override { mRules.Assign(rules); }
    void SetRecurrenceKind(std::uint8_t value) override;
    void SetLastRecurrenceKind(std::uint8_t value) override;
    void SetReminderKind(std::uint8_t value) override;
    void SetAlarmTime(TDateTime value) override;
    void SetReminderLeadUnit(std::uint8_t value) override;
    void SetReminderLeadValue(std::int32_t value) override;
    // Stores the text and leaves mAssignmentsDirty alone; lowering the flag is a separate call to
    // SetAssignmentsDirty.
    void SetAssignedDepartments(const QString& value) override { mAssignedDepartments = value; }
    void SetAssignedResources(const QString& value) override { mAssignedResources = value; }
    void SetEditing(bool value) override { mEditing = value; }
    // Just raises the flag: no text is rebuilt and no listener is told, so it is cheap to call for
    // many tasks, and repeating it changes nothing.
    void MarkAssignmentsDirty() override { mAssignmentsDirty = true; }
    void PriorityUp() override;
    void PriorityDown() override;
    bool CheckAlarm(TDateTime now) override;
    void UpdateAlarmTime() override;
    QString GetEstimatedTimeStr() const override;
    QString GetActualTimeStr() const override;

    TDateTime GetStoredDueDate() const override { return mStoredDueDate; }
    TDateTime GetAlarmBase() const override { return mAlarmBase; }
    void SetAlarmBase(TDateTime value) override { mAlarmBase = value; }
    // Searched by the current kind at each call; after SetRecurrenceKind, a pointer kept from
    // before can belong to the former kind.
    ITMRecurrenceRule* SelectedRule() const override { return mRules.FindByKind(mRecurrenceKind); }
    // Copies every field but the identifier, the editing flag, the task
    // manager and the owning list, and assigns the source's resources too.
    void Assign(const ITMTask& source) override;

    // Sets the back pointer only; it does not put the task into the manager.
    void SetTaskManager(ITMTaskManager* manager) { mTaskManager = manager; }
    void SetStoredDueDate(TDateTime value) { mStoredDueDate = value; }
    // Can lower the flag, which ITMTask cannot: that interface offers just MarkAssignmentsDirty,
    // which raises it.
    void SetAssignmentsDirty(bool value) { mAssignmentsDirty = value; }
    // Position of the task in its owning list's storage, kept by the list.
    int ListSlot() const { return mListSlot; }
    // Has to be called again whenever the list moves the task to another position, or ListSlot
    // would name a place that is no longer its own.
    void SetListSlot(int slot) { mListSlot = slot; }
    // For a task that leaves or outlives its list: afterwards it holds no pointer to that list.
    // The slot number is not reset here.
    void DetachFromList() { mOwnerList = nullptr; }

private:
    void Stamp();
    template <typename T> bool Store(T& field, const T& value);

    QString mURL;
    QString mReminderFile;
    QString mReminderEMail;
    QString mAssignedResources;
    QString mAssignedDepartments;
    QStringList mNotePlainText;
    QStringList mNoteRTFText;
    // Mutable because GetRecurrenceRules and SelectedRule are const yet give out pointers through
    // which the rules can be changed.
    mutable ITMRecurrenceRuleList mRules;
    TDateTime mReminderDate;
    TDateTime mReminderTime;
    TDateTime mStoredDueDate;
    TDateTime mDateCreated;
    TDateTime mDateOpened;
    TDateTime mDateCompleted;
    TDateTime mDateModified;
    TDateTime mAlarmTime = 0;
    TDateTime mAlarmBase;
    double mEstimatedTime = 0;
    double mActualTime = 0;
    ITMCategory* mCategory = nullptr;
    ITMTaskManager* mTaskManager = nullptr;
    // Has no initial value here, so each constructor must set it; DetachFromList makes it null.
    TTMTaskList* mOwnerList;
    std::int32_t mComplete = 0;
    // With luMinutes below as the unit, the lead starts out as one minute.
    std::int32_t mReminderLeadValue = 1;
    // Starts at -1, which is no valid position, until the list gives the task a slot.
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
    // Starts true, because the two assignment texts are empty until they are first built from the
    // links.
    bool mAssignmentsDirty = true;
    bool mEditing = false;
};
