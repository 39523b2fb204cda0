// What every crateload command shares: the open archive, the streams, and
// the way failures are told: a sentence for people, then the library's code
// for scripts, one line each on the error stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win32.h"
#include "crateload/archive_file.h"
#include "ziparchive/archive.h"

// A name in UTF-8 as it may be printed on a terminal, visibly, so that no
// name can move the cursor, rewrite the line or turn text around: control
// characters below 0x20 and 0x7F as C escapes (\n, \t, \033 ...), as bsdtar
// prints them; C1 controls and the bidirectional overrides and isolates
// (U+202A-202E, U+2066-2069) as \u0085, \u202e; bytes that are no UTF-8
// as \x9b, as ls does.
std::string PrintableName(const char* name);

// The length of the UTF-8 sequence at `p` and its code point; 0 when the
// bytes there are no UTF-8 (the platform's strict decoder judges).
size_t Utf8Sequence(const unsigned char* p, uint32_t* code);

// An entry's name in UTF-8: as stored when it reads as UTF-8 (flagged, or
// from a Unix host), otherwise read in code page 437, the format's own.
std::string EntryName(const ItemRecord& item);

// The platform's own text for an error code, without its line end.
std::string PlatformReason(DWORD error);

class Session {
 public:
  Session(FILE* out, FILE* err) : out(out), err(err) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the archive file and the archive in it, and reads its entry count.
  // False, after saying why, when the file cannot be opened or holds no
  // archive this reader accepts.
  bool Open(const char* path);

  // Describes entry i into `item`, or says why it cannot be described.
  bool Describe(int32_t index, ItemRecord* item);

  // Refuses the archive when its entries overlap or run past its data:
  // false after saying so. `consequence` ends the sentence ("nothing was
  // extracted").
  bool CheckLayout(const char* consequence);

  // "crateload: SUBJECT: SENTENCE (CODE)" and the command fails.
  void Fail(const std::string& subject, const std::string& sentence, int32_t result);
  // "crateload: SUBJECT: SENTENCE" and the command fails.
  void Fail(const std::string& subject, const std::string& sentence);

  // An installer's version information, as lines for people; empty for an
  // archive or an installer without any.
  std::string VersionLines() const;

  FILE* out;
  FILE* err;
  bool mapArchive = true;  // off: read a regular file through its handle (--no-map)
  ArchiveHandle* archive = nullptr;
  std::string archivePath;  // as the user wrote it, printable
  int32_t count = 0;
  bool anyFailed = false;

 private:
  ArchiveFile file_;
};

// Why an installer whose payload resource exists in `languages` languages
// is refused, as the end of a sentence.
std::string SeveralPayloadsSentence(size_t languages);
