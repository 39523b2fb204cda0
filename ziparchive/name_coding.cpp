#include <cstring>

#include "common/ascii.h"
#include "ziparchive/zip_archive.h"
#include "ziparchive/zip_format.h"

using namespace zip_format;

namespace {

// The platform's own UTF-8 decoder judges: shortest forms, no surrogates.
bool IsValidUtf8(const char* name, uint32_t length) {
  return length == 0 ||
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, static_cast<int>(length), nullptr, 0) > 0;
}

}  // namespace

uint32_t NameCodingOf(uint32_t flags, uint32_t versionMadeBy, const char* name, uint32_t length) {
  if (flags & kFlagUtf8Name) return NameUtf8;
  // Unflagged names from a Unix host are their file system's bytes: UTF-8
  // when they decode as such (7-Zip and libarchive read them so too). An
  // ASCII name reads the same either way and keeps the code page.
  bool unix = (versionMadeBy >> 8) == kHostUnix;
  if (unix && !IsAscii(name, length) && IsValidUtf8(name, length)) return NameUtf8;
  return NameCodePage;
}
