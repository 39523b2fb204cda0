// Looks over a whole archive before anything is unpacked: the sizes its
// entries declare, and whether their bytes lie where a writer puts them.
#include <algorithm>
#include <new>

#include "ziparchive/entry_extraction.h"
#include "ziparchive/zip_archive.h"
#include "ziparchive/zip_format.h"

namespace {

// The bytes of one entry in the archive: [start, end) as archive offsets.
struct EntryBytes {
  uint64_t start;
  uint64_t end;
  int32_t index;
};

}  // namespace

int32_t ZipArchive::DeclaredSize(uint64_t* total) {
  *total = 0;
  if (!archive) return ResultBadArgument;
  CloseMemoryEntry();
  if (archive->entryCount == 0) return ResultOk;
  for (int32_t result = GoToFirstEntry(archive); result == ZipOk; result = GoToNextEntry(archive)) {
    *total += archive->currentInfo.uncompressedSize;
  }
  return ResultOk;
}

int32_t ZipArchive::CheckLayout(LayoutFault* fault) {
  *fault = LayoutFault{-1, -1};
  if (!archive) return ResultBadArgument;
  // One verdict per open archive: every unpack asks for it. A check that
  // found no memory is not kept; the next one tries again.
  if (layoutVerdict == -1) {
    int32_t verdict = SurveyLayout(&layoutFault);
    if (verdict == ResultReadFailed) return verdict;
    layoutVerdict = verdict;
  }
  *fault = layoutFault;
  return layoutVerdict;
}

int32_t ZipArchive::SurveyLayout(LayoutFault* fault) {
  *fault = LayoutFault{-1, -1};
  CloseMemoryEntry();
  if (archive->entryCount == 0) return ResultOk;
  EntryBytes* entries = new (std::nothrow) EntryBytes[archive->entryCount];
  if (!entries) return ResultReadFailed;

  uint32_t count = 0;
  int32_t result = ResultOk;
  for (int32_t step = GoToFirstEntry(archive); step == ZipOk; step = GoToNextEntry(archive)) {
    uint32_t variableSize = 0, extraOffset = 0, extraSize = 0;
    if (CheckLocalHeader(archive, &variableSize, &extraOffset, &extraSize) != ZipOk) continue;
    EntryBytes& bytes = entries[count++];
    bytes.index = static_cast<int32_t>(archive->currentIndex);
    bytes.start = archive->currentLocalHeaderOffset;
    bytes.end = bytes.start + zip_format::kLocalHeaderFixedSize + variableSize + archive->currentInfo.compressedSize;
    if (bytes.end > archive->centralDirectoryOffset) {
      *fault = LayoutFault{bytes.index, -1};
      result = ResultBadLayout;
      break;
    }
  }
  if (result == ResultOk) {
    std::sort(entries, entries + count, [](const EntryBytes& a, const EntryBytes& b) { return a.start < b.start; });
    for (uint32_t i = 1; i < count; ++i) {
      if (entries[i].start < entries[i - 1].end) {
        *fault = LayoutFault{std::min(entries[i - 1].index, entries[i].index),
                             std::max(entries[i - 1].index, entries[i].index)};
        result = ResultBadLayout;
        break;
      }
    }
  }
  delete[] entries;
  return result;
}
