// The rules that entry names and paths are tested with, in one place: the
// library, the installer's run and the crateload tool all ask here. Names are
// narrow strings in the system's code page; only ASCII has a meaning here, so
// a name's verdict never depends on the user's locale.
#pragma once

#include <cstddef>

#include "common/ascii.h"

// Both separators count: archives store '/', Windows paths use '\'.
inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// True when the name holds a separator anywhere: an entry below the root, or
// a directory entry written with its trailing slash.
bool HasPathSeparator(const char* name);

// True when a step of the path (what lies between separators or the ends)
// is "..": the one judge of parent steps, for entry names (FindNameFault)
// and for a file target of the library, which gets no directories made for
// such a path.
bool HasParentStep(const char* path);

// True when the name's last character is a separator: a directory entry
// whatever its attributes say (Java's jar writes such entries with none).
bool EndsWithSeparator(const char* name);

// Why a name, joined to a directory, would not name a file or directory of
// its own inside it.
enum class NameFault {
  None,
  Empty,
  Rooted,              // a leading separator
  Colon,               // a drive, or on Windows a file's alternate data stream
  ParentStep,          // a ".." step
  Device,              // a step Windows takes for a device: CON, PRN, AUX, NUL, COM1-9, LPT1-9, any extension
  TrailingDotOrSpace,  // a step ending in a dot or space, which Windows strips: "a." lands on "a"
};

NameFault FindNameFault(const char* name);

// True when `name` joined to a directory names a file or directory of its
// own inside it: FindNameFault finds nothing.
bool IsContainedPath(const char* name);

// The program the installer starts from its working directory once the
// payload is unpacked; an entry is it when its whole name matches, in any
// letter case.
constexpr char kSetupProgramName[] = "qxsetup.exe";
bool IsSetupProgramName(const char* name);
