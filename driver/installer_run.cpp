// The installer's whole life: show the banner, unpack the payload resource
// into a fresh working directory, start the setup program from there, and
// have the directory removed (at once on failure, at restart after a launch).
//
// The run goes in phases: find the payload; open it and unpack it into the
// working directory; then launch the setup program or report why not. Every
// failure leaves through a message box; once the working directory exists it
// is handed to its removal on every way out.
#include <cstring>

#include "banner/splash_banner.h"
#include "common/bounded_join.h"
#include "common/disk_space.h"
#include "common/dll_search.h"
#include "driver/directory_removal.h"
#include "driver/message_pump.h"
#include "driver/working_directory.h"
#include "payload/payload_policy.h"
#include "platform/win32.h"
#include "resources/resource_ids.h"
#include "ziparchive/archive.h"
#include "ziparchive/name_rules.h"

namespace {

constexpr char kLaunchVerb[] = "open";
constexpr DWORD kIdleWaitMilliseconds = 15000;

constexpr char kErrorCaption[] = "Error";
constexpr char kSetupCaption[] = "Setup";
constexpr char kSubdirectories[] = "Subdirectories not implemented in installer!";
constexpr char kUnpackFailed[] = "Failure unzipping part of payload";
// Followed by the path of the setup program.
constexpr char kLaunchFailed[] = "Error launching setup program.\r\n\r\nYou can proceed by running it manually:\r\n";
// Around the name of the setup program.
constexpr char kNoSetupBefore[] = "Did not find '";
constexpr char kNoSetupAfter[] = "' in payload";

void Report(HWND owner, const char* text) { MessageBoxA(owner, text, kErrorCaption, MB_OK); }

void ReportNoSetupProgram(HWND owner) {
  char message[sizeof kNoSetupBefore + sizeof kSetupProgramName + sizeof kNoSetupAfter];
  JoinBounded(message, {kNoSetupBefore, kSetupProgramName, kNoSetupAfter});
  Report(owner, message);
}

// Closes the payload archive when the phase that opened it ends, whichever
// way it ends.
class OpenPayload {
 public:
  explicit OpenPayload(ArchiveHandle* archive) : archive_(archive) {}
  ~OpenPayload() {
    if (archive_) CloseArchive(archive_);
  }
  OpenPayload(const OpenPayload&) = delete;
  OpenPayload& operator=(const OpenPayload&) = delete;
  ArchiveHandle* get() const { return archive_; }

 private:
  ArchiveHandle* archive_;
};

// The payload resource, locked in memory: read in place, never released.
struct PayloadBlock {
  const void* data = nullptr;
  DWORD size = 0;
};

BOOL CALLBACK CountLanguage(HMODULE, LPCSTR, LPCSTR, WORD, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Whether the payload exists in one language only. With several, which one
// FindResource picks depends on the user's language, and a tool that reads
// the file may check another than the one that would be unpacked.
bool IsThePayloadOne() {
  int languages = 0;
  EnumResourceLanguagesA(nullptr, RT_RCDATA, MAKEINTRESOURCEA(CRATELOAD_PAYLOAD_ID), CountLanguage,
                         reinterpret_cast<LONG_PTR>(&languages));
  return languages == 1;
}

// Finds, loads and locks the payload. False after reporting why not.
bool FindPayload(HWND banner, PayloadBlock* payload) {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(CRATELOAD_PAYLOAD_ID), RT_RCDATA);
  if (!resource) {
    Report(banner, "Payload not present");
    return false;
  }
  if (!IsThePayloadOne()) {
    Report(banner, "Couldn't find payload");
    return false;
  }
  payload->size = SizeofResource(nullptr, resource);
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (!loaded) {
    Report(banner, "Couldn't find payload");
    return false;
  }
  payload->data = LockResource(loaded);
  if (!payload->data) {
    Report(banner, "Couldn't lock payload");
    return false;
  }
  return true;
}

// How the unpacking phase ended.
struct Unpacking {
  enum Outcome {
    NotStarted,  // no working directory exists; `refusal` is the message to show
    Stopped,     // a quit came; nothing is to be reported
    Failed,      // an entry failed and was reported
    Complete,    // every entry was unpacked or skipped
  } outcome = NotStarted;
  const char* refusal = nullptr;
  bool setupFound = false;
};

// The setup program is written through a handle of the run's own, so that
// it is held before that handle closes (HeldFile). A hold that cannot be had
// is not an unpacking failure: the launch fails instead.
int32_t UnpackSetupProgram(ArchiveHandle* archive, int32_t index, const ItemRecord& item, const char* target,
                           HeldFile& setup) {
  HANDLE writer = setup.Create(target, item.attributes);
  if (writer == INVALID_HANDLE_VALUE) return ResultCannotOpenFile;
  int32_t result = UnpackArchiveItem(archive, index, writer, 0, ModeHandle);
  setup.HoldAndCloseWriter(result == ResultOk);
  return result;
}

// Unpacks one entry that the payload policy lets through into the working
// directory: a UTF-8 name beyond ASCII through the wide file calls, every
// other name through the ANSI calls as it always was. An entry that lands on
// a file an earlier entry wrote fails like an unpack: the directory was made
// empty, so whatever is there already came from this payload (another name
// for it: a short name, say), and it must not be silently replaced.
int32_t UnpackEntry(ArchiveHandle* archive, int32_t index, const ItemRecord& item, WorkingDirectory& work) {
  if (NeedsWideCalls(PayloadEntryOf(item))) {
    WCHAR wide[MAX_PATH];
    if (!JoinWidePath(wide, work.Path(), item.name)) return ResultCannotOpenFile;
    if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) return ResultCannotOpenFile;
    return UnpackArchiveItem(archive, index, wide, 0, ModeWideFileName);
  }
  char target[MAX_PATH];
  if (!JoinPath(target, work.Path(), item.name)) return ResultCannotOpenFile;
  if (FileExists(target)) return ResultCannotOpenFile;
  if (NamesSetupProgram(PayloadEntryOf(item))) {
    return UnpackSetupProgram(archive, index, item, target, work.SetupProgram());
  }
  return UnpackArchiveItem(archive, index, target, 0, ModeFileName);
}

// Whether no two of the names the payload would unpack are one name to
// Windows (letter case), judged before anything is written. An entry that
// cannot be described is left out here: it fails the run in its turn.
bool NamesAreDistinct(ArchiveHandle* archive, int32_t count) {
  PayloadNames names;
  ItemRecord item;
  for (int32_t i = 0; i < count; ++i) {
    if (GetArchiveItem(archive, i, &item) == ResultOk) names.Add(PayloadEntryOf(item));
  }
  size_t first = 0, second = 0;
  PayloadFault fault = names.Check(&first, &second);
  return fault != PayloadFault::NamesAlike && fault != PayloadFault::OutOfMemory;
}

// Whether the sizes the payload declares fit in the free space of the
// temporary directory's volume. Where the platform cannot tell, the run goes
// on and a full disk fails it as an unpack.
bool PayloadFits(ArchiveHandle* archive, const char* temporary) {
  uint64_t needed = 0, available = 0;
  if (GetDeclaredSize(archive, &needed) != ResultOk || !FreeSpaceOfVolume(temporary, &available)) return true;
  return needed <= available;
}

// The checks between an open payload and a working directory to unpack it
// into, in this order: the payload's entry count, the temporary directory,
// the room on its volume, names that Windows takes for one; then the
// directory is made. None when the
// directory exists, else the message that says why it does not.
const char* MakeRoomForPayload(ArchiveHandle* archive, WorkingDirectory& work, int32_t* count) {
  ItemRecord whole;
  if (GetArchiveItem(archive, -1, &whole) != ResultOk) return "Payload malformed";
  *count = whole.index;
  if (*count <= 0) return "Empty payload";
  char temporary[MAX_PATH];
  if (!GetTemporaryDirectory(temporary)) return "Couldn't create working directory";
  if (!PayloadFits(archive, temporary)) return "Not enough disk space to unpack the payload";
  if (!NamesAreDistinct(archive, *count)) return kUnpackFailed;
  if (!work.Make(temporary)) return "Couldn't create working directory";
  return nullptr;
}

// Stores the progress in the banner for it to paint, then lets it paint.
void ShowProgress(HWND banner, LONG percent) {
  if (banner) {
    SetWindowLongA(banner, GWL_USERDATA, percent);
    InvalidateRect(banner, nullptr, TRUE);
  }
  PumpMessages();
}

// Entry `index`: described, noted when it is the setup program (also when it
// is skipped), then as the payload policy judges it: skipped with a box when
// it lies in a subdirectory, failed, or unpacked. False after reporting a
// failure.
bool TakeEntry(HWND banner, ArchiveHandle* archive, int32_t index, WorkingDirectory& work, bool* setupFound) {
  ItemRecord item;
  if (GetArchiveItem(archive, index, &item) != ResultOk) {
    Report(banner, "Part of payload is faulty");
    return false;
  }
  PayloadEntry entry = PayloadEntryOf(item);
  if (NamesSetupProgram(entry)) *setupFound = true;
  EntryVerdict verdict = JudgeEntry(entry, std::strlen(work.Path()));
  if (verdict.action == EntryAction::Skip) {
    MessageBoxA(banner, kSubdirectories, item.name, MB_OK);
    return true;
  }
  if (verdict.action == EntryAction::Fail || UnpackEntry(archive, index, item, work) != ResultOk) {
    Report(banner, kUnpackFailed);
    return false;
  }
  return true;
}

// Every entry in turn, with progress on the banner before each; a quit found
// while the banner paints stops the run.
Unpacking::Outcome TakeEntries(HWND banner, ArchiveHandle* archive, int32_t count, WorkingDirectory& work,
                               bool* setupFound) {
  int64_t progress = 100;
  for (int32_t i = 0; i < count; ++i, progress += 100) {
    ShowProgress(banner, static_cast<LONG>(progress / count));
    if (quitRequested) return Unpacking::Stopped;
    if (!TakeEntry(banner, archive, i, work, setupFound)) return Unpacking::Failed;
  }
  return Unpacking::Complete;
}

// Opens the payload, makes the working directory and unpacks every entry into
// it. The archive is closed when this returns, so a refusal is shown after it
// is closed; failures of an entry are shown while it is still open.
Unpacking UnpackPayload(HWND banner, const PayloadBlock& payload, WorkingDirectory& work) {
  Unpacking result;
  OpenPayload archive(OpenArchive(payload.data, payload.size, ModeMemory));
  if (!archive.get()) {
    result.refusal = "Couldn't figure out payload";
    return result;
  }
  int32_t count = 0;
  result.refusal = MakeRoomForPayload(archive.get(), work, &count);
  if (result.refusal) return result;
  result.outcome = TakeEntries(banner, archive.get(), count, work, &result.setupFound);
  if (result.outcome != Unpacking::Stopped) PumpMessages();
  return result;
}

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

// Starts the setup program from the working directory, or tells the user
// where it lies when that fails; either way the files stay until restart.
// A setup program that is not held may not be what the run wrote: it is not
// started.
void LaunchFromDirectory(HWND banner, WorkingDirectory& work) {
  char setup[MAX_PATH];
  bool launched =
      JoinPath(setup, work.Path(), kSetupProgramName) && work.SetupProgram().Held() && LaunchSetup(banner, setup);
  if (!launched) {
    char message[2048];  // the text and a MAX_PATH path always fit
    JoinBounded(message, {kLaunchFailed, setup});
    MessageBoxA(banner, message, kSetupCaption, MB_OK);
  }
  // The files stay for the setup program, or for the user who starts it by
  // hand, until the next restart.
  work.RemoveAtRestart();
}

// Everything between the shown banner and its destruction. Returns when the
// run is over; the working directory has then been handed to its removal.
void Run(HWND banner) {
  PayloadBlock payload;
  if (!FindPayload(banner, &payload)) return;

  WorkingDirectory work;
  Unpacking unpacked = UnpackPayload(banner, payload, work);
  switch (unpacked.outcome) {
    case Unpacking::NotStarted: return Report(banner, unpacked.refusal);
    case Unpacking::Stopped:
    case Unpacking::Failed: return work.RemoveNow();
    case Unpacking::Complete: break;
  }
  if (!unpacked.setupFound) {
    ReportNoSetupProgram(banner);
    return work.RemoveNow();
  }
  PumpMessages();
  if (quitRequested) return work.RemoveNow();
  LaunchFromDirectory(banner, work);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Before anything can load a DLL by name: none from the installer's folder.
  RestrictDllSearch();
  SplashBanner banner(instance);
  banner.LoadBannerBitmap();
  banner.SetColourKey(kBannerColourKey);
  banner.Show();
  Run(banner.Window());
  banner.Destroy();
  return 0;
}
