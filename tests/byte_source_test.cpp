/*
 * Tests ByteSource, which reads from a memory block, a file opened by name, or a duplicate of a
 * caller's handle through one set of open, read, seek, tell, error and close calls. SourceOpen
 * reports its outcome through an out parameter and returns null when it fails. Handle sources
 * count positions from where the caller's file pointer stood at open. Memory sources copy whatever
 * bytes remain but count only whole items. Pipes open but refuse every seek, and a failed read
 * sets an error flag that later successful reads leave set.
 */
#include "ziparchive/byte_source.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/allocation_faults.h"
#include "tests/support/platform_hooks.h"
#include "tests/support/temp_files.h"
#include "ziparchive/archive.h"

using fixtures::TempDir;
using fixtures::WriteFileBytes;

namespace {

// Each byte is '0' plus its offset mod 10, so bytes copied from the wrong offset show up in the
// string comparisons; 12 bytes give 012345678901.
std::string Digits(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>('0' + i % 10));
  return bytes;
}

// The result starts at -1 so the check proves SourceOpen wrote ResultOk; the returned pointer may
// still be null, and callers assert on it.
ByteSource* OpenMemory(const std::string& block) {
  int32_t result = -1;
  ByteSource* source = SourceOpen(block.data(), static_cast<uint32_t>(block.size()), ModeMemory, &result);
  EXPECT_EQ(result, ResultOk);
  return source;
}

// FILE_SHARE_READ lets the same file be opened again for reading while this handle is held.
HANDLE OpenForReading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD FilePosition(HANDLE handle) { return SetFilePointer(handle, 0, nullptr, FILE_CURRENT); }

}  // namespace

TEST(SourceOpen, RefusesUnknownModes) {
  std::string block = "data";
  for (int mode : {0, 4, -1, 99}) {
    int32_t result = ResultOk;
    EXPECT_EQ(SourceOpen(block.data(), 4, mode, &result), nullptr) << mode;
    EXPECT_EQ(result, ResultBadArgument) << mode;
  }
}

TEST(SourceOpen, RefusesAMissingFile) {
  TempDir dir;
  int32_t result = ResultOk;
  EXPECT_EQ(SourceOpen(dir.File("missing.zip").c_str(), 0, ModeFileName, &result), nullptr);
  EXPECT_EQ(result, ResultCannotOpenFile);
}

TEST(SourceOpen, WithoutMemoryForTheRecordLeavesNothingOpen) {
  allocation_faults::Guard guard;
  TempDir dir;
  std::string path = dir.File("archive.bin");
  WriteFileBytes(path, Digits(10));
  HANDLE caller = OpenForReading(path);
  ASSERT_NE(caller, INVALID_HANDLE_VALUE);
  for (int mode : {ModeHandle, ModeFileName, ModeMemory}) {
    const void* source = mode == ModeHandle ? caller : static_cast<const void*>(path.c_str());
    // The fault is set again before each open, so the first allocation inside every SourceOpen
    // fails; all three modes must report ResultCannotOpenFile, and in memory mode the path's
    // characters serve as a 10-byte block.
    allocation_faults::FailNth(1);
    int32_t result = ResultOk;
    EXPECT_EQ(SourceOpen(source, 10, mode, &result), nullptr) << mode;
    EXPECT_EQ(result, ResultCannotOpenFile) << mode;
  }
  CloseHandle(caller);
  // A handle left open by a failed open would keep Windows from deleting the file.
  EXPECT_TRUE(DeleteFileA(path.c_str()));
#if CRATELOAD_PLATFORM_HOOKS
  EXPECT_EQ(platform_faults::OpenHandleCount(), 0u);
#endif
}

TEST(SourceClose, GivenNoneReportsIt) { EXPECT_EQ(SourceClose(nullptr), -1); }

// itemsReturned is the count of whole items SourceRead reports, while bytesCopied is the bytes it
// actually moves, which can exceed itemsReturned times itemSize.
struct MemoryReadCase {
  const char* what;
  uint32_t blockLength;
  uint32_t startPosition;
  uint32_t itemSize;
  uint32_t itemCount;
  uint32_t itemsReturned;
  uint32_t bytesCopied;
};

class MemoryRead : public testing::TestWithParam<MemoryReadCase> {};

TEST_P(MemoryRead, CopiesWhatRemainsAndCountsWholeItems) {
  const MemoryReadCase& c = GetParam();
  std::string block = Digits(c.blockLength);
  ByteSource* source = OpenMemory(block);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(SourceSeek(source, static_cast<int32_t>(c.startPosition), OriginStart), 0);

  // The buffer is pre-filled with '#' so that the byte just past the copied range shows any
  // overrun.
  std::string buffer(64, '#');
  EXPECT_EQ(SourceRead(&buffer[0], c.itemSize, c.itemCount, source), c.itemsReturned);
  // With nothing copied the expected text is empty; calling substr with a start of 15 on a 10-byte
  // block would throw.
  std::string expected = c.bytesCopied ? block.substr(c.startPosition, c.bytesCopied) : "";
  EXPECT_EQ(buffer.substr(0, c.bytesCopied), expected);
  EXPECT_EQ(buffer[c.bytesCopied], '#') << "copied past the end of the block";
  // The position moves by the bytes copied, not by whole items: 3 items of size 4 from a 10-byte
  // block copy 10 bytes, return 2 items and leave the position at 10.
  EXPECT_EQ(SourceTell(source), c.startPosition + c.bytesCopied);
  EXPECT_EQ(SourceError(source), 0);
  SourceClose(source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryRead,
    testing::Values(MemoryReadCase{"whole request", 10, 0, 1, 4, 4, 4},
                    MemoryReadCase{"runs short at the end", 10, 8, 1, 4, 2, 2},
                    MemoryReadCase{"partial item still copied", 10, 0, 4, 3, 2, 10},
                    MemoryReadCase{"one record of exact size", 22, 0, 22, 1, 1, 22},
                    MemoryReadCase{"at the end", 10, 10, 1, 1, 0, 0},
                    MemoryReadCase{"past the end", 10, 15, 1, 1, 0, 0},
                    MemoryReadCase{"empty block", 0, 0, 1, 1, 0, 0}),
    [](const testing::TestParamInfo<MemoryReadCase>& info) {
      // Spaces become underscores because test parameter names may contain only letters, digits
      // and underscores.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST(MemorySource, SeeksFromEachOriginWithoutBounds) {
  std::string block = Digits(100);
  ByteSource* source = OpenMemory(block);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->seekable);
  // Seeks are not bounded: -22 from the end of 100 bytes gives 78, +5 gives 83, and 1000 from the
  // start is accepted, after which a read returns nothing and leaves the byte untouched.
  EXPECT_EQ(SourceSeek(source, -22, OriginEnd), 0);
  EXPECT_EQ(SourceTell(source), 78u);
  EXPECT_EQ(SourceSeek(source, 5, OriginCurrent), 0);
  EXPECT_EQ(SourceTell(source), 83u);
  EXPECT_EQ(SourceSeek(source, 1000, OriginStart), 0);
  char byte = 'x';
  EXPECT_EQ(SourceRead(&byte, 1, 1, source), 0u);
  EXPECT_EQ(byte, 'x');
  SourceClose(source);
}

TEST(HandleSource, StartsWhereTheCallersFilePointerStands) {
  TempDir dir;
  std::string path = dir.File("prefixed.bin");
  std::string content = Digits(3000);
  WriteFileBytes(path, content);
  HANDLE caller = OpenForReading(path);
  ASSERT_NE(caller, INVALID_HANDLE_VALUE);
  // The caller's pointer at 1000 becomes the source's base offset, so source position 0 is file
  // offset 1000.
  ASSERT_EQ(SetFilePointer(caller, 1000, nullptr, FILE_BEGIN), 1000u);

  int32_t result = -1;
  ByteSource* source = SourceOpen(caller, 0, ModeHandle, &result);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(result, ResultOk);
  EXPECT_TRUE(source->usesHandle);
  EXPECT_TRUE(source->seekable);
  EXPECT_EQ(source->baseOffset, 1000u);
  EXPECT_EQ(SourceTell(source), 0u);

  char bytes[4];
  ASSERT_EQ(SourceRead(bytes, 4, 1, source), 1u);
  EXPECT_EQ(std::string(bytes, 4), content.substr(1000, 4));
  // The duplicate shares the caller's file pointer.
  EXPECT_EQ(FilePosition(caller), 1004u);
  EXPECT_EQ(SourceSeek(source, 0, OriginStart), 0);
  EXPECT_EQ(FilePosition(caller), 1000u);
  // From the end means the end of the whole file.
  EXPECT_EQ(SourceSeek(source, -22, OriginEnd), 0);
  // Seeking -22 from the end lands at file offset 3000 - 22 = 2978, which the source reports as
  // 2978 - 1000 = 1978.
  EXPECT_EQ(FilePosition(caller), 3000u - 22);
  EXPECT_EQ(SourceTell(source), 2000u - 22);

  // Closing the source closes only its duplicate.
  EXPECT_EQ(SourceClose(source), 0);
  EXPECT_EQ(SetFilePointer(caller, 0, nullptr, FILE_BEGIN), 0u);
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(caller, bytes, 4, &got, nullptr));
  EXPECT_EQ(got, 4u);
  CloseHandle(caller);
}

TEST(HandleSource, FileNameSourceStartsAtZeroAndRejectsBadSeeks) {
  TempDir dir;
  std::string path = dir.File("plain.bin");
  WriteFileBytes(path, Digits(50));
  int32_t result = -1;
  ByteSource* source = SourceOpen(path.c_str(), 0, ModeFileName, &result);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->baseOffset, 0u);
  EXPECT_EQ(SourceSeek(source, 40, OriginStart), 0);
  EXPECT_EQ(SourceTell(source), 40u);
  // A seek before the start is refused and reported; the position stays.
  EXPECT_NE(SourceSeek(source, -41, OriginCurrent), 0);
  EXPECT_EQ(SourceTell(source), 40u);
  EXPECT_EQ(SourceSeek(source, 0, 7), SeekBadOrigin);
  SourceClose(source);
}

TEST(HandleSource, PipeOpensButCannotSeekAndReadsInSequence) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  DWORD written = 0;
  // The bytes are written before the source is opened, so the reads below find data waiting rather
  // than blocking on an empty pipe.
  ASSERT_TRUE(WriteFile(writeEnd, "abcdef", 6, &written, nullptr));

  int32_t result = -1;
  ByteSource* source = SourceOpen(readEnd, 0, ModeHandle, &result);
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(source->seekable);
  EXPECT_EQ(source->baseOffset, 0u);
  EXPECT_EQ(SourceTell(source), 0u);
  for (int origin : {OriginStart, OriginCurrent, OriginEnd}) {
    EXPECT_EQ(SourceSeek(source, 0, origin), SeekNotPossible);
  }
  char bytes[3];
  ASSERT_EQ(SourceRead(bytes, 3, 1, source), 1u);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  ASSERT_EQ(SourceRead(bytes, 3, 1, source), 1u);
  EXPECT_EQ(std::string(bytes, 3), "def");
  EXPECT_EQ(SourceError(source), 0);
  SourceClose(source);
  CloseHandle(writeEnd);
  CloseHandle(readEnd);
}

TEST(HandleSource, FailingReadSetsTheErrorFlag) {
  TempDir dir;
  HANDLE writeOnly = CreateFileA(dir.File("w.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writeOnly, "abcd", 4, &written, nullptr));
  int32_t result = -1;
  ByteSource* source = SourceOpen(writeOnly, 0, ModeHandle, &result);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(SourceError(source), 0);
  // Seeking back to the start puts the position where bytes exist, so a zero result cannot be put
  // down to end of file; the read fails because the handle was opened only for writing.
  SourceSeek(source, 0, OriginStart);
  char byte = 0;
  EXPECT_EQ(SourceRead(&byte, 1, 1, source), 0u);
  EXPECT_EQ(SourceError(source), 1);
  SourceClose(source);
  CloseHandle(writeOnly);
}

#if CRATELOAD_PLATFORM_HOOKS
using platform_faults::Call;

TEST(HandleSource, ErrorFlagStaysAfterLaterReadsSucceed) {
  PlatformFaultsGuard guard;
  TempDir dir;
  std::string path = dir.File("data.bin");
  WriteFileBytes(path, Digits(10));
  int32_t result = -1;
  ByteSource* source = SourceOpen(path.c_str(), 0, ModeFileName, &result);
  ASSERT_NE(source, nullptr);
  // The injected fault hits only the first read, since the second read below returns an item.
  platform_faults::FailCall(Call::ReadFile, 0, 1);
  char bytes[2];
  EXPECT_EQ(SourceRead(bytes, 2, 1, source), 0u);
  EXPECT_EQ(SourceError(source), 1);
  EXPECT_EQ(SourceRead(bytes, 2, 1, source), 1u);
  EXPECT_EQ(SourceError(source), 1);
  SourceClose(source);
}

// A failed DuplicateHandle makes SourceOpen return null with ResultNoDuplicate; the caller's own
// handle is still the test's to close.
TEST(HandleSource, DuplicateFailureIsReported) {
  PlatformFaultsGuard guard;
  TempDir dir;
  std::string path = dir.File("data.bin");
  WriteFileBytes(path, Digits(10));
  HANDLE caller = OpenForReading(path);
  platform_faults::FailCall(Call::DuplicateHandle);
  int32_t result = ResultOk;
  EXPECT_EQ(SourceOpen(caller, 0, ModeHandle, &result), nullptr);
  EXPECT_EQ(result, ResultNoDuplicate);
  CloseHandle(caller);
}
#endif
