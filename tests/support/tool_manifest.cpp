/*
 * Parses testdata/manifest.txt line by line into a ToolManifest: a "stamp" line sets the files'
 * time, an "archive" line starts a new ToolArchive, and each "entry" line is filed by name under
 * the most recent archive.
 */
#include "tests/support/tool_manifest.h"

#include <fstream>
#include <sstream>

namespace fixtures {

ToolManifest ReadToolManifest() {
  ToolManifest manifest;
  std::ifstream in("testdata/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "stamp") {
      fields >> manifest.stampUnixSeconds;
    } else if (kind == "archive") {
      ToolArchive archive;
      int descriptors = 0;
      std::string times;
      // Whitespace-separated fields in a fixed order; any non-zero descriptor flag means true.
      fields >> archive.file >> archive.prefix >> archive.entryCount >> descriptors >> times >> archive.sources;
      archive.dataDescriptors = descriptors != 0;
      // Any word other than "ut" or "none" means DOS times.
      archive.times = times == "ut" ? ToolTimes::Extended : times == "none" ? ToolTimes::None : ToolTimes::Dos;
      for (char& c : archive.sources) {
        if (c == '/') c = '\\';
      }
      manifest.archives.push_back(archive);
    } else if (kind == "entry" && !manifest.archives.empty()) {
      std::string name;
      ToolEntry e;
      // The CRC is read as hex, and the stream is switched back to decimal for the date fields.
      fields >> name >> e.size >> std::hex >> e.crc >> std::dec >> e.year >> e.month >> e.day >> e.hours >>
          e.minutes >> e.seconds;
      manifest.archives.back().entries[name] = e;
    }
  }
  return manifest;
}

}  // namespace fixtures
