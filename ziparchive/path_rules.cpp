#include "ziparchive/archive.h"
#include "ziparchive/path_syntax.h"

namespace {

// Windows opens a device, not a file, for these names in any directory and
// with any extension: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9.
bool IsDeviceName(const char* step, const char* end) {
  const char* stem = step;
  while (stem < end && *stem != '.' && *stem != ' ') ++stem;
  size_t length = static_cast<size_t>(stem - step);
  char name[5] = {};
  if (length < 3 || length > 4) return false;
  for (size_t i = 0; i < length; ++i) name[i] = AsciiLower(step[i]);
  static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
  if (length == 3) {
    for (const char* device : kDevices) {
      if (name[0] == device[0] && name[1] == device[1] && name[2] == device[2]) return true;
    }
    return false;
  }
  bool numbered = (name[0] == 'c' && name[1] == 'o' && name[2] == 'm') || (name[0] == 'l' && name[1] == 'p' && name[2] == 't');
  return numbered && name[3] >= '1' && name[3] <= '9';
}

}  // namespace

bool IsContainedPath(const char* name) {
  if (!name || !name[0] || IsPathSeparator(name[0])) return false;
  const char* step = name;  // start of the current path step
  for (const char* p = name;; ++p) {
    // A colon names a drive, or on Windows a file's alternate data stream.
    if (*p == ':') return false;
    if (*p == '\0' || IsPathSeparator(*p)) {
      if (p - step == 2 && step[0] == '.' && step[1] == '.') return false;
      if (IsDeviceName(step, p)) return false;
      if (*p == '\0') return true;
      step = p + 1;
    }
  }
}
