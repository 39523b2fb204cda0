#include "peimage/checksum_sum.h"

#include "common/little_endian.h"

namespace pe {

void ChecksumSum::Add(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  if (pending_ >= 0 && size > 0) {
    Word(length_ - 1, static_cast<uint32_t>(pending_) | static_cast<uint32_t>(bytes[0]) << 8);
    pending_ = -1;
    i = 1;
  }
  // Away from the checksum field, a 32-bit word adds to the folded sum what
  // its two 16-bit halves add (65536 is 1 once folded), twice as fast.
  if (skip_ + 4 <= length_ || skip_ >= length_ + size) {
    for (; i + 4 <= size; i += 4) sum_ += LoadLittleEndian32(bytes + i);
  }
  for (; i + 2 <= size; i += 2) Word(length_ + i, LoadLittleEndian16(bytes + i));
  if (i < size) pending_ = bytes[i];
  length_ += size;
}

uint32_t ChecksumSum::Finish() const {
  uint64_t sum = sum_;
  // An odd length: the last byte is a word of its own.
  if (pending_ >= 0) {
    uint64_t last = length_ - 1;
    if (last != skip_ && last != skip_ + 2) sum += static_cast<uint32_t>(pending_);
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + length_);
}

}  // namespace pe
