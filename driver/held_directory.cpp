#include "driver/held_directory.h"

#include <cstring>

#include "common/function_lookup.h"

namespace {

typedef NTSTATUS(NTAPI* NtCreateFileFunction)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

// A native path is at most a Windows path and the longest prefix put
// before it.
constexpr size_t kNativeCapacity = MAX_PATH + 8;

// How the start of a full Windows path is written natively: a path the
// platform already takes as it stands ("\\?\", "\\.\"), a share's
// ("\\server\share", which loses a separator), a drive's.
struct NativePrefix {
  const char* given;
  const char* native;
};
constexpr NativePrefix kNativePrefixes[] = {
    {"\\\\?\\", "\\??\\"}, {"\\\\.\\", "\\??\\"}, {"\\\\", "\\??\\UNC\\"}, {"", "\\??\\"}};

}  // namespace

size_t NativePathOf(const char* path, WCHAR* native, size_t capacity) {
  const NativePrefix* prefix = kNativePrefixes;
  while (std::strncmp(path, prefix->given, std::strlen(prefix->given)) != 0) ++prefix;  // the last fits all
  const char* rest = path + std::strlen(prefix->given);
  size_t prefixLength = std::strlen(prefix->native);
  if (capacity <= prefixLength) return 0;
  for (size_t i = 0; i < prefixLength; ++i) native[i] = static_cast<WCHAR>(prefix->native[i]);
  // With its NUL, so that a path that does not fit is refused whole.
  int converted = MultiByteToWideChar(CP_ACP, 0, rest, -1, native + prefixLength, static_cast<int>(capacity - prefixLength));
  return converted > 1 ? prefixLength + static_cast<size_t>(converted) - 1 : 0;
}

HeldDirectoryResult CreateHeldDirectory(const char* path, SECURITY_ATTRIBUTES* security, DWORD sharing, HANDLE* held) {
  NtCreateFileFunction create = LookUpFunction<NtCreateFileFunction>(GetModuleHandleA("NTDLL.DLL"), "NtCreateFile");
  if (!create) return HeldDirectoryResult::Unsupported;
  WCHAR native[kNativeCapacity];
  size_t length = NativePathOf(path, native, kNativeCapacity);
  if (length == 0) return HeldDirectoryResult::Failed;
  UNICODE_STRING name;
  name.Length = static_cast<USHORT>(length * sizeof(WCHAR));
  name.MaximumLength = static_cast<USHORT>(name.Length + sizeof(WCHAR));
  name.Buffer = native;
  OBJECT_ATTRIBUTES attributes = {};
  attributes.Length = sizeof attributes;
  attributes.ObjectName = &name;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;  // names as the Win32 calls find them
  attributes.SecurityDescriptor = security ? security->lpSecurityDescriptor : nullptr;
  IO_STATUS_BLOCK status = {};
  HANDLE directory = nullptr;
  // FILE_CREATE fails where the name exists, whatever stands there (a link
  // too); the handle is synchronous and holds the directory as CreateFileA
  // with backup semantics would.
  NTSTATUS result = create(&directory, GENERIC_READ | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                           sharing, FILE_CREATE, FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(result)) return HeldDirectoryResult::Failed;
  *held = directory;
  return HeldDirectoryResult::Held;
}
