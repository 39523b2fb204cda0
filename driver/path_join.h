// Joining paths into the fixed MAX_PATH buffers the installer works with.
#pragma once

#include "platform/win32.h"

// out = directory + "\" + name. False, with out empty, when that would not
// fit in MAX_PATH characters and its NUL: a cut path could name another file.
bool JoinPath(char (&out)[MAX_PATH], const char* directory, const char* name);

// The same for a name in UTF-8, for the wide file calls: the directory read
// in the system's code page, the name as UTF-8, the whole in UTF-16 units.
// False, with out empty, when the name is not valid UTF-8 or the path
// would not fit.
bool JoinWidePath(WCHAR (&out)[MAX_PATH], const char* directory, const char* utf8Name);
