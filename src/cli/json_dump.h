#pragma once

class QIODevice;

namespace quill {

class Kernel;

// The whole open database as one JSON object, for scripts and tests. The
// tasks are written one by one, so the text of the whole database is never
// held at once. False when writing failed.
bool WriteDump(Kernel& kernel, QIODevice& out);

} // namespace quill
