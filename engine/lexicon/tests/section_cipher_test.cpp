// The section cipher: the published SAFER K-64 vector, its tables, and cipher feedback runs that
// restart per section and never touch bytes beyond their length.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/lexicon/section_cipher.h"
#include "engine/lexicon/section_key.h"

namespace {

SectionCipher fresh() {
  SectionCipher c{};
  section_cipher_tables(&c);
  section_cipher_restart(&c);
  section_cipher_schedule(&c);
  return c;
}

TEST(SectionCipher, PublishedVectorAndItsInverse) {
  SectionCipher c{};
  section_cipher_tables(&c);
  const uint8_t key[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  std::memcpy(c.key, key, 8);
  c.rounds = 6;
  section_cipher_schedule(&c);
  const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t expected[8] = {0xC8, 0xF2, 0x9C, 0xDD, 0x87, 0x78, 0x3E, 0xD9};
  uint8_t out[8], back[8];
  section_cipher_encrypt_block(&c, plain, out);
  EXPECT_EQ(0, std::memcmp(out, expected, 8));
  section_cipher_decrypt_block(&c, out, back);
  EXPECT_EQ(0, std::memcmp(back, plain, 8));
  EXPECT_EQ(c.expanded[0], 6);
}

TEST(SectionCipher, TablesAreInverseOnEveryByte) {
  SectionCipher c{};
  section_cipher_tables(&c);
  EXPECT_EQ(c.exp_table[128], 0);
  EXPECT_EQ(c.log_table[0], 128);
  EXPECT_EQ(c.log_table[1], 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(c.log_table[c.exp_table[i]], i) << i;
}

TEST(SectionCipher, FeedbackRunsRoundTripAndStayInsideTheirLength) {
  for (size_t length : {0u, 2u, 8u, 10u, 23u}) {
    std::vector<uint8_t> plain(length + 4);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 37 + 5);
    std::vector<uint8_t> buffer = plain;
    SectionCipher e = fresh();
    section_cipher_encipher(&e, buffer.data(), length);
    for (size_t i = length; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], plain[i]) << "byte past the run";
    if (length > 0) {
      EXPECT_NE(0, std::memcmp(buffer.data(), plain.data(), length));
    }
    SectionCipher d = fresh();
    section_cipher_decipher(&d, buffer.data(), length);
    EXPECT_EQ(buffer, plain) << length;
  }
}

// Cipher feedback over `data` one block at a time through section_cipher_encrypt_block; `c` ends
// with the feedback the run leaves.
std::vector<uint8_t> feedback_by_blocks(SectionCipher &c, std::vector<uint8_t> data, bool encipher) {
  uint8_t stream[8];
  for (size_t at = 0; at < data.size(); at += 8) {
    section_cipher_encrypt_block(&c, c.feedback, stream);
    for (size_t j = 0; j < 8 && at + j < data.size(); ++j) {
      const uint8_t in = data[at + j];
      data[at + j] = static_cast<uint8_t>(in ^ stream[j]);
      c.feedback[j] = encipher ? data[at + j] : in;
    }
  }
  return data;
}

TEST(SectionCipher, LongRunsGiveTheBlockByBlockStream) {
  // Runs long enough to be enciphered through per-round tables, and one just too short, with the
  // round counts at the ends of what a schedule makes: the bytes and the feedback left behind
  // must be those of the block-by-block run. The short runs behind the long ones meet the tables
  // kept for their key (deciphered many blocks at once: one block, a part of a block, and one
  // block past a full set), and each new round count must not meet the last one's.
  const uint8_t key[8] = {0x3C, 0x01, 0xFE, 0x80, 0x7F, 0x00, 0xA5, 0x5A};
  for (uint32_t rounds : {0u, 1u, 6u, 13u, 40u}) {
    for (size_t length : {4095u, 4096u, 4101u, 20000u, 8u, 23u, 136u}) {
      std::vector<uint8_t> plain(length);
      for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
      SectionCipher c = fresh();
      std::memcpy(c.key, key, 8);
      c.rounds = rounds;
      section_cipher_schedule(&c);
      for (bool encipher : {true, false}) {
        SectionCipher by_blocks = c, run = c;
        const std::vector<uint8_t> expected = feedback_by_blocks(by_blocks, plain, encipher);
        std::vector<uint8_t> buffer = plain;
        (encipher ? section_cipher_encipher : section_cipher_decipher)(&run, buffer.data(), length);
        EXPECT_EQ(buffer, expected) << rounds << " rounds, " << length << " bytes";
        EXPECT_EQ(0, std::memcmp(run.feedback, by_blocks.feedback, 8)) << rounds << " rounds, " << length << " bytes";
      }
    }
  }
}

TEST(SectionCipher, RestartMakesSectionsIndependent) {
  std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> b = a;
  SectionCipher c = fresh();
  section_cipher_decipher(&c, a.data(), a.size());
  section_cipher_restart(&c);
  section_cipher_schedule(&c);
  section_cipher_decipher(&c, b.data(), b.size());
  EXPECT_EQ(a, b);
  // A one-word run uses the first keystream block only.
  std::vector<uint8_t> two = {0x12, 0x34};
  c = fresh();
  uint8_t stream[8];
  section_cipher_encrypt_block(&c, c.feedback, stream);
  section_cipher_decipher(&c, two.data(), 2);
  EXPECT_EQ(two[0], 0x12 ^ stream[0]);
  EXPECT_EQ(two[1], 0x34 ^ stream[1]);
}

TEST(SectionCipher, KeyIsASettingWithTheBuiltInDefault) {
  uint8_t key[8], start[8];
  lex_section_key_get(key, start);
  const uint8_t dk[8] = LEX_SECTION_KEY_DEFAULT, ds[8] = LEX_SECTION_START_DEFAULT;
  EXPECT_EQ(0, std::memcmp(key, dk, 8));
  EXPECT_EQ(0, std::memcmp(start, ds, 8));
  std::vector<uint8_t> x = {1, 2, 3, 4}, y = x;
  SectionCipher c = fresh();
  section_cipher_encipher(&c, x.data(), 4);
  const uint8_t other[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  lex_section_key_set(other, nullptr);
  c = fresh();
  section_cipher_encipher(&c, y.data(), 4);
  EXPECT_NE(x, y);
  lex_section_key_set(dk, ds);
}

}  // namespace
