// Recognition languages: every language with a code has its code, character set, code page,
// locale and code table; numbers without a code answer the defaults; the derived columns.
#include "app/foundation/languages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Holds the expected columns of the recognition languages as literal rows and compares the lookup
// functions with them number by number. Numbers that have no row are tried too, including negative
// ones and ones past the last language. Columns that follow a rule, such as the engine path or the
// display text, are checked against conditions written out in the tests, so a change to the
// language list usually has to be made in both places.
struct Row {
  int number;
  const char *code;
  int charset, code_page, lcid;
  const char *table;
};

// Written out language by language from the language list, so that each column is checked
// against the rules it follows.
const Row kRows[] = {
      {1, "eng", 0, 0, 1033, "ucod2lat"},
      {2, "grm", 0, 0, 1031, "ucod2lat"},
      {3, "frn", 0, 0, 1036, "ucod2lat"},
      {4, "spn", 0, 0, 1034, "ucod2lat"},
      {5, "itl", 0, 0, 1040, "ucod2lat"},
      {6, "brt", 0, 0, 2057, "ucod2lat"},
      {7, "swd", 0, 0, 1053, "ucod2lat"},
      {8, "dan", 0, 0, 1030, "ucod2lat"},
      {9, "nrw", 0, 0, 1044, "ucod2lat"},
      {10, "dut", 0, 0, 1043, "ucod2lat"},
      {11, "prt", 0, 0, 2070, "ucod2lat"},
      {12, "brz", 0, 0, 1046, "ucod2lat"},
      {13, "gal", 0, 0, 1110, "ucod2lat"},
      {15, "ice", 0, 0, 1039, "ucod2lat"},
      {17, "grk", 161, 0, 1032, "ucod2grk"},
      {18, "cze", 238, 0, 1029, "ucod2eas"},
      {19, "hun", 238, 0, 1038, "ucod2eas"},
      {20, "pol", 238, 0, 1045, "ucod2eas"},
      {21, "rom", 238, 0, 1048, "ucod2eas"},
      {22, "slk", 238, 0, 1051, "ucod2eas"},
      {23, "cro", 238, 0, 1050, "ucod2eas"},
      {24, "ser", 204, 0, 3098, "ucod2cyr"},
      {25, "sln", 238, 0, 1060, "ucod2eas"},
      {26, "num", 0, 0, 0, "ucod2lat"},
      {28, "lux", 0, 0, 4103, "ucod2lat"},
      {29, "fin", 0, 0, 1035, "ucod2lat"},
      {30, "trk", 162, 0, 1055, "ucod2trk"},
      {32, "rus", 204, 0, 1049, "ucod2cyr"},
      {33, "bye", 204, 0, 1059, "ucod2cyr"},
      {34, "ukr", 204, 0, 1058, "ucod2cyr"},
      {35, "mac", 204, 0, 1071, "ucod2cyr"},
      {36, "bul", 204, 0, 1026, "ucod2cyr"},
      {37, "jap", 0, 932, 1041, "ucod2lat"},
      {38, "est", 186, 0, 1061, "ucod2bal"},
      {39, "lit", 186, 0, 1063, "ucod2bal"},
      {40, "lav", 186, 0, 1062, "ucod2bal"},
      {41, "afr", 0, 0, 1078, "ucod2lat"},
      {42, "alb", 0, 0, 1052, "ucod2lat"},
      {43, "cat", 0, 0, 1027, "ucod2lat"},
      {44, "iri", 0, 0, 2108, "ucod2lat"},
      {45, "sco", 0, 0, 1084, "ucod2lat"},
      {46, "bas", 0, 0, 0, "ucod2lat"},
      {47, "bre", 0, 0, 0, "ucod2lat"},
      {48, "cor", 0, 0, 0, "ucod2lat"},
      {49, "fri", 0, 0, 1122, "ucod2lat"},
      {50, "nyn", 0, 0, 2068, "ucod2lat"},
      {51, "ind", 0, 0, 1057, "ucod2lat"},
      {52, "mal", 0, 0, 1086, "ucod2lat"},
      {53, "swa", 0, 0, 1089, "ucod2lat"},
      {54, "tag", 0, 0, 0, "ucod2lat"},
      {55, "kor", 0, 949, 1042, "ucod2lat"},
      {56, "sch", 134, 936, 2052, "ucod2lat"},
      {57, "tch", 136, 950, 1028, "ucod2lat"},
      {58, "ara", 178, 864, 1025, "ucod2lat"},
      {59, "que", 0, 0, 0, "ucod2lat"},
      {60, "aym", 0, 0, 0, "ucod2lat"},
      {61, "far", 0, 0, 1080, "ucod2lat"},
      {62, "fru", 0, 0, 0, "ucod2lat"},
      {63, "grn", 0, 0, 0, "ucod2lat"},
      {65, "hai", 0, 0, 0, "ucod2lat"},
      {66, "rhe", 0, 0, 1047, "ucod2lat"},
      {67, "sar", 0, 0, 0, "ucod2lat"},
      {68, "kur", 162, 0, 0, "ucod2trk"},
      {69, "ceb", 0, 0, 0, "ucod2lat"},
      {70, "ru2", 204, 0, 1049, "ucod2cyr"},
      {71, "uk2", 204, 0, 1058, "ucod2cyr"},
      {72, "bu2", 204, 0, 1026, "ucod2cyr"},
      {73, "by2", 204, 0, 1059, "ucod2cyr"},
      {74, "ma2", 204, 0, 1071, "ucod2cyr"},
      {75, "se2", 204, 0, 3098, "ucod2cyr"},
      {76, "gr2", 161, 0, 1032, "ucod2grk"},
      {79, "heb", 177, 862, 1037, "ucod2lat"},
      {105, "bem", 0, 0, 0, "ucod2lat"},
      {106, "cha", 0, 0, 0, "ucod2lat"},
      {110, "han", 0, 0, 0, "ucod2lat"},
      {111, "ido", 0, 0, 0, "ucod2lat"},
      {112, "int", 0, 0, 0, "ucod2lat"},
      {113, "kic", 0, 0, 0, "ucod2lat"},
      {114, "kan", 0, 0, 0, "ucod2lat"},
      {115, "mlg", 0, 0, 0, "ucod2lat"},
      {117, "mao", 0, 0, 0, "ucod2lat"},
      {118, "may", 0, 0, 0, "ucod2lat"},
      {119, "min", 186, 0, 0, "ucod2lat"},
      {120, "nah", 0, 0, 0, "ucod2lat"},
      {121, "nya", 0, 0, 0, "ucod2lat"},
      {123, "run", 0, 0, 0, "ucod2lat"},
      {124, "sam", 186, 0, 0, "ucod2lat"},
      {125, "sho", 0, 0, 0, "ucod2lat"},
      {126, "som", 0, 0, 0, "ucod2lat"},
      {128, "sun", 238, 0, 0, "ucod2lat"},
      {129, "tah", 0, 0, 0, "ucod2lat"},
      {130, "ton", 0, 0, 0, "ucod2lat"},
      {133, "wol", 0, 0, 0, "ucod2lat"},
      {134, "xho", 0, 0, 0, "ucod2lat"},
      {135, "zap", 0, 0, 0, "ucod2lat"},
};

TEST(Languages, EveryLanguageHasItsColumns) {
  std::set<int> known;
  for (const Row &r : kRows) {
    known.insert(r.number);
    ASSERT_NE(language_code(r.number), nullptr) << r.number;
    EXPECT_STREQ(language_code(r.number), r.code) << r.number;
    EXPECT_EQ(language_charset(r.number), r.charset) << r.number;
    EXPECT_EQ(language_code_page(r.number), r.code_page) << r.number;
    EXPECT_EQ(language_to_lcid(r.number), r.lcid) << r.number;
    EXPECT_STREQ(language_code_table_name(r.number), r.table) << r.number;
  }
  // Counts distinct numbers, so a row entered twice under one number, or a lost one, shows up
  // here.
  EXPECT_EQ(known.size(), 95u);
  // The range holds 146 numbers, of which 95 are known. The other 51 are those below 1, gaps such
  // as 14, 16 and 31, and those above 135.
  for (int n = -5; n <= 140; ++n) {
    if (known.count(n) != 0) continue;
    EXPECT_EQ(language_code(n), nullptr) << n;
    EXPECT_EQ(language_to_lcid(n), 0) << n;
  }
}

TEST(Languages, EdgeCasesOfTheRules) {
  // 14 and 27 are gaps between numbers that have a code, so a lookup by position must keep empty
  // places for them.
  EXPECT_EQ(language_code(14), nullptr);
  EXPECT_EQ(language_code(27), nullptr);
  EXPECT_STREQ(language_code(135), "zap");
  // Sundanese, Minangkabau and Samoan: Latin table, other character sets.
  EXPECT_STREQ(language_code_table_name(128), "ucod2lat");
  // Character set 238 goes with "ucod2eas" for languages such as Czech (18), and 186 with
  // "ucod2bal" for Estonian (38). These three break that pairing, so the table name cannot be
  // worked out from the character set.
  EXPECT_EQ(language_charset(128), 238);
  EXPECT_STREQ(language_code_table_name(119), "ucod2lat");
  EXPECT_EQ(language_charset(119), 186);
  EXPECT_STREQ(language_code_table_name(124), "ucod2lat");
  EXPECT_EQ(language_charset(124), 186);
}

TEST(Languages, DerivedColumns) {
  for (int n = -2; n <= 140; ++n) {
    // The same numbers as the rows with character set 204. The second group starts at 70 and stops
    // at 75, because 76 is the second Greek entry.
    bool cyrillic = n == 24 || (n >= 32 && n <= 36) || (n >= 70 && n <= 75);
    EXPECT_EQ(language_is_cyrillic(n), cyrillic ? 1 : 0) << n;
    // Having a character set file is not the same as having a code: 27 lies within 17 to 30 and
    // answers 1, although `language_code` gives null for it. The languages with an engine path of
    // their own, such as 37, 55 to 58 and 79, are left out.
    bool chset = (n >= 1 && n <= 13) || n == 15 || (n >= 17 && n <= 30) || (n >= 32 && n <= 36) ||
                 (n >= 38 && n <= 54) || (n >= 59 && n <= 63) || (n >= 65 && n <= 76) ||
                 n == 105 || n == 106 || (n >= 110 && n <= 115) || (n >= 117 && n <= 121) ||
                 (n >= 123 && n <= 126) || (n >= 128 && n <= 130) || (n >= 133 && n <= 135);
    EXPECT_EQ(language_has_chset(n), chset ? 1 : 0) << n;
    // Path 1 covers Japanese, Korean and both Chinese entries, path 2 covers 58, 78 and 79, and
    // the rest take 0. Every row with a non-zero code page has a non-zero path. 78 has a path but
    // no code.
    int path = (n == 37 || (n >= 55 && n <= 57)) ? 1 : (n == 58 || n == 78 || n == 79) ? 2 : 0;
    EXPECT_EQ(language_engine_path(n), path) << n;
    // This follows the path alone and not `language_has_chset`: for 58 the path is 2, so the
    // answer is 1 while `language_has_chset` gives 0. Numbers out of range have path 0 and answer
    // 1 too.
    EXPECT_EQ(language_needs_chset(n), path == 1 ? 0 : 1) << n;
  }
  // The second entries of a language go back to the first: 70 to 32, 75 to 24, 76 to 17. The
  // distance is not constant, since 71 gives 34 and 72 gives 36, so one subtraction cannot replace
  // the mapping. 28 uses the engine language of French, 26 gives 0, and 1, 32 and 135 stand for
  // themselves.
  struct Case {
    int language, engine;
  } cases[] = {{28, 3}, {26, 0}, {70, 32}, {73, 33}, {71, 34}, {72, 36},
               {74, 35}, {75, 24}, {76, 17}, {1, 1},  {32, 32}, {135, 135}};
  for (const Case &c : cases) EXPECT_EQ(language_engine_language(c.language), c.engine) << c.language;
  // The text numbers come in two runs. Up to 39 they are 0x1770 plus the language, so 39 (0x27)
  // gives 0x1797. From 40 they start again at 0x1200, so 135 is 95 places on, at 0x125F. The
  // checks sit at both ends of each run, where an error of one would show.
  EXPECT_EQ(language_display_text(1), 0x1771u);
  EXPECT_EQ(language_display_text(39), 0x1797u);
  EXPECT_EQ(language_display_text(40), 0x1200u);
  EXPECT_EQ(language_display_text(135), 0x125Fu);
}

}  // namespace
