// Code tables: the six built-in tables follow their code pages and departures; loading by
// language; the built-in allowed-character sets of the languages, their letters and their codes
// as the engine's decision tables class them; allowed characters converted and handed to the
// engine; 16-bit text to 8-bit text; missing and damaged resources.
#include "app/document/recognition/code_tables.h"

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/languages.h"
#include "app/foundation/resources.h"
#include "app/foundation/tests/foundation_test_support.h"
#include "tools/decision/decision_tables.h"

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

// The codes of a built-in set, converted as set_engine_charset converts them.
std::vector<uint16_t> set_codes(int language) {
  const ProgramResource *r = find_resource_id("chset", language);
  if (r == nullptr || r->size == 0) return {};
  std::vector<uint16_t> codes(r->size);
  codes.resize(chset_to_codes(reinterpret_cast<const char *>(r->data), codes.data(), codes.size(),
                              load_code_table(language)));
  return codes;
}

// The code points of a UTF-8 text (two-byte and three-byte forms are enough here).
std::vector<uint16_t> code_points(const char *text) {
  std::vector<uint16_t> out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0;) {
    if (*p < 0x80) {
      out.push_back(*p++);
    } else if (*p < 0xE0) {
      out.push_back(static_cast<uint16_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F)));
      p += 2;
    } else {
      out.push_back(static_cast<uint16_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)));
      p += 3;
    }
  }
  return out;
}

TEST_F(CodeTablesTest, EveryLanguageWithASetHasItBuiltIn) {
  for (int language = 0; language < 256; ++language) {
    const ProgramResource *r = find_resource_id("chset", language);
    ASSERT_EQ(r != nullptr, language_has_chset(language) != 0) << language;
    if (r == nullptr) continue;
    const char *bytes = reinterpret_cast<const char *>(r->data);
    ASSERT_GT(r->size, 1u) << language;
    ASSERT_EQ(r->data[r->size - 1], 0) << language;
    EXPECT_EQ(std::strlen(bytes), r->size - 1) << language;
    for (size_t i = 1; i + 1 < r->size; ++i) EXPECT_LT(r->data[i - 1], r->data[i]) << language << " at " << i;
    // Every byte has a code in the language's own table: nothing ends the list early.
    EXPECT_EQ(set_codes(language).size(), r->size - 1) << language;
  }
  EXPECT_TRUE(boxes.empty());
}

// Every set but the numeric ones allows the bullet sign (code 0x95, the code pages' bullet byte).
TEST_F(CodeTablesTest, BuiltInSetsHoldTheLanguagesLetters) {
  const struct {
    int language;
    const char *present;
    const char *absent;
  } cases[] = {
      {1, "AZaz09!?\u00a3\u20ac\u00bf\u00e9\u0095", "\u00f0\u00fe\u00fd\u00d0"},
      {2, "\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc\u00dfAZaz\u00e9\u00e0\u00e7", "\u00f0\u00fe\u00fd"},
      {3, "\u00e9\u00c9\u00e7\u00c7\u0153\u0152\u00ff\u0178\u00ab\u00bb\u20ac", "\u00f0\u00fe"},
      {20, "\u0095\u0142\u0141\u0105\u0104\u0119\u015b\u017a\u017c\u0107\u0144\u00f3qvx\u20ac", "\u010f\u0165\u0151\u0171\u016f"},
      {21, "\u015f\u0163\u015e\u0162\u0103\u0102\u00e2\u00ee", "\u0142\u0159"},
      {30, "\u0095\u011f\u011e\u0131\u0130\u015f\u015e\u00e7\u00f6\u00fc", ""},
      {40, "\u0095\u0101\u0100\u0113\u013c\u0161\u017e\u0146", ""},
      {32, "\u0410\u042f\u0430\u044f\u0401\u0451\u20ac09!?\u0095", "AZaz\u0456\u0454"},
      {70, "\u0410\u044f\u0451AZaz", ""},
      {34, "\u0404\u0454\u0406\u0456\u0407\u0457\u0430\u044f", "AZaz\u044b\u044d"},
      {17, "\u0391\u03a9\u03b1\u03c9\u03c2\u03ac\u0386\u0390\u03b0\u03ca\u0095", "AZaz"},
      {76, "\u03b1\u03a9AZaz", ""},
      {48, "AZaz\u00c0\u00ff\u00f0\u00fe\u00b5", ""},
      {26, "0123456789+-.,/:()%$#*=\u20ac", "AaZz!\u0095"},
      {27, "0123456789+-.,/:()%$#*=\u20ac", "AaZz!"},
  };
  for (const auto &c : cases) {
    const std::vector<uint16_t> codes = set_codes(c.language);
    const std::set<uint16_t> set(codes.begin(), codes.end());
    for (uint16_t k : code_points(c.present)) EXPECT_TRUE(set.count(k)) << c.language << " lacks " << k;
    for (uint16_t k : code_points(c.absent)) EXPECT_FALSE(set.count(k)) << c.language << " has " << k;
  }
}

// The engine takes a code as allowed only when its decision tables class it: an attribute word
// and both position classes (the euro stands at the engine's slot 12).
TEST_F(CodeTablesTest, EveryCodeOfEverySetHasDecisionClasses) {
  std::ifstream in(QUILLORA_BINARY_DIR "/tools/decision/decision.ctl", std::ios::binary);
  ASSERT_TRUE(in) << "the build writes the decision tables before this test";
  const std::vector<unsigned char> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(blob.size(), static_cast<size_t>(decision::OFF_MARK));
  for (int language = 0; language < 256; ++language) {
    if (!language_has_chset(language)) continue;
    for (uint16_t code : set_codes(language)) {
      const int slot = code == CODE_EURO ? 12 : code;
      ASSERT_LT(slot, decision::kCodes) << language;
      const int attribute = blob[decision::OFF_ATTR + 2 * slot] << 8 | blob[decision::OFF_ATTR + 2 * slot + 1];
      EXPECT_NE(attribute, 0) << "language " << language << " code " << code;
      EXPECT_NE(blob[decision::OFF_TOP + slot], 255) << "language " << language << " code " << code;
      EXPECT_NE(blob[decision::OFF_BOTTOM + slot], 255) << "language " << language << " code " << code;
    }
  }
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
// Registered sets are found before the built-in ones: these shadow French, Russian and Italian for
// the rest of the process, so the tests of the built-in sets stand above.
const ProgramResource kBrokenSet = {"chset", nullptr, 5, kUnterminated, sizeof kUnterminated};

TEST_F(CodeTablesTest, AllowedCharactersGoToTheEngine) {
  g_sent = SentList{};
  code_tables_bind_engine(fake_set_param);
  int session_stand_in = 0;
  auto *session = reinterpret_cast<EngineSession *>(&session_stand_in);
  for (int asian : {37, 55, 56, 57}) EXPECT_EQ(set_engine_charset(session, asian), 0);
  EXPECT_EQ(g_sent.calls, 0);
  EXPECT_TRUE(boxes.empty());

  EXPECT_EQ(set_engine_charset(session, 2), 0);  // German's built-in set
  EXPECT_EQ(g_sent.calls, 1);
  EXPECT_EQ(g_sent.key, 35);
  EXPECT_EQ(g_sent.codes, set_codes(2));
  EXPECT_EQ(program_code_table()[228], 0xE4);  // the Latin table was loaded
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(set_engine_charset(session, 79), -1);  // Hebrew has no set
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Internal LYN error\r\n    1500:c0:3001");
  EXPECT_EQ(g_sent.calls, 1);
  // The magnetic-ink fonts have no resource: their own sets, without a report.
  const struct {
    int language;
    std::vector<uint16_t> codes;
  } micr[] = {{93, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D'}},
              {104, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '[', ']', '{', '|', '}'}}};
  for (const auto &m : micr) {
    EXPECT_EQ(set_engine_charset(session, m.language), 0);
    EXPECT_EQ(g_sent.key, 35);
    EXPECT_EQ(g_sent.codes, m.codes);
  }
  EXPECT_EQ(boxes.size(), 1u);
  g_sent.calls = 1;

  ASSERT_EQ(register_resource(&kFrenchSet), 0);
  ASSERT_EQ(register_resource(&kRussianSet), 0);
  ASSERT_EQ(register_resource(&kBrokenSet), 0);
  EXPECT_EQ(set_engine_charset(session, 3), 0);
  EXPECT_EQ(g_sent.calls, 2);
  EXPECT_EQ(g_sent.key, 35);
  EXPECT_EQ(g_sent.codes, (std::vector<uint16_t>{65, 97, 8364, 233}));
  EXPECT_EQ(g_sent.end, 0);
  EXPECT_EQ(set_engine_charset(session, 32), 0);
  EXPECT_EQ(g_sent.codes, (std::vector<uint16_t>{1040, 1072, 1026}));
  EXPECT_EQ(program_code_table()[1040], 0xC0);  // the language's table was loaded
  EXPECT_EQ(set_engine_charset(session, 5), -2);
  EXPECT_EQ(set_engine_charset(nullptr, 3), 0);  // no engine session: nothing sent
  EXPECT_EQ(g_sent.calls, 3);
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
