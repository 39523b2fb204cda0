// The installer's file as pack writes it: in large writes, going back only
// to fill in what became known later, to a file beside the final name that
// takes its place once it is whole. A file left unfinished is removed, so
// that a failure leaves nothing behind and an installer already at the
// final name as it was.
#pragma once

#include <string>

#include "peimage/image_sink.h"
#include "platform/win32.h"

// The name the installer `path` is written under until it is whole.
std::string UnfinishedPathOf(const std::string& path);

class ImageFile : public pe::ImageSink {
 public:
  ImageFile() = default;
  ~ImageFile() override;  // removes the unfinished file unless Keep() was called
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Creates the file that is to become `path`, new: whatever a run that was
  // killed left under its name (a link planted there too) is removed first,
  // never written through. False with Error() set.
  bool Create(const char* path);
  // Writes what is buffered, closes the file and puts it in the place of
  // `path`. False with Error() set, the file removed; a sharing violation
  // when another pack took the unfinished name meanwhile (its file is left
  // alone).
  bool Keep();

  bool Write(const void* bytes, size_t size) override;
  bool Read(void* bytes, size_t size) override;
  bool Seek(uint64_t position) override;
  uint64_t Position() const override { return position_; }
  bool End() override;

  // The platform's error of the first call that failed.
  DWORD Error() const { return error_; }

 private:
  bool Flush();
  bool StillOurs();
  bool MoveTo(uint64_t position);
  bool Failed();

  std::string path_;     // where the installer goes
  std::string writing_;  // where it is written until it is whole
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::string buffer_;       // written after bufferAt_, not yet in the file
  uint64_t bufferAt_ = 0;
  uint64_t position_ = 0;
  DWORD error_ = NO_ERROR;
};
