/*
 * Applies the payload rules to each entry and to all entries together. JudgeEntry returns the
 * first fault it finds, checking in order: subfolder, name rules, reserved characters, byte count,
 * UTF-8 validity, and length against the working directory. PayloadNames stores each entry that is
 * not skipped and that converts as an upper-cased UTF-16 key in one growing array, along with the
 * key's start and the entry's place among everything added. Check sorts indices by key so that
 * names differing only in case sit side by side, then reports the first such pair, or else a
 * missing setup program.
 */
#include "payload/payload_policy.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/ascii.h"
#include "common/bounded_join.h"
#include "ziparchive/name_rules.h"

namespace {

bool IsAsciiName(const char* name) { return IsAscii(name, std::strlen(name)); }

// Characters Windows refuses in a file name (the colon has a fault of its own).
bool HasReservedCharacter(const char* name) {
  // The bytes are read unsigned, so bytes above 0x7F in UTF-8 or code-page names are not taken for
  // control characters.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p < 0x20 || std::strchr("<>\"|?*", *p)) return true;
  }
  return false;
}

UINT CodePageOf(const PayloadEntry& entry) { return entry.nameCoding == NameUtf8 ? CP_UTF8 : CP_ACP; }

// The name in UTF-16 units with its NUL, as the file calls will see it; 0
// when it does not convert (UTF-8 that is not valid).
size_t WideLength(const PayloadEntry& entry) {
  // With a length of -1 the count includes the terminating NUL. MB_ERR_INVALID_CHARS makes bad
  // input return 0.
  int units = MultiByteToWideChar(CodePageOf(entry), MB_ERR_INVALID_CHARS, entry.name, -1, nullptr, 0);
  return units > 0 ? static_cast<size_t>(units) : 0;
}

EntryFault FaultOfName(NameFault fault) {
  switch (fault) {
    case NameFault::None: return EntryFault::None;
    case NameFault::Empty: return EntryFault::Empty;
    case NameFault::Colon: return EntryFault::Colon;
    case NameFault::Device: return EntryFault::Device;
    case NameFault::TrailingDotOrSpace: return EntryFault::TrailingDotOrSpace;
    case NameFault::ParentStep:
    case NameFault::Rooted: break;  // a name without separators is never rooted
  }
  // Both ParentStep and Rooted are reported as ParentStep.
  return EntryFault::ParentStep;
}

// Orders keys unit by unit; a key that is the start of another comes first.
bool KeyLess(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  // At the first differing unit the smaller one wins. If one key ends first, its NUL (0) sorts it
  // first, so "AB" comes before "ABC".
  return *a < *b;
}

// Upper-cases a name as the file system compares it: unit by unit through
// its table of the Basic Multilingual Plane, so that a surrogate pair stays
// as it is (CharUpperBuffW would map some pairs whole; NTFS does not).
void UpperCaseAsFileSystem(WCHAR* name, size_t units) {
  // run marks the start of the current stretch without surrogates. Each surrogate, and the end,
  // closes that stretch, which is then upper-cased on its own. For "a", D83D, DE00, "b", the
  // stretches [0,1) and [3,4) are upper-cased and the pair is left as it is.
  size_t run = 0;
  for (size_t i = 0; i <= units; ++i) {
    bool surrogate = i < units && name[i] >= 0xD800 && name[i] <= 0xDFFF;
    if (i == units || surrogate) {
      if (i > run) CharUpperBuffW(name + run, static_cast<DWORD>(i - run));
      run = i + 1;
    }
  }
}

bool KeyEqual(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  // Equal only when both keys end at the same unit.
  return *a == *b;
}

}  // namespace

PayloadEntry PayloadEntryOf(const ItemRecord& item) {
  return PayloadEntry{item.name, item.nameCoding, (item.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

size_t LongestName(size_t directoryLength) {
  // The directory, a backslash and the name, below MAX_PATH with the NUL.
  return directoryLength + 2 >= MAX_PATH ? 0 : MAX_PATH - 2 - directoryLength;
}

EntryVerdict JudgeEntry(const PayloadEntry& entry, size_t directoryLength) {
  // This check comes first, so an entry in a subfolder is only skipped, whatever else is wrong
  // with its name.
  if (entry.directory || HasPathSeparator(entry.name)) return {EntryAction::Skip, EntryFault::InSubfolder};
  EntryFault fault = FaultOfName(FindNameFault(entry.name));
  if (fault != EntryFault::None) return {EntryAction::Fail, fault};
  if (HasReservedCharacter(entry.name)) return {EntryAction::Fail, EntryFault::Reserved};
  size_t bytes = std::strlen(entry.name);
  if (bytes >= MAX_PATH) return {EntryAction::Fail, EntryFault::TooManyBytes};
  size_t length = bytes;
  if (entry.nameCoding == NameUtf8) {
    size_t units = WideLength(entry);
    if (units == 0) return {EntryAction::Fail, EntryFault::NotUtf8};
    // The unit count includes the NUL, so one is taken off. A code-page name keeps its byte count.
    length = units - 1;
  }
  if (length > LongestName(directoryLength)) return {EntryAction::Fail, EntryFault::TooLong};
  return {EntryAction::Unpack, EntryFault::None};
}

bool NeedsWideCalls(const PayloadEntry& entry) { return entry.nameCoding == NameUtf8 && !IsAsciiName(entry.name); }

bool HasPortableName(const PayloadEntry& entry) { return entry.nameCoding == NameUtf8 || IsAsciiName(entry.name); }

bool NamesSetupProgram(const PayloadEntry& entry) { return IsSetupProgramName(entry.name); }

const char* EntryFaultSentence(EntryFault fault) {
  switch (fault) {
    case EntryFault::None: return "nothing is wrong with it";
    case EntryFault::InSubfolder: return "the installer skips entries in subfolders, with a message box";
    case EntryFault::Empty: return "the name is empty";
    case EntryFault::ParentStep: return "the name would leave the installer's directory";
    case EntryFault::Colon: return "the name holds a colon (a drive or a stream)";
    case EntryFault::Device: return "Windows takes the name for a device";
    case EntryFault::TrailingDotOrSpace: return "Windows drops the dot or space that ends the name";
    case EntryFault::Reserved: return "the name holds a character Windows refuses in file names (< > \" | ? * or a control character)";
    case EntryFault::NotUtf8: return "the name is not valid UTF-8";
    case EntryFault::TooManyBytes:
      static_assert(MAX_PATH - 1 == 259, "the sentence states the longest name");
      return "the name takes more than 259 bytes, more than an entry's name may have";
    case EntryFault::TooLong: return "the name is too long for a path in the installer's directory under %TEMP%";
  }
  return "the name cannot be used";
}

PayloadNames::~PayloadNames() {
  delete[] keys_;
  delete[] starts_;
  delete[] places_;
}

bool PayloadNames::Grow(size_t units) {
  // The starts and places arrays grow together, and the key array grows on its own. New arrays are
  // filled before the old ones are freed, so a failed allocation leaves the stored names intact.
  if (count_ == countCapacity_) {
    size_t capacity = countCapacity_ ? countCapacity_ * 2 : 64;
    uint32_t* starts = new (std::nothrow) uint32_t[capacity];
    uint32_t* places = new (std::nothrow) uint32_t[capacity];
    if (!starts || !places) {
      delete[] starts;
      delete[] places;
      return false;
    }
    if (count_) {
      std::memcpy(starts, starts_, count_ * sizeof *starts);
      std::memcpy(places, places_, count_ * sizeof *places);
    }
    delete[] starts_;
    delete[] places_;
    starts_ = starts, places_ = places, countCapacity_ = capacity;
  }
  if (keysUsed_ + units > keysCapacity_) {
    size_t capacity = keysCapacity_ ? keysCapacity_ * 2 : 4096;
    while (capacity < keysUsed_ + units) capacity *= 2;
    WCHAR* keys = new (std::nothrow) WCHAR[capacity];
    if (!keys) return false;
    if (keysUsed_) std::memcpy(keys, keys_, keysUsed_ * sizeof *keys);
    delete[] keys_;
    keys_ = keys, keysCapacity_ = capacity;
  }
  return true;
}

void PayloadNames::Add(const PayloadEntry& entry) {
  // The place is counted for every call, skipped entries too, so places match the order of Add
  // calls (payload_check adds one to reach argv).
  size_t place = added_++;
  // Judged with a directory length of 0, so the working directory's length has no effect on which
  // entries are compared. Entries that fail still get a key.
  EntryVerdict verdict = JudgeEntry(entry, 0);
  // Skipped entries return before the setup check, and after a failed allocation nothing more is
  // stored.
  if (verdict.action == EntryAction::Skip || outOfMemory_) return;
  if (verdict.action == EntryAction::Unpack && NamesSetupProgram(entry)) setupUnpacked_ = true;
  // A name that does not convert fails on its own; it has no key.
  size_t units = WideLength(entry);
  if (units == 0) return;
  if (!Grow(units)) {
    outOfMemory_ = true;
    return;
  }
  WCHAR* key = keys_ + keysUsed_;
  MultiByteToWideChar(CodePageOf(entry), MB_ERR_INVALID_CHARS, entry.name, -1, key, static_cast<int>(units));
  // Upper-cases the name's units but not its NUL.
  UpperCaseAsFileSystem(key, units - 1);
  starts_[count_] = static_cast<uint32_t>(keysUsed_);
  places_[count_] = static_cast<uint32_t>(place);
  ++count_;
  keysUsed_ += units;
}

PayloadFault PayloadNames::Check(size_t* first, size_t* second) {
  if (outOfMemory_) return PayloadFault::OutOfMemory;
  uint32_t* order = new (std::nothrow) uint32_t[count_ ? count_ : 1];
  if (!order) return PayloadFault::OutOfMemory;
  for (size_t i = 0; i < count_; ++i) order[i] = static_cast<uint32_t>(i);
  const WCHAR* keys = keys_;
  const uint32_t* starts = starts_;
  // Equal keys end up side by side; among them, the earlier entry first.
  std::sort(order, order + count_, [keys, starts](uint32_t a, uint32_t b) {
    if (KeyLess(keys + starts[a], keys + starts[b])) return true;
    // Ties are broken by index, so the earlier entry comes first among equal keys.
    return !KeyLess(keys + starts[b], keys + starts[a]) && a < b;
  });
  // A pair of alike names replaces NoSetupProgram, so only one fault is returned.
  PayloadFault fault = setupUnpacked_ ? PayloadFault::None : PayloadFault::NoSetupProgram;
  for (size_t i = 1; i < count_; ++i) {
    // Sorting brings the smallest duplicated key forward, and its two earliest entries are the
    // ones reported.
    if (KeyEqual(keys + starts[order[i - 1]], keys + starts[order[i]])) {
      *first = places_[order[i - 1]];
      *second = places_[order[i]];
      fault = PayloadFault::NamesAlike;
      break;
    }
  }
  delete[] order;
  return fault;
}

const char* PayloadFaultSentence(PayloadFault fault) {
  switch (fault) {
    case PayloadFault::None: return "the installer can unpack it";
    case PayloadFault::NoSetupProgram: {
      // The sentence is joined into a static buffer on the first call, and later calls return that
      // same text.
      static char sentence[80];
      if (!sentence[0]) JoinBounded(sentence, {"it holds no ", kSetupProgramName, ", the program the installer starts"});
      return sentence;
    }
    case PayloadFault::NamesAlike: return "two names differ only in letter case: on Windows both land on one file";
    case PayloadFault::OutOfMemory: return "there is not enough memory to compare its names";
  }
  return "it cannot be used";
}
