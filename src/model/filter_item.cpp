/*
 * Holds the conditions of one filter and tests a task against them, joined by a logical and. Field
 * names are unique without regard to case, and AddField, Assign and LoadFrom each check this
 * before they append. System fields stand apart: Assign and RemoveFields can leave them alone, and
 * comparison skips them. Changes are bracketed through the manager when there is one, so nested
 * calls such as Assign with RemoveFields form a single batch.
 */
#include "filter_item.h"

#include "base/archive.h"
#include "base/errors.h"
#include "model/filter_manager.h"

namespace quill {

FilterItemField* FilterItem::Field(int index) const
{
    return index >= 0 && index < FieldCount() ? mFields[static_cast<std::size_t>(index)].get()
                                              : nullptr;
}

// System fields count as enabled whatever their flag says, and a filter without fields gives true.
bool FilterItem::AllEnabled() const
{
    return std::all_of(mFields.begin(), mFields.end(),
                       [](const auto& f) { return f->IsSystem() || f->Enabled(); });
}

void FilterItem::SetAllEnabled(bool value)
{
    BeginUpdate();
    for (const auto& f : mFields)
        if (!f->IsSystem())
            f->SetEnabled(value);
    EndUpdate();
}

// `pass` must come in true for a test to take place; false stays false. A filter whose fields are
// all disabled or empty leaves it true, so the task passes.
void FilterItem::Evaluate(Task* task, bool& pass) const
{
    for (const auto& f : mFields) {
        if (!pass)
            return;
        if (f->Enabled() && !f->IsEmpty())
            f->Evaluate(task, pass);
    }
}

// System fields are ignored here but not in Evaluate, so a filter can be empty by this test and
// still reject a task through a system field.
bool FilterItem::IsEmpty() const
{
    return std::all_of(mFields.begin(), mFields.end(),
                       [](const auto& f) { return f->IsSystem() || f->IsEmpty(); });
}

// Destroys the fields it removes, so pointers got earlier from Field or FindField to them become
// invalid. The remaining fields keep their order.
void FilterItem::RemoveFields(bool all)
{
    BeginUpdate();
    mFields.erase(std::remove_if(mFields.begin(), mFields.end(),
                                 [all](const auto& f) { return all || !f->IsSystem(); }),
                  mFields.end());
    if (mManager)
        mManager->Changed();
    EndUpdate();
}

FilterItemField* FilterItem::FindField(const QString& name) const
{
    for (const auto& f : mFields)
        if (f->GetName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

FilterItemField* FilterItem::AddField(const QString& kindClass, const QString& name)
{
    TMAssert(FindField(name) == nullptr, "TMFilterManager", "a filter field of that name exists");
    auto field = FilterItemField::Create(kindClass, this);
    TMAssert(field != nullptr, "TMFilterManager", "unknown filter field kind");
    field->SetFieldName(name);
    mFields.push_back(std::move(field));
    // The vector holds pointers, so later additions do not move the field; the returned pointer is
    // good until the field is removed.
    return mFields.back().get();
}

bool FilterItem::Equals(const BaseItem* other) const
{
    // The cast gives null for a null pointer as well as for an item of another type, and both
    // compare as unequal.
    const auto* filter = dynamic_cast<const FilterItem*>(other);
    return filter && EqualsFilter(*filter);
}

// Removes a system field too, since the flag is not looked at. An unknown name changes nothing.
void FilterItem::DeleteField(const QString& name)
{
    auto it = std::find_if(mFields.begin(), mFields.end(), [&](const auto& f) {
        return f->GetName().compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it != mFields.end())
        mFields.erase(it);
}

void FilterItem::ClearField(const QString& name)
{
    BeginUpdate();
    FilterItemField* field = FindField(name);
    // A missing or already empty field posts no change event.
    if (field && !field->IsEmpty()) {
        field->Clear();
        if (mManager)
            mManager->Changed();
    }
    EndUpdate();
}

bool FilterItem::IsFieldEmpty(const QString& name) const
{
    const FilterItemField* field = FindField(name);
    return !field || field->IsEmpty();
}

void FilterItem::Assign(const FilterItem& other, bool withSystem)
{
    // Without this test RemoveFields would destroy the very fields that are to be copied.
    if (&other == this)
        return;
    BeginUpdate();
    RemoveFields(withSystem);
    for (const auto& f : other.mFields) {
        if (!withSystem && f->IsSystem())
            continue;
        // With withSystem false the system fields of this filter remain, so an ordinary field of
        // the source could meet one of the same name.
        TMAssert(FindField(f->GetName()) == nullptr, "TMFilterManager",
                 "a filter field of that name exists");
        auto copy = FilterItemField::Create(f->KindClass(), this);
        copy->Assign(*f);
        mFields.push_back(std::move(copy));
    }
    EndUpdate();
}

void FilterItem::BeginUpdate() const
{
    if (mManager)
        mManager->BeginUpdate();
}

void FilterItem::EndUpdate() const
{
    if (mManager)
        mManager->EndUpdate();
}

bool FilterItem::EqualsFilter(const FilterItem& other) const
{
    // The loop shows that each own field has an equal partner, and the count rules out extra ones.
    // With {A, B} against {A, B, C} the loop succeeds, but 2 against 3 gives false. The order of
    // the fields does not matter.
    int mine = 0;
    for (const auto& f : mFields) {
        if (f->IsSystem())
            continue;
        ++mine;
        const FilterItemField* match = other.FindField(f->GetName());
        if (!match || !f->Equals(*match))
            return false;
    }
    const auto theirs = std::count_if(other.mFields.begin(), other.mFields.end(),
                                      [](const auto& f) { return !f->IsSystem(); });
    return mine == theirs;
}

void FilterItem::LoadFrom(Archive& arch, std::int32_t version)
{
    SetId(arch.ReadString());
    SetName(arch.ReadString());
    const std::int32_t count = arch.ReadInt32();
    // The least number of bytes a field takes, 14. With 140 bytes left a count of 11 is refused
    // before a field is read.
    constexpr qint64 kMinField = 4 + 4 + 4 + 1 + 1;
    if (count < 0 || count > arch.BytesLeft() / kMinField)
        throw ArchReadError("filter field count out of range");
    // Old fields go only once the count is accepted. An error further on leaves the fields read so
    // far in place.
    mFields.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        // The kind decides the length of the field's data: an unknown kind
        // leaves the rest of the file unreadable.
        auto field = FilterItemField::Create(arch.ReadString(), this);
        if (!field)
            throw ArchReadError("unknown filter field kind");
        field->LoadFrom(arch, version);
        // The name is known only after the field's data has been read, so the duplicate test
        // cannot come earlier.
        if (FindField(field->GetName()))
            throw ArchReadError("duplicate filter field");
        mFields.push_back(std::move(field));
    }
}

void FilterItem::SaveTo(Archive& arch) const
{
    arch.WriteString(GetId());
    arch.WriteString(GetName());
    arch.WriteInt32(FieldCount());
    for (const auto& f : mFields) {
        arch.WriteString(f->KindClass());
        f->SaveTo(arch);
    }
}

} // namespace quill
