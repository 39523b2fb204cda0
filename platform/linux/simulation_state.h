// The simulated machine's state, shared by the simulation's source files.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/linux/simulation.h"

namespace platform_simulation {

struct Window {
  WindowRecord record;
  WNDPROC procedure;
  bool needsPaint;
};

struct GdiObject {
  enum Kind { Bitmap, StockBrush, WindowDc, MemoryDc } kind;
  LONG width, height;  // bitmaps
  HWND window;          // window DCs
  HGDIOBJ selected;     // DCs
};

struct RegisteredClass {
  ClassRecord record;
  WNDPROC procedure;
};

struct State {
  std::vector<Window*> windows;  // never freed before Reset, so records stay readable
  std::vector<RegisteredClass> classes;
  std::vector<GdiObject*> gdiObjects;
  std::deque<MSG> queue;
  std::vector<BlitRecord> blits;
  std::vector<MessageBoxRecord> messageBoxes;
  std::vector<ShellDeleteRecord> shellDeletions;
  std::vector<std::string> pendingDeletions;
  std::vector<std::string> attributeChanges;
  // By type, identifier and language.
  std::map<std::tuple<WORD, WORD, WORD>, std::string> resources;
  int screenWidth = 1024, screenHeight = 768, fullWidth = 1024, fullHeight = 742;
  std::string windowsDirectory;
  std::string tempDirectory;
  bool layeredAvailable = true;
  bool delayedDeletionAvailable = true;
  void (*messageBoxHook)(const MessageBoxRecord&) = nullptr;
  std::vector<LaunchRecord> launches;
  std::vector<DWORD> idleWaits;
  DWORD idleResult = 0;
  bool launchGivesProcess = true;
  int openProcesses = 0;
  bool freeDiskSpaceSet = false;  // else the real volume's
  uint64_t freeDiskSpace = 0;
  bool diskFreeSpaceQueryAvailable = true;
  bool defaultDllDirectoriesAvailable = true;
  bool dllDirectoryAvailable = true;
  bool securityFunctionsAvailable = true;
  bool elevated = false;
  std::vector<std::string> journal;
  void (*directoryCreateHook)(const std::string&) = nullptr;
  void (*directoryCreatedHook)(const std::string&) = nullptr;
  bool ntCreateFileAvailable = true;
  void (*fileOpenHook)(const std::string&) = nullptr;
  bool finalPathAvailable = true;
  void (*finalPathHook)(const std::string&) = nullptr;
};

State& TheState();
// Adds a line to the journal of calls whose order tests check.
void Journal(const std::string& line);
Window* FindWindowObject(HWND handle);
GdiObject* FindGdiObject(HGDIOBJ handle);
// The bytes of resource (type, id) in its lowest language, or none.
std::string* FindResourceBytes(WORD type, WORD id);

}  // namespace platform_simulation
