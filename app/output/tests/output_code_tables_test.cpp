// Tests of the output's code tables: the tables made from the C library's converter are checked
// against characters whose places in the code pages are well known.
#include <gtest/gtest.h>

#include <cstring>

#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/output/output_code_tables.h"

namespace {

class OutputCodeTablesTest : public SettingsTest {};

TEST_F(OutputCodeTablesTest, PseudoTableHoldsItsCharacterPartBothWays) {
  unsigned char t[512];
  ASSERT_NE(load_writer_char_table(t, WRITER_TABLE_ANSI, 0), nullptr);
  struct Case { int pseudo; int ansi; } cases[] = {
      {0, 0x0A}, {1, 'A'}, {26, 'Z'}, {27, 'a'}, {52, 'z'}, {53, '0'}, {62, '9'}, {63, '`'},
      {64, '!'}, {74, '-'}, {75, '.'}, {77, ':'}, {78, ';'}, {80, '?'}, {82, '_'}, {88, 0xF0},
      {103, 0xFF}, {109, '*'}, {120, '@'}, {128, 0x80}, {239, 0xEF}, {254, ' '}};
  for (const Case &c : cases) {
    EXPECT_EQ(t[c.pseudo], c.ansi) << c.pseudo;
    EXPECT_EQ(t[256 + c.ansi], c.pseudo) << c.ansi;
  }
  for (int unused : {83, 87, 104, 108, 121, 127, 240, 253, 255}) EXPECT_EQ(t[unused], 0) << unused;
  for (int control : {0x00, 0x09, 0x0D, 0x1F, 0x7F}) EXPECT_EQ(t[256 + control], 255) << control;
}

TEST_F(OutputCodeTablesTest, EbcdicAndOemKindsFollowTheirCodePages) {
  unsigned char ebcdic[512], oem[512], ansi[512];
  ASSERT_NE(load_writer_char_table(ebcdic, WRITER_TABLE_EBCDIC, 0), nullptr);
  ASSERT_NE(load_writer_char_table(oem, WRITER_TABLE_OEM, 0), nullptr);
  ASSERT_NE(load_writer_char_table(ansi, WRITER_TABLE_ANSI, 0), nullptr);
  EXPECT_EQ(ebcdic[1], 0xC1);          // "A" in code page 500
  EXPECT_EQ(ebcdic[53], 0xF0);         // "0"
  EXPECT_EQ(ebcdic[254], 0x40);        // space
  EXPECT_EQ(ebcdic[256 + 0xC1], 1);    // and back
  EXPECT_EQ(oem[1], 'A');
  EXPECT_EQ(oem[0xE9], 0x82);          // e acute in code page 437
  EXPECT_EQ(oem[0xFC - 0xF0 + 88], 0x81);  // u diaeresis (ANSI 0xFC, pseudo 100)
  EXPECT_EQ(oem[0xA4], '?');           // the currency sign: no place in 437, no one-byte stand-in
  EXPECT_EQ(std::memcmp(oem + 256, ansi + 256, 256), 0);  // second half as the ANSI kind
  EXPECT_EQ(load_writer_char_table(oem, 3, 0), nullptr);
}

TEST_F(OutputCodeTablesTest, CodeToPseudoGoesThroughTheLanguagesTable) {
  ASSERT_EQ(load_output_code_tables(1), 0);
  EXPECT_EQ(code_to_pseudo('A'), 1);
  EXPECT_EQ(code_to_pseudo(' '), 254);
  EXPECT_EQ(code_to_pseudo(8364), 128);   // euro
  EXPECT_EQ(code_to_pseudo(31), 255);     // engine's reject
  EXPECT_EQ(code_to_pseudo(0x4E2D), 255); // beyond the table
  EXPECT_EQ(code_to_pseudo(0xE9), 0xE9);  // pseudo 128-239 keep their ANSI value
  EXPECT_EQ(code_to_pseudo(0xFC), 100);   // ANSI 0xF0-0xFF are pseudo 88-103
  // Russian: the Cyrillic table puts the letter "Zhe" at its code page 1251 place 0xC6.
  ASSERT_EQ(load_output_code_tables(36), 0);
  EXPECT_STREQ(output_code_table_name(36), "ucod2cyr");
  EXPECT_EQ(code_to_output_byte(0x0416), 0xC6);
}

TEST_F(OutputCodeTablesTest, HebrewAndArabicBytesMapThroughTheWindowsPages) {
  EXPECT_EQ(single_byte_to_unicode(862, 0xE0), 0x05D0);
  EXPECT_EQ(single_byte_to_unicode(864, 0xC7), 0x0627);
  EXPECT_EQ(single_byte_to_unicode(862, 'a'), 'a');
  EXPECT_EQ(single_byte_to_unicode(862, 0xFF), 0);  // undefined in 1255
  EXPECT_EQ(single_byte_to_unicode(0, 0xE0), 0);
}

TEST_F(OutputCodeTablesTest, DoubleByteTablesAgreeBothWays) {
  struct Case { int page; uint16_t code; int32_t bytes; } cases[] = {
      {932, 0x3042, 0x82A0},  // hiragana a
      {932, 0xFF71, 0xB1},    // half-width katakana a: one byte
      {936, 0x4E2D, 0xD6D0},  // "middle"
      {936, 0x20AC, 0x80},    // euro
      {949, 0xD55C, 0xC7D1},  // hangul "han"
      {950, 0x4E2D, 0xA4A4},
      {932, 'A', 'A'}};
  for (const Case &c : cases) {
    EXPECT_EQ(unicode_to_multibyte(c.page, c.code), c.bytes) << c.page << " " << c.code;
    const unsigned lead = c.bytes > 0xFF ? c.bytes >> 8 : 0, trail = c.bytes & 0xFF;
    EXPECT_EQ(multibyte_to_unicode(c.page, lead, trail), c.code) << c.page << " " << c.code;
  }
  EXPECT_EQ(unicode_to_multibyte(932, 0xE000), 0);   // private use is not mapped
  EXPECT_EQ(unicode_to_multibyte(932, 0x0627), 0);   // Arabic alef is not in 932
  EXPECT_EQ(unicode_to_multibyte(1252, 'A'), -1);    // no such table
  EXPECT_EQ(multibyte_to_unicode(932, 0x82, 0x00), 0);
}

}  // namespace
