// What stands behind a HANDLE in the Linux platform layer: a small heap object
// that owns a file descriptor. Closing clears the tag before freeing, so a
// handle used after close is refused (and AddressSanitizer reports it).
#pragma once

#include <time.h>

#include <string>

#include "platform/linux/win32_api.h"

namespace platform_linux {

struct FileObject {
  unsigned tag;  // kFileTag while the object is alive
  int fd;
  int pipeKind;  // -1 until the first read asks; then 1 for a pipe, 0 otherwise (reads of pipes behave differently)
  std::string journalPath;  // set for opens the simulation journals; their close is journaled too
  bool linkToDirectory = false;  // a link held itself: whether it led to a directory when opened
  bool refusesRename = false;  // a directory held without FILE_SHARE_DELETE
};

constexpr unsigned kFileTag = 0x454c4946;  // "FILE"

// How many handles are open; read by tests through platform_faults.
extern unsigned liveHandles;

// A new handle that owns fd. A handle with a journal path has its close
// journaled as "Close <path>".
HANDLE NewFileHandle(int fd, const std::string& journalPath = std::string());

// Marks the live handle as a directory held without FILE_SHARE_DELETE: as
// on Windows, no one can rename that directory while the handle is open.
// (The stand-in enforces no other share mode.)
void RefuseRenames(HANDLE handle);
// Whether a live handle holds the directory at `native` (a Linux path; a
// link there is not what it leads to) against renames.
bool IsHeldAgainstRename(const std::string& native);
// Moves a file or directory at once (MoveFileA, and MoveFileExA without
// deletion at restart); a file there is replaced only when `replace`.
BOOL MoveFileNow(LPCSTR existingFileName, LPCSTR newFileName, bool replace);

// A handle that stands for a started process (the simulation starts none).
HANDLE NewProcessHandle();
bool IsProcessHandle(HANDLE handle);

// File mappings from CreateFileMappingA; CloseHandle frees them.
bool IsMappingHandle(HANDLE handle);
void CloseMapping(HANDLE handle);

// The descriptor behind a live file handle, or -1 with ERROR_INVALID_HANDLE set.
int DescriptorOf(HANDLE handle);

// True when the live file handle is a pipe (or socket).
bool IsPipe(HANDLE handle);

// Sets the thread's last error from an errno value.
void SetLastErrorFromErrno(int error);

// A POSIX time as a FILETIME.
FILETIME FileTimeOf(const timespec& when);

// A Windows path in POSIX form: backslashes become slashes.
std::string NativePath(LPCSTR path);

// A wide path as the narrow one the stand-in's file calls take (UTF-8, a
// lone surrogate U+DC80 to U+DCFF as the byte it stands for). False for any
// other lone surrogate.
bool NarrowPath(LPCWSTR path, std::string* narrow);

// A file name's bytes as the wide name the stand-in gives them: UTF-8
// decoded, each byte that is no part of it as U+DC00 + byte. Empty when it
// does not fit `capacity` units with its NUL.
void WideName(const char* name, WCHAR* wide, size_t capacity);

}  // namespace platform_linux
