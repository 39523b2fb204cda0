// The payload policy's table of names (tests/data/payload_names.txt), read
// for the tests: one row a line, the verdict and the name with its escapes
// undone.
#pragma once

#include <string>
#include <vector>

namespace fixtures {

struct NameCase {
  std::string verdict;  // "unpack", "skip", a fault, or "alike:GROUP" / "distinct:GROUP"
  std::string name;     // the name's bytes
  int line;
};

// Reads the table from `path`; an empty list when it cannot be read.
std::vector<NameCase> ReadNameCases(const std::string& path);

}  // namespace fixtures
