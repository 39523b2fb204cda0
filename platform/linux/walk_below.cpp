// Walks below a directory over POSIX descriptors: each step opened from its
// parent with openat(O_DIRECTORY | O_NOFOLLOW), the last one made with
// O_CREAT | O_EXCL | O_NOFOLLOW, so that no path is ever looked up again
// from the root once a step is held. Names are bytes here and the code page
// is UTF-8, so kWalkUtf8Names changes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/file_modes.h"
#include "platform/linux/kernel_objects.h"
#include "platform/walk_below.h"

struct WalkRoot {
  int fd;
};

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

DWORD ErrorOfErrno(int error) {
  platform_linux::SetLastErrorFromErrno(error);
  return GetLastError();
}

// The steps of a relative path: [begin, end) offsets of each non-empty step.
bool SplitSteps(const char* relative, std::vector<std::pair<size_t, size_t>>* steps, DWORD* stoppedAt) {
  size_t at = 0;
  while (relative[at]) {
    while (IsSeparator(relative[at])) ++at;
    size_t begin = at;
    while (relative[at] && !IsSeparator(relative[at])) ++at;
    if (at == begin) break;
    std::string step(relative + begin, at - begin);
    if (step == "." || step == "..") {
      if (stoppedAt) *stoppedAt = static_cast<DWORD>(at);
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    steps->emplace_back(begin, at);
  }
  if (steps->empty()) {
    if (stoppedAt) *stoppedAt = 0;
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

// Opens the directory `name` in `parent`, never through a link, making it
// first when it is missing and `make` is set. -1 with the error in `error`.
int OpenStep(int parent, const char* name, bool make, DWORD* error) {
  // A step made here may be taken away before it is opened, and a link may
  // stand there for a moment: whatever stands there is judged again, a few
  // times over, before the walk gives up.
  *error = kWalkReachedLink;
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    int failure = errno;
    if (failure == ENOENT && make) {
      if (mkdirat(parent, name, 0777) == 0 || errno == EEXIST) continue;
      failure = errno;
    }
    if (failure != ENOTDIR && failure != ELOOP) {
      *error = failure == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorOfErrno(failure);
      return -1;
    }
    // A link, or no directory; or a directory again, swapped back since.
    struct stat info;
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(info.st_mode)) break;
    if (!S_ISDIR(info.st_mode)) {
      *error = ERROR_DIRECTORY;
      return -1;
    }
  }
  return -1;
}

// The walk to the last step's parent: every step above it opened and held.
class ParentWalk {
 public:
  ~ParentWalk() {
    for (int fd : held_) close(fd);
  }

  // True with Parent() and Last() set; false with the last error set.
  bool Walk(const WalkRoot* root, const char* relative, bool make, LPDWORD stoppedAt) {
    if (!root) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    std::vector<std::pair<size_t, size_t>> steps;
    if (!SplitSteps(relative, &steps, stoppedAt)) return false;
    parent_ = root->fd;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
      std::string name(relative + steps[i].first, steps[i].second - steps[i].first);
      DWORD error = NO_ERROR;
      int fd = OpenStep(parent_, name.c_str(), make, &error);
      if (fd < 0) {
        if (stoppedAt) *stoppedAt = static_cast<DWORD>(steps[i].second);
        SetLastError(error);
        return false;
      }
      held_.push_back(fd);
      parent_ = fd;
    }
    last_.assign(relative + steps.back().first, steps.back().second - steps.back().first);
    lastEnd_ = static_cast<DWORD>(steps.back().second);
    return true;
  }

  // Fails the last step with `error`.
  void FailLast(DWORD error, LPDWORD stoppedAt) const {
    if (stoppedAt) *stoppedAt = lastEnd_;
    SetLastError(error);
  }

  int Parent() const { return parent_; }
  const char* Last() const { return last_.c_str(); }

 private:
  std::vector<int> held_;
  int parent_ = -1;
  std::string last_;
  DWORD lastEnd_ = 0;
};

bool IsSpecialFile(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode); }

// What stands in the place of a file to be made, as an error.
DWORD OccupiedError(int parent, const char* name) {
  struct stat info;
  if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return ERROR_FILE_EXISTS;
  if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
  if (IsSpecialFile(info.st_mode)) return ERROR_BAD_FILE_TYPE;
  return ERROR_FILE_EXISTS;
}

// Removes the file or link that stands in `name`'s place, never opening it.
// A read-only file stays, as Windows keeps it (CI runs as root, where the
// kernel would let it go).
DWORD RemoveOccupant(int parent, const char* name) {
  struct stat info;
  if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? NO_ERROR : ErrorOfErrno(errno);
  if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && platform_linux::IsReadOnlyMode(info.st_mode))) {
    return ERROR_ACCESS_DENIED;
  }
  if (IsSpecialFile(info.st_mode)) return ERROR_BAD_FILE_TYPE;
  if (unlinkat(parent, name, 0) != 0 && errno != ENOENT) return ErrorOfErrno(errno);
  return NO_ERROR;
}

}  // namespace

WalkRoot* OpenWalkRoot(LPCSTR directory) {
  int fd = open(platform_linux::NativePath(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorOfErrno(errno));
    return nullptr;
  }
  WalkRoot* root = new (std::nothrow) WalkRoot{fd};
  if (!root) {
    close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return root;
}

void CloseWalkRoot(WalkRoot* root) {
  if (!root) return;
  close(root->fd);
  delete root;
}

HANDLE CreateFileBelow(WalkRoot* root, LPCSTR relative, DWORD desiredAccess, DWORD flagsAndAttributes, DWORD options,
                       LPDWORD stoppedAt) {
  ParentWalk walk;
  if (!walk.Walk(root, relative, options & kWalkMakeDirectories, stoppedAt)) return INVALID_HANDLE_VALUE;
  bool reads = desiredAccess & GENERIC_READ;
  bool writes = desiredAccess & GENERIC_WRITE;
  int flags = O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = openat(walk.Parent(), walk.Last(), flags, mode);
  if (fd < 0 && errno == EEXIST && (options & kWalkReplace)) {
    DWORD removed = RemoveOccupant(walk.Parent(), walk.Last());
    if (removed != NO_ERROR) {
      walk.FailLast(removed, stoppedAt);
      return INVALID_HANDLE_VALUE;
    }
    fd = openat(walk.Parent(), walk.Last(), flags, mode);
  }
  if (fd < 0) {
    walk.FailLast(errno == EEXIST ? OccupiedError(walk.Parent(), walk.Last()) : ErrorOfErrno(errno), stoppedAt);
    return INVALID_HANDLE_VALUE;
  }
  if (stoppedAt) *stoppedAt = static_cast<DWORD>(std::char_traits<char>::length(relative));
  SetLastError(NO_ERROR);
  return platform_linux::NewFileHandle(fd);
}

BOOL CreateDirectoryBelow(WalkRoot* root, LPCSTR relative, DWORD options, LPDWORD stoppedAt) {
  ParentWalk walk;
  if (!walk.Walk(root, relative, options & kWalkMakeDirectories, stoppedAt)) return FALSE;
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (mkdirat(walk.Parent(), walk.Last(), 0777) == 0) return TRUE;
    if (errno != EEXIST) {
      error = ErrorOfErrno(errno);
      break;
    }
    struct stat info;
    if (fstatat(walk.Parent(), walk.Last(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone again
    if (S_ISDIR(info.st_mode)) return TRUE;
    if (!S_ISLNK(info.st_mode) || !(options & kWalkReplace)) break;
    if (unlinkat(walk.Parent(), walk.Last(), 0) != 0 && errno != ENOENT) {
      error = ErrorOfErrno(errno);
      break;
    }
  }
  walk.FailLast(error, stoppedAt);
  return FALSE;
}

BOOL GetFileInformationBelow(WalkRoot* root, LPCSTR relative, LPBY_HANDLE_FILE_INFORMATION information,
                             DWORD /*options*/, LPDWORD stoppedAt) {
  ParentWalk walk;
  if (!walk.Walk(root, relative, false, stoppedAt)) return FALSE;
  struct stat info;
  if (fstatat(walk.Parent(), walk.Last(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    walk.FailLast(ErrorOfErrno(errno), stoppedAt);
    return FALSE;
  }
  DWORD attributes;
  if (S_ISLNK(info.st_mode)) {
    // As Windows shows a link: a directory one when it leads to a directory.
    struct stat target;
    attributes = platform_linux::AttributesOfLink(fstatat(walk.Parent(), walk.Last(), &target, 0) == 0 && S_ISDIR(target.st_mode));
  } else if (IsSpecialFile(info.st_mode)) {
    attributes = FILE_ATTRIBUTE_DEVICE;
  } else {
    attributes = platform_linux::AttributesOfMode(info.st_mode);
  }
  platform_linux::FillFileInformation(info, attributes, information);
  if (stoppedAt) *stoppedAt = static_cast<DWORD>(std::char_traits<char>::length(relative));
  return TRUE;
}
