// The crateload command line: list, extract and verify ZIP archives through
// the archive handle interface. Kept apart from main() so tests can run it.
#pragma once

#include <cstdio>

class Session;

// Runs one command. Exit status: 0 success, 1 when any entry (or the archive)
// failed, 2 for usage errors. Failures go to `err`, one line each.
int RunCrateload(int argc, char** argv, FILE* out, FILE* err);

// The commands, each on a fresh session; each returns the exit status.
int ListCommand(Session& session, const char* archive, bool json);
int ExtractCommand(Session& session, const char* archive, const char* directory);
int VerifyCommand(Session& session, const char* archive);
