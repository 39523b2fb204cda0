#include "driver/working_directory.h"

#include "common/bounded_join.h"
#include "common/function_lookup.h"
#include "driver/directory_removal.h"
#include "driver/directory_security.h"
#include "driver/final_path.h"
#include "driver/held_directory.h"
#include "driver/working_directory_name.h"

namespace {

// The system's temporary directory, in the system's Windows directory.
constexpr char kSystemTemporary[] = "Temp\\";

// Others may read and write in the directory, but not delete or rename it.
constexpr DWORD kDirectorySharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

typedef UINT(WINAPI* GetSystemWindowsDirectoryFunction)(LPSTR, UINT);

void CloseIfOpen(HANDLE* handle) {
  if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
}

bool IsLinkAt(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// %SystemRoot%\Temp\: the Windows directory of the system, not the one a
// terminal server gives each user. Every system that elevates has the call.
bool GetSystemTemporaryDirectory(char (&temporary)[MAX_PATH]) {
  GetSystemWindowsDirectoryFunction getWindows = LookUpFunction<GetSystemWindowsDirectoryFunction>(
      GetModuleHandleA("KERNEL32.DLL"), "GetSystemWindowsDirectoryA");
  char windows[MAX_PATH];
  UINT length = getWindows ? getWindows(windows, sizeof windows) : 0;
  if (length == 0 || length >= sizeof windows) return false;
  return JoinBounded(temporary, {windows, windows[length - 1] == '\\' ? "" : "\\", kSystemTemporary});
}

// The path by which to use the directory `held` (none where the platform
// cannot open one) that was reached as `given`: its final path, or where
// the platform cannot tell one, `given`. False when the final path cannot
// be had or passes through a link.
bool UsablePath(HANDLE held, const char* given, char (&path)[MAX_PATH]) {
  FinalPathResult found = held == INVALID_HANDLE_VALUE ? FinalPathResult::Unknown : GetFinalPath(held, path);
  if (found == FinalPathResult::Failed) return false;
  if (found == FinalPathResult::Unknown && !JoinBounded(path, {given})) return false;
  return !PassesThroughLink(path);
}

// Where the platform cannot create and open in one step (the old family,
// which cannot open a directory either): the directory is made, then held
// where the platform can, and used when it is not a link.
bool MakeByPath(const char* made, SECURITY_ATTRIBUTES* security, HANDLE* directory) {
  if (!CreateDirectoryA(made, security)) return false;
  // The link itself is opened, should one stand there, so that it shows.
  *directory = CreateFileA(made, GENERIC_READ, kDirectorySharing, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (*directory == INVALID_HANDLE_VALUE) return !IsLinkAt(made);
  BY_HANDLE_FILE_INFORMATION held;
  if (!GetFileInformationByHandle(*directory, &held)) return true;
  return (held.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(held.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool GetTemporaryDirectory(char (&temporary)[MAX_PATH]) {
  if (IsProcessElevated()) return GetSystemTemporaryDirectory(temporary);
  DWORD length = GetTempPathA(sizeof temporary, temporary);
  return length != 0 && length < sizeof temporary;
}

bool WorkingDirectory::Make(const char* temporary) {
  // The temporary directory is held and its final path found first: the
  // name is made and the directory created where that path leads now, not
  // where a link on the way may lead a moment later. A link there is
  // followed; the temporary directory itself may be one.
  HANDLE base = CreateFileA(temporary, GENERIC_READ, kDirectorySharing, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  char resolved[MAX_PATH];
  bool ours = UsablePath(base, temporary, resolved) && MakeIn(resolved);
  CloseIfOpen(&base);
  if (!ours) {
    Release();
    path_[0] = '\0';
  }
  return ours;
}

bool WorkingDirectory::MakeIn(const char* temporary) {
  char made[MAX_PATH];
  if (GetTempFileNameA(temporary, kWorkingDirectoryPrefix, 0, made) == 0) return false;
  DeleteFileA(made);
  ElevatedDirectorySecurity security;
  // Made and held in one step, the directory is ours from its creation.
  // Another program may have taken the name in the moment between: then the
  // creation fails, and no one else's directory is unpacked into, launched
  // from or deleted.
  switch (CreateHeldDirectory(made, security.Attributes(), kDirectorySharing, &directory_)) {
    case HeldDirectoryResult::Held: break;
    case HeldDirectoryResult::Failed: return false;
    case HeldDirectoryResult::Unsupported:
      if (!MakeByPath(made, security.Attributes(), &directory_)) return false;
      break;
  }
  return UsablePath(directory_, made, path_);
}

void WorkingDirectory::Release() {
  setup_.Release();
  CloseIfOpen(&directory_);
}

bool WorkingDirectory::IsLink() const { return IsLinkAt(path_); }

void WorkingDirectory::RemoveNow() {
  Release();
  if (path_[0] && !IsLink()) RemoveTreeNow(path_);
}

void WorkingDirectory::RemoveAtRestart() {
  Release();
  if (path_[0] && !IsLink()) RemoveTreeAtRestart(path_);
}
