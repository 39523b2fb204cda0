#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/linux/kernel_objects.h"
#include "platform/linux/simulation_state.h"

// Windows attributes over POSIX modes: read-only is a file without write
// permission; everything else reads as an ordinary file or directory.
DWORD GetFileAttributesA(LPCSTR fileName) {
  struct stat info;
  if (stat(platform_linux::NativePath(fileName).c_str(), &info) != 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((info.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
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
  mode = (fileAttributes & FILE_ATTRIBUTE_READONLY) ? mode & ~0222 : mode | 0200;
  if (chmod(path.c_str(), mode) != 0) {
    platform_linux::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}
