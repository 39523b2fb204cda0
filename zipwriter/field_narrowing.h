// The ZIP writer's one narrowing. Every count, size and offset it writes
// goes into a 16- or 32-bit field through NarrowToField, so a value too large
// for its field is refused instead of wrapped (65,536 entries would read as
// none). The writer builds with -Wconversion: no other narrowing compiles
// without a cast that shows.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

// field = value, when it fits the field's width; else false, field untouched.
template <typename Field>
bool NarrowToField(uint64_t value, Field* field) {
  static_assert(std::is_unsigned<Field>::value && sizeof(Field) < sizeof(uint64_t), "an unsigned field narrower than 64 bits");
  if (value > std::numeric_limits<Field>::max()) return false;
  *field = static_cast<Field>(value);
  return true;
}
