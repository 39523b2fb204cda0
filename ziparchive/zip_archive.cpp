#include "ziparchive/zip_archive.h"

#include <new>
#include <string_view>

#include "common/bounded_join.h"
#include "ziparchive/entry_extraction.h"

int32_t ZipArchive::Open(const void* source, uint32_t length, int mode) {
  if (archive || openEntry != -1) return ResultAlreadyOpen;

  // Directories for relative targets are made under the directory current
  // now. When it does not fit with its separator, the base stays empty:
  // relative paths then resolve against the current directory all the same.
  char current[MAX_PATH];
  DWORD size = GetCurrentDirectoryA(MAX_PATH, current);
  if (size == 0 || size >= MAX_PATH || !JoinBounded(baseDirectory, {std::string_view(current, size), "\\"})) {
    baseDirectory[0] = '\0';
  }

  if (mode == ModeHandle && GetFileType(const_cast<void*>(source)) != FILE_TYPE_DISK) return ResultNotDiskFile;
  int32_t result = ResultOk;
  ByteSource* bytes = SourceOpen(source, length, mode, &result);
  if (!bytes) return result;
  archive = OpenZipReader(bytes);  // closes the source itself when it refuses
  layoutVerdict = -1;
  return archive ? ResultOk : ResultCannotOpenFile;
}

void ZipArchive::CloseMemoryEntry() {
  if (openEntry != -1) {
    CloseCurrentEntry(archive);
    openEntry = -1;
  }
}

bool ZipArchive::StepTo(int32_t index) {
  uint32_t target = static_cast<uint32_t>(index);
  // Only a lower index starts again from the first entry. After a failed
  // step every later one fails at once, so a walk over a broken archive
  // stays linear instead of re-reading it from the start for every index.
  if (target < archive->currentIndex) {
    if (GoToFirstEntry(archive) != ZipOk) return false;
  }
  while (archive->currentIndex < target) {
    if (GoToNextEntry(archive) != ZipOk) return false;
  }
  return true;
}

int32_t ZipArchive::GetItem(int32_t index, ItemRecord* record) {
  if (!archive || index < -1 || static_cast<int64_t>(index) >= archive->entryCount) return ResultBadArgument;
  CloseMemoryEntry();

  if (index == cachedIndex && index != -1) {
    *record = cachedItem;
    return ResultOk;
  }
  if (index == -1) {
    *record = ItemRecord{};
    record->index = static_cast<int32_t>(archive->entryCount);
    return ResultOk;
  }

  if (!StepTo(index)) return ResultReadFailed;
  EntryInfo info{};
  char name[MAX_PATH];
  if (GetCurrentEntryInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != ZipOk) {
    return ResultReadFailed;
  }
  // A name cut to fit could alias another entry's: refuse it whole (the
  // reader gave all of it only when it was shorter than the buffer).
  ItemRecord filled{};
  if (info.nameLength >= sizeof name || !JoinBounded(filled.name, {std::string_view(name, info.nameLength)})) {
    return ResultReadFailed;
  }

  uint32_t variableSize = 0, extraOffset = 0, extraSize = 0;
  if (CheckLocalHeader(archive, &variableSize, &extraOffset, &extraSize) != ZipOk) return ResultBadLocalHeader;
  if (SeekArchiveOffset(archive->source, archive->prefixLength, extraOffset) != ZipOk) return ResultReadFailed;
  uint8_t* extra = new (std::nothrow) uint8_t[extraSize ? extraSize : 1];
  if (!extra) return ResultReadFailed;
  if (SourceRead(extra, 1, extraSize, archive->source) < extraSize) {
    delete[] extra;
    return ResultReadFailed;
  }

  filled.index = static_cast<int32_t>(archive->currentIndex);
  filled.nameCoding = NameCodingOf(info.flags, info.versionMadeBy, name, info.nameLength);
  filled.attributes = AttributesFromExternal(info.externalAttributes);
  filled.compressedSize = info.compressedSize;
  filled.uncompressedSize = info.uncompressedSize;
  FillItemTimes(info.dosDateTime, extra, extraSize, &filled);
  delete[] extra;

  *record = filled;
  cachedItem = filled;
  cachedIndex = index;
  return ResultOk;
}

int32_t ZipArchive::Close() {
  CloseMemoryEntry();
  CloseWalkRoot(targetDirectory_);
  targetDirectory_ = nullptr;
  if (archive) {
    CloseZipReader(archive);
    archive = nullptr;
  }
  return ResultOk;
}
