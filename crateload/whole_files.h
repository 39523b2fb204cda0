// Whole files in and out, through the platform, for crateload pack.
#pragma once

#include <string>

#include "platform/win32.h"

// Reads the file at `path`. False, with the platform's error code in
// `error`, when it cannot be opened or read in full, or passes 2 GiB.
bool ReadWholeFile(const char* path, std::string* bytes, DWORD* error);
// The same through the wide calls.
bool ReadWholeFile(LPCWSTR path, std::string* bytes, DWORD* error);

// Writes `bytes` as the file at `path`, replacing what is there. False, with
// the platform's error code, when it cannot; a file cut short by a failed
// write is removed.
bool WriteWholeFile(const char* path, const std::string& bytes, DWORD* error);
