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
constexpr int ModeWideFileName = 4;  // as a target only: a NUL-terminated UTF-16 path

// Result codes of the handle interface.
constexpr int32_t ResultOk = 0;
constexpr int32_t ResultNoDuplicate = 0x100;          // caller's handle cannot be duplicated
constexpr int32_t ResultCannotOpenFile = 0x200;       // archive or target file cannot be opened
constexpr int32_t ResultUnpackFailed = 0x400;         // reading or writing an entry failed
constexpr int32_t ResultMoreData = 0x600;             // memory target filled; call again
constexpr int32_t ResultBadLocalHeader = 0x700;       // local header unreadable or disagreeing
constexpr int32_t ResultReadFailed = 0x800;           // local extra field unreachable or short
constexpr int32_t ResultBadLayout = 0x900;            // entries overlap or run past the archive's data
constexpr int32_t ResultEncrypted = 0xA00;            // the entry is encrypted; nothing decrypts it
constexpr int32_t ResultBadArgument = 0x10000;        // no handle, bad mode, index out of range
constexpr int32_t ResultWrongHandle = 0x80000;        // handle kind word is not 1
constexpr int32_t ResultAlreadyOpen = 0x1000000;      // Open on an object already in use
constexpr int32_t ResultNotDiskFile = 0x2000000;      // handle source that is not a disk file
constexpr int32_t ResultMemoryUnpackFailed = 0x5000000;  // memory-target unpack failed

#include "platform/win32.h"

// How the bytes of an entry's name are to be read (ItemRecord::nameCoding).
constexpr uint32_t NameCodePage = 0;  // a code page: the system's, or the format's own, 437
constexpr uint32_t NameUtf8 = 1;      // UTF-8: flagged so (bit 11), or written so by a Unix host

// What GetArchiveItem tells of one entry, or of the whole archive for index -1.
struct ItemRecord {
  int32_t index;          // the entry's index; for -1, the number of entries
  char name[MAX_PATH];    // as stored, NUL-terminated, separators untouched
  uint32_t attributes;    // Win32 FILE_ATTRIBUTE_* flags
  FILETIME accessTime;
  FILETIME creationTime;
  FILETIME writeTime;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  // NameUtf8 when the entry is flagged UTF-8, or when its name holds bytes
  // beyond ASCII that are valid UTF-8 and a Unix host wrote it (as Info-ZIP
  // zip on Linux does); NameCodePage otherwise. A flagged name may still be
  // invalid UTF-8: readers must convert with a check.
  uint32_t nameCoding;
};

struct ArchiveHandle;

// The result of the latest handle function called, for the whole process.
extern int32_t LastResult;

// Opens an archive: `source` is a HANDLE (ModeHandle, a disk file), a path
// (ModeFileName) or a block of `length` bytes (ModeMemory), with any other
// data allowed before the archive. Returns none on failure, with the reason
// in LastResult: ResultBadArgument, ResultNotDiskFile, ResultNoDuplicate, or
// ResultCannotOpenFile (the file cannot be opened, or the data are no archive
// this reader accepts).
ArchiveHandle* OpenArchive(const void* source, uint32_t length, int mode);

// Describes entry `index` into `record`, or the archive for -1. ResultOk;
// ResultBadArgument (no handle, index out of range); ResultWrongHandle;
// ResultBadLocalHeader; ResultReadFailed (the entry's central record or local
// extra field cannot be read, or its name does not fit MAX_PATH). The record
// is written only on success.
int32_t GetArchiveItem(ArchiveHandle* handle, int32_t index, ItemRecord* record);

// Unpacks entry `index`: to a HANDLE (ModeHandle, at its position), to a file
// path (ModeFileName; created new with the entry's attributes and times, a
// file or link in its place replaced and never written through, missing
// directories of a relative path made first, and no link among them
// followed; the directory it is made in stays held until a target in another
// directory or CloseArchive; ModeWideFileName: a full path through the wide
// file calls, made new, and refused when anything stands in its place), or
// into a buffer of `length` bytes (ModeMemory, one piece per call:
// ResultMoreData while data keep coming, then ResultOk). No entry of an
// archive whose entries overlap or run past its data is unpacked (see
// CheckArchiveLayout), nor an entry marked encrypted; both are refused
// before a target file is made.
// Failures: ResultBadArgument, ResultWrongHandle, ResultCannotOpenFile,
// ResultUnpackFailed (data corrupt, cut short or failing their CRC-32, or a
// write failed), ResultMemoryUnpackFailed, ResultBadLayout, ResultEncrypted,
// and GetArchiveItem's codes (ResultReadFailed also when there is no memory
// for the layout check).
int32_t UnpackArchiveItem(ArchiveHandle* handle, int32_t index, const void* target, uint32_t length,
                          int mode);

// Closes the archive and frees the handle: ResultOk, ResultBadArgument or
// ResultWrongHandle.
int32_t CloseArchive(ArchiveHandle* handle);

// Adds up into `total` the uncompressed sizes that the central directory
// declares, over the entries whose records can be read (the walk ends at the
// first that cannot; describing such an entry fails on its own). ResultOk,
// ResultBadArgument (no handle or no total), ResultWrongHandle.
int32_t GetDeclaredSize(ArchiveHandle* handle, uint64_t* total);

// Which entries CheckArchiveLayout found at fault: two whose bytes overlap,
// or one (`other` -1) whose bytes run past the archive's data.
struct LayoutFault {
  int32_t entry;
  int32_t other;
};

// Checks that each entry's bytes (local header, name, extra field, data) lie
// before the central directory and apart from every other entry's, as a
// writer lays them out: many records over the same data are the form of a
// zip bomb. Entries whose headers cannot be read are left out; they fail when
// they are described. The check runs once per open archive; UnpackArchiveItem
// makes it too, so a caller that never asks is kept from such archives all the
// same. ResultOk; ResultBadLayout with `fault` filled; ResultReadFailed (no
// memory for the check); ResultBadArgument (no handle or no fault record);
// ResultWrongHandle.
int32_t CheckArchiveLayout(ArchiveHandle* handle, LayoutFault* fault);

// The name of a result code, such as "ResultUnpackFailed", for messages that
// scripts read; "unknown result" for a value that is no code.
const char* ResultName(int32_t result);

// What a result code means, for people: the end of a sentence whose subject
// (the entry or the archive) is named before it, such as "its data are
// corrupt, cut short or fail their CRC-32".
const char* ResultSentence(int32_t result);
