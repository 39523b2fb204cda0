#include "ziparchive/archive.h"

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

bool IsContainedPath(const char* name) {
  if (!name || !name[0] || IsSeparator(name[0])) return false;
  const char* step = name;  // start of the current path step
  for (const char* p = name;; ++p) {
    // A colon names a drive, or on Windows a file's alternate data stream.
    if (*p == ':') return false;
    if (*p == '\0' || IsSeparator(*p)) {
      if (p - step == 2 && step[0] == '.' && step[1] == '.') return false;
      if (*p == '\0') return true;
      step = p + 1;
    }
  }
}
