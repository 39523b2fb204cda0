// Text joined into fixed buffers: the one place that keeps the bound, for
// every path and message the installer and the library build in one. A join
// that does not fit is refused whole, never cut: a cut path could name
// another file.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "platform/win32.h"

// out = the pieces one after another and a NUL, in `capacity` bytes. True
// when they fit; false, with out empty (where it has a byte), when they and
// their NUL would pass its last byte.
bool JoinBounded(char* out, size_t capacity, std::initializer_list<std::string_view> pieces);

template <size_t N>
bool JoinBounded(char (&out)[N], std::initializer_list<std::string_view> pieces) {
  return JoinBounded(out, N, pieces);
}

// out = directory + "\" + name, in MAX_PATH characters with the NUL.
inline bool JoinPath(char (&out)[MAX_PATH], const char* directory, const char* name) {
  return JoinBounded(out, {directory, "\\", name});
}

// The same for a name in UTF-8, for the wide file calls: the directory read
// in the system's code page, the name as UTF-8, the whole in MAX_PATH UTF-16
// units with the NUL. False, with out empty, when the name is not valid
// UTF-8 or the path would not fit.
bool JoinWidePath(WCHAR (&out)[MAX_PATH], const char* directory, const char* utf8Name);
