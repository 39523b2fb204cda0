/*
 * Parses crateload's command line and hands it to list, extract, verify or pack. Help and version
 * are answered before a Session exists. Every later argument is scanned once: pack options fill a
 * PackRequest, --json and --no-map set flags, and other words are collected as operands. Operand
 * counts are checked per command only after the scan. An unknown option, a missing value or a
 * wrong count prints the usage text on err with status 2. The help texts state the pack limits in
 * words, and a static_assert ties them to their constants.
 */
#include "crateload/commands.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crateload/pack_limits.h"
#include "crateload/session.h"
#include "resources/resource_ids.h"

namespace {

// The general help: printed to out, with status 0, for --help; printed to err, with status 2,
// after any usage error.
const char kUsage[] =
    "usage: crateload pack SOURCE -o OUT.exe [--stub STUB.exe] [--banner FILE.bmp] [--icon FILE.ico] [--jobs N]\n"
    "                      [--product-name NAME] [--product-version X[.Y[.Z[.W]]]] [--company NAME]\n"
    "                      [--description TEXT] [--copyright TEXT] [--file-version X[.Y[.Z[.W]]]]\n"
    "       crateload list|extract|verify [OPTIONS] ARCHIVE [DIR]\n"
    "\n"
    "Makes installers, and reads ZIP archives, also ones that follow other data\n"
    "(a self-extractor's stub) and installers made by pack.\n"
    "\n"
    "commands:\n"
    "  pack SOURCE -o OUT.exe  makes an installer: SOURCE is a folder whose files (in\n"
    "                          its root, one of them qxsetup.exe) become the payload,\n"
    "                          or a ready ZIP archive, embedded byte for byte.\n"
    "                          --stub: the stub to use (default: the one installed\n"
    "                          with crateload); --banner: a 24-bit BMP for the\n"
    "                          splash banner (pixels of 0x808080 are see-through);\n"
    "                          --icon: an .ico for the installer; --product-name,\n"
    "                          --product-version, --company, --description,\n"
    "                          --copyright, --file-version (by default the product\n"
    "                          version): the installer's version information, by\n"
    "                          default that of qxsetup.exe; --jobs: threads that\n"
    "                          compress (default: one per processor); see\n"
    "                          crateload pack --help\n"
    "  list [--json] ARCHIVE   one line per entry: index, attributes, compressed and\n"
    "                          uncompressed size, last write time (UTC), name;\n"
    "                          --json prints one array of objects instead\n"
    "  extract ARCHIVE DIR     unpacks every entry into DIR (made if missing), with\n"
    "                          subdirectories, attributes and times; entries whose\n"
    "                          names would leave DIR, reach it through a link or\n"
    "                          land on an earlier entry's file are refused\n"
    "  verify ARCHIVE          reads every entry and checks its data and CRC-32\n"
    "  --no-map                with list, extract, verify: read ARCHIVE through\n"
    "                          ordinary reads instead of mapping it (slower)\n"
    "  --help                  this text\n"
    "  --version, -V           the version of crateload\n"
    "\n"
    "ARCHIVE may be a pipe (read whole into memory), or an installer: its payload\n"
    "is read. Archives whose entries overlap are refused before anything is\n"
    "written; extract also refuses one that would not fit on DIR's volume.\n"
    "\n"
    "exit status: 0 success, 1 when any entry (or the pack) failed, 2 for usage errors\n";

// Printed only when --help or -h follows the pack command.
const char kPackUsage[] =
    "usage: crateload pack SOURCE -o OUT.exe [OPTIONS]\n"
    "\n"
    "Makes an installer: the prebuilt stub with SOURCE as its payload. SOURCE is a\n"
    "folder whose files, all in its root, include qxsetup.exe (the program the\n"
    "installer starts), or a ready ZIP archive, embedded byte for byte. Files are\n"
    "deflated (stored where deflate does not help) with their modification times,\n"
    "in name order: the same folder gives the same installer, on every machine and\n"
    "whatever --jobs is. Everything the listing can tell is checked before\n"
    "anything is written.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT.exe         the installer to write (replaced if it exists)\n"
    "  --stub STUB.exe              the stub (default: the one installed with crateload)\n"
    "  --banner FILE.bmp            an uncompressed 24-bit BMP for the splash banner;\n"
    "                               pixels of 0x808080 are see-through\n"
    "  --icon FILE.ico              the installer's icon\n"
    "  --product-name NAME          the installer's version information: these\n"
    "  --product-version X[.Y[.Z[.W]]]  fields over those of qxsetup.exe's own,\n"
    "  --company NAME               when it has any; --file-version by default\n"
    "  --description TEXT           the product version\n"
    "  --copyright TEXT\n"
    "  --file-version X[.Y[.Z[.W]]]\n"
    "  --jobs N                     threads that compress (default: one per processor)\n"
    "  --help                       this text\n"
    "\n"
    "Refused, with nothing written: a folder without qxsetup.exe, a subfolder, a\n"
    "name the installer cannot carry (a device name, a trailing dot or space, a\n"
    "character Windows refuses, too long for %TEMP%, two names alike in letter\n"
    "case), a pipe or device, a link that leads out of the folder, nowhere or round\n"
    "in a loop (a link to a file of the folder is packed as that file), more than\n"
    "65535 files, a file of 4 GiB or more, a payload over 1.5 GiB, a corrupt or\n"
    "encrypted ZIP archive, a banner that is not a 24-bit BMP. An installer written\n"
    "into the folder is left out of the next one.\n"
    "\n"
    "exit status: 0 success, 1 when the pack failed or was refused, 2 for usage errors\n";

// The help states these in words: a change to one must change the text too.
static_assert(pack_limits::kMostFiles == 65535 && pack_limits::kLargestFile + 1 == 4ull << 30 &&
                  pack_limits::kLargestPayload == 1536ull << 20 && kBannerColourKey == 0x808080,
              "crateload's help states the limits and the colour key");

// Returns `status` so that every caller can print the usage text and exit in a single return.
int Usage(FILE* stream, int status) {
  std::fputs(kUsage, stream);
  return status;
}

// A count of threads, 1 to 256, or 0 when `text` is none.
unsigned ParseJobs(const char* text) {
  // Leading blanks are skipped by strtoul. An empty string leaves end at text, and trailing
  // characters leave *end non-zero; both give 0.
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  // strtoul accepts a leading minus and negates the result, so the minus is refused here. For
  // example, "8" gives 8, while "0", "257", "8x" and "" each give 0, which the caller treats as a
  // usage error.
  return end != text && *end == '\0' && text[0] != '-' && value >= 1 && value <= 256 ? static_cast<unsigned>(value) : 0;
}

// Where the value of pack's option `argument` goes, or null when it takes
// no value of this kind.
const char** PackOptionValue(PackRequest& pack, const std::string& argument) {
  // -o and --output share a field. A repeated option overwrites the value given earlier.
  return argument == "-o"                     ? &pack.output
         : argument == "--output"             ? &pack.output
         : argument == "--stub"               ? &pack.stub
         : argument == "--banner"             ? &pack.banner
         : argument == "--icon"               ? &pack.icon
         : argument == "--product-name"       ? &pack.version.productName
         : argument == "--product-version"    ? &pack.version.productVersion
         : argument == "--company"            ? &pack.version.company
         : argument == "--description"        ? &pack.version.description
         : argument == "--copyright"          ? &pack.version.copyright
         : argument == "--file-version"       ? &pack.version.fileVersion
                                            : nullptr;
}

}  // namespace

int RunCrateload(int argc, char** argv, FILE* out, FILE* err) {
  // With no command at all, the usage text goes to err with status 2.
  if (argc < 2) return Usage(err, 2);
  std::string command = argv[1];
  // Help and version count only as the first argument; later help requests are handled inside the
  // loop.
  if (command == "--help" || command == "-h" || command == "help") return Usage(out, 0);
  if (command == "--version" || command == "-V") {
    std::fprintf(out, "crateload %s\n", CRATELOAD_VERSION);
    return 0;
  }

  // The Session is made before the scan so that --no-map can clear its mapArchive flag.
  Session session(out, err);
  bool json = false;
  PackRequest pack;
  std::vector<const char*> operands;
  bool usable = true;
  // The scan stops at the first argument that makes the line unusable.
  for (int i = 2; i < argc && usable; ++i) {
    std::string argument = argv[i];
    // Pack's value options are looked up only for pack. For other commands, "-o" and its kin fall
    // through to the unknown-option branch.
    const char** value = command == "pack" ? PackOptionValue(pack, argument) : nullptr;
    if (value) {
      // A value option given last leaves usable false. The next argument is taken as the value
      // even if it starts with '-'.
      usable = i + 1 < argc;
      if (usable) *value = argv[++i];
    } else if (argument == "--jobs" && command == "pack") {
      // If no argument follows, the short-circuit skips ParseJobs. Otherwise the value is consumed
      // even when it is invalid; "--jobs 0" or "--jobs x" makes the line unusable.
      usable = i + 1 < argc && (pack.jobs = ParseJobs(argv[i + 1])) != 0;
      ++i;
    } else if (argument == "--help" || argument == "-h") {
      // Help wins over arguments that follow it, but not over an error found earlier, since that
      // error has already ended the loop.
      if (command == "pack") {
        std::fputs(kPackUsage, out);
        return 0;
      }
      return Usage(out, 0);
    } else if (argument == "--json" && command == "list") {
      json = true;
    } else if (argument == "--no-map" && command != "pack") {
      session.mapArchive = false;
    } else if (argument.size() > 1 && argument[0] == '-') {
      usable = false;  // an option this command does not take
    } else {
      operands.push_back(argv[i]);
    }
  }
  // An unknown command can pass the scan; it matches none of these tests and falls through to the
  // error below.
  if (usable) {
    if (command == "list" && operands.size() == 1) return ListCommand(session, operands[0], json);
    if (command == "extract" && operands.size() == 2) return ExtractCommand(session, operands[0], operands[1]);
    if (command == "verify" && operands.size() == 1) return VerifyCommand(session, operands[0]);
    // pack needs exactly one SOURCE and an -o value.
    if (command == "pack" && operands.size() == 1 && pack.output) {
      pack.source = operands[0];
      return PackCommand(session, pack);
    }
  }
  // The command is shown through PrintableName, as other names in failure lines are.
  std::fprintf(err, "crateload: unknown command or wrong arguments: %s\n", PrintableName(command.c_str()).c_str());
  return Usage(err, 2);
}
