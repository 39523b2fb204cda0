// Walks below a directory over Win32 handles. Windows opens no file relative
// to a handle, so each step is opened by its path, which runs through the
// steps held before it: a held step cannot be renamed, deleted or replaced,
// so the path leads where the walk has checked that it leads. Each step is
// opened with FILE_FLAG_OPEN_REPARSE_POINT, so that a link is opened itself
// and shows as one, and refused when it is one.
//
// Wine opens what a Unix symbolic link leads to even with that flag, shows
// a link to a file as a plain file, and deletes a link's target when asked
// to delete the link. So where the platform can tell a handle's final path
// (Vista on), a step and anything about to be removed must be found at the
// path the walk expects, and what is removed is removed through the handle
// that was checked.
//
// A walk's paths are narrow, in the system's code page, through the ANSI
// calls; or, for names given in UTF-8 (kWalkUtf8Names), UTF-16 through the
// wide calls. The walk is written once, over the character its paths are
// made of, so that both kinds keep the same guarantees.
//
// The installer reaches this through the ZIP library: fixed buffers of
// MAX_PATH and no C++ runtime allocation, as in the rest of the stub.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/walk_below.h"

struct WalkRoot {
  HANDLE handle;
  char path[MAX_PATH];       // full, without a trailing separator
  WCHAR widePath[MAX_PATH];  // the same in UTF-16, where walks with UTF-8 names start
};

namespace {

// Others may read and write in a held step, but not delete or rename it. A
// handle that asks for no access to data would not count against their
// opens, so the hold reads.
constexpr DWORD kHoldAccess = GENERIC_READ;
constexpr DWORD kHoldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kHoldFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// Every step takes at least two characters of a path of MAX_PATH.
constexpr size_t kMostSteps = MAX_PATH / 2;

// A final path: MAX_PATH and the "\\?\UNC\" before it.
constexpr DWORD kFinalPathLength = MAX_PATH + 16;

// Vista's calls, looked up at run time so that the programs still start
// where they are missing.
typedef DWORD(WINAPI* FinalPathFunction)(HANDLE, LPWSTR, DWORD, DWORD);
typedef int(WINAPI* CompareOrdinalFunction)(LPCWSTR, int, LPCWSTR, int, BOOL);
typedef BOOL(WINAPI* SetInformationFunction)(HANDLE, int, LPVOID, DWORD);
constexpr int kFileDispositionInfo = 4;  // FILE_INFO_BY_HANDLE_CLASS
constexpr int kCompareEqual = 2;         // CSTR_EQUAL

template <typename Function>
Function Kernel32Function(const char* name) {
  FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

template <typename Char>
bool IsSeparator(Char c) {
  return c == '/' || c == '\\';
}

// The file calls for a path in the system's code page, and for one in UTF-16.
HANDLE OpenPath(const char* path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  return CreateFileA(path, access, sharing, nullptr, disposition, flags, nullptr);
}
HANDLE OpenPath(const WCHAR* path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  return CreateFileW(path, access, sharing, nullptr, disposition, flags, nullptr);
}
DWORD AttributesOf(const char* path) { return GetFileAttributesA(path); }
DWORD AttributesOf(const WCHAR* path) { return GetFileAttributesW(path); }
BOOL MakeDirectory(const char* path) { return CreateDirectoryA(path, nullptr); }
BOOL MakeDirectory(const WCHAR* path) { return CreateDirectoryW(path, nullptr); }
BOOL RemovePath(const char* path, bool directory) { return directory ? RemoveDirectoryA(path) : DeleteFileA(path); }
BOOL RemovePath(const WCHAR* path, bool directory) { return directory ? RemoveDirectoryW(path) : DeleteFileW(path); }

// Where a walk over paths of this kind starts.
const char* RootPath(const WalkRoot* root, char) { return root->path; }
const WCHAR* RootPath(const WalkRoot* root, WCHAR) { return root->widePath; }

// Puts the step of `length` bytes at `to`, which has room for `room`
// characters (at least one): as it is, or turned from UTF-8 into UTF-16. The
// characters put, or 0 with `error` set: ERROR_FILENAME_EXCED_RANGE when it
// does not fit, ERROR_NO_UNICODE_TRANSLATION when it is not valid UTF-8.
size_t PutStep(char* to, size_t room, const char* step, size_t length, DWORD* error) {
  if (length > room) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return 0;
  }
  std::memcpy(to, step, length);
  return length;
}
size_t PutStep(WCHAR* to, size_t room, const char* step, size_t length, DWORD* error) {
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, step, static_cast<int>(length), to,
                                  static_cast<int>(room));
  if (units > 0) return static_cast<size_t>(units);
  *error = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : ERROR_NO_UNICODE_TRANSLATION;
  return 0;
}

// `name` and its NUL in UTF-16 at `to`, which has room for `room` units: the
// units written, or 0 when it does not fit.
int WidenName(const char* name, WCHAR* to, int room) { return MultiByteToWideChar(CP_ACP, 0, name, -1, to, room); }
int WidenName(const WCHAR* name, WCHAR* to, int room) {
  int units = lstrlenW(name) + 1;
  if (units > room) return 0;
  std::memcpy(to, name, static_cast<size_t>(units) * sizeof(WCHAR));
  return units;
}

bool IsLinkAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Whether `handle`, opened by the name `name` in the directory `parent`
// holds, is that name itself and not what a link there leads to: its final
// path is the parent's and the name. True where the platform cannot tell.
template <typename Char>
bool IsTheNamedFile(HANDLE handle, HANDLE parent, const Char* name) {
  FinalPathFunction finalPath = Kernel32Function<FinalPathFunction>("GetFinalPathNameByHandleW");
  CompareOrdinalFunction compare = Kernel32Function<CompareOrdinalFunction>("CompareStringOrdinal");
  if (!finalPath || !compare) return true;
  wchar_t expected[kFinalPathLength], found[kFinalPathLength];
  DWORD length = finalPath(parent, expected, kFinalPathLength, 0);
  if (length == 0 || length + 2 >= kFinalPathLength) return false;
  if (expected[length - 1] != L'\\') expected[length++] = L'\\';
  int nameLength = WidenName(name, expected + length, static_cast<int>(kFinalPathLength - length));
  DWORD foundLength = finalPath(handle, found, kFinalPathLength, 0);
  return nameLength > 0 && foundLength > 0 && foundLength < kFinalPathLength &&
         compare(expected, -1, found, -1, TRUE) == kCompareEqual;
}

// The last step of `path`, after its last separator.
template <typename Char>
const Char* LastStepOf(const Char* path) {
  const Char* last = path;
  for (const Char* p = path; *p; ++p) {
    if (IsSeparator(*p)) last = p + 1;
  }
  return last;
}

// Opens and holds the directory at `path` in the held `parent`: NO_ERROR,
// or why not.
template <typename Char>
DWORD HoldDirectory(const Char* path, HANDLE parent, HANDLE* held) {
  HANDLE handle = OpenPath(path, kHoldAccess, kHoldSharing, OPEN_EXISTING, kHoldFlags);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION information;
  DWORD error = NO_ERROR;
  // Wine opens a Unix symbolic link's target even with
  // FILE_FLAG_OPEN_REPARSE_POINT, and shows the link as a reparse point only
  // to a lookup by path: both are asked.
  if (!GetFileInformationByHandle(handle, &information)) {
    error = GetLastError();
  } else if (IsLinkAttributes(information.dwFileAttributes) || IsLinkAttributes(AttributesOf(path)) ||
             !IsTheNamedFile(handle, parent, LastStepOf(path))) {
    error = kWalkReachedLink;
  } else if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = ERROR_DIRECTORY;
  }
  if (error != NO_ERROR) {
    CloseHandle(handle);
    return error;
  }
  *held = handle;
  return NO_ERROR;
}

// The walk to the last step's parent: every step above it opened and held,
// its paths made of `Char`.
template <typename Char>
class ParentWalk {
 public:
  ParentWalk() = default;
  ParentWalk(const ParentWalk&) = delete;
  ParentWalk& operator=(const ParentWalk&) = delete;
  ~ParentWalk() {
    for (size_t i = 0; i < heldCount_; ++i) CloseHandle(held_[i]);
  }

  // True with Last() set to the last step's full path; false with the last
  // error set.
  bool Walk(const WalkRoot* root, const char* relative, bool make, LPDWORD stoppedAt) {
    if (!root) return Fail(ERROR_INVALID_HANDLE, 0, stoppedAt);
    root_ = root->handle;
    const Char* rootPath = RootPath(root, Char());
    size_t length = std::char_traits<Char>::length(rootPath);
    std::memcpy(last_, rootPath, (length + 1) * sizeof(Char));
    size_t at = 0;
    bool any = false;
    for (;;) {
      while (IsSeparator(relative[at])) ++at;
      size_t begin = at;
      while (relative[at] && !IsSeparator(relative[at])) ++at;
      size_t stepLength = at - begin;
      if (stepLength == 0) break;
      if (relative[begin] == '.' && (stepLength == 1 || (stepLength == 2 && relative[begin + 1] == '.'))) {
        return Fail(ERROR_INVALID_NAME, at, stoppedAt);
      }
      // The step before this one is a directory on the way: held first.
      if (any && !HoldStep(make, stoppedAt)) return false;
      // The separator, at least a character and the NUL must fit.
      DWORD error = ERROR_FILENAME_EXCED_RANGE;
      size_t put = length + 2 < MAX_PATH
                       ? PutStep(last_ + length + 1, MAX_PATH - length - 2, relative + begin, stepLength, &error)
                       : 0;
      if (put == 0) return Fail(error, at, stoppedAt);
      last_[length] = '\\';
      length += 1 + put;
      last_[length] = '\0';
      lastEnd_ = static_cast<DWORD>(at);
      any = true;
    }
    if (!any) return Fail(ERROR_INVALID_NAME, 0, stoppedAt);
    return true;
  }

  BOOL FailLast(DWORD error, LPDWORD stoppedAt) const { return Fail(error, lastEnd_, stoppedAt); }

  const Char* Last() const { return last_; }
  // The held directory the last step lies in.
  HANDLE Parent() const { return heldCount_ > 0 ? held_[heldCount_ - 1] : root_; }

 private:
  // Holds the step last_ names, making it first when it is missing and
  // `make` is set.
  bool HoldStep(bool make, LPDWORD stoppedAt) {
    if (heldCount_ == kMostSteps) return FailLast(ERROR_FILENAME_EXCED_RANGE, stoppedAt);
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = HoldDirectory(last_, Parent(), &handle);
    if (IsMissing(error) && make) {
      // Whoever made it in the meantime, what stands there now is judged.
      MakeDirectory(last_);
      error = HoldDirectory(last_, Parent(), &handle);
    }
    // A missing step is a missing part of the path, whichever part Windows names.
    if (IsMissing(error)) error = ERROR_PATH_NOT_FOUND;
    if (error != NO_ERROR) return FailLast(error, stoppedAt);
    held_[heldCount_++] = handle;
    return true;
  }

  static BOOL Fail(DWORD error, size_t end, LPDWORD stoppedAt) {
    if (stoppedAt) *stoppedAt = static_cast<DWORD>(end);
    SetLastError(error);
    return FALSE;
  }

  HANDLE root_ = INVALID_HANDLE_VALUE;
  HANDLE held_[kMostSteps];
  size_t heldCount_ = 0;
  Char last_[MAX_PATH];
  DWORD lastEnd_ = 0;
};

// Removes the file or link that stands at the walk's last step, never what
// a link leads to: through a handle to the link itself, checked to be the
// name the walk reached. A directory stays.
template <typename Char>
DWORD RemoveOccupant(const ParentWalk<Char>& walk) {
  SetInformationFunction setInformation =
      Kernel32Function<SetInformationFunction>("SetFileInformationByHandle");
  HANDLE handle =
      OpenPath(walk.Last(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, kHoldFlags);
  if (handle == INVALID_HANDLE_VALUE) return IsMissing(GetLastError()) ? NO_ERROR : GetLastError();
  BY_HANDLE_FILE_INFORMATION information;
  DWORD error = NO_ERROR;
  if (!GetFileInformationByHandle(handle, &information)) {
    error = GetLastError();
  } else if (!IsTheNamedFile(handle, walk.Parent(), LastStepOf(walk.Last()))) {
    error = kWalkReachedLink;  // what a link leads to, opened though the flag asked for the link
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
             !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    error = ERROR_ACCESS_DENIED;
  } else if (setInformation) {
    BOOLEAN deleteFile = TRUE;
    if (!setInformation(handle, kFileDispositionInfo, &deleteFile, sizeof deleteFile)) error = GetLastError();
  }
  CloseHandle(handle);
  if (error != NO_ERROR || setInformation) return error;
  // Before Vista: no call deletes through a handle, and none follows a link
  // it was asked to delete.
  bool directory = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  if (RemovePath(walk.Last(), directory)) return NO_ERROR;
  return IsMissing(GetLastError()) ? NO_ERROR : GetLastError();
}

void Reached(const char* relative, LPDWORD stoppedAt) {
  if (stoppedAt) *stoppedAt = static_cast<DWORD>(std::strlen(relative));
}

template <typename Char>
HANDLE CreateFileAt(WalkRoot* root, const char* relative, DWORD desiredAccess, DWORD flagsAndAttributes,
                    DWORD options, LPDWORD stoppedAt) {
  ParentWalk<Char> walk;
  if (!walk.Walk(root, relative, options & kWalkMakeDirectories, stoppedAt)) return INVALID_HANDLE_VALUE;
  DWORD flags = flagsAndAttributes | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = OpenPath(walk.Last(), desiredAccess, 0, CREATE_NEW, flags);
  if (file == INVALID_HANDLE_VALUE && IsTaken(GetLastError()) && (options & kWalkReplace)) {
    DWORD removed = RemoveOccupant(walk);
    if (removed != NO_ERROR) {
      walk.FailLast(removed, stoppedAt);
      return INVALID_HANDLE_VALUE;
    }
    file = OpenPath(walk.Last(), desiredAccess, 0, CREATE_NEW, flags);
  }
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DWORD attributes = AttributesOf(walk.Last());
    bool directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (IsTaken(error)) error = directory ? ERROR_ACCESS_DENIED : ERROR_FILE_EXISTS;
    walk.FailLast(error, stoppedAt);
    return INVALID_HANDLE_VALUE;
  }
  Reached(relative, stoppedAt);
  return file;
}

template <typename Char>
BOOL CreateDirectoryAt(WalkRoot* root, const char* relative, DWORD options, LPDWORD stoppedAt) {
  ParentWalk<Char> walk;
  if (!walk.Walk(root, relative, options & kWalkMakeDirectories, stoppedAt)) return FALSE;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (MakeDirectory(walk.Last())) {
      Reached(relative, stoppedAt);
      return TRUE;
    }
    if (!IsTaken(GetLastError())) return walk.FailLast(GetLastError(), stoppedAt);
    DWORD attributes = AttributesOf(walk.Last());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // gone again
    bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !link) {
      Reached(relative, stoppedAt);
      return TRUE;
    }
    if (!link || !(options & kWalkReplace)) break;
    DWORD removed = RemoveOccupant(walk);
    if (removed != NO_ERROR) return walk.FailLast(removed, stoppedAt);
  }
  return walk.FailLast(ERROR_ALREADY_EXISTS, stoppedAt);
}

template <typename Char>
BOOL DescribeAt(WalkRoot* root, const char* relative, LPBY_HANDLE_FILE_INFORMATION information, LPDWORD stoppedAt) {
  ParentWalk<Char> walk;
  if (!walk.Walk(root, relative, false, stoppedAt)) return FALSE;
  HANDLE handle = OpenPath(walk.Last(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                           kHoldFlags);
  if (handle == INVALID_HANDLE_VALUE) return walk.FailLast(GetLastError(), stoppedAt);
  BOOL described = GetFileInformationByHandle(handle, information);
  DWORD error = GetLastError();
  CloseHandle(handle);
  if (!described) return walk.FailLast(error, stoppedAt);
  DWORD byPath = AttributesOf(walk.Last());
  if (IsLinkAttributes(byPath)) information->dwFileAttributes = byPath;  // Wine's Unix links
  Reached(relative, stoppedAt);
  return TRUE;
}

}  // namespace

WalkRoot* OpenWalkRoot(LPCSTR directory) {
  WalkRoot* root = new (std::nothrow) WalkRoot;
  if (!root) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD length = GetFullPathNameA(directory, MAX_PATH, root->path, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    if (length >= MAX_PATH) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    delete root;
    return nullptr;
  }
  root->handle = CreateFileA(root->path, kHoldAccess, kHoldSharing, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION information;
  if (root->handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(root->handle, &information) ||
      !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DWORD error = root->handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_DIRECTORY;
    if (root->handle != INVALID_HANDLE_VALUE) CloseHandle(root->handle);
    delete root;
    SetLastError(error);
    return nullptr;
  }
  // Steps are joined with a separator of their own.
  if (length > 0 && IsSeparator(root->path[length - 1])) root->path[length - 1] = '\0';
  // Walks whose names are UTF-8 start from the same path in UTF-16, which
  // takes no more units than the path has bytes.
  if (MultiByteToWideChar(CP_ACP, 0, root->path, -1, root->widePath, MAX_PATH) == 0) {
    DWORD error = GetLastError();
    CloseWalkRoot(root);
    SetLastError(error);
    return nullptr;
  }
  return root;
}

void CloseWalkRoot(WalkRoot* root) {
  if (!root) return;
  CloseHandle(root->handle);
  delete root;
}

HANDLE CreateFileBelow(WalkRoot* root, LPCSTR relative, DWORD desiredAccess, DWORD flagsAndAttributes, DWORD options,
                       LPDWORD stoppedAt) {
  if (options & kWalkUtf8Names) {
    return CreateFileAt<WCHAR>(root, relative, desiredAccess, flagsAndAttributes, options, stoppedAt);
  }
  return CreateFileAt<char>(root, relative, desiredAccess, flagsAndAttributes, options, stoppedAt);
}

BOOL CreateDirectoryBelow(WalkRoot* root, LPCSTR relative, DWORD options, LPDWORD stoppedAt) {
  if (options & kWalkUtf8Names) return CreateDirectoryAt<WCHAR>(root, relative, options, stoppedAt);
  return CreateDirectoryAt<char>(root, relative, options, stoppedAt);
}

BOOL GetFileInformationBelow(WalkRoot* root, LPCSTR relative, LPBY_HANDLE_FILE_INFORMATION information,
                             DWORD options, LPDWORD stoppedAt) {
  if (options & kWalkUtf8Names) return DescribeAt<WCHAR>(root, relative, information, stoppedAt);
  return DescribeAt<char>(root, relative, information, stoppedAt);
}
