// The page's choice of every shape's reading: the combined score of the evaluation and the
// dictionary value inside and after the choice; the rules that name a winner and their order; the
// classes that take part; candidate sets that become short lists; the stroke set beside an "L";
// a shape read "rn" or "m" that takes the reading the dictionary confirmed; and a dictionary credit
// that reaches only so far behind a sure first reading.
#include <gtest/gtest.h>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/alt_choice.h"
#include "engine/postproc/alt_evaluation.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/candidate_sets.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class AltChoiceTest : public LineTest {
 protected:
  // A session whose shapes are the lists given; the first is the one looked at.
  void shapes(std::vector<CandidateList> lists) {
    std::vector<int> chars(lists.size());
    for (size_t i = 0; i < chars.size(); ++i) chars[i] = static_cast<int>(i);
    start(std::move(lists), chars);
    list_ = cand_get(0);
  }
  void one(CandidateList l) { shapes({l}); }
  void look_at(int i) { list_ = cand_get(i); }
  std::u16string chosen() { return u16(cand_selected_string(s_, list_)); }
  int choose() {
    uint16_t counter = 0;
    return shape_choose_alternative(s_, list_, &counter);
  }
  // Dictionary credits: alternative k read by `hits` words of mean value `mean`.
  void credit(int k, int hits, int mean) {
    cand_w432_op(list_, FOP_ADD, k, hits);
    cand_w448_op(list_, FOP_ADD, k, hits * mean);
  }
  CandidateList *list_ = nullptr;
};

CandidateList scored(std::initializer_list<std::u16string> alts, std::initializer_list<int> scores, int klass = 2,
                     int occurrences = 0) {
  CandidateList l = make_list(alts, klass);
  l.occurrences = static_cast<uint16_t>(occurrences);
  int k = 0;
  for (int v : scores) l.score[k++] = static_cast<uint8_t>(v);
  return l;
}

TEST_F(AltChoiceTest, CombinedScoreWithoutEvidenceIsTheScore) {
  one(scored({u"x", u"y", u"z"}, {255, 0, 0}));
  AltEvalTable t;
  ASSERT_EQ(alteval_evaluate(s_, list_, &t), 3);
  EXPECT_EQ(t.rows[0].alt, 1);
  EXPECT_EQ(t.rows[0].combined, 0);
  EXPECT_EQ(t.rows[1].alt, 2) << "equal combined scores keep the lower alternative first";
  EXPECT_EQ(t.rows[2].alt, 0);
  EXPECT_EQ(t.rows[2].combined, 255);
  EXPECT_EQ(t.rows[0].mean, -1);
  EXPECT_EQ(t.rows[0].support, -1);
}

TEST_F(AltChoiceTest, DictionaryValueDuringAndAfterTheChoice) {
  CandidateList l = scored({u"ab", u"cd"}, {0, 5});
  l.occurrences = 4;
  one(l);
  credit(0, 1, 4);
  int raised = -1;
  r()->pass_counter = -1;  // as the run reset leaves it
  EXPECT_EQ(alteval_dict_value(s_, list_, 0, &raised), 4) << "few hits, close runner-up: the raw value";
  EXPECT_EQ(raised, 0);
  r()->pass_counter = 3;
  EXPECT_EQ(alteval_dict_value(s_, list_, 0, &raised), 4 + 255 * 6 / 255);
  EXPECT_EQ(raised, 10);
}

// "a" read best and sure, "fl" far behind it and read by a dictionary word: the word's credit
// reaches only so far behind a sure first reading; behind a doubtful one it always counts.
TEST_F(AltChoiceTest, TheDictionaryReachesOnlySoFarBehindASureReading) {
  struct Case {
    const char *name;
    int first, second;
    bool credited;
  } cases[] = {
      {"sure first, word far behind", 0, 84, false},
      {"sure first, word at the reach", 0, 80, true},
      {"sure first, one point past the reach", 10, 91, false},
      {"doubtful first, word far behind", 11, 200, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    one(scored({u"a", u"fl"}, {c.first, c.second}, 2, 1));
    credit(1, 1, 8);
    r()->pass_counter = 3;
    int raised = -1;
    EXPECT_EQ(alteval_dict_value(s_, list_, 1, &raised) != 0, c.credited);
    AltEvalTable t{};
    alteval_collect(s_, list_, &t);  // the rows stand in alternative order until ranked
    EXPECT_EQ(t.rows[1].hits != 0, c.credited);
  }
}

TEST_F(AltChoiceTest, RulesNameTheWinnerInOrder) {
  struct Case {
    const char *what;
    CandidateList list;
    std::u16string want;
  };
  std::vector<Case> cases = {
      {"0/0 with % second and any hits", scored({u"0/0", u"%"}, {0, 30}, 2, 2), u"%"},
      {"a dotless i on top", scored({u"i", u"\u0131"}, {40, 0}), u"\u0131"},
      {"% first with further hits wins before the slash rule", scored({u"%", u"l", u"/"}, {100, 0, 10}), u"%"},
  };
  std::vector<CandidateList> lists;
  for (const Case &c : cases) lists.push_back(c.list);
  shapes(lists);
  credit(0, 1, 3);
  look_at(2);
  tally_w45_add(s_, list_, 0, 1);
  list_->score2[1] = 140;  // the stroke and the slash rule would choose the slash
  list_->score2[2] = 200;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    look_at(static_cast<int>(i));
    AltEvalTable t;
    const int n = alteval_evaluate(s_, list_, &t);
    int k = -1;
    ASSERT_EQ(alts_rule_cascade(s_, list_, &t, n, &k), 1);
    EXPECT_EQ(u16(cand_alt_string(s_, list_, k)), cases[i].want);
    choose();
    EXPECT_EQ(chosen(), cases[i].want);
    EXPECT_EQ(cand_class(list_), 2);
  }
}

TEST_F(AltChoiceTest, ClassesThatTakePart) {
  start({scored({u"y", u"x"}, {50, 0}, 3), scored({u"y", u"x"}, {50, 0}, 12)}, {0, 1});
  LexCell *cell = lexcell_of(s_, 0);
  ASSERT_NE(cell, nullptr);
  cell->count = 0;
  r()->pass_counter = -1;
  uint16_t evaluated = 0;
  EXPECT_EQ(shapes_choose_alternatives(s_, &evaluated), 0);
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(cand_selected(cand_get(0)), 0) << "class 3 keeps its state";
  EXPECT_EQ(cand_selected(cand_get(1)), 1) << "class 12 takes part";
  EXPECT_EQ(cell->count, 2) << "every shape's dictionary cell is rebuilt";
  EXPECT_EQ(r()->pass_counter, 3);

  cand_set_selected(cand_get(1), FOP_SET, 0);
  cand_class_op(cand_get(1), FOP_SET, 12);
  r()->flags = static_cast<uint16_t>((r()->flags | PPF_FALLBACK_LEXICON) & ~PPF_CELL_DISPATCH);
  cell->count = 0;
  EXPECT_EQ(shapes_choose_alternatives(s_, &evaluated), 0);
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(cand_selected(cand_get(1)), 0) << "weak dictionaries without the cell dispatch: nothing takes part";
  EXPECT_EQ(cell->count, 2);
}

TEST_F(AltChoiceTest, CandidateSetsAndShortLists) {
  struct Case {
    const char *what;
    CandidateList list;
    std::vector<int> shortlist;  // empty: none
    std::u16string selected;
  };
  std::vector<Case> cases = {
      {"an apostrophe with a comma second", scored({u"'", u","}, {0, 5}), {0, 1}, u"'"},
      {"two rows nothing tells apart", scored({u"x", u"y"}, {0, 0}), {0, 1}, u"x"},
      {"a set of one selects the top reading unconfirmed", scored({u"y", u"x"}, {100, 0}), {}, u"x"},
      {"at most four stay", scored({u"l", u"I", u"1", u"ll", u"Il", u"1l"}, {0, 1, 2, 3, 4, 5}), {0, 1, 2, 3}, u"l"},
  };
  std::vector<CandidateList> lists;
  for (const Case &c : cases) lists.push_back(c.list);
  shapes(lists);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.what);
    look_at(static_cast<int>(i));
    choose();
    EXPECT_EQ(chosen(), c.selected);
    std::vector<int> got;
    for (int j = 0; j < cand_shortlist_len(list_); ++j) got.push_back(cand_shortlist_at(list_, j));
    EXPECT_EQ(got, c.shortlist);
    EXPECT_EQ(cand_class(list_), c.shortlist.empty() ? 2 : 10);
  }
}

// A plain bar whose dictionary-confirmed readings are "L" and the stroke (a lower-case "l" in
// "will"): the stroke set keeps the stroke beside the "L" so that the line passes decide per word;
// only a wide score gap leaves the "L" alone, and a letter without "L" keeps the incoming set.
TEST_F(AltChoiceTest, StrokeSetKeepsTheStrokeBesideAnL) {
  struct Row {
    int alt;
    bool stroke;
    int score;
  };
  struct Case {
    const char *what;
    std::vector<Row> rows;
    std::vector<int> want;
  };
  one(scored({u"[", u"L", u"t", u"\u0001"}, {0, 0, 0, 0}));
  const int gap = tune_t_score_gap_wide(s_);
  ASSERT_GT(gap, 0);
  std::vector<Case> cases = {
      {"L and the stroke equally good", {{1, false, 0}, {3, true, 0}}, {0, 1}},
      {"the stroke far behind the L", {{1, false, 0}, {3, true, gap}}, {0}},
      {"a letter without L on top", {{2, false, 0}, {3, true, 0}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AltEvalTable t{};
    const int n = static_cast<int>(c.rows.size());
    for (int j = 0; j < n; ++j) {
      AltEval &e = t.rows[j];
      e.alt = c.rows[j].alt;
      e.score = c.rows[j].score;
      e.mean = 0;
      e.length = 1;
      e.flags_a = c.rows[j].stroke ? static_cast<uint32_t>(ALTA_STROKES) : 0u;
    }
    int32_t set[ALT_SET_MAX] = {};
    const int size = alts_stroke_set(s_, list_, &t, set, n, 0);
    EXPECT_EQ(std::vector<int>(set, set + size), c.want);
  }
}

TEST_F(AltChoiceTest, RnOrMTakesTheReadingTheDictionaryKnows) {
  CandidateList l = scored({u"rn", u"m"}, {0, 10});
  l.occurrences = 4;
  shapes({l, l});
  for (int confirmed : {0, 1}) {
    look_at(confirmed);
    credit(confirmed, 4, 10);
  }
  const std::vector<uint16_t> weights(r()->param_a + 2, r()->param_a + 6);
  uint16_t evaluated = 0;
  EXPECT_EQ(shapes_choose_alternatives(s_, &evaluated), 0);
  EXPECT_EQ(evaluated, 2);
  for (int confirmed : {0, 1}) {
    look_at(confirmed);
    EXPECT_EQ(cand_selected(list_), confirmed);
    // Chosen and confirmed; the n of "rn" has a variant group (class 4).
    EXPECT_EQ(cand_class(list_), confirmed == 0 ? 4 : 3);
  }
  EXPECT_EQ(std::vector<uint16_t>(r()->param_a + 2, r()->param_a + 6), weights) << "weights restored";
}

// Figures in a table: the recogniser reads "8" best, but the position evidence, which cannot tell
// one digit from another (nor one opening or closing bracket from another), ranks "0" higher.
// Between two such readings the first stays; the same evidence still lets a letter win over it.
TEST_F(AltChoiceTest, ReadingsTheEvidenceCannotSplitKeepTheFirst) {
  auto supported = [](std::initializer_list<std::u16string> alts) {
    CandidateList l = scored(alts, {0, 4, 10}, 2, 13);
    l.flags |= CAND_FLAG_SUPPORT;
    l.w546[0] = 40;
    l.w546[2] = 40;
    return l;
  };
  const struct {
    std::initializer_list<std::u16string> alts;
    std::u16string want;
  } cases[] = {{{u"8", u"0", u"6"}, u"8"},
               {{u"(", u"{", u"c"}, u"("},
               {{u")", u"]", u"y"}, u")"},
               {{u"8", u"B", u"6"}, u"B"},
               {{u"(", u"]", u"c"}, u"]"}};
  for (const auto &c : cases) {
    one(supported(c.alts));
    choose();
    EXPECT_EQ(chosen(), c.want) << std::string(c.alts.begin()->begin(), c.alts.begin()->end());
  }
}

}  // namespace
