// The name the installer's working directory gets. The platform's
// temporary-name service (GetTempFileName) keeps the first three characters
// of the prefix and adds a number of at most four hexadecimal digits and
// ".tmp": voi3764.tmp. crateload pack asks here how long the name can be, to
// refuse payload names too long to be unpacked under it.
#pragma once

#include <cstddef>

constexpr char kWorkingDirectoryPrefix[] = "voinst";

// "voiFFFF.tmp": the prefix's three characters, the number and ".tmp".
constexpr size_t kLongestWorkingDirectoryName = 3 + sizeof "FFFF.tmp" - 1;
