// Our own declarations of the part of the Win32 API that Crateload calls,
// for the Linux build. The values are those the platform publishes; the
// behaviour lives in the .cpp files beside this header, backed by POSIX.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK

// BOOL is a plain int, so any nonzero value is true; test results against FALSE rather than
// comparing them with TRUE.
typedef int BOOL;
// BOOLEAN is a single byte, unlike the four-byte BOOL; CreateSymbolicLinkA returns it.
typedef unsigned char BOOLEAN;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef char CHAR;
// Because a WCHAR is 16 bits wide, the length of a WCHAR buffer counts UTF-16 units, not
// characters: a character above U+FFFF takes two units.
typedef char16_t WCHAR;  // a UTF-16 code unit, as Windows' wchar_t
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
// unsigned long follows the compiler's data model, so on 64-bit Linux ULONG is 64 bits wide while
// DWORD stays 32. Fields and parameters of the two types are not the same size.
typedef unsigned long ULONG;
// Each handle declared as a pointer to its own incomplete struct (HKEY, HWND, HDC, HCURSOR, HICON,
// HMENU, HRSRC, HGDIOBJ) is a separate type and needs a cast to become another. HANDLE, HINSTANCE,
// HGLOBAL and HLOCAL are all void* and convert freely.
typedef struct HKEY__* HKEY;
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
typedef HANDLE* PHANDLE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef ULONG* PULONG;
typedef LONG* PLONG;

typedef void* HINSTANCE;
// HMODULE is the same type as HINSTANCE, so a module handle may be passed wherever an instance is
// asked for.
typedef HINSTANCE HMODULE;
typedef struct HWND__* HWND;
typedef struct HGDIOBJ__* HGDIOBJ;
// HBITMAP and HBRUSH are only other names for HGDIOBJ, so SelectObject and DeleteObject take them
// without a cast.
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HBRUSH;
typedef struct HDC__* HDC;
typedef struct HCURSOR__* HCURSOR;
typedef struct HICON__* HICON;
typedef struct HMENU__* HMENU;
typedef struct HRSRC__* HRSRC;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef void* PSID;
typedef void* PSECURITY_DESCRIPTOR;
// LRESULT and LPARAM are signed and WPARAM is unsigned, and all three are as wide as a pointer, so
// a pointer can travel in a message. CreateWindowExA passes the address of a CREATESTRUCTA this
// way.
typedef intptr_t LRESULT;
typedef intptr_t LPARAM;
typedef uintptr_t WPARAM;
// COLORREF holds red in the low byte, then green, then blue, as RGB builds it.
typedef uint32_t COLORREF;
// RegisterClassExA returns 0 for failure, so 0 is never a valid ATOM.
typedef uint16_t ATOM;
// GetProcAddress returns this generic type; the caller casts it to the function's real signature
// before calling through it.
typedef intptr_t (*FARPROC)();
// Every window procedure has this signature; Send in windowing.cpp calls it directly with the
// window's own handle.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef intptr_t LONG_PTR;
// Called for each language of one resource with its type, name and language id; the final LONG_PTR
// is the param the caller gave EnumResourceLanguagesA.
typedef BOOL (*ENUMRESLANGPROCA)(HMODULE, LPCSTR, LPCSTR, WORD, LONG_PTR);

#define TRUE 1
#define FALSE 0
// MAX_PATH counts characters including the terminating NUL, so the longest name that fits
// cFileName has 259 characters.
#define MAX_PATH 260

// nLength is expected to hold sizeof(SECURITY_ATTRIBUTES); bInheritHandle marks handles made with
// these attributes as inheritable by child processes.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// OVERLAPPED is left incomplete: it can be named through a pointer but not created or read here.
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// A 64-bit count split into two 32-bit halves. Combine them as (uint64_t)dwHighDateTime << 32 |
// dwLowDateTime, or copy both halves into a ULARGE_INTEGER, before comparing or doing arithmetic.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

// The union lets one 64-bit value be written through QuadPart and read as halves, or the reverse.
// LowPart comes first, which matches on little-endian machines: QuadPart 0x100000002 reads as
// LowPart 2 and HighPart 1.
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  uint64_t QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;

// Sizes are split into two halves, as in FILETIME. nFileIndexHigh and nFileIndexLow, together with
// dwVolumeSerialNumber, identify one file; this is how GetFileInformationBelow's results name it.
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
typedef BY_HANDLE_FILE_INFORMATION* LPBY_HANDLE_FILE_INFORMATION;

// Only the two classes in use are declared, with their platform numbers, so GetTokenInformation
// can be asked for nothing else.
enum TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenElevation = 20 };

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};

// The buffer GetTokenInformation fills for TokenUser begins with this struct; User.Sid points to
// the account's SID, which ConvertSidToStringSidA can render as text.
struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};

// TokenIsElevated is nonzero when the token is elevated.
struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};

// The fields follow the calendar: wMonth runs from 1 to 12 and wDayOfWeek from 0 (Sunday) to 6.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

struct POINT {
  LONG x;
  LONG y;
};

// right and bottom lie one past the last pixel: GetWindowRect gives a window at x 10 with width
// 100 the span left 10, right 110.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// A queued message as PeekMessageA copies it out; the posted and painting messages in
// windowing.cpp leave time and pt at zero.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

// cbSize must equal sizeof(WNDCLASSEXA), and lpszClassName and lpfnWndProc must be set, or
// RegisterClassExA fails with ERROR_INVALID_PARAMETER.
struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

// The position and size fields run cy, cx, y, x, the reverse of CreateWindowExA's parameter order.
// That call passes this struct's address as the lParam of WM_NCCREATE and WM_CREATE, with
// lpCreateParams holding its last argument.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

// Filled by BeginPaint and handed back unchanged to EndPaint.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// Filled by GetObjectA for a bitmap handle; bmWidthBytes is the length of one row in bytes.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

// pFrom and pTo are lists of NUL-terminated paths ended by an extra NUL, so a single path needs
// two terminating NULs.
struct SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  LPCSTR pFrom;
  LPCSTR pTo;
  WORD fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCSTR lpszProgressTitle;
};

// cFileName holds the entry's name alone, without the directory searched, NUL-terminated within
// MAX_PATH.
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};

// The same entry with its name in UTF-16, filled by the wide search calls.
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};

// cbSize must hold sizeof(SHELLEXECUTEINFOA). hProcess is filled only when fMask has
// SEE_MASK_NOCLOSEPROCESS, and the caller then closes it with CloseHandle.
struct SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIconOrMonitor;
  HANDLE hProcess;
};

// The id is cut to its low 16 bits and carried as a pointer value, so MAKEINTRESOURCEA(0x12345)
// gives 0x2345. IS_INTRESOURCE tells such ids from real string pointers by every bit above the low
// 16 being zero; it is true for IDC_WAIT.
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(WORD)(i))
#define IS_INTRESOURCE(r) ((((uintptr_t)(r)) >> 16) == 0)
// RGB(1, 2, 3) gives 0x00030201: red in the lowest byte, blue in the third.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))

#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_RCDATA MAKEINTRESOURCEA(10)
// LoadCursorA accepts only integer names like this one: 32514 comes back as the handle 0x17F02.
#define IDC_WAIT MAKEINTRESOURCEA(32514)

// Message numbers; the messages a program defines for itself start at WM_USER.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_COMMAND 0x0111
#define WM_USER 0x0400

// These negative indices select per-window values for GetWindowLongA and SetWindowLongA;
// windowing.cpp answers these three only.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)

// Window style bits are combined with |. The unsigned suffix keeps WS_POPUP's top bit from making
// the constant negative, but in CREATESTRUCTA's LONG style field it reads as negative.
#define WS_POPUP 0x80000000u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_LAYERED 0x00080000u
#define LWA_COLORKEY 0x00000001u
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000

// GetSystemMetrics returns whatever SetScreenSize last stored for these four indices, and 0 for
// any other index.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17

// ShowWindow treats SW_HIDE as hiding and every other command as showing.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define LTGRAY_BRUSH 1
#define SRCCOPY 0x00CC0020u
// PeekMessageA tests only the PM_REMOVE bit: with PM_NOREMOVE the message stays queued.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define MB_OK 0x00000000u
// MessageBoxA returns IDOK in every case.
#define IDOK 1

// FO_DELETE is the operation, given in wFunc; the FOF_ flags are combined in the 16-bit fFlags.
#define FO_DELETE 0x0003
#define FOF_SILENT 0x0004
#define FOF_NOCONFIRMATION 0x0010
#define FOF_ALLOWUNDO 0x0040
#define FOF_NOERRORUI 0x0400

#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
// Results of the waiting calls; WaitForInputIdle returns one of them.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
// INFINITE as a time-out argument and WAIT_FAILED as a result share one value; they never appear
// in the same position.
#define INFINITE 0xFFFFFFFFu

// Bits combined in MoveFileExA's flags.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u

// The separator paths are shown with, as the platform's users type them;
// paths given to the platform may hold either.
#define PLATFORM_PATH_SEPARATOR '/'

// The all-ones pointer that CreateFile and FindFirstFile return on failure; it differs from a null
// handle, so check each call's own failure value rather than assuming one.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// Access bits combined with | into desiredAccess.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

// Creation dispositions are plain values, not bits: pass exactly one.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
// INVALID_FILE_ATTRIBUTES has every bit set, so check for it before any bit test; otherwise a
// failed lookup reads as a directory.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// Values for SetFilePointer's moveMethod.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// Both equal 0xFFFFFFFF, which is also a valid low half of a large offset or size. When a high
// half is asked for, only a GetLastError other than NO_ERROR shows failure.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

// GetFileType's results: unknown, a disk file, a character device, or a pipe.
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

#define SYMBOLIC_LINK_FLAG_DIRECTORY 0x00000001u
// BACKUP_SEMANTICS lets CreateFile open a directory. OPEN_REPARSE_POINT opens a link itself rather
// than what it leads to, as the walk calls need.
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

// Both are zero, so passing either asks for the default form.
#define FILE_NAME_NORMALIZED 0x0u
#define VOLUME_NAME_DOS 0x0u

// SEC_IMAGE is combined with PAGE_READONLY in CreateFileMappingA's protect; FILE_MAP_READ is
// MapViewOfFile's access.
#define PAGE_READONLY 0x02u
#define SEC_IMAGE 0x01000000u
#define FILE_MAP_READ 0x0004u

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u

#define TOKEN_QUERY 0x0008u
#define SDDL_REVISION_1 1

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

// These are negative numbers cast to DWORD: STD_INPUT_HANDLE is 0xFFFFFFF6.
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

// With DUPLICATE_CLOSE_SOURCE the call closes the source handle; with DUPLICATE_SAME_ACCESS it
// ignores desiredAccess.
#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// NO_ERROR and ERROR_SUCCESS are both 0.
#define NO_ERROR 0
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
// The codes below are not in numeric order; look one up by name.
#define ERROR_HANDLE_EOF 38
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_BAD_FILE_TYPE 222
#define ERROR_DIRECTORY 267
#define ERROR_CANT_ACCESS_FILE 1920
#define ERROR_CANT_RESOLVE_FILENAME 1921
#define ERROR_BROKEN_PIPE 109
#define ERROR_DISK_FULL 112
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_MR_MID_NOT_FOUND 317
#define ERROR_BAD_EXE_FORMAT 193
#define ERROR_FILE_INVALID 1006
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_NO_MORE_FILES 18
#define ERROR_CALL_NOT_IMPLEMENTED 120
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_NO_UNICODE_TRANSLATION 1113
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_CLASS_HAS_WINDOWS 1412
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_ENUM_USER_STOP 15106

// Errors
DWORD GetLastError();
void SetLastError(DWORD error);
// Returns the number of characters written, without the NUL, and 0 on failure.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments);

// Text: code pages and letter case. The stand-in's ANSI code page is UTF-8.
#define CP_ACP 0
// CP_ACP names the ANSI code page that GetACP reports.
#define CP_OEMCP 1
#define CP_UTF8 65001
// With these flags an invalid sequence makes the conversion fail rather than be replaced.
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u
UINT GetACP();
// A length of -1 takes the text up to and including its NUL, and the count returned then includes
// the NUL. A wideLength of 0 asks only for the number of units needed.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int textLength,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
// Uppercases length units in place and returns how many it handled.
DWORD CharUpperBuffW(LPWSTR text, DWORD length);

// Handles
HANDLE GetCurrentProcess();
HANDLE GetStdHandle(DWORD stdHandle);
// Closes handles other than searches; FindClose ends a search.
BOOL CloseHandle(HANDLE handle);
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options);

// Files
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// A successful read that sets bytesRead to 0 marks the end of the file.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
// With distanceToMoveHigh null the distance is a signed 32-bit value. Otherwise the high half goes
// in there, and the new position's high half comes back there.
DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod);
// Returns the low half of the size and stores the high half in fileSizeHigh when it is given.
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileType(HANDLE file);
BOOL DeleteFileA(LPCSTR fileName);
// File mappings: a read-only view of a whole file, or the image section of
// a program (SEC_IMAGE), which is not mapped here.
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);
// A bytes value of 0 maps from the offset to the end of the file.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
// Takes the base address that MapViewOfFile returned.
BOOL UnmapViewOfFile(LPCVOID baseAddress);

// Exceptions: the one the stand-in raises is the in-page error of a view
// whose file was cut short; a process-wide filter may answer it.
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
// A filter returns one of these: keep searching, or run the handler.
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_EXECUTE_HANDLER 1
struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  void* ExceptionAddress;
};
struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  void* ContextRecord;
};
typedef LONG (*LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* exception);
// Installs the process-wide filter and returns the one it replaces.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// Ends the process at once (the stand-in flushes nothing).
void ExitProcess(UINT exitCode);

// Fills in the read end and the write end; data written to the second is read from the first.
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES pipeAttributes,
                DWORD size);

BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);
BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                 LPFILETIME lastWriteTime);
// Returns INVALID_FILE_ATTRIBUTES on failure, with the reason in GetLastError.
DWORD GetFileAttributesA(LPCSTR fileName);
DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
// Looked up at run time (GetProcAddress on KERNEL32.DLL), as old systems lack it.
DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR filePath, DWORD filePathSize, DWORD flags);
// Looked up at run time (GetProcAddress on KERNEL32.DLL), as old systems lack it.
BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes);
BOOL SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes);

// Time conversion (times are UTC; no time zone is applied)
BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);

BOOL MoveFileA(LPCSTR existingFileName, LPCSTR newFileName);
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
// Returns the search handle with the first entry already in findData, or INVALID_HANDLE_VALUE; end
// the search with FindClose.
HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData);
// FALSE with ERROR_NO_MORE_FILES ends an ordinary search.
BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData);
// The stand-in's file names are bytes, mostly UTF-8: a byte that is no part
// of valid UTF-8 comes back as the lone surrogate U+DC00 + byte, and goes
// back to the byte in a wide path, so that every name can be reached.
HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData);
BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData);
BOOL FindClose(HANDLE findFile);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
// Looked up at run time (GetProcAddress on KERNEL32.DLL): the old family lacks it.
UINT GetSystemWindowsDirectoryA(LPSTR buffer, UINT size);

// Modules and resources
HMODULE GetModuleHandleA(LPCSTR moduleName);
HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags);
// Returns the length copied without its NUL; a result equal to size means the buffer was too small
// and the name was cut.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
// Looked up at run time (GetProcAddress on KERNEL32.DLL): absent on old systems.
BOOL SetDefaultDllDirectories(DWORD directoryFlags);
BOOL SetDllDirectoryA(LPCSTR pathName);

// Tokens and security descriptors. Looked up at run time (GetProcAddress on
// ADVAPI32.DLL): the old platform family lacks them.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token);
// Given too small a buffer, it fails with ERROR_INSUFFICIENT_BUFFER and puts the size needed in
// returnLength, so callers can ask once for the size and again for the data.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                         DWORD informationLength, PDWORD returnLength);
// The string it returns is released with LocalFree.
BOOL ConvertSidToStringSidA(PSID sid, LPSTR* stringSid);
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR stringDescriptor, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, PULONG size);
// Returns null on success.
HLOCAL LocalFree(HLOCAL memory);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// FindResourceA, LoadResource and LockResource are called in that order to reach a resource's
// bytes; SizeofResource gives their count.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);
BOOL EnumResourceLanguagesA(HMODULE module, LPCSTR type, LPCSTR name, ENUMRESLANGPROCA enumFunction, LONG_PTR param);

// Windows, classes and the message queue
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
// Fails while any window of the class is still alive.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
// Gives each message its default handling.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
BOOL GetWindowRect(HWND window, RECT* rect);
int GetSystemMetrics(int index);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// A null window posts a message to the queue without a target.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// GDI
HGDIOBJ GetStockObject(int object);
// Select the handle SelectObject returned back into a memory DC before DeleteDC, which swaps out
// the object selected there.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR bitmapName);
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
BOOL DeleteObject(HGDIOBJ object);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

// Shell
int SHFileOperationA(SHFILEOPSTRUCTA* operation);

// Directories
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR pathName);
BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL RemoveDirectoryA(LPCSTR pathName);
BOOLEAN CreateSymbolicLinkA(LPCSTR symlinkFileName, LPCSTR targetFileName, DWORD flags);
BOOL CreateHardLinkA(LPCSTR fileName, LPCSTR existingFileName, LPSECURITY_ATTRIBUTES securityAttributes);
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
// With unique 0 a free name is chosen and the file is created.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);

// The native API of the NT family (ntdll): one call creates a directory and
// opens it. Looked up at run time (GetProcAddress on NTDLL.DLL): the old
// family lacks it.
#define NTAPI
typedef LONG NTSTATUS;
// Any status with its top bit set, negative as a LONG, is a failure; zero and positive statuses
// succeed.
#define NT_SUCCESS(status) ((NTSTATUS)(status) >= 0)
typedef DWORD ACCESS_MASK;
typedef uint16_t USHORT;
typedef void* PVOID;
typedef uintptr_t ULONG_PTR;
// LARGE_INTEGER is left incomplete and named only through PLARGE_INTEGER.
union LARGE_INTEGER;
typedef LARGE_INTEGER* PLARGE_INTEGER;
// The text needs no NUL: "abc" has a Length of 6, while MaximumLength gives the size of the whole
// buffer.
struct UNICODE_STRING {
  USHORT Length;         // in bytes, without a NUL
  USHORT MaximumLength;  // in bytes
  WCHAR* Buffer;
};
// Length is expected to hold sizeof(OBJECT_ATTRIBUTES); OBJ_CASE_INSENSITIVE goes in Attributes.
struct OBJECT_ATTRIBUTES {
  ULONG Length;
  UNICODE_STRING* ObjectName;  // a full native path: "\??\" and a DOS path
  ULONG Attributes;
  PVOID SecurityDescriptor;  // none: the default
};
typedef OBJECT_ATTRIBUTES* POBJECT_ATTRIBUTES;
// After NtCreateFile, Status holds the call's result and Information tells what was done.
struct IO_STATUS_BLOCK {
  NTSTATUS Status;
  ULONG_PTR Information;
};
typedef IO_STATUS_BLOCK* PIO_STATUS_BLOCK;
#define SYNCHRONIZE 0x00100000u
#define OBJ_CASE_INSENSITIVE 0x00000040u
#define FILE_CREATE 0x00000002u
#define FILE_DIRECTORY_FILE 0x00000001u
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020u
// Only a directory made new (FILE_CREATE with FILE_DIRECTORY_FILE) is
// offered; the handle is held as CreateFileA holds a directory.
NTSTATUS NTAPI NtCreateFile(PHANDLE fileHandle, ACCESS_MASK desiredAccess, POBJECT_ATTRIBUTES objectAttributes,
                            PIO_STATUS_BLOCK ioStatusBlock, PLARGE_INTEGER allocationSize, ULONG fileAttributes,
                            ULONG shareAccess, ULONG createDisposition, ULONG createOptions, PVOID eaBuffer,
                            ULONG eaLength);


// Processes
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* executeInfo);
// Waits until the process is idle for input or the time runs out, and answers with one of the
// WAIT_ codes.
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);
