/*
 * Implements the conditions a filter can place on one field of a task, in integer, string, array
 * and date kinds. Evaluate fetches the task's value through the owner's manager and writes the
 * verdict into `pass`, or in some cases leaves it as the caller set it. Assign, Equals, LoadFrom
 * and SaveTo run the base version first and then handle the kind's own members. Value setters make
 * their change between the owner's BeginUpdate and EndUpdate, while Assign, Clear and LoadFrom
 * write the members directly.
 */
#include "filter_field.h"

#include "base/archive.h"
#include "base/clock.h"
#include "base/errors.h"
#include "model/filter_item.h"
#include "model/filter_manager.h"
#include "model/filter_struct.h"

namespace quill {

using namespace DateUtil;

// Runs the change inside an update of the owner; a field without an owner is changed directly.
// Most callers compare first, so that setting the same value again opens no update.
template <typename F> void FilterItemField::Update(F&& change)
{
    if (mOwner)
        mOwner->BeginUpdate();
    change();
    if (mOwner)
        mOwner->EndUpdate();
}

void FilterItemField::SetEnabled(bool value)
{
    mEnabled = value;
}

// Name and code must change together, because GetValue passes both to the provider. Assign and
// LoadFrom come through here for that reason, and the code itself is not archived.
void FilterItemField::SetFieldName(const QString& name)
{
    SetName(name);
    mCode = FilterFieldCodeOf(name);
}

// Without an owner, a manager or a value provider the result is a default FilterValue, so a
// detached field can still be evaluated.
FilterValue FilterItemField::GetValue(Task* task) const
{
    const FilterManager* manager = mOwner ? mOwner->Manager() : nullptr;
    if (!manager || !manager->GetValueProvider())
        return {};
    return manager->GetValueProvider()(task, mCode, GetName());
}

void FilterItemField::Assign(const FilterItemField& other)
{
    // The derived versions call this first and then static_cast `other` to their own type, so both
    // fields must be of one kind.
    TMAssert(other.KindClass() == KindClass(), "TMFilterItemFieldTypes",
             "fields of different kinds");
    mEnabled = other.mEnabled;
    mSystem = other.mSystem;
    SetFieldName(other.GetName());
}

// Identifier, enabled flag and system flag do not count. The kind comparison is what allows the
// derived versions to cast `other` once this has returned true.
bool FilterItemField::Equals(const FilterItemField& other) const
{
    return GetName().compare(other.GetName(), Qt::CaseInsensitive) == 0 &&
           KindClass() == other.KindClass();
}

void FilterItemField::LoadFrom(Archive& arch, std::int32_t)
{
    // The reads must keep the order in which SaveTo writes, since the archive is read in sequence.
    // Derived kinds append their data after these four.
    SetId(arch.ReadString());
    SetFieldName(arch.ReadString());
    mEnabled = arch.ReadFlag();
    mSystem = arch.ReadFlag();
}

void FilterItemField::SaveTo(Archive& arch) const
{
    arch.WriteString(GetId());
    arch.WriteString(GetName());
    arch.WriteFlag(mEnabled);
    arch.WriteFlag(mSystem);
}

// Turns a kind name, in any letter case, into a new field that the caller owns. An unknown name
// gives null, so the result must be checked before use.
std::unique_ptr<FilterItemField> FilterItemField::Create(const QString& kindClass,
                                                         FilterItem* owner)
{
    if (kindClass.compare(kKindInteger, Qt::CaseInsensitive) == 0)
        return std::make_unique<FilterItemField_Integer>(owner);
    if (kindClass.compare(kKindString, Qt::CaseInsensitive) == 0)
        return std::make_unique<FilterItemField_String>(owner);
    if (kindClass.compare(kKindArray, Qt::CaseInsensitive) == 0)
        return std::make_unique<FilterItemField_Array>(owner);
    if (kindClass.compare(kKindDate, Qt::CaseInsensitive) == 0)
        return std::make_unique<FilterItemField_Date>(owner);
    return nullptr;
}

// --- Integer ----------------------------------------------------------------

QString FilterItemField_Integer::KindClass() const
{
    return kKindInteger;
}

void FilterItemField_Integer::Clear()
{
    mValue = 0;
    mActive = false;
}

void FilterItemField_Integer::Assign(const FilterItemField& other)
{
    FilterItemField::Assign(other);
    const auto& o = static_cast<const FilterItemField_Integer&>(other);
    mValue = o.mValue;
    mActive = o.mActive;
}

bool FilterItemField_Integer::Equals(const FilterItemField& other) const
{
    if (!FilterItemField::Equals(other))
        return false;
    const auto& o = static_cast<const FilterItemField_Integer&>(other);
    return mValue == o.mValue && mActive == o.mActive;
}

// A task without a value leaves `pass` untouched. Otherwise an inactive condition passes, and an
// active one needs an integer equal to mValue: with mValue 3, a 3 passes, while a 4 or a value of
// another type fails.
void FilterItemField_Integer::Evaluate(Task* task, bool& pass) const
{
    const FilterValue v = GetValue(task);
    if (IsNoValue(v))
        return;
    const auto* number = std::get_if<std::int32_t>(&v);
    pass = !mActive || (number && *number == mValue);
}

void FilterItemField_Integer::LoadFrom(Archive& arch, std::int32_t version)
{
    FilterItemField::LoadFrom(arch, version);
    mValue = arch.ReadInt32();
    mActive = arch.ReadFlag();
}

void FilterItemField_Integer::SaveTo(Archive& arch) const
{
    FilterItemField::SaveTo(arch);
    arch.WriteInt32(mValue);
    arch.WriteFlag(mActive);
}

void FilterItemField_Integer::SetValue(std::int32_t value)
{
    if (value != mValue)
        Update([&] { mValue = value; });
}

void FilterItemField_Integer::SetActive(bool value)
{
    if (value != mActive)
        Update([&] { mActive = value; });
}

// --- String -----------------------------------------------------------------

QString FilterItemField_String::KindClass() const
{
    return kKindString;
}

void FilterItemField_String::Clear()
{
    mText.clear();
}

void FilterItemField_String::Assign(const FilterItemField& other)
{
    FilterItemField::Assign(other);
    mText = static_cast<const FilterItemField_String&>(other).mText;
}

bool FilterItemField_String::Equals(const FilterItemField& other) const
{
    return FilterItemField::Equals(other) &&
           mText == static_cast<const FilterItemField_String&>(other).mText;
}

// Looks for mText anywhere in the value, ignoring case. Integers are searched as decimal text, so
// "2" matches 12 and 205. A value of any other type is searched as empty text; a missing value
// leaves `pass` as it was.
void FilterItemField_String::Evaluate(Task* task, bool& pass) const
{
    const FilterValue v = GetValue(task);
    if (IsNoValue(v))
        return;
    QString text;
    if (const auto* s = std::get_if<QString>(&v))
        text = *s;
    else if (const auto* n = std::get_if<std::int32_t>(&v))
        text = QString::number(*n);
    pass = text.contains(mText, Qt::CaseInsensitive);
}

void FilterItemField_String::LoadFrom(Archive& arch, std::int32_t version)
{
    FilterItemField::LoadFrom(arch, version);
    mText = arch.ReadString();
}

void FilterItemField_String::SaveTo(Archive& arch) const
{
    FilterItemField::SaveTo(arch);
    arch.WriteString(mText);
}

void FilterItemField_String::SetText(const QString& value)
{
    if (value != mText)
        Update([&] { mText = value; });
}

// --- Array ------------------------------------------------------------------

QString FilterItemField_Array::KindClass() const
{
    return kKindArray;
}

void FilterItemField_Array::Clear()
{
    mMembers.clear();
    mEmptyMode = 0;
}

void FilterItemField_Array::Assign(const FilterItemField& other)
{
    FilterItemField::Assign(other);
    const auto& o = static_cast<const FilterItemField_Array&>(other);
    mMembers = o.mMembers;
    mEmptyMode = o.mEmptyMode;
}

bool FilterItemField_Array::Equals(const FilterItemField& other) const
{
    if (!FilterItemField::Equals(other))
        return false;
    const auto& o = static_cast<const FilterItemField_Array&>(other);
    return mEmptyMode == o.mEmptyMode && mMembers == o.mMembers;
}

void FilterItemField_Array::Evaluate(Task* task, bool& pass) const
{
    const FilterValue v = GetValue(task);
    if (IsNoValue(v)) {
        // Mode 1 rejects tasks that have no value; any other mode lets them through.
        pass = mEmptyMode != 1;
    } else if (const auto* list = std::get_if<QStringList>(&v)) {
        // For a list value an empty member set is no restriction; otherwise one shared entry is
        // enough. The lookup is by key, so captions play no part in it.
        pass = mMembers.isEmpty() ||
               std::any_of(list->begin(), list->end(),
                           [this](const QString& s) { return mMembers.contains(s); });
    } else if (const auto* n = std::get_if<std::int32_t>(&v)) {
        pass = mMembers.contains(QString::number(*n));
    } else if (const auto* s = std::get_if<QString>(&v)) {
        pass = mMembers.contains(*s);
    } else if (const auto* d = std::get_if<FilterDate>(&v)) {
        // Seventeen significant digits tell any two different doubles apart. Keys for dates must
        // be written in the same format to be found: 45000.5 is looked up as "45000.5", but 0.1 as
        // "0.10000000000000001".
        pass = mMembers.contains(QString::number(d->value, 'g', 17));
    }
}

void FilterItemField_Array::LoadFrom(Archive& arch, std::int32_t version)
{
    FilterItemField::LoadFrom(arch, version);
    // Archives below version 20 hold no empty mode, and reading one there would consume the member
    // count instead.
    mEmptyMode = version >= 20 ? static_cast<std::uint8_t>(arch.ReadInt32()) : 0;
    const std::int32_t count = arch.ReadInt32();
    // Checks the count against the data left, at eight bytes a member, before the old members are
    // dropped: with 80 bytes left, 10 is accepted and 11 throws.
    if (count < 0 || count > arch.BytesLeft() / 8)
        throw ArchReadError("member count out of range");
    mMembers.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        // The key is read in a statement of its own because C++ does not fix the order in which
        // call arguments are evaluated; two reads inside the call could swap key and caption.
        const QString key = arch.ReadString();
        mMembers.insert(key, arch.ReadString());
    }
}

void FilterItemField_Array::SaveTo(Archive& arch) const
{
    FilterItemField::SaveTo(arch);
    arch.WriteInt32(mEmptyMode);
    arch.WriteInt32(static_cast<std::int32_t>(mMembers.size()));
    for (auto it = mMembers.cbegin(); it != mMembers.cend(); ++it) {
        arch.WriteString(it.key());
        arch.WriteString(it.value());
    }
}

void FilterItemField_Array::AddMember(const QString& key, const QString& caption)
{
    Update([&] { mMembers.insert(key, caption); });
}

void FilterItemField_Array::RemoveMember(const QString& key)
{
    Update([&] { mMembers.remove(key); });
}

void FilterItemField_Array::SetEmptyMode(std::uint8_t value)
{
    if (value != mEmptyMode)
        Update([&] { mEmptyMode = value; });
}

// --- Date -------------------------------------------------------------------

QString FilterItemField_Date::KindClass() const
{
    return kKindDate;
}

// Resetting the mode is enough to lift the condition: in NoCondition, Evaluate consults none of
// the other members, and they keep their values.
void FilterItemField_Date::Clear()
{
    mMode = NoCondition;
}

void FilterItemField_Date::Assign(const FilterItemField& other)
{
    FilterItemField::Assign(other);
    const auto& o = static_cast<const FilterItemField_Date&>(other);
    mMode = o.mMode;
    mFrom = o.mFrom;
    mTo = o.mTo;
    mValue = o.mValue;
    mPeriod = o.mPeriod;
    mOperator = o.mOperator;
    mIncludeEmpty = o.mIncludeEmpty;
}

bool FilterItemField_Date::Equals(const FilterItemField& other) const
{
    if (!FilterItemField::Equals(other))
        return false;
    const auto& o = static_cast<const FilterItemField_Date&>(other);
    return mMode == o.mMode && mFrom == o.mFrom && mTo == o.mTo && mValue == o.mValue &&
           mPeriod == o.mPeriod && mOperator == o.mOperator && mIncludeEmpty == o.mIncludeEmpty;
}

// Turns a period number into its first and last day, both inclusive, relative to `today`. The
// numbers follow the order of the captions in PeriodCaption, so the two must be changed together.
void FilterItemField_Date::PeriodDays(std::uint8_t period, int today, int& first, int& last)
{
    auto week = [&](int day) {
        // Weeks run from Monday to Sunday. For a Thursday, ISO weekday 4, the first day is three
        // days back and the last is three days ahead.
        first = day - (IsoWeekday(day) - 1);
        last = first + 6;
    };
    auto month = [&](int year, int m) {
        // Callers pass the current month plus or minus one, which may leave the range 1 to 12. In
        // January, last month arrives as 0 and becomes month 12 of the year before; in December,
        // next month arrives as 13 and becomes month 1 of the year after.
        while (m < 1) {
            m += 12;
            --year;
        }
        while (m > 12) {
            m -= 12;
            ++year;
        }
        first = EncodeDay(year, m, 1);
        last = first + DaysInMonth(year, m) - 1;
    };
    auto year = [&](int y) {
        first = EncodeDay(y, 1, 1);
        last = EncodeDay(y, 12, 31);
    };
    const Ymd t = DecodeDay(today);
    switch (period) {
    case 0:
        first = last = today - 1;
        break;
    case 1:
        first = last = today;
        break;
    case 2:
        first = last = today + 1;
        break;
    case 3:
        week(today - 7);
        break;
    case 4:
        month(t.year, t.month - 1);
        break;
    case 5:
        year(t.year - 1);
        break;
    case 6:
        week(today);
        break;
    case 7:
        month(t.year, t.month);
        break;
    case 8:
        year(t.year);
        break;
    case 9:
        week(today + 7);
        break;
    case 10:
        month(t.year, t.month + 1);
        break;
    case 11:
        year(t.year + 1);
        break;
    default:
        // With first above last, the test in Evaluate can't hold for any day.
        first = 1;
        last = 0;
        break; // an unknown period matches nothing
    }
}

QString FilterItemField_Date::PeriodCaption(int period)
{
    static const char* const kCaptions[] = {"Yesterday",  "Today",     "Tomorrow",   "Last Week",
                                            "Last Month", "Last Year", "This Week",  "This Month",
                                            "This Year",  "Next Week", "Next Month", "Next Year"};
    // Numbers outside 0 to 11 give a null string instead of reading past the table.
    return period >= 0 && period < 12 ? QString::fromLatin1(kCaptions[period]) : QString();
}

QString FilterItemField_Date::OperatorCaption(int op)
{
    static const char* const kCaptions[] = {"equal",         "doesn't equal", "less",
                                            "less or equal", "greater",       "greater or equal"};
    return op >= 0 && op < 6 ? QString::fromLatin1(kCaptions[op]) : QString();
}

void FilterItemField_Date::Evaluate(Task* task, bool& pass) const
{
    const FilterValue v = GetValue(task);
    const auto* date = std::get_if<FilterDate>(&v);
    if (!date) {
        // A task without a date passes when no condition is set, or when the filter explicitly
        // includes empty dates.
        pass = mMode == NoCondition || mIncludeEmpty;
        return;
    }
    // Comparisons are made on whole days, so the time of day has no effect: a task at 45000.75
    // equals a filter value of 45000 and is not greater than it.
    const int d = DatePart(date->value);
    switch (mMode) {
    case InPeriod: {
        int first = 0;
        int last = 0;
        // The period is worked out from the clock at each evaluation, so the same filter can give
        // another result once the day changes.
        PeriodDays(mPeriod, DatePart(Clock::Now()), first, last);
        pass = d >= first && d <= last;
        break;
    }
    case Compare: {
        const int value = DatePart(mValue);
        switch (mOperator) {
        case Equal:
            pass = d == value;
            break;
        case NotEqual:
            pass = d != value;
            break;
        case Less:
            pass = d < value;
            break;
        case LessOrEqual:
            pass = d <= value;
            break;
        case Greater:
            pass = d > value;
            break;
        case GreaterOrEqual:
            pass = d >= value;
            break;
        default:
            pass = false;
            break;
        }
        break;
    }
    case InRange:
        // Both end days belong to the range. When mFrom lies on a later day than mTo, nothing
        // matches.
        pass = d >= DatePart(mFrom) && d <= DatePart(mTo);
        break;
    // NoCondition ends up here and keeps the verdict the caller passed in.
    default:
        break;
    }
}

void FilterItemField_Date::LoadFrom(Archive& arch, std::int32_t version)
{
    FilterItemField::LoadFrom(arch, version);
    mMode = static_cast<std::uint8_t>(arch.ReadInt32());
    mFrom = arch.ReadDouble();
    mTo = arch.ReadDouble();
    mValue = arch.ReadDouble();
    mPeriod = static_cast<std::uint8_t>(arch.ReadInt32());
    mOperator = static_cast<std::uint8_t>(arch.ReadInt32());
    // Archives below version 22 lack this flag. Their filters load with false, so tasks without a
    // date fail as soon as a mode is set.
    mIncludeEmpty = version >= 22 ? arch.ReadFlag() : false;
}

void FilterItemField_Date::SaveTo(Archive& arch) const
{
    FilterItemField::SaveTo(arch);
    arch.WriteInt32(mMode);
    arch.WriteDouble(mFrom);
    arch.WriteDouble(mTo);
    arch.WriteDouble(mValue);
    arch.WriteInt32(mPeriod);
    arch.WriteInt32(mOperator);
    arch.WriteFlag(mIncludeEmpty);
}

void FilterItemField_Date::SetMode(std::uint8_t value)
{
    if (value != mMode)
        Update([&] { mMode = value; });
}

void FilterItemField_Date::SetFrom(DateTime value)
{
    if (value != mFrom)
        Update([&] { mFrom = value; });
}

void FilterItemField_Date::SetTo(DateTime value)
{
    if (value != mTo)
        Update([&] { mTo = value; });
}

void FilterItemField_Date::SetPeriod(std::uint8_t value)
{
    if (value != mPeriod)
        Update([&] { mPeriod = value; });
}

void FilterItemField_Date::SetOperator(std::uint8_t value)
{
    if (value != mOperator)
        Update([&] { mOperator = value; });
}

void FilterItemField_Date::SetValue(DateTime value)
{
    // The time of day is dropped before the comparison, so picking another time on the stored day
    // opens no update. SetFrom and SetTo keep the time, and Evaluate drops it there.
    const double date = DatePart(value);
    if (date != mValue)
        Update([&] { mValue = date; });
}

void FilterItemField_Date::SetIncludeEmpty(bool value)
{
    if (value != mIncludeEmpty)
        Update([&] { mIncludeEmpty = value; });
}

} // namespace quill
