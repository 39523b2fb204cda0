#include "crateload/pack_listing.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/file_time.h"
#include "crateload/image_file.h"
#include "crateload/pack_limits.h"
#include "crateload/pack_sentences.h"
#include "crateload/session.h"
#include "payload/payload_policy.h"
#include "platform/win32.h"
#include "zipwriter/entry_headers.h"

namespace {

// Which file a path leads to, whatever the path: volume and file index.
struct Identity {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const Identity& other) const {
    return volume == other.volume && high == other.high && low == other.low;
  }
};

// Asks what `path` is without opening it for its data (a pipe does not wait
// for its writer); `flags` may keep a link from being followed. False with
// the platform's error.
bool IdentityOf(const WideString& path, DWORD flags, Identity* identity, DWORD* error) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  bool ok = GetFileInformationByHandle(file, &information) != FALSE;
  *error = ok ? NO_ERROR : GetLastError();
  CloseHandle(file);
  *identity = Identity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  return ok;
}

struct Found {
  SourceFile file;
  std::string shown;  // the name as it may be printed
  bool unicode;       // the name is valid Unicode (on Linux, UTF-8)
  DWORD attributes;
};

class Lister {
 public:
  Lister(const char* folder, const char* output, FolderListing* listing, Refusal* refusal)
      : folder_(folder), shownFolder_(PrintableName(folder)), output_(output), listing_(*listing), refusal_(*refusal) {}
  bool Run();

 private:
  bool Refuse(const std::string& subject, const std::string& why) {
    refusal_ = Refusal{subject, why};
    return false;
  }
  std::string Shown(const Found& entry) const { return ShownPath(shownFolder_, entry.shown); }
  void Collect();
  bool CheckKinds();
  void LeaveOutOutput();
  bool FollowLinks();
  bool CheckNames();
  bool CheckLimits();

  const char* folder_;
  std::string shownFolder_;
  const char* output_;
  FolderListing& listing_;
  Refusal& refusal_;
  std::vector<Found> found_;
};

void Lister::Collect() {
  WideString folder = WidenAnsi(folder_);
  WIN32_FIND_DATAW data;
  const WCHAR everything[] = {'*', 0};
  HANDLE search = FindFirstFileW(JoinWide(folder, everything).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;  // an empty folder lacks the setup program: said below
  do {
    std::string name;
    bool unicode = Utf8Of(data.cFileName, &name);
    std::string shown = PrintableWideName(data.cFileName);
    if (!unicode) name = shown;  // only to sort by: such a name is refused
    if (name == "." || name == "..") continue;
    SourceFile file{name, JoinWide(folder, data.cFileName), FileTimeToUnixTime(data.ftLastWriteTime),
                    (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0,
                    static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow};
    found_.push_back(Found{std::move(file), std::move(shown), unicode, data.dwFileAttributes});
  } while (FindNextFileW(search, &data));
  FindClose(search);
  // A stable order, so that the same folder gives the same bytes and the same first refusal.
  std::sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) { return a.file.name < b.file.name; });
}

bool Lister::CheckKinds() {
  for (const Found& entry : found_) {
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      return Refuse(Shown(entry), "the installer does not unpack subfolders: put every file in the folder's root");
    }
    if (entry.attributes & FILE_ATTRIBUTE_DEVICE) return Refuse(Shown(entry), "it is not a file but a pipe, a socket or a device");
    if (!entry.unicode) return Refuse(Shown(entry), EntryFaultSentence(EntryFault::NotUtf8));
  }
  return true;
}

// An installer written into the folder it is made of is not part of the
// next one, nor is what a killed pack left unfinished beside it.
void Lister::LeaveOutOutput() {
  struct Made {
    std::string path;
    const char* note;
  } made[] = {{output_, ": left out, it is the installer being made"},
              {UnfinishedPathOf(output_), ": left out, it is an installer that pack left unfinished"}};
  for (const Made& m : made) {
    Identity output;
    DWORD error = 0;
    if (!IdentityOf(WidenAnsi(m.path.c_str()), FILE_ATTRIBUTE_NORMAL, &output, &error)) continue;
    size_t separator = m.path.find_last_of("/\\");
    std::string outputName = separator == std::string::npos ? m.path : m.path.substr(separator + 1);
    for (size_t i = found_.size(); i-- > 0;) {
      // Only a file of the output's name (in any ASCII letter case) or a link can be it.
      const std::string& name = found_[i].file.name;
      bool candidate = (found_[i].attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                       EqualIgnoringAsciiCase(name.c_str(), name.size(), outputName.c_str());
      Identity identity;
      if (candidate && IdentityOf(found_[i].file.path, FILE_ATTRIBUTE_NORMAL, &identity, &error) && identity == output) {
        listing_.notes.push_back(Shown(found_[i]) + m.note);
        found_.erase(found_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

// A link is packed as the file of the folder it leads to, with that file's
// size, time and attributes; one that leads out of the folder, nowhere, or
// round in a loop is refused.
bool Lister::FollowLinks() {
  std::vector<std::pair<Identity, size_t>> files;  // the folder's own files, made once a link needs them
  for (Found& entry : found_) {
    if (!(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    DWORD error = 0;
    if (files.empty()) {
      for (size_t i = 0; i < found_.size(); ++i) {
        Identity identity;
        if (!(found_[i].attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            IdentityOf(found_[i].file.path, FILE_ATTRIBUTE_NORMAL, &identity, &error)) {
          files.emplace_back(identity, i);
        }
      }
    }
    Identity target, itself;
    if (!IdentityOf(entry.file.path, FILE_ATTRIBUTE_NORMAL, &target, &error)) {
      if (error == ERROR_CANT_RESOLVE_FILENAME) return Refuse(Shown(entry), "it is a link that leads round in a loop");
      return Refuse(Shown(entry), "it is a link that leads nowhere: " + PlatformReason(error));
    }
    auto inside = std::find_if(files.begin(), files.end(), [&](const std::pair<Identity, size_t>& f) { return f.first == target; });
    if (inside != files.end()) {
      const SourceFile& to = found_[inside->second].file;
      entry.file = SourceFile{entry.file.name, entry.file.path, to.modified, to.readOnly, to.size};
      continue;
    }
    // A reparse point that is no link (a deduplicated or cloud file) is a file of its own.
    bool link = !IdentityOf(entry.file.path, FILE_FLAG_OPEN_REPARSE_POINT, &itself, &error) || !(itself == target);
    if (link) return Refuse(Shown(entry), "it is a link to a file outside the folder, which pack does not follow");
  }
  return true;
}

// The payload policy judges every name, and the names together, as the
// installer will.
bool Lister::CheckNames() {
  PayloadNames names;
  for (const Found& entry : found_) {
    PayloadEntry payloadEntry{entry.file.name.c_str(), NameUtf8, false};
    EntryVerdict verdict = JudgeEntry(payloadEntry, kTypicalWorkingDirectoryLength);
    if (verdict.action != EntryAction::Unpack) return Refuse(Shown(entry), PackFaultSentence(verdict.fault));
    names.Add(payloadEntry);
  }
  size_t first = 0, second = 0;
  PayloadFault fault = names.Check(&first, &second);
  if (fault == PayloadFault::NamesAlike) return Refuse(Shown(found_[second]), AlikeSentence(found_[first].shown));
  if (fault != PayloadFault::None) return Refuse(shownFolder_, PayloadFaultSentence(fault));
  return true;
}

// The limits the listing tells: how many files, how large each is. The
// payload's own limit is known here only when it holds with every file
// stored; else it is watched while the payload is written.
bool Lister::CheckLimits() {
  std::string tooMany = FileCountProblem(found_.size());
  if (!tooMany.empty()) return Refuse(shownFolder_, tooMany);
  uint64_t headers = 0;
  for (const Found& entry : found_) {
    std::string tooLarge = FileSizeProblem(entry.file.size);
    if (!tooLarge.empty()) return Refuse(Shown(entry), tooLarge);
    listing_.bytes += entry.file.size;
    headers += zip_entry::HeadersSize(entry.file.name.size());
  }
  listing_.largestPayload = zip_entry::LargestArchiveSize(listing_.bytes, headers);
  return true;
}

bool Lister::Run() {
  Collect();
  if (!CheckKinds()) return false;
  LeaveOutOutput();
  if (!FollowLinks() || !CheckNames() || !CheckLimits()) return false;
  for (Found& entry : found_) listing_.files.push_back(std::move(entry.file));
  return true;
}

}  // namespace

bool SameFile(const char* a, const char* b) {
  Identity first, second;
  DWORD error = 0;
  return IdentityOf(WidenAnsi(a), FILE_FLAG_BACKUP_SEMANTICS, &first, &error) &&
         IdentityOf(WidenAnsi(b), FILE_FLAG_BACKUP_SEMANTICS, &second, &error) && first == second;
}

std::string ShownPath(const std::string& path, const std::string& name) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return path + name;
  return path + PLATFORM_PATH_SEPARATOR + name;
}

bool ListFolder(const char* folder, const char* output, FolderListing* listing, Refusal* refusal) {
  *listing = FolderListing{};
  return Lister(folder, output, listing, refusal).Run();
}
