/*
 * Assembles a small PE image in memory. Headers writes a zero-filled block of kHeadersSize with
 * the fields the builder fixes, and PiecesOf chooses the sections in file order. AppendSections
 * then places each section at the next file offset and the next section-aligned address, filling
 * the resource and relocation directories as it goes. Build writes the size fields that depend on
 * the sections, appends the overlay and any certificate, and computes the checksum last, over the
 * finished bytes. It copies the offsets into a PeLayout for tests that patch single fields.
 */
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
constexpr uint32_t kFileHeader = 0x44;  // after the MS-DOS header and the PE signature at 0x40
// The optional header follows the file header directly, and the section table follows the optional
// header.
constexpr uint32_t kOptionalHeader = kFileHeader + kFileHeaderSize;
constexpr uint32_t kOptionalHeaderSize = 224;

// Keeps only the low 16 bits of the value.
void Put16(std::string& bytes, size_t at, uint32_t value) { PutU16(bytes, at, static_cast<uint16_t>(value)); }

// Each directory slot holds an address and then a size, at index * kDataDirectorySize into the
// optional header's directory array.
void PutDirectory(std::string& image, uint32_t index, uint32_t address, uint32_t size) {
  PutU32(image, kOptionalHeader + kOptionalDataDirectories + index * kDataDirectorySize, address);
  PutU32(image, kOptionalHeader + kOptionalDataDirectories + index * kDataDirectorySize + 4, size);
}

struct Piece {
  const char* name;
  std::string data;
  uint32_t characteristics;
};

std::vector<Piece> PiecesOf(const PeBuilder& b) {
  // .text always comes first, .rsrc sits between it and .reloc when asked for, and the extra .data
  // comes last; this order is also the order of the section table and of the file.
  std::vector<Piece> pieces = {{".text", b.code, 0x60000020}};
  // The resource data starts empty because it is built in AppendSections once the section's
  // address is known.
  if (b.withResources) pieces.push_back({".rsrc", "", 0x40000040});
  pieces.push_back({".reloc", b.relocations, 0x42000040});
  if (b.sectionAfterRelocations) pieces.push_back({".data", std::string(300, 'd'), 0xC0000040});
  return pieces;
}

// The MS-DOS header, the PE signature, the file header and the optional
// header's fields that do not depend on the sections, zero-filled to kHeadersSize.
std::string Headers(const PeBuilder& b, size_t sectionCount) {
  std::string image(kHeadersSize, '\0');
  Put16(image, 0, kDosSignature);
  PutU32(image, kPeOffsetField, 0x40);
  PutU32(image, 0x40, kPeSignature);
  Put16(image, kFileHeader, b.machine.value_or(kMachineI386));
  // The section count is written before any section is laid out, so the pieces are chosen before
  // the headers.
  Put16(image, kFileHeader + 2, static_cast<uint32_t>(sectionCount));
  Put16(image, kFileHeader + 16, kOptionalHeaderSize);
  Put16(image, kFileHeader + 18, 0x0102);  // an executable for 32-bit machines
  uint32_t optional = kOptionalHeader;
  Put16(image, optional, b.optionalMagic.value_or(kPe32Magic));
  PutU32(image, optional + 28, 0x400000);  // image base
  PutU32(image, optional + kOptionalSectionAlignment, kSectionAlignment);
  PutU32(image, optional + kOptionalFileAlignment, kFileAlignment);
  Put16(image, optional + 40, 4);  // operating system version
  Put16(image, optional + 48, 4);  // subsystem version
  PutU32(image, optional + kOptionalSizeOfHeaders, kHeadersSize);
  Put16(image, optional + 68, 2);  // GUI
  Put16(image, optional + 70, 0x0140);
  PutU32(image, optional + kOptionalNumberOfRvaAndSizes, kDirectoryCount);
  return image;
}

// Each piece's section header and raw data, one after another from the
// headers on; the resource section built from `resources` at its address.
// Returns the address after the last section; adds up the initialized data.
uint32_t AppendSections(const PeBuilder& b, std::vector<Piece>& pieces, std::string& image, PeLayout* where,
                        uint32_t* initialized) {
  // The first section starts one section alignment into the address space and directly after the
  // headers in the file.
  uint32_t address = kSectionAlignment, offset = kHeadersSize;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& piece = pieces[i];
    if (std::string(piece.name) == ".rsrc") {
      // The gap moves only the address; the file offset stays where the previous section ended.
      address += b.addressGapBeforeResources;
      // BuildResourceSection takes the section's address, so the data is made here, after any gap
      // has been added.
      piece.data = pe::BuildResourceSection(b.resources, address);
      where->resourceSection = offset;
      where->resourceRva = address;
      PutDirectory(image, kDirectoryResource, address, static_cast<uint32_t>(piece.data.size()));
    }
    if (std::string(piece.name) == ".reloc") {
      where->relocationSection = offset;
      PutDirectory(image, kDirectoryBaseRelocation, address, static_cast<uint32_t>(piece.data.size()));
    }
    // For example, 700 bytes of code take 0x400 raw bytes (two 0x200 blocks) but one 0x1000 step
    // of address space, so .text at 0x1000 and offset 0x400 is followed at address 0x2000 and
    // offset 0x800.
    uint32_t rawSize = static_cast<uint32_t>(pe::AlignUp(piece.data.size(), kFileAlignment));
    size_t header = where->sectionTable + i * kSectionHeaderSize;
    // The name is copied over the zero-filled header, and those zeros pad it.
    image.replace(header, std::string(piece.name).size(), piece.name);
    PutU32(image, header + kSectionVirtualSize, static_cast<uint32_t>(piece.data.size()));
    PutU32(image, header + kSectionVirtualAddress, address);
    PutU32(image, header + kSectionRawSize, rawSize);
    PutU32(image, header + kSectionRawOffset, offset);
    PutU32(image, header + kSectionCharacteristics, piece.characteristics);
    // Only sections flagged as holding initialized data count, each by its file-aligned size.
    if (piece.characteristics & kSectionContainsInitializedData) *initialized += rawSize;
    std::string raw = piece.data;
    raw.resize(rawSize, '\0');
    image += raw;
    offset += rawSize;
    address += static_cast<uint32_t>(pe::AlignUp(piece.data.size(), kSectionAlignment));
  }
  return address;
}

}  // namespace

PeBuilder& PeBuilder::Resource(uint16_t type, uint16_t name, std::string data, uint16_t language) {
  // Returns the builder so that calls chain, as in StubLikeImage.
  resources.push_back(pe::Resource{pe::ResourceKey::Id(type), pe::ResourceKey::Id(name), language, 0, std::move(data)});
  return *this;
}

std::string PeBuilder::Build(PeLayout* layout) const {
  PeLayout where;
  where.optionalHeader = kOptionalHeader;
  where.sectionTable = kOptionalHeader + kOptionalHeaderSize;
  std::vector<Piece> pieces = PiecesOf(*this);
  std::string image = Headers(*this, pieces.size());
  uint32_t initialized = 0;
  uint32_t end = AppendSections(*this, pieces, image, &where, &initialized);
  // SizeOfCode is the code's file-aligned size, not its address span.
  PutU32(image, kOptionalHeader + kOptionalSizeOfCode, static_cast<uint32_t>(pe::AlignUp(code.size(), kFileAlignment)));
  PutU32(image, kOptionalHeader + kOptionalSizeOfInitializedData, initialized);
  // The entry point is the start of .text, which AppendSections always places at
  // kSectionAlignment.
  PutU32(image, kOptionalHeader + 16, kSectionAlignment);  // entry point
  // The address after the last section, already rounded to kSectionAlignment.
  PutU32(image, kOptionalHeader + kOptionalSizeOfImage, end);
  // The overlay is described by no section header and lies before any certificate.
  image += overlay;
  if (certificate) {
    // The certificate starts on an 8-byte boundary, and its directory entry holds that file offset
    // rather than an address.
    image.resize(pe::AlignUp(image.size(), 8), '\0');
    PutDirectory(image, kDirectoryCertificate, static_cast<uint32_t>(image.size()), static_cast<uint32_t>(certificate->size()));
    image += *certificate;
  }
  uint32_t checksum = kOptionalHeader + kOptionalCheckSum;
  // Computed only after every other byte is final, with the position of the checksum field passed
  // in; any later change to the image would leave it stale.
  PutU32(image, checksum, pe::PeChecksum(reinterpret_cast<const uint8_t*>(image.data()), image.size(), checksum));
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
