// The crateload command line: list, extract and verify ZIP archives through
// the archive handle interface, and pack an installer from a folder. Kept
// apart from main() so tests can run it.
#pragma once

#include <cstdio>

#include "crateload/pack_version.h"

class Session;

// Runs one command. Exit status: 0 success, 1 when any entry (or the archive)
// failed, 2 for usage errors. Failures go to `err`, one line each.
int RunCrateload(int argc, char** argv, FILE* out, FILE* err);

// The commands, each on a fresh session; each returns the exit status.
int ListCommand(Session& session, const char* archive, bool json);
int ExtractCommand(Session& session, const char* archive, const char* directory);
int VerifyCommand(Session& session, const char* archive);

// What crateload pack is asked to do; options not given are none.
struct PackRequest {
  const char* source = nullptr;  // a folder, or a ZIP archive embedded byte for byte
  const char* output = nullptr;
  const char* stub = nullptr;
  const char* banner = nullptr;
  const char* icon = nullptr;
  VersionRequest version;  // the installer's version information
  unsigned jobs = 0;       // threads that compress; 0: one per processor
};
int PackCommand(Session& session, const PackRequest& request);
