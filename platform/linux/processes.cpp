/*
 * Simulates launching programs through the shell. ShellExecuteExA records every request and
 * succeeds only when the named file exists, with its last component compared regardless of case.
 * On success it can hand back a process handle that WaitForInputIdle accepts and CloseHandle
 * counts down. The accessors let tests read the recorded launches and waits and set the answers.
 */
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "platform/linux/fault_injection.h"
#include "platform/linux/kernel_objects.h"
#include "platform/linux/simulation_state.h"

using namespace platform_simulation;

namespace platform_simulation {

// Returns a copy, so later launches do not change a list the caller already holds.
std::vector<LaunchRecord> Launches() { return TheState().launches; }
std::vector<DWORD> InputIdleWaits() { return TheState().idleWaits; }
int OpenProcessHandles() { return TheState().openProcesses; }
void SetInputIdleResult(DWORD result) { TheState().idleResult = result; }
void SetLaunchGivesProcess(bool givesProcess) { TheState().launchGivesProcess = givesProcess; }

}  // namespace platform_simulation

// Programs are not started: the launch is recorded and answered.
namespace {

// Windows' file names match without regard to case; the simulated shell
// finds a file the same way.
bool ExistsIgnoringCase(const std::string& path) {
  std::string native = platform_linux::NativePath(path.c_str());
  size_t slash = native.rfind('/');
  // A name without a slash is looked for in the current directory. Only the final component
  // ignores case; the directory part must match exactly.
  std::string directory = slash == std::string::npos ? "." : native.substr(0, slash);
  std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  DIR* dir = opendir(directory.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    struct stat info;
    // stat follows links, and only regular files count, so a directory with a matching name is not
    // found.
    if (strcasecmp(entry->d_name, name.c_str()) == 0 &&
        stat((directory + "/" + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      found = true;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (platform_faults::ShouldFail(platform_faults::Call::ShellExecuteExA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  State& s = TheState();
  // Existence is checked before the journal line, and the launch is recorded even when the file is
  // missing.
  bool exists = info->lpFile && ExistsIgnoringCase(info->lpFile);
  Journal(std::string("ShellExecuteExA ") + (info->lpFile ? info->lpFile : ""));
  s.launches.push_back(LaunchRecord{info->cbSize, info->fMask, info->hwnd, info->lpVerb ? info->lpVerb : "",
                                    info->lpFile ? info->lpFile : "", info->lpParameters != nullptr,
                                    info->lpDirectory != nullptr, info->nShow, exists});
  if (!exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // For hInstApp, any value above 32 means success.
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(33));
  info->hProcess = nullptr;
  if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) && s.launchGivesProcess) {
    info->hProcess = platform_linux::NewProcessHandle();
    s.openProcesses++;
  }
  return TRUE;
}

DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds) {
  // The wait is recorded before the handle is checked, so waits on invalid handles appear as well.
  TheState().idleWaits.push_back(milliseconds);
  if (!platform_linux::IsProcessHandle(process)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return TheState().idleResult;
}
