#include "crateload/archive_file.h"

#include "common/size_limit.h"
#include "peimage/pe_format.h"
#include "peimage/pe_image.h"
#include "resources/resource_ids.h"

namespace {

// A mapped file that another program cuts short (a network file; the
// platform keeps local ones whole while mapped) faults where a read would
// have failed: say so and stop, instead of a crash report.
LONG WINAPI ReportCutArchive(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_IN_PAGE_ERROR) return EXCEPTION_CONTINUE_SEARCH;
  static const char kMessage[] =
      "crateload: the archive was cut short by another program while it was being read (in-page error)\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kMessage, sizeof kMessage - 1, &written, nullptr);
  ExitProcess(1);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

ArchiveFile::~ArchiveFile() {
  if (mapping_) {
    UnmapViewOfFile(view_);
    CloseHandle(mapping_);
  }
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool ArchiveFile::Open(const char* path, bool map, DWORD* error) {
  file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  if (GetFileType(file_) != FILE_TYPE_DISK) {
    if (!ReadWhole(error)) return false;
  } else if (map) {
    Map();
  }
  // Read through its handle, an installer's payload would be looked for at
  // the file's end: read it whole, and its resource serves.
  if (mode_ == ModeHandle && StartsLikeAnImage() && !ReadWhole(error)) return false;
  return UseInstallerPayload();
}

void ArchiveFile::Map() {
  DWORD high = 0;
  DWORD low = GetFileSize(file_, &high);
  uint64_t size = static_cast<uint64_t>(high) << 32 | low;
  if (low == INVALID_FILE_SIZE || size == 0 || size > kLargestPosition) return;
  mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const void* view = mapping_ ? MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (!view) {
    if (mapping_) CloseHandle(mapping_);
    mapping_ = nullptr;
    return;  // the handle serves
  }
  SetUnhandledExceptionFilter(ReportCutArchive);
  view_ = data_ = view;
  length_ = static_cast<uint32_t>(size);
  mode_ = ModeMemory;
}

bool ArchiveFile::StartsLikeAnImage() {
  char head[2] = {};
  DWORD got = 0;
  bool image = ReadFile(file_, head, sizeof head, &got, nullptr) && got == 2 && head[0] == 'M' && head[1] == 'Z';
  SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
  return image;
}

bool ArchiveFile::UseInstallerPayload() {
  size_t offset = 0, length = 0;
  if (mode_ != ModeMemory ||
      !pe::FindResourceBytes(static_cast<const uint8_t*>(data_), length_, pe_format::kTypeRcdata, CRATELOAD_PAYLOAD_ID,
                             &offset, &length, &payloadLanguages_)) {
    return true;  // no installer: the file is read as it is
  }
  if (payloadLanguages_ > 1) return false;
  size_t versionOffset = 0, versionLength = 0;
  if (pe::FindResourceBytes(static_cast<const uint8_t*>(data_), length_, pe_format::kTypeVersion, CRATELOAD_VERSION_ID,
                            &versionOffset, &versionLength)) {
    versionResource_.assign(static_cast<const char*>(data_) + versionOffset, versionLength);
  }
  data_ = static_cast<const uint8_t*>(data_) + offset;
  length_ = static_cast<uint32_t>(length);
  return true;
}

bool ArchiveFile::ReadWhole(DWORD* error) {
  char piece[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file_, piece, sizeof piece, &got, nullptr)) {
      DWORD reason = GetLastError();
      if (reason == ERROR_BROKEN_PIPE) break;  // the writer is done
      *error = reason;
      return false;
    }
    if (got == 0) break;
    if (contents_.size() + got > kLargestPosition) {
      *error = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    contents_.insert(contents_.end(), piece, piece + got);
  }
  data_ = contents_.data();
  length_ = static_cast<uint32_t>(contents_.size());
  mode_ = ModeMemory;
  return true;
}
