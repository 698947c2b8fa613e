/*
 * Moves conditions between a filter and the editable values of a filter bar, and words those
 * values as row text. A fixed table gives each row a field number and an editor kind; the number
 * leads through the catalogue to a field name, and the name to the filter's field. Show copies the
 * filter into the buffers, and ApplyTo writes the buffers back as fields. Both switch on the
 * editor kind, so a new kind needs a case in each.
 */
#include "filter_rows.h"

#include "base/clock.h"
#include "base/text_format.h"
#include "model/filter_field.h"
#include "model/filter_item.h"
#include "model/filter_struct.h"
#include "model/task.h"

namespace quill {

QString ArrayFilterDataObject::ToString() const
{
    QStringList checked;
    for (const Item& item : items)
        if (item.checked)
            checked << item.caption;
    // Without the test for an empty list, zero checked out of zero items would read as "All".
    QString text = !items.empty() && checked.size() == int(items.size())
                       ? QStringLiteral("All")
                       : checked.join(QLatin1Char(','));
    // Only mode 1 adds words; with nothing checked they stand alone, without the " + ".
    if (emptyMode == 1) {
        const QString empty = QStringLiteral("Doesn't show empty");
        text = text.isEmpty() ? empty : text + QStringLiteral(" + ") + empty;
    }
    return text;
}

// The clock is read once, when the buffer is made: a buffer kept past midnight holds the earlier
// day until its dates are set anew.
DateFilterDataObject::DateFilterDataObject()
{
    const DateTime today = DateUtil::DatePart(Clock::Now());
    to = from = value = today;
}

QString DateFilterDataObject::ToString() const
{
    QString text;
    switch (mode) {
    case FilterItemField_Date::InPeriod:
        text = FilterItemField_Date::PeriodCaption(period);
        break;
    case FilterItemField_Date::Compare:
        text = FilterItemField_Date::OperatorCaption(op) + QLatin1Char(' ') +
               TextFormat::ShortDate(value);
        break;
    case FilterItemField_Date::InRange:
        text = TextFormat::ShortDate(from) + QStringLiteral(" - ") + TextFormat::ShortDate(to);
        break;
    // Without a known mode the row stays blank; the early return also keeps the empty-date suffix
    // off.
    default:
        return text;
    }
    if (includeEmpty)
        text += QStringLiteral("+Empty date");
    return text;
}

// The numbers are looked up in the catalogue and are the keys of the buffers, so each may appear
// only once. FilterRowValues has a single completion and a single name, so a second CompletionList
// or Text row would share its value with the first.
const std::vector<FilterRow>& FilterRows()
{
    static const std::vector<FilterRow> rows{
        {ffDone, "Completion", FilterRow::CompletionList},
        {ffDueDate, "Due Date", FilterRow::DateEditor},
        {ffStatus, "Status", FilterRow::CheckList},
        {ffPriority, "Priority", FilterRow::CheckList},
        {ffTaskName, "Task Name", FilterRow::Text},
        {ffDateCreated, "Date Created", FilterRow::DateEditor},
        {ffDateModified, "Date Last Modified", FilterRow::DateEditor},
        {ffDateOpened, "Date Opened", FilterRow::DateEditor},
        {ffDateCompleted, "Date Completed", FilterRow::DateEditor},
    };
    return rows;
}

// The pointer leads into the static table and stays valid; null means that no row has this number.
const FilterRow* FindFilterRow(int number)
{
    for (const FilterRow& row : FilterRows())
        if (row.number == number)
            return &row;
    return nullptr;
}

// Each choice has its number as text for a key, "0" to "5", which Show and ApplyTo match with the
// filter's members. Both references can be held at once because inserting into a std::map leaves
// references to its other elements valid.
FilterRowValues::FilterRowValues()
{
    ArrayFilterDataObject& statuses = ArrayBuffer(ffStatus);
    ArrayFilterDataObject& priorities = ArrayBuffer(ffPriority);
    statuses.images = ArrayFilterDataObject::StatusImages;
    priorities.images = ArrayFilterDataObject::PriorityImages;
    for (int i = 0; i <= 5; ++i) {
        statuses.items.push_back({QString::number(i), StatusText(i), i, false});
        priorities.items.push_back({QString::number(i), PriorityText(i), i, false});
    }
}

DateFilterDataObject& FilterRowValues::DateBuffer(int number)
{
    return mDates[number];
}

// A number other than status or priority gets a buffer without items, so a further CheckList row
// needs its choices filled in before use.
ArrayFilterDataObject& FilterRowValues::ArrayBuffer(int number)
{
    return mArrays[number];
}

// Not const, since asking for a row's text may create its buffer.
QString FilterRowValues::RowText(int number)
{
    const FilterRow* row = FindFilterRow(number);
    if (!row)
        return {};
    if (row->editor == FilterRow::DateEditor)
        return DateBuffer(number).ToString();
    if (row->editor == FilterRow::CheckList)
        return ArrayBuffer(number).ToString();
    return {};
}

namespace {

// Two lookups, from number to catalogue entry and from the entry's name to the field; null when
// either finds nothing.
const FilterItemField* FieldOfRow(const FilterItem& filter, const FilterStruct& catalogue,
                                  int number)
{
    const FilterStructItem* entry = catalogue.Item(number);
    return entry ? filter.FindField(entry->Name()) : nullptr;
}

} // namespace

// Asks the filter itself, not the buffers, so a changed buffer counts here only after ApplyTo.
bool FilterRowValues::Filtering(const FilterItem& filter, const FilterStruct& catalogue, int number)
{
    const FilterItemField* field = FieldOfRow(filter, catalogue, number);
    return field && !field->IsEmpty();
}

// Each row is reset before its field is looked at, so a row whose field is missing or of another
// class ends up without a condition: dynamic_cast gives null in both cases.
void FilterRowValues::Show(const FilterItem& filter, const FilterStruct& catalogue)
{
    for (const FilterRow& row : FilterRows()) {
        const FilterItemField* field = FieldOfRow(filter, catalogue, row.number);
        switch (row.editor) {
        case FilterRow::CompletionList: {
            completion = 0;
            const auto* f = dynamic_cast<const FilterItemField_Integer*>(field);
            // An inactive field counts as no condition, whatever its value.
            if (f && f->Active())
                completion = f->Value();
            break;
        }
        case FilterRow::Text: {
            name.clear();
            if (const auto* f = dynamic_cast<const FilterItemField_String*>(field))
                name = f->Text();
            break;
        }
        case FilterRow::DateEditor: {
            DateFilterDataObject& buffer = DateBuffer(row.number);
            // Only the mode is reset, as 0 already means no condition; without a field the dates,
            // period and operator keep their last settings.
            buffer.mode = 0;
            if (const auto* f = dynamic_cast<const FilterItemField_Date*>(field)) {
                buffer.mode = f->GetMode();
                buffer.from = f->From();
                buffer.to = f->To();
                buffer.value = f->Value();
                buffer.period = f->Period();
                buffer.op = f->GetOperator();
                buffer.includeEmpty = f->IncludeEmpty();
            }
            break;
        }
        case FilterRow::CheckList: {
            ArrayFilterDataObject& buffer = ArrayBuffer(row.number);
            for (auto& item : buffer.items)
                item.checked = false;
            buffer.emptyMode = 0;
            if (const auto* f = dynamic_cast<const FilterItemField_Array*>(field)) {
                buffer.emptyMode = f->EmptyMode();
                // Matched by key alone: a member of the filter whose key is not among the items
                // leaves no trace in the buffer.
                for (auto& item : buffer.items)
                    item.checked = f->HasMember(item.key);
            }
            break;
        }
        }
    }
}

void FilterRowValues::ApplyTo(FilterItem& filter, const FilterStruct& catalogue)
{
    for (const FilterRow& row : FilterRows()) {
        const FilterStructItem* entry = catalogue.Item(row.number);
        if (!entry)
            continue;
        // Only rows that set a condition get a field.
        bool wanted = false;
        switch (row.editor) {
        case FilterRow::CompletionList:
            wanted = completion > 0;
            break;
        case FilterRow::Text:
            wanted = !name.isEmpty();
            break;
        case FilterRow::DateEditor:
            wanted = DateBuffer(row.number).mode != 0;
            break;
        case FilterRow::CheckList: {
            const ArrayFilterDataObject& buffer = ArrayBuffer(row.number);
            // The empty-value mode is a condition of its own, even with no item checked.
            wanted = buffer.emptyMode != 0;
            for (const auto& item : buffer.items)
                wanted = wanted || item.checked;
            break;
        }
        }
        if (!wanted)
            continue;
        FilterItemField* field = filter.FindField(entry->Name());
        if (!field)
            field = filter.AddField(entry->KindClass(), entry->Name());
        // The field's class picks the branch, not the row's editor. For a new field that class
        // comes from the catalogue's KindClass, so catalogue and row table must agree on the kind
        // of each number.
        if (auto* f = dynamic_cast<FilterItemField_Integer*>(field)) {
            f->SetValue(completion);
            // Show takes the value back only from an active field.
            f->SetActive(true);
        } else if (auto* f = dynamic_cast<FilterItemField_String*>(field)) {
            f->SetText(name);
        } else if (auto* f = dynamic_cast<FilterItemField_Date*>(field)) {
            const DateFilterDataObject& buffer = DateBuffer(row.number);
            f->SetMode(buffer.mode);
            f->SetFrom(buffer.from);
            f->SetTo(buffer.to);
            f->SetValue(buffer.value);
            f->SetPeriod(buffer.period);
            f->SetOperator(buffer.op);
            f->SetIncludeEmpty(buffer.includeEmpty);
        } else if (auto* f = dynamic_cast<FilterItemField_Array*>(field)) {
            const ArrayFilterDataObject& buffer = ArrayBuffer(row.number);
            f->SetEmptyMode(buffer.emptyMode);
            // Members are added and none is removed, so a field still in the filter from before
            // would keep its old ones as well.
            for (const auto& item : buffer.items)
                if (item.checked)
                    f->AddMember(item.key, item.caption);
        }
    }
}

} // namespace quill
