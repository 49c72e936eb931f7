// The Modified Huffman code list, its decoding tables and the line decoder, with the packer's
// encoder on the other side.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/recognition/mh_codes.h"
#include "tools/ocrpack/ocrpack.h"

namespace {

// Decodes one code through the two table levels, as the line decoder does.
MhDecodeEntry lookup(int colour, uint32_t code, int length) {
  const uint32_t bits14 = (code << (14 - length)) & 0x3FFF;
  MhDecodeEntry e = mh_decode_first(colour)[bits14 >> 5];
  if (e.value <= MH_SECOND_LEVEL) e = mh_decode_second(colour, MH_SECOND_LEVEL - e.value)[bits14 & 31];
  return e;
}

std::vector<uint8_t> pack_bits(const std::vector<int> &pixels) {
  std::vector<uint8_t> line((pixels.size() + 7) / 8 + 1, 0);
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i]) line[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return line;
}

std::vector<int> unpack_words(const std::vector<uint32_t> &words, size_t from, size_t count) {
  std::vector<int> pixels(count);
  for (size_t i = 0; i < count; ++i) pixels[i] = (words[(from + i) / 32] >> (31 - (from + i) % 32)) & 1;
  return pixels;
}

// A string of '0' and '1' as code bytes, first bit most significant, exactly as many bytes as
// the bits need.
std::vector<uint8_t> bytes_of(const std::string &bits) {
  std::vector<uint8_t> code((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') code[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return code;
}

// The codes of runs that alternate white, black, ... from white, long runs as make-up codes and a
// terminating code; an end-of-line code before every run whose index is a multiple of eol_every.
std::string code_runs(const std::vector<int> &runs, size_t eol_every) {
  std::string bits;
  auto put = [&bits](MhCode c) {
    for (int i = c.length - 1; i >= 0; --i) bits += ((c.bits >> i) & 1) ? '1' : '0';
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    if (eol_every != 0 && i % eol_every == 0) put(MhCode{1, MH_EOL_BITS});
    const int colour = static_cast<int>(i % 2);
    int n = runs[i];
    while (n >= 64) {
      const int m = std::min(n / 64 * 64, static_cast<int>(MH_MAX_MAKEUP));
      put(mh_code_for(colour, m));
      n -= m;
    }
    put(mh_code_for(colour, n));
  }
  return bits;
}

// Decodes a line a code at a time through the two table levels: the bits the line decoder must
// use (or -1) and the pixels it must give.
long decode_by_codes(const std::string &bits, long bit_count, long total, std::vector<int> *pixels) {
  long at = 0, run = 0;
  int colour = MH_WHITE;
  pixels->clear();
  while (static_cast<long>(pixels->size()) < total) {
    uint32_t next = 0;
    for (long i = at; i < at + 14; ++i) next = next << 1 | (i < static_cast<long>(bits.size()) && bits[i] == '1');
    const MhDecodeEntry e = lookup(colour, next, 14);
    if (e.value == MH_INVALID || at + e.length > bit_count) return -1;
    at += e.length;
    if (e.value == MH_EOL) continue;
    run += e.value;
    if (static_cast<long>(pixels->size()) + run > total) return -1;
    if (e.value >= 64) continue;
    pixels->insert(pixels->end(), run, colour);
    run = 0;
    colour ^= 1;
  }
  return at;
}

TEST(ModifiedHuffmanCodes, EveryRunLengthDecodesToItself) {
  for (int colour : {MH_WHITE, MH_BLACK}) {
    std::vector<int> lengths;
    for (int n = 0; n < 64; ++n) lengths.push_back(n);
    for (int n = 64; n <= MH_MAX_MAKEUP; n += 64) lengths.push_back(n);
    for (int n : lengths) {
      const MhCode c = mh_code_for(colour, n);
      ASSERT_GT(c.length, 0) << "colour " << colour << " run " << n;
      const MhDecodeEntry e = lookup(colour, c.bits, c.length);
      EXPECT_EQ(e.value, n) << "colour " << colour << " run " << n;
      EXPECT_EQ(e.length, c.length) << "colour " << colour << " run " << n;
    }
    EXPECT_EQ(mh_code_for(colour, 65).length, 0) << "65 is no make-up length";
    EXPECT_EQ(mh_code_for(colour, 2624).length, 0);
    EXPECT_EQ(lookup(colour, 1, MH_EOL_BITS).value, MH_EOL);
    EXPECT_EQ(lookup(colour, 0, 13).value, MH_INVALID) << "thirteen zero bits are no code";
  }
}

TEST(ModifiedHuffmanCodes, KnownCodesOfBothColours) {
  const struct {
    int colour, run;
    uint16_t bits;
    int length;
  } cases[] = {
      {MH_WHITE, 0, 0b00110101, 8},      {MH_WHITE, 4, 0b1011, 4},        {MH_WHITE, 63, 0b00110100, 8},
      {MH_WHITE, 64, 0b11011, 5},        {MH_WHITE, 1728, 0b010011011, 9}, {MH_BLACK, 0, 0b0000110111, 10},
      {MH_BLACK, 8, 0b000101, 6},        {MH_BLACK, 2, 0b11, 2},          {MH_BLACK, 64, 0b0000001111, 10},
      {MH_BLACK, 1728, 0b0000001100101, 13}, {MH_BLACK, 1792, 0b00000001000, 11},
      {MH_WHITE, 2560, 0b000000011111, 12},
  };
  for (const auto &c : cases) {
    const MhCode code = mh_code_for(c.colour, c.run);
    EXPECT_EQ(code.bits, c.bits) << c.colour << " " << c.run;
    EXPECT_EQ(code.length, c.length) << c.colour << " " << c.run;
  }
}

TEST(ModifiedHuffmanCodes, PackerExampleOfOneRow) {
  // Width 12, one row with pixels 4..11 black: runs W4 B8 W4 -> 1011 000101 1011, padded.
  const uint32_t row = 0x0FF00000u;
  EXPECT_EQ(ocrpack::encode_bitmap(&row, 12, 1), (std::vector<uint8_t>{0xB1, 0x6C, 0x00, 0x00}));
}

TEST(ModifiedHuffmanCodes, LinesRoundTripThroughEncoderAndDecoder) {
  std::mt19937 rng(7);
  std::vector<std::vector<int>> lines;
  lines.push_back(std::vector<int>(2048, 0));
  lines.push_back(std::vector<int>(2048, 1));
  std::vector<int> checker(2048);
  for (size_t i = 0; i < checker.size(); ++i) checker[i] = static_cast<int>(i & 1);
  lines.push_back(checker);
  std::vector<int> long_runs;
  int colour = 1;
  for (int n : {6000, 1, 2623, 2624, 64, 63, 5200, 1792, 128, 2560}) {
    long_runs.insert(long_runs.end(), n, colour);
    colour ^= 1;
  }
  lines.push_back(long_runs);
  for (int k = 0; k < 50; ++k) {
    std::vector<int> line(1 + rng() % 3000);
    colour = static_cast<int>(rng() % 2);
    for (size_t i = 0; i < line.size(); ++i) {
      if (rng() % 9 == 0) colour ^= 1;
      line[i] = colour;
    }
    lines.push_back(line);
  }
  for (const auto &line : lines) {
    std::vector<uint8_t> coded;
    const std::vector<uint8_t> bits = pack_bits(line);
    ocrpack::mh_encode_line(bits.data(), line.size(), coded);
    // The decoder may read only the coded bytes: the vector is exactly that long.
    std::vector<uint32_t> words(line.size() / 32 + 2, 0xA5A5A5A5u);
    int32_t pixels = static_cast<int32_t>(line.size());
    const int used = decode_run_bitmap(coded.data(), 0, static_cast<long>(coded.size()) * 8, words.data(), 0, &pixels);
    ASSERT_GE(used, 0) << "line of " << line.size();
    EXPECT_LE(used, static_cast<int>(coded.size()) * 8);
    EXPECT_EQ(unpack_words(words, 0, line.size()), line);
    // Into white words, painting only the black runs gives the same line and the same answer.
    std::vector<uint32_t> white(line.size() / 32 + 2, 0u);
    pixels = static_cast<int32_t>(line.size());
    EXPECT_EQ(decode_run_bitmap_on_white(coded.data(), 0, static_cast<long>(coded.size()) * 8, white.data(), 0, &pixels),
              used);
    EXPECT_EQ(unpack_words(white, 0, line.size()), line);
    EXPECT_EQ(unpack_words(white, line.size(), white.size() * 32 - line.size()),
              std::vector<int>(white.size() * 32 - line.size(), 0))
        << "pixels past the line stay white";
  }
}

TEST(ModifiedHuffmanCodes, LineDecoderAgreesWithCodeAtATimeDecodingAtEveryCut) {
  // Short runs (whose codes the decoder takes two at a time), empty runs, long runs with make-up
  // codes, and end-of-line codes; every line is cut at every bit count and ended at every run end
  // and one pixel either side of it: the answer, the pixels and the bits read must agree. The
  // code is handed over in exactly the bytes the bit count needs, so a read past them is caught.
  std::mt19937 rng(11);
  std::vector<std::pair<std::vector<int>, size_t>> lines = {
      {{3, 2, 0, 1, 0, 0, 5, 63, 64, 1, 200, 7}, 0},
      {{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 0},
      {{4, 8, 4}, 2},
      {{1792, 3, 2560, 2600, 5, 1}, 3},
  };
  for (int k = 0; k < 24; ++k) {
    std::vector<int> runs(1 + rng() % 12);
    for (int &r : runs) r = rng() % 10 == 0 ? static_cast<int>(rng() % 300) : static_cast<int>(rng() % 20);
    lines.push_back({runs, k % 4 == 0 ? 5 : 0});
  }
  for (const auto &[runs, eol_every] : lines) {
    const std::string bits = code_runs(runs, eol_every);
    std::vector<long> totals = {0};
    for (int r : runs) totals.push_back(totals.back() + r);
    for (size_t i = 1, n = totals.size(); i < n; ++i) totals.insert(totals.end(), {totals[i] - 1, totals[i] + 1});
    for (long bit_count = 0; bit_count <= static_cast<long>(bits.size()); ++bit_count) {
      std::vector<uint8_t> code = bytes_of(bits.substr(0, static_cast<size_t>(bit_count)));
      if (code.empty()) code.push_back(0xFF);  // no code at all is refused; no bits of one are not
      for (long total : totals) {
        if (total < 0) continue;
        std::vector<int> expected;
        const long used = decode_by_codes(bits, bit_count, total, &expected);
        const std::string what = "line of " + std::to_string(runs.size()) + " runs, " + std::to_string(bit_count) +
                                 " bits, " + std::to_string(total) + " pixels";
        for (bool on_white : {false, true}) {
          std::vector<uint32_t> words(static_cast<size_t>(total) / 32 + 2, on_white ? 0u : 0xA5A5A5A5u);
          int32_t pixels = static_cast<int32_t>(total);
          const int answer = on_white ? decode_run_bitmap_on_white(code.data(), 0, bit_count, words.data(), 0, &pixels)
                                      : decode_run_bitmap(code.data(), 0, bit_count, words.data(), 0, &pixels);
          ASSERT_EQ(answer, used) << what << (on_white ? " on white" : "");
          if (used >= 0) {
            EXPECT_EQ(unpack_words(words, 0, static_cast<size_t>(total)), expected) << what;
          }
        }
      }
    }
  }
}

TEST(ModifiedHuffmanCodes, DecoderStartsAtAnyBitAndPaintsAtAnOffset) {
  const std::vector<int> line = {1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 1};
  std::vector<uint8_t> coded;
  const std::vector<uint8_t> bits = pack_bits(line);
  ocrpack::mh_encode_line(bits.data(), line.size(), coded);
  for (int shift = 0; shift < 16; ++shift) {
    // The same code shifted right by `shift` bits behind garbage bits.
    std::vector<uint8_t> moved(coded.size() + 3, 0);
    for (size_t i = 0; i < coded.size() * 8; ++i) {
      const int bit = (coded[i / 8] >> (7 - i % 8)) & 1;
      const size_t at = i + shift;
      if (bit) moved[at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
    }
    for (int g = 0; g < shift; ++g) moved[g / 8] |= static_cast<uint8_t>(0x80 >> (g % 8));
    std::vector<uint32_t> words(2, 0xFFFFFFFFu);
    int32_t pixels = static_cast<int32_t>(line.size());
    ASSERT_GE(decode_run_bitmap(moved.data(), shift, static_cast<long>(coded.size()) * 8, words.data(), 5, &pixels), 0)
        << "shift " << shift;
    EXPECT_EQ(unpack_words(words, 5, line.size()), line) << "shift " << shift;
    EXPECT_EQ(unpack_words(words, 0, 5), std::vector<int>(5, 1)) << "pixels before the offset are kept";
  }
}

TEST(ModifiedHuffmanCodes, DamagedLinesFail) {
  const std::vector<int> line(40, 0);
  std::vector<uint8_t> coded;
  const std::vector<uint8_t> bits = pack_bits(line);
  ocrpack::mh_encode_line(bits.data(), line.size(), coded);  // W40
  std::vector<uint32_t> words(4, 0);
  struct Case {
    const char *what;
    std::vector<uint8_t> code;
    long bits;
    int32_t pixels;
  } cases[] = {
      {"more runs than the pixel count holds", coded, static_cast<long>(coded.size()) * 8, 39},
      {"the code ends before the pixel count", coded, static_cast<long>(coded.size()) * 8, 41},
      {"the bit count ends inside a code", coded, 5, 40},
      {"invalid code", {0x00, 0x00, 0x00, 0x00}, 32, 10},
      {"no bits at all", coded, 0, 40},
  };
  for (Case &c : cases) {
    int32_t pixels = c.pixels;
    EXPECT_EQ(decode_run_bitmap(c.code.data(), 0, c.bits, words.data(), 0, &pixels), -1) << c.what;
    pixels = c.pixels;
    EXPECT_EQ(decode_run_bitmap_on_white(c.code.data(), 0, c.bits, words.data(), 0, &pixels), -1) << c.what;
  }
  int32_t pixels = 8;
  EXPECT_EQ(decode_run_bitmap(nullptr, 0, 8, words.data(), 0, &pixels), -1);
  pixels = -1;
  EXPECT_EQ(decode_run_bitmap(coded.data(), 0, 8, words.data(), 0, &pixels), -1);
  pixels = 0;
  EXPECT_EQ(decode_run_bitmap(coded.data(), 0, 0, words.data(), 0, &pixels), 0) << "an empty line uses no bits";
  // A line that would end past the largest pixel position is refused before anything is painted
  // (painting it would run far past the words given).
  pixels = 40;
  EXPECT_EQ(decode_run_bitmap(coded.data(), 0, static_cast<long>(coded.size()) * 8, words.data(), INT32_MAX - 10,
                              &pixels),
            -1);
}

TEST(ModifiedHuffmanCodes, EndOfLineCodesAreSkipped) {
  // EOL, W3 (1000), EOL, B2 (11), W0 (00110101): three pixels white, two black.
  const char *bits = "000000000001" "1000" "000000000001" "11" "00110101";
  std::vector<uint8_t> code(8, 0);
  for (size_t i = 0; bits[i] != '\0'; ++i)
    if (bits[i] == '1') code[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  std::vector<uint32_t> words(1, 0);
  int32_t pixels = 5;
  EXPECT_EQ(decode_run_bitmap(code.data(), 0, 64, words.data(), 0, &pixels), 12 + 4 + 12 + 2);
  EXPECT_EQ(words[0] >> 27, 0b00011u);
}

TEST(ModifiedHuffmanCodes, ManyEmptyRunsAreAllPainted) {
  // 200 pairs of W0 B1 (00110101 010) fill 200 pixels with black one by one.
  std::string bits;
  for (int i = 0; i < 200; ++i) bits += "00110101010";
  std::vector<uint8_t> code(bits.size() / 8 + 1, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') code[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  std::vector<uint32_t> words(8, 0);
  int32_t pixels = 200;
  ASSERT_EQ(decode_run_bitmap(code.data(), 0, static_cast<long>(bits.size()), words.data(), 0, &pixels),
            static_cast<int>(bits.size()));
  EXPECT_EQ(unpack_words(words, 0, 200), std::vector<int>(200, 1));
}

}  // namespace
