// Finding files: FindFirstFileA, FindNextFileA and FindClose over readdir
// and lstat.
// A search reads the whole directory when it starts and hands out its names
// one by one.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/fault_injection.h"
#include "platform/linux/file_modes.h"
#include "platform/linux/kernel_objects.h"

using platform_faults::Call;
using platform_faults::ShouldFail;

namespace {

constexpr unsigned kFindTag = 0x444e4946;  // "FIND"

// One open search holds the directory read at FindFirstFileA and every matching name captured
// then. next is the index of the name the following FindNextFileA hands out, so entries added or
// removed later are not seen.
struct FindObject {
  unsigned tag;
  std::string directory;
  std::vector<std::string> names;
  size_t next;
};

// Null and INVALID_HANDLE_VALUE give null, as does any object whose tag is not kFindTag.
FindObject* FindObjectOf(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  FindObject* object = static_cast<FindObject*>(handle);
  return object->tag == kFindTag ? object : nullptr;
}

// As on Windows, a link describes itself (a reparse point, a directory one
// when it leads to a directory), not what it leads to; a pipe, socket or
// device, which Windows folders do not hold, shows itself as a device.
DWORD FoundAttributes(const std::string& path, mode_t mode) {
  if (S_ISLNK(mode)) {
    struct stat target;
    // stat follows the link, so a link whose target is missing or is not a directory is reported
    // as a file link.
    return platform_linux::AttributesOfLink(stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode));
  }
  if (!S_ISREG(mode) && !S_ISDIR(mode)) return FILE_ATTRIBUTE_DEVICE;
  return platform_linux::AttributesOfMode(mode);
}

void Fill(const FindObject& search, const std::string& name, WIN32_FIND_DATAA* data) {
  *data = WIN32_FIND_DATAA{};
  // The struct was zeroed above and at most MAX_PATH - 1 bytes are copied, so a longer name is cut
  // short and still ends in a terminator.
  std::strncpy(data->cFileName, name.c_str(), MAX_PATH - 1);
  std::string path = search.directory + "/" + name;
  struct stat info;
  // If lstat fails, for example because the entry vanished after the directory was read, only the
  // name is filled and every other field stays zero.
  if (lstat(path.c_str(), &info) == 0) {
    data->dwFileAttributes = FoundAttributes(path, info.st_mode);
    data->ftLastWriteTime = platform_linux::FileTimeOf(info.st_mtim);
    data->ftLastAccessTime = platform_linux::FileTimeOf(info.st_atim);
    // The creation time reported is the last write time.
    data->ftCreationTime = data->ftLastWriteTime;
    data->nFileSizeLow = static_cast<DWORD>(info.st_size & 0xFFFFFFFF);
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(info.st_size) >> 32);
  }
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
  if (ShouldFail(Call::FindFirstFileA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::string pattern = platform_linux::NativePath(fileName);
  size_t slash = pattern.rfind('/');
  // A pattern without a slash searches the current directory. For example, "*.txt" gives directory
  // "." and mask "*.txt", which then matches only a file literally named that.
  std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash);
  std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  FindObject* search = new FindObject{kFindTag, directory, {}, 0};
  // Names are taken in the order readdir gives them, unsorted, so "*" also yields "." and "..".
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
  // The first name is handed out here, so next is 1 when the handle is returned.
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
    SetLastError(ERROR_NO_MORE_FILES);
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

namespace {

void WidenFound(const WIN32_FIND_DATAA& narrow, WIN32_FIND_DATAW* wide) {
  *wide = WIN32_FIND_DATAW{};
  wide->dwFileAttributes = narrow.dwFileAttributes;
  wide->ftCreationTime = narrow.ftCreationTime;
  wide->ftLastAccessTime = narrow.ftLastAccessTime;
  wide->ftLastWriteTime = narrow.ftLastWriteTime;
  wide->nFileSizeHigh = narrow.nFileSizeHigh;
  wide->nFileSizeLow = narrow.nFileSizeLow;
  // The name goes through WideName with a MAX_PATH limit, and every other field is copied
  // unchanged.
  platform_linux::WideName(narrow.cFileName, wide->cFileName, MAX_PATH);
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData) {
  std::string narrow;
  // A path NarrowPath refuses returns INVALID_HANDLE_VALUE without this function setting an error.
  if (!platform_linux::NarrowPath(fileName, &narrow)) return INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(narrow.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) WidenFound(found, findData);
  return search;
}

BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData) {
  WIN32_FIND_DATAA found;
  if (!FindNextFileA(findFile, &found)) return FALSE;
  WidenFound(found, findData);
  return TRUE;
}
