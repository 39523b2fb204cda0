/*
 * Matches only when the word is exactly `length` bytes long, with ASCII case folded.
 */
#include "driver/ascii_text.h"

#include "ziparchive/path_syntax.h"

bool EqualIgnoringAsciiCase(const char* text, size_t length, const char* word) {
  for (size_t i = 0; i < length; ++i) {
    if (!word[i] || AsciiLower(text[i]) != AsciiLower(word[i])) return false;
  }
  return word[length] == '\0';
}
