/*
 * Prepares names and messages for the terminal, and holds the archive state shared by every
 * command. PrintableName escapes anything that could steer a terminal, with Utf8Sequence judging
 * each multibyte run. Session::Open must succeed before Describe, CheckLayout or the count are
 * used. Each failure prints one line through Fail and sets anyFailed, which commands turn into
 * their exit status.
 */
#include "crateload/session.h"

#include "peimage/version_info.h"

namespace {

// Only these seven controls have letter escapes; any other control falls through to octal in
// PrintableName.
const char* EscapeLetter(unsigned char c) {
  switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    default: return nullptr;
  }
}

bool IsHiddenControl(uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

size_t Utf8Sequence(const unsigned char* p, uint32_t* code) {
  // A byte below 0xC0 is ASCII or a stray continuation byte, and 0xF8 and above never lead, so
  // both give 0.
  size_t length = *p < 0xC0 ? 0 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : *p < 0xF8 ? 4 : 0;
  // This stops at the first byte that is not a continuation, including the terminating NUL, so it
  // never reads past the string.
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  WCHAR units[2];
  int count = length ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p),
                                           static_cast<int>(length), units, 2)
                     : 0;
  if (count == 1) *code = units[0];
  // Two units form a surrogate pair, for example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600.
  if (count == 2) *code = 0x10000 + ((units[0] - 0xD800u) << 10) + (units[1] - 0xDC00u);
  return count > 0 ? length : 0;
}

std::string PrintableName(const char* name) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    char escaped[8];
    if (const char* letter = EscapeLetter(*p)) {
      out += letter;
    } else if (*p < 0x20 || *p == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\%03o", *p);
      out += escaped;
    } else if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else {
      uint32_t code = 0;
      size_t length = Utf8Sequence(p, &code);
      // Only the one bad byte is escaped, and the bytes after it are judged afresh.
      if (length == 0) {
        std::snprintf(escaped, sizeof escaped, "\\x%02x", *p);
        out += escaped;
        continue;
      }
      if (IsHiddenControl(code)) {
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
        out += escaped;
      } else {
        out.append(reinterpret_cast<const char*>(p), length);
      }
      // Skips the rest of the sequence; the loop's ++p supplies the last step.
      p += length - 1;
    }
  }
  return out;
}

std::string EntryName(const ItemRecord& item) {
  if (item.nameCoding == NameUtf8) return item.name;
  // The -1 length counts the NUL, so both conversions produce a terminator that is removed below.
  int units = MultiByteToWideChar(437, 0, item.name, -1, nullptr, 0);
  if (units <= 0) return item.name;
  std::basic_string<WCHAR> wide(static_cast<size_t>(units), 0);
  MultiByteToWideChar(437, 0, item.name, -1, &wide[0], units);
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return item.name;
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], size, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(size) - 1);
  return utf8;
}

std::string PlatformReason(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  // Used when the system has no text for the code, or its text is only line ends and spaces.
  if (length == 0) return "error " + std::to_string(error);
  return std::string(text, length);
}

std::string SeveralPayloadsSentence(size_t languages) {
  return "its payload resource exists in " + std::to_string(languages) +
         " languages: which one Windows loads depends on the user's language, so the installer refuses it";
}

Session::~Session() {
  if (archive) CloseArchive(archive);
}

void Session::Fail(const std::string& subject, const std::string& sentence, int32_t result) {
  // The line carries the sentence for people first and the library's result name last, in
  // parentheses.
  std::fprintf(err, "crateload: %s: %s (%s)\n", subject.c_str(), sentence.c_str(), ResultName(result));
  anyFailed = true;
}

void Session::Fail(const std::string& subject, const std::string& sentence) {
  std::fprintf(err, "crateload: %s: %s\n", subject.c_str(), sentence.c_str());
  anyFailed = true;
}

bool Session::Open(const char* path) {
  archivePath = PrintableName(path);
  // Opened here first so that a missing or locked file says so in the
  // platform's words.
  DWORD error = 0;
  if (!file_.Open(path, mapArchive, &error)) {
    // An installer refused for having several payload languages gets that reason instead of the
    // platform's error text.
    if (file_.PayloadLanguages() > 1) {
      Fail(archivePath, "refused, " + SeveralPayloadsSentence(file_.PayloadLanguages()));
    } else {
      Fail(archivePath, "cannot open the file: " + PlatformReason(error));
    }
    return false;
  }
  archive = OpenArchive(file_.Source(), file_.Length(), file_.Mode());
  if (!archive) {
    int32_t result = LastResult;
    // ResultNotDiskFile has its own library sentence; every other failure here is reported as a
    // missing or damaged end record.
    Fail(archivePath,
         result == ResultNotDiskFile ? ResultSentence(result) : "not a ZIP archive, or its end record is damaged",
         result);
    return false;
  }
  ItemRecord whole;
  // Index -1 asks for the archive as a whole, and the index field of that record is taken as the
  // entry count.
  int32_t result = GetArchiveItem(archive, -1, &whole);
  if (result != ResultOk) {
    Fail(archivePath, "the archive cannot be read", result);
    return false;
  }
  count = whole.index;
  return true;
}

bool Session::Describe(int32_t index, ItemRecord* item) {
  int32_t result = GetArchiveItem(archive, index, item);
  if (result == ResultOk) return true;
  Fail("entry " + std::to_string(index), ResultSentence(result), result);
  return false;
}

bool Session::CheckLayout(const char* consequence) {
  LayoutFault fault;
  int32_t result = CheckArchiveLayout(archive, &fault);
  if (result == ResultOk) return true;
  std::string sentence;
  // Any result other than ResultBadLayout means the check itself could not run.
  if (result != ResultBadLayout) {
    sentence = "the entries' places cannot be checked";
  } else if (fault.other < 0) {
    sentence = "entry " + std::to_string(fault.entry) + " runs past the archive's data";
  } else {
    // Many records over the same bytes: the form of a zip bomb.
    sentence = "entries " + std::to_string(fault.entry) + " and " + std::to_string(fault.other) +
               " overlap (overlapped components)";
  }
  // For example: "entries 3 and 7 overlap (overlapped components); nothing was verified".
  Fail(archivePath, sentence + "; " + consequence, result);
  return false;
}

std::string Session::VersionLines() const {
  pe::VersionInfo info;
  // An empty resource prints nothing, so a plain archive adds no lines.
  if (file_.VersionResource().empty()) return "";
  if (!pe::ReadVersionInfo(file_.VersionResource(), &info)) return "version information: present, but it cannot be read\n";
  std::string lines = "version information:\n";
  lines += "  file version     " + pe::VersionText(info.fileVersion) + "\n";
  lines += "  product version  " + pe::VersionText(info.productVersion) + "\n";
  for (const auto& text : info.strings) {
    std::string key = PrintableName(text.first.c_str());
    // Keys are padded to 17 bytes with at least one space, so "CompanyName" (11 bytes) gets 6.
    // Keys and values both pass through PrintableName.
    lines += "  " + key + std::string(key.size() < 17 ? 17 - key.size() : 1, ' ') + PrintableName(text.second.c_str()) + "\n";
  }
  return lines;
}
