// Archives made by real tools (Info-ZIP zip, Python's zipfile), read back and
// compared with a manifest computed from the files that went into them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"
#include "ziparchive/archive.h"
#include "ziparchive/zip_reader.h"

namespace {

struct ExpectedEntry {
  uint32_t size = 0;
  uint32_t crc = 0;
  uint32_t year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
};

struct ExpectedArchive {
  std::string file;
  uint32_t prefix = 0;
  uint32_t entryCount = 0;
  bool dataDescriptors = false;
  std::map<std::string, ExpectedEntry> entries;
};

std::vector<ExpectedArchive> ReadManifest() {
  std::vector<ExpectedArchive> archives;
  std::ifstream in("testdata/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "archive") {
      ExpectedArchive archive;
      int descriptors = 0;
      fields >> archive.file >> archive.prefix >> archive.entryCount >> descriptors;
      archive.dataDescriptors = descriptors != 0;
      archives.push_back(archive);
    } else if (kind == "entry" && !archives.empty()) {
      std::string name;
      ExpectedEntry e;
      fields >> name >> e.size >> std::hex >> e.crc >> std::dec >> e.year >> e.month >> e.day >> e.hours >>
          e.minutes >> e.seconds;
      archives.back().entries[name] = e;
    }
  }
  return archives;
}

}  // namespace

TEST(ToolArchives, CentralDirectoryMatchesTheFilesThatWentIn) {
  std::vector<ExpectedArchive> archives = ReadManifest();
  ASSERT_EQ(archives.size(), 6u) << "testdata/manifest.txt missing or incomplete";

  for (const ExpectedArchive& archive : archives) {
    SCOPED_TRACE(archive.file);
    std::string path = "testdata\\" + archive.file;
    int32_t result = -1;
    ZipReader* reader = OpenZipReader(SourceOpen(path.c_str(), 0, ModeFileName, &result));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->prefixLength, archive.prefix);
    ASSERT_EQ(reader->entryCount, archive.entryCount);

    std::map<std::string, bool> seen;
    bool anyDescriptor = false;
    int32_t step = GoToFirstEntry(reader);
    for (uint32_t i = 0; i < archive.entryCount; ++i) {
      ASSERT_EQ(step, ZipOk) << "entry " << i;
      EntryInfo info{};
      char name[MAX_PATH];
      ASSERT_EQ(GetCurrentEntryInfo(reader, &info, name, sizeof name, nullptr, 0, nullptr, 0), ZipOk);
      auto expected = archive.entries.find(name);
      ASSERT_NE(expected, archive.entries.end()) << "unexpected entry " << name;
      const ExpectedEntry& e = expected->second;
      EXPECT_EQ(info.uncompressedSize, e.size) << name;
      EXPECT_EQ(info.crc32, e.crc) << name;
      EXPECT_EQ(info.date.year, e.year) << name;
      EXPECT_EQ(info.date.month, e.month - 1) << name;
      EXPECT_EQ(info.date.day, e.day) << name;
      EXPECT_EQ(info.date.hours, e.hours) << name;
      EXPECT_EQ(info.date.minutes, e.minutes) << name;
      EXPECT_EQ(info.date.seconds, e.seconds) << name;
      anyDescriptor = anyDescriptor || (info.flags & 0x0008);
      seen[name] = true;
      step = GoToNextEntry(reader);
    }
    EXPECT_EQ(step, ZipNoMoreEntries);
    EXPECT_EQ(seen.size(), archive.entries.size());
    EXPECT_EQ(anyDescriptor, archive.dataDescriptors);
    CloseZipReader(reader);
  }
}

TEST(ToolArchives, MemorySourceReadsTheSameAsTheFile) {
  std::string bytes = fixtures::ReadFileBytes("testdata/prefixed.bin");
  int32_t result = -1;
  ZipReader* reader =
      OpenZipReader(SourceOpen(bytes.data(), static_cast<uint32_t>(bytes.size()), ModeMemory, &result));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->prefixLength, 4096u);
  EXPECT_EQ(reader->entryCount, 7u);
  CloseZipReader(reader);
}
