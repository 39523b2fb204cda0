#include "ziparchive/zip_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/allocation_faults.h"
#include "tests/support/platform_hooks.h"
#include "tests/support/reader_helpers.h"
#include "tests/support/temp_files.h"
#include "tests/support/zip_builder.h"
#include "ziparchive/archive.h"

using fixtures::Entry;
using fixtures::OpenMemoryReader;
using fixtures::PutU16;
using fixtures::PutU32;
using fixtures::TempDir;
using fixtures::ZipBuilder;
using fixtures::ZipEntry;
using fixtures::ZipLayout;

namespace {

std::string CurrentName(ZipReader* reader) {
  char name[MAX_PATH];
  EXPECT_EQ(GetCurrentEntryInfo(reader, nullptr, name, sizeof name, nullptr, 0, nullptr, 0), ZipOk);
  return name;
}

std::vector<std::string> AllNames(ZipReader* reader) {
  std::vector<std::string> names;
  if (GoToFirstEntry(reader) != ZipOk) return names;
  do {
    names.push_back(CurrentName(reader));
  } while (GoToNextEntry(reader) == ZipOk);
  return names;
}

// A few KiB of entry data lie before the end record, so that the search's
// chunks cut through the data and a record can lie across two of them.
std::string ArchiveWithComment(size_t commentLength, char filler = 'x') {
  return ZipBuilder()
      .Add(Entry("only.txt", fixtures::SampleText(5000)))
      .Comment(std::string(commentLength, filler))
      .Build();
}

}  // namespace

TEST(ZipReader, WalksEveryEntryAndReportsItsHeader) {
  ZipEntry second = Entry("dir/second.bin", std::string(300, 'b'));
  second.method = 8;
  second.payload = std::string(300, 'b');  // never inflated here
  second.flags = 0x0002;
  second.dosDateTime = 0x306F53D6;
  second.externalAttributes = 0x81800020;
  second.versionMadeBy = 0x0314;
  second.versionNeeded = 10;
  second.centralExtra = std::string("UT\x05\x00\x01\x10\x20\x30\x40", 9);
  second.comment = "a comment";
  second.crc = 0xCAFEBABE;
  std::string bytes = ZipBuilder().Add(Entry("first.txt", "content")).Add(second).Add(Entry("third")).Build();

  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->entryCount, 3u);
  EXPECT_EQ(reader->prefixLength, 0u);
  EXPECT_EQ(reader->currentIndex, 0u);
  EXPECT_EQ(reader->currentValid, 1u);
  EXPECT_EQ(AllNames(reader), (std::vector<std::string>{"first.txt", "dir/second.bin", "third"}));

  ASSERT_EQ(GoToFirstEntry(reader), ZipOk);
  ASSERT_EQ(GoToNextEntry(reader), ZipOk);
  EntryInfo info{};
  uint32_t localOffset = 0;
  ASSERT_EQ(ReadEntryRecord(reader, &info, &localOffset, nullptr, 0, nullptr, 0, nullptr, 0), ZipOk);
  EXPECT_EQ(info.versionMadeBy, 0x0314u);
  EXPECT_EQ(info.versionNeeded, 10u);
  EXPECT_EQ(info.flags, 0x0002u);
  EXPECT_EQ(info.compressionMethod, 8u);
  EXPECT_EQ(info.dosDateTime, 0x306F53D6u);
  EXPECT_EQ(info.crc32, 0xCAFEBABEu);
  EXPECT_EQ(info.compressedSize, 300u);
  EXPECT_EQ(info.uncompressedSize, 300u);
  EXPECT_EQ(info.nameLength, 14u);
  EXPECT_EQ(info.extraLength, 9u);
  EXPECT_EQ(info.commentLength, 9u);
  EXPECT_EQ(info.diskNumberStart, 0u);
  EXPECT_EQ(info.internalAttributes, 0u);
  EXPECT_EQ(info.externalAttributes, 0x81800020u);
  EntryDate date{};
  DecodeDosDate(info.dosDateTime, &date);
  EXPECT_EQ(date.year, 2004u);
  EXPECT_EQ(localOffset, 30u + 9 + 7);  // after the first entry's header, name and data
  EXPECT_EQ(reader->currentLocalHeaderOffset, localOffset);
  EXPECT_EQ(CloseZipReader(reader), ZipOk);
}

TEST(ZipReader, StepsPastTheLastEntryWithoutMoving) {
  std::string bytes = ZipBuilder().Add(Entry("a")).Add(Entry("b")).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(GoToNextEntry(reader), ZipOk);
  uint32_t offset = reader->currentRecordOffset;
  EXPECT_EQ(GoToNextEntry(reader), ZipNoMoreEntries);
  EXPECT_EQ(reader->currentIndex, 1u);
  EXPECT_EQ(reader->currentRecordOffset, offset);
  EXPECT_EQ(reader->currentValid, 1u);
  EXPECT_EQ(CurrentName(reader), "b");
  CloseZipReader(reader);
}

TEST(ZipReader, FailedStepInvalidatesUntilRestartedFromTheFirst) {
  ZipLayout layout;
  std::string bytes = ZipBuilder().Add(Entry("a")).Add(Entry("b")).Add(Entry("c")).Build(&layout);
  bytes[layout.centralHeaders[1]] = 'X';  // break the second header's signature
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  EntryInfo first = reader->currentInfo;

  EXPECT_EQ(GoToNextEntry(reader), ZipBadFormat);
  EXPECT_EQ(reader->currentIndex, 1u);
  EXPECT_EQ(reader->currentValid, 0u);
  EXPECT_EQ(reader->currentInfo.nameLength, first.nameLength);
  EXPECT_EQ(reader->currentInfo.crc32, first.crc32);
  // A reader that failed a step refuses to go on, so no caller can loop.
  EXPECT_EQ(GoToNextEntry(reader), ZipNoMoreEntries);
  EXPECT_EQ(reader->currentIndex, 1u);

  EXPECT_EQ(GoToFirstEntry(reader), ZipOk);
  EXPECT_EQ(reader->currentValid, 1u);
  EXPECT_EQ(CurrentName(reader), "a");
  CloseZipReader(reader);
}

TEST(ZipReader, EveryOperationRefusesAMissingReader) {
  EntryInfo info{};
  EXPECT_EQ(CloseZipReader(nullptr), ZipBadArgument);
  EXPECT_EQ(GoToFirstEntry(nullptr), ZipBadArgument);
  EXPECT_EQ(GoToNextEntry(nullptr), ZipBadArgument);
  EXPECT_EQ(ReadEntryRecord(nullptr, &info, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), ZipBadArgument);
  EXPECT_EQ(GetCurrentEntryInfo(nullptr, &info, nullptr, 0, nullptr, 0, nullptr, 0), ZipBadArgument);
  EXPECT_EQ(OpenZipReader(nullptr), nullptr);
}

TEST(ZipReader, FailedAllocationsFailTheOpenAndCloseTheSource) {
  allocation_faults::Guard guard;
  TempDir dir;
  std::string path = dir.File("a.zip");
  fixtures::WriteFileBytes(path, ZipBuilder().Add(Entry("a")).Build());
  // The first allocation is the search buffer, the second the reader.
  for (unsigned nth : {1u, 2u}) {
    int32_t result = -1;
    ByteSource* source = SourceOpen(path.c_str(), 0, ModeFileName, &result);
    ASSERT_NE(source, nullptr);
    allocation_faults::FailNth(nth);
    EXPECT_EQ(OpenZipReader(source), nullptr) << nth;
  }
  // Both sources were closed: Windows lets the file go.
  EXPECT_TRUE(DeleteFileA(path.c_str()));
#if CRATELOAD_PLATFORM_HOOKS
  EXPECT_EQ(platform_faults::OpenHandleCount(), 0u);
#endif
}

// The end record search: where the record may lie and still be found.

TEST(EndRecordSearch, FindsTheRecordBehindEveryCommentLengthAcrossChunkBoundaries) {
  // Chunks overlap by 4 bytes at every 1024-byte step; a record at any
  // distance from the end, across several boundaries, must be found.
  for (size_t comment = 0; comment <= 3200; ++comment) {
    std::string bytes = ArchiveWithComment(comment);
    ZipReader* reader = OpenMemoryReader(bytes);
    ASSERT_NE(reader, nullptr) << "comment of " << comment;
    EXPECT_EQ(reader->endRecordPosition, bytes.size() - 22 - comment);
    EXPECT_EQ(reader->commentLength, comment);
    CloseZipReader(reader);
  }
}

TEST(EndRecordSearch, ReachesTheRecordWithTheLargestComment) {
  // The last chunk is cut by the reach; test up to the largest comment the
  // 16-bit field holds, 65535 bytes, whose record starts 65557 bytes back.
  for (size_t comment = 65490; comment <= 65535; ++comment) {
    std::string bytes = ArchiveWithComment(comment);
    ZipReader* reader = OpenMemoryReader(bytes);
    ASSERT_NE(reader, nullptr) << "comment of " << comment;
    EXPECT_EQ(reader->commentLength, comment);
    EXPECT_EQ(reader->endRecordPosition, bytes.size() - 22 - comment);
    CloseZipReader(reader);
  }
  // One byte further back than that record can lie is out of reach.
  EXPECT_EQ(OpenMemoryReader(ArchiveWithComment(65535) + "x"), nullptr);
}

TEST(EndRecordSearch, TakesTheOccurrenceNearestTheEnd) {
  std::string fake = std::string("PK\x05\x06", 4);
  // A lookalike whose fields fail the checks makes the open fail...
  std::string failing = ZipBuilder().Add(Entry("a")).Comment(fake + std::string(18, '\xFF')).Build();
  EXPECT_EQ(OpenMemoryReader(failing), nullptr);
  // ...and one whose fields pass is taken as the record: no entries.
  std::string passing = ZipBuilder().Add(Entry("a")).Comment(fake + std::string(18, '\0')).Build();
  ZipReader* reader = OpenMemoryReader(passing);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->entryCount, 0u);
  EXPECT_EQ(reader->endRecordPosition, passing.size() - 22);
  CloseZipReader(reader);
}

TEST(EndRecordSearch, AStoredArchiveChunksBeforeTheEndDoesNotWin) {
  // pack stores what deflate does not shrink, so a payload may hold a .zip
  // whose own end record lies one or many search chunks before the real
  // one: the search must stop at the first record it finds from the end.
  std::string inner = ZipBuilder().Add(Entry("inner.txt", "inside")).Build();
  for (size_t after : {1100u, 5000u, 40000u}) {
    std::string bytes =
        ZipBuilder().Add(Entry("inner.zip", inner)).Add(Entry("after.bin", std::string(after, 'a'))).Build();
    ZipReader* reader = OpenMemoryReader(bytes);
    ASSERT_NE(reader, nullptr) << after;
    EXPECT_EQ(reader->endRecordPosition, bytes.size() - 22) << after;
    EXPECT_EQ(AllNames(reader), (std::vector<std::string>{"inner.zip", "after.bin"})) << after;
    CloseZipReader(reader);
  }
}

TEST(EndRecordSearch, TinyDataHasNoRecord) {
  std::string record = ZipBuilder().Build();
  ASSERT_EQ(record.size(), 22u);
  for (size_t size = 0; size <= 4; ++size) {
    EXPECT_EQ(OpenMemoryReader(record.substr(0, size)), nullptr) << size;
  }
}

TEST(EndRecordSearch, ArchiveCutAtEveryLengthIsRefused) {
  // A cut leaves at most part of the end record. Even where its signature
  // survives, the fields after it are gone: that is no record (read as
  // zeros it would pass for an empty archive), and nothing may open.
  std::string bytes = ZipBuilder().Add(Entry("a", "alpha")).Add(Entry("b", "beta")).Build();
  for (size_t length = 0; length < bytes.size(); ++length) {
    ZipReader* reader = OpenMemoryReader(bytes.substr(0, length));
    EXPECT_EQ(reader, nullptr) << "cut at " << length;
    if (reader) CloseZipReader(reader);
  }
  ZipReader* whole = OpenMemoryReader(bytes);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(AllNames(whole), (std::vector<std::string>{"a", "b"}));
  CloseZipReader(whole);
}

TEST(EndRecordSearch, ACutRecordGivesWayToAWholeOneFurtherBack) {
  // An archive whose comment ends in the first bytes of a lookalike record.
  std::string bytes = ZipBuilder().Add(Entry("a")).Comment(std::string("PK\x05\x06\0\0", 6)).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->endRecordPosition, bytes.size() - 22 - 6);
  EXPECT_EQ(AllNames(reader), std::vector<std::string>{"a"});
  CloseZipReader(reader);
}

TEST(ZipReader, StepsOverZip64EndRecordsBeforeTheEndRecord) {
  // Zip64 records between the directory and the end record are no bytes
  // before the archive, with or without a real prefix.
  for (size_t prefix : {0u, 1000u}) {
    ZipBuilder builder;
    builder.Add(Entry("one", "1")).Add(Entry("two", "22")).Prefix(std::string(prefix, 'p'));
    builder.zip64EndRecords = true;
    std::string bytes = builder.Build();
    ZipReader* reader = OpenMemoryReader(bytes);
    ASSERT_NE(reader, nullptr) << prefix;
    EXPECT_EQ(reader->prefixLength, prefix);
    EXPECT_EQ(AllNames(reader), (std::vector<std::string>{"one", "two"}));
    CloseZipReader(reader);
  }
}

TEST(EmptyArchive, AloneItsRecordSitsAtZeroAndIsNotFound) {
  std::string bytes = ZipBuilder().Build();
  EXPECT_EQ(OpenMemoryReader(bytes), nullptr);
}

TEST(EmptyArchive, AfterOtherDataItOpensWithNoValidEntry) {
  std::string bytes = ZipBuilder().Prefix("#").Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->entryCount, 0u);
  EXPECT_EQ(reader->prefixLength, 1u);
  EXPECT_EQ(reader->currentValid, 0u);
  EXPECT_EQ(GoToFirstEntry(reader), ZipBadFormat);  // the end record lies where the directory would
  EXPECT_EQ(GoToNextEntry(reader), ZipNoMoreEntries);
  CloseZipReader(reader);
}

// End records that must be refused, each made by changing one field of a good one.

struct BadEndRecordCase {
  const char* what;
  void (*poke)(ZipBuilder&);
};

class BadEndRecord : public testing::TestWithParam<BadEndRecordCase> {};

TEST_P(BadEndRecord, IsRefused) {
  ZipBuilder builder;
  builder.Add(Entry("a")).Add(Entry("b"));
  GetParam().poke(builder);
  std::string bytes = builder.Build();
  EXPECT_EQ(OpenMemoryReader(bytes), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadEndRecord,
    testing::Values(
        BadEndRecordCase{"this disk not 0", [](ZipBuilder& b) { b.thisDisk = 1; }},
        BadEndRecordCase{"directory disk not 0", [](ZipBuilder& b) { b.centralDirectoryDisk = 1; }},
        BadEndRecordCase{"counts differ", [](ZipBuilder& b) { b.totalEntries = 3; }},
        BadEndRecordCase{"directory runs past the record", [](ZipBuilder& b) { b.centralDirectorySize = 0x200; }},
        BadEndRecordCase{"offset past the record", [](ZipBuilder& b) { b.centralDirectoryOffset = 0x1000; }},
        // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, before the end record:
        // only a sum taken in 64 bits refuses it.
        BadEndRecordCase{"offset plus size wraps",
                         [](ZipBuilder& b) {
                           b.centralDirectoryOffset = 0xFFFFFFF0u;
                           b.centralDirectorySize = 0x20;
                         }}),
    [](const testing::TestParamInfo<BadEndRecordCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        if (ch == ' ' || ch == '0') ch = '_';
      }
      return name;
    });

// Archives after other data, read from memory, from a file and from a
// caller's handle that stands at the archive's first byte.

enum class SourceKind { Memory, FileName, HandleMidFile };

struct PrefixCase {
  const char* what;
  SourceKind kind;
  bool offsetsFromFileStart;
  uint32_t expectedPrefix;
};

class PrefixedArchive : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixedArchive, ReadsEveryEntryFromTheRightPlace) {
  const PrefixCase& c = GetParam();
  std::string junk(1000, 'j');
  ZipBuilder builder;
  builder.Add(Entry("one", "1")).Add(Entry("two", "22")).Add(Entry("three", "333"));
  // For a handle standing at the archive, the junk lies before the handle's position.
  builder.Prefix(junk);
  if (c.offsetsFromFileStart) builder.OffsetsFromFileStart();
  std::string bytes = builder.Build();

  TempDir dir;
  std::string path = dir.File("prefixed.bin");
  fixtures::WriteFileBytes(path, bytes);
  HANDLE caller = INVALID_HANDLE_VALUE;
  ByteSource* source = nullptr;
  int32_t result = -1;
  switch (c.kind) {
    case SourceKind::Memory:
      source = SourceOpen(bytes.data(), static_cast<uint32_t>(bytes.size()), ModeMemory, &result);
      break;
    case SourceKind::FileName:
      source = SourceOpen(path.c_str(), 0, ModeFileName, &result);
      break;
    case SourceKind::HandleMidFile:
      caller = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(caller, INVALID_HANDLE_VALUE);
      SetFilePointer(caller, 1000, nullptr, FILE_BEGIN);
      source = SourceOpen(caller, 0, ModeHandle, &result);
      break;
  }
  ASSERT_NE(source, nullptr);
  ZipReader* reader = OpenZipReader(source);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->prefixLength, c.expectedPrefix);
  EXPECT_EQ(source->baseOffset, 0u);
  EXPECT_EQ(AllNames(reader), (std::vector<std::string>{"one", "two", "three"}));
  CloseZipReader(reader);
  if (caller != INVALID_HANDLE_VALUE) CloseHandle(caller);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefixedArchive,
    testing::Values(PrefixCase{"MemoryOffsetsFromArchive", SourceKind::Memory, false, 1000},
                    PrefixCase{"MemoryOffsetsFromFile", SourceKind::Memory, true, 0},
                    PrefixCase{"FileOffsetsFromArchive", SourceKind::FileName, false, 1000},
                    PrefixCase{"FileOffsetsFromFile", SourceKind::FileName, true, 0},
                    // The handle's position folds into the prefix length, so
                    // archive offsets map onto plain file positions.
                    PrefixCase{"HandleOffsetsFromArchive", SourceKind::HandleMidFile, false, 1000},
                    PrefixCase{"HandleOffsetsFromFile", SourceKind::HandleMidFile, true, 0}),
    [](const testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.what); });

TEST(ZipReader, PipeCannotBeOpenedAsAnArchive) {
  std::string bytes = ZipBuilder().Add(Entry("a")).Build();
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writeEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  int32_t result = -1;
  ByteSource* source = SourceOpen(readEnd, 0, ModeHandle, &result);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(OpenZipReader(source), nullptr);  // the search cannot seek to the end
  CloseHandle(writeEnd);
  CloseHandle(readEnd);
}

// Caller buffers: names and comments get a NUL only when shorter than the
// buffer; the extra field never gets one.

struct BufferCase {
  uint32_t nameSize;
  uint32_t extraSize;
  uint32_t commentSize;
  std::string expectedName;     // bytes written, terminator included where one is written
  std::string expectedExtra;
  std::string expectedComment;
};

class EntryBuffers : public testing::TestWithParam<BufferCase> {};

TEST_P(EntryBuffers, FollowTheTerminationRules) {
  const BufferCase& c = GetParam();
  ZipEntry entry = Entry("abcdef");
  entry.centralExtra = "XYZW";
  entry.comment = "remark";
  std::string bytes = ZipBuilder().Add(entry).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);

  std::string name(16, '#'), extra(16, '#'), comment(16, '#');
  ASSERT_EQ(GetCurrentEntryInfo(reader, nullptr, &name[0], c.nameSize, &extra[0], c.extraSize,
                                &comment[0], c.commentSize),
            ZipOk);
  EXPECT_EQ(name.substr(0, c.expectedName.size()), c.expectedName);
  EXPECT_EQ(name[c.expectedName.size()], '#');
  EXPECT_EQ(extra.substr(0, c.expectedExtra.size()), c.expectedExtra);
  EXPECT_EQ(extra[c.expectedExtra.size()], '#');
  EXPECT_EQ(comment.substr(0, c.expectedComment.size()), c.expectedComment);
  EXPECT_EQ(comment[c.expectedComment.size()], '#');
  CloseZipReader(reader);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryBuffers,
    testing::Values(BufferCase{16, 16, 16, std::string("abcdef\0", 7), "XYZW", std::string("remark\0", 7)},
                    BufferCase{7, 4, 7, std::string("abcdef\0", 7), "XYZW", std::string("remark\0", 7)},
                    BufferCase{6, 4, 6, "abcdef", "XYZW", "remark"},
                    BufferCase{3, 2, 2, "abc", "XY", "re"},
                    BufferCase{0, 0, 0, "", "", ""},
                    BufferCase{0, 16, 16, "", "XYZW", std::string("remark\0", 7)},
                    BufferCase{2, 0, 16, "ab", "", std::string("remark\0", 7)}));

TEST(EntryBuffers, ShortfallInAVariableFieldIsAnIoError) {
  ZipEntry entry = Entry("name");
  entry.comment = "comment";
  ZipLayout layout;
  std::string bytes = ZipBuilder().Add(entry).Build(&layout);
  // Claim a longer comment than the data hold, and keep the end record
  // findable: the comment then runs into and past the end record.
  PutU16(bytes, layout.centralHeaders[0] + 32, 400);
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  char comment[512];
  char name[16];
  EXPECT_EQ(GetCurrentEntryInfo(reader, nullptr, name, sizeof name, nullptr, 0, comment, sizeof comment),
            ZipIoError);
  // Without a comment buffer the shortfall goes unseen.
  EXPECT_EQ(GetCurrentEntryInfo(reader, nullptr, name, sizeof name, nullptr, 0, nullptr, 0), ZipOk);
  CloseZipReader(reader);
}

// Byte readers.

TEST(ByteReaders, AssembleLittleEndianValues) {
  std::string bytes("\x78\x56\x34\x12\xCD\xAB\xFF", 7);
  int32_t result = -1;
  ByteSource* source = SourceOpen(bytes.data(), 7, ModeMemory, &result);
  uint32_t value = 0;
  EXPECT_EQ(ReadUInt32(source, &value), ZipOk);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(ReadUInt16(source, &value), ZipOk);
  EXPECT_EQ(value, 0xABCDu);
  EXPECT_EQ(ReadByte(source, &value), ZipOk);
  EXPECT_EQ(value, 0xFFu);
  SourceClose(source);
}

TEST(ByteReaders, StoreZeroForBytesPastTheEnd) {
  std::string bytes("\x34\x12", 2);
  int32_t result = -1;
  ByteSource* source = SourceOpen(bytes.data(), 2, ModeMemory, &result);
  uint32_t value = 0xDEADBEEF;
  // Two bytes there, two missing: the missing ones read as zero.
  EXPECT_EQ(ReadUInt32(source, &value), ZipOk);
  EXPECT_EQ(value, 0x1234u);
  value = 0xDEADBEEF;
  EXPECT_EQ(ReadByte(source, &value), ZipOk);
  EXPECT_EQ(value, 0u);
  value = 0xDEADBEEF;
  EXPECT_EQ(ReadUInt16(source, &value), ZipOk);
  EXPECT_EQ(value, 0u);
  SourceClose(source);
}

#if CRATELOAD_PLATFORM_HOOKS
using platform_faults::Call;

TEST(ByteReaders, ReadFailureIsAnIoErrorAndStoresZero) {
  PlatformFaultsGuard guard;
  TempDir dir;
  std::string path = dir.File("bytes.bin");
  fixtures::WriteFileBytes(path, "\x01\x02\x03\x04");
  int32_t result = -1;
  ByteSource* source = SourceOpen(path.c_str(), 0, ModeFileName, &result);
  ASSERT_NE(source, nullptr);
  platform_faults::FailCall(Call::ReadFile, 1, 1);  // the second byte fails
  uint32_t value = 0xDEADBEEF;
  EXPECT_EQ(ReadUInt32(source, &value), ZipIoError);
  EXPECT_EQ(value, 0u);
  SourceClose(source);
}

TEST(ZipReader, ReadFailureInAHeaderOutranksAFormatFailure) {
  PlatformFaultsGuard guard;
  TempDir dir;
  std::string path = dir.File("a.zip");
  ZipLayout layout;
  std::string bytes = ZipBuilder().Add(Entry("a")).Add(Entry("b")).Build(&layout);
  bytes[layout.centralHeaders[1]] = 'X';  // a format failure first...
  fixtures::WriteFileBytes(path, bytes);
  int32_t result = -1;
  ZipReader* reader = OpenZipReader(SourceOpen(path.c_str(), 0, ModeFileName, &result));
  ASSERT_NE(reader, nullptr);
  EntryInfo before = reader->currentInfo;
  platform_faults::FailCall(Call::ReadFile, 10, 1);  // ...then a read failure later in the header
  EXPECT_EQ(GoToNextEntry(reader), ZipIoError);
  EXPECT_EQ(reader->currentValid, 0u);
  EXPECT_EQ(std::memcmp(&before, &reader->currentInfo, sizeof before), 0);
  CloseZipReader(reader);
}

TEST(ZipReader, CentralDirectoryFieldsCostOneReadPerByte) {
  PlatformFaultsGuard guard;
  TempDir dir;
  std::string path = dir.File("a.zip");
  fixtures::WriteFileBytes(path, ZipBuilder().Add(Entry("a")).Build());
  int32_t result = -1;
  ByteSource* source = SourceOpen(path.c_str(), 0, ModeFileName, &result);
  platform_faults::Reset();
  ZipReader* reader = OpenZipReader(source);
  ASSERT_NE(reader, nullptr);
  // One chunk read finds the record, 22 single-byte reads parse it, and 46
  // more parse the first central header.
  EXPECT_EQ(platform_faults::CallCount(Call::ReadFile), 1u + 22 + 46);
  CloseZipReader(reader);
}
#endif

// DOS dates.

struct DosDateCase {
  uint32_t value;
  EntryDate expected;
};

class DosDate : public testing::TestWithParam<DosDateCase> {};

TEST_P(DosDate, SplitsEveryField) {
  EntryDate date{};
  DecodeDosDate(GetParam().value, &date);
  const EntryDate& e = GetParam().expected;
  EXPECT_EQ(date.seconds, e.seconds);
  EXPECT_EQ(date.minutes, e.minutes);
  EXPECT_EQ(date.hours, e.hours);
  EXPECT_EQ(date.day, e.day);
  EXPECT_EQ(date.month, e.month);
  EXPECT_EQ(date.year, e.year);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosDate,
    testing::Values(DosDateCase{0x306F53D6, {44, 30, 10, 15, 2, 2004}},
                    // A month field of 0 is not checked: January - 1 wraps.
                    DosDateCase{0x300F53D6, {44, 30, 10, 15, 0xFFFFFFFFu, 2004}},
                    DosDateCase{0x00210000, {0, 0, 0, 1, 0, 1980}},
                    DosDateCase{0xFFFFFFFF, {62, 63, 31, 31, 14, 2107}}));
