// Feeds arbitrary bytes to the database reader: it must refuse them cleanly,
// never crash, hang or allocate more than the input's size.
#include "kernel/database_stream.h"
#include "kernel/kernel.h"

#include <cstddef>
#include <cstdint>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Kernel kernel;
    kernel.SetStream(std::make_unique<MemoryDatabase>(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))));
    if (kernel.Load(false)) {
        // A file that loads must also save.
        kernel.Save();
    }
    return 0;
}
