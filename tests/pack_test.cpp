// crateload pack over a stub made by the PE fixture writer: what it makes,
// that it makes it the same way twice, and what it refuses before writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "crateload/image_file.h"
#include "crateload/piece_deflater.h"
#include "peimage/pe_format.h"
#include "peimage/pe_image.h"
#include "tests/support/crateload_runner.h"
#include "tests/support/pe_builder.h"
#include "tests/support/reader_helpers.h"
#include "tests/support/temp_files.h"
#include "tests/support/zip_builder.h"

using fixtures::Contains;
using fixtures::Crateload;
using fixtures::CrateloadOutcome;
using fixtures::Entry;
using fixtures::Exists;
using fixtures::ReadFileBytes;
using fixtures::TempDir;
using fixtures::WriteFileBytes;
using fixtures::ZipBuilder;
using namespace pe_format;

#ifndef _WIN32
#include <sys/stat.h>  // mkfifo: Windows folders hold no pipes
#include <unistd.h>    // truncate

#include "platform/linux/simulation.h"  // a hook where pack opens a file
#endif

namespace {

// A scratch directory with a stub, a folder to pack, and pictures.
class Pack : public testing::Test {
 protected:
  // Every test starts from the same scratch layout: a stub built from the PE fixture, and a
  // payload folder holding qxsetup.exe (the program pack requires), 20000 bytes of sample text and
  // 3000 identical bytes. The folder creation is asserted because every test packs it.
  void SetUp() override {
    WriteFileBytes(Stub(), fixtures::StubLikeImage().Build());
    ASSERT_TRUE(CreateDirectoryA(Folder().c_str(), nullptr));
    WriteFileBytes(Folder() + "\\qxsetup.exe", "MZ the setup program");
    WriteFileBytes(Folder() + "\\readme.txt", fixtures::SampleText(20000));
    WriteFileBytes(Folder() + "\\data.bin", std::string(3000, 'd'));
  }
  // All paths lie inside the TempDir. The output sits beside the payload folder rather than in it,
  // so a plain pack never meets its own output while listing the folder.
  std::string Stub() const { return dir_.File("stub.exe"); }
  std::string Folder() const { return dir_.File("payload"); }
  std::string Out() const { return dir_.File("setup.exe"); }

  // Runs the tool with these arguments in the scratch directory and returns its exit status
  // together with what it wrote to out and err.
  CrateloadOutcome Run(std::vector<std::string> args) { return Crateload(dir_, args); }

  // Parses a written installer. EXPECT_EQ is used instead of ASSERT_EQ because gtest's fatal
  // assertions need a function that returns void. On a parse failure, the test is marked failed
  // and the partly read image is still returned.
  pe::PeImage Read(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    pe::PeImage image;
    EXPECT_EQ(image.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), pe::PeResult::Ok);
    return image;
  }

  TempDir dir_;
};

}  // namespace

// Packs the folder, then reads the result back through list, verify and extract.
TEST_F(Pack, MakesAnInstallerFromAFolderThatCrateloadReadsBack) {
  CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  // A clean pack leaves err empty; warnings, such as the one for a signed stub, would show up
  // there.
  EXPECT_EQ(made.err, "");
  EXPECT_TRUE(Contains(made.out, "3 files")) << made.out;
  pe::PeImage image = Read(Out());
  // The payload lives in the RCDATA resource with identifier 1.
  ASSERT_NE(image.Find(kTypeRcdata, 1), nullptr);
  // The stub's own resources stay.
  EXPECT_EQ(image.Find(kTypeManifest, 1)->data, fixtures::StubLikeImage().resources.front().data);
  // Bitmap 101, the resource that --banner replaces in ReplacesTheBannerAndTheIcon, is kept from
  // the stub as well.
  EXPECT_NE(image.Find(kTypeBitmap, 101), nullptr);

  // Read through its payload resource: names in a stable order.
  CrateloadOutcome listed = Run({"list", Out()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The listing must be in name order, data.bin before qxsetup.exe before readme.txt, whatever
  // order the folder happened to list them in.
  size_t data = listed.out.find("data.bin"), qxsetup = listed.out.find("qxsetup.exe"), readme = listed.out.find("readme.txt");
  EXPECT_TRUE(data < qxsetup && qxsetup < readme) << listed.out;
  // verify reports the entry count: the three files from SetUp.
  EXPECT_EQ(Run({"verify", Out()}).out, "3 entries OK\n");
  ASSERT_EQ(Run({"extract", Out(), dir_.File("out")}).status, 0);
  for (const char* name : {"qxsetup.exe", "readme.txt", "data.bin"}) {
    EXPECT_EQ(ReadFileBytes(dir_.File("out\\") + name), ReadFileBytes(Folder() + "\\" + name)) << name;
    // Both write times are divided by 10000000 before comparing, so only agreement at that coarser
    // unit is checked.
    EXPECT_EQ(fixtures::WriteTimeOf(dir_.File("out\\") + name) / 10000000,
              fixtures::WriteTimeOf(Folder() + "\\" + name) / 10000000)
        << name;
  }
}

TEST_F(Pack, AnInstallerWithItsPayloadInTwoLanguagesIsRefusedByEveryCommand) {
  // Which payload Windows loads depends on the user's language: reading one
  // would vouch for the other.
  fixtures::PeBuilder twoPayloads = fixtures::StubLikeImage();
  // Two RCDATA 1 resources that differ only in their language identifier, each holding a different
  // archive.
  twoPayloads.Resource(kTypeRcdata, 1, ZipBuilder().Add(Entry("qxsetup.exe", "MZ checked")).Build(), 0x409);
  twoPayloads.Resource(kTypeRcdata, 1, ZipBuilder().Add(Entry("qxsetup.exe", "MZ unpacked")).Build(), 0x407);
  std::string installer = dir_.File("two.exe");
  WriteFileBytes(installer, twoPayloads.Build());
  // Every command must print exactly this line to err and nothing to out.
  const std::string refusal = "crateload: " + installer +
                              ": refused, its payload resource exists in 2 languages: which one Windows loads depends "
                              "on the user's language, so the installer refuses it\n";
  // The list run with --no-map is included so that no read path can skip the check.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"list", installer}, {"list", "--no-map", installer}, {"verify", installer},
           {"extract", installer, dir_.File("out")}}) {
    CrateloadOutcome run = Run(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, refusal) << args[0];
  }
  // extract is refused before it creates its destination folder.
  EXPECT_FALSE(Exists(dir_.File("out")));
  // One language is an installer like any other.
  fixtures::PeBuilder onePayload = fixtures::StubLikeImage();
  onePayload.Resource(kTypeRcdata, 1, ZipBuilder().Add(Entry("qxsetup.exe", "MZ checked")).Build(), 0x407);
  WriteFileBytes(installer, onePayload.Build());
  // A single payload resource is accepted whatever its language identifier, here the one that was
  // the second language above.
  EXPECT_EQ(Run({"verify", installer}).out, "1 entries OK\n");
}

namespace {

// Bytes that deflate cannot shrink.
std::string Noise(size_t length, uint32_t seed = 1) {
  // A linear congruential step per byte. Each byte takes bits from bit 23 upward of the 32-bit
  // state, which gives output with too little repetition for deflate to shrink. Distinct seeds
  // keep two noise runs in one file from repeating each other.
  std::string bytes(length, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 23);
  }
  return bytes;
}

// name -> (compressed, uncompressed) sizes, from crateload list.
std::map<std::string, std::pair<uint64_t, uint64_t>> ListedSizes(const std::string& listing) {
  // Each entry line is read as seven whitespace-separated fields. The loop ends at the first line
  // whose fields do not parse, so only the entry lines before that point are collected.
  std::map<std::string, std::pair<uint64_t, uint64_t>> sizes;
  std::istringstream lines(listing);
  std::string index, attributes, date, time, name;
  uint64_t compressed, size;
  while (lines >> index >> attributes >> compressed >> size >> date >> time >> name) sizes[name] = {compressed, size};
  return sizes;
}

}  // namespace

// Large files go in pieces that threads deflate apart and the writer joins:
// every way a file meets the pieces' boundaries, and every way its pieces
// can fall between deflated and stored, must give one readable entry, and
// the same bytes whatever the number of threads.
TEST_F(Pack, PiecesJoinIntoTheSameInstallerWhateverTheJobs) {
  // stored says whether list must show equal compressed and uncompressed sizes for the file.
  struct {
    const char* name;
    std::string data;
    bool stored;
  } files[] = {
      {"empty.txt", "", true},
      {"one-piece.txt", fixtures::SampleText(kPieceSize), false},
      {"one-piece-and-a-byte.txt", fixtures::SampleText(kPieceSize + 1), false},
      {"three-pieces.txt", fixtures::SampleText(2 * kPieceSize + 12345), false},
      {"noise.bin", Noise(kPieceSize + 5000), true},
      // The first piece goes as it is until the second deflates: then it becomes stored blocks.
      {"noise-then-text.bin", Noise(kPieceSize) + fixtures::SampleText(kPieceSize / 2), false},
      // Deflated, its last piece in stored blocks that end the stream.
      {"text-then-noise.bin", fixtures::SampleText(kPieceSize) + Noise(kPieceSize, 2), false},
      // Its second piece deflates, but by less than the first piece's stored blocks cost: stored after all.
      {"noise-then-zeros.bin", Noise(kPieceSize, 3) + std::string(30, '\0'), true},
  };
  // These eight files join the three from SetUp.
  for (const auto& file : files) WriteFileBytes(Folder() + "\\" + file.name, file.data);
  std::string first;
  // The build with --jobs 1 becomes the reference, and each later build must match it byte for
  // byte. An installer is never empty, so the empty string works as the "not yet set" mark.
  for (const char* jobs : {"1", "2", "3", "8"}) {
    SCOPED_TRACE(jobs);
    CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub(), "--jobs", jobs});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string bytes = ReadFileBytes(Out());
    if (first.empty()) first = bytes;
    // EXPECT_TRUE on == is used so that a failure does not print both installers in full, as
    // EXPECT_EQ on strings would.
    EXPECT_TRUE(bytes == first) << "the installer differs from the one made with --jobs 1";
  }
  // 3 files from SetUp plus the 8 above make 11 entries.
  EXPECT_EQ(Run({"verify", Out()}).out, "11 entries OK\n");
  std::map<std::string, std::pair<uint64_t, uint64_t>> sizes = ListedSizes(Run({"list", Out()}).out);
  ASSERT_EQ(Run({"extract", Out(), dir_.File("out")}).status, 0);
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    EXPECT_TRUE(ReadFileBytes(dir_.File("out\\") + file.name) == file.data);
    EXPECT_EQ(sizes[file.name].second, file.data.size());
    // An entry counts as stored exactly when its listed compressed size equals its uncompressed
    // size.
    EXPECT_EQ(sizes[file.name].first == sizes[file.name].second, file.stored) << sizes[file.name].first;
  }
}


TEST_F(Pack, TheSameFolderGivesTheSameInstaller) {
  // Two packs of an unchanged folder to different output names must produce identical bytes.
  ASSERT_EQ(Run({"pack", Folder(), "-o", Out(), "--stub", Stub()}).status, 0);
  ASSERT_EQ(Run({"pack", Folder(), "-o", dir_.File("again.exe"), "--stub", Stub()}).status, 0);
  EXPECT_EQ(ReadFileBytes(Out()), ReadFileBytes(dir_.File("again.exe")));
}

TEST_F(Pack, EmbedsAReadyArchiveByteForByte) {
  // The docs/skipped.txt entry sits in a subfolder. It draws a warning but stays in the archive,
  // which is embedded unchanged.
  std::string archive = ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(Entry("docs/skipped.txt", "x")).Build();
  WriteFileBytes(dir_.File("ready.zip"), archive);
  CrateloadOutcome made = Run({"pack", dir_.File("ready.zip"), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  // The installer skips what lies in subfolders, with a box: said, not refused.
  EXPECT_TRUE(Contains(made.err, "docs/skipped.txt: the installer skips entries in subfolders")) << made.err;
  // The payload resource must equal the given archive byte for byte, with nothing rewritten.
  EXPECT_EQ(Read(Out()).Find(kTypeRcdata, 1)->data, archive);
}

// Names beyond ASCII go into the payload in UTF-8, marked so in both
// headers (bit 11); ASCII names as they always were.
TEST_F(Pack, WritesNamesBeyondAsciiInUtf8AndSaysSo) {
  // The fixtures and extract name files through the ANSI calls, which are
  // UTF-8 only on Linux; under Wine the end-to-end test packs such names.
  if (!CRATELOAD_PLATFORM_HOOKS) GTEST_SKIP() << "files are named through the ANSI calls here";
  // Three names beyond ASCII. Each file holds its own name as its contents, so extraction can show
  // that every name kept its data.
  const std::string names[] = {"M\xc3\xbcller.txt", "\xe6\xbc\xa2\xe5\xad\x97.txt", "\xf0\x9f\x98\x80.txt"};
  for (const std::string& name : names) WriteFileBytes(Folder() + "\\" + name, name);
  CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  std::string payload = Read(Out()).Find(kTypeRcdata, 1)->data;
  size_t flagged = 0, plain = 0;
  // The scan looks for "PK" and keeps only local (PK\3\4) and central (PK\1\2) header signatures.
  // The end record and any "PK" inside file data are skipped.
  for (size_t at = 0; (at = payload.find("PK", at)) != std::string::npos; at += 2) {
    bool local = payload.compare(at, 4, "PK\x03\x04") == 0, central = payload.compare(at, 4, "PK\x01\x02") == 0;
    if (!local && !central) continue;
    // Fixed header lengths: 30 bytes for a local header, 46 for a central one.
    size_t fixed = local ? 30 : 46;
    // The general purpose flags are little-endian, at offset 6 in a local header and offset 8 in a
    // central one.
    uint16_t flags = static_cast<uint8_t>(payload[at + (local ? 6 : 8)]) | static_cast<uint8_t>(payload[at + (local ? 7 : 9)]) << 8;
    // The name length sits at offset 26 in a local header (30 - 4) and at offset 28 in a central
    // one (46 - 18). The name itself follows the fixed part.
    size_t nameLength = static_cast<uint8_t>(payload[at + fixed - (local ? 4 : 18)]) |
                        static_cast<uint8_t>(payload[at + fixed - (local ? 3 : 17)]) << 8;
    std::string name = payload.substr(at + fixed, nameLength);
    bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Bit 11 (0x0800) must be set exactly when the name holds a byte of 0x80 or above.
    EXPECT_EQ((flags & 0x0800) != 0, !ascii) << name;
    (ascii ? plain : flagged) += 1;
  }
  EXPECT_EQ(flagged, 6u);  // three names, each in both headers
  // The three ASCII names from SetUp, each in both of its headers.
  EXPECT_EQ(plain, 6u);
  ASSERT_EQ(Run({"extract", Out(), dir_.File("out")}).status, 0);
  // Each extracted file must hold its own name, so no name was mangled or swapped.
  for (const std::string& name : names) EXPECT_EQ(ReadFileBytes(dir_.File("out\\") + name), name);
}

TEST_F(Pack, TakesAReadyArchiveWithUtf8Names) {
  fixtures::ZipEntry flagged = Entry("\xd0\x9f\xd1\x80\xd0\xb8.txt", "flagged");
  // This entry is marked UTF-8 by bit 11 and carries the same made-by value that
  // ZipWithANameInACodePage uses.
  flagged.flags = 0x0800;
  flagged.versionMadeBy = 0x0014;
  // No flag and the builder's default made-by value, unlike the refused code-page case. pack must
  // take it all the same.
  fixtures::ZipEntry fromUnix = Entry("M\xc3\xbcller.txt", "Info-ZIP on Linux");  // Unix, unflagged
  std::string archive = ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(flagged).Add(fromUnix).Build();
  WriteFileBytes(dir_.File("ready.zip"), archive);
  CrateloadOutcome made = Run({"pack", dir_.File("ready.zip"), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  // qxsetup.exe plus both entries beyond ASCII: none of the three is dropped.
  EXPECT_TRUE(Contains(made.out, "3 files")) << made.out;
}

TEST_F(Pack, ReplacesTheBannerAndTheIcon) {
  // A 14-byte BMP file header followed by a 40-byte info header: pixel data at offset 54, 2 by 2
  // pixels, one plane, 24 bits per pixel.
  std::string bmp(54, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  fixtures::PutU32(bmp, 10, 54);
  fixtures::PutU32(bmp, 14, 40);
  fixtures::PutU32(bmp, 18, 2);
  fixtures::PutU32(bmp, 22, 2);
  fixtures::PutU16(bmp, 26, 1);
  fixtures::PutU16(bmp, 28, 24);
  // Each row of 2 pixels takes 6 bytes, padded to 8; two rows make 16 bytes.
  bmp += std::string(16, '\x80');
  WriteFileBytes(dir_.File("banner.bmp"), bmp);
  // An ICO file: a 6-byte header (reserved 0, type 1, count 1), one 16-byte directory entry (32
  // bits per pixel, 50 bytes at offset 22 = 6 + 16), then the 50 image bytes.
  std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string("\x30\x30\0\0\1\0\x20\0", 8) + fixtures::Le32(50) +
                    fixtures::Le32(22) + std::string(50, 'n');
  WriteFileBytes(dir_.File("app.ico"), ico);
  CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub(), "--banner", dir_.File("banner.bmp"),
                               "--icon", dir_.File("app.ico")});
  ASSERT_EQ(made.status, 0) << made.err;
  pe::PeImage image = Read(Out());
  // A bitmap resource is the BMP without its 14-byte file header.
  EXPECT_EQ(image.Find(kTypeBitmap, 101)->data, bmp.substr(14));
  // The stub's two icon images went with their group; the new one took the first free identifier.
  EXPECT_EQ(image.Find(kTypeIcon, 2), nullptr);
  ASSERT_NE(image.Find(kTypeIcon, 1), nullptr);
  EXPECT_EQ(image.Find(kTypeIcon, 1)->data, std::string(50, 'n'));
  std::string group = image.Find(kTypeGroupIcon, 1)->data;
  // The group holds a 6-byte header and one 14-byte entry. The entry ends with the icon's
  // identifier at offset 6 + 12 = 18, and it must be 1.
  EXPECT_EQ(group.size(), 6u + 14);
  EXPECT_EQ(group.substr(18, 2), std::string("\1\0", 2));
}

TEST_F(Pack, DropsTheSignatureOfASignedStubAndSaysSo) {
  fixtures::PeBuilder signedStub = fixtures::StubLikeImage();
  // A 512-byte certificate makes the stub look signed.
  signedStub.certificate = std::string(512, 'S');
  WriteFileBytes(Stub(), signedStub.Build());
  CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(Contains(made.err, "warning: the stub")) << made.err;
  EXPECT_TRUE(Contains(made.err, "sign the installer again")) << made.err;
  // The packed installer must carry no certificate at all.
  EXPECT_FALSE(Read(Out()).HasCertificate());
}

// What pack refuses, with nothing written.
struct RefusalCase {
  // what names the test instance. arrange alters the scratch directory or the arguments, and says
  // is a substring that err must contain.
  const char* what;
  void (*arrange)(const TempDir& dir, std::vector<std::string>* args);
  std::string says;
  // Names only a Linux folder holds (two in different letter case, bytes
  // that are no UTF-8): a Windows folder cannot be made to hold them.
  bool linuxFolder = false;
};

// Each parameter runs with the same SetUp as Pack.
class PackRefuses : public Pack, public testing::WithParamInterface<RefusalCase> {};

TEST_P(PackRefuses, WithAReasonAndNothingWritten) {
  if (GetParam().linuxFolder && !CRATELOAD_PLATFORM_HOOKS) GTEST_SKIP() << "a Windows folder cannot hold these names";
  // The default arguments. arrange may replace the source (args[1]), replace the output (args[3])
  // or append options.
  std::vector<std::string> args = {"pack", Folder(), "-o", Out(), "--stub", Stub()};
  GetParam().arrange(dir_, &args);
  // Only some arrangements leave an output in place. Its bytes are recorded so the test can prove
  // the refused pack left it untouched.
  bool existed = Exists(Out());
  std::string before = existed ? ReadFileBytes(Out()) : "";
  CrateloadOutcome run = Run(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, GetParam().says)) << run.err;
  EXPECT_TRUE(Contains(run.err, "nothing was written")) << run.err;
  EXPECT_EQ(Exists(Out()), existed);
  if (existed) {
    EXPECT_EQ(ReadFileBytes(Out()), before);
    // DeleteFileA cannot delete a read-only file, so the attribute set by OutputReadOnly is
    // cleared again.
    SetFileAttributesA(Out().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A file of `size` bytes that takes no room: its length set, nothing written.
void SparseFile(const std::string& path, uint64_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // SetFilePointer takes the 64-bit offset as a low 32-bit part plus a high part passed by
  // pointer. SetEndOfFile then sets the length to that offset.
  LONG high = static_cast<LONG>(size >> 32);
  SetFilePointer(file, static_cast<LONG>(size & 0xFFFFFFFF), &high, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
}

// Writes the bytes as source.zip and makes that file the pack source in place of the folder.
void UseZip(const TempDir& dir, std::vector<std::string>* args, const std::string& bytes) {
  WriteFileBytes(dir.File("source.zip"), bytes);
  (*args)[1] = dir.File("source.zip");
}

// Each instance is named by its what field.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackRefuses,
    testing::Values(
        RefusalCase{"FolderWithoutTheSetupProgram",
                    [](const TempDir& d, std::vector<std::string>*) { DeleteFileA(d.File("payload\\qxsetup.exe").c_str()); },
                    "it holds no qxsetup.exe"},
        RefusalCase{"Subfolder",
                    [](const TempDir& d, std::vector<std::string>*) {
                      // Even an empty subfolder is refused. The message joins the path with the
                      // platform's own separator.
                      CreateDirectoryA(d.File("payload\\docs").c_str(), nullptr);
                    },
                    "payload" + std::string(1, PLATFORM_PATH_SEPARATOR) + "docs: refused, the installer does not unpack subfolders"},
        // Limits are known from the listing: refused at once, before a byte is read.
        RefusalCase{"FileOf4GiB",
                    [](const TempDir& d, std::vector<std::string>*) { SparseFile(d.File("payload\\huge.bin"), 0x100000000ull); },
                    "huge.bin: refused, the file has 4294967296 bytes; an installer's files must stay below 4 GiB"},
        RefusalCase{"MoreFilesThanAnInstallerCarries",
                    [](const TempDir& d, std::vector<std::string>*) {
                      // 65,533 more beside the three: one more than the end record counts.
                      for (int i = 0; i < 65533; ++i) WriteFileBytes(d.File("payload\\") + std::to_string(i), "");
                    },
                    "payload: refused, it holds 65536 files; an installer carries at most 65535", true},
        RefusalCase{"ZipWithoutTheSetupProgram",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      UseZip(d, a, ZipBuilder().Add(Entry("readme.txt", "r")).Build());
                    },
                    "it holds no qxsetup.exe"},
        RefusalCase{"ZipWithADeviceName",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(Entry("aux.txt", "a")).Build());
                    },
                    "Windows takes the name for a device"},
        RefusalCase{"ZipWithATrailingDot",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(Entry("qxsetup.exe.", "X")).Build());
                    },
                    "Windows drops the dot or space"},
        RefusalCase{"ZipWithANameTooLong",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      // The name has 199 characters, one over the limit of 198.
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(Entry(std::string(199, 'n'), "x")).Build());
                    },
                    "longer than 198 characters"},
        RefusalCase{"ZipWithNamesDifferingInCase",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      // The two names differ in letter case only. That is legal in an archive, but
                      // one would overwrite the other on Windows.
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(Entry("QXSETUP.EXE", "X")).Build());
                    },
                    "differ only in letter case"},
        // Letter case as Windows compares names: all at once, in every script.
        RefusalCase{"FolderWithNamesAlikeApart",
                    [](const TempDir& d, std::vector<std::string>*) {
                      // B.txt sits between A.txt and a.txt, so the clash must be found between
                      // names that are not neighbours. The message names the later a.txt against
                      // A.txt.
                      WriteFileBytes(d.File("payload\\A.txt"), "A");
                      WriteFileBytes(d.File("payload\\B.txt"), "B");
                      WriteFileBytes(d.File("payload\\a.txt"), "a");
                    },
                    "a.txt: refused, its name and A.txt differ only in letter case", true},
        RefusalCase{"FolderWithNamesAlikeBeyondAscii",
                    [](const TempDir& d, std::vector<std::string>*) {
                      WriteFileBytes(d.File("payload\\\xc3\x84pfel.txt"), "A");
                      WriteFileBytes(d.File("payload\\\xc3\xa4pfel.txt"), "a");
                    },
                    "differ only in letter case", true},
        RefusalCase{"FolderWithANameThatIsNoUtf8",
                    [](const TempDir& d, std::vector<std::string>*) {
                      // The name holds a byte that is not valid UTF-8. The message shows it
                      // escaped as \xfc and uses '/' in the path.
                      WriteFileBytes(d.File("payload\\M\xfcller.txt"), "latin-1");
                    },
                    "payload/M\\xfcller.txt: refused, the name is not valid UTF-8", true},
        RefusalCase{"FolderWithAReservedCharacter",
                    [](const TempDir& d, std::vector<std::string>*) { WriteFileBytes(d.File("payload\\why?.txt"), "?"); },
                    "why?.txt: refused, the name holds a character Windows refuses", true},
        RefusalCase{"ZipWhoseSetupProgramIsADirectory",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      // A directory entry named qxsetup.exe does not count as the setup program.
                      UseZip(d, a, ZipBuilder().Add(fixtures::DirectoryEntry("qxsetup.exe")).Add(Entry("readme.txt", "r")).Build());
                    },
                    "it holds no qxsetup.exe in its root as a file"},
        RefusalCase{"ZipWithANameInACodePage",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      // An unflagged name beyond ASCII from a made-by value labelled MS-DOS is
                      // refused. TakesAReadyArchiveWithUtf8Names accepts the same name once it is
                      // flagged or its made-by value changes.
                      fixtures::ZipEntry legacy = Entry("M\x81ller.txt", "cp437");
                      legacy.versionMadeBy = 0x0014;  // MS-DOS
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(legacy).Build());
                    },
                    "M\\x81ller.txt: refused, its name is neither ASCII nor marked UTF-8, so its characters would "
                    "depend on the installing machine's code page: pack the folder instead"},
        RefusalCase{"ZipWithNamesAlikeBeyondAscii",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      // Both names are flagged UTF-8 and differ only in case. qxsetup.exe between
                      // them keeps the pair apart.
                      fixtures::ZipEntry upper = Entry("\xce\xa3.txt", "S"), lower = Entry("\xcf\x83.txt", "s");
                      upper.flags = lower.flags = 0x0800;
                      UseZip(d, a, ZipBuilder().Add(upper).Add(Entry("qxsetup.exe", "MZ")).Add(lower).Build());
                    },
                    "differ only in letter case"},
        RefusalCase{"CorruptZip",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      fixtures::ZipEntry bad = Entry("qxsetup.exe", "MZ data");
                      // A deliberately wrong CRC-32 for the stored data.
                      bad.crc = 1;
                      UseZip(d, a, ZipBuilder().Add(bad).Build());
                    },
                    "fail their CRC-32"},
        RefusalCase{"ZipWithAnEncryptedEntry",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      fixtures::ZipEntry locked = Entry("readme.txt", "secret");
                      // Bit 0 of the general purpose flags marks the entry as encrypted.
                      locked.flags = 0x0001;
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(locked).Build());
                    },
                    "it is encrypted, and this reader does not decrypt"},
        RefusalCase{"ZipPackedOverItself",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      // The source is the ZIP just written, and the output is set to that same
                      // file.
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Build());
                      (*a)[3] = d.File("source.zip");
                    },
                    "the installer would be written over what it is made of"},
        RefusalCase{"NotAnArchive",
                    [](const TempDir& d, std::vector<std::string>* a) { UseZip(d, a, "plain text"); },
                    "not a folder, nor a ZIP archive"},
        RefusalCase{"StubNotAPeImage",
                    [](const TempDir& d, std::vector<std::string>*) { WriteFileBytes(d.File("stub.exe"), "#!/bin/sh"); },
                    "as a stub: not a PE image"},
        RefusalCase{"StubWithItsPayloadInTwoLanguages",
                    [](const TempDir& d, std::vector<std::string>*) {
                      // The stub itself carries a payload resource in two languages, each with its
                      // own content.
                      fixtures::PeBuilder stub = fixtures::StubLikeImage();
                      stub.Resource(kTypeRcdata, 1, "one", 0x409).Resource(kTypeRcdata, 1, "two", 0x407);
                      WriteFileBytes(d.File("stub.exe"), stub.Build());
                    },
                    "as a stub: its payload resource exists in 2 languages"},
        RefusalCase{"StubWithoutResources",
                    [](const TempDir& d, std::vector<std::string>*) {
                      // A PE image built with no resource section, so there is no table for pack
                      // to add the payload to.
                      fixtures::PeBuilder bare;
                      bare.withResources = false;
                      WriteFileBytes(d.File("stub.exe"), bare.Build());
                    },
                    "as a stub: it has no resource section"},
        RefusalCase{"BannerNot24Bit",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      // A well-formed 70-byte BMP whose header says 32 bits per pixel; only 24
                      // bits are accepted.
                      std::string bmp(70, '\0');
                      bmp[0] = 'B';
                      bmp[1] = 'M';
                      fixtures::PutU32(bmp, 14, 40);
                      fixtures::PutU32(bmp, 18, 2);
                      fixtures::PutU32(bmp, 22, 2);
                      fixtures::PutU16(bmp, 26, 1);
                      fixtures::PutU16(bmp, 28, 32);
                      WriteFileBytes(d.File("banner.bmp"), bmp);
                      a->push_back("--banner");
                      a->push_back(d.File("banner.bmp"));
                    },
                    "must be an uncompressed 24-bit BMP, and this is a 32-bit picture"},
        RefusalCase{"OutputReadOnly",
                    [](const TempDir& d, std::vector<std::string>*) {
                      // An existing read-only output, which pack must leave as it was.
                      WriteFileBytes(d.File("setup.exe"), "old");
                      SetFileAttributesA(d.File("setup.exe").c_str(), FILE_ATTRIBUTE_READONLY);
                    },
                    "it exists and cannot be written"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.what); });

// Malformed command lines exit with 2, apart from the 1 of a refusal. The cases are: no -o, no
// source, -o without a value, an unknown option, and --jobs missing, zero, not a number or
// negative.
TEST_F(Pack, UsageErrors) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"pack", Folder()}, {"pack", "-o", Out()}, {"pack", Folder(), "-o"}, {"pack", Folder(), "-o", Out(), "--json"},
           {"pack", Folder(), "-o", Out(), "--jobs"}, {"pack", Folder(), "-o", Out(), "--jobs", "0"},
           {"pack", Folder(), "-o", Out(), "--jobs", "two"}, {"pack", Folder(), "-o", Out(), "--jobs", "-2"}}) {
    EXPECT_EQ(Run(args).status, 2) << args.size();
  }
}

TEST_F(Pack, NeverPacksItsOwnOutput) {
  // The output goes inside the folder being packed.
  std::string inside = Folder() + "\\setup.exe";
  ASSERT_EQ(Run({"pack", Folder(), "-o", inside, "--stub", Stub()}).status, 0);
  std::string first = ReadFileBytes(inside);
  // The second run meets the first run's installer in the folder. It must leave that file out,
  // still count 3 files, and produce the same bytes as before.
  CrateloadOutcome again = Run({"pack", Folder(), "-o", inside, "--stub", Stub()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Contains(again.out, "3 files")) << again.out;
  EXPECT_TRUE(Contains(again.err, "setup.exe: left out, it is the installer being made")) << again.err;
  EXPECT_TRUE(ReadFileBytes(inside) == first);
}

// What a killed pack left under the name it writes to is neither packed
// nor written through: a link planted there leads nowhere.
TEST_F(Pack, StartsAfreshFromWhatAKilledPackLeft) {
  std::string inside = Folder() + "\\setup.exe";
  // A leftover under the temporary name pack writes to, placed inside the folder.
  WriteFileBytes(inside + ".unfinished", "half an installer");
  CrateloadOutcome made = Run({"pack", Folder(), "-o", inside, "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(Contains(made.out, "3 files")) << made.out;
  EXPECT_TRUE(Contains(made.err, "setup.exe.unfinished: left out, it is an installer that pack left unfinished")) << made.err;
  // The leftover is removed as well as left out.
  EXPECT_FALSE(Exists(inside + ".unfinished"));

  std::string victim = dir_.File("victim.txt");
  WriteFileBytes(victim, "not pack's to write");
  // The temporary name for Out() is planted as a link to a file pack must not touch.
  if (!CreateSymbolicLinkA((Out() + ".unfinished").c_str(), victim.c_str(), 0)) {
    GTEST_SKIP() << "this platform made no symbolic links (Wine's CreateSymbolicLinkA makes none)";
  }
  ASSERT_EQ(Run({"pack", Folder(), "-o", Out(), "--stub", Stub()}).status, 0);
  // The victim keeps its bytes, and the output is a real installer starting with MZ, so pack
  // replaced the link instead of writing through it.
  EXPECT_EQ(ReadFileBytes(victim), "not pack's to write");
  EXPECT_TRUE(ReadFileBytes(Out()).compare(0, 2, "MZ") == 0);
}

// Two packs to one installer at once (two CI jobs sharing an output
// folder): the second may fail, but the first must never report success
// with anything but its own whole installer in place.
TEST_F(Pack, APackStartedMeanwhileNeverPutsItsHalfInstallerInTheFirstOnesPlace) {
  // Two ImageFile writers aim at one path. The second may fail to Create, and only the first calls
  // Keep.
  ImageFile first, second;
  ASSERT_TRUE(first.Create(Out().c_str()));
  ASSERT_TRUE(first.Write("the first installer, whole", 26));
  bool secondStarted = second.Create(Out().c_str());
  if (secondStarted) {
    ASSERT_TRUE(second.Write("half of the", 11));
  }
  // If the first Keep succeeds, the file must hold exactly the first writer's 26 bytes, never the
  // second's 11.
  if (first.Keep()) {
    EXPECT_EQ(ReadFileBytes(Out()), "the first installer, whole");
  }
}

// Links: one to a file of the folder is that file; any other is refused,
// by name, with nothing written.
TEST_F(Pack, FollowsLinksOnlyToTheFolderOwnFiles) {
  std::string secret = dir_.File("secret.txt");
  WriteFileBytes(secret, "not for publishing");
  // A link to a file of the folder is packed as that file's contents.
  CreateSymbolicLinkA((Folder() + "\\copy.txt").c_str(), (Folder() + "\\readme.txt").c_str(), 0);
  // INVALID_FILE_ATTRIBUTES has every bit set, the reparse bit included, so the second test
  // catches a link that was never made.
  if (!(GetFileAttributesA((Folder() + "\\copy.txt").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) ||
      GetFileAttributesA((Folder() + "\\copy.txt").c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this platform made no symbolic links (Wine's CreateSymbolicLinkA makes none)";
  }
  CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(Run({"extract", Out(), dir_.File("out")}).status, 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("out\\copy.txt")), ReadFileBytes(Folder() + "\\readme.txt"));
  // The output is deleted so each refusal below can check that nothing was written.
  DeleteFileA(Out().c_str());

  struct {
    const char* link;
    std::string target;
    const char* says;
  } refused[] = {
      {"leak.txt", secret, "leak.txt: refused, it is a link to a file outside the folder"},
      {"loop.txt", Folder() + "\\loop.txt", "loop.txt: refused, it is a link that leads round in a loop"},
      {"gone.txt", dir_.File("missing.txt"), "gone.txt: refused, it is a link that leads nowhere"},
  };
  // Each bad link is made alone, packed, and removed again, so each run meets only its own link.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.link);
    std::string link = Folder() + "\\" + c.link;
    ASSERT_TRUE(CreateSymbolicLinkA(link.c_str(), c.target.c_str(), 0));
    CrateloadOutcome run = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    EXPECT_TRUE(Contains(run.err, "nothing was written")) << run.err;
    EXPECT_FALSE(Exists(Out()));
    DeleteFileA(link.c_str());
  }
}

#ifndef _WIN32
TEST_F(Pack, RefusesAPipeInsteadOfWaitingForIt) {
  std::string pipe = Folder() + "/pipe";
  // Fixture paths use backslashes, and mkfifo needs the native path with slashes.
  for (char& c : pipe) c = c == '\\' ? '/' : c;
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  CrateloadOutcome run = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
  EXPECT_EQ(run.status, 1);
  // pack must refuse the pipe rather than block opening or reading it, and write nothing.
  EXPECT_TRUE(Contains(run.err, "payload/pipe: refused, it is not a file but a pipe, a socket or a device")) << run.err;
  EXPECT_FALSE(Exists(Out()));
}
#endif

#ifndef _WIN32
// A file that changes size between the listing and its reading is not
// packed as it was listed nor as it became: refused, nothing written, the
// installer made before left as it was. The platform's hook changes the
// file the moment pack opens it to read it.
namespace {

struct SizeChange {
  const char* what;
  std::string data;
  // A non-negative value is the length to truncate to; -1 appends the four bytes "more".
  long long newSize;  // -1: four bytes more
  const char* says;
};
// The hook receives only a path, so the case in progress is passed to it through this pointer.
const SizeChange* change = nullptr;

void ChangeAtOpen(const std::string& path) {
  // Only opens of changing.bin are altered; every other file opens unchanged.
  if (path.find("changing.bin") == std::string::npos) return;
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  if (change->newSize >= 0) {
    // Truncation uses the slash form of the path.
    ASSERT_EQ(truncate(native.c_str(), change->newSize), 0);
  } else {
    FILE* file = std::fopen(native.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputs("more", file);
    std::fclose(file);
  }
}

}  // namespace

TEST_F(Pack, RefusesAFileThatChangedSizeWhileItWasPacked) {
  // The cases: 2 * kPieceSize + 100 bytes grows past its listed size in the last of three pieces;
  // 3000 bytes shrinks to 1000 within the first piece; and kPieceSize + 5000 bytes shrinks to
  // kPieceSize + 10, a full first piece and a short second one.
  const SizeChange changes[] = {
      {"GrewInItsLastPiece", fixtures::SampleText(2 * kPieceSize + 100), -1, "it is longer than it was"},
      {"ShrankInItsFirstPiece", fixtures::SampleText(3000), 1000, "it is shorter than it was"},
      {"ShrankInItsSecondPiece", Noise(kPieceSize + 5000), kPieceSize + 10, "it is shorter than it was"},
  };
  for (const SizeChange& c : changes) {
    SCOPED_TRACE(c.what);
    change = &c;
    WriteFileBytes(Folder() + "\\changing.bin", c.data);
    // An older installer stands in the output's place and must survive each refusal.
    WriteFileBytes(Out(), "the installer made before");
    // The hook is set only around this run and cleared right after, so later file opens in the
    // test are not changed.
    platform_simulation::SetFileOpenHook(ChangeAtOpen);
    CrateloadOutcome run = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
    platform_simulation::SetFileOpenHook(nullptr);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "changing.bin: it changed while it was packed: " + std::string(c.says))) << run.err;
    EXPECT_TRUE(Contains(run.err, "nothing was written")) << run.err;
    EXPECT_EQ(ReadFileBytes(Out()), "the installer made before");
    // A refused pack also leaves no temporary file behind.
    EXPECT_FALSE(Exists(Out() + ".unfinished"));
  }
}
#endif
