// Writes the exact bytes of a small 32-bit PE image, so that each test of
// the PE reader and writer states the image it needs: a code section, a
// resource section holding the resources given, a base relocation section,
// and on request a certificate, bytes after the sections, or another section
// after the relocations. Header fields can be overridden, so hostile images
// are made by changing one field of a good one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peimage/pe_image.h"

namespace fixtures {

// Where the pieces of a built image lie, as file offsets.
struct PeLayout {
  uint32_t optionalHeader = 0;
  uint32_t sectionTable = 0;
  uint32_t resourceSection = 0;  // raw offset of .rsrc
  uint32_t resourceRva = 0;
  uint32_t relocationSection = 0;
};

class PeBuilder {
 public:
  PeBuilder& Resource(uint16_t type, uint16_t name, std::string data, uint16_t language = 0x409);
  std::vector<pe::Resource> resources;

  std::string code = std::string(700, '\x90');
  std::string relocations = std::string("\x00\x10\x00\x00\x0C\x00\x00\x00\x04\x30\x08\x30", 12);
  std::optional<std::string> certificate;  // appended after the sections, named by its directory
  std::string overlay;                     // bytes after the sections (before any certificate)
  bool sectionAfterRelocations = false;    // a data section after .reloc
  bool withResources = true;
  uint32_t addressGapBeforeResources = 0;  // address space left empty before .rsrc
  std::optional<uint16_t> machine;
  std::optional<uint16_t> optionalMagic;

  std::string Build(PeLayout* layout = nullptr) const;
};

// The resources a stub carries: manifest, banner bitmap, icon group and images.
PeBuilder StubLikeImage();

}  // namespace fixtures
