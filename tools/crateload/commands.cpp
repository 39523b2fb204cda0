/*
 * Dispatches the command line to the list, extract and verify commands, all of which share one
 * Session bound to the out and err streams. Help goes to out with status 0. A missing or unknown
 * command, or a wrong argument count, prints an error and the usage text to err with status 2.
 */
#include "tools/crateload/commands.h"

#include <cstring>
#include <string>

#include "tools/crateload/session.h"

namespace {

const char kUsage[] =
    "usage: crateload COMMAND [OPTIONS] ARCHIVE [DIR]\n"
    "\n"
    "Reads ZIP archives, also ones that follow other data (a self-extractor's stub).\n"
    "\n"
    "commands:\n"
    "  list [--json] ARCHIVE   one line per entry: index, attributes, compressed and\n"
    "                          uncompressed size, last write time (UTC), name;\n"
    "                          --json prints one array of objects instead\n"
    "  extract ARCHIVE DIR     unpacks every entry into DIR (made if missing), with\n"
    "                          subdirectories, attributes and times; entries whose\n"
    "                          names would leave DIR, reach it through a link or\n"
    "                          land on an earlier entry's file are refused\n"
    "  verify ARCHIVE          reads every entry and checks its data and CRC-32\n"
    "  --help                  this text\n"
    "\n"
    "Archives whose entries overlap are refused before anything is written, and\n"
    "extract refuses one that would not fit on DIR's volume.\n"
    "\n"
    "exit status: 0 success, 1 when any entry failed, 2 for usage errors\n";

// Prints the usage text to the given stream and returns status unchanged, so callers can return
// its result directly.
int Usage(FILE* stream, int status) {
  std::fputs(kUsage, stream);
  return status;
}

}  // namespace

int RunCrateload(int argc, char** argv, FILE* out, FILE* err) {
  if (argc < 2) return Usage(err, 2);
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") return Usage(out, 0);

  Session session(out, err);
  if (command == "list") {
    // --json counts only as the first option with exactly one archive after it: "crateload list
    // --json a.zip" has argc 4.
    bool json = argc == 4 && std::strcmp(argv[2], "--json") == 0;
    if (json) return ListCommand(session, argv[3], true);
    // Any other count, such as "list a.zip extra", falls out of this branch to the error below.
    if (argc == 3) return ListCommand(session, argv[2], false);
  } else if (command == "extract" && argc == 4) {
    return ExtractCommand(session, argv[2], argv[3]);
  } else if (command == "verify" && argc == 3) {
    return VerifyCommand(session, argv[2]);
  }
  // Each path that did not return above reaches here, including list with the wrong argument
  // count.
  std::fprintf(err, "crateload: unknown command or wrong arguments: %s\n", PrintableName(command.c_str()).c_str());
  return Usage(err, 2);
}
