// crateload pack: an installer from a folder (or a ready ZIP archive) and the
// prebuilt stub, with no compiler: the payload becomes the stub's RT_RCDATA
// resource, and on request a banner and an icon replace the stub's own.
// Everything is checked before anything is written: a payload the installer
// would fail on is refused here, where the publisher can mend it.
#include <algorithm>
#include <string>
#include <vector>

#include "common/file_time.h"
#include "peimage/image_files.h"
#include "peimage/pe_format.h"
#include "peimage/pe_image.h"
#include "resources/resource_ids.h"
#include "crateload/commands.h"
#include "crateload/pack_limits.h"
#include "crateload/pack_version.h"
#include "crateload/session.h"
#include "crateload/whole_files.h"
#include "crateload/wide_paths.h"
#include "payload/payload_policy.h"
#include "ziparchive/name_rules.h"
#include "zipwriter/zip_writer.h"

namespace {

struct SourceFile {
  std::string name;     // in UTF-8, as the payload holds it
  WideString path;      // to read it by
  int64_t modified;
  bool readOnly;
  uint64_t size;
};

// Why the installer would fail on an entry, as pack says it.
std::string FaultSentence(EntryFault fault) {
  if (fault != EntryFault::TooLong) return EntryFaultSentence(fault);
  return "the name is longer than " + std::to_string(LongestName(kTypicalWorkingDirectoryLength)) +
         " characters (UTF-16 units), too long for a path in %TEMP%";
}

// Two names that land on one file.
std::string AlikeSentence(const std::string& other) {
  return "its name and " + other + " differ only in letter case: on Windows both land on one file";
}

// Tells a terminal how far packing has come; silent when not a terminal.
class Progress {
 public:
  explicit Progress(FILE* stream) : stream_(stream) {
    terminal_ = GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
  }
  void Show(size_t files, size_t totalFiles, uint64_t bytes, uint64_t totalBytes) {
    if (!terminal_) return;
    std::fprintf(stream_, "\rpacking: %zu of %zu files, %.1f of %.1f MB", files, totalFiles, bytes / 1e6, totalBytes / 1e6);
    std::fflush(stream_);
  }
  void Done() {
    if (terminal_) std::fputs("\n", stream_);
  }

 private:
  FILE* stream_;
  bool terminal_;
};

class Packer {
 public:
  Packer(Session& session, const PackRequest& request) : s_(session), request_(request) {}
  int Run();

 private:
  bool Refuse(const std::string& subject, const std::string& why) {
    s_.Fail(subject, "refused, " + why + "; nothing was written");
    return false;
  }
  bool CheckOutput();
  bool LoadStub(pe::PeImage* stub);
  bool ListFolder(std::vector<SourceFile>* files);
  bool CheckFolderNames(const std::vector<SourceFile>& files);
  bool PayloadFromFolder(std::string* payload);
  bool CheckArchiveEntry(const std::string& shown, const ItemRecord& item);
  bool PayloadFromArchive(std::string* payload);
  bool ReplaceBanner(pe::PeImage* stub);
  bool ReplaceIcon(pe::PeImage* stub);
  bool AddVersionInformation(pe::PeImage* stub, const std::string& payload);
  std::string OutputName() const;
  bool Read(const char* path, std::string* bytes);

  Session& s_;
  const PackRequest& request_;
  size_t files_ = 0;
};

bool Packer::Read(const char* path, std::string* bytes) {
  DWORD error = 0;
  if (ReadWholeFile(path, bytes, &error)) return true;
  s_.Fail(PrintableName(path), "cannot read the file: " + PlatformReason(error));
  return false;
}

bool Packer::CheckOutput() {
  DWORD attributes = GetFileAttributesA(request_.output);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
    return Refuse(PrintableName(request_.output), "it exists and cannot be written");
  }
  return true;
}

// The stub given, or the one installed with the tool: beside it (the Windows
// zip, the win32 build tree) or in ../share/crateload (the Debian package).
std::string DefaultStub() {
  char self[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  std::string directory(self, length);
  size_t separator = directory.find_last_of("/\\");
  directory = separator == std::string::npos ? "." : directory.substr(0, separator);
  for (const char* place : {"\\stub.exe", "\\..\\share\\crateload\\stub.exe"}) {
    std::string path = directory + place;
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  }
  return "";
}

bool Packer::LoadStub(pe::PeImage* stub) {
  std::string path = request_.stub ? request_.stub : DefaultStub();
  if (path.empty()) {
    s_.Fail("pack", "no stub found beside crateload or in ../share/crateload; name one with --stub STUB.exe");
    return false;
  }
  std::string bytes;
  if (!Read(path.c_str(), &bytes)) return false;
  pe::PeResult result = stub->Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (result != pe::PeResult::Ok) return Refuse(PrintableName(path.c_str()), std::string("as a stub: ") + pe::PeResultSentence(result));
  size_t payloads = stub->LanguageCount(pe_format::kTypeRcdata, CRATELOAD_PAYLOAD_ID);
  if (payloads > 1) return Refuse(PrintableName(path.c_str()), "as a stub: " + SeveralPayloadsSentence(payloads));
  if (stub->HasCertificate()) {
    std::fprintf(s_.err, "crateload: warning: the stub %s is signed; the signature cannot survive the change and is dropped: sign the installer again\n",
                 PrintableName(path.c_str()).c_str());
  }
  return true;
}

// Lists the folder through the wide calls, so that every name arrives with
// its characters; false after refusing a subfolder or a name that is no
// valid Unicode (on Linux, not UTF-8).
bool Packer::ListFolder(std::vector<SourceFile>* files) {
  std::string shownFolder = PrintableName(request_.source);
  WideString folder = WidenAnsi(request_.source);
  WIN32_FIND_DATAW found;
  const WCHAR everything[] = {'*', 0};
  HANDLE search = FindFirstFileW(JoinWide(folder, everything).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool listed = true;
  do {
    std::string name;
    bool unicode = Utf8Of(found.cFileName, &name);
    if (name == "." || name == "..") continue;
    std::string shown = shownFolder + "\\" + PrintableWideName(found.cFileName);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      listed = Refuse(shown, "the installer does not unpack subfolders: put every file in the folder's root");
    } else if (!unicode) {
      listed = Refuse(shown, EntryFaultSentence(EntryFault::NotUtf8));
    } else {
      files->push_back(SourceFile{name, JoinWide(folder, found.cFileName), FileTimeToUnixTime(found.ftLastWriteTime),
                                  (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0,
                                  static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow});
    }
  } while (listed && FindNextFileW(search, &found));
  FindClose(search);
  return listed;
}

// Asks the payload policy about every file, and about the files together.
bool Packer::CheckFolderNames(const std::vector<SourceFile>& files) {
  std::string shownFolder = PrintableName(request_.source);
  PayloadNames names;
  for (const SourceFile& file : files) {
    PayloadEntry entry{file.name.c_str(), NameUtf8, false};
    EntryVerdict verdict = JudgeEntry(entry, kTypicalWorkingDirectoryLength);
    if (verdict.action != EntryAction::Unpack) {
      return Refuse(shownFolder + "\\" + PrintableName(file.name.c_str()), FaultSentence(verdict.fault));
    }
    names.Add(entry);
  }
  size_t first = 0, second = 0;
  PayloadFault fault = names.Check(&first, &second);
  if (fault == PayloadFault::NamesAlike) {
    return Refuse(shownFolder + "\\" + PrintableName(files[second].name.c_str()),
                  AlikeSentence(PrintableName(files[first].name.c_str())));
  }
  if (fault != PayloadFault::None) return Refuse(shownFolder, PayloadFaultSentence(fault));
  return true;
}

bool Packer::PayloadFromFolder(std::string* payload) {
  std::string shownFolder = PrintableName(request_.source);
  std::vector<SourceFile> files;
  if (!ListFolder(&files)) return false;
  // A stable order: the same folder gives the same bytes.
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  if (!CheckFolderNames(files)) return false;
  uint64_t total = 0;
  for (const SourceFile& file : files) {
    std::string tooLarge = FileSizeProblem(file.size);
    if (!tooLarge.empty()) return Refuse(shownFolder + "\\" + PrintableName(file.name.c_str()), tooLarge);
    total += file.size;
  }
  std::string tooMany = FileCountProblem(files.size());
  if (!tooMany.empty()) return Refuse(shownFolder, tooMany);

  ZipWriter zip;
  Progress progress(s_.err);
  uint64_t done = 0;
  for (const SourceFile& file : files) {
    std::string data;
    DWORD error = 0;
    if (!ReadWholeFile(file.path.c_str(), &data, &error)) {
      s_.Fail(shownFolder + "\\" + PrintableName(file.name.c_str()), "cannot read the file: " + PlatformReason(error));
      return false;
    }
    if (!zip.Add(file.name, data, file.modified, file.readOnly)) {
      progress.Done();
      return Refuse(shownFolder, "the payload would pass 65535 files or 2 GiB, more than the installer reads");
    }
    done += data.size();
    progress.Show(zip.Count(), files.size(), done, total);
  }
  progress.Done();
  files_ = files.size();
  *payload = zip.Finish();
  return true;
}

// Refuses an entry the installer would fail on, or whose characters would
// depend on the installing machine's code page; warns of a skipped one.
bool Packer::CheckArchiveEntry(const std::string& shown, const ItemRecord& item) {
  PayloadEntry entry = PayloadEntryOf(item);
  std::string shownEntry = shown + ": " + PrintableName(item.name);
  if (!HasPortableName(entry)) {
    return Refuse(shownEntry, "its name is neither ASCII nor marked UTF-8, so its characters would depend on the "
                              "installing machine's code page: pack the folder instead");
  }
  EntryVerdict verdict = JudgeEntry(entry, kTypicalWorkingDirectoryLength);
  if (verdict.action == EntryAction::Fail) return Refuse(shownEntry, FaultSentence(verdict.fault));
  if (verdict.action == EntryAction::Skip) {
    std::fprintf(s_.err, "crateload: warning: %s: %s\n", PrintableName(item.name).c_str(), EntryFaultSentence(verdict.fault));
  }
  return true;
}

bool Packer::PayloadFromArchive(std::string* payload) {
  std::string shown = PrintableName(request_.source);
  if (!Read(request_.source, payload)) return false;
  ArchiveHandle* archive = OpenArchive(payload->data(), static_cast<uint32_t>(payload->size()), ModeMemory);
  if (!archive) return Refuse(shown, "not a folder, nor a ZIP archive whose end record is whole");
  struct Closer {
    ArchiveHandle* archive;
    ~Closer() { CloseArchive(archive); }
  } closer{archive};
  LayoutFault fault;
  int32_t laidOut = CheckArchiveLayout(archive, &fault);
  if (laidOut != ResultOk) return Refuse(shown, ResultSentence(laidOut));
  ItemRecord whole;
  GetArchiveItem(archive, -1, &whole);
  PayloadNames names;
  std::vector<std::string> shownNames;
  static char piece[1 << 18];
  for (int32_t i = 0; i < whole.index; ++i) {
    ItemRecord item;
    int32_t result = GetArchiveItem(archive, i, &item);
    if (result != ResultOk) return Refuse(shown, "entry " + std::to_string(i) + ": " + ResultSentence(result));
    if (!CheckArchiveEntry(shown, item)) return false;
    names.Add(PayloadEntryOf(item));
    shownNames.push_back(PrintableName(item.name));
    if (JudgeEntry(PayloadEntryOf(item), kTypicalWorkingDirectoryLength).action == EntryAction::Skip) continue;
    ++files_;
    // The data must check out: the installer fails the run on a corrupt entry.
    do {
      result = UnpackArchiveItem(archive, i, piece, sizeof piece, ModeMemory);
    } while (result == ResultMoreData);
    if (result != ResultOk) return Refuse(shown + ": " + PrintableName(item.name), ResultSentence(result));
  }
  size_t first = 0, second = 0;
  PayloadFault verdict = names.Check(&first, &second);
  if (verdict == PayloadFault::NamesAlike) {
    return Refuse(shown + ": " + shownNames[second], AlikeSentence(shownNames[first]));
  }
  if (verdict == PayloadFault::NoSetupProgram) {
    return Refuse(shown, std::string("it holds no ") + kSetupProgramName +
                             " in its root as a file, the program the installer starts");
  }
  if (verdict != PayloadFault::None) return Refuse(shown, PayloadFaultSentence(verdict));
  return true;
}

bool Packer::ReplaceBanner(pe::PeImage* stub) {
  if (!request_.banner) return true;
  std::string file, dib, why;
  if (!Read(request_.banner, &file)) return false;
  if (!pe::BitmapResourceFromBmp(file, &dib, &why)) {
    return Refuse(PrintableName(request_.banner), "the banner must be an uncompressed 24-bit BMP, and this is " + why);
  }
  stub->SetResource(pe_format::kTypeBitmap, CRATELOAD_BANNER_ID, std::move(dib), pe_format::kLanguageUsEnglish);
  return true;
}

bool Packer::ReplaceIcon(pe::PeImage* stub) {
  if (!request_.icon) return true;
  std::string file, why;
  if (!Read(request_.icon, &file)) return false;
  // The old images go with their group; the new ones take free identifiers.
  if (const pe::Resource* group = stub->Find(pe_format::kTypeGroupIcon, CRATELOAD_ICON_ID)) {
    for (uint16_t id : pe::IconGroupImageIds(group->data)) stub->RemoveResource(pe_format::kTypeIcon, id);
  }
  std::vector<uint16_t> ids;
  for (size_t i = 0; i < pe::IconImageCount(file); ++i) ids.push_back(stub->FreeId(pe_format::kTypeIcon, ids.empty() ? 0 : ids.back()));
  pe::IconResources icon;
  if (!pe::IconResourcesFromIco(file, ids, &icon, &why)) return Refuse(PrintableName(request_.icon), "as an icon: " + why);
  for (size_t i = 0; i < ids.size(); ++i) {
    stub->SetResource(pe_format::kTypeIcon, ids[i], std::move(icon.images[i]), pe_format::kLanguageUsEnglish);
  }
  stub->SetResource(pe_format::kTypeGroupIcon, CRATELOAD_ICON_ID, std::move(icon.group), pe_format::kLanguageUsEnglish);
  return true;
}

std::string Packer::OutputName() const {
  std::string output = request_.output;
  size_t separator = output.find_last_of("/\\");
  return separator == std::string::npos ? output : output.substr(separator + 1);
}

// The installer's version information (pack_version.h), checked like the
// rest before anything is written.
bool Packer::AddVersionInformation(pe::PeImage* stub, const std::string& payload) {
  std::string resource, problem, warning;
  if (!InstallerVersionResource(request_.version, SetupProgramFromPayload(payload), OutputName(), &resource, &problem,
                                &warning)) {
    return Refuse(PrintableName(request_.output), problem);
  }
  if (!warning.empty()) std::fprintf(s_.err, "crateload: warning: %s\n", warning.c_str());
  if (!resource.empty()) {
    stub->SetResource(pe_format::kTypeVersion, CRATELOAD_VERSION_ID, std::move(resource), pe_format::kLanguageNeutral);
  }
  return true;
}

int Packer::Run() {
  std::string versionProblem = VersionRequestProblem(request_.version, OutputName());
  if (!versionProblem.empty()) {
    Refuse(PrintableName(request_.output), versionProblem);
    return 1;
  }
  pe::PeImage stub;
  if (!CheckOutput() || !LoadStub(&stub) || !ReplaceBanner(&stub) || !ReplaceIcon(&stub)) return 1;
  DWORD attributes = GetFileAttributesA(request_.source);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    s_.Fail(PrintableName(request_.source), "cannot read it: " + PlatformReason(GetLastError()));
    return 1;
  }
  std::string payload;
  bool made = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PayloadFromFolder(&payload) : PayloadFromArchive(&payload);
  if (!made) return 1;
  std::string tooLarge = PayloadSizeProblem(payload.size());
  if (!tooLarge.empty()) {
    Refuse(PrintableName(request_.source), tooLarge);
    return 1;
  }
  if (!AddVersionInformation(&stub, payload)) return 1;
  stub.SetResource(pe_format::kTypeRcdata, CRATELOAD_PAYLOAD_ID, payload, pe_format::kLanguageUsEnglish);
  std::string image;
  pe::PeResult result = stub.Write(&image);
  if (result != pe::PeResult::Ok) {
    Refuse(PrintableName(request_.output), std::string("the installer cannot be made: ") + pe::PeResultSentence(result));
    return 1;
  }
  DWORD error = 0;
  if (!WriteWholeFile(request_.output, image, &error)) {
    s_.Fail(PrintableName(request_.output), "cannot write the installer: " + PlatformReason(error));
    return 1;
  }
  std::fprintf(s_.out, "made %s: %zu file%s to unpack, a payload of %zu bytes\n", PrintableName(request_.output).c_str(),
               files_, files_ == 1 ? "" : "s", payload.size());
  return 0;
}

}  // namespace

int PackCommand(Session& session, const PackRequest& request) { return Packer(session, request).Run(); }
