// crateload pack: an installer from a folder (or a ready ZIP archive) and the
// prebuilt stub, with no compiler: the payload becomes the stub's RT_RCDATA
// resource, and on request a banner and an icon replace the stub's own.
// Everything is checked before anything is written: a payload the installer
// would fail on is refused here, where the publisher can mend it.
#include <algorithm>
#include <string>
#include <vector>

#include "peimage/image_files.h"
#include "peimage/pe_format.h"
#include "peimage/pe_image.h"
#include "resources/resource_ids.h"
#include "crateload/commands.h"
#include "crateload/compression_pool.h"
#include "crateload/image_file.h"
#include "crateload/pack_limits.h"
#include "crateload/pack_listing.h"
#include "crateload/pack_progress.h"
#include "crateload/pack_sentences.h"
#include "crateload/pack_version.h"
#include "crateload/payload_writer.h"
#include "crateload/session.h"
#include "crateload/whole_files.h"
#include "payload/payload_policy.h"
#include "ziparchive/name_rules.h"

namespace {

// A ready archive copied into the installer byte for byte, in pieces; it
// must still be the size it was when it was checked.
class ArchiveCopy : public pe::ResourceStream {
 public:
  // Keeps the pointer, not a copy of the path, so the string must outlive the copy. `size` is the
  // size the archive had when it was checked.
  ArchiveCopy(const char* path, uint64_t size) : path_(path), expected_(size) {}
  bool WriteData(pe::ImageSink& sink) override;
  const Refusal& Failure() const { return failure_; }

 private:
  const char* path_;
  uint64_t expected_;
  Refusal failure_;
};

// Streams the archive into the installer in 1 MiB reads. A failed read records its own refusal,
// while a failed sink write leaves failure_ empty so that the sink's own error is told instead.
// Sharing only reading keeps writers out while the file is open. Counting the bytes catches an
// archive that grew or shrank since it was measured: one checked at 10 MiB and copied at 11 MiB is
// refused rather than written with a size the checks never saw.
bool ArchiveCopy::WriteData(pe::ImageSink& sink) {
  HANDLE file = CreateFileA(path_, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failure_ = Refusal{PrintableName(path_), "cannot read it: " + PlatformReason(GetLastError())};
    return false;
  }
  std::string piece(1 << 20, '\0');
  uint64_t copied = 0;
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, &piece[0], static_cast<DWORD>(piece.size()), &got, nullptr)) {
      failure_ = Refusal{PrintableName(path_), "cannot read it: " + PlatformReason(GetLastError())};
      ok = false;
    }
    // For a synchronous read, success with zero bytes is the end of the file.
    if (!ok || got == 0) break;
    ok = sink.Write(piece.data(), got);
    copied += got;
  }
  CloseHandle(file);
  // Only when both reading and writing went well, so that an earlier failure keeps its own reason.
  if (ok && copied != expected_) {
    failure_ = Refusal{PrintableName(path_), "it changed while it was packed"};
    ok = false;
  }
  return ok;
}

// The size of the file at `path`. False with the platform's error.
bool FileSize(const char* path, uint64_t* size) {
  // Access 0 asks only for the size, without opening the data for reading.
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  // A file whose low 32 bits are all ones makes GetFileSize return INVALID_FILE_SIZE on success,
  // so only a set last error tells a failure.
  bool ok = low != INVALID_FILE_SIZE || GetLastError() == NO_ERROR;
  // The error is saved around CloseHandle and restored, so the caller's GetLastError still tells
  // why the size was not read.
  DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  *size = static_cast<uint64_t>(high) << 32 | low;
  return ok;
}

// One run of pack. Every check that can refuse runs before ImageFile is created. files_ and
// payloadSize_ are filled by whichever path succeeds, folder or archive, and are read only by
// Run's summary line.
class Packer {
 public:
  Packer(Session& session, const PackRequest& request) : s_(session), request_(request) {}
  int Run();

 private:
  // Always false, so that a check can end with return Refuse(...).
  bool Refuse(const std::string& subject, const std::string& why) {
    s_.Fail(subject, "refused, " + why + "; nothing was written");
    return false;
  }
  bool CheckOutput();
  bool CheckSource(DWORD* attributes);
  bool LoadStub(pe::PeImage* stub);
  bool CheckRoom(const pe::PeImage& stub, uint64_t largestPayload);
  bool PackFolder(pe::PeImage* stub);
  bool CheckArchiveEntry(const std::string& shown, const ItemRecord& item);
  bool CheckArchive(ArchiveHandle* archive);
  bool PackArchive(pe::PeImage* stub);
  bool WriteInstaller(const pe::PeImage& stub, pe::ResourceStream& payload, PackProgress* progress,
                      const Refusal& failure);
  bool ReplaceBanner(pe::PeImage* stub);
  bool ReplaceIcon(pe::PeImage* stub);
  bool AddVersionInformation(pe::PeImage* stub, const std::string& setupProgram);
  std::string OutputName() const;
  bool Read(const char* path, std::string* bytes);

  Session& s_;
  // A reference: the request must outlive the Packer, as it does in PackCommand.
  const PackRequest& request_;
  size_t files_ = 0;
  uint64_t payloadSize_ = 0;
};

bool Packer::Read(const char* path, std::string* bytes) {
  DWORD error = 0;
  if (ReadWholeFile(path, bytes, &error)) return true;
  s_.Fail(PrintableName(path), "cannot read the file: " + PlatformReason(error));
  return false;
}

// A missing output passes. An existing folder or read-only file is refused here, before anything
// is compressed or written. Any other existing file is replaced when the installer is kept.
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
  // GetModuleFileNameA returns the full buffer size when it cut the path short, so a length of
  // MAX_PATH means no usable path.
  if (length == 0 || length >= MAX_PATH) return "";
  std::string directory(self, length);
  size_t separator = directory.find_last_of("/\\");
  // Without a separator, the stub is looked for relative to the current folder.
  directory = separator == std::string::npos ? "." : directory.substr(0, separator);
  // The first place that exists wins. If none does, the result is "" and LoadStub asks for --stub.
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
  // None or one language of the payload resource passes; more than one is refused.
  size_t payloads = stub->LanguageCount(pe_format::kTypeRcdata, CRATELOAD_PAYLOAD_ID);
  if (payloads > 1) return Refuse(PrintableName(path.c_str()), "as a stub: " + SeveralPayloadsSentence(payloads));
  // A signature is only warned of: the stub is changed anyway.
  if (stub->HasCertificate()) {
    std::fprintf(s_.err, "crateload: warning: the stub %s is signed; the signature cannot survive the change and is dropped: sign the installer again\n",
                 PrintableName(path.c_str()).c_str());
  }
  return true;
}

// The installer must fit what a 32-bit process maps, with the payload as
// large as it could get.
bool Packer::CheckRoom(const pe::PeImage& stub, uint64_t largestPayload) {
  pe::PeResult room = stub.CheckStreamedSize(pe_format::kTypeRcdata, CRATELOAD_PAYLOAD_ID, largestPayload);
  if (room != pe::PeResult::Ok) {
    return Refuse(PrintableName(request_.output), std::string("the installer cannot be made: ") + pe::PeResultSentence(room));
  }
  return true;
}

// Writes the installer to its final name around the streamed payload; a
// failure removes what was written.
bool Packer::WriteInstaller(const pe::PeImage& stub, pe::ResourceStream& payload, PackProgress* progress,
                            const Refusal& failure) {
  ImageFile out;
  // A failed creation is told with the platform's error from ImageFile.
  if (!out.Create(request_.output)) {
    s_.Fail(PrintableName(request_.output), "cannot write the installer: " + PlatformReason(out.Error()));
    return false;
  }
  pe::PeResult result =
      stub.WriteStreamed(out, pe_format::kTypeRcdata, CRATELOAD_PAYLOAD_ID, pe_format::kLanguageUsEnglish, payload, progress);
  // Done is called on success and on failure alike, before any message is printed.
  if (progress) progress->Done();
  // Keep runs only after a whole image is written. On any failure, `out` goes out of scope unkept
  // and its destructor removes the unfinished file.
  if (result == pe::PeResult::Ok && out.Keep()) return true;
  // The first match wins: the file's platform error, then the stream's own refusal, then the
  // image's result. `failure` is a reference to the stream's refusal, so it holds what the stream
  // recorded during WriteStreamed. For example, an archive that shrank while it was copied leaves
  // out.Error() at NO_ERROR and failure.why set, giving "it changed while it was packed; nothing
  // was written".
  if (out.Error() != NO_ERROR) {
    s_.Fail(PrintableName(request_.output), "cannot write the installer: " + PlatformReason(out.Error()));
  } else if (!failure.why.empty()) {
    s_.Fail(failure.subject, failure.why + "; nothing was written");
  } else {
    s_.Fail(PrintableName(request_.output), std::string("the installer cannot be made: ") + pe::PeResultSentence(result));
  }
  return false;
}

bool Packer::PackFolder(pe::PeImage* stub) {
  FolderListing listing;
  Refusal refusal;
  if (!ListFolder(request_.source, request_.output, &listing, &refusal)) return Refuse(refusal.subject, refusal.why);
  for (const std::string& note : listing.notes) std::fprintf(s_.err, "crateload: note: %s\n", note.c_str());
  std::string setupProgram;
  // If more than one name passes IsSetupProgramName, the last in the listing's sorted order is the
  // one used.
  for (const SourceFile& file : listing.files) {
    if (IsSetupProgramName(file.name.c_str())) setupProgram = SetupProgramFromFile(file.path, file.size);
  }
  if (!AddVersionInformation(stub, setupProgram)) return false;
  // The estimate is capped at the payload limit, because a worst case above it need not mean the
  // compressed payload will be. Passing the limit is watched while the payload is written.
  if (!CheckRoom(*stub, std::min(listing.largestPayload, pack_limits::kLargestPayload))) return false;
  // A jobs value of 0 means one job per processor.
  unsigned jobs = request_.jobs ? request_.jobs : CompressionPool::Processors();
  PackProgress progress(s_.err);
  PayloadWriter payload(request_.source, listing, jobs, progress);
  if (!WriteInstaller(*stub, payload, &progress, payload.Failure())) return false;
  // Set only once the installer is kept, for Run's summary.
  files_ = listing.files.size();
  payloadSize_ = payload.ArchiveSize();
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
  if (verdict.action == EntryAction::Fail) return Refuse(shownEntry, PackFaultSentence(verdict.fault));
  // A skipped entry is only warned of; it stays in the archive, which is copied unchanged.
  if (verdict.action == EntryAction::Skip) {
    std::fprintf(s_.err, "crateload: warning: %s: %s\n", PrintableName(item.name).c_str(), EntryFaultSentence(verdict.fault));
  }
  return true;
}

// Every entry of a ready archive as the installer would read it: the
// payload policy's verdicts, the data and their CRC-32.
bool Packer::CheckArchive(ArchiveHandle* archive) {
  std::string shown = PrintableName(request_.source);
  LayoutFault fault;
  // The layout is checked before any entry is read, so a refused layout ends the check here.
  int32_t laidOut = CheckArchiveLayout(archive, &fault);
  if (laidOut != ResultOk) return Refuse(shown, ResultSentence(laidOut));
  ItemRecord whole;
  // Index -1 asks for the record of the archive as a whole, whose index field serves as the entry
  // count below.
  GetArchiveItem(archive, -1, &whole);
  PayloadNames names;
  // shownNames runs parallel to names, since both receive every entry, skipped ones too, so the
  // indices names.Check returns pick the matching printable names.
  std::vector<std::string> shownNames;
  std::string piece(1 << 18, '\0');
  for (int32_t i = 0; i < whole.index; ++i) {
    ItemRecord item;
    int32_t result = GetArchiveItem(archive, i, &item);
    if (result != ResultOk) return Refuse(shown, "entry " + std::to_string(i) + ": " + ResultSentence(result));
    if (!CheckArchiveEntry(shown, item)) return false;
    names.Add(PayloadEntryOf(item));
    shownNames.push_back(PrintableName(item.name));
    // A skipped entry still counts among the names, but it is neither counted as a file nor
    // unpacked here.
    if (JudgeEntry(PayloadEntryOf(item), kTypicalWorkingDirectoryLength).action == EntryAction::Skip) continue;
    ++files_;
    // The data must check out: the installer fails the run on a corrupt entry.
    do {
      // Unpacks into a 256 KiB buffer in memory mode until the entry is done. The bytes are thrown
      // away; only the final result matters.
      result = UnpackArchiveItem(archive, i, &piece[0], static_cast<uint32_t>(piece.size()), ModeMemory);
    } while (result == ResultMoreData);
    if (result != ResultOk) return Refuse(shown + ": " + PrintableName(item.name), ResultSentence(result));
  }
  size_t first = 0, second = 0;
  PayloadFault verdict = names.Check(&first, &second);
  // Of two names alike, the second is the one refused, and the first is named in the sentence.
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

// A ready archive: checked, then copied in byte for byte.
bool Packer::PackArchive(pe::PeImage* stub) {
  std::string shown = PrintableName(request_.source);
  uint64_t size = 0;
  // The size comes first, so an archive beyond the payload limit is refused before it is opened or
  // its entries are read.
  if (!FileSize(request_.source, &size)) {
    s_.Fail(shown, "cannot read it: " + PlatformReason(GetLastError()));
    return false;
  }
  std::string tooLarge = PayloadSizeProblem(size);
  if (!tooLarge.empty()) return Refuse(shown, tooLarge);
  ArchiveHandle* archive = OpenArchive(request_.source, 0, ModeFileName);
  if (!archive) return Refuse(shown, "not a folder, nor a ZIP archive whose end record is whole");
  bool checked = CheckArchive(archive);
  // The setup program is read only from an archive that passed, and before the archive is closed.
  std::string setupProgram = checked ? SetupProgramFromArchive(archive) : std::string();
  CloseArchive(archive);
  // The room is checked with the exact size, as the payload is copied without change.
  if (!checked || !AddVersionInformation(stub, setupProgram) || !CheckRoom(*stub, size)) return false;
  // The measured size goes to the copy, so an archive changed since then is caught while it is
  // written.
  ArchiveCopy copy(request_.source, size);
  if (!WriteInstaller(*stub, copy, nullptr, copy.Failure())) return false;
  payloadSize_ = size;
  return true;
}

bool Packer::ReplaceBanner(pe::PeImage* stub) {
  // When no banner is asked for, the stub keeps its own bitmap.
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
  // One identifier is taken per image in the ICO. Each FreeId call is given the identifier taken
  // before it (0 for the first), since none of them is in the stub until they are set below.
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
  // For example, "out\setup.exe" gives "setup.exe"; a name without a separator is returned whole.
  std::string output = request_.output;
  size_t separator = output.find_last_of("/\\");
  return separator == std::string::npos ? output : output.substr(separator + 1);
}

// The installer's version information (pack_version.h), checked like the
// rest before anything is written.
bool Packer::AddVersionInformation(pe::PeImage* stub, const std::string& setupProgram) {
  std::string resource, problem, warning;
  // `problem` refuses, and `warning` is only printed. An empty resource leaves the stub's own
  // version information in place.
  if (!InstallerVersionResource(request_.version, setupProgram, OutputName(), &resource, &problem, &warning)) {
    return Refuse(PrintableName(request_.output), problem);
  }
  if (!warning.empty()) std::fprintf(s_.err, "crateload: warning: %s\n", warning.c_str());
  if (!resource.empty()) {
    stub->SetResource(pe_format::kTypeVersion, CRATELOAD_VERSION_ID, std::move(resource), pe_format::kLanguageNeutral);
  }
  return true;
}

// The source must be a folder or a file, and not where the installer goes.
bool Packer::CheckSource(DWORD* attributes) {
  *attributes = GetFileAttributesA(request_.source);
  // A missing or unreadable source is a failure with the platform's reason, not a refusal.
  if (*attributes == INVALID_FILE_ATTRIBUTES) {
    s_.Fail(PrintableName(request_.source), "cannot read it: " + PlatformReason(GetLastError()));
    return false;
  }
  if (*attributes & FILE_ATTRIBUTE_DEVICE) {
    return Refuse(PrintableName(request_.source), "it is not a folder or a file but a pipe, a socket or a device");
  }
  // SameFile compares the volume and the file index, so a link to the output or another spelling
  // of its path is caught too. A missing output never matches.
  if (SameFile(request_.source, request_.output)) {
    return Refuse(PrintableName(request_.output), "the installer would be written over what it is made of");
  }
  return true;
}

int Packer::Run() {
  // Checked first because it needs only the names, before the stub or the source is read.
  std::string versionProblem = VersionRequestProblem(request_.version, OutputName());
  if (!versionProblem.empty()) {
    // Refuse only reports here; its false return is not needed.
    Refuse(PrintableName(request_.output), versionProblem);
    return 1;
  }
  pe::PeImage stub;
  DWORD attributes = 0;
  // Each step runs only if those before it passed, so only the first problem is told. The stub
  // gets its banner and icon before the source is looked at.
  if (!CheckOutput() || !LoadStub(&stub) || !ReplaceBanner(&stub) || !ReplaceIcon(&stub) || !CheckSource(&attributes)) {
    return 1;
  }
  // A folder is listed and compressed; anything else is taken as a ready ZIP archive.
  bool made = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PackFolder(&stub) : PackArchive(&stub);
  if (!made) return 1;
  // For example, one file gives "1 file", and any other count gives "files".
  std::fprintf(s_.out, "made %s: %zu file%s to unpack, a payload of %llu bytes\n", PrintableName(request_.output).c_str(),
               files_, files_ == 1 ? "" : "s", static_cast<unsigned long long>(payloadSize_));
  return 0;
}

}  // namespace

// The Packer lives only for this call, so `request` must stay valid until it returns.
int PackCommand(Session& session, const PackRequest& request) { return Packer(session, request).Run(); }
