// Windows file attributes over POSIX modes, in one place for every call of
// the Linux platform layer that reports or honours them. Read-only is a file
// without any write permission bit. We run as root in CI, where the kernel
// would let us write anyway, so the checks that Windows makes for read-only
// files are made explicitly by the callers that write or delete.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/linux/win32_api.h"

namespace platform_linux {

inline bool IsReadOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

// What Windows reports for a symbolic link itself: a reparse point, and a
// directory when it is a directory link. Linux links have no kind of their
// own, so what the link leads to gives it.
inline DWORD AttributesOfLink(bool toDirectory) {
  return FILE_ATTRIBUTE_REPARSE_POINT | (toDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
}

// What GetFileAttributes reports for a file or directory that stat found.
inline DWORD AttributesOfMode(mode_t mode) {
  DWORD attributes = S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (IsReadOnlyMode(mode)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

// What GetFileInformationByHandle reports of a file that stat found, with
// the `attributes` the caller judged. The device and inode stand for the
// volume serial number and file index: together they name one file,
// whatever path led to it.
inline void FillFileInformation(const struct stat& info, DWORD attributes, BY_HANDLE_FILE_INFORMATION* information) {
  *information = BY_HANDLE_FILE_INFORMATION{};
  information->dwFileAttributes = attributes;
  information->dwVolumeSerialNumber = static_cast<DWORD>(info.st_dev);
  uint64_t size = static_cast<uint64_t>(info.st_size);
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  information->nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
  uint64_t index = static_cast<uint64_t>(info.st_ino);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
}

// The mode with the read-only attribute applied: every write bit taken away,
// or the owner's given back.
inline mode_t ModeWithReadOnly(mode_t mode, bool readOnly) { return readOnly ? mode & ~0222 : mode | 0200; }

}  // namespace platform_linux
