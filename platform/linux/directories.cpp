#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/fault_injection.h"
#include "platform/linux/kernel_objects.h"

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

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
  if (ShouldFail(Call::CreateDirectoryA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (mkdir(NativePath(pathName).c_str(), 0777) != 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : 0);
    if (errno != ENOENT) SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
  if (rmdir(NativePath(pathName).c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  const char* tmp = std::getenv("TMPDIR");
  std::string text = tmp && *tmp ? tmp : "/tmp";
  if (text.back() != '/') text += '/';
  return CopyOut(text, bufferLength, buffer);
}
