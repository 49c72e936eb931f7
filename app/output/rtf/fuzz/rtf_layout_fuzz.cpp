// Fuzz target (libFuzzer): code streams of any content through the layout RTF writer.
//
// Input: byte 0 the options (bit i switches option i + 1 off, bit 7 raw frames), byte 1 the
// number of characters n (at most 64), then n records of 12 bytes (two 16-bit codes, the box as
// four signed 16-bit values), then the stream's words (16-bit, little-endian). The characters
// are served by reader doubles; indexes without a record answer -1. The page is written twice
// into a memory output (the second appended). Nothing may read or write outside a buffer,
// whatever the words: payloads past the end, boxes outside the page image, lines without ends.
// Zone box values are cut to 10 bits so that one input's picture stays small (a box of 32,767
// pixels square is a valid page but would make each run write 268 MB); the output keeps only
// its length, as seek and tell need.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fermata/rtf/rtf_layout.h"

// The sum of every byte written, kept where the compiler cannot drop the reads.
extern "C" {
unsigned rtf_fuzz_sink = 0;
}

namespace {

struct Char {
  uint16_t codes[3];
  int16_t box[4];
};

std::vector<Char> g_chars;
long g_size = 0, g_pos = 0;
int g_out;
unsigned char g_table[1280];
unsigned char g_image[8 * 64];

int read_one(int32_t, int index, uint16_t *codes) {
  if (index < 0 || index >= static_cast<int>(g_chars.size())) return -1;
  std::memcpy(codes, g_chars[index].codes, sizeof g_chars[index].codes);
  return codes[0] == 0 ? -1 : 1;
}

int read_coordinates(int32_t, int index, int16_t *box) {
  if (index < 0 || index >= static_cast<int>(g_chars.size())) return -1;
  std::memcpy(box, g_chars[index].box, sizeof g_chars[index].box);
  return 1;
}

void *open_out(int, int) { return &g_out; }
int close_out(void *) { return 0; }
long write_out(void *, const void *bytes, long count) {
  // Every byte handed over must be readable.
  for (long i = 0; i < count; ++i) rtf_fuzz_sink += static_cast<const unsigned char *>(bytes)[i];
  g_pos += count;
  if (g_pos > g_size) g_size = g_pos;
  return count;
}
int seek_out(void *, long offset, int origin) {
  const long base = origin == 2 ? g_size : (origin == 1 ? g_pos : 0);
  if (base + offset < 0) return -1;
  g_pos = base + offset;
  return 0;
}
long tell_out(void *) { return g_pos; }
void *alloc_zeroed(size_t n) { return std::calloc(1, n == 0 ? 1 : n); }
void free_block(void *p) { std::free(p); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  for (int i = 0; i < 1280; ++i) g_table[i] = static_cast<unsigned char>(i < 256 ? i : i & 0x7F);
  for (size_t i = 0; i < sizeof g_image; ++i) g_image[i] = static_cast<unsigned char>(i * 37);
  const int options = data[0];
  const size_t n = data[1] % 65;
  size_t at = 2;
  g_chars.clear();
  for (size_t i = 0; i < n && at + 12 <= size; ++i, at += 12) {
    Char c{};
    std::memcpy(c.codes, data + at, 4);
    std::memcpy(c.box, data + at + 4, 8);
    g_chars.push_back(c);
  }
  std::vector<uint16_t> stream(2, 0);
  for (; at + 1 < size && stream.size() < 65537; at += 2) {
    stream.push_back(static_cast<uint16_t>(data[at] | (data[at + 1] << 8)));
  }
  stream[0] = stream[1] = static_cast<uint16_t>(stream.size() - 2);
  for (size_t i = 2; i < stream.size(); ++i) {
    if ((stream[i] >> 8) != 0xA2) continue;
    for (size_t k = i + 1; k <= i + (stream[i] & 0xFF) && k < stream.size(); ++k) {
      stream[k] = static_cast<uint16_t>((stream[k] & 0x8000) | (stream[k] & 0x3FF));
    }
  }
  g_size = g_pos = 0;
  for (int page = 0; page < 2; ++page) {
    LayoutRtfWriter *w = rtf_open(open_out, close_out, nullptr, write_out, seek_out, tell_out,
                                  alloc_zeroed, free_block, read_one, read_coordinates, g_table,
                                  126, (options & 0x40) ? 0 : 300, g_image, 8, 64);
    if (w == nullptr) return 0;
    for (int o = 0; o < 6; ++o) {
      static const int kOptions[] = {1, 2, 4, 8, 9, 12};
      rtf_set_option(w, kOptions[o], (options >> o) & 1 ? 0 : 1);
    }
    rtf_set_option(w, 10, (options >> 7) & 1);
    rtf_write_page(w, stream.data(), 1);
    rtf_close(w);
  }
  return 0;
}
