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

class SectionWriter {
 public:
  explicit SectionWriter(const Types& types) : types_(types) {}
  std::string Build(uint32_t rva);

 private:
  uint32_t TableSize(size_t entries) const { return kResourceTableSize + static_cast<uint32_t>(entries) * kResourceEntrySize; }
  void PutTable(uint32_t at, size_t named, size_t ids);
  void PutEntry(uint32_t at, const ResourceKey& key, uint32_t target);

  const Types& types_;
  std::string out_;
  std::map<std::u16string, uint32_t> strings_;  // where each name's counted string lies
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

template <typename Map>
size_t NamedCount(const Map& map) {
  return static_cast<size_t>(std::count_if(map.begin(), map.end(), [](const auto& item) { return item.first.isString; }));
}

std::string SectionWriter::Build(uint32_t rva) {
  // Sizes first: tables, data entries, strings, data.
  uint32_t tables = TableSize(types_.size());
  size_t leaves = 0;
  for (const auto& type : types_) {
    tables += TableSize(type.second.size());
    for (const auto& name : type.second) {
      tables += TableSize(name.second.size());
      leaves += name.second.size();
    }
  }
  uint32_t dataEntries = tables;
  uint32_t stringsAt = dataEntries + static_cast<uint32_t>(leaves) * kResourceDataEntrySize;
  uint32_t cursor = stringsAt;
  auto placeString = [&](const ResourceKey& key) {
    if (!key.isString || strings_.count(key.name)) return;
    strings_[key.name] = cursor;
    cursor += 2 + 2 * static_cast<uint32_t>(key.name.size());
  };
  for (const auto& type : types_) {
    placeString(type.first);
    for (const auto& name : type.second) placeString(name.first);
  }
  uint32_t dataAt = static_cast<uint32_t>(AlignUp(cursor, 4));
  uint32_t total = dataAt;
  for (const auto& type : types_) {
    for (const auto& name : type.second) {
      for (const auto& language : name.second) total = static_cast<uint32_t>(AlignUp(total + static_cast<uint32_t>(language.second->data.size()), 4));
    }
  }
  out_.assign(total, '\0');
  for (const auto& string : strings_) {
    uint8_t* at = reinterpret_cast<uint8_t*>(&out_[string.second]);
    StoreLittleEndian16(at, static_cast<uint32_t>(string.first.size()));
    for (size_t i = 0; i < string.first.size(); ++i) StoreLittleEndian16(at + 2 + 2 * i, string.first[i]);
  }

  // Tables breadth first: the root, every type's table, every name's table.
  uint32_t nextTable = TableSize(types_.size());
  uint32_t nextEntry = dataEntries;
  uint32_t nextData = dataAt;
  PutTable(0, NamedCount(types_), types_.size() - NamedCount(types_));
  uint32_t typeSlot = kResourceTableSize;
  std::vector<std::pair<uint32_t, const Names*>> typeTables;
  for (const auto& type : types_) {
    PutEntry(typeSlot, type.first, kResourceHighBit | nextTable);
    typeTables.emplace_back(nextTable, &type.second);
    nextTable += TableSize(type.second.size());
    typeSlot += kResourceEntrySize;
  }
  std::vector<std::pair<uint32_t, const Languages*>> nameTables;
  for (const auto& table : typeTables) {
    const Names& names = *table.second;
    PutTable(table.first, NamedCount(names), names.size() - NamedCount(names));
    uint32_t slot = table.first + kResourceTableSize;
    for (const auto& name : names) {
      PutEntry(slot, name.first, kResourceHighBit | nextTable);
      nameTables.emplace_back(nextTable, &name.second);
      nextTable += TableSize(name.second.size());
      slot += kResourceEntrySize;
    }
  }
  for (const auto& table : nameTables) {
    const Languages& languages = *table.second;
    PutTable(table.first, 0, languages.size());
    uint32_t slot = table.first + kResourceTableSize;
    for (const auto& language : languages) {
      PutEntry(slot, ResourceKey::Id(language.first), nextEntry);
      const Resource& resource = *language.second;
      uint8_t* entry = reinterpret_cast<uint8_t*>(&out_[nextEntry]);
      StoreLittleEndian32(entry, rva + nextData);
      StoreLittleEndian32(entry + 4, static_cast<uint32_t>(resource.data.size()));
      StoreLittleEndian32(entry + 8, resource.codePage);
      out_.replace(nextData, resource.data.size(), resource.data);
      nextData = static_cast<uint32_t>(AlignUp(nextData + static_cast<uint32_t>(resource.data.size()), 4));
      nextEntry += kResourceDataEntrySize;
      slot += kResourceEntrySize;
    }
  }
  return out_;
}

}  // namespace

std::string BuildResourceSection(const std::vector<Resource>& resources, uint32_t rva) {
  Types types;
  for (const Resource& resource : resources) types[resource.type][resource.name][resource.language] = &resource;
  return SectionWriter(types).Build(rva);
}

}  // namespace pe
