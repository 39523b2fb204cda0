#include "peimage/pe_layout.h"

#include <algorithm>
#include <set>

#include "common/little_endian.h"
#include "peimage/bounds.h"
#include "peimage/pe_format.h"

using namespace pe_format;

namespace pe {
namespace {

// The MS-DOS, PE and optional headers: where the section table lies, how
// many entries it has, the alignments and the data directories' count.
// Ok, NotPe, WrongMachine or NotPe32.
PeResult ReadHeaders(const uint8_t* bytes, size_t size, ImageLayout* layout, uint32_t* sectionCount) {
  if (!Inside(0, kPeOffsetField + 4, size) || LoadLittleEndian16(bytes) != kDosSignature) return PeResult::NotPe;
  layout->peOffset = LoadLittleEndian32(bytes + kPeOffsetField);
  if (!Inside(layout->peOffset, 4 + kFileHeaderSize, size) || LoadLittleEndian32(bytes + layout->peOffset) != kPeSignature) {
    return PeResult::NotPe;
  }
  const uint8_t* file = bytes + layout->peOffset + 4;
  if (LoadLittleEndian16(file) != kMachineI386) return PeResult::WrongMachine;
  *sectionCount = LoadLittleEndian16(file + 2);
  layout->optionalSize = LoadLittleEndian16(file + 16);
  layout->optionalOffset = layout->peOffset + 4 + kFileHeaderSize;
  if (layout->optionalSize < kOptionalDataDirectories || !Inside(layout->optionalOffset, layout->optionalSize, size)) {
    return PeResult::NotPe;
  }
  const uint8_t* optional = bytes + layout->optionalOffset;
  if (LoadLittleEndian16(optional) != kPe32Magic) return PeResult::NotPe32;
  layout->sectionAlignment = LoadLittleEndian32(optional + kOptionalSectionAlignment);
  layout->fileAlignment = LoadLittleEndian32(optional + kOptionalFileAlignment);
  layout->checksum = LoadLittleEndian32(optional + kOptionalCheckSum);
  uint32_t directories = LoadLittleEndian32(optional + kOptionalNumberOfRvaAndSizes);
  uint32_t room = (layout->optionalSize - kOptionalDataDirectories) / kDataDirectorySize;
  layout->directoryCount = directories < room ? directories : room;
  // Alignments are powers of two from 512 (files) and no larger than 64 KiB.
  auto powerOfTwo = [](uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
  if (!powerOfTwo(layout->fileAlignment) || !powerOfTwo(layout->sectionAlignment) || layout->fileAlignment < 512 ||
      layout->fileAlignment > 0x10000 || layout->sectionAlignment < layout->fileAlignment) {
    return PeResult::NotPe;
  }
  layout->sectionTableOffset = layout->optionalOffset + layout->optionalSize;
  return PeResult::Ok;
}

// The section table: each section's data inside the file, the sections in
// address order and apart, their data in the same order and apart. Ok or
// BadSections.
PeResult ReadSections(const uint8_t* bytes, size_t size, uint32_t sectionCount, ImageLayout* layout) {
  if (sectionCount == 0 || sectionCount > kMaxSections ||
      !Inside(layout->sectionTableOffset, static_cast<uint64_t>(sectionCount) * kSectionHeaderSize, size)) {
    return PeResult::BadSections;
  }
  // The headers end with the section table, before any section's data: the
  // writer keeps them in place and patches them after rebuilding a section.
  uint64_t rawEnd = layout->sectionTableOffset + static_cast<uint64_t>(sectionCount) * kSectionHeaderSize;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint8_t* header = bytes + layout->sectionTableOffset + i * kSectionHeaderSize;
    Section section;
    size_t nameLength = 0;
    while (nameLength < 8 && header[nameLength]) ++nameLength;
    section.name.assign(reinterpret_cast<const char*>(header), nameLength);
    section.virtualSize = LoadLittleEndian32(header + kSectionVirtualSize);
    section.virtualAddress = LoadLittleEndian32(header + kSectionVirtualAddress);
    section.rawSize = LoadLittleEndian32(header + kSectionRawSize);
    section.rawOffset = LoadLittleEndian32(header + kSectionRawOffset);
    section.characteristics = LoadLittleEndian32(header + kSectionCharacteristics);
    if (section.rawSize != 0 && !Inside(section.rawOffset, section.rawSize, size)) return PeResult::BadSections;
    // In address order and apart, as every linker lays them out: an address
    // then names the bytes of one section, and the writer can move the last.
    if (!layout->sections.empty()) {
      const Section& previous = layout->sections.back();
      if (section.virtualAddress < static_cast<uint64_t>(previous.virtualAddress) +
                                       std::max(previous.virtualSize, previous.rawSize)) {
        return PeResult::BadSections;
      }
    }
    // Their data in the same order in the file, apart: the writer rebuilds
    // one section's data without touching another's.
    if (section.rawSize != 0) {
      if (section.rawOffset < rawEnd) return PeResult::BadSections;
      rawEnd = static_cast<uint64_t>(section.rawOffset) + section.rawSize;
    }
    layout->sections.push_back(section);
  }
  return PeResult::Ok;
}

// The certificate table (a file offset) and the resource directory, which
// must open a section of its own: the writer rebuilds that whole section.
// Ok, BadSections (a certificate outside the file), NoResources or BadResources.
PeResult FindResourceSection(const uint8_t* bytes, size_t size, ImageLayout* layout) {
  auto directory = [&](uint32_t index, uint32_t* rva, uint32_t* length) {
    *rva = *length = 0;
    if (index >= layout->directoryCount) return;
    const uint8_t* entry = bytes + layout->optionalOffset + kOptionalDataDirectories + index * kDataDirectorySize;
    *rva = LoadLittleEndian32(entry);
    *length = LoadLittleEndian32(entry + 4);
  };
  directory(kDirectoryCertificate, &layout->certificateOffset, &layout->certificateSize);
  if (layout->certificateSize && !Inside(layout->certificateOffset, layout->certificateSize, size)) {
    return PeResult::BadSections;
  }
  directory(kDirectoryResource, &layout->resourceRva, &layout->resourceSize);
  if (layout->resourceRva == 0 || layout->resourceSize == 0) return PeResult::NoResources;
  for (size_t i = 0; i < layout->sections.size(); ++i) {
    const Section& section = layout->sections[i];
    if (layout->resourceRva == section.virtualAddress) {
      if (layout->resourceSize > section.rawSize) return PeResult::BadResources;
      layout->resourceSection = i;
      return PeResult::Ok;
    }
  }
  return PeResult::BadResources;
}

class ResourceWalk {
 public:
  // The section was found inside the file, so `limit_` is the directory's
  // size; the bound by the file guards against a reader change that forgot to.
  ResourceWalk(const uint8_t* bytes, size_t size, const ImageLayout& layout, size_t base)
      : bytes_(bytes), layout_(layout), base_(base),
        limit_(base <= size ? std::min<uint64_t>(layout.resourceSize, size - base) : 0) {}

  PeResult Table(uint32_t offset, int level, ResourceLeaf* leaf, std::vector<ResourceLeaf>* leaves);

 private:
  bool ReadKey(uint32_t field, ResourceKey* key);

  const uint8_t* bytes_;
  const ImageLayout& layout_;
  size_t base_;     // file offset of the resource directory
  uint64_t limit_;  // its length
  std::set<uint32_t> visited_;
};

// A name field: an identifier, or (high bit) the offset of a counted UTF-16 string.
bool ResourceWalk::ReadKey(uint32_t field, ResourceKey* key) {
  *key = ResourceKey{};
  if (!(field & kResourceHighBit)) {
    key->id = static_cast<uint16_t>(field);
    return true;
  }
  uint32_t at = field & ~kResourceHighBit;
  if (!Inside(at, 2, limit_)) return false;
  uint32_t length = LoadLittleEndian16(bytes_ + base_ + at);
  if (!Inside(static_cast<uint64_t>(at) + 2, 2ull * length, limit_)) return false;
  key->isString = true;
  for (uint32_t i = 0; i < length; ++i) {
    key->name.push_back(static_cast<char16_t>(LoadLittleEndian16(bytes_ + base_ + at + 2 + 2 * i)));
  }
  return true;
}

PeResult ResourceWalk::Table(uint32_t offset, int level, ResourceLeaf* leaf, std::vector<ResourceLeaf>* leaves) {
  if (!visited_.insert(offset).second) return PeResult::BadResources;  // shared or looping back
  if (!Inside(offset, kResourceTableSize, limit_)) return PeResult::BadResources;
  const uint8_t* table = bytes_ + base_ + offset;
  uint32_t count = LoadLittleEndian16(table + 12) + LoadLittleEndian16(table + 14);
  if (!Inside(static_cast<uint64_t>(offset) + kResourceTableSize, static_cast<uint64_t>(count) * kResourceEntrySize,
              limit_)) {
    return PeResult::BadResources;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = table + kResourceTableSize + i * kResourceEntrySize;
    ResourceKey key;
    if (!ReadKey(LoadLittleEndian32(entry), &key)) return PeResult::BadResources;
    uint32_t target = LoadLittleEndian32(entry + 4);
    bool subdirectory = target & kResourceHighBit;
    if (level == 0) leaf->type = key;
    if (level == 1) leaf->name = key;
    if (level < kResourceLevels - 1) {
      if (!subdirectory) return PeResult::BadResources;
      PeResult result = Table(target & ~kResourceHighBit, level + 1, leaf, leaves);
      if (result != PeResult::Ok) return result;
      continue;
    }
    // The language level: each entry leads to a data entry.
    if (subdirectory || key.isString || !Inside(target, kResourceDataEntrySize, limit_)) {
      return PeResult::BadResources;
    }
    const uint8_t* data = bytes_ + base_ + target;
    leaf->language = key.id;
    leaf->length = LoadLittleEndian32(data + 4);
    leaf->codePage = LoadLittleEndian32(data + 8);
    if (!RvaToOffset(layout_, LoadLittleEndian32(data), leaf->length, &leaf->offset)) return PeResult::BadResources;
    leaves->push_back(*leaf);
  }
  return PeResult::Ok;
}

}  // namespace

bool RvaToOffset(const ImageLayout& layout, uint32_t rva, uint32_t length, size_t* offset) {
  for (const Section& section : layout.sections) {
    uint64_t start = section.virtualAddress;
    if (rva < start || !Inside(rva - start, length, section.rawSize)) continue;
    *offset = static_cast<size_t>(section.rawOffset + (rva - start));
    return true;
  }
  return false;
}

PeResult ReadLayout(const uint8_t* bytes, size_t size, ImageLayout* layout) {
  *layout = ImageLayout{};
  uint32_t sectionCount = 0;
  PeResult result = ReadHeaders(bytes, size, layout, &sectionCount);
  if (result == PeResult::Ok) result = ReadSections(bytes, size, sectionCount, layout);
  if (result == PeResult::Ok) result = FindResourceSection(bytes, size, layout);
  return result;
}

PeResult WalkResources(const uint8_t* bytes, size_t size, const ImageLayout& layout,
                       std::vector<ResourceLeaf>* leaves) {
  leaves->clear();
  ResourceWalk walk(bytes, size, layout, layout.sections[layout.resourceSection].rawOffset);
  ResourceLeaf leaf{};
  return walk.Table(0, 0, &leaf, leaves);
}

}  // namespace pe
