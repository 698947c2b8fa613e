#pragma once

#include <cstddef>

namespace quill {

// Prepares the heap for about `bytes` of small objects that are about to be
// made (a database being loaded): the memory comes from one region that the
// system may back with huge pages, so that loading touches far fewer pages.
// Does nothing where the C library or the system cannot.
void PrepareHeap(std::size_t bytes);

// Lets the system back a large block that is about to be filled with huge
// pages (fewer, cheaper page faults). Does nothing where it cannot.
void AdviseHugePages(void* block, std::size_t bytes);

} // namespace quill
