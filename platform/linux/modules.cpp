#include <strings.h>

#include <cstring>

#include "platform/linux/fault_injection.h"
#include "platform/linux/simulation_state.h"

using namespace platform_simulation;

namespace {

// Stand-ins for the executable's own module, USER32.DLL and KERNEL32.DLL.
char mainModule;
char user32Module;
char kernel32Module;

typedef BOOL (*SetLayeredWindowAttributesFunction)(HWND, COLORREF, BYTE, DWORD);

BOOL SimulatedSetLayeredWindowAttributes(HWND handle, COLORREF key, BYTE alpha, DWORD flags) {
  Window* window = FindWindowObject(handle);
  // As on Windows, only a window with the layered style takes the attributes.
  if (!window || !(window->record.exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  window->record.layeredAttributesSet = true;
  window->record.layeredKey = key;
  window->record.layeredAlpha = alpha;
  window->record.layeredFlags = flags;
  return TRUE;
}

WORD IntegerId(LPCSTR name) { return static_cast<WORD>(reinterpret_cast<uintptr_t>(name)); }

}  // namespace

namespace platform_simulation {

void SetLayeredWindowsAvailable(bool available) { TheState().layeredAvailable = available; }

void AddResource(WORD type, WORD id, const std::string& bytes) { TheState().resources[{type, id}] = bytes; }

}  // namespace platform_simulation

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return &mainModule;
  if (strcasecmp(moduleName, "USER32.DLL") == 0 || strcasecmp(moduleName, "USER32") == 0) return &user32Module;
  if (strcasecmp(moduleName, "KERNEL32.DLL") == 0 || strcasecmp(moduleName, "KERNEL32") == 0) return &kernel32Module;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module == &user32Module && !IS_INTRESOURCE(procName) &&
      std::strcmp(procName, "SetLayeredWindowAttributes") == 0 && TheState().layeredAvailable) {
    // Through void (*)(void), the type that matches every function type.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&SimulatedSetLayeredWindowAttributes));
  }
  if (module == &kernel32Module && !IS_INTRESOURCE(procName) && std::strcmp(procName, "GetDiskFreeSpaceExA") == 0 &&
      TheState().diskFreeSpaceQueryAvailable) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GetDiskFreeSpaceExA));
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if ((module && module != &mainModule) || !IS_INTRESOURCE(name) || !IS_INTRESOURCE(type)) return nullptr;
  auto& resources = TheState().resources;
  auto it = resources.find({IntegerId(type), IntegerId(name)});
  if (it == resources.end()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(&it->second);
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
  return resourceData ? &(*static_cast<std::string*>(resourceData))[0] : nullptr;
}
