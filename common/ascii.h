// ASCII letter case, for the words and names whose meaning is fixed by the
// formats and the platform ("[rename]", "qxsetup.exe", device names): only
// the letters A to Z fold, so a verdict never depends on the user's locale.
#pragma once

#include <cstddef>

// True when none of the `length` bytes at `text` passes 0x7F.
inline bool IsAscii(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the `length` bytes at `text` equal the NUL-terminated `word`,
// the ASCII letters A to Z matching in either case.
inline bool EqualIgnoringAsciiCase(const char* text, size_t length, const char* word) {
  for (size_t i = 0; i < length; ++i) {
    if (!word[i] || AsciiLower(text[i]) != AsciiLower(word[i])) return false;
  }
  return word[length] == '\0';
}
