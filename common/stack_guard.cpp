// The stack protector's guard and its failure path, for the Windows
// executables. The compiler's own runtime (libssp) seeds the guard in a
// constructor through CryptAcquireContextA, which loads a cryptographic
// provider and the DLLs it needs by name before main or WinMain has run:
// from the program's own folder, before the DLL search can be restricted.
// Defining the symbols here keeps that runtime out of the link (its string
// and memory checks still come from it), and the guard is seeded from what
// the process already has, as the platform's own compiler seeds its cookie:
// nothing here loads a DLL.
#include <x86intrin.h>

#include <cstdint>

#include "platform/win32.h"

namespace {

// What the process ends with when a check fails, the code Windows gives an
// overrun stack buffer.
constexpr UINT kStackBufferOverrun = 0xC0000409u;

// Used only should every source below give nothing.
constexpr uintptr_t kFallbackGuard = 0x2f8e7c19u;

[[noreturn]] void EndAtOnce() {
  // Nothing from the smashed frame is trusted: no exception is raised (its
  // handlers live on that stack), nothing is written, the process just ends.
  TerminateProcess(GetCurrentProcess(), kStackBufferOverrun);
  for (;;) {
  }
}

}  // namespace

extern "C" {

uintptr_t __stack_chk_guard = kFallbackGuard;

// Called by every protected function whose guard copy was overwritten.
[[noreturn]] void __stack_chk_fail() { EndAtOnce(); }

// Called by the checked string and memory calls (_FORTIFY_SOURCE) when a
// copy would overrun its destination.
[[noreturn]] void __chk_fail() { EndAtOnce(); }

}  // extern "C"

namespace {

// Seeds the guard before any other constructor of ours runs and long before
// main: the time in two resolutions, the cycle counter, the process and
// thread ids and where the system put the stack and the image. Not itself
// protected: it changes the guard between its entry and its return.
__attribute__((constructor(101), no_stack_protector)) void SeedStackGuard() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t cycles = __rdtsc();
  uintptr_t seed = now.dwLowDateTime ^ now.dwHighDateTime;
  seed ^= static_cast<uintptr_t>(counter.LowPart) ^ (static_cast<uintptr_t>(counter.HighPart) << 16);
  seed ^= static_cast<uintptr_t>(cycles) ^ static_cast<uintptr_t>(cycles >> 32);
  seed ^= static_cast<uintptr_t>(GetCurrentProcessId()) << 8;
  seed ^= static_cast<uintptr_t>(GetCurrentThreadId()) << 20;
  seed ^= GetTickCount();
  seed ^= reinterpret_cast<uintptr_t>(&now) ^ reinterpret_cast<uintptr_t>(&SeedStackGuard);
  __stack_chk_guard = seed ? seed : kFallbackGuard;
}

}  // namespace
