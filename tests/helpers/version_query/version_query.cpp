// Reads a file's version information the way Windows' own file properties
// do, with GetFileVersionInfo and VerQueryValue, and prints it for the test
// that holds it against what pack was asked to write:
//   fixed FILE_VERSION PRODUCT_VERSION FILE_TYPE
//   translation LANGUAGE CODEPAGE          (hexadecimal)
//   KEY=TEXT                               (one line per text found)
// or "none" when the file has no version information. Exit code 0.
#include <windows.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_query FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) {
    std::printf("none\n");
    return 0;
  }
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, block.data())) {
    std::printf("unreadable %lu\n", GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && length >= sizeof *fixed) {
    std::printf("fixed %u.%u.%u.%u %u.%u.%u.%u %lu\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
                LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS),
                fixed->dwFileType);
  }
  WORD* translation = nullptr;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < 4) {
    std::printf("translation none\n");
    return 0;
  }
  std::printf("translation %04x %04x\n", translation[0], translation[1]);
  const char* keys[] = {"CompanyName",      "FileDescription", "FileVersion",   "InternalName",
                        "LegalCopyright",   "OriginalFilename", "ProductName", "ProductVersion"};
  for (const char* key : keys) {
    char path[128];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], key);
    char* text = nullptr;
    if (VerQueryValueA(block.data(), path, reinterpret_cast<void**>(&text), &length) && text) {
      std::printf("%s=%s\n", key, text);
    }
  }
  return 0;
}
