// Candidate lists: the string accessors with their clamps, the counters with their saturation,
// the rows of a run, searches, the short-list choice and changes of the alternatives.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/tests/pp_test_support.h"
#include "engine/postproc/ustr.h"

namespace {

bool reported(int code) { return ErrorLog::contains(MOD_POSTPROC, SEV_ERROR, code); }
// The text must end in a zero code, since the u16string constructor reads up to it. A null pointer
// turns into a visible "<null>", so a failed lookup shows as a mismatch and not as a crash.
std::u16string str(const uint16_t *s) { return s == nullptr ? u"<null>" : std::u16string(reinterpret_cast<const char16_t *>(s)); }

// Tests fill fake_.lists, and fake_.shape_of where it matters, before start(), because the start
// works on those lists. Afterwards they change the same lists in place through list() and the rows
// through s_->record.
class CandTest : public PpTest {
 protected:
  // A session with an open page and the run's rows for the fake shape base.
  void start(int language = 1) {
    svc_ = fake_.services();
    // The services go in before the session is created. The table is a member, so its address
    // stays valid for the whole test and not just during start().
    pp_services_install(&svc_);
    s_ = create(language);
    ASSERT_NE(s_, nullptr);
    uint8_t allowed[1280];
    std::memset(allowed, 1, sizeof allowed);
    ASSERT_EQ(pp_command(s_, 7, reinterpret_cast<intptr_t>(allowed), 0), 0);
    ASSERT_EQ(pp_command(s_, 1, 0, 0), 0);
    ASSERT_EQ(pp_entry_tables_alloc(s_), 0);
  }
  // Points into the fake's vector, so adding or replacing lists after taking the pointer would
  // leave it dangling.
  CandidateList *list(int i) { return &fake_.lists[static_cast<size_t>(i)]; }
  PpServices svc_{};
  PpSession *s_ = nullptr;
};

TEST_F(CandTest, RunStartPreparesEveryShape) {
  fake_.lists = {make_list({u"ab", u"c", u"def"}), make_list({}), make_list({u"("})};
  start();
  EXPECT_EQ(list(0)->entry_id, 0);
  EXPECT_EQ(list(2)->entry_id, 2);
  EXPECT_EQ(str(cand_alt_string(s_, list(0), 2)), u"def");
  // Each alternative is stored with its closing zero: "ab" takes 3 words and "c" takes 2, so "def"
  // begins at word 5.
  EXPECT_EQ(s_->record->altstats[0].offsets[2], 5);
  // An empty list answers the reject from every string accessor.
  for (const uint16_t *t : {cand_alt_string(s_, list(1), 0), cand_selected_string(s_, list(1)),
                            cand_string(s_, list(1)), cand_text(s_, list(1))})
    EXPECT_EQ(str(t), u"\u001F");
  EXPECT_EQ(tally_w53(s_, list(2)), 1) << "a single opening bracket";
  EXPECT_EQ(tally_w53(s_, list(0)), 0);
  // With the rows gone the stored offsets are gone too, and the accessor has to arrive at the same
  // word 5 from the strings themselves.
  pp_entry_tables_free(s_);
  EXPECT_EQ(cand_alt_string(s_, list(0), 2), list(0)->codes + 5) << "offsets counted without rows";
}

TEST_F(CandTest, StringIndexesAreClampedWithTheirCodes) {
  fake_.lists = {make_list({u"l", u"I", u"x"})};
  start();
  CandidateList *l = list(0);
  // The three accessors clamp a bad selection alike, but each reports its own code, so the log
  // tells which one met it.
  const struct {
    const uint16_t *(*get)(PpSession *, CandidateList *);
    int code;
  } selected[] = {{cand_selected_string, 0x767}, {cand_string, 0x769}, {cand_text, 0x766}};
  ErrorLog::clear();
  // Index 9 in a list of three falls back to the last alternative, index 2.
  EXPECT_EQ(str(cand_alt_string(s_, l, 9)), u"x");
  EXPECT_TRUE(reported(0x768));
  ErrorLog::clear();
  EXPECT_EQ(str(cand_alt_string_quiet(s_, l, 9)), u"x");
  EXPECT_TRUE(ErrorLog::reports().empty());
  l->selected = 5;
  for (const auto &a : selected) {
    ErrorLog::clear();
    EXPECT_EQ(str(a.get(s_, l)), u"x");
    EXPECT_TRUE(reported(a.code)) << a.code;
  }
  // With a valid selection, cand_text also records state in the list: the selection is saved and
  // variant_result becomes 1. Reading another alternative through cand_text_of must leave the
  // selection where it was.
  l->selected = 1;
  EXPECT_EQ(str(cand_text(s_, l)), u"I");
  EXPECT_EQ(l->saved_selection, 1);
  EXPECT_EQ(l->variant_result, 1);
  EXPECT_EQ(str(cand_text_of(s_, l, 0)), u"l");
  EXPECT_EQ(l->selected, 1);
}

TEST_F(CandTest, ADamagedListStaysInsideItself) {
  CandidateList l = make_list({u"ab"});
  l.count = 200;  // more than eight alternatives
  // No zero is left anywhere in the code area, so a plain string walk would run out of the list.
  // The accessors must end the text themselves: alternative 0 becomes 63 codes with the zero at
  // codes[63], and alternative 7 is empty.
  for (int i = 0; i < CAND_CODE_AREA_WORDS; ++i) l.codes[i] = 'z';
  fake_.lists = {l};
  start();
  CandidateList *d = list(0);
  EXPECT_EQ(ustr_len(cand_alt_string(s_, d, 7)), 0);
  EXPECT_EQ(ustr_len(cand_alt_string(s_, d, 0)), 63);
  EXPECT_EQ(d->codes[63], 0);
  // The index is held to the eight scores there are, whatever the count of 200 claims.
  EXPECT_EQ(cand_score(d, 50), d->score[7]);
  EXPECT_EQ(cand_find_code(s_, d, 'q'), 0);
}

TEST_F(CandTest, CountersSaturateAndGuard) {
  CandidateList l = make_list({u"a", u"b"});
  l.w448[1] = 0xFFF8;
  l.w432[0] = 3;
  fake_.lists = {l};
  start();
  CandidateList *c = list(0);
  // 0xFFF8 + 10 would pass 0xFFFF, so the sum stays as it was and is not raised to the limit; the
  // flag is set all the same.
  cand_w448_op(c, FOP_ADD, 1, 10);
  EXPECT_EQ(c->w448[1], 0xFFF8);
  EXPECT_NE(c->flags & CAND_FLAG_SUM_ADDED, 0);
  // Taking 5 from 3 is refused as a whole and leaves 3, while taking exactly 3 is carried out and
  // gives 0.
  cand_w432_op(c, FOP_SUB, 0, 5);
  EXPECT_EQ(c->w432[0], 3);
  cand_w432_op(c, FOP_SUB, 0, 3);
  EXPECT_EQ(c->w432[0], 0);
  // The low 16 bits of 0x20000 are zero, so an add cut to 16 bits would change nothing; here the
  // counter goes to its limit, unlike w448 above, which keeps its old value.
  cand_w432_op(c, FOP_ADD, 0, 0x20000);
  EXPECT_EQ(c->w432[0], 0xFFFF) << "an add never wraps";
  cand_occurrences_op(c, FOP_SUB, 4);
  EXPECT_EQ(c->occurrences, 0);
  cand_occurrences_op(c, FOP_SET, 7);
  cand_occurrences_op(c, FOP_XOR, 1);  // not supported: nothing
  EXPECT_EQ(c->occurrences, 7);
  c->w432[1] = 4;
  c->w448[1] = 10;
  EXPECT_EQ(cand_mean(c, 1), 3);  // (10 + 2) / 4
  EXPECT_EQ(cand_mean(c, 0), 0) << "0 when the count is 0";
  cand_w546_op(c, FOP_ADD, 0, 3);
  EXPECT_NE(c->flags & CAND_FLAG_SUPPORT, 0);
  cand_w546_op(c, FOP_CLEAR, 0, 0);
  EXPECT_EQ(c->w546[0], 0);
  altrow_w24_add(s_, c, 0, 0xFFFE);
  altrow_w24_add(s_, c, 0, 1);
  EXPECT_EQ(altrow_w24(s_, c, 0), 0xFFFE) << "the result would reach 0xFFFF";
  altrow_w0_op(s_, c, FOP_ADD, 0, 2);
  EXPECT_NE(c->flags & CAND_FLAG_STAT_ADDED, 0);
  // Stored sizes are scaled by a left shift: 5 << 2 is 20 and 10 << 2 is 40.
  c->scale_shift = 2;
  c->value[1] = 5;
  c->height = 10;
  EXPECT_EQ(cand_value_scaled(c, 1), 20);
  EXPECT_EQ(cand_height(c), 40);
  c->value[0] = 0;
  cand_fill_zero_values(c);
  EXPECT_EQ(c->value[0], 20);
}

TEST_F(CandTest, RowsAndTallies) {
  fake_.lists = {make_list({u"x"}, 10), make_list({u"y"})};
  start();
  CandidateList *c = list(0);
  // Index 11 is turned down and index 10 is the last one tried that is taken. Both are read back
  // afterwards, so a write that spilled into the neighbour would show.
  altrow_set_b100(s_, c, FOP_SET, 11, 7);
  EXPECT_EQ(altrow_b100(s_, c, 10), 0);
  altrow_set_b100(s_, c, FOP_SET, 10, 7);
  EXPECT_EQ(altrow_b100(s_, c, 10), 7);
  EXPECT_EQ(altrow_b100(s_, c, 11), 0);
  // Each code adds its own value as the amount, so two codes sharing a tally would give a wrong
  // number in the next loop.
  for (int code : {34, 171, 47, 39, 44, 176}) cand_punct_tally_add(s_, c, code, code);
  for (int code : {34, 171, 47, 39, 44, 176}) EXPECT_EQ(cand_punct_tally(s_, c, code), code);
  EXPECT_EQ(cand_punct_tally(s_, c, 'q'), 47) << "another code reads the slash tally";
  tally_w25_add_by_id(s_, 1, 0, 3);
  EXPECT_EQ(tally_w25(s_, list(1), 0), 3);
  EXPECT_EQ(tally_w25_by_id(s_, 99, 0), 0) << "an entry outside the rows";
  tally_w25_add_by_id(s_, 99, 0, 3);
  tally_w8_add(s_, c, 0x100 + 2, 5);
  EXPECT_EQ(tally_w8(s_, c, 2), 5) << "n is taken as a byte";
  // 10 / 4 is 2.5 and the answer is 3: the mean is rounded, not cut.
  s_->record->altstats[0].mean_count = 4;
  s_->record->altstats[0].mean_total = 10;
  EXPECT_EQ(altrow_mean51(s_, c), 3);
  // Without rows, getters answer 0 and changers do nothing.
  pp_entry_tables_free(s_);
  altrow_w24_add(s_, c, 0, 5);
  EXPECT_EQ(altrow_w24(s_, c, 0), 0);
}

TEST_F(CandTest, Searches) {
  fake_.lists = {make_list({u"l", u"I", u"l"}), make_list({u"o", u"a", u"x"}), make_list({u"Il", u"il"})};
  start();
  const auto l = codes(u"l"), I = codes(u"I"), q = codes(u"q");
  // "l" is stored at indexes 0 and 2, which shows the conventions: cand_find answers the last
  // match counted from 1, leaving 0 for no match, and cand_find_pos answers the same match counted
  // from 0.
  EXPECT_EQ(cand_find(s_, list(0), l.data()), 3);
  EXPECT_EQ(cand_find_pos(s_, list(0), l.data()), 2);
  EXPECT_EQ(cand_find(s_, list(0), q.data()), 0);
  // The checked search passes over matches whose w25 tally is zero; once alternative 2 has a tally
  // of 1, it is found as 3.
  EXPECT_EQ(cand_find_checked(s_, list(0), l.data()), 0);
  tally_w25_add_by_id(s_, 0, 2, 1);
  EXPECT_EQ(cand_find_checked(s_, list(0), l.data()), 3);
  EXPECT_EQ(cand_find_code(s_, list(0), 'I'), 2);
  // This search answers the first of the two "l" alternatives, also counted from 1.
  EXPECT_EQ(cand_find_last_code(s_, list(0), 'l'), 1);
  EXPECT_EQ(cand_leading_match(s_, list(0), I.data()), 0) << "only score-0 alternatives";
  EXPECT_EQ(cand_leading_match(s_, list(0), l.data()), 1);
  EXPECT_EQ(cand_has_o_and_a(s_, list(1)), 2);
  EXPECT_EQ(cand_has_o_and_a(s_, list(0)), 0);
  const auto lower = codes(u"a"), upper = codes(u"A");
  // Capital "A" and "X" meet the stored "a" and "x", as case is folded; both texts must be
  // present, so "a" with "q" fails.
  EXPECT_EQ(cand_has_both_folded(s_, list(1), upper.data(), codes(u"X").data()), 1);
  EXPECT_EQ(cand_has_both_folded(s_, list(1), lower.data(), q.data()), 0);
  // "Il" meets the alternative "il" with one I/i pair.
  EXPECT_EQ(cand_match_i_variants(s_, list(2), codes(u"Il").data()), 2);
  EXPECT_EQ(cand_match_i_variants(s_, list(0), codes(u"l").data()), 0) << "no I/i pair";
  EXPECT_EQ(cand_match_stem_variants(s_, list(0), codes(u"l").data()), 1);
  // The short list holds 0 and 2, so alternative 1 passes only because it is the selected one.
  list(0)->selected = 1;
  list(0)->shortlist_len = 2;
  list(0)->shortlist[0] = 0;
  list(0)->shortlist[1] = 2;
  EXPECT_TRUE(cand_in_shortlist(list(0), 1));
  EXPECT_TRUE(cand_in_shortlist(list(0), 2));
}

TEST_F(CandTest, WordsAndTextClasses) {
  fake_.lists = {make_list({u"aB", u"Ab", u"ab", u"12"})};
  start();
  CandidateList *c = list(0);
  EXPECT_EQ(cand_is_word(s_, c), 1) << "a case break";
  // Tests "Ab" by its index while the selection is still on "aB"; selecting it next must give the
  // same answer.
  EXPECT_EQ(cand_alt_is_word(s_, c, 1), 0);
  c->selected = 1;
  EXPECT_EQ(cand_is_word(s_, c), 0);
  s_->record->option15 = 1;
  EXPECT_EQ(cand_is_word(s_, c), 1) << "capitalised, with option 15";
  EXPECT_EQ(cand_text_class(s_, c), 28);
  c->selected = 3;
  EXPECT_EQ(cand_text_class(s_, c), 32);
}

TEST_F(CandTest, ShortListChoice) {
  CandidateList l = make_list({u"a", u"o", u"e"}, 10);
  // Short-list entries are alternative indexes in order of preference. With equal scores of 4 the
  // first entry, 2, wins and "e" is answered, although "o" is stored before it.
  l.shortlist_len = 2;
  l.shortlist[0] = 2;
  l.shortlist[1] = 1;
  l.w432[1] = l.w432[2] = 1;
  l.score[1] = l.score[2] = 4;
  fake_.lists = {l, make_list({u"\u0001", u"l"}, 11), make_list({u"a"}, 5)};
  fake_.lists[1].shortlist_len = 2;
  fake_.lists[1].shortlist[0] = 0;
  fake_.lists[1].shortlist[1] = 1;
  fake_.lists[1].w432[1] = 1;
  start();
  // Starts at -1, so a count that was never written cannot pass for the expected 2.
  int n = -1;
  EXPECT_EQ(str(cand_shortlist_choice(s_, list(0), &n)), u"e");
  EXPECT_EQ(n, 2);
  list(0)->score[1] = 3;
  EXPECT_EQ(cand_shortlist_choice(s_, list(0), &n), nullptr) << "two entries, different scores";
  EXPECT_EQ(cand_shortlist_choice(s_, list(1), &n), nullptr) << "a stroke stored first";
  EXPECT_EQ(cand_shortlist_choice(s_, list(2), &n), nullptr) << "class 5";
}

TEST_F(CandTest, SetSingleRewritesIntoLatinAndBoundsTheText) {
  fake_.lists = {make_list({u"x", u"y"}), make_list({u"x"})};
  start(32);  // Russian: the Cyrillic option
  CandidateList *c = list(0);
  // Selects the second alternative first, so that the reset to 0 by cand_set_single can be seen.
  c->selected = 1;
  cand_set_single(s_, c, FOP_SET, codes(u"\u0441\u043E").data());
  EXPECT_EQ(str(c->codes), u"co");
  EXPECT_EQ(c->count, 1);
  EXPECT_EQ(c->selected, 0);
  EXPECT_EQ(c->score[0], 0);
  cand_set_single(s_, c, FOP_SET, codes(u"\u0436").data());
  EXPECT_EQ(str(c->codes), u"\u0436") << "no Latin look-alike: the text as it is";
  // 100 codes are cut to 62, which leaves the last words of the 64 checked here for the closing
  // zero.
  std::u16string long_text(100, u'q');
  cand_set_single(s_, list(1), FOP_SET, codes(long_text).data());
  EXPECT_EQ(ustr_len(list(1)->codes), 62);
  EXPECT_EQ(list(1)->codes[63], 0);
  CandidateList *empty = list(1);
  empty->count = 0;
  cand_fill_empty(empty);
  EXPECT_EQ(str(empty->codes), u"\u001F");
}

TEST_F(CandTest, ShapeStatisticsTable) {
  fake_.lists = {make_list({u"a"}), make_list({u"b"})};
  // Character 0 has shape 1 and character 1 has no shape.
  fake_.shape_of = {1, -1};
  start();
  ASSERT_EQ(shape_stats_alloc(s_), 0);
  // Rows are 16 words per shape, so word 3 of shape 1 is at 16 + 3 = 19. Shape -1 would index
  // before the table, and k = 16 would reach into the row after, so both must answer 0.
  s_->record->shape_stats[16 + 3] = 9;
  EXPECT_EQ(shape_stats_word(s_, 0, 3), 9);
  EXPECT_EQ(shape_stats_word(s_, 1, 3), 0) << "a separator";
  EXPECT_EQ(shape_stats_word(s_, 0, 16), 0) << "k outside the row";
}

}  // namespace
