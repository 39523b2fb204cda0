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

// A name as it may be printed on a terminal: control characters (below 0x20,
// and 0x7F) written as C escapes (\n, \t, \033 ...), as bsdtar prints them,
// so that no name can move the cursor or rewrite the line.
std::string PrintableName(const char* name);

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
