/*
 * Declares the conditions a filter can place on a task, one class for each kind of value. The base
 * class holds what all kinds share: the owner, the field code and the enabled and system flags.
 * Each kind adds its own operands and overrides the same set of operations for emptiness,
 * comparison, evaluation and storage. Code that works through the base class can thus handle a
 * condition without knowing its kind, and Create picks the kind from a stored class name.
 */
#pragma once

#include "engine/base_item.h"
#include "filter_value.h"

#include <QMap>
#include <memory>

class ITMTask;
class TArch;
class TTMFilterItem;

// One condition of a filter on one catalogue field.
class TTMFilterItemField : public TTMBaseItem
{
public:
    explicit TTMFilterItemField(TTMFilterItem* owner) : mOwner(owner) {}

    // The class name of the kind, as files store it.
    virtual QString KindClass() const = 0;
    // Concerns only the operands of the kind. It is independent of Enabled, so a disabled field
    // can still hold a condition.
    virtual bool IsEmpty() const = 0;
    virtual void Clear() = 0;
    virtual void Assign(const TTMFilterItemField& other);
    virtual bool Equals(const TTMFilterItemField& other) const;
    // The outcome is handed back through pass, not as a return value, so the caller supplies the
    // variable.
    virtual void Evaluate(ITMTask* task, bool& pass) const = 0;
    virtual void LoadFrom(TArch& arch, std::int32_t version);
    virtual void SaveTo(TArch& arch) const;

    bool Enabled() const { return mEnabled; }
    void SetEnabled(bool value);
    bool IsSystem() const { return mSystem; }
    // Stores the flag and does nothing else.
    void SetSystem(bool value) { mSystem = value; }
    TTMFilterItem* Owner() const { return mOwner; }
    TTMFilterFieldCode FieldCode() const { return mCode; }
    void SetFieldName(const QString& name);

    TTMFilterValue GetValue(ITMTask* task) const;

    // A field of the kind with that class name (compared without regard to
    // case), or none.
    static std::unique_ptr<TTMFilterItemField> Create(const QString& kindClass,
                                                      TTMFilterItem* owner);

protected:
    // Runs a change inside an update bracket of the database.
    template <typename F> void Update(F&& change);

private:
    // Plain back pointer to the filter item; the field doesn't own it.
    TTMFilterItem* mOwner;
    // Stays ffUnknown until a field is chosen, so a new condition isn't tied to any catalogue
    // field.
    TTMFilterFieldCode mCode = ffUnknown;
    bool mEnabled = true;
    bool mSystem = false;
};

// Whether there is a condition is kept apart from the number, because 0 is a value one may want to
// filter for. Setting mValue to 0 is therefore not the same as clearing the condition.
class TTMFilterItemField_Integer final : public TTMFilterItemField
{
public:
    using TTMFilterItemField::TTMFilterItemField;
    QString KindClass() const override;
    bool IsEmpty() const override { return !mActive; }
    void Clear() override;
    void Assign(const TTMFilterItemField& other) override;
    bool Equals(const TTMFilterItemField& other) const override;
    void Evaluate(ITMTask* task, bool& pass) const override;
    void LoadFrom(TArch& arch, std::int32_t version) override;
    void SaveTo(TArch& arch) const override;

    std::int32_t Value() const { return mValue; }
    void SetValue(std::int32_t value);
    bool Active() const { return mActive; }
    void SetActive(bool value);

private:
    std::int32_t mValue = 0;
    bool mActive = false;
};

// Has no separate active flag: an empty text means no condition, so this kind can't express a
// search for empty text.
class TTMFilterItemField_String final : public TTMFilterItemField
{
public:
    using TTMFilterItemField::TTMFilterItemField;
    QString KindClass() const override;
    bool IsEmpty() const override { return mText.isEmpty(); }
    void Clear() override;
    void Assign(const TTMFilterItemField& other) override;
    bool Equals(const TTMFilterItemField& other) const override;
    void Evaluate(ITMTask* task, bool& pass) const override;
    void LoadFrom(TArch& arch, std::int32_t version) override;
    void SaveTo(TArch& arch) const override;

    const QString& Text() const { return mText; }
    void SetText(const QString& value);

private:
    QString mText;
};

class TTMFilterItemField_Array final : public TTMFilterItemField
{
public:
    using TTMFilterItemField::TTMFilterItemField;
    QString KindClass() const override;
    // Both parts must be unset. A field without members still counts as a condition if its empty
    // mode is not 0.
    bool IsEmpty() const override { return mMembers.isEmpty() && mEmptyMode == 0; }
    void Clear() override;
    void Assign(const TTMFilterItemField& other) override;
    bool Equals(const TTMFilterItemField& other) const override;
    void Evaluate(ITMTask* task, bool& pass) const override;
    void LoadFrom(TArch& arch, std::int32_t version) override;
    void SaveTo(TArch& arch) const override;

    // Key text to caption, in key order.
    const QMap<QString, QString>& Members() const { return mMembers; }
    void AddMember(const QString& key, const QString& caption);
    void RemoveMember(const QString& key);
    bool HasMember(const QString& key) const { return mMembers.contains(key); }
    // The check is needed because QMap::firstKey must not be called on an empty map. The first key
    // is the smallest in sort order, not the one added first.
    QString FirstKey() const { return mMembers.isEmpty() ? QString() : mMembers.firstKey(); }
    std::uint8_t EmptyMode() const { return mEmptyMode; }
    void SetEmptyMode(std::uint8_t value);

private:
    // A key occurs at most once, and iteration follows the sorted keys whatever the order of
    // insertion.
    QMap<QString, QString> mMembers;
    std::uint8_t mEmptyMode = 0;
};

// The mode decides whether there is a condition at all. The operands for the different modes sit
// side by side in separate members, so their presence alone says nothing: with mode NoCondition
// the field is empty even if dates are set.
class TTMFilterItemField_Date final : public TTMFilterItemField
{
public:
    enum Mode : std::uint8_t
    {
        NoCondition = 0,
        InPeriod = 1,
        Compare = 2,
        InRange = 3
    };
    // Numbered implicitly from Equal = 0 to GreaterOrEqual = 5. The value is held as a plain byte,
    // so inserting or reordering entries would change the meaning of numbers already in use.
    enum Operator : std::uint8_t
    {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual
    };

    using TTMFilterItemField::TTMFilterItemField;
    QString KindClass() const override;
    bool IsEmpty() const override { return mMode == NoCondition; }
    void Clear() override;
    void Assign(const TTMFilterItemField& other) override;
    bool Equals(const TTMFilterItemField& other) const override;
    void Evaluate(ITMTask* task, bool& pass) const override;
    void LoadFrom(TArch& arch, std::int32_t version) override;
    void SaveTo(TArch& arch) const override;

    // Returned as a plain byte, not as the enum, so the type doesn't rule out values that Mode
    // doesn't name.
    std::uint8_t GetMode() const { return mMode; }
    void SetMode(std::uint8_t value);
    TDateTime From() const { return mFrom; }
    void SetFrom(TDateTime value);
    TDateTime To() const { return mTo; }
    void SetTo(TDateTime value);
    std::uint8_t Period() const { return mPeriod; }
    void SetPeriod(std::uint8_t value);
    std::uint8_t GetOperator() const { return mOperator; }
    void SetOperator(std::uint8_t value);
    TDateTime Value() const { return mValue; }
    void SetValue(TDateTime value); // keeps the date part only
    bool IncludeEmpty() const { return mIncludeEmpty; }
    void SetIncludeEmpty(bool value);

    // First and last day (day numbers) of a period relative to `today`.
    static void PeriodDays(std::uint8_t period, int today, int& first, int& last);
    static QString PeriodCaption(int period);
    static QString OperatorCaption(int op);

private:
    TDateTime mFrom = 0;
    TDateTime mTo = 0;
    TDateTime mValue = 0;
    // Starts as NoCondition, so a new date field is empty until a mode is set.
    std::uint8_t mMode = NoCondition;
    std::uint8_t mPeriod = 0;
    std::uint8_t mOperator = Equal;
    bool mIncludeEmpty = false;
};
