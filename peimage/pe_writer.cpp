// Writing the image again around a rebuilt resource section, in three
// phases: lay out (the new section, and where the sections after it and the
// bytes after them go), write the sections, write the headers. Sections
// before it stay where they are, byte for byte; the base relocation section
// after it (the only kind a linker puts there) moves with its growth. One
// resource may be streamed: its data go last in the resource section,
// written by their producer straight to where the image goes, and what
// depends on their size is placed once they are written. An image made in
// memory takes the same path through a sink that is a string.
#include <algorithm>
#include <cstring>

#include "common/little_endian.h"
#include "common/size_limit.h"
#include "peimage/bounds.h"
#include "peimage/checksum_sum.h"
#include "peimage/image_sink.h"
#include "peimage/memory_sink.h"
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

// The pieces the written image is read back in for its checksum.
constexpr size_t kChecksumPiece = 1 << 20;

bool WriteZeros(ImageSink& sink, uint64_t count) {
  static const char zeros[4096] = {};
  for (uint64_t left = count; left > 0;) {
    size_t piece = static_cast<size_t>(std::min<uint64_t>(left, sizeof zeros));
    if (!sink.Write(zeros, piece)) return false;
    left -= piece;
  }
  return true;
}

// One rewrite of one image: the original's bytes and layout, and the new
// layout once LayOut (and, for a streamed resource, Place) has made it.
class ImageWriter {
 public:
  ImageWriter(const std::string& original, const ImageLayout& layout)
      : original_(original), layout_(layout), resources_(layout.sections[layout.resourceSection]),
        directories_(layout.optionalOffset + kOptionalDataDirectories),
        relocationRva_(DirectoryRva(kDirectoryBaseRelocation)) {}

  // Builds the resource section from `resources` and, unless one of them is
  // `streamed` (its data to come), places every section after it and the
  // bytes after the sections. Ok, SectionsCannotMove or TooLarge.
  PeResult LayOut(const std::vector<Resource>& resources, const Resource* streamed);
  // Places the sections after the resources for `streamedSize` bytes of
  // streamed data: Ok, or TooLarge when the image would pass what it can hold.
  PeResult Place(uint64_t streamedSize);
  // The headers and the sections before the resources as they were, then
  // the new resource section (the streamed data from `stream`, when given),
  // the moved sections and the bytes after them. Ok, TooLarge or WriteFailed.
  PeResult WriteSections(ImageSink& sink, ResourceStream* stream);
  // Makes the headers describe the new layout, the streamed resource's
  // size known, and the checksum last, from the image read back once. Ok or
  // WriteFailed.
  PeResult WriteHeaders(ImageSink& sink, FinishingProgress* progress) const;

 private:
  uint32_t DirectoryRva(uint32_t index) const {
    return index < layout_.directoryCount ? Field(original_, directories_ + index * kDataDirectorySize) : 0u;
  }
  PeResult CheckOnlyRelocationsFollow() const;
  void PlaceSectionsAfterResources();
  void WriteSectionTable(std::string* headers) const;
  void WriteDataDirectories(std::string* headers) const;
  void WriteImageSizes(std::string* headers) const;
  bool WriteChecksum(ImageSink& sink, FinishingProgress* progress) const;

  const std::string& original_;
  const ImageLayout& layout_;
  const Section& resources_;  // the resource section as it was read
  size_t directories_;        // file offset of the data directories
  uint32_t relocationRva_;

  std::string section_;          // the rebuilt resource section, but for streamed data
  bool streaming_ = false;
  uint32_t streamedEntry_ = 0;   // the streamed resource's data entry in section_
  uint64_t streamedSize_ = 0;
  uint64_t sectionSize_ = 0;     // the section's size with its streamed data
  uint32_t rawSize_ = 0;         // its size in the file
  std::vector<Section> placed_;  // every section where it will lie
  uint64_t sectionsEnd_ = 0;     // the end of the sections' data in the new file
  uint64_t imageEnd_ = 0;        // the end of the last section in memory, aligned: the image's size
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
  placed_[layout_.resourceSection].virtualSize = static_cast<uint32_t>(sectionSize_);
  placed_[layout_.resourceSection].rawSize = rawSize_;
  uint64_t nextAddress = AlignUp(resources_.virtualAddress + sectionSize_, layout_.sectionAlignment);
  uint64_t nextOffset = static_cast<uint64_t>(resources_.rawOffset) + rawSize_;
  for (size_t i = layout_.resourceSection + 1; i < placed_.size(); ++i) {
    placed_[i].virtualAddress = static_cast<uint32_t>(nextAddress);
    if (placed_[i].rawSize) placed_[i].rawOffset = static_cast<uint32_t>(nextOffset);
    nextAddress = AlignUp(nextAddress + Extent(placed_[i]), layout_.sectionAlignment);
    nextOffset += placed_[i].rawSize;
  }
  sectionsEnd_ = nextOffset;
  imageEnd_ = nextAddress;
}

PeResult ImageWriter::LayOut(const std::vector<Resource>& resources, const Resource* streamed) {
  PeResult result = CheckOnlyRelocationsFollow();
  if (result != PeResult::Ok) return result;
  uint64_t dataSize = 0;
  for (const Resource& resource : resources) dataSize += resource.data.size() + 64;
  if (dataSize > kLargestPosition) return PeResult::TooLarge;
  streaming_ = streamed != nullptr;
  section_ = BuildResourceSection(resources, resources_.virtualAddress, streamed, &streamedEntry_);

  // What follows the sections' data (other than a certificate) is kept after them.
  uint64_t originalEnd = 0;
  for (const Section& s : layout_.sections) originalEnd = std::max<uint64_t>(originalEnd, static_cast<uint64_t>(s.rawOffset) + s.rawSize);
  uint64_t overlayEnd = original_.size();
  if (layout_.certificateSize && layout_.certificateOffset >= originalEnd) overlayEnd = layout_.certificateOffset;
  overlay_ = originalEnd < overlayEnd ? original_.substr(originalEnd, overlayEnd - originalEnd) : std::string();
  return streaming_ ? PeResult::Ok : Place(0);
}

PeResult ImageWriter::Place(uint64_t streamedSize) {
  // Like every resource's data, the streamed ones end on a 4-byte boundary.
  streamedSize_ = streamedSize;
  sectionSize_ = AlignUp(section_.size() + streamedSize, 4);
  uint64_t rawSize = AlignUp(sectionSize_, layout_.fileAlignment);
  if (streamedSize > kLargestPosition || resources_.rawOffset + rawSize > kLargestPosition) return PeResult::TooLarge;
  rawSize_ = static_cast<uint32_t>(rawSize);
  PlaceSectionsAfterResources();
  // The addresses and the image's size are 32-bit fields: none may wrap.
  if (sectionsEnd_ + overlay_.size() > kLargestPosition || imageEnd_ > UINT32_MAX) return PeResult::TooLarge;
  return PeResult::Ok;
}

PeResult ImageWriter::WriteSections(ImageSink& sink, ResourceStream* stream) {
  if (!sink.Seek(0) || !sink.Write(original_.data(), resources_.rawOffset) || !sink.Write(section_.data(), section_.size())) {
    return PeResult::WriteFailed;
  }
  if (streaming_) {
    uint64_t dataAt = sink.Position();
    if (!stream || !stream->WriteData(sink)) return PeResult::WriteFailed;
    PeResult placed = Place(sink.Position() - dataAt);
    if (placed != PeResult::Ok) return placed;
  }
  if (!WriteZeros(sink, uint64_t{resources_.rawOffset} + rawSize_ - sink.Position())) return PeResult::WriteFailed;
  for (size_t i = layout_.resourceSection + 1; i < placed_.size(); ++i) {
    const Section& from = layout_.sections[i];
    if (placed_[i].rawSize && !sink.Write(original_.data() + from.rawOffset, from.rawSize)) return PeResult::WriteFailed;
  }
  if (!sink.Write(overlay_.data(), overlay_.size()) || !sink.End()) return PeResult::WriteFailed;
  return PeResult::Ok;
}

void ImageWriter::WriteSectionTable(std::string* headers) const {
  for (size_t i = layout_.resourceSection; i < placed_.size(); ++i) {
    size_t header = layout_.sectionTableOffset + i * kSectionHeaderSize;
    PutField(*headers, header + kSectionVirtualSize, placed_[i].virtualSize);
    PutField(*headers, header + kSectionVirtualAddress, placed_[i].virtualAddress);
    PutField(*headers, header + kSectionRawSize, placed_[i].rawSize);
    PutField(*headers, header + kSectionRawOffset, placed_[i].rawOffset);
  }
}

// The resource directory's new size, the relocations where they moved to,
// and no certificate: the change broke its signature.
void ImageWriter::WriteDataDirectories(std::string* headers) const {
  PutField(*headers, directories_ + kDirectoryResource * kDataDirectorySize + 4, static_cast<uint32_t>(sectionSize_));
  if (relocationRva_) {
    for (size_t i = layout_.resourceSection + 1; i < placed_.size(); ++i) {
      const Section& from = layout_.sections[i];
      if (Holds(from, relocationRva_)) {
        PutField(*headers, directories_ + kDirectoryBaseRelocation * kDataDirectorySize,
                 relocationRva_ - from.virtualAddress + placed_[i].virtualAddress);
      }
    }
  }
  if (kDirectoryCertificate < layout_.directoryCount) {
    PutField(*headers, directories_ + kDirectoryCertificate * kDataDirectorySize, 0);
    PutField(*headers, directories_ + kDirectoryCertificate * kDataDirectorySize + 4, 0);
  }
}

void ImageWriter::WriteImageSizes(std::string* headers) const {
  const Section& last = placed_.back();
  PutField(*headers, layout_.optionalOffset + kOptionalSizeOfImage,
           static_cast<uint32_t>(AlignUp(static_cast<uint64_t>(last.virtualAddress) + Extent(last), layout_.sectionAlignment)));
  // The initialized data grow or shrink with the resource section's raw size.
  if (resources_.characteristics & kSectionContainsInitializedData) {
    uint32_t initialized = Field(*headers, layout_.optionalOffset + kOptionalSizeOfInitializedData);
    // A stub that understates it (hostile, or hand-made) is not wrapped round.
    int64_t grown = int64_t{initialized} - resources_.rawSize + rawSize_;
    PutField(*headers, layout_.optionalOffset + kOptionalSizeOfInitializedData,
             static_cast<uint32_t>(std::clamp<int64_t>(grown, 0, UINT32_MAX)));
  }
}

// Reads the written image back once to sum it, then fills in the checksum.
bool ImageWriter::WriteChecksum(ImageSink& sink, FinishingProgress* progress) const {
  uint64_t size = sink.Position();
  size_t field = layout_.optionalOffset + kOptionalCheckSum;
  ChecksumSum sum(field);
  std::string piece(static_cast<size_t>(std::min<uint64_t>(size, kChecksumPiece)), '\0');
  if (!sink.Seek(0)) return false;
  for (uint64_t done = 0; done < size;) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(size - done, piece.size()));
    if (!sink.Read(&piece[0], length)) return false;
    sum.Add(reinterpret_cast<const uint8_t*>(piece.data()), length);
    done += length;
    if (progress) progress->Finishing(done, size);
  }
  uint8_t checksum[4];
  StoreLittleEndian32(checksum, sum.Finish());
  return sink.Seek(field) && sink.Write(checksum, 4) && sink.Seek(size);
}

PeResult ImageWriter::WriteHeaders(ImageSink& sink, FinishingProgress* progress) const {
  uint64_t end = sink.Position();
  std::string headers = original_.substr(0, layout_.sectionTableOffset + layout_.sections.size() * kSectionHeaderSize);
  WriteSectionTable(&headers);
  WriteDataDirectories(&headers);
  WriteImageSizes(&headers);
  if (!sink.Seek(0) || !sink.Write(headers.data(), headers.size())) return PeResult::WriteFailed;
  if (streaming_) {
    uint8_t size[4];
    StoreLittleEndian32(size, static_cast<uint32_t>(streamedSize_));
    if (!sink.Seek(resources_.rawOffset + uint64_t{streamedEntry_} + 4) || !sink.Write(size, 4)) return PeResult::WriteFailed;
  }
  return sink.Seek(end) && WriteChecksum(sink, progress) ? PeResult::Ok : PeResult::WriteFailed;
}

// The resources with (type, name) in one language and without its data,
// to be streamed: the language (and code page) it has, or `language`.
std::vector<Resource> WithStreamed(const std::vector<Resource>& resources, uint16_t type, uint16_t name,
                                   uint16_t language) {
  Resource streamed{ResourceKey::Id(type), ResourceKey::Id(name), language, 0, std::string()};
  std::vector<Resource> others;
  bool found = false;
  for (const Resource& resource : resources) {
    bool same = resource.type == streamed.type && resource.name == streamed.name;
    if (same && !found) {
      streamed.language = resource.language;  // as SetResource keeps it
      streamed.codePage = resource.codePage;
    }
    found = found || same;
    if (!same) others.push_back(resource);
  }
  others.push_back(std::move(streamed));
  return others;
}

}  // namespace

PeResult PeImage::Write(std::string* out) const {
  ImageWriter writer(bytes_, layout_);
  PeResult result = writer.LayOut(resources_, nullptr);
  if (result != PeResult::Ok) return result;
  out->clear();
  MemorySink sink(out);
  result = writer.WriteSections(sink, nullptr);
  return result == PeResult::Ok ? writer.WriteHeaders(sink, nullptr) : result;
}

PeResult PeImage::WriteStreamed(ImageSink& sink, uint16_t type, uint16_t name, uint16_t language, ResourceStream& data,
                                FinishingProgress* progress) const {
  std::vector<Resource> resources = WithStreamed(resources_, type, name, language);
  ImageWriter writer(bytes_, layout_);
  PeResult result = writer.LayOut(resources, &resources.back());
  if (result == PeResult::Ok) result = writer.WriteSections(sink, &data);
  return result == PeResult::Ok ? writer.WriteHeaders(sink, progress) : result;
}

PeResult PeImage::CheckStreamedSize(uint16_t type, uint16_t name, uint64_t size) const {
  std::vector<Resource> resources = WithStreamed(resources_, type, name, 0);
  ImageWriter writer(bytes_, layout_);
  PeResult result = writer.LayOut(resources, &resources.back());
  return result == PeResult::Ok ? writer.Place(size) : result;
}

}  // namespace pe
