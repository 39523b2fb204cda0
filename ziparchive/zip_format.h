// Constants of the ZIP format as PKWARE's APPNOTE lays it out, in one place.
// Every multi-byte field is little-endian.
#pragma once

#include <cstdint>

namespace zip_format {

// End of central directory record.
constexpr uint32_t kEndRecordSignature = 0x06054b50;  // "PK\5\6"
constexpr uint32_t kEndRecordFixedSize = 22;

// Backward search for the end record: at most 64 KiB - 1 back from the end of
// the data, in steps of 1 KiB, each chunk 4 bytes longer so that a signature
// lying across two chunks is still seen.
constexpr uint32_t kEndSearchReach = 0xFFFF;
constexpr uint32_t kEndSearchStep = 1024;
constexpr uint32_t kEndSearchChunk = kEndSearchStep + 4;

// Central directory file header.
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;  // "PK\1\2"
constexpr uint32_t kCentralHeaderFixedSize = 46;

// Local file header.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;  // "PK\3\4"
constexpr uint32_t kLocalHeaderFixedSize = 30;
constexpr uint32_t kFlagDataDescriptor = 0x0008;  // CRC and sizes follow the data

// Compression methods.
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodDeflated = 8;

// Extra field blocks: a 2-byte header ID, a 2-byte data size, the data.
constexpr uint32_t kExtraBlockHeaderSize = 4;
constexpr uint32_t kExtendedTimestampId = 0x5455;  // "UT"

}  // namespace zip_format
