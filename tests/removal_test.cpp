// Working-directory removal against the Linux platform layer's simulation:
// real files, recorded shell and restart-time deletions.
#include "driver/directory_removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/fault_injection.h"
#include "platform/linux/simulation.h"
#include "tests/support/simulation_test.h"
#include "tests/support/temp_files.h"

namespace sim = platform_simulation;
using fixtures::ReadFileBytes;
using fixtures::TempDir;
using fixtures::WriteFileBytes;
using platform_faults::Call;

namespace {

// Each test starts from an empty working directory named voi1A.tmp and a Windows directory of its
// own, so any wininit.ini the code writes lands where Wininit() can read it back.
class Removal : public fixtures::SimulationTest {
 protected:
  void SetUp() override {
    SimulationTest::SetUp();
    // The Windows directory must exist before the simulation is pointed at it, because the
    // fallback writes wininit.ini inside it.
    ASSERT_TRUE(CreateDirectoryA(windows_.File("windows").c_str(), nullptr));
    sim::SetWindowsDirectory(windows_.File("windows"));
    work_ = scratch_.File("voi1A.tmp");
    ASSERT_TRUE(CreateDirectoryA(work_.c_str(), nullptr));
  }
  std::string Wininit() const { return windows_.File("windows\\wininit.ini"); }

  TempDir scratch_;
  TempDir windows_;
  std::string work_;
};

}  // namespace

// The listing goes one level deep: sub is scheduled as an entry but deep.txt is not. The directory
// itself comes last, after everything inside it.
TEST_F(Removal, AtRestartListsTheEntriesThenTheDirectory) {
  WriteFileBytes(work_ + "\\a.exe", "a");
  WriteFileBytes(work_ + "\\b.dll", "b");
  ASSERT_TRUE(CreateDirectoryA((work_ + "\\sub").c_str(), nullptr));
  WriteFileBytes(work_ + "\\sub\\deep.txt", "not listed: one level only");
  RemoveTreeAtRestart(work_.c_str());

  std::vector<std::string> pending = sim::PendingDeletions();
  // Four pending deletions: a.exe, b.dll and sub, then the directory.
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending.back(), work_);
  // Only the directory's position is fixed, so the entries are sorted before they are compared.
  std::vector<std::string> entries(pending.begin(), pending.end() - 1);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{work_ + "\\a.exe", work_ + "\\b.dll", work_ + "\\sub"}));
  // Each path's attributes were cleared before it was scheduled.
  std::vector<std::string> changes = sim::AttributeChanges();
  ASSERT_EQ(changes.size(), 4u);
  // The attribute changes follow the scheduling order one for one. Each path is set to 0x80 just
  // before it is queued.
  for (size_t i = 0; i < pending.size(); ++i) EXPECT_EQ(changes[i], pending[i] + "=0x80");
  // Nothing was deleted now, and no wininit.ini was written.
  EXPECT_TRUE(FileExists((work_ + "\\a.exe").c_str()));
  EXPECT_FALSE(FileExists(Wininit().c_str()));
}

TEST_F(Removal, AtRestartOfAnEmptyDirectoryListsItAlone) {
  RemoveTreeAtRestart(work_.c_str());
  EXPECT_EQ(sim::PendingDeletions(), std::vector<std::string>{work_});
}

// With delayed deletion off, every path becomes a NUL=path line under [rename], with CRLF line
// ends and a blank line to close the section. Here that is a.exe, then the directory.
TEST_F(Removal, WithoutDelayedDeletionWritesWininit) {
  sim::SetDelayedDeletionAvailable(false);
  WriteFileBytes(work_ + "\\a.exe", "a");
  RemoveTreeAtRestart(work_.c_str());
  EXPECT_TRUE(sim::PendingDeletions().empty());
  EXPECT_EQ(ReadFileBytes(Wininit()), "[rename]\r\nNUL=" + work_ + "\\a.exe\r\nNUL=" + work_ + "\r\n\r\n");
  // Only the first path had its attributes cleared.
  EXPECT_EQ(sim::AttributeChanges(), std::vector<std::string>{work_ + "\\a.exe=0x80"});
}

// A failing MoveFileExA also sends the code to wininit.ini. The new line goes straight after the
// existing [Rename] header, whatever its case, and before X=Y. The empty directory gives only one
// line.
TEST_F(Removal, AnExistingWininitGainsTheLinesInItsSection) {
  platform_faults::FailCall(Call::MoveFileExA);
  WriteFileBytes(Wininit(), "[boot]\r\n[Rename]\r\nX=Y\r\n");
  RemoveTreeAtRestart(work_.c_str());
  EXPECT_EQ(ReadFileBytes(Wininit()), "[boot]\r\n[Rename]\r\nNUL=" + work_ + "\r\nX=Y\r\n");
}

TEST_F(Removal, AWininitThatCannotBeReadInFullIsLeftAlone) {
  const std::string original = "[rename]\r\nKEEP=ME\r\n";
  // Reset clears the previous round's injected failure, and the file is rewritten each round, so
  // each round tests one failing call by itself.
  for (Call failing : {Call::CreateFileA, Call::GetFileSize, Call::ReadFile}) {
    WriteFileBytes(Wininit(), original);
    platform_faults::Reset();
    platform_faults::FailCall(Call::MoveFileExA);
    platform_faults::FailCall(failing);
    RemoveTreeAtRestart(work_.c_str());
    EXPECT_EQ(ReadFileBytes(Wininit()), original) << static_cast<int>(failing);
  }
}

TEST_F(Removal, NowDeletesTheTreeSilentlyThroughTheShell) {
  WriteFileBytes(work_ + "\\a.exe", "a");
  ASSERT_TRUE(CreateDirectoryA((work_ + "\\sub").c_str(), nullptr));
  WriteFileBytes(work_ + "\\sub\\locked.txt", "read-only");
  SetFileAttributesA((work_ + "\\sub\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  RemoveTreeNow(work_.c_str());
  ASSERT_EQ(sim::ShellDeletions().size(), 1u);
  sim::ShellDeleteRecord call = sim::ShellDeletions().front();
  EXPECT_EQ(call.owner, nullptr);
  EXPECT_EQ(call.function, static_cast<UINT>(FO_DELETE));
  EXPECT_EQ(call.from, work_);
  // The shell reads pFrom as a list that ends in a double NUL, so a single terminator would not
  // mark its end.
  EXPECT_TRUE(call.doubleTerminated);
  EXPECT_EQ(call.flags, 0x414);
  EXPECT_FALSE(FileExists(work_.c_str()));
}
