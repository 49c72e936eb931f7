// PackBits, PCX and Microsoft Paint 2 row codecs: the codes written for the cases that decide
// between literals and repeats, round trips, and the refusal of short budgets, small capacities
// and codes that cross the end of a row.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/imaging/codecs/byte_rle_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs one encoder from bit 0 and returns just the bytes it reports. The buffer is one byte longer
// than the capacity and filled with 0xEE, so after a successful call its last byte must still be
// 0xEE. A negative result becomes the marker DE AD, which callers compare like any other code.
Bytes encode(RowEncoder encoder, const Bytes &row, int32_t capacity_bytes = 1024) {
  Bytes out(static_cast<size_t>(capacity_bytes) + 1, 0xEE);
  const int32_t bits = encoder(row.data(), 0, static_cast<int32_t>(row.size() * 8), out.data(), 0,
                               capacity_bytes * 8, 0);
  if (bits < 0) return Bytes{0xDE, 0xAD};
  EXPECT_EQ(out[static_cast<size_t>(capacity_bytes)], 0xEE) << "wrote past the capacity";
  out.resize(static_cast<size_t>(bits / 8));
  return out;
}

Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// PackBits heads a repeat of n with 257 - n and a literal with n - 1, at most 128 bytes a code:
// 300 equal bytes split into 128 + 128 + 44, and 257 - 44 = 0xD5. PCX puts 0xC0 + count before the
// value, at most 63, so a lone 0xC5 needs a count too. MSP writes 0, count, value for a repeat,
// giving 600 = 255 + 255 + 90.
TEST(ByteRunLengthEncoders, WriteTheCodesOfEachScheme) {
  const struct {
    const char *name;
    RowEncoder encoder;
    Bytes row;
    Bytes code;
  } cases[] = {
      {"packbits eight zeros", packbits_encode_row, repeat(8, 0), {0xF9, 0x00}},
      {"packbits single switches to literal", packbits_encode_row, {1, 2, 2}, {0x02, 1, 2, 2}},
      {"packbits pair while repeating", packbits_encode_row, {2, 2, 1}, {0xFF, 2, 0x00, 1}},
      {"packbits 300 equal", packbits_encode_row, repeat(300, 7), {0x81, 7, 0x81, 7, 0xD5, 7}},
      {"packbits rest of one", packbits_encode_row, repeat(129, 4), {0x81, 4, 0x00, 4}},
      {"packbits one byte", packbits_encode_row, {0x33}, {0x00, 0x33}},
      {"pcx high single", pcx_encode_row, {0xC5}, {0xC1, 0xC5}},
      {"pcx low single", pcx_encode_row, {0x12}, {0x12}},
      {"pcx pair", pcx_encode_row, {9, 9}, {0xC2, 9}},
      {"pcx 64 zeros", pcx_encode_row, repeat(64, 0), {0xFF, 0x00, 0xC1, 0x00}},
      {"msp four equal stay literal", msp_encode_row, repeat(4, 6), {0x04, 6, 6, 6, 6}},
      {"msp five equal repeat", msp_encode_row, repeat(5, 6), {0x00, 0x05, 6}},
      {"msp one byte", msp_encode_row, {0xAB}, {0x01, 0xAB}},
      {"msp 600 equal", msp_encode_row, repeat(600, 1), {0, 255, 1, 0, 255, 1, 0, 90, 1}},
  };
  for (const auto &c : cases) EXPECT_EQ(encode(c.encoder, c.row), c.code) << c.name;
}

TEST(ByteRunLengthEncoders, LongLiteralsAreCutAtTheSchemeLimit) {
  Bytes row(300);
  // Neighbouring bytes always differ, so no repeat can form and the whole row must go out as
  // literals.
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i % 2 ? 0x55 : 0xAA);
  const Bytes pb = encode(packbits_encode_row, row);
  ASSERT_EQ(pb.size(), 300u + 3u);
  // Each cut costs one header byte. With 300 = 128 + 128 + 44 the headers, holding length - 1,
  // stand at 0, 129 and 258.
  EXPECT_EQ(pb[0], 127);
  EXPECT_EQ(pb[129], 127);
  EXPECT_EQ(pb[258], 43);
  const Bytes msp = encode(msp_encode_row, row);
  ASSERT_EQ(msp.size(), 300u + 2u);
  // MSP stores the literal length itself: 255 at index 0, then 300 - 255 = 45 at index 256.
  EXPECT_EQ(msp[0], 255);
  EXPECT_EQ(msp[256], 45);
}

TEST(ByteRunLengthEncoders, RefuseWhenTheCapacityIsTooSmall) {
  const Bytes row = concat({{1, 2, 3}, repeat(10, 0)});
  for (RowEncoder e : {packbits_encode_row, pcx_encode_row, msp_encode_row}) {
    const Bytes full = encode(e, row);
    // If full were itself the refusal marker, the comparisons below could pass by matching marker
    // against marker.
    ASSERT_NE(full, (Bytes{0xDE, 0xAD}));
    EXPECT_EQ(encode(e, row, static_cast<int32_t>(full.size()) - 1), (Bytes{0xDE, 0xAD}));
    EXPECT_EQ(encode(e, row, static_cast<int32_t>(full.size())), full);
  }
}

TEST(ByteRunLengthDecoders, RoundTripRandomRows) {
  std::mt19937 rng(9);
  for (int i = 0; i < 300; ++i) {
    Bytes row(1 + rng() % 400);
    for (size_t k = 0; k < row.size();) {
      // Short runs (1..3) bring out literals, long ones (up to 200) pass the 63 and 128 limits of
      // the repeat codes.
      const size_t run = 1 + rng() % (rng() % 2 ? 3 : 200);
      const auto v = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
      for (size_t j = 0; j < run && k < row.size(); ++j) row[k++] = v;
    }
    const int32_t row_bits = static_cast<int32_t>(row.size() * 8);
    const struct {
      RowEncoder encoder;
      RowDecoder decoder;
    } pairs[] = {{packbits_encode_row, packbits_decode_row}, {pcx_encode_row, pcx_decode_row}};
    for (const auto &p : pairs) {
      const Bytes code = encode(p.encoder, row);
      // The copy has exactly the code's size, so a memory checker can catch a read beyond the
      // budget.
      std::unique_ptr<uint8_t[]> exact(new uint8_t[code.size()]);
      std::copy(code.begin(), code.end(), exact.get());
      Bytes out(row.size(), 0);
      EXPECT_EQ(p.decoder(exact.get(), 0, static_cast<int32_t>(code.size() * 8), out.data(), 0,
                          &row_bits, nullptr),
                static_cast<int32_t>(code.size() * 8));
      EXPECT_EQ(out, row);
      // One byte less of budget is always too little.
      EXPECT_EQ(p.decoder(exact.get(), 0, static_cast<int32_t>(code.size() * 8 - 8), out.data(), 0,
                          &row_bits, nullptr),
                -1);
    }
  }
}

// 0xFD makes 257 - 253 = 4 bytes and fills the row, while 0xFC would make 5 and must be refused,
// not cut at the row end. Codes that produce nothing still count as consumed: 0x80 brings the
// total to 24 bits, the PCX pair C0 09 to 32. An empty row answers 0 although a code is available.
TEST(ByteRunLengthDecoders, HandleNoOpsEmptyRowsAndCodesCrossingTheRowEnd) {
  const int32_t four = 32, zero = 0;
  Bytes out(8, 0);
  const struct {
    const char *name;
    RowDecoder decoder;
    Bytes code;
    const int32_t *row_bits;
    int32_t result;
  } cases[] = {
      {"packbits 0x80 is skipped", packbits_decode_row, {0x80, 0xFD, 7}, &four, 24},
      {"packbits repeat past the row", packbits_decode_row, {0xFC, 7}, &four, -1},
      {"packbits literal past the row", packbits_decode_row, {0x04, 1, 2, 3, 4, 5}, &four, -1},
      {"packbits literal past the budget", packbits_decode_row, {0x03, 1, 2, 3}, &four, -1},
      {"packbits repeat without its byte", packbits_decode_row, {0xFD}, &four, -1},
      {"pcx repeat past the row", pcx_decode_row, {0xC5, 1}, &four, -1},
      {"pcx repeat of 0 makes nothing", pcx_decode_row, {0xC0, 9, 0xC4, 3}, &four, 32},
      {"pcx repeat without its byte", pcx_decode_row, {0x01, 0xC3}, &four, -1},
      {"packbits empty row", packbits_decode_row, {0x00, 1}, &zero, 0},
      {"pcx empty row", pcx_decode_row, {0x01}, &zero, 0},
  };
  for (const auto &c : cases) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.code.size()]);
    std::copy(c.code.begin(), c.code.end(), exact.get());
    EXPECT_EQ(c.decoder(exact.get(), 0, static_cast<int32_t>(c.code.size() * 8), out.data(), 0,
                        c.row_bits, nullptr),
              c.result)
        << c.name;
  }
}

}  // namespace
