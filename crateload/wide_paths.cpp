/*
 * Converts between the code page, UTF-16 and UTF-8 for the wide file calls, joins paths, and makes
 * names printable. PrintableWideName cuts a name at each lone surrogate, converts the valid runs
 * between them through Utf8Of and PrintableName, and escapes each surrogate itself.
 */
#include "crateload/wide_paths.h"

#include <cstdio>

#include "crateload/session.h"

WideString WidenAnsi(const std::string& path) {
  int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  // If the conversion fails, the result is an empty path.
  if (units <= 0) return WideString();
  WideString wide(static_cast<size_t>(units), 0);
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], units);
  wide.resize(static_cast<size_t>(units) - 1);
  return wide;
}

WideString JoinWide(const WideString& directory, const WCHAR* name) {
  WideString joined = directory;
  joined.push_back('\\');
  joined += name;
  return joined;
}

bool Utf8Of(const WCHAR* name, std::string* utf8) {
  int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  utf8->assign(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, &(*utf8)[0], size, nullptr, nullptr);
  utf8->resize(static_cast<size_t>(size) - 1);
  return true;
}

std::string PrintableWideName(const WCHAR* name) {
  std::string shown;
  const WCHAR* run = name;
  for (const WCHAR* p = name;; ++p) {
    bool high = *p >= 0xD800 && *p <= 0xDBFF, low = *p >= 0xDC00 && *p <= 0xDFFF;
    // p[1] is at worst the terminating NUL, and p[-1] is read only after p > name.
    bool lone = (high && !(p[1] >= 0xDC00 && p[1] <= 0xDFFF)) || (low && !(p > name && p[-1] >= 0xD800 && p[-1] <= 0xDBFF));
    if (!lone && *p) continue;
    std::string piece;
    if (p > run && Utf8Of(WideString(run, p).c_str(), &piece)) shown += PrintableName(piece.c_str());
    if (!*p) break;
    char escaped[8];
    // Applies to a byte that was not UTF-8 on Linux; for example U+DC9B prints as \x9b.
    if (*p >= 0xDC80 && *p <= 0xDCFF) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(*p - 0xDC00));
    } else {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(*p));
    }
    shown += escaped;
    run = p + 1;
  }
  return shown;
}
