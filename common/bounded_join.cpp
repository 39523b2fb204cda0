#include "common/bounded_join.h"

#include <cstring>

bool JoinBounded(char* out, size_t capacity, std::initializer_list<std::string_view> pieces) {
  if (capacity == 0) return false;
  out[0] = '\0';
  // Each piece must leave room for the NUL: total stays below capacity, and
  // nothing is added before every piece is known to fit.
  size_t total = 0;
  for (std::string_view piece : pieces) {
    if (piece.size() >= capacity - total) return false;
    total += piece.size();
  }
  char* at = out;
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  }
  *at = '\0';
  return true;
}
