// Writing the image again around a rebuilt resource section. Sections before
// it stay where they are, byte for byte; the base relocation section after
// it (the only kind a linker puts there) moves with its growth.
#include <cstring>

#include "common/little_endian.h"
#include "common/size_limit.h"
#include "peimage/bounds.h"
#include "peimage/pe_format.h"
#include "peimage/pe_image.h"

using namespace pe_format;

namespace pe {
namespace {

uint32_t Field(const std::string& bytes, size_t at) { return LoadLittleEndian32(reinterpret_cast<const uint8_t*>(bytes.data()) + at); }

void PutField(std::string& bytes, size_t at, uint32_t value) {
  StoreLittleEndian32(reinterpret_cast<uint8_t*>(&bytes[at]), value);
}

}  // namespace

PeResult PeImage::Write(std::string* out) const {
  const Section& resources = layout_.sections[layout_.resourceSection];
  size_t directories = layout_.optionalOffset + kOptionalDataDirectories;
  auto directoryRva = [&](uint32_t index) { return index < layout_.directoryCount ? Field(bytes_, directories + index * 8) : 0u; };
  uint32_t relocationRva = directoryRva(kDirectoryBaseRelocation);

  // Only the base relocation section may follow: nothing refers into it but
  // its data directory, so it can move.
  for (size_t i = layout_.resourceSection + 1; i < layout_.sections.size(); ++i) {
    const Section& section = layout_.sections[i];
    bool relocations = relocationRva >= section.virtualAddress &&
                       relocationRva < section.virtualAddress + std::max(section.virtualSize, section.rawSize);
    if (!relocations) return PeResult::SectionsCannotMove;
    for (uint32_t index = 0; index < layout_.directoryCount; ++index) {
      if (index == kDirectoryBaseRelocation || index == kDirectoryCertificate) continue;
      uint32_t rva = directoryRva(index);
      if (rva >= section.virtualAddress && rva < section.virtualAddress + std::max(section.virtualSize, section.rawSize)) {
        return PeResult::SectionsCannotMove;
      }
    }
  }

  uint64_t dataSize = 0;
  for (const Resource& resource : resources_) dataSize += resource.data.size() + 64;
  if (dataSize > kLargestPosition) return PeResult::TooLarge;
  std::string section = BuildResourceSection(resources_, resources.virtualAddress);
  uint32_t newRawSize = static_cast<uint32_t>(AlignUp(section.size(), layout_.fileAlignment));

  // Where the sections after it go: on past the new raw data and virtual size.
  std::vector<Section> placed = layout_.sections;
  placed[layout_.resourceSection].virtualSize = static_cast<uint32_t>(section.size());
  placed[layout_.resourceSection].rawSize = newRawSize;
  uint64_t nextAddress = AlignUp(resources.virtualAddress + static_cast<uint64_t>(section.size()), layout_.sectionAlignment);
  uint64_t nextOffset = static_cast<uint64_t>(resources.rawOffset) + newRawSize;
  for (size_t i = layout_.resourceSection + 1; i < placed.size(); ++i) {
    placed[i].virtualAddress = static_cast<uint32_t>(nextAddress);
    if (placed[i].rawSize) placed[i].rawOffset = static_cast<uint32_t>(nextOffset);
    nextAddress = AlignUp(nextAddress + std::max(placed[i].virtualSize, placed[i].rawSize), layout_.sectionAlignment);
    nextOffset += placed[i].rawSize;
  }

  // What follows the sections' data (other than a certificate) is kept after them.
  uint64_t sectionsEnd = 0;
  for (const Section& s : layout_.sections) sectionsEnd = std::max<uint64_t>(sectionsEnd, static_cast<uint64_t>(s.rawOffset) + s.rawSize);
  uint64_t overlayEnd = bytes_.size();
  if (layout_.certificateSize && layout_.certificateOffset >= sectionsEnd) overlayEnd = layout_.certificateOffset;
  std::string overlay = sectionsEnd < overlayEnd ? bytes_.substr(sectionsEnd, overlayEnd - sectionsEnd) : std::string();
  if (nextOffset + overlay.size() > kLargestPosition) return PeResult::TooLarge;

  // The headers and every section before the resources, as they were.
  std::string image = bytes_.substr(0, resources.rawOffset);
  image += section;
  image.resize(resources.rawOffset + newRawSize, '\0');
  for (size_t i = layout_.resourceSection + 1; i < placed.size(); ++i) {
    if (placed[i].rawSize) image += bytes_.substr(layout_.sections[i].rawOffset, layout_.sections[i].rawSize);
  }
  image += overlay;

  for (size_t i = layout_.resourceSection; i < placed.size(); ++i) {
    size_t header = layout_.sectionTableOffset + i * kSectionHeaderSize;
    PutField(image, header + kSectionVirtualSize, placed[i].virtualSize);
    PutField(image, header + kSectionVirtualAddress, placed[i].virtualAddress);
    PutField(image, header + kSectionRawSize, placed[i].rawSize);
    PutField(image, header + kSectionRawOffset, placed[i].rawOffset);
  }
  PutField(image, directories + kDirectoryResource * kDataDirectorySize + 4, static_cast<uint32_t>(section.size()));
  if (relocationRva && layout_.resourceSection + 1 < placed.size()) {
    for (size_t i = layout_.resourceSection + 1; i < placed.size(); ++i) {
      uint32_t from = layout_.sections[i].virtualAddress;
      if (relocationRva >= from && relocationRva < from + std::max(layout_.sections[i].virtualSize, layout_.sections[i].rawSize)) {
        PutField(image, directories + kDirectoryBaseRelocation * kDataDirectorySize,
                 relocationRva - from + placed[i].virtualAddress);
      }
    }
  }
  if (kDirectoryCertificate < layout_.directoryCount) {
    PutField(image, directories + kDirectoryCertificate * kDataDirectorySize, 0);
    PutField(image, directories + kDirectoryCertificate * kDataDirectorySize + 4, 0);
  }
  const Section& last = placed.back();
  PutField(image, layout_.optionalOffset + kOptionalSizeOfImage,
           static_cast<uint32_t>(AlignUp(static_cast<uint64_t>(last.virtualAddress) + std::max(last.virtualSize, last.rawSize),
                                         layout_.sectionAlignment)));
  // The initialized data grow or shrink with the resource section's raw size.
  if (resources.characteristics & kSectionContainsInitializedData) {
    uint32_t initialized = Field(image, layout_.optionalOffset + kOptionalSizeOfInitializedData);
    PutField(image, layout_.optionalOffset + kOptionalSizeOfInitializedData, initialized - resources.rawSize + newRawSize);
  }
  size_t checksum = layout_.optionalOffset + kOptionalCheckSum;
  PutField(image, checksum, PeChecksum(reinterpret_cast<const uint8_t*>(image.data()), image.size(), checksum));
  *out = std::move(image);
  return PeResult::Ok;
}

}  // namespace pe
