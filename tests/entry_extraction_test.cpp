/*
 * Checks how the zip reader opens, reads and closes the current entry, and how it checks an
 * entry's local header against its central record. Each test builds an archive in memory with
 * ZipBuilder and opens it with OpenMemoryReader. It then keeps the order the reader needs:
 * OpenCurrentEntry, ReadCurrentEntry until it returns 0 or a negative code, then CloseCurrentEntry
 * and CloseZipReader. The parameterised suites vary the read size and method, corrupt the entry
 * data, and alter one local header field at a time.
 */
#include "ziparchive/entry_extraction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/reader_helpers.h"
#include "tests/support/zip_builder.h"

using fixtures::Entry;
using fixtures::OpenMemoryReader;
using fixtures::SampleText;
using fixtures::ZipBuilder;
using fixtures::ZipEntry;
using fixtures::ZipLayout;

namespace {

// Reads the open entry to its end in pieces of `piece` bytes; returns the
// bytes and the first negative code met (0 if none).
std::string ReadAll(ZipReader* reader, uint32_t piece, int32_t* error, std::vector<int32_t>* counts = nullptr) {
  std::string all;
  // The buffer is exactly `piece` bytes, so the check below catches a read that writes past the
  // length it was given.
  std::vector<char> buffer(piece);
  *error = 0;
  // The loop stops on 0, the end of the entry, or on the first negative code; a reader that kept
  // returning positive counts without end would hang the test.
  for (;;) {
    int32_t n = ReadCurrentEntry(reader, buffer.data(), piece);
    // Every result goes into counts, including the final 0 or error, so a caller can compare the
    // whole sequence of returns.
    if (counts) counts->push_back(n);
    if (n < 0) {
      *error = n;
      break;
    }
    if (n == 0) break;
    EXPECT_LE(static_cast<uint32_t>(n), piece);
    all.append(buffer.data(), static_cast<size_t>(n));
  }
  return all;
}

}  // namespace

// Method 0 is stored and 8 is deflate, the only two methods the good cases use.
struct PieceCase {
  uint16_t method;
  uint32_t piece;
};

class ReadInPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(ReadInPieces, DeliversTheWholeEntryAndItsCrcAgrees) {
  // 70000 bytes is more than four 16384-byte reads, so each piece size needs many calls and the
  // deflated data spans many reads.
  std::string data = SampleText(70000);
  std::string bytes = ZipBuilder().Add(Entry("x", data, GetParam().method)).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(OpenCurrentEntry(reader), ZipOk);
  int32_t error = 0;
  EXPECT_EQ(ReadAll(reader, GetParam().piece, &error), data);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(CloseCurrentEntry(reader), ZipOk);
  CloseZipReader(reader);
}

// Piece sizes run from 1 byte, through odd 7-byte reads, up to 100000, which is larger than the
// whole 70000-byte entry and so is served in one call plus the final 0.
INSTANTIATE_TEST_SUITE_P(Cases, ReadInPieces,
                         testing::Values(PieceCase{0, 1}, PieceCase{0, 1000}, PieceCase{0, 16384},
                                         PieceCase{0, 100000}, PieceCase{8, 1}, PieceCase{8, 7},
                                         PieceCase{8, 4096}, PieceCase{8, 16384}, PieceCase{8, 100000}));

TEST(ReadCurrentEntry, FillsEveryCallButTheLast) {
  std::string bytes = ZipBuilder().Add(Entry("x", SampleText(40000), 8)).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_EQ(OpenCurrentEntry(reader), ZipOk);
  int32_t error = 0;
  std::vector<int32_t> counts;
  ReadAll(reader, 16384, &error, &counts);
  // 40000 = 16384 + 16384 + 7232, so two full reads, one short read and the 0 that marks the end.
  EXPECT_EQ(counts, (std::vector<int32_t>{16384, 16384, 7232, 0}));
  // A read of length 0, and reads after the end, deliver nothing.
  char byte;
  EXPECT_EQ(ReadCurrentEntry(reader, &byte, 0), 0);
  EXPECT_EQ(ReadCurrentEntry(reader, &byte, 1), 0);
  EXPECT_EQ(CloseCurrentEntry(reader), ZipOk);
  CloseZipReader(reader);
}

// The header claims 3000 bytes while the deflate stream holds 5000; the CRC is taken over the
// first 3000 so that only the size limit is under test and the close still succeeds.
TEST(ReadCurrentEntry, NeverDeliversMoreThanTheDeclaredSize) {
  ZipEntry entry = Entry("x", SampleText(5000), 8);
  entry.uncompressedSize = 3000;
  entry.crc = fixtures::Crc32(SampleText(5000).substr(0, 3000));
  std::string bytes = ZipBuilder().Add(entry).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_EQ(OpenCurrentEntry(reader), ZipOk);
  int32_t error = 0;
  EXPECT_EQ(ReadAll(reader, 1024, &error), SampleText(5000).substr(0, 3000));
  EXPECT_EQ(CloseCurrentEntry(reader), ZipOk);
  CloseZipReader(reader);
}

// Entries whose data do not deliver what the headers promise.

struct BadDataCase {
  const char* what;
  ZipEntry entry;
  // The result of CloseCurrentEntry; when every read succeeds, this is where a CRC mismatch is
  // reported.
  int32_t expectedError;  // the first negative read result; 0 when the reads succeed
  int32_t expectedClose;
};

class BadEntryData : public testing::TestWithParam<BadDataCase> {};

TEST_P(BadEntryData, EndsWithAnErrorAndNeverSpins) {
  const BadDataCase& c = GetParam();
  std::string bytes = ZipBuilder().Add(c.entry).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(OpenCurrentEntry(reader), ZipOk);
  int32_t error = 0;
  ReadAll(reader, 4096, &error);
  EXPECT_EQ(error, c.expectedError);
  EXPECT_EQ(CloseCurrentEntry(reader), c.expectedClose);
  CloseZipReader(reader);
}

// Each helper takes the entry by value and changes one field, so the case list can nest them, as
// in WithPayload(DeclaringSize(...)).
ZipEntry WithCrc(ZipEntry e, uint32_t crc) {
  e.crc = crc;
  return e;
}
ZipEntry DeclaringSize(ZipEntry e, uint32_t size) {
  e.uncompressedSize = size;
  return e;
}
ZipEntry WithPayload(ZipEntry e, std::string payload) {
  e.payload = std::move(payload);
  return e;
}

// In the CRC cases the data read back whole and the mismatch shows only at close. In the other
// cases a read fails, and close then reports ZipOk.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadEntryData,
    testing::Values(
        BadDataCase{"CrcMismatchStored", WithCrc(Entry("x", "hello", 0), 0x12345678), 0, ZipCrcMismatch},
        BadDataCase{"CrcMismatchDeflated", WithCrc(Entry("x", SampleText(30000), 8), 1), 0, ZipCrcMismatch},
        BadDataCase{"EmptyEntryWithCrc", WithCrc(Entry("x", "", 0), 7), 0, ZipCrcMismatch},
        // The deflate stream ends before the declared size: a cut file, not a whole one.
        BadDataCase{"DeflateEndsEarly", DeclaringSize(Entry("x", SampleText(3000), 8), 5000), ZipBadFormat, ZipOk},
        // Stored data shorter than declared run out of input.
        BadDataCase{"StoredRunsShort", WithPayload(DeclaringSize(Entry("x", "abc", 0), 10), "abc"), ZipBadFormat,
                    ZipOk},
        BadDataCase{"CorruptDeflate", WithPayload(Entry("x", SampleText(3000), 8), std::string(100, '\xFF')),
                    ZipBadData, ZipOk},
        // Compressed size cut below the stream's: inflate can make no progress.
        BadDataCase{"DeflateInputCut",
                    WithPayload(Entry("x", SampleText(30000), 8),
                                fixtures::RawDeflate(SampleText(30000)).substr(0, 200)),
                    ZipBadFormat, ZipOk}),
    [](const testing::TestParamInfo<BadDataCase>& info) { return std::string(info.param.what); });

// Only 10 of 1000 bytes are read, so close returns ZipOk despite the wrong CRC: the comparison is
// made only once the entry has been read to its end.
TEST(ReadCurrentEntry, ClosingAfterAPartialReadComparesNothing) {
  std::string bytes = ZipBuilder().Add(WithCrc(Entry("x", SampleText(1000), 0), 1)).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_EQ(OpenCurrentEntry(reader), ZipOk);
  char buffer[10];
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, sizeof buffer), 10);
  EXPECT_EQ(CloseCurrentEntry(reader), ZipOk);
  CloseZipReader(reader);
}

TEST(ReadCurrentEntry, DataRunningPastTheEndOfTheArchiveIsAnIoError) {
  // The headers promise far more stored data than the archive holds.
  ZipEntry entry = Entry("x", SampleText(20000), 0);
  // Both sizes are set to 1000000 while the archive holds 20000 stored bytes. The first 16384-byte
  // read succeeds, and the next one asks for bytes that run past the end of the buffer.
  entry.compressedSize = 1000000;
  entry.uncompressedSize = 1000000;
  std::string bytes = ZipBuilder().Add(entry).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(OpenCurrentEntry(reader), ZipOk);
  int32_t error = 0;
  EXPECT_EQ(ReadAll(reader, 16384, &error), SampleText(16384));
  EXPECT_EQ(error, ZipIoError);
  CloseZipReader(reader);
}

// No entry has been opened here, so reading and closing are refused, and so is every call with a
// null reader.
TEST(ReadCurrentEntry, WithoutAnOpenEntryRefuses) {
  std::string bytes = ZipBuilder().Add(Entry("x", "abc", 0)).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  char buffer[4];
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, 4), ZipBadArgument);
  EXPECT_EQ(CloseCurrentEntry(reader), ZipBadArgument);
  EXPECT_EQ(ReadCurrentEntry(nullptr, buffer, 4), ZipBadArgument);
  EXPECT_EQ(OpenCurrentEntry(nullptr), ZipBadArgument);
  CloseZipReader(reader);
}

// Local headers.

struct LocalHeaderCase {
  const char* what;
  ZipEntry entry;
  int32_t expectedOpen;
};

class LocalHeader : public testing::TestWithParam<LocalHeaderCase> {};

TEST_P(LocalHeader, IsCheckedAgainstTheCentralRecord) {
  std::string bytes = ZipBuilder().Add(GetParam().entry).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(OpenCurrentEntry(reader), GetParam().expectedOpen);
  // When opening fails, the reader must leave no entry open, which the else branch checks through
  // openEntry.
  if (GetParam().expectedOpen == ZipOk) {
    int32_t error = 0;
    EXPECT_EQ(ReadAll(reader, 100, &error), GetParam().entry.data);
    EXPECT_EQ(CloseCurrentEntry(reader), ZipOk);
  } else {
    EXPECT_EQ(reader->openEntry, nullptr);
  }
  CloseZipReader(reader);
}

// What the builder will store for the entry: its payload, or its data deflated.
uint64_t CompressedSize(const ZipEntry& e) {
  if (e.payload) return e.payload->size();
  return e.method == 8 ? fixtures::RawDeflate(e.data).size() : e.data.size();
}

// Each case starts from the same agreeing entry: "some data here" is 14 bytes, which is where the
// Le64(14) values in the Zip64 blocks come from.
ZipEntry Local(void (*change)(ZipEntry&)) {
  ZipEntry e = Entry("name.txt", "some data here", 8);
  change(e);
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalHeader,
    testing::Values(
        LocalHeaderCase{"Agrees", Local([](ZipEntry&) {}), ZipOk},
        LocalHeaderCase{"DescriptorFlagWithZeros", Local([](ZipEntry& e) {
                          // With the data descriptor bit set, the local CRC and sizes may be zero,
                          // since the real values follow the data; the central record's values are
                          // used instead.
                          e.localFlags = 0x0008;
                          e.localCrc = 0;
                          e.localCompressedSize = 0;
                          e.localUncompressedSize = 0;
                        }),
                        ZipOk},
        // The descriptor bit among others (UTF-8 names), as many tools write it.
        LocalHeaderCase{"DescriptorFlagWithUtf8Names", Local([](ZipEntry& e) {
                          e.localFlags = 0x0808;
                          e.localCrc = 0;
                          e.localCompressedSize = 0;
                          e.localUncompressedSize = 0;
                        }),
                        ZipOk},
        // Sizes learnt after the header (Info-ZIP zip reading standard
        // input): the Zip64 marker, the real sizes in a Zip64 block.
        LocalHeaderCase{"Zip64LocalSizes", Local([](ZipEntry& e) {
                          e.localCompressedSize = 0xFFFFFFFF;
                          e.localUncompressedSize = 0xFFFFFFFF;
                          // The Zip64 block gives the uncompressed size and then the compressed
                          // size, in the order the ZIP format sets.
                          e.localExtra = fixtures::Block(0x0001, fixtures::Le64(14) + fixtures::Le64(CompressedSize(e)));
                        }),
                        ZipOk},
        LocalHeaderCase{"Zip64BlockAfterAnotherBlock", Local([](ZipEntry& e) {
                          e.localCompressedSize = 0xFFFFFFFF;
                          e.localUncompressedSize = 0xFFFFFFFF;
                          // A 0x5455 block comes first, so the reader must walk the extra field to
                          // find the 0x0001 block rather than assume it comes first.
                          e.localExtra = fixtures::Block(0x5455, std::string(5, 'u')) +
                                         fixtures::Block(0x0001, fixtures::Le64(14) + fixtures::Le64(CompressedSize(e)));
                        }),
                        ZipOk},
        LocalHeaderCase{"Zip64SizesDisagree", Local([](ZipEntry& e) {
                          e.localCompressedSize = 0xFFFFFFFF;
                          e.localUncompressedSize = 0xFFFFFFFF;
                          // 15 instead of the true 14 makes the local Zip64 size disagree with the
                          // central record.
                          e.localExtra = fixtures::Block(0x0001, fixtures::Le64(15) + fixtures::Le64(CompressedSize(e)));
                        }),
                        ZipBadFormat},
        LocalHeaderCase{"Zip64MarkerWithoutABlock", Local([](ZipEntry& e) { e.localUncompressedSize = 0xFFFFFFFF; }),
                        ZipBadFormat},
        LocalHeaderCase{"Zip64BlockCutShort", Local([](ZipEntry& e) {
                          e.localUncompressedSize = 0xFFFFFFFF;
                          e.localExtra = fixtures::Block(0x0001, fixtures::Le64(14));
                        }),
                        ZipBadFormat},
        LocalHeaderCase{"LongerLocalExtraPlacesTheData", Local([](ZipEntry& e) { e.localExtra = std::string(40, 'e'); }),
                        ZipOk},
        LocalHeaderCase{"NameLengthDiffers", Local([](ZipEntry& e) { e.localName = "name.tx"; }), ZipBadFormat},
        LocalHeaderCase{"MethodDiffers", Local([](ZipEntry& e) { e.localMethod = 0; }), ZipBadFormat},
        LocalHeaderCase{"MethodTwelve", Local([](ZipEntry& e) {
                          // Method 12 is neither stored nor deflate, so opening the entry is
                          // refused.
                          e.method = 12;
                          e.payload = "xx";
                        }),
                        ZipBadFormat},
        LocalHeaderCase{"CrcDiffers", Local([](ZipEntry& e) { e.localCrc = 5; }), ZipBadFormat},
        // Encrypted data would only pass for corrupt data: refused as what they are.
        LocalHeaderCase{"Encrypted", Local([](ZipEntry& e) { e.flags = 0x0001; }), ZipEncrypted},
        LocalHeaderCase{"EncryptedOnlyInTheLocalHeader", Local([](ZipEntry& e) { e.localFlags = 0x0001; }),
                        ZipBadFormat},
        LocalHeaderCase{"SizeDiffers", Local([](ZipEntry& e) { e.localUncompressedSize = 5; }), ZipBadFormat}),
    [](const testing::TestParamInfo<LocalHeaderCase>& info) { return std::string(info.param.what); });

TEST(LocalHeader, BadSignatureAndInvalidCurrentEntryAreToldApart) {
  ZipLayout layout;
  std::string bytes = ZipBuilder().Add(Entry("a", "1", 0)).Add(Entry("b", "2", 0)).Build(&layout);
  // Breaking the first local header's signature makes the open fail. Breaking the second central
  // header makes the move fail, which leaves no valid current entry, so the third call returns
  // ZipBadArgument rather than ZipBadFormat.
  bytes[layout.localHeaders[0]] = 'Q';
  bytes[layout.centralHeaders[1]] = 'Q';
  ZipReader* reader = OpenMemoryReader(bytes);
  EXPECT_EQ(OpenCurrentEntry(reader), ZipBadFormat);
  EXPECT_EQ(GoToNextEntry(reader), ZipBadFormat);
  EXPECT_EQ(OpenCurrentEntry(reader), ZipBadArgument);  // the current entry is not valid
  CloseZipReader(reader);
}

TEST(LocalHeader, ExtraOffsetIsAnArchiveOffsetWithoutThePrefix) {
  ZipEntry entry = Entry("abc", "data", 0);
  entry.localExtra = "EXTRA";
  std::string bytes = ZipBuilder().Prefix(std::string(500, 'p')).Add(entry).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_NE(reader, nullptr);
  uint32_t variable = 0, offset = 0, size = 0;
  // The fixed local header is 30 bytes and the name "abc" is 3, so the extra field starts at 33.
  // variable is name plus extra, 3 + 5 = 8. Adding prefixLength turns the offset back into a
  // position in the 500-byte-prefixed buffer.
  EXPECT_EQ(CheckLocalHeader(reader, &variable, &offset, &size), ZipOk);
  EXPECT_EQ(variable, 3u + 5);
  EXPECT_EQ(offset, 30u + 3);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(bytes.substr(reader->prefixLength + offset, size), "EXTRA");
  CloseZipReader(reader);
}

TEST(OpenCurrentEntry, OpeningAgainClosesTheEarlierEntryAndClosingTheReaderClosesIt) {
  std::string bytes = ZipBuilder().Add(Entry("a", SampleText(100), 8)).Add(Entry("b", "bee", 0)).Build();
  ZipReader* reader = OpenMemoryReader(bytes);
  ASSERT_EQ(OpenCurrentEntry(reader), ZipOk);
  char buffer[10];
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, 10), 10);
  // Moving the current entry leaves the open one reading its own data.
  ASSERT_EQ(GoToNextEntry(reader), ZipOk);
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), SampleText(100).substr(10, 10));
  // Opening "b" closes "a" first; reading then gives b's 3 bytes. The reader is closed with "b"
  // still open, so CloseZipReader must close it too.
  ASSERT_EQ(OpenCurrentEntry(reader), ZipOk);
  EXPECT_EQ(ReadCurrentEntry(reader, buffer, 10), 3);
  EXPECT_EQ(std::string(buffer, 3), "bee");
  EXPECT_EQ(CloseZipReader(reader), ZipOk);  // the sanitizers see any leak
}
