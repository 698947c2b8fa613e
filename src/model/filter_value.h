#pragma once

#include "base/date_time.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <variant>

namespace quill {

// A date-time as a filter value, told apart from a plain number.
struct FilterDate
{
    DateTime value = 0;
    bool operator==(const FilterDate&) const = default;
};

// What a task holds for a filterable field: nothing, an integer, a text, a
// date-time or a list of texts.
using FilterValue = std::variant<std::monostate, std::int32_t, QString, FilterDate, QStringList>;

inline bool IsNoValue(const FilterValue& value)
{
    return std::holds_alternative<std::monostate>(value);
}

// Filterable fields by number, in catalogue order.
enum FilterFieldCode : int
{
    ffUnknown = -1,
    ffDone = 0,
    ffStatus,
    ffPriority,
    ffAssignment,
    ffTaskName,
    ffDueDate,
    ffDateCreated,
    ffDateModified,
    ffDateOpened,
    ffDateCompleted,
    ffCategory,
};

// The code of a catalogue field name (letters compared without regard to case).
FilterFieldCode FilterFieldCodeOf(const QString& name);

} // namespace quill
