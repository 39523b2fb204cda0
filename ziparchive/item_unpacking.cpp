#include <cstring>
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

// The root of walks below `base`, or below the current directory when
// there is no base.
WalkRoot* OpenBase(const char* base) { return OpenWalkRoot(base[0] ? base : "."); }

}  // namespace

void CreateDirectories(const char* base, const char* relative) {
  // The levels whose joined path fits, never a cut one: the rest are not made.
  size_t length = std::strlen(relative);
  char joined[MAX_PATH];
  while (length > 0 && !JoinBounded(joined, {base, std::string_view(relative, length)})) {
    do --length;
    while (length > 0 && !IsPathSeparator(relative[length]));
  }
  char fitting[MAX_PATH];
  if (length == 0 || !JoinBounded(fitting, {std::string_view(relative, length)})) return;
  // Each level made parents first, none through a link.
  WalkRoot* root = OpenBase(base);
  if (!root) return;
  CreateDirectoryBelow(root, fitting, kWalkMakeDirectories, nullptr);
  CloseWalkRoot(root);
}

// The directory a file target is made in, held from its first target until
// a target in another directory, or the archive's close.
WalkRoot* ZipArchive::TargetDirectory(const char* directory) {
  if (targetDirectory_ && std::strcmp(targetDirectoryPath_, directory) == 0) return targetDirectory_;
  CloseWalkRoot(targetDirectory_);
  targetDirectory_ = OpenWalkRoot(directory);
  if (!targetDirectory_ || !JoinBounded(targetDirectoryPath_, {directory})) targetDirectoryPath_[0] = '\0';
  return targetDirectory_;
}

// Creates a file target new and never through a link: below the base
// directory for a relative target, its missing directories made on the way;
// in its own directory for an absolute target or one that climbs with "..",
// whose directory is the caller's and must exist. A file or link that stands
// in its place is replaced, never written through. INVALID_HANDLE_VALUE when
// it cannot be made.
HANDLE ZipArchive::CreateTargetFile(const char* path, DWORD attributes) {
  char directory[MAX_PATH];
  const char* relative = path;
  DWORD options = kWalkReplace;
  if (!IsAbsolute(path) && !HasParentStep(path)) {
    if (!JoinBounded(directory, {baseDirectory, path})) return INVALID_HANDLE_VALUE;  // never a cut path
    if (!JoinBounded(directory, {baseDirectory[0] ? baseDirectory : "."})) return INVALID_HANDLE_VALUE;
    options |= kWalkMakeDirectories;
  } else if (const char* last = EndOfDirectoryPart(path)) {
    size_t length = last == path ? 1 : static_cast<size_t>(last - path);  // a rooted file's directory is the root
    if (!JoinBounded(directory, {std::string_view(path, length)})) return INVALID_HANDLE_VALUE;
    relative = last + 1;
  } else {
    return INVALID_HANDLE_VALUE;  // a drive's current directory ("C:name") is no directory of ours
  }
  WalkRoot* root = TargetDirectory(directory);
  return root ? CreateFileBelow(root, relative, GENERIC_WRITE, attributes, options, nullptr) : INVALID_HANDLE_VALUE;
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
    // A full path in a directory that is the caller's: made new, and never
    // over what stands in its place, a link least of all.
    out = CreateFileW(static_cast<LPCWSTR>(target), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      record.attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  } else if (mode == ModeFileName) {
    out = CreateTargetFile(static_cast<const char*>(target), record.attributes);
  }
  if (out == INVALID_HANDLE_VALUE) return ResultCannotOpenFile;

  bool failed = !CopyCurrentEntry(archive, out);
  if (!failed && GetFileType(out) == FILE_TYPE_DISK) {
    SetFileTime(out, &record.creationTime, &record.accessTime, &record.writeTime);
  }
  if (mode != ModeHandle) CloseHandle(out);
  return failed ? ResultUnpackFailed : ResultOk;
}
