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

// Names are bytes of the archive's code page; outside ASCII they are written
// as the code points of the same bytes, so the output is always valid JSON.
std::string JsonString(const char* text) {
  std::string out = "\"";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p < 0x20 || *p >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", *p);
      out += escaped;
    } else {
      out += static_cast<char>(*p);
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
                   first ? "" : ",", item.index, JsonString(item.name).c_str(), item.attributes,
                   item.compressedSize, item.uncompressedSize, Ticks(item.writeTime), Ticks(item.accessTime),
                   Ticks(item.creationTime));
      first = false;
    } else {
      std::fprintf(s.out, "%5d  0x%08x %10u %10u  %s  %s\n", item.index, item.attributes, item.compressedSize,
                   item.uncompressedSize, UtcText(item.writeTime).c_str(), PrintableName(item.name).c_str());
    }
  }
  if (json) std::fputs(first ? "]\n" : "\n]\n", s.out);
  return s.anyFailed ? 1 : 0;
}
