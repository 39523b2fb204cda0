#include "tools/crateload/commands.h"

#include <cinttypes>
#include <cstring>
#include <string>

#include "ziparchive/archive.h"
#include "ziparchive/name_rules.h"

namespace {

const char kUsage[] =
    "usage: crateload COMMAND [OPTIONS] ARCHIVE [DIR]\n"
    "\n"
    "Reads ZIP archives, also ones that follow other data (a self-extractor's stub).\n"
    "\n"
    "commands:\n"
    "  list [--json] ARCHIVE   one line per entry: index, attributes, compressed and\n"
    "                          uncompressed size, last write time (UTC), name;\n"
    "                          --json prints one array of objects instead\n"
    "  extract ARCHIVE DIR     unpacks every entry into DIR (made if missing), with\n"
    "                          subdirectories, attributes and times; entries whose\n"
    "                          names would leave DIR are refused and reported\n"
    "  verify ARCHIVE          reads every entry and checks its data and CRC-32\n"
    "  --help                  this text\n"
    "\n"
    "exit status: 0 success, 1 when any entry failed, 2 for usage errors\n";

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

struct Session {
  FILE* out;
  FILE* err;
  ArchiveHandle* archive = nullptr;
  int32_t count = 0;
  bool anyFailed = false;

  void Fail(const char* what, int32_t result) {
    std::fprintf(err, "crateload: %s: %s\n", what, ResultName(result));
    anyFailed = true;
  }

  bool Open(const void* source, int mode, const char* shownName) {
    archive = OpenArchive(source, 0, mode);
    if (!archive) {
      Fail(shownName, LastResult);
      return false;
    }
    ItemRecord whole;
    int32_t result = GetArchiveItem(archive, -1, &whole);
    if (result != ResultOk) {
      Fail(shownName, result);
      return false;
    }
    count = whole.index;
    return true;
  }

  // Describes entry i, or reports that it cannot be described.
  bool Describe(int32_t i, ItemRecord* item) {
    int32_t result = GetArchiveItem(archive, i, item);
    if (result == ResultOk) return true;
    std::string what = "entry " + std::to_string(i);
    Fail(what.c_str(), result);
    return false;
  }

  ~Session() {
    if (archive) CloseArchive(archive);
  }
};

int List(Session& s, const char* path, bool json) {
  if (!s.Open(path, ModeFileName, path)) return 1;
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
                   item.uncompressedSize, UtcText(item.writeTime).c_str(), item.name);
    }
  }
  if (json) std::fputs(first ? "]\n" : "\n]\n", s.out);
  return s.anyFailed ? 1 : 0;
}

int Extract(Session& s, const char* path, const char* directory) {
  // The archive is opened by handle before moving into DIR, so that a
  // relative ARCHIVE still means what the user typed; directories for the
  // entries are then made under DIR.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    s.Fail(path, ResultCannotOpenFile);
    return 1;
  }
  CreateDirectoryA(directory, nullptr);
  char saved[MAX_PATH];
  DWORD savedLength = GetCurrentDirectoryA(MAX_PATH, saved);
  if (!SetCurrentDirectoryA(directory)) {
    CloseHandle(file);
    s.Fail(directory, ResultCannotOpenFile);
    return 1;
  }
  if (s.Open(file, ModeHandle, path)) {
    for (int32_t i = 0; i < s.count; ++i) {
      ItemRecord item;
      if (!s.Describe(i, &item)) continue;
      if (!IsContainedPath(item.name)) {
        std::fprintf(s.err, "crateload: %s: refused, the name leaves the target directory\n", item.name);
        s.anyFailed = true;
        continue;
      }
      int32_t result = UnpackArchiveItem(s.archive, i, item.name, 0, ModeFileName);
      if (result != ResultOk) s.Fail(item.name, result);
    }
  }
  CloseHandle(file);
  if (savedLength > 0 && savedLength < MAX_PATH) SetCurrentDirectoryA(saved);
  return s.anyFailed ? 1 : 0;
}

int Verify(Session& s, const char* path) {
  if (!s.Open(path, ModeFileName, path)) return 1;
  static char buffer[65536];
  for (int32_t i = 0; i < s.count; ++i) {
    ItemRecord item;
    if (!s.Describe(i, &item)) continue;
    if (item.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    int32_t result;
    do {
      result = UnpackArchiveItem(s.archive, i, buffer, sizeof buffer, ModeMemory);
    } while (result == ResultMoreData);
    if (result != ResultOk) s.Fail(item.name, result);
  }
  if (!s.anyFailed) std::fprintf(s.out, "%d entries OK\n", s.count);
  return s.anyFailed ? 1 : 0;
}

int Usage(FILE* stream, int status) {
  std::fputs(kUsage, stream);
  return status;
}

}  // namespace

int RunCrateload(int argc, char** argv, FILE* out, FILE* err) {
  if (argc < 2) return Usage(err, 2);
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") return Usage(out, 0);

  Session session{out, err};
  if (command == "list") {
    bool json = argc == 4 && std::strcmp(argv[2], "--json") == 0;
    if (json) return List(session, argv[3], true);
    if (argc == 3) return List(session, argv[2], false);
  } else if (command == "extract" && argc == 4) {
    return Extract(session, argv[2], argv[3]);
  } else if (command == "verify" && argc == 3) {
    return Verify(session, argv[2]);
  }
  std::fprintf(err, "crateload: unknown command or wrong arguments: %s\n", command.c_str());
  return Usage(err, 2);
}
