// The dictionary search over words of a line record: dictionary cells made from candidate lists,
// the typed walk with its joins, trailers and possessives, the plain and identifier walks, the
// mask and link walks of compounds, the compound word search, number readings, the word-end check, credits and the
// records the searches leave in the word store.
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/lexicon/lex_case.h"
#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_credit.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/lex_numbers.h"
#include "engine/lexicon/lex_scripts.h"
#include "engine/lexicon/lex_search_steps.h"
#include "engine/lexicon/lex_spell.h"
#include "engine/lexicon/lex_string_checks.h"
#include "engine/lexicon/lex_walk.h"
#include "engine/lexicon/line_readings.h"
#include "engine/postproc/final_word_passes.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/lexicon/tests/lex_test_support.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_services.h"

namespace {

// The shape services are plain function pointers without a context argument, so the lists reach
// them through this pointer. SearchTest::line sets it to the fixture's own lists_ before it builds
// the entry tables.
std::vector<CandidateList> *g_lists = nullptr;
int f_count(int *n) {
  *n = static_cast<int>(g_lists->size());
  return 0;
}
// Position and id are the same number, so shape id i is list i, and a cell whose entry is i reads
// list i.
int f_index(int i, int *id) {
  *id = i;
  return 0;
}
// An id outside the lists gives null. A valid one gives the list itself and not a copy, which is
// why the credits a search writes can be read back from lists_ afterwards.
CandidateList *f_get(int id) {
  return id >= 0 && static_cast<size_t>(id) < g_lists->size() ? &(*g_lists)[static_cast<size_t>(id)] : nullptr;
}
// Serves for locking and unlocking alike; the lists stay where they are, so there is nothing to do
// but report 0.
int f_lock() { return 0; }

// A candidate list of the given alternatives, scores 0, 10, 20, ...
CandidateList list_of(std::initializer_list<std::u16string> alternatives, int klass = 1) {
  CandidateList l{};
  l.klass = static_cast<uint8_t>(klass);
  int at = 0, k = 0;
  for (const auto &a : alternatives) {
    // The alternatives lie one behind the other, each closed by a 0: {"c", "e"} is stored as c 0 e
    // 0. Together with their zeros they must fit into codes.
    for (char16_t c : a) l.codes[at++] = c;
    l.codes[at++] = 0;
    l.score[k] = static_cast<uint8_t>(10 * k);
    ++k;
  }
  l.count = static_cast<uint8_t>(k);
  l.entry_id = 0xFFFF;
  l.variant_result = 255;
  return l;
}

const std::vector<std::u16string> kFill = {u"dog", u"fig", u"gnu", u"hat", u"ink", u"jam", u"kit", u"lap",
                                           u"mud", u"nut", u"owl"};

// A test calls open or start, then line, then search or one of the walks, and may call line again
// for another word. The session stays locked from start until TearDown, so r_ can be read directly
// in between.
class SearchTest : public LexTest {
 protected:
  // A session of `language` with the words, its page allowing Latin codes, its run tables made
  // from the candidate lists, and the word store ready.
  void open(int language, const char *name, std::vector<std::u16string> words, uint8_t flag = 0,
            uint8_t options = 0) {
    // The fill words bring enough sections for a trusted dictionary; with a few words alone it
    // would be a fallback dictionary. They are part of the list too, so "hat" or "dog" can be
    // found by any test that uses open.
    words.insert(words.end(), kFill.begin(), kFill.end());
    ytr::FileSpec spec = spec_with_words(static_cast<uint16_t>(language), words);
    spec.flag = flag;
    spec.options = options;
    host_.files[name] = file_bytes(spec);
    start(language);
  }
  // The session of `language` over the language files in the host, as `open` leaves it.
  void start(int language) {
    s_ = create(language);
    ASSERT_NE(s_, nullptr);
    r_ = lock(s_);
    std::vector<uint8_t> allowed(PP_CODES, 0);
    // Codes 32 to 382 are allowed, which takes in accented Latin letters such as ü (252) but
    // leaves out Greek and Cyrillic.
    for (int c = 32; c < 383; ++c) allowed[c] = 1;
    ASSERT_EQ(pp_command(s_, 7, reinterpret_cast<intptr_t>(allowed.data()), 0), 0);
    ASSERT_EQ(wordstore_prepare(s_), 0);
    rec_ = std::make_unique<LineRecord>();
  }
  // The line: one cell per list.
  void line(std::vector<CandidateList> lists) {
    // The lists move into the member first and g_lists is pointed at it afterwards, since the
    // services hand out pointers into that vector for as long as the line is in use.
    lists_ = std::move(lists);
    g_lists = &lists_;
    // The engine's own services with the shape functions replaced. The copy goes into the member
    // services_ because a pointer to it is installed and has to stay valid after this function
    // returns.
    PpServices svc = pp_engine_services();
    svc.shapebase_count = f_count;
    svc.shape_index_at = f_index;
    svc.shape_get = f_get;
    svc.shapebase_lock_all = f_lock;
    svc.shapebase_unlock_all = f_lock;
    services_ = svc;
    pp_services_install(&services_);
    // The tables are made from the candidate lists, so this comes after the services that supply
    // the lists have been installed.
    ASSERT_EQ(pp_entry_tables_alloc(s_), 0);
    *rec_ = LineRecord{};
    for (size_t i = 0; i < lists_.size(); ++i) rec_->cells[i].entry = static_cast<uint16_t>(i);
    rec_->cell_count = static_cast<int>(lists_.size());
    // Words that a search appended to the entry for the previous line are released here, before
    // the entry is overwritten and its hold on them is lost.
    if (s_ != nullptr) lines_free_words(s_, &entry_, 1);
    entry_ = LineEntry{};
    entry_.items = static_cast<uint16_t>(lists_.size());
  }
  void TearDown() override {
    if (s_ != nullptr) {
      // The entry's words, the entry tables and the word store go while the session is still
      // locked and alive; unlocking and destroying it come last. The services are uninstalled
      // after that, as services_ ends with the fixture.
      lines_free_words(s_, &entry_, 1);
      pp_entry_tables_free(s_);
      wordstore_release(s_);
      unlock(s_);
      pp_session_destroy(s_);
    }
    pp_services_install(nullptr);
    LexTest::TearDown();
  }
  // As the tests below use the flags, 0x80 added to 0x6000 asks for the compound search in German,
  // and 0x8000 leaves out the join with the next text line. A credit of 1 lets the words found
  // credit the alternatives that read them.
  int search(int flags, int credit = 0) { return lex_search_line(s_, &entry_, rec_.get(), 0, flags, credit, 0); }
  // The readings in the word store: tag and choice bytes.
  std::vector<std::pair<int, std::vector<int>>> store() const {
    std::vector<std::pair<int, std::vector<int>>> out;
    // A record is a length n, a tag and n choice bytes. "cut" read with the second alternative of
    // its middle cell lies there as 3, 0x80, 0, 1, 0, and the next record starts 2 + n bytes
    // further on.
    for (uint32_t at = 0; at + 2 <= r_->store_length;) {
      const int n = r_->store[at], tag = r_->store[at + 1];
      std::vector<int> bytes(r_->store + at + 2, r_->store + at + 2 + n);
      out.emplace_back(tag, bytes);
      at += 2 + static_cast<uint32_t>(n);
    }
    return out;
  }
  PpSession *s_ = nullptr;
  PpSessionRecord *r_ = nullptr;
  std::unique_ptr<LineRecord> rec_;
  std::vector<CandidateList> lists_;
  PpServices services_{};
  LineEntry entry_{};
};

TEST_F(SearchTest, CellsDigestTheirLists) {
  open(1, "eng.ytr", {u"cat"});
  // The first cell has plain letters, the second has readings with hyphens, slashes, an opening
  // mark and an apostrophe, and the third, of class 5, has a number. The later checks address the
  // readings by their place in these lists.
  line({list_of({u"c", u"e"}), list_of({u"a-b/", u"\"(", u"ab-", u"l'a"}, 1), list_of({u"12.5"}, 5)});
  const LexCell *c0 = lexcell_of(s_, 0);
  ASSERT_NE(c0, nullptr);
  EXPECT_EQ(c0->count, 2);
  EXPECT_EQ(c0->trial_len, 2);
  const LexCell *c1 = lexcell_of(s_, 1);
  EXPECT_EQ(c1->alt[0].flags & 0x1C0u, 0u) << "a hyphen and a slash clear all three join bits";
  EXPECT_EQ(c1->alt[1].flags & LEXALT_OPENING, static_cast<uint32_t>(LEXALT_OPENING));
  // "ab-" has one hyphen and ends in it, so it carries all three hyphen bits, and because of it
  // the whole cell is marked as having a hyphen end.
  EXPECT_EQ(c1->alt[2].flags & (LEXALT_HYPHEN | LEXALT_ENDS_HYPHEN | LEXALT_LAST_HYPHEN),
            static_cast<uint32_t>(LEXALT_HYPHEN | LEXALT_ENDS_HYPHEN | LEXALT_LAST_HYPHEN));
  EXPECT_EQ(c1->alt[3].flags & LEXALT_APOSTROPHE, static_cast<uint32_t>(LEXALT_APOSTROPHE));
  EXPECT_EQ(c1->flags & LEXCELL_HYPHEN_END, static_cast<uint32_t>(LEXCELL_HYPHEN_END));
  const LexCell *c2 = lexcell_of(s_, 2);
  EXPECT_EQ(c2->trial_len, 1) << "class 5: the selected alternative";
  EXPECT_NE(c2->alt[0].flags & LEXALT_NUMERIC, 0u);
  EXPECT_EQ(c2->trial2_len, 1);
  EXPECT_EQ(c0->alt[1].case_byte, 1) << "e is small-shaped";
}

TEST_F(SearchTest, TrialLengthStopsAtAPoorScore) {
  open(1, "eng.ytr", {u"cat"});
  CandidateList l = list_of({u"ABC", u"ABD", u"ABE"});
  // The jump from 0 to 80 ends the trial after the first reading. The third is only 10 behind the
  // second but is not reached either, and the short-trial flag records the cut. The default scores
  // 0, 10, 20 would give no such gap.
  l.score[0] = 0;
  l.score[1] = 80;
  l.score[2] = 90;
  line({l});
  EXPECT_EQ(lexcell_of(s_, 0)->trial_len, 1);
  EXPECT_NE(lexcell_of(s_, 0)->flags & LEXCELL_SHORT_TRIAL, 0u);
}

// A cell of several touching letters may offer, far behind its readings, one letter its outline
// fits: that letter drops the others, and the word it makes must not be tried ("fifty" read "My").
TEST_F(SearchTest, AFarReadingThatDropsLettersIsNotTried) {
  open(1, "eng.ytr", {u"my", u"fifty"});
  // Replaces the even scores of list_of by given ones, one for each alternative in the same order.
  auto scored = [](std::initializer_list<std::u16string> alternatives, std::initializer_list<int> scores) {
    CandidateList l = list_of(alternatives);
    int k = 0;
    for (int v : scores) l.score[k++] = static_cast<uint8_t>(v);
    return l;
  };
  // In the first case "M" lies 132 behind the best reading and would drop two of its three codes,
  // so the trial ends before it and "my" is not found. At 60 behind it is tried and found. "fift"
  // is as far behind but drops no code, so "fifty" is found. "fi" drops one code and is still
  // tried, while "M" after it is not. Behind the single letter "c" nothing can be dropped, so "M"
  // is tried.
  const struct {
    const char *name;
    CandidateList first;
    int trial;  // the first cell's trial length
    int hits;   // words found with a cell "y" after it
  } cases[] = {
      {"one letter far behind three codes", scored({u"6fi", u"fifi", u"M"}, {100, 102, 232}), 2, 0},
      {"one letter near three codes", scored({u"6fi", u"fifi", u"M"}, {100, 102, 160}), 3, 1},
      {"far, as many codes: the letters read otherwise", scored({u"6fi", u"fift"}, {100, 232}), 2, 1},
      {"far, one code fewer", scored({u"6fi", u"fi", u"M"}, {100, 232, 240}), 2, 0},
      {"far behind a reading of one letter", scored({u"c", u"M"}, {100, 232}), 2, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    line({c.first, list_of({u"y"})});
    EXPECT_EQ(lexcell_of(s_, 0)->trial_len, c.trial);
    // Empties the store of the readings left by the case before; line does not do this.
    wordstore_clear(s_);
    EXPECT_EQ(search(0x6000), c.hits);
  }
}

TEST_F(SearchTest, AWordAcrossCellsIsRecordedWithItsChoices) {
  open(1, "eng.ytr", {u"cat", u"cut"});
  // The cells offer "cot" and "cut". The list holds "cut" but not "cot", so one reading is
  // recorded; "cat" is in the list but no cell offers its a.
  line({list_of({u"c"}), list_of({u"o", u"u"}), list_of({u"t"})});
  EXPECT_EQ(search(0x6000), 1);
  const auto words = store();
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].first, 0x80);
  EXPECT_EQ(words[0].second, (std::vector<int>{0, 1, 0})) << "alternative u in the middle cell";
}

TEST_F(SearchTest, WordValuesPartOnlyReadingsTheCellsOfferAlike) {
  std::vector<std::u16string> words = {u"dawn", u"down", u"row", u"caw"};
  words.insert(words.end(), kFill.begin(), kFill.end());
  ytr::FileSpec spec = spec_with_words(1, words);
  spec.word_values = true;
  // A value record is ten words: nine codes padded with zeros, then the value. "dawn" becomes d a
  // w n 0 0 0 0 0 80. "caw" gets no record, so the dictionary holds it without a value.
  for (const auto &[word, value] : {std::pair<std::u16string, int>{u"dawn", 80}, {u"down", 90}, {u"row", 90}}) {
    for (size_t i = 0; i < 9; ++i) spec.values.push_back(i < word.size() ? word[i] : 0);
    spec.values.push_back(static_cast<uint16_t>(value));
  }
  host_.files["eng.ytr"] = file_bytes(spec);
  start(1);
  // Every reading in its cell's short list, as the post-processor's choice asks.
  auto listed = [](std::vector<std::u16string> alternatives) {
    CandidateList l{};
    // Takes one or two alternatives, which is what the cases use; the index array below has room
    // for no more. The order of the list is kept, so index 0 is the reading the cell prefers.
    l = alternatives.size() == 1 ? list_of({alternatives[0]}) : list_of({alternatives[0], alternatives[1]});
    uint8_t idx[2] = {0, 1};
    cand_set_shortlist(&l, idx, static_cast<int>(alternatives.size()));
    return l;
  };
  // "dawn" takes the first reading of every cell and "down" needs a second one for o, so the value
  // 90 against 80 does not decide. With r and o split between first and second places, "row" and
  // "caw" need one second reading each; then the value decides for "row".
  const struct {
    const char *name;
    std::vector<std::vector<std::u16string>> cells;
    std::u16string chosen;
  } cases[] = {
      {"a read first: the rarer dawn the cells prefer stands", {{u"d"}, {u"a", u"o"}, {u"w"}, {u"n"}}, u"dawn"},
      {"o read first", {{u"d"}, {u"o", u"a"}, {u"w"}, {u"n"}}, u"down"},
      {"each word takes one second reading: the commoner", {{u"c", u"r"}, {u"o", u"a"}, {u"w"}}, u"row"},
      {"the same, the other way round", {{u"r", u"c"}, {u"a", u"o"}, {u"w"}}, u"row"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CandidateList> lists;
    for (const auto &cell : c.cells) lists.push_back(listed(cell));
    line(lists);
    wordstore_clear(s_);
    // The result 1 says that something was found and is not the number of words; the two readings
    // show in the entry's word_count.
    ASSERT_EQ(search(0x6000), 1);
    ASSERT_EQ(entry_.word_count, 2) << "both readings recorded";
    entry_.style_flags = 0x200;
    ASSERT_EQ(line_final_words(s_, &entry_, rec_.get(), 1), 2);
    line_build_text(rec_.get());
    EXPECT_EQ(std::u16string(rec_->line_text, rec_->line_text + c.chosen.size()), c.chosen);
  }
}

TEST_F(SearchTest, OpeningQuoteTrailerAndPossessive) {
  open(1, "eng.ytr", {u"cat", u"name", u"name'"});
  line({list_of({u"\""}), list_of({u"c"}), list_of({u"a"}), list_of({u"t"}), list_of({u"."})});
  EXPECT_EQ(search(0x6000), 1);
  ASSERT_EQ(store().size(), 1u);
  // The quote and the full stop have choice bytes of their own, so the record has five bytes for a
  // word of three letters.
  EXPECT_EQ(store()[0].second, (std::vector<int>{0, 0, 0, 0, 0}));
  // The walk alone: the full stop serves as the word's trailer.
  ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  wordstore_clear(s_);
  EXPECT_EQ(lex_walk_by_type(s_, rec_.get(), 0), 1);
  EXPECT_NE(lexcell_at(rec_.get(), 4)->alt[0].flags & LEXALT_TRAILER_USED, 0u);
  // An opening quote further into the word is not stepped over.
  line({list_of({u"c"}), list_of({u"a"}), list_of({u"t"}), list_of({u"s"}), list_of({u"\""}), list_of({u"c"}),
        list_of({u"a"}), list_of({u"t"})});
  wordstore_clear(s_);
  EXPECT_EQ(search(0x6000), 0);
  // The list holds "name'", so there is a word end at the apostrophe, and the s behind it can
  // still count as the possessive.
  line({list_of({u"n"}), list_of({u"a"}), list_of({u"m"}), list_of({u"e"}), list_of({u"'"}), list_of({u"s"})});
  wordstore_clear(s_);
  EXPECT_EQ(search(0x6000), 1) << "the possessive after a word ending in an apostrophe";
}

TEST_F(SearchTest, HyphenAndSlashJoins) {
  open(1, "eng.ytr", {u"well", u"known", u"and", u"or"});
  // "well-known" is not in the list. The hyphen joins two words that are, and each of them fills a
  // whole cell, so a cell may bring several letters at once.
  line({list_of({u"well"}), list_of({u"-"}), list_of({u"known"})});
  EXPECT_EQ(search(0x6000), 1);
  line({list_of({u"and"}), list_of({u"/"}), list_of({u"or"})});
  wordstore_clear(s_);
  EXPECT_EQ(search(0x6000), 1);
  line({list_of({u"wel"}), list_of({u"-"}), list_of({u"known"})});
  wordstore_clear(s_);
  EXPECT_EQ(search(0x6000), 0) << "no word end before the hyphen";
}

TEST_F(SearchTest, WordEndCheckForCapitalOnlyWords) {
  ytr::FileSpec spec = spec_with_words(1, kFill);
  // End mark 3 says the word is held only capitalised. The section is built by hand because a list
  // of words alone cannot set that mark.
  spec.sections['p'] = ytr::build_section({section_word(u"paris", 3)});
  host_.files["eng.ytr"] = file_bytes(spec);
  s_ = create(1);
  r_ = lock(s_);
  std::vector<uint8_t> allowed(PP_CODES, 0);
  for (int c = 32; c < 383; ++c) allowed[c] = 1;
  pp_command(s_, 7, reinterpret_cast<intptr_t>(allowed.data()), 0);
  ASSERT_EQ(wordstore_prepare(s_), 0);
  // This test does not go through start, which otherwise makes the record, and line writes into it
  // at once.
  rec_ = std::make_unique<LineRecord>();
  line({list_of({u"P"}), list_of({u"aris"})});
  EXPECT_EQ(search(0x6000), 1) << "a capital first letter passes";
  allowed['P'] = 0;  // p's twin P not allowed: a small p is refused
  // The changed table is handed over again before line builds the cells for the second reading.
  pp_command(s_, 7, reinterpret_cast<intptr_t>(allowed.data()), 0);
  line({list_of({u"p"}), list_of({u"aris"})});
  wordstore_clear(s_);
  EXPECT_EQ(search(0x6000), 0);
}

// A two-letter word the lists hold only capitalised is an abbreviation: read all in small letters
// it makes no word ("ot" for "or"); a capital, longer words and words held small are kept.
TEST_F(SearchTest, TwoLetterCapitalOnlyWordsReadSmallMakeNoWord) {
  ytr::FileSpec spec = spec_with_words(1, kFill);
  spec.sections['w'] = ytr::build_section({section_word(u"wc", 3)});
  // The mark 3 on "ot" and 2 on "or" set the two apart within one section: the same small o leads
  // to a word in one case and to nothing in the other.
  spec.sections['o'] = ytr::build_section({section_word(u"ot", 3), section_word(u"or", 2)});
  spec.sections['t'] = ytr::build_section({section_word(u"tim", 3)});
  host_.files["eng.ytr"] = file_bytes(spec);
  start(1);
  // One capital is enough: "Wc" is kept although its second letter is small. "Tim" has three
  // letters, so the rule for two-letter words does not touch it.
  const struct {
    std::u16string a, b;
    int found;
  } cases[] = {{u"o", u"t", 0}, {u"w", u"c", 0}, {u"O", u"T", 1}, {u"W", u"c", 1},
               {u"o", u"r", 1}, {u"T", u"im", 1}};
  for (const auto &c : cases) {
    line({list_of({c.a}), list_of({c.b})});
    wordstore_clear(s_);
    EXPECT_EQ(search(0x6000), c.found) << static_cast<char>(c.a[0]) << static_cast<char>(c.b[0]);
  }
}

TEST_F(SearchTest, NumberReadings) {
  open(1, "eng.ytr", {u"cat"});
  line({list_of({u"1"}), list_of({u"2"}), list_of({u"."}), list_of({u"5"})});
  // The credit argument is set here; the reading "12.5" comes from the number search, as no word
  // of the list begins with a digit.
  EXPECT_GT(search(0x6000, 1), 0);
  const auto words = store();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.back().first, 0x60) << "a clean number reading";
  // The two rules overlap without one containing the other. A degree sign with C passes only the
  // full rule, and so does "1)"; "1(" and "0£" pass only the simple one; "$100" and "7" pass both.
  // Only the sign of the result is compared, not its size.
  const struct {
    std::u16string text;
    int full, simple;
  } rules[] = {{u"45°C", 1, 0}, {u"45°X", 0, 0}, {u"$100", 1, 1}, {u"()", 0, 0}, {u"1(", 0, 1},
               {u"1)", 1, 0},   {u"7", 1, 1},    {u"a", 0, 0},    {u"0£", 0, 1}};
  for (const auto &r : rules) {
    const auto t = u16z(r.text);
    EXPECT_EQ(lex_number_rule_full(s_, t.data(), &entry_, 1, rec_.get()) > 0, r.full != 0) << r.text.size();
    EXPECT_EQ(lex_number_rule_simple(s_, t.data(), &entry_, 1, rec_.get()) > 0, r.simple != 0) << r.text.size();
  }
}

TEST_F(SearchTest, AFullWordStoreCountsAsAHit) {
  open(1, "eng.ytr", {u"cat"});
  line({list_of({u"c"}), list_of({u"a"}), list_of({u"t"})});
  const uint8_t bytes[3] = {0, 0, 0};
  // The store accepts 129 records. The walk then finds "cat", has no room for it and answers -2,
  // which is neither a count of finds nor "nothing found".
  for (int i = 0; i < 129; ++i) ASSERT_EQ(wordstore_add(s_, bytes, 3, 0x80), 0);
  ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  EXPECT_EQ(lex_walk_by_type(s_, rec_.get(), 0), -2);
  EXPECT_EQ(lex_number_reading(s_, &entry_, rec_.get(), 3), 1) << "a word without cells from the first cell on";
}

TEST_F(SearchTest, SingleCellsTakeTheCaseOfTheirNeighbours) {
  open(1, "eng.ytr", {u"cat"});
  line({list_of({u"i", u"I"}), list_of({u"B"}), list_of({u"M"})});
  const char16_t *texts[] = {u"i", u"B", u"M"};
  // line fills in the entries but not the text of the cells, so the codes read so far are set by
  // hand before the case is settled.
  for (int k = 0; k < 3; ++k) rec_->cells[k].text[0] = texts[k][0];
  EXPECT_EQ(line_fix_single_case(s_, rec_.get()), 1);
  EXPECT_EQ(rec_->cells[0].text[0], 'I');
  const char16_t *texts2[] = {u"a", u"I", u"b"};
  line({list_of({u"a"}), list_of({u"I", u"i"}), list_of({u"b"})});
  for (int k = 0; k < 3; ++k) rec_->cells[k].text[0] = texts2[k][0];
  EXPECT_EQ(line_fix_single_case(s_, rec_.get()), 1);
  EXPECT_EQ(rec_->cells[1].text[0], 'i');
  EXPECT_NE(rec_->cells[1].flags & 0x20, 0u) << "a cell whose code has a case twin is marked";
  // A line of one cell is never changed.
  line({list_of({u"I", u"i"})});
  rec_->cells[0].text[0] = 'I';
  EXPECT_EQ(line_fix_single_case(s_, rec_.get()), 0);
}

TEST_F(SearchTest, PlainWalkFindsWhatTheTypedWalkRefuses) {
  open(1, "eng.ytr", {u"can'", u"can't"});
  // The middle cell "n'" ends where the listed word "can'" ends, and the t of "can't" follows in
  // the next cell. The way to the longer word thus leads across a word end.
  line({list_of({u"ca"}), list_of({u"n'"}), list_of({u"t"})});
  ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  EXPECT_EQ(lex_walk_by_type(s_, rec_.get(), 0), 0) << "the typed walk never crosses a word end at an apostrophe";
  EXPECT_EQ(lex_plain_walk(s_, rec_.get(), 0, 0), 1);
}

TEST_F(SearchTest, IdentifierWalkChecksTheKey) {
  // 13 digits x and a key 97 - (x mod 97).
  const std::u16string head = u"1234567890123";
  const long long x = 1234567890123LL;
  // The number 1234567890123 leaves 86 when divided by 97, so the key is 97 - 86 = 11 and the
  // identifier is 123456789012311. As the remainder is 0 to 96, the key is 1 to 97 and can never
  // be 00.
  const int key = static_cast<int>(97 - (x % 97));
  std::u16string id = head;
  id.push_back(static_cast<char16_t>('0' + key / 10));
  id.push_back(static_cast<char16_t>('0' + key % 10));
  // Both numbers are in the word list, so the walk could follow either one to its end; what
  // separates them is the check of the key.
  open(1, "eng.ytr", {u"1234567890123" + id.substr(13), u"123456789012300"}, 0, 0x02);
  std::vector<CandidateList> cells;
  for (char16_t c : id) cells.push_back(list_of({std::u16string(1, c)}));
  line(cells);
  ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  EXPECT_EQ(lex_plain_walk_ident(s_, rec_.get(), 0), 1);
  std::vector<CandidateList> wrong;
  // The loop over the literal also meets its closing 0, which the condition leaves out, so 15
  // cells are made.
  for (char16_t c : u"123456789012300") if (c != 0) wrong.push_back(list_of({std::u16string(1, c)}));
  line(wrong);
  ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  wordstore_clear(s_);
  EXPECT_EQ(lex_plain_walk_ident(s_, rec_.get(), 0), 0) << "the key 00 reads as 0";
  // A reading of 14 codes is not an identifier.
  wrong.pop_back();
  line(wrong);
  ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  EXPECT_EQ(lex_plain_walk_ident(s_, rec_.get(), 0), 0);
}

TEST_F(SearchTest, CompoundWalksMarkAndLink) {
  open(2, "grm.ytr", {u"haus", u"tür", u"arbeit", u"amt"}, 1);
  line({list_of({u"haus"}), list_of({u"tür"})});
  LexState *st = lex_state(s_);
  ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  EXPECT_EQ(lex_mask_walk(s_, rec_.get(), 0, -1), 0) << "haus tür is not one word";
  EXPECT_EQ(st->word_end[0] & 1, 1u) << "a word may end after the first cell";
  // A linking s after a word end: "arbeits" + "amt".
  line({list_of({u"arbeits"}), list_of({u"amt"})});
  // The word end after "arbeit" lies inside the first cell, behind its sixth code. The split
  // therefore has to be marked at a position within a reading and not just between two cells.
  ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  // For type 2 an s may link after t, as in "arbeit" + s, but not after another s.
  EXPECT_EQ(lex_link_ok(s_, 't', 's', 2), 1);
  EXPECT_EQ(lex_link_ok(s_, 's', 's', 2), 0);
  EXPECT_EQ(lex_mask_walk(s_, rec_.get(), 0, -1), 0);
  EXPECT_NE(lexcell_at(rec_.get(), 0)->alt[0].split_mask[0], 0) << "positions marked for a split";
}

TEST_F(SearchTest, CreditsAndCaseStatistics) {
  open(1, "eng.ytr", {u"cat", u"oat"});
  // The cells spell "cat", "xat" and "oat". The middle one is no word, so the x takes no hit,
  // while c and o take one each.
  line({list_of({u"c", u"x", u"o"}), list_of({u"a"}), list_of({u"t"})});
  EXPECT_EQ(search(0x6000, 1), 1);
  // Refers to the fixture's own list, which the search reached through f_get and wrote its counts
  // into.
  const CandidateList &first = lists_[0];
  EXPECT_EQ(first.w432[0], 1) << "the first alternative counted a hit";
  EXPECT_EQ(first.w432[1], 0);
  EXPECT_EQ(first.w432[2], 1);
  EXPECT_EQ(first.w448[0], 1 + 3) << "bonus 1 and the three cells";
  EXPECT_EQ(first.w448[2], 0 + 3);
  EXPECT_EQ(word_alt_value(std::vector<uint8_t>{0, 0, 0}.data(), 3), 0);
  EXPECT_EQ(word_alt_value(std::vector<uint8_t>{2, 2, 2}.data(), 3), 2);
}

TEST_F(SearchTest, SpellingsOfVariants) {
  open(18, "cze.ytr", {u"cat"});
  LexAlternative a{};
  const auto n = u16z(u"n");
  lexalt_fill(s_, nullptr, &a, n.data());
  EXPECT_EQ(a.spelling_count, 3) << "type 18 reads n also as N and A";
  uint16_t out[24];
  const uint16_t expected[3] = {'n', 78, 65};
  // The counter in the alternative picks the spelling to be written: 0 gives n itself, 1 gives N
  // (78) and 2 gives A (65). spelling_count is the number of values the counter can take.
  for (int k = 0; k < 3; ++k) {
    a.counter = static_cast<uint16_t>(k);
    lex_fold_plain(s_, out, &a);
    EXPECT_EQ(out[0], expected[k]);
  }
  LexAlternative o{};
  const auto o0 = u16z(u"o");
  lexalt_fill(s_, nullptr, &o, o0.data());
  EXPECT_EQ(o.spelling_count, 2) << "o stands for o and 0";
  o.counter = 1;
  lex_fold_plain(s_, out, &o);
  EXPECT_EQ(out[0], '0');
}

TEST_F(SearchTest, TextTestsAndCaseBytes) {
  open(1, "eng.ytr", {u"cat"});
  // A hyphen at the end is not an inner one. In the tests after it, "1Il" has nothing but strokes
  // that look alike, so it holds no plain letter; the x in "1Ix" is one.
  EXPECT_EQ(ustr_has_inner_hyphen(s_, u16z(u"ab-").data()), 0);
  EXPECT_EQ(ustr_has_inner_hyphen(s_, u16z(u"a-b").data()), 1);
  EXPECT_EQ(ustr_has_plain_letter(s_, u16z(u"1Il").data()), 0);
  EXPECT_EQ(ustr_has_plain_letter(s_, u16z(u"1Ix").data()), 1);
  EXPECT_EQ(ustr_has_attr_1000(s_, u16z(u"é").data()), 1);
  // The byte is 1 for a small letter, 2 for a capital and 0 where the shape does not tell; a
  // letter together with a digit gives 16.
  EXPECT_EQ(lex_case_byte(s_, u16z(u"A").data()), 2);
  EXPECT_EQ(lex_case_byte(s_, u16z(u"B").data()), 2) << "a letter sized by its case, capital";
  EXPECT_EQ(lex_case_byte(s_, u16z(u"a").data()), 1);
  EXPECT_EQ(lex_case_byte(s_, u16z(u"o").data()), 0) << "one shape in both cases";
  EXPECT_EQ(lex_case_byte(s_, u16z(u"c1").data()), 16);
}

}  // namespace

namespace {

TEST_F(SearchTest, ScriptRewriting) {
  open(1, "eng.ytr", {u"cat"});
  // Indexed by line class: classes 2 and 3 give script 2, Greek, classes 4 and 5 give script 3,
  // Cyrillic, and the others give 1.
  const int classes[8] = {1, 1, 2, 2, 3, 3, 1, 1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(line_class_script(k), classes[k]) << k;
  auto greek = u16z(u"αβγ");
  EXPECT_EQ(text_to_script(s_, 2, greek.data()), 1) << "a Greek text stays Greek";
  EXPECT_EQ(greek, u16z(u"αβγ"));
  auto digits_and_w = u16z(u"W9");
  const auto before = digits_and_w;
  // Either answer is accepted for this text. The rule under test is that a refused rewrite leaves
  // the buffer exactly as it was.
  if (text_to_script(s_, 3, digits_and_w.data()) == 0) {
    EXPECT_EQ(digits_and_w, before) << "unchanged on failure";
  }
  EXPECT_EQ(text_to_script(s_, 1, digits_and_w.data()), 0) << "only Greek and Cyrillic";
  // A trusted dictionary never rewrites a line here.
  line({list_of({u"c"})});
  LineEntry e{};
  // The line class sits in the decision flags from bit 22 on; class 2 would ask for Greek by the
  // table above.
  e.decision_flags = 2u << 22;
  EXPECT_EQ(line_try_script(s_, &e, rec_.get()), 0);
}

}  // namespace

namespace {

CandidateList short_listed(std::initializer_list<std::u16string> alternatives) {
  CandidateList l = list_of(alternatives, 10);
  // Room for four readings, so a list passed in may have at most four. They keep their order,
  // which makes reading k of the cell alternative k.
  uint8_t idx[4] = {0, 1, 2, 3};
  cand_set_shortlist(&l, idx, static_cast<int>(alternatives.size()));
  return l;
}

TEST_F(SearchTest, LineReadingsInMixedRadix) {
  open(1, "eng.ytr", {u"cat"});
  line({short_listed({u"a", u"b"}), short_listed({u"c", u"d", u"e"}), short_listed({u"f", u"g", u"h", u"i"})});
  // The cells need a kind before their readings can be used; LineTextsOfQuotesScriptsAndBadKinds
  // shows that a cell of kind 0 makes the text fail.
  for (int k = 0; k < 3; ++k) cell_kind_put(&rec_->cells[k], 1);
  int counted = 0;
  // 2 x 3 x 4 readings. The first cell is the lowest digit of a reading's number, so counting up
  // by one changes the first letter first.
  EXPECT_EQ(line_count_readings(s_, rec_.get(), &counted, 0, nullptr), 24);
  EXPECT_EQ(counted, 3);
  entry_.content_class = 28;
  // 23 = 1 + 2 x (2 + 3 x 3): the cells take readings 1, 2 and 3.
  EXPECT_EQ(line_variant_text(s_, &entry_, rec_.get(), 23, 0), 3);
  EXPECT_EQ(std::u16string(rec_->line_text, rec_->line_text + 3), u"bei");
  const int indexes[3] = {1, 2, 3};
  // The reading chosen for a cell is also kept in three bits of its decision word, from bit 7 on.
  for (int k = 0; k < 3; ++k) EXPECT_EQ((rec_->cells[k].decision >> 7) & 7, static_cast<uint32_t>(indexes[k]));
}

TEST_F(SearchTest, LineReadingCountsStopAboveTenThousand) {
  open(1, "eng.ytr", {u"cat"});
  // Six cells of four readings give 4,096, still within the limit; the seventh makes 16,384 and
  // ends the count. That product is returned as it is, and the last two cells are left out.
  std::vector<CandidateList> cells(9, short_listed({u"a", u"b", u"c", u"d"}));
  line(cells);
  for (int k = 0; k < 9; ++k) cell_kind_put(&rec_->cells[k], 1);
  int counted = 0;
  EXPECT_EQ(line_count_readings(s_, rec_.get(), &counted, 0, nullptr), 16384);
  EXPECT_EQ(counted, 7) << "the count stops at the cell where the product passed 10,000";
}

TEST_F(SearchTest, LineTextsOfQuotesScriptsAndBadKinds) {
  open(1, "eng.ytr", {u"cat"});
  // The first cell offers a Cyrillic alternative beside n, the last one offers just n. The class 4
  // set below makes the line Cyrillic, and the expected 0x43F is that second alternative of the
  // first cell.
  line({list_of({u"n", u"\u043F"}), list_of({u"'"}), list_of({u"n"})});
  for (int k = 0; k < 3; ++k) cell_kind_put(&rec_->cells[k], 1);
  rec_->cells[1].text[0] = '\'';
  entry_.content_class = 28;
  entry_.decision_flags = 4u << 22;  // a Cyrillic line
  EXPECT_EQ(line_variant_text(s_, &entry_, rec_.get(), 0, 0), 2) << "the quote mark is left out";
  EXPECT_EQ(rec_->line_text[0], 0x43F) << "n reads as pe where the shape offers it";
  EXPECT_EQ(rec_->cells[1].text[0], '\'');
  // Kind 0 is not accepted: the call answers -1 and logs an error. The log is cleared first, so
  // that the entry found comes from this call.
  cell_kind_put(&rec_->cells[2], 0);
  ErrorLog::clear();
  EXPECT_EQ(line_variant_text(s_, &entry_, rec_.get(), 0, 0), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_POSTPROC, 0xC0, 0xA204));
}

// One cell per letter of the text.
std::vector<CandidateList> letters(const std::u16string &text) {
  std::vector<CandidateList> out;
  for (char16_t c : text) out.push_back(list_of({std::u16string(1, c)}));
  return out;
}

// The cells that carry a split mark.
std::vector<int> split_cells(const LineRecord &rec) {
  // The numbers returned are the cells where a further part begins: "haustür" gives 4, the cell of
  // its t.
  std::vector<int> out;
  for (int k = 0; k < rec.cell_count; ++k)
    if ((rec.cells[k].flags2 & 0x300000u) != 0) out.push_back(k);
  return out;
}

TEST_F(SearchTest, CompoundSearchSplitsAWordIntoTwoOrThreeDictionaryWords) {
  open(2, "grm.ytr", {u"haus", u"tür", u"arbeit", u"amt", u"am"}, 1);
  LexState *st = lex_state(s_);
  // The split is the cell where the next word starts. In "arbeitsamt" the word has six codes and
  // the linking s one, so "amt" starts at 7. "hat" comes from the fill words. "amhaus" fails
  // although "am" is listed, because a first part of two codes is too short; "huttür" fails
  // because "hut" is not listed.
  const struct {
    std::u16string text;
    int hits;
    std::vector<int> splits;
  } cases[] = {
      {u"haustür", 1, {4}},
      {u"arbeitsamt", 1, {7}},           // the linking s stays with the first word
      {u"hatamt", 1, {3}},               // six codes, three on each side
      {u"hatamttür", 1, {3, 6}},         // three words
      {u"hatamttürhat", 0, {}},          // four words are refused
      {u"amhaus", 0, {}},                // a first word of two codes
      {u"hausxyz", 0, {}},
      {u"huttür", 0, {}},
  };
  for (const auto &c : cases) {
    line(letters(c.text));
    wordstore_clear(s_);
    EXPECT_EQ(search(0x6080), c.hits) << c.text.size();
    if (c.hits == 0) continue;
    EXPECT_EQ(split_cells(*rec_), c.splits) << c.text.size();
    EXPECT_NE(st->hit_flags & LEXH_COMPOUND, 0);
    EXPECT_EQ(entry_.word_count, 1) << "the compound reading is appended to the entry once";
  }
  // German searches compounds only when asked to, and never for a settled entry.
  line(letters(u"haustür"));
  wordstore_clear(s_);
  EXPECT_EQ(search(0x6000), 0);
  // The bit marks the entry as settled. The same call is repeated with the bit cleared and
  // succeeds, so the refusal is due to this bit alone.
  entry_.decision_flags = 0x10000000;
  EXPECT_EQ(word_compound_search(s_, &entry_, rec_.get(), 0, 0x800, 0x2000), 0);
  entry_.decision_flags = 0;
  EXPECT_EQ(word_compound_search(s_, &entry_, rec_.get(), 0, 0x800, 0x2000), 1);
  EXPECT_EQ(entry_.word_count, 1);
  // A dictionary whose flag is 0 is never searched for compounds.
  st->slots[0].flag = 0;
  EXPECT_EQ(word_compound_search(s_, &entry_, rec_.get(), 0, 0x800, 0x2000), 0);
}

TEST_F(SearchTest, TwoCodesAfterAnApostropheSplitOffInTurkishAndEstonianOnly) {
  // Turkish and Estonian search compounds with the plain flags. German is given 0x80 as well, so
  // its 0 comes from the ending after the apostrophe and not from a search that was not asked for.
  const struct {
    int language;
    const char *name;
    int flags;
    int hits;
  } cases[] = {{30, "trk.ytr", 0x6000, 1}, {38, "est.ytr", 0x6000, 1}, {2, "grm.ytr", 0x6080, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    open(c.language, c.name, {u"kitap", u"'a"}, 1);
    line(letters(u"kitap'a"));
    EXPECT_EQ(search(c.flags), c.hits);
    if (c.hits > 0) {
      // "kitap" fills cells 0 to 4, and the apostrophe in cell 5 begins the second part.
      EXPECT_EQ(split_cells(*rec_), std::vector<int>{5});
    }
    // Each language gets a fresh fixture within the one test. TearDown leaves s_ set, so it is
    // cleared by hand; otherwise the TearDown that runs at the end of the test would use a
    // destroyed session.
    TearDown();
    s_ = nullptr;
    LexTest::SetUp();
  }
}

TEST_F(SearchTest, LinkingLettersByDictionaryType) {
  open(2, "grm.ytr", {u"haus"}, 1);
  line({list_of({u"abcs"}), list_of({u"ds"}), list_of({u"e"})});
  ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  LexState *st = lex_state(s_);
  const struct {
    int type;
    std::u16string code;
    int linking;
  } cases[] = {{2, u"s", 1}, {2, u"S", 1},  {2, u"e", 0},  {10, u"S", 1}, {7, u"a", 1}, {7, u"t", 0},
               {8, u"R", 1}, {8, u"E", 0},  {9, u"E", 1},  {9, u"R", 0},  {29, u"N", 1}, {29, u"s", 0},
               {3, u"s", 0}};
  for (const auto &c : cases) {
    // Changing the type of the loaded slot tests the letters of each language without a language
    // file for each.
    st->slots[0].type = static_cast<uint16_t>(c.type);
    line_clear_split_marks(s_, rec_.get());
    // The letter under test replaces the d of "ds". It stands at position 0 with an s still behind
    // it, so a linking letter moves the position to 1 and leaves the cell number alone.
    lexcell_at(rec_.get(), 1)->alt[0].codes[0] = c.code[0];
    int cell = 1, position = 0;
    EXPECT_EQ(compound_linking_letter(s_, &entry_, rec_.get(), &cell, &position), c.linking) << c.type;
    EXPECT_EQ(position, c.linking) << "a linking letter inside a reading moves the position past it";
  }
  // A linking letter is tried once per cell.
  st->slots[0].type = 2;
  line_clear_split_marks(s_, rec_.get());
  lexcell_at(rec_.get(), 1)->alt[0].codes[0] = 'd';
  int cell = 1, position = 1;
  // A value put here to be looked for later: clearing the split marks must leave this second mask
  // as it is.
  rec_->cells[1].start_mask[1] = 0x4;
  ASSERT_EQ(compound_linking_letter(s_, &entry_, rec_.get(), &cell, &position), 1);
  EXPECT_EQ(cell, 2) << "an s that ends its reading moves the split to the next cell";
  EXPECT_EQ(position, 0);
  EXPECT_EQ(st->word_end[1] & 1, 1u);
  EXPECT_EQ(rec_->cells[2].start_mask[0], 1);
  EXPECT_NE(lexcell_at(rec_.get(), 2)->alt[0].split_mask[0] & 1, 0) << "the mask walk may start there";
  // The same cell and position as before, now refused, because the letter of this cell has been
  // tried. After the marks are cleared the call succeeds again.
  cell = 1, position = 1;
  EXPECT_EQ(compound_linking_letter(s_, &entry_, rec_.get(), &cell, &position), 0);
  // Clearing the split marks clears the word-end marks, linking-letter bits and first start masks.
  line_clear_split_marks(s_, rec_.get());
  EXPECT_EQ(st->word_end[1], 0u);
  EXPECT_EQ(rec_->cells[2].start_mask[0], 0);
  EXPECT_EQ(rec_->cells[1].start_mask[1], 0x4) << "the second start mask stays";
  cell = 1, position = 1;
  EXPECT_EQ(compound_linking_letter(s_, &entry_, rec_.get(), &cell, &position), 1);
}

TEST_F(SearchTest, BuiltGermanDictionaryReadsCompoundsOfItsWords) {
  // Uses the dictionary made by the build, not one put together here. If the file is absent the
  // test fails instead of being skipped.
  std::ifstream in(std::string(QUILLORA_BINARY_DIR) + "/data/grm.ytr", std::ios::binary);
  ASSERT_TRUE(in.good()) << "the German language data file was not made (wngerman)";
  host_.files["grm.ytr"].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  start(2);
  // A failed ASSERT inside start leaves start alone, so the test has to stop itself before it uses
  // the session.
  if (HasFatalFailure()) return;
  ASSERT_NE(lex_current(s_), nullptr);
  ASSERT_NE(lex_current(s_)->flag, 0) << "German allows compounds";
  line(letters(u"Wasserflasche"));
  EXPECT_EQ(search(0x6000), 0) << "not a word of the dictionary";
  EXPECT_EQ(search(0x6080), 1);
  // "Wasser" has six codes, so "flasche" begins at cell 6; the capital W does not hinder the
  // match.
  EXPECT_EQ(split_cells(*rec_), std::vector<int>{6});
  EXPECT_EQ(entry_.word_count, 1);
  line(letters(u"Wasserqxzvw"));
  EXPECT_EQ(search(0x6080), 0);
}

// Words hyphenated across lines: the word's entry and the next one in a line table of their own,
// over a layout stream whose character n is shape n.
int char_shape_identity(void *, int n) { return n; }

// Gives the session a layout stream and a table of two entries in place of its own, so that a
// search of the first entry can find the second. The session's own pointers are saved and put back
// in TearDown.
class JoinTest : public SearchTest {
 protected:
  // The first entry's cells are in the record; the second entry follows after a line end.
  void two_lines(std::vector<CandidateList> first, std::vector<CandidateList> second) {
    const size_t a = first.size(), b = second.size();
    // The lists of both entries form one set: the second entry's shapes are numbered from a on,
    // and line builds the tables for all of them.
    first.insert(first.end(), second.begin(), second.end());
    if (s_ != nullptr) lines_free_words(s_, table_rows_, 2);
    line(first);
    // The cells of the second entry are emptied again. The join has to fetch them through the
    // stream and char_shape, and cannot find them already in the record.
    for (size_t i = a; i < first.size(); ++i) rec_->cells[i] = LineCell{};
    services_.char_shape = char_shape_identity;
    pp_services_install(&services_);
    // Two header words, the shapes of the first entry, a line end, the shapes of the second and
    // another line end. For "sum-" and "mer" that is 9, 0, 0 1 2 3, 0x8100, 4 5 6, 0x8100; the 9
    // counts the words behind the header.
    stream_ = {0, 0};
    for (size_t i = 0; i < a; ++i) stream_.push_back(static_cast<uint16_t>(i));
    stream_.push_back(0x8100);
    for (size_t i = 0; i < b; ++i) stream_.push_back(static_cast<uint16_t>(a + i));
    stream_.push_back(0x8100);
    stream_[0] = static_cast<uint16_t>(stream_.size() - 2);
    table_rows_[0] = LineEntry{};
    table_rows_[0].start = 0;
    table_rows_[0].items = static_cast<uint16_t>(a);
    table_rows_[0].layout_flags = LINE_ENDS_TEXT_LINE;
    table_rows_[1] = LineEntry{};
    // Starts are counted from behind the header. After four shapes and the line end the second
    // entry starts at 5.
    table_rows_[1].start = static_cast<uint16_t>(a + 1);
    table_rows_[1].items = static_cast<uint16_t>(b);
    table_rows_[1].layout_flags = LINE_BEGINS_TEXT_LINE;
    // Saved on the first call only. A later call would find the fixture's own stream and table
    // there and save those instead.
    if (!swapped_) {
      saved_input_ = r_->input;
      saved_table_ = r_->line_table;
      saved_count_ = r_->line_count;
      swapped_ = true;
    }
    r_->input = stream_.data();
    r_->line_table = table_rows_;
    r_->line_count = 2;
    // line counted the cells of both entries; the word being searched has the first a of them.
    rec_->cell_count = static_cast<int>(a);
  }
  void TearDown() override {
    if (s_ != nullptr) lines_free_words(s_, table_rows_, 2);
    // The session must have its own stream and table back before SearchTest::TearDown destroys it.
    if (swapped_) {
      r_->input = saved_input_;
      r_->line_table = saved_table_;
      r_->line_count = saved_count_;
    }
    SearchTest::TearDown();
  }
  // Passes the row of the table and not entry_, since the entry to join with is the row behind it.
  int search_first(int flags) { return lex_search_line(s_, &table_rows_[0], rec_.get(), 0, flags, 0, 0); }
  // The word read as the regular search reads it, with the first dictionary.
  void read_word() {
    lex_state(s_)->current = 0;
    wordstore_clear(s_);
    ASSERT_EQ(line_read_lexcells(s_, rec_.get(), 0, 0), 1);
  }
  std::vector<CandidateList> word(const std::u16string &codes) {
    std::vector<CandidateList> out;
    for (char16_t c : codes) out.push_back(list_of({std::u16string(1, c)}));
    return out;
  }
  static std::vector<CandidateList> joined(std::vector<CandidateList> a, const std::vector<CandidateList> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  std::vector<uint16_t> stream_;
  LineEntry table_rows_[2]{};
  uint16_t *saved_input_ = nullptr;
  LineEntry *saved_table_ = nullptr;
  uint16_t saved_count_ = 0;
  bool swapped_ = false;
};

TEST_F(JoinTest, HyphenEndsTakeTheWildcardAndLeadTheTrialList) {
  open(1, "eng.ytr", {u"cat"});
  line({list_of({u"x", u"-", u"ab-", u"a-b-", u"abcdefghijklmn-", u"\u00E9-"})});
  LexCell cell;
  // Works on a copy, as marking changes the cell; the one in the session stays available for
  // comparison.
  std::memcpy(&cell, lexcell_of(s_, 0), sizeof cell);
  ASSERT_EQ(cell.trial_len, 6);
  // Three readings qualify: "-", "ab-" and "é-". "a-b-" has a second hyphen, and the one of 15
  // codes has no room. The trial list is cut down to the indexes 1, 2 and 5, so "x" is no longer
  // tried either.
  EXPECT_EQ(lexcell_mark_hyphen_ends(s_, &cell), 3);
  EXPECT_EQ(cell.trial_len, 3);
  EXPECT_EQ((std::vector<int>{cell.trial[0], cell.trial[1], cell.trial[2]}), (std::vector<int>{1, 2, 5}));
  const LexAlternative &lone = cell.alt[1], &end = cell.alt[2], &accented = cell.alt[5];
  EXPECT_EQ(std::u16string(lone.folded, lone.folded + 2), std::u16string(u"\x1B\0", 2)) << "a lone hyphen turns";
  EXPECT_EQ(std::u16string(end.folded, end.folded + 4), std::u16string(u"ab-\x1B", 4)) << "a wildcard after the hyphen";
  EXPECT_EQ(end.folded[4], 0);
  EXPECT_EQ(end.code_count, 4);
  EXPECT_EQ(std::u16string(accented.folded, accented.folded + 3), std::u16string(u"\u00E9-\x1B", 3));
  for (const LexAlternative *a : {&lone, &end, &accented}) {
    // The marked readings lose the plain hyphen bit and keep the one for ending in a hyphen.
    EXPECT_EQ(a->flags & (LEXALT_HYPHEN | LEXALT_ENDS_HYPHEN), static_cast<uint32_t>(LEXALT_ENDS_HYPHEN));
    // Every spelling writes the wildcard where the walk looks for it.
    uint16_t spelled[24] = {};
    for (uint16_t k = 0; k < a->spelling_count; ++k) {
      LexAlternative copy = *a;
      copy.counter = k;
      lexalt_spell(s_, spelled, &copy);
      EXPECT_EQ(spelled[a->code_count - 1], 27) << "spelling " << k;
      EXPECT_EQ(spelled[a->code_count], 0);
    }
  }
  EXPECT_EQ(std::u16string(cell.alt[4].folded, cell.alt[4].folded + 15), u"abcdefghijklmn-")
      << "a reading of 15 codes has no room behind its hyphen";
  EXPECT_EQ(cell.alt[4].folded[15], 0);
  EXPECT_EQ(cell.alt[4].flags & LEXALT_HYPHEN, static_cast<uint32_t>(LEXALT_HYPHEN));
  // A cell without a reading that ends in its one hyphen is left as it was.
  line({list_of({u"x", u"a-b-", u"-a"})});
  std::memcpy(&cell, lexcell_of(s_, 0), sizeof cell);
  EXPECT_EQ(lexcell_mark_hyphen_ends(s_, &cell), 0);
  EXPECT_EQ(std::memcmp(&cell, lexcell_of(s_, 0), sizeof cell), 0);
}

TEST_F(JoinTest, AWordBrokenAtTheLineEndIsFoundJoined) {
  open(1, "eng.ytr", {u"summer", u"self-made"});
  // "summer" has six letters but the two lines have seven cells, so the wildcard in the hyphen's
  // cell takes no letter of the word. It still has its choice byte, which is why seven are
  // expected below.
  two_lines(joined(word(u"sum"), {list_of({u"-"})}), word(u"mer"));
  EXPECT_EQ(search_first(0x6000), 1);
  EXPECT_EQ(lex_state(s_)->hit_flags & LEXH_JOINED, LEXH_JOINED);
  EXPECT_NE(table_rows_[0].layout_flags & 0x40000u, 0u);
  EXPECT_EQ(table_rows_[0].decision_flags & 0x120000u, 0x120000u);
  EXPECT_EQ(rec_->cell_count, 4) << "the search gives the word its own cells back";
  // The reading runs over both lines' cells and was handed to the entry.
  EXPECT_EQ(table_rows_[0].word_count, 1);
  ASSERT_EQ(store().size(), 1u);
  EXPECT_EQ(store()[0].second, std::vector<int>(7, 0));
  // A cell reading "f-" keeps its hyphen: the dictionary's hyphenated word is found.
  two_lines(joined(word(u"sel"), {list_of({u"f-"})}), word(u"made"));
  EXPECT_EQ(search_first(0x6000), 1);
  EXPECT_EQ(lex_state(s_)->hit_flags & LEXH_JOINED, LEXH_JOINED);
  // Without the closing join the broken word is not found.
  two_lines(joined(word(u"sum"), {list_of({u"-"})}), word(u"mer"));
  // 0xE000 is 0x6000 with 0x8000 added, which leaves out the join; nothing else differs from the
  // first search.
  EXPECT_EQ(search_first(0xE000), 0);
}

TEST_F(JoinTest, EntriesThatDoNotJoin) {
  open(1, "eng.ytr", {u"summer", u"sumj"});
  // "sumj" is in the list for the initials tested at the end: "sum-" and "J." would make a word if
  // they were joined, and "J" alone does.
  struct Case {
    const char *what;
    uint32_t set, clear;
    int second_items;  // -1: as many as the cells
    int first_items;
  };
  const Case cases[] = {
      {"the word does not end its text line", 0, LINE_ENDS_TEXT_LINE, -1, -1},
      {"the word ends its block", LINE_LAST_OF_BLOCK, 0, -1, -1},
      {"the next entry has no items", 0, 0, 0, -1},
      {"the two entries hold 54 items", 0, 0, -1, 51},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    two_lines(joined(word(u"sum"), {list_of({u"-"})}), word(u"mer"));
    // The bits to set go in before those to clear come out, so a case changes just its own
    // condition and leaves the rest of the row as two_lines made it.
    table_rows_[0].layout_flags = (table_rows_[0].layout_flags | c.set) & ~c.clear;
    if (c.second_items >= 0) table_rows_[1].items = static_cast<uint16_t>(c.second_items);
    if (c.first_items >= 0) table_rows_[0].items = static_cast<uint16_t>(c.first_items);
    EXPECT_EQ(search_first(0x6000), 0);
    EXPECT_EQ(table_rows_[0].layout_flags & 0x40000u, 0u);
  }
  // 53 items together still join.
  two_lines(joined(word(u"sum"), {list_of({u"-"})}), word(u"mer"));
  // 50 + 3 is 53, the largest sum the cases show as joining; 51 + 3 in the table above is refused.
  // Only the count in the row changes, the word keeps its four cells.
  table_rows_[0].items = 50;
  EXPECT_EQ(search_first(0x6000), 1);
  // A last cell without a lone hyphen, or with two, does not join.
  two_lines(joined(word(u"su"), {list_of({u"m"})}), word(u"mer"));
  EXPECT_EQ(search_first(0x6000), 0);
  two_lines(joined(word(u"sum"), {list_of({u"--"})}), word(u"mer"));
  EXPECT_EQ(search_first(0x6000), 0);
  // An initial on the next line is no rest of a word, in one cell or in two.
  two_lines(joined(word(u"sum"), {list_of({u"-"})}), {list_of({u"J."})});
  EXPECT_EQ(search_first(0x6000), 0);
  two_lines(joined(word(u"sum"), {list_of({u"-"})}), word(u"J."));
  EXPECT_EQ(search_first(0x6000), 0);
  two_lines(joined(word(u"sum"), {list_of({u"-"})}), word(u"J"));
  EXPECT_EQ(search_first(0x6000), 1) << "the letter alone joins";
}

TEST_F(JoinTest, AJoinThatFindsNothingLeavesTheWordAsItWas) {
  open(1, "eng.ytr", {u"summer"});
  two_lines(joined(word(u"sum"), {list_of({u"-"})}), word(u"xyz"));
  read_word();
  LexCell last, after;
  // Cell 3 holds the hyphen, which the join rewrites, and cell 4 the sentinel behind the word,
  // which the next line's first cell replaces. Both must come back byte for byte when no word is
  // found.
  std::memcpy(&last, lexcell_at(rec_.get(), 3), sizeof last);
  std::memcpy(&after, lexcell_at(rec_.get(), 4), sizeof after);
  EXPECT_EQ(word_join_search(s_, &table_rows_[0], rec_.get(), 0), 0);
  EXPECT_EQ(rec_->cell_count, 4);
  EXPECT_EQ(std::memcmp(&last, lexcell_at(rec_.get(), 3), sizeof last), 0);
  EXPECT_EQ(std::memcmp(&after, lexcell_at(rec_.get(), 4), sizeof after), 0) << "the sentinel is back";
  EXPECT_EQ(rec_->cells[4].entry, 0) << "the next line's first cell is gone";
  // Prepared alone, the joined cells stay for the walk that follows.
  EXPECT_EQ(word_join_prepare(s_, &table_rows_[0], rec_.get()), 1);
  // Four cells and three from the next line. The added ones take their entries from the stream, so
  // cell 4 has shape 4, and the sentinel moves to cell 7.
  EXPECT_EQ(rec_->cell_count, 7);
  EXPECT_EQ(rec_->cells[4].entry, 4);
  EXPECT_EQ(lexcell_at(rec_.get(), 7)->alt[0].folded[0], 0) << "the joined word's sentinel";
}

TEST_F(JoinTest, PreparedCellsLoseTheirJoinerMarksAndAFullStoreIsAHit) {
  open(1, "eng.ytr", {u"summer"});
  two_lines(joined(word(u"sum"), {list_of({u"-"})}), {list_of({u"m-", u"'"}), list_of({u"e"}), list_of({u"r"})});
  read_word();
  // Makes sure that the marks are there to begin with; otherwise the checks for cleared bits would
  // pass without showing anything.
  ASSERT_NE(lexcell_of(s_, 4)->alt[0].flags & 0x1E0u, 0u);
  EXPECT_EQ(word_join_prepare(s_, &table_rows_[0], rec_.get()), 1);
  EXPECT_EQ(lexcell_at(rec_.get(), 4)->alt[0].flags & 0x1E0u, 0u);
  EXPECT_EQ(lexcell_at(rec_.get(), 4)->alt[1].flags & 0x1E0u, 0u);
  EXPECT_EQ(lexcell_at(rec_.get(), 3)->alt[0].folded[0], 27);
  // The joined walk: a word store that fills up counts as a hit.
  two_lines(joined(word(u"sum"), {list_of({u"-"})}), word(u"mer"));
  read_word();
  // Sets the count past the limit by hand to stand for a full store, without adding the records.
  // It is set back to 0 below, before the store is cleared.
  r_->store_words = PP_WORDS_PER_LINE + 1;
  EXPECT_EQ(word_join_search(s_, &table_rows_[0], rec_.get(), 0), 1);
  r_->store_words = 0;
  wordstore_clear(s_);
}

}  // namespace

// The words a line's search finds credit the alternatives that read them; a capitalised word's
// capital read surely credits no other letter far behind it, as a name ("Harbour" beside
// "Barbour") or a word read right ("Hill" beside "Bill") would hand its shape to that letter.
TEST_F(SearchTest, ASureCapitalCreditsNoFarLetter) {
  open(1, "eng.ytr", {u"hill", u"bill", u"till", u"barbour"});
  // The first letter scores own and the second lies behind it by the given distance: H at 30 with
  // B 41 behind gives 30 and 71.
  auto capital = [](const char16_t *first, const char16_t *second, int behind, int own = 0) {
    CandidateList l = list_of({first, second});
    l.score[0] = static_cast<uint8_t>(own);
    l.score[1] = static_cast<uint8_t>(own + behind);
    return l;
  };
  auto letters = [](std::u16string_view s) {
    std::vector<CandidateList> out;
    for (char16_t c : s) out.push_back(list_of({std::u16string(1, c)}));
    return out;
  };
  // With H sure and B 41 behind, B takes no credit, whether "hill" is listed or "barbour" is the
  // only word that fits. B is credited when it is 10 behind or when H itself scores 30. A small
  // first letter, the same letter in small, and a stroke are not held back either.
  const struct {
    const char *name;
    CandidateList first;
    std::u16string rest;
    bool credited;  // whether the second alternative of the first cell takes credit
  } cases[] = {
      {"a word read right keeps its sure capital", capital(u"H", u"B", 41), u"ill", false},
      {"a name the list lacks", capital(u"H", u"B", 41), u"arbour", false},
      {"the other letter near", capital(u"H", u"B", 10), u"ill", true},
      {"the capital read doubtfully", capital(u"H", u"B", 41, 30), u"arbour", true},
      {"a small first letter", capital(u"h", u"b", 41), u"ill", true},
      {"the capital's own small letter", capital(u"B", u"b", 41), u"ill", true},
      {"a stroke read first, left to the dictionary", capital(u"I", u"T", 41), u"ill", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CandidateList> lists = letters(c.rest);
    lists.insert(lists.begin(), c.first);
    line(lists);
    wordstore_clear(s_);
    // The word is found in each case, also where the credit is withheld: the rule limits what the
    // shapes learn and not what the search finds.
    ASSERT_EQ(search(0x6000, 1), 1);
    EXPECT_EQ(cand_w432(&lists_[0], 1) > 0, c.credited);
  }
}
