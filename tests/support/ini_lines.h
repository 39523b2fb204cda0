// The lines of a "wininit.ini" text as the rewrite splits them, for the
// tests and the fuzz harness that check what the rewrite keeps.
#pragma once

#include <string>
#include <vector>

#include "driver/wininit_text.h"

namespace fixtures {

inline std::vector<std::string> IniLines(const char* text) {
  std::vector<std::string> lines;
  ForEachIniLine(
      text,
      [](const char* line, size_t length, void* context) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
      },
      &lines);
  return lines;
}

}  // namespace fixtures
