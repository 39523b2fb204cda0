#include <string_view>

#include "common/bounded_join.h"
#include "ziparchive/entry_extraction.h"
#include "ziparchive/name_rules.h"
#include "ziparchive/zip_archive.h"
#include "ziparchive/zip_format.h"

namespace {

// The spot just after the directory part of `path`, or none without a separator.
const char* EndOfDirectoryPart(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p) {
    if (IsPathSeparator(*p)) last = p;
  }
  return last;
}

bool IsAbsolute(const char* path) { return IsPathSeparator(path[0]) || (path[0] && path[1] == ':'); }

// Creates (or overwrites) the file at `path` with `attributes`, after making
// under `base` the directories of a relative path that does not climb.
HANDLE CreateTargetFile(const char* base, const char* path, uint32_t attributes) {
  const char* last = EndOfDirectoryPart(path);
  char directory[MAX_PATH];
  if (last && !IsAbsolute(path) && !HasParentStep(path) &&
      JoinBounded(directory, {std::string_view(path, static_cast<size_t>(last - path))})) {
    CreateDirectories(base, directory);
  }
  return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
}

// Writes the reader's current entry to `out` in pieces of the read buffer's
// size. False when the entry cannot be opened or read, its CRC-32 disagrees
// (corrupt data on disk is a failure), or a write fails.
bool CopyCurrentEntry(ZipReader* reader, HANDLE out) {
  bool failed = OpenCurrentEntry(reader) != ZipOk;
  static_assert(kReadBufferSize == 0x4000, "one piece per read and write");
  uint8_t buffer[kReadBufferSize];
  while (!failed) {
    int32_t n = ReadCurrentEntry(reader, buffer, sizeof buffer);
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    DWORD written = 0;
    failed = !WriteFile(out, buffer, static_cast<DWORD>(n), &written, nullptr) || written != static_cast<DWORD>(n);
  }
  if (CloseCurrentEntry(reader) == ZipCrcMismatch) failed = true;
  return !failed;
}

}  // namespace

void CreateDirectories(const char* base, const char* relative) {
  if (!relative[0]) return;
  const char* last = EndOfDirectoryPart(relative);
  if (last && last != relative) {
    char parent[MAX_PATH];
    if (!JoinBounded(parent, {std::string_view(relative, static_cast<size_t>(last - relative))})) return;
    CreateDirectories(base, parent);
  }
  char path[MAX_PATH];
  if (!JoinBounded(path, {base, relative})) return;  // never a cut path
  CreateDirectoryA(path, nullptr);
}

int32_t ZipArchive::UnpackItem(int32_t index, const void* target, uint32_t length, int mode) {
  if (mode != ModeHandle && mode != ModeFileName && mode != ModeMemory && mode != ModeWideFileName) {
    return ResultBadArgument;
  }
  if (!archive) return ResultBadArgument;
  if (mode == ModeMemory) return UnpackIntoMemory(index, const_cast<void*>(target), length);
  return UnpackToHandle(index, target, mode);
}

int32_t ZipArchive::LayoutVerdict() {
  LayoutFault fault;
  return CheckLayout(&fault);
}

int32_t ZipArchive::UnpackIntoMemory(int32_t index, void* buffer, uint32_t length) {
  if (openEntry == -1 || index != openEntry) {
    CloseMemoryEntry();
    if (index < 0 || static_cast<int64_t>(index) >= archive->entryCount) return ResultBadArgument;
    int32_t layout = LayoutVerdict();
    if (layout != ResultOk) return layout;
    if (!StepTo(index)) return ResultMemoryUnpackFailed;
    // Other failures to open show as a failing read below.
    if (OpenCurrentEntry(archive) == ZipEncrypted) return ResultEncrypted;
    openEntry = index;
  }
  int32_t n = ReadCurrentEntry(archive, buffer, length);
  if (n > 0) return ResultMoreData;
  int32_t closed = CloseCurrentEntry(archive);
  openEntry = -1;
  // The call that finds the entry exhausted also learns its CRC-32 verdict.
  return n == 0 && closed == ZipOk ? ResultOk : ResultMemoryUnpackFailed;
}

int32_t ZipArchive::UnpackToHandle(int32_t index, const void* target, int mode) {
  CloseMemoryEntry();
  if (index < 0 || static_cast<int64_t>(index) >= archive->entryCount) return ResultBadArgument;
  int32_t layout = LayoutVerdict();
  if (layout != ResultOk) return layout;
  if (!StepTo(index)) return ResultReadFailed;
  ItemRecord record;
  int32_t described = GetItem(index, &record);
  if (described != ResultOk) return described;

  if (record.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A wide target is a full path to a file: no directory is made for it.
    if (mode != ModeFileName) return ResultOk;
    // The entry's own name makes the directory: it must stay under the base.
    if (!IsContainedPath(record.name)) return ResultCannotOpenFile;
    CreateDirectories(baseDirectory, record.name);
    return ResultOk;
  }

  if (archive->currentInfo.flags & zip_format::kFlagEncrypted) return ResultEncrypted;

  HANDLE out = const_cast<void*>(target);
  if (mode == ModeWideFileName) {
    out = CreateFileW(static_cast<LPCWSTR>(target), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, record.attributes, nullptr);
  } else if (mode == ModeFileName) {
    out = CreateTargetFile(baseDirectory, static_cast<const char*>(target), record.attributes);
  }
  if (out == INVALID_HANDLE_VALUE) return ResultCannotOpenFile;

  bool failed = !CopyCurrentEntry(archive, out);
  if (!failed && GetFileType(out) == FILE_TYPE_DISK) {
    SetFileTime(out, &record.creationTime, &record.accessTime, &record.writeTime);
  }
  if (mode != ModeHandle) CloseHandle(out);
  return failed ? ResultUnpackFailed : ResultOk;
}
