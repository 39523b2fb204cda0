// Runs the crateload command line in the test's own process, its output
// captured in files of a scratch directory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"
#include "crateload/commands.h"

namespace fixtures {

struct CrateloadOutcome {
  int status;
  std::string out;
  std::string err;
};

inline CrateloadOutcome Crateload(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "crateload");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  // Plain C stdio: forward slashes, which both platforms accept.
  std::string outPath = dir.path() + "/stdout.txt", errPath = dir.path() + "/stderr.txt";
  FILE* out = std::fopen(outPath.c_str(), "wb");
  FILE* err = std::fopen(errPath.c_str(), "wb");
  CrateloadOutcome run{RunCrateload(static_cast<int>(argv.size()), argv.data(), out, err), "", ""};
  std::fclose(out);
  std::fclose(err);
  run.out = ReadFileBytes(outPath);
  run.err = ReadFileBytes(errPath);
  return run;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace fixtures
