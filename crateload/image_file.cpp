#include "crateload/image_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kWriteSize = 1 << 20;
// Beside the installer's name, the name it is written under.
constexpr char kUnfinished[] = ".unfinished";

}  // namespace

std::string UnfinishedPathOf(const std::string& path) { return path + kUnfinished; }

ImageFile::~ImageFile() {
  if (file_ == INVALID_HANDLE_VALUE) return;
  bool ours = StillOurs();
  CloseHandle(file_);
  if (ours) DeleteFileA(writing_.c_str());
}

bool ImageFile::Failed() {
  if (error_ == NO_ERROR) error_ = GetLastError() != NO_ERROR ? GetLastError() : ERROR_GEN_FAILURE;
  return false;
}

bool ImageFile::Create(const char* path) {
  path_ = path;
  writing_ = UnfinishedPathOf(path_);
  DeleteFileA(writing_.c_str());
  file_ = CreateFileA(writing_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return Failed();
  buffer_.reserve(kWriteSize);
  return true;
}

// Whether the unfinished name still leads to the file this pack writes.
// Another pack started on the same installer meanwhile may have removed it
// and made its own there (Windows refuses that while the file is open; a
// Linux file can be unlinked): then nothing of the name is this pack's.
bool ImageFile::StillOurs() {
  HANDLE named = CreateFileA(writing_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION ours, there;
  bool same = GetFileInformationByHandle(file_, &ours) && GetFileInformationByHandle(named, &there) &&
              ours.dwVolumeSerialNumber == there.dwVolumeSerialNumber && ours.nFileIndexHigh == there.nFileIndexHigh &&
              ours.nFileIndexLow == there.nFileIndexLow;
  CloseHandle(named);
  return same;
}

bool ImageFile::Keep() {
  bool ok = Flush();
  bool ours = StillOurs();
  if (!ours && ok) {
    SetLastError(ERROR_SHARING_VIOLATION);
    ok = Failed();
  }
  if (CloseHandle(file_) == FALSE) ok = ok && Failed();
  file_ = INVALID_HANDLE_VALUE;
  if (ok && !MoveFileExA(writing_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) ok = Failed();
  if (!ok && ours) DeleteFileA(writing_.c_str());
  return ok;
}

bool ImageFile::MoveTo(uint64_t position) {
  LONG high = static_cast<LONG>(position >> 32);
  DWORD low = SetFilePointer(file_, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
  return (low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR) || Failed();
}

bool ImageFile::Flush() {
  if (buffer_.empty()) return error_ == NO_ERROR;
  if (!MoveTo(bufferAt_)) return false;
  DWORD written = 0;
  if (!WriteFile(file_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &written, nullptr) || written != buffer_.size()) {
    if (GetLastError() == NO_ERROR) SetLastError(ERROR_DISK_FULL);
    return Failed();
  }
  buffer_.clear();
  return true;
}

bool ImageFile::Write(const void* bytes, size_t size) {
  const char* in = static_cast<const char*>(bytes);
  while (size > 0) {
    // The buffer holds one run of bytes: a write elsewhere empties it first.
    if (position_ != bufferAt_ + buffer_.size() || buffer_.size() == kWriteSize) {
      if (!Flush()) return false;
      bufferAt_ = position_;
    }
    size_t piece = std::min(size, kWriteSize - buffer_.size());
    buffer_.append(in, piece);
    in += piece;
    size -= piece;
    position_ += piece;
  }
  return error_ == NO_ERROR;
}

bool ImageFile::Read(void* bytes, size_t size) {
  if (!Flush() || !MoveTo(position_)) return false;
  DWORD got = 0;
  if (!ReadFile(file_, bytes, static_cast<DWORD>(size), &got, nullptr) || got != size) {
    if (GetLastError() == NO_ERROR) SetLastError(ERROR_HANDLE_EOF);
    return Failed();
  }
  position_ += size;
  bufferAt_ = position_;
  return true;
}

bool ImageFile::Seek(uint64_t position) {
  position_ = position;
  return error_ == NO_ERROR;
}

bool ImageFile::End() {
  if (!Flush() || !MoveTo(position_)) return false;
  bufferAt_ = position_;
  return SetEndOfFile(file_) != FALSE || Failed();
}
