#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/fault_injection.h"
#include "platform/linux/kernel_objects.h"
#include "platform/linux/security_objects.h"
#include "platform/linux/simulation_state.h"

using platform_faults::Call;
using platform_faults::ShouldFail;
using platform_linux::NativePath;
using platform_linux::SetLastErrorFromErrno;

namespace {

// Copies text into a caller's buffer the way the Win32 string getters do:
// the length without the NUL when it fits, else the size needed with it.
DWORD CopyOut(const std::string& text, DWORD bufferLength, LPSTR buffer) {
  if (text.size() + 1 > bufferLength) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  if (ShouldFail(Call::GetCurrentDirectoryA)) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) {
    SetLastErrorFromErrno(errno);
    return 0;
  }
  std::string text = cwd;
  std::free(cwd);
  return CopyOut(text, bufferLength, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR pathName) {
  if (chdir(NativePath(pathName).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes) {
  // The security asked for is recorded; Linux permissions do not model it.
  const char* sddl = securityAttributes ? platform_linux::DescriptorText(securityAttributes->lpSecurityDescriptor) : nullptr;
  platform_simulation::Journal(std::string("CreateDirectoryA ") + (pathName ? pathName : "") + " " +
                               (sddl ? sddl : "default"));
  if (ShouldFail(Call::CreateDirectoryA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (mkdir(NativePath(pathName).c_str(), 0777) != 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : 0);
    if (errno != ENOENT) SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (platform_simulation::TheState().directoryCreatedHook) platform_simulation::TheState().directoryCreatedHook(pathName);
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
  std::string path = NativePath(pathName);
  // A link to a directory goes as a directory would; what it leads to stays.
  struct stat info;
  bool link = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  if ((link ? unlink(path.c_str()) : rmdir(path.c_str())) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN CreateSymbolicLinkA(LPCSTR symlinkFileName, LPCSTR targetFileName, DWORD /*flags*/) {
  if (symlink(NativePath(targetFileName).c_str(), NativePath(symlinkFileName).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL CreateHardLinkA(LPCSTR fileName, LPCSTR existingFileName, LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
  if (link(NativePath(existingFileName).c_str(), NativePath(fileName).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  if (ShouldFail(Call::GetTempPathA)) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  // As on Windows, the path ends in a backslash.
  std::string text = platform_simulation::TheState().tempDirectory;
  if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += '\\';
  return CopyOut(text, bufferLength, buffer);
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName) {
  if (ShouldFail(Call::GetTempFileNameA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  std::string directory = pathName;
  if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '\\';
  std::string prefix = std::string(prefixString).substr(0, 3);
  static unsigned counter = static_cast<unsigned>(getpid());
  // Unique number 0: try numbers until a new, empty file can be made.
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    UINT number = unique ? unique : (counter++ & 0xFFFF);
    if (number == 0) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%s%04X.tmp", prefix.c_str(), number);
    std::string path = directory + name;
    if (path.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    if (unique) {
      std::memcpy(tempFileName, path.c_str(), path.size() + 1);
      return number;
    }
    int fd = open(NativePath(path.c_str()).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      std::memcpy(tempFileName, path.c_str(), path.size() + 1);
      return number;
    }
    if (errno != EEXIST) {
      SetLastErrorFromErrno(errno);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
