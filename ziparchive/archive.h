// Crateload's ZIP archive reader: the public interface.
//
// Callers open an archive from an OS file handle, a named file or a memory
// block, describe its entries and unpack them. Every handle function returns
// one of the Result codes below (0 for success) and leaves it in LastResult.
#pragma once

#include <cstdint>

// Kinds of archive source and of unpack target; one numbering for both.
constexpr int ModeHandle = 1;    // an open OS file handle
constexpr int ModeFileName = 2;  // a NUL-terminated narrow path
constexpr int ModeMemory = 3;    // a memory block and its length

// Result codes of the handle interface.
constexpr int32_t ResultOk = 0;
constexpr int32_t ResultNoDuplicate = 0x100;          // caller's handle cannot be duplicated
constexpr int32_t ResultCannotOpenFile = 0x200;       // archive or target file cannot be opened
constexpr int32_t ResultUnpackFailed = 0x400;         // reading or writing an entry failed
constexpr int32_t ResultMoreData = 0x600;             // memory target filled; call again
constexpr int32_t ResultBadLocalHeader = 0x700;       // local header unreadable or disagreeing
constexpr int32_t ResultReadFailed = 0x800;           // local extra field unreachable or short
constexpr int32_t ResultBadArgument = 0x10000;        // no handle, bad mode, index out of range
constexpr int32_t ResultWrongHandle = 0x80000;        // handle kind word is not 1
constexpr int32_t ResultAlreadyOpen = 0x1000000;      // Open on an object already in use
constexpr int32_t ResultNotDiskFile = 0x2000000;      // handle source that is not a disk file
constexpr int32_t ResultMemoryUnpackFailed = 0x5000000;  // memory-target unpack failed
