/*
 * Holds one task's fields and keeps them in step: done, status and percent complete; the due date
 * and the recurrence rules; the reminder and its alarm moment. A typical setter compares first,
 * calls WillChange while the old value is still in place, writes, and then stamps the modified
 * date. SetDone and SetStatus call each other and come to an end because each writes its own field
 * before the call. Restore and Assign write most fields directly, so copied data is not altered by
 * those rules.
 */
#include "task.h"

#include "base/clock.h"
#include "base/text_format.h"
#include "model/category_manager.h"
#include "model/kernel_base.h"
#include "model/resource.h"
#include "model/task_list.h"
#include "model/task_manager.h"

#include <cmath>

namespace quill {

using namespace DateUtil;

QString PriorityText(int priority)
{
    static const char* const kTexts[] = {"Lowest", "Low", "Normal", "High", "Highest", "Urgent"};
    return priority >= 0 && priority <= 5 ? QString::fromLatin1(kTexts[priority]) : QString();
}

QString StatusText(int status)
{
    static const char* const kTexts[] = {"Created",     "Open",      "Waiting",
                                         "Put On Hold", "Cancelled", "Ok"};
    return status >= 0 && status <= 5 ? QString::fromLatin1(kTexts[status]) : QString();
}

QString FormatDuration(int mode, double value)
{
    // The sign is split off first so that the rounding and divisions below work on a positive
    // amount: -1.5 gives "-1d 12h 0m".
    if (value < 0)
        return QLatin1Char('-') + FormatDuration(mode, -value);
    std::int64_t ms = std::isfinite(value) ? std::llround(value * kMSecsPerDay) : 0;
    if (mode == dmInDays)
        ms += 1800000; // to the nearest hour
    // Rounding comes before this split so that it can carry into the days: 1.99 days is 47h 45m
    // 36s, becomes 48h 15m 36s with the half hour added, and reads "2d 0h".
    const std::int64_t days = ms / kMSecsPerDay;
    const std::int64_t rest = ms % kMSecsPerDay;
    const std::int64_t hours = rest / 3600000;
    const std::int64_t minutes = rest % 3600000 / kMSecsPerMinute;
    switch (mode) {
    case dmInHours:
        return QStringLiteral("%1h %2m").arg(hours + 24 * days).arg(minutes);
    case dmInDays:
        return QStringLiteral("%1d %2h").arg(days).arg(hours);
    default: {
        QString text;
        if (days > 0)
            text += QStringLiteral("%1d").arg(days);
        if (hours > 0)
            text += QStringLiteral(" %1h").arg(hours);
        text += QStringLiteral(" %1m").arg(minutes);
        return text;
    }
    }
}

// The opened and completed dates start as now too, so they do not show by themselves that the task
// was opened or completed; the string getters ask status and done. With defaultRules false no
// rules are created.
Task::Task(TaskList* ownerList, DateTime now, bool defaultRules)
    : mReminderDate(DatePart(now)), mReminderTime(now), mStoredDueDate(DatePart(now)),
      mDateCreated(now), mDateOpened(now), mDateCompleted(now), mDateModified(now), mAlarmBase(now),
      mOwnerList(ownerList)
{
    if (defaultRules)
        mRules.CreateDefaults(now);
}

Task::Task(TaskList* ownerList, DateTime now, const QUuid& id, bool defaultRules)
    : Task(ownerList, now, defaultRules)
{
    SetUuid(id);
}

// The common path of the plain setters. An equal value causes no stamp and no call to the undo
// history; the result tells whether anything was written, which SetIsReminder uses.
template <typename T> bool Task::Store(T& field, const T& value)
{
    if (field == value)
        return false;
    WillChange();
    field = value;
    Stamp();
    return true;
}

void Task::PutRare(QString Rare::*field, const QString& value)
{
    // An absent block already reads as empty texts, so storing an empty one allocates nothing.
    if (!mRare && value.isEmpty())
        return;
    if (!mRare)
        mRare = std::make_unique<Rare>();
    (*mRare).*field = value;
}

void Task::StoreRare(QString Rare::*field, const QString& value)
{
    if ((mRare ? (*mRare).*field : QString()) == value)
        return;
    WillChange();
    PutRare(field, value);
    Stamp();
}

// Leaves out the identifier, the rules and the assigned texts. Restore mirrors this list, so a
// field added to Stored belongs in both.
Task::Stored Task::GetStored() const
{
    Stored s;
    s.name = GetName();
    s.notePlainText = mNotePlainText;
    s.noteRTFText = mNoteRTFText;
    s.url = GetURL();
    s.reminderFile = GetReminderFile();
    s.reminderEMail = GetReminderEMail();
    s.category = mCategory;
    s.dueDate = mStoredDueDate;
    s.reminderDate = mReminderDate;
    s.reminderTime = mReminderTime;
    s.dateCreated = mDateCreated;
    s.dateOpened = mDateOpened;
    s.dateCompleted = mDateCompleted;
    s.dateModified = mDateModified;
    s.alarmBase = mAlarmBase;
    s.alarmTime = mAlarmTime;
    s.estimatedTime = mEstimatedTime;
    s.actualTime = mActualTime;
    s.complete = mComplete;
    s.reminderLeadValue = mReminderLeadValue;
    s.priority = mPriority;
    s.status = mStatus;
    s.recurrenceKind = mRecurrenceKind;
    s.lastRecurrenceKind = mLastRecurrenceKind;
    s.reminderKind = mReminderKind;
    s.reminderLeadUnit = mReminderLeadUnit;
    s.isDueDate = mIsDueDate;
    s.done = mDone;
    s.isReminder = mIsReminder;
    s.reminderMsgBox = mReminderMsgBox;
    return s;
}

// Writes the members directly: a record that says done at 80 percent stays so, where SetDone would
// make it 100. The modified date comes from the record, as nothing here stamps.
void Task::Restore(const Stored& s)
{
    WillChange();
    SetName(s.name);
    mNotePlainText = s.notePlainText;
    mNoteRTFText = s.noteRTFText;
    PutRare(&Rare::url, s.url);
    PutRare(&Rare::reminderFile, s.reminderFile);
    PutRare(&Rare::reminderEMail, s.reminderEMail);
    mCategory = s.category;
    mStoredDueDate = s.dueDate;
    mReminderDate = s.reminderDate;
    mReminderTime = s.reminderTime;
    mDateCreated = s.dateCreated;
    mDateOpened = s.dateOpened;
    mDateCompleted = s.dateCompleted;
    mDateModified = s.dateModified;
    mAlarmBase = s.alarmBase;
    mAlarmTime = s.alarmTime;
    mEstimatedTime = s.estimatedTime;
    mActualTime = s.actualTime;
    mComplete = s.complete;
    mReminderLeadValue = s.reminderLeadValue;
    mPriority = s.priority;
    mStatus = s.status;
    mRecurrenceKind = s.recurrenceKind;
    mLastRecurrenceKind = s.lastRecurrenceKind;
    mReminderKind = s.reminderKind;
    mReminderLeadUnit = s.reminderLeadUnit;
    mIsDueDate = s.isDueDate;
    mDone = s.done;
    mIsReminder = s.isReminder;
    mReminderMsgBox = s.reminderMsgBox;
}

void Task::Stamp()
{
    mDateModified = Clock::Now();
}

// A task without a manager has no history to tell. Nested setters call this again within one
// change, and only the first call finds the task wholly as it was.
void Task::WillChange()
{
    if (mTaskManager)
        mTaskManager->TaskWillChange(this);
}

void Task::RestoreRules(const QByteArray& kept)
{
    WillChange();
    mRules.RestoreKept(kept);
}

void Task::SetName(const QString& name)
{
    if (name == GetName())
        return;
    WillChange();
    BaseItem::SetName(name);
}

void Task::SetNoteRTFText(const QStringList& lines)
{
    WillChange();
    mNoteRTFText = NoteLines(lines);
}

void Task::SetRecurrenceRules(const RecurrenceRuleList& rules)
{
    WillChange();
    mRules.Assign(rules);
}

void Task::SetId(const QString& id)
{
    // Equal texts in any case are equal identifiers; comparing the parsed
    // values spares building the text form.
    if (const auto parsed = ParseId(id); parsed && *parsed == GetUuid())
        return;
    // Reindex is given the identifier the task had, which is gone once the base class has stored
    // the new one.
    const QUuid old = GetUuid();
    WillChange();
    BaseItem::SetId(id);
    if (mOwnerList)
        mOwnerList->Reindex(this, old);
}

// Three sources in turn: the kept bytes, which spare decoding; the rule selected by the recurrence
// kind; and the stored date when there is no such rule.
DateTime Task::GetDueDate() const
{
    if (const std::optional<DateTime> due = mRules.KeptDueDate(mRecurrenceKind))
        return *due;
    const RecurrenceRule* rule = SelectedRule();
    // Asking from one minute before the start puts the start itself after the asked moment, so
    // that it can be the answer.
    return rule ? rule->NextDate(rule->StartDate() - kOneMinute) : mStoredDueDate;
}

QString Task::GetReminderTimeStr() const
{
    const DateTime alarm = GetActiveAlarmTime();
    return alarm == 0 ? QString() : TextFormat::DueMoment(alarm);
}

int Task::GetDaysLeft() const
{
    // Whole days counted from midnight today. The floor matters for overdue tasks: due yesterday
    // at 18:00 is -0.25 and becomes -1, where a plain cast would give 0, the same as for today.
    return static_cast<int>(std::floor(GetDueDate() - DatePart(Clock::Now())));
}

double Task::GetTimeLeft() const
{
    return GetDueDate() - Clock::Now();
}

QString Task::GetTimeLeftStr() const
{
    return mIsDueDate ? FormatDuration(dmDefault, GetTimeLeft()) : QString();
}

namespace {
QString DateAndMinutes(DateTime value)
{
    return TextFormat::ShortDate(value) + QLatin1Char(' ') +
           ToQDateTime(value).time().toString(QStringLiteral("HH:mm"));
}
} // namespace

QString Task::GetDateCreatedStr() const
{
    return DateAndMinutes(mDateCreated);
}

QString Task::GetDateCompletedStr() const
{
    return mDone ? DateAndMinutes(mDateCompleted) : QString();
}

QString Task::GetDateModifiedStr() const
{
    return DateAndMinutes(mDateModified);
}

QString Task::GetDateOpenedStr() const
{
    return mStatus == stCreated ? QString() : DateAndMinutes(mDateOpened);
}

QString Task::GetCompleteStr() const
{
    return QStringLiteral("%1 %").arg(mComplete);
}

QString Task::GetDaysLeftStr() const
{
    return mIsDueDate ? QString::number(GetDaysLeft()) : QString();
}

QString Task::GetDueDateStr() const
{
    return mIsDueDate ? TextFormat::DueMoment(GetDueDate()) : QString();
}

// Gives the lead in days, the unit of DateTime: 90 minutes is 90 / 1440.0 = 0.0625. The floating
// divisors keep the fraction, and an unknown unit means no lead.
double Task::GetReminderLead() const
{
    switch (mReminderLeadUnit) {
    case luMinutes:
        return mReminderLeadValue / 1440.0;
    case luHours:
        return mReminderLeadValue / 24.0;
    case luDays:
        return mReminderLeadValue;
    case luWeeks:
        return mReminderLeadValue * 7.0;
    default:
        return 0;
    }
}

DateTime Task::GetActiveAlarmTime() const
{
    return mIsReminder && mAlarmTime > 0 ? mAlarmTime : 0;
}

int Task::GetIndicators() const
{
    int result = 0;
    if (!mNotePlainText.IsEmpty())
        result |= inNote;
    if (mIsReminder)
        result |= inAlarm;
    if (mRecurrenceKind != rkOnce && mIsDueDate)
        result |= inRecurrence;
    if (!GetURL().isEmpty())
        result |= inLink;
    return result;
}

QString Task::GetIndicatorsStr() const
{
    QString text;
    if (!mNotePlainText.IsEmpty())
        text += QStringLiteral("Note;");
    if (mIsReminder)
        text += QStringLiteral("Alarm;");
    if (mRecurrenceKind != rkOnce)
        text += QStringLiteral("Recurrence;");
    if (!GetURL().isEmpty())
        text += QStringLiteral("Link;");
    return text;
}

void Task::SetDone(bool value)
{
    if (value == mDone)
        return;
    if (mRecurrenceKind != rkOnce && value) {
        // A recurring task is never done itself: the manager records a done
        // copy and moves the task on.
        if (mTaskManager && !mEditing)
            mTaskManager->CompleteRecurring(this);
        return;
    }
    WillChange();
    // Written before SetStatus is called below, so that its call back into SetDone returns at
    // once.
    mDone = value;
    if (value) {
        SetComplete(100);
        mDateCompleted = Clock::Now();
        SetIsReminder(false);
        if (mStatus != stCancelled && mStatus != stOk)
            SetStatus(stOk);
    } else {
        // Reopening a finished task ends at 1 percent: 100 becomes 0 here, then the change to Open
        // lifts 0 to 1. A value such as 40 is kept.
        if (mComplete == 100)
            SetComplete(0);
        if (mStatus == stCancelled || mStatus == stOk)
            SetStatus(stOpen);
    }
    Stamp();
}

void Task::SetStatus(std::uint8_t value)
{
    if (value == mStatus)
        return;
    WillChange();
    if (mStatus == stCreated && (value == stOpen || value == stOk))
        mDateOpened = Clock::Now();
    mStatus = value;
    // Cancelled counts as done, just as Ok does. mStatus is already written, so SetDone finds a
    // matching status and does not call back. The switch then goes by mStatus as SetDone left it.
    SetDone(value == stCancelled || value == stOk);
    switch (mStatus) {
    case stCreated:
        mComplete = 0;
        break;
    case stCancelled:
    case stOk:
        mComplete = 100;
        break;
    case stOpen:
        // An open task is kept from looking untouched or finished: 100 becomes 99, 0 becomes 1,
        // and 40 stays.
        if (mComplete >= 100)
            mComplete = 99;
        else if (mComplete <= 0)
            mComplete = 1;
        break;
    default:
        break;
    }
    Stamp();
}

void Task::SetCategory(Category* value)
{
    Store(mCategory, value);
}

// Sets the number alone: 100 does not make the task done, nor does a lower value reopen it.
void Task::SetComplete(std::int32_t value)
{
    Store(mComplete, value);
}

// For the kind once, the date lives both in the stored field and in the once rule's start, and
// both are set. For other kinds the stored date alone changes, while GetDueDate prefers the
// selected rule.
void Task::SetDueDate(DateTime value)
{
    RecurrenceRule* once = mRules.FindByKind(rkOnce);
    const bool onceMatches = once && once->StartDate() == value;
    // An equal stored date is not enough for the kind once: if the rule starts at another moment,
    // the call goes on and brings the rule into line.
    if (value == mStoredDueDate && (mRecurrenceKind != rkOnce || onceMatches))
        return;
    WillChange();
    mStoredDueDate = value;
    if (mRecurrenceKind == rkOnce && once)
        once->SetStartDate(value);
    Stamp();
}

void Task::SetEstimatedTime(double value)
{
    Store(mEstimatedTime, value);
}

void Task::SetActualTime(double value)
{
    Store(mActualTime, value);
}

void Task::SetIsDueDate(bool value)
{
    Store(mIsDueDate, value);
}

void Task::SetIsReminder(bool value)
{
    // An alarm moment must not outlive its reminder. Store has already told the history and
    // stamped, so a direct write is enough.
    if (Store(mIsReminder, value) && !value)
        mAlarmTime = 0;
}

void Task::SetPriority(std::uint8_t value)
{
    Store(mPriority, value);
}

void Task::SetReminderDate(DateTime value)
{
    Store(mReminderDate, value);
}

void Task::SetReminderEMail(const QString& value)
{
    StoreRare(&Rare::reminderEMail, value);
}

void Task::SetReminderFile(const QString& value)
{
    StoreRare(&Rare::reminderFile, value);
}

void Task::SetReminderMsgBox(bool value)
{
    Store(mReminderMsgBox, value);
}

void Task::SetReminderTime(DateTime value)
{
    Store(mReminderTime, value);
}

void Task::SetNotePlainText(const QStringList& lines)
{
    // Compared as joined text, so how it is cut into lines makes no difference: two lines equal
    // one string holding the same line break.
    if (mNotePlainText.Lines().join(QStringLiteral("\r\n")) == lines.join(QStringLiteral("\r\n")))
        return;
    WillChange();
    mNotePlainText = NoteLines(lines);
    Stamp();
}

void Task::SetURL(const QString& value)
{
    StoreRare(&Rare::url, value);
}

void Task::SetRecurrenceKind(std::uint8_t value)
{
    if (value == mRecurrenceKind)
        return;
    WillChange();
    mRecurrenceKind = value;
    // A recurring task cannot stay done. SetDone accepts false for such tasks, so this also brings
    // the status and percentage back.
    if (value != rkOnce)
        SetDone(false);
}

void Task::SetLastRecurrenceKind(std::uint8_t value)
{
    Store(mLastRecurrenceKind, value);
}

void Task::SetReminderKind(std::uint8_t value)
{
    Store(mReminderKind, value);
}

void Task::SetAlarmTime(DateTime value)
{
    Store(mAlarmTime, value);
}

void Task::SetReminderLeadUnit(std::uint8_t value)
{
    Store(mReminderLeadUnit, value);
}

void Task::SetReminderLeadValue(std::int32_t value)
{
    Store(mReminderLeadValue, value);
}

void Task::PriorityUp()
{
    if (mPriority < prUrgent)
        SetPriority(static_cast<std::uint8_t>(mPriority + 1));
}

void Task::PriorityDown()
{
    // The bound matters: below prLowest the unsigned value would wrap from 0 to 255.
    if (mPriority > prLowest)
        SetPriority(static_cast<std::uint8_t>(mPriority - 1));
}

// Returns true once for an alarm whose moment has come, the exact moment included. The alarm is
// cleared on the way, so the next check returns false until a new one is set.
bool Task::CheckAlarm(DateTime now)
{
    if (!mIsReminder || mDone || mAlarmTime == 0 || mAlarmTime > now)
        return false;
    if (mReminderKind == rmAtMoment ||
        (mReminderKind == rmBeforeDue && mRecurrenceKind == rkOnce)) {
        SetAlarmTime(0);
        SetIsReminder(false);
        return true;
    }
    if (mReminderKind == rmBeforeDue) {
        // Stays on, so that the next occurrence is reminded again.
        SetAlarmTime(0);
        return true;
    }
    return false;
}

void Task::UpdateAlarmTime()
{
    WillChange();
    // Cleared first so that the paths that set nothing, such as a reminder before a due date the
    // task does not have, end with no alarm.
    SetAlarmTime(0);
    if (!mIsReminder)
        return;
    if (mReminderKind == rmAtMoment) {
        SetAlarmTime(Combine(DatePart(mReminderDate), TimePart(mReminderTime)));
    } else if (mReminderKind == rmBeforeDue && mIsDueDate) {
        // Keeps the due date the alarm was reckoned from. Due at 09:00 with a lead of 2 hours
        // gives an alarm at 07:00.
        mAlarmBase = GetDueDate();
        SetAlarmTime(mAlarmBase - GetReminderLead());
    }
}

QString Task::GetEstimatedTimeStr() const
{
    return FormatDuration(TextFormat::Settings().estimatedTimeMode, mEstimatedTime);
}

QString Task::GetActualTimeStr() const
{
    return FormatDuration(TextFormat::Settings().actualTimeMode, mActualTime);
}

void Task::Assign(const Task& source)
{
    if (&source == this)
        return;
    WillChange();
    SetName(source.GetName());
    PutRare(&Rare::url, source.GetURL());
    mIsDueDate = source.GetIsDueDate();
    mIsReminder = source.GetIsReminder();
    mDone = source.GetDone();
    mStoredDueDate = source.GetStoredDueDate();
    mReminderDate = source.GetReminderDate();
    mReminderTime = source.GetReminderTime();
    mNotePlainText = source.mNotePlainText;
    mNoteRTFText = source.mNoteRTFText;
    mPriority = source.GetPriority();
    mCategory = source.GetCategory();
    PutRare(&Rare::reminderFile, source.GetReminderFile());
    PutRare(&Rare::reminderEMail, source.GetReminderEMail());
    mReminderMsgBox = source.GetReminderMsgBox();
    mComplete = source.GetComplete();
    mStatus = source.GetStatus();
    mDateCreated = source.GetDateCreated();
    mDateOpened = source.GetDateOpened();
    mDateCompleted = source.GetDateCompleted();
    mDateModified = source.GetDateModified();
    mReminderKind = source.GetReminderKind();
    mReminderLeadUnit = source.GetReminderLeadUnit();
    mReminderLeadValue = source.GetReminderLeadValue();
    mAlarmTime = source.GetAlarmTime();
    mAlarmBase = source.GetAlarmBase();
    PutRare(&Rare::assignedResources, source.GetAssignedResources());
    PutRare(&Rare::assignedDepartments, source.GetAssignedDepartments());
    mAssignmentsDirty = source.GetAssignmentsDirty();
    mEstimatedTime = source.GetEstimatedTime();
    mActualTime = source.GetActualTime();
    mRecurrenceKind = source.GetRecurrenceKind();
    mLastRecurrenceKind = source.GetLastRecurrenceKind();
    mRules.Assign(*source.GetRecurrenceRules());

    // The copy shares the source's resources.
    KernelBase* kernel = mTaskManager ? mTaskManager->GetKernel() : nullptr;
    // Without a manager there is no way to the assignments, so SetTaskManager has to come before
    // Assign if the resources are to follow.
    AssignmentManager* assignments = kernel ? kernel->Assignments() : nullptr;
    if (!assignments)
        return;
    // Collected first, because Assign below adds to the very list that ResourcesOfTask walks.
    // Resources this task already has stay, and shared ones are not doubled.
    std::vector<Resource*> resources;
    assignments->ResourcesOfTask(&source, resources);
    for (Resource* resource : resources)
        assignments->Assign(this, resource);
}

} // namespace quill
