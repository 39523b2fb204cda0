#include <dirent.h>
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

constexpr DWORD kErrorNoMoreFiles = 18;
constexpr DWORD kErrorCallNotImplemented = 120;
constexpr unsigned kFindTag = 0x444e4946;  // "FIND"

struct FindObject {
  unsigned tag;
  std::string directory;
  std::vector<std::string> names;
  size_t next;
};

FindObject* FindObjectOf(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  FindObject* object = static_cast<FindObject*>(handle);
  return object->tag == kFindTag ? object : nullptr;
}

void Fill(const FindObject& search, const std::string& name, WIN32_FIND_DATAA* data) {
  *data = WIN32_FIND_DATAA{};
  std::strncpy(data->cFileName, name.c_str(), MAX_PATH - 1);
  struct stat info;
  if (stat((search.directory + "/" + name).c_str(), &info) == 0) {
    data->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((info.st_mode & 0222) == 0) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    data->nFileSizeLow = static_cast<DWORD>(info.st_size & 0xFFFFFFFF);
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(info.st_size) >> 32);
  }
}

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
  // Only deletion at restart is simulated; nothing else is asked of it.
  if (!(flags & MOVEFILE_DELAY_UNTIL_REBOOT) || newFileName || !existingFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!TheState().delayedDeletionAvailable) {
    SetLastError(kErrorCallNotImplemented);
    return FALSE;
  }
  TheState().pendingDeletions.push_back(existingFileName);
  return TRUE;
}

HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
  if (ShouldFail(Call::FindFirstFileA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::string pattern = platform_linux::NativePath(fileName);
  size_t slash = pattern.rfind('/');
  std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash);
  std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  FindObject* search = new FindObject{kFindTag, directory, {}, 0};
  while (dirent* entry = readdir(dir)) {
    // "*" and "*.*" match every name; any other mask only itself.
    if (mask == "*" || mask == "*.*" || mask == entry->d_name) search->names.push_back(entry->d_name);
  }
  closedir(dir);
  if (search->names.empty()) {
    delete search;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Fill(*search, search->names[search->next++], findData);
  return search;
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData) {
  FindObject* search = FindObjectOf(findFile);
  if (!search) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (search->next >= search->names.size()) {
    SetLastError(kErrorNoMoreFiles);
    return FALSE;
  }
  Fill(*search, search->names[search->next++], findData);
  return TRUE;
}

BOOL FindClose(HANDLE findFile) {
  FindObject* search = FindObjectOf(findFile);
  if (!search) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  search->tag = 0;
  delete search;
  return TRUE;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  const std::string& path = TheState().windowsDirectory;
  if (path.size() + 1 > size) return static_cast<UINT>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<UINT>(path.size());
}
