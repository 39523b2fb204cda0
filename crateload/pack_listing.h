// The folder pack makes a payload of, listed and checked before anything is
// read or written: every file the installer could not unpack (the payload
// policy judges the names), every input a careful tool does not follow (a
// pipe, a device, a link out of the folder, to nowhere or round in a loop)
// and every limit of pack_limits.h the listing can tell is found here, from
// the listing alone, and refused in a sentence. The folder is listed through
// the wide calls, so that every name arrives with its characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crateload/wide_paths.h"

struct SourceFile {
  std::string name;   // in UTF-8, as the payload holds it
  WideString path;    // to read it by; a link's, which leads to a file of the folder
  int64_t modified = 0;  // Unix seconds
  bool readOnly = false;
  uint64_t size = 0;
};

struct FolderListing {
  std::vector<SourceFile> files;   // in name order: the same folder gives the same bytes
  uint64_t bytes = 0;              // the files' sizes summed
  uint64_t largestPayload = 0;     // the payload's size should nothing deflate
  std::vector<std::string> notes;  // what was left out, and why
};

// Why pack refuses: what (a path as the user would write it) and why not.
struct Refusal {
  std::string subject;
  std::string why;
};

// Lists `folder` for an installer to be written at `output` (left out when
// it lies in the folder) and checks it. False, with the refusal, at the
// first fault in name order.
bool ListFolder(const char* folder, const char* output, FolderListing* listing, Refusal* refusal);

// Whether both paths lead to one existing file (or folder).
bool SameFile(const char* a, const char* b);

// `path` + the platform's separator + `name`, as a person reads it.
std::string ShownPath(const std::string& path, const std::string& name);
