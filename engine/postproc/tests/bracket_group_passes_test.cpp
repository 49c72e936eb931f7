// The page passes across rows: a brace left open on one row and a parenthesis closed on a later
// one are made to agree when the shape allows it; a short row in small capitals between rows of
// other heights becomes capitals (not for the alternative output); rows of one text line that
// stand closer than the line's letter gaps are joined when the dictionary reads the joined text,
// letter-spaced rows only when their letters are wider than the gaps between them.
#include <gtest/gtest.h>

#include <map>

#include "engine/lexicon/section_key.h"
#include "engine/postproc/bracket_group_passes.h"
#include "engine/postproc/line_table.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/tests/line_test_support.h"
#include "tools/ytr/ytr_writer.h"

namespace {

using Words = std::vector<uint16_t>;

class BracketGroupTest : public LineTest {
 protected:
  // The page's characters with the shapes given, cut into rows by the layout stream given.
  void table(std::vector<CandidateList> lists, const std::vector<int> &shapes, Words stream) {
    start(std::move(lists), shapes, 1, std::move(stream));
    ASSERT_GE(build_line_table(), 0);
    e_ = r()->line_table;
  }
  // A fresh module and page for the next case of a table.
  void restart() {
    TearDown();
    s_ = nullptr;
    page_open_ = false;
    stream_ = output_ = nullptr;
    e_ = nullptr;
    line_.reset();
    chars_ = CharTable{};
    fake_ = FakeEngine{};
    SetUp();
  }
  Words stream() const {
    const uint16_t *in = r()->input;
    return Words(in + 2, in + 2 + in[0]);
  }
  LineEntry *e_ = nullptr;
};

// A shape read first as `first` and then as `second`, the second with the given scores.
CandidateList two_readings(const std::u16string &first, const std::u16string &second, int score, int score2) {
  CandidateList l = make_list({first, second});
  l.score[0] = 0;
  l.score[1] = static_cast<uint8_t>(score);
  l.score2[1] = static_cast<uint8_t>(score2);
  return l;
}

TEST_F(BracketGroupTest, BracketsOpenedAndClosedOnDifferentRowsAgree) {
  constexpr uint32_t kOpens = 1u << 4, kCloses = 2u << 4, kParen = 1u << 6, kBrace = 2u << 6;
  const struct {
    const char *what;
    char16_t bracket;           // the reading of character 0 (opening row) or 4 (closing row)
    int score, score2;          // of the parenthesis alternative
    uint32_t open_bits, close_bits;
    std::u16string open_text, close_text;
  } cases[] = {
      {"brace opened, parenthesis closed", u'{', 1, 0, kOpens | kBrace, kCloses | kParen, u"(", u")"},
      {"the parenthesis reads 60 points worse", u'{', 60, 0, kOpens | kBrace, kCloses | kParen, u"{", u")"},
      {"... but doubtful: 96 points allowed", u'{', 60, 200, kOpens | kBrace, kCloses | kParen, u"(", u")"},
      {"equal kinds", u'{', 1, 0, kOpens | kBrace, kCloses | kBrace, u"{", u")"},
      {"no partner row", u'{', 1, 0, kOpens | kBrace, 0, u"{", u")"},
      {"parenthesis opened, brace closed", u'}', 1, 0, kOpens | kParen, kCloses | kBrace, u"(", u")"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const bool closing = c.bracket == u'}';
    const std::u16string brace(1, c.bracket), paren = closing ? u")" : u"(";
    // Row 0: "(a" or "{a"; row 1: "b)" or "b}".
    std::vector<CandidateList> lists = {make_list({u"("}), make_list({u"a"}), make_list({u"b"}), make_list({u")"})};
    lists[closing ? 3 : 0] = two_readings(brace, paren, c.score, c.score2);
    table(lists, {0, 1, 2, 3}, {0x9600, 0, 1, 0x8100, 2, 3, 0x81FC});
    ASSERT_EQ(r()->line_count, 2);
    e_[0].style_flags |= c.open_bits;
    e_[1].style_flags |= c.close_bits;
    EXPECT_GE(page_pass_brackets(s_, r()->line_count), 0);
    EXPECT_EQ(chars_.text(0), c.open_text);
    EXPECT_EQ(chars_.text(3), c.close_text);
    restart();
  }
}

TEST_F(BracketGroupTest, BracketTextThatCannotBeReadFailsThePass) {
  table({two_readings(u"{", u"(", 1, 0), make_list({u"a"})}, {0, 1, 1}, {0x9600, 0, 1, 0x8100, 2, 0x81FC});
  e_[0].style_flags |= (1u << 4) | (2u << 6);
  e_[1].style_flags |= (2u << 4) | (1u << 6);
  chars_.texts.resize(0);  // the result table lost its characters
  chars_.attrs.resize(0);
  EXPECT_EQ(page_pass_brackets(s_, r()->line_count), -1);
  EXPECT_TRUE(reported(0xA279));
}

// Rows: 0 "AB", 1 "AB", 2 the small-capital row, 3 "AB", 4 "AB" (one block). The capital rows'
// letters are 60 high; the short row's are 40, then 28 and `third`.
class SmallCapsTest : public BracketGroupTest {
 protected:
  void page_of(int third) {
    auto height = [](CandidateList l, int h) {
      l.height = static_cast<uint16_t>(h);
      return l;
    };
    table({height(make_list({u"A"}), 60), height(make_list({u"S"}), 40), height(make_list({u"o"}), 28),
           height(make_list({u"x"}), third)},
          {0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0},
          {0x9600, 0, 1, 0x8100, 2, 3, 0x8100, 4, 5, 6, 0x8100, 7, 8, 0x8100, 9, 10, 0x81FC});
    ASSERT_EQ(r()->line_count, 5);
    for (int i : {0, 1, 3, 4}) e_[i].layout_flags |= 0x100000;  // all-capital rows
    e_[2].layout_flags |= 0x80000;                              // every cell may take either case
  }
};

TEST_F(SmallCapsTest, ShortRowInSmallCapitalsBecomesCapitals) {
  page_of(28);
  EXPECT_GE(page_pass_brackets(s_, r()->line_count), 0);
  EXPECT_EQ(chars_.text(4) + chars_.text(5) + chars_.text(6), u"SOX");
  EXPECT_EQ(chars_.text(0), u"A") << "other rows keep their texts";
}

TEST_F(SmallCapsTest, KeptWhenTheLettersDisagreeOrTheOutputIsAlternative) {
  page_of(40);  // the third letter is as tall as the first, not as the second
  EXPECT_GE(page_pass_brackets(s_, r()->line_count), 0);
  EXPECT_EQ(chars_.text(4) + chars_.text(5) + chars_.text(6), u"Sox");
  restart();
  page_of(28);
  r()->option15 = 1;
  EXPECT_GE(page_pass_brackets(s_, r()->line_count), 0);
  EXPECT_EQ(chars_.text(4) + chars_.text(5) + chars_.text(6), u"Sox");
  restart();
  page_of(28);
  e_[1].layout_flags &= ~0x100000u;  // neighbours of no known height on one side ...
  e_[3].layout_flags &= ~0x100000u;  // ... and on the other
  EXPECT_GE(page_pass_brackets(s_, r()->line_count), 0);
  EXPECT_EQ(chars_.text(4) + chars_.text(5) + chars_.text(6), u"Sox");
}

// Line groups over a session with a dictionary.
class LineGroupTest : public BracketGroupTest {
 protected:
  void SetUp() override {
    BracketGroupTest::SetUp();
    // A few words besides the two of the tests, so that the file is a full dictionary and not a
    // fallback one.
    dictionary({u"together", u"cat", u"dog", u"fig", u"gnu", u"hat", u"ink", u"jam", u"kit", u"lap", u"mud", u"nut",
                u"owl"});
  }
  void dictionary(const std::vector<std::u16string> &words) {
    static const uint8_t key[8] = LEX_SECTION_KEY_DEFAULT, start[8] = LEX_SECTION_START_DEFAULT;
    ytr::FileSpec file;
    file.language = file.type = 1;
    file.pairs.push_back({'a', 'b', 10, 0});
    std::map<int, std::vector<ytr::SectionWord>> by_code;
    for (const auto &w : words) by_code[w[0]].push_back({ytr::Codes(w.begin(), w.end()), 2});
    for (auto &[code, list] : by_code) file.sections[code] = ytr::build_section(list);
    host_.files["eng.ytr"] = ytr::write_file(file, key, start);
  }
  // One list per letter of the alphabet (shape = letter - 'a').
  static std::vector<CandidateList> letters() {
    std::vector<CandidateList> lists;
    for (char16_t c = u'a'; c <= u'z'; ++c) lists.push_back(make_list({std::u16string(1, c)}, 1));
    return lists;
  }
  // The text as rows cut at spaces, each letter 10 wide after the gap given before it.
  void line(const std::u16string &text, const std::vector<int> &gaps) {
    std::vector<int> shapes;
    Words words = {0x9600};
    int x = 0;
    size_t g = 0;
    std::vector<std::array<int16_t, 4>> boxes;
    for (char16_t c : text) {
      x += gaps.at(g++);
      if (c == u' ') {
        words.push_back(0x81FE);
        continue;
      }
      words.push_back(static_cast<uint16_t>(shapes.size()));
      shapes.push_back(c - u'a');
      boxes.push_back({static_cast<int16_t>(x), 0, static_cast<int16_t>(x + 10), 20});
      x += 10;
    }
    words.push_back(0x8100);
    words.push_back(0x81FC);
    table(letters(), shapes, words);
    fake_.boxes = boxes;
    ASSERT_NE(r()->flags & PPF_LEXICON, 0);
    lex_lock_all(s_);
    ASSERT_EQ(wordstore_prepare(s_), 0);
  }
  void TearDown() override {
    if (s_ != nullptr && s_->record != nullptr) {
      wordstore_release(s_);
      lex_unlock_all(s_);
    }
    BracketGroupTest::TearDown();
  }
};

TEST_F(LineGroupTest, CloseRowsThatFormAWordAreJoined) {
  // "to gether now": letter gaps 2 and 4 in "gether", 1 between "to" and "gether".
  line(u"to gether now", {0, 2, 0, 1, 2, 4, 2, 4, 2, 0, 12, 2, 2});
  ASSERT_EQ(r()->line_count, 3);
  EXPECT_GT(page_pass_line_groups(s_, r()->line_count), 0);
  EXPECT_EQ(e_[0].items, 0);
  EXPECT_FALSE(e_[0].layout_flags & LINE_BEGINS_TEXT_LINE);
  EXPECT_EQ(e_[1].start, 1);
  EXPECT_EQ(e_[1].items, 8);
  EXPECT_TRUE(e_[1].layout_flags & LINE_BEGINS_TEXT_LINE) << "takes the first row's start";
  EXPECT_TRUE(e_[1].decision_flags & 0x40000000u) << "run again";
  EXPECT_EQ(e_[2].items, 3) << "the wide gap keeps the last word apart";
  EXPECT_EQ(stream(), (Words{0x9600, 0, 1, 0x8010, 2, 3, 4, 5, 6, 7, 0x81FE, 8, 9, 10, 0x8100, 0x81FC}));
}

TEST_F(LineGroupTest, RowsStayApartWithoutAWordOrAGroup) {
  const struct {
    const char *what;
    std::u16string text;
    std::vector<int> gaps;
  } cases[] = {
      {"the joined text is no word", u"to gather now", {0, 2, 0, 1, 2, 4, 2, 4, 2, 0, 12, 2, 2}},
      {"two rows are no group", u"to gether", {0, 2, 0, 1, 2, 4, 2, 4, 2}},
      {"the gap is a word gap", u"to gether now", {0, 2, 0, 9, 2, 4, 2, 4, 2, 0, 12, 2, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    line(c.text, c.gaps);
    const Words before = stream();
    EXPECT_EQ(page_pass_line_groups(s_, r()->line_count), 0);
    EXPECT_EQ(stream(), before);
    for (int i = 0; i < r()->line_count; ++i) EXPECT_NE(e_[i].items, 0) << i;
    restart();
  }
}

TEST_F(LineGroupTest, LetterSpacedRowsAreJoinedWhenTheLettersAreWiderThanTheGaps) {
  line(u"c a t", {0, 0, 4, 0, 4});
  ASSERT_EQ(r()->line_count, 3);
  EXPECT_GT(page_pass_line_groups(s_, r()->line_count), 0);
  EXPECT_EQ(e_[2].items, 3);
  EXPECT_EQ(e_[2].start, 1);
  EXPECT_EQ(stream(), (Words{0x9600, 0, 0x8010, 1, 0x8010, 2, 0x8100, 0x81FC}));
  restart();
  line(u"c a t", {0, 0, 14, 0, 4});
  EXPECT_EQ(page_pass_line_groups(s_, r()->line_count), 0);
  EXPECT_EQ(e_[2].items, 1) << "a gap of 14 against letters 10 wide";
}

TEST_F(LineGroupTest, SpansWithTableTagsAreNotJoined) {
  line(u"to gether now", {0, 2, 0, 1, 2, 4, 2, 4, 2, 0, 12, 2, 2});
  ASSERT_EQ(r()->line_count, 3);
  LineGroupWork w{};
  w.group_size = 3;
  w.rows[0] = 0;
  w.rows[1] = 1;
  w.rows[2] = 2;
  auto rec = std::make_unique<LineRecord>();
  r()->input[2 + 3] = 0xA500;  // the space between the rows read as a table tag without payload
  EXPECT_EQ(span_has_table_tags(s_, 0, 11), 1);
  EXPECT_EQ(line_group_join(s_, &w, rec.get(), 0, 1), 0);
  EXPECT_EQ(e_[0].items, 2);
  r()->input[2 + 3] = 0x81FE;
  EXPECT_EQ(span_has_table_tags(s_, 0, 11), 0);
  EXPECT_GT(line_group_join(s_, &w, rec.get(), 0, 1), 0) << "joined without the tag";
  EXPECT_EQ(e_[0].items, 0);
}

}  // namespace
