// Joining paths into the fixed MAX_PATH buffers the installer works with.
#pragma once

#include "platform/win32.h"

// out = directory + "\" + name. False, with out empty, when that would not
// fit in MAX_PATH characters and its NUL: a cut path could name another file.
bool JoinPath(char (&out)[MAX_PATH], const char* directory, const char* name);
