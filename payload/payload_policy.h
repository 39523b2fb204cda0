// The installer's payload policy, in one place: what becomes of each entry
// of a payload (unpacked, skipped with the subfolder box, or the run fails,
// and why), and whether the payload as a whole is one the installer can
// carry out. The installer's run asks it while it unpacks; crateload pack
// asks it before it writes an installer, so that it refuses exactly what the
// installer would fail on; the build asks it (payload_check) before it
// embeds a payload of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/working_directory_name.h"
#include "platform/win32.h"
#include "ziparchive/archive.h"

// An entry as the policy sees it: its name's bytes, how to read them
// (NameUtf8 or NameCodePage, archive.h), and whether it is a directory.
struct PayloadEntry {
  const char* name;
  uint32_t nameCoding;
  bool directory;
};

PayloadEntry PayloadEntryOf(const ItemRecord& item);

enum class EntryAction {
  Unpack,  // written into the working directory under its name
  Skip,    // not written; the installer shows its subfolder box, and goes on
  Fail,    // the run fails: "Failure unzipping part of payload"
};

enum class EntryFault {
  None,
  InSubfolder,         // a separator in the name, or a directory entry (skipped)
  Empty,
  ParentStep,          // the name ".."
  Colon,               // a drive, or an alternate data stream
  Device,              // a name Windows takes for a device: NUL, COM1, con.txt
  TrailingDotOrSpace,  // Windows strips it, so the file would land under another name
  Reserved,            // a character no Windows file name may hold: < > " | ? * or a control character
  NotUtf8,             // read as UTF-8, but not valid UTF-8
  TooManyBytes,        // more bytes than an entry's name may have (MAX_PATH - 1)
  TooLong,             // the path in the working directory would pass MAX_PATH - 1 characters
};

struct EntryVerdict {
  EntryAction action;
  EntryFault fault;
};

// The working directory a payload is judged for before it reaches a user's
// machine (by pack, and by the build): the longest name the installer gives
// it (the driver knows) in a temporary directory as long as
// C:\Users\<20 letters>\AppData\Local\Temp\ (49 characters): 60 in all.
constexpr size_t kTypicalTemporaryDirectoryLength = 49;
constexpr size_t kTypicalWorkingDirectoryLength = kTypicalTemporaryDirectoryLength + kLongestWorkingDirectoryName;

// What becomes of `entry` in a working directory whose path is
// `directoryLength` characters long. A UTF-8 name is counted in UTF-16
// units, as the wide file calls count it; a code-page name in bytes, as
// the ANSI calls do.
EntryVerdict JudgeEntry(const PayloadEntry& entry, size_t directoryLength);

// The longest name, in those units, that fits a working directory of
// `directoryLength` characters.
size_t LongestName(size_t directoryLength);

// True when the entry's name must reach the file system through the wide
// calls: UTF-8 beyond ASCII. ASCII names, and code-page names, take the
// ANSI calls as they always have.
bool NeedsWideCalls(const PayloadEntry& entry);

// True when the name's characters do not depend on the installing
// machine's code page: ASCII, or UTF-8.
bool HasPortableName(const PayloadEntry& entry);

// True when the entry's whole name is the setup program's, in any letter
// case: what the run counts, for skipped entries too.
bool NamesSetupProgram(const PayloadEntry& entry);

// Why an entry fails or is skipped, as the end of a sentence ("Windows
// takes the name for a device").
const char* EntryFaultSentence(EntryFault fault);

enum class PayloadFault {
  None,
  NoSetupProgram,      // no entry the installer would unpack as its setup program
  NamesAlike,          // two names Windows takes for one (letter case)
  OutOfMemory,         // the names could not be compared
};

// The names of a payload, gathered entry by entry, and the verdict on the
// payload as a whole once all are in. Letter case is judged as Windows'
// file systems judge it: every name against every other, each UTF-16 unit
// to its simple upper case (the platform's CharUpperBuffW), with no
// normalization, so "é" and "e" with a combining accent are two names.
class PayloadNames {
 public:
  PayloadNames() = default;
  ~PayloadNames();
  PayloadNames(const PayloadNames&) = delete;
  PayloadNames& operator=(const PayloadNames&) = delete;

  // Takes in one entry. Entries that would be unpacked (or fail) take part
  // in the letter-case comparison; skipped ones only in the setup count.
  void Add(const PayloadEntry& entry);

  // The payload's verdict. For NamesAlike, `first` and `second` are the
  // two entries' places in the order they were added.
  PayloadFault Check(size_t* first, size_t* second);

 private:
  bool Grow(size_t units);

  WCHAR* keys_ = nullptr;       // every compared name, upper-cased, one after another
  size_t keysUsed_ = 0, keysCapacity_ = 0;
  uint32_t* starts_ = nullptr;  // per compared name: where its key starts in keys_
  uint32_t* places_ = nullptr;  // per compared name: its place among all added
  size_t count_ = 0, countCapacity_ = 0;
  size_t added_ = 0;
  bool setupUnpacked_ = false;
  bool outOfMemory_ = false;
};

const char* PayloadFaultSentence(PayloadFault fault);
