#pragma once

#include <cstdint>

class TTMFacade;
class TTMArch;
class ITMTask;
class ITMCategory;

// The database file: a header, then categories, tasks, filter presets,
// resources, assignments and column layouts. Reads every version from 1,
// writes the current one.
class TTMDatabaseFormat
{
public:
    // Reads into a cleared kernel and returns the file's version. Throws
    // EArchReadError for damaged data and EOwnershipError for a file of
    // another application.
    static std::int32_t Read(TTMFacade& kernel, TTMArch& arch);
    static void Write(const TTMFacade& kernel, TTMArch& arch);

    // One task record of the archive's version. With `into` set, the record
    // is read into a new task filed there, its identifier and category left
    // aside (a pasted copy); otherwise it takes both from the record.
    static ITMTask* ReadTaskRecord(TTMFacade& kernel, TTMArch& arch, ITMCategory* into = nullptr);
    static void WriteTaskRecord(TTMArch& arch, ITMTask* task);
};
