// The installer's run on Linux, over the platform layer's simulation: the
// payload and banner come from resources the test supplies, files are real,
// and the boxes, launch and removals are recorded.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/message_pump.h"
#include "platform/linux/fault_injection.h"
#include "platform/linux/simulation.h"
#include "resources/resource_ids.h"
#include "tests/support/simulation_test.h"
#include "tests/support/temp_files.h"
#include "tests/support/zip_builder.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

namespace sim = platform_simulation;
using fixtures::TempDir;
using fixtures::ZipBuilder;
using fixtures::ZipEntry;
using platform_faults::Call;

namespace {

// What the platform layer gives as the final path of `directory`: its links
// resolved, Linux's separators.
std::string Resolved(const std::string& directory) {
  std::string native = directory;
  std::replace(native.begin(), native.end(), '\\', '/');
  char* resolved = realpath(native.c_str(), nullptr);
  std::string path = resolved ? resolved : "(unresolved)";
  free(resolved);
  return path;
}

// The final path of `name` in `directory`.
std::string FinalPathIn(const std::string& directory, const std::string& name) {
  return Resolved(directory) + "/" + name;
}

// RT_BITMAP and RT_RCDATA as the integers the simulation takes.
constexpr WORD kResourceTypeBitmap = 2;
constexpr WORD kResourceTypeRcdata = 10;

// The installer's payload resource, as the executable would carry it.
void AddPayload(const std::string& bytes) { sim::AddResource(kResourceTypeRcdata, CRATELOAD_PAYLOAD_ID, bytes); }

// Entries as the build's payloads hold them: deflated regular files, mode
// 0600 with the archive bit.
ZipEntry Entry(const std::string& name, const std::string& data = "data") {
  ZipEntry entry = fixtures::Entry(name, data, 8);
  entry.externalAttributes = 0x81800020;
  return entry;
}

using fixtures::DirectoryEntry;

const char kSubdirectories[] = "Subdirectories not implemented in installer!";

struct Box {
  std::string text;
  std::string caption;
  bool operator==(const Box& other) const { return text == other.text && caption == other.caption; }
};

void PrintTo(const Box& box, std::ostream* os) { *os << "{" << box.caption << ": " << box.text << "}"; }

class InstallerRun : public fixtures::SimulationTest {
 protected:
  void SetUp() override {
    SimulationTest::SetUp();
    quitRequested = false;
    sim::SetTempDirectory(temp_.path());
    sim::AddResource(kResourceTypeBitmap, CRATELOAD_BANNER_ID, fixtures::BannerDib());
  }
  void TearDown() override {
    SimulationTest::TearDown();
    quitRequested = false;
  }

  int Run() { return WinMain(nullptr, nullptr, const_cast<char*>(""), SW_SHOWNORMAL); }

  std::vector<Box> Boxes() const {
    std::vector<Box> boxes;
    for (const sim::MessageBoxRecord& box : sim::MessageBoxes()) {
      EXPECT_EQ(box.owner, BannerWindow()) << box.text;
      EXPECT_EQ(box.type, MB_OK);
      boxes.push_back(Box{box.text, box.caption});
    }
    return boxes;
  }

  HWND BannerWindow() const {
    std::vector<sim::WindowRecord> windows = sim::Windows();
    return windows.empty() ? nullptr : windows.front().handle;
  }

  std::vector<LONG> Progress() const {
    std::vector<sim::WindowRecord> windows = sim::Windows();
    return windows.empty() ? std::vector<LONG>{} : windows.front().userDataWrites;
  }

  // Names in the temporary directory: the working directory, if one was made.
  std::vector<std::string> TempEntries() const { return fixtures::DirectoryNames(temp_.path()); }

  // The path the run uses for the working directory `name` in the temporary
  // directory: its final path, as the platform layer gives it.
  std::string WorkPath(const std::string& name) const { return FinalPathIn(temp_.path(), name); }

  // The journal lines that name the working directory `name` made in
  // `base`, in order, with its path written as WORK: as the run made it (in
  // the final path of `base`) or its own final path.
  std::vector<std::string> WorkJournal(const std::string& name, const std::string& base) const {
    std::vector<std::string> lines;
    for (std::string line : sim::Journal()) {
      for (const std::string& work : {Resolved(base) + "\\" + name, FinalPathIn(base, name)}) {
        size_t at = line.find(work);
        if (at == std::string::npos) continue;
        line.replace(at, work.size(), "WORK");
        lines.push_back(line);
        break;
      }
    }
    return lines;
  }
  std::vector<std::string> WorkJournal(const std::string& name) const { return WorkJournal(name, temp_.path()); }

  void ExpectBannerGone() const {
    ASSERT_FALSE(sim::Windows().empty());
    EXPECT_TRUE(sim::Windows().front().destroyed);
    EXPECT_TRUE(sim::RegisteredClasses().empty());
    EXPECT_EQ(sim::LiveGdiObjects(), 0);
  }

  TempDir temp_;
};

std::string ThreeEntries() {
  return ZipBuilder().Add(Entry("readme.txt", "read me")).Add(Entry("qxsetup.exe", "MZ program")).Add(Entry("data.bin", std::string(5000, 'd'))).Build();
}

}  // namespace

TEST_F(InstallerRun, UnpacksLaunchesAndSchedulesRemovalAtRestart) {
  AddPayload(ThreeEntries());
  EXPECT_EQ(Run(), 0);

  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Progress(), (std::vector<LONG>{33, 66, 100}));
  std::vector<std::string> temp = TempEntries();
  ASSERT_EQ(temp.size(), 1u);
  EXPECT_EQ(temp[0].substr(0, 3), "voi");
  EXPECT_EQ(temp[0].substr(temp[0].size() - 4), ".tmp");
  std::string work = WorkPath(temp[0]);
  EXPECT_EQ(fixtures::ReadFileBytes(work + "\\readme.txt"), "read me");
  EXPECT_EQ(fixtures::ReadFileBytes(work + "\\data.bin"), std::string(5000, 'd'));

  ASSERT_EQ(sim::Launches().size(), 1u);
  sim::LaunchRecord launch = sim::Launches().front();
  EXPECT_EQ(launch.size, sizeof(SHELLEXECUTEINFOA));
  EXPECT_EQ(launch.mask, SEE_MASK_NOCLOSEPROCESS);
  EXPECT_EQ(launch.owner, BannerWindow());
  EXPECT_EQ(launch.verb, "open");
  EXPECT_EQ(launch.file, work + "\\qxsetup.exe");
  EXPECT_FALSE(launch.hasParameters);
  EXPECT_FALSE(launch.hasDirectory);
  EXPECT_EQ(launch.show, SW_SHOWNORMAL);
  EXPECT_TRUE(launch.fileExisted);
  EXPECT_EQ(sim::InputIdleWaits(), std::vector<DWORD>{15000});
  EXPECT_EQ(sim::OpenProcessHandles(), 0);

  // The directory stays for the setup program and goes at restart.
  std::vector<std::string> pending = sim::PendingDeletions();
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending.back(), work);
  EXPECT_TRUE(sim::ShellDeletions().empty());
  ExpectBannerGone();
}

// A payload that just fits, and one on a platform that cannot tell its free
// space (no GetDiskFreeSpaceExA), are unpacked as always.
class FreeSpace : public InstallerRun, public testing::WithParamInterface<bool> {};

TEST_P(FreeSpace, WhenItIsEnoughOrUnknownTheRunGoesOn) {
  bool canTell = GetParam();
  AddPayload(ThreeEntries());
  sim::SetFreeDiskSpace(canTell ? 5017 : 1);
  sim::SetDiskFreeSpaceQueryAvailable(canTell);
  Run();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(sim::Launches().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeSpace, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "JustEnough" : "CannotTell");
                         });

TEST_F(InstallerRun, OneEntryReportsFullProgressAtOnce) {
  AddPayload(ZipBuilder().Add(Entry("qxsetup.exe")).Build());
  Run();
  EXPECT_EQ(Progress(), std::vector<LONG>{100});
  EXPECT_EQ(sim::Launches().size(), 1u);
}

TEST_F(InstallerRun, SkipsSubdirectoryEntriesWithABoxAndStillSucceeds) {
  AddPayload(ZipBuilder()
              .Add(Entry("sub/readme.txt"))
              .Add(DirectoryEntry("docs/"))
              .Add(Entry("back\\slash.txt"))
              .Add(Entry("qxsetup.exe"))
              .Build());
  Run();
  EXPECT_EQ(Boxes(), (std::vector<Box>{{kSubdirectories, "sub/readme.txt"},
                                       {kSubdirectories, "docs/"},
                                       {kSubdirectories, "back\\slash.txt"}}));
  EXPECT_EQ(Progress(), (std::vector<LONG>{25, 50, 75, 100}));
  EXPECT_EQ(sim::Launches().size(), 1u);
  EXPECT_EQ(sim::PendingDeletions().size(), 2u);  // qxsetup.exe and the directory
}

TEST_F(InstallerRun, FindsTheSetupProgramWhateverItsLetterCase) {
  AddPayload(ZipBuilder().Add(Entry("QXSETUP.EXE")).Build());
  Run();
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(sim::Launches().size(), 1u);
  std::string file = sim::Launches().front().file;
  EXPECT_EQ(file.substr(file.size() - 12), "\\qxsetup.exe");
  EXPECT_TRUE(sim::Launches().front().fileExisted);  // the same file on a case-blind file system
}

TEST_F(InstallerRun, ASetupEntryThatIsADirectoryCountsButCannotBeLaunched) {
  AddPayload(ZipBuilder().Add(DirectoryEntry("qxsetup.exe")).Build());
  Run();
  std::vector<Box> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (Box{kSubdirectories, "qxsetup.exe"}));
  EXPECT_EQ(boxes[1].caption, "Setup");
  EXPECT_EQ(boxes[1].text.find("Error launching setup program.\r\n\r\nYou can proceed by running it manually:\r\n"), 0u);
  EXPECT_EQ(sim::PendingDeletions().size(), 1u);  // the empty directory
}

// Failures before the working directory exists: one box, no directory.

struct EarlyFailure {
  const char* what;
  void (*arrange)(InstallerRun* test);
  const char* text;
};

class EarlyFailures : public InstallerRun, public testing::WithParamInterface<EarlyFailure> {};

TEST_P(EarlyFailures, ReportAndMakeNothing) {
  GetParam().arrange(this);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{GetParam().text, "Error"}}));
  EXPECT_TRUE(TempEntries().empty());
  EXPECT_TRUE(sim::Launches().empty());
  EXPECT_TRUE(sim::ShellDeletions().empty());
  EXPECT_TRUE(sim::PendingDeletions().empty());
  ExpectBannerGone();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyFailures,
    testing::Values(
        EarlyFailure{"NoPayload", [](InstallerRun*) {}, "Payload not present"},
        EarlyFailure{"PayloadWontLoad",
                     [](InstallerRun*) {
                       AddPayload(ThreeEntries());
                       platform_faults::FailCall(Call::LoadResource);
                     },
                     "Couldn't find payload"},
        // Two payloads: which one Windows loads depends on the user's
        // language, and a tool may have checked the other.
        EarlyFailure{"PayloadInTwoLanguages",
                     [](InstallerRun*) {
                       AddPayload(ThreeEntries());
                       sim::AddResource(kResourceTypeRcdata, CRATELOAD_PAYLOAD_ID,
                                        ZipBuilder().Add(Entry("qxsetup.exe", "MZ other")).Build(), 0x0407);
                     },
                     "Couldn't find payload"},
        EarlyFailure{"PayloadWontLock",
                     [](InstallerRun*) {
                       AddPayload(ThreeEntries());
                       platform_faults::FailCall(Call::LockResource);
                     },
                     "Couldn't lock payload"},
        EarlyFailure{"PayloadNotAnArchive", [](InstallerRun*) { AddPayload("not a zip archive"); },
                     "Couldn't figure out payload"},
        // Cut inside its end record: the fields past the cut are no record.
        EarlyFailure{"CutEndRecord",
                     [](InstallerRun*) {
                       std::string whole = ThreeEntries();
                       AddPayload(whole.substr(0, whole.size() - 16));
                     },
                     "Couldn't figure out payload"},
        EarlyFailure{"EmptyArchive", [](InstallerRun*) { AddPayload(ZipBuilder().Prefix("#").Build()); },
                     "Empty payload"},
        // The entries declare 5017 bytes.
        EarlyFailure{"NotEnoughDiskSpace",
                     [](InstallerRun*) {
                       AddPayload(ThreeEntries());
                       sim::SetFreeDiskSpace(5016);
                     },
                     "Not enough disk space to unpack the payload"},
        EarlyFailure{"NoTempPath",
                     [](InstallerRun*) {
                       AddPayload(ThreeEntries());
                       platform_faults::FailCall(Call::GetTempPathA);
                     },
                     "Couldn't create working directory"},
        EarlyFailure{"NoTempName",
                     [](InstallerRun*) {
                       AddPayload(ThreeEntries());
                       platform_faults::FailCall(Call::GetTempFileNameA);
                     },
                     "Couldn't create working directory"},
        // Two entries on one file: refused before anything is written, so
        // that the second is never written over the first. Every name is
        // compared with every other, in letter case as Windows folds it.
        EarlyFailure{"SameNameTwice",
                     [](InstallerRun*) {
                       AddPayload(ZipBuilder().Add(Entry("qxsetup.exe", "real")).Add(Entry("qxsetup.exe", "other")).Build());
                     },
                     "Failure unzipping part of payload"},
        EarlyFailure{"NamesAlikeApart",
                     [](InstallerRun*) {
                       AddPayload(ZipBuilder().Add(Entry("A.txt")).Add(Entry("B.txt")).Add(Entry("qxsetup.exe")).Add(Entry("a.txt")).Build());
                     },
                     "Failure unzipping part of payload"},
        EarlyFailure{"NamesAlikeBeyondAscii",
                     [](InstallerRun*) {
                       ZipEntry upper = Entry("\xc3\x84pfel.txt"), lower = Entry("\xc3\xa4pfel.txt");
                       upper.flags = lower.flags = 0x0800;
                       AddPayload(ZipBuilder().Add(Entry("qxsetup.exe")).Add(upper).Add(lower).Build());
                     },
                     "Failure unzipping part of payload"}),
    [](const testing::TestParamInfo<EarlyFailure>& info) { return std::string(info.param.what); });

namespace {

// Another program, in the moment between the temporary name and the
// directory's creation: a directory of its own under that name, with a file
// in it. (Through Linux's mkdir: the platform's would call this again.)
void TakeTheName(const std::string& path) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  ASSERT_EQ(mkdir(native.c_str(), 0777), 0);
  fixtures::WriteFileBytes(path + "\\theirs.txt", "theirs");
}

}  // namespace

// GetTempFileName gave a name, but the directory cannot be made the run's
// own: another program took the name in the moment between, or the
// creation fails. No one else's directory is used or removed, on the NT
// family (made and held in one step) and on the old (made, then used).
struct UnmadeDirectory {
  const char* what;
  bool nativeCreation;  // NtCreateFile
  void (*arrange)();
  bool taken;  // another's directory stands under the name
};

class UnmadeDirectories : public InstallerRun, public testing::WithParamInterface<UnmadeDirectory> {};

TEST_P(UnmadeDirectories, AreNeitherUsedNorRemoved) {
  sim::SetNtCreateFileAvailable(GetParam().nativeCreation);
  GetParam().arrange();
  AddPayload(ThreeEntries());
  Run();
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"Couldn't create working directory", "Error"}}));
  EXPECT_TRUE(sim::ShellDeletions().empty());
  EXPECT_TRUE(sim::PendingDeletions().empty());
  EXPECT_TRUE(sim::Launches().empty());
  std::vector<std::string> temp = TempEntries();
  ASSERT_EQ(temp.size(), GetParam().taken ? 1u : 0u);
  if (GetParam().taken) {
    EXPECT_EQ(fixtures::DirectoryNames(temp_.File(temp[0])), std::vector<std::string>{"theirs.txt"});
  }
  EXPECT_EQ(platform_faults::OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnmadeDirectories,
    testing::Values(UnmadeDirectory{"NameTaken", true, [] { sim::SetDirectoryCreateHook(TakeTheName); }, true},
                    UnmadeDirectory{"CreationFails", true, [] { platform_faults::FailCall(Call::NtCreateFile); }, false},
                    UnmadeDirectory{"NameTakenOnTheOldFamily", false, [] { sim::SetDirectoryCreateHook(TakeTheName); },
                                    true},
                    UnmadeDirectory{"CreationFailsOnTheOldFamily", false,
                                    [] { platform_faults::FailCall(Call::CreateDirectoryA); }, false}),
    [](const testing::TestParamInfo<UnmadeDirectory>& info) { return std::string(info.param.what); });

// Failures after the working directory exists: it is removed at once.

struct LateFailure {
  const char* what;
  std::string (*payload)();
  std::vector<Box> boxes;
};

class LateFailures : public InstallerRun, public testing::WithParamInterface<LateFailure> {};

TEST_P(LateFailures, ReportAndRemoveTheDirectoryAtOnce) {
  AddPayload(GetParam().payload());
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Boxes(), GetParam().boxes);
  ASSERT_EQ(sim::ShellDeletions().size(), 1u);
  std::string removed = sim::ShellDeletions().front().from;
  EXPECT_EQ(removed.substr(0, temp_.path().size()), temp_.path());
  EXPECT_TRUE(TempEntries().empty());
  EXPECT_TRUE(sim::Launches().empty());
  EXPECT_TRUE(sim::PendingDeletions().empty());
  ExpectBannerGone();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateFailures,
    testing::Values(
        LateFailure{"BadLocalHeader",
                    [] {
                      ZipEntry broken = Entry("b.txt");
                      broken.localName = "longer";
                      return ZipBuilder().Add(Entry("a.txt")).Add(broken).Add(Entry("qxsetup.exe")).Build();
                    },
                    {{"Part of payload is faulty", "Error"}}},
        LateFailure{"CorruptEntry",
                    [] {
                      ZipEntry corrupt = Entry("a.txt", std::string(3000, 'a'));
                      corrupt.crc = 1;
                      return ZipBuilder().Add(Entry("qxsetup.exe")).Add(corrupt).Build();
                    },
                    {{"Failure unzipping part of payload", "Error"}}},
        // The zip bomb's form: records with names of their own over the same
        // bytes. The library refuses to unpack any entry of such an archive.
        LateFailure{"OverlappingEntries",
                    [] {
                      fixtures::ZipLayout layout;
                      std::string bytes = ZipBuilder()
                                              .Add(Entry("qxsetup.exe", std::string(4000, 'q')))
                                              .Add(Entry("copy001.exe", std::string(4000, 'q')))
                                              .Add(Entry("copy002.exe", std::string(4000, 'q')))
                                              .Build(&layout);
                      for (uint32_t header : layout.centralHeaders) {
                        fixtures::PutU32(bytes, header + 42, layout.localHeaders[0]);
                      }
                      return bytes;
                    },
                    {{"Failure unzipping part of payload", "Error"}}},
        LateFailure{"EncryptedEntry",
                    [] {
                      ZipEntry locked = Entry("readme.txt", std::string(3000, 'r'));
                      locked.flags = 0x0001;
                      return ZipBuilder().Add(Entry("qxsetup.exe")).Add(locked).Build();
                    },
                    {{"Failure unzipping part of payload", "Error"}}},
        LateFailure{"NoSetupProgram", [] { return ZipBuilder().Add(Entry("readme.txt")).Build(); },
                    {{"Did not find 'qxsetup.exe' in payload", "Error"}}},
        LateFailure{"OnlySkippedEntries", [] { return ZipBuilder().Add(Entry("sub/qxsetup.exe")).Build(); },
                    {{kSubdirectories, "sub/qxsetup.exe"}, {"Did not find 'qxsetup.exe' in payload", "Error"}}},
        // Names that would open a device or a stream, not a file of the directory.
        LateFailure{"DeviceName", [] { return ZipBuilder().Add(Entry("qxsetup.exe")).Add(Entry("nul.txt")).Build(); },
                    {{"Failure unzipping part of payload", "Error"}}},
        LateFailure{"StreamName", [] { return ZipBuilder().Add(Entry("qxsetup.exe")).Add(Entry("a:b")).Build(); },
                    {{"Failure unzipping part of payload", "Error"}}},
        // Windows refuses these characters in a file name.
        LateFailure{"ReservedCharacter", [] { return ZipBuilder().Add(Entry("qxsetup.exe")).Add(Entry("why?.txt")).Build(); },
                    {{"Failure unzipping part of payload", "Error"}}},
        // Windows strips a trailing dot or space: these would land on qxsetup.exe.
        LateFailure{"TrailingDot",
                    [] { return ZipBuilder().Add(Entry("qxsetup.exe")).Add(Entry("qxsetup.exe.")).Build(); },
                    {{"Failure unzipping part of payload", "Error"}}},
        LateFailure{"TrailingSpace",
                    [] { return ZipBuilder().Add(Entry("qxsetup.exe ")).Add(Entry("qxsetup.exe")).Build(); },
                    {{"Failure unzipping part of payload", "Error"}}},
        // Joined to the working directory the name passes MAX_PATH.
        LateFailure{"NameTooLongForAPath",
                    [] { return ZipBuilder().Add(Entry("qxsetup.exe")).Add(Entry(std::string(240, 'n'))).Build(); },
                    {{"Failure unzipping part of payload", "Error"}}}),
    [](const testing::TestParamInfo<LateFailure>& info) { return std::string(info.param.what); });

// Names in UTF-8 (flagged, or unflagged from a Unix host) reach the file
// system through the wide calls; ASCII names and names in a code page take
// the ANSI calls as they always did. The stand-in's file system is UTF-8, so
// the files show the same bytes either way; what differs is the call.
TEST_F(InstallerRun, NamesInUtf8AreUnpackedThroughTheWideCalls) {
  ZipEntry flagged = Entry("M\xc3\xbcller.txt", "flagged");
  flagged.flags = 0x0800;
  ZipEntry fromUnix = Entry("\xe6\xbc\xa2\xe5\xad\x97.txt", "unix");  // versionMadeBy says Unix
  ZipEntry legacy = Entry("caf\x82.txt", "code page");
  legacy.versionMadeBy = 0x0014;  // MS-DOS: the bytes are in a code page
  AddPayload(ZipBuilder().Add(Entry("qxsetup.exe")).Add(flagged).Add(fromUnix).Add(legacy).Build());
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(platform_faults::CallCount(Call::CreateFileW), 2u);
  std::vector<std::string> temp = TempEntries();
  ASSERT_EQ(temp.size(), 1u);
  std::string work = temp_.File(temp[0]);
  EXPECT_EQ(fixtures::ReadFileBytes(work + "\\M\xc3\xbcller.txt"), "flagged");
  EXPECT_EQ(fixtures::ReadFileBytes(work + "\\\xe6\xbc\xa2\xe5\xad\x97.txt"), "unix");
  EXPECT_EQ(fixtures::ReadFileBytes(work + "\\caf\x82.txt"), "code page");
}

// Counted in UTF-16 units, as the wide calls count it: ten emoji (four
// bytes, two units each) and letters up to the limit fit; one letter more
// does not.
class Utf8NameLength : public InstallerRun, public testing::WithParamInterface<size_t> {};

TEST_P(Utf8NameLength, IsCountedInUtf16Units) {
  size_t directory = temp_.path().size() + 1 + std::string("voiXXXX.tmp").size();
  size_t room = MAX_PATH - 2 - directory;  // the directory, a backslash, the name and its NUL
  std::string name;
  for (int i = 0; i < 10; ++i) name += "\xf0\x9f\x98\x80";
  name += std::string(room - 20 + GetParam(), 'a');
  ASSERT_LT(name.size(), static_cast<size_t>(MAX_PATH));
  ZipEntry emoji = Entry(name);
  emoji.flags = 0x0800;
  AddPayload(ZipBuilder().Add(Entry("qxsetup.exe")).Add(emoji).Build());
  Run();
  if (GetParam() == 0) {
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(sim::Launches().size(), 1u);
  } else {
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Failure unzipping part of payload", "Error"}}));
  }
}

INSTANTIATE_TEST_SUITE_P(AtTheLimitAndOnePast, Utf8NameLength, testing::Values(0, 1));

TEST_F(InstallerRun, AQuitBeforeTheFirstEntryStopsBeforeAnythingIsUnpacked) {
  AddPayload(ThreeEntries());
  PostQuitMessage(0);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(sim::ShellDeletions().size(), 1u);
  EXPECT_TRUE(TempEntries().empty());
  EXPECT_TRUE(sim::Launches().empty());
  EXPECT_TRUE(quitRequested);
  ExpectBannerGone();
}

namespace {
// Posts WM_QUIT while the last entry's box is up: the run notices it before the launch.
void QuitDuringBox(const sim::MessageBoxRecord&) { PostQuitMessage(0); }
}  // namespace

TEST_F(InstallerRun, AQuitAfterTheLastEntryStopsBeforeTheLaunch) {
  AddPayload(ZipBuilder().Add(Entry("qxsetup.exe")).Add(Entry("sub/x.txt")).Build());
  sim::SetMessageBoxHook(QuitDuringBox);
  Run();
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(sim::Launches().empty());
  EXPECT_EQ(sim::ShellDeletions().size(), 1u);
  EXPECT_TRUE(TempEntries().empty());
}

struct LaunchFailure {
  const char* what;
  void (*arrange)();
};

class LaunchFailures : public InstallerRun, public testing::WithParamInterface<LaunchFailure> {};

TEST_P(LaunchFailures, ReportThePathAndStillKeepTheFilesUntilRestart) {
  AddPayload(ThreeEntries());
  GetParam().arrange();
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> temp = TempEntries();
  ASSERT_EQ(temp.size(), 1u);
  std::string setup = WorkPath(temp[0]) + "\\qxsetup.exe";
  EXPECT_EQ(Boxes(), (std::vector<Box>{
                         {"Error launching setup program.\r\n\r\nYou can proceed by running it manually:\r\n" + setup,
                          "Setup"}}));
  EXPECT_EQ(sim::PendingDeletions().size(), 4u);
  EXPECT_TRUE(sim::ShellDeletions().empty());
  EXPECT_EQ(sim::OpenProcessHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchFailures,
    testing::Values(LaunchFailure{"CannotStart", [] { platform_faults::FailCall(Call::ShellExecuteExA); }},
                    LaunchFailure{"NotIdleInTime", [] { sim::SetInputIdleResult(WAIT_TIMEOUT); }},
                    LaunchFailure{"WaitFails", [] { sim::SetInputIdleResult(WAIT_FAILED); }},
                    LaunchFailure{"NoProcessHandle", [] { sim::SetLaunchGivesProcess(false); }}),
    [](const testing::TestParamInfo<LaunchFailure>& info) { return std::string(info.param.what); });

TEST_F(InstallerRun, WithoutABannerWindowTheRunGoesOnUnowned) {
  AddPayload(ZipBuilder().Add(Entry("qxsetup.exe")).Add(Entry("sub/x")).Build());
  platform_faults::FailCall(Call::CreateWindowExA);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(sim::MessageBoxes().size(), 1u);
  EXPECT_EQ(sim::MessageBoxes().front().owner, nullptr);
  ASSERT_EQ(sim::Launches().size(), 1u);
  EXPECT_EQ(sim::Launches().front().owner, nullptr);
}

// Hardening: the DLL search, a working directory that is the run's own from
// its creation to its hand-over and whose paths no link can divert, and a
// setup program held from its writing to its launch.

namespace {

const char kProtected[] =
    "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;GRGX;;;S-1-5-21-1004336348-1177238915-682003330-1001)";

}  // namespace

TEST_F(InstallerRun, RestrictsTheDllSearchBeforeTheBannerExists) {
  AddPayload(ThreeEntries());
  Run();
  std::vector<std::string> journal = sim::Journal();
  size_t banner = std::find(journal.begin(), journal.end(), "RegisterClassExA SPLASH") - journal.begin();
  ASSERT_LT(banner, journal.size());
  ASSERT_GT(banner, 10u);  // the restriction and the DLLs loaded from the system directory
  EXPECT_EQ(journal.front(), "SetDefaultDllDirectories 0x800");
  for (size_t i = 1; i < banner; ++i) EXPECT_EQ(journal[i].rfind("LoadLibraryExA ", 0), 0u) << journal[i];
}

TEST_F(InstallerRun, HoldsTheDirectoryAndTheSetupProgramUntilTheHandOver) {
  AddPayload(ThreeEntries());
  Run();
  std::vector<std::string> temp = TempEntries();
  ASSERT_EQ(temp.size(), 1u);
  std::vector<std::string> expected = {
      // Made and held in one step, letting others read and write, never
      // delete: no rename, no link or directory of another's in its place.
      "NtCreateFile \\??\\WORK share=0x3 default",
      // Written new through a handle that lets others only read it.
      "CreateFile WORK\\qxsetup.exe access=0x40000000 share=0x1",
      // Before that handle closes: held so that no one can delete or rename
      // it, and its image section made, so that no one can write it.
      "OpenFile WORK\\qxsetup.exe access=0xa0000000 share=0x3",
      "CreateFileMappingA WORK\\qxsetup.exe image",
      "Close WORK\\qxsetup.exe",
      "OpenFile WORK\\qxsetup.exe access=0x80000000 share=0x1",  // then others may only read it
      "ShellExecuteExA WORK\\qxsetup.exe",
      "Close WORK\\qxsetup.exe",
      "Close WORK\\qxsetup.exe",
      "Close WORK",
  };
  std::vector<std::string> journal = WorkJournal(temp[0]);
  ASSERT_GE(journal.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + expected.size()), expected);
  for (size_t i = expected.size(); i < journal.size(); ++i) EXPECT_EQ(journal[i].rfind("MoveFileExA WORK", 0), 0u);
}

TEST_F(InstallerRun, LetsGoOfTheDirectoryBeforeRemovingItAtOnce) {
  ZipEntry corrupt = Entry("a.txt", std::string(3000, 'a'));
  corrupt.crc = 1;
  AddPayload(ZipBuilder().Add(Entry("qxsetup.exe")).Add(corrupt).Build());
  Run();
  ASSERT_EQ(sim::ShellDeletions().size(), 1u);
  std::string removed = sim::ShellDeletions().front().from;
  // "data" is no program, so there is no image section: the hold that lets
  // others only read keeps writers out.
  EXPECT_EQ(WorkJournal(removed.substr(removed.find_last_of('/') + 1)),
            (std::vector<std::string>{"NtCreateFile \\??\\WORK share=0x3 default",
                                      "CreateFile WORK\\qxsetup.exe access=0x40000000 share=0x1",
                                      "OpenFile WORK\\qxsetup.exe access=0xa0000000 share=0x3",
                                      "Close WORK\\qxsetup.exe",
                                      "OpenFile WORK\\qxsetup.exe access=0x80000000 share=0x1",
                                      "Close WORK\\qxsetup.exe", "Close WORK\\qxsetup.exe", "Close WORK",
                                      "SHFileOperationA WORK"}));
}

// Another process acts when the run opens the setup program it has written,
// to hold it. On Windows the writer's sharing and then the holds forbid
// both; the stand-in enforces no sharing, so these show that what is held is
// checked to be the file the run wrote.
struct SetupTamper {
  const char* what;
  int atOpen;    // which open of qxsetup.exe: 1, the hold beside the writer; 2, the one after it
  bool replace;  // else deleted
};

namespace {

SetupTamper tamper;
int setupOpens = 0;

void TamperAtOpen(const std::string& path) {
  const std::string name = "\\qxsetup.exe";
  if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) return;
  if (++setupOpens != tamper.atOpen) return;
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  if (tamper.replace) {
    fixtures::WriteFileBytes(native + ".theirs", "MZ theirs");
    ASSERT_EQ(std::rename((native + ".theirs").c_str(), native.c_str()), 0);
  } else {
    ASSERT_EQ(std::remove(native.c_str()), 0);
  }
}

}  // namespace

class UnheldSetupPrograms : public InstallerRun, public testing::WithParamInterface<SetupTamper> {};

TEST_P(UnheldSetupPrograms, AreNeverStartedAndFailAsALaunchDoes) {
  tamper = GetParam();
  setupOpens = 0;
  sim::SetFileOpenHook(TamperAtOpen);
  AddPayload(ThreeEntries());
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> temp = TempEntries();
  ASSERT_EQ(temp.size(), 1u);
  std::string setup = WorkPath(temp[0]) + "\\qxsetup.exe";
  EXPECT_EQ(Boxes(), (std::vector<Box>{
                         {"Error launching setup program.\r\n\r\nYou can proceed by running it manually:\r\n" + setup,
                          "Setup"}}));
  EXPECT_TRUE(sim::Launches().empty());
  EXPECT_FALSE(sim::PendingDeletions().empty());
  EXPECT_TRUE(sim::ShellDeletions().empty());
  EXPECT_EQ(platform_faults::OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnheldSetupPrograms,
                         testing::Values(SetupTamper{"ReplacedBesideTheWriter", 1, true},
                                         SetupTamper{"DeletedBesideTheWriter", 1, false},
                                         SetupTamper{"ReplacedOnceWritten", 2, true},
                                         SetupTamper{"DeletedOnceWritten", 2, false}),
                         [](const testing::TestParamInfo<SetupTamper>& info) { return std::string(info.param.what); });

// Where the working directory is made, and how: an elevated run under the
// system's temporary directory with a protected list, any other under the
// user's; made and held in one step where the platform can, else made and
// then held. The old family has no token calls (it counts as not elevated)
// and no NtCreateFile.
struct ElevationCase {
  const char* what;
  bool elevated;
  bool securityCalls;
  bool nativeCreation;  // NtCreateFile
  bool systemTemp;      // made under %SystemRoot%\Temp
  std::vector<std::string> made;  // the journal's first lines for the directory
};

class Elevation : public InstallerRun, public testing::WithParamInterface<ElevationCase> {
 protected:
  void SetUp() override {
    InstallerRun::SetUp();
    ASSERT_TRUE(CreateDirectoryA(SystemTemp().c_str(), nullptr));
    sim::SetWindowsDirectory(windows_.path());
    sim::SetElevated(GetParam().elevated);
    sim::SetSecurityFunctionsAvailable(GetParam().securityCalls);
    sim::SetNtCreateFileAvailable(GetParam().nativeCreation);
  }
  std::string SystemTemp() const { return windows_.File("Temp"); }

  TempDir windows_;
};

TEST_P(Elevation, DecidesWhereTheDirectoryIsMadeAndWhatProtectsIt) {
  AddPayload(ThreeEntries());
  Run();
  EXPECT_TRUE(Boxes().empty());
  std::string base = GetParam().systemTemp ? SystemTemp() : temp_.path();
  std::vector<std::string> made = fixtures::DirectoryNames(base);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(fixtures::DirectoryNames(GetParam().systemTemp ? temp_.path() : SystemTemp()).empty());
  std::vector<std::string> journal = WorkJournal(made[0], base);
  ASSERT_GE(journal.size(), GetParam().made.size());
  EXPECT_EQ(std::vector<std::string>(journal.begin(), journal.begin() + GetParam().made.size()), GetParam().made);
  ASSERT_EQ(sim::Launches().size(), 1u);
  EXPECT_EQ(sim::Launches().front().file, FinalPathIn(base, made[0]) + "\\qxsetup.exe");
}

INSTANTIATE_TEST_SUITE_P(Cases, Elevation,
                         testing::Values(ElevationCase{"Elevated", true, true, true, true,
                                                       {std::string("NtCreateFile \\??\\WORK share=0x3 ") + kProtected}},
                                         ElevationCase{"NotElevated", false, true, true, false,
                                                       {"NtCreateFile \\??\\WORK share=0x3 default"}},
                                         // Made, then held: the protected list all the same.
                                         ElevationCase{"ElevatedWithoutNtCreateFile", true, true, false, true,
                                                       {std::string("CreateDirectoryA WORK ") + kProtected,
                                                        "OpenDirectory WORK share=0x3"}},
                                         ElevationCase{"OldFamily", true, false, false, false,
                                                       {"CreateDirectoryA WORK default", "OpenDirectory WORK share=0x3"}}),
                         [](const testing::TestParamInfo<ElevationCase>& info) { return std::string(info.param.what); });

namespace {

// The place of the temporary directory, whichever the run takes: "Temp" in
// it is both the Windows directory's and the user's.
std::string places;

// Another process: as soon as the working directory is made, it makes a
// directory of the same name in a folder of its own and re-points the link
// that leads to the temporary directory there.
// (Through Linux's calls: the platform's CreateDirectoryA would call this again.)
void RePointTemp(const std::string& made) {
  std::string name = made.substr(made.find_last_of('\\') + 1);
  ASSERT_EQ(mkdir((places + "/theirs/" + name).c_str(), 0777), 0);
  ASSERT_EQ(unlink((places + "/Temp").c_str()), 0);
  ASSERT_EQ(symlink((places + "/theirs").c_str(), (places + "/Temp").c_str()), 0);
}

}  // namespace

// The temporary directory reached through a link, elevated or not.
class LinkedTemporaryDirectory : public InstallerRun, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    InstallerRun::SetUp();
    places = places_.path();
    ASSERT_TRUE(CreateDirectoryA(places_.File("real").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(places_.File("theirs").c_str(), nullptr));
    ASSERT_TRUE(CreateSymbolicLinkA(places_.File("Temp").c_str(), places_.File("real").c_str(),
                                    SYMBOLIC_LINK_FLAG_DIRECTORY));
    sim::SetWindowsDirectory(places_.path());
    sim::SetTempDirectory(places_.File("Temp"));
    sim::SetElevated(GetParam());
  }

  TempDir places_;
};

TEST_P(LinkedTemporaryDirectory, ALinkRePointedOnceTheDirectoryIsMadeChangesNothing) {
  sim::SetDirectoryCreatedHook(RePointTemp);
  AddPayload(ThreeEntries());
  Run();
  EXPECT_TRUE(Boxes().empty());
  std::vector<std::string> made = fixtures::DirectoryNames(places_.File("real"));
  ASSERT_EQ(made.size(), 1u);
  std::string work = FinalPathIn(places_.File("real"), made[0]);
  std::vector<std::string> unpacked = fixtures::DirectoryNames(work);
  std::sort(unpacked.begin(), unpacked.end());
  EXPECT_EQ(unpacked, (std::vector<std::string>{"data.bin", "qxsetup.exe", "readme.txt"}));
  EXPECT_TRUE(fixtures::DirectoryNames(places_.File("theirs") + "\\" + made[0]).empty());
  ASSERT_EQ(sim::Launches().size(), 1u);
  EXPECT_EQ(sim::Launches().front().file, work + "\\qxsetup.exe");
  std::vector<std::string> pending = sim::PendingDeletions();
  ASSERT_EQ(pending.size(), 4u);
  for (const std::string& path : pending) EXPECT_EQ(path.rfind(work, 0), 0u) << path;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkedTemporaryDirectory, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Elevated" : "NotElevated");
                         });

namespace {

// Another process, in the moment between the directory's final path and its
// use: the temporary directory moves away and a link to it takes its place.
void LinkAStep(const std::string& final) {
  size_t last = final.find_last_of('/');
  if (final.compare(last + 1, 3, "voi") != 0) return;  // the temporary directory's own
  std::string step = final.substr(0, last);
  ASSERT_EQ(std::rename(step.c_str(), (step + ".moved").c_str()), 0);
  ASSERT_TRUE(CreateSymbolicLinkA(step.c_str(), (step + ".moved").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY));
}

}  // namespace

// Final paths that cannot be had, or that pass through a link: the run
// refuses the directory it made and unpacks nothing.
struct RefusedFinalPath {
  const char* what;
  void (*arrange)();
};

class RefusedFinalPaths : public InstallerRun, public testing::WithParamInterface<RefusedFinalPath> {};

TEST_P(RefusedFinalPaths, LeaveTheRunWithoutAWorkingDirectory) {
  sim::SetTempDirectory(temp_.File("user"));
  ASSERT_TRUE(CreateDirectoryA(temp_.File("user").c_str(), nullptr));
  GetParam().arrange();
  AddPayload(ThreeEntries());
  Run();
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"Couldn't create working directory", "Error"}}));
  EXPECT_TRUE(sim::Launches().empty());
  EXPECT_TRUE(sim::ShellDeletions().empty());
  EXPECT_TRUE(sim::PendingDeletions().empty());
  for (const std::string& user : {temp_.File("user"), temp_.File("user.moved")}) {
    for (const std::string& made : fixtures::DirectoryNames(user)) {
      EXPECT_TRUE(fixtures::DirectoryNames(user + "\\" + made).empty()) << made;
    }
  }
  EXPECT_EQ(platform_faults::OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFinalPaths,
    testing::Values(RefusedFinalPath{"StepTurnedIntoALink", [] { sim::SetFinalPathHook(LinkAStep); }},
                    RefusedFinalPath{"NoFinalPath",
                                     [] { platform_faults::FailCall(Call::GetFinalPathNameByHandleA); }}),
    [](const testing::TestParamInfo<RefusedFinalPath>& info) { return std::string(info.param.what); });

TEST_F(InstallerRun, WithoutFinalPathsTheDirectoryIsUsedWhereItWasMade) {
  sim::SetFinalPathQueryAvailable(false);  // before Vista
  AddPayload(ThreeEntries());
  Run();
  EXPECT_TRUE(Boxes().empty());
  std::vector<std::string> temp = TempEntries();
  ASSERT_EQ(temp.size(), 1u);
  ASSERT_EQ(sim::Launches().size(), 1u);
  EXPECT_EQ(sim::Launches().front().file, temp_.File(temp[0]) + "\\qxsetup.exe");
}

namespace {

// Another process of the same user: it moves the working directory away and
// puts in its place a link to a folder of its own, or a directory of its
// own. Whether the move worked, and if not, why.
std::string foreignFolder;
bool movedAway = false;
DWORD moveError = 0;

bool MoveAway(const std::string& path) {
  movedAway = MoveFileA(path.c_str(), (path + ".moved").c_str());
  moveError = movedAway ? NO_ERROR : GetLastError();
  return movedAway;
}

void ReplaceWithLink(const std::string& path) {
  if (!MoveAway(path)) return;
  ASSERT_TRUE(CreateSymbolicLinkA(path.c_str(), foreignFolder.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY));
}

// (Through Linux's mkdir: the platform's would call this again.)
void ReplaceWithDirectory(const std::string& path) {
  if (!MoveAway(path)) return;
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  ASSERT_EQ(mkdir(native.c_str(), 0777), 0);
  fixtures::WriteFileBytes(path + "\\theirs.txt", "theirs");
}

// Where the platform did not keep the directory from being renamed: Linux
// moves the run's directory (the one in `boxTemp`) whatever the run holds,
// and a link takes its place.
std::string boxTemp;

void ReplaceDuringTheBox(const sim::MessageBoxRecord& box) {
  if (box.text != "Failure unzipping part of payload") return;
  std::vector<std::string> made = fixtures::DirectoryNames(boxTemp);
  ASSERT_EQ(made.size(), 1u);
  std::string path = boxTemp + "\\" + made[0], native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  ASSERT_EQ(std::rename(native.c_str(), (native + ".moved").c_str()), 0);
  ASSERT_TRUE(CreateSymbolicLinkA(path.c_str(), foreignFolder.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY));
}

}  // namespace

class LinkedDirectory : public InstallerRun {
 protected:
  void SetUp() override {
    InstallerRun::SetUp();
    foreignFolder = foreign_.File("theirs");
    ASSERT_TRUE(CreateDirectoryA(foreignFolder.c_str(), nullptr));
    fixtures::WriteFileBytes(foreignFolder + "\\precious.txt", "theirs");
  }
  // The foreign folder holds what it held, whatever the run did.
  void ExpectForeignFolderUntouched() {
    WIN32_FIND_DATAA found;
    std::vector<std::string> names;
    HANDLE search = FindFirstFileA((foreignFolder + "\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
      if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..") names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(names, std::vector<std::string>{"precious.txt"});
    EXPECT_EQ(fixtures::ReadFileBytes(foreignFolder + "\\precious.txt"), "theirs");
  }

  TempDir foreign_;
};

// Made and held in one step, the directory stays where it is, whatever
// another process tries the moment it exists: the run unpacks into it and
// launches from it.
struct Replacement {
  const char* what;
  void (*replace)(const std::string& path);
};

class ReplacedAtOnce : public LinkedDirectory, public testing::WithParamInterface<Replacement> {};

TEST_P(ReplacedAtOnce, IsRefusedAndTheRunGoesOnInItsOwnDirectory) {
  AddPayload(ThreeEntries());
  movedAway = false;
  sim::SetDirectoryCreatedHook(GetParam().replace);
  Run();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(movedAway);
  EXPECT_EQ(moveError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  std::vector<std::string> temp = TempEntries();
  ASSERT_EQ(temp.size(), 1u);
  std::string work = WorkPath(temp[0]);
  std::vector<std::string> unpacked = fixtures::DirectoryNames(work);
  std::sort(unpacked.begin(), unpacked.end());
  EXPECT_EQ(unpacked, (std::vector<std::string>{"data.bin", "qxsetup.exe", "readme.txt"}));
  ASSERT_EQ(sim::Launches().size(), 1u);
  EXPECT_EQ(sim::Launches().front().file, work + "\\qxsetup.exe");
  ExpectForeignFolderUntouched();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacedAtOnce,
                         testing::Values(Replacement{"ByALink", ReplaceWithLink},
                                         Replacement{"ByADirectory", ReplaceWithDirectory}),
                         [](const testing::TestParamInfo<Replacement>& info) { return std::string(info.param.what); });

// The old family makes the directory and only then looks at it: a link put
// in its place in between is never used.
TEST_F(LinkedDirectory, OnTheOldFamilyALinkInPlaceOfTheNewDirectoryIsNeverUsed) {
  sim::SetNtCreateFileAvailable(false);
  AddPayload(ThreeEntries());
  sim::SetDirectoryCreatedHook(ReplaceWithLink);
  Run();
  EXPECT_TRUE(movedAway);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"Couldn't create working directory", "Error"}}));
  EXPECT_TRUE(sim::Launches().empty());
  EXPECT_TRUE(sim::ShellDeletions().empty());
  EXPECT_TRUE(sim::PendingDeletions().empty());
  ExpectForeignFolderUntouched();
}

TEST_F(LinkedDirectory, ALinkInPlaceOfTheDirectoryAtRemovalIsNotRemoved) {
  // Where the platform did not keep the directory from being renamed.
  ZipEntry corrupt = Entry("a.txt", std::string(3000, 'a'));
  corrupt.crc = 1;
  AddPayload(ZipBuilder().Add(Entry("qxsetup.exe")).Add(corrupt).Build());
  boxTemp = temp_.path();
  sim::SetMessageBoxHook(ReplaceDuringTheBox);
  Run();
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"Failure unzipping part of payload", "Error"}}));
  EXPECT_TRUE(sim::ShellDeletions().empty());
  ExpectForeignFolderUntouched();
}
