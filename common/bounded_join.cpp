#include "common/bounded_join.h"

#include <cstring>

bool JoinBounded(char* out, size_t capacity, std::initializer_list<std::string_view> pieces) {
  if (capacity == 0) return false;
  out[0] = '\0';
  // Each piece must leave room for the NUL: total stays below capacity, and
  // nothing is added before every piece is known to fit.
  size_t total = 0;
  for (std::string_view piece : pieces) {
    if (piece.size() >= capacity - total) return false;
    total += piece.size();
  }
  char* at = out;
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  }
  *at = '\0';
  return true;
}

bool JoinWidePath(WCHAR (&out)[MAX_PATH], const char* directory, const char* utf8Name) {
  out[0] = 0;
  int directoryUnits = MultiByteToWideChar(CP_ACP, 0, directory, -1, out, MAX_PATH);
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
