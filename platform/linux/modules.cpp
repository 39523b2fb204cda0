#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/fault_injection.h"
#include "platform/linux/simulation_state.h"

using namespace platform_simulation;

namespace {

// Stand-ins for the executable's own module, the system DLLs the code asks
// for by name, and any other DLL.
char mainModule;
char user32Module;
char kernel32Module;
char advapi32Module;
char ntdllModule;
char otherModule;

HMODULE SystemModule(const char* name) {
  struct {
    const char* name;
    HMODULE module;
  } const kModules[] = {{"USER32", &user32Module},
                        {"KERNEL32", &kernel32Module},
                        {"ADVAPI32", &advapi32Module},
                        {"NTDLL", &ntdllModule}};
  for (const auto& known : kModules) {
    size_t length = std::strlen(known.name);
    // The prefix match ignores case and must be followed by nothing or by ".DLL". For example,
    // "kernel32" and "Kernel32.dll" both give &kernel32Module, while "KERNEL32X.DLL" fails because
    // "X.DLL" is neither.
    if (strncasecmp(name, known.name, length) == 0 && (name[length] == '\0' || strcasecmp(name + length, ".DLL") == 0)) {
      return known.module;
    }
  }
  return nullptr;
}

BOOL SimulatedSetLayeredWindowAttributes(HWND handle, COLORREF key, BYTE alpha, DWORD flags) {
  Window* window = FindWindowObject(handle);
  // As on Windows, only a window with the layered style takes the attributes.
  if (!window || !(window->record.exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The attributes are stored on the window record; the flag records that they were set at least
  // once.
  window->record.layeredAttributesSet = true;
  window->record.layeredKey = key;
  window->record.layeredAlpha = alpha;
  window->record.layeredFlags = flags;
  return TRUE;
}

// Keeps the low 16 bits of the pointer value, which is where MAKEINTRESOURCE places an integer id.
WORD IntegerId(LPCSTR name) { return static_cast<WORD>(reinterpret_cast<uintptr_t>(name)); }

// Through void (*)(void), the type that matches every function type.
template <typename Function>
FARPROC AsFarProc(Function* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// The calls that code looks up at run time, each offered only while the
// simulated system has it.
struct Export {
  HMODULE module;
  const char* name;
  FARPROC function;
  // The predicate runs on every lookup, not once at startup, so changing the state between calls
  // changes what GetProcAddress returns.
  bool (*offered)();
};

// A name matches only together with its module, so asking USER32 for a KERNEL32 export finds
// nothing. GetSystemWindowsDirectoryA is the one export that is always offered.
const Export kExports[] = {
    {&user32Module, "SetLayeredWindowAttributes", AsFarProc(&SimulatedSetLayeredWindowAttributes),
     [] { return TheState().layeredAvailable; }},
    {&kernel32Module, "GetDiskFreeSpaceExA", AsFarProc(&GetDiskFreeSpaceExA),
     [] { return TheState().diskFreeSpaceQueryAvailable; }},
    {&kernel32Module, "SetDefaultDllDirectories", AsFarProc(&SetDefaultDllDirectories),
     [] { return TheState().defaultDllDirectoriesAvailable; }},
    {&kernel32Module, "SetDllDirectoryA", AsFarProc(&SetDllDirectoryA), [] { return TheState().dllDirectoryAvailable; }},
    {&kernel32Module, "GetFinalPathNameByHandleA", AsFarProc(&GetFinalPathNameByHandleA),
     [] { return TheState().finalPathAvailable; }},
    {&ntdllModule, "NtCreateFile", AsFarProc(&NtCreateFile), [] { return TheState().ntCreateFileAvailable; }},
    {&kernel32Module, "GetSystemWindowsDirectoryA", AsFarProc(&GetSystemWindowsDirectoryA), [] { return true; }},
    {&advapi32Module, "OpenProcessToken", AsFarProc(&OpenProcessToken),
     [] { return TheState().securityFunctionsAvailable; }},
    {&advapi32Module, "GetTokenInformation", AsFarProc(&GetTokenInformation),
     [] { return TheState().securityFunctionsAvailable; }},
    {&advapi32Module, "ConvertSidToStringSidA", AsFarProc(&ConvertSidToStringSidA),
     [] { return TheState().securityFunctionsAvailable; }},
    {&advapi32Module, "ConvertStringSecurityDescriptorToSecurityDescriptorA",
     AsFarProc(&ConvertStringSecurityDescriptorToSecurityDescriptorA),
     [] { return TheState().securityFunctionsAvailable; }},
};

}  // namespace

namespace platform_simulation {

void SetLayeredWindowsAvailable(bool available) { TheState().layeredAvailable = available; }

void AddResource(WORD type, WORD id, const std::string& bytes, WORD language) {
  // operator[] assigns into any existing element, so a second call with the same type, id and
  // language replaces the bytes.
  TheState().resources[{type, id, language}] = bytes;
}

}  // namespace platform_simulation

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  // A null name asks for the executable's own module.
  if (!moduleName) return &mainModule;
  if (HMODULE module = SystemModule(moduleName)) return module;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  // Lookups by ordinal (IS_INTRESOURCE names) never match and fail with ERROR_PROC_NOT_FOUND.
  if (!IS_INTRESOURCE(procName)) {
    for (const Export& entry : kExports) {
      // The name comparison is case-sensitive, and the predicate runs only after the module and
      // the name have both matched.
      if (module == entry.module && std::strcmp(procName, entry.name) == 0 && entry.offered()) return entry.function;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

// Every system DLL loads; the simulation records which, and how.
HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE, DWORD flags) {
  char flagText[16];
  // flagText holds at most 15 characters: a space, "0x" and up to eight hex digits fit.
  std::snprintf(flagText, sizeof flagText, " 0x%x", flags);
  // The call is journaled before validation, so rejected calls also appear in the journal.
  Journal(std::string("LoadLibraryExA ") + (fileName ? fileName : "") + flagText);
  if (!fileName || !fileName[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The flag is unknown where SetDefaultDllDirectories is.
  if ((flags & LOAD_LIBRARY_SEARCH_SYSTEM32) && !TheState().defaultDllDirectoriesAvailable) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const char* base = std::strrchr(fileName, '\\');
  HMODULE module = SystemModule(base ? base + 1 : fileName);
  // Any other name also succeeds, with one handle shared by all such DLLs.
  return module ? module : &otherModule;
}

// The running program itself is the executable's module.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (module && module != &mainModule) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  // A size of zero, or a failed readlink, returns 0 without touching the buffer.
  if (length <= 0 || size == 0) return 0;
  // When the path does not fit, it is cut to size-1 characters. For example, a 20-byte path with
  // size 8 copies 7 bytes, adds the NUL and sets ERROR_INSUFFICIENT_BUFFER.
  DWORD copied = static_cast<DWORD>(length) < size ? static_cast<DWORD>(length) : size - 1;
  std::memcpy(fileName, path, copied);
  fileName[copied] = '\0';
  if (static_cast<DWORD>(length) >= size) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return copied;
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  std::string path = TheState().windowsDirectory + "\\system32";
  // When the buffer is too small, the return is the size needed including the NUL. For example,
  // "C:\Windows" becomes "C:\Windows\system32", 19 characters, so a 10-byte buffer gets 20. On
  // success the count excludes the NUL.
  if (path.size() + 1 > size) return static_cast<UINT>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<UINT>(path.size());
}

BOOL SetDefaultDllDirectories(DWORD directoryFlags) {
  char line[48];
  std::snprintf(line, sizeof line, "SetDefaultDllDirectories 0x%x", directoryFlags);
  Journal(line);
  return TRUE;
}

BOOL SetDllDirectoryA(LPCSTR pathName) {
  Journal(std::string("SetDllDirectoryA \"") + (pathName ? pathName : "(none)") + "\"");
  return TRUE;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  // Only integer ids on the main module are looked up; a string name or another module returns
  // null without setting an error.
  if ((module && module != &mainModule) || !IS_INTRESOURCE(name) || !IS_INTRESOURCE(type)) return nullptr;
  // FindResourceBytes takes the type first, the reverse of FindResourceA's argument order.
  std::string* bytes = platform_simulation::FindResourceBytes(IntegerId(type), IntegerId(name));
  if (!bytes) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  // The handle is the address of the stored string, which SizeofResource and LockResource read
  // back.
  return reinterpret_cast<HRSRC>(bytes);
}

BOOL EnumResourceLanguagesA(HMODULE module, LPCSTR type, LPCSTR name, ENUMRESLANGPROCA enumFunction, LONG_PTR param) {
  if ((module && module != &mainModule) || !IS_INTRESOURCE(name) || !IS_INTRESOURCE(type) || !enumFunction) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WORD typeId = IntegerId(type), nameId = IntegerId(name);
  bool any = false;
  // Every stored language for the matching type and id goes to the callback in container order; a
  // FALSE return stops the walk with ERROR_RESOURCE_ENUM_USER_STOP.
  for (const auto& resource : TheState().resources) {
    if (std::get<0>(resource.first) != typeId || std::get<1>(resource.first) != nameId) continue;
    any = true;
    if (!enumFunction(&mainModule, type, name, std::get<2>(resource.first), param)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  }
  if (!any) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return any ? TRUE : FALSE;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? static_cast<DWORD>(reinterpret_cast<std::string*>(resource)->size()) : 0;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (platform_faults::ShouldFail(platform_faults::Call::LoadResource)) return nullptr;
  return resource;
}

LPVOID LockResource(HGLOBAL resourceData) {
  if (platform_faults::ShouldFail(platform_faults::Call::LockResource)) return nullptr;
  // The memory returned belongs to the stored string in the simulation state and stays there after
  // the call.
  return resourceData ? &(*static_cast<std::string*>(resourceData))[0] : nullptr;
}
