#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "common/file_time.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/platform_hooks.h"
#include "tests/support/reader_helpers.h"
#include "tests/support/temp_files.h"
#include "tests/support/zip_builder.h"
#include "ziparchive/archive.h"
#include "ziparchive/zip_archive.h"

using fixtures::Block;
using fixtures::Entry;
using fixtures::Le32;
using fixtures::OpenMemoryArchive;
using fixtures::TempDir;
using fixtures::ZipBuilder;
using fixtures::ZipEntry;
using fixtures::ZipLayout;

namespace {

using fixtures::Ticks;

// 2004-03-15 10:30:44, the fixtures' default DOS date-time, as a FILETIME.
constexpr uint64_t kDefaultDosTicks = 127238202440000000ULL;
constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;

uint64_t UnixTicks(int64_t t) { return static_cast<uint64_t>(static_cast<int64_t>(kUnixEpochTicks) + t * 10000000); }

}  // namespace

TEST(OpenArchive, ReportsWhyItFailed) {
  TempDir dir;
  std::string notZip = dir.File("not.zip");
  fixtures::WriteFileBytes(notZip, std::string(100, 'n'));
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  std::string block = "whatever";
  std::string missing = dir.File("missing.zip");

  struct {
    const void* source;
    int mode;
    int32_t expected;
  } cases[] = {
      {block.data(), 0, ResultBadArgument},
      {block.data(), 4, ResultBadArgument},
      {readEnd, ModeHandle, ResultNotDiskFile},
      {missing.c_str(), ModeFileName, ResultCannotOpenFile},
      {notZip.c_str(), ModeFileName, ResultCannotOpenFile},
      {block.data(), ModeMemory, ResultCannotOpenFile},
  };
  for (const auto& c : cases) {
    LastResult = -1;
    EXPECT_EQ(OpenArchive(c.source, static_cast<uint32_t>(block.size()), c.mode), nullptr);
    EXPECT_EQ(LastResult, c.expected) << c.mode;
  }
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

TEST(OpenArchive, WithoutMemoryFailsCleanly) {
  allocation_faults::Guard guard;
  std::string bytes = ZipBuilder().Add(Entry("a")).Build();
  // Each allocation along the way: the object, the source, the search
  // buffer, the reader, the handle.
  for (unsigned nth = 1; nth <= 5; ++nth) {
    allocation_faults::FailNth(nth);
    EXPECT_EQ(OpenMemoryArchive(bytes), nullptr) << nth;
    EXPECT_NE(LastResult, ResultOk) << nth;
  }
}

TEST(HandleFunctions, CheckTheHandleFirst) {
  ItemRecord record{};
  char buffer[4];
  ArchiveHandle wrongKind{2, nullptr};
  EXPECT_EQ(GetArchiveItem(nullptr, 0, &record), ResultBadArgument);
  EXPECT_EQ(UnpackArchiveItem(nullptr, 0, buffer, 4, ModeMemory), ResultBadArgument);
  EXPECT_EQ(CloseArchive(nullptr), ResultBadArgument);
  EXPECT_EQ(LastResult, ResultBadArgument);
  EXPECT_EQ(GetArchiveItem(&wrongKind, 0, &record), ResultWrongHandle);
  EXPECT_EQ(UnpackArchiveItem(&wrongKind, 0, buffer, 4, ModeMemory), ResultWrongHandle);
  EXPECT_EQ(CloseArchive(&wrongKind), ResultWrongHandle);
  EXPECT_EQ(LastResult, ResultWrongHandle);
}

TEST(GetArchiveItem, IndexMinusOneDescribesTheArchive) {
  ZipBuilder builder;
  for (int i = 0; i < 9; ++i) builder.Add(Entry("e" + std::to_string(i)));
  std::string bytes = builder.Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);
  ItemRecord record;
  std::memset(&record, 0x5A, sizeof record);
  EXPECT_EQ(GetArchiveItem(archive, -1, &record), ResultOk);
  EXPECT_EQ(record.index, 9);
  EXPECT_EQ(record.name[0], '\0');
  EXPECT_EQ(record.attributes, 0u);
  EXPECT_EQ(Ticks(record.writeTime) | Ticks(record.accessTime) | Ticks(record.creationTime), 0u);
  EXPECT_EQ(record.compressedSize | record.uncompressedSize, 0u);
  for (int32_t bad : {9, 10, -2, -100}) {
    EXPECT_EQ(GetArchiveItem(archive, bad, &record), ResultBadArgument) << bad;
  }
  EXPECT_EQ(CloseArchive(archive), ResultOk);

  std::string empty = ZipBuilder().Prefix("#").Build();
  archive = OpenMemoryArchive(empty);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(GetArchiveItem(archive, -1, &record), ResultOk);
  EXPECT_EQ(record.index, 0);
  EXPECT_EQ(GetArchiveItem(archive, 0, &record), ResultBadArgument);
  CloseArchive(archive);
}

TEST(GetArchiveItem, DescribesEachEntryInAnyOrder) {
  ZipEntry big = Entry("folder/big.bin", fixtures::SampleText(5000));
  big.method = 8;
  big.externalAttributes = 0x81800020;
  std::string bytes = ZipBuilder().Add(Entry("first.txt", "1")).Add(big).Add(Entry("last", "333")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);
  ItemRecord record;
  for (int32_t i : {2, 0, 1, 1, 2, 0}) {
    ASSERT_EQ(GetArchiveItem(archive, i, &record), ResultOk) << i;
    EXPECT_EQ(record.index, i);
  }
  ASSERT_EQ(GetArchiveItem(archive, 1, &record), ResultOk);
  EXPECT_STREQ(record.name, "folder/big.bin");
  EXPECT_EQ(record.attributes, 0xA0u);
  EXPECT_EQ(record.uncompressedSize, 5000u);
  EXPECT_EQ(record.compressedSize, fixtures::RawDeflate(big.data).size());
  EXPECT_EQ(Ticks(record.writeTime), kDefaultDosTicks);
  EXPECT_EQ(Ticks(record.accessTime), kDefaultDosTicks);
  EXPECT_EQ(Ticks(record.creationTime), kDefaultDosTicks);
  CloseArchive(archive);
}

// The name's bytes stay as stored; nameCoding tells how to read them.
TEST(GetArchiveItem, TellsHowToReadTheName) {
  struct {
    const char* name;
    uint16_t flags;
    uint16_t versionMadeBy;
    uint32_t coding;
  } cases[] = {
      {"M\xc3\xbcller.txt", 0x0800, 0x0014, NameUtf8},  // flagged, whatever the host
      {"plain.txt", 0x0800, 0x0014, NameUtf8},
      {"\xff.txt", 0x0800, 0x031E, NameUtf8},            // flagged but not UTF-8: readers check
      {"M\xc3\xbcller.txt", 0, 0x031E, NameUtf8},       // Info-ZIP on Linux: Unix, valid UTF-8
      {"plain.txt", 0, 0x031E, NameCodePage},             // ASCII reads the same either way
      {"M\xfcller.txt", 0, 0x031E, NameCodePage},        // Unix, but not UTF-8
      {"\xed\xa0\x80.txt", 0, 0x031E, NameCodePage},   // an encoded surrogate is no UTF-8
      {"M\xc3\xbcller.txt", 0, 0x0014, NameCodePage},   // MS-DOS host: a code page
      {"M\xc3\xbcller.txt", 0, 0x0B14, NameCodePage},   // NTFS host
  };
  for (const auto& c : cases) {
    ZipEntry entry = Entry(c.name);
    entry.flags = c.flags;
    entry.versionMadeBy = c.versionMadeBy;
    std::string bytes = ZipBuilder().Add(entry).Build();
    ArchiveHandle* archive = OpenMemoryArchive(bytes);
    ASSERT_NE(archive, nullptr);
    ItemRecord record;
    ASSERT_EQ(GetArchiveItem(archive, 0, &record), ResultOk) << c.name;
    EXPECT_STREQ(record.name, c.name);
    EXPECT_EQ(record.nameCoding, c.coding) << c.name << " flags " << c.flags << " made by " << c.versionMadeBy;
    CloseArchive(archive);
  }
}

TEST(GetArchiveItem, SecondCallForTheSameIndexReadsNothing) {
  std::string bytes = ZipBuilder().Add(Entry("a")).Add(Entry("b")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ItemRecord first, second;
  ASSERT_EQ(GetArchiveItem(archive, 1, &first), ResultOk);
  // The memory source reads the block in place: wipe it, and a second read
  // of the archive could only fail.
  std::fill(bytes.begin(), bytes.end(), '\0');
  ASSERT_EQ(GetArchiveItem(archive, 1, &second), ResultOk);
  EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
  EXPECT_NE(GetArchiveItem(archive, 0, &second), ResultOk);
  CloseArchive(archive);
}

// Entries that cannot be described leave the caller's record as it was.

struct BadItemCase {
  const char* what;
  void (*poke)(std::string& bytes, const ZipLayout& layout);
  int32_t expected;
};

class BadItem : public testing::TestWithParam<BadItemCase> {};

TEST_P(BadItem, FailsWithItsCodeAndLeavesTheRecord) {
  ZipEntry second = Entry("second");
  second.localExtra = Block(0x5455, std::string("\x01", 1) + Le32(1000));
  ZipLayout layout;
  std::string bytes = ZipBuilder().Add(Entry("first")).Add(second).Add(Entry("third")).Build(&layout);
  GetParam().poke(bytes, layout);
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);
  ItemRecord record;
  std::memset(&record, 0x5A, sizeof record);
  ItemRecord before = record;
  EXPECT_EQ(GetArchiveItem(archive, 1, &record), GetParam().expected);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  // The entry before it is still there to be described.
  EXPECT_EQ(GetArchiveItem(archive, 0, &record), ResultOk);
  CloseArchive(archive);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadItem,
    testing::Values(
        BadItemCase{"CentralHeaderBroken", [](std::string& b, const ZipLayout& l) { b[l.centralHeaders[1]] = 'X'; },
                    ResultReadFailed},
        BadItemCase{"LocalHeaderBroken", [](std::string& b, const ZipLayout& l) { b[l.localHeaders[1]] = 'X'; },
                    ResultBadLocalHeader},
        BadItemCase{"LocalHeaderOutOfReach",
                    [](std::string& b, const ZipLayout& l) { fixtures::PutU32(b, l.centralHeaders[1] + 42, 0x7FFFFF00); },
                    ResultBadLocalHeader},
        BadItemCase{"LocalExtraRunsPastTheEnd",
                    [](std::string& b, const ZipLayout& l) {
                      // A local extra length that reaches past the end of the data.
                      fixtures::PutU16(b, l.localHeaders[1] + 28, 0xFFFF);
                    },
                    ResultReadFailed}),
    [](const testing::TestParamInfo<BadItemCase>& info) { return std::string(info.param.what); });

#if CRATELOAD_PLATFORM_HOOKS
TEST(GetArchiveItem, WalkingPastABrokenEntryStaysLinear) {
  PlatformFaultsGuard guard;
  // 300 real entries, but the end record claims 30000: every index past the
  // last real one fails. Re-walking from the start for each of them would
  // read some 9 million headers.
  ZipBuilder builder;
  for (int i = 0; i < 300; ++i) builder.Add(Entry("e" + std::to_string(i)));
  builder.entriesOnThisDisk = 30000;
  builder.totalEntries = 30000;
  TempDir dir;
  std::string path = dir.File("claims-more.zip");
  fixtures::WriteFileBytes(path, builder.Build());
  ArchiveHandle* archive = OpenArchive(path.c_str(), 0, ModeFileName);
  ASSERT_NE(archive, nullptr);
  platform_faults::Reset();
  ItemRecord record;
  int described = 0;
  for (int32_t i = 0; i < 30000; ++i) described += GetArchiveItem(archive, i, &record) == ResultOk;
  EXPECT_EQ(described, 300);
  // About 150 single-byte reads per real entry, a handful for each failure.
  EXPECT_LT(platform_faults::CallCount(platform_faults::Call::ReadFile), 300u * 200 + 30000u * 2);
  CloseArchive(archive);
}
#endif

TEST(GetArchiveItem, RefusesNamesTooLongForARecord) {
  std::string fits(259, 'n');
  std::string tooLong(260, 'n');
  std::string bytes = ZipBuilder().Add(Entry(fits)).Add(Entry(tooLong)).Add(Entry(tooLong + "x")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ItemRecord record;
  ASSERT_EQ(GetArchiveItem(archive, 0, &record), ResultOk);
  EXPECT_EQ(std::string(record.name), fits);
  std::memset(&record, 0x5A, sizeof record);
  ItemRecord before = record;
  EXPECT_EQ(GetArchiveItem(archive, 1, &record), ResultReadFailed);
  EXPECT_EQ(GetArchiveItem(archive, 2, &record), ResultReadFailed);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  // Unpacking the entry fails just the same and makes nothing.
  TempDir dir;
  EXPECT_EQ(UnpackArchiveItem(archive, 1, dir.File("out").c_str(), 0, ModeFileName), ResultReadFailed);
  EXPECT_EQ(GetFileAttributesA(dir.File("out").c_str()), INVALID_FILE_ATTRIBUTES);
  CloseArchive(archive);
}

// Attributes from external attributes.

TEST(Attributes, MapExternalAttributesToWin32Flags) {
  struct {
    uint32_t external;
    uint32_t expected;
  } cases[] = {
      {0x81800020, 0xA0},  // regular file, mode 0600, archive bit
      {0x81A40000, 0x80},  // mode 0644
      {0x81240000, 0x81},  // mode 0444: read-only
      {0x41ED0010, 0x90},  // directory, mode 0755, directory bit
      {0x20, 0xA1},        // no Unix mode: owner-write reads as clear
      {0x10, 0x91},
      {0x81800001, 0x81},  // DOS read-only bit
      {0x81800006, 0x86},  // hidden and system
      {0x40000000, 0x91},  // directory type bit alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AttributesFromExternal(c.external), c.expected) << std::hex << c.external;
    // And through the handle interface.
    ZipEntry entry = Entry("x");
    entry.externalAttributes = c.external;
    std::string bytes = ZipBuilder().Add(entry).Build();
    ArchiveHandle* archive = OpenMemoryArchive(bytes);
    ItemRecord record;
    ASSERT_EQ(GetArchiveItem(archive, 0, &record), ResultOk);
    EXPECT_EQ(record.attributes, c.expected) << std::hex << c.external;
    CloseArchive(archive);
  }
}

// Times: DOS date-time first, then the first "UT" block of the local extra field.

struct TimesCase {
  const char* what;
  std::string localExtra;
  uint32_t dosDateTime;
  uint64_t write, access, creation;
};

class ItemTimes : public testing::TestWithParam<TimesCase> {};

TEST_P(ItemTimes, ComeFromTheRightPlace) {
  const TimesCase& c = GetParam();
  ZipEntry entry = Entry("timed");
  entry.localExtra = c.localExtra;
  entry.centralExtra = Block(0x5455, std::string("\x01", 1) + Le32(5));  // never read
  entry.dosDateTime = c.dosDateTime;
  std::string bytes = ZipBuilder().Add(entry).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);
  ItemRecord record;
  ASSERT_EQ(GetArchiveItem(archive, 0, &record), ResultOk);
  EXPECT_EQ(Ticks(record.writeTime), c.write);
  EXPECT_EQ(Ticks(record.accessTime), c.access);
  EXPECT_EQ(Ticks(record.creationTime), c.creation);
  CloseArchive(archive);
}

const uint64_t D = kDefaultDosTicks;
const std::string kThreeTimes = std::string("\x07", 1) + Le32(1000) + Le32(2000) + Le32(3000);

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemTimes,
    testing::Values(
        TimesCase{"NoExtra", "", 0x306F53D6, D, D, D},
        TimesCase{"AllThree", Block(0x5455, kThreeTimes), 0x306F53D6, UnixTicks(1000), UnixTicks(2000), UnixTicks(3000)},
        TimesCase{"WriteOnly", Block(0x5455, std::string("\x01", 1) + Le32(1083758760)), 0x306F53D6,
                  127282323600000000ULL, D, D},
        TimesCase{"AccessOnlyComesFirstInTheData", Block(0x5455, std::string("\x02", 1) + Le32(2000)), 0x306F53D6, D,
                  UnixTicks(2000), D},
        TimesCase{"BeforeNineteenSeventy", Block(0x5455, std::string("\x01", 1) + Le32(0xFFFFFFFFu)), 0x306F53D6,
                  UnixTicks(-1), D, D},
        TimesCase{"EarliestUnixTime", Block(0x5455, std::string("\x01", 1) + Le32(0x80000000u)), 0x306F53D6,
                  UnixTicks(-2147483648LL), D, D},
        TimesCase{"SteppedOverAFullSizedOtherBlock",
                  Block(0x0001, std::string(300, 'z')) + Block(0x5455, kThreeTimes), 0x306F53D6, UnixTicks(1000),
                  UnixTicks(2000), UnixTicks(3000)},
        TimesCase{"OnlyTheFirstBlockCounts",
                  Block(0x5455, std::string("\x01", 1) + Le32(1000)) + Block(0x5455, std::string("\x01", 1) + Le32(9)),
                  0x306F53D6, UnixTicks(1000), D, D},
        // Flags announce three times; the data size holds one.
        TimesCase{"FlagsPromiseMoreThanTheBlockHolds",
                  Block(0x5455, std::string("\x07", 1) + Le32(1000)) + Block(0x0001, Le32(2000) + Le32(3000)),
                  0x306F53D6, UnixTicks(1000), D, D},
        // The data size promises more than the field holds.
        TimesCase{"BlockRunsPastTheField", Block(0x5455, kThreeTimes).substr(0, 4 + 1 + 4 + 2), 0x306F53D6,
                  UnixTicks(1000), D, D},
        TimesCase{"FieldOfFourBytesIsNotExamined", std::string("UT\x05\x00", 4), 0x306F53D6, D, D, D},
        // A "UT" header starting less than 5 bytes before the end is not found.
        TimesCase{"HeaderTooCloseToTheEnd", Block(0x0001, "abc") + std::string("UT\x05\x00", 4), 0x306F53D6, D, D, D},
        TimesCase{"EmptyBlock", Block(0x5455, ""), 0x306F53D6, D, D, D},
        // A DOS date with month 0 names no time: the DOS epoch stands in.
        TimesCase{"InvalidDosDate", "", 0x300F53D6, 119600064000000000ULL, 119600064000000000ULL,
                  119600064000000000ULL}),
    [](const testing::TestParamInfo<TimesCase>& info) { return std::string(info.param.what); });

// Scripts read the names and people the sentences: a code that shares
// either with another, or falls to the words for unknown values, tells them
// nothing.
TEST(ResultWords, EachCodeHasANameAndASentenceOfItsOwn) {
  const int32_t codes[] = {ResultOk, ResultNoDuplicate, ResultCannotOpenFile, ResultUnpackFailed, ResultMoreData,
                           ResultBadLocalHeader, ResultReadFailed, ResultBadLayout, ResultBadArgument,
                           ResultWrongHandle, ResultAlreadyOpen, ResultNotDiskFile, ResultMemoryUnpackFailed};
  std::set<std::string> names = {ResultName(0x12345)};
  std::set<std::string> sentences = {ResultSentence(0x12345)};
  for (int32_t code : codes) {
    EXPECT_TRUE(names.insert(ResultName(code)).second) << ResultName(code);
    EXPECT_TRUE(sentences.insert(ResultSentence(code)).second) << ResultName(code);
  }
}

TEST(UnixTimeToFileTime, CountsFrom1601) {
  FILETIME t = UnixTimeToFileTime(1083758760);  // 2004-05-05 12:06:00 UTC
  EXPECT_EQ(Ticks(t), 127282323600000000ULL);
  EXPECT_EQ(Ticks(UnixTimeToFileTime(0)), kUnixEpochTicks);
}

// Looking over the whole archive before unpacking.

TEST(GetDeclaredSize, AddsUpWhatTheCentralDirectoryDeclares) {
  std::string bytes = ZipBuilder()
                          .Add(Entry("a", std::string(10, 'a')))
                          .Add(Entry("empty", ""))
                          .Add(Entry("b", fixtures::SampleText(5000), 8))
                          .Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);
  uint64_t total = 1;
  EXPECT_EQ(GetDeclaredSize(archive, &total), ResultOk);
  EXPECT_EQ(total, 5010u);
  EXPECT_EQ(GetDeclaredSize(archive, nullptr), ResultBadArgument);
  // Describing works as before, from any entry.
  ItemRecord record;
  EXPECT_EQ(GetArchiveItem(archive, 0, &record), ResultOk);
  EXPECT_EQ(record.uncompressedSize, 10u);
  CloseArchive(archive);

  // The walk ends at the first central record that cannot be read.
  ZipLayout layout;
  bytes = ZipBuilder().Add(Entry("a", std::string(10, 'a'))).Add(Entry("b", "bb")).Build(&layout);
  bytes[layout.centralHeaders[1]] = 'X';
  archive = OpenMemoryArchive(bytes);
  EXPECT_EQ(GetDeclaredSize(archive, &total), ResultOk);
  EXPECT_EQ(total, 10u);
  CloseArchive(archive);
}

struct LayoutCase {
  const char* what;
  void (*change)(ZipBuilder& builder);
  void (*poke)(std::string& bytes, const ZipLayout& layout);
  int32_t expected;
  LayoutFault fault;
};

class EntryLayout : public testing::TestWithParam<LayoutCase> {};

// Three entries of the same data, so that records may be pointed at each
// other's local headers and still agree with them.
TEST_P(EntryLayout, IsCheckedBeforeAnythingIsUnpacked) {
  const LayoutCase& c = GetParam();
  ZipBuilder builder;
  builder.Add(Entry("a", "same")).Add(Entry("b", "same")).Add(Entry("c", "same"));
  if (c.change) c.change(builder);
  ZipLayout layout;
  std::string bytes = builder.Build(&layout);
  if (c.poke) c.poke(bytes, layout);
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);
  LayoutFault fault{7, 7};
  EXPECT_EQ(CheckArchiveLayout(archive, &fault), c.expected);
  EXPECT_EQ(fault.entry, c.fault.entry);
  EXPECT_EQ(fault.other, c.fault.other);
  CloseArchive(archive);
}

// A central record that says the entry's data are longer than they are,
// with a data descriptor so that the local header cannot disagree.
void ClaimLongerData(ZipEntry& entry, uint32_t compressedSize) {
  entry.localFlags = 0x0008;
  entry.localCompressedSize = 0;
  entry.compressedSize = compressedSize;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryLayout,
    testing::Values(
        LayoutCase{"EntriesApart", nullptr, nullptr, ResultOk, {-1, -1}},
        LayoutCase{"AfterOtherData", [](ZipBuilder& b) { b.Prefix(std::string(300, 'p')); }, nullptr, ResultOk,
                   {-1, -1}},
        // The zip bomb's form: many records over one entry's bytes.
        LayoutCase{"TwoRecordsOverOneEntry", nullptr,
                   [](std::string& b, const ZipLayout& l) {
                     fixtures::PutU32(b, l.centralHeaders[2] + 42, l.localHeaders[0]);
                   },
                   ResultBadLayout, {0, 2}},
        LayoutCase{"DataRunIntoTheNextEntry",
                   [](ZipBuilder& b) {
                     // Into e's header, but not as far as the directory.
                     ZipEntry longer = Entry("d", "same");
                     ClaimLongerData(longer, 36);
                     b.Add(longer).Add(Entry("e", "same"));
                   },
                   nullptr, ResultBadLayout, {3, 4}},
        LayoutCase{"DataRunPastTheEntries",
                   [](ZipBuilder& b) {
                     ZipEntry longer = Entry("d", "same");
                     ClaimLongerData(longer, 40);
                     b.Add(longer);
                   },
                   nullptr, ResultBadLayout, {3, -1}},
        // An entry whose header cannot be read is left to fail on its own.
        LayoutCase{"UnreadableLocalHeaderLeftOut", nullptr,
                   [](std::string& b, const ZipLayout& l) { b[l.localHeaders[1]] = 'X'; }, ResultOk, {-1, -1}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.what); });

TEST(CheckArchiveLayout, ChecksItsArguments) {
  std::string bytes = ZipBuilder().Add(Entry("a")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  LayoutFault fault;
  EXPECT_EQ(CheckArchiveLayout(archive, nullptr), ResultBadArgument);
  EXPECT_EQ(CheckArchiveLayout(nullptr, &fault), ResultBadArgument);
  EXPECT_EQ(LastResult, ResultBadArgument);
  CloseArchive(archive);
}
