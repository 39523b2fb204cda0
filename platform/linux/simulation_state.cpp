// The simulated machine's one state, made on first use with the defaults
// of a fresh machine, and put back to them by Reset.
#include <cstdlib>

#include "platform/linux/simulation_state.h"

namespace platform_simulation {

namespace {

// Fills the fields that depend on the environment. An unset or empty TMPDIR both give "/tmp". The
// temp directory starts out equal to the Windows directory, and SetWindowsDirectory and
// SetTempDirectory can later move them apart.
void ApplyDefaults(State& s) {
  const char* tmp = std::getenv("TMPDIR");
  s.windowsDirectory = tmp && *tmp ? tmp : "/tmp";
  s.tempDirectory = s.windowsDirectory;
}

}  // namespace

// The state is a function-local static, built on the first call from any simulation file. The
// directory defaults are applied to it once, then.
State& TheState() {
  static State state;
  static bool defaultsApplied = false;
  if (!defaultsApplied) {
    defaultsApplied = true;
    ApplyDefaults(state);
  }
  return state;
}

void Reset() {
  State& s = TheState();
  // The windows and GDI objects are owned through raw pointers. They are deleted before the
  // assignment below; assigning State{} first would drop the pointers without freeing them.
  for (Window* window : s.windows) delete window;
  for (GdiObject* object : s.gdiObjects) delete object;
  // Restores every member initializer. ApplyDefaults then restores the directories, which the
  // initializers leave empty.
  s = State{};
  ApplyDefaults(s);
}

void SetTempDirectory(const std::string& path) { TheState().tempDirectory = path; }

void Journal(const std::string& line) { TheState().journal.push_back(line); }

// The map orders keys by type, then id, then language. So lower_bound with language 0 lands on the
// lowest language stored for (type, id): with languages 9 and 7 stored, it finds 7. The returned
// pointer points into the map and lives until Reset.
std::string* FindResourceBytes(WORD type, WORD id) {
  auto& resources = TheState().resources;
  auto it = resources.lower_bound({type, id, 0});
  if (it == resources.end() || std::get<0>(it->first) != type || std::get<1>(it->first) != id) return nullptr;
  return &it->second;
}

std::vector<std::string> Journal() { return TheState().journal; }

void SetDllSearchFunctions(bool setDefaultDllDirectories, bool setDllDirectory) {
  TheState().defaultDllDirectoriesAvailable = setDefaultDllDirectories;
  TheState().dllDirectoryAvailable = setDllDirectory;
}

void SetSecurityFunctionsAvailable(bool available) { TheState().securityFunctionsAvailable = available; }

void SetElevated(bool elevated) { TheState().elevated = elevated; }

void SetDirectoryCreateHook(void (*hook)(const std::string& path)) { TheState().directoryCreateHook = hook; }

void SetDirectoryCreatedHook(void (*hook)(const std::string& path)) { TheState().directoryCreatedHook = hook; }

void SetFileOpenHook(void (*hook)(const std::string& path)) { TheState().fileOpenHook = hook; }

void SetNtCreateFileAvailable(bool available) { TheState().ntCreateFileAvailable = available; }

void SetFinalPathQueryAvailable(bool available) { TheState().finalPathAvailable = available; }

void SetFinalPathHook(void (*hook)(const std::string& path)) { TheState().finalPathHook = hook; }

}  // namespace platform_simulation
