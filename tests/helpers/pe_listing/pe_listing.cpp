// Prints what our PE reader finds in an image, one fact per line, so that a
// test can hold it against an independent reader (pefile):
//   checksum HEX
//   section NAME VIRTUAL_ADDRESS VIRTUAL_SIZE RAW_OFFSET RAW_SIZE   (hex)
//   resource TYPE NAME LANGUAGE SIZE CRC32                          (decimal; a string name as "S:NAME")
//   certificate yes|no
// Exit status 0, or 1 with the reader's reason when it refuses the image.
#include <cstdio>
#include <string>

#include <zlib.h>

#include "peimage/pe_image.h"

namespace {

std::string Key(const pe::ResourceKey& key) {
  if (!key.isString) return std::to_string(key.id);
  std::string name = "S:";
  for (char16_t c : key.name) name += c < 0x80 ? static_cast<char>(c) : '?';
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: pe_listing IMAGE\n", stderr);
    return 2;
  }
  std::string bytes;
  if (FILE* file = std::fopen(argv[1], "rb")) {
    char piece[65536];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, file)) > 0;) bytes.append(piece, n);
    std::fclose(file);
  } else {
    std::fprintf(stderr, "pe_listing: cannot read %s\n", argv[1]);
    return 1;
  }
  pe::PeImage image;
  pe::PeResult result = image.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (result != pe::PeResult::Ok) {
    std::fprintf(stderr, "pe_listing: %s\n", pe::PeResultSentence(result));
    return 1;
  }
  std::printf("checksum %08x\n", image.Checksum());
  for (const pe::Section& s : image.Sections()) {
    std::printf("section %s %x %x %x %x\n", s.name.c_str(), s.virtualAddress, s.virtualSize, s.rawOffset, s.rawSize);
  }
  for (const pe::Resource& r : image.Resources()) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(r.data.data()), static_cast<uInt>(r.data.size()));
    std::printf("resource %s %s %u %zu %08lx\n", Key(r.type).c_str(), Key(r.name).c_str(), r.language, r.data.size(),
                crc);
  }
  std::printf("certificate %s\n", image.HasCertificate() ? "yes" : "no");
  return 0;
}
