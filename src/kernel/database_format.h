#pragma once

#include <cstdint>

namespace quill {

class Kernel;
class Arch;
class Task;
class Category;

// The database file: a header, then categories, tasks, filter presets,
// resources, assignments and column layouts. Reads every version from 1,
// writes the current one.
class DatabaseFormat
{
public:
    // Reads into a cleared kernel and returns the file's version. Throws
    // ArchReadError for damaged data and OwnershipError for a file of
    // another application.
    static std::int32_t Read(Kernel& kernel, Arch& arch);
    static void Write(const Kernel& kernel, Arch& arch);

    // One task record of the archive's version. With `into` set, the record
    // is read into a new task filed there, its identifier and category left
    // aside (a pasted copy); otherwise it takes both from the record.
    static Task* ReadTaskRecord(Kernel& kernel, Arch& arch, Category* into = nullptr);
    static void WriteTaskRecord(Arch& arch, Task* task);
};

} // namespace quill
