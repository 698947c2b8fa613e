#pragma once

#include "engine/date_time.h"

#include <QString>
#include <cstdint>
#include <memory>

class TArch;

// Kind numbers as files store them and as a task's selected kind holds them.
enum TTMRecurrenceKind : std::uint8_t
{
    rkHourly = 0,
    rkDaily = 1,
    rkWeekly = 2,
    rkMonthly = 3,
    rkAnnually = 4,
    rkOnce = 5,
};

enum TTMRecurrenceEndKind : std::uint8_t
{
    ekNoEnd = 0,
    ekAfterOccurrences = 1,
    ekByDate = 2,
};

// One recurrence rule: a schedule of occurrences with an optional end.
class ITMRecurrenceRule
{
public:
    virtual ~ITMRecurrenceRule() = default;

    virtual std::uint8_t Kind() const = 0;
    virtual std::int32_t Occurrences() const = 0;
    virtual TDateTime SeriesEnd() const = 0;
    virtual std::uint8_t EndKind() const = 0;
    virtual TDateTime EndDate() const = 0;
    virtual TDateTime StartDate() const = 0;
    virtual void SetOccurrences(std::int32_t value) = 0;
    virtual void SetEndKind(std::uint8_t value) = 0;
    virtual void SetEndDate(TDateTime value) = 0;
    virtual void SetStartDate(TDateTime value) = 0;
    virtual QString Describe() const = 0;
    virtual std::unique_ptr<ITMRecurrenceRule> CreateNew(TDateTime now) const = 0;
    virtual TDateTime NextDate(TDateTime x) const = 0;
    virtual void LoadFrom(TArch& arch) = 0;
    virtual void SaveTo(TArch& arch) const = 0;
    virtual void Assign(const ITMRecurrenceRule& other) = 0;
    virtual bool Equals(const ITMRecurrenceRule& other) const = 0;
    virtual bool HasEnd() const = 0;
    virtual bool NeverOccurs() const = 0;
    virtual TDateTime NextAfter(TDateTime x) const = 0;
};

// The fields and the series arithmetic common to every kind.
class TTMRecurrenceRuleBase : public ITMRecurrenceRule
{
public:
    explicit TTMRecurrenceRuleBase(TDateTime now) : mStartDate(now), mEndDate(now) {}

    std::int32_t Occurrences() const override { return mOccurrences; }
    TDateTime SeriesEnd() const override;
    std::uint8_t EndKind() const override { return mEndKind; }
    TDateTime EndDate() const override { return mEndDate; }
    TDateTime StartDate() const override { return mStartDate; }
    void SetOccurrences(std::int32_t value) override;
    void SetEndKind(std::uint8_t value) override;
    void SetEndDate(TDateTime value) override;
    void SetStartDate(TDateTime value) override;
    QString Describe() const override;
    TDateTime NextDate(TDateTime x) const override;
    void LoadFrom(TArch& arch) override;
    void SaveTo(TArch& arch) const override;
    void Assign(const ITMRecurrenceRule& other) override;
    bool Equals(const ITMRecurrenceRule& other) const override;
    bool HasEnd() const override { return mEndKind != ekNoEnd; }
    bool NeverOccurs() const override;

    // The due date that this rule gives a task: the first occurrence at or
    // after the start.
    TDateTime FirstOccurrence() const { return NextDate(mStartDate - DateUtil::kOneMinute); }

protected:
    // The part of Describe() that names the kind and its settings.
    virtual QString DescribeKind() const = 0;
    // The occurrence with the number Occurrences() (end kind 1).
    virtual TDateTime CountedSeriesEnd() const;
    // The last occurrence after the start that is not minute-later than `end`,
    // or the first one after the start when even that passes it.
    virtual TDateTime LastOccurrenceUpTo(TDateTime end) const;
    // Kinds call this whenever one of their own fields changes.
    void Changed() { mSeriesEndKnown = false; }
    // Occurrences as the series arithmetic uses it: 0 or less counts as 1.
    std::int32_t EffectiveOccurrences() const { return mOccurrences < 1 ? 1 : mOccurrences; }
    // Weekly and monthly step 2: the first candidate day for NextAfter(x).
    TDateTime FirstCandidate(TDateTime x) const;

private:
    TDateTime mStartDate;
    TDateTime mEndDate;
    mutable TDateTime mSeriesEnd = 0; // counted series end, kept until a field changes
    std::int32_t mOccurrences = 10;
    std::uint8_t mEndKind = ekNoEnd;
    mutable bool mSeriesEndKnown = false;
};

// Names as Describe() and the editor show them.
namespace RecurrenceNames {
QString Month(int month);      // 1 .. 12
QString Weekday(int weekday);  // 1 .. 7
QString WeekOfMonth(int week); // 1 .. 5
} // namespace RecurrenceNames
