// Writes the exact bytes of a ZIP archive so that each test states the
// archive it needs: local headers, data, central directory, end record,
// comment and bytes before the archive. Every field can be overridden, so
// corrupt archives are made by changing one field of a good one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

struct ZipEntry {
  std::string name;
  std::string data;  // the entry's uncompressed content
  uint16_t method = 0;  // 8: the data are stored deflated
  uint16_t flags = 0;
  uint32_t dosDateTime = 0x306F53D6;  // 2004-03-15 10:30:44
  uint32_t externalAttributes = 0x81A40000;  // a regular file, mode 0644
  uint16_t versionMadeBy = 0x031E;  // Unix, 3.0
  uint16_t versionNeeded = 20;
  std::string localExtra;
  std::string centralExtra;
  std::string comment;

  // Overrides of what the headers say or what lies in the archive.
  std::optional<std::string> payload;        // bytes stored as the entry's data
  std::optional<uint32_t> crc;               // both headers
  std::optional<uint32_t> compressedSize;    // both headers
  std::optional<uint32_t> uncompressedSize;  // both headers
  std::optional<std::string> localName;
  std::optional<uint16_t> localMethod;
  std::optional<uint16_t> localFlags;
  std::optional<uint32_t> localCrc;
  std::optional<uint32_t> localCompressedSize;
  std::optional<uint32_t> localUncompressedSize;
};

// Where the pieces of a built archive lie, as offsets in the built bytes.
struct ZipLayout {
  std::vector<uint32_t> localHeaders;
  std::vector<uint32_t> centralHeaders;
  uint32_t centralDirectory = 0;
  uint32_t endRecord = 0;
};

class ZipBuilder {
 public:
  ZipBuilder& Add(ZipEntry entry);
  // Other data before the archive; stored offsets still count from the
  // archive's own first byte unless OffsetsFromFileStart is set.
  ZipBuilder& Prefix(std::string bytes);
  ZipBuilder& OffsetsFromFileStart();
  ZipBuilder& Comment(std::string comment);

  // End record overrides.
  std::optional<uint16_t> thisDisk;
  std::optional<uint16_t> centralDirectoryDisk;
  std::optional<uint16_t> entriesOnThisDisk;
  std::optional<uint16_t> totalEntries;
  std::optional<uint32_t> centralDirectorySize;
  std::optional<uint32_t> centralDirectoryOffset;
  std::optional<uint16_t> commentLength;
  // A Zip64 end record and its locator between the directory and the end
  // record, as Info-ZIP zip writes them when it reads standard input.
  bool zip64EndRecords = false;

  std::string Build(ZipLayout* layout = nullptr) const;

 private:
  // The phases of Build, each appending its part of the archive to `out`.
  std::vector<uint32_t> AppendLocalEntries(std::string& out, uint32_t bias, ZipLayout* where) const;
  void AppendCentralDirectory(std::string& out, const std::vector<uint32_t>& localOffsets, ZipLayout* where) const;
  void AppendZip64EndRecords(std::string& out, uint32_t bias, uint32_t directoryStart, uint32_t directorySize) const;
  void AppendEndRecord(std::string& out, uint32_t bias, uint32_t directoryStart, uint32_t directorySize) const;

  std::vector<ZipEntry> entries_;
  std::string prefix_;
  bool offsetsFromFileStart_ = false;
  std::string comment_;
};

// A regular file's entry (mode 0644), stored or, with method 8, deflated.
ZipEntry Entry(const std::string& name, const std::string& data = "data", uint16_t method = 0);

// A directory entry as Info-ZIP writes one: mode 0755 and the DOS directory
// bit, no data.
ZipEntry DirectoryEntry(const std::string& name);

// Raw deflate data (no zlib header), as a deflated entry stores them.
std::string RawDeflate(const std::string& data);

// The CRC-32 of the ZIP format.
uint32_t Crc32(const std::string& bytes);

// Little-endian fields as strings, and an extra-field block (header ID, data
// size, data), for tests that write extra fields.
std::string Le32(uint32_t value);
std::string Le64(uint64_t value);
std::string Block(uint16_t id, const std::string& data);

// Little-endian field writers, for tests that poke bytes of a built archive.
void PutU16(std::string& bytes, size_t at, uint16_t value);
void PutU32(std::string& bytes, size_t at, uint32_t value);

}  // namespace fixtures
