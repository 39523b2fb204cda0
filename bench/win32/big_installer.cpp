// Makes an installer past what crateload pack allows, for measuring how
// large an image still starts: the stub with a payload of SIZE zero bytes
// followed by the small archive ARCHIVE (the reader skips data before an
// archive, so the run unpacks only that archive's files), written by the
// same PE writer that pack uses.
//   big_installer STUB.exe ARCHIVE.zip SIZE OUT.exe
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "peimage/pe_format.h"
#include "peimage/pe_image.h"

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: big_installer STUB.exe ARCHIVE.zip SIZE OUT.exe\n");
    return 2;
  }
  std::string stubBytes = ReadAll(argv[1]);
  pe::PeImage stub;
  if (stub.Read(reinterpret_cast<const uint8_t*>(stubBytes.data()), stubBytes.size()) != pe::PeResult::Ok) {
    std::fprintf(stderr, "big_installer: %s is no stub\n", argv[1]);
    return 1;
  }
  std::string payload(std::strtoull(argv[3], nullptr, 10), '\0');
  payload += ReadAll(argv[2]);
  stub.SetResource(pe_format::kTypeRcdata, 1, std::move(payload), pe_format::kLanguageUsEnglish);
  std::string image;
  pe::PeResult result = stub.Write(&image);
  if (result != pe::PeResult::Ok) {
    std::fprintf(stderr, "big_installer: %s\n", pe::PeResultSentence(result));
    return 1;
  }
  std::ofstream(argv[4], std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
  return 0;
}
