#include "driver/working_directory.h"

#include "driver/directory_removal.h"
#include "driver/directory_security.h"
#include "driver/working_directory_name.h"

namespace {

// Others may read and write in the directory, but not delete or rename it.
constexpr DWORD kDirectorySharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

void CloseIfOpen(HANDLE* handle) {
  if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
}

}  // namespace

bool GetTemporaryDirectory(char (&temporary)[MAX_PATH]) {
  DWORD length = GetTempPathA(sizeof temporary, temporary);
  return length != 0 && length < sizeof temporary;
}

bool WorkingDirectory::Make(const char* temporary) {
  if (GetTempFileNameA(temporary, kWorkingDirectoryPrefix, 0, path_) == 0) {
    path_[0] = '\0';
    return false;
  }
  DeleteFileA(path_);
  ElevatedDirectorySecurity security;
  // Another program may have taken the name in the moment between: then the
  // directory is not ours to unpack into, launch from or delete.
  bool ours = CreateDirectoryA(path_, security.Attributes()) != FALSE;
  if (ours) {
    // The link itself is opened, should one stand there, so that it shows.
    directory_ = CreateFileA(path_, GENERIC_READ, kDirectorySharing, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION held;
    if (directory_ == INVALID_HANDLE_VALUE) {
      ours = !IsLink();
    } else if (GetFileInformationByHandle(directory_, &held)) {
      ours = (held.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(held.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }
  }
  if (!ours) {
    Release();
    path_[0] = '\0';
  }
  return ours;
}

void WorkingDirectory::HoldFile(const char* path) {
  CloseIfOpen(&file_);
  file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void WorkingDirectory::Release() {
  CloseIfOpen(&file_);
  CloseIfOpen(&directory_);
}

bool WorkingDirectory::IsLink() const {
  DWORD attributes = GetFileAttributesA(path_);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void WorkingDirectory::RemoveNow() {
  Release();
  if (path_[0] && !IsLink()) RemoveTreeNow(path_);
}

void WorkingDirectory::RemoveAtRestart() {
  Release();
  if (path_[0] && !IsLink()) RemoveTreeAtRestart(path_);
}
