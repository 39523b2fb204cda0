#include "crateload/session.h"

namespace {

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

}  // namespace

std::string PrintableName(const char* name) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (const char* letter = EscapeLetter(*p)) {
      out += letter;
    } else if (*p < 0x20 || *p == 0x7F) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", *p);
      out += octal;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

std::string PlatformReason(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  if (length == 0) return "error " + std::to_string(error);
  return std::string(text, length);
}

Session::~Session() {
  if (archive) CloseArchive(archive);
}

void Session::Fail(const std::string& subject, const std::string& sentence, int32_t result) {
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
    Fail(archivePath, "cannot open the file: " + PlatformReason(error));
    return false;
  }
  archive = OpenArchive(file_.Source(), file_.Length(), file_.Mode());
  if (!archive) {
    int32_t result = LastResult;
    Fail(archivePath,
         result == ResultNotDiskFile ? ResultSentence(result) : "not a ZIP archive, or its end record is damaged",
         result);
    return false;
  }
  ItemRecord whole;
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
  if (result != ResultBadLayout) {
    sentence = "the entries' places cannot be checked";
  } else if (fault.other < 0) {
    sentence = "entry " + std::to_string(fault.entry) + " runs past the archive's data";
  } else {
    // Many records over the same bytes: the form of a zip bomb.
    sentence = "entries " + std::to_string(fault.entry) + " and " + std::to_string(fault.other) +
               " overlap (overlapped components)";
  }
  Fail(archivePath, sentence + "; " + consequence, result);
  return false;
}
