// Unpacks every entry of the input into memory, in pieces whose size the
// input's first two bytes choose (1 byte to 64 KiB). Every piece but the
// last fills the buffer, so an entry may take at most ceil(size / piece)
// calls that deliver data: more would mean bytes beyond the declared size,
// or an unpack that makes no progress. Archives whose entries overlap, and
// encrypted entries, are refused as a whole.
#include <vector>

#include "tests/fuzz/fuzz_harness.h"
#include "ziparchive/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t piece = (static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8) + 1;
  data += 2;
  size -= 2;
  ArchiveHandle* archive = OpenArchive(data, static_cast<uint32_t>(size), ModeMemory);
  if (!archive) return 0;
  ItemRecord whole;
  GetArchiveItem(archive, -1, &whole);
  std::vector<uint8_t> buffer(piece);
  for (int32_t i = 0; i < whole.index; ++i) {
    ItemRecord item;
    if (GetArchiveItem(archive, i, &item) != ResultOk) continue;
    uint64_t allowed = (static_cast<uint64_t>(item.uncompressedSize) + piece - 1) / piece;
    uint64_t pieces = 0;
    int32_t result;
    while ((result = UnpackArchiveItem(archive, i, buffer.data(), piece, ModeMemory)) == ResultMoreData) {
      FUZZ_CHECK(++pieces <= allowed);
    }
    FUZZ_CHECK(result == ResultOk || result == ResultMemoryUnpackFailed || result == ResultBadArgument ||
               result == ResultBadLayout || result == ResultEncrypted);
  }
  FUZZ_CHECK(CloseArchive(archive) == ResultOk);
  return 0;
}
