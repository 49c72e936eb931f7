// The dictionary text form: header options, patterns with classes, the automaton it compiles to,
// and the errors of malformed texts.
#include <algorithm>
#include <set>

#include "engine/interface/engine_error.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/lex_text_form.h"
#include "engine/lexicon/tests/lex_test_support.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Reads a section's automaton back with the generator's decoder, so tests can compare words
// instead of node layout. A null section gives the empty set. Marks, order and repeats are lost in
// the result.
std::set<std::u16string> words_of(const DictSection *sec) {
  std::set<std::u16string> out;
  if (sec == nullptr) return out;
  std::vector<uint16_t> words(sec->words, sec->words + sec->count);
  std::vector<ytr::SectionWord> decoded;
  EXPECT_TRUE(ytr::decode_section(words, decoded));
  for (const auto &w : decoded) out.insert(std::u16string(w.codes.begin(), w.codes.end()));
  return out;
}

class TextFormTest : public LexTest {
 protected:
  // Loads the text as language 1's file; answers the session (record and tables locked).
  PpSession *load(const std::string &text) {
    // The file has to be in place before the session is created. A later call replaces both the
    // text and session_, so a test that loads in a loop must release the old session first.
    host_.files["eng.ytr"] = bytes_of(text);
    session_ = create(1);
    EXPECT_NE(session_, nullptr);
    lock(session_);
    return session_;
  }
  // The session goes before the base class closes the module and checks that no blocks remain.
  // Tests that destroy their own session set the pointer to null, which skips this part.
  void TearDown() override {
    if (session_ != nullptr) {
      unlock(session_);
      pp_session_destroy(session_);
    }
    LexTest::TearDown();
  }
  const WordDictionary &slot() { return lex_state(session_)->slots[0]; }
  bool error(int code) { return ErrorLog::contains(MOD_POSTPROC, 0xC0, code); }
  bool warning(int code) { return ErrorLog::contains(MOD_POSTPROC, 0, code); }
  PpSession *session_ = nullptr;
};

TEST_F(TextFormTest, HeaderOptions) {
  const struct {
    const char *header;
    // The two digits combine as in octal: "13" gives 1 * 8 + 3 = 0x0B, and "10" gives 0x08.
    int options;
  } cases[] = {{"%%07\n", 0x07}, {"%%00\n", 0x00}, {"%%10\n", 0x08}, {"%%13\n", 0x0B}};
  for (const auto &c : cases) {
    load(std::string(c.header) + "cat\n");
    EXPECT_EQ(lex_option_bits(session_), c.options) << c.header;
    EXPECT_EQ(slot().type, 1);
    unlock(session_);
    pp_session_destroy(session_);
    session_ = nullptr;
  }
}

TEST_F(TextFormTest, CatAndCutShareTheirRoot) {
  // The text also covers a CR LF line end, a blank line and a last line without a line end; none
  // of them may add a word or a section.
  load("%%00\ncat\r\n\ncut");
  const DictSection *c = slot().sections['c'];
  ASSERT_NE(c, nullptr);
  // Root c with two counted children a and u, each leading to t, a word end without children.
  ASSERT_EQ(c->words[0], 'c' | 2 << 11);
  // A node's first word holds the character, the child count from bit 11 up and the word-end flag
  // in bit 15, so the root is 0x63 | 0x1000 = 0x1063. The words after it are child positions
  // counted from the start of the section, which is why a and u index c->words directly.
  const int a = c->words[1], u = c->words[2];
  EXPECT_EQ(c->words[a], 'a' | 1 << 11);
  EXPECT_EQ(c->words[u], 'u' | 1 << 11);
  EXPECT_EQ(c->words[c->words[a + 1]], 0x8000 | 't');
  EXPECT_EQ(c->second_header, c->count + 2);
  EXPECT_EQ(words_of(c), (std::set<std::u16string>{u"cat", u"cut"}));
  int sections = 0;
  for (const DictSection *s : slot().sections) sections += s != nullptr;
  EXPECT_EQ(sections, 1);
}

TEST_F(TextFormTest, ClassesAtEveryPosition) {
  // A caret does not negate: [^de] yields the word d. Members after a range are dropped, so
  // f[a-cx] gives no fx, and an escaped hyphen is a plain character. The repeated ca[tr]s line
  // adds nothing new.
  load("%%00\n[ab]x\nca[tr]s\n[^de]\nf[a-cx]\nb\\-y\nca[tr]s\n");
  EXPECT_EQ(words_of(slot().sections['a']), (std::set<std::u16string>{u"ax"}));
  EXPECT_EQ(words_of(slot().sections['b']), (std::set<std::u16string>{u"bx", u"b-y"}));
  EXPECT_EQ(words_of(slot().sections['c']), (std::set<std::u16string>{u"cats", u"cars"}));
  EXPECT_EQ(words_of(slot().sections['d']), (std::set<std::u16string>{u"d"}));
  EXPECT_EQ(words_of(slot().sections['f']), (std::set<std::u16string>{u"fa", u"fb", u"fc"}));
}

TEST_F(TextFormTest, PatternsThatEndInsideOthers) {
  // The third pattern expands to abd, acd, bbd and bcd. Under a, the node b must stay a word end
  // for "ab" while also leading on to c and d.
  load("%%00\nab\nabc\n[ab][bc]d\n");
  EXPECT_EQ(words_of(slot().sections['a']), (std::set<std::u16string>{u"ab", u"abc", u"abd", u"acd"}));
  EXPECT_EQ(words_of(slot().sections['b']), (std::set<std::u16string>{u"bbd", u"bcd"}));
}

TEST_F(TextFormTest, HeaderOnlyGivesAnEmptySlot) {
  load("%%00\n");
  // A text without patterns counts as a warning, and the session is still created.
  EXPECT_TRUE(warning(0xA90F));
  for (const DictSection *s : slot().sections) EXPECT_EQ(s, nullptr);
}

// The same mistake has a different code by place: an unclosed class gives 0xA922 in the first
// position and 0xA920 in a later one. In each case the session still exists, but its slot holds no
// sections.
TEST_F(TextFormTest, MalformedTexts) {
  const struct {
    std::string text;
    int code;
  } cases[] = {
      {"%%07", 0xA920},                                // header shorter than 5 bytes
      {"%%00\n\\xab\n", 0xA922},                       // a first position escaping another character
      {"%%00\n[ab\n", 0xA922},                         // a first class without its end
      {"%%00\na[bc\n", 0xA920},                        // a later class without its end
      {"%%00\na[]\n", 0xA920},                         // an empty class
      {"%%00\n" + std::string(120, 'a') + "\n", 0xA907}, // a line beyond 119 characters
  };
  for (const auto &c : cases) {
    // The log gathers entries across cases, and 0xA920 is expected more than once, so an entry
    // left from an earlier case could satisfy a later check.
    ErrorLog::clear();
    load(c.text);
    EXPECT_TRUE(error(c.code)) << c.text;
    for (const DictSection *s : slot().sections) EXPECT_EQ(s, nullptr) << c.text;
    unlock(session_);
    pp_session_destroy(session_);
    session_ = nullptr;
  }
}

TEST_F(TextFormTest, ANodeTakesAtMost46Children) {
  std::string text = "%%00\n";
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu";  // 47
  // Gives the words aA to au, 47 different children under the single root a, one more than a node
  // can take.
  for (char c : letters) text += std::string("a") + c + "\n";
  load(text);
  EXPECT_TRUE(error(0xA90A)) << "the 47th child, in the last block of the text";
  EXPECT_TRUE(error(0xA904));
  EXPECT_TRUE(error(0xA905));
  // The section is dropped as a whole; the 46 children that did fit are not kept.
  EXPECT_EQ(slot().sections['a'], nullptr);
}

TEST_F(TextFormTest, CompilerCalledDirectly) {
  load("%%00\ncat\n");
  host_.files["plain.txt"] = bytes_of("ab01\ncat\n");
  ErrorLog::clear();
  // The two failures return different values: a text without the mark gives 0 and shows only in
  // the error log, while a file that is not there gives -1.
  EXPECT_EQ(lex_compile_text(session_, "plain.txt"), 0);
  EXPECT_TRUE(error(0x0A21)) << "no \"%\" in the first two bytes";
  EXPECT_EQ(lex_compile_text(session_, "absent.txt"), -1);
  EXPECT_TRUE(error(0xA900));
}

TEST_F(TextFormTest, AcceptsTheWordsOfTheBinaryForm) {
  const std::vector<std::u16string> list = {u"l'", u"la", u"le", u"les", u"lequel", u"lesquels", u"well-known",
                                            u"wells", u"west", u"éclat", u"école", u"été"};
  std::vector<ytr::Codes> codes;
  for (const auto &w : list) codes.push_back(u16(w));
  load(ytr::text_form(codes, 0));
  // These three are all the first letters in the list, so every word gets checked in its own
  // section.
  for (uint16_t first : {u'l', u'w', u'é'}) {
    std::set<std::u16string> expected;
    for (const auto &w : list)
      if (w[0] == first) expected.insert(w);
    EXPECT_EQ(words_of(slot().sections[first]), expected) << first;
    // The same words from the binary builder.
    std::vector<ytr::SectionWord> sw;
    for (const auto &w : expected) sw.push_back(section_word(w));
    const std::vector<uint16_t> built = ytr::build_section(sw);
    std::vector<ytr::SectionWord> decoded;
    ASSERT_TRUE(ytr::decode_section(built, decoded));
    EXPECT_EQ(decoded.size(), expected.size());
  }
}

TEST(TextDictParse, ClassesAndEscapes) {
  TextDictSet sets[8];
  // The parser sees \[a[a-cx][\]], which is four positions: an escaped bracket, a plain letter, a
  // class with a range, and a class holding an escaped closing bracket.
  const std::string line = "\\[a[a-cx][\\]]";
  const int n = textdict_parse_line(reinterpret_cast<const uint8_t *>(line.data()), static_cast<int>(line.size()), sets, 8);
  ASSERT_EQ(n, 4);
  // Each set is a bitmap indexed by character code: 'a' is 97, so it sits in byte 12, bit 1.
  auto has = [&](int p, int x) { return (sets[p].bits[x >> 3] >> (x & 7) & 1) != 0; };
  EXPECT_TRUE(has(0, '['));
  EXPECT_TRUE(has(1, 'a'));
  EXPECT_TRUE(has(2, 'a') && has(2, 'b') && has(2, 'c'));
  EXPECT_FALSE(has(2, 'x')) << "members after a range are ignored";
  EXPECT_TRUE(has(3, ']'));
  // Code 0 in a set marks the end of the pattern, so it appears in the last position and not in
  // the third.
  EXPECT_TRUE(has(3, 0)) << "the end mark";
  EXPECT_FALSE(has(2, 0));
}

}  // namespace
