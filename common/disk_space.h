// How much room a volume has, asked before writing so that a payload that
// cannot fit is refused before anything is written.
#pragma once

#include <cstdint>

// The bytes free to this user on the volume that holds `directory`. False
// where the platform cannot tell: the oldest systems lack GetDiskFreeSpaceExA
// (looked up at run time), or the query failed.
bool FreeSpaceOfVolume(const char* directory, uint64_t* bytes);
