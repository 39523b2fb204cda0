#include "common/dll_search.h"

#include "common/bounded_join.h"
#include "common/function_lookup.h"

namespace {

// DLLs that are not KnownDLLs and that the platform loads by name after a
// program has started: seen under Wine with WINEDEBUG=+loaddll (uxtheme,
// msimg32), and what Windows' themed message boxes (comctl32 6), the shell's
// ShellExecuteEx and the loader fetch on demand.
const char* const kLoadedByName[] = {
    "uxtheme.dll", "dwmapi.dll", "msimg32.dll", "version.dll", "cryptbase.dll", "cryptsp.dll", "propsys.dll",
    "profapi.dll", "userenv.dll", "apphelp.dll", "ntmarta.dll", "oleacc.dll", "wldp.dll", "sspicli.dll",
};

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFunction)(DWORD);
typedef BOOL(WINAPI* SetDllDirectoryFunction)(LPCSTR);

}  // namespace

HMODULE LoadSystemLibrary(const char* name) {
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // An older system that does not know the flag: the full path, whose
  // altered search path makes the DLL's own dependencies come from there too.
  char system[MAX_PATH];
  char path[MAX_PATH];
  UINT systemLength = GetSystemDirectoryA(system, sizeof system);
  if (systemLength == 0 || systemLength >= sizeof system || !JoinPath(path, system, name)) return nullptr;
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void RestrictDllSearch() {
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  SetDefaultDllDirectoriesFunction setDefault =
      LookUpFunction<SetDefaultDllDirectoriesFunction>(kernel, "SetDefaultDllDirectories");
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    SetDllDirectoryFunction setDirectory = LookUpFunction<SetDllDirectoryFunction>(kernel, "SetDllDirectoryA");
    if (setDirectory) setDirectory("");
  }
  for (const char* name : kLoadedByName) LoadSystemLibrary(name);
}
