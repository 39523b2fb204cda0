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
#include "crateload/session.h"
#include "crateload/whole_files.h"
#include "driver/working_directory_name.h"
#include "ziparchive/name_rules.h"
#include "zipwriter/zip_writer.h"

namespace {

// The installer joins each name to its working directory, in a temporary
// directory such as C:\Users\<20 letters>\AppData\Local\Temp\ (49
// characters), and a separator; the whole must stay below MAX_PATH.
constexpr size_t kTypicalTemporaryDirectory = 49;
constexpr size_t kLongestName = MAX_PATH - 1 - (kTypicalTemporaryDirectory + kLongestWorkingDirectoryName + 1);

struct SourceFile {
  std::string name;
  std::string path;
  int64_t modified;
  bool readOnly;
  uint64_t size;
};

std::string Lowered(const std::string& name) {
  std::string lowered = name;
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

// What a name must be for the installer to unpack it into its working
// directory: empty when fine, else why not.
std::string NameProblem(const std::string& name) {
  switch (FindNameFault(name.c_str())) {
    case NameFault::None: break;
    case NameFault::Device: return "Windows takes the name for a device";
    case NameFault::TrailingDotOrSpace: return "Windows drops the dot or space that ends the name";
    case NameFault::Colon: return "the name holds a colon (a drive or a stream)";
    default: return "the name would leave the installer's directory";
  }
  if (name.size() > kLongestName) {
    return "the name is longer than " + std::to_string(kLongestName) + " characters, too long for a path in %TEMP%";
  }
  return "";
}

// Why a payload without the program the installer starts is refused.
std::string NoSetupProgram() {
  return std::string("it holds no ") + kSetupProgramName + ", the program the installer starts";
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
  bool PayloadFromFolder(std::string* payload);
  bool PayloadFromArchive(std::string* payload);
  bool ReplaceBanner(pe::PeImage* stub);
  bool ReplaceIcon(pe::PeImage* stub);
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
  if (stub->HasCertificate()) {
    std::fprintf(s_.err, "crateload: warning: the stub %s is signed; the signature cannot survive the change and is dropped: sign the installer again\n",
                 PrintableName(path.c_str()).c_str());
  }
  return true;
}

bool Packer::PayloadFromFolder(std::string* payload) {
  std::string folder = request_.source;
  std::string shownFolder = PrintableName(request_.source);
  std::vector<SourceFile> files;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        FindClose(search);
        return Refuse(shownFolder + "\\" + PrintableName(name.c_str()),
                      "the installer does not unpack subfolders: put every file in the folder's root");
      }
      files.push_back(SourceFile{name, folder + "\\" + name, FileTimeToUnixTime(found.ftLastWriteTime),
                                 (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0,
                                 static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow});
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // A stable order: the same folder gives the same bytes.
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  bool setup = false;
  uint64_t total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string problem = NameProblem(files[i].name);
    if (!problem.empty()) return Refuse(shownFolder + "\\" + PrintableName(files[i].name.c_str()), problem);
    if (i > 0 && Lowered(files[i].name) == Lowered(files[i - 1].name)) {
      return Refuse(shownFolder + "\\" + PrintableName(files[i].name.c_str()),
                    "its name differs from " + PrintableName(files[i - 1].name.c_str()) +
                        " only in letter case: on Windows both land on one file");
    }
    setup = setup || IsSetupProgramName(files[i].name.c_str());
    total += files[i].size;
  }
  if (!setup) return Refuse(shownFolder, NoSetupProgram());

  ZipWriter zip;
  Progress progress(s_.err);
  uint64_t done = 0;
  for (const SourceFile& file : files) {
    std::string data;
    if (!Read(file.path.c_str(), &data)) return false;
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
  bool setup = false;
  std::vector<std::string> names;
  static char piece[1 << 18];
  for (int32_t i = 0; i < whole.index; ++i) {
    ItemRecord item;
    int32_t result = GetArchiveItem(archive, i, &item);
    if (result != ResultOk) return Refuse(shown, "entry " + std::to_string(i) + ": " + ResultSentence(result));
    std::string name = item.name;
    if (HasPathSeparator(item.name) || (item.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      std::fprintf(s_.err, "crateload: warning: %s: the installer skips entries in subfolders, with a message box\n",
                   PrintableName(item.name).c_str());
      setup = setup || IsSetupProgramName(item.name);  // counted, as the installer counts it
      continue;
    }
    std::string problem = NameProblem(name);
    if (!problem.empty()) return Refuse(shown + ": " + PrintableName(item.name), problem);
    names.push_back(Lowered(name));
    setup = setup || IsSetupProgramName(item.name);
    // The data must check out: the installer fails the run on a corrupt entry.
    do {
      result = UnpackArchiveItem(archive, i, piece, sizeof piece, ModeMemory);
    } while (result == ResultMoreData);
    if (result != ResultOk) return Refuse(shown + ": " + PrintableName(item.name), ResultSentence(result));
  }
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
    return Refuse(shown, "two entries' names differ only in letter case: on Windows both land on one file");
  }
  if (!setup) return Refuse(shown, NoSetupProgram());
  files_ = names.size();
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

int Packer::Run() {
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
