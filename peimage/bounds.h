// The two sums every offset and size of an image goes through, in 64 bits
// so that two 32-bit fields added never wrap: whether a range lies inside
// what holds it, and where the next aligned boundary is.
#pragma once

#include <cstdint>

namespace pe {

// Fits `length` bytes at `offset` inside `size`, added without overflow.
inline bool Inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// `value` rounded up to a multiple of `alignment`, a power of two.
inline uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  return (value + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
}

}  // namespace pe
