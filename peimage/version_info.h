// Version information (an RT_VERSION resource) read and written: what
// Windows shows in a file's properties, the elevation prompt's details and
// SmartScreen. A fixed part holds the numeric file and product versions;
// one string table (language and code page) holds texts by key
// ("ProductName", "CompanyName", ...). Texts are UTF-8 here and UTF-16 in
// the resource. Every length read from a resource is checked against what
// the block around it holds; a fault is a returned false, never a crash.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pe {

// A four-part version, most significant first: 1.2.3.4.
struct VersionNumber {
  uint16_t parts[4] = {0, 0, 0, 0};
  bool operator==(const VersionNumber& other) const;
};

// "X[.Y[.Z[.W]]]", each part decimal digits from 0 to 65535; the parts not
// given are 0. False for anything else ("1.2a", "1..2", "70000", "").
bool ParseVersionNumber(const std::string& text, VersionNumber* version);
// "1.2.3.4".
std::string VersionText(const VersionNumber& version);

struct VersionInfo {
  VersionNumber fileVersion;
  VersionNumber productVersion;
  // The fixed part's other fields, as a program would have them.
  uint32_t fileFlagsMask = 0;
  uint32_t fileFlags = 0;
  uint32_t fileOs = 0;
  uint32_t fileType = 0;
  uint32_t fileSubtype = 0;
  uint32_t fileDateHigh = 0;
  uint32_t fileDateLow = 0;
  // The string table's language and code page, also listed as its translation.
  uint16_t language = 0;
  uint16_t codePage = 0;
  std::vector<std::pair<std::string, std::string>> strings;  // key, text (UTF-8), in the table's order

  // The text of `key`, or none.
  const std::string* Text(const std::string& key) const;
  // Gives `key` this text: in its place when the table has it, else last.
  void SetText(const std::string& key, const std::string& text);
};

// Version information with nothing in its table yet, as pack writes it for
// an application: US English in Unicode, the fixed part's flags cleared.
VersionInfo NewApplicationVersionInfo();

// Reads a VS_VERSIONINFO resource: the fixed part and the first string
// table. False when the data are no version resource this reader
// understands (a length that leaves its block, no fixed part, a table whose
// key is not eight hexadecimal digits).
bool ReadVersionInfo(const std::string& data, VersionInfo* info);

// The resource for `info`: the fixed part, the string table, and the
// translation that names it. False when a text is not UTF-8, or when the
// resource would pass the 65535 bytes its 16-bit lengths can hold.
enum class VersionBuild { Ok, NotUtf8, TooLong };
VersionBuild BuildVersionInfo(const VersionInfo& info, std::string* data);

}  // namespace pe
