// The installer's working directory: a fresh directory under the user's
// temporary directory, named by the platform's temporary-name service.
#pragma once

#include "platform/win32.h"

// The user's temporary directory, as the platform gives it (ending in a
// separator). False when the platform gives none that fits.
bool GetTemporaryDirectory(char (&temporary)[MAX_PATH]);

// Makes a fresh, empty working directory in `temporary` and puts its path in
// `directory`. False when no name could be had from the platform or the
// directory could not be made as ours: nothing may then be unpacked into it
// or removed.
bool MakeWorkingDirectory(const char* temporary, char (&directory)[MAX_PATH]);
