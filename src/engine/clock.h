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
