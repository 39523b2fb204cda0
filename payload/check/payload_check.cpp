// payload_check: the payload policy asked about the files a build is about
// to embed as an installer's payload, before the installer exists.
//
// Usage: payload_check NAME...   (the entries' names, in UTF-8)
// Exit status 0 when the installer can carry them out, 1 (with a sentence
// for each fault on the error stream) when it would fail on them.
#include <cstdio>

#include "payload/payload_policy.h"

int main(int argc, char** argv) {
  PayloadNames names;
  bool refused = false;
  for (int i = 1; i < argc; ++i) {
    PayloadEntry entry{argv[i], NameUtf8, false};
    EntryVerdict verdict = JudgeEntry(entry, kTypicalWorkingDirectoryLength);
    if (verdict.action == EntryAction::Fail) {
      std::fprintf(stderr, "payload_check: %s: refused, %s\n", argv[i], EntryFaultSentence(verdict.fault));
      refused = true;
    } else if (verdict.action == EntryAction::Skip) {
      std::fprintf(stderr, "payload_check: warning: %s: %s\n", argv[i], EntryFaultSentence(verdict.fault));
    }
    names.Add(entry);
  }
  size_t first = 0, second = 0;
  PayloadFault fault = names.Check(&first, &second);
  if (fault == PayloadFault::NamesAlike) {
    std::fprintf(stderr, "payload_check: %s and %s: refused, %s\n", argv[first + 1], argv[second + 1],
                 PayloadFaultSentence(fault));
  } else if (fault != PayloadFault::None) {
    std::fprintf(stderr, "payload_check: refused, %s\n", PayloadFaultSentence(fault));
  }
  return refused || fault != PayloadFault::None ? 1 : 0;
}
