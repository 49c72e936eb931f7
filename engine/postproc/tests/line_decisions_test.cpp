// Line decisions: the classes and flags of a cell, the geometry source a line chooses, line modes,
// case votes, and the full sequence that turns a misread "o" among capitals into "O" and a
// misread "O" among small letters into "o" from the heights of the boxes alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

constexpr uint32_t kTwin = 1u << 30, kAnchor = 1u << 31;

int top_of(const LineCell &c) { return (c.decision >> 14) & 0xFF; }
int bottom_of(const LineCell &c) { return (c.decision >> 22) & 0xFF; }

class LineDecisionsTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    start({make_list({u"o", u"O"}), make_list({u"H"}), make_list({u"a"}), make_list({u"t"})}, {0, 1, 2, 3});
  }
  // Cell i decided alone; its shape (t) offers no look-alike of another size.
  void decide(int i, const std::u16string &text, int period = 0) {
    cell(i, text, 3);
    line_->cur = static_cast<int16_t>(i);
    cell_decide(s_, line_.get(), r()->geometry_count, period);
  }
  // Geometry records written straight into the session (the tables a run builds from the
  // recognition data); released before the session is.
  void geometry(std::vector<std::vector<uint8_t>> records) {
    tables_.clear();
    for (auto &rec : records) tables_.insert(tables_.end(), rec.begin(), rec.end());
    r()->geometry[0] = tables_.data();
    r()->geometry_count = static_cast<int32_t>(records.size());
  }
  void TearDown() override {
    if (s_ != nullptr && s_->record != nullptr) {
      s_->record->geometry[0] = nullptr;
      s_->record->geometry_count = 0;
    }
    LineTest::TearDown();
  }
  // A geometry record with the session's own classes.
  std::vector<uint8_t> own_record() {
    std::vector<uint8_t> rec(PP_GEOMETRY_BYTES);
    for (int c = 0; c < PP_CODES; ++c) {
      rec[c] = posclass_top(s_, r()->geometry_count, static_cast<uint16_t>(c));
      rec[PP_CODES + c] = posclass_bottom(s_, r()->geometry_count, static_cast<uint16_t>(c));
    }
    return rec;
  }
  std::vector<uint8_t> tables_;
};

TEST_F(LineDecisionsTest, CellClassesAndFlags) {
  decide(0, u"o");
  const LineCell &o = line_->cells[0];
  EXPECT_EQ(top_of(o), 5);
  EXPECT_EQ(bottom_of(o), 4);
  EXPECT_TRUE(o.decision & kTwin);
  EXPECT_FALSE(o.decision & kAnchor) << "a size-only letter is no case anchor";
  EXPECT_FALSE(o.flags & 0x02);

  decide(0, u"A");
  EXPECT_EQ(top_of(o), 3);
  EXPECT_TRUE(o.decision & kAnchor);
  EXPECT_FALSE(o.decision & kTwin);
  EXPECT_TRUE(o.flags & 0x02) << "an anchor without a twin is fixed";

  decide(0, u"<<");
  EXPECT_EQ(top_of(o), posclass_top(s_, r()->geometry_count, 171)) << "read as a guillemet";
  EXPECT_EQ(text(0), u"<<");

  const struct {
    std::u16string text;
    bool fixed;
  } fixed_cases[] = {{u"Y,", true}, {u".'", true}, {u"'s", true}, {u"oO", true}, {u"os", false}, {u"'", false}};
  for (const auto &c : fixed_cases) {
    decide(0, c.text);
    EXPECT_EQ((o.flags & 0x02) != 0, c.fixed) << std::string(c.text.begin(), c.text.end());
  }
  decide(0, u"oO");
  EXPECT_TRUE(o.flags & 0x10) << "mixed case";
  EXPECT_TRUE(o.decision & kAnchor);

  decide(0, u"t");
  EXPECT_TRUE(o.flags4 & 0x10);
  EXPECT_TRUE(line_->line_flags & LINE_ANCHOR_CELLS);

  // A period alone with the dictionary's period flag is no twin.
  decide(0, u".", 1);
  EXPECT_FALSE(o.decision & kTwin);
  decide(0, u".", 0);
  EXPECT_TRUE(o.decision & kTwin);
}

TEST_F(LineDecisionsTest, RejectKeepsThePreviousClasses) {
  decide(0, u"A");
  LineCell &c = line_->cells[0];
  const uint32_t before = c.decision;
  c.flags |= 0x12;
  c.flags3 |= 0x04;
  c.text[0] = 'o';
  c.text[1] = 31;
  c.text[2] = 0;
  cell_decide(s_, line_.get(), r()->geometry_count, 0);
  EXPECT_EQ(c.decision, before);
  EXPECT_EQ(c.flags & 0x16, 0u) << "only the flags of the first step are cleared";
  EXPECT_EQ(c.flags3 & 0x04, 0u);
}

TEST_F(LineDecisionsTest, GeometryChoice) {
  // H o H: measured tops say "o" is as high as H.
  cell(0, u"H", 1, 0);
  cell(1, u"o", 0, 0);
  cell(2, u"H", 1, 0);
  EXPECT_EQ(line_choose_geometry(s_, line_.get()), 0) << "no geometry records: the session's own tables";
  EXPECT_EQ(line_->jitter, 4) << "the o misses by two class units on both sides";

  // Two records with the same classes: the lower index wins the tie; a record whose Cyrillic
  // "р" stays on the baseline explains a line whose "р" has the capitals' bottom and wins.
  auto own = own_record();
  auto short_er = own;
  short_er[PP_CODES + 1088] = short_er[PP_CODES + 'H'];
  cell(1, u"р", 0, 0);
  geometry({own, own, short_er});
  EXPECT_EQ(line_choose_geometry(s_, line_.get()), 2);
  EXPECT_EQ(line_->jitter, 4) << "the tops still miss by two class units on both sides";
  geometry({own, own});
  EXPECT_EQ(line_choose_geometry(s_, line_.get()), 0);
  cell(1, u"o", 0, 0);

  // A record without a class for a code of the line is not used.
  auto missing = own;
  missing['H'] = 255;
  geometry({missing, own});
  EXPECT_EQ(line_choose_geometry(s_, line_.get()), 1);

  // A Greek session skips a record without classes for alpha.
  r()->language = 17;
  auto no_alpha = short_er;
  no_alpha[945] = 255;
  geometry({own, no_alpha});
  EXPECT_EQ(line_choose_geometry(s_, line_.get()), 0);
}

// The line decided under every source in turn, the one whose class steps miss the measured steps
// least kept (the lower index on a tie), and the line decided again under it: what
// line_choose_geometry answers and leaves.
int choice_by_deciding(PpSession *s, LineRecord *line) {
  const PpSessionRecord *r = s->record;
  line_measure(s, line);
  const int n = r->geometry_count;
  int best = 0x7FFF, result = n, chosen = 0x7FFF;
  for (int g = 0; g <= n; ++g) {
    if (r->language == 17 && (posclass_top(s, g, 913) == POSCLASS_NONE || posclass_top(s, g, 945) == POSCLASS_NONE))
      continue;
    if (r->allowed != nullptr && r->allowed[305] != 0 && posclass_top(s, g, 305) == POSCLASS_NONE) continue;
    if (line_decide_cells(s, line, g, 0) != 0) continue;
    const int j = line_box_jitter(s, line);
    if (j < best) best = j, result = g, chosen = j;
  }
  line->jitter = chosen;
  line_decide_cells(s, line, result, 0);
  return result;
}

TEST_F(LineDecisionsTest, GeometryChoiceAsDecidingUnderEverySource) {
  const auto own = own_record();
  // Records that move some codes' classes by a step or two, and one that lacks "a" and "<<"'s
  // guillemet.
  std::vector<std::vector<uint8_t>> records = {own};
  for (int k = 1; k <= 3; ++k) {
    auto rec = own;
    for (int c : std::initializer_list<int>{'o', 'H', 'p', 'g', '.', ',', 'a', 1088}) {
      for (int side = 0; side < 2; ++side) {
        uint8_t &v = rec[static_cast<size_t>(side * PP_CODES + c)];
        if (v != POSCLASS_NONE) v = static_cast<uint8_t>(v + (c + k * (side + 1)) % 3 - 1);
      }
    }
    records.push_back(rec);
  }
  auto lacking = own;
  lacking['a'] = POSCLASS_NONE;
  lacking[171] = POSCLASS_NONE;
  records.push_back(lacking);
  struct Cell {
    std::u16string text;
    int entry, top, height;
  };
  const std::vector<std::vector<Cell>> lines = {
      {{u"H", 1, 0, 100}, {u"o", 0, 30, 70}, {u"H", 1, 0, 100}},
      {{u"p", 0, 30, 90}, {u"a", 2, 30, 70}, {u" ", PP_NO_ENTRY, 0, 128}, {u"g", 0, 28, 94}, {u".", 3, 88, 12}},
      {{u"<<", 0, 30, 60}, {u"H", 1, 0, 100}, {u"o\x1f", 2, 30, 70}, {u"t", 3, 10, 90}},
      {{u"р", 0, 30, 90}, {u"o", 0, 30, 70}, {u"o,", 2, 30, 95}},
      {{u"H", 1, 0, 100}, {u"\x1f", 2, 0, 100}},
      {},
  };
  int lines_run = 0;
  for (int greek = 0; greek < 2; ++greek) {
    r()->greek_option = greek;
    for (size_t count = 1; count <= records.size(); ++count) {
      geometry({records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count)});
      for (const auto &cells : lines) {
        line_->cell_count = 0;
        for (size_t i = 0; i < cells.size(); ++i)
          cell(static_cast<int>(i), cells[i].text, cells[i].entry, cells[i].top, cells[i].height);
        line_->cell_count = static_cast<int32_t>(cells.size());
        // A reject keeps the classes it had: the capitals' in the third line, none in the fifth.
        // The other cells start from classes and marks that a decision replaces.
        for (size_t i = 0; i < cells.size(); ++i) {
          LineCell &c = line_->cells[i];
          const bool reject = cells[i].text.find(u'\x1f') != std::u16string::npos;
          const uint32_t classes = !reject ? (6u << 14) | (6u << 22)
                                   : cells.size() == 4 ? (3u << 14) | (4u << 22)
                                                       : (255u << 14) | (255u << 22);
          c.decision = (c.decision & 0x3FFFu) | classes;
          if (!reject) c.flags3 |= 0x04u, c.flags |= 0x10u;
        }
        line_->cur = 1;
        auto expected = std::make_unique<LineRecord>(*line_);
        const int want = choice_by_deciding(s_, expected.get());
        EXPECT_EQ(line_choose_geometry(s_, line_.get()), want) << lines_run;
        EXPECT_EQ(line_->jitter, expected->jitter) << lines_run;
        EXPECT_EQ(std::memcmp(line_.get(), expected.get(), sizeof(LineRecord)), 0)
            << "the cells left as deciding leaves them, line " << lines_run;
        ++lines_run;
      }
    }
  }
  r()->greek_option = 0;
}

// Under a geometry record a code the record has reads the decision data's top class, and a Latin
// code its bottom class too: the record's own values for them are the face's measures, a class
// or two off the classes the rules were written for. A code the record lacks, a Greek or
// Cyrillic bottom and a code without a decision class keep the record's value.
TEST_F(LineDecisionsTest, RecordsGiveTheDecisionClassesOfLatinCodes) {
  int unclassed = 0;  // a code the decision data gives no class
  for (int c = 33; c < PP_CODES && unclassed == 0; ++c)
    if (posclass_top(s_, r()->geometry_count, static_cast<uint16_t>(c)) == POSCLASS_NONE) unclassed = c;
  ASSERT_NE(unclassed, 0);
  const int er_bottom = posclass_bottom(s_, r()->geometry_count, 1088);
  const int rho_bottom = posclass_bottom(s_, r()->geometry_count, 961);
  auto face = own_record();
  const auto shift = [&face](int at, int by) { face[at] = static_cast<uint8_t>(face[at] + by); };
  for (const int c : {int{'a'}, int{'e'}, int{'s'}, int{'S'}, int{'t'}, int{'f'}, int{'.'}, int{','}, 1086, 945}) shift(c, 1);
  for (const int c : {int{'g'}, int{','}, int{'p'}, 1088, 961}) shift(PP_CODES + c, -1);
  face['x'] = 255;
  face[unclassed] = 7;
  face[PP_CODES + unclassed] = 9;
  geometry({face});
  const int own = r()->geometry_count;

  struct Case {
    int code, top, bottom;  // kDecision: the decision data's class
  };
  const int kDecision = -1;
  const Case cases[] = {
      {'a', kDecision, kDecision},  {'s', kDecision, kDecision}, {'S', kDecision, kDecision},
      {'t', kDecision, kDecision},  {'f', kDecision, kDecision}, {'.', kDecision, kDecision},
      {',', kDecision, kDecision},  {'g', kDecision, kDecision}, {'p', kDecision, kDecision},
      {1086, kDecision, kDecision},                // Cyrillic o: its top from the decision data
      {1088, kDecision, er_bottom - 1},            // Cyrillic er: the record's bottom
      {961, kDecision, rho_bottom - 1},            // Greek rho: the record's bottom
      {'x', POSCLASS_NONE, kDecision},             // a code the face lacks has no top class
      {unclassed, 7, 9},
  };
  for (const Case &k : cases) {
    const auto c = static_cast<uint16_t>(k.code);
    EXPECT_EQ(posclass_top(s_, 0, c), k.top == kDecision ? posclass_top(s_, own, c) : k.top) << "top of " << k.code;
    EXPECT_EQ(posclass_bottom(s_, 0, c), k.bottom == kDecision ? posclass_bottom(s_, own, c) : k.bottom)
        << "bottom of " << k.code;
  }
  EXPECT_EQ(posclass_extra(s_, 0, ',', 0), 0) << "extra values belong to the decision data alone";
}

TEST_F(LineDecisionsTest, LineModes) {
  // A consistent line without twins: mode 5.
  cell(0, u"H", 1, 0);
  cell(1, u"a", 2, 16);
  line_decide_cells(s_, line_.get(), 0, 0);
  EXPECT_EQ(line_mode(s_, line_.get()), 5);
  // a one-cell line is consistent
  line_->cell_count = 1;
  line_->line_flags = 0;
  decide(0, u"o");
  EXPECT_EQ(line_mode(s_, line_.get()), 6);
  // H o at one height: not consistent, a twin and an anchor
  line_->line_flags = 0;
  cell(0, u"H", 1, 0);
  cell(1, u"o", 0, 0);
  line_decide_cells(s_, line_.get(), 0, 0);
  EXPECT_EQ(line_mode(s_, line_.get()), 3);
  line_->cell_count = 0;
  line_->line_flags = 0;
  EXPECT_EQ(line_mode(s_, line_.get()), 0) << "an empty line is not consistent";
}

TEST_F(LineDecisionsTest, CaseOfSizeOnlyLettersFromTheBoxes) {
  // "HoH" with the o as tall as the capitals: the o becomes O; "aOa" with the O at x-height: o.
  LineEntry e{};
  e.geometry = 0;
  cell(0, u"H", 1, 0);
  cell(1, u"o", 0, 0);
  cell(2, u"H", 1, 0);
  line_decide_all(s_, &e, line_.get());
  EXPECT_EQ(texts(), u"H|O|H");
  EXPECT_EQ(e.geometry, 0);

  line_->line_flags = 0;
  cell(0, u"a", 2, 16);
  cell(1, u"O", 0, 16);
  cell(2, u"a", 2, 16);
  line_decide_all(s_, &e, line_.get());
  EXPECT_EQ(texts(), u"a|o|a");
}

TEST_F(LineDecisionsTest, CaseVotesSaturate) {
  cell(0, u"O", 0);
  line_decide_cells(s_, line_.get(), 0, 0);
  line_->line_flags = (line_->line_flags & ~(7u << 6)) | (1u << 6);
  CandidateList *l = cand_get(0);
  r()->altstats[0].w32[0] = 0xFFFD;
  line_vote_case(s_, line_.get());
  EXPECT_EQ(altrow_w32_selected(s_, l), 0xFFFE);
  line_vote_case(s_, line_.get());
  EXPECT_EQ(altrow_w32_selected(s_, l), 0xFFFE) << "a vote stops below 0xFFFF";
  int upper = -1, lower = -1;
  text_count_case(s_, codes(u"Ab1").data(), &upper, &lower);
  EXPECT_EQ(upper, 1);
  EXPECT_EQ(lower, 1);
}

TEST_F(LineDecisionsTest, PositionReaders) {
  LineEntry e{};
  e.geometry = 0;
  EXPECT_EQ(line_posclass_like_a(s_, &e, codes(u"xo").data()), 1);
  EXPECT_EQ(line_posclass_like_a(s_, &e, codes(u"p").data()), 0);
  EXPECT_EQ(text_posclass_at_least_a(s_, &e, codes(u"'").data()), 1) << "no descender";
  EXPECT_EQ(text_top_like_A(s_, &e, codes(u"BD").data()), 1);
  EXPECT_EQ(text_top_like_A(s_, &e, codes(u"").data()), 0);
  EXPECT_EQ(text_min_posclass(s_, codes(u"").data(), 0, 0), POSCLASS_NONE);
  EXPECT_EQ(texts_differ_posclass(s_, 0, codes(u"o").data(), codes(u"x").data()), 0);
  EXPECT_EQ(texts_differ_posclass(s_, 0, codes(u"o").data(), codes(u"O").data()), 1);
}

}  // namespace
