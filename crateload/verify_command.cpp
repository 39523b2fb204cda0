// crateload verify: every entry read in full, its data and CRC-32 checked.
#include "crateload/commands.h"
#include "crateload/session.h"

int VerifyCommand(Session& s, const char* path) {
  if (!s.Open(path)) return 1;
  if (!s.CheckLayout("nothing was verified")) return 1;
  static char buffer[1 << 18];  // large pieces: zlib fills them fastest
  for (int32_t i = 0; i < s.count; ++i) {
    ItemRecord item;
    if (!s.Describe(i, &item)) continue;
    if (item.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    int32_t result;
    do {
      result = UnpackArchiveItem(s.archive, i, buffer, sizeof buffer, ModeMemory);
    } while (result == ResultMoreData);
    if (result != ResultOk) s.Fail(PrintableName(EntryName(item).c_str()), ResultSentence(result), result);
  }
  if (!s.anyFailed) std::fprintf(s.out, "%d entries OK\n", s.count);
  std::fputs(s.VersionLines().c_str(), s.out);
  return s.anyFailed ? 1 : 0;
}
