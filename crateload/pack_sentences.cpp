/*
 * Pack's sentence endings for payload policy faults: only a too-long name gets its own, naming the
 * limit for a typical %TEMP% path.
 */
#include "crateload/pack_sentences.h"

std::string PackFaultSentence(EntryFault fault) {
  if (fault != EntryFault::TooLong) return EntryFaultSentence(fault);
  return "the name is longer than " + std::to_string(LongestName(kTypicalWorkingDirectoryLength)) +
         " characters (UTF-16 units), too long for a path in %TEMP%";
}

std::string AlikeSentence(const std::string& other) {
  return "its name and " + other + " differ only in letter case: on Windows both land on one file";
}
