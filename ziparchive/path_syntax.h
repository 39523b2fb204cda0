// The small pieces of Windows path syntax the library checks names with.
#pragma once

// Both separators count: archives store '/', Windows paths use '\'.
inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// ASCII letters only: a name's meaning must not depend on the user's locale.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
