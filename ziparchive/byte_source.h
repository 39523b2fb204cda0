// One way to read an archive's bytes, whatever holds them: an OS file handle
// the caller holds, a file named by a path, or a block of the caller's memory.
// Shaped like stream functions: reads take an item size and count and return
// whole items; seeks take an offset and an origin.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct ByteSource {
  bool usesHandle;       // handle and file-name sources; false for memory
  bool seekable;         // handle sources: a disk file. Memory: always
  HANDLE osHandle;       // owned: a duplicate of the caller's, or our own file
  bool readFailed;       // set by the first failing ReadFile, never cleared
  uint32_t baseOffset;   // file position where the archive starts
  const uint8_t* blockData;  // memory sources: the caller's block, not owned
  uint32_t blockLength;
  uint32_t blockPosition;
};

constexpr int OriginStart = 0;    // from the start of the archive
constexpr int OriginCurrent = 1;  // from the current position
constexpr int OriginEnd = 2;      // from the end of the file or block

// SourceSeek's code for a handle source that cannot seek (a pipe), and for a
// seek that the platform refuses.
constexpr int32_t SeekNotPossible = 29;
// SourceSeek's code for an unknown origin on a handle source.
constexpr int32_t SeekBadOrigin = 19;

// Opens a source over `source`: a HANDLE for ModeHandle, a path for
// ModeFileName, a block of `length` bytes for ModeMemory. Always stores a code
// through `result`: ResultOk with a source; else ResultBadArgument (unknown
// mode, or no block), ResultNoDuplicate, or ResultCannotOpenFile (the file
// cannot be opened, or no memory for the record). Never returns a half-made
// source.
ByteSource* SourceOpen(const void* source, uint32_t length, int mode, int32_t* result);

// Closes the owned handle and frees the record: 0, or -1 when given none.
int32_t SourceClose(ByteSource* source);

// 1 once a ReadFile on this handle source has failed, else 0.
int32_t SourceError(const ByteSource* source);

// Current position from the start of the archive; 0 for a source that cannot seek.
uint32_t SourceTell(ByteSource* source);

// Moves the position: 0, SeekNotPossible or SeekBadOrigin. Memory sources
// accept any position; reads beyond the end deliver nothing.
int32_t SourceSeek(ByteSource* source, int32_t offset, int origin);

// Copies up to itemSize * itemCount bytes and returns the whole items
// delivered. A trailing partial item is still copied and still moves the
// position.
uint32_t SourceRead(void* buffer, uint32_t itemSize, uint32_t itemCount, ByteSource* source);
