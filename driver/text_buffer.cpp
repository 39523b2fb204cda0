/*
 * Appends bytes to a malloc'd TextBuffer and keeps a NUL after the last byte. When there is no
 * room, the block doubles from 256 bytes (or from its capacity) until the bytes and the NUL fit.
 * FreeTextBuffer returns the buffer to its empty state.
 */
#include "driver/text_buffer.h"

#include <cstdlib>
#include <cstring>

bool AppendBytes(TextBuffer* buffer, const char* bytes, size_t count) {
  // A buffer with no data always grows, so appending zero bytes still allocates a NUL-terminated
  // block. If realloc fails, the old block and length stay as they were.
  if (count + 1 > buffer->capacity - buffer->length || !buffer->data) {
    size_t needed = buffer->length + count + 1;
    if (needed < count) return false;  // wrapped
    size_t capacity = buffer->capacity ? buffer->capacity : 256;
    while (capacity < needed) {
      if (capacity > static_cast<size_t>(-1) / 2) return false;
      capacity *= 2;
    }
    char* grown = static_cast<char*>(std::realloc(buffer->data, capacity));
    if (!grown) return false;
    buffer->data = grown;
    buffer->capacity = capacity;
  }
  std::memcpy(buffer->data + buffer->length, bytes, count);
  buffer->length += count;
  buffer->data[buffer->length] = '\0';
  return true;
}

bool AppendText(TextBuffer* buffer, const char* text) { return AppendBytes(buffer, text, std::strlen(text)); }

void FreeTextBuffer(TextBuffer* buffer) {
  std::free(buffer->data);
  *buffer = TextBuffer{};
}
