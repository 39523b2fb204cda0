// What an installer can carry: the limits crateload pack holds a payload
// to, in one place for every step of pack that checks them. Each is refused
// with a sentence before anything is written.
#pragma once

#include <cstdint>
#include <string>

#include "common/size_limit.h"

namespace pack_limits {

// The payload is a resource of the installer's image, which Windows maps
// whole into the installer's 32-bit process next to the system's DLLs. An
// image with a payload of 1950 MiB still starts under Wine and one of
// 2000 MiB does not ("Not enough memory"), with or without the
// large-address-aware flag; a 32-bit process on Windows has its system DLLs
// from about 0x75000000, about 1.8 GiB above the image's base. 1.5 GiB
// leaves a margin on both.
constexpr uint64_t kLargestPayload = 1536ull << 20;
static_assert(kLargestPayload < kLargestPosition, "an installer's payload is read with 31-bit positions");
// A file's size is a 32-bit field of the ZIP format the installer reads.
constexpr uint64_t kLargestFile = 0xFFFFFFFFull;
// So is the entry count of the end record, in 16 bits.
constexpr uint64_t kMostFiles = 0xFFFF;

}  // namespace pack_limits

// Each: empty when within its limit, else why not, as the end of a sentence.
std::string PayloadSizeProblem(uint64_t bytes);
// The same for a payload being written, `bytes` long so far, once `packed`
// of its files' `total` bytes are in it: told the moment it passes.
std::string PayloadPassedProblem(uint64_t bytes, uint64_t packed, uint64_t total);
std::string FileSizeProblem(uint64_t bytes);
std::string FileCountProblem(uint64_t count);
