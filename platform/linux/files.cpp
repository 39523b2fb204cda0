#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/fault_injection.h"
#include "platform/linux/file_modes.h"
#include "platform/linux/kernel_objects.h"
#include "platform/linux/simulation_state.h"

using platform_faults::Call;
using platform_faults::ShouldFail;
using platform_linux::DescriptorOf;
using platform_linux::IsReadOnlyMode;
using platform_linux::NativePath;
using platform_linux::SetLastErrorFromErrno;

namespace {

int OpenFlags(DWORD access, DWORD disposition, bool* valid) {
  *valid = true;
  int flags = O_CLOEXEC;
  bool reads = access & GENERIC_READ;
  bool writes = access & GENERIC_WRITE;
  // No access asks only what the file is: nothing is opened for its data,
  // so a pipe does not wait for its writer.
  if (!reads && !writes && disposition == OPEN_EXISTING) return flags | O_PATH;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return flags;
    case OPEN_ALWAYS: return flags | O_CREAT;
    case TRUNCATE_EXISTING: return flags | O_TRUNC;
    default: *valid = false; return 0;
  }
}

// A handle whose open and close are journaled (the share mode is recorded,
// not enforced: Linux has no share modes), so tests can check what the code
// holds and when it lets go.
HANDLE JournaledHandle(int fd, const char* what, LPCSTR fileName, DWORD access, DWORD shareMode) {
  char line[64];
  std::snprintf(line, sizeof line, " access=0x%x share=0x%x", access, shareMode);
  platform_simulation::Journal(std::string(what) + " " + fileName + line);
  SetLastError(NO_ERROR);
  return platform_linux::NewFileHandle(fd, fileName);
}

// Opens what exists, journaled.
HANDLE OpenForJournal(const char* native, int flags, LPCSTR fileName, DWORD access, DWORD shareMode, bool directory) {
  int fd = open(native, flags);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  if (!directory) return JournaledHandle(fd, "OpenFile", fileName, access, shareMode);
  char line[64];
  std::snprintf(line, sizeof line, " share=0x%x", shareMode);
  platform_simulation::Journal(std::string("OpenDirectory ") + fileName + line);
  SetLastError(NO_ERROR);
  HANDLE held = platform_linux::NewFileHandle(fd, fileName);
  if (!(shareMode & FILE_SHARE_DELETE)) platform_linux::RefuseRenames(held);
  return held;
}

// What one CreateFileA call asks, with the Linux path and open(2) flags it
// comes to.
struct OpenRequest {
  LPCSTR fileName;
  std::string path;
  int flags;
  DWORD access;
  DWORD shareMode;
  DWORD disposition;
  DWORD flagsAndAttributes;
};

mode_t CreationMode(const OpenRequest& request) {
  return (request.flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

// The common case first: a new file, made without asking what is there.
// True when that settled the call (`*result` is the handle or
// INVALID_HANDLE_VALUE with the error set); false when the call goes on:
// not a creation, a link asked for itself, or a file there that
// CREATE_ALWAYS replaces.
bool CreateAbsentFile(const OpenRequest& request, HANDLE* result) {
  if ((request.disposition != CREATE_ALWAYS && request.disposition != CREATE_NEW) ||
      (request.flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT)) {
    return false;
  }
  int fd = open(request.path.c_str(), request.flags | O_CREAT | O_EXCL, CreationMode(request));
  if (fd >= 0) {
    SetLastError(NO_ERROR);
    *result = request.shareMode == 0
                  ? platform_linux::NewFileHandle(fd)
                  : JournaledHandle(fd, "CreateFile", request.fileName, request.access, request.shareMode);
    return true;
  }
  int error = errno;
  if (error == EEXIST && request.disposition == CREATE_ALWAYS) return false;
  if (error == EEXIST) {
    SetLastError(ERROR_FILE_EXISTS);
  } else if (error == ENOENT) {
    SetLastError(ERROR_PATH_NOT_FOUND);
  } else {
    SetLastErrorFromErrno(error);
  }
  *result = INVALID_HANDLE_VALUE;
  return true;
}

// With FILE_FLAG_OPEN_REPARSE_POINT, a link is opened itself, not what it
// leads to, and its handle reports it as its name does: a link to a
// directory is a directory. True when the name is a link (`*result` set).
bool OpenLinkItself(const OpenRequest& request, bool leadsToDirectory, HANDLE* result) {
  if (!(request.flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT)) return false;
  struct stat link;
  if (lstat(request.path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  *result = OpenForJournal(request.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, request.fileName, request.access,
                           request.shareMode, true);
  if (*result != INVALID_HANDLE_VALUE) {
    static_cast<platform_linux::FileObject*>(*result)->linkToDirectory = leadsToDirectory;
  }
  return true;
}

// A directory opens, as on Windows, only with backup semantics and only as
// one that exists; ERROR_ACCESS_DENIED otherwise.
HANDLE OpenDirectory(const OpenRequest& request) {
  if (!(request.flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || request.disposition != OPEN_EXISTING) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return OpenForJournal(request.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, request.fileName, request.access,
                        request.shareMode, true);
}

// Opens, truncates or creates a file by its disposition; `existing` is what
// is there (null when nothing is). A read-only file refuses writing and
// truncation (ERROR_ACCESS_DENIED); a file there is ERROR_FILE_EXISTS for
// CREATE_NEW; opening over one sets ERROR_ALREADY_EXISTS as Windows does.
HANDLE OpenOrCreateFile(const OpenRequest& request, const struct stat* existing) {
  DWORD disposition = request.disposition;
  bool writes = request.access & GENERIC_WRITE;
  bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (existing && IsReadOnlyMode(existing->st_mode) && (writes || truncates)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (disposition == OPEN_EXISTING) {
    return OpenForJournal(request.path.c_str(), request.flags, request.fileName, request.access, request.shareMode,
                          false);
  }
  int fd = open(request.path.c_str(), request.flags, CreationMode(request));
  if (fd < 0) {
    int error = errno;
    if (error == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else if (error == ENOENT && disposition != TRUNCATE_EXISTING) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      SetLastErrorFromErrno(error);
    }
    return INVALID_HANDLE_VALUE;
  }
  // Creating over an existing file gives it the new attributes, as on Windows.
  bool readOnly = request.flagsAndAttributes & FILE_ATTRIBUTE_READONLY;
  if (existing && disposition == CREATE_ALWAYS) fchmod(fd, readOnly ? 0444 : 0644);
  SetLastError(existing && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : NO_ERROR);
  return platform_linux::NewFileHandle(fd);
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES /*securityAttributes*/, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
  if (ShouldFail(Call::CreateFileA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (fileName == nullptr || fileName[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool valid = false;
  int flags = OpenFlags(desiredAccess, creationDisposition, &valid);
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  OpenRequest request{fileName,   NativePath(fileName), flags, desiredAccess, shareMode, creationDisposition,
                      flagsAndAttributes};
  HANDLE result = INVALID_HANDLE_VALUE;
  if (CreateAbsentFile(request, &result)) return result;

  if (creationDisposition == OPEN_EXISTING && platform_simulation::TheState().fileOpenHook) {
    platform_simulation::TheState().fileOpenHook(fileName);
  }
  struct stat existing;
  bool exists = stat(request.path.c_str(), &existing) == 0;
  bool isDirectory = exists && S_ISDIR(existing.st_mode);
  if (OpenLinkItself(request, isDirectory, &result)) return result;
  if (isDirectory) return OpenDirectory(request);
  return OpenOrCreateFile(request, exists ? &existing : nullptr);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED /*overlapped*/) {
  if (bytesRead) *bytesRead = 0;
  if (ShouldFail(Call::ReadFile)) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  int fd = DescriptorOf(file);
  if (fd < 0) return FALSE;
  bool isPipe = platform_linux::IsPipe(file);
  // A disk file reads the whole request unless the file ends; a pipe gives
  // what is there, and fails once the writer is gone, as on Windows.
  DWORD total = 0;
  char* out = static_cast<char*>(buffer);
  while (total < bytesToRead) {
    ssize_t n = read(fd, out + total, bytesToRead - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      if (bytesRead) *bytesRead = total;
      return FALSE;
    }
    if (n == 0) {
      if (isPipe && total == 0 && bytesToRead > 0) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
      }
      break;
    }
    total += static_cast<DWORD>(n);
    if (isPipe) break;
  }
  if (bytesRead) *bytesRead = total;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED /*overlapped*/) {
  if (bytesWritten) *bytesWritten = 0;
  if (ShouldFail(Call::WriteFile)) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  int fd = DescriptorOf(file);
  if (fd < 0) return FALSE;
  DWORD total = 0;
  const char* in = static_cast<const char*>(buffer);
  while (total < bytesToWrite) {
    ssize_t n = write(fd, in + total, bytesToWrite - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      if (bytesWritten) *bytesWritten = total;
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = total;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod) {
  if (ShouldFail(Call::SetFilePointer)) {
    SetLastError(ERROR_GEN_FAILURE);
    return INVALID_SET_FILE_POINTER;
  }
  int fd = DescriptorOf(file);
  if (fd < 0) return INVALID_SET_FILE_POINTER;

  int64_t distance = distanceToMove;
  if (distanceToMoveHigh) {
    distance = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceToMoveHigh)) << 32) |
                                    static_cast<uint32_t>(distanceToMove));
  }
  int64_t origin = 0;
  if (moveMethod == FILE_CURRENT) {
    origin = lseek(fd, 0, SEEK_CUR);
  } else if (moveMethod == FILE_END) {
    struct stat info;
    origin = fstat(fd, &info) == 0 ? info.st_size : -1;
  } else if (moveMethod != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (origin < 0) {  // pipes and the like cannot seek; the seek below fails for them too
    SetLastErrorFromErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = origin + distance;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the new position must fit in 32 bits.
  if (!distanceToMoveHigh && target > 0xFFFFFFFFll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(fd, target, SEEK_SET) < 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(target >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(target & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  if (ShouldFail(Call::GetFileSize)) {
    SetLastError(ERROR_GEN_FAILURE);
    return INVALID_FILE_SIZE;
  }
  int fd = DescriptorOf(file);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0) SetLastErrorFromErrno(errno);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(info.st_size);
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

DWORD GetFileType(HANDLE file) {
  if (ShouldFail(Call::GetFileType)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FILE_TYPE_UNKNOWN;
  }
  int fd = DescriptorOf(file);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return FILE_TYPE_UNKNOWN;
  SetLastError(NO_ERROR);
  if (S_ISREG(info.st_mode)) return FILE_TYPE_DISK;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
  return FILE_TYPE_UNKNOWN;
}

BOOL SetEndOfFile(HANDLE file) {
  int fd = DescriptorOf(file);
  if (fd < 0) return FALSE;
  off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(fd, position) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
  std::string path = NativePath(fileName);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (S_ISDIR(info.st_mode) || IsReadOnlyMode(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES /*pipeAttributes*/,
                DWORD /*size*/) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  *readPipe = platform_linux::NewFileHandle(fds[0]);
  *writePipe = platform_linux::NewFileHandle(fds[1]);
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  int fd = DescriptorOf(file);
  struct stat info;
  if (fd < 0) return FALSE;
  if (fstat(fd, &info) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  DWORD attributes = S_ISLNK(info.st_mode)
                         ? platform_linux::AttributesOfLink(static_cast<platform_linux::FileObject*>(file)->linkToDirectory)
                         : platform_linux::AttributesOfMode(info.st_mode);
  platform_linux::FillFileInformation(info, attributes, information);
  return TRUE;
}

// The path Linux gives the descriptor, links resolved, after the prefix
// Windows puts before a final path; Linux's slashes stand for backslashes.
DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR filePath, DWORD filePathSize, DWORD flags) {
  if (ShouldFail(Call::GetFinalPathNameByHandleA)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  int fd = DescriptorOf(file);
  if (fd < 0) return 0;
  if (flags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only what the code asks for
    return 0;
  }
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) {
    SetLastErrorFromErrno(errno);
    return 0;
  }
  target[length] = '\0';
  if (platform_simulation::TheState().finalPathHook) platform_simulation::TheState().finalPathHook(target);
  std::string path = std::string("\\\\?\\") + target;
  if (path.size() + 1 > filePathSize) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(filePath, path.c_str(), path.size() + 1);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(path.size());
}

namespace platform_linux {

BOOL MoveFileNow(LPCSTR existingFileName, LPCSTR newFileName, bool replace) {
  std::string from = NativePath(existingFileName), to = NativePath(newFileName);
  struct stat target;
  // Unlike rename(), MoveFile never replaces what is there; MoveFileEx
  // replaces a file when asked, never a directory.
  if (lstat(to.c_str(), &target) == 0) {
    if (!replace) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(target.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  if (platform_linux::IsHeldAgainstRename(from)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

}  // namespace platform_linux

BOOL MoveFileA(LPCSTR existingFileName, LPCSTR newFileName) {
  return platform_linux::MoveFileNow(existingFileName, newFileName, false);
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  if (ShouldFail(Call::CreateFileW)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::string narrow;
  if (!platform_linux::NarrowPath(fileName, &narrow)) {
    SetLastError(fileName ? ERROR_NO_UNICODE_TRANSLATION : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(narrow.c_str(), desiredAccess, shareMode, securityAttributes, creationDisposition,
                     flagsAndAttributes, templateFile);
}
