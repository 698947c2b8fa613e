#pragma once

#include "base/date_time.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace quill {

class Archive;

// Kind numbers as files store them and as a task's selected kind holds them.
enum RecurrenceKind : std::uint8_t
{
    rkHourly = 0,
    rkDaily = 1,
    rkWeekly = 2,
    rkMonthly = 3,
    rkAnnually = 4,
    rkOnce = 5,
};

enum RecurrenceEndKind : std::uint8_t
{
    ekNoEnd = 0,
    ekAfterOccurrences = 1,
    ekByDate = 2,
};

// One recurrence rule: a schedule of occurrences with an optional end.
class RecurrenceRule
{
public:
    virtual ~RecurrenceRule() = default;

    virtual std::uint8_t Kind() const = 0;
    virtual std::int32_t Occurrences() const = 0;
    virtual DateTime SeriesEnd() const = 0;
    virtual std::uint8_t EndKind() const = 0;
    virtual DateTime EndDate() const = 0;
    virtual DateTime StartDate() const = 0;
    virtual void SetOccurrences(std::int32_t value) = 0;
    virtual void SetEndKind(std::uint8_t value) = 0;
    virtual void SetEndDate(DateTime value) = 0;
    virtual void SetStartDate(DateTime value) = 0;
    virtual QString Describe() const = 0;
    virtual std::unique_ptr<RecurrenceRule> CreateNew(DateTime now) const = 0;
    virtual DateTime NextDate(DateTime x) const = 0;
    virtual void LoadFrom(Archive& arch) = 0;
    virtual void SaveTo(Archive& arch) const = 0;
    virtual void Assign(const RecurrenceRule& other) = 0;
    virtual bool Equals(const RecurrenceRule& other) const = 0;
    virtual bool HasEnd() const = 0;
    virtual bool NeverOccurs() const = 0;
    virtual DateTime NextAfter(DateTime x) const = 0;
};

// The fields and the series arithmetic common to every kind.
class RecurrenceRuleBase : public RecurrenceRule
{
public:
    explicit RecurrenceRuleBase(DateTime now) : mStartDate(now), mEndDate(now) {}

    std::int32_t Occurrences() const override { return mOccurrences; }
    DateTime SeriesEnd() const override;
    std::uint8_t EndKind() const override { return mEndKind; }
    DateTime EndDate() const override { return mEndDate; }
    DateTime StartDate() const override { return mStartDate; }
    void SetOccurrences(std::int32_t value) override;
    void SetEndKind(std::uint8_t value) override;
    void SetEndDate(DateTime value) override;
    void SetStartDate(DateTime value) override;
    QString Describe() const override;
    DateTime NextDate(DateTime x) const override;
    void LoadFrom(Archive& arch) override;
    void SaveTo(Archive& arch) const override;
    void Assign(const RecurrenceRule& other) override;
    bool Equals(const RecurrenceRule& other) const override;
    bool HasEnd() const override { return mEndKind != ekNoEnd; }
    bool NeverOccurs() const override;

    // The due date that this rule gives a task: the first occurrence at or
    // after the start.
    DateTime FirstOccurrence() const { return NextDate(mStartDate - DateUtil::kOneMinute); }

protected:
    // The part of Describe() that names the kind and its settings.
    virtual QString DescribeKind() const = 0;
    // The occurrence with the number Occurrences() (end kind 1).
    virtual DateTime CountedSeriesEnd() const;
    // The last occurrence after the start that is not minute-later than `end`,
    // or the first one after the start when even that passes it.
    virtual DateTime LastOccurrenceUpTo(DateTime end) const;
    // Kinds call this whenever one of their own fields changes.
    void Changed() { mSeriesEndKnown = false; }
    // Occurrences as the series arithmetic uses it: 0 or less counts as 1.
    std::int32_t EffectiveOccurrences() const { return mOccurrences < 1 ? 1 : mOccurrences; }
    // Weekly and monthly step 2: the first candidate day for NextAfter(x).
    DateTime FirstCandidate(DateTime x) const;

private:
    DateTime mStartDate;
    DateTime mEndDate;
    mutable DateTime mSeriesEnd = 0; // counted series end, kept until a field changes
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

} // namespace quill
