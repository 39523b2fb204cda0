#include "tests/support/allocation_faults.h"

#include <new>

namespace allocation_faults {
namespace {
unsigned countdown = 0;  // 0: disarmed

bool ShouldFail() {
  if (countdown == 0) return false;
  return --countdown == 0;
}
}  // namespace

void FailNth(unsigned n) { countdown = n; }
void Reset() { countdown = 0; }

}  // namespace allocation_faults

// Replacements of the nothrow forms only; they defer to the ordinary operator
// so that allocation and release still pair up (and sanitizers still watch).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (allocation_faults::ShouldFail()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (allocation_faults::ShouldFail()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
