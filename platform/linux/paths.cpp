/*
 * Turns every backslash of a Windows path into a slash; a null path gives an empty string.
 */
#include "platform/linux/kernel_objects.h"

namespace platform_linux {

std::string NativePath(LPCSTR path) {
  std::string native = path ? path : "";
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

}  // namespace platform_linux
