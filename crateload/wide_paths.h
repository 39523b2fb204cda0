// Paths and names through the wide file calls, for the folders pack reads:
// every name Windows holds reaches it whatever the code page, and on Linux
// every name on disk (a byte that is no UTF-8 comes as U+DC00 + byte).
#pragma once

#include <string>

#include "platform/win32.h"

typedef std::basic_string<WCHAR> WideString;

// A path as the user gave it (the system's code page) in UTF-16.
WideString WidenAnsi(const std::string& path);

// `directory` + "\" + `name`.
WideString JoinWide(const WideString& directory, const WCHAR* name);

// The name in UTF-8. False when it is no valid Unicode (a lone surrogate;
// on Linux, a name that is not valid UTF-8).
bool Utf8Of(const WCHAR* name, std::string* utf8);

// The name as it may be printed: its characters in UTF-8, each lone
// surrogate escaped: \xNN for U+DC80 to U+DCFF (a byte of a Linux name that
// is no UTF-8), \uXXXX for any other.
std::string PrintableWideName(const WCHAR* name);
