// Feeds arbitrary bytes to the import of Taskwarrior's export: it must never
// crash or hang, a refused file must leave the database as it was, and an
// accepted one must have added exactly the tasks it reports.
#include "kernel/kernel.h"
#include "kernel/taskwarrior_import.h"
#include "model/task_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Kernel kernel;
    const int before = kernel.Tasks()->Count();
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TaskwarriorImport::Report report;
    QString error;
    const bool imported = TaskwarriorImport(kernel).Import(json, report, error);
    const int added = kernel.Tasks()->Count() - before;
    if (imported ? added != report.imported : added != 0 || error.isEmpty())
        std::abort();
    return 0;
}
