// The path a held directory really has, whatever links led to it. The run
// builds every path it uses from this, found once right after the directory
// is made and held, so that a link in the temporary directory's path that
// another process re-points afterwards changes nothing the run does.
#pragma once

#include "platform/win32.h"

enum class FinalPathResult {
  Found,    // `path` holds the final path
  Unknown,  // the platform cannot tell (GetFinalPathNameByHandleA came with Vista)
  Failed,   // the platform could not give it, or it does not fit MAX_PATH
};

// The final path of the open `handle` (links, junctions and short names
// resolved, as the platform gives it for the volume's drive letter) into
// `path`, without the "\\?\" the platform puts before it ("\\?\UNC\server"
// becomes "\\server"). `path` is written only when Found.
FinalPathResult GetFinalPath(HANDLE handle, char (&path)[MAX_PATH]);

// True when a step of `path` after its volume (a drive "C:", a share
// "\\server\share", or the root) is a link, junction or mount point, or
// cannot be examined: such a path could lead elsewhere later.
bool PassesThroughLink(const char* path);
