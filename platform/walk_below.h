// Files and directories made below a directory without following a link on
// the way. Every step from the directory down is opened from the step above
// it, refused when it is a link, and kept open until the walk is done, so
// that neither a link planted in the tree nor a directory swapped for one
// while the walk runs can lead it outside. The last step is created new and
// never opened when something stands there: a file or link in its place is
// removed first when the caller asks, so that a hard link or a symbolic link
// there is replaced, never written through.
//
// On Linux each step is a directory descriptor opened relative to its parent
// with O_NOFOLLOW: it stays the same directory whatever its name becomes. On
// Windows each step is opened by its path with FILE_FLAG_OPEN_REPARSE_POINT,
// refused when it is a reparse point (a symbolic link, junction or mount
// point), and held without FILE_SHARE_DELETE, so that no other process can
// rename, delete or replace it before the walk is done.
//
// Relative paths take "/" and "\" as separators; an empty step is passed
// over, a step "." or ".." is refused (ERROR_INVALID_NAME). On failure each
// call sets the platform's last error and, in `stoppedAt` when given, how
// many bytes of `relative` lead to the end of the step where the walk
// stopped.
//
// The directory a walk starts from is the caller's path in the system's code
// page. The relative path is in that code page too, and reached through the
// ANSI file calls, unless the call is given kWalkUtf8Names: then it is UTF-8,
// turned into UTF-16 step by step and reached through the wide file calls,
// so that every character Windows can name arrives as itself whatever the
// code page; a step that is not valid UTF-8 gives
// ERROR_NO_UNICODE_TRANSLATION, one too long for MAX_PATH in UTF-16 units
// ERROR_FILENAME_EXCED_RANGE. On Linux the stand-in's code page is UTF-8 and
// a name is its bytes, so the option changes nothing there.
//
// Included by platform/win32.h after the platform's own declarations.
#pragma once

// A directory where walks start, held from OpenWalkRoot to CloseWalkRoot.
struct WalkRoot;

// The last error when a step is a link: the platform's error for a reparse
// point it does not follow.
constexpr DWORD kWalkReachedLink = ERROR_CANT_ACCESS_FILE;

// Options of a walk.
constexpr DWORD kWalkMakeDirectories = 0x1;  // missing steps above the last are made
constexpr DWORD kWalkReplace = 0x2;          // a file or link in the last step's place goes first
constexpr DWORD kWalkUtf8Names = 0x4;        // `relative` is UTF-8, reached through the wide calls

// Opens `directory` as the start of walks and holds it. Links in its own
// path are followed: it is the caller's. None on failure.
WalkRoot* OpenWalkRoot(LPCSTR directory);
void CloseWalkRoot(WalkRoot* root);

// Creates the file `relative` below the root, new (CREATE_NEW with
// `flagsAndAttributes`), for `desiredAccess`, shared with no one. With
// kWalkReplace a file or link in its place is removed first, never what a
// link leads to. Errors for its place: a directory ERROR_ACCESS_DENIED; a
// FIFO, socket or device ERROR_BAD_FILE_TYPE, without opening it; anything
// else, without kWalkReplace, ERROR_FILE_EXISTS. For a step above it: a link
// kWalkReachedLink, not a directory ERROR_DIRECTORY, missing (without
// kWalkMakeDirectories) ERROR_PATH_NOT_FOUND.
HANDLE CreateFileBelow(WalkRoot* root, LPCSTR relative, DWORD desiredAccess, DWORD flagsAndAttributes, DWORD options,
                       LPDWORD stoppedAt);

// Makes the directory `relative` below the root; one that is there already
// is success. With kWalkReplace a link in its place is replaced by the
// directory; anything else there gives ERROR_ALREADY_EXISTS. Steps above it
// as for CreateFileBelow.
BOOL CreateDirectoryBelow(WalkRoot* root, LPCSTR relative, DWORD options, LPDWORD stoppedAt);

// Describes what stands at `relative` below the root without following it
// and without opening it for its data: a link shows
// FILE_ATTRIBUTE_REPARSE_POINT, a FIFO, socket or device (Linux)
// FILE_ATTRIBUTE_DEVICE; the volume serial number and file index name it.
// Of the options, kWalkUtf8Names alone counts.
BOOL GetFileInformationBelow(WalkRoot* root, LPCSTR relative, LPBY_HANDLE_FILE_INFORMATION information,
                             DWORD options, LPDWORD stoppedAt);
