// Code tables: the six built-in tables follow their code pages and departures; loading by
// language; allowed characters converted and handed to the engine; 16-bit text to 8-bit text;
// missing and damaged resources.
#include "app/document/recognition/code_tables.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "app/foundation/resources.h"
#include "app/foundation/tests/foundation_test_support.h"

namespace {

class CodeTablesTest : public FoundationTest {};

unsigned code_of(const unsigned char *t, int b) { return (t[CVT_CODES + 2 * b] << 8) | t[CVT_CODES + 2 * b + 1]; }

TEST_F(CodeTablesTest, BuiltInTablesFollowTheirCodePages) {
  struct Pair {
    const char *table;
    int byte;
    unsigned code;       // the byte's code (0 = none)
    int code_has_byte;   // whether the code maps back to the byte
  } pairs[] = {
      {"UCOD2LAT", 0x41, 65, 1},     {"UCOD2LAT", 0xE9, 233, 1},   {"UCOD2LAT", 0x85, 0x85, 1},
      {"UCOD2LAT", 0x80, 8364, 0},   {"UCOD2LAT", 0x8C, 338, 1},   {"UCOD2LAT", 0x9F, 376, 1},
      {"UCOD2LAT", 0x1F, 0, 0},      {"UCOD2LAT", 0x7F, 0, 0},     {"UCOD2LAT", 0x20, 32, 1},
      {"UCOD2TRK", 0xD0, 286, 1},    {"UCOD2TRK", 0xFD, 305, 1},   {"UCOD2TRK", 0x80, 8364, 0},
      {"UCOD2EAS", 0x8A, 352, 1},    {"UCOD2EAS", 0xBD, 189, 1},   {"UCOD2EAS", 0xA0, 0, 0},
      {"UCOD2EAS", 0xFF, 0, 0},      {"UCOD2EAS", 0xE8, 269, 1},   {"UCOD2GRK", 0xC1, 913, 1},
      {"UCOD2GRK", 0x89, 153, 1},    {"UCOD2GRK", 0xB4, 180, 1},   {"UCOD2GRK", 0x81, 0, 0},
      {"UCOD2GRK", 0xD2, 930, 1},    {"UCOD2CYR", 0xC0, 1040, 1},  {"UCOD2CYR", 0xFF, 1103, 1},
      {"UCOD2CYR", 0x80, 1026, 1},   {"UCOD2CYR", 0x88, 8364, 0},  {"UCOD2CYR", 0xB9, 1024, 1},
      {"UCOD2CYR", 0xA5, 0, 0},      {"UCOD2CYR", 0xA8, 1025, 1},  {"UCOD2BAL", 0xA8, 168, 1},
      {"UCOD2BAL", 0xA2, 0, 0},      {"UCOD2BAL", 0xE0, 261, 1},
  };
  for (const Pair &p : pairs) {
    const ProgramResource *r = find_resource("cvt", p.table);
    ASSERT_NE(r, nullptr) << p.table;
    ASSERT_EQ(r->size, static_cast<size_t>(CVT_TABLE_SIZE));
    EXPECT_EQ(code_of(r->data, p.byte), p.code) << p.table << " byte " << std::hex << p.byte;
    if (p.code != 0 && p.code < CVT_CODES) {
      EXPECT_EQ(r->data[p.code] == p.byte, p.code_has_byte != 0) << p.table << " code " << p.code;
    }
  }
  // Identity codes replaced by a departure lose their byte; control codes have none.
  const ProgramResource *lat = find_resource("cvt", "ucod2lat");
  EXPECT_EQ(lat->data[0x80], 0);
  EXPECT_EQ(lat->data[0x8C], 0);
  for (int c = 0; c < 32; ++c) EXPECT_EQ(lat->data[c], 0) << c;
  EXPECT_EQ(lat->data[127], 0);
  const ProgramResource *grk = find_resource("cvt", "ucod2grk");
  EXPECT_EQ(grk->data[153], 0x89);
  EXPECT_EQ(code_of(grk->data, 0x99), 0x99u);  // byte 0x99 keeps its code
}

TEST_F(CodeTablesTest, LoadByLanguage) {
  EXPECT_EQ(load_code_table(32), 1);  // Russian: Cyrillic
  EXPECT_EQ(std::memcmp(program_code_table(), find_resource("cvt", "UCOD2CYR")->data, CVT_TABLE_SIZE), 0);
  EXPECT_EQ(load_code_table(3), 0);
  EXPECT_EQ(std::memcmp(program_code_table(), find_resource("cvt", "UCOD2LAT")->data, CVT_TABLE_SIZE), 0);
  EXPECT_EQ(load_code_table(128), 0);  // Sundanese reads the Latin table here
  EXPECT_EQ(program_code_table()[233], 0xE9);
  EXPECT_EQ(load_code_table(76), 0);
  EXPECT_EQ(code_of(program_code_table(), 0xC1), 913u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CodeTablesTest, ConvertingAllowedCharacters) {
  uint16_t codes[8];
  load_code_table(3);
  EXPECT_EQ(chset_to_codes("A\x80\xE9", codes, 8, 0), 3);
  EXPECT_EQ(std::vector<uint16_t>(codes, codes + 4), (std::vector<uint16_t>{65, 8364, 233, 0}));
  EXPECT_EQ(chset_to_codes("ab\x7F" "cd", codes, 8, 0), 2);  // a byte without a code ends the list
  EXPECT_EQ(codes[2], 0);
  EXPECT_EQ(chset_to_codes("abcdef", codes, 4, 0), 3);  // cut to the room
  EXPECT_EQ(codes[3], 0);
  load_code_table(32);
  EXPECT_EQ(chset_to_codes("\xC0\x80", codes, 8, 1), 2);  // 128 of a Cyrillic set: the table's code
  EXPECT_EQ(codes[0], 1040);
  EXPECT_EQ(codes[1], 1026);
  EXPECT_EQ(chset_to_codes(nullptr, codes, 8, 0), 0);
  EXPECT_EQ(chset_to_codes("a", nullptr, 8, 0), 0);
}

TEST_F(CodeTablesTest, SixteenBitTextToEightBit) {
  load_code_table(1);
  const uint16_t text[] = {65, 31, 8364, 2000, 66, 0};
  char out[16];
  EXPECT_EQ(unicode_to_ansi(text, out, sizeof out, 1, 1), 4);
  EXPECT_EQ(std::string(out), "A~\x88" "B");
  EXPECT_EQ(unicode_to_ansi(text, out, sizeof out, 0, 0), 3);  // a reject without "~" has no byte
  EXPECT_EQ(std::string(out), "A\x80" "B");
  const uint16_t lines[] = {233, 13, 10, 338, 0x0410, 0};
  EXPECT_EQ(unicode_to_ansi(lines, out, sizeof out, 0, 0), 4);
  EXPECT_EQ(std::string(out), "\xE9\r\n\x8C");
  EXPECT_EQ(unicode_to_ansi(lines, out, 3, 0, 0), 2);
  EXPECT_EQ(std::string(out), "\xE9\r");
  EXPECT_EQ(unicode_to_ansi(lines, out, 0, 0, 0), 0);
}

struct SentList {
  int calls = 0;
  int key = 0;
  std::vector<uint16_t> codes;
  int end = -1;
};
SentList g_sent;

int fake_set_param(EngineSession *, int key, ...) {
  va_list ap;
  va_start(ap, key);
  ++g_sent.calls;
  g_sent.key = key;
  const uint16_t *list = va_arg(ap, const uint16_t *);
  g_sent.codes.clear();
  while (*list != 0) g_sent.codes.push_back(*list++);
  g_sent.end = va_arg(ap, int);
  va_end(ap);
  return 0;
}

const unsigned char kFrench[] = "Aa\x80\xE9";
const unsigned char kRussian[] = "\xC0\xE0\x80";
const unsigned char kUnterminated[] = {'a', 'b'};
const ProgramResource kFrenchSet = {"chset", nullptr, 3, kFrench, sizeof kFrench};
const ProgramResource kRussianSet = {"chset", nullptr, 32, kRussian, sizeof kRussian};
const ProgramResource kBrokenSet = {"chset", nullptr, 5, kUnterminated, sizeof kUnterminated};

TEST_F(CodeTablesTest, AllowedCharactersGoToTheEngine) {
  g_sent = SentList{};
  code_tables_bind_engine(fake_set_param);
  int session_stand_in = 0;
  auto *session = reinterpret_cast<EngineSession *>(&session_stand_in);
  for (int asian : {37, 55, 56, 57}) EXPECT_EQ(set_engine_charset(session, asian), 0);
  EXPECT_EQ(g_sent.calls, 0);
  EXPECT_TRUE(boxes.empty());

  EXPECT_EQ(set_engine_charset(session, 2), -1);  // no set for German in this build
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Internal LYN error\r\n    1500:c0:3001");

  ASSERT_EQ(register_resource(&kFrenchSet), 0);
  ASSERT_EQ(register_resource(&kRussianSet), 0);
  ASSERT_EQ(register_resource(&kBrokenSet), 0);
  EXPECT_EQ(set_engine_charset(session, 3), 0);
  EXPECT_EQ(g_sent.calls, 1);
  EXPECT_EQ(g_sent.key, 35);
  EXPECT_EQ(g_sent.codes, (std::vector<uint16_t>{65, 97, 8364, 233}));
  EXPECT_EQ(g_sent.end, 0);
  EXPECT_EQ(set_engine_charset(session, 32), 0);
  EXPECT_EQ(g_sent.codes, (std::vector<uint16_t>{1040, 1072, 1026}));
  EXPECT_EQ(program_code_table()[1040], 0xC0);  // the language's table was loaded
  EXPECT_EQ(set_engine_charset(session, 5), -2);
  EXPECT_EQ(set_engine_charset(nullptr, 3), 0);  // no engine session: nothing sent
  EXPECT_EQ(g_sent.calls, 2);
  code_tables_bind_engine(nullptr);
}

// Kept last: the damaged table registered here shadows the built-in Turkish table for the rest
// of the process.
TEST_F(CodeTablesTest, MissingTableKeepsThePreviousOne) {
  load_code_table(1);
  static const unsigned char kShort[10] = {0};
  static const ProgramResource kDamaged = {"cvt", "UCOD2TRK", -1, kShort, sizeof kShort};
  ASSERT_EQ(register_resource(&kDamaged), 0);
  EXPECT_EQ(load_code_table(30), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Problem resource ansi2wdw.ctl \r\n    1500:c8:73");
  EXPECT_EQ(std::memcmp(program_code_table(), find_resource("cvt", "UCOD2LAT")->data, CVT_TABLE_SIZE), 0);
}

}  // namespace
