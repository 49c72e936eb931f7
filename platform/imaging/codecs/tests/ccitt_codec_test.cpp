// Modified Huffman and Group 4 row codecs: the codes they write and read, round trips over many
// rows, refusal of damaged and short input, and the room checks of the encoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/imaging/codecs/ccitt_codec.h"

namespace {

void *test_alloc(size_t n) { return std::malloc(n); }
// Answers 0 because the codec's release callback reports success that way, and the end calls pass
// on the last release result.
int test_free(void *p) {
  std::free(p);
  return 0;
}

// Packs a string of '0' and '1' into bytes, most significant bit first.
std::vector<uint8_t> pack_bits(const std::string &bits) {
  // Rounds up to whole bytes; the unused low bits of the last byte stay 0.
  std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

// Turns bits back into text so that rows and codes can be compared from any bit position, without
// the padding or neighbouring bits of a shared byte.
std::string unpack_bits(const uint8_t *bytes, int64_t from, int64_t count) {
  std::string s;
  for (int64_t i = from; i < from + count; ++i) s += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return s;
}

std::vector<uint8_t> row_from_pixels(const std::string &pixels) { return pack_bits(pixels); }

// A source buffer of exactly n bytes on the heap, so that a read past it is caught.
std::unique_ptr<uint8_t[]> exact_copy(const std::vector<uint8_t> &v) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[v.size()]);
  std::copy(v.begin(), v.end(), p.get());
  return p;
}

// The line buffers belong to the process, not to the fixture object, and a begin that finds them
// allocated keeps them at their old width. Each test therefore begins with its own width and must
// leave nothing allocated for the next one.
class G4Test : public ::testing::Test {
 protected:
  // The ASSERT macros need a function returning void; a failure here leaves only this helper, not
  // the test that called it.
  void begin(int32_t width) {
    ASSERT_EQ(g4_encode_begin(test_alloc, test_free, width), 0);
    ASSERT_EQ(g4_decode_begin(test_alloc, test_free, width), 0);
  }
  // GoogleTest also runs this after a fatal assertion in the test body, so the buffers are
  // released on that path too.
  void TearDown() override {
    g4_encode_end(test_free);
    g4_decode_end(test_free);
  }
};

// Pixels: a row of the given width drawn by a pattern number, with long and short runs.
std::vector<uint8_t> pattern_row(int32_t width, int kind, std::mt19937 &rng) {
  std::vector<uint8_t> row((width + 7) / 8, 0);
  auto set = [&](int32_t x) { row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
  // Kind 0 is all white, 1 all black, 2 a random colour for each pixel, and any other number gives
  // alternating runs of 1 to 300 pixels with a random first colour. The last run is cut at the
  // width.
  switch (kind) {
    case 0: break;  // white
    case 1:
      for (int32_t x = 0; x < width; ++x) set(x);
      break;
    case 2:
      for (int32_t x = 0; x < width; ++x)
        if (rng() % 2) set(x);
      break;
    default: {
      int32_t x = 0;
      bool black = rng() % 2;
      while (x < width) {
        const int32_t run = 1 + static_cast<int32_t>(rng() % 300);
        for (int32_t i = 0; i < run && x < width; ++i, ++x)
          if (black) set(x);
        black = !black;
      }
    }
  }
  return row;
}

TEST_F(G4Test, WhiteRowIsOneVerticalCodeAndDecodesToAClearedRow) {
  begin(100);
  std::vector<uint8_t> white(13, 0);
  uint8_t out[8] = {0};
  // Both the row and its all-white reference have their first change at the width, 100, so the
  // offset is 0 and the code is the single bit 1 of V0, which lands in the top bit as 0x80.
  ASSERT_EQ(g4_encode_row(white.data(), 0, 100, out, 0, 64, 0), 1);
  EXPECT_EQ(out[0], 0x80);
  // Starting from all ones proves that decoding clears the white pixels. The 13 bytes hold 104
  // bits, which leaves 4 beyond the row to check.
  std::vector<uint8_t> dest(13, 0xFF);
  const int32_t width = 100;
  auto src = exact_copy({0x80});
  EXPECT_EQ(g4_decode_row(src.get(), 0, 1, dest.data(), 0, &width, nullptr), 1);
  EXPECT_EQ(unpack_bits(dest.data(), 0, 100), std::string(100, '0'));
  EXPECT_EQ(unpack_bits(dest.data(), 100, 4), "1111");  // bits past the row are left alone
}

TEST_F(G4Test, LongRunsGetRepeatedMakeUpCodes) {
  begin(6000);
  std::string pixels = std::string(5000, '1') + std::string(1000, '0');
  std::vector<uint8_t> row = row_from_pixels(pixels);
  std::vector<uint8_t> out(64, 0);
  // The first change is at 0 and the white reference has its own at 6000, far outside the reach of
  // 3 pixels that vertical codes have, so the row opens in horizontal mode. The code takes 3 + 8 +
  // 12 + 12 + 6 + 1 = 42 bits.
  const int32_t bits = g4_encode_row(row.data(), 0, 6000, out.data(), 0, 512, 0);
  // Horizontal, white 0, black 2560 + 2432 + 8, then V0 onto the end of the row.
  const std::string expected = std::string("001") + "00110101" + "000000011111" +
                               "000000011101" + "000101" + "1";
  ASSERT_EQ(bits, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(unpack_bits(out.data(), 0, bits), expected);
  std::vector<uint8_t> dest(750, 0);
  const int32_t width = 6000;
  EXPECT_EQ(g4_decode_row(out.data(), 0, bits, dest.data(), 0, &width, nullptr), bits);
  EXPECT_EQ(dest, row);
}

TEST_F(G4Test, ManyRowsRoundTripBitAfterBit) {
  std::mt19937 rng(7);
  for (int32_t width : {1, 7, 8, 9, 64, 100, 1728, 2480, 5000}) {
    // Both ends must come before the next begin: otherwise the buffers of the previous, smaller
    // width would be kept and the wider rows refused.
    g4_encode_end(test_free);
    g4_decode_end(test_free);
    begin(width);
    std::vector<std::vector<uint8_t>> rows;
    // Every fourth row steps through the four kinds (row 0 white, row 4 black, row 8 noise, row 12
    // runs) and the others are random runs, so plain, noisy and run-built rows serve as references
    // for one another.
    for (int r = 0; r < 40; ++r) rows.push_back(pattern_row(width, r % 4 == 0 ? r / 4 % 4 : 3, rng));
    std::vector<uint8_t> code(rows.size() * (width * 2 + 64), 0);
    int64_t pos = 5;  // rows start in the middle of a byte
    std::vector<int64_t> starts;
    for (size_t r = 0; r < rows.size(); ++r) {
      starts.push_back(pos);
      // Rows follow each other without padding, so the pointer takes pos / 8 and the offset pos %
      // 8. A row can start in the byte where the previous one ended and must keep the bits already
      // there. The row number serves as continuation: 0 selects the white reference for the first
      // row only.
      const int32_t n = g4_encode_row(rows[r].data(), 0, width, code.data() + pos / 8,
                                      static_cast<int32_t>(pos % 8), 32760, static_cast<int32_t>(r));
      ASSERT_GT(n, 0) << "width " << width << " row " << r;
      pos += n;
    }
    auto src = exact_copy(std::vector<uint8_t>(code.begin(), code.begin() + (pos + 7) / 8));
    int64_t at = 5;
    for (size_t r = 0; r < rows.size(); ++r) {
      std::vector<uint8_t> dest(rows[r].size() + 1, 0xA5);
      // Decoding must visit the rows in the same order as encoding, since each uses the one before
      // as reference. For continuation only NULL or not NULL matters, so the source pointer merely
      // stands for "continues".
      const int32_t n = g4_decode_row(src.get() + at / 8, static_cast<int32_t>(at % 8),
                                      static_cast<int32_t>(pos - at), dest.data(), 0, &width,
                                      r == 0 ? nullptr : src.get());
      ASSERT_GT(n, 0) << "width " << width << " row " << r;
      EXPECT_EQ(unpack_bits(dest.data(), 0, width), unpack_bits(rows[r].data(), 0, width))
          << "width " << width << " row " << r;
      at += n;
    }
    // Equal totals show that the decoder consumed exactly the bits written, with none skipped or
    // read twice between rows.
    EXPECT_EQ(at, pos);
  }
}

TEST_F(G4Test, RowOneBitShortOfItsCodeFails) {
  begin(300);
  std::mt19937 rng(3);
  std::vector<uint8_t> row = pattern_row(300, 3, rng);
  std::vector<uint8_t> out(200, 0);
  const int32_t bits = g4_encode_row(row.data(), 0, 300, out.data(), 0, 1600, 0);
  ASSERT_GT(bits, 1);
  const int32_t width = 300;
  auto src = exact_copy(std::vector<uint8_t>(out.begin(), out.begin() + (bits + 7) / 8));
  // The exact copy may still hold the withheld bit in its last byte, so the decoder has to go by
  // the bit count. The NULL destination decodes without storing, and the NULL continuation lets
  // the second call start again from a white reference after the failure.
  EXPECT_EQ(g4_decode_row(src.get(), 0, bits - 1, nullptr, 0, &width, nullptr), G4_ERROR_CODE);
  EXPECT_EQ(g4_decode_row(src.get(), 0, bits, nullptr, 0, &width, nullptr), bits);
}

TEST_F(G4Test, EncoderOutOfRoomChangesNothingButItsOutput) {
  begin(500);
  std::mt19937 rng(11);
  const std::vector<uint8_t> r0 = pattern_row(500, 3, rng);
  const std::vector<uint8_t> r1 = pattern_row(500, 3, rng);
  std::vector<uint8_t> fresh(400, 0), retry(400, 0);
  const int32_t n0 = g4_encode_row(r0.data(), 0, 500, fresh.data(), 0, 3200, 0);
  // The second row is coded against r0 and gives the expected length and bits for the retry below.
  const int32_t n1 = g4_encode_row(r1.data(), 0, 500, fresh.data() + 200, 0, 1600, 1);
  ASSERT_GT(n0, 0);
  ASSERT_GT(n1, 0);

  // Continuation 0 returns to the white reference, so this repeats the first sequence from its
  // start.
  ASSERT_EQ(g4_encode_row(r0.data(), 0, 500, retry.data(), 0, 3200, 0), n0);
  // One bit too little must fail and leave r0 as the reference. Had the failed call already stored
  // r1, the retry would code r1 against itself, as nothing but V0 codes, and its length and bits
  // would no longer match those of the first sequence.
  EXPECT_EQ(g4_encode_row(r1.data(), 0, 500, retry.data() + 200, 0, n1 - 1, 1), -1);
  EXPECT_EQ(g4_encode_row(r1.data(), 0, 500, retry.data() + 200, 0, n1, 1), n1);
  EXPECT_EQ(unpack_bits(retry.data() + 200, 0, n1), unpack_bits(fresh.data() + 200, 0, n1));
}

TEST_F(G4Test, DamagedCodeNeverLeavesTheLineBuffers) {
  const int32_t width = 64;
  begin(width);
  // VR3 at the start of a white reference row lands past the width; two horizontal pairs of
  // white 24 and black 16 run past the 64-pixel row; an end-of-line code where a mode code
  // should be.
  const std::string pair = std::string("001") + "0101000" + "0000010111";
  // Against a white reference VR3 gives 64 + 3 = 67, past the width. Each pair covers 24 + 16 = 40
  // pixels, so the first fits and the second would reach 80. Seven 0 bits begin no mode code,
  // hence the different error for the last case.
  const struct {
    std::string bits;
    int32_t result;
  } cases[] = {
      {"0000011", -1},
      {pair + pair, -1},
      {"000000000001", G4_ERROR_CODE},
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> src = pack_bits(c.bits);
    auto exact = exact_copy(src);
    std::vector<uint8_t> dest(8, 0);
    EXPECT_EQ(g4_decode_row(exact.get(), 0, static_cast<int32_t>(c.bits.size()), dest.data(), 0,
                            &width, nullptr),
              c.result)
        << c.bits;
  }
  // Random bytes: every answer is an error or stays inside the source.
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> junk(1 + rng() % 40);
    for (uint8_t &b : junk) b = static_cast<uint8_t>(rng());
    auto exact = exact_copy(junk);
    std::vector<uint8_t> dest(8, 0);
    const int32_t bits = static_cast<int32_t>(junk.size() * 8);
    // Two of three calls continue from whatever reference line the earlier junk left behind, so
    // odd references are tried as well as odd codes.
    const int32_t r = g4_decode_row(exact.get(), 0, bits, dest.data(), 0, &width,
                                    i % 3 == 0 ? nullptr : exact.get());
    // An upper bound is enough: errors are negative, and a successful row may consume at most what
    // was offered.
    EXPECT_LE(r, bits);
    const int32_t m = mh_decode_row(exact.get(), 0, bits, dest.data(), 0, &width, nullptr);
    EXPECT_LE(m, bits);
  }
}

TEST(ModifiedHuffman, SkipsFillAndEndOfLineCodesWhereverTheyStand) {
  // White 3, black 2, white 3 = 00011000, with an end-of-line before and fill bits inside.
  const std::string code = std::string("000000000001") + "1000" + "000000000000" + "11" + "1000";
  std::vector<uint8_t> src = pack_bits(code);
  auto exact = exact_copy(src);
  uint8_t dest[2] = {0xFF, 0xFF};
  const int32_t width = 8;
  // All 12 + 4 + 12 + 2 + 4 = 34 bits count as consumed, including the skipped codes. The pixels
  // 00011000 make 0x18, and the second byte lies outside the 8-pixel row and keeps its value.
  EXPECT_EQ(mh_decode_row(exact.get(), 0, static_cast<int32_t>(code.size()), dest, 0, &width,
                          nullptr),
            static_cast<int32_t>(code.size()));
  EXPECT_EQ(dest[0], 0x18);
  EXPECT_EQ(dest[1], 0xFF);
}

TEST(ModifiedHuffman, RunsThatDoNotAddUpToTheRowFail) {
  const std::string code = "1000" "11" "1000";  // 8 pixels
  std::vector<uint8_t> src = pack_bits(code);
  auto exact = exact_copy(src);
  // At width 7 the last white run overshoots the row; at 9 and 20 the code ends after 8 pixels
  // with the row unfilled. Both give the same error.
  for (int32_t width : {7, 9, 20}) {
    EXPECT_EQ(mh_decode_row(exact.get(), 0, static_cast<int32_t>(code.size()), nullptr, 0, &width,
                            nullptr),
              -1)
        << width;
  }
  const int32_t zero = 0;
  // A row of no pixels is complete before any code is read, so 0 bits are consumed.
  EXPECT_EQ(mh_decode_row(exact.get(), 0, 12, nullptr, 0, &zero, nullptr), 0);
}

TEST(ModifiedHuffman, DecodesRowsFromAnyBitOffsetWithoutReadingPastThem) {
  // White 1000 = make-up 960 (011010100) + terminating 40 (00101001), black 728 = make-up 704
  // (0000001001011) + 24 (00000010111), white 272 = 256 (0110111) + 16 (101010).
  const std::string code = std::string("011010100") + "00101001" + "0000001001011" +
                           "00000010111" + "0110111" + "101010";
  // Every starting position within a byte is tried. The leading 1 bits would spoil the first code
  // if the offset were ignored, and the bit budget counts from the offset, so it stays at the
  // code's 54 bits.
  for (int offset = 0; offset < 8; ++offset) {
    std::vector<uint8_t> src = pack_bits(std::string(offset, '1') + code);
    auto exact = exact_copy(src);
    std::vector<uint8_t> dest(250, 0);
    const int32_t width = 2000;
    ASSERT_EQ(mh_decode_row(exact.get(), offset, static_cast<int32_t>(code.size()), dest.data(), 0,
                            &width, nullptr),
              static_cast<int32_t>(code.size()));
    EXPECT_EQ(unpack_bits(dest.data(), 0, 2000),
              std::string(1000, '0') + std::string(728, '1') + std::string(272, '0'));
  }
}

TEST(RowToRuns, CountsFromTheBitOffsetAndEndsWithoutAnEmptyRun) {
  const struct {
    std::string pixels;
    int offset;
    std::vector<uint16_t> runs;
  } cases[] = {
      {"00000000", 0, {8}},
      {"11111111", 0, {0, 8}},
      {"0011100011110000", 0, {2, 3, 3, 4, 4}},
      {"1110011100000001", 3, {2, 3, 7, 1}},
      {"0000000000000000" "1111111111111111" "0", 0, {16, 16, 1}},
      // Runs over several eight-byte words, from inside a byte, ending inside a word or at one's end.
      {std::string(150, '0') + std::string(100, '1') + "000", 5, {145, 100, 3}},
      {std::string(130, '1'), 0, {0, 130}},
      {std::string(64, '0') + std::string(64, '1') + std::string(64, '0'), 0, {64, 64, 64}},
      {"1" + std::string(200, '0') + "1", 1, {200, 1}},
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> row = pack_bits(c.pixels);
    // A row that starts black needs an extra first run of 0, so alternating pixels can give length
    // + 1 runs. The 0xFFFF filling makes an entry that was never written stand out.
    std::vector<uint16_t> runs(c.pixels.size() + 1, 0xFFFF);
    const int32_t length = static_cast<int32_t>(c.pixels.size()) - c.offset;
    const int32_t n = row_to_runs(row.data(), c.offset, length, runs.data());
    // An error answer becomes an empty list, which fails the comparison instead of being turned
    // into a huge size.
    runs.resize(n < 0 ? 0 : n);
    EXPECT_EQ(runs, c.runs) << c.pixels << " from " << c.offset;
  }
}

TEST(ChangesToRow, PaintsBlackSpansAndClearsTheRest) {
  std::vector<uint8_t> row(3, 0xFF);
  // White 2, black 2..4, white 5..8, then the odd last element 9 paints black up to the width of
  // 12. From bit 3 the row fills bits 3 to 14; the 3 bits before and 9 bits after must stay 1.
  const uint16_t elements[] = {2, 5, 9};
  ASSERT_EQ(changes_to_row(row.data(), 3, elements, 3, 12), 0);
  EXPECT_EQ(unpack_bits(row.data(), 0, 24), "111" "001110000111" "111111111");
}

}  // namespace
