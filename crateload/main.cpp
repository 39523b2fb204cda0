#include <cstdio>

#include "common/dll_search.h"
#include "crateload/commands.h"

int main(int argc, char** argv) {
  // Before anything can load a DLL by name: none from the tool's folder.
  RestrictDllSearch();
  return RunCrateload(argc, argv, stdout, stderr);
}
