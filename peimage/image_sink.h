// The seam through which an image is written to where it goes rather than
// assembled in memory: the writer lays out what it knows, lets the producer
// of one resource stream that resource's data into place, then goes back to
// fill in the sizes, headers and checksum that depend on them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pe {

// Where an image goes. Positions count from the image's first byte.
class ImageSink {
 public:
  virtual ~ImageSink() = default;
  // Writes at the current position and moves past what was written.
  virtual bool Write(const void* bytes, size_t size) = 0;
  // Reads what was written, at the current position: for the checksum.
  virtual bool Read(void* bytes, size_t size) = 0;
  virtual bool Seek(uint64_t position) = 0;
  virtual uint64_t Position() const = 0;
  // The image ends at the current position: whatever lay past it goes.
  virtual bool End() = 0;
};

// The producer of a streamed resource's data.
class ResourceStream {
 public:
  virtual ~ResourceStream() = default;
  // Writes the data from the sink's position on and leaves the position
  // after their last byte (it may go back within its own data meanwhile).
  // False stops the image; the producer knows why and keeps it.
  virtual bool WriteData(ImageSink& sink) = 0;
};

// Told how far the last pass over the written image, the checksum's, has come.
class FinishingProgress {
 public:
  virtual ~FinishingProgress() = default;
  virtual void Finishing(uint64_t done, uint64_t total) = 0;
};

}  // namespace pe
