// crateload list: one line per entry, or one JSON array.
#include <cinttypes>
#include <string>

#include "crateload/commands.h"
#include "crateload/session.h"

namespace {

uint64_t Ticks(const FILETIME& time) {
  return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

std::string UtcText(const FILETIME& time) {
  SYSTEMTIME fields{};
  if (!FileTimeToSystemTime(&time, &fields)) return "(no valid time)";
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", fields.wYear, fields.wMonth, fields.wDay,
                fields.wHour, fields.wMinute, fields.wSecond);
  return text;
}

// A name in UTF-8 as a JSON string: its characters as they are, what JSON
// must escape escaped, and a byte that is no UTF-8 (a flagged name may hold
// one) as the lone surrogate \udcNN, as Python's surrogateescape has it, so
// that the output is always valid JSON and the bytes can be recovered.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
  while (*p) {
    char escaped[8];
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p++);
    } else if (*p < 0x20) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", *p++);
      out += escaped;
    } else if (*p < 0x80) {
      out += static_cast<char>(*p++);
    } else {
      uint32_t code = 0;
      size_t length = Utf8Sequence(p, &code);
      if (length > 0) {
        out.append(reinterpret_cast<const char*>(p), length);
        p += length;
      } else {
        std::snprintf(escaped, sizeof escaped, "\\udc%02x", *p++);
        out += escaped;
      }
    }
  }
  return out + "\"";
}

}  // namespace

int ListCommand(Session& s, const char* path, bool json) {
  if (!s.Open(path)) return 1;
  if (json) std::fputs("[", s.out);
  bool first = true;
  for (int32_t i = 0; i < s.count; ++i) {
    ItemRecord item;
    if (!s.Describe(i, &item)) continue;
    if (json) {
      std::fprintf(s.out,
                   "%s\n  {\"index\": %d, \"name\": %s, \"attributes\": %u, \"compressedSize\": %u, "
                   "\"uncompressedSize\": %u, \"writeTime\": %" PRIu64 ", \"accessTime\": %" PRIu64
                   ", \"creationTime\": %" PRIu64 "}",
                   first ? "" : ",", item.index, JsonString(EntryName(item)).c_str(), item.attributes,
                   item.compressedSize, item.uncompressedSize, Ticks(item.writeTime), Ticks(item.accessTime),
                   Ticks(item.creationTime));
      first = false;
    } else {
      std::fprintf(s.out, "%5d  0x%08x %10u %10u  %s  %s\n", item.index, item.attributes, item.compressedSize,
                   item.uncompressedSize, UtcText(item.writeTime).c_str(), PrintableName(EntryName(item).c_str()).c_str());
    }
  }
  if (json) std::fputs(first ? "]\n" : "\n]\n", s.out);
  if (!json) std::fputs(s.VersionLines().c_str(), s.out);
  return s.anyFailed ? 1 : 0;
}
