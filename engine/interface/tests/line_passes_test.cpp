// The table of passes after the post-processor: each runs only for the languages whose data it
// assumes, none on magnetic-ink lines.
#include <gtest/gtest.h>

#include <string>

#include "engine/interface/line_passes.h"

namespace {

// Tests line_pass_runs from two sides: hand-picked combinations with known answers, then a sweep
// over whatever line_pass_table returns, so a pass added to the table meets the magnetic-ink rule
// without a new row here.
constexpr int kEnglish = 1, kGerman = 2, kBritish = 6, kGreek = 17, kRussian = 32, kE13b = 93, kCmc7 = 104;
constexpr int kFontPlain = 0, kFontE13b = 12, kFontCmc7 = 15;

TEST(LinePasses, EachPassRunsOnlyWithinItsLanguages) {
  struct Case {
    const char *pass;
    int language, font;
    bool dictionary, runs;
  };
  // Neighbouring rows mostly change one input: line_dictionary_words runs for English with a
  // dictionary, but not without one, nor for German with one. The line_end_hyphens row pairs
  // English with an E13b font, so the font alone must stop a pass. An unknown name must answer 0.
  const Case cases[] = {
      {"word_postcodes", kBritish, kFontPlain, true, true},
      {"word_postcodes", kGerman, kFontPlain, true, false},
      {"line_dictionary_words", kEnglish, kFontPlain, true, true},
      {"line_dictionary_words", kEnglish, kFontPlain, false, false},
      {"line_dictionary_words", kGerman, kFontPlain, true, false},
      {"line_page_words", kRussian, kFontPlain, true, false},
      {"line_case_by_height", kGerman, kFontPlain, true, true},
      {"line_case_by_height", kRussian, kFontPlain, true, false},
      {"line_case_by_height", kGreek, kFontPlain, true, false},
      {"line_marks_by_position", kRussian, kFontPlain, true, true},
      {"line_marks_by_position", kE13b, kFontE13b, false, false},
      {"word_plain_figures", kCmc7, kFontCmc7, false, false},
      {"line_end_hyphens", kEnglish, kFontE13b, true, false},
      {"no_such_pass", kEnglish, kFontPlain, true, false},
  };
  // The answer must be exactly 1 or 0; another nonzero value fails.
  for (const Case &c : cases)
    EXPECT_EQ(line_pass_runs(c.pass, c.language, c.font, c.dictionary), c.runs ? 1 : 0)
        << c.pass << " language " << c.language << " font " << c.font;
}

TEST(LinePasses, NoPassRunsOnMagneticInk) {
  int count = 0;
  const LinePassInfo *table = line_pass_table(&count);
  // An empty table would skip the loop and pass unnoticed.
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    // Wrapped in std::string to compare text, not pointers; mends must not be null.
    EXPECT_NE(std::string(table[i].mends), "") << table[i].name;
    for (int font : {kFontE13b, kFontCmc7})
      for (int dictionary : {0, 1}) EXPECT_EQ(line_pass_runs(table[i].name, kE13b, font, dictionary), 0) << table[i].name;
  }
}

}  // namespace
