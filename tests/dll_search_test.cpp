// The DLL search of Crateload's programs over the simulation: what each
// kind of system is asked, and that every DLL loaded by name comes from the
// system directory.
#include "common/dll_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/simulation_test.h"

namespace sim = platform_simulation;

namespace {

struct SearchCase {
  const char* what;
  bool setDefaultDllDirectories;  // Windows 8, or 7 with its update
  bool setDllDirectory;           // XP SP1 and later
  const char* restriction;        // the journal's first line, or "" for none
};

class DllSearch : public fixtures::SimulationTest, public testing::WithParamInterface<SearchCase> {};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

TEST_P(DllSearch, TakesDllsFromTheSystemDirectoryOnly) {
  const SearchCase& c = GetParam();
  sim::SetDllSearchFunctions(c.setDefaultDllDirectories, c.setDllDirectory);
  RestrictDllSearch();
  std::vector<std::string> journal = sim::Journal();
  ASSERT_FALSE(journal.empty());
  size_t loads = 0;
  if (c.restriction[0]) {
    EXPECT_EQ(journal.front(), c.restriction);
    ++loads;
  }
  char system[MAX_PATH];
  std::string systemDirectory(system, GetSystemDirectoryA(system, sizeof system));
  std::vector<std::string> loaded;  // names that a load from the system directory asked for
  for (; loads < journal.size(); ++loads) {
    const std::string& line = journal[loads];
    ASSERT_TRUE(StartsWith(line, "LoadLibraryExA ")) << line;
    std::string rest = line.substr(15);
    std::string name = rest.substr(0, rest.rfind(' '));
    std::string flags = rest.substr(rest.rfind(' ') + 1);
    // Either only the system directory is searched, or the full path names a
    // file there: never a search that could reach the program's folder.
    if (flags == "0x800") {
      EXPECT_EQ(name.find('\\'), std::string::npos) << line;
      if (c.setDefaultDllDirectories) loaded.push_back(name);
    } else {
      EXPECT_EQ(flags, "0x8") << line;
      ASSERT_TRUE(StartsWith(name, systemDirectory + "\\")) << line;
      loaded.push_back(name.substr(systemDirectory.size() + 1));
    }
  }
  // Among them the DLLs that message boxes and the shell fetch by name.
  for (const char* name : {"uxtheme.dll", "dwmapi.dll", "version.dll", "propsys.dll", "cryptbase.dll"}) {
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), name), loaded.end()) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DllSearch,
                         testing::Values(SearchCase{"DefaultDirectories", true, true, "SetDefaultDllDirectories 0x800"},
                                         SearchCase{"DllDirectoryOnly", false, true, "SetDllDirectoryA \"\""},
                                         SearchCase{"Neither", false, false, ""}),
                         [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.what); });
