// Feeds arbitrary bytes to the paste of tasks from the clipboard, into a
// chosen category: whatever another program put under our format must never
// crash, hang or leave the task list half-built.
#include "kernel/clipboard.h"
#include "kernel/database_stream.h"
#include "kernel/kernel.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Kernel kernel;
    MemoryClipboard clipboard;
    kernel.SetClipboard(&clipboard);
    kernel.SetStream(std::make_unique<MemoryDatabase>());
    Category* into = kernel.Categories()->GetRoot()->Children(0);
    clipboard.SetData(kClipboardFormat, QByteArray(reinterpret_cast<const char*>(data),
                                                   static_cast<qsizetype>(size)));
    std::vector<Task*> pasted;
    kernel.PasteTasksFromClipboard(into, pasted);
    // Every task the paste left is one it reports, filed in the category.
    if (static_cast<std::size_t>(kernel.Tasks()->Count()) != pasted.size())
        std::abort();
    for (Task* task : pasted)
        if (task->GetCategory() != into)
            std::abort();
    kernel.SetClipboard(nullptr);
    return 0;
}
