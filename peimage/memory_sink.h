// An image assembled in a string: what the in-memory writer and the tests
// write through the same seam a streamed image goes to.
#pragma once

#include <cstring>
#include <string>

#include "peimage/bounds.h"
#include "peimage/image_sink.h"

namespace pe {

class MemorySink : public ImageSink {
 public:
  // Writes over `bytes` from its first byte; End() cuts what lies past the image.
  explicit MemorySink(std::string* bytes) : bytes_(*bytes) {}
  bool Write(const void* bytes, size_t size) override {
    if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
    std::memcpy(&bytes_[position_], bytes, size);
    position_ += size;
    return true;
  }
  bool Read(void* bytes, size_t size) override {
    if (!Inside(position_, size, bytes_.size())) return false;
    std::memcpy(bytes, bytes_.data() + position_, size);
    position_ += size;
    return true;
  }
  bool Seek(uint64_t position) override {
    position_ = static_cast<size_t>(position);
    return position_ == position;
  }
  uint64_t Position() const override { return position_; }
  bool End() override {
    bytes_.resize(position_);
    return true;
  }

 private:
  std::string& bytes_;
  size_t position_ = 0;
};

}  // namespace pe
