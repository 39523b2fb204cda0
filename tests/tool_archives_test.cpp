// Archives made by real tools (Info-ZIP zip, Python's zipfile), read back and
// compared with a manifest computed from the files that went into them.
#include <gtest/gtest.h>

#include <algorithm>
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
  bool extendedTimestamps = false;  // Info-ZIP's "UT" blocks: true Unix times
  std::map<std::string, ExpectedEntry> entries;
};

int64_t stampUnixSeconds = 0;

std::vector<ExpectedArchive> ReadManifest() {
  std::vector<ExpectedArchive> archives;
  std::ifstream in("testdata/manifest.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "stamp") {
      fields >> stampUnixSeconds;
    } else if (kind == "archive") {
      ExpectedArchive archive;
      int descriptors = 0, extended = 0;
      fields >> archive.file >> archive.prefix >> archive.entryCount >> descriptors >> extended;
      archive.dataDescriptors = descriptors != 0;
      archive.extendedTimestamps = extended != 0;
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

namespace {

using fixtures::Ticks;

uint64_t CalendarTicks(const ExpectedEntry& e) {
  SYSTEMTIME fields{};
  fields.wYear = static_cast<WORD>(e.year);
  fields.wMonth = static_cast<WORD>(e.month);
  fields.wDay = static_cast<WORD>(e.day);
  fields.wHour = static_cast<WORD>(e.hours);
  fields.wMinute = static_cast<WORD>(e.minutes);
  fields.wSecond = static_cast<WORD>(e.seconds);
  FILETIME time{};
  SystemTimeToFileTime(&fields, &time);
  return Ticks(time);
}

}  // namespace

TEST(ToolArchives, UnpackedFilesMatchTheFilesThatWentIn) {
  std::vector<ExpectedArchive> archives = ReadManifest();
  ASSERT_FALSE(archives.empty());
  for (const ExpectedArchive& archive : archives) {
    SCOPED_TRACE(archive.file);
    std::string sources = archive.file == "python.zip" ? "testdata\\src\\python\\" : "testdata\\src\\";
    ArchiveHandle* handle = OpenArchive(("testdata\\" + archive.file).c_str(), 0, ModeFileName);
    ASSERT_NE(handle, nullptr);
    fixtures::TempDir out;
    for (int32_t i = 0; i < static_cast<int32_t>(archive.entryCount); ++i) {
      ItemRecord item;
      ASSERT_EQ(GetArchiveItem(handle, i, &item), ResultOk);
      const ExpectedEntry& e = archive.entries.at(item.name);
      if (item.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::string target = out.File("unpacked.bin");
      ASSERT_EQ(UnpackArchiveItem(handle, i, target.c_str(), 0, ModeFileName), ResultOk) << item.name;
      std::string expected = fixtures::ReadFileBytes(sources + item.name);
      EXPECT_EQ(fixtures::ReadFileBytes(target), expected) << item.name;
      EXPECT_EQ(item.uncompressedSize, expected.size()) << item.name;
      // Info-ZIP's local "UT" block holds the file's true time; without one
      // the DOS date-time counts, taken as it stands.
      uint64_t expectedTime = archive.extendedTimestamps
                                  ? 116444736000000000ULL + static_cast<uint64_t>(stampUnixSeconds) * 10000000
                                  : CalendarTicks(e);
      EXPECT_EQ(Ticks(item.writeTime), expectedTime) << item.name;
      EXPECT_EQ(fixtures::WriteTimeOf(target), expectedTime) << item.name;
      // Unpacking into memory gives the same bytes.
      std::string memory;
      char piece[5000];
      int32_t result;
      while ((result = UnpackArchiveItem(handle, i, piece, sizeof piece, ModeMemory)) == ResultMoreData) {
        memory.append(piece, std::min<size_t>(sizeof piece, expected.size() - memory.size()));
      }
      EXPECT_EQ(result, ResultOk) << item.name;
      EXPECT_EQ(memory, expected) << item.name;
    }
    EXPECT_EQ(CloseArchive(handle), ResultOk);
  }
}
