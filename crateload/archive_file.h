// The bytes of an archive as crateload reads them. A regular file is mapped
// read-only and read as a memory block: no system call per header byte,
// which the handle source makes. A pipe or a device is read whole into
// memory, since the reader must seek. A file that cannot be mapped (empty,
// beyond 2 GiB, or refused by the platform), or every file when mapping is
// turned off, is read through its handle. An installer (a PE image with a
// payload resource) is read through that resource, in place, wherever it
// lies in the file: a signature after it does not hide it. An installer whose
// payload exists in more than one language is refused: which one Windows
// loads depends on the user's language, so what is read here might not be
// what would be unpacked (the installer refuses it too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "ziparchive/archive.h"

class ArchiveFile {
 public:
  ArchiveFile() = default;
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Opens `path`. False, with the platform's error code in `error`, when the
  // file cannot be opened or read; false with PayloadLanguages() above 1
  // for an installer whose payload exists in several languages.
  bool Open(const char* path, bool map, DWORD* error);

  // How many languages the installer's payload resource exists in: 0 when
  // the file is no installer.
  size_t PayloadLanguages() const { return payloadLanguages_; }

  // What OpenArchive takes to read it.
  const void* Source() const { return mode_ == ModeHandle ? static_cast<const void*>(file_) : data_; }
  uint32_t Length() const { return length_; }
  int Mode() const { return mode_; }
  // An installer's version information (its RT_VERSION resource), or empty.
  const std::string& VersionResource() const { return versionResource_; }

 private:
  void Map();
  bool ReadWhole(DWORD* error);
  bool StartsLikeAnImage();
  bool UseInstallerPayload();

  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  const void* view_ = nullptr;  // the mapped view, when mapped
  const void* data_ = nullptr;  // the archive's bytes: in the view or in contents_
  std::vector<char> contents_;
  std::string versionResource_;
  uint32_t length_ = 0;
  int mode_ = ModeHandle;
  size_t payloadLanguages_ = 0;
};
