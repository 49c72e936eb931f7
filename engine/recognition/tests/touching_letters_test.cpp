// Touching letters read back: rendered words whose letters touch are cut apart along paths of least
// ink, or split into shapes the page has already met, and read against data made from their font.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/recognition/line_pieces.h"
#include "engine/recognition/line_recognition.h"
#include "engine/recognition/shape_base.h"
#include "engine/recognition/shape_tree.h"
#include "engine/recognition/tests/classifier_fixture.h"
#include "engine/recognition/tests/line_test_support.h"
#include "engine/recognition/word_path.h"
#include "engine/recognition/tests/rendered_glyph.h"
#include "tests/support/render_text.h"

using linetest::LineImage;
using linetest::TestMemory;
using quillora_test::BilevelImage;

namespace {

constexpr int kPixels = 36;

struct Char {
  int left, top, right, bottom, shape, gap;
};

int collect(void *context, int left, int top, int right, int bottom, int shape, int gap, int) {
  static_cast<std::vector<Char> *>(context)->push_back({left, top, right, bottom, shape, gap});
  return 0;
}

// Thickened by one pixel to the right and down.
BilevelImage thickened(const BilevelImage &in) {
  BilevelImage out(in.width(), in.height());
  for (int y = 0; y < in.height(); ++y)
    for (int x = 0; x < in.width(); ++x)
      if (in.pixel(x, y) || in.pixel(x - 1, y) || in.pixel(x, y - 1) || in.pixel(x - 1, y - 1)) out.set(x, y);
  return out;
}

class TouchingLettersTest : public ctest::ClassifierFixture {
 protected:
  void SetUp() override {
    ctest::ClassifierFixture::SetUp();
    mem_ = TestMemory::callbacks();
    for (int c = 33; c < 127; ++c) session_->allowed_table[c] = 1;
  }
  void TearDown() override {
    if (base_ != nullptr) close_base();
    TestMemory::reset();
    ctest::ClassifierFixture::TearDown();
  }
  void open_base() {
    base_ = shapebase_create(&mem_);
    ASSERT_NE(base_, nullptr);
    ASSERT_EQ(shapebase_page_open(base_, nullptr), 0);
  }
  void close_base() {
    shapebase_page_close(base_, nullptr);
    shapebase_destroy(&mem_, base_);
    base_ = nullptr;
  }
  // Reads the line with a new shape base, which has met none of its letters.
  std::string read_fresh(const BilevelImage &im) {
    open_base();
    std::vector<Char> chars;
    std::string text = read(im, &chars);
    close_base();
    return text;
  }
  // Data made of the letters rendered alone with the same font and size, and of further cases.
  bool build_for(const std::string &letters, const std::vector<ctest::GlyphCase> &more = {}) {
    quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
    if (!r.ok()) return false;
    std::vector<ctest::GlyphCase> references;
    std::set<char> seen;
    for (char ch : letters) {
      if (ch == ' ' || !seen.insert(ch).second) continue;
      ctest::append(references, ctest::routed(std::string(1, ch), ctest::rendered_glyph(r, std::string(1, ch)), 0,
                                              30, 24, ctest::whole_sizes()));
    }
    references.insert(references.end(), more.begin(), more.end());
    return build(references) != nullptr;
  }
  // Words drawn letter by letter, each letter `squeeze` pixels closer to the one before than the
  // font's advance; words are a font size apart.
  static BilevelImage draw(const std::vector<std::string> &words, int squeeze) {
    quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
    const int margin = 8;
    int width = 2 * margin;
    for (const auto &w : words) width += r.advance(w) + kPixels;
    BilevelImage im(width, r.ascender() + r.descender() + 2 * margin);
    int x = margin;
    for (const auto &w : words) {
      for (char ch : w) x = r.draw(im, x, margin + r.ascender(), std::string(1, ch)) - squeeze;
      x += squeeze + kPixels;
    }
    return im;
  }
  static LineImage line_of(const BilevelImage &im) {
    return LineImage::from_packed(im.row(0), im.width(), im.height(), im.stride());
  }
  // The number of pieces line recognition finds in the image.
  int pieces(const BilevelImage &im) {
    LineImage line = line_of(im);
    RecordPool *pool = pool_create(&mem_, 8, line_piece_record_size(line.rows));
    EXPECT_EQ(line_pieces(&mem_, 0, line.bits.data(), line.rows, line.words, 0, im.width(), pool), 0);
    const int n = pool_count(pool);
    pool_destroy(pool);
    return n;
  }
  // Settings of a proportional 300 dpi line read with the fixture's data and shape base.
  RecognitionParams params(PpSession *lexicon) const {
    RecognitionParams p{};
    p.ocr_data = set_;
    p.allowed = session_->allowed;
    p.resolution = 300;
    p.pitch_kind = PITCH_KIND_PROPORTIONAL;
    p.shape_base = base_;
    p.language_session = lexicon;
    return p;
  }
  // The line read with the shape base: the text of every delivered character's shape, a space
  // before a character after a word gap.
  std::string read(const BilevelImage &im, std::vector<Char> *chars, PpSession *lexicon = nullptr,
                   int thresholded = 0) {
    LineImage line = line_of(im);
    RecognitionParams p = params(lexicon);
    p.thresholded = thresholded;
    EXPECT_EQ(recognise_line(&mem_, collect, chars, &p, nullptr, line.bits.data(), line.rows, line.words, 0,
                             im.width()),
              0);
    std::string text;
    for (const Char &c : *chars) {
      if (!text.empty() && c.gap > kPixels / 5) text += ' ';
      uint16_t codes[CHAR_TEXT_SLOTS] = {};
      if (c.shape < 0 || shape_get_codes(base_, c.shape, codes, CHAR_TEXT_SLOTS) != 0) {
        text += '?';
        continue;
      }
      for (int k = 0; codes[k] != 0; ++k) text += static_cast<char>(codes[k]);
    }
    return text;
  }
  // The line read once for each case, the dictionary holding the case's words.
  struct HeldWordsCase {
    const char *name;
    std::set<std::u16string> held;
    const char *read;
    int thresholded = 0;  // 1: print thresholded at a low resolution
  };
  void expect_reads(const BilevelImage &line, const std::vector<HeldWordsCase> &cases) {
    const LexiconCalls calls{linetest::HeldWords::ready, linetest::HeldWords::lookup, nullptr, nullptr, nullptr,
                             nullptr};
    word_path_lexicon_install(&calls);
    for (const HeldWordsCase &c : cases) {
      SCOPED_TRACE(c.name);
      linetest::HeldWords::held() = c.held;
      open_base();
      std::vector<Char> chars;
      int storage = 0;
      EXPECT_EQ(read(line, &chars, reinterpret_cast<PpSession *>(&storage), c.thresholded), c.read);
      close_base();
    }
    word_path_lexicon_install(nullptr);
  }
  MemCallbacks mem_{};
  ShapeBase *base_ = nullptr;
};

// Fills the first white pixel of row `row` that has ink on both sides, so that the letters
// either side of it touch in one pixel.
void bridge(BilevelImage &im, int row) {
  for (int x = 1; x + 1 < im.width(); ++x)
    if (!im.pixel(x, row) && im.pixel(x - 1, row) && im.pixel(x + 1, row)) {
      im.set(x, row);
      return;
    }
}

TEST_F(TouchingLettersTest, LettersThatTouchAreCutAlongPathsOfLeastInk) {
  ASSERT_TRUE(build_for("rnft")) << "font " << quillora_test::font_file();
  struct Case {
    const char *word;
    int squeeze;
    bool thick, bridged;
  };
  const Case cases[] = {{"rn", 2, false, true}, {"tt", 1, false, false}, {"ff", 1, false, false},
                        {"ft", 1, false, false}, {"tt", 0, true, false},  {"ff", 0, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.thick ? " thickened" : "") + " squeezed by " + std::to_string(c.squeeze));
    BilevelImage im = draw({c.word}, c.squeeze);
    if (c.thick) im = thickened(im);
    if (c.bridged) bridge(im, im.ink_box().top + 1);
    ASSERT_EQ(pieces(im), 1) << "the letters touch";
    // A new shape base for every word: the page has met none of its letters.
    open_base();
    std::vector<Char> chars;
    EXPECT_EQ(read(im, &chars), c.word);
    ASSERT_FALSE(chars.empty());
    EXPECT_EQ(chars.front().left, im.ink_box().left);
    EXPECT_EQ(chars.back().right, im.ink_box().right);
    close_base();
  }
}

TEST_F(TouchingLettersTest, AFusedPairIsSplitIntoShapesThePageHasMet) {
  ASSERT_TRUE(build_for("rn"));
  // The arm of the r runs into the stem of the n over three rows.
  const BilevelImage fused = draw({"rn"}, 3);
  ASSERT_EQ(pieces(fused), 1);
  open_base();
  std::vector<Char> chars;
  EXPECT_NE(read(fused, &chars), "rn") << "no path of least ink separates the two";
  close_base();
  // Once the page has met an r and an n, the fused pair splits into their shapes.
  open_base();
  chars.clear();
  EXPECT_EQ(read(draw({"r", "n"}, 0), &chars), "r n");
  chars.clear();
  EXPECT_EQ(read(fused, &chars), "rn");
}

// A word drawn at `kPixels` with letter `broken` cleared over its two middle columns, as light
// print breaks a joint.
BilevelImage draw_broken(const quillora_test::TextRenderer &r, const std::string &word, int broken) {
  const int baseline = 8 + r.ascender();
  BilevelImage im(8 * kPixels, 2 * kPixels + 16);
  int pen = 8;
  for (int k = 0; k < static_cast<int>(word.size()); ++k) {
    std::vector<quillora_test::GlyphInk> ink;
    pen = r.draw(im, pen, baseline, std::string(1, word[k]), &ink);
    if (k != broken) continue;
    const quillora_test::PixelBox b = ink.at(0).box;
    const int middle = (b.left + b.right) / 2;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = middle - 1; x <= middle; ++x) im.set(x, y, false);
  }
  return im;
}

TEST_F(TouchingLettersTest, ALetterBrokenInTwoIsReadWholeWhereTheDirectGroupsReadNothing) {
  // Data of whole letters only: the direct groups, which read the word's merges, hold none.
  ASSERT_TRUE(build_for("sunace"));
  quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
  ASSERT_TRUE(r.ok());
  struct Case {
    const char *word;
    int broken;        // the letter whose middle columns are cleared, as light print breaks a joint
    const char *read;  // the line read back
  };
  const Case cases[] = {
      {"sun", 1, "sun"},   // the u's bowl broken at its foot
      {"sun", 2, "sun"},   // the n's arch broken at its top
      {"sea", 2, "sea"},   // the a's bowl and stem apart
      {"sea", 1, "sea"},   // the e's eye and bar cut through
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.word) + ", letter " + std::to_string(c.broken) + " broken");
    const BilevelImage im = draw_broken(r, c.word, c.broken);
    ASSERT_EQ(pieces(im), static_cast<int>(std::string(c.word).size()) + 1) << "the letter falls in two";
    EXPECT_EQ(read_fresh(im), c.read);
  }
}

TEST_F(TouchingLettersTest, ALetterBrokenInTwoIsReadWholeWhereTheDirectGroupsReadItPoorly) {
  quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
  ASSERT_TRUE(r.ok());
  // The direct groups, which read the word's merges, hold u, n and e with their top sixth cleared
  // and named v, h and (: they read a merge of the broken letter's two pieces as one of those at
  // 80 to 110. The whole-letter groups hold the word's letters.
  std::vector<ctest::GlyphCase> direct;
  for (const auto &[text, drawn] : {std::pair<const char *, const char *>{"v", "u"}, {"h", "n"}, {"(", "e"}}) {
    ctest::Image g = ctest::rendered_glyph(r, drawn);
    for (int y = 0; y < g.h / 6; ++y)
      for (int x = 0; x < g.w; ++x) g.set(y, x, false);
    ctest::append(direct, ctest::routed(text, g, GROUP_KIND_DIRECT, 30, 24, ctest::whole_sizes()));
  }
  // Further whole-letter references made from the e: its columns left of the break draw_broken
  // makes, and `over` more (fewer if negative), as c; the e with that break and `widened` more
  // columns cleared left of it, as e.
  const ctest::Image e = ctest::rendered_glyph(r, "e");
  const int cleared = e.w / 2 - 1;
  auto left_of_e = [&](int over) {
    ctest::Image left(e.h, cleared + over);
    for (int y = 0; y < left.h; ++y)
      for (int x = 0; x < left.w; ++x)
        if (e.at(y, x)) left.set(y, x);
    return left;
  };
  auto broken_e = [&](int widened) {
    ctest::Image b = e;
    for (int y = 0; y < e.h; ++y)
      for (int x = cleared - widened; x <= cleared + 1; ++x) b.set(y, x, false);
    return b;
  };
  constexpr int kNone = -100;
  struct Case {
    const char *word;
    int broken;
    int c_over;     // kNone: no c made from the e
    int e_widened;  // kNone: no broken e
    const char *read;
    const char *left = "c";  // what the e's left columns are named
  };
  const Case cases[] = {
      {"sun", 1, kNone, kNone, "sun"},
      {"sun", 2, kNone, kNone, "sun"},
      {"sea", 1, kNone, kNone, "sea"},
      // The e's left piece reads c at 12 on its own, the whole e at 0: the whole e joins.
      {"sea", 1, -2, 0, "sea"},
      // A whole e at 12 is surer than the piece's c at 16 but not sure enough to join over it.
      {"sea", 1, 4, 2, "s(a"},
      // The piece reads c at 0, as sure as the whole e.
      {"sea", 1, 0, 0, "s(a"},
      // The piece reads e at 0 itself: the whole e takes only the piece beside it with it.
      {"sea", 1, 0, 0, "sea", "e"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.word) + ", letter " + std::to_string(c.broken) + " broken, c " +
                 std::to_string(c.c_over) + " as " + c.left + ", e " + std::to_string(c.e_widened));
    std::vector<ctest::GlyphCase> more = direct;
    if (c.c_over != kNone)
      ctest::append(more, ctest::routed(c.left, left_of_e(c.c_over), 0, 30, 24, ctest::whole_sizes()));
    if (c.e_widened != kNone)
      ctest::append(more, ctest::routed("e", broken_e(c.e_widened), 0, 30, 24, ctest::whole_sizes()));
    ASSERT_TRUE(build_for("sunace", more));
    const BilevelImage im = draw_broken(r, c.word, c.broken);
    ASSERT_EQ(pieces(im), static_cast<int>(std::string(c.word).size()) + 1) << "the letter falls in two";
    EXPECT_EQ(read_fresh(im), c.read);
  }
}

// Draws "ll" at the pen, the two letters kGap columns apart and joined at their foot by a bar
// of two rows, as heavy serifs join. Answers the pen position after it.
constexpr int kGap = 5;
int draw_joined_ll(const quillora_test::TextRenderer &r, BilevelImage &im, int pen, int baseline) {
  std::vector<quillora_test::GlyphInk> ink;
  r.draw(im, pen, baseline, "l", &ink);
  const quillora_test::PixelBox first = ink.at(0).box;
  const int end = r.draw(im, first.right + kGap - (first.left - pen), baseline, "l");
  for (int x = first.right; x < first.right + kGap; ++x)
    im.set(x, first.bottom - 1);
  return end;
}

TEST_F(TouchingLettersTest, TouchingNarrowLettersReadAsOneLetterAreCutWhenTheWordSaysSo) {
  quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
  ASSERT_TRUE(r.ok());
  const int baseline = 8 + r.ascender();
  // The classifier knows the joined pair as a "u", so its cell reads well and segmentation alone
  // never cuts it.
  BilevelImage pair(3 * kPixels, 2 * kPixels + 16);
  draw_joined_ll(r, pair, 8, baseline);
  const quillora_test::PixelBox box = pair.ink_box();
  // The image of columns [from, to) of the pair.
  auto columns = [&](int from, int to) {
    ctest::Image im(box.height(), to - from);
    for (int y = 0; y < box.height(); ++y)
      for (int x = from; x < to; ++x)
        if (pair.pixel(box.left + x, box.top + y)) im.set(y, x - from);
    return im;
  };
  // Each l with the half of the foot bar a cut through its middle leaves it, as serifs.
  const int half = box.width() / 2;
  std::vector<ctest::GlyphCase> more = ctest::routed("u", columns(0, box.width()), 0, 30, 24, ctest::whole_sizes());
  ctest::append(more, ctest::routed("l", columns(0, half), 0, 30, 24, ctest::whole_sizes()));
  ctest::append(more, ctest::routed("l", columns(half, box.width()), 0, 30, 24, ctest::whole_sizes()));
  ASSERT_TRUE(build_for("newilru", more));
  // "new will run", its "ll" drawn as the pair above: as tall as the l's, read as a small letter.
  BilevelImage line(10 * kPixels, 2 * kPixels + 16);
  int pen = r.draw(line, 8, baseline, "new") + kPixels / 2;
  pen = r.draw(line, pen, baseline, "wi");
  pen = draw_joined_ll(r, line, pen, baseline) + kPixels / 2;
  r.draw(line, pen, baseline, "run");
  expect_reads(line, {
      {"the dictionary holds the pair's word", {u"new", u"will", u"run"}, "new will run"},
      {"the word decides: without it the cell stays", {u"new", u"run"}, "new wiu run"},
  });
}

TEST_F(TouchingLettersTest, AWordTheDictionaryDoesNotHoldIsReadAgainFromASecondImage) {
  ASSERT_TRUE(build_for("newcot1airun)"));
  quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
  ASSERT_TRUE(r.ok());
  const int baseline = 8 + r.ascender();
  // "new c?t run" (the middle letters given) and, in the other images, "new ??t run" (their own
  // first and middle letters) with every other letter at the same pen, the middle word moved
  // `shift` columns to the right in the second image.
  struct Line {
    BilevelImage first, second, third, fourth, fifth;
  };
  auto line = [&](const char *middle_letter, const char *second_middle, int shift, const char *third_opening,
                  const char *third_middle, const char *third_last, const char *fourth_middle,
                  const char *fifth_middle, const char *second_last, const char *second_opening) {
    Line l{BilevelImage(12 * kPixels, 2 * kPixels + 16), BilevelImage(12 * kPixels, 2 * kPixels + 16),
           BilevelImage(12 * kPixels, 2 * kPixels + 16), BilevelImage(12 * kPixels, 2 * kPixels + 16),
           BilevelImage(12 * kPixels, 2 * kPixels + 16)};
    int pen = r.draw(l.first, 8, baseline, "new") + kPixels / 2;
    const int middle = pen;
    pen = r.draw(l.first, pen, baseline, "c");
    const int second_letter = pen;
    pen = r.draw(l.first, pen, baseline, middle_letter);
    const int third_letter = pen;
    pen = r.draw(l.first, pen, baseline, "t") + kPixels / 2;
    r.draw(l.first, pen, baseline, "run");
    auto other = [&](BilevelImage &im, const char *opening, const char *letters, const char *last, int moved) {
      r.draw(im, 8, baseline, "new");
      r.draw(im, middle + moved, baseline, opening);
      // The other image's middle letters centred in the room of the first's.
      BilevelImage scratch(4 * kPixels, 2 * kPixels + 16);
      const int room = third_letter - second_letter - (r.draw(scratch, 0, baseline, letters));
      r.draw(im, second_letter + room / 2 + moved, baseline, letters);
      r.draw(im, third_letter + moved, baseline, last);
      r.draw(im, pen, baseline, "run");
    };
    other(l.second, second_opening, second_middle, second_last, shift);
    if (third_middle != nullptr) other(l.third, third_opening, third_middle, third_last, 0);
    if (fourth_middle != nullptr) other(l.fourth, "c", fourth_middle, "t", 0);
    if (fifth_middle != nullptr) other(l.fifth, "c", fifth_middle, "t", 0);
    return l;
  };
  const LexiconCalls calls{linetest::HeldWords::ready, linetest::HeldWords::lookup, nullptr,
                           linetest::HeldWords::rare_short, nullptr, nullptr};
  word_path_lexicon_install(&calls);
  struct Case {
    const char *name;
    std::set<std::u16string> held;
    const char *middle_letter, *second_middle;
    int shift;
    const char *read;
    int shapes;  // shapes the base holds after the line
    // A third image's first, middle and last letters (none: no third image).
    const char *third_opening = nullptr, *third_middle = nullptr, *third_last = nullptr;
    std::set<std::u16string> rare = {};  // held words the word values call rare
    const char *fourth_middle = nullptr;  // a fourth image's middle letter (none: no fourth image)
    const char *fifth_middle = nullptr;   // a fifth image's middle letter (none: no fifth image)
    int widest = 0;                       // the bound on words read from the second image
    const char *second_last = "t";        // the second image's last letter of the middle word
    int thresholded = 0;                  // 1: print thresholded at a low resolution
    const char *second_opening = "c";     // the second image's first letter of the middle word
  };
  const Case cases[] = {
      {"the second reading is a word, the first not", {u"new", u"cat", u"run"}, "o", "a", 0, "new cat run", 8},
      {"the first reading is a word: it stays", {u"new", u"cot", u"cat", u"run"}, "o", "a", 0, "new cot run", 8},
      {"neither reading is a word", {u"new", u"run"}, "o", "a", 0, "new cot run", 8},
      {"the second image's word spans other columns", {u"new", u"cat", u"run"}, "o", "a", 6, "new cot run", 8},
      // The figure is left to the later passes, which settle it as the letter l by the word.
      {"the first reading is a word but for a look-alike", {u"new", u"clt", u"cat", u"run"}, "1", "a", 0,
       "new c1t run", 8},
      // Where the first image has one letter more, a second reading without it is no better.
      {"the second reading leaves a letter out", {u"new", u"cat", u"run"}, "ai", "a", 0, "new cait run", 9},
      {"only the third reading is a word", {u"new", u"cat", u"run"}, "o", "i", 0, "new cat run", 8, "c", "a", "t"},
      {"the second reading goes before the third", {u"new", u"cat", u"cut", u"run"}, "o", "a", 0, "new cat run", 8,
       "c", "u", "t"},
      // "caiat" is three codes from "cooot", "cooat" one: the nearer word is taken (its two o's
      // stand at other pixels and make two shapes).
      {"a third reading nearer the first goes before a second farther off", {u"new", u"caiat", u"cooat", u"run"},
       "ooo", "aia", 0, "new cooat run", 10, "c", "ooa", "t"},
      {"the second image's word spans other columns, the third's not", {u"new", u"cat", u"run"}, "o", "a", 6,
       "new cat run", 8, "c", "a", "t"},
      // "ca" is held, but the third reading's mark stands where the first reads a letter.
      {"the third reading adds a mark at its end", {u"new", u"ca", u"run"}, "o", "i", 0, "new cot run", 8, "c", "a",
       ")"},
      // A short word no value table holds is read again, and not taken from another image.
      {"the first reading is a rare word", {u"new", u"cot", u"cat", u"run"}, "o", "a", 0, "new cat run", 8, nullptr,
       nullptr, nullptr, {u"cot"}},
      {"the second reading is a rare word", {u"new", u"cat", u"run"}, "o", "a", 0, "new cot run", 8, nullptr,
       nullptr, nullptr, {u"cat"}},
      {"a rare second reading, a common third", {u"new", u"cat", u"cut", u"run"}, "o", "a", 0, "new cut run", 8,
       "c", "u", "t", {u"cat"}},
      // Over six character heights wide, a word is read from the second image only.
      {"a wide word is not read a third time", {u"new", u"caaaaaaat", u"run"}, "ooooooo", "iiiiiii", 0,
       "new cooooooot run", 8, "c", "aaaaaaa", "t"},
      {"only the fourth reading is a word", {u"new", u"cat", u"run"}, "o", "i", 0, "new cat run", 8, "c", "u", "t",
       {}, "a"},
      {"the third reading goes before the fourth", {u"new", u"cat", u"cut", u"run"}, "o", "i", 0, "new cut run", 8,
       "c", "u", "t", {}, "a"},
      // Over four character heights wide, a word is not read from the third other image.
      {"a wider word is not read a fourth time", {u"new", u"caaat", u"run"}, "ooo", "iii", 0,
       "new cooot run", 8, "c", "uuu", "t", {}, "aaa"},
      {"only the fifth reading is a word", {u"new", u"cat", u"run"}, "o", "i", 0, "new cat run", 8, "c", "u", "t",
       {}, "o", "a"},
      {"the fourth reading goes before the fifth", {u"new", u"cat", u"cot", u"run"}, "u", "i", 0, "new cot run", 8,
       "c", "i", "t", {}, "o", "a"},
      {"a wider word is not read a fifth time", {u"new", u"caaat", u"run"}, "ooo", "iii", 0, "new cooot run", 8,
       "c", "uuu", "t", {}, "ooo", "aaa"},
      // A bound on the width of the words read from the second image, in character heights.
      {"a word within the bound is read again", {u"new", u"cat", u"run"}, "o", "a", 0, "new cat run", 8, nullptr,
       nullptr, nullptr, {}, nullptr, nullptr, 6},
      {"a word over the bound is not read again", {u"new", u"cat", u"run"}, "o", "a", 0, "new cot run", 8, nullptr,
       nullptr, nullptr, {}, nullptr, nullptr, 1},
      // Under a bound, the second image is held to the later images' terms on marks.
      {"a bounded second reading adds a mark at its end", {u"new", u"ca", u"run"}, "o", "a", 0, "new cot run", 8,
       nullptr, nullptr, nullptr, {}, nullptr, nullptr, 6, ")"},
      {"an unbounded second reading may add a mark", {u"new", u"ca", u"run"}, "o", "a", 0, "new ca) run", 8,
       nullptr, nullptr, nullptr, {}, nullptr, nullptr, 0, ")"},
      // Thresholded print reads again only words under three and a half character heights wide,
      // and takes the first dictionary word an image reads.
      {"thresholded print: a narrow word is read again", {u"new", u"cat", u"run"}, "o", "a", 0, "new cat run", 8,
       nullptr, nullptr, nullptr, {}, nullptr, nullptr, 0, "t", 1},
      {"a wide word of other print is read again", {u"new", u"caaaat", u"run"}, "oooo", "aaaa", 0,
       "new caaaat run", 11},
      {"thresholded print: a wide word is not read again", {u"new", u"caaaat", u"run"}, "oooo", "aaaa", 0,
       "new coooot run", 8, nullptr, nullptr, nullptr, {}, nullptr, nullptr, 0, "t", 1},
      // "ear" is three codes from "cot", "cat" one: other print reads on for a nearer word.
      {"other print: a third reading nearer the first is taken", {u"new", u"ear", u"cat", u"run"}, "o", "a", 0,
       "new cat run", 8, "c", "a", "t", {}, nullptr, nullptr, 0, "r", 0, "e"},
      {"thresholded print: a second reading farther off is taken", {u"new", u"ear", u"cat", u"run"}, "o", "a", 0,
       "new ear run", 7, "c", "a", "t", {}, nullptr, nullptr, 0, "r", 1, "e"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    linetest::HeldWords::held() = c.held;
    linetest::HeldWords::rare() = c.rare;
    open_base();
    const Line images =
        line(c.middle_letter, c.second_middle, c.shift, c.third_opening, c.third_middle, c.third_last, c.fourth_middle,
             c.fifth_middle, c.second_last, c.second_opening);
    const BilevelImage &first = images.first;
    LineImage a = line_of(first), b = line_of(images.second), t = line_of(images.third),
              f = line_of(images.fourth), v = line_of(images.fifth);
    int storage = 0;
    RecognitionParams p = params(reinterpret_cast<PpSession *>(&storage));
    p.thresholded = c.thresholded;
    std::vector<Char> chars;
    RecognitionParams *const other_params[] = {&p, &p, &p, &p};
    const uint32_t *const other_bits[] = {b.bits.data(), t.bits.data(), f.bits.data(), v.bits.data()};
    const int others = c.fifth_middle != nullptr    ? 4
                       : c.fourth_middle != nullptr ? 3
                       : c.third_middle != nullptr  ? 2
                                                    : 1;
    ASSERT_EQ(recognise_line_two(&mem_, collect, &chars, &p, a.bits.data(), other_params, other_bits, others, c.widest,
                                 a.rows, a.words, 0, first.width()),
              0);
    std::string text;
    for (const Char &ch : chars) {
      if (!text.empty() && ch.gap > kPixels / 5) text += ' ';
      uint16_t codes[CHAR_TEXT_SLOTS] = {};
      ASSERT_EQ(shape_get_codes(base_, ch.shape, codes, CHAR_TEXT_SLOTS), 0);
      for (int k = 0; codes[k] != 0; ++k) text += static_cast<char>(codes[k]);
    }
    EXPECT_EQ(text, c.read);
    // The reading left aside taught the base nothing: one shape a letter delivered.
    int shapes = 0;
    ASSERT_EQ(directory_count(base_, &shapes), 0);
    EXPECT_EQ(shapes, c.shapes);
    close_base();
  }
  linetest::HeldWords::rare().clear();
  word_path_lexicon_install(nullptr);
}


// Draws "th" at the pen with the t's foot joined to the h's stem by a bar of two rows, and the h
// broken between its stem and its arch (two columns cleared right of the stem): the t and the
// stem make one piece, the arch and the leg another. Answers the pen after it; *joined is the
// first piece's box, *leg the second's.
int draw_broken_th(const quillora_test::TextRenderer &r, BilevelImage &im, int pen, int baseline,
                   quillora_test::PixelBox *joined, quillora_test::PixelBox *leg) {
  std::vector<quillora_test::GlyphInk> ink;
  pen = r.draw(im, pen, baseline, "t", &ink);
  const quillora_test::PixelBox t = ink.at(0).box;
  ink.clear();
  const int end = r.draw(im, pen + 2, baseline, "h", &ink);
  const quillora_test::PixelBox h = ink.at(0).box;
  int stem = h.left;  // the stem's right edge, on the ascender's rows
  while (im.pixel(stem + 1, h.top + 2)) ++stem;
  for (int y = h.top; y < h.bottom; ++y)
    for (int x = stem + 1; x <= stem + 2; ++x) im.set(x, y, false);
  for (int x = t.right - 1; x <= h.left; ++x) {
    im.set(x, t.bottom - 1);
    im.set(x, t.bottom - 2);
  }
  *joined = {t.left, stem + 1, std::min(t.top, h.top), std::max(t.bottom, h.bottom)};
  *leg = {stem + 3, h.right, h.top, h.bottom};
  return end;
}

// A letter broken in two whose first part touches the letter before it: the t and the h's stem
// read "d", and the h's arch and leg alone read "l" poorly. The stem's piece is cut again beside
// the poor cell, and its part read with that cell, when the word the parts make is a dictionary
// word; print thresholded at a low resolution is not cut again.
TEST_F(TouchingLettersTest, ALetterBrokenAcrossAJoinIsReadWithItsOtherPart) {
  quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
  ASSERT_TRUE(r.ok());
  const int baseline = 8 + r.ascender();
  BilevelImage scratch(3 * kPixels, 2 * kPixels + 16);
  quillora_test::PixelBox joined, leg;
  draw_broken_th(r, scratch, 8, baseline, &joined, &leg);
  // The ink of a box of the drawing, cropped to its ink.
  auto image_of = [&](const quillora_test::PixelBox &box) {
    BilevelImage part(box.width(), box.height());
    for (int y = 0; y < box.height(); ++y)
      for (int x = 0; x < box.width(); ++x)
        if (scratch.pixel(box.left + x, box.top + y)) part.set(x, y);
    return ctest::ink_image(part);
  };
  // The data knows the joined piece as a "d", and the leg only by a look-alike of it: the leg
  // with a bar across its middle, read "l".
  std::vector<ctest::GlyphCase> more = ctest::routed("d", image_of(joined), 0, 30, 24, ctest::whole_sizes());
  ctest::Image barred = image_of(leg);
  for (int x = 0; x < barred.w; ++x) barred.set(barred.h / 2, x);
  ctest::append(more, ctest::routed("l", barred, 0, 30, 24, ctest::whole_sizes()));
  ASSERT_TRUE(build_for("newbothrun", more));
  BilevelImage line(10 * kPixels, 2 * kPixels + 16);
  int pen = r.draw(line, 8, baseline, "new") + kPixels / 2;
  pen = r.draw(line, pen, baseline, "bo");
  pen = draw_broken_th(r, line, pen, baseline, &joined, &leg) + kPixels / 2;
  r.draw(line, pen, baseline, "run");
  expect_reads(line, {
      {"the parts make a dictionary word", {u"new", u"both", u"run"}, "new both run"},
      {"the parts make no word: the cells stay", {u"new", u"run"}, "new bodl run"},
      // Print thresholded at a low resolution is read only through the cuts the word already has.
      {"thresholded print: the piece is not cut again", {u"new", u"both", u"run"}, "new bodl run", 1},
  });
}

}  // namespace

namespace {

// Light print runs a letter's arch into the letter beside it, and the joined piece reads as a
// capital K or X. Such a piece is cut even though it reads well, and the path search weighs its
// parts; a capital standing alone still reads as itself.
TEST_F(TouchingLettersTest, TouchingSmallLettersReadAsACapitalAreCut) {
  const BilevelImage joined = draw({"no"}, 6);
  ASSERT_EQ(pieces(joined), 1) << "the letters touch";
  // The data knows the joined pair, a little bolder, as the capital.
  for (const char *capital : {"K", "X"}) {
    SCOPED_TRACE(capital);
    ASSERT_TRUE(build_for("no", ctest::routed(capital, ctest::ink_image(thickened(joined)), 0, 30, 24,
                                              ctest::whole_sizes())));
    expect_reads(joined, {{"the parts make the word", {u"no"}, "no"}});
  }
  // Printed capitals, cut too, read as themselves.
  ASSERT_TRUE(build_for("noKX"));
  expect_reads(draw({"KX", "no"}, 0), {{"capitals", {u"no"}, "KX no"}});
}

}  // namespace
