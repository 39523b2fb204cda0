// Opens the input as an archive in memory and describes every entry.
#include "tests/fuzz/fuzz_harness.h"
#include "ziparchive/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ArchiveHandle* archive = OpenArchive(data, static_cast<uint32_t>(size), ModeMemory);
  if (!archive) return 0;
  ItemRecord whole;
  FUZZ_CHECK(GetArchiveItem(archive, -1, &whole) == ResultOk);
  FUZZ_CHECK(whole.index >= 0 && whole.index <= 0xFFFF);
  for (int32_t i = 0; i < whole.index; ++i) {
    ItemRecord item;
    if (GetArchiveItem(archive, i, &item) != ResultOk) continue;
    FUZZ_CHECK(item.index == i);
    size_t length = 0;
    while (length < sizeof item.name && item.name[length]) ++length;
    FUZZ_CHECK(length < sizeof item.name);  // always terminated
    // A second look is served from the cache and must agree.
    ItemRecord again;
    FUZZ_CHECK(GetArchiveItem(archive, i, &again) == ResultOk);
    FUZZ_CHECK(again.uncompressedSize == item.uncompressedSize && again.attributes == item.attributes);
  }
  FUZZ_CHECK(CloseArchive(archive) == ResultOk);
  return 0;
}
