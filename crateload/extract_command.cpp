// crateload extract: every entry into a directory that may already hold
// files. Nothing may be written outside it: names are tested with the
// library's name rules; every file and directory is made by a walk from DIR
// that follows no link (platform/walk_below.h), so neither a link found in
// DIR nor one swapped in while the extraction runs leads outside; a file,
// link or hard link in an entry's place is replaced, never written through
// (as bsdtar does), and a FIFO or device there is refused without being
// opened; no two entries may land on the same file. An archive whose entries
// overlap, or that would not fit on the directory's volume, is refused before
// anything is written.
#include <set>
#include <string>
#include <utility>

#include "common/disk_space.h"
#include "crateload/commands.h"
#include "crateload/piece_writer.h"
#include "crateload/session.h"
#include "ziparchive/name_rules.h"

namespace {

const char* FaultSentence(NameFault fault) {
  switch (fault) {
    case NameFault::Empty: return "refused, the name is empty";
    case NameFault::Rooted: return "refused, the name is an absolute path";
    case NameFault::Colon: return "refused, the name holds a drive or a stream (a colon)";
    case NameFault::ParentStep: return "refused, the name leaves the target directory (a \"..\" step)";
    case NameFault::Device: return "refused, Windows takes the name for a device";
    case NameFault::TrailingDotOrSpace:
      return "refused, Windows drops the dot or space that ends a step of the name, so it would land elsewhere";
    case NameFault::None: break;
  }
  return "refused";
}

// A file as the platform names it, whatever path led to it: its volume and
// its index on the volume.
typedef std::pair<DWORD, uint64_t> FileIdentity;

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity(info.dwVolumeSerialNumber, static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
}

// Every name goes to the walk in UTF-8 (see Extraction::Entry).
constexpr DWORD kNames = kWalkUtf8Names;

// Entries at least this large are written on the writer's thread; smaller
// ones are written at once, which costs less than handing them over.
constexpr uint32_t kLargeEntry = 4 * PieceWriter::kPieceSize;

// Unpacks an entry into a file in large pieces through the memory target:
// zlib fills a large buffer far faster than many small ones, and a large
// entry's pieces are written while the next one inflates. Every piece but
// the last fills the buffer; the last holds what the declared size leaves.
// `result` is that of the first piece, already in the writer's free buffer.
// The entry's times are set once its data and CRC-32 have checked out.
// ResultOk, or ResultUnpackFailed as the library's file target says it: data
// corrupt, cut short or failing their CRC-32, or a write failed.
int32_t UnpackIntoFile(ArchiveHandle* archive, int32_t index, const ItemRecord& item, int32_t result, HANDLE file,
                       PieceWriter& writer) {
  bool background = item.uncompressedSize >= kLargeEntry;
  char* piece = writer.Free();
  uint32_t left = item.uncompressedSize;
  bool written = true;
  for (; result == ResultMoreData; result = UnpackArchiveItem(archive, index, piece, PieceWriter::kPieceSize, ModeMemory)) {
    DWORD count = left < PieceWriter::kPieceSize ? left : PieceWriter::kPieceSize;
    left -= count;
    if (background) {
      piece = writer.Write(file, count);
    } else {
      DWORD done = 0;
      written = WriteFile(file, piece, count, &done, nullptr) && done == count;
    }
    if (!written) break;
  }
  if (background) written = writer.Finish();
  if (result != ResultOk || !written) return ResultUnpackFailed;
  SetFileTime(file, &item.creationTime, &item.accessTime, &item.writeTime);
  return ResultOk;
}

class Extraction {
 public:
  Extraction(Session& session, WalkRoot* root) : s_(session), root_(root) {}

  void Entry(int32_t index, const ItemRecord& item);

 private:
  void FailWalk(const std::string& shown, const std::string& name, DWORD stoppedAt, const char* making);
  bool IsEarlierEntrysFile(const char* name);
  void MakeDirectory(const std::string& name, const std::string& shown);
  void WriteEntryFile(int32_t index, const ItemRecord& item, const std::string& name, const std::string& shown);

  Session& s_;
  WalkRoot* root_;
  std::set<FileIdentity> written_;  // the files this extraction has made
  PieceWriter writer_;
};

// Says why a walk to `name` stopped (the last error), at a step above the
// entry's own place or at that place; `making` is what failed there.
void Extraction::FailWalk(const std::string& shown, const std::string& name, DWORD stoppedAt, const char* making) {
  DWORD error = GetLastError();
  std::string step = PrintableName(name.substr(0, stoppedAt).c_str());
  // Only a name marked UTF-8 can be no UTF-8; Windows has no characters for it.
  if (error == ERROR_NO_UNICODE_TRANSLATION) return s_.Fail(shown, "refused, the name is marked UTF-8 but is not");
  if (stoppedAt < name.size()) {
    if (error == kWalkReachedLink) return s_.Fail(shown, "refused, it would be written through the link " + step);
    if (error == ERROR_DIRECTORY) {
      return s_.Fail(shown, "cannot make the directory " + step + ": something other than a directory stands there");
    }
    return s_.Fail(shown, "cannot make the directory " + step + ": " + PlatformReason(error));
  }
  if (error == ERROR_BAD_FILE_TYPE) return s_.Fail(shown, "refused, a FIFO, socket or device stands in its place");
  // Wine opens what a Unix link leads to, even to remove the link.
  if (error == kWalkReachedLink) {
    return s_.Fail(shown, "refused, a link stands in its place that this system cannot remove without following it");
  }
  s_.Fail(shown, std::string(making) + ": " + PlatformReason(error));
}

// Whether what stands at `name` is a file this extraction wrote: another
// name for it (letter case, a short name) must not replace it.
bool Extraction::IsEarlierEntrysFile(const char* name) {
  BY_HANDLE_FILE_INFORMATION info;
  return !written_.empty() && GetFileInformationBelow(root_, name, &info, kNames, nullptr) &&
         written_.count(IdentityOf(info)) > 0;
}

void Extraction::MakeDirectory(const std::string& name, const std::string& shown) {
  DWORD stoppedAt = 0;
  if (!CreateDirectoryBelow(root_, name.c_str(), kWalkMakeDirectories | kWalkReplace | kNames, &stoppedAt)) {
    FailWalk(shown, name, stoppedAt, "cannot make the directory");
  }
}

void Extraction::WriteEntryFile(int32_t index, const ItemRecord& item, const std::string& name,
                                const std::string& shown) {
  // The first piece before the file: an entry the library refuses (encrypted,
  // unreadable) leaves nothing behind.
  int32_t first = UnpackArchiveItem(s_.archive, index, writer_.Free(), PieceWriter::kPieceSize, ModeMemory);
  if (first != ResultOk && first != ResultMoreData) {
    int32_t result = first == ResultMemoryUnpackFailed ? ResultUnpackFailed : first;
    return s_.Fail(shown, ResultSentence(result), result);
  }
  // Most entries land where nothing is yet; only a name already taken needs
  // looking at, and what stands there is replaced unless an earlier entry
  // wrote it.
  DWORD stoppedAt = 0;
  DWORD options = kWalkMakeDirectories | kNames;
  HANDLE file = CreateFileBelow(root_, name.c_str(), GENERIC_WRITE, item.attributes, options, &stoppedAt);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    if (IsEarlierEntrysFile(name.c_str())) return s_.Fail(shown, "refused, it lands on the same file as an earlier entry");
    file = CreateFileBelow(root_, name.c_str(), GENERIC_WRITE, item.attributes, options | kWalkReplace, &stoppedAt);
  }
  if (file == INVALID_HANDLE_VALUE) return FailWalk(shown, name, stoppedAt, "cannot create the file");
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info)) written_.insert(IdentityOf(info));
  int32_t result = UnpackIntoFile(s_.archive, index, item, first, file, writer_);
  CloseHandle(file);
  if (result != ResultOk) s_.Fail(shown, ResultSentence(result), result);
}

// Names are written in UTF-8, the characters the entry names: on Linux
// they are the file names themselves; on Windows the walk reaches them
// through the wide calls, so they land under their own characters whatever
// the code page.
void Extraction::Entry(int32_t index, const ItemRecord& item) {
  std::string name = EntryName(item);
  std::string shown = PrintableName(name.c_str());
  NameFault fault = FindNameFault(name.c_str());
  if (fault != NameFault::None) return s_.Fail(shown, FaultSentence(fault));
  if ((item.attributes & FILE_ATTRIBUTE_DIRECTORY) || EndsWithSeparator(name.c_str())) {
    std::string path = name;
    while (!path.empty() && IsPathSeparator(path.back())) path.pop_back();
    return MakeDirectory(path, shown);
  }
  WriteEntryFile(index, item, name, shown);
}

// Refuses an archive whose declared sizes do not fit on DIR's volume, where
// the platform can tell its free space.
bool FitsOnVolume(Session& s, const char* directory, const std::string& shownDirectory) {
  uint64_t needed = 0, available = 0;
  if (GetDeclaredSize(s.archive, &needed) != ResultOk || !FreeSpaceOfVolume(directory, &available)) return true;
  if (needed <= available) return true;
  s.Fail(s.archivePath, "its entries need " + std::to_string(needed) + " bytes, but " + shownDirectory + " has " +
                            std::to_string(available) + " bytes free; nothing was extracted");
  return false;
}

}  // namespace

int ExtractCommand(Session& s, const char* path, const char* directory) {
  if (!s.Open(path)) return 1;
  if (!s.CheckLayout("nothing was extracted")) return 1;
  std::string shownDirectory = PrintableName(directory);
  CreateDirectoryA(directory, nullptr);
  // DIR is held for the whole extraction; every entry's path starts there.
  WalkRoot* root = OpenWalkRoot(directory);
  if (!root) {
    s.Fail(shownDirectory, "cannot use the directory: " + PlatformReason(GetLastError()));
    return 1;
  }
  if (FitsOnVolume(s, directory, shownDirectory)) {
    Extraction extraction(s, root);
    for (int32_t i = 0; i < s.count; ++i) {
      ItemRecord item;
      if (s.Describe(i, &item)) extraction.Entry(i, item);
    }
  }
  CloseWalkRoot(root);
  return s.anyFailed ? 1 : 0;
}
