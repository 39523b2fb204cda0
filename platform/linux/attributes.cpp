#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/file_modes.h"
#include "platform/linux/kernel_objects.h"
#include "platform/linux/simulation_state.h"

// Windows attributes over POSIX modes (file_modes.h): read-only or not, and
// otherwise an ordinary file or directory. As on Windows, a symbolic link is
// not followed: it reports itself as a reparse point, a directory one when it
// leads to a directory.
DWORD GetFileAttributesA(LPCSTR fileName) {
  std::string path = platform_linux::NativePath(fileName);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (!S_ISLNK(info.st_mode)) return platform_linux::AttributesOfMode(info.st_mode);
  struct stat target;
  return platform_linux::AttributesOfLink(stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode));
}

BOOL SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes) {
  char change[32];
  std::snprintf(change, sizeof change, "=0x%x", fileAttributes);
  platform_simulation::TheState().attributeChanges.push_back(std::string(fileName ? fileName : "") + change);
  std::string path = platform_linux::NativePath(fileName);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  mode_t mode = info.st_mode & 07777;
  mode = platform_linux::ModeWithReadOnly(mode, fileAttributes & FILE_ATTRIBUTE_READONLY);
  if (chmod(path.c_str(), mode) != 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  std::string narrow;
  if (!platform_linux::NarrowPath(fileName, &narrow)) {
    SetLastError(fileName ? ERROR_NO_UNICODE_TRANSLATION : ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesA(narrow.c_str());
}
