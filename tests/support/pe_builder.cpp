#include "tests/support/pe_builder.h"

#include "peimage/bounds.h"
#include "peimage/pe_format.h"
#include "tests/support/zip_builder.h"

using namespace pe_format;

namespace fixtures {
namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kHeadersSize = 0x400;

void Put16(std::string& bytes, size_t at, uint32_t value) { PutU16(bytes, at, static_cast<uint16_t>(value)); }

struct Piece {
  const char* name;
  std::string data;
  uint32_t characteristics;
};

}  // namespace

PeBuilder& PeBuilder::Resource(uint16_t type, uint16_t name, std::string data, uint16_t language) {
  resources.push_back(pe::Resource{pe::ResourceKey::Id(type), pe::ResourceKey::Id(name), language, 0, std::move(data)});
  return *this;
}

std::string PeBuilder::Build(PeLayout* layout) const {
  PeLayout where;
  std::vector<Piece> pieces = {{".text", code, 0x60000020}};
  if (withResources) pieces.push_back({".rsrc", "", 0x40000040});
  pieces.push_back({".reloc", relocations, 0x42000040});
  if (sectionAfterRelocations) pieces.push_back({".data", std::string(300, 'd'), 0xC0000040});

  std::string image(kHeadersSize, '\0');
  Put16(image, 0, kDosSignature);
  PutU32(image, kPeOffsetField, 0x40);
  PutU32(image, 0x40, kPeSignature);
  uint32_t file = 0x44;
  Put16(image, file, machine.value_or(kMachineI386));
  Put16(image, file + 2, static_cast<uint32_t>(pieces.size()));
  Put16(image, file + 16, 224);     // size of the optional header
  Put16(image, file + 18, 0x0102);  // an executable for 32-bit machines
  uint32_t optional = file + kFileHeaderSize;
  where.optionalHeader = optional;
  Put16(image, optional, optionalMagic.value_or(kPe32Magic));
  PutU32(image, optional + 28, 0x400000);  // image base
  PutU32(image, optional + kOptionalSectionAlignment, kSectionAlignment);
  PutU32(image, optional + kOptionalFileAlignment, kFileAlignment);
  Put16(image, optional + 40, 4);  // operating system version
  Put16(image, optional + 48, 4);  // subsystem version
  PutU32(image, optional + kOptionalSizeOfHeaders, kHeadersSize);
  Put16(image, optional + 68, 2);  // GUI
  Put16(image, optional + 70, 0x0140);
  PutU32(image, optional + kOptionalNumberOfRvaAndSizes, kDirectoryCount);
  where.sectionTable = optional + 224;

  uint32_t address = kSectionAlignment, offset = kHeadersSize, initialized = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& piece = pieces[i];
    if (std::string(piece.name) == ".rsrc") {
      piece.data = pe::BuildResourceSection(resources, address);
      where.resourceSection = offset;
      where.resourceRva = address;
      PutU32(image, optional + kOptionalDataDirectories + kDirectoryResource * 8, address);
      PutU32(image, optional + kOptionalDataDirectories + kDirectoryResource * 8 + 4, static_cast<uint32_t>(piece.data.size()));
    }
    if (std::string(piece.name) == ".reloc") {
      where.relocationSection = offset;
      PutU32(image, optional + kOptionalDataDirectories + kDirectoryBaseRelocation * 8, address);
      PutU32(image, optional + kOptionalDataDirectories + kDirectoryBaseRelocation * 8 + 4,
             static_cast<uint32_t>(piece.data.size()));
    }
    uint32_t rawSize = static_cast<uint32_t>(pe::AlignUp(piece.data.size(), kFileAlignment));
    size_t header = where.sectionTable + i * kSectionHeaderSize;
    image.replace(header, std::string(piece.name).size(), piece.name);
    PutU32(image, header + kSectionVirtualSize, static_cast<uint32_t>(piece.data.size()));
    PutU32(image, header + kSectionVirtualAddress, address);
    PutU32(image, header + kSectionRawSize, rawSize);
    PutU32(image, header + kSectionRawOffset, offset);
    PutU32(image, header + kSectionCharacteristics, piece.characteristics);
    if (piece.characteristics & kSectionContainsInitializedData) initialized += rawSize;
    std::string raw = piece.data;
    raw.resize(rawSize, '\0');
    image += raw;
    offset += rawSize;
    address += static_cast<uint32_t>(pe::AlignUp(piece.data.size(), kSectionAlignment));
  }
  PutU32(image, optional + 4, static_cast<uint32_t>(pe::AlignUp(code.size(), kFileAlignment)));  // size of code
  PutU32(image, optional + kOptionalSizeOfInitializedData, initialized);
  PutU32(image, optional + 16, kSectionAlignment);  // entry point
  PutU32(image, optional + kOptionalSizeOfImage, address);
  image += overlay;
  if (certificate) {
    image.resize(pe::AlignUp(image.size(), 8), '\0');
    PutU32(image, optional + kOptionalDataDirectories + kDirectoryCertificate * 8, static_cast<uint32_t>(image.size()));
    PutU32(image, optional + kOptionalDataDirectories + kDirectoryCertificate * 8 + 4,
           static_cast<uint32_t>(certificate->size()));
    image += *certificate;
  }
  PutU32(image, optional + kOptionalCheckSum,
         pe::PeChecksum(reinterpret_cast<const uint8_t*>(image.data()), image.size(), optional + kOptionalCheckSum));
  if (layout) *layout = where;
  return image;
}

PeBuilder StubLikeImage() {
  PeBuilder builder;
  builder.Resource(kTypeManifest, 1, "<?xml version=\"1.0\"?><assembly/>")
      .Resource(kTypeBitmap, 101, std::string(40, 'b') + std::string(3 * 4 * 4, 'p'))
      .Resource(kTypeIcon, 1, std::string(296, 'i'))
      .Resource(kTypeIcon, 2, std::string(168, 'j'))
      .Resource(kTypeGroupIcon, 1,
                std::string("\0\0\1\0\2\0", 6) + std::string("\x20\x20\x10\0\1\0\4\0\x28\x01\0\0\1\0", 14) +
                    std::string("\x10\x10\x10\0\1\0\4\0\xA8\0\0\0\2\0", 14));
  return builder;
}

}  // namespace fixtures
