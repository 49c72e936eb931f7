// Alternative flags and position words set at run start: each alternative's word carries the
// classes its code has in the tables of that geometry source, the "." and "j" flags follow the
// shape's alternatives, the list's selection comes back, and reloading a shape's dictionary cell
// keeps the words.
#include <gtest/gtest.h>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class AltFlagsTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    start({make_list({u"+", u".", u"j"}), make_list({u"'", u".", u"J"}), make_list({u"a", u"p"})}, {0, 1, 2});
  }
};

TEST_F(AltFlagsTest, FlagsAndClassesOfEachAlternative) {
  struct Case {
    int entry, alternative;
    uint16_t code;
    uint32_t flags;  // bits 0 and 1
  };
  const Case cases[] = {
      {0, 0, u'+', 0x1}, {0, 1, u'.', 0x1}, {0, 2, u'j', 0x3},  // "." offered, no "'"
      {1, 0, u'\'', 0x0}, {1, 1, u'.', 0x0}, {1, 2, u'J', 0x2},  // "'" offered too
      {2, 0, u'a', 0x0}, {2, 1, u'p', 0x0},
  };
  const int n = r()->geometry_count;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.entry << " alternative " << c.alternative);
    const LexCell *cell = lexcell_of(s_, c.entry);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->alt[c.alternative].flags & 0x3u, c.flags);
    // One-code classes: 8 and 64 mark punctuation, 16 signs; with either, the form word's bit
    // 0x1000 (which the class leaves out) marks 0x400000.
    const int klass = pp_code_class(s_, c.code);
    const bool counted = klass == 8 || klass == 64 || klass == 16;
    const uint32_t flags = cell->alt[c.alternative].flags;
    EXPECT_EQ((flags & 0x800000u) != 0, klass == 8 || klass == 64);
    EXPECT_EQ((flags & 0x1000000u) != 0, klass == 16);
    EXPECT_EQ((flags & 0x400000u) != 0, counted && (r()->form[c.code] & 0x1000) != 0);
    for (int g = 0; g <= n && g < LEX_POSITION_WORDS; ++g) {
      const uint32_t w = lexcell_position_word(cell, c.alternative, g);
      EXPECT_EQ(static_cast<int>((w >> 9) & 0xFF), posclass_top(s_, g, c.code)) << "geometry " << g;
      EXPECT_EQ(static_cast<int>((w >> 17) & 0xFF), posclass_bottom(s_, g, c.code)) << "geometry " << g;
      EXPECT_EQ((w & 0x100) != 0,
                posclass_top(s_, g, c.code) == POSCLASS_NONE || posclass_bottom(s_, g, c.code) == POSCLASS_NONE);
    }
  }
  // The classes that tell the marks apart.
  const LexCell *cell = lexcell_of(s_, 0);
  EXPECT_NE(lexcell_position_word(cell, 0, n), lexcell_position_word(cell, 1, n)) << "\"+\" and \".\"";
  EXPECT_EQ(lexcell_position_word(cell, 1, LEX_POSITION_WORDS), 0u) << "no word beyond the kept sources";
  EXPECT_EQ(cand_selected(cand_get(0)), 0) << "the selection comes back";
}

TEST_F(AltFlagsTest, ReloadKeepsWordsAndFlags) {
  LexCell *cell = lexcell_of(s_, 0);
  const int n = r()->geometry_count;
  const uint32_t dot = lexcell_position_word(cell, 1, n), j_flags = cell->alt[2].flags & 0x3u;
  shape_to_lexcell(s_, cand_get(0), cell);
  EXPECT_EQ(lexcell_position_word(cell, 1, n), dot);
  EXPECT_EQ(cell->alt[2].flags & 0x3u, j_flags);
}

}  // namespace
