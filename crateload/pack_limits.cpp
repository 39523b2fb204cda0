/*
 * Builds the end of a sentence for each of pack's limits. Each function returns "" at or under its
 * limit, and otherwise says why, with sizes given in bytes and, for the payload, also in GiB.
 */
#include "crateload/pack_limits.h"

#include <cstdio>

namespace {

std::string Gibibytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1ull << 30));
  return text;
}

}  // namespace

std::string PayloadSizeProblem(uint64_t bytes) {
  // A payload of exactly the limit passes.
  if (bytes <= pack_limits::kLargestPayload) return "";
  return "the payload would be " + Gibibytes(bytes) + " (" + std::to_string(bytes) + " bytes), more than the " +
         Gibibytes(pack_limits::kLargestPayload) + " an installer can carry: Windows maps it with the installer "
         "into a 32-bit process";
}

std::string PayloadPassedProblem(uint64_t bytes, uint64_t packed, uint64_t total) {
  if (bytes <= pack_limits::kLargestPayload) return "";
  return "the payload passed the " + Gibibytes(pack_limits::kLargestPayload) + " an installer can carry with " +
         std::to_string(packed) + " of its files' " + std::to_string(total) + " bytes packed: Windows maps it with "
         "the installer into a 32-bit process";
}

std::string FileSizeProblem(uint64_t bytes) {
  // The limit is the largest 32-bit size, so the sentence shows the bound one above it, 4294967296
  // bytes.
  if (bytes <= pack_limits::kLargestFile) return "";
  return "the file has " + std::to_string(bytes) + " bytes; an installer's files must stay below 4 GiB (" +
         std::to_string(pack_limits::kLargestFile + 1) + " bytes), the most its ZIP format describes";
}

std::string FileCountProblem(uint64_t count) {
  // 65535 files pass; 65536 are refused.
  if (count <= pack_limits::kMostFiles) return "";
  return "it holds " + std::to_string(count) + " files; an installer carries at most " +
         std::to_string(pack_limits::kMostFiles);
}
