// A growing, NUL-terminated byte buffer on malloc, for the few places of the
// installer that build text of unknown length. Appends report failure when
// memory runs out; the buffer then keeps what it had.
#pragma once

#include <cstddef>

struct TextBuffer {
  char* data = nullptr;  // NUL-terminated once anything was appended
  size_t length = 0;
  size_t capacity = 0;
};

bool AppendBytes(TextBuffer* buffer, const char* bytes, size_t count);
bool AppendText(TextBuffer* buffer, const char* text);
void FreeTextBuffer(TextBuffer* buffer);
