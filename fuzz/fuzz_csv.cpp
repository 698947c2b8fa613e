// Feeds arbitrary bytes to the CSV import: it must never fail with an error,
// crash or hang, whatever the file holds.
#include "kernel/csv.h"
#include "kernel/kernel.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Kernel kernel;
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CSVImport(&kernel).Import(&buffer);
    return 0;
}
