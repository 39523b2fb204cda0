// Text conversions and letter case, as Windows does them for the calls the
// code makes. The stand-in's ANSI code page is UTF-8: its narrow file calls
// pass their bytes to the file system unchanged, and Linux names are UTF-8;
// a byte that is no part of UTF-8 travels as the lone surrogate U+DC00 +
// byte through the ANSI page's conversions (not through strict CP_UTF8),
// so that every name on disk can be reached through the wide calls.
// The tables are generated (make_unicode_tables.py), not written by hand.
#include <cstdint>
#include <cstring>

#include "platform/linux/kernel_objects.h"

namespace {

#include "platform/linux/unicode_tables.inc"

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `text` (of `left` bytes) as Windows does:
// shortest form only, no surrogates, nothing above U+10FFFF. Returns the
// bytes it took (at least 1); `valid` false for a sequence that is none,
// which then takes the lead byte alone and any continuation bytes that
// could still belong to it.
size_t DecodeUtf8(const unsigned char* text, size_t left, uint32_t* code, bool* valid) {
  unsigned char lead = text[0];
  *valid = true;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  size_t length;
  uint32_t value, lowest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    *valid = false;
    *code = kReplacement;
    return 1;
  }
  size_t taken = 1;
  for (; taken < length; ++taken) {
    if (taken >= left || (text[taken] & 0xC0) != 0x80) break;
    value = value << 6 | (text[taken] & 0x3F);
  }
  if (taken < length || value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *valid = false;
    *code = kReplacement;
    return taken < length ? taken : length;
  }
  *code = value;
  return length;
}

// Appends `code` as UTF-16 units at out[*count], counting only past `capacity`.
void PutUtf16(uint32_t code, WCHAR* out, int capacity, int* count) {
  WCHAR units[2];
  int n = 1;
  if (code >= 0x10000) {
    code -= 0x10000;
    units[0] = static_cast<WCHAR>(0xD800 + (code >> 10));
    units[1] = static_cast<WCHAR>(0xDC00 + (code & 0x3FF));
    n = 2;
  } else {
    units[0] = static_cast<WCHAR>(code);
  }
  for (int i = 0; i < n; ++i, ++*count) {
    if (out && *count < capacity) out[*count] = units[i];
  }
}

bool IsUtf8Page(UINT codePage) { return codePage == CP_UTF8 || codePage == CP_ACP; }
bool IsOemPage(UINT codePage) { return codePage == 437 || codePage == CP_OEMCP; }

uint32_t UpperCaseOf(uint32_t code) {
  size_t low = 0, high = sizeof kUpperCasePairs / sizeof kUpperCasePairs[0];
  while (low < high) {
    size_t middle = (low + high) / 2;
    if (kUpperCasePairs[middle][0] == code) return kUpperCasePairs[middle][1];
    if (kUpperCasePairs[middle][0] < code) low = middle + 1; else high = middle;
  }
  return code;
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

UINT GetACP() { return CP_UTF8; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideLength) {
  if (!text || length < -1 || wideLength < 0 || (!IsUtf8Page(codePage) && !IsOemPage(codePage))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t size = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  int count = 0;
  for (size_t at = 0; at < size;) {
    uint32_t code = bytes[at];
    size_t taken = 1;
    if (IsOemPage(codePage)) {
      if (code >= 0x80) code = kCodePage437High[code - 0x80];
    } else {
      bool valid = true;
      taken = DecodeUtf8(bytes + at, size - at, &code, &valid);
      if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // The ANSI page is the file system's bytes: one that is no UTF-8
      // becomes the lone surrogate U+DC00 + byte, and comes back as it was.
      if (!valid && codePage == CP_ACP) taken = 1, code = 0xDC00 + bytes[at];
    }
    PutUtf16(code, wide, wideLength, &count);
    at += taken;
  }
  if (wideLength > 0 && count > wideLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return count;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int textLength,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  // The UTF-8 page takes no default character, as on Windows.
  if (!wide || length < -1 || textLength < 0 || !IsUtf8Page(codePage) || defaultChar || usedDefaultChar) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t size = 0;
  if (length == -1) {
    while (wide[size]) ++size;
    ++size;
  } else {
    size = static_cast<size_t>(length);
  }
  int count = 0;
  for (size_t at = 0; at < size; ++at) {
    uint32_t code = wide[at];
    if (code >= 0xD800 && code <= 0xDBFF && at + 1 < size && wide[at + 1] >= 0xDC00 && wide[at + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[++at] - 0xDC00);
    } else if (code >= 0xDC80 && code <= 0xDCFF && codePage == CP_ACP) {
      if (text && count < textLength) text[count] = static_cast<char>(code - 0xDC00);
      ++count;
      continue;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      if (flags & WC_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      code = kReplacement;
    }
    unsigned char bytes[4];
    int n;
    if (code < 0x80) {
      bytes[0] = static_cast<unsigned char>(code), n = 1;
    } else if (code < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | code >> 6), n = 2;
    } else if (code < 0x10000) {
      bytes[0] = static_cast<unsigned char>(0xE0 | code >> 12), n = 3;
    } else {
      bytes[0] = static_cast<unsigned char>(0xF0 | code >> 18), n = 4;
    }
    for (int i = 1; i < n; ++i) bytes[i] = static_cast<unsigned char>(0x80 | ((code >> (6 * (n - 1 - i))) & 0x3F));
    for (int i = 0; i < n; ++i, ++count) {
      if (text && count < textLength) text[count] = static_cast<char>(bytes[i]);
    }
  }
  if (textLength > 0 && count > textLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return count;
}

// A surrogate pair is mapped as the character it makes; a lone surrogate
// stays as it is.
DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      uint32_t upper = UpperCaseOf(0x10000 + ((text[i] - 0xD800u) << 10) + (text[i + 1] - 0xDC00u)) - 0x10000;
      text[i] = static_cast<WCHAR>(0xD800 + (upper >> 10));
      text[i + 1] = static_cast<WCHAR>(0xDC00 + (upper & 0x3FF));
      ++i;
    } else {
      text[i] = static_cast<WCHAR>(UpperCaseOf(text[i]));
    }
  }
  return length;
}

bool platform_linux::NarrowPath(LPCWSTR path, std::string* narrow) {
  if (!path) return false;
  int size = WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, path, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  narrow->assign(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, path, -1, &(*narrow)[0], size, nullptr, nullptr);
  narrow->resize(static_cast<size_t>(size) - 1);
  return true;
}

void platform_linux::WideName(const char* name, WCHAR* wide, size_t capacity) {
  wide[0] = 0;
  int units = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (units <= 0 || static_cast<size_t>(units) > capacity) return;
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, units);
}
