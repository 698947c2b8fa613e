/*
 * Models filter conditions as objects: a common base keeps the owner, field code and flags, and
 * the derived kinds add an integer, a text, a set of keys or a date test. A FilterItem makes a
 * field through Create from the kind's class name and owns the result. When a task is tested,
 * FilterItem looks at Enabled and IsEmpty first and calls Evaluate just on the conditions that
 * remain. In a file the class name comes first, because it decides which LoadFrom reads the data
 * that follows.
 */
#pragma once

#include "model/base_item.h"
#include "model/filter_value.h"

#include <QMap>
#include <memory>

namespace quill {

class Task;
class Archive;
class FilterItem;

// One condition of a filter on one catalogue field.
class FilterItemField : public BaseItem
{
public:
    // The owner is held as a plain pointer. FilterItem passes itself and owns the field, so it
    // outlives the field.
    explicit FilterItemField(FilterItem* owner) : mOwner(owner) {}

    // The class name of the kind, as files store it.
    virtual QString KindClass() const = 0;
    // True means that the field sets no condition: FilterItem::Evaluate skips it, so it cannot
    // reject a task.
    virtual bool IsEmpty() const = 0;
    virtual void Clear() = 0;
    // FilterItem::Assign calls this on a fresh object of the same kind and sets nothing else on
    // it, so whatever the copy takes from the source has to come through here.
    virtual void Assign(const FilterItemField& other);
    // FilterItem pairs two fields by name alone, so `other` can be of a different kind.
    virtual bool Equals(const FilterItemField& other) const;
    // `pass` goes in and out: FilterItem calls this while it is still true and stops at the first
    // condition that makes it false.
    virtual void Evaluate(Task* task, bool& pass) const = 0;
    virtual void LoadFrom(Archive& arch, std::int32_t version);
    virtual void SaveTo(Archive& arch) const;

    bool Enabled() const { return mEnabled; }
    void SetEnabled(bool value);
    // A system field stays when FilterItem::RemoveFields(false) drops the rest.
    // FilterItem::Evaluate still applies it when it is enabled and not empty.
    bool IsSystem() const { return mSystem; }
    void SetSystem(bool value) { mSystem = value; }
    FilterItem* Owner() const { return mOwner; }
    FilterFieldCode FieldCode() const { return mCode; }
    void SetFieldName(const QString& name);

    FilterValue GetValue(Task* task) const;

    // A field of the kind with that class name (compared without regard to
    // case), or none.
    static std::unique_ptr<FilterItemField> Create(const QString& kindClass, FilterItem* owner);

protected:
    // Runs a change inside an update bracket of the database.
    template <typename F> void Update(F&& change);

private:
    FilterItem* mOwner;
    // FilterFieldCodeOf returns the same code for a name outside the catalogue.
    FilterFieldCode mCode = ffUnknown;
    bool mEnabled = true;
    bool mSystem = false;
};

class FilterItemField_Integer final : public FilterItemField
{
public:
    using FilterItemField::FilterItemField;
    QString KindClass() const override;
    // The flag decides, not the value, so 0 can be a condition: mValue 0 with mActive true is not
    // empty.
    bool IsEmpty() const override { return !mActive; }
    void Clear() override;
    void Assign(const FilterItemField& other) override;
    bool Equals(const FilterItemField& other) const override;
    void Evaluate(Task* task, bool& pass) const override;
    void LoadFrom(Archive& arch, std::int32_t version) override;
    void SaveTo(Archive& arch) const override;

    std::int32_t Value() const { return mValue; }
    void SetValue(std::int32_t value);
    bool Active() const { return mActive; }
    void SetActive(bool value);

private:
    std::int32_t mValue = 0;
    bool mActive = false;
};

class FilterItemField_String final : public FilterItemField
{
public:
    using FilterItemField::FilterItemField;
    QString KindClass() const override;
    bool IsEmpty() const override { return mText.isEmpty(); }
    void Clear() override;
    void Assign(const FilterItemField& other) override;
    bool Equals(const FilterItemField& other) const override;
    void Evaluate(Task* task, bool& pass) const override;
    void LoadFrom(Archive& arch, std::int32_t version) override;
    void SaveTo(Archive& arch) const override;

    const QString& Text() const { return mText; }
    void SetText(const QString& value);

private:
    QString mText;
};

class FilterItemField_Array final : public FilterItemField
{
public:
    using FilterItemField::FilterItemField;
    QString KindClass() const override;
    // A non-zero empty mode is a condition by itself: no members with mode 1 is not empty, so the
    // field is evaluated.
    bool IsEmpty() const override { return mMembers.isEmpty() && mEmptyMode == 0; }
    void Clear() override;
    void Assign(const FilterItemField& other) override;
    bool Equals(const FilterItemField& other) const override;
    void Evaluate(Task* task, bool& pass) const override;
    void LoadFrom(Archive& arch, std::int32_t version) override;
    void SaveTo(Archive& arch) const override;

    // Key text to caption, in key order.
    const QMap<QString, QString>& Members() const { return mMembers; }
    void AddMember(const QString& key, const QString& caption);
    void RemoveMember(const QString& key);
    bool HasMember(const QString& key) const { return mMembers.contains(key); }
    QString FirstKey() const { return mMembers.isEmpty() ? QString() : mMembers.firstKey(); }
    std::uint8_t EmptyMode() const { return mEmptyMode; }
    void SetEmptyMode(std::uint8_t value);

private:
    // Keys sort as text, so "10" comes before "2" and FirstKey gives "10".
    QMap<QString, QString> mMembers;
    std::uint8_t mEmptyMode = 0;
};

class FilterItemField_Date final : public FilterItemField
{
public:
    // NoCondition has to stay the initial mode because IsEmpty tests for it. Any other byte in
    // mMode makes the field count as set.
    enum Mode : std::uint8_t
    {
        NoCondition = 0,
        InPeriod = 1,
        Compare = 2,
        InRange = 3
    };
    // Numbered from 0 by position, Equal 0 to GreaterOrEqual 5, and held as a plain byte. A new
    // operator in the middle would shift the numbers after it.
    enum Operator : std::uint8_t
    {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual
    };

    using FilterItemField::FilterItemField;
    QString KindClass() const override;
    // Dates, period and operator do not count: they may hold values while the mode is NoCondition,
    // and the field is still empty.
    bool IsEmpty() const override { return mMode == NoCondition; }
    void Clear() override;
    void Assign(const FilterItemField& other) override;
    bool Equals(const FilterItemField& other) const override;
    void Evaluate(Task* task, bool& pass) const override;
    void LoadFrom(Archive& arch, std::int32_t version) override;
    void SaveTo(Archive& arch) const override;

    std::uint8_t GetMode() const { return mMode; }
    void SetMode(std::uint8_t value);
    DateTime From() const { return mFrom; }
    void SetFrom(DateTime value);
    DateTime To() const { return mTo; }
    void SetTo(DateTime value);
    std::uint8_t Period() const { return mPeriod; }
    void SetPeriod(std::uint8_t value);
    std::uint8_t GetOperator() const { return mOperator; }
    void SetOperator(std::uint8_t value);
    DateTime Value() const { return mValue; }
    void SetValue(DateTime value); // keeps the date part only
    bool IncludeEmpty() const { return mIncludeEmpty; }
    void SetIncludeEmpty(bool value);

    // First and last day (day numbers) of a period relative to `today`.
    static void PeriodDays(std::uint8_t period, int today, int& first, int& last);
    static QString PeriodCaption(int period);
    static QString OperatorCaption(int op);

private:
    DateTime mFrom = 0;
    DateTime mTo = 0;
    DateTime mValue = 0;
    std::uint8_t mMode = NoCondition;
    std::uint8_t mPeriod = 0;
    std::uint8_t mOperator = Equal;
    bool mIncludeEmpty = false;
};

} // namespace quill
