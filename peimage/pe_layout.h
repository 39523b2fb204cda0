// The parts of a PE image that the reader and the writer share, read in
// place from the image's bytes: where its headers and sections lie, and a
// walk over its resource tree that yields where each resource's data lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "peimage/pe_image.h"

namespace pe {

// Reads the headers and the section table and finds the resource section:
// Ok, NotPe, WrongMachine, NotPe32, BadSections, NoResources or BadResources.
PeResult ReadLayout(const uint8_t* bytes, size_t size, ImageLayout* layout);

// The file offset of an RVA range inside one section's raw data, or false.
bool RvaToOffset(const ImageLayout& layout, uint32_t rva, uint32_t length, size_t* offset);

// One resource as the walk finds it: its keys and where its data lie.
struct ResourceLeaf {
  ResourceKey type;
  ResourceKey name;
  uint16_t language;
  uint32_t codePage;
  size_t offset;
  uint32_t length;
};

// Walks the resource tree, type, name and language, in directory order.
// Every table is visited at most once (a tree that shares or loops back to
// a table is refused), so the walk is linear in the section's size. Returns
// Ok or BadResources.
PeResult WalkResources(const uint8_t* bytes, size_t size, const ImageLayout& layout,
                       std::vector<ResourceLeaf>* leaves);

}  // namespace pe
