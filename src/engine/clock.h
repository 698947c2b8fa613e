#pragma once

#include "date_time.h"

#include <functional>

// The one source of "now" for the core. Programs use the system clock; tests
// and `quillmate-cli --now` fix it.
class TClock
{
public:
    static TDateTime Now();
    static void SetFixed(TDateTime now);
    static void SetSource(std::function<TDateTime()> source);
    static void UseSystem();
};

// Holds "now" still for a scope: a long operation such as loading a file
// then stamps everything with one moment and asks the system only once.
class TClockFreeze
{
public:
    TClockFreeze();
    ~TClockFreeze();
    TClockFreeze(const TClockFreeze&) = delete;
    TClockFreeze& operator=(const TClockFreeze&) = delete;

private:
    std::function<TDateTime()> mPrevious;
};
