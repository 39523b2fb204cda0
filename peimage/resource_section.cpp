#include <algorithm>
#include <map>

#include "common/little_endian.h"
#include "peimage/bounds.h"
#include "peimage/pe_format.h"
#include "peimage/pe_image.h"

using namespace pe_format;

namespace pe {
namespace {

// The tree as its directory lists it: type, name, language.
typedef std::map<uint16_t, const Resource*> Languages;
typedef std::map<ResourceKey, Languages> Names;
typedef std::map<ResourceKey, Names> Types;

template <typename Map>
size_t NamedCount(const Map& map) {
  return static_cast<size_t>(std::count_if(map.begin(), map.end(), [](const auto& item) { return item.first.isString; }));
}

// Builds a section in three phases: lay out (where the tables, data
// entries, names and data go, so the section's size), write the names,
// write the tables breadth first with the data entries and data. A
// streamed resource's data go after all the others, written later by their
// producer: the section built ends where they begin.
class SectionWriter {
 public:
  SectionWriter(const Types& types, const Resource* streamed) : types_(types), streamed_(streamed) {}
  std::string Build(uint32_t rva);
  uint32_t StreamedEntry() const { return streamedEntry_; }

 private:
  // Where each child's table lies, in the order of its parent's entries.
  template <typename Child>
  using Children = std::vector<std::pair<uint32_t, const Child*>>;

  uint32_t TableSize(size_t entries) const { return kResourceTableSize + static_cast<uint32_t>(entries) * kResourceEntrySize; }
  void LayOut();
  void WriteStrings();
  template <typename Map>
  void WriteTable(uint32_t at, const Map& map, Children<typename Map::mapped_type>* children);
  void WriteLanguageTable(uint32_t at, const Languages& languages, uint32_t rva);
  void PutTable(uint32_t at, size_t named, size_t ids);
  void PutEntry(uint32_t at, const ResourceKey& key, uint32_t target);

  const Types& types_;
  const Resource* streamed_;
  uint32_t streamedEntry_ = 0;  // where the streamed resource's data entry lies
  std::string out_;
  std::map<std::u16string, uint32_t> strings_;  // where each name's counted string lies
  uint32_t nextTable_ = 0;   // where the next table goes
  uint32_t nextEntry_ = 0;   // where the next data entry goes, after the tables
  uint32_t nextData_ = 0;    // where the next resource's data go, after the names
};

void SectionWriter::PutTable(uint32_t at, size_t named, size_t ids) {
  // Characteristics, time stamp and version stay 0.
  StoreLittleEndian16(reinterpret_cast<uint8_t*>(&out_[at + 12]), static_cast<uint32_t>(named));
  StoreLittleEndian16(reinterpret_cast<uint8_t*>(&out_[at + 14]), static_cast<uint32_t>(ids));
}

void SectionWriter::PutEntry(uint32_t at, const ResourceKey& key, uint32_t target) {
  uint32_t field = key.isString ? kResourceHighBit | strings_.at(key.name) : key.id;
  StoreLittleEndian32(reinterpret_cast<uint8_t*>(&out_[at]), field);
  StoreLittleEndian32(reinterpret_cast<uint8_t*>(&out_[at + 4]), target);
}

// Tables, data entries, names (each once), data: the section zero-filled to its size.
void SectionWriter::LayOut() {
  uint32_t tables = TableSize(types_.size());
  size_t leaves = 0;
  for (const auto& type : types_) {
    tables += TableSize(type.second.size());
    for (const auto& name : type.second) {
      tables += TableSize(name.second.size());
      leaves += name.second.size();
    }
  }
  nextEntry_ = tables;
  uint32_t cursor = tables + static_cast<uint32_t>(leaves) * kResourceDataEntrySize;
  auto placeString = [&](const ResourceKey& key) {
    if (!key.isString || strings_.count(key.name)) return;
    strings_[key.name] = cursor;
    cursor += 2 + 2 * static_cast<uint32_t>(key.name.size());
  };
  for (const auto& type : types_) {
    placeString(type.first);
    for (const auto& name : type.second) placeString(name.first);
  }
  nextData_ = static_cast<uint32_t>(AlignUp(cursor, 4));
  uint32_t total = nextData_;
  for (const auto& type : types_) {
    for (const auto& name : type.second) {
      for (const auto& language : name.second) {
        if (language.second == streamed_) continue;
        total = static_cast<uint32_t>(AlignUp(total + static_cast<uint32_t>(language.second->data.size()), 4));
      }
    }
  }
  out_.assign(total, '\0');
}

void SectionWriter::WriteStrings() {
  for (const auto& string : strings_) {
    uint8_t* at = reinterpret_cast<uint8_t*>(&out_[string.second]);
    StoreLittleEndian16(at, static_cast<uint32_t>(string.first.size()));
    for (size_t i = 0; i < string.first.size(); ++i) StoreLittleEndian16(at + 2 + 2 * i, string.first[i]);
  }
}

// A type or name table: each entry points at its child's table, placed next.
template <typename Map>
void SectionWriter::WriteTable(uint32_t at, const Map& map, Children<typename Map::mapped_type>* children) {
  PutTable(at, NamedCount(map), map.size() - NamedCount(map));
  uint32_t slot = at + kResourceTableSize;
  for (const auto& item : map) {
    PutEntry(slot, item.first, kResourceHighBit | nextTable_);
    children->emplace_back(nextTable_, &item.second);
    nextTable_ += TableSize(item.second.size());
    slot += kResourceEntrySize;
  }
}

// A language table: each entry points at a data entry, which points at the data.
void SectionWriter::WriteLanguageTable(uint32_t at, const Languages& languages, uint32_t rva) {
  PutTable(at, 0, languages.size());
  uint32_t slot = at + kResourceTableSize;
  for (const auto& language : languages) {
    PutEntry(slot, ResourceKey::Id(language.first), nextEntry_);
    const Resource& resource = *language.second;
    uint8_t* entry = reinterpret_cast<uint8_t*>(&out_[nextEntry_]);
    if (&resource == streamed_) {
      // Its data follow the section built here; their size is filled in once known.
      StoreLittleEndian32(entry, rva + static_cast<uint32_t>(out_.size()));
      StoreLittleEndian32(entry + 8, resource.codePage);
      streamedEntry_ = nextEntry_;
      nextEntry_ += kResourceDataEntrySize;
      slot += kResourceEntrySize;
      continue;
    }
    StoreLittleEndian32(entry, rva + nextData_);
    StoreLittleEndian32(entry + 4, static_cast<uint32_t>(resource.data.size()));
    StoreLittleEndian32(entry + 8, resource.codePage);
    out_.replace(nextData_, resource.data.size(), resource.data);
    nextData_ = static_cast<uint32_t>(AlignUp(nextData_ + static_cast<uint32_t>(resource.data.size()), 4));
    nextEntry_ += kResourceDataEntrySize;
    slot += kResourceEntrySize;
  }
}

std::string SectionWriter::Build(uint32_t rva) {
  LayOut();
  WriteStrings();
  // Tables breadth first: the root, every type's table, every name's table.
  nextTable_ = TableSize(types_.size());
  Children<Names> typeTables;
  WriteTable(0, types_, &typeTables);
  Children<Languages> nameTables;
  for (const auto& table : typeTables) WriteTable(table.first, *table.second, &nameTables);
  for (const auto& table : nameTables) WriteLanguageTable(table.first, *table.second, rva);
  return out_;
}

}  // namespace

std::string BuildResourceSection(const std::vector<Resource>& resources, uint32_t rva, const Resource* streamed,
                                 uint32_t* streamedEntry) {
  Types types;
  for (const Resource& resource : resources) types[resource.type][resource.name][resource.language] = &resource;
  SectionWriter writer(types, streamed);
  std::string section = writer.Build(rva);
  if (streamedEntry) *streamedEntry = writer.StreamedEntry();
  return section;
}

}  // namespace pe
