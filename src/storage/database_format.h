#pragma once

#include <cstdint>

class TTMFacade;
class TTMArch;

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
};
