// Merge rules: broken characters accepted as one, readings added to recognised pairs, and the
// Cyrillic yery and the Greek capitals with tonos built from their pieces.
#include "engine/recognition/merge_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/segmentation_records.h"
#include "engine/recognition/tests/lattice_support.h"
#include "engine/recognition/tests/line_test_support.h"

using lattice::Lattice;
using lattice::Reading;
using linetest::TestMemory;

namespace {

// A piece of a group: its readings and ink rows.
struct Piece {
  std::vector<Reading> readings;
  int top, bottom;
};

class MergeRulesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    mem_ = TestMemory::callbacks();
    for (int c = 33; c < 127; ++c) session_->allowed_table[c] = 1;
  }
  void TearDown() override {
    TestMemory::reset();
    EngineTest::TearDown();
  }
  void allow(std::initializer_list<int> codes, bool on = true) {
    for (int c : codes) session_->allowed_table[c] = on ? 1 : 0;
  }
  // A word of pieces between cuts at the given columns (clean gaps), each piece a cell of its
  // left cut.
  struct Word {
    explicit Word(const MemCallbacks &m) : lattice(m, 64) {}
    Lattice lattice;
    std::vector<int> cuts, cells;
  };
  std::unique_ptr<Word> word(const std::vector<int> &columns, const std::vector<Piece> &pieces) {
    auto w = std::make_unique<Word>(mem_);
    w->cuts = w->lattice.add_cuts(columns);
    for (size_t i = 0; i < pieces.size(); ++i)
      w->cells.push_back(w->lattice.add_cell(w->cuts[i], w->cuts[i + 1], pieces[i].readings, pieces[i].top,
                                             pieces[i].bottom));
    return w;
  }
  // A recognised cell over a group, not yet in its cut's chain (as the merge passes hand it over).
  static int loose_cell(Lattice &l, int a, int b, const std::vector<Reading> &readings, int top, int bottom) {
    const int c = l.add_cell(a, b, readings, top, bottom);
    l.cut(a)->first_cell = l.cell(c)->next_at_cut;
    --l.cut(a)->cell_count;
    l.cell(c)->next_at_cut = -1;
    return c;
  }
  // A stretch of pieces, the readings of the recognised cell over it, and the readings a rule
  // leaves that cell with (empty: the rule does not apply).
  struct StretchCase {
    const char *what;
    std::vector<int> columns;
    std::vector<Piece> pieces;
    std::vector<Reading> merged;
    std::vector<Reading> readings;
  };
  using StretchRule = int (*)(RecordPool *, int, int, RecordPool *, int);
  std::pair<int, std::vector<Reading>> run_stretch_rule(StretchRule rule, const StretchCase &c) {
    auto w = word(c.columns, c.pieces);
    const int end = w->cuts.back();
    const int cell = loose_cell(w->lattice, w->cuts[0], end, c.merged, 9, 31);
    const int rc = rule(w->lattice.cuts, w->cuts[0], end, w->lattice.cells, cell);
    return {rc, lattice::readings_of(w->lattice.cell(cell)->candidates)};
  }
  void expect_stretch_rule(StretchRule rule, const std::vector<StretchCase> &cases) {
    for (const StretchCase &c : cases) {
      SCOPED_TRACE(c.what);
      const auto [rc, readings] = run_stretch_rule(rule, c);
      EXPECT_EQ(rc, c.readings.empty() ? 0 : 1);
      EXPECT_EQ(readings, c.readings.empty() ? c.merged : c.readings);
    }
  }
  MemCallbacks mem_{};
};

TEST_F(MergeRulesTest, CandidatesAreFoundByTheirWholeString) {
  const CandidateRecord c = lattice::candidates({{u"o/", 10}, {u"o", 20}, {u"/o", 30}, {u"", 56}});
  int index = -1;
  EXPECT_EQ(candidate_find(&c, 'o', &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(candidate_find2(&c, '/', 'o', &index), 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(candidate_find2(&c, 'o', '/', &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(candidate_find(&c, '/', &index), 0);
  EXPECT_EQ(candidate_find(&c, 0, &index), 0) << "an empty reading is never found";
}

TEST_F(MergeRulesTest, PairsAcceptedAsOneCharacter) {
  struct Case {
    std::vector<int> columns;  // three cuts; the middle -1: pieces overlapping, -2: a clean gap
    Piece a, b;
    int accept;
    const char *why;
  };
  const Case cases[] = {
      {{0, 10, 30}, {{{u"o", 10}}, 0, 10}, {{{u"/o", 10}}, 0, 20}, 1, "% of o and /o"},
      {{0, 10, 30}, {{{u"o", 10}}, 0, 10}, {{{u"/o", 10}}, 3, 20}, 0, "% with tops 3 of 20 rows apart"},
      {{0, 10, 30}, {{{u"o/", 10}}, 0, 20}, {{{u"o", 10}}, 10, 20}, 1, "% of o/ and o"},
      {{0, 10, 50}, {{{u"o", 10}}, 0, 10}, {{{u"/o", 10}}, 0, 20}, 0, "% wider than twice its height"},
      {{0, -1, 10}, {{{u"\u0001", 10}}, 10, 30}, {{{u".", 10}}, 2, 6}, 1, "i: a dot above a stroke it overlaps"},
      {{0, -2, 10}, {{{u"l", 10}}, 10, 30}, {{{u".", 10}}, 2, 6}, 0, "i: the dot does not overlap the stroke"},
      {{0, -1, 10}, {{{u"l", 10}}, 10, 30}, {{{u".", 10}}, 2, 12}, 0, "i: the dot reaches into the stroke"},
      {{0, 8, 12}, {{{u"i", 10}}, 2, 30}, {{{u".", 10}}, 2, 7}, 1, "ï of i and a dot"},
      {{0, 4, 12}, {{{u".", 10}}, 2, 7}, {{{u"i", 10}}, 2, 30}, 1, "ï of a dot and i"},
      {{0, 4, 12}, {{{u".", 10}}, 6, 11}, {{{u"i", 10}}, 2, 30}, 0, "ï with the dot four rows low"},
      {{0, 6, 10}, {{{u".", 10}}, 20, 24}, {{{u".", 10}}, 8, 12}, 1, ": of two dots"},
      {{0, 6, 10}, {{{u",", 10}}, 20, 27}, {{{u".", 10}}, 8, 12}, 1, "; of a comma under a dot"},
      {{0, 6, 30}, {{{u".", 10}}, 20, 24}, {{{u".", 10}}, 8, 12}, 0, ": as wide as high"},
      {{0, 6, 10}, {{{u".", 10}}, 20, 24}, {{{u".", 10}}, 20, 24}, 0, "two dots side by side"},
      {{0, 300, 330}, {{{u"o", 10}}, 0, 30}, {{{u"/o", 10}}, 0, 30}, 0, "a group too large for the rules"},
  };
  allow({0xEF});
  for (const Case &c : cases) {
    auto w = word({0, 0, c.columns[2]}, {c.a, c.b});
    CutRecord *middle = w->lattice.cut(w->cuts[1]);
    if (c.columns[1] < 0) {
      middle->left_edge = c.columns[1] == -1 ? 8 : 5;
      middle->right_edge = c.columns[1] == -1 ? 5 : 8;
    } else {
      middle->left_edge = middle->right_edge = static_cast<int16_t>(c.columns[1]);
    }
    EXPECT_EQ(rule_merge_pair(w->lattice.cuts, w->cuts[0], w->lattice.cells), c.accept) << c.why;
  }
  // A rule whose target is not allowed does not apply.
  allow({'i'}, false);
  auto w = word({0, 0, 10}, {{{{u"\u0001", 10}}, 10, 30}, {{{u".", 10}}, 2, 6}});
  w->lattice.cut(w->cuts[1])->left_edge = 8;
  w->lattice.cut(w->cuts[1])->right_edge = 5;
  EXPECT_EQ(rule_merge_pair(w->lattice.cuts, w->cuts[0], w->lattice.cells), 0);
  // The yery: a soft sign and a piece of its height, when the yery is allowed.
  auto y = word({0, 12, 20}, {{{{u"\u044C", 10}}, 10, 30}, {{{u"|", 10}}, 11, 30}});
  EXPECT_EQ(rule_merge_pair(y->lattice.cuts, y->cuts[0], y->lattice.cells), 0);
  allow({0x44B});
  EXPECT_EQ(rule_merge_pair(y->lattice.cuts, y->cuts[0], y->lattice.cells), 1);
  // A group that runs out of cuts.
  EXPECT_EQ(rule_merge_pair(y->lattice.cuts, y->cuts[1], y->lattice.cells), -1);
}

TEST_F(MergeRulesTest, TriplesAcceptedAsOneCharacter) {
  auto percent = word({0, 8, 12, 20}, {{{{u"o", 10}}, 0, 10}, {{{u"/", 10}}, 0, 30}, {{{u"o", 10}}, 20, 30}});
  EXPECT_EQ(rule_merge_triple(percent->lattice.cuts, percent->cuts[0], percent->lattice.cells), 1);
  auto slanted = word({0, 8, 12, 20}, {{{{u"o", 10}}, 0, 10}, {{{u"/", 10}}, 4, 30}, {{{u"o", 10}}, 20, 30}});
  EXPECT_EQ(rule_merge_triple(slanted->lattice.cuts, slanted->cuts[0], slanted->lattice.cells), 0);
  allow({0xEF});
  auto dots = word({0, 3, 6, 9}, {{{{u".", 10}}, 2, 6}, {{{u"\u0001", 10}}, 8, 30}, {{{u".", 10}}, 2, 6}});
  EXPECT_EQ(rule_merge_triple(dots->lattice.cuts, dots->cuts[0], dots->lattice.cells), 1);
  allow({0xEF, 0xCF}, false);  // ï and its look-alike Ï
  EXPECT_EQ(rule_merge_triple(dots->lattice.cuts, dots->cuts[0], dots->lattice.cells), 0);
  EXPECT_EQ(rule_merge_triple(dots->lattice.cuts, dots->cuts[1], dots->lattice.cells), -1);
}

TEST_F(MergeRulesTest, FragmentsOfALetterThatLostItsHairlines) {
  // Pieces of 5 columns each over rows 4 .. 30; the group is the first three (cut 0 to cut 3),
  // the fourth piece lies past its end.
  struct Case {
    std::vector<std::vector<Reading>> readings;
    int fragment;
    const char *why;
  };
  const Case cases[] = {
      {{{{u"[", 0}}, {{u"\\", 10}}, {{u")", 0}}, {{u"o", 0}}}, 1, "an h in three pieces: [ \\ )"},
      {{{{u"l", 0}}, {{u"I", 0}}, {{u"L", 0}}, {{u"o", 0}}}, 0, "strokes that read as letters"},
      {{{{u"l", 0}}, {{u"n", 120}}, {{u"l", 0}}, {{u"o", 0}}}, 1, "a piece that reads poorly"},
      {{{{u"l", 0}}, {{u"n", 55}}, {{u"l", 0}}, {{u"o", 0}}}, 0, "a piece that reads just well enough"},
      {{{{u"l", 0}}, {{u"rn", 20}}, {{u"l", 0}}, {{u"o", 0}}}, 1, "a piece read as two characters"},
      {{{{u"l", 0}}, {}, {{u"l", 0}}, {{u"o", 0}}}, 1, "a piece without readings"},
      {{{{u"l", 0}}, {{u"I", 0}}, {{u"l", 0}}, {{u"(", 0}}}, 0, "a bracket past the group's end"},
  };
  for (const Case &c : cases) {
    std::vector<Piece> pieces;
    for (const auto &r : c.readings) pieces.push_back({r, 4, 30});
    auto w = word({0, 5, 10, 15, 20}, pieces);
    // A merge over the first two pieces stands before their own cells in the first cut's chain.
    w->lattice.add_cell(w->cuts[0], w->cuts[2], {{u"h", 200}}, 4, 30);
    EXPECT_EQ(rule_group_has_fragment(w->lattice.cuts, w->cuts[0], w->cuts[3], w->lattice.cells), c.fragment) << c.why;
  }
  auto w = word({0, 5, 10}, {{{{u"(", 0}}, 4, 30}, {{{u"l", 0}}, 4, 30}});
  EXPECT_EQ(rule_group_has_fragment(w->lattice.cuts, w->cuts[1], -1, w->lattice.cells), 0) << "to the word's end";
  EXPECT_EQ(rule_group_has_fragment(w->lattice.cuts, w->cuts[0], -1, w->lattice.cells), 1);
  EXPECT_EQ(rule_group_has_fragment(nullptr, 0, -1, w->lattice.cells), -1);
}

TEST_F(MergeRulesTest, TwoAlignedMarksReadAsADoubleMark) {
  struct Case {
    const char16_t *mark;
    int allowed_code;
    int b_top;
    const char16_t *reading;
  };
  const Case cases[] = {{u"'", '"', 2, u"''"}, {u"<", 0xAB, 2, u"<<"}, {u">", 0xBB, 1, u">>"},
                        {u"'", '"', 5, nullptr}};
  for (const Case &c : cases) {
    allow({0xAB, 0xBB});
    auto w = word({0, 6, 12}, {{{{c.mark, 20}}, 2, 10}, {{{c.mark, 40}}, c.b_top, c.b_top + 8}});
    const int merged = loose_cell(w->lattice, w->cuts[0], w->cuts[2], {{u"\"", 30}}, 2, c.b_top + 8);
    const int rc = rule_rewrite_pair(w->lattice.cuts, w->cuts[0], w->lattice.cells, merged);
    const CharCell *m = w->lattice.cell(merged);
    if (c.reading == nullptr) {
      EXPECT_EQ(rc, 0) << "tops 3 rows apart";
      EXPECT_EQ(m->candidates.count, 1);
      continue;
    }
    ASSERT_EQ(rc, 1) << c.allowed_code;
    // 256 - (236 x 216) / 256 = 57.
    EXPECT_EQ(lattice::readings_of(m->candidates), (std::vector<Reading>{{u"\"", 30}, {c.reading, 57}}));
    EXPECT_EQ(m->score, 30);
    EXPECT_EQ(m->codes[0], '"');
    EXPECT_EQ(m->candidates.body_height[1], std::max(10, c.b_top + 8) - std::min(2, c.b_top)) << "the pair's height";
    EXPECT_EQ(m->candidates.margin_a[1], 0);
  }
  // Without the double quote allowed, two apostrophes stay two.
  allow({'"'}, false);
  auto w = word({0, 6, 12}, {{{{u"'", 20}}, 2, 10}, {{{u"'", 40}}, 2, 10}});
  const int merged = loose_cell(w->lattice, w->cuts[0], w->cuts[2], {{u"n", 90}}, 2, 10);
  EXPECT_EQ(rule_rewrite_pair(w->lattice.cuts, w->cuts[0], w->lattice.cells, merged), 0);
}

TEST_F(MergeRulesTest, ALetterWithAnApostropheHighAtItsRight) {
  // "d" over rows 4 .. 30, an apostrophe over rows 4 .. 10.
  const Piece d{{{u"d", 15}, {u"cl", 40}}, 4, 30};
  const Piece apostrophe{{{u"'", 20}}, 4, 10};
  auto rewrite = [&](const Piece &a, const Piece &b, const std::vector<Piece> &after = {}) {
    std::vector<int> columns = {0, 14, 20};
    std::vector<Piece> pieces = {a, b};
    for (const Piece &p : after) {
      columns.push_back(columns.back() + 6);
      pieces.push_back(p);
    }
    auto w = word(columns, pieces);
    const int merged = loose_cell(w->lattice, w->cuts[0], w->cuts[2], {{u"d'", 60}}, 4, 30);
    const int rc = rule_rewrite_pair(w->lattice.cuts, w->cuts[0], w->lattice.cells, merged);
    return std::make_pair(rc, lattice::readings_of(w->lattice.cell(merged)->candidates));
  };
  EXPECT_EQ(rewrite(d, apostrophe).first, 0) << "ď not allowed";
  allow({0x10F, 0x165});
  const auto [rc, readings] = rewrite(d, apostrophe);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(readings, (std::vector<Reading>{{u"\u010F", 15}, {u"d'", 60}})) << "only ď: the base is d";
  // An apostrophe too low, or a second apostrophe behind it, leaves the pair alone.
  EXPECT_EQ(rewrite(d, {{{u"'", 20}}, 12, 18}).first, 0);
  EXPECT_EQ(rewrite(d, apostrophe, {{{{u"'", 20}}, 4, 10}}).first, 0);
  EXPECT_EQ(rewrite(d, apostrophe, {{{{u"a", 20}}, 14, 30}}).first, 1);
  // ľ from l or the dotless stroke.
  allow({0x13E});
  EXPECT_EQ(rewrite({{{u"\u0001", 12}}, 4, 30}, apostrophe).second,
            (std::vector<Reading>{{u"\u013E", 12}, {u"d'", 60}}));
}

// Light print breaks the hook off an f: the stem (reading f among others) and a speck level with
// its top give the pair an f at the stem's score for f. A speck lower, taller or read as a letter,
// a stem without an f reading or one that reads f far behind its best, or f not allowed leave the
// pair alone; beside the t with caron an apostrophe gives both readings.
TEST_F(MergeRulesTest, AnFWhoseHookBrokeOff) {
  const Piece stem{{{u"t", 10}, {u"f", 12}, {u"l", 30}}, 4, 30};
  struct Case {
    const char *what;
    Piece a, b;
    std::vector<Reading> readings;  // empty: the rule does not apply
  };
  const std::vector<Case> cases = {
      {"a dot at the top", stem, {{{u".", 20}}, 4, 9}, {{u"f", 12}, {u"t.", 60}}},
      {"a comma a row above the top", stem, {{{u",", 20}, {u".", 40}}, 3, 11}, {{u"f", 12}, {u"t.", 60}}},
      {"a speck too tall", stem, {{{u".", 20}}, 4, 14}, {}},
      {"a speck below the top", stem, {{{u".", 20}}, 8, 12}, {}},
      {"a speck read as a letter", stem, {{{u"o", 20}}, 4, 9}, {}},
      {"a stem without an f reading", {{{u"t", 10}, {u"l", 30}}, 4, 30}, {{{u".", 20}}, 4, 9}, {}},
      {"a t whose f reading is far behind (a t and an apostrophe)", {{{u"t", 0}, {u"f", 86}}, 4, 30},
       {{{u"'", 20}}, 4, 9}, {}},
  };
  auto rewrite = [&](const Piece &a, const Piece &b) {
    auto w = word({0, 8, 14}, {a, b});
    const int merged = loose_cell(w->lattice, w->cuts[0], w->cuts[2], {{u"t.", 60}}, 4, 30);
    const int rc = rule_rewrite_pair(w->lattice.cuts, w->cuts[0], w->lattice.cells, merged);
    return std::make_pair(rc, lattice::readings_of(w->lattice.cell(merged)->candidates));
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto [rc, readings] = rewrite(c.a, c.b);
    EXPECT_EQ(rc, c.readings.empty() ? 0 : 1);
    const std::vector<Reading> unchanged = {{u"t.", 60}};
    EXPECT_EQ(readings, c.readings.empty() ? unchanged : c.readings);
  }
  allow({'f'}, false);
  EXPECT_EQ(rewrite(stem, {{{u".", 20}}, 4, 9}).first, 0) << "f not allowed";
  allow({'f'});
  allow({0x165});
  EXPECT_EQ(rewrite(stem, {{{u"'", 20}}, 4, 9}).second,
            (std::vector<Reading>{{u"\u0165", 10}, {u"f", 12}, {u"t.", 60}}));
}

// Light print loses the hairlines at the top and bottom of an o: its halves read as brackets and
// cost a word's path less than the whole, which reads o or 0 poorly ("to" read "t()"). Two facing
// arcs of one height, with at most a speck between them, give the cell over them an o at the
// worse arc's score; pieces that sit or read otherwise leave it alone.
TEST_F(MergeRulesTest, ABowlBrokenIntoItsTwoArcsReadsO) {
  const Piece left{{{u"(", 0}, {u"c", 0}, {u"e", 1}}, 10, 30};
  const Piece right{{{u")", 4}, {u"]", 14}, {u"y", 32}}, 9, 30};
  const Piece speck{{{u"", 56}}, 27, 30};
  const std::vector<Reading> merged = {{u"0", 44}, {u"o", 47}, {u"x", 90}};
  const std::vector<StretchCase> cases = {
      {"two arcs", {0, 8, 16}, {left, right}, merged, {{u"o", 4}, {u"0", 44}, {u"x", 90}}},
      {"a c and a bracket", {0, 8, 16}, {{{{u"c", 0}, {u"e", 1}}, 10, 30}, {{{u")", 7}}, 10, 29}}, {{u"o", 99}},
       {{u"o", 7}}},
      {"a speck between the arcs", {0, 8, 10, 18}, {left, speck, right}, merged, {{u"o", 4}, {u"0", 44}, {u"x", 90}}},
      {"a letter between the arcs", {0, 8, 10, 18}, {left, {{{u"l", 0}}, 9, 30}, right}, merged, {}},
      {"a bracket taller than the c before it", {0, 8, 16}, {left, {{{u")", 0}}, 4, 36}}, merged, {}},
      {"arcs wider than a bowl", {0, 14, 28}, {left, right}, merged, {}},
      {"a right piece whose bracket reading is far behind", {0, 8, 16}, {left, {{{u"l", 0}, {u")", 40}}, 10, 30}},
       merged, {}},
      {"a left piece without an arc reading", {0, 8, 16}, {{{{u"t", 0}, {u"l", 2}}, 10, 30}, right}, merged, {}},
      {"a whole that reads no bowl", {0, 8, 16}, {left, right}, {{u"x", 20}}, {}},
      {"a whole that reads a bowl too poorly", {0, 8, 16}, {left, right}, {{u"o", 140}}, {}},
      // Small print: whole arcs read best as an apostrophe and a comma, far ahead of any bracket.
      {"arcs read as marks of the bowl's height", {0, 8, 16},
       {{{{u"'", 3}, {u"[", 48}}, 10, 30}, {{{u",", 62}, {u")", 96}}, 10, 30}},
       {{u"\"", 8}, {u"0", 85}, {u"o", 104}}, {{u"\"", 8}, {u"o", 62}, {u"0", 85}}},
  };
  expect_stretch_rule(rule_bowl_from_arcs, cases);
  allow({'o', 'O', '0'}, false);
  EXPECT_EQ(run_stretch_rule(rule_bowl_from_arcs, cases[0]).first, 0) << "o not allowed, nor a look-alike";
  allow({'o', 'O', '0'});
  auto w = word({0, 8}, {left});
  EXPECT_EQ(rule_bowl_from_arcs(w->lattice.cuts, w->cuts[0], w->cuts[1], w->lattice.cells, w->cells[0]), 0)
      << "a single piece";
  EXPECT_EQ(rule_bowl_from_arcs(nullptr, 0, 1, w->lattice.cells, 0), -1);
}

// The same loss breaks an n or an h into strokes that read best as brackets and slashes ("on"
// read "o{\\"): the letter the whole reads is raised to the worst stroke's score. A piece read as a
// letter, strokes that do not stand on one line, or a whole that reads no letter well enough leave
// the cell alone.
TEST_F(MergeRulesTest, ALetterBrokenIntoStrokesReadsAsTheLetter) {
  const Piece stem{{{u"{", 12}, {u"t", 26}}, 10, 31};
  const Piece arch{{{u"\\", 0}, {u"1", 0}}, 9, 30};
  const std::vector<Reading> n = {{u"n", 49}, {u"0", 88}};
  const std::vector<StretchCase> cases = {
      {"the stem and arch of an n", {0, 8, 18}, {stem, arch}, n, {{u"n", 12}, {u"0", 88}}},
      {"an h, its stem an ascender, the whole read best as a letter with a mark", {0, 8, 18},
       {{{{u"[", 4}}, 0, 31}, arch}, {{u"\u00F1", 30}, {u"h", 60}}, {{u"h", 4}, {u"\u00F1", 30}}},
      {"a speck between the strokes", {0, 8, 10, 18}, {stem, {{{u"", 56}}, 27, 30}, arch}, n, {{u"n", 12}, {u"0", 88}}},
      {"a piece read as a letter", {0, 8, 18}, {{{{u"l", 0}, {u"[", 4}}, 10, 31}, arch}, n, {}},
      {"a stroke hanging below the other", {0, 8, 18}, {stem, {{{u")", 0}}, 9, 38}}, n, {}},
      {"one stroke and a speck", {0, 8, 18}, {stem, {{{u".", 0}}, 27, 30}}, n, {}},
      {"strokes wider than a letter", {0, 14, 28}, {stem, arch}, n, {}},
      {"a whole that reads the letter too poorly", {0, 8, 18}, {stem, arch}, {{u"n", 140}}, {}},
      {"a whole that reads the letter better already", {0, 8, 18}, {stem, arch}, {{u"n", 10}}, {}},
      {"a stem read as an apostrophe of its full height", {0, 8, 18}, {{{{u"'", 6}, {u"t", 22}}, 10, 31}, arch}, n,
       {{u"n", 6}, {u"0", 88}}},
      {"an apostrophe high beside a stroke", {0, 8, 18}, {{{{u"'", 6}}, 9, 16}, arch}, n, {}},
  };
  expect_stretch_rule(rule_letter_from_strokes, cases);
  EXPECT_EQ(rule_letter_from_strokes(nullptr, 0, 1, nullptr, 0), -1);
}

// Small print breaks an e into its bow (read as a backslash or bracket) and the ends of its arcs,
// specks at its right ("the" read "tl'':"): the c and e the whole reads are raised to the worst
// piece's score, keeping their order for the dictionary to settle. A bow that is a real bracket or
// mark, or a letter beside it, leave the cell alone.
TEST_F(MergeRulesTest, TheBowOfAnEWithTheEndsOfItsArcsReadsCOrE) {
  const Piece bow{{{u"\\", 0}, {u"'", 34}}, 18, 39};
  const Piece foot{{{u",", 16}, {u"'", 18}}, 32, 39};
  const Piece eye{{{u"'", 16}, {u".", 25}}, 12, 21};
  const std::vector<Reading> ce = {{u"c", 120}, {u"e", 121}};
  const std::vector<StretchCase> cases = {
      {"a bow, its foot and its eye", {0, 8, 12, 17}, {bow, foot, eye}, ce, {{u"c", 16}, {u"e", 17}}},
      {"a bow read as a bracket and the eye", {0, 8, 17}, {{{{u"[", 14}}, 14, 35}, {{{u",", 36}}, 12, 21}},
       {{u"e", 48}, {u"c", 60}}, {{u"e", 36}, {u"c", 48}}},
      {"a c far behind the e stays behind", {0, 8, 17}, {{{{u"[", 14}}, 14, 35}, {{{u",", 36}}, 12, 21}},
       {{u"e", 48}, {u"c", 84}}, {{u"e", 36}, {u"c", 84}}},
      {"a bow read as a tall apostrophe", {0, 8, 17}, {{{{u"'", 7}}, 14, 35}, eye}, ce, {{u"c", 16}, {u"e", 17}}},
      {"a closing bracket and a full stop", {0, 8, 12}, {{{{u")", 0}}, 12, 39}, foot}, ce, {}},
      {"a bow well short of the eye's top", {0, 8, 17}, {{{{u"\\", 0}}, 22, 39}, eye}, ce, {}},
      {"a letter beside the bow", {0, 8, 17}, {bow, {{{u"r", 10}}, 18, 35}}, ce, {}},
      {"a bow alone is no broken letter", {0, 8, 12}, {bow, {{{u"", 56}}, 37, 39}}, ce, {}},
      {"a whole that reads neither c nor e", {0, 8, 12, 17}, {bow, foot, eye}, {{u"r", 40}}, {}},
      {"a whole that reads c too poorly", {0, 8, 12, 17}, {bow, foot, eye}, {{u"c", 240}}, {}},
      {"pieces wider than a letter", {0, 14, 24, 36}, {bow, foot, eye}, ce, {}},
  };
  expect_stretch_rule(rule_open_letter_from_stroke, cases);
  allow({'c', 'C'}, false);
  EXPECT_EQ(run_stretch_rule(rule_open_letter_from_stroke, cases[0]).second,
            (std::vector<Reading>{{u"e", 17}, {u"c", 120}}))
      << "c not allowed, nor a look-alike: only e raised";
  allow({'c', 'C'});
  EXPECT_EQ(rule_open_letter_from_stroke(nullptr, 0, 1, nullptr, 0), -1);
}

// Two broken o side by side ("school" read "schml") give a left arc, their inner arcs touching in
// the middle (read x) and a right arc: a cell over the three is built with the reading "oo".
TEST_F(MergeRulesTest, TwoBowlsWhoseInnerArcsTouchReadOO) {
  const Piece left{{{u"", 12}, {u"(", 14}, {u"t", 20}}, 9, 25};
  const Piece middle{{{u"x", 9}}, 8, 25};
  const Piece right{{{u")", 34}, {u"}", 57}}, 8, 24};
  struct Case {
    const char *what;
    std::vector<int> columns;
    std::vector<Piece> pieces;
    bool built;
  };
  const std::vector<Case> cases = {
      {"two bowls", {0, 8, 24, 33}, {left, middle, right}, true},
      {"a c before the x (a real c)", {0, 8, 24, 33}, {{{{u"c", 0}}, 9, 25}, middle, right}, false},
      {"a middle that reads no x", {0, 8, 24, 33}, {left, {{{u"m", 9}}, 8, 25}, right}, false},
      {"a right arc hanging below (a parenthesis)", {0, 8, 24, 33}, {left, middle, {{{u")", 4}}, 8, 30}}, false},
      {"a group as wide as one bowl", {0, 5, 12, 17}, {left, middle, right}, false},
      {"a group as wide as three bowls", {0, 14, 34, 48}, {left, middle, right}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto w = word(c.columns, c.pieces);
    EXPECT_EQ(rule_double_bowl(w->lattice.cuts, w->cuts[0], w->lattice.cells), c.built ? 1 : 0);
    const int made = cell_to(w->lattice.cuts, w->lattice.cells, w->cuts[0], w->cuts[3]);
    ASSERT_EQ(made >= 0, c.built);
    if (!c.built) continue;
    EXPECT_EQ(lattice::readings_of(w->lattice.cell(made)->candidates), (std::vector<Reading>{{u"oo", 34}}));
    EXPECT_EQ(w->lattice.cut(w->cuts[0])->first_cell, w->cells[0]) << "the left arc stays the newest cell";
    EXPECT_EQ(w->lattice.cut(w->cuts[0])->cell_count, 2);
    EXPECT_EQ(rule_double_bowl(w->lattice.cuts, w->cuts[0], w->lattice.cells), 0) << "made once";
  }
  auto w = word({0, 8, 24, 33}, {left, middle, right});
  EXPECT_EQ(rule_double_bowl(w->lattice.cuts, w->cuts[1], w->lattice.cells), -1) << "the cuts run out";
}

TEST_F(MergeRulesTest, ASoftSignAndAStrokeBecomeTheYery) {
  const Piece soft{{{u"b", 10}, {u"\u044C", 30}}, 10, 30};
  const Piece stroke{{{u"l", 0}, {u"I", 0}, {u"1", 20}}, 11, 30};
  allow({0x44B});
  auto w = word({0, 12, 20}, {soft, stroke});
  ASSERT_EQ(rule_merge_pair_cyrillic_greek(w->lattice.cuts, w->cuts[0], w->lattice.cells), 1);
  // A new cell over both pieces, behind the soft sign in its chain.
  const CharCell *a = w->lattice.cell(w->cells[0]);
  ASSERT_NE(a->next_at_cut, -1);
  EXPECT_EQ(w->lattice.cut(w->cuts[0])->first_cell, w->cells[0]);
  EXPECT_EQ(w->lattice.cut(w->cuts[0])->cell_count, 2);
  const CharCell *yery = w->lattice.cell(a->next_at_cut);
  EXPECT_EQ(yery->right_cut, w->cuts[2]);
  EXPECT_EQ(yery->top, 10);
  EXPECT_EQ(yery->bottom, 30);
  EXPECT_EQ(lattice::readings_of(yery->candidates), (std::vector<Reading>{{u"\u044B", 30}})) << "the score of ь";
  EXPECT_EQ(yery->candidates.body_height[0], 20);
  EXPECT_EQ(yery->score, 30);
  EXPECT_EQ(yery->codes[0], 0x44B);
  EXPECT_EQ(lattice::readings_of(w->lattice.cell(w->cells[1])->candidates),
            (std::vector<Reading>{{u"l", 1}, {u"I", 1}, {u"1", 20}}))
      << "the stroke's sure readings lose their certainty";
  // The capital when the small yery is not allowed.
  allow({0x44B}, false);
  allow({0x42B});
  auto capital = word({0, 12, 20}, {soft, stroke});
  ASSERT_EQ(rule_merge_pair_cyrillic_greek(capital->lattice.cuts, capital->cuts[0], capital->lattice.cells), 1);
  EXPECT_EQ(lattice::text_of(capital->lattice.cell(capital->lattice.cell(capital->cells[0])->next_at_cut)->candidates, 0),
            u"\u042B");
  // An older cell behind the soft sign that ends elsewhere leaves the pair alone.
  auto other = word({0, 12, 20}, {soft, stroke});
  const int older = other->lattice.add_cell(other->cuts[0], other->cuts[1], {{u"h", 50}}, 10, 30);
  const int soft_cell = other->lattice.add_cell(other->cuts[0], other->cuts[1], soft.readings, 10, 30);
  ASSERT_EQ(other->lattice.cell(soft_cell)->next_at_cut, older);
  EXPECT_EQ(rule_merge_pair_cyrillic_greek(other->lattice.cuts, other->cuts[0], other->lattice.cells), 0);
  EXPECT_EQ(other->lattice.cut(other->cuts[0])->cell_count, 3);
  // With none of the strokes allowed the pair stays as it is.
  allow({'I', 'l', '1'}, false);
  auto none = word({0, 12, 20}, {soft, stroke});
  EXPECT_EQ(rule_merge_pair_cyrillic_greek(none->lattice.cuts, none->cuts[0], none->lattice.cells), 0);
  EXPECT_EQ(none->lattice.cell(none->cells[0])->next_at_cut, -1);
  EXPECT_EQ(none->lattice.cell(none->cells[1])->candidates.score[0], 0);
}

TEST_F(MergeRulesTest, AnApostropheBeforeAGreekCapitalBecomesItsTonos) {
  const Piece apostrophe{{{u"'", 20}}, 2, 8};
  const Piece epsilon{{{u"\u0395", 25}, {u"E", 26}}, 4, 30};
  auto build = [&](const std::vector<Piece> &pieces) {
    std::vector<int> columns = {0};
    for (size_t i = 0; i < pieces.size(); ++i) columns.push_back(6 + 12 * static_cast<int>(i));
    return word(columns, pieces);
  };
  auto w = build({apostrophe, epsilon});
  EXPECT_EQ(rule_merge_pair_cyrillic_greek(w->lattice.cuts, w->cuts[0], w->lattice.cells), 0) << "Έ not allowed";
  allow({0x388, 0x38A});
  ASSERT_EQ(rule_merge_pair_cyrillic_greek(w->lattice.cuts, w->cuts[0], w->lattice.cells), 1);
  const CharCell *tonos = w->lattice.cell(w->lattice.cell(w->cells[0])->next_at_cut);
  EXPECT_EQ(tonos->right_cut, w->cuts[2]);
  EXPECT_EQ(lattice::readings_of(tonos->candidates), (std::vector<Reading>{{u"\u0388", 25}})) << "the score of Ε";
  EXPECT_EQ(tonos->candidates.body_height[0], 26);
  EXPECT_EQ(tonos->score, 25);
  // Every allowed capital whose base the letter has, in table order, each from its first base.
  auto i_or_l = build({apostrophe, {{{u"l", 30}, {u"I", 35}, {u"E", 50}}, 4, 30}});
  ASSERT_EQ(rule_merge_pair_cyrillic_greek(i_or_l->lattice.cuts, i_or_l->cuts[0], i_or_l->lattice.cells), 1);
  EXPECT_EQ(lattice::readings_of(
                i_or_l->lattice.cell(i_or_l->lattice.cell(i_or_l->cells[0])->next_at_cut)->candidates),
            (std::vector<Reading>{{u"\u0388", 50}, {u"\u038A", 35}}));
  // An apostrophe placed low, or one before it that is placed low, leaves the pair alone.
  auto low = build({{{{u"'", 20}}, 16, 22}, epsilon});
  EXPECT_EQ(rule_merge_pair_cyrillic_greek(low->lattice.cuts, low->cuts[0], low->lattice.cells), 0);
  auto pair = build({{{{u"'", 20}}, 16, 22}, apostrophe, epsilon});
  EXPECT_EQ(rule_merge_pair_cyrillic_greek(pair->lattice.cuts, pair->cuts[1], pair->lattice.cells), 0);
  auto two = build({apostrophe, apostrophe, epsilon});
  EXPECT_EQ(rule_merge_pair_cyrillic_greek(two->lattice.cuts, two->cuts[1], two->lattice.cells), 1);
}

TEST_F(MergeRulesTest, ACellThatCannotBeHadIsReported) {
  allow({0x44B});
  Lattice l(mem_, 64);
  const std::vector<int> cuts = l.add_cuts({0, 12, 20});
  l.add_cell(cuts[0], cuts[1], {{u"\u044C", 30}}, 10, 30);
  l.add_cell(cuts[1], cuts[2], {{u"I", 0}}, 11, 30);
  for (int i = 0; i < 6; ++i) l.add_cell(cuts[2], cuts[2], {}, 0, 0);  // the first growth step is used up
  ErrorLog::clear();
  TestMemory::allowance() = 0;
  EXPECT_EQ(rule_merge_pair_cyrillic_greek(l.cuts, cuts[0], l.cells), -1);
  TestMemory::reset();
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_RECORD));
}

}  // namespace
