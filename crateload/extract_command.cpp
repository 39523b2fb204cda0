// crateload extract: every entry into a directory that may already hold
// files. Nothing may be written outside it: names are tested with the
// library's name rules, no entry is written through a link found in the
// directory (a link in the final place is replaced, as bsdtar does), and no
// two entries may land on the same file. An archive whose entries overlap, or
// that would not fit on the directory's volume, is refused before anything
// is written.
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

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A file as the platform names it, whatever path led to it: its volume and
// its index on the volume.
typedef std::pair<DWORD, uint64_t> FileIdentity;

bool IdentityOf(HANDLE file, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  *identity = FileIdentity(info.dwVolumeSerialNumber,
                           static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
  return true;
}

// Entries at least this large are written on the writer's thread; smaller
// ones are written at once, which costs less than handing them over.
constexpr uint32_t kLargeEntry = 4 * PieceWriter::kPieceSize;

// Unpacks an entry into a file in large pieces through the memory target:
// zlib fills a large buffer far faster than many small ones, and a large
// entry's pieces are written while the next one inflates. Every piece but
// the last fills the buffer; the last holds what the declared size leaves.
// The entry's times are set once its data and CRC-32 have checked out.
// ResultOk, or ResultUnpackFailed as the library's file target says it: data
// corrupt, cut short or failing their CRC-32, or a write failed.
int32_t UnpackIntoFile(ArchiveHandle* archive, int32_t index, const ItemRecord& item, HANDLE file,
                       PieceWriter& writer) {
  bool background = item.uncompressedSize >= kLargeEntry;
  char* piece = writer.Free();
  uint32_t left = item.uncompressedSize;
  bool written = true;
  int32_t result;
  while ((result = UnpackArchiveItem(archive, index, piece, PieceWriter::kPieceSize, ModeMemory)) == ResultMoreData) {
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
  explicit Extraction(Session& session) : s_(session) {}

  void Entry(int32_t index, const ItemRecord& item);

 private:
  bool MakeParents(const std::string& name, const std::string& shown);
  bool ReplaceLink(const std::string& path, DWORD attributes, const std::string& shown);
  bool IsEarlierEntrysFile(const std::string& path);
  void MakeDirectory(const std::string& path, const std::string& shown);
  void WriteEntryFile(int32_t index, const ItemRecord& item, const std::string& path, const std::string& shown);

  Session& s_;
  std::set<FileIdentity> written_;  // the files this extraction has made
  PieceWriter writer_;
};

// Makes every directory above the entry, one step at a time. False, after
// saying why, when a step is a link or cannot be made.
bool Extraction::MakeParents(const std::string& name, const std::string& shown) {
  for (size_t at = name.find_first_of("/\\"); at != std::string::npos; at = name.find_first_of("/\\", at + 1)) {
    if (at + 1 == name.size()) break;  // a directory entry's own trailing separator
    std::string step = name.substr(0, at);
    DWORD attributes = GetFileAttributesA(step.c_str());
    if (IsLink(attributes)) {
      s_.Fail(shown, "refused, it would be written through the link " + PrintableName(step.c_str()));
      return false;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES && !CreateDirectoryA(step.c_str(), nullptr)) {
      s_.Fail(shown, "cannot make the directory " + PrintableName(step.c_str()) + ": " + PlatformReason(GetLastError()));
      return false;
    }
  }
  return true;
}

// A link in the entry's own place is taken away, so that the entry replaces
// it instead of writing where it leads.
bool Extraction::ReplaceLink(const std::string& path, DWORD attributes, const std::string& shown) {
  BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryA(path.c_str()) : DeleteFileA(path.c_str());
  if (!removed) s_.Fail(shown, "cannot replace the link in its place: " + PlatformReason(GetLastError()));
  return removed != FALSE;
}

// Whether an existing file at `path` is one this extraction wrote: another
// name for it (letter case, a short name) must not overwrite it.
bool Extraction::IsEarlierEntrysFile(const std::string& path) {
  if (written_.empty()) return false;
  HANDLE existing = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) return false;
  FileIdentity identity;
  bool earlier = IdentityOf(existing, &identity) && written_.count(identity) > 0;
  CloseHandle(existing);
  return earlier;
}

void Extraction::MakeDirectory(const std::string& path, const std::string& shown) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (IsLink(attributes)) {
    if (!ReplaceLink(path, attributes, shown)) return;
    attributes = INVALID_FILE_ATTRIBUTES;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (!CreateDirectoryA(path.c_str(), nullptr)) {
    s_.Fail(shown, "cannot make the directory: " + PlatformReason(GetLastError()));
  }
}

void Extraction::WriteEntryFile(int32_t index, const ItemRecord& item, const std::string& path,
                                const std::string& shown) {
  // Most entries land where nothing is yet: a new file cannot be a link or
  // an earlier entry's, so only a name already taken needs looking at.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, item.attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (IsLink(attributes)) {
      if (!ReplaceLink(path, attributes, shown)) return;
    } else if (attributes != INVALID_FILE_ATTRIBUTES && IsEarlierEntrysFile(path)) {
      s_.Fail(shown, "refused, it lands on the same file as an earlier entry");
      return;
    }
    file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, item.attributes, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    s_.Fail(shown, "cannot create the file: " + PlatformReason(GetLastError()));
    return;
  }
  FileIdentity identity;
  if (IdentityOf(file, &identity)) written_.insert(identity);
  int32_t result = UnpackIntoFile(s_.archive, index, item, file, writer_);
  CloseHandle(file);
  if (result != ResultOk) s_.Fail(shown, ResultSentence(result), result);
}

// Names are written in UTF-8, the characters the entry names: on Linux
// they are the file names themselves.
void Extraction::Entry(int32_t index, const ItemRecord& item) {
  std::string name = EntryName(item);
  std::string shown = PrintableName(name.c_str());
  NameFault fault = FindNameFault(name.c_str());
  if (fault != NameFault::None) return s_.Fail(shown, FaultSentence(fault));
  if (!MakeParents(name, shown)) return;
  if ((item.attributes & FILE_ATTRIBUTE_DIRECTORY) || EndsWithSeparator(name.c_str())) {
    std::string path = name;
    while (!path.empty() && IsPathSeparator(path.back())) path.pop_back();
    return MakeDirectory(path, shown);
  }
  WriteEntryFile(index, item, name, shown);
}

// Refuses an archive whose declared sizes do not fit on the volume of the
// current directory, where the platform can tell its free space.
bool FitsOnVolume(Session& s, const std::string& shownDirectory) {
  uint64_t needed = 0, available = 0;
  if (GetDeclaredSize(s.archive, &needed) != ResultOk || !FreeSpaceOfVolume(".", &available)) return true;
  if (needed <= available) return true;
  s.Fail(s.archivePath, "its entries need " + std::to_string(needed) + " bytes, but " + shownDirectory + " has " +
                            std::to_string(available) + " bytes free; nothing was extracted");
  return false;
}

}  // namespace

int ExtractCommand(Session& s, const char* path, const char* directory) {
  // The archive is opened before moving into DIR, so that a relative ARCHIVE
  // still means what the user typed; the entries' paths are then relative
  // to DIR.
  if (!s.Open(path)) return 1;
  if (!s.CheckLayout("nothing was extracted")) return 1;
  std::string shownDirectory = PrintableName(directory);
  CreateDirectoryA(directory, nullptr);
  char saved[MAX_PATH];
  DWORD savedLength = GetCurrentDirectoryA(MAX_PATH, saved);
  if (!SetCurrentDirectoryA(directory)) {
    s.Fail(shownDirectory, "cannot use the directory: " + PlatformReason(GetLastError()));
    return 1;
  }
  if (FitsOnVolume(s, shownDirectory)) {
    Extraction extraction(s);
    for (int32_t i = 0; i < s.count; ++i) {
      ItemRecord item;
      if (s.Describe(i, &item)) extraction.Entry(i, item);
    }
  }
  if (savedLength > 0 && savedLength < MAX_PATH) SetCurrentDirectoryA(saved);
  return s.anyFailed ? 1 : 0;
}
