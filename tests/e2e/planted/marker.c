/* A DLL planted beside a program: when anything loads it, it leaves a
   file named after itself in the directory CRATELOAD_MARKER_DIR names. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    char directory[MAX_PATH], module[MAX_PATH], marker[2 * MAX_PATH];
    DWORD length = GetEnvironmentVariableA("CRATELOAD_MARKER_DIR", directory, sizeof directory);
    DWORD named = GetModuleFileNameA(instance, module, sizeof module);
    if (length > 0 && length < sizeof directory && named > 0 && named < sizeof module) {
      const char* base = module;
      for (const char* p = module; *p; ++p) {
        if (*p == '\\' || *p == '/') base = p + 1;
      }
      wsprintfA(marker, "%s\\%s.loaded", directory, base);
      HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }
  return TRUE;
}
