/*
 * Builds the fixed MAX_PATH paths and refuses any that do not fit whole, so no path is ever cut
 * short.
 */
#include "driver/path_join.h"

#include <cstring>

bool JoinPath(char (&out)[MAX_PATH], const char* directory, const char* name) {
  size_t directoryLength = std::strlen(directory);
  size_t nameLength = std::strlen(name);
  out[0] = '\0';
  // The 1 is the separator, and ">=" keeps room for the NUL: 200 + 1 + 59 = 260 is refused.
  if (directoryLength + 1 + nameLength >= MAX_PATH) return false;
  std::memcpy(out, directory, directoryLength);
  out[directoryLength] = '\\';
  std::memcpy(out + directoryLength + 1, name, nameLength + 1);
  return true;
}

bool JoinWidePath(WCHAR (&out)[MAX_PATH], const char* directory, const char* utf8Name) {
  out[0] = 0;
  int directoryUnits = MultiByteToWideChar(CP_ACP, 0, directory, -1, out, MAX_PATH);
  // directoryUnits counts the NUL, so the separator takes its place at directoryUnits - 1, and the
  // name starts right after it.
  if (directoryUnits <= 0 || directoryUnits + 1 >= MAX_PATH) {
    out[0] = 0;
    return false;
  }
  // Where the directory's NUL was: the separator, then the name and its NUL.
  WCHAR* name = out + directoryUnits;
  out[directoryUnits - 1] = '\\';
  int nameUnits = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Name, -1, name, MAX_PATH - directoryUnits);
  if (nameUnits <= 0) {
    out[0] = 0;
    return false;
  }
  return true;
}
