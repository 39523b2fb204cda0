// The shell's tree deletion and deletion at restart, simulated: both are
// recorded; the shell's deletion also really deletes.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/fault_injection.h"
#include "platform/linux/kernel_objects.h"
#include "platform/linux/simulation_state.h"

using platform_faults::Call;
using platform_faults::ShouldFail;
using namespace platform_simulation;

namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path) == 0 ? 0 : -1; }

}  // namespace

namespace platform_simulation {

std::vector<ShellDeleteRecord> ShellDeletions() { return TheState().shellDeletions; }
std::vector<std::string> PendingDeletions() { return TheState().pendingDeletions; }
std::vector<std::string> AttributeChanges() { return TheState().attributeChanges; }
void SetWindowsDirectory(const std::string& path) { TheState().windowsDirectory = path; }
void SetDelayedDeletionAvailable(bool available) { TheState().delayedDeletionAvailable = available; }

}  // namespace platform_simulation

int SHFileOperationA(SHFILEOPSTRUCTA* operation) {
  const char* from = operation->pFrom;
  ShellDeleteRecord record{operation->hwnd, operation->wFunc, from ? from : "", false, operation->fFlags};
  // The source is a list ended by an empty string: read the byte after the
  // first NUL, as the shell does (a missing second NUL is a real overread).
  if (from) record.doubleTerminated = from[std::strlen(from) + 1] == '\0';
  TheState().shellDeletions.push_back(record);
  Journal(std::string("SHFileOperationA ") + record.from);
  if (operation->wFunc != FO_DELETE || !from) return ERROR_INVALID_PARAMETER;
  std::string path = platform_linux::NativePath(from);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return ERROR_FILE_NOT_FOUND;
  // Deepest first; read-only files go as well, as with the real shell.
  return nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0 ? 0 : ERROR_ACCESS_DENIED;
}

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
  if (ShouldFail(Call::MoveFileExA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A move now is real; deletion at restart is simulated.
  if (!(flags & MOVEFILE_DELAY_UNTIL_REBOOT) && existingFileName && newFileName) {
    return platform_linux::MoveFileNow(existingFileName, newFileName, (flags & MOVEFILE_REPLACE_EXISTING) != 0);
  }
  if (!(flags & MOVEFILE_DELAY_UNTIL_REBOOT) || newFileName || !existingFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!TheState().delayedDeletionAvailable) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  TheState().pendingDeletions.push_back(existingFileName);
  Journal(std::string("MoveFileExA ") + existingFileName);
  return TRUE;
}

// The simulated machine has one user, so one Windows directory for all.
UINT GetSystemWindowsDirectoryA(LPSTR buffer, UINT size) { return GetWindowsDirectoryA(buffer, size); }

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  const std::string& path = TheState().windowsDirectory;
  if (path.size() + 1 > size) return static_cast<UINT>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<UINT>(path.size());
}
