/*
 * Implements ByteSource over an OS file handle or a memory block, with stream-style read, seek and
 * tell. SourceOpen checks the mode, opens or duplicates the OS handle, and only then builds the
 * record. Handle positions are counted from baseOffset, so an archive can begin partway into a
 * file. Memory sources keep their own blockPosition and clamp reads to the block, while handle
 * sources report failed reads through the sticky readFailed flag.
 */
#include "ziparchive/byte_source.h"

#include <cstring>
#include <new>

#include "common/size_limit.h"
#include "ziparchive/archive.h"

namespace {

// Opens (or duplicates) the OS handle behind a handle or file-name source.
int32_t OpenOsHandle(const void* source, int mode, HANDLE* handle) {
  // The source owns a duplicate with the same access, so SourceClose closes it and leaves the
  // caller's handle open.
  if (mode == ModeHandle) {
    HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, const_cast<void*>(source), process, handle, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return ResultNoDuplicate;
    }
    return ResultOk;
  }
  *handle = CreateFileA(static_cast<const char*>(source), GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return *handle == INVALID_HANDLE_VALUE ? ResultCannotOpenFile : ResultOk;
}

// A zero move with FILE_CURRENT returns the current position without changing it.
uint32_t CurrentFilePosition(HANDLE handle) {
  return SetFilePointer(handle, 0, nullptr, FILE_CURRENT);
}

}  // namespace

ByteSource* SourceOpen(const void* source, uint32_t length, int mode, int32_t* result) {
  if (mode != ModeHandle && mode != ModeFileName && mode != ModeMemory) {
    *result = ResultBadArgument;
    return nullptr;
  }
  // A null block is accepted only with length zero, so an empty block needs no pointer.
  if (mode == ModeMemory && source == nullptr && length > 0) {
    *result = ResultBadArgument;
    return nullptr;
  }

  HANDLE handle = INVALID_HANDLE_VALUE;
  if (mode != ModeMemory) {
    int32_t opened = OpenOsHandle(source, mode, &handle);
    if (opened != ResultOk) {
      *result = opened;
      return nullptr;
    }
  }

  // Value-initialised: readFailed starts false, and baseOffset stays 0 for a source that cannot
  // seek.
  ByteSource* record = new (std::nothrow) ByteSource{};
  if (!record) {
    // No record will own the handle, so it is closed here before the failure is reported.
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    *result = ResultCannotOpenFile;
    return nullptr;
  }

  if (mode == ModeMemory) {
    record->usesHandle = false;
    record->seekable = true;
    record->osHandle = INVALID_HANDLE_VALUE;
    record->blockData = static_cast<const uint8_t*>(source);
    record->blockLength = length;
  } else {
    record->usesHandle = true;
    // A pipe or console handle is not a disk file and is marked unseekable.
    record->seekable = GetFileType(handle) == FILE_TYPE_DISK;
    record->osHandle = handle;
    // A caller's handle may stand in the middle of a file: the archive starts there.
    if (record->seekable) record->baseOffset = CurrentFilePosition(handle);
  }
  *result = ResultOk;
  return record;
}

int32_t SourceClose(ByteSource* source) {
  if (!source) return -1;
  if (source->usesHandle) CloseHandle(source->osHandle);
  delete source;
  return 0;
}

int32_t SourceError(const ByteSource* source) {
  return source->usesHandle && source->readFailed ? 1 : 0;
}

uint32_t SourceTell(ByteSource* source) {
  if (!source->usesHandle) return source->blockPosition;
  // Without seeking there is no position to ask for, so 0 is returned.
  if (!source->seekable) return 0;
  return CurrentFilePosition(source->osHandle) - source->baseOffset;
}

int32_t SourceSeek(ByteSource* source, int32_t offset, int origin) {
  if (!source->usesHandle) {
    switch (origin) {
      // Offsets are cast to unsigned, so a negative one wraps modulo 2^32: with OriginEnd and -22
      // on a 100-byte block, the position becomes 100 + 0xFFFFFFEA, which wraps to 78.
      case OriginStart: source->blockPosition = static_cast<uint32_t>(offset); break;
      case OriginCurrent: source->blockPosition += static_cast<uint32_t>(offset); break;
      case OriginEnd: source->blockPosition = source->blockLength + static_cast<uint32_t>(offset); break;
      default: break;
    }
    return 0;
  }
  if (!source->seekable) return SeekNotPossible;

  int64_t distance = offset;
  DWORD method = FILE_CURRENT;
  switch (origin) {
    case OriginStart:
      // Start offsets are archive offsets: with baseOffset 100 and offset 30, the file pointer is
      // moved to 130.
      distance += source->baseOffset;
      method = FILE_BEGIN;
      if (distance < 0 || distance > kLargestPosition) return SeekNotPossible;
      break;
    case OriginCurrent: method = FILE_CURRENT; break;
    case OriginEnd: method = FILE_END; break;
    default: return SeekBadOrigin;
  }
  // A refused seek would leave the position where it was and the next read
  // would take the wrong bytes: report it rather than let that pass.
  // Positions stay below 2 GiB, so the error value is never a real position.
  DWORD position = SetFilePointer(source->osHandle, static_cast<LONG>(distance), nullptr, method);
  return position == INVALID_SET_FILE_POINTER ? SeekNotPossible : 0;
}

uint32_t SourceRead(void* buffer, uint32_t itemSize, uint32_t itemCount, ByteSource* source) {
  // A zero item size would make the divisions below divide by zero.
  if (itemSize == 0) return 0;
  // The product is taken in 64 bits, so a large size and count cannot wrap before they are
  // checked.
  uint64_t request = static_cast<uint64_t>(itemSize) * itemCount;

  if (source->usesHandle) {
    if (request > 0xFFFFFFFFu) {  // no caller asks this much; refuse rather than cut
      source->readFailed = true;
      return 0;
    }
    DWORD delivered = 0;
    if (!ReadFile(source->osHandle, buffer, static_cast<DWORD>(request), &delivered, nullptr)) {
      source->readFailed = true;
    }
    // Only whole items are counted: 10 bytes delivered with itemSize 4 returns 2, while the 2
    // extra bytes are still consumed.
    return delivered / itemSize;
  }

  // A seek can leave the position past the end of the block; then nothing is left and the read
  // copies nothing.
  uint32_t left = source->blockPosition < source->blockLength
                      ? source->blockLength - source->blockPosition
                      : 0;
  uint32_t count = request < left ? static_cast<uint32_t>(request) : left;
  if (count > 0) std::memcpy(buffer, source->blockData + source->blockPosition, count);
  source->blockPosition += count;
  return count / itemSize;
}
