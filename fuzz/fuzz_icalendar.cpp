// Feeds arbitrary bytes to the iCalendar import: it must never crash or
// hang, and whatever it took in must come back from its own export.
#include "kernel/icalendar.h"
#include "kernel/kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Kernel kernel;
    ICalendar::Report report;
    QString error;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!ICalendar::Import(kernel, text, report, error))
        return 0;
    const QByteArray exported = ICalendar::Export(ICalendar::AllTasks(kernel), 46000.5);
    Kernel again;
    if (!ICalendar::Import(again, exported, report, error)) {
        std::fprintf(stderr, "The export was not read back: %s\n", qPrintable(error));
        std::abort();
    }
    return 0;
}
