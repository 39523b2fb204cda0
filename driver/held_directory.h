// A directory created and opened in one step. Made so, it is the caller's
// from its creation: no other process can rename it away or put one of its
// own in its place before it is held, and a name that someone else has
// taken already makes the creation fail, so that no one else's directory is
// ever taken for ours.
#pragma once

#include <cstddef>

#include "platform/win32.h"

enum class HeldDirectoryResult {
  Held,         // made new, and `held` opened on it
  Unsupported,  // the platform has no such call (the old family: no NtCreateFile)
  Failed,       // not made: the name exists, the path has no native form, or the call failed
};

// Creates the directory `path` (a full path: a drive's or a share's) with
// `security` (none: the default security) and opens it for reading, letting
// others do what `sharing` allows, through the native NtCreateFile (looked
// up at run time). `held` is written only when Held.
HeldDirectoryResult CreateHeldDirectory(const char* path, SECURITY_ATTRIBUTES* security, DWORD sharing, HANDLE* held);

// The native form of the full path `path`, in UTF-16 from the ANSI code
// page, with its NUL: "\??\C:\dir" for "C:\dir" and for "\\?\C:\dir",
// "\??\UNC\server\share" for "\\server\share". Its length in units without
// the NUL, or 0 when it does not fit `capacity` units or the text cannot be
// converted.
size_t NativePathOf(const char* path, WCHAR* native, size_t capacity);
