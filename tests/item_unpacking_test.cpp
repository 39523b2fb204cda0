/*
 * Tests unpacking archive items into three kinds of target, chosen by the mode argument of
 * UnpackArchiveItem: a caller's memory buffer filled piece by piece, a file path (narrow or wide),
 * and an open handle. Each test builds a zip in memory with ZipBuilder, opens it with
 * OpenMemoryArchive and closes it with CloseArchive. Several tests also inspect the reader's
 * openEntry and baseDirectory fields. Fixtures that touch files switch the current directory to a
 * fresh temporary one, because relative targets and the base directory captured when the archive
 * is opened both resolve against it. Parameterised suites run each corrupt or refused entry
 * against both memory and file targets and expect the same failure from each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "tests/support/platform_hooks.h"
#include "tests/support/reader_helpers.h"
#include "tests/support/temp_files.h"
#include "tests/support/zip_builder.h"
#include "ziparchive/archive.h"
#include "ziparchive/zip_archive.h"

using fixtures::DirectoryEntry;
using fixtures::Entry;
using fixtures::Exists;
using fixtures::IsDirectory;
using fixtures::OpenMemoryArchive;
using fixtures::ReadFileBytes;
using fixtures::SampleText;
using fixtures::TempDir;
using fixtures::WriteFileBytes;
using fixtures::ZipBuilder;
using fixtures::ZipEntry;

namespace {

// Runs a test body with the current directory set to a fresh one, so that
// relative targets and the archive's base directory both land there.
class InTempDirectory : public testing::Test {
 protected:
  // The saved directory is restored in TearDown, which runs before dir_ is destroyed, so the
  // temporary directory is no longer current when it is removed.
  void SetUp() override {
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved_), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.path().c_str()));
  }
  void TearDown() override { SetCurrentDirectoryA(saved_); }
  std::string Path(const std::string& name) const { return dir_.File(name); }

  TempDir dir_;
  // Filled by SetUp; MAX_PATH is the size GetCurrentDirectoryA is told it may write.
  char saved_[MAX_PATH];
};

}  // namespace

// Memory targets: one piece per call, the entry kept open between calls.

TEST(MemoryUnpack, DeliversPiecesThenOk) {
  std::string bytes = ZipBuilder().Add(Entry("ten", "0123456789")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);
  std::string got;
  char buffer[4];
  // Ten bytes pass through a four-byte buffer: calls 0 and 1 fill all four bytes, call 2 gets the
  // last two, and each of the three still answers ResultMoreData.
  for (int call = 0; call < 3; ++call) {
    // Refilling with '#' before each call lets the check after the loop see which bytes the last
    // call left untouched.
    std::fill(buffer, buffer + 4, '#');
    ASSERT_EQ(UnpackArchiveItem(archive, 0, buffer, 4, ModeMemory), ResultMoreData) << call;
    got.append(buffer, call < 2 ? 4 : 2);
  }
  EXPECT_EQ(got, "0123456789");
  EXPECT_EQ(buffer[2], '#');  // the last piece held two bytes
  // Only the call after the last piece reports ResultOk, sets LastResult to match and closes the
  // entry, leaving openEntry at -1.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, buffer, 4, ModeMemory), ResultOk);
  EXPECT_EQ(LastResult, ResultOk);
  EXPECT_EQ(archive->reader->openEntry, -1);
  CloseArchive(archive);
}

TEST(MemoryUnpack, ZeroCapacityFinishesAtOnce) {
  std::string bytes = ZipBuilder().Add(Entry("x", "data")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  char buffer[1];
  // With no room for even one byte, the unpack ends at once with ResultOk rather than
  // ResultMoreData, and the entry is not left open.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, buffer, 0, ModeMemory), ResultOk);
  EXPECT_EQ(archive->reader->openEntry, -1);
  CloseArchive(archive);
}

TEST(MemoryUnpack, DescribingAnEntryRestartsItsUnpack) {
  std::string bytes = ZipBuilder().Add(Entry("a", "abcdef")).Add(Entry("b", "uvwxyz", 8)).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  char buffer[3];
  ItemRecord record;
  ASSERT_EQ(UnpackArchiveItem(archive, 0, buffer, 3, ModeMemory), ResultMoreData);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  // Describing another entry drops the open one, so the next call for index 0 delivers "abc" again
  // instead of continuing with "def".
  ASSERT_EQ(GetArchiveItem(archive, 1, &record), ResultOk);
  ASSERT_EQ(UnpackArchiveItem(archive, 0, buffer, 3, ModeMemory), ResultMoreData);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  // Another index also starts over.
  ASSERT_EQ(UnpackArchiveItem(archive, 1, buffer, 3, ModeMemory), ResultMoreData);
  EXPECT_EQ(std::string(buffer, 3), "uvw");
  // Going back to index 0 after index 1 restarts it as well, since the reader tracks a single
  // openEntry.
  ASSERT_EQ(UnpackArchiveItem(archive, 0, buffer, 3, ModeMemory), ResultMoreData);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  // An index out of range closes the open entry too.
  EXPECT_EQ(UnpackArchiveItem(archive, 2, buffer, 3, ModeMemory), ResultBadArgument);
  EXPECT_EQ(archive->reader->openEntry, -1);
  CloseArchive(archive);
}

TEST(Unpack, RefusesUnknownModesAndIndices) {
  std::string bytes = ZipBuilder().Add(Entry("x", "data")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  char buffer[4];
  // Modes 0 and 7 are outside the known modes and are refused. With one entry, indices -1 and 1
  // are out of range, and the "x" target is never opened for them.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, buffer, 4, 0), ResultBadArgument);
  EXPECT_EQ(UnpackArchiveItem(archive, 0, buffer, 4, 7), ResultBadArgument);
  EXPECT_EQ(UnpackArchiveItem(archive, -1, "x", 0, ModeFileName), ResultBadArgument);
  EXPECT_EQ(UnpackArchiveItem(archive, 1, "x", 0, ModeFileName), ResultBadArgument);
  CloseArchive(archive);
}

// File and handle targets.

using FileUnpack = InTempDirectory;

TEST_F(FileUnpack, WritesContentAttributesAndTimes) {
  // Method 8 (deflate) over 50000 bytes of sample text exercises a compressed write, and the local
  // extra field supplies the entry's time.
  ZipEntry text = Entry("text.txt", SampleText(50000), 8);
  text.localExtra = std::string("UT\x05\x00\x01", 5) + std::string("\x00\x10\x00\x40", 4);  // 0x40001000
  ZipEntry locked = Entry("locked.txt", "read only\n");
  // The upper sixteen bits hold the Unix mode; a mode without write bits must come out as
  // FILE_ATTRIBUTE_READONLY.
  locked.externalAttributes = 0x81240000;  // mode 0444
  std::string bytes = ZipBuilder().Add(text).Add(locked).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);

  EXPECT_EQ(UnpackArchiveItem(archive, 0, Path("text.txt").c_str(), 0, ModeFileName), ResultOk);
  EXPECT_EQ(ReadFileBytes(Path("text.txt")), text.data);
  // A Windows file time counts 100-ns ticks from 1601, and 116444736000000000 is the tick count at
  // 1970. So the Unix seconds are scaled by 10^7 and added to it.
  EXPECT_EQ(fixtures::WriteTimeOf(Path("text.txt")), 116444736000000000ULL + 0x40001000ULL * 10000000);

  EXPECT_EQ(UnpackArchiveItem(archive, 1, Path("locked.txt").c_str(), 0, ModeFileName), ResultOk);
  EXPECT_EQ(ReadFileBytes(Path("locked.txt")), "read only\n");
  EXPECT_TRUE(GetFileAttributesA(Path("locked.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  // With no extra time field, the entry's DOS date and time are taken as UTC, not converted from
  // local time.
  EXPECT_EQ(fixtures::WriteTimeOf(Path("locked.txt")), 127238202440000000ULL);  // the DOS time, as UTC
  CloseArchive(archive);
}

TEST_F(FileUnpack, MakesTheDirectoriesOfARelativeTarget) {
  std::string bytes = ZipBuilder().Add(Entry("x.bin", "payload")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  // Both separators are accepted, and sub, then sub\deeper, are created under the current
  // directory before the file is opened.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, "sub/deeper\\x.bin", 0, ModeFileName), ResultOk);
  EXPECT_TRUE(IsDirectory(Path("sub")));
  EXPECT_TRUE(IsDirectory(Path("sub\\deeper")));
  EXPECT_EQ(ReadFileBytes(Path("sub\\deeper\\x.bin")), "payload");
  CloseArchive(archive);
}

TEST_F(FileUnpack, MakesNoDirectoryForAbsoluteOrClimbingTargets) {
  std::string bytes = ZipBuilder().Add(Entry("x.bin", "payload")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  std::string absolute = Path("absent\\x.bin");
  // No parent directories are made for an absolute target, so the open fails with
  // ResultCannotOpenFile while absent is missing.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, absolute.c_str(), 0, ModeFileName), ResultCannotOpenFile);
  EXPECT_FALSE(Exists(Path("absent")));
  // A relative target containing .. is refused with either separator, and none of its directories
  // are made on the way.
  for (const char* climbing : {"inner/../up/x.bin", "inner\\..\\up\\x.bin"}) {
    EXPECT_EQ(UnpackArchiveItem(archive, 0, climbing, 0, ModeFileName), ResultCannotOpenFile) << climbing;
  }
  EXPECT_FALSE(Exists(Path("inner")));
  EXPECT_FALSE(Exists(Path("up")));
  CloseArchive(archive);
}

TEST_F(FileUnpack, AFileOrLinkInTheTargetsPlaceIsReplacedNeverWrittenThrough) {
  WriteFileBytes(Path("outside.txt"), "keep me");
  ASSERT_TRUE(CreateDirectoryA(Path("work").c_str(), nullptr));
  ASSERT_TRUE(CreateHardLinkA(Path("work\\hard.txt").c_str(), Path("outside.txt").c_str(), nullptr));
  // Symbolic links may be unavailable, so links records whether one was actually made, and the
  // soft-link part runs only when it can mean something.
  CreateSymbolicLinkA(Path("work\\soft.txt").c_str(), Path("outside.txt").c_str(), 0);
  DWORD soft = GetFileAttributesA(Path("work\\soft.txt").c_str());
  bool links = soft != INVALID_FILE_ATTRIBUTES && (soft & FILE_ATTRIBUTE_REPARSE_POINT);
  std::string bytes = ZipBuilder().Add(Entry("x.bin", "payload")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  // An absolute target, as the installer gives, and a relative one.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, Path("work\\hard.txt").c_str(), 0, ModeFileName), ResultOk);
  EXPECT_EQ(ReadFileBytes(Path("work\\hard.txt")), "payload");
  if (links) {
    EXPECT_EQ(UnpackArchiveItem(archive, 0, "work/soft.txt", 0, ModeFileName), ResultOk);
    EXPECT_EQ(ReadFileBytes(Path("work\\soft.txt")), "payload");
    // After the unpack, soft.txt is a plain file, showing the link itself was replaced rather than
    // followed.
    EXPECT_FALSE(GetFileAttributesA(Path("work\\soft.txt").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  }
  EXPECT_EQ(ReadFileBytes(Path("outside.txt")), "keep me");
  CloseArchive(archive);
}

TEST_F(FileUnpack, AWideTargetIsMadeNewAndNeverOverWhatStandsThere) {
  WriteFileBytes(Path("outside.txt"), "keep me");
  ASSERT_TRUE(CreateHardLinkA(Path("hard.txt").c_str(), Path("outside.txt").c_str(), nullptr));
  // The paths here are ASCII: each character is its own UTF-16 unit.
  auto wide = [](const std::string& path) { return std::u16string(path.begin(), path.end()); };
  std::string bytes = ZipBuilder().Add(Entry("x.bin", "payload")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  std::u16string taken = wide(Path("hard.txt")), fresh = wide(Path("new.bin"));
  // In wide mode an existing name is not replaced, because the target is only ever created new.
  // The hard link is therefore refused with ResultCannotOpenFile and its shared data stays
  // unchanged.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, taken.c_str(), 0, ModeWideFileName), ResultCannotOpenFile);
  EXPECT_EQ(ReadFileBytes(Path("outside.txt")), "keep me");
  EXPECT_EQ(UnpackArchiveItem(archive, 0, fresh.c_str(), 0, ModeWideFileName), ResultOk);
  EXPECT_EQ(ReadFileBytes(Path("new.bin")), "payload");
  CloseArchive(archive);
}

TEST_F(FileUnpack, ARelativeTargetIsNeverMadeThroughALinkedDirectory) {
  ASSERT_TRUE(CreateDirectoryA(Path("outside").c_str(), nullptr));
  CreateSymbolicLinkA(Path("linked").c_str(), Path("outside").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  DWORD linked = GetFileAttributesA(Path("linked").c_str());
  if (linked == INVALID_FILE_ATTRIBUTES || !(linked & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "this platform made no symbolic links (Wine's CreateSymbolicLinkA makes none)";
  }
  std::string bytes = ZipBuilder().Add(Entry("x.bin", "payload")).Add(DirectoryEntry("linked/made/")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  // With either separator, a relative target whose path runs through the linked directory is
  // refused instead of landing in outside.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, "linked/x.bin", 0, ModeFileName), ResultCannotOpenFile);
  EXPECT_EQ(UnpackArchiveItem(archive, 0, "linked\\deeper\\x.bin", 0, ModeFileName), ResultCannotOpenFile);
  EXPECT_EQ(UnpackArchiveItem(archive, 1, "ignored", 0, ModeFileName), ResultOk);  // results of directories are not examined
  // Nothing reached outside, neither from the file entry nor from the directory entry
  // linked/made/, whose unpack still reported ResultOk.
  EXPECT_TRUE(fixtures::DirectoryNames(Path("outside")).empty());
  CloseArchive(archive);
}

TEST_F(FileUnpack, DirectoryEntryMakesItsOwnNameUnderTheBase) {
  std::string bytes = ZipBuilder().Add(DirectoryEntry("made/inside/")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  // The target path is ignored for a directory entry.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, "ignored\\target", 0, ModeFileName), ResultOk);
  // The directory comes from the entry's own name resolved against the base, which is the current
  // directory when the archive was opened.
  EXPECT_TRUE(IsDirectory(Path("made\\inside")));
  EXPECT_FALSE(Exists(Path("ignored")));
  CloseArchive(archive);
}

TEST_F(FileUnpack, DirectoryEntriesThatLeaveTheBaseAreRefused) {
  ASSERT_TRUE(CreateDirectoryA(Path("base").c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(Path("base").c_str()));
  std::string absolute = Path("absolute-dir") + "\\";
  // Parent steps with either separator, an absolute path, a path rooted without a drive, and a
  // drive-relative name each leave the base and must fail.
  for (const std::string& name :
       {std::string("../escaped/"), std::string("a/../../escaped2/"), std::string("..\\escaped3\\"), absolute,
        std::string("/rooted/"), std::string("C:drive/")}) {
    std::string bytes = ZipBuilder().Add(DirectoryEntry(name)).Build();
    ArchiveHandle* archive = OpenMemoryArchive(bytes);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(UnpackArchiveItem(archive, 0, "t", 0, ModeFileName), ResultCannotOpenFile) << name;
    CloseArchive(archive);
  }
  // These are the places the first four names would reach: one level above base, inside the test's
  // temporary directory.
  for (const char* outside : {"escaped", "escaped2", "escaped3", "absolute-dir"}) {
    EXPECT_FALSE(Exists(Path(outside))) << outside;
  }
}

// The base holds the current directory and a separator. Windows' buffer
// takes a current directory of at most 259 characters: at 258 the base fills
// its 260 bytes to the last; at 259 the two do not fit, and the base stays
// empty (relative paths still resolve against the current directory) rather
// than losing its NUL.

namespace {

// Goes down through new directories until the current directory is `length`
// characters long. False where the platform refuses one on the way.
bool DescendTo(size_t length) {
  // The buffer is one more than MAX_PATH so a 259-character directory and its NUL fit. A result at
  // least the buffer size is the size GetCurrentDirectoryA would need, which means the directory
  // did not fit.
  char current[MAX_PATH + 1];
  for (;;) {
    DWORD now = GetCurrentDirectoryA(sizeof current, current);
    if (now == 0 || now >= sizeof current || now > length) return false;
    if (now == length) return true;
    // Each step adds a separator and a name. A gap of at most 101 is closed by one name; a wider
    // gap is narrowed by an 80-character name, which adds 81. Going from 40 to 258: 40 becomes
    // 121, then 202, then a 55-character name reaches 258.
    size_t added = length - now;  // a separator and a name
    // A gap of one leaves room for the separator but not for any name character.
    if (added < 2) return false;
    std::string name(added <= 101 ? added - 1 : 80, 'd');
    if (!CreateDirectoryA(name.c_str(), nullptr) || !SetCurrentDirectoryA(name.c_str())) return false;
  }
}

}  // namespace

// Combines the temporary current directory with the wanted directory length as the parameter.
class LongCurrentDirectory : public InTempDirectory, public testing::WithParamInterface<size_t> {};

TEST_P(LongCurrentDirectory, GivesTheBaseWithItsSeparatorOrNone) {
  size_t length = GetParam();
  // On a _WIN32 build a refused depth only skips the test; elsewhere, failing to reach the length
  // is a failure.
  if (!DescendTo(length)) {
#ifdef _WIN32
    GTEST_SKIP() << "this platform refuses a current directory of " << length << " characters";
#else
    FAIL() << "no current directory of " << length << " characters";
#endif
  }
  char current[MAX_PATH];
  ASSERT_EQ(GetCurrentDirectoryA(MAX_PATH, current), length);
  ArchiveHandle* archive = OpenMemoryArchive(ZipBuilder().Add(Entry("x")).Build());
  ASSERT_NE(archive, nullptr);
  const char* base = archive->reader->baseDirectory;
  // Only the first MAX_PATH bytes are searched; a base with no NUL there yields MAX_PATH, which
  // the next assertion rejects.
  size_t baseLength = static_cast<size_t>(std::find(base, base + MAX_PATH, '\0') - base);
  ASSERT_LT(baseLength, static_cast<size_t>(MAX_PATH)) << "the base lost its NUL";
  // For 258, 258 + 1 < 260, so the base is the directory plus one backslash: 259 characters and a
  // NUL. For 259, the separator would leave no room for the NUL, so the base must be empty.
  EXPECT_EQ(std::string(base, baseLength), length + 1 < MAX_PATH ? std::string(current) + "\\" : "");
  CloseArchive(archive);
}

// The two lengths on either side of the point where directory plus separator stops fitting within
// MAX_PATH.
INSTANTIATE_TEST_SUITE_P(Lengths, LongCurrentDirectory, testing::Values(size_t{258}, size_t{259}));

// Entries whose data do not deliver what the headers promise, unpacked into
// memory and to a file: every case fails, and a file keeps no entry times.

enum class Target { Memory, File };

// One corrupt entry, the name used in the test's name, and the result a file target must give.
struct CorruptEntryCase {
  const char* what;
  ZipEntry entry;
  int32_t fileResult;  // memory targets always end with ResultMemoryUnpackFailed
};

// Takes the entry by value and returns the changed copy, so a case can be built inline inside the
// Values list.
ZipEntry Changed(ZipEntry e, void (*change)(ZipEntry&)) {
  change(e);
  return e;
}

class CorruptEntry : public testing::TestWithParam<std::tuple<CorruptEntryCase, Target>> {};

TEST_P(CorruptEntry, FailsOnEveryTarget) {
  const CorruptEntryCase& c = std::get<0>(GetParam());
  std::string bytes = ZipBuilder().Add(c.entry).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);
  if (std::get<1>(GetParam()) == Target::Memory) {
    char buffer[1000];
    int32_t result;
    int calls = 0;
    // Asks for pieces until the answer is not ResultMoreData; the 1000-call cap stops an entry
    // that never ends from looping forever.
    do {
      result = UnpackArchiveItem(archive, 0, buffer, sizeof buffer, ModeMemory);
    } while (result == ResultMoreData && ++calls < 1000);
    EXPECT_EQ(result, ResultMemoryUnpackFailed);
    // A failed memory unpack closes the entry just as a finished one does.
    EXPECT_EQ(archive->reader->openEntry, -1);
  } else {
    TempDir dir;
    std::string target = dir.File("out.bin");
    EXPECT_EQ(UnpackArchiveItem(archive, 0, target.c_str(), 0, ModeFileName), c.fileResult);
    if (c.fileResult == ResultUnpackFailed) {
      // The partial file stays, without the entry's times.
      EXPECT_TRUE(Exists(target));
      // The partial file's write time must differ from the entry's DOS time, showing that the
      // entry times were not applied after the failure.
      EXPECT_NE(fixtures::WriteTimeOf(target), 127238202440000000ULL);
    } else {
      EXPECT_FALSE(Exists(target));  // refused before anything was made
    }
  }
  CloseArchive(archive);
}

// There are five cases, each crossed with both targets: a CRC of 1, 50 'Z' bytes in place of
// deflate data, a deflate stream shorter than the claimed 4000 bytes, 3 stored bytes claiming 10,
// and a local name that differs from the central one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptEntry,
    testing::Combine(
        testing::Values(
            CorruptEntryCase{"CrcMismatch", Changed(Entry("x", SampleText(40000), 8), [](ZipEntry& e) { e.crc = 1; }),
                             ResultUnpackFailed},
            CorruptEntryCase{"CorruptDeflate",
                             Changed(Entry("x", SampleText(3000), 8),
                                     [](ZipEntry& e) { e.payload = std::string(50, 'Z'); }),
                             ResultUnpackFailed},
            CorruptEntryCase{"DeflateEndsEarly",
                             Changed(Entry("x", SampleText(3000), 8), [](ZipEntry& e) { e.uncompressedSize = 4000; }),
                             ResultUnpackFailed},
            CorruptEntryCase{"StoredRunsShort", Changed(Entry("x", "abc"), [](ZipEntry& e) { e.uncompressedSize = 10; }),
                             ResultUnpackFailed},
            CorruptEntryCase{"BadLocalHeader", Changed(Entry("x", "abc"), [](ZipEntry& e) { e.localName = "longer"; }),
                             ResultBadLocalHeader}),
        testing::Values(Target::Memory, Target::File)),
    [](const testing::TestParamInfo<std::tuple<CorruptEntryCase, Target>>& info) {
      // Produces names such as CrcMismatchIntoMemory; gtest needs parameter names made only of
      // letters, digits and underscores, and the what strings keep to that.
      return std::string(std::get<0>(info.param).what) +
             (std::get<1>(info.param) == Target::Memory ? "IntoMemory" : "ToAFile");
    });

// Entries no target gets: one marked encrypted, and every entry of an
// archive whose entries overlap (the zip bomb's form: many records over the
// same bytes), whether or not the caller asked CheckArchiveLayout first.
// They are described as any other, and refused before a file is made.
struct RefusedEntryCase {
  const char* what;
  // Builds the archive bytes afresh for each test run.
  std::string (*archive)();
  // The result every unpack of either entry must give, on either target.
  int32_t result;
};

class RefusedEntries : public testing::TestWithParam<std::tuple<RefusedEntryCase, Target>> {};

TEST_P(RefusedEntries, AreDescribedButUnpackedToNoTarget) {
  const RefusedEntryCase& c = std::get<0>(GetParam());
  std::string bytes = c.archive();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  ASSERT_NE(archive, nullptr);
  ItemRecord item;
  // Describing a refused entry still succeeds; only unpacking it fails.
  EXPECT_EQ(GetArchiveItem(archive, 1, &item), ResultOk);
  TempDir dir;
  // Both entries are unpacked, the second first, and each must get the same refusal.
  for (int32_t index : {1, 0}) {
    if (std::get<1>(GetParam()) == Target::Memory) {
      char buffer[100];
      EXPECT_EQ(UnpackArchiveItem(archive, index, buffer, sizeof buffer, ModeMemory), c.result) << index;
      EXPECT_EQ(archive->reader->openEntry, -1);
    } else {
      std::string target = dir.File("out.bin");
      EXPECT_EQ(UnpackArchiveItem(archive, index, target.c_str(), 0, ModeFileName), c.result) << index;
      // The refusal comes before the target is created, so no file is left behind.
      EXPECT_FALSE(Exists(target));
    }
  }
  CloseArchive(archive);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedEntries,
    testing::Combine(
        testing::Values(
            RefusedEntryCase{"Encrypted",
                             [] {
                               ZipEntry locked = Entry("locked.bin", SampleText(3000), 8);
                               // Bit 0 of the general-purpose flags marks an entry as encrypted;
                               // adding the entry twice gives the archive an index 1.
                               locked.flags = 0x0001;
                               return ZipBuilder().Add(locked).Add(locked).Build();
                             },
                             ResultEncrypted},
            RefusedEntryCase{"OverlappingEntries",
                             [] {
                               fixtures::ZipLayout layout;
                               std::string bytes = ZipBuilder()
                                                       .Add(Entry("part0.bin", SampleText(3000), 8))
                                                       .Add(Entry("part1.bin", SampleText(3000), 8))
                                                       .Build(&layout);
                               // Offset 42 of a central directory header holds the local header's
                               // offset. Pointing entry 1 at entry 0's local header makes both
                               // records cover the same bytes.
                               fixtures::PutU32(bytes, layout.centralHeaders[1] + 42, layout.localHeaders[0]);
                               return bytes;
                             },
                             ResultBadLayout}),
        testing::Values(Target::Memory, Target::File)),
    [](const testing::TestParamInfo<std::tuple<RefusedEntryCase, Target>>& info) {
      return std::string(std::get<0>(info.param).what) +
             (std::get<1>(info.param) == Target::Memory ? "IntoMemory" : "ToAFile");
    });

TEST(HandleUnpack, WritesAtTheHandlesPositionAndLeavesItOpen) {
  TempDir dir;
  std::string path = dir.File("target.bin");
  // Share mode 0 with CREATE_ALWAYS gives a fresh, exclusively held file; writing "head:" then
  // moves its position to 5.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "head:", 5, &written, nullptr));
  std::string bytes = ZipBuilder().Add(Entry("x", SampleText(20000), 8)).Add(DirectoryEntry("d/")).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  // The entry's data goes after "head:", and the handle stays open so ":tail" can be written after
  // it.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, file, 0, ModeHandle), ResultOk);
  // A directory entry writes nothing to a handle.
  EXPECT_EQ(UnpackArchiveItem(archive, 1, file, 0, ModeHandle), ResultOk);
  EXPECT_TRUE(WriteFile(file, ":tail", 5, &written, nullptr));
  CloseHandle(file);
  EXPECT_EQ(ReadFileBytes(path), "head:" + SampleText(20000) + ":tail");
  // INVALID_HANDLE_VALUE is refused as a target that cannot be opened.
  EXPECT_EQ(UnpackArchiveItem(archive, 0, INVALID_HANDLE_VALUE, 0, ModeHandle), ResultCannotOpenFile);
  CloseArchive(archive);
}

TEST(HandleUnpack, PipeTargetGetsTheDataAndNoTimes) {
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  // A 64 KiB pipe buffer holds all 3000 bytes, so the unpack can finish on this thread before
  // anything reads.
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16));
  std::string data = SampleText(3000);
  std::string bytes = ZipBuilder().Add(Entry("x", data, 8)).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  EXPECT_EQ(UnpackArchiveItem(archive, 0, writeEnd, 0, ModeHandle), ResultOk);
  // Closing the write end lets ReadFile report the end of the data instead of waiting.
  CloseHandle(writeEnd);
  std::string got(data.size(), '\0');
  DWORD total = 0, n = 0;
  // Reads until the expected size arrives or a read returns nothing.
  while (total < got.size() && ReadFile(readEnd, &got[total], static_cast<DWORD>(got.size() - total), &n, nullptr) && n)
    total += n;
  EXPECT_EQ(got, data);
  CloseHandle(readEnd);
  CloseArchive(archive);
}

#if CRATELOAD_PLATFORM_HOOKS
TEST(HandleUnpack, FailingWriteFails) {
  PlatformFaultsGuard guard;
  TempDir dir;
  std::string bytes = ZipBuilder().Add(Entry("x", SampleText(40000), 8)).Build();
  ArchiveHandle* archive = OpenMemoryArchive(bytes);
  // Makes the unpack's WriteFile fail, so the file target must end in ResultUnpackFailed.
  platform_faults::FailCall(platform_faults::Call::WriteFile, 1, 1);
  EXPECT_EQ(UnpackArchiveItem(archive, 0, dir.File("out").c_str(), 0, ModeFileName), ResultUnpackFailed);
  CloseArchive(archive);
}
#endif

TEST(CreateDirectories, MakesParentsFirstAndSkipsPathsTooLong) {
  TempDir dir;
  std::string base = dir.path() + "\\";
  // The base must end in a separator. Mixed separators are split, and a, a\b and a\b\c are made in
  // that order.
  CreateDirectories(base.c_str(), "a/b\\c");
  EXPECT_TRUE(IsDirectory(dir.File("a\\b\\c")));
  CreateDirectories(base.c_str(), "");  // nothing to do
  std::string longName(MAX_PATH, 'L');
  // short is made, but the component that would push the path past MAX_PATH is skipped altogether.
  CreateDirectories(base.c_str(), ("short/" + longName).c_str());
  EXPECT_TRUE(IsDirectory(dir.File("short")));
  // The checked prefix is the longest that would fit: base, "short\" (6 characters) and this
  // prefix total MAX_PATH - 1, so not even a truncated name was made.
  EXPECT_FALSE(Exists(dir.File("short\\" + longName.substr(0, MAX_PATH - base.size() - 7))));
  // Base and name of exactly MAX_PATH characters leave no room for the NUL.
  std::string exact(MAX_PATH - base.size(), 'x');
  CreateDirectories(base.c_str(), exact.c_str());
  EXPECT_FALSE(Exists(base + exact));
  // One character shorter than exact leaves room for the NUL, so this directory is made.
  std::string fits(MAX_PATH - 1 - base.size(), 'y');
  CreateDirectories(base.c_str(), fits.c_str());
  EXPECT_TRUE(IsDirectory(base + fits));
}
