/*
 * Reads the payload name table line by line into NameCase rows: the verdict before the first tab,
 * and the name after it passed through Unescape, so that escaped bytes and repeated runs become
 * the exact bytes a test hands to the policy.
 */
#include "tests/support/payload_name_cases.h"

#include <cstdio>
#include <cstdlib>

namespace fixtures {

namespace {

// Undoes \xNN and \\, then expands [TEXT]*N.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      // Takes exactly the two characters after "\x" as hex, so "\x7e" adds the single byte 0x7E.
      out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else if (text[i] == '[') {
      size_t close = text.find("]*", i);
      size_t end = close + 2;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      std::string piece = Unescape(text.substr(i + 1, close - i - 1));
      // The piece is unescaped once and appended N times, so "[ab]*3" adds "ababab"; i moves to
      // the count's last digit so the loop's ++i resumes after it.
      for (int n = std::atoi(text.substr(close + 2, end - close - 2).c_str()); n > 0; --n) out += piece;
      i = end - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<NameCase> ReadNameCases(const std::string& path) {
  std::vector<NameCase> cases;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return cases;
  std::string line;
  int number = 0;
  for (int c = std::fgetc(file);; c = std::fgetc(file)) {
    if (c != '\n' && c != EOF) {
      line += static_cast<char>(c);
      continue;
    }
    ++number;
    size_t tab = line.find('\t');
    // Empty lines, lines starting with '#', and lines without a tab add no case, but they still
    // advance the number.
    if (!line.empty() && line[0] != '#' && tab != std::string::npos) {
      cases.push_back(NameCase{line.substr(0, tab), Unescape(line.substr(tab + 1)), number});
    }
    line.clear();
    if (c == EOF) break;
  }
  std::fclose(file);
  return cases;
}

}  // namespace fixtures
