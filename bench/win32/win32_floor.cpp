// The Windows floor of the installer benchmark: the least work the
// installer's job takes. Maps the archive file, inflates every entry with
// zlib in 16384-byte pieces into a new directory under %TEMP% with WriteFile,
// then starts qxsetup.exe from there and waits until it is idle.
//
// Usage: win32_floor.exe ARCHIVE
#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "bench/inflate_pieces.h"

namespace {

uint32_t U16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD size = GetFileSize(file, nullptr);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const uint8_t* data = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (!data) return 1;

  char temp[MAX_PATH], directory[MAX_PATH], path[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  GetTempFileNameA(temp, "flr", 0, directory);
  DeleteFileA(directory);
  CreateDirectoryA(directory, nullptr);

  DWORD end = size - 22;
  while (end > 0 && U32(data + end) != 0x06054b50) --end;
  uint32_t count = U16(data + end + 10);
  const uint8_t* central = data + U32(data + end + 16);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t method = U16(central + 10), compressed = U32(central + 20), uncompressed = U32(central + 24);
    uint32_t nameLength = U16(central + 28);
    const uint8_t* local = data + U32(central + 42);
    const uint8_t* input = local + 30 + U16(local + 26) + U16(local + 28);
    std::strcpy(path, directory);
    std::strcat(path, "\\");
    std::strncat(path, reinterpret_cast<const char*>(central + 46), nameLength);
    central += 46 + nameLength + U16(central + 30) + U16(central + 32);

    HANDLE out = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    InflatePieces(input, compressed, uncompressed, method, [&](const uint8_t* piece, uint32_t n) {
      DWORD written = 0;
      WriteFile(out, piece, n, &written, nullptr);
    });
    CloseHandle(out);
  }

  std::strcpy(path, directory);
  std::strcat(path, "\\qxsetup.exe");
  SHELLEXECUTEINFOA execute = {};
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOCLOSEPROCESS;
  execute.lpVerb = "open";
  execute.lpFile = path;
  execute.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExA(&execute) && execute.hProcess) {
    WaitForInputIdle(execute.hProcess, 15000);
    CloseHandle(execute.hProcess);
  }
  return 0;
}
