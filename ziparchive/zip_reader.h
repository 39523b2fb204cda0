// The central directory reader: opens a ZIP archive over a ByteSource, checks
// its end record and walks the central directory one entry at a time.
// Operations return ZipOk (0) or a negative Zip code.
#pragma once

#include <cstdint>

#include "ziparchive/byte_source.h"

// The reader's codes, each with one meaning; every function of the reader
// and of entry extraction returns these alone (zlib's are mapped where
// inflate is called).
constexpr int32_t ZipOk = 0;
constexpr int32_t ZipIoError = -1;          // a seek failed, or a read fell short
constexpr int32_t ZipNoMoreEntries = -100;  // no next entry, or no current one to step from
constexpr int32_t ZipBadArgument = -102;    // no reader, no valid current entry, no open entry
constexpr int32_t ZipBadFormat = -103;      // records, or data and their declared sizes, disagree with the format
constexpr int32_t ZipOutOfMemory = -104;
constexpr int32_t ZipCrcMismatch = -105;    // the data delivered fail their CRC-32
constexpr int32_t ZipBadData = -106;        // the compressed data are corrupt: inflate cannot decode them
constexpr int32_t ZipEncrypted = -107;      // the entry is encrypted: this reader does not decrypt

// A DOS date-time split into its fields; month counts from 0 for January.
struct EntryDate {
  uint32_t seconds;
  uint32_t minutes;
  uint32_t hours;
  uint32_t day;
  uint32_t month;
  uint32_t year;
};

// One central directory file header, every field widened to 32 bits.
struct EntryInfo {
  uint32_t versionMadeBy;
  uint32_t versionNeeded;
  uint32_t flags;
  uint32_t compressionMethod;
  uint32_t dosDateTime;  // time in the low 16 bits, date in the high 16
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t nameLength;
  uint32_t extraLength;
  uint32_t commentLength;
  uint32_t diskNumberStart;
  uint32_t internalAttributes;
  uint32_t externalAttributes;
};

struct EntryReadState;

struct ZipReader {
  ByteSource* source;  // owned
  uint32_t entryCount;
  uint32_t commentLength;
  uint32_t prefixLength;  // bytes before the archive's offset 0
  uint32_t currentIndex;
  uint32_t currentRecordOffset;
  uint32_t currentValid;  // 1 when the current header was read without error
  uint32_t endRecordPosition;
  uint32_t centralDirectorySize;
  uint32_t centralDirectoryOffset;
  EntryInfo currentInfo;
  uint32_t currentLocalHeaderOffset;
  EntryReadState* openEntry;  // owned, or none
};

// Byte readers. Each returns ZipOk or ZipIoError (a byte missing while the
// source reports an error). At the end of the data they return ZipOk and
// store 0, so no caller ever sees an undefined value.
int32_t ReadByte(ByteSource* source, uint32_t* value);
int32_t ReadUInt16(ByteSource* source, uint32_t* value);
int32_t ReadUInt32(ByteSource* source, uint32_t* value);

// Seeks to archive offset + prefix length, added without overflow. ZipOk, or
// ZipIoError when the sum is beyond what a source can address or the seek fails.
int32_t SeekArchiveOffset(ByteSource* source, uint32_t prefixLength, uint32_t offset);

// Position of the end record relative to the source's baseOffset, or 0 when
// none lies in the last 65557 bytes, where a record with the largest comment
// (65535 bytes) starts (a match at position 0 also gives 0). A
// signature with fewer than the record's 22 fixed bytes after it is no record.
uint32_t FindEndRecord(ByteSource* source);

// Opens the archive on `source`, which it owns from then on, with entry 0
// current. On every failure it closes the source and returns none.
ZipReader* OpenZipReader(ByteSource* source);

// Closes any open entry and the source, frees the reader: ZipOk, or
// ZipBadArgument without a reader.
int32_t CloseZipReader(ZipReader* reader);

// Reads the central header at the current record offset. Buffers are
// optional; a name or comment shorter than its buffer gets a NUL, a longer one
// is cut to the buffer with none; the extra field never gets one. The info and
// local header offset are written only on success. ZipOk, ZipIoError,
// ZipBadFormat or ZipBadArgument.
int32_t ReadEntryRecord(ZipReader* reader, EntryInfo* info, uint32_t* localHeaderOffset,
                        char* name, uint32_t nameSize, void* extra, uint32_t extraSize,
                        char* comment, uint32_t commentSize);

// ReadEntryRecord without the local header offset; reads the archive again.
int32_t GetCurrentEntryInfo(ZipReader* reader, EntryInfo* info, char* name, uint32_t nameSize,
                            void* extra, uint32_t extraSize, char* comment, uint32_t commentSize);

// Makes entry 0 current and reads its header: ZipOk, ZipIoError, ZipBadFormat
// or ZipBadArgument. Sets the current valid flag from the result.
int32_t GoToFirstEntry(ZipReader* reader);

// Moves to the next entry. ZipNoMoreEntries, changing nothing, when the current
// entry is the last or is not valid; otherwise the result of reading the next
// header (ZipOk, ZipIoError, ZipBadFormat), which also sets the valid flag.
int32_t GoToNextEntry(ZipReader* reader);

// Splits a DOS date-time; no field is checked for its range.
void DecodeDosDate(uint32_t dosDateTime, EntryDate* date);
