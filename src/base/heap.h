#pragma once

#include <cstddef>

namespace quill {

// Prepares the heap for about `bytes` of small objects that are about to be
// made (a database being loaded): the memory comes from one region that the
// system may back with huge pages, so that loading touches far fewer pages.
// Does nothing where the C library or the system cannot.
void PrepareHeap(std::size_t bytes);

} // namespace quill
