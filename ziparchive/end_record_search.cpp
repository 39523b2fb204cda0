#include <new>

#include "ziparchive/zip_format.h"
#include "ziparchive/zip_reader.h"

using namespace zip_format;

namespace {

bool IsEndSignatureAt(const uint8_t* bytes) {
  return bytes[0] == 0x50 && bytes[1] == 0x4B && bytes[2] == 0x05 && bytes[3] == 0x06;
}

}  // namespace

uint32_t FindEndRecord(ByteSource* source) {
  if (SourceSeek(source, 0, OriginEnd) != 0) return 0;
  uint32_t size = SourceTell(source);
  uint32_t reach = size >= kEndSearchReach ? kEndSearchReach : size;

  uint8_t* chunk = new (std::nothrow) uint8_t[kEndSearchChunk];
  if (!chunk) return 0;

  // Walk back from the end in overlapping chunks; the occurrence nearest the
  // end wins, since an archive comment comes after the record.
  uint32_t back = 4;
  uint32_t found = 0;
  while (back < reach) {
    back = back + kEndSearchStep < reach ? back + kEndSearchStep : reach;
    uint32_t start = size - back;
    uint32_t length = back < kEndSearchChunk ? back : kEndSearchChunk;
    if (SeekArchiveOffset(source, 0, start) != ZipOk || SourceRead(chunk, length, 1, source) != 1) {
      break;
    }
    for (uint32_t offset = length - 4 + 1; offset-- > 0;) {
      // A record whose fixed fields run past the data was cut off: it is no
      // record, and one further back may still be.
      if (IsEndSignatureAt(chunk + offset) && size - (start + offset) >= kEndRecordFixedSize) {
        found = start + offset;
        break;
      }
    }
    if (found != 0) break;
  }
  delete[] chunk;
  return found;
}
