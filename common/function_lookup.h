// Calls that not every supported Windows has are looked up at run time, so
// that the executables still start where they are missing.
#pragma once

#include "platform/win32.h"

// The function `name` of `module` as a pointer of type Function, or none when
// the module is none or lacks it.
template <typename Function>
Function LookUpFunction(HMODULE module, const char* name) {
  FARPROC found = module ? GetProcAddress(module, name) : nullptr;
  // Through void (*)(void), the type that matches every function type.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}
