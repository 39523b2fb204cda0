// The installer's whole life: show the banner, unpack the payload resource
// into a fresh working directory, start the setup program from there, and
// have the directory removed (at once on failure, at restart after a launch).
#include <cstring>

#include "banner/splash_banner.h"
#include "ziparchive/name_rules.h"
#include "driver/directory_removal.h"
#include "driver/message_pump.h"
#include "driver/path_join.h"
#include "platform/win32.h"
#include "ziparchive/archive.h"

namespace {

constexpr WORD kPayloadResource = 1;
constexpr COLORREF kColourKey = RGB(128, 128, 128);
constexpr char kWorkingDirectoryPrefix[] = "voinst";
constexpr char kSetupProgram[] = "qxsetup.exe";
constexpr char kLaunchVerb[] = "open";
constexpr DWORD kIdleWaitMilliseconds = 15000;

constexpr char kErrorCaption[] = "Error";
constexpr char kSetupCaption[] = "Setup";
// Followed by the path of the setup program.
constexpr char kLaunchFailed[] = "Error launching setup program.\r\n\r\nYou can proceed by running it manually:\r\n";

bool IsInSubdirectory(const ItemRecord& item) {
  return std::strchr(item.name, '/') || std::strchr(item.name, '\\') || (item.attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes a fresh, empty working directory under the user's temporary
// directory. False when no name could be had from the platform or the
// directory could not be made as ours: nothing may then be unpacked or removed.
bool MakeWorkingDirectory(char (&directory)[MAX_PATH]) {
  char temporary[MAX_PATH];
  DWORD length = GetTempPathA(sizeof temporary, temporary);
  if (length == 0 || length >= sizeof temporary) return false;
  if (GetTempFileNameA(temporary, kWorkingDirectoryPrefix, 0, directory) == 0) return false;
  DeleteFileA(directory);
  // Another program may have taken the name in the moment between: then the
  // directory is not ours to unpack into, launch from or delete.
  return CreateDirectoryA(directory, nullptr) != FALSE;
}

void Report(HWND owner, const char* text) { MessageBoxA(owner, text, kErrorCaption, MB_OK); }

// Starts the setup program and waits until it is idle. False when it could
// not be started or did not become idle in time.
bool LaunchSetup(HWND owner, const char* path) {
  SHELLEXECUTEINFOA execute;
  std::memset(&execute, 0, sizeof execute);
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOCLOSEPROCESS;
  execute.hwnd = owner;
  execute.lpVerb = kLaunchVerb;
  execute.lpFile = path;
  execute.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&execute)) return false;
  if (!execute.hProcess) return false;
  DWORD waited = WaitForInputIdle(execute.hProcess, kIdleWaitMilliseconds);
  CloseHandle(execute.hProcess);
  return waited == 0;
}

// Everything between the shown banner and its destruction. Returns when the
// run is over; the working directory has then been handed to its removal.
void Run(HWND banner) {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(kPayloadResource), RT_RCDATA);
  if (!resource) return Report(banner, "Payload not present");
  DWORD size = SizeofResource(nullptr, resource);
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (!loaded) return Report(banner, "Couldn't find payload");
  const void* payload = LockResource(loaded);
  if (!payload) return Report(banner, "Couldn't lock payload");

  ArchiveHandle* archive = OpenArchive(payload, size, ModeMemory);
  if (!archive) return Report(banner, "Couldn't figure out payload");
  ItemRecord item;
  if (GetArchiveItem(archive, -1, &item) != ResultOk) {
    CloseArchive(archive);
    return Report(banner, "Payload malformed");
  }
  int32_t count = item.index;
  if (count <= 0) {
    CloseArchive(archive);
    return Report(banner, "Empty payload");
  }

  char directory[MAX_PATH];
  if (!MakeWorkingDirectory(directory)) {
    CloseArchive(archive);
    return Report(banner, "Couldn't create working directory");
  }

  int32_t lastResult = ResultOk;
  bool setupFound = false;
  int64_t progress = 100;
  for (int32_t i = 0; i < count; ++i, progress += 100) {
    if (banner) {
      SetWindowLongA(banner, GWL_USERDATA, static_cast<LONG>(progress / count));
      InvalidateRect(banner, nullptr, TRUE);
    }
    PumpMessages();
    if (quitRequested) {
      CloseArchive(archive);
      RemoveTreeNow(directory);
      return;
    }
    lastResult = GetArchiveItem(archive, i, &item);
    if (lastResult != ResultOk) {
      Report(banner, "Part of payload is faulty");
      break;
    }
    // Counted before the next test, so also for an entry that is skipped.
    if (EqualIgnoringAsciiCase(item.name, std::strlen(item.name), kSetupProgram)) setupFound = true;
    if (IsInSubdirectory(item)) {
      MessageBoxA(banner, "Subdirectories not implemented in installer!", item.name, MB_OK);
      continue;
    }
    // A name that is no plain file of the working directory (a device such as
    // NUL or COM1, a stream after a colon, "..") fails like an unpack.
    char target[MAX_PATH];
    lastResult = IsContainedPath(item.name) && JoinPath(target, directory, item.name)
                     ? UnpackArchiveItem(archive, i, target, 0, ModeFileName)
                     : ResultCannotOpenFile;
    if (lastResult != ResultOk) {
      Report(banner, "Failure unzipping part of payload");
      break;
    }
  }
  PumpMessages();
  CloseArchive(archive);

  if (lastResult != ResultOk) return RemoveTreeNow(directory);
  if (!setupFound) {
    Report(banner, "Did not find 'qxsetup.exe' in payload");
    return RemoveTreeNow(directory);
  }
  PumpMessages();
  if (quitRequested) return RemoveTreeNow(directory);

  char setup[MAX_PATH];
  bool launched = JoinPath(setup, directory, kSetupProgram) && LaunchSetup(banner, setup);
  if (!launched) {
    char message[2048];  // the text and a MAX_PATH path always fit
    std::strcpy(message, kLaunchFailed);
    std::strcat(message, setup);
    MessageBoxA(banner, message, kSetupCaption, MB_OK);
  }
  // The files stay for the setup program, or for the user who starts it by
  // hand, until the next restart.
  RemoveTreeAtRestart(directory);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  SplashBanner banner(instance);
  banner.LoadBannerBitmap();
  banner.SetColourKey(kColourKey);
  banner.Show();
  Run(banner.Window());
  banner.Destroy();
  return 0;
}
