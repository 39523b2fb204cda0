// The floors' one loop: inflate (or copy) an entry's data in pieces of
// 16384 bytes, the CRC-32 of each piece kept, each piece handed to `take`.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>

template <typename Take>
uLong InflatePieces(const uint8_t* input, uint32_t compressed, uint32_t uncompressed, uint32_t method, Take take) {
  static uint8_t piece[16384];
  uLong crc = 0;
  if (method == 0) {
    for (uint32_t done = 0; done < uncompressed;) {
      uint32_t n = uncompressed - done < sizeof piece ? uncompressed - done : sizeof piece;
      std::memcpy(piece, input + done, n);
      crc = crc32(crc, piece, n);
      take(piece, n);
      done += n;
    }
    return crc;
  }
  z_stream stream{};
  inflateInit2(&stream, -MAX_WBITS);
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = compressed;
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = piece;
    stream.avail_out = sizeof piece;
    status = inflate(&stream, Z_SYNC_FLUSH);
    uint32_t n = sizeof piece - stream.avail_out;
    crc = crc32(crc, piece, n);
    if (n) take(piece, n);
  }
  inflateEnd(&stream);
  return crc;
}
