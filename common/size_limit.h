// The one size limit: every position Crateload reads or writes in a file or
// a block of memory, and so every size (the position of its end), stays
// within 31 bits, below 2 GiB. The archive reader's sources seek with
// signed 32-bit distances, so it serves archives up to this size, and what
// pack writes (a payload, an installer) must stay within it for the
// installer and the tool to read it again.
#pragma once

#include <cstdint>

constexpr uint32_t kLargestPosition = 0x7FFFFFFF;
