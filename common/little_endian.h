// Little-endian fields, read from and written into byte buffers. Every
// multi-byte field of the formats Crateload handles (ZIP, BMP, PE) is
// little-endian; this is the one place that assembles and splits them.
#pragma once

#include <cstdint>

inline uint32_t LoadLittleEndian16(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
}

inline uint32_t LoadLittleEndian32(const uint8_t* bytes) {
  return LoadLittleEndian16(bytes) | LoadLittleEndian16(bytes + 2) << 16;
}

inline uint64_t LoadLittleEndian64(const uint8_t* bytes) {
  return static_cast<uint64_t>(LoadLittleEndian32(bytes)) | static_cast<uint64_t>(LoadLittleEndian32(bytes + 4)) << 32;
}

inline void StoreLittleEndian16(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value & 0xFF);
  bytes[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

inline void StoreLittleEndian32(uint8_t* bytes, uint32_t value) {
  StoreLittleEndian16(bytes, value & 0xFFFF);
  StoreLittleEndian16(bytes + 2, value >> 16);
}
