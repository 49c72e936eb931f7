// Fuzz target (libFuzzer): code streams of any content through the Unicode text writer (stream
// and byte input) and the delimited-text converter (';' and TAB).
//
// Input: byte 0 the options (bit 0 keep lines, bit 1 no tabs, bits 2-4 the code page of byte
// input: 0, 862, 864, 932, 936, 949, 950, 0), byte 1 the number of characters n (at most 64),
// then n records of 12 bytes (two 16-bit codes, the box as four signed 16-bit values), then the
// stream's words (16-bit, little-endian). Indexes without a record answer -1. Nothing may read
// or write outside a buffer, whatever the words: payloads past the end, lines without ends,
// words before a zone, odd byte input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/output/delimited_text.h"
#include "app/output/output_run.h"
#include "app/output/unicode/uni_writer.h"

extern "C" {
unsigned text_outputs_fuzz_sink = 0;
}

namespace {

struct Char {
  uint16_t codes[3];
  int16_t box[4];
};

std::vector<Char> g_chars;
long g_size = 0;
int g_out;
unsigned char g_table[1792];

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
  for (long i = 0; i < count; ++i) text_outputs_fuzz_sink += static_cast<const unsigned char *>(bytes)[i];
  g_size += count;
  return count;
}
int seek_out(void *, long, int) { return 0; }
long tell_out(void *) { return g_size; }
void *alloc_zeroed(size_t n) { return std::calloc(1, n == 0 ? 1 : n); }
void free_block(void *p) { std::free(p); }

}  // namespace

// The engine's readers, which the output library refers to.
extern "C" int lyn6_read_one(int n, unsigned short *codes) { return read_one(0, n, codes); }
extern "C" int lyn6_read_coordinates(int n, short *box) { return read_coordinates(0, n, box); }
extern "C" int lyn7_free_coords(void) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  for (int i = 0; i < 1792; ++i) g_table[i] = static_cast<unsigned char>(i * 7);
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
  const size_t words = (size - at) / 2;
  std::vector<uint16_t> block(2 + words);
  block[0] = block[1] = static_cast<uint16_t>(words);
  std::memcpy(block.data() + 2, data + at, words * 2);

  static const int pages[8] = {0, 862, 864, 932, 936, 949, 950, 0};
  for (int mode : {1, 0}) {
    UniWriter *w = uni_writer_create(open_out, close_out, nullptr, write_out, seek_out, tell_out,
                                     alloc_zeroed, free_block, read_one, read_coordinates, '~');
    uni_writer_set_option(w, 1, !(options & 1));
    uni_writer_set_option(w, 2, !(options & 2));
    uni_writer_set_option(w, 10, pages[(options >> 2) & 7]);
    g_size = 0;
    uni_writer_put_text(w, block.data(), mode);
    uni_writer_close(w);
  }
  for (uint8_t separator : {static_cast<uint8_t>(';'), static_cast<uint8_t>('\t')}) {
    char *text = code_stream_to_delimited(1, read_one, block.data(), g_table, '~', separator, 128);
    if (text != nullptr) {
      for (const char *p = text; *p; ++p) text_outputs_fuzz_sink += static_cast<unsigned char>(*p);
      output_free(text);
    }
  }
  return 0;
}
