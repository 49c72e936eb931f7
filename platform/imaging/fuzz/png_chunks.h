// png_chunks.h: writing PNG chunks for the imaging fuzz tools (seed corpus and fuzz targets).
//   put_be32    a 32-bit value, most significant byte first
//   crc32_of    the CRC of PNG chunks (ISO 3309), bit by bit: small files only
//   put_chunk   a chunk of `kind` with its length and CRC
//   png_start   a PNG's signature and header chunk (IHDR: size, bit depth, colour type)
//   adler32_of  the Adler-32 that ends a zlib stream of `bytes`
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace png_chunks {

inline void put_be32(std::vector<uint8_t> *out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

inline uint32_t crc32_of(const uint8_t *p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void put_chunk(std::vector<uint8_t> *out, const char *kind, const std::vector<uint8_t> &data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t typed = out->size();
  out->insert(out->end(), kind, kind + 4);
  out->insert(out->end(), data.begin(), data.end());
  put_be32(out, crc32_of(out->data() + typed, out->size() - typed));
}

inline std::vector<uint8_t> png_start(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put_be32(&header, width);
  put_be32(&header, height);
  header.insert(header.end(), {depth, colour, 0, 0, 0});
  put_chunk(&png, "IHDR", header);
  return png;
}

inline uint32_t adler32_of(const std::vector<uint8_t> &bytes) {
  uint32_t a = 1, b = 0;
  for (uint8_t r : bytes) a = (a + r) % 65521, b = (b + a) % 65521;
  return b << 16 | a;
}

}  // namespace png_chunks
