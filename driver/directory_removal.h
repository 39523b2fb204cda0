// Removing the installer's working directory: at once when a run fails, or
// at the next restart once the setup program may be using the files.
#pragma once

// True when the platform knows the path (GetFileAttributes succeeds).
bool FileExists(const char* path);

// Deletes the directory and everything in it through the shell, silently.
void RemoveTreeNow(const char* directory);

// Has the directory's direct entries, then the directory itself, deleted at
// the next restart: MoveFileEx with delayed deletion, or, where the first
// such call fails, the "[rename]" section of "wininit.ini" in the Windows
// directory. An existing "wininit.ini" that cannot be read in full is left
// untouched.
void RemoveTreeAtRestart(const char* directory);
