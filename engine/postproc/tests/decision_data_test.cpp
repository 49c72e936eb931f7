// The generated decision tables as a session loads them: the fixed lists as the engine's data
// gives them, the rules the per-code tables follow, and a session for every language.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/postproc/pp_decision.h"
#include "engine/postproc/tests/pp_test_support.h"

namespace {

// Loads one session for language 1 and checks its decision tables by reading memory directly.
// SetUp issues command 1, which must return 0 before the record is read, then keeps two views: r_
// for the session record and c_ for the per-code tables the record points to. The fixed lists are
// compared word by word; the larger tables are held by anchors and by rules run over the whole
// code range. The assertions in SetUp are fatal, so no test body runs with a null record.
class DecisionDataTest : public PpTest {
 protected:
  void SetUp() override {
    PpTest::SetUp();
    s_ = create(1);
    ASSERT_NE(s_, nullptr);
    ASSERT_EQ(pp_command(s_, 1, 0, 0), 0);
    r_ = s_->record;
    c_ = r_->codes;
  }
  // The low four bits are the position class and the high bits carry something else: the comma's
  // top byte 0x19 gives class 9. An unset entry of 255 would come out as 15, so tests for unset
  // codes read the raw array.
  int top(int code) const { return c_->top[code] & 15; }
  int bottom(int code) const { return c_->bottom[code] & 15; }
  // Drops the base-letter flag so that an accented letter compares equal to its plain class, as
  // 0x1020 gives 0x0020.
  int cls(int code) const { return r_->form[code] & ~0x1000; }
  PpSession *s_ = nullptr;
  PpSessionRecord *r_ = nullptr;
  const PpCodeTables *c_ = nullptr;
};

TEST_F(DecisionDataTest, ParameterRowsAndLanguageTables) {
  const uint16_t a[32] = {1, 15, 255, 102, 70, 128, 26, 51, 8, 1, 60, 5, 64, 5, 1, 0,
                          5, 5, 4, 0, 1, 2, 2, 64, 128, 0, 5, 1, 6, 2047, 0, 0};
  const uint16_t b[32] = {2, 1, 0, 0, 4, 7, 15, 0, 0, 0, 96, 0, 0, 4, 6, 1,
                          10, 8, 6, 4, 20, 64, 2, 8, 128, 32, 1, 100, 40, 32, 0, 0};
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(r_->param_a[i], a[i]) << i;
    EXPECT_EQ(r_->param_b[i], b[i]) << i;
  }
  const std::string names =
      "nop eng grm frn spn itl brt swd dan nrw dut prt brz gal nop ice nop grk cze hun pol rom slk "
      "cro ser sln nop nop lux fin trk ltn rus bye ukr mac bul nop est lit lav afr alb cat iri sco "
      "bas bre cor fri nyn ind mal swa tag nop nop nop nop que aym far fru grn nop hai rhe sar kur "
      "ceb";
  // Each name takes four characters, three letters and a space. The last name has no space after
  // it, yet 276, its start, is still below the length 279, so all of entries 0 to 69 are compared.
  for (size_t i = 0; i * 4 < names.size(); ++i) EXPECT_EQ(std::string(r_->lang_codes[i]), names.substr(4 * i, 3)) << i;
  for (int i = 70; i <= 104; ++i) EXPECT_EQ(std::string(r_->lang_codes[i]), "nop") << i;
  EXPECT_EQ(std::string(r_->lang_codes[105]), "bem");
  EXPECT_EQ(std::string(r_->lang_codes[136]), "zul");
  EXPECT_EQ(std::string(r_->lang_codes[138]), "occ");
  EXPECT_EQ(std::string(r_->lang_codes[139]), "");
  const struct {
    int index, group;
  } groups[] = {{1, 1},  {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},   {8, 8},
                {9, 9},  {10, 10}, {11, 11}, {12, 12}, {50, 15}, {29, 16}, {43, 17}, {32, 18},
                {34, 19}, {36, 20}, {24, 21}, {18, 22}, {20, 23}, {21, 24}, {17, 25}};
  // The list above holds 23 indexes with nonzero groups. Counting 23 nonzero entries in the whole
  // table therefore also proves that every index not listed is 0.
  int nonzero = 0;
  for (int i = 0; i < 512; ++i) nonzero += r_->groups[i] != 0;
  EXPECT_EQ(nonzero, 23);
  for (const auto &g : groups) EXPECT_EQ(r_->groups[g.index], g.group) << g.index;
}

TEST_F(DecisionDataTest, RuleRecord) {
  const char16_t *rules[7][2] = {{u"m", u"rn"}, {u"s", u"5"}, {u"e", u"c"}, {u"c", u"e"},
                                 {u"a", u"o"},  {u"D", u"o"}, {u"rn", u"m"}};
  ASSERT_EQ(r_->rules->count, 7);
  // Each rule is a pair, strings[0] against strings[1] at the same index, with an empty third
  // string. A pair that holds both ways needs two rules, as m with rn at index 0 and rn with m at
  // index 6.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(r_->rules->kind[i] & 15, 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(r_->rules->strings[0][i])), rules[i][0]);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(r_->rules->strings[1][i])), rules[i][1]);
    EXPECT_EQ(r_->rules->strings[2][i][0], 0);
  }
}

TEST_F(DecisionDataTest, ConfusionAndVariantGroups) {
  const struct {
    char16_t source;
    int priority;
    std::u16string members;
  } confusions[] = {
      {u'!', 3, u"\u0001Il"}, {u'\'', 2, u"."}, {u',', 2, u"."}, {u'-', 2, u"."}, {u'.', 2, u"-,'"},
      {u'6', 1, u"ó"}, {u'8', 1, u"B"}, {u'B', 1, u"E"}, {u'E', 1, u"B"}, {u'F', 1, u"Pp"},
      {u'J', 1, u"1"}, {u'P', 1, u"F"}, {u'S', 1, u"ß"}, {u'Y', 1, u"¥"}, {u'b', 1, u"h"},
      {u'f', 2, u"r"}, {u'h', 1, u"b"}, {u'j', 1, u"1"}, {u'l', 1, u"/"}, {u'r', 2, u"f"},
      {u's', 1, u"ß"}, {u'v', 3, u"yY"}, {u'y', 3, u"vV¥"}, {u'|', 1, u"yY"}, {u'¥', 1, u"Yy"},
      {u'à', 0, u"åáâã"}, {u'á', 0, u"àåâã"}, {u'â', 0, u"àáåã"}, {u'ã', 0, u"àáâå"},
      {u'ä', 0, u"àáâã"}, {u'å', 0, u"àáâã"}, {u'æ', 0, u""}, {u'ç', 0, u""}, {u'è', 0, u"éê"},
      {u'é', 0, u"ëê"}, {u'ê', 0, u"éë"}, {u'ë', 0, u"éê"}, {u'ò', 0, u"øóôõ"},
      {u'ó', 0, u"òøôõ6"}, {u'ô', 0, u"òóøõ"}, {u'õ', 0, u"òóôø"}, {u'ö', 0, u"òóôõ"},
      {u'ø', 0, u"òóôõ"}, {u'ù', 0, u"úû"}, {u'ú', 0, u"üû"}, {u'û', 0, u"úü"}, {u'ü', 0, u"úû"},
      {u'ų', 0, u""}};
  // Collected so that the sweep below can demand a zero index for every code that is not a source.
  std::set<int> sources;
  for (const auto &g : confusions) {
    sources.insert(g.source);
    // The low 15 bits are a word offset into block3, and 0 means the code has no group. The top
    // bit is not part of the offset and has to be masked off.
    const uint16_t x = r_->confusion_index[g.source] & 0x7FFF;
    ASSERT_NE(x, 0) << int(g.source);
    const uint16_t *w = r_->block3 + x;
    // A confusion record is a header with the priority in the high byte and the count m in the low
    // byte, then m words not checked here, a zero, and the m members. For the full stop m is 3:
    // the zero is w[4], the members are w[5] to w[7], and the record takes 8 words.
    const int m = w[0] & 0xFF;
    EXPECT_EQ(w[0] >> 8, g.priority) << int(g.source);
    ASSERT_EQ(m, static_cast<int>(g.members.size())) << int(g.source);
    EXPECT_EQ(w[m + 1], 0);
    for (int j = 0; j < m; ++j) EXPECT_EQ(w[m + 2 + j], g.members[j]) << int(g.source);
  }
  for (int k = 0; k < 1280; ++k)
    if (sources.count(k) == 0) {
      EXPECT_EQ(r_->confusion_index[k], 0) << k;
    }

  const struct {
    int code, kind;
    std::u16string members;
  } variants[] = {{1, 1, u"IΙІlı1"}, {2, 2, u"g9"}, {'O', 2, u"O0"}, {'n', 2, u"nп"}, {'o', 2, u"o0"},
                  {176, 2, u"o0°"}, {918, 0, u"2"}, {927, 2, u"Ο0"}, {959, 2, u"ο0"}, {1054, 2, u"О0"},
                  {1086, 2, u"о0"}, {1055, 2, u"Пn"}, {1087, 2, u"пn"}, {1098, 0, u"ь"}, {1111, 2, u"їЇ"}};
  int groups = 0;
  for (int k = 0; k < 1280; ++k) groups += r_->variant_index[k] != 0;
  EXPECT_EQ(groups, 15);
  // Starts at 1 because an offset of 0 means no group, so no record can begin at word 0.
  uint32_t words = 1;
  for (const auto &v : variants) {
    const uint16_t x = r_->variant_index[v.code];
    ASSERT_NE(x, 0) << v.code;
    // A variant record has eight header words, with the kind in the low four bits of the first and
    // the count in the second, and its members start at word 8. Code 1 with its six members thus
    // takes 14 words.
    const uint16_t *w = r_->block3 + x;
    EXPECT_EQ(w[0] & 15, v.kind) << v.code;
    ASSERT_EQ(w[1], v.members.size()) << v.code;
    for (size_t j = 0; j < v.members.size(); ++j) EXPECT_EQ(w[8 + j], v.members[j]) << v.code;
    words += 8 + static_cast<uint32_t>(v.members.size());
  }
  for (const auto &g : confusions) words += 2 + 2 * static_cast<uint32_t>(g.members.size());
  // The sum gives every listed record its own space, so equality shows that block3 holds nothing
  // else and that no two groups share a record.
  EXPECT_EQ(r_->block3_words, words);
  // Sizes here are in bytes: two for each word of block3 and four more at the end.
  EXPECT_EQ(host_.decision.size(), static_cast<size_t>(DEC_BLOCK3_AT) + 2 * words + 4);
}

TEST_F(DecisionDataTest, FormClassMembers) {
  const struct {
    int form;
    std::u16string members;
  } lists[] = {{0x0002, u"!$%&()/?[\\]^`{|}¡\u000C"}, {0x0004, u"*+:<=>«»"}, {0x0008, u"0123456789AEMNRTÆŒİ"},
               {0x0010, u"aemnræœı"}, {0x0020, u"COSUVWXZcosuvwxz°"}, {0x0040, u"BDFHIKLbdfhikl"},
               {0x0080, u"GJQYÝÞŸ"}, {0x0100, u"gjqyýþÿ"}, {0x0200, u"',-P_pÇØçøŞşŲų"},
               {0x0400, u"\""}, {0x0800, u"."}, {0, u"t#;"}};
  for (const auto &l : lists)
    for (char16_t c : l.members) EXPECT_EQ(cls(c), l.form) << int(c);
  // These compare the whole value, flag included. Ó has the class 0x0020 of a plain O plus 0x1000,
  // and À shows class 0x0001, which none of the lists above covers.
  EXPECT_EQ(r_->form[211], 0x1020);  // Ó
  EXPECT_EQ(r_->form[199], 0x1200);  // Ç
  EXPECT_EQ(r_->form[304], 0x1008);  // İ
  EXPECT_EQ(r_->form[192], 0x1001);  // À
  EXPECT_EQ(r_->form[224], 0x1040);  // à
  EXPECT_EQ(r_->form[942], 0x1100);  // ή
  EXPECT_EQ(r_->form[1049], 0x1020);  // Й
  // 0x1000 exactly when the code has a base letter.
  for (int c = 0; c < 1280; ++c) EXPECT_EQ((r_->form[c] & 0x1000) != 0, c_->base[c] != 0) << c;
  EXPECT_EQ(c_->base[210], 'O');  // Ò
  EXPECT_EQ(c_->base[382], 'z');  // ž
}

TEST_F(DecisionDataTest, CaseMapsTwinsAndMarks) {
  EXPECT_EQ(c_->lower['A'], 'a');
  EXPECT_EQ(c_->upper[305], 304);
  EXPECT_EQ(c_->upper[223], 223);  // ß stays
  // A capital's small form maps back to it. Aside: İ, the title-case digraphs (their small form's
  // capital is the all-capital digraph), ϴ (small θ) and Ϸ (its small form is the engine's η).
  const std::set<int> aside = {304, 453, 456, 459, 498, 1012, 1015};
  // Only codes with attribute bit 0x08 and a small form different from themselves are tested; the
  // others have no round trip to make.
  for (int c = 32; c < 1280; ++c) {
    if ((c_->attr[c] & 0x08) == 0 || c_->lower[c] == c || aside.count(c) != 0) continue;
    EXPECT_EQ(c_->upper[c_->lower[c]], c) << c;
  }
  const std::set<int> one_way = {'l', 'I', '.', 176, '3', 305};
  for (int c = 0; c < 1280; ++c) {
    const int t = c_->twin[c];
    if (t == 0 || one_way.count(c) != 0) continue;
    EXPECT_EQ(c_->twin[t], c) << c;
  }
  EXPECT_EQ(c_->twin['l'], 305);
  EXPECT_EQ(c_->twin['I'], 305);
  EXPECT_EQ(c_->twin['.'], '\'');
  EXPECT_EQ(c_->twin[','], '\'');
  EXPECT_EQ(c_->twin['\''], ',');
  EXPECT_EQ(c_->twin['3'], 1079);
  EXPECT_EQ(c_->twin['c'], 'C');
  EXPECT_EQ(c_->twin['0'], 0);
  for (int c : {int('i'), int('j'), 225, 304}) EXPECT_EQ(c_->mark[c], 1) << c;
  for (int c : {',', '\'', '.'}) EXPECT_EQ(c_->mark[c], 2) << c;
  EXPECT_EQ(c_->mark[1083], 4);
  EXPECT_EQ(c_->mark[1081], 5);
  // Code 7 is the variant code that pp_unify_code turns into 1081, and it carries the same mark as
  // that letter.
  EXPECT_EQ(c_->mark[7], 5);
}

TEST_F(DecisionDataTest, PositionClassAnchors) {
  for (int c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(top(c), 3) << c;
  EXPECT_EQ(top('a'), 5);
  EXPECT_EQ(bottom('a'), 4);
  EXPECT_EQ(bottom('p'), 2);
  EXPECT_EQ(bottom('y'), 2);
  EXPECT_EQ(c_->top[','], 0x19);
  EXPECT_EQ(bottom(','), 3);
  EXPECT_EQ(top('.'), 10);
  EXPECT_EQ(bottom('.'), 4);
  for (int c : {'\'', '"'}) {
    EXPECT_EQ(top(c), 2);
    EXPECT_EQ(bottom(c), 10);
  }
  EXPECT_EQ(top('I'), top('l'));
  EXPECT_NE(top(1076), top(1044));  // д and Д
  // Every code a page may allow has both classes and an attribute.
  std::vector<int> codes_used;
  for (int c = 33; c <= 126; ++c) codes_used.push_back(c);
  for (int c = 161; c <= 383; ++c) codes_used.push_back(c);
  for (int c = 902; c <= 974; ++c) codes_used.push_back(c);
  for (int c = 1024; c <= 1119; ++c) codes_used.push_back(c);
  for (int c = 1; c <= 12; ++c) codes_used.push_back(c);
  for (int c : codes_used) {
    if (c == 907 || c == 909 || c == 930) continue;  // unassigned Greek codes
    // The raw bytes are read because 255 is the value of an entry without a class, which the
    // masked helpers would hide.
    EXPECT_NE(c_->top[c], 255) << c;
    EXPECT_NE(c_->bottom[c], 255) << c;
    EXPECT_NE(c_->attr[c], 0) << c;
  }
  for (int c : {0, 27, 31, 0x301}) EXPECT_EQ(c_->top[c], 255) << c;
}

TEST_F(DecisionDataTest, EveryLanguageOfTheTableGetsASession) {
  for (int language = 0; language <= 138; ++language) {
    // Cleared for each language so that a report found below belongs to the language being
    // created. The range includes the indexes whose name is "nop"; they must give a session too.
    ErrorLog::clear();
    PpSession *s = create(language);
    ASSERT_NE(s, nullptr) << language;
    EXPECT_TRUE(reports_besides_missing_language_data().empty()) << language;
    pp_session_destroy(s);
  }
}

}  // namespace
