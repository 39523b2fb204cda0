#include "driver/path_join.h"

#include <cstring>

bool JoinPath(char (&out)[MAX_PATH], const char* directory, const char* name) {
  size_t directoryLength = std::strlen(directory);
  size_t nameLength = std::strlen(name);
  out[0] = '\0';
  if (directoryLength + 1 + nameLength >= MAX_PATH) return false;
  std::memcpy(out, directory, directoryLength);
  out[directoryLength] = '\\';
  std::memcpy(out + directoryLength + 1, name, nameLength + 1);
  return true;
}
