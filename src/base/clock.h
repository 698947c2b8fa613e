#pragma once

#include "base/date_time.h"

#include <functional>

namespace quill {

// The one source of "now" for the core. Programs use the system clock; tests
// and `quillmate-cli --now` fix it.
class Clock
{
public:
    static DateTime Now();
    static void SetFixed(DateTime now);
    static void SetSource(std::function<DateTime()> source);
    static void UseSystem();
};

// Holds "now" still for a scope: a long operation such as loading a file
// then stamps everything with one moment and asks the system only once.
class ClockFreeze
{
public:
    ClockFreeze();
    ~ClockFreeze();
    ClockFreeze(const ClockFreeze&) = delete;
    ClockFreeze& operator=(const ClockFreeze&) = delete;

private:
    std::function<DateTime()> mPrevious;
};

} // namespace quill
