// Constants of the ZIP format as PKWARE's APPNOTE lays it out, in one place.
// Every multi-byte field is little-endian.
#pragma once

#include <cstdint>

namespace zip_format {

// End of central directory record.
constexpr uint32_t kEndRecordSignature = 0x06054b50;  // "PK\5\6"
constexpr uint32_t kEndRecordFixedSize = 22;

// The archive comment that ends the end record: at most this long.
constexpr uint32_t kLargestComment = 0xFFFF;

// Backward search for the end record: back from the end of the data as far
// as a record with the largest comment starts, in steps of 1 KiB, each chunk
// 4 bytes longer so that a signature lying across two chunks is still seen.
constexpr uint32_t kEndSearchReach = kEndRecordFixedSize + kLargestComment;
constexpr uint32_t kEndSearchStep = 1024;
constexpr uint32_t kEndSearchChunk = kEndSearchStep + 4;

// Zip64 end records, which a writer that did not know its sizes in advance
// may put between the central directory and the end record: the Zip64 end
// of central directory record (a 12-byte head, whose size field counts what
// follows it), then its locator right before the end record. Every common
// writer makes the record without extensible data, so it takes a fixed size.
constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;   // "PK\6\6"
constexpr uint32_t kZip64EndRecordHeadSize = 12;            // signature and 8-byte size
constexpr uint32_t kZip64EndRecordSize = 56;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;     // "PK\6\7"
constexpr uint32_t kZip64LocatorSize = 20;

// Central directory file header.
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;  // "PK\1\2"
constexpr uint32_t kCentralHeaderFixedSize = 46;
// Its external attributes: the MS-DOS attribute bits in the low byte and,
// where the archiver made the entry on Unix, the file's mode in the high 16.
constexpr uint32_t kDosReadOnly = 0x01;
constexpr uint32_t kDosHidden = 0x02;
constexpr uint32_t kDosSystem = 0x04;
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint32_t kDosArchive = 0x20;
constexpr uint32_t kUnixModeShift = 16;
constexpr uint32_t kUnixDirectory = 0040000;   // S_IFDIR
constexpr uint32_t kUnixOwnerWrite = 0000200;  // S_IWUSR

// Local file header.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;  // "PK\3\4"
constexpr uint32_t kLocalHeaderFixedSize = 30;
constexpr uint32_t kFlagEncrypted = 0x0001;       // the data are encrypted
constexpr uint32_t kFlagDataDescriptor = 0x0008;  // CRC and sizes follow the data
// General-purpose bit 11: the name (and comment) are UTF-8. Without it a
// name is in code page 437, though many writers store the code page of
// their own system instead.
constexpr uint32_t kFlagUtf8Name = 0x0800;

// The upper byte of "version made by" names the writer's host system; Unix
// writers store names as their file system holds them, UTF-8 today.
constexpr uint32_t kHostUnix = 3;

// Compression methods.
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodDeflated = 8;

// Extra field blocks: a 2-byte header ID, a 2-byte data size, the data.
constexpr uint32_t kExtraBlockHeaderSize = 4;
constexpr uint32_t kExtendedTimestampId = 0x5455;  // "UT"
// The Zip64 block: in a local header, the uncompressed and then the
// compressed size as 8-byte values, standing for 32-bit fields that hold
// kZip64SizeMarker.
constexpr uint32_t kZip64ExtraId = 0x0001;
constexpr uint32_t kZip64LocalSizesLength = 16;
constexpr uint32_t kZip64SizeMarker = 0xFFFFFFFF;

}  // namespace zip_format
