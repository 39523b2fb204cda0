/*
 * Reads an image's headers and resource tree with ReadLayout and WalkResources, copies each
 * resource's bytes into `resources_` sorted in directory order, and edits that list in place. The
 * lookup and edit methods match only integer type and name keys. FindResourceBytes runs the same
 * two passes over caller-owned bytes without copying or sorting. A failed Read leaves the layout
 * defaulted and the resource list empty.
 */
#include "peimage/pe_image.h"

#include <algorithm>

#include "peimage/checksum_sum.h"
#include "peimage/pe_format.h"
#include "peimage/pe_layout.h"

using namespace pe_format;

namespace pe {

const char* PeResultSentence(PeResult result) {
  switch (result) {
    case PeResult::Ok: return "a PE image";
    case PeResult::NotPe: return "not a PE image, or its headers are cut short";
    case PeResult::WrongMachine: return "not a 32-bit x86 image";
    case PeResult::NotPe32: return "not a 32-bit PE image (PE32)";
    case PeResult::BadSections: return "its section table or a section lies outside the file";
    case PeResult::NoResources: return "it has no resource section";
    case PeResult::BadResources: return "its resource tree is damaged (outside its section, looping or too deep)";
    case PeResult::SectionsCannotMove:
      return "the sections after its resource section hold more than base relocations, so it cannot grow";
    case PeResult::TooLarge: return "the image would pass 2 GiB";
    case PeResult::WriteFailed: return "the image could not be written";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

namespace {

// The order a resource directory lists its entries in: by type, name, language.
bool InDirectoryOrder(const Resource& a, const Resource& b) {
  // ResourceKey has only == and <, so inequality is spelled as !(==); string keys sort before
  // identifiers.
  if (!(a.type == b.type)) return a.type < b.type;
  if (!(a.name == b.name)) return a.name < b.name;
  return a.language < b.language;
}

}  // namespace

ResourceKey ResourceKey::Id(uint16_t id) {
  ResourceKey key;
  key.id = id;
  return key;
}

bool ResourceKey::operator==(const ResourceKey& other) const {
  return isString == other.isString && (isString ? name == other.name : id == other.id);
}

bool ResourceKey::operator<(const ResourceKey& other) const {
  // Keys of different kinds: the string one is less, so "ICON" < 5 is true and 5 < "ICON" is
  // false.
  if (isString != other.isString) return isString;
  return isString ? name < other.name : id < other.id;
}

PeResult PeImage::Read(const uint8_t* bytes, size_t size) {
  bytes_.assign(reinterpret_cast<const char*>(bytes), size);
  // Reset before any check, so a failure leaves no resources from an earlier Read.
  layout_ = ImageLayout{};
  resources_.clear();
  // Filled in a local and copied to `layout_` only once the resource walk has also succeeded.
  ImageLayout layout;
  PeResult result = ReadLayout(bytes, size, &layout);
  if (result != PeResult::Ok) return result;
  std::vector<ResourceLeaf> leaves;
  result = WalkResources(bytes, size, layout, &leaves);
  if (result != PeResult::Ok) return result;
  layout_ = layout;
  for (const ResourceLeaf& leaf : leaves) {
    // The walk already bounded each leaf by RvaToOffset against its section's raw data, which lies
    // inside the file.
    resources_.push_back(Resource{leaf.type, leaf.name, leaf.language, leaf.codePage,
                                  std::string(reinterpret_cast<const char*>(bytes) + leaf.offset, leaf.length)});
  }
  // A linker writes them in order; a directory that is not is read in the
  // order it will be written in.
  std::stable_sort(resources_.begin(), resources_.end(), InDirectoryOrder);
  return PeResult::Ok;
}

const Resource* PeImage::Find(uint16_t type, uint16_t name) const {
  for (const Resource& resource : resources_) {
    // ResourceKey::Id gives isString false, so resources with string types or names are never
    // matched.
    if (resource.type == ResourceKey::Id(type) && resource.name == ResourceKey::Id(name)) return &resource;
  }
  return nullptr;
}

void PeImage::SetResource(uint16_t type, uint16_t name, std::string data, uint16_t language) {
  for (size_t i = 0; i < resources_.size(); ++i) {
    Resource& resource = resources_[i];
    if (!(resource.type == ResourceKey::Id(type) && resource.name == ResourceKey::Id(name))) continue;
    // The list is sorted, so the first match is the lowest language; it keeps that language and
    // its code page.
    resource.data = std::move(data);
    // One language keeps the new data; others of the same resource go.
    for (size_t j = resources_.size(); j-- > i + 1;) {
      if (resources_[j].type == resource.type && resources_[j].name == resource.name) resources_.erase(resources_.begin() + j);
    }
    return;
  }
  // Added where the directory will list it, so that Resources() keeps its order.
  Resource added{ResourceKey::Id(type), ResourceKey::Id(name), language, 0, std::move(data)};
  // upper_bound places the new resource after any equal keys; its code page is 0.
  resources_.insert(std::upper_bound(resources_.begin(), resources_.end(), added, InDirectoryOrder), std::move(added));
}

void PeImage::RemoveResource(uint16_t type, uint16_t name) {
  // Backwards, so erasing does not skip the next element.
  for (size_t i = resources_.size(); i-- > 0;) {
    if (resources_[i].type == ResourceKey::Id(type) && resources_[i].name == ResourceKey::Id(name)) {
      resources_.erase(resources_.begin() + i);
    }
  }
}

size_t PeImage::LanguageCount(uint16_t type, uint16_t name) const {
  size_t count = 0;
  for (const Resource& resource : resources_) {
    if (resource.type == ResourceKey::Id(type) && resource.name == ResourceKey::Id(name)) ++count;
  }
  return count;
}

uint16_t PeImage::FreeId(uint16_t type, uint16_t after) const {
  // `id` is 32-bit so the loop ends at 0xFFFF; `after` 0xFFFF, or every id taken, returns 0, which
  // no search can otherwise return.
  for (uint32_t id = after + 1u; id <= 0xFFFF; ++id) {
    if (!Find(type, static_cast<uint16_t>(id))) return static_cast<uint16_t>(id);
  }
  return 0;
}

bool FindResourceBytes(const uint8_t* bytes, size_t size, uint16_t type, uint16_t name, size_t* offset,
                       size_t* length, size_t* languages) {
  ImageLayout layout;
  std::vector<ResourceLeaf> leaves;
  if (ReadLayout(bytes, size, &layout) != PeResult::Ok || WalkResources(bytes, size, layout, &leaves) != PeResult::Ok) {
    return false;
  }
  size_t found = 0;
  for (const ResourceLeaf& leaf : leaves) {
    if (!(leaf.type == ResourceKey::Id(type) && leaf.name == ResourceKey::Id(name))) continue;
    // Takes the first leaf in the walk's order; these leaves are not sorted as in Read.
    if (found++ == 0) {
      *offset = leaf.offset;
      *length = leaf.length;
    }
  }
  if (languages) *languages = found;
  return found > 0;
}

uint32_t PeChecksum(const uint8_t* bytes, size_t size, size_t checksumOffset) {
  // The checksum field's offset is handed to ChecksumSum before the whole image is added.
  ChecksumSum sum(checksumOffset);
  sum.Add(bytes, size);
  return sum.Finish();
}

}  // namespace pe
