// The floor that crateload extract is measured against: the least work the
// job takes with zlib. It maps the archive, and for every entry inflates
// (or copies) its data in pieces of 16384 bytes and computes the CRC-32,
// writing each piece to a file when given --write DIR. No checks beyond what
// the work needs; not a general tool.
//
// Usage: zlib_floor [--write DIR] ARCHIVE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/inflate_pieces.h"

namespace {

uint32_t U16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

}  // namespace

int main(int argc, char** argv) {
  const char* outDir = nullptr;
  int arg = 1;
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    outDir = argv[2];
    arg = 3;
  } else if (argc != 2) {
    std::fprintf(stderr, "usage: zlib_floor [--write DIR] ARCHIVE\n");
    return 2;
  }
  int fd = open(argv[arg], O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return 1;
  size_t size = static_cast<size_t>(info.st_size);
  const uint8_t* data = static_cast<const uint8_t*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
  if (data == MAP_FAILED) return 1;

  size_t end = size - 22;
  while (end > 0 && U32(data + end) != 0x06054b50) --end;
  uint32_t count = U16(data + end + 10);
  const uint8_t* central = data + U32(data + end + 16);

  int failures = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t method = U16(central + 10), crcExpected = U32(central + 16);
    uint32_t compressed = U32(central + 20), uncompressed = U32(central + 24);
    uint32_t nameLength = U16(central + 28), extraLength = U16(central + 30), commentLength = U16(central + 32);
    std::string name(reinterpret_cast<const char*>(central + 46), nameLength);
    const uint8_t* local = data + U32(central + 42);
    const uint8_t* input = local + 30 + U16(local + 26) + U16(local + 28);
    central += 46 + nameLength + extraLength + commentLength;
    if (!name.empty() && name.back() == '/') continue;

    int out = -1;
    if (outDir) out = open((std::string(outDir) + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    uLong crc = InflatePieces(input, compressed, uncompressed, method, [&](const uint8_t* piece, uint32_t n) {
      if (out >= 0 && write(out, piece, n) != static_cast<ssize_t>(n)) failures++;
    });
    if (out >= 0) close(out);
    if (crc != crcExpected) failures++;
  }
  if (failures) std::fprintf(stderr, "zlib_floor: %d failures\n", failures);
  return failures ? 1 : 0;
}
