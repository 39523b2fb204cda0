#include "ziparchive/zip_reader.h"

#include "common/little_endian.h"
#include "common/size_limit.h"

int32_t ReadByte(ByteSource* source, uint32_t* value) {
  uint8_t byte = 0;
  if (SourceRead(&byte, 1, 1, source) == 1) {
    *value = byte;
    return ZipOk;
  }
  *value = 0;  // the end of the data is no error here, but it has no value either
  return SourceError(source) ? ZipIoError : ZipOk;
}

namespace {

// Reads `count` bytes one at a time into `bytes`; on the first failure
// stores nothing more and returns it.
int32_t ReadBytes(ByteSource* source, uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t byte = 0;
    int32_t result = ReadByte(source, &byte);
    if (result != ZipOk) return result;
    bytes[i] = static_cast<uint8_t>(byte);
  }
  return ZipOk;
}

}  // namespace

int32_t ReadUInt16(ByteSource* source, uint32_t* value) {
  uint8_t bytes[2] = {};
  int32_t result = ReadBytes(source, bytes, 2);
  *value = result == ZipOk ? LoadLittleEndian16(bytes) : 0;
  return result;
}

int32_t ReadUInt32(ByteSource* source, uint32_t* value) {
  uint8_t bytes[4] = {};
  int32_t result = ReadBytes(source, bytes, 4);
  *value = result == ZipOk ? LoadLittleEndian32(bytes) : 0;
  return result;
}

int32_t SeekArchiveOffset(ByteSource* source, uint32_t prefixLength, uint32_t offset) {
  uint64_t position = static_cast<uint64_t>(prefixLength) + offset;
  if (position > kLargestPosition) return ZipIoError;
  return SourceSeek(source, static_cast<int32_t>(position), OriginStart) == 0 ? ZipOk : ZipIoError;
}
