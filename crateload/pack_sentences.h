// Pack's words for what the payload policy finds, the same for a folder's
// files and a ready archive's entries.
#pragma once

#include <string>

#include "payload/payload_policy.h"

// Why the installer would fail on an entry, as the end of a sentence.
std::string PackFaultSentence(EntryFault fault);

// Why an entry is refused whose name and `other`'s land on one file.
std::string AlikeSentence(const std::string& other);
