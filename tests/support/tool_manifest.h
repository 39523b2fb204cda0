// The manifest of the archives that real tools made for the tests
// (tests/data/make_tool_archives.py): what went into each, computed from the
// files themselves, so tests compare what they read with the truth.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

struct ToolEntry {
  uint32_t size = 0;
  uint32_t crc = 0;
  uint32_t year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;  // as stored: local, even seconds
};

// Which times an archive's entries carry.
enum class ToolTimes {
  Extended,  // Info-ZIP's "UT" block: the files' true Unix time (the manifest's stamp)
  Dos,       // the DOS date-time alone
  None,      // the moment the archive was made: not checked
};

struct ToolArchive {
  std::string file;     // under testdata/
  std::string sources;  // the directory under testdata/ that holds its files, with backslashes
  uint32_t prefix = 0;
  uint32_t entryCount = 0;
  bool dataDescriptors = false;
  ToolTimes times = ToolTimes::Dos;
  std::map<std::string, ToolEntry> entries;
};

struct ToolManifest {
  int64_t stampUnixSeconds = 0;  // the files' modification time
  std::vector<ToolArchive> archives;
};

// Reads testdata/manifest.txt relative to the current directory (the tests'
// build directory); no archives when it is missing.
ToolManifest ReadToolManifest();

}  // namespace fixtures
