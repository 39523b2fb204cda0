// Comparing names the way the installer's rules ask: ASCII letters A to Z
// match without regard to case, whatever the user's locale.
#pragma once

#include <cstddef>

// True when the `length` bytes at `text` equal the NUL-terminated `word`.
bool EqualIgnoringAsciiCase(const char* text, size_t length, const char* word);
