#include "ziparchive/zip_reader.h"

int32_t ReadByte(ByteSource* source, uint32_t* value) {
  uint8_t byte = 0;
  if (SourceRead(&byte, 1, 1, source) == 1) {
    *value = byte;
    return ZipOk;
  }
  *value = 0;  // the end of the data is no error here, but it has no value either
  return SourceError(source) ? ZipIoError : ZipOk;
}

int32_t ReadUInt16(ByteSource* source, uint32_t* value) {
  uint32_t low = 0, high = 0;
  int32_t result = ReadByte(source, &low);
  if (result == ZipOk) result = ReadByte(source, &high);
  *value = result == ZipOk ? low | high << 8 : 0;
  return result;
}

int32_t ReadUInt32(ByteSource* source, uint32_t* value) {
  uint32_t low = 0, high = 0;
  int32_t result = ReadUInt16(source, &low);
  if (result == ZipOk) result = ReadUInt16(source, &high);
  *value = result == ZipOk ? low | high << 16 : 0;
  return result;
}

int32_t SeekArchiveOffset(ByteSource* source, uint32_t prefixLength, uint32_t offset) {
  uint64_t position = static_cast<uint64_t>(prefixLength) + offset;
  if (position > 0x7FFFFFFF) return ZipIoError;  // sources address 31 bits
  return SourceSeek(source, static_cast<int32_t>(position), OriginStart) == 0 ? ZipOk : ZipIoError;
}

void DecodeDosDate(uint32_t v, EntryDate* date) {
  date->seconds = (v & 0x1F) * 2;
  date->minutes = (v >> 5) & 0x3F;
  date->hours = (v >> 11) & 0x1F;
  date->day = (v >> 16) & 0x1F;
  date->month = ((v >> 21) & 0x0F) - 1;
  date->year = ((v >> 25) & 0x7F) + 1980;
}
