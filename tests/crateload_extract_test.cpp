// crateload extract and verify on what real tools and attackers write: the
// real-tool archives, directories known by their slash, links in the target,
// names Windows rewrites, overlapping entries, and a volume too small.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/crateload_runner.h"
#include "tests/support/platform_hooks.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_manifest.h"
#include "tests/support/zip_builder.h"
#include "crateload/archive_file.h"
#include "ziparchive/name_rules.h"

#if CRATELOAD_PLATFORM_HOOKS
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/simulation_test.h"
#endif

using fixtures::Contains;
using fixtures::Crateload;
using fixtures::DirectoryNames;
using fixtures::CrateloadOutcome;
using fixtures::DirectoryEntry;
using fixtures::Entry;
using fixtures::Exists;
using fixtures::IsDirectory;
using fixtures::ReadFileBytes;
using fixtures::ReadFileBytesWide;
using fixtures::TempDir;
using fixtures::WidePathBelow;
using fixtures::WriteFileBytes;
using fixtures::ZipBuilder;
using fixtures::ZipEntry;
using fixtures::ZipLayout;

namespace {


// A failed lookup counts as no link; otherwise the reparse-point bit of the attributes decides.
bool IsLink(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

// Extracts each archive listed in the tool manifest into a fresh TempDir, and compares every entry
// with the source tree that archive was made from.
TEST(CrateloadExtract, UnpacksEveryRealToolArchive) {
  fixtures::ToolManifest manifest = fixtures::ReadToolManifest();
  // An empty manifest fails the test, since otherwise the loop would pass with nothing checked.
  ASSERT_FALSE(manifest.archives.empty()) << "testdata/manifest.txt missing";
  for (const fixtures::ToolArchive& archive : manifest.archives) {
    SCOPED_TRACE(archive.file);
    TempDir dir;
    CrateloadOutcome run = Crateload(dir, {"extract", "testdata\\" + archive.file, dir.File("out")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const auto& entry : archive.entries) {
      const std::string& name = entry.first;
      // Names ending in a separator must exist as directories; every other entry is compared byte
      // for byte with its file under archive.sources.
      if (EndsWithSeparator(name.c_str())) {
        EXPECT_TRUE(IsDirectory(dir.File("out\\" + name))) << name;
      } else {
        EXPECT_EQ(ReadFileBytes(dir.File("out\\" + name)), ReadFileBytes("testdata\\" + archive.sources + "\\" + name))
            << name;
      }
    }
    // Verify must also accept each archive.
    EXPECT_EQ(Crateload(dir, {"verify", "testdata\\" + archive.file}).status, 0);
  }
}

// Only the trailing slash or backslash can mark these entries as directories, because their
// attributes are zero.
TEST(CrateloadExtract, ATrailingSeparatorMakesADirectoryWhateverTheAttributes) {
  // As jar writes them: no directory bit, no Unix mode.
  ZipEntry slash = Entry("plain/", "");
  slash.externalAttributes = 0;
  ZipEntry backslash = Entry("windows\\", "");
  backslash.externalAttributes = 0;
  ZipEntry inside = Entry("plain/inside.txt", "in");
  inside.externalAttributes = 0;
  TempDir dir;
  WriteFileBytes(dir.File("a.zip"), ZipBuilder().Add(slash).Add(backslash).Add(inside).Build());
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("a.zip"), dir.File("out")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsDirectory(dir.File("out\\plain")));
  EXPECT_TRUE(IsDirectory(dir.File("out\\windows")));
  // A file inside a directory entry still lands in the directory that was made for it.
  EXPECT_EQ(ReadFileBytes(dir.File("out\\plain\\inside.txt")), "in");
}

// Puts a file link and a directory link, both pointing outside, into the target before extraction.
TEST(CrateloadExtract, ReplacesALinkInPlaceAndNeverWritesThroughOne) {
  TempDir dir;
  std::string outside = dir.File("outside");
  ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
  WriteFileBytes(outside + "\\secret.txt", "keep me");
  std::string target = dir.File("target");
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  CreateSymbolicLinkA((target + "\\readme.txt").c_str(), (outside + "\\secret.txt").c_str(), 0);
  CreateSymbolicLinkA((target + "\\docs").c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  // The test is skipped rather than failed when the platform made no links, since then nothing
  // here would be tested.
  if (!IsLink(target + "\\readme.txt") || !IsLink(target + "\\docs")) {
    GTEST_SKIP() << "this platform made no symbolic links (Wine's CreateSymbolicLinkA makes none)";
  }
  WriteFileBytes(dir.File("a.zip"), ZipBuilder()
                                        .Add(Entry("readme.txt", "new readme"))
                                        .Add(Entry("docs/new.txt", "planted"))
                                        .Add(Entry("docs/deeper/new.txt", "planted"))
                                        .Add(Entry("other.txt", "fine"))
                                        .Build());
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("a.zip"), target});
  // Status is 1 because of the two docs entries; replacing readme.txt in place is not an error, so
  // it is not named in stderr.
  EXPECT_EQ(run.status, 1);
  // Each entry below docs is refused on its own line, including the one a further directory down.
  EXPECT_EQ(run.err,
            "crateload: docs/new.txt: refused, it would be written through the link docs\n"
            "crateload: docs/deeper/new.txt: refused, it would be written through the link docs\n");
  // The outside is untouched; the link in the entry's place became the entry.
  EXPECT_EQ(ReadFileBytes(outside + "\\secret.txt"), "keep me");
  // outside must still hold only secret.txt, so nothing was planted through the docs link.
  EXPECT_EQ(DirectoryNames(outside), std::vector<std::string>{"secret.txt"});
  EXPECT_FALSE(IsLink(target + "\\readme.txt"));
  EXPECT_EQ(ReadFileBytes(target + "\\readme.txt"), "new readme");
  EXPECT_EQ(ReadFileBytes(target + "\\other.txt"), "fine");
}

// The hard link shares outside.txt's data, so writing into the existing file would change
// outside.txt; extract must replace the link instead, and that is no error.
TEST(CrateloadExtract, AHardLinkInAnEntrysPlaceIsReplacedNeverWrittenThrough) {
  TempDir dir;
  std::string outside = dir.File("outside.txt");
  WriteFileBytes(outside, "keep me");
  std::string target = dir.File("target");
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  ASSERT_TRUE(CreateHardLinkA((target + "\\readme.txt").c_str(), outside.c_str(), nullptr));
  WriteFileBytes(dir.File("a.zip"), ZipBuilder().Add(Entry("readme.txt", "new readme")).Build());
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("a.zip"), target});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(outside), "keep me");
  EXPECT_EQ(ReadFileBytes(target + "\\readme.txt"), "new readme");
}

TEST(CrateloadExtract, AnEntryTheLibraryRefusesLeavesNoFile) {
  ZipEntry locked = Entry("locked.txt", "secret");
  // extract and verify both give the same sentence for the encrypted entry.
  locked.flags = 0x0001;  // encrypted
  TempDir dir;
  WriteFileBytes(dir.File("a.zip"), ZipBuilder().Add(locked).Add(Entry("open.txt", "plain")).Build());
  CrateloadOutcome extract = Crateload(dir, {"extract", dir.File("a.zip"), dir.File("out")});
  EXPECT_EQ(extract.status, 1);
  EXPECT_EQ(extract.err, "crateload: locked.txt: it is encrypted, and this reader does not decrypt (ResultEncrypted)\n");
  // out holds only open.txt, so no empty or partial locked.txt is left behind.
  EXPECT_EQ(DirectoryNames(dir.File("out")), std::vector<std::string>{"open.txt"});
  CrateloadOutcome verify = Crateload(dir, {"verify", dir.File("a.zip")});
  EXPECT_EQ(verify.status, 1);
  EXPECT_EQ(verify.err, "crateload: locked.txt: it is encrypted, and this reader does not decrypt (ResultEncrypted)\n");
}

// Names that Windows would rewrite onto another name, and entries that land
// on a file an earlier entry wrote: refused from the second one on, and the
// first one's file kept.
struct RewrittenNameCase {
  // what names the generated test. entries are written in order, so the earlier entry always keeps
  // its file.
  const char* what;
  std::vector<ZipEntry> entries;
  std::string err;  // what crateload says
  std::vector<std::pair<std::string, std::string>> files;  // what the target holds afterwards
};

// These sentences follow "crateload: " and the entry's name in the expected stderr.
const char kDroppedDot[] =
    ": refused, Windows drops the dot or space that ends a step of the name, so it would land elsewhere\n";
const char kSameFile[] = ": refused, it lands on the same file as an earlier entry\n";

class RewrittenNames : public testing::TestWithParam<RewrittenNameCase> {};

TEST_P(RewrittenNames, AreRefusedAndNeverOverwrite) {
  const RewrittenNameCase& c = GetParam();
  ZipBuilder builder;
  // The entries go into the archive in the order the case lists them.
  for (const ZipEntry& entry : c.entries) builder.Add(entry);
  TempDir dir;
  WriteFileBytes(dir.File("a.zip"), builder.Build());
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("a.zip"), dir.File("out")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, c.err);
  // Each expected file is read back under out and must hold the first entry's bytes.
  for (const auto& file : c.files) EXPECT_EQ(ReadFileBytes(dir.File("out\\" + file.first)), file.second) << file.first;
}

// Five cases: a trailing dot, a trailing space, a dot ending a directory step, one name stored
// twice with another entry between, and one path written once with a slash and once with a
// backslash. The lambda names each generated test after its what field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewrittenNames,
    testing::Values(
        RewrittenNameCase{"TrailingDot",
                          {Entry("setup.exe", "first"), Entry("setup.exe.", "second")},
                          std::string("crateload: setup.exe.") + kDroppedDot,
                          {{"setup.exe", "first"}}},
        RewrittenNameCase{"TrailingSpace",
                          {Entry("setup.exe", "first"), Entry("setup.exe ", "second")},
                          std::string("crateload: setup.exe ") + kDroppedDot,
                          {{"setup.exe", "first"}}},
        RewrittenNameCase{"StepEndingInADot",
                          {Entry("docs/a.txt", "first"), Entry("docs./a.txt", "second")},
                          std::string("crateload: docs./a.txt") + kDroppedDot,
                          {{"docs\\a.txt", "first"}}},
        RewrittenNameCase{"TheSameNameTwice",
                          {Entry("same.txt", "first"), Entry("other.txt", "other"), Entry("same.txt", "second")},
                          std::string("crateload: same.txt") + kSameFile,
                          {{"same.txt", "first"}, {"other.txt", "other"}}},
        RewrittenNameCase{"TheSameNameThroughADirectory",
                          {Entry("d/same.txt", "first"), Entry("d\\same.txt", "second")},
                          std::string("crateload: d\\same.txt") + kSameFile,
                          {{"d\\same.txt", "first"}}}),
    [](const testing::TestParamInfo<RewrittenNameCase>& info) { return std::string(info.param.what); });

// Names that differ in letter case, compared as the platform compares them:
// one file on Windows, whose file systems fold case beyond ASCII too, two
// on Linux. Names beyond ASCII are marked UTF-8.
struct LetterCaseCase {
  const char* what;
  std::string first, second;
};

class NamesInOtherLetterCase : public testing::TestWithParam<LetterCaseCase> {};

TEST_P(NamesInOtherLetterCase, AreOneFileWhereThePlatformSaysSo) {
  const LetterCaseCase& c = GetParam();
  TempDir dir;
  // Writing "probe" and looking for "PROBE" tells whether this file system folds letter case.
  WriteFileBytes(dir.File("probe"), "");
  bool caseBlind = Exists(dir.File("PROBE"));
  ZipEntry first = Entry(c.first, "first"), second = Entry(c.second, "second");
  // Both names are marked UTF-8, so the letters beyond ASCII are compared as characters.
  first.flags = second.flags = 0x0800;
  WriteFileBytes(dir.File("a.zip"), ZipBuilder().Add(first).Add(second).Build());
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("a.zip"), dir.File("out")});
  // Where case is folded, the second entry is refused, and out holds a single file with the first
  // entry's bytes, found by the first name.
  if (caseBlind) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "crateload: " + c.second + kSameFile);
    EXPECT_EQ(DirectoryNames(dir.File("out")).size(), 1u);
    EXPECT_EQ(ReadFileBytesWide(WidePathBelow(dir.File("out"), c.first)), "first");
  } else {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytesWide(WidePathBelow(dir.File("out"), c.second)), "second");
  }
}

// The third case differs in case in its directory step as well as in A.TXT against a.txt.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamesInOtherLetterCase,
    testing::Values(LetterCaseCase{"Ascii", "Setup.exe", "SETUP.EXE"},
                    LetterCaseCase{"Latin", "M\xc3\xbcller.txt", "M\xc3\x9cLLER.txt"},
                    LetterCaseCase{"GreekOnTheWay", "\xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1/a.txt",
                                   "\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91/A.TXT"}),
    [](const testing::TestParamInfo<LetterCaseCase>& info) { return std::string(info.param.what); });

// A name marked UTF-8 that is none: Windows has no characters to write it
// under; on Linux a name is its bytes.
TEST(CrateloadExtract, ANameMarkedUtf8ThatIsNone) {
  // The byte 0xFF never occurs in UTF-8, so this name claims an encoding it does not have.
  ZipEntry marked = Entry("bad\xff.txt", "bad");
  marked.flags = 0x0800;
  TempDir dir;
  WriteFileBytes(dir.File("a.zip"), ZipBuilder().Add(marked).Add(Entry("good.txt", "good")).Build());
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("a.zip"), dir.File("out")});
#ifdef _WIN32
  EXPECT_EQ(run.status, 1);
  // The stray byte is shown in the message as the escape \xff.
  EXPECT_EQ(run.err, "crateload: bad\\xff.txt: refused, the name is marked UTF-8 but is not\n");
  EXPECT_EQ(DirectoryNames(dir.File("out")), std::vector<std::string>{"good.txt"});
#else
  EXPECT_EQ(run.status, 0) << run.err;
  // Elsewhere the file is created under its raw bytes.
  EXPECT_EQ(ReadFileBytes(dir.File("out\\bad\xff.txt")), "bad");
#endif
  // On every platform the valid entry after the bad one is extracted.
  EXPECT_EQ(ReadFileBytes(dir.File("out\\good.txt")), "good");
}

// Archives whose entries overlap, or run past the archive's data: verify and
// extract refuse them before anything is written.
struct OverlapCase {
  const char* what;
  // poke edits the built archive bytes at offsets recorded in layout.
  void (*poke)(std::string& bytes, const ZipLayout& layout);
  const char* message;
};

class OverlappingEntries : public testing::TestWithParam<OverlapCase> {};

TEST_P(OverlappingEntries, AreRefusedBeforeAnythingIsWritten) {
  ZipLayout layout;
  // Three entries of 1000 bytes each; each case damages their headers before the archive is
  // written out.
  std::string bytes = ZipBuilder()
                          .Add(Entry("a.bin", std::string(1000, 'x'), 8))
                          .Add(Entry("b.bin", std::string(1000, 'x'), 8))
                          .Add(Entry("c.bin", std::string(1000, 'x'), 8))
                          .Build(&layout);
  GetParam().poke(bytes, layout);
  TempDir dir;
  WriteFileBytes(dir.File("bomb.zip"), bytes);
  CrateloadOutcome verify = Crateload(dir, {"verify", dir.File("bomb.zip")});
  EXPECT_EQ(verify.status, 1);
  // Verify refuses the archive before checking any entry, so stdout stays empty.
  EXPECT_EQ(verify.out, "");
  EXPECT_EQ(verify.err, "crateload: " + dir.File("bomb.zip") + ": " + GetParam().message +
                            "; nothing was verified (ResultBadLayout)\n");
  CrateloadOutcome extract = Crateload(dir, {"extract", dir.File("bomb.zip"), dir.File("out")});
  EXPECT_EQ(extract.status, 1);
  EXPECT_EQ(extract.err, "crateload: " + dir.File("bomb.zip") + ": " + GetParam().message +
                             "; nothing was extracted (ResultBadLayout)\n");
  // Extract refuses the archive before it even creates the target directory.
  EXPECT_FALSE(Exists(dir.File("out")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlappingEntries,
    testing::Values(
        // The zip bomb's form: every record over the first entry's bytes.
        OverlapCase{"ManyRecordsOverOneEntry",
                    [](std::string& b, const ZipLayout& l) {
                      // Offset 42 of a central header holds its local header's offset. Pointing
                      // every central record at entry 0 makes entries 0 and 1 the first
                      // overlapping pair reported.
                      for (uint32_t header : l.centralHeaders) fixtures::PutU32(b, header + 42, l.localHeaders[0]);
                    },
                    "entries 0 and 1 overlap (overlapped components)"},
        OverlapCase{"DataRunningIntoTheNextEntry",
                    [](std::string& b, const ZipLayout& l) {
                      // Local and central header both claim 40 more bytes.
                      uint32_t longer = l.localHeaders[1] - l.localHeaders[0] - 30 - 5 + 40;
                      // Offset 18 of a local header holds the compressed size.
                      fixtures::PutU32(b, l.localHeaders[0] + 18, longer);
                      // Offset 20 of a central header holds the compressed size, so both records
                      // agree on the longer size.
                      fixtures::PutU32(b, l.centralHeaders[0] + 20, longer);
                    },
                    "entries 0 and 1 overlap (overlapped components)"},
        OverlapCase{"DataRunningPastTheEntries",
                    [](std::string& b, const ZipLayout& l) {
                      // From entry 2's local header to the central directory, less 30 and 5, is
                      // its data size; adding 1 makes the data end one byte into the central
                      // directory.
                      uint32_t longer = l.centralDirectory - l.localHeaders[2] - 30 - 5 + 1;
                      fixtures::PutU32(b, l.localHeaders[2] + 18, longer);
                      fixtures::PutU32(b, l.centralHeaders[2] + 20, longer);
                    },
                    "entry 2 runs past the archive's data"}),
    [](const testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.what); });

TEST(CrateloadList, EscapesControlCharactersInNames) {
  TempDir dir;
  WriteFileBytes(dir.File("a.zip"), ZipBuilder()
                                        .Add(Entry("evil\x1b[2K\rname.txt", "x"))
                                        .Add(Entry(std::string("tab\there\x7f\x01", 11), "x"))
                                        .Build());
  CrateloadOutcome run = Crateload(dir, {"list", dir.File("a.zip")});
  EXPECT_EQ(run.status, 0);
  // In the text listing, ESC is shown as \033 and a carriage return as \r; DEL and 0x01 become the
  // octal escapes \177 and \001.
  EXPECT_TRUE(Contains(run.out, "  evil\\033[2K\\rname.txt\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  tab\\there\\177\\001\n")) << run.out;
  // No control byte reaches the output: every character is either a newline or at least a space,
  // and never DEL.
  for (char c : run.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << static_cast<int>(c);
}

#if CRATELOAD_PLATFORM_HOOKS
// The free space of DIR's volume, as the platform reports it, against the
// sizes the archive declares.
using CrateloadSpace = fixtures::SimulationTest;

TEST_F(CrateloadSpace, AnArchiveThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  WriteFileBytes(dir.File("a.zip"),
                 ZipBuilder().Add(Entry("a.bin", std::string(600, 'a'), 8)).Add(Entry("b.bin", std::string(600, 'b'), 8)).Build());
  // The two entries declare 600 + 600 = 1200 bytes, so 1199 free bytes are one byte short.
  platform_simulation::SetFreeDiskSpace(1199);
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("a.zip"), dir.File("out")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "crateload: " + dir.File("a.zip") + ": its entries need 1200 bytes, but " + dir.File("out") +
                         " has 1199 bytes free; nothing was extracted\n");
  // Nothing was written, whether out is missing or empty.
  EXPECT_TRUE(DirectoryNames(dir.File("out")).empty());

  // Exactly 1200 free bytes are enough, so the check allows the sizes to equal the free space.
  platform_simulation::SetFreeDiskSpace(1200);
  EXPECT_EQ(Crateload(dir, {"extract", dir.File("a.zip"), dir.File("out")}).status, 0);
  EXPECT_EQ(DirectoryNames(dir.File("out")).size(), 2u);
}

TEST_F(CrateloadSpace, WhereThePlatformCannotTellItGoesOn) {
  TempDir dir;
  WriteFileBytes(dir.File("a.zip"), ZipBuilder().Add(Entry("a.bin", std::string(600, 'a'))).Build());
  // The free space would be too small, but because the query is unavailable, extract writes the
  // 600 bytes anyway.
  platform_simulation::SetFreeDiskSpace(1);
  platform_simulation::SetDiskFreeSpaceQueryAvailable(false);
  EXPECT_EQ(Crateload(dir, {"extract", dir.File("a.zip"), dir.File("out")}).status, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out\\a.bin")), std::string(600, 'a'));
}

// What only Linux puts in a directory: a FIFO in an entry's place, or in the
// place of a directory on its way. Opening one for writing would wait for a
// reader forever; it is refused without being opened.
TEST(CrateloadExtract, AFifoInTheWayIsRefusedWithoutBeingOpened) {
  TempDir dir;
  std::string target = dir.path() + "/target";
  // These are native paths, with forward slashes, for the POSIX calls.
  ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
  ASSERT_EQ(mkfifo((target + "/readme.txt").c_str(), 0600), 0);
  // docs stands where a directory is needed on the way to docs/inside.txt.
  ASSERT_EQ(mkfifo((target + "/docs").c_str(), 0600), 0);
  WriteFileBytes(dir.File("a.zip"), ZipBuilder()
                                        .Add(Entry("readme.txt", "new readme"))
                                        .Add(Entry("docs/inside.txt", "x"))
                                        .Add(Entry("other.txt", "fine"))
                                        .Build());
  // Should it open one, this reader lets it go on after a while, and says so.
  std::atomic<bool> done{false}, released{false};
  // The watchdog waits up to 100 ticks of 50 ms. If extract is still running after that, it opens
  // the read end without blocking, which lets a writer blocked on the FIFO go on. It keeps the
  // read end open for 500 ms and records that it did.
  std::thread watchdog([&] {
    for (int tick = 0; tick < 100 && !done; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done) return;
    released = true;
    int fd = open((target + "/readme.txt").c_str(), O_RDONLY | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (fd >= 0) close(fd);
  });
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("a.zip"), target});
  // This lets the watchdog return early, without touching the FIFO.
  done = true;
  watchdog.join();
  EXPECT_FALSE(released) << "crateload opened the FIFO and waited for a reader";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "crateload: readme.txt: refused, a FIFO, socket or device stands in its place\n"
            "crateload: docs/inside.txt: cannot make the directory docs: something other than a directory stands "
            "there\n");
  struct stat info;
  // lstat confirms that readme.txt is still the FIFO, neither replaced nor removed.
  ASSERT_EQ(lstat((target + "/readme.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(ReadFileBytes(target + "\\other.txt"), "fine");
}

// The directory-swap race: another thread exchanges the directory that the
// entries go into with a symbolic link to a directory outside, as fast as it
// can, while 20,000 entries are written. Each entry lands inside or is
// refused, and none lands outside.
TEST(CrateloadExtract, ADirectorySwappedForALinkWhileEntriesAreWrittenNeverLeadsOutside) {
  constexpr int kEntries = 20000;
  TempDir dir;
  ZipBuilder builder;
  // All 20,000 entries go into sub, the directory the racer keeps swapping.
  for (int i = 0; i < kEntries; ++i) builder.Add(Entry("sub/f" + std::to_string(i), "x"));
  WriteFileBytes(dir.File("race.zip"), builder.Build());
  std::string target = dir.path() + "/target", outside = dir.path() + "/outside";
  ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
  ASSERT_EQ(mkdir((target + "/sub").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
  // swap is a link to outside, so after an exchange the name sub leads outside.
  ASSERT_EQ(symlink(outside.c_str(), (target + "/swap").c_str()), 0);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread racer([&] {
    std::string a = target + "/sub", b = target + "/swap";
    while (!stop) {
      // renameat2 with the exchange flag swaps the two names atomically, so sub keeps alternating
      // between the real directory and the link.
      if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), 2 /* RENAME_EXCHANGE */) == 0) ++swaps;
    }
  });
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("race.zip"), target});
  stop = true;
  racer.join();
  // With 100 swaps or fewer the race is not counted as having run.
  EXPECT_GT(swaps.load(), 100) << "the race did not run";
  std::vector<std::string> escaped = DirectoryNames(outside);
  EXPECT_TRUE(escaped.empty()) << escaped.size() << " files outside";
  struct stat info;
  // Once the race stops, whichever of the two names is a real directory holds the entries that
  // were written.
  std::string real = lstat((target + "/sub").c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? "sub" : "swap";
  size_t written = DirectoryNames(target + "/" + real).size();
  size_t refused = 0;
  // Counts every refusal in stderr, one for each entry that met the link.
  for (size_t at = run.err.find("refused, it would be written through the link sub"); at != std::string::npos;
       at = run.err.find("refused, it would be written through the link sub", at + 1)) {
    ++refused;
  }
  // Every entry is either written inside or refused, so none is lost or lands outside.
  EXPECT_EQ(written + refused, static_cast<size_t>(kEntries)) << run.err.substr(0, 2000);
}

TEST_F(CrateloadSpace, OnARealSmallVolume) {
  TempDir dir;
  std::string volume = dir.File("volume");
  ASSERT_TRUE(CreateDirectoryA(volume.c_str(), nullptr));
  std::string native = dir.path() + "/volume";
  // A 256 KB tmpfs is mounted over the volume directory; the test is skipped where it cannot be
  // mounted.
  if (std::system(("mount -t tmpfs -o size=256k tmpfs '" + native + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and a kernel that allows it)";
  }
  // 4 MB declared, 4 KB in the archive: a payload that would fill the volume.
  WriteFileBytes(dir.File("big.zip"), ZipBuilder().Add(Entry("big.bin", std::string(4 << 20, 0), 8)).Build());
  CrateloadOutcome run = Crateload(dir, {"extract", dir.File("big.zip"), volume + "\\out"});
  // out is checked before unmounting, while it is still on the small volume.
  bool empty = DirectoryNames(volume + "\\out").empty();
  EXPECT_EQ(std::system(("umount '" + native + "'").c_str()), 0);
  EXPECT_EQ(run.status, 1);
  // 4 << 20 is 4194304, the size the entry declares.
  EXPECT_TRUE(Contains(run.err, "its entries need 4194304 bytes")) << run.err;
  EXPECT_TRUE(empty);
}
#endif

// Mapped or read: a regular archive is mapped and read as memory unless
// --no-map says otherwise. Both ways must say and write the same.

namespace {

// Every file under `directory` with its bytes, as "name=bytes" lines.
std::string Tree(const std::string& directory, const std::string& prefix = "") {
  // Lists each directory as a "name/" line followed by its contents under that prefix, in the
  // order that DirectoryNames gives.
  std::string tree;
  for (const std::string& name : DirectoryNames(directory)) {
    std::string path = directory + "\\" + name;
    if (IsDirectory(path)) {
      tree += prefix + name + "/\n" + Tree(path, prefix + name + "/");
    } else {
      tree += prefix + name + "=" + ReadFileBytes(path) + "\n";
    }
  }
  return tree;
}

// Pairs each case's name with its path. The set holds the manifest archives plus files written
// into dir: a CRC mismatch, overlapping entries, a truncated end, an empty file, a non-archive,
// and names with a parent step and a duplicate.
std::vector<std::pair<std::string, std::string>> MappingCases(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> cases;  // name, path
  for (const fixtures::ToolArchive& archive : fixtures::ReadToolManifest().archives) {
    cases.emplace_back(archive.file, "testdata\\" + archive.file);
  }
  ZipLayout layout;
  ZipEntry corrupt = Entry("bad.txt", "these bytes do not match");
  corrupt.crc = 1;
  std::string overlapping = ZipBuilder().Add(Entry("a", "same")).Add(Entry("b", "same")).Build(&layout);
  // The central record of b points at a's local header, so the two entries overlap.
  fixtures::PutU32(overlapping, layout.centralHeaders[1] + 42, layout.localHeaders[0]);
  std::string cut = ZipBuilder().Add(Entry("a", "alpha")).Build();
  struct {
    const char* name;
    std::string bytes;
  } fixtures[] = {
      {"corrupt.zip", ZipBuilder().Add(Entry("one.txt", "1")).Add(corrupt).Add(Entry("sub/two.txt", "2", 8)).Build()},
      {"overlapping.zip", overlapping},
      {"cut.zip", cut.substr(0, cut.size() - 10)},
      {"empty.zip", ""},
      {"not.zip", "not an archive"},
      {"names.zip", ZipBuilder().Add(Entry("../up.txt", "x")).Add(Entry("ok.txt", "ok")).Add(Entry("ok.txt", "again")).Build()},
  };
  for (const auto& fixture : fixtures) {
    WriteFileBytes(dir.File(fixture.name), fixture.bytes);
    cases.emplace_back(fixture.name, dir.File(fixture.name));
  }
  return cases;
}

}  // namespace

TEST(CrateloadMapping, MappedAndReadArchivesGiveTheSameResults) {
  TempDir dir;
  for (const auto& archive : MappingCases(dir)) {
    SCOPED_TRACE(archive.first);
    // Status, stdout and stderr must match byte for byte whether the archive is mapped or read.
    for (const char* command : {"list", "verify"}) {
      CrateloadOutcome mapped = Crateload(dir, {command, archive.second});
      CrateloadOutcome read = Crateload(dir, {command, "--no-map", archive.second});
      EXPECT_EQ(mapped.status, read.status) << command;
      EXPECT_EQ(mapped.out, read.out) << command;
      EXPECT_EQ(mapped.err, read.err) << command;
    }
    std::string mappedOut = dir.File(archive.first + "-mapped"), readOut = dir.File(archive.first + "-read");
    CrateloadOutcome mapped = Crateload(dir, {"extract", archive.second, mappedOut});
    // --no-map goes after the command here, while for list and verify it also goes before the
    // archive path.
    CrateloadOutcome read = Crateload(dir, {"extract", "--no-map", archive.second, readOut});
    EXPECT_EQ(mapped.status, read.status);
    EXPECT_EQ(mapped.err, read.err);
    // Each way extracts into a directory of its own, and the two trees are compared entry by
    // entry.
    EXPECT_EQ(Tree(mappedOut), Tree(readOut));
  }
}

#if CRATELOAD_PLATFORM_HOOKS
TEST(CrateloadMapping, APipeIsReadWhole) {
  // A named pipe of the Linux stand-in, written by another thread.
  TempDir dir;
  // The second entry's 100,000 bytes make an archive large enough to take more than a single write
  // into the pipe.
  std::string archive = ZipBuilder().Add(Entry("one.txt", "1")).Add(Entry("two.txt", std::string(100000, '2'), 8)).Build();
  WriteFileBytes(dir.File("a.zip"), archive);
  std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    // Opening the write end blocks until crateload opens the FIFO for reading.
    int fd = open(fifo.c_str(), O_WRONLY);
    // The loop repeats write until the whole archive has gone through, and stops on an error or a
    // zero-length write.
    for (size_t at = 0; fd >= 0 && at < archive.size();) {
      ssize_t n = write(fd, archive.data() + at, archive.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    if (fd >= 0) close(fd);
  });
  CrateloadOutcome piped = Crateload(dir, {"list", fifo});
  writer.join();
  CrateloadOutcome file = Crateload(dir, {"list", dir.File("a.zip")});
  EXPECT_EQ(piped.status, 0) << piped.err;
  // The listing from the pipe must match the listing of the same bytes read from a regular file.
  EXPECT_EQ(piped.out, file.out);
}

// A file cut short under the mapping: a sentence and exit code 1, as a
// failed read would give, instead of a crash.
TEST(CrateloadMappingDeathTest, AnArchiveCutUnderItsMappingEndsWithASentence) {
  TempDir dir;
  std::string path = dir.File("a.zip");
  // The data spans three 4096-byte pages, so the offset read below lies well inside the mapping.
  WriteFileBytes(path, ZipBuilder().Add(Entry("big.txt", std::string(3 * 4096, 'b'))).Build());
  ArchiveFile archive;
  DWORD error = 0;
  // The archive must be open as a mapping, or truncating the file would not test what happens
  // under a mapping.
  ASSERT_TRUE(archive.Open(path.c_str(), true, &error));
  ASSERT_EQ(archive.Mode(), ModeMemory);
  WriteFileBytes(path, "");  // another program cuts it
  // Reading through volatile keeps the access from being optimized away.
  const volatile char* bytes = static_cast<const char*>(archive.Source());
  // Offset 2 * 4096 lies past the new end of the empty file. The process must exit with code 1 and
  // print the sentence, and must not crash.
  EXPECT_EXIT((void)bytes[2 * 4096], testing::ExitedWithCode(1), "cut short by another program while it was being read");
}
#endif
