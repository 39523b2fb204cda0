// crateload pack over a stub made by the PE fixture writer: what it makes,
// that it makes it the same way twice, and what it refuses before writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

namespace {

// A scratch directory with a stub, a folder to pack, and pictures.
class Pack : public testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(Stub(), fixtures::StubLikeImage().Build());
    ASSERT_TRUE(CreateDirectoryA(Folder().c_str(), nullptr));
    WriteFileBytes(Folder() + "\\qxsetup.exe", "MZ the setup program");
    WriteFileBytes(Folder() + "\\readme.txt", fixtures::SampleText(20000));
    WriteFileBytes(Folder() + "\\data.bin", std::string(3000, 'd'));
  }
  std::string Stub() const { return dir_.File("stub.exe"); }
  std::string Folder() const { return dir_.File("payload"); }
  std::string Out() const { return dir_.File("setup.exe"); }

  CrateloadOutcome Run(std::vector<std::string> args) { return Crateload(dir_, args); }

  pe::PeImage Read(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    pe::PeImage image;
    EXPECT_EQ(image.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), pe::PeResult::Ok);
    return image;
  }

  TempDir dir_;
};

}  // namespace

TEST_F(Pack, MakesAnInstallerFromAFolderThatCrateloadReadsBack) {
  CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_TRUE(Contains(made.out, "3 files")) << made.out;
  pe::PeImage image = Read(Out());
  ASSERT_NE(image.Find(kTypeRcdata, 1), nullptr);
  // The stub's own resources stay.
  EXPECT_EQ(image.Find(kTypeManifest, 1)->data, fixtures::StubLikeImage().resources.front().data);
  EXPECT_NE(image.Find(kTypeBitmap, 101), nullptr);

  // Read through its payload resource: names in a stable order.
  CrateloadOutcome listed = Run({"list", Out()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  size_t data = listed.out.find("data.bin"), qxsetup = listed.out.find("qxsetup.exe"), readme = listed.out.find("readme.txt");
  EXPECT_TRUE(data < qxsetup && qxsetup < readme) << listed.out;
  EXPECT_EQ(Run({"verify", Out()}).out, "3 entries OK\n");
  ASSERT_EQ(Run({"extract", Out(), dir_.File("out")}).status, 0);
  for (const char* name : {"qxsetup.exe", "readme.txt", "data.bin"}) {
    EXPECT_EQ(ReadFileBytes(dir_.File("out\\") + name), ReadFileBytes(Folder() + "\\" + name)) << name;
    EXPECT_EQ(fixtures::WriteTimeOf(dir_.File("out\\") + name) / 10000000,
              fixtures::WriteTimeOf(Folder() + "\\" + name) / 10000000)
        << name;
  }
}

TEST_F(Pack, AnInstallerWithItsPayloadInTwoLanguagesIsRefusedByEveryCommand) {
  // Which payload Windows loads depends on the user's language: reading one
  // would vouch for the other.
  fixtures::PeBuilder twoPayloads = fixtures::StubLikeImage();
  twoPayloads.Resource(kTypeRcdata, 1, ZipBuilder().Add(Entry("qxsetup.exe", "MZ checked")).Build(), 0x409);
  twoPayloads.Resource(kTypeRcdata, 1, ZipBuilder().Add(Entry("qxsetup.exe", "MZ unpacked")).Build(), 0x407);
  std::string installer = dir_.File("two.exe");
  WriteFileBytes(installer, twoPayloads.Build());
  const std::string refusal = "crateload: " + installer +
                              ": refused, its payload resource exists in 2 languages: which one Windows loads depends "
                              "on the user's language, so the installer refuses it\n";
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"list", installer}, {"list", "--no-map", installer}, {"verify", installer},
           {"extract", installer, dir_.File("out")}}) {
    CrateloadOutcome run = Run(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, refusal) << args[0];
  }
  EXPECT_FALSE(Exists(dir_.File("out")));
  // One language is an installer like any other.
  fixtures::PeBuilder onePayload = fixtures::StubLikeImage();
  onePayload.Resource(kTypeRcdata, 1, ZipBuilder().Add(Entry("qxsetup.exe", "MZ checked")).Build(), 0x407);
  WriteFileBytes(installer, onePayload.Build());
  EXPECT_EQ(Run({"verify", installer}).out, "1 entries OK\n");
}

TEST_F(Pack, TheSameFolderGivesTheSameInstaller) {
  ASSERT_EQ(Run({"pack", Folder(), "-o", Out(), "--stub", Stub()}).status, 0);
  ASSERT_EQ(Run({"pack", Folder(), "-o", dir_.File("again.exe"), "--stub", Stub()}).status, 0);
  EXPECT_EQ(ReadFileBytes(Out()), ReadFileBytes(dir_.File("again.exe")));
}

TEST_F(Pack, EmbedsAReadyArchiveByteForByte) {
  std::string archive = ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(Entry("docs/skipped.txt", "x")).Build();
  WriteFileBytes(dir_.File("ready.zip"), archive);
  CrateloadOutcome made = Run({"pack", dir_.File("ready.zip"), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  // The installer skips what lies in subfolders, with a box: said, not refused.
  EXPECT_TRUE(Contains(made.err, "docs/skipped.txt: the installer skips entries in subfolders")) << made.err;
  EXPECT_EQ(Read(Out()).Find(kTypeRcdata, 1)->data, archive);
}

// Names beyond ASCII go into the payload in UTF-8, marked so in both
// headers (bit 11); ASCII names as they always were.
TEST_F(Pack, WritesNamesBeyondAsciiInUtf8AndSaysSo) {
  // The fixtures and extract name files through the ANSI calls, which are
  // UTF-8 only on Linux; under Wine the end-to-end test packs such names.
  if (!CRATELOAD_PLATFORM_HOOKS) GTEST_SKIP() << "files are named through the ANSI calls here";
  const std::string names[] = {"M\xc3\xbcller.txt", "\xe6\xbc\xa2\xe5\xad\x97.txt", "\xf0\x9f\x98\x80.txt"};
  for (const std::string& name : names) WriteFileBytes(Folder() + "\\" + name, name);
  CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  std::string payload = Read(Out()).Find(kTypeRcdata, 1)->data;
  size_t flagged = 0, plain = 0;
  for (size_t at = 0; (at = payload.find("PK", at)) != std::string::npos; at += 2) {
    bool local = payload.compare(at, 4, "PK\x03\x04") == 0, central = payload.compare(at, 4, "PK\x01\x02") == 0;
    if (!local && !central) continue;
    size_t fixed = local ? 30 : 46;
    uint16_t flags = static_cast<uint8_t>(payload[at + (local ? 6 : 8)]) | static_cast<uint8_t>(payload[at + (local ? 7 : 9)]) << 8;
    size_t nameLength = static_cast<uint8_t>(payload[at + fixed - (local ? 4 : 18)]) |
                        static_cast<uint8_t>(payload[at + fixed - (local ? 3 : 17)]) << 8;
    std::string name = payload.substr(at + fixed, nameLength);
    bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_EQ((flags & 0x0800) != 0, !ascii) << name;
    (ascii ? plain : flagged) += 1;
  }
  EXPECT_EQ(flagged, 6u);  // three names, each in both headers
  EXPECT_EQ(plain, 6u);
  ASSERT_EQ(Run({"extract", Out(), dir_.File("out")}).status, 0);
  for (const std::string& name : names) EXPECT_EQ(ReadFileBytes(dir_.File("out\\") + name), name);
}

TEST_F(Pack, TakesAReadyArchiveWithUtf8Names) {
  fixtures::ZipEntry flagged = Entry("\xd0\x9f\xd1\x80\xd0\xb8.txt", "flagged");
  flagged.flags = 0x0800;
  flagged.versionMadeBy = 0x0014;
  fixtures::ZipEntry fromUnix = Entry("M\xc3\xbcller.txt", "Info-ZIP on Linux");  // Unix, unflagged
  std::string archive = ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(flagged).Add(fromUnix).Build();
  WriteFileBytes(dir_.File("ready.zip"), archive);
  CrateloadOutcome made = Run({"pack", dir_.File("ready.zip"), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(Contains(made.out, "3 files")) << made.out;
}

TEST_F(Pack, ReplacesTheBannerAndTheIcon) {
  std::string bmp(54, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  fixtures::PutU32(bmp, 10, 54);
  fixtures::PutU32(bmp, 14, 40);
  fixtures::PutU32(bmp, 18, 2);
  fixtures::PutU32(bmp, 22, 2);
  fixtures::PutU16(bmp, 26, 1);
  fixtures::PutU16(bmp, 28, 24);
  bmp += std::string(16, '\x80');
  WriteFileBytes(dir_.File("banner.bmp"), bmp);
  std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string("\x30\x30\0\0\1\0\x20\0", 8) + fixtures::Le32(50) +
                    fixtures::Le32(22) + std::string(50, 'n');
  WriteFileBytes(dir_.File("app.ico"), ico);
  CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub(), "--banner", dir_.File("banner.bmp"),
                               "--icon", dir_.File("app.ico")});
  ASSERT_EQ(made.status, 0) << made.err;
  pe::PeImage image = Read(Out());
  EXPECT_EQ(image.Find(kTypeBitmap, 101)->data, bmp.substr(14));
  // The stub's two icon images went with their group; the new one took the first free identifier.
  EXPECT_EQ(image.Find(kTypeIcon, 2), nullptr);
  ASSERT_NE(image.Find(kTypeIcon, 1), nullptr);
  EXPECT_EQ(image.Find(kTypeIcon, 1)->data, std::string(50, 'n'));
  std::string group = image.Find(kTypeGroupIcon, 1)->data;
  EXPECT_EQ(group.size(), 6u + 14);
  EXPECT_EQ(group.substr(18, 2), std::string("\1\0", 2));
}

TEST_F(Pack, DropsTheSignatureOfASignedStubAndSaysSo) {
  fixtures::PeBuilder signedStub = fixtures::StubLikeImage();
  signedStub.certificate = std::string(512, 'S');
  WriteFileBytes(Stub(), signedStub.Build());
  CrateloadOutcome made = Run({"pack", Folder(), "-o", Out(), "--stub", Stub()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(Contains(made.err, "warning: the stub")) << made.err;
  EXPECT_TRUE(Contains(made.err, "sign the installer again")) << made.err;
  EXPECT_FALSE(Read(Out()).HasCertificate());
}

// What pack refuses, with nothing written.
struct RefusalCase {
  const char* what;
  void (*arrange)(const TempDir& dir, std::vector<std::string>* args);
  const char* says;
  // Names only a Linux folder holds (two in different letter case, bytes
  // that are no UTF-8): a Windows folder cannot be made to hold them.
  bool linuxFolder = false;
};

class PackRefuses : public Pack, public testing::WithParamInterface<RefusalCase> {};

TEST_P(PackRefuses, WithAReasonAndNothingWritten) {
  if (GetParam().linuxFolder && !CRATELOAD_PLATFORM_HOOKS) GTEST_SKIP() << "a Windows folder cannot hold these names";
  std::vector<std::string> args = {"pack", Folder(), "-o", Out(), "--stub", Stub()};
  GetParam().arrange(dir_, &args);
  bool existed = Exists(Out());
  std::string before = existed ? ReadFileBytes(Out()) : "";
  CrateloadOutcome run = Run(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, GetParam().says)) << run.err;
  EXPECT_TRUE(Contains(run.err, "nothing was written")) << run.err;
  EXPECT_EQ(Exists(Out()), existed);
  if (existed) {
    EXPECT_EQ(ReadFileBytes(Out()), before);
    SetFileAttributesA(Out().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

void UseZip(const TempDir& dir, std::vector<std::string>* args, const std::string& bytes) {
  WriteFileBytes(dir.File("source.zip"), bytes);
  (*args)[1] = dir.File("source.zip");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackRefuses,
    testing::Values(
        RefusalCase{"FolderWithoutTheSetupProgram",
                    [](const TempDir& d, std::vector<std::string>*) { DeleteFileA(d.File("payload\\qxsetup.exe").c_str()); },
                    "it holds no qxsetup.exe"},
        RefusalCase{"Subfolder",
                    [](const TempDir& d, std::vector<std::string>*) {
                      CreateDirectoryA(d.File("payload\\docs").c_str(), nullptr);
                    },
                    "the installer does not unpack subfolders"},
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
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(Entry(std::string(199, 'n'), "x")).Build());
                    },
                    "longer than 198 characters"},
        RefusalCase{"ZipWithNamesDifferingInCase",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(Entry("QXSETUP.EXE", "X")).Build());
                    },
                    "differ only in letter case"},
        // Letter case as Windows compares names: all at once, in every script.
        RefusalCase{"FolderWithNamesAlikeApart",
                    [](const TempDir& d, std::vector<std::string>*) {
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
                      WriteFileBytes(d.File("payload\\M\xfcller.txt"), "latin-1");
                    },
                    "payload\\M\\xfcller.txt: refused, the name is not valid UTF-8", true},
        RefusalCase{"FolderWithAReservedCharacter",
                    [](const TempDir& d, std::vector<std::string>*) { WriteFileBytes(d.File("payload\\why?.txt"), "?"); },
                    "why?.txt: refused, the name holds a character Windows refuses", true},
        RefusalCase{"ZipWhoseSetupProgramIsADirectory",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      UseZip(d, a, ZipBuilder().Add(fixtures::DirectoryEntry("qxsetup.exe")).Add(Entry("readme.txt", "r")).Build());
                    },
                    "it holds no qxsetup.exe in its root as a file"},
        RefusalCase{"ZipWithANameInACodePage",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      fixtures::ZipEntry legacy = Entry("M\x81ller.txt", "cp437");
                      legacy.versionMadeBy = 0x0014;  // MS-DOS
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(legacy).Build());
                    },
                    "M\\x81ller.txt: refused, its name is neither ASCII nor marked UTF-8, so its characters would "
                    "depend on the installing machine's code page: pack the folder instead"},
        RefusalCase{"ZipWithNamesAlikeBeyondAscii",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      fixtures::ZipEntry upper = Entry("\xce\xa3.txt", "S"), lower = Entry("\xcf\x83.txt", "s");
                      upper.flags = lower.flags = 0x0800;
                      UseZip(d, a, ZipBuilder().Add(upper).Add(Entry("qxsetup.exe", "MZ")).Add(lower).Build());
                    },
                    "differ only in letter case"},
        RefusalCase{"CorruptZip",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      fixtures::ZipEntry bad = Entry("qxsetup.exe", "MZ data");
                      bad.crc = 1;
                      UseZip(d, a, ZipBuilder().Add(bad).Build());
                    },
                    "fail their CRC-32"},
        RefusalCase{"ZipWithAnEncryptedEntry",
                    [](const TempDir& d, std::vector<std::string>* a) {
                      fixtures::ZipEntry locked = Entry("readme.txt", "secret");
                      locked.flags = 0x0001;
                      UseZip(d, a, ZipBuilder().Add(Entry("qxsetup.exe", "MZ")).Add(locked).Build());
                    },
                    "it is encrypted, and this reader does not decrypt"},
        RefusalCase{"NotAnArchive",
                    [](const TempDir& d, std::vector<std::string>* a) { UseZip(d, a, "plain text"); },
                    "not a folder, nor a ZIP archive"},
        RefusalCase{"StubNotAPeImage",
                    [](const TempDir& d, std::vector<std::string>*) { WriteFileBytes(d.File("stub.exe"), "#!/bin/sh"); },
                    "as a stub: not a PE image"},
        RefusalCase{"StubWithItsPayloadInTwoLanguages",
                    [](const TempDir& d, std::vector<std::string>*) {
                      fixtures::PeBuilder stub = fixtures::StubLikeImage();
                      stub.Resource(kTypeRcdata, 1, "one", 0x409).Resource(kTypeRcdata, 1, "two", 0x407);
                      WriteFileBytes(d.File("stub.exe"), stub.Build());
                    },
                    "as a stub: its payload resource exists in 2 languages"},
        RefusalCase{"StubWithoutResources",
                    [](const TempDir& d, std::vector<std::string>*) {
                      fixtures::PeBuilder bare;
                      bare.withResources = false;
                      WriteFileBytes(d.File("stub.exe"), bare.Build());
                    },
                    "as a stub: it has no resource section"},
        RefusalCase{"BannerNot24Bit",
                    [](const TempDir& d, std::vector<std::string>* a) {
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
                      WriteFileBytes(d.File("setup.exe"), "old");
                      SetFileAttributesA(d.File("setup.exe").c_str(), FILE_ATTRIBUTE_READONLY);
                    },
                    "it exists and cannot be written"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.what); });

TEST_F(Pack, UsageErrors) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"pack", Folder()}, {"pack", "-o", Out()}, {"pack", Folder(), "-o"}, {"pack", Folder(), "-o", Out(), "--json"}}) {
    EXPECT_EQ(Run(args).status, 2) << args.size();
  }
}
