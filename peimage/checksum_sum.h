// The PE checksum summed over an image handed in pieces of any size, so
// that an image written to a file is summed in one pass without being held:
// its 16-bit words added with the carries folded back, the two words of the
// checksum field left out, plus the image's length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pe {

class ChecksumSum {
 public:
  // `checksumOffset`: where the checksum field lies in the image.
  explicit ChecksumSum(uint64_t checksumOffset) : skip_(checksumOffset) {}
  // The image's next `size` bytes.
  void Add(const uint8_t* bytes, size_t size);
  // The checksum of the bytes added so far.
  uint32_t Finish() const;

 private:
  void Word(uint64_t at, uint32_t word) {
    if (at != skip_ && at != skip_ + 2) sum_ += word;
  }

  uint64_t skip_;
  uint64_t sum_ = 0;  // folded at the end: 2 GiB of words cannot overflow it
  uint64_t length_ = 0;
  int pending_ = -1;  // the first byte of a word cut between two pieces
};

}  // namespace pe
