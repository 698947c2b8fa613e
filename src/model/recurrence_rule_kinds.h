#pragma once

#include "model/recurrence_rule.h"

namespace quill {

// Every Hours hours and Minutes minutes.
class RecurrenceRuleHourly final : public RecurrenceRuleBase
{
public:
    explicit RecurrenceRuleHourly(DateTime now) : RecurrenceRuleBase(now) {}

    std::uint8_t Kind() const override { return rkHourly; }
    std::unique_ptr<RecurrenceRule> CreateNew(DateTime now) const override;
    DateTime NextAfter(DateTime x) const override;
    void LoadFrom(Archive& arch) override;
    void SaveTo(Archive& arch) const override;
    void Assign(const RecurrenceRule& other) override;
    bool Equals(const RecurrenceRule& other) const override;

    std::int32_t Hours() const { return mHours; }
    void SetHours(std::int32_t value);
    std::int32_t Minutes() const { return mMinutes; }
    void SetMinutes(std::int32_t value);

protected:
    QString DescribeKind() const override;
    DateTime CountedSeriesEnd() const override;
    DateTime LastOccurrenceUpTo(DateTime end) const override;

private:
    std::int64_t StepMSecs() const;

    std::int32_t mHours = 1;
    std::int32_t mMinutes = 0;
};

// Every Days days.
class RecurrenceRuleDaily final : public RecurrenceRuleBase
{
public:
    explicit RecurrenceRuleDaily(DateTime now) : RecurrenceRuleBase(now) {}

    std::uint8_t Kind() const override { return rkDaily; }
    std::unique_ptr<RecurrenceRule> CreateNew(DateTime now) const override;
    DateTime NextAfter(DateTime x) const override;
    void LoadFrom(Archive& arch) override;
    void SaveTo(Archive& arch) const override;
    void Assign(const RecurrenceRule& other) override;
    bool Equals(const RecurrenceRule& other) const override;

    std::int32_t Days() const { return mDays; }
    void SetDays(std::int32_t value);

protected:
    QString DescribeKind() const override;
    DateTime CountedSeriesEnd() const override;
    DateTime LastOccurrenceUpTo(DateTime end) const override;

private:
    std::int64_t StepMSecs() const;

    std::int32_t mDays = 1;
};

// On chosen weekdays in one of four week modes.
class RecurrenceRuleWeekly final : public RecurrenceRuleBase
{
public:
    enum WeekMode : std::uint8_t
    {
        EveryInterval = 0,
        EvenWeeks = 1,
        OddWeeks = 2,
        WeeksOfMonthMode = 3
    };
    static constexpr std::uint16_t kAllMonths = 8190;
    static constexpr std::uint8_t kAllWeekdays = 254;
    static constexpr std::uint8_t kAllWeeksOfMonth = 62;
    static constexpr int kLastWeekBit = 5;

    explicit RecurrenceRuleWeekly(DateTime now) : RecurrenceRuleBase(now) {}

    std::uint8_t Kind() const override { return rkWeekly; }
    std::unique_ptr<RecurrenceRule> CreateNew(DateTime now) const override;
    DateTime NextAfter(DateTime x) const override;
    void LoadFrom(Archive& arch) override;
    void SaveTo(Archive& arch) const override;
    void Assign(const RecurrenceRule& other) override;
    bool Equals(const RecurrenceRule& other) const override;

    // Moves StartDate to the first day at or after it that the weekdays (and,
    // in mode 3, the week-of-month test) allow.
    void AlignStart();

    std::int32_t Interval() const { return mInterval; }
    void SetInterval(std::int32_t value);
    std::uint16_t Months() const { return mMonths; }
    void SetMonths(std::uint16_t value);
    std::uint8_t Weekdays() const { return mWeekdays; }
    void SetWeekdays(std::uint8_t value);
    std::uint8_t WeekMode() const { return mWeekMode; }
    void SetWeekMode(std::uint8_t value);
    std::uint8_t WeeksOfMonth() const { return mWeeksOfMonth; }
    void SetWeeksOfMonth(std::uint8_t value);

    // Week-of-month test of mode 3 for a day number.
    bool PassesWeekOfMonthTest(int dayNumber) const;

protected:
    QString DescribeKind() const override;
    DateTime CountedSeriesEnd() const override;
    DateTime LastOccurrenceUpTo(DateTime end) const override;

private:
    bool HasEmptySet() const;
    bool NeverAdvances() const;
    // The week-of-month test for a day in `row` of a month whose last row is
    // `lastRow` (the month itself already passed).
    bool RowMatches(int row, int lastRow, int dayOfMonth) const;
    // Calls visit(day) for each matching day from `fromDay` on, in order,
    // until it returns true; gives that day, or one of the walk's ends.
    template <typename Visit> int Walk(int fromDay, Visit&& visit) const;

    std::int32_t mInterval = 1;
    std::uint16_t mMonths = kAllMonths;
    std::uint8_t mWeekdays = kAllWeekdays;
    std::uint8_t mWeekMode = EveryInterval;
    std::uint8_t mWeeksOfMonth = kAllWeeksOfMonth;
};

// On one day of the month, in chosen months.
class RecurrenceRuleMonthly final : public RecurrenceRuleBase
{
public:
    explicit RecurrenceRuleMonthly(DateTime now) : RecurrenceRuleBase(now) {}

    std::uint8_t Kind() const override { return rkMonthly; }
    std::unique_ptr<RecurrenceRule> CreateNew(DateTime now) const override;
    DateTime NextAfter(DateTime x) const override;
    void LoadFrom(Archive& arch) override;
    void SaveTo(Archive& arch) const override;
    void Assign(const RecurrenceRule& other) override;
    bool Equals(const RecurrenceRule& other) const override;

    std::int32_t DayOfMonth() const { return mDayOfMonth; }
    void SetDayOfMonth(std::int32_t value);
    std::uint16_t Months() const { return mMonths; }
    void SetMonths(std::uint16_t value);

protected:
    QString DescribeKind() const override;
    DateTime CountedSeriesEnd() const override;
    DateTime LastOccurrenceUpTo(DateTime end) const override;

private:
    // The occurrence in the month with index year * 12 + month - 1, in ms.
    std::int64_t OccurrenceInMonth(std::int64_t monthIndex, std::int64_t timeOfDay) const;

private:
    std::int32_t mDayOfMonth = 1;
    std::uint16_t mMonths = RecurrenceRuleWeekly::kAllMonths;
};

// Every Years years on the day and month of the start.
class RecurrenceRuleAnnually final : public RecurrenceRuleBase
{
public:
    explicit RecurrenceRuleAnnually(DateTime now) : RecurrenceRuleBase(now) {}

    std::uint8_t Kind() const override { return rkAnnually; }
    std::unique_ptr<RecurrenceRule> CreateNew(DateTime now) const override;
    DateTime NextAfter(DateTime x) const override;
    void LoadFrom(Archive& arch) override;
    void SaveTo(Archive& arch) const override;
    void Assign(const RecurrenceRule& other) override;
    bool Equals(const RecurrenceRule& other) const override;

    std::int32_t Years() const { return mYears; }
    void SetYears(std::int32_t value);

protected:
    QString DescribeKind() const override;
    DateTime CountedSeriesEnd() const override;
    DateTime LastOccurrenceUpTo(DateTime end) const override;

private:
    // The k-th anniversary after the start (k = 0 is the start), or 0 past
    // the calendar.
    DateTime Anniversary(std::int64_t k) const;

private:
    std::int32_t mYears = 1;
};

// A single occurrence at the start date.
class RecurrenceRuleOnce final : public RecurrenceRuleBase
{
public:
    explicit RecurrenceRuleOnce(DateTime now) : RecurrenceRuleBase(now) {}

    std::uint8_t Kind() const override { return rkOnce; }
    std::unique_ptr<RecurrenceRule> CreateNew(DateTime now) const override;
    DateTime NextAfter(DateTime x) const override;
    QString Describe() const override;

protected:
    QString DescribeKind() const override;
};

// Makes a rule from its kind number.
class RecurrenceRuleFactory
{
public:
    // Only the low seven bits of `kind` count; kinds above 5 are a
    // programming error.
    static std::unique_ptr<RecurrenceRule> CreateRule(std::uint8_t kind);
    static std::unique_ptr<RecurrenceRule> CreateRule(std::uint8_t kind, DateTime now);
};

} // namespace quill
