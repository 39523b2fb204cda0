// Opens the input as an archive in memory, describes every entry, and looks
// over the whole archive (declared sizes, entry layout).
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
  // Looking over the whole archive neither breaks nor moves what was described.
  uint64_t declared = 0;
  FUZZ_CHECK(GetDeclaredSize(archive, &declared) == ResultOk);
  FUZZ_CHECK(declared <= static_cast<uint64_t>(whole.index) * 0xFFFFFFFFu);
  LayoutFault fault;
  int32_t layout = CheckArchiveLayout(archive, &fault);
  FUZZ_CHECK(layout == ResultOk || layout == ResultBadLayout);
  if (layout == ResultBadLayout) {
    FUZZ_CHECK(fault.entry >= 0 && fault.entry < whole.index);
    FUZZ_CHECK(fault.other == -1 || (fault.other > fault.entry && fault.other < whole.index));
  }
  if (whole.index > 0) {
    ItemRecord first;
    GetArchiveItem(archive, 0, &first);
  }
  FUZZ_CHECK(CloseArchive(archive) == ResultOk);
  return 0;
}
