// The object behind an ArchiveHandle: the open reader, a one-record cache,
// the entry kept open between memory-target unpack calls, the directory
// under which relative targets get their directories, and the directory the
// last file target was made in, held for the next.
#pragma once

#include <cstdint>

#include "ziparchive/archive.h"
#include "ziparchive/zip_reader.h"

class ZipArchive {
 public:
  ZipArchive() = default;
  ~ZipArchive() { Close(); }
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  int32_t Open(const void* source, uint32_t length, int mode);
  int32_t GetItem(int32_t index, ItemRecord* record);
  int32_t UnpackItem(int32_t index, const void* target, uint32_t length, int mode);
  int32_t Close();
  int32_t DeclaredSize(uint64_t* total);
  int32_t CheckLayout(LayoutFault* fault);

  ZipReader* archive = nullptr;
  int32_t openEntry = -1;
  ItemRecord cachedItem{};
  int32_t cachedIndex = -1;
  char baseDirectory[MAX_PATH] = {};
  // The layout check's verdict once made (-1 before), and what it found.
  int32_t layoutVerdict = -1;
  LayoutFault layoutFault{-1, -1};

 private:
  int32_t SurveyLayout(LayoutFault* fault);
  int32_t LayoutVerdict();
  bool StepTo(int32_t index);
  void CloseMemoryEntry();
  WalkRoot* TargetDirectory(const char* directory);
  HANDLE CreateTargetFile(const char* path, DWORD attributes);
  int32_t UnpackIntoMemory(int32_t index, void* buffer, uint32_t length);
  int32_t UnpackToHandle(int32_t index, const void* target, int mode);

  // Opening a directory costs as much as making a small file in it (more
  // under Wine): the one a file target was made in is kept for the next.
  WalkRoot* targetDirectory_ = nullptr;
  char targetDirectoryPath_[MAX_PATH] = {};
};

struct ArchiveHandle {
  uint32_t kind;  // kArchiveHandleKind for every handle OpenArchive made
  ZipArchive* reader;
};

constexpr uint32_t kArchiveHandleKind = 1;

// How an entry's name bytes are to be read (NameUtf8 or NameCodePage), from
// its flags, the host that wrote it and the bytes themselves.
uint32_t NameCodingOf(uint32_t flags, uint32_t versionMadeBy, const char* name, uint32_t length);

// Win32 attributes from an entry's external attributes (MS-DOS bits low,
// a Unix mode high, where the archiver stored one).
uint32_t AttributesFromExternal(uint32_t external);

// The three times of an entry: its DOS date-time (the DOS epoch when that
// names no real time), then the "UT" block of its local extra field, where
// one is found, for each time the block holds in full.
void FillItemTimes(uint32_t dosDateTime, const uint8_t* localExtra, uint32_t localExtraLength,
                   ItemRecord* record);

// Makes each level of `relative` under `base` (which ends in a separator),
// parents first. Results are not examined; paths too long are not made.
void CreateDirectories(const char* base, const char* relative);
