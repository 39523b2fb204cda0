// The one header through which the code reaches the platform: the real Win32
// API on Windows, our POSIX-backed stand-in elsewhere. Code outside platform/
// includes this and never asks which target it is built for.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <winternl.h>
// The separator paths are shown with, as the platform's users type them.
#define PLATFORM_PATH_SEPARATOR '\\'
#else
#include "platform/linux/win32_api.h"
#endif

#include "platform/walk_below.h"
