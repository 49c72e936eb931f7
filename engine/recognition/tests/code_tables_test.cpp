// The six code tables compiled into the engine, and the conversion between 8-bit text and codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/exports.h"
#include "engine/interface/language_select.h"
#include "engine/interface/tests/engine_test_support.h"

namespace {

// Checks code tables in two ways: by reading their raw bytes straight from the "cvt" resources,
// and by running text through the conversion functions. The raw checks go through `table()`, which
// hands back a view of one resource. The conversion checks instead depend on shared engine state:
// the table last loaded, the euro byte and the reject character. The fixture loads the Latin table
// and sets the euro byte before each of its tests, so a test may change either one.
const char *const kTables[] = {"UCOD2LAT", "UCOD2GRK", "UCOD2CYR", "UCOD2EAS", "UCOD2TRK", "UCOD2BAL"};

// A view of one table, which it does not own. The first 1280 bytes give the byte for each code
// 0-1279, with 0 for none; then come 256 two-byte codes, one per byte value, making 1792 bytes.
struct Table {
  const unsigned char *bytes = nullptr;
  // `code` must be below 1280: a larger one lands among the two-byte codes or past the end of the
  // table.
  int byte_of(int code) const { return bytes[code]; }
  // The high byte comes first. For byte 0x80 the pair lies at 1280 + 256 = 1536, and 0x20, 0xAC
  // there give 8364.
  int code_of(int byte) const { return (bytes[1280 + 2 * byte] << 8) | bytes[1280 + 2 * byte + 1]; }
};

// ASSERT macros cannot be used in a function that returns a value, so a missing resource yields a
// null `bytes`, which callers must assert on before reading.
Table table(const char *name) {
  const EngineResource *r = resource_find("cvt", name);
  EXPECT_NE(r, nullptr) << name;
  if (r == nullptr) return {};
  EXPECT_EQ(r->size, 1792u) << name;
  return Table{r->data};
}

TEST(CodeTables, ControlBytesHaveNoCodes) {
  for (const char *name : kTables) {
    const Table t = table(name);
    ASSERT_NE(t.bytes, nullptr);
    for (int b = 0; b < 32; ++b) {
      EXPECT_EQ(t.code_of(b), 0) << name << " byte " << b;
      EXPECT_EQ(t.byte_of(b), 0) << name << " code " << b;
    }
    EXPECT_EQ(t.code_of(127), 0) << name;
    EXPECT_EQ(t.byte_of(127), 0) << name;
    for (int b = 32; b < 127; ++b) {
      EXPECT_EQ(t.code_of(b), b) << name;
      EXPECT_EQ(t.byte_of(b), b) << name;
    }
  }
}

// Each table's listed departures from its code page, and some characters of the code page itself.
TEST(CodeTables, DeparturesAndCodePageCharacters) {
  // The euro's code 8364 is past the 1280 codes that have a byte entry, so its rows look up a
  // small code such as 0x80 instead. Rows with code 0 name in `code_back` the character that is
  // left out, so both directions are checked: in UCOD2EAS byte 0xA1 has no code and code 711 has
  // no byte.
  const struct {
    const char *table;
    int byte;
    int code;        // the byte's code (-1: not checked)
    int code_back;   // the code whose byte is checked (-1: `code`)
    int byte_back;   // that code's byte
  } cases[] = {
      // Windows-1252
      {"UCOD2LAT", 0x80, 8364, 0x80, 0}, {"UCOD2LAT", 0x8C, 338, -1, 0x8C}, {"UCOD2LAT", 0x9C, 339, -1, 0x9C},
      {"UCOD2LAT", 0x9F, 376, -1, 0x9F}, {"UCOD2LAT", 0x85, 0x85, -1, 0x85}, {"UCOD2LAT", 0xE9, 233, -1, 0xE9},
      {"UCOD2LAT", 0xA4, 164, -1, 0xA4}, {"UCOD2LAT", 0xFF, 255, -1, 0xFF},
      // Windows-1254
      {"UCOD2TRK", 0x80, 8364, 0x80, 0x80}, {"UCOD2TRK", 0xD0, 286, -1, 0xD0}, {"UCOD2TRK", 0xFD, 305, -1, 0xFD},
      // Windows-1250
      {"UCOD2EAS", 0x80, 8364, 0x80, 0x80}, {"UCOD2EAS", 0x8A, 352, -1, 0x8A}, {"UCOD2EAS", 0x8C, 346, -1, 0x8C},
      {"UCOD2EAS", 0x8D, 356, -1, 0x8D},    {"UCOD2EAS", 0x8E, 381, -1, 0x8E}, {"UCOD2EAS", 0x8F, 377, -1, 0x8F},
      {"UCOD2EAS", 0x9A, 353, -1, 0x9A},    {"UCOD2EAS", 0x9C, 347, -1, 0x9C}, {"UCOD2EAS", 0x9D, 357, -1, 0x9D},
      {"UCOD2EAS", 0x9E, 382, -1, 0x9E},    {"UCOD2EAS", 0x9F, 378, -1, 0x9F}, {"UCOD2EAS", 0xA0, 0, 160, 0},
      {"UCOD2EAS", 0xA1, 0, 711, 0},        {"UCOD2EAS", 0xA2, 0, 728, 0},     {"UCOD2EAS", 0xB2, 0, 731, 0},
      {"UCOD2EAS", 0xFF, 0, 729, 0},        {"UCOD2EAS", 0xBD, 189, -1, 0xBD}, {"UCOD2EAS", 0xB9, 261, -1, 0xB9},
      {"UCOD2EAS", 0xA3, 321, -1, 0xA3},
      // Windows-1253
      {"UCOD2GRK", 0x80, 8364, 0x80, 0x80}, {"UCOD2GRK", 0x81, 0, 0x81, 0},  {"UCOD2GRK", 0x88, 0, 0x88, 0},
      {"UCOD2GRK", 0x8A, 0, 0x8A, 0},       {"UCOD2GRK", 0x8C, 0, 0x8C, 0},  {"UCOD2GRK", 0x90, 0, 0x90, 0},
      {"UCOD2GRK", 0x98, 0, 0x98, 0},       {"UCOD2GRK", 0x9A, 0, 0x9A, 0},  {"UCOD2GRK", 0x9C, 0, 0x9C, 0},
      {"UCOD2GRK", 0x9F, 0, 0x9F, 0},       {"UCOD2GRK", 0x89, 153, -1, 0x89}, {"UCOD2GRK", 0x99, 153, 137, 0x89},
      {"UCOD2GRK", 0xA0, 0, 160, 0},        {"UCOD2GRK", 0xA1, 0, 901, 0},   {"UCOD2GRK", 0xAA, 170, -1, 0xAA},
      {"UCOD2GRK", 0xB4, 180, -1, 0xB4},    {"UCOD2GRK", 0xD2, 930, -1, 0xD2}, {"UCOD2GRK", 0xC1, 913, -1, 0xC1},
      {"UCOD2GRK", 0xF9, 969, -1, 0xF9},
      // Windows-1251
      {"UCOD2CYR", 0x80, 1026, -1, 0x80},   {"UCOD2CYR", 0x81, 1027, -1, 0x81}, {"UCOD2CYR", 0x83, 1107, -1, 0x83},
      {"UCOD2CYR", 0x8A, 1033, -1, 0x8A},   {"UCOD2CYR", 0x8C, 1034, -1, 0x8C}, {"UCOD2CYR", 0x8D, 1036, -1, 0x8D},
      {"UCOD2CYR", 0x8E, 1035, -1, 0x8E},   {"UCOD2CYR", 0x8F, 1039, -1, 0x8F}, {"UCOD2CYR", 0x90, 1106, -1, 0x90},
      {"UCOD2CYR", 0x9A, 1113, -1, 0x9A},   {"UCOD2CYR", 0x9C, 1114, -1, 0x9C}, {"UCOD2CYR", 0x9D, 1116, -1, 0x9D},
      {"UCOD2CYR", 0x9E, 1115, -1, 0x9E},   {"UCOD2CYR", 0x9F, 1119, -1, 0x9F}, {"UCOD2CYR", 0x88, 8364, 0x88, 0x88},
      {"UCOD2CYR", 0xA5, 0, 1168, 0},       {"UCOD2CYR", 0xB4, 0, 1169, 0},     {"UCOD2CYR", 0xB9, 1024, -1, 0xB9},
      {"UCOD2CYR", 0xC0, 1040, -1, 0xC0},   {"UCOD2CYR", 0xFF, 1103, -1, 0xFF}, {"UCOD2CYR", 0xA8, 1025, -1, 0xA8},
      // Windows-1257
      {"UCOD2BAL", 0x80, 8364, 0x80, 0x80}, {"UCOD2BAL", 0xA2, 0, 162, 0},      {"UCOD2BAL", 0xFF, 0, 729, 0},
      {"UCOD2BAL", 0xA8, 168, -1, 0xA8},    {"UCOD2BAL", 0xB8, 184, -1, 0xB8},  {"UCOD2BAL", 0xC0, 260, -1, 0xC0},
      {"UCOD2BAL", 0xE0, 261, -1, 0xE0},
  };
  for (const auto &c : cases) {
    const Table t = table(c.table);
    ASSERT_NE(t.bytes, nullptr);
    if (c.code >= 0) {
      EXPECT_EQ(t.code_of(c.byte), c.code) << c.table << " byte " << std::hex << c.byte;
    }
    // For UCOD2LAT 0x8C, `code_back` is -1, so code 338 itself is looked up and must lead back to
    // 0x8C.
    const int code = c.code_back >= 0 ? c.code_back : c.code;
    EXPECT_EQ(t.byte_of(code), c.byte_back) << c.table << " code " << code;
  }
}

TEST(CodeTables, BytesRoundTripExceptWhereListed) {
  for (const char *name : kTables) {
    const Table t = table(name);
    ASSERT_NE(t.bytes, nullptr);
    for (int b = 32; b < 256; ++b) {
      const int c = t.code_of(b);
      // Code 0 means the byte has none, and a code from 1280 up, such as 8364, would index outside
      // the byte entries.
      if (c == 0 || c >= 1280) continue;
      if (std::string(name) == "UCOD2GRK" && b == 0x99) continue;  // code 153 has the byte 0x89
      EXPECT_EQ(t.byte_of(c), b) << name << " byte " << b;
    }
  }
}

class CodeConversion : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(code_table_load("ucod2lat"), 0) << "names match in any case";
    engine_globals()->euro_byte = 128;
  }
  // The output ends at a zero code. It holds 32 entries, so a test string may yield at most 31
  // codes.
  static std::vector<short> codes(const char *bytes, int flag) {
    short out[32];
    EXPECT_EQ(cvt_bytes_to_codes(bytes, out, flag), 0);
    std::vector<short> v;
    for (int i = 0; out[i] != 0; ++i) v.push_back(out[i]);
    return v;
  }
  // `in` is taken by value so that the closing zero can be added here and callers list just their
  // codes.
  static std::string bytes(std::vector<short> in, int flag) {
    in.push_back(0);
    char out[32];
    EXPECT_EQ(cvt_codes_to_bytes(in.data(), out, flag), 0);
    return out;
  }
};

TEST_F(CodeConversion, RejectAndEuroBytes) {
  // With the flag set, the reject character '~' becomes code 31; without it, '~' keeps its own
  // code 126.
  EXPECT_EQ(codes("a~", 1), (std::vector<short>{97, 31}));
  EXPECT_EQ(codes("a~", 0), (std::vector<short>{97, 126}));
  EXPECT_EQ(codes("\xe9\x80", 0), (std::vector<short>{233, 8364}));
  EXPECT_EQ(bytes({97, 2000, 98}, 0), "ab");
  EXPECT_EQ(bytes({97, 31, 98}, 1), "a~b");
  EXPECT_EQ(bytes({8364, 233}, 0), "\x80\xe9");
  // Moves the reject role to '#', after which '~' is an ordinary character again even with the
  // flag set.
  ASSERT_EQ(set_external_func(session_, 4, '#'), 0);
  EXPECT_EQ(codes("a#~", 1), (std::vector<short>{97, 31, 126}));
  EXPECT_EQ(bytes({31}, 1), "#");
  ASSERT_EQ(set_external_func(session_, 4, '~'), 0);
  // The euro follows `euro_byte` in both directions, here 136 = 0x88, whatever byte the table
  // itself gives it.
  engine_globals()->euro_byte = 136;
  EXPECT_EQ(bytes({8364}, 0), "\x88");
  EXPECT_EQ(codes("\x88", 0), (std::vector<short>{8364}));
  engine_globals()->euro_byte = 128;
}

TEST_F(CodeConversion, WhatHasNoByteOrCodeIsLeftOut) {
  EXPECT_EQ(bytes({97, 31, 98}, 0), "ab") << "code 31 without the flag has no byte";
  // Unlike 2000 in the test above, 913 is within the 1280 entries; it is dropped because its entry
  // is 0.
  EXPECT_EQ(bytes({97, 913, 98}, 0), "ab") << "Alpha has no byte in the Latin table";
  // The literal is split because a hex escape takes in every hex digit after it: "\x01b" would be
  // the single byte 0x1B, and the 'b' would be lost.
  EXPECT_EQ(codes("a\x01" "b", 0), (std::vector<short>{97, 98}));
  EXPECT_EQ(cvt_bytes_to_codes(nullptr, nullptr, 0), -1);
  EXPECT_EQ(cvt_codes_to_bytes(nullptr, nullptr, 0), -1);
}

TEST_F(CodeConversion, TablesMustBeWhole) {
  const unsigned char before = code_table()[233];
  EXPECT_EQ(code_table_load("UCOD2XXX"), -1);
  const std::vector<unsigned char> short_table(100, 0x41);
  // The 100-byte table takes the name of a compiled one, so the load below must find this entry
  // first in order to fail on its size.
  resource_register("cvt", "UCOD2LAT", short_table.data(), short_table.size());
  EXPECT_EQ(code_table_load("UCOD2LAT"), -1) << "a table of the wrong size is not taken";
  resource_unregister("cvt", "UCOD2LAT");
  // Neither the unknown name nor the short table may disturb the table already loaded.
  EXPECT_EQ(code_table()[233], before);
  EXPECT_EQ(code_table_load("UCOD2CYR"), 0);
  // A load that succeeds does replace the table: 1040 now gives 0xC0, as in the UCOD2CYR rows
  // above.
  EXPECT_EQ(bytes({1040}, 0), "\xc0");
}

}  // namespace
