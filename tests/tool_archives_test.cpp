// Archives made by real tools (Info-ZIP zip, also reading standard input;
// Python's zipfile, also as jar writes), read back and compared with a
// manifest computed from the files that went into them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "tests/support/temp_files.h"
#include "tests/support/tool_manifest.h"
#include "ziparchive/archive.h"
#include "ziparchive/name_rules.h"
#include "ziparchive/zip_reader.h"

using fixtures::ReadToolManifest;
using fixtures::ToolArchive;
using fixtures::ToolEntry;
using fixtures::ToolManifest;
using fixtures::ToolTimes;

// Each manifest archive is opened, and its prefix and entry count are checked. Its entries are
// then walked from the first, and each name is looked up in the manifest. Size and CRC must match,
// and so must the DOS date when the manifest records times.
TEST(ToolArchives, CentralDirectoryMatchesTheFilesThatWentIn) {
  ToolManifest manifest = ReadToolManifest();
  ASSERT_EQ(manifest.archives.size(), 8u) << "testdata/manifest.txt missing or incomplete";

  for (const ToolArchive& archive : manifest.archives) {
    SCOPED_TRACE(archive.file);
    std::string path = "testdata\\" + archive.file;
    int32_t result = -1;
    // OpenZipReader returns null for a null source, so a failed SourceOpen shows up as a null
    // reader.
    ZipReader* reader = OpenZipReader(SourceOpen(path.c_str(), 0, ModeFileName, &result));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->prefixLength, archive.prefix);
    ASSERT_EQ(reader->entryCount, archive.entryCount);

    std::map<std::string, bool> seen;
    bool anyDescriptor = false;
    int32_t step = GoToFirstEntry(reader);
    // The loop runs exactly entryCount steps. After the last one, the next step must report
    // ZipNoMoreEntries.
    for (uint32_t i = 0; i < archive.entryCount; ++i) {
      ASSERT_EQ(step, ZipOk) << "entry " << i;
      EntryInfo info{};
      char name[MAX_PATH];
      ASSERT_EQ(GetCurrentEntryInfo(reader, &info, name, sizeof name, nullptr, 0, nullptr, 0), ZipOk);
      auto expected = archive.entries.find(name);
      ASSERT_NE(expected, archive.entries.end()) << "unexpected entry " << name;
      const ToolEntry& e = expected->second;
      EXPECT_EQ(info.uncompressedSize, e.size) << name;
      EXPECT_EQ(info.crc32, e.crc) << name;
      if (archive.times != ToolTimes::None) {
        EntryDate date{};
        DecodeDosDate(info.dosDateTime, &date);
        EXPECT_EQ(date.year, e.year) << name;
        // DecodeDosDate gives months from zero: 0x306F53D6, written for March, decodes to month 2.
        // The manifest counts months from one.
        EXPECT_EQ(date.month, e.month - 1) << name;
        EXPECT_EQ(date.day, e.day) << name;
        EXPECT_EQ(date.hours, e.hours) << name;
        EXPECT_EQ(date.minutes, e.minutes) << name;
        EXPECT_EQ(date.seconds, e.seconds) << name;
      }
      // Flag bit 3 marks an entry whose CRC and sizes follow its data. The manifest records
      // whether any entry has that bit.
      anyDescriptor = anyDescriptor || (info.flags & 0x0008);
      seen[name] = true;
      step = GoToNextEntry(reader);
    }
    EXPECT_EQ(step, ZipNoMoreEntries);
    // seen holds distinct names, so matching sizes means every manifest entry was met.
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

// SYSTEMTIME takes months from one, as the manifest does. No time zone is applied, so the DOS
// fields become ticks as they stand.
uint64_t CalendarTicks(const ToolEntry& e) {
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

// Every file entry is unpacked twice, once to a file and once into memory. Both copies are
// compared with the source file that went into the archive.
TEST(ToolArchives, UnpackedFilesMatchTheFilesThatWentIn) {
  ToolManifest manifest = ReadToolManifest();
  ASSERT_FALSE(manifest.archives.empty());
  for (const ToolArchive& archive : manifest.archives) {
    SCOPED_TRACE(archive.file);
    std::string sources = "testdata\\" + archive.sources + "\\";
    ArchiveHandle* handle = OpenArchive(("testdata\\" + archive.file).c_str(), 0, ModeFileName);
    ASSERT_NE(handle, nullptr);
    fixtures::TempDir out;
    for (int32_t i = 0; i < static_cast<int32_t>(archive.entryCount); ++i) {
      ItemRecord item;
      ASSERT_EQ(GetArchiveItem(handle, i, &item), ResultOk);
      // at() throws for a name missing from the manifest, which fails the test.
      const ToolEntry& e = archive.entries.at(item.name);
      if ((item.attributes & FILE_ATTRIBUTE_DIRECTORY) || EndsWithSeparator(item.name)) continue;
      // All items share one target name, so each unpack overwrites the last.
      std::string target = out.File("unpacked.bin");
      ASSERT_EQ(UnpackArchiveItem(handle, i, target.c_str(), 0, ModeFileName), ResultOk) << item.name;
      std::string expected = fixtures::ReadFileBytes(sources + item.name);
      EXPECT_EQ(fixtures::ReadFileBytes(target), expected) << item.name;
      EXPECT_EQ(item.uncompressedSize, expected.size()) << item.name;
      // Info-ZIP's local "UT" block holds the file's true time; without one
      // the DOS date-time counts, taken as it stands.
      if (archive.times != ToolTimes::None) {
        // 116444736000000000 is the count of 100 ns ticks from 1601 to 1970. For example, Unix
        // second 1 gives that number plus 10000000.
        uint64_t expectedTime =
            archive.times == ToolTimes::Extended
                ? 116444736000000000ULL + static_cast<uint64_t>(manifest.stampUnixSeconds) * 10000000
                : CalendarTicks(e);
        EXPECT_EQ(Ticks(item.writeTime), expectedTime) << item.name;
        EXPECT_EQ(fixtures::WriteTimeOf(target), expectedTime) << item.name;
      }
      // Unpacking into memory gives the same bytes.
      std::string memory;
      char piece[5000];
      int32_t result;
      // The loop runs until the first result other than ResultMoreData, which must be ResultOk.
      while ((result = UnpackArchiveItem(handle, i, piece, sizeof piece, ModeMemory)) == ResultMoreData) {
        // The cap keeps memory no longer than expected. With 7000 expected bytes, two
        // ResultMoreData calls append 5000 and then 2000.
        memory.append(piece, std::min<size_t>(sizeof piece, expected.size() - memory.size()));
      }
      EXPECT_EQ(result, ResultOk) << item.name;
      EXPECT_EQ(memory, expected) << item.name;
    }
    EXPECT_EQ(CloseArchive(handle), ResultOk);
  }
}
