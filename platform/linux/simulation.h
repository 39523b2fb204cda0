// The recording side of the Linux platform layer. Windows, painting, GDI,
// message boxes, the shell's deletion and deletion at restart are simulated:
// they record what was asked and answer as Windows would. Tests read the
// records here and set the few things the simulated machine has (screen
// size, Windows directory, resources, whether layered windows and delayed
// deletion exist). Files and directories themselves are real.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/win32_api.h"

namespace platform_simulation {

struct WindowRecord {
  HWND handle;
  std::string className;
  std::string title;
  DWORD style;
  DWORD exStyle;
  int x, y, width, height;
  HWND parent;
  bool visible;
  bool destroyed;
  LONG userData;
  std::vector<LONG> userDataWrites;  // every value stored in the user-data slot
  bool layeredAttributesSet;
  COLORREF layeredKey;
  BYTE layeredAlpha;
  DWORD layeredFlags;
  int paints;  // WM_PAINT messages handled (BeginPaint calls)
};

struct ClassRecord {
  std::string name;
  UINT style;
  int classExtra;
  int windowExtra;
  HINSTANCE instance;
  HCURSOR cursor;
  HBRUSH background;
  bool hasIcon;
  bool hasMenu;
};

struct BlitRecord {
  HWND window;  // the window whose painting DC was the destination
  int x, y, width, height;
  HBITMAP bitmap;  // selected into the source DC
  DWORD rop;
};

struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

struct ShellDeleteRecord {
  HWND owner;
  UINT function;
  std::string from;  // the first path of the double-NUL list
  bool doubleTerminated;
  WORD flags;
};

struct LaunchRecord {
  DWORD size;
  ULONG mask;
  HWND owner;
  std::string verb;
  std::string file;
  bool hasParameters;
  bool hasDirectory;
  int show;
  bool fileExisted;  // the file was there when it was started
};

// Forgets every record and restores the defaults: a 1024 by 768 screen, a
// full-screen work area of 1024 by 742, layered windows and delayed deletion
// available, no resources, the Windows directory at $TMPDIR or /tmp.
void Reset();

std::vector<WindowRecord> Windows();  // every window created, in creation order
std::vector<ClassRecord> RegisteredClasses();  // the classes registered now
std::vector<BlitRecord> Blits();
std::vector<MessageBoxRecord> MessageBoxes();
std::vector<ShellDeleteRecord> ShellDeletions();
std::vector<std::string> PendingDeletions();  // MoveFileEx(..., MOVEFILE_DELAY_UNTIL_REBOOT), in order
std::vector<std::string> AttributeChanges();  // "path=attributes" for each SetFileAttributesA
int LiveGdiObjects();  // bitmaps and DCs not deleted yet
std::vector<LaunchRecord> Launches();  // ShellExecuteExA calls
std::vector<DWORD> InputIdleWaits();  // the time-out of each WaitForInputIdle
int OpenProcessHandles();

void SetScreenSize(int width, int height, int fullScreenWidth, int fullScreenHeight);
void SetWindowsDirectory(const std::string& path);
void SetTempDirectory(const std::string& path);  // what GetTempPathA answers
void SetLayeredWindowsAvailable(bool available);  // false: no SetLayeredWindowAttributes
void SetDelayedDeletionAvailable(bool available);  // false: MoveFileEx fails as on the old family
// What WaitForInputIdle answers: 0 (idle), WAIT_TIMEOUT or WAIT_FAILED.
void SetInputIdleResult(DWORD result);
// Whether a successful ShellExecuteExA hands back a process handle.
void SetLaunchGivesProcess(bool givesProcess);

// Makes GetDiskFreeSpaceExA report `bytes` free on every volume (the real
// free space until this is called).
void SetFreeDiskSpace(uint64_t bytes);
// false: KERNEL32.DLL has no GetDiskFreeSpaceExA, as on the oldest systems.
void SetDiskFreeSpaceQueryAvailable(bool available);

// Which of the run-time looked-up DLL search calls KERNEL32.DLL offers
// (both by default; neither on the oldest systems).
void SetDllSearchFunctions(bool setDefaultDllDirectories, bool setDllDirectory);
// Whether ADVAPI32.DLL offers the token and security-descriptor calls
// (by default; not on the old platform family).
void SetSecurityFunctionsAvailable(bool available);
// Whether the process token says the process runs elevated (not by default).
void SetElevated(bool elevated);
// The user whose token the process has, as a string SID.
constexpr char kSimulatedUserSid[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
// Called when CreateDirectoryA or NtCreateFile is about to make a
// directory, and right after it made one (NtCreateFile: once it is held),
// with its path as the code gave it (NtCreateFile's without the native
// prefix): tests use them to play another process that acts then.
void SetDirectoryCreateHook(void (*hook)(const std::string& path));
void SetDirectoryCreatedHook(void (*hook)(const std::string& path));
// false: NTDLL.DLL has no NtCreateFile, as on the old family.
void SetNtCreateFileAvailable(bool available);
// Called when CreateFileA is about to open an existing file, with its path
// as the code gave it: tests use it to play another process that acts then.
void SetFileOpenHook(void (*hook)(const std::string& path));
// false: KERNEL32.DLL has no GetFinalPathNameByHandleA, as before Vista.
void SetFinalPathQueryAvailable(bool available);
// Called when GetFinalPathNameByHandleA has found a handle's path, before it
// answers, with the path as Linux resolved it: tests use it to change the
// path's steps in that moment.
void SetFinalPathHook(void (*hook)(const std::string& path));

// The calls whose order matters, one line each, in the order made:
//   "SetDefaultDllDirectories 0x800", "SetDllDirectoryA \"\"",
//   "LoadLibraryExA <name> 0x<flags>", "RegisterClassExA <class>",
//   "CreateDirectoryA <path> <SDDL or default>", "OpenDirectory <path> share=0x<mode>",
//   "NtCreateFile <native path> share=0x<mode> <SDDL or default>" (a
//   directory made and held; its close journals its path without the
//   native prefix),
//   "OpenFile <path> access=0x<access> share=0x<mode>" (existing files),
//   "CreateFile <path> access=0x<access> share=0x<mode>" (new files that
//   others may open while they are written; those that share nothing, as
//   the archive library's, are left out), "Close <path>" (for the three
//   above), "CreateFileMappingA <path> image", "SHFileOperationA <path>",
//   "MoveFileExA <path>", "ShellExecuteExA <path>".
std::vector<std::string> Journal();

// A resource of the executable: `type` and `id` are the integer identifiers,
// `language` a language identifier (0 neutral); one resource may exist in
// several languages, of which FindResourceA finds the lowest.
// An RT_BITMAP resource holds a DIB: a BITMAPINFOHEADER, then the pixels.
void AddResource(WORD type, WORD id, const std::string& bytes, WORD language = 0);

// Called by a message box while it is up, as its modal loop would let the
// program's windows run; tests use it to act during a box.
void SetMessageBoxHook(void (*hook)(const MessageBoxRecord& box));

}  // namespace platform_simulation
