/*
 * Tests names and paths one step at a time. StepEnd marks where each step between separators ends,
 * and FindNameFault checks every step in turn, returning the first fault in order of position.
 * IsContainedPath and HasParentStep both build on that same walk. Device names are judged by the
 * stem before the first dot or space, ignoring ASCII case.
 */
#include "ziparchive/name_rules.h"

#include <cstring>

namespace {

// Windows opens a device, not a file, for these names in any directory and
// with any extension: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9.
bool IsDeviceName(const char* step, const char* end) {
  const char* stem = step;
  while (stem < end && *stem != '.' && *stem != ' ') ++stem;
  // The stem stops at the first dot or space, so "CON.txt" and "con " both give a stem length of 3
  // and count as devices.
  size_t length = static_cast<size_t>(stem - step);
  if (length < 3 || length > 4) return false;
  static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
  if (length == 3) {
    for (const char* device : kDevices) {
      if (EqualIgnoringAsciiCase(step, 3, device)) return true;
    }
    return false;
  }
  bool numbered = EqualIgnoringAsciiCase(step, 3, "com") || EqualIgnoringAsciiCase(step, 3, "lpt");
  // Only stems of length 4 reach here, so step[3] is the digit: "COM1" is a device, while "com0"
  // is not and "com10" (length 5) was already refused.
  return numbered && step[3] >= '1' && step[3] <= '9';
}

// Where the step that begins at `step` ends: its separator, or the NUL.
const char* StepEnd(const char* step) {
  while (*step && !IsPathSeparator(*step)) ++step;
  return step;
}

bool IsParentStep(const char* step, const char* end) { return end - step == 2 && step[0] == '.' && step[1] == '.'; }

}  // namespace

bool HasPathSeparator(const char* name) { return std::strchr(name, '/') || std::strchr(name, '\\'); }

bool HasParentStep(const char* path) {
  for (const char* step = path;;) {
    const char* end = StepEnd(step);
    if (IsParentStep(step, end)) return true;
    // An empty path is one empty step, so it has no parent step.
    if (!*end) return false;
    step = end + 1;
  }
}

bool EndsWithSeparator(const char* name) {
  size_t length = std::strlen(name);
  return length > 0 && IsPathSeparator(name[length - 1]);
}

NameFault FindNameFault(const char* name) {
  if (!name || !name[0]) return NameFault::Empty;
  if (IsPathSeparator(name[0])) return NameFault::Rooted;
  for (const char* step = name;;) {
    const char* end = StepEnd(step);
    if (std::memchr(step, ':', static_cast<size_t>(end - step))) return NameFault::Colon;
    if (IsParentStep(step, end)) return NameFault::ParentStep;
    if (IsDeviceName(step, end)) return NameFault::Device;
    // The check end > step skips empty steps such as the one in "a//b", which have no last
    // character and pass every check.
    if (end > step && (end[-1] == '.' || end[-1] == ' ')) return NameFault::TrailingDotOrSpace;
    if (!*end) return NameFault::None;
    step = end + 1;
  }
}

bool IsContainedPath(const char* name) { return FindNameFault(name) == NameFault::None; }

bool IsSetupProgramName(const char* name) {
  return EqualIgnoringAsciiCase(name, std::strlen(name), kSetupProgramName);
}
