// Writing the image again around a rebuilt resource section, in three
// phases: lay out (the new section, and where the sections after it and the
// bytes after them go), write the sections, write the headers. Sections
// before it stay where they are, byte for byte; the base relocation section
// after it (the only kind a linker puts there) moves with its growth.
#include <algorithm>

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

// How far a section reaches in memory: its virtual size, or its raw data where they are longer.
uint32_t Extent(const Section& section) { return std::max(section.virtualSize, section.rawSize); }

bool Holds(const Section& section, uint32_t rva) {
  return rva >= section.virtualAddress && rva < static_cast<uint64_t>(section.virtualAddress) + Extent(section);
}

// One rewrite of one image: the original's bytes and layout, and the new
// layout once LayOut has made it.
class ImageWriter {
 public:
  ImageWriter(const std::string& original, const ImageLayout& layout)
      : original_(original), layout_(layout), resources_(layout.sections[layout.resourceSection]),
        directories_(layout.optionalOffset + kOptionalDataDirectories),
        relocationRva_(DirectoryRva(kDirectoryBaseRelocation)) {}

  // Builds the resource section from `resources` and places every section
  // after it and the bytes after the sections. Ok, SectionsCannotMove or TooLarge.
  PeResult LayOut(const std::vector<Resource>& resources);
  // The headers and the sections before the resources as they were, then
  // the new resource section, the moved sections and the bytes after them.
  std::string WriteSections() const;
  // Makes the headers of `image` describe the new layout, checksum last.
  void WriteHeaders(std::string* image) const;

 private:
  uint32_t DirectoryRva(uint32_t index) const {
    return index < layout_.directoryCount ? Field(original_, directories_ + index * kDataDirectorySize) : 0u;
  }
  PeResult CheckOnlyRelocationsFollow() const;
  void PlaceSectionsAfterResources();
  void WriteSectionTable(std::string* image) const;
  void WriteDataDirectories(std::string* image) const;
  void WriteImageSizes(std::string* image) const;

  const std::string& original_;
  const ImageLayout& layout_;
  const Section& resources_;  // the resource section as it was read
  size_t directories_;        // file offset of the data directories
  uint32_t relocationRva_;

  std::string section_;          // the rebuilt resource section
  uint32_t rawSize_ = 0;         // its size in the file
  std::vector<Section> placed_;  // every section where it will lie
  uint64_t sectionsEnd_ = 0;     // the end of the sections' data in the new file
  std::string overlay_;          // what followed the sections' data (other than a certificate)
};

// Only the base relocation section may follow: nothing refers into it but
// its data directory, so it can move.
PeResult ImageWriter::CheckOnlyRelocationsFollow() const {
  for (size_t i = layout_.resourceSection + 1; i < layout_.sections.size(); ++i) {
    const Section& section = layout_.sections[i];
    if (!Holds(section, relocationRva_)) return PeResult::SectionsCannotMove;
    for (uint32_t index = 0; index < layout_.directoryCount; ++index) {
      if (index == kDirectoryBaseRelocation || index == kDirectoryCertificate) continue;
      if (Holds(section, DirectoryRva(index))) return PeResult::SectionsCannotMove;
    }
  }
  return PeResult::Ok;
}

// The sections after the resources go on past its new raw data and virtual size.
void ImageWriter::PlaceSectionsAfterResources() {
  placed_ = layout_.sections;
  placed_[layout_.resourceSection].virtualSize = static_cast<uint32_t>(section_.size());
  placed_[layout_.resourceSection].rawSize = rawSize_;
  uint64_t nextAddress = AlignUp(resources_.virtualAddress + static_cast<uint64_t>(section_.size()), layout_.sectionAlignment);
  uint64_t nextOffset = static_cast<uint64_t>(resources_.rawOffset) + rawSize_;
  for (size_t i = layout_.resourceSection + 1; i < placed_.size(); ++i) {
    placed_[i].virtualAddress = static_cast<uint32_t>(nextAddress);
    if (placed_[i].rawSize) placed_[i].rawOffset = static_cast<uint32_t>(nextOffset);
    nextAddress = AlignUp(nextAddress + Extent(placed_[i]), layout_.sectionAlignment);
    nextOffset += placed_[i].rawSize;
  }
  sectionsEnd_ = nextOffset;
}

PeResult ImageWriter::LayOut(const std::vector<Resource>& resources) {
  PeResult result = CheckOnlyRelocationsFollow();
  if (result != PeResult::Ok) return result;
  uint64_t dataSize = 0;
  for (const Resource& resource : resources) dataSize += resource.data.size() + 64;
  if (dataSize > kLargestPosition) return PeResult::TooLarge;
  section_ = BuildResourceSection(resources, resources_.virtualAddress);
  rawSize_ = static_cast<uint32_t>(AlignUp(section_.size(), layout_.fileAlignment));
  PlaceSectionsAfterResources();

  // What follows the sections' data (other than a certificate) is kept after them.
  uint64_t originalEnd = 0;
  for (const Section& s : layout_.sections) originalEnd = std::max<uint64_t>(originalEnd, static_cast<uint64_t>(s.rawOffset) + s.rawSize);
  uint64_t overlayEnd = original_.size();
  if (layout_.certificateSize && layout_.certificateOffset >= originalEnd) overlayEnd = layout_.certificateOffset;
  overlay_ = originalEnd < overlayEnd ? original_.substr(originalEnd, overlayEnd - originalEnd) : std::string();
  if (sectionsEnd_ + overlay_.size() > kLargestPosition) return PeResult::TooLarge;
  return PeResult::Ok;
}

std::string ImageWriter::WriteSections() const {
  std::string image = original_.substr(0, resources_.rawOffset);
  image += section_;
  image.resize(resources_.rawOffset + rawSize_, '\0');
  for (size_t i = layout_.resourceSection + 1; i < placed_.size(); ++i) {
    if (placed_[i].rawSize) image += original_.substr(layout_.sections[i].rawOffset, layout_.sections[i].rawSize);
  }
  image += overlay_;
  return image;
}

void ImageWriter::WriteSectionTable(std::string* image) const {
  for (size_t i = layout_.resourceSection; i < placed_.size(); ++i) {
    size_t header = layout_.sectionTableOffset + i * kSectionHeaderSize;
    PutField(*image, header + kSectionVirtualSize, placed_[i].virtualSize);
    PutField(*image, header + kSectionVirtualAddress, placed_[i].virtualAddress);
    PutField(*image, header + kSectionRawSize, placed_[i].rawSize);
    PutField(*image, header + kSectionRawOffset, placed_[i].rawOffset);
  }
}

// The resource directory's new size, the relocations where they moved to,
// and no certificate: the change broke its signature.
void ImageWriter::WriteDataDirectories(std::string* image) const {
  PutField(*image, directories_ + kDirectoryResource * kDataDirectorySize + 4, static_cast<uint32_t>(section_.size()));
  if (relocationRva_) {
    for (size_t i = layout_.resourceSection + 1; i < placed_.size(); ++i) {
      const Section& from = layout_.sections[i];
      if (Holds(from, relocationRva_)) {
        PutField(*image, directories_ + kDirectoryBaseRelocation * kDataDirectorySize,
                 relocationRva_ - from.virtualAddress + placed_[i].virtualAddress);
      }
    }
  }
  if (kDirectoryCertificate < layout_.directoryCount) {
    PutField(*image, directories_ + kDirectoryCertificate * kDataDirectorySize, 0);
    PutField(*image, directories_ + kDirectoryCertificate * kDataDirectorySize + 4, 0);
  }
}

void ImageWriter::WriteImageSizes(std::string* image) const {
  const Section& last = placed_.back();
  PutField(*image, layout_.optionalOffset + kOptionalSizeOfImage,
           static_cast<uint32_t>(AlignUp(static_cast<uint64_t>(last.virtualAddress) + Extent(last), layout_.sectionAlignment)));
  // The initialized data grow or shrink with the resource section's raw size.
  if (resources_.characteristics & kSectionContainsInitializedData) {
    uint32_t initialized = Field(*image, layout_.optionalOffset + kOptionalSizeOfInitializedData);
    PutField(*image, layout_.optionalOffset + kOptionalSizeOfInitializedData, initialized - resources_.rawSize + rawSize_);
  }
}

void ImageWriter::WriteHeaders(std::string* image) const {
  WriteSectionTable(image);
  WriteDataDirectories(image);
  WriteImageSizes(image);
  size_t checksum = layout_.optionalOffset + kOptionalCheckSum;
  PutField(*image, checksum, PeChecksum(reinterpret_cast<const uint8_t*>(image->data()), image->size(), checksum));
}

}  // namespace

PeResult PeImage::Write(std::string* out) const {
  ImageWriter writer(bytes_, layout_);
  PeResult result = writer.LayOut(resources_);
  if (result != PeResult::Ok) return result;
  std::string image = writer.WriteSections();
  writer.WriteHeaders(&image);
  *out = std::move(image);
  return PeResult::Ok;
}

}  // namespace pe
