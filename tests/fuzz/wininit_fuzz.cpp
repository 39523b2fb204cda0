// The "wininit.ini" rewrite: the input's text (up to a 0x01 byte) is the old
// file, the rest the paths to delete, split at 0x01 bytes. Whatever the text,
// every old line must come out in order, each path exactly once after its
// "NUL=", and every line must end in CR LF.
#include <string>
#include <vector>

#include "driver/wininit_text.h"
#include "tests/fuzz/fuzz_harness.h"
#include "tests/support/ini_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\x01');
  std::string existing = input.substr(0, split);
  PathList removal;
  std::vector<std::string> paths;
  if (split != std::string::npos) {
    size_t start = split + 1;
    for (;;) {
      size_t end = input.find('\x01', start);
      // Paths are single lines without NUL, as file names are.
      std::string path = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos && paths.size() < 64) {
        paths.push_back(path);
        FUZZ_CHECK(AppendPath(&removal, path.c_str()));
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  if (paths.empty()) return 0;

  TextBuffer out;
  FUZZ_CHECK(AddRenameSection(existing.c_str(), removal, &out));
  std::string text(out.data, out.length);
  FUZZ_CHECK(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) FUZZ_CHECK(at > 0 && text[at - 1] == '\r');

  std::vector<std::string> before = fixtures::IniLines(existing.c_str());
  std::vector<std::string> after = fixtures::IniLines(text.c_str());
  // The old lines, in order, with the new ones in between.
  size_t matched = 0;
  for (const std::string& line : after) {
    if (matched < before.size() && line == before[matched]) ++matched;
  }
  FUZZ_CHECK(matched == before.size());
  size_t added = after.size() - before.size();
  FUZZ_CHECK(added == paths.size() || added == paths.size() + 2);
  size_t next = 0;
  for (const std::string& line : after) {
    if (next < paths.size() && line == "NUL=" + paths[next]) ++next;
  }
  FUZZ_CHECK(next == paths.size());
  FreeTextBuffer(&out);
  FreePathList(&removal);
  return 0;
}
