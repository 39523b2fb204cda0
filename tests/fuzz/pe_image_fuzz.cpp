// Reads the input as a stub the way crateload pack does: as a PE image whose
// resources are read, replaced and written out again, and as the banner and
// icon files it turns into resources, and as a setup program's version
// information that pack copies.
#include <string>
#include <vector>

#include "peimage/image_files.h"
#include "peimage/pe_format.h"
#include "peimage/pe_image.h"
#include "peimage/version_info.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

void ReadAsImage(const uint8_t* data, size_t size) {
  size_t offset = 0, length = 0;
  bool located = pe::FindResourceBytes(data, size, pe_format::kTypeRcdata, 1, &offset, &length);
  if (located) FUZZ_CHECK(offset <= size && length <= size - offset);

  pe::PeImage image;
  if (image.Read(data, size) != pe::PeResult::Ok) return;
  for (const pe::Section& section : image.Sections()) {  // a section without data may say any offset
    FUZZ_CHECK(section.rawSize == 0 || static_cast<uint64_t>(section.rawOffset) + section.rawSize <= size);
  }
  // Where the in-place lookup finds the payload, the full reader finds the same bytes.
  const pe::Resource* payload = image.Find(pe_format::kTypeRcdata, 1);
  if (located) {
    FUZZ_CHECK(payload != nullptr);
    FUZZ_CHECK(payload->data == std::string(reinterpret_cast<const char*>(data) + offset, length));
  }

  // What pack does: a new payload; the written image reads back with it and
  // with every other resource as it was.
  const std::string newPayload = "PK\5\6 the new payload";
  image.SetResource(pe_format::kTypeRcdata, 1, newPayload, pe_format::kLanguageUsEnglish);
  std::string written;
  pe::PeResult result = image.Write(&written);
  if (result != pe::PeResult::Ok) {
    FUZZ_CHECK(result == pe::PeResult::SectionsCannotMove || result == pe::PeResult::TooLarge);
    return;
  }
  pe::PeImage again;
  FUZZ_CHECK(again.Read(reinterpret_cast<const uint8_t*>(written.data()), written.size()) == pe::PeResult::Ok);
  FUZZ_CHECK(!again.HasCertificate());
  FUZZ_CHECK(again.Resources().size() == image.Resources().size());
  for (size_t i = 0; i < image.Resources().size(); ++i) {
    FUZZ_CHECK(again.Resources()[i].data == image.Resources()[i].data);
    FUZZ_CHECK(again.Resources()[i].type == image.Resources()[i].type);
    FUZZ_CHECK(again.Resources()[i].name == image.Resources()[i].name);
  }
  FUZZ_CHECK(pe::FindResourceBytes(reinterpret_cast<const uint8_t*>(written.data()), written.size(),
                                   pe_format::kTypeRcdata, 1, &offset, &length));
  FUZZ_CHECK(written.compare(offset, length, newPayload) == 0);
}

void ReadAsPictures(const uint8_t* data, size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  std::string dib, why;
  if (pe::BitmapResourceFromBmp(file, &dib, &why)) {
    FUZZ_CHECK(dib.size() + 14 <= file.size());
  } else {
    FUZZ_CHECK(!why.empty());
  }
  size_t count = pe::IconImageCount(file);
  std::vector<uint16_t> ids;
  for (size_t i = 0; i < count; ++i) ids.push_back(static_cast<uint16_t>(i + 1));
  pe::IconResources icon;
  if (pe::IconResourcesFromIco(file, ids, &icon, &why)) {
    FUZZ_CHECK(icon.images.size() == count);
    FUZZ_CHECK(icon.group.size() == 6 + 14 * count);
  }
}

// What the reader takes, the writer writes again, and it reads back the same.
void ReadAsVersionInfo(const uint8_t* data, size_t size) {
  pe::VersionInfo info;
  if (!pe::ReadVersionInfo(std::string(reinterpret_cast<const char*>(data), size), &info)) return;
  std::string written;
  if (pe::BuildVersionInfo(info, &written) != pe::VersionBuild::Ok) return;  // too long once laid out anew
  pe::VersionInfo again;
  FUZZ_CHECK(pe::ReadVersionInfo(written, &again));
  FUZZ_CHECK(again.strings == info.strings);
  FUZZ_CHECK(again.fileVersion == info.fileVersion && again.productVersion == info.productVersion);
  FUZZ_CHECK(again.language == info.language && again.codePage == info.codePage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAsImage(data, size);
  ReadAsPictures(data, size);
  ReadAsVersionInfo(data, size);
  return 0;
}
