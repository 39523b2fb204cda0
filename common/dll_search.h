// Where this process takes DLLs from. A program that a user downloads is
// started from a folder that others can write into (Downloads); Windows
// looks for most DLLs that are not KnownDLLs in the program's own folder
// first, so a DLL planted there would run inside the program (elevated, for
// an installer). Called first thing in every Crateload program.
#pragma once

#include "platform/win32.h"

// Restricts the DLL search to the system directory (SetDefaultDllDirectories,
// looked up at run time; where it is absent, SetDllDirectoryA("") takes the
// current directory out of the search) and loads from the system directory
// the DLLs that the platform fetches by name later, for the themed message
// boxes, the shell and the loader, so that a later load by name finds them
// already loaded.
void RestrictDllSearch();

// Loads a DLL from the system directory: LoadLibraryExA with
// LOAD_LIBRARY_SEARCH_SYSTEM32, or, where the platform does not know that
// flag, by its full path there. None when it is not there.
HMODULE LoadSystemLibrary(const char* name);
