// Reading a 32-bit PE image and writing it again with resources replaced or
// added: what crateload pack does to a stub. Everything else of the image is
// kept: headers, sections, imports, relocations, the other resources. The
// resource section is rebuilt and the sections after it are moved, and the
// headers (section table, data directories, SizeOfImage,
// SizeOfInitializedData) and the checksum are made to agree. A certificate
// table cannot survive the change and is dropped; the image must be signed
// again.
//
// Every offset and size read from an image is checked against what the
// image holds before it is used; a fault is a returned code, never a crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peimage/image_sink.h"

namespace pe {

enum class PeResult {
  Ok,
  NotPe,              // no MS-DOS or PE signature, or headers cut short
  WrongMachine,       // not an i386 image
  NotPe32,            // not the PE32 optional header
  BadSections,        // the section table or a section's data lie outside the file
  NoResources,        // no resource directory
  BadResources,       // the resource tree leaves its section, loops, or goes too deep
  SectionsCannotMove, // a section after the resource section holds more than relocations
  TooLarge,           // the new image would pass 2 GiB
  WriteFailed,        // the destination, or a streamed resource's producer, failed
};

// What a result means, as the end of a sentence ("not a PE image").
const char* PeResultSentence(PeResult result);

// A resource type or name: an integer identifier or a string.
struct ResourceKey {
  bool isString = false;
  uint16_t id = 0;
  std::u16string name;

  static ResourceKey Id(uint16_t id);
  bool operator==(const ResourceKey& other) const;
  // The order of a resource directory: strings (ordinal) before identifiers (ascending).
  bool operator<(const ResourceKey& other) const;
};

struct Resource {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::string data;
};

struct Section {
  std::string name;
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawOffset = 0;
  uint32_t rawSize = 0;
  uint32_t characteristics = 0;
};

// Where an image's headers and sections lie, as the reader found them.
struct ImageLayout {
  uint32_t peOffset = 0;
  uint32_t optionalOffset = 0;
  uint32_t optionalSize = 0;
  uint32_t sectionTableOffset = 0;
  uint32_t directoryCount = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t checksum = 0;
  uint32_t certificateOffset = 0;  // a file offset, unlike the other directories
  uint32_t certificateSize = 0;
  uint32_t resourceRva = 0;
  uint32_t resourceSize = 0;
  size_t resourceSection = 0;
  std::vector<Section> sections;
};

class PeImage {
 public:
  // Reads the image held in `bytes` (which it copies). Ok, or the first
  // fault found.
  PeResult Read(const uint8_t* bytes, size_t size);

  const std::vector<Section>& Sections() const { return layout_.sections; }
  // Every resource, in the order of the directory: type, name, language.
  const std::vector<Resource>& Resources() const { return resources_; }
  bool HasCertificate() const { return layout_.certificateSize != 0; }
  uint32_t Checksum() const { return layout_.checksum; }

  // The resource of integer type and name (any language), or none.
  const Resource* Find(uint16_t type, uint16_t name) const;
  // How many languages resource (type, name) exists in.
  size_t LanguageCount(uint16_t type, uint16_t name) const;

  // Gives resource (type, name) these data: replaces it in every language it
  // has (keeping one: the first), or adds it in `language`.
  void SetResource(uint16_t type, uint16_t name, std::string data, uint16_t language);
  // Removes resource (type, name) in every language.
  void RemoveResource(uint16_t type, uint16_t name);
  // The lowest identifier from 1 up that no resource of `type` uses.
  uint16_t FreeId(uint16_t type, uint16_t after = 0) const;

  // The image with the resource section rebuilt from Resources(). Ok,
  // SectionsCannotMove or TooLarge.
  PeResult Write(std::string* out) const;

  // The same image written to `sink`, resource (type, name) streamed in by
  // `data`: its data go last in the resource section, in the language the
  // resource has (or `language`), and everything that depends on their
  // size (the section's sizes, the data directories, SizeOfImage, the
  // resource's size, the checksum) is filled in once they are written; the
  // image is read back once for the checksum, which `progress` (when given)
  // hears of. Ok, SectionsCannotMove, TooLarge or WriteFailed.
  PeResult WriteStreamed(ImageSink& sink, uint16_t type, uint16_t name, uint16_t language, ResourceStream& data,
                         FinishingProgress* progress) const;
  // Whether WriteStreamed can make an image whose streamed resource holds
  // `size` bytes, told before anything is written: Ok, SectionsCannotMove
  // or TooLarge.
  PeResult CheckStreamedSize(uint16_t type, uint16_t name, uint64_t size) const;

 private:
  std::string bytes_;
  ImageLayout layout_;
  std::vector<Resource> resources_;
};

// Where the data of resource (type, name) lie in the image in `bytes`, the
// first language the directory lists, without copying anything: false when
// the bytes are no PE image this reader accepts or hold no such resource.
// `languages`, when given, receives how many languages the resource exists in.
bool FindResourceBytes(const uint8_t* bytes, size_t size, uint16_t type, uint16_t name, size_t* offset,
                       size_t* length, size_t* languages = nullptr);

// The bytes of a resource section at `rva` that holds `resources`: the
// directory tables (type, name, language; each table's named entries first,
// then identifiers in ascending order), the data entries, the names, then
// the data, each on a 4-byte boundary. When `streamed` (one of
// `resources`) is given, its data are left out: they follow the section
// built, and `streamedEntry` receives where its data entry lies, whose size
// field is filled in once they are written.
std::string BuildResourceSection(const std::vector<Resource>& resources, uint32_t rva, const Resource* streamed = nullptr,
                                 uint32_t* streamedEntry = nullptr);

// The PE checksum of an image: its 16-bit words summed with the carries
// folded back, the checksum field left out, plus the image's length.
uint32_t PeChecksum(const uint8_t* bytes, size_t size, size_t checksumOffset);

}  // namespace pe
