// Commas read as full stops: a "." that is tall for its width and hangs below its word's baseline
// becomes "," when its shape offers one, or whatever it offers when twice as tall as wide; a full
// stop on the baseline, a mark in a word without a baseline and a shape without a comma among its
// readings stay as they are. An apostrophe on the baseline becomes a full stop or a comma.
// Postcodes before their inward code keep the recogniser's letters and digits. Rare characters in words of figures take a figure reading; item codes
// keep the recogniser's letters and digits; brackets paired with one of another kind are made
// round; a bracket between figures that offers a slash becomes one, without the spaces beside it;
// "1.1" read "tI" is read "1.1". Marks ending a word are told by the small letters' band: closing
// quotes high above it, a stroke and a stop read "^", a semicolon one pixel deep read ":"; so are
// opening quotes and the broken bar of a T at a word's start. Figures set apart from their number
// or read as a letter before it join it. A backslash read as a letter is told by its ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/line_marks.h"
#include "engine/interface/tests/page_tables.h"

namespace {

// Every character offers the readings of `offered` (one code each), in order.
struct Offered {
  std::u16string codes;
  int step = 10;  // the score of each alternative behind the one before it
};

int offered_alternative(void *context, int, int k, uint16_t *codes, int *score) {
  const std::u16string &o = static_cast<Offered *>(context)->codes;
  if (k < 0 || k >= static_cast<int>(o.size())) return -1;
  codes[0] = o[size_t(k)];
  codes[1] = 0;
  *score = static_cast<Offered *>(context)->step * k;
  return 0;
}

// "14.020" at 150 dpi: digits 10 wide and 16 tall standing on row 220, the mark (read as `read`)
// between "4" and "0" with the box given (left, top, right, bottom); answers the mark's text
// afterwards.
std::u16string read_mark(const std::u16string &digits_before, std::vector<int> mark, const std::u16string &offered,
                         char16_t read = u'.') {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 400, 300);
  const int l = t.add_line(z, -1, 0, 200, 400, 230);
  std::vector<std::u16string> texts;
  for (char16_t d : digits_before) texts.push_back(std::u16string(1, d));
  texts.push_back(std::u16string(1, read));
  texts.push_back(u"0");
  const int w = t.add_word(l, texts);
  int x = 100, n = t.word(w)->first_char, mark_char = -1;
  for (size_t i = 0; i < texts.size(); ++i, n = t.chr(n)->next_char) {
    CharResult *c = t.chr(n);
    if (i == digits_before.size()) {
      c->left = int16_t(mark[0]), c->top = int16_t(mark[1]), c->right = int16_t(mark[2]), c->bottom = int16_t(mark[3]);
      mark_char = n;
      continue;
    }
    c->left = int16_t(x), c->top = 204, c->right = int16_t(x + 10), c->bottom = 220;
    x += 12;
  }
  Offered o{offered};
  EXPECT_GE(word_marks_by_depth(t.words, t.chars, offered_alternative, &o), 0);
  return std::u16string(1, char16_t(t.chr(mark_char)->text[0]));
}

TEST(LineMarksTest, ATallMarkBelowTheBaselineIsAComma) {
  struct Case {
    const char *what;
    std::u16string before;
    std::vector<int> box;
    std::u16string offered, expected;
    char16_t read = u'.';
  };
  const Case cases[] = {
      {"a comma of 3 by 6 hanging 2 below the baseline", u"14", {124, 216, 127, 222}, u".',", u","},
      {"a full stop of 3 by 3 on the baseline", u"14", {124, 217, 127, 220}, u".',", u"."},
      {"a tall mark standing on the baseline", u"14", {124, 214, 127, 220}, u".',", u"."},
      {"a mark as wide as it is tall", u"14", {124, 216, 130, 222}, u".',", u"."},
      {"a shape that offers no comma", u"14", {124, 216, 128, 222}, u".'", u"."},
      {"a mark twice as tall as wide, though its shape offers no comma", u"14", {124, 216, 127, 222}, u".'", u","},
      {"a word with one character on the baseline besides the mark", u"", {124, 216, 127, 222}, u".',", u"."},
      // The smallest commas, at 150 dpi: 3 by 4 and one pixel below the baseline.
      {"a comma of 3 by 4 offering a comma third", u"14", {124, 217, 127, 221}, u"\x01.,", u","},
      {"a full stop of 3 by 4 offering a comma seventh", u"14", {124, 217, 127, 221}, u".+fx\x01w,", u"."},
      {"a comma of 3 by 4 read as the short stroke first", u"14", {124, 217, 127, 221}, u"\x01.+fxw,", u","},
      {"a mark of 3 by 4 on the baseline", u"14", {124, 216, 127, 220}, u"\x01.,", u"."},
      // Apostrophes: at the top of the letters they stay; on the baseline they are marks of it.
      {"an apostrophe at the top of the figures", u"14", {124, 204, 127, 208}, u"'.,", u"'", u'\''},
      {"an apostrophe on the baseline", u"14", {124, 217, 127, 220}, u"+.9", u".", u'\''},
      {"an apostrophe on the baseline offering no full stop", u"14", {124, 217, 127, 220}, u"+9", u"'", u'\''},
      {"an apostrophe hanging below the baseline like a comma", u"14", {124, 216, 127, 222}, u"'.,", u",", u'\''},
      // A leader's dot at 300 dpi read "+": a blot below the middle of the figures.
      {"a blot read + on the baseline", u"14", {124, 216, 128, 220}, u"+", u".", u'+'},
      {"a plus sign reaching above the middle", u"14", {122, 207, 130, 217}, u"+.", u"+", u'+'},
      {"a low bar read +", u"14", {120, 214, 130, 217}, u"+.", u"+", u'+'},
      {"a plus sign set low, taller than half the figures", u"14", {120, 213, 130, 224}, u"+.", u"+", u'+'},
      {"a blot read + hanging below the baseline", u"14", {124, 217, 129, 223}, u"+.", u"+", u'+'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_mark(c.before, c.box, c.offered, c.read), c.expected);
  }
}

// A word with too few characters on its baseline ("group," holds g, p and "ou") is measured by the
// other words of its line: "14" standing on row 220, then "gp" hanging and the mark.
TEST(LineMarksTest, AWordWithoutItsOwnBaselineTakesItsLines) {
  struct Case {
    const char *what;
    bool other_word;  // "14" on the line
    std::u16string expected;
  };
  const Case cases[] = {{"a word on the line", true, u","}, {"no other word", false, u"."}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 400, 300);
    const int l = t.add_line(z, -1, 0, 200, 400, 230);
    auto place = [&](int w, const std::vector<std::vector<int>> &boxes) {
      int n = t.word(w)->first_char;
      for (const std::vector<int> &b : boxes) {
        CharResult *ch = t.chr(n);
        ch->left = int16_t(b[0]), ch->top = int16_t(b[1]), ch->right = int16_t(b[2]), ch->bottom = int16_t(b[3]);
        n = ch->next_char;
      }
    };
    if (c.other_word) place(t.add_word(l, {u"1", u"4"}), {{40, 204, 50, 220}, {52, 204, 62, 220}});
    const int w = t.add_word(l, {u"gp", u"."});
    place(w, {{100, 208, 120, 226}, {122, 216, 125, 222}});
    Offered o{u".',"};
    ASSERT_GE(word_marks_by_depth(t.words, t.chars, offered_alternative, &o), 0);
    EXPECT_EQ(std::u16string(1, char16_t(t.chr(t.chr(t.word(w)->first_char)->next_char)->text[0])), c.expected);
  }
}

// A comma between figures that offers no comma and is only half as tall again as wide ("7,006"
// read "7.006") is told by its depth below the full stops of its line, or by the short stroke
// read first: "0.50" stands before it, its figures 14 wide and 21 tall on row 628 and its stop 4
// by 5 on the baseline. So is a comma ending a word of letters ("Friday," read "Friday.").
TEST(LineMarksTest, ACommaInANumberBelowItsLinesFullStops) {
  struct Case {
    const char *what;
    std::vector<int> mark;          // the mark's box
    int stop_top = 623, stop_bottom = 628;  // the full stop of "0.50"
    int other_baseline = 628;       // the baseline of "0.50"
    std::u16string after = u"006";  // what follows the mark in its word
    std::u16string expected;
    std::u16string offered = u".9!f*";  // the mark's readings
    std::u16string before = u"7";       // what stands before the mark in its word
  };
  const std::u16string frida = u"Frida";
  const Case cases[] = {
      {"a comma 4 by 7 hanging 3", {1515, 624, 1519, 631}, 623, 628, 628, u"006", u","},
      {"a mark one pixel below the stop", {1515, 623, 1519, 630}, 623, 628, 629, u"006", u"."},
      {"a mark no taller than the stop", {1515, 624, 1519, 631}, 621, 628, 628, u"006", u"."},
      {"a stop on another line", {1515, 624, 1519, 631}, 623, 628, 660, u"006", u"."},
      {"a mark ending the number", {1515, 624, 1519, 631}, 623, 628, 628, u"", u"."},
      // The short stroke read first is a comma's shape: no stop of the line is needed then.
      {"a stroke read first, no stop on the line", {1515, 624, 1519, 631}, 623, 628, 660, u"006", u",",
       u"\x01.9!f*"},
      {"a stroke read second", {1515, 624, 1519, 631}, 623, 628, 660, u"006", u".", u".\x019!f*"},
      {"a stroke read first on the baseline", {1515, 621, 1519, 628}, 623, 628, 660, u"006", u".", u"\x01.9!f*"},
      {"a stroke read first ending the number", {1515, 624, 1519, 631}, 623, 628, 660, u"", u".", u"\x01.9!f*"},
      // After a letter ending its word, a mark below the line's stops and taller than wide.
      {"a comma 4 by 5 after a letter", {1515, 626, 1519, 631}, 624, 628, 628, u"", u",", u".9!f*", frida},
      {"the letters' line without stops", {1515, 626, 1519, 631}, 624, 628, 660, u"", u".", u".9!f*", frida},
      {"a mark as wide as tall", {1514, 626, 1519, 631}, 624, 628, 628, u"", u".", u".9!f*", frida},
      {"a mark on the baseline", {1515, 623, 1519, 628}, 621, 626, 628, u"", u".", u".9!f*", frida},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 2000, 1000);
    const int l = t.add_line(z, -1, 0, 600, 2000, 640);
    const int shift = c.other_baseline - 628;
    const int stop_word = t.add_word(l, {u"0", u".", u"5", u"0"});
    const int boxes[4][4] = {{1306, 607, 1320, 628}, {1323, c.stop_top, 1327, c.stop_bottom},
                             {1329, 607, 1343, 628}, {1345, 607, 1359, 628}};
    int n = t.word(stop_word)->first_char;
    for (int i = 0; i < 4; ++i, n = t.chr(n)->next_char) {
      CharResult *ch = t.chr(n);
      ch->left = int16_t(boxes[i][0]), ch->top = int16_t(boxes[i][1] + shift);
      ch->right = int16_t(boxes[i][2]), ch->bottom = int16_t(boxes[i][3] + shift);
    }
    std::vector<std::u16string> texts;
    for (char16_t b : c.before) texts.push_back(std::u16string(1, b));
    texts.push_back(u".");
    for (char16_t d : c.after) texts.push_back(std::u16string(1, d));
    if (c.after.empty() && c.before == u"7") texts.insert(texts.begin(), u"1");
    const int w = t.add_word(l, texts);
    int x = c.before == u"7" ? 1466 : 1514 - 16 * static_cast<int>(c.before.size()), mark = -1;
    n = t.word(w)->first_char;
    for (size_t i = 0; i < texts.size(); ++i, n = t.chr(n)->next_char) {
      CharResult *ch = t.chr(n);
      if (texts[i] == u".") {
        ch->left = int16_t(c.mark[0]), ch->top = int16_t(c.mark[1]), ch->right = int16_t(c.mark[2]);
        ch->bottom = int16_t(c.mark[3]);
        mark = n;
        x = 1521;
        continue;
      }
      ch->left = int16_t(x), ch->top = 607, ch->right = int16_t(x + 14), ch->bottom = 628;
      x += 16;
    }
    Offered o{c.offered};
    ASSERT_GE(word_marks_by_depth(t.words, t.chars, offered_alternative, &o), 0);
    EXPECT_EQ(std::u16string(1, char16_t(t.chr(mark)->text[0])), c.expected);
    EXPECT_EQ(t.chr(t.chr(t.word(stop_word)->first_char)->next_char)->text[0], u'.');
  }
}

TEST(LineMarksTest, FiguresReadTogetherGiveTheBaseline) {
  // "320.00" at 150 dpi, its figures touching: "320" read as one character, the full stop as
  // "'", the "00" as one rare character. The "320" stands on the baseline as one character does.
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 400, 300);
  const int w = t.add_word(t.add_line(z, -1, 0, 100, 400, 170), {u"32", u"0", u"'", u"\u0153"});
  const int boxes[4][4] = {{870, 142, 890, 158}, {890, 142, 900, 158}, {901, 155, 903, 157}, {904, 142, 926, 158}};
  int n = t.word(w)->first_char;
  for (int i = 0; i < 4; ++i, n = t.chr(n)->next_char) {
    CharResult *c = t.chr(n);
    c->left = int16_t(boxes[i][0]), c->top = int16_t(boxes[i][1]);
    c->right = int16_t(boxes[i][2]), c->bottom = int16_t(boxes[i][3]);
  }
  Offered o{u"+.9"};
  EXPECT_EQ(word_marks_by_depth(t.words, t.chars, offered_alternative, &o), 1);
  EXPECT_EQ(t.chr(t.chr(t.chr(t.word(w)->first_char)->next_char)->next_char)->text[0], u'.');
}

// A leader on a line set at a slant: "14" stands on row 220 (its middle row 212), then a row of
// lone marks 4 by 4 that rises past that middle, some read "+". A "+" of a full stop's size in a
// row of four marks or more is a full stop; a plus sign's size, a shorter row or a row without a
// full stop keep it.
TEST(LineMarksTest, ALeadersDotsReadPlusAreFullStops) {
  struct Case {
    const char *what;
    std::u16string marks;      // the lone marks after "14", one word each
    std::vector<int> plus;     // the size (width, height) of every "+"
    std::u16string expected;
  };
  const Case cases[] = {
      {"a leader of stops and blots", u".+.++", {4, 4}, u"....."},
      {"blots a pixel larger than the stops", u".+.++", {5, 5}, u"....."},
      {"plus signs among stops", u".+.++", {9, 9}, u".+.++"},
      {"three marks: no leader", u".+.", {4, 4}, u".+."},
      {"a row without a full stop", u"++++", {4, 4}, u"++++"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 800, 300);
    const int l = t.add_line(z, -1, 0, 190, 800, 230);
    const int figures = t.add_word(l, {u"1", u"4"});
    int n = t.word(figures)->first_char;
    for (int x = 40; x <= 52; x += 12, n = t.chr(n)->next_char) {
      CharResult *ch = t.chr(n);
      ch->left = int16_t(x), ch->top = 204, ch->right = int16_t(x + 10), ch->bottom = 220;
    }
    std::vector<int> marks;
    for (size_t i = 0; i < c.marks.size(); ++i) {
      const int w = t.add_word(l, {std::u16string(1, c.marks[i])});
      CharResult *ch = t.chr(t.word(w)->first_char);
      const bool plus = c.marks[i] == u'+';
      const int width = plus ? c.plus[0] : 4, height = plus ? c.plus[1] : 4;
      const int bottom = 214 - 2 * int(i);  // the row rises two pixels a mark
      ch->left = int16_t(100 + 20 * int(i)), ch->right = int16_t(100 + 20 * int(i) + width);
      ch->top = int16_t(bottom - height), ch->bottom = int16_t(bottom);
      marks.push_back(t.word(w)->first_char);
    }
    Offered o{u"+."};
    ASSERT_GE(word_marks_by_depth(t.words, t.chars, offered_alternative, &o), 0);
    std::u16string read;
    for (int m : marks) read += char16_t(t.chr(m)->text[0]);
    EXPECT_EQ(read, c.expected);
  }
}

TEST(LineMarksTest, NullStoresAreRefused) {
  PageTables t;
  Offered o{u"."};
  EXPECT_EQ(word_marks_by_depth(nullptr, t.chars, offered_alternative, &o), -1);
  EXPECT_EQ(word_marks_by_depth(t.words, nullptr, offered_alternative, &o), -1);
  EXPECT_EQ(word_marks_by_depth(t.words, t.chars, nullptr, &o), -1);
}

// A page of one text zone and line holding one word of the characters given; answers the word.
int one_word(PageTables &t, const std::vector<std::u16string> &characters) {
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 400, 300);
  return t.add_word(t.add_line(z, -1, 0, 0, 400, 30), characters);
}

// Touching small figures read as rare characters: in a word of figures such a character takes its
// first alternative of figures near its score ("ó4" becomes "64"), a lone "œ" becomes "00"; in a
// word with letters, or without a near figure reading, it stays. Greek and Cyrillic letters are
// rare characters too: a word holding more of them than figures is a word of letters.
TEST(LineMarksTest, RareCharactersInFiguresTakeAFigureReading) {
  struct Case {
    const char *what;
    std::vector<std::u16string> word;
    std::u16string offered;  // the rare character's readings, one code each beside the first
    std::u16string expected;
  };
  const Case cases[] = {
      {"a figure alternative near the first", {u"\u00F3", u"4"}, u"\u00F36", u"6"},
      {"a ligature of two zeros", {u"3", u"2", u"0", u".", u"\u0153"}, u"\u0153m", u"00"},
      {"a word with letters", {u"\u00F3", u"n"}, u"\u00F36", u"\u00F3"},
      {"no figure among the readings", {u"1", u"\u00E9"}, u"\u00E9e", u"\u00E9"},
      {"a Greek word with a misread figure", {u"\u03BF", u"\u03C5", u"\u03BB", u"9"}, u"\u03BF0", u"\u03BF"},
      {"a Cyrillic letter among more figures", {u"1", u"9", u"\u0431"}, u"\u04316", u"6"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int w = one_word(t, c.word);
    int rare = t.word(w)->first_char;
    while (t.chr(rare)->text[0] < 0x80) rare = t.chr(rare)->next_char;
    Offered o{c.offered};
    EXPECT_GE(word_plain_figures(t.words, t.chars, offered_alternative, &o), 0);
    std::u16string got;
    for (int i = 0; i < CHAR_TEXT_SLOTS && t.chr(rare)->text[i] != 0; ++i) got += char16_t(t.chr(rare)->text[i]);
    EXPECT_EQ(got, c.expected);
  }
}

// Item codes ("B-2210", "A-1042"): a character that does not fit its part takes the recogniser's
// first reading when that fits, figures read as one character after the hyphen keep their
// reading; a word that is a code already, one whose misfit has no fitting first reading, and a
// hyphenated word of letters stay as they are.
// Each character n has one reading, the recogniser's first: code n of `codes`, where "+" stands
// for two figures read as one character ("00").
struct Firsts {
  std::u16string codes;
};

int first_reading(void *context, int n, int k, uint16_t *codes, int *score) {
  const Firsts *f = static_cast<Firsts *>(context);
  if (k != 0 || n < 0 || n >= static_cast<int>(f->codes.size())) return -1;
  const bool two = f->codes[size_t(n)] == u'+';
  codes[0] = two ? '0' : f->codes[size_t(n)];
  codes[1] = two ? '0' : 0;
  codes[2] = 0;
  *score = 0;
  return 0;
}

// A figure 1 with the stop touching it, read "t" ("tI" for 1.1, "+tl%" for +1.1%, "tB" for 1.8,
// or "Ll%" for 1.1% where the recogniser's "t" was made a capital):
// a "t" as tall as the figure after it and a third wider than it or three quarters as wide as it
// is tall, after nothing but signs, before characters the recogniser read first as figures and
// perhaps percent signs, is "1." and those figures; a "t" of a letter's height, a narrow one,
// another letter, a stroke or letter read first as a letter, a letter after the figures and a
// "t" after a letter stay.
TEST(LineMarksTest, AFigureAndItsStopReadAsALetterBecomeFigures) {
  struct Case {
    const char *what;
    std::vector<std::u16string> word;
    std::u16string firsts;       // the recogniser's first reading of each character
    int t_top, t_width;          // the box of the first character after the signs: bottom 29;
                                 // the others 19 wide, 0 to 29
    std::u16string expected;     // the texts joined
  };
  const Case cases[] = {
      {"1.1 read tI", {u"t", u"I"}, u"t1", 0, 26, u"1.1"},
      {"1.1 read t1", {u"t", u"1"}, u"t1", 0, 26, u"1.1"},
      {"1.1 read tl", {u"t", u"l"}, u"t1", 1, 26, u"1.1"},
      {"1.8 read tB, the t narrower than 4/3 of the 8", {u"t", u"B"}, u"t8", 0, 25, u"1.8"},
      {"+1.1% read +tl%", {u"+", u"t", u"l", u"%"}, u"+t1%", 0, 25, u"+1.1%"},
      {"1.7% read t7%", {u"t", u"7", u"%"}, u"t7%", 0, 25, u"1.7%"},
      {"-1.05 read -tO5", {u"-", u"t", u"O", u"5"}, u"-t05", 0, 25, u"-1.05"},
      {"1.1% read Ll%, the L read first as t", {u"L", u"l", u"%"}, u"t1%", 0, 25, u"1.1%"},
      {"a capital read first as itself", {u"L", u"8"}, u"L8", 0, 25, u"L8"},
      {"a t of a letter's height", {u"t", u"I"}, u"t1", 5, 26, u"tI"},
      {"a t as narrow as a letter", {u"t", u"I"}, u"t1", 0, 20, u"tI"},
      {"another letter", {u"f", u"I"}, u"f1", 0, 26, u"fI"},
      {"a stroke read first as a letter", {u"t", u"I"}, u"tI", 0, 26, u"tI"},
      {"a small letter after it", {u"t", u"o"}, u"to", 0, 26, u"to"},
      {"a letter after the figures", {u"t", u"8", u"a"}, u"t8a", 0, 26, u"t8a"},
      {"a t after a letter", {u"a", u"t", u"1"}, u"at1", 0, 26, u"at1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int w = one_word(t, c.word);
    std::vector<int> members;
    for (int k = 0, n = t.word(w)->first_char; k < t.word(w)->char_count; ++k, n = t.chr(n)->next_char)
      members.push_back(n);
    ASSERT_EQ(members.size(), c.word.size());
    Firsts f;
    f.codes.resize(size_t(*std::max_element(members.begin(), members.end()) + 1), u'?');
    const size_t first = size_t(std::find_if(c.word.begin(), c.word.end(),
                                             [](const std::u16string &x) { return x != u"+" && x != u"-"; }) -
                                c.word.begin());
    for (size_t i = 0; i < members.size(); ++i) {
      CharResult *r = t.chr(members[i]);
      const bool is_t = i == first;
      r->left = int16_t(30 * i), r->right = int16_t(30 * i + (is_t ? c.t_width : 19));
      r->top = int16_t(is_t ? c.t_top : 0), r->bottom = 29;
      f.codes[size_t(members[i])] = c.firsts[i];
    }
    EXPECT_GE(word_figure_stops(t.words, t.chars, first_reading, &f), 0);
    std::u16string got;
    for (int n : members)
      for (int k = 0; k < CHAR_TEXT_SLOTS && t.chr(n)->text[k] != 0; ++k) got += char16_t(t.chr(n)->text[k]);
    EXPECT_EQ(got, c.expected);
  }
  Firsts f{u"1"};
  EXPECT_EQ(word_figure_stops(nullptr, nullptr, first_reading, &f), -1);
}

TEST(LineMarksTest, ItemCodesKeepTheRecognisersLettersAndDigits) {
  struct Case {
    const char *what;
    std::vector<std::u16string> now;
    std::u16string first;  // each character's first reading
    const char *expected;
  };
  const Case cases[] = {
      {"a capital read as a digit", {u"8", u"-", u"2", u"2", u"1", u"0"}, u"B_2210", "B-2210"},
      {"a digit read as a letter", {u"A", u"-", u"l", u"0", u"4", u"2"}, u"A_1o42", "A-1042"},
      {"a code already", {u"D", u"-", u"0", u"0", u"1", u"5"}, u"0_0015", "D-0015"},
      {"a capital read with a cedilla", {u"\u00C7", u"-", u"3", u"3", u"0", u"7"}, u"\u00C7_3307", "C-3307"},
      {"no fitting first reading", {u"8", u"-", u"2", u"2", u"1", u"0"}, u"s_2210", "8-2210"},
      {"a hyphenated word", {u"e", u"-", u"m", u"a", u"i", u"l"}, u"e_mail", "e-mail"},
      {"an exhibit mark ending a sentence", {u"J", u"E", u"M", u"-", u"l", u"."}, u"JEM_1.", "JEM-1."},
      {"three capitals and one digit read right", {u"J", u"E", u"M", u"-", u"1"}, u"JEM_l", "JEM-1"},
      {"four capitals before the hyphen", {u"A", u"B", u"C", u"D", u"-", u"l"}, u"ABCD_1", "ABCD-l"},
      {"a capital after the hyphen read as such", {u"C", u"D", u"-", u"I"}, u"CD_I", "CD-I"},
      {"figures read together", {u"0", u"-", u"00", u"1", u"5"}, u"D_+15", "D-0015"},
      {"figures read together before the hyphen", {u"A", u"00", u"-", u"1", u"5"}, u"A+_15", "A00-15"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int w = one_word(t, c.now);
    const int first_char = t.word(w)->first_char;
    Firsts f{c.first};
    ASSERT_EQ(first_char, 0);
    EXPECT_GE(word_item_codes(t.words, t.chars, first_reading, &f), 0);
    std::string got;
    for (int n = first_char; n != -1; n = t.chr(n)->next_char)
      for (int k = 0; k < CHAR_TEXT_SLOTS && t.chr(n)->text[k] != 0; ++k) got += static_cast<char>(t.chr(n)->text[k]);
    EXPECT_EQ(got, c.expected);
  }
}

// Brackets of a zone paired in reading order: a pair of two kinds is made round, each side whose
// shape offers the round bracket; pairs of one kind, nested pairs, unpaired brackets and pairs
// split by a zone tag stay as they are.
TEST(LineMarksTest, PostcodesKeepTheRecognisersLettersAndDigits) {
  struct Case {
    const char *what;
    std::u16string outward, first_outward, inward, first_inward;  // texts now, first readings
    const char *expected;
  };
  const Case cases[] = {
      {"a capital made a digit", u"51", u"s1", u"4HG", u"4HG", "S1 4HG"},
      {"two capitals, one made a digit, one a letter", u"152", u"ls2", u"7HB", u"7HB", "LS2 7HB"},
      {"a digit read as a capital", u"SI", u"S1", u"4HG", u"4HG", "S1 4HG"},
      {"the inward code mended too", u"51", u"s1", u"AHG", u"4HG", "S1 4HG"},
      {"a postcode already", u"M1", u"M1", u"2AB", u"2AB", "M1 2AB"},
      {"no inward code after it", u"51", u"s1", u"4H", u"4H", "51 4H"},
      {"a number before a time", u"51", u"51", u"3PM", u"3PM", "51 3PM"},
      {"a word no form fits", u"the", u"the", u"4HG", u"4HG", "the 4HG"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 400, 300);
    const int l = t.add_line(z, -1, 0, 0, 400, 30);
    std::vector<std::u16string> outward, inward;
    for (char16_t ch : c.outward) outward.push_back(std::u16string(1, ch));
    for (char16_t ch : c.inward) inward.push_back(std::u16string(1, ch));
    const int w = t.add_word(l, outward);
    t.add_word(l, inward);
    Firsts f{c.first_outward + c.first_inward};
    EXPECT_GE(word_postcodes(t.words, t.chars, first_reading, &f), 0);
    std::string got;
    for (int x = w; x != -1; x = t.word(x)->next_word) {
      if (!got.empty()) got += ' ';
      for (int n = t.word(x)->first_char; n != -1; n = t.chr(n)->next_char) got += static_cast<char>(t.chr(n)->text[0]);
    }
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(word_postcodes(nullptr, nullptr, nullptr, nullptr), -1);
}

// A stream of one-code characters 10 wide: '|' a zone tag, ' ' a space, '/' a line end.
std::vector<uint16_t> stream_of(PageTables &t, const std::u16string &text) {
  std::vector<uint16_t> stream;
  int x = 0;
  for (char16_t ch : text) {
    if (ch == u'|') stream.push_back(0x9600);
    else if (ch == u' ') stream.push_back(0x81FE);
    else if (ch == u'/') stream.push_back(0x8100);
    if (ch == u'|' || ch == u' ' || ch == u'/') continue;
    EXPECT_EQ(char_result_add(t.chars, x, 0, x + 10, 20, -1, 0, 0), 0);
    const int n = pool_last(t.chars);
    t.chr(n)->text[0] = ch;
    t.chr(n)->text[1] = 0;
    stream.push_back(static_cast<uint16_t>(n));
    x += 12;
  }
  return stream;
}

std::u16string text_of(PageTables &t, const std::vector<uint16_t> &stream, size_t count) {
  std::u16string got;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t w = stream[i];
    if (w == 0x9600) got += u'|';
    else if (w == 0x81FE) got += u' ';
    else if (w == 0x8100) got += u'\n';
    else got += char16_t(t.chr(w)->text[0]);
  }
  return got;
}

// A stream case: the text in (one character a code; '|' a zone tag, ' ' a space, '/' a line
// end), what every character's shape offers, and the text expected after `pass` (which may drop
// words from the stream and sets the count left).
struct StreamCase {
  const char *what;
  std::u16string text;
  std::u16string offered;
  std::u16string expected;
};

template <typename Pass>
void run_stream_cases(const std::vector<StreamCase> &cases, Pass pass) {
  for (const StreamCase &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    std::vector<uint16_t> stream = stream_of(t, c.text);
    Offered o{c.offered};
    size_t count = stream.size();
    EXPECT_GE(pass(t.chars, stream.data(), &count, &o), 0);
    EXPECT_EQ(text_of(t, stream, count), c.expected);
  }
}

TEST(LineMarksTest, BracketsOfTwoKindsAreMadeRound) {
  run_stream_cases(
      {
          {"curly and square around figures", u"{Mon 17.00].", u"{[(])}", u"(Mon 17.00)."},
          {"round opened, square closed", u"(up 14.2%],", u"[(])", u"(up 14.2%),"},
          {"a pair across a line end", u"{up/to]", u"{[(])}", u"(up\nto)"},
          {"a square pair stays", u"[a] and {b}", u"{[(])}", u"[a] and {b}"},
          {"a round pair inside a square one", u"[a (b) c]", u"{[(])}", u"[a (b) c]"},
          {"an unpaired bracket", u"[rhe 2026 [27", u"{[(])}", u"[rhe 2026 [27"},
          {"a pair split by a zone tag", u"{a|b]", u"{[(])}", u"{a|b]"},
          {"a side whose shape offers no round bracket", u"{a]", u"{[]}", u"{a]"},
          {"one side offering it", u"{a]", u"{[)]}", u"{a)"},
      },
      [](RecordPool *chars, uint16_t *stream, size_t *count, Offered *o) {
        return zone_bracket_pairs(chars, stream, *count, offered_alternative, o);
      });
  Offered o{u"("};
  const uint16_t stream[] = {0};
  EXPECT_EQ(zone_bracket_pairs(nullptr, stream, 1, offered_alternative, &o), -1);
}

// Bracket pairs of a zone whose shapes offer the given codes, one alternative `step` behind the
// other.
struct BracketCase {
  const char *what;
  std::u16string text, offered;
  int step;  // score between one alternative and the next
  std::u16string expected;
};

void run_bracket_cases(std::initializer_list<BracketCase> cases) {
  for (const BracketCase &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    std::vector<uint16_t> stream = stream_of(t, c.text);
    Offered o{c.offered, c.step};
    EXPECT_GE(zone_bracket_pairs(t.chars, stream.data(), stream.size(), offered_alternative, &o), 0);
    EXPECT_EQ(text_of(t, stream, stream.size()), c.expected);
  }
}

// A pair of two kinds whose one side rates the round bracket far behind its own reading takes
// that side's kind when the other side's shape ties it with its own reading; without the tie, or
// with the round bracket near, the pair is made round as before.
TEST(LineMarksTest, APairOfTwoKindsTakesTheKindOfItsSureSide) {
  run_bracket_cases({
      // "[", "(" and "]" tied, ")" not offered.
      {"round opening tied with square, square closing sure", u"(First 1994.]", u"[(]", 0, u"[First 1994.]"},
      {"square opening sure, round closing tied with square", u"[a)", u"])[", 0, u"[a]"},
      {"round opening not tied with square", u"(a]", u"(]", 70, u"(a]"},
      {"round opening tied, closing offering round near", u"(a]", u"[(])", 10, u"(a)"},
  });
}

// A pair of brackets around one word, opening right after a TeX control word or a group's closing
// brace, is a group's braces: read round on either side or both, it is made curly where the
// shapes offer the brace. Square options, round pairs elsewhere or around more than a word, a
// backslash without a word and shapes that offer no brace stay as read.
TEST(LineMarksTest, TexGroupsAreMadeCurly) {
  run_stream_cases(
      {
          {"both sides read round", u"\\begin(document)", u"({)}", u"\\begin{document}"},
          {"the closing side read round", u"\\end{document)", u"({)}", u"\\end{document}"},
          {"a starred control word", u"\\section*(Intro)", u"({)}", u"\\section*{Intro}"},
          {"a second argument after a brace", u"\\setlength{a}(0pt)", u"({)}", u"\\setlength{a}{0pt}"},
          {"a square option stays", u"\\usepackage[utf8]{x}", u"[]({)}", u"\\usepackage[utf8]{x}"},
          {"a round pair in running text", u"f(x) and (y)", u"({)}", u"f(x) and (y)"},
          {"after a space", u"\\item (a)", u"({)}", u"\\item (a)"},
          {"a backslash without a word", u"\\(x)", u"({)}", u"\\(x)"},
          {"shapes offering no brace", u"\\begin(doc)", u"()", u"\\begin(doc)"},
          {"a group whose closing brace was lost", u"(see \\color(navy!75Y etc.)", u"({)}",
           u"(see \\color(navy!75Y etc.)"},
          {"a pair across a line end", u"\\begin(doc/x)", u"({)}", u"\\begin(doc\nx)"},
      },
      [](RecordPool *chars, uint16_t *stream, size_t *count, Offered *o) {
        return zone_bracket_pairs(chars, stream, *count, offered_alternative, o);
      });
}

// A square pair is made round when both sides' shapes rate the round bracket as well as their
// own reading (tied shapes); a curly pair, a pair whose round reading scores worse, and an
// unpaired bracket stay.
TEST(LineMarksTest, TiedSquarePairsAreMadeRound) {
  run_bracket_cases({
      {"a square pair tied with round", u"[or] and", u"([{)]}", 0, u"(or) and"},
      {"a curly pair tied with round", u"{c}", u"({)}", 0, u"{c}"},
      {"a square pair rated above round", u"[a]", u"[(])", 10, u"[a]"},
      {"an unpaired tied bracket", u"[a", u"([", 0, u"[a"},
  });
}

TEST(LineMarksTest, BracketsBetweenFiguresBecomeSlashes) {
  run_stream_cases(
      {
          {"a year range with a space before", u"[rhe 2026 [27 budget", u"[/(", u"[rhe 2026/27 budget"},
          {"a space after", u"3] 4", u"]/)", u"3/4"},
          {"no space", u"12]31", u"]/)", u"12/31"},
          {"a bracket that opens a group of figures", u"2026 (27)", u"(/[", u"2026 (27)"},
          {"a shape that offers no slash", u"2026 [27", u"[(", u"2026 [27"},
          {"letters before", u"FY [27", u"[/(", u"FY [27"},
          {"letters after", u"2026 [a", u"[/(", u"2026 [a"},
          {"a figure word with a letter", u"2026a [27", u"[/(", u"2026a [27"},
          {"figures across a line end", u"2026/[27", u"[/(", u"2026\n[27"},
      },
      [](RecordPool *chars, uint16_t *stream, size_t *count, Offered *o) {
        return line_figure_slashes(chars, stream, count, offered_alternative, o);
      });
  Offered o{u"/"};
  uint16_t stream[] = {0};
  size_t count = 1;
  EXPECT_EQ(line_figure_slashes(nullptr, stream, &count, offered_alternative, &o), -1);
  EXPECT_EQ(count, 1u);
}

// "we were poor" on a band of small letters from row 10 to row 30 (x-height 20), then the marks
// of each case, each {text, left, top, right, bottom} (an empty text is a space); answers the
// line's text after line_word_end_marks (every shape offering `offered`), every code of each
// character.
struct Ink {
  std::u16string text;
  int left, top, right, bottom;
};

// A line of characters in a page's stores, and its stream (an empty text is a space, and a line
// end closes it); text() reads the stream's first `count` words back, "/" for the line end.
struct InkLine {
  PageTables t;
  std::vector<uint16_t> stream;
  explicit InkLine(const std::vector<Ink> &line) {
    add(line);
    stream.push_back(0x8100);
  }
  // Appends characters and spaces to the stream (without a line end).
  void add(const std::vector<Ink> &line) {
    for (const Ink &k : line) {
      if (k.text.empty()) {
        stream.push_back(0x81FE);
        continue;
      }
      EXPECT_EQ(char_result_add(t.chars, k.left, k.top, k.right, k.bottom, -1, 0, 0), 0);
      const int n = pool_last(t.chars);
      std::copy(k.text.begin(), k.text.end(), t.chr(n)->text);
      stream.push_back(static_cast<uint16_t>(n));
    }
  }
  std::u16string text(size_t count) {
    std::u16string got;
    for (size_t i = 0; i < count; ++i) {
      if (stream[i] == 0x81FE) got += u' ';
      else if (stream[i] == 0x8100) got += u'/';
      else if (stream[i] == 0x8101) got += u'|';
      else
        for (int k = 0; k < CHAR_TEXT_SLOTS && t.chr(stream[i])->text[k] != 0; ++k) got += char16_t(t.chr(stream[i])->text[k]);
    }
    return got;
  }
};

// "we were poor", the marks after it.
std::vector<Ink> poor_line(const std::vector<Ink> &marks) {
  std::vector<Ink> line = {{u"w", 0, 10, 14, 30},  {u"e", 15, 10, 25, 30},  {u"", 0, 0, 0, 0},
                           {u"w", 35, 10, 49, 30}, {u"e", 50, 10, 60, 30},  {u"r", 61, 10, 69, 30},
                           {u"e", 70, 10, 80, 30}, {u"", 0, 0, 0, 0},       {u"p", 90, 10, 101, 38},
                           {u"o", 102, 10, 113, 30}, {u"o", 114, 10, 125, 30}, {u"r", 126, 10, 134, 30}};
  line.insert(line.end(), marks.begin(), marks.end());
  return line;
}

// Runs the word-end marks over the line's stream and reads the stream back.
std::u16string end_marks_text(InkLine &l, const std::u16string &offered = u"", int step = 10) {
  Offered o{offered, step};
  size_t count = l.stream.size();
  EXPECT_GE(line_word_end_marks(l.t.chars, l.stream.data(), &count, offered_alternative, &o), 0);
  return l.text(count);
}

std::u16string after_marks(const std::vector<Ink> &marks, const std::u16string &offered, int step = 10) {
  InkLine l(poor_line(marks));
  return end_marks_text(l, offered, step);
}

// A semicolon in small print reaching one pixel below the baseline reads ":"; its shape offers ";"
// second, up to 32 behind ("weight;" at 24).
TEST(LineMarksTest, ASemicolonOnePixelDeepIsTakenWithinItsMargin) {
  const Ink colon{u":", 135, 14, 139, 31};
  for (const auto &[step, expected] : std::vector<std::pair<int, std::u16string>>{
           {16, u"we were poor;/"}, {24, u"we were poor;/"}, {32, u"we were poor;/"}, {33, u"we were poor:/"}}) {
    SCOPED_TRACE(step);
    EXPECT_EQ(after_marks({colon}, u":;", step), expected);
  }
}

// A closing quote after a full stop stands above it and is set apart as a word of its own, read as
// letters ("poor. u") or cut into two strokes ("poor.tI"); a quote over the stop reads ":" with
// it, or its first stroke alone reads ";" or "/" with it. Apostrophes inside words, opening
// quotes, colons within the band and quotes read as such keep their readings. A letter's last
// stroke cut off with the stop reads "^"; a semicolon one pixel deep reads ":"; a speck inside
// the band read as a mark leaves, and so does a piece of the letter's ink touching the band's top
// from inside.
TEST(LineMarksTest, MarksEndingAWordByTheSmallLettersBand) {
  struct Case {
    const char *what;
    std::vector<Ink> marks;
    std::u16string expected;
    std::u16string offered = u"";
  };
  const Ink stop{u".", 135, 26, 139, 30};
  const Case cases[] = {
      {"a double quote read as a letter, set apart", {stop, {u"", 0, 0, 0, 0}, {u"u", 145, 2, 157, 12}},
       u"we were poor.\"/"},
      {"its two strokes read as two letters", {stop, {u"t", 141, 2, 145, 12}, {u"I", 147, 2, 151, 12}},
       u"we were poor.\"/"},
      {"one narrow stroke", {stop, {u"l", 141, 2, 144, 12}}, u"we were poor.'/"},
      {"two strokes before a closing bracket and a stop",
       {{u"'", 136, 2, 140, 12}, {u"!", 142, 2, 146, 12}, {u")", 150, 0, 156, 34}, {u".", 158, 26, 162, 30}},
       u"we were poor\")./"},
      {"two strokes before a letter", {{u"'", 136, 2, 140, 12}, {u"!", 142, 2, 146, 12}, {u"s", 150, 10, 159, 30}},
       u"we were poor'!s/"},
      {"a double quote seen as one stroke keeps its reading", {stop, {u"\"", 141, 2, 144, 12}},
       u"we were poor.\"/"},
      {"the stop and the quote read as a colon", {{u":", 135, 2, 141, 30}}, u"we were poor.\"/"},
      {"the comma and the quote read as a semicolon", {{u";", 135, 2, 141, 34}}, u"we were poor,\"/"},
      {"a colon within the band", {{u":", 135, 12, 139, 30}}, u"we were poor:/"},
      {"the comma and the first stroke read as a semicolon, the second apart",
       {{u";", 135, 2, 141, 34}, {u"'", 143, 2, 146, 10}}, u"we were poor,\"/"},
      {"the stop and the first stroke read as a slash offering a colon",
       {{u"/", 135, 2, 143, 30}, {u"'", 145, 2, 148, 10}}, u"we were poor.\"/", u"/!:"},
      {"a slash offering no colon", {{u"/", 135, 2, 143, 30}, {u"'", 145, 2, 148, 10}}, u"we were poor/'/",
       u"/!"},
      {"a slash with no stroke after it", {{u"/", 135, 2, 143, 30}}, u"we were poor//", u"/!:"},
      {"an opening quote before a word",
       {stop, {u"", 0, 0, 0, 0}, {u"u", 145, 2, 157, 12}, {u"W", 158, 2, 180, 30}},
       u"we were poor. uW/"},
      {"an apostrophe inside a word read as a stroke", {{u"l", 135, 2, 138, 12}, {u"s", 140, 10, 149, 30}},
       u"we were poor's/"},
      {"one read as a figure", {{u"1", 135, 2, 138, 12}, {u"s", 140, 10, 149, 30}}, u"we were poor's/"},
      {"a stroke standing high before a capital", {{u"l", 135, 2, 138, 12}, {u"S", 140, 2, 149, 30}},
       u"we were poorlS/"},
      {"a stroke reaching the band's lower half", {{u"l", 135, 2, 138, 22}, {u"s", 140, 10, 149, 30}},
       u"we were poorls/"},
      {"a stroke wider than half the band", {{u"I", 135, 2, 146, 12}, {u"s", 148, 10, 157, 30}},
       u"we were poorIs/"},
      // Between letters, a speck inside the band is no apostrophe and no comma ("adult's").
      {"a speck between letters read as an apostrophe", {{u"'", 135, 17, 137, 23}, {u"s", 140, 10, 149, 30}},
       u"we were poors/"},
      {"a speck between letters read as a comma", {{u",", 135, 17, 137, 23}, {u"s", 140, 10, 149, 30}},
       u"we were poors/"},
      {"an apostrophe from the band's top", {{u"'", 135, 10, 137, 16}, {u"s", 140, 10, 149, 30}}, u"we were poor's/"},
      {"a comma reaching the baseline", {{u",", 135, 24, 138, 32}, {u"s", 140, 10, 149, 30}}, u"we were poor,s/"},
      {"a small speck on the baseline read as a comma", {{u",", 135, 27, 137, 30}, {u"s", 140, 10, 149, 30}},
       u"we were poors/"},
      {"a mark on the baseline a quarter of the band tall", {{u",", 135, 25, 138, 30}, {u"s", 140, 10, 149, 30}},
       u"we were poor,s/"},
      {"a stroke cut off with the full stop", {{u"^", 135, 10, 143, 30}}, u"we were poor./"},
      {"a backslash as tall as the band", {{u"\\", 135, 11, 143, 29}}, u"we were poor./"},
      {"a caret inside a word", {{u"^", 135, 10, 143, 30}, {u"s", 145, 10, 154, 30}}, u"we were poor^s/"},
      {"a colon one pixel deep offering a semicolon", {{u":", 135, 14, 139, 31}}, u"we were poor;/", u":;"},
      {"one offering none", {{u":", 135, 14, 139, 31}}, u"we were poor:/", u":."},
      {"a colon on the baseline", {{u":", 135, 14, 139, 30}}, u"we were poor:/", u":;"},
      // A colon's round dot reaches below the baseline as the word's round letters do.
      {"a colon as deep as the word's s", {{u"s", 135, 10, 144, 31}, {u":", 146, 14, 150, 31}}, u"we were poors:/",
       u":;"},
      {"one deeper than the s", {{u"s", 135, 10, 144, 30}, {u":", 146, 14, 150, 31}}, u"we were poors;/", u":;"},
      {"a speck inside the band read as a full stop", {{u".", 135, 14, 138, 17}}, u"we were poor/"},
      // The line rises to its end (a page scanned askew): the stop stands where the letters end.
      {"a full stop on a risen baseline", {{u"r", 135, 5, 143, 24}, {u".", 145, 20, 149, 24}}, u"we were poorr./"},
      {"a speck inside the band there", {{u"r", 135, 5, 143, 24}, {u".", 145, 9, 148, 12}}, u"we were poorr/"},
      {"a speck read as a comma", {{u",", 135, 20, 138, 24}}, u"we were poor/"},
      {"a mark inside the band too large for a speck", {{u".", 135, 14, 141, 20}}, u"we were poor./"},
      {"a mark reaching near the baseline", {{u".", 135, 23, 138, 27}}, u"we were poor./"},
      {"a piece of the letter's arm at the top of the band", {{u",", 135, 10, 139, 16}}, u"we were poor/"},
      {"the letter's end inside its box, read as a quote", {{u"'", 130, 10, 136, 22}}, u"we were poor/"},
      {"the arm of a y from the letter's right edge, read as a quote", {{u"'", 134, 11, 140, 22}},
       u"we were poor/"},
      {"a quote a pixel past the letter's box", {{u"'", 135, 11, 141, 22}}, u"we were poor'/"},
      // The arm of a y or the upper end of a c broken off level with the letter's top, a pixel or
      // two right of its box, at the word's end or inside it.
      {"a y's arm a pixel below the band's top", {{u"y", 135, 11, 148, 38}, {u"'", 150, 11, 156, 17}},
       u"we were poory/"},
      {"a y's arm before a letter", {{u"y", 135, 10, 148, 38}, {u"'", 150, 10, 156, 16}, {u"s", 158, 10, 167, 30}},
       u"we were poorys/"},
      {"a c's end read as a stop before a letter",
       {{u"c", 135, 10, 145, 30}, {u".", 147, 10, 151, 15}, {u"t", 153, 5, 159, 30}}, u"we were poorct/"},
      {"an apostrophe above the band after a y",
       {{u"y", 135, 10, 148, 38}, {u"'", 150, 3, 154, 10}, {u"s", 158, 10, 167, 30}}, u"we were poory's/"},
      {"an apostrophe far right of a y", {{u"y", 135, 10, 148, 38}, {u"'", 156, 10, 160, 16}, {u"s", 162, 10, 171, 30}},
       u"we were poory's/"},
      {"a mark reaching low after a y", {{u"y", 135, 10, 148, 38}, {u"'", 150, 10, 154, 24}, {u"s", 156, 10, 165, 30}},
       u"we were poory's/"},
      {"a small letter filling the band read as a comma", {{u",", 136, 10, 146, 30}}, u"we were poors/", u",5s"},
      {"the same offering no small letter", {{u",", 136, 10, 146, 30}}, u"we were poor,/", u",5"},
      {"a narrow comma from the band's top", {{u",", 136, 10, 140, 30}}, u"we were poor,/", u",5s"},
      {"a quote inside the letter's box reaching low in the band", {{u"'", 130, 10, 136, 26}},
       u"we were poor'/"},
      {"a quote above the band inside the letter's box", {{u"'", 130, 2, 136, 12}}, u"we were poor'/"},
      {"an apostrophe after a letter, above the band", {{u",", 135, 4, 139, 14}}, u"we were poor'/"},
      {"a quote set apart at the top of the band", {{u"", 0, 0, 0, 0}, {u"'", 140, 10, 143, 16}},
       u"we were poor'/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(after_marks(c.marks, c.offered), c.expected);
  }
  uint16_t stream[] = {0};
  size_t count = 1;
  EXPECT_EQ(line_word_end_marks(nullptr, stream, &count, offered_alternative, nullptr), -1);
}

// Light print loses the thin joins of descenders, and a y's tail or a g's lower bowl came out as a
// line of marks of its own under the line ("many ... relying" over ". . ^"): such a line leaves
// the stream with its line end. Marks a line's spacing lower, and a line holding a letter, stay.
TEST(LineMarksTest, ALineOfLostDescenderPiecesLeaves) {
  struct Case {
    const char *what;
    std::vector<Ink> below;
    std::u16string expected;
  };
  const Ink space{u"", 0, 0, 0, 0};
  const Case cases[] = {
      {"a y's tail and a g's lower bowl", {{u".", 92, 31, 96, 37}, space, {u"^", 100, 27, 112, 38}}, u"we were poor/"},
      {"a tail read as a comma", {{u",", 92, 31, 96, 39}}, u"we were poor/"},
      {"marks a line's spacing lower", {{u".", 92, 61, 96, 66}, space, {u"^", 100, 57, 112, 68}},
       u"we were poor/. ^/"},
      {"a line holding a letter", {{u".", 92, 31, 96, 37}, space, {u"s", 100, 31, 109, 38}}, u"we were poor/. s/"},
      {"a mark taller than the band", {{u"'", 92, 31, 96, 50}}, u"we were poor/'/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    InkLine l(poor_line({}));
    l.add(c.below);
    l.stream.push_back(0x8100);
    EXPECT_EQ(end_marks_text(l), c.expected);
  }
}

// A control word's bracketed arguments set in a typewriter face stand a narrow cell apart from it
// and from each other ("\usepackage [utf8] {inputenc}"): those spaces leave. A wide space before an
// argument (a syntax line setting them apart), a bracket after a word of letters, and one after a
// control word set a word apart stay.
TEST(LineMarksTest, AControlWordsArgumentsJoinIt) {
  struct Case {
    const char *what;
    int gap;                  // the columns between each bracket and the ink before it
    std::u16string command;   // the first word
    std::u16string expected;
  };
  const Case cases[] = {
      {"arguments a cell apart", 11, u"\\use", u"\\use[utf]{in}/"},
      {"arguments three quarters of the band apart", 15, u"\\use", u"\\use[utf]{in}/"},
      {"arguments set apart by a word space", 17, u"\\use", u"\\use [utf] {in}/"},
      {"brackets after a word of letters", 11, u"use", u"use [utf] {in}/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A band of small letters from row 10 to row 30, the words' letters 10 wide each.
    std::vector<Ink> line;
    int x = 0;
    auto word = [&](const std::u16string &w, int before) {
      if (!line.empty()) line.push_back({u"", 0, 0, 0, 0}), x += before - 1;
      for (const char16_t ch : w) {
        const bool tall = ch == u'\\' || ch == u'[' || ch == u']' || ch == u'{' || ch == u'}';
        line.push_back({std::u16string(1, ch), x, tall ? 2 : 10, x + 9, tall ? 34 : 30});
        x += 10;
      }
    };
    word(c.command, 0);
    word(u"[utf]", c.gap);
    word(u"{in}", c.gap);
    InkLine l(line);
    EXPECT_EQ(end_marks_text(l), c.expected);
  }
}

// Light print loses a comma's tail, and the head left reads as a full stop. Before a word that
// starts with a small letter, on its line or on the next after a plain line end, such a stop is a
// comma. A stop of other print, one before a capital, one in a word holding another stop
// ("e.g."), one ending an abbreviation ("etc.") and one ending a table cell's line keep their
// readings. A stop whose ink leans as a
// comma's head does is a comma before a capital, a figure or the line's end too, after a letter,
// figure or bracket; after another stop it stays one, and so does one of other print. A colon whose
// lower dot leans so is a semicolon. A stop standing high is a closing quote, never a comma.
TEST(LineMarksTest, AStopOfLightPrintBeforeASmallLetterIsAComma) {
  struct Case {
    const char *what;
    std::vector<Ink> marks, next_line;
    bool light;
    uint16_t end;
    std::u16string expected;
    bool leans = false;
  };
  const Ink stop{u".", 135, 26, 139, 30}, space{u"", 0, 0, 0, 0}, small{u"s", 150, 10, 159, 30};
  const std::vector<Ink> so = {{u"s", 0, 50, 9, 70}, {u"o", 11, 50, 21, 70}};
  const std::vector<Ink> So = {{u"S", 0, 40, 10, 70}, {u"o", 11, 50, 21, 70}};
  const Case cases[] = {
      {"a stop before a small letter", {stop, space, small}, {}, true, 0x8100, u"we were poor, s/"},
      {"the same in print of ordinary weight", {stop, space, small}, {}, false, 0x8100, u"we were poor. s/"},
      {"a stop before a capital", {stop, space, {u"S", 150, 0, 160, 30}}, {}, true, 0x8100, u"we were poor. S/"},
      {"a word holding another stop",
       {{u".", 135, 26, 139, 30}, {u"g", 141, 10, 150, 38}, {u".", 152, 26, 156, 30}, space,
        {u"s", 165, 10, 174, 30}},
       {}, true, 0x8100, u"we were poor.g. s/"},
      {"a stop ending a line before a small letter", {stop}, so, true, 0x8100, u"we were poor,/so/"},
      {"an abbreviation's stop before a small letter",
       {space, {u"e", 140, 10, 149, 30}, {u"t", 150, 4, 156, 30}, {u"c", 157, 10, 166, 30}, {u".", 168, 26, 172, 30},
        space, {u"s", 180, 10, 189, 30}},
       {}, true, 0x8100, u"we were poor etc. s/"},
      {"a word's stop so", {space, {u"u", 140, 10, 149, 30}, {u"p", 150, 10, 159, 38}, {u".", 161, 26, 165, 30}, space,
        {u"s", 173, 10, 182, 30}},
       {}, true, 0x8100, u"we were poor up, s/"},
      {"a stop ending a line before a capital", {stop}, So, true, 0x8100, u"we were poor./So/"},
      {"a stop ending a table cell's line", {stop}, so, true, 0x8101, u"we were poor.|so/"},
      {"a leaning stop before a capital", {stop, space, {u"S", 150, 0, 160, 30}}, {}, true, 0x8100,
       u"we were poor, S/", true},
      {"a leaning stop before a figure", {stop, space, {u"2", 150, 0, 160, 30}}, {}, true, 0x8100,
       u"we were poor, 2/", true},
      {"a leaning stop ending a line before a capital", {stop}, So, true, 0x8100, u"we were poor,/So/", true},
      {"a leaning stop after a bracket", {{u")", 135, 2, 140, 36}, {u".", 142, 26, 146, 30}}, {}, true, 0x8100,
       u"we were poor),/", true},
      {"a leaning stop after another stop", {stop, {u".", 142, 26, 146, 30}}, {}, true, 0x8100,
       u"we were poor../", true},
      {"a leaning stop of other print", {stop, space, {u"S", 150, 0, 160, 30}}, {}, false, 0x8100,
       u"we were poor. S/", true},
      {"a colon whose lower dot leans", {{u":", 135, 12, 139, 30}, space, small}, {}, true, 0x8100,
       u"we were poor; s/", true},
      {"a colon of light print", {{u":", 135, 12, 139, 30}, space, small}, {}, true, 0x8100, u"we were poor: s/"},
      {"a stop of light print standing high before a small letter", {{u".", 135, 2, 139, 8}, space, small}, {}, true,
       0x8100, u"we were poor' s/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    InkLine l(poor_line(c.marks));
    if (!c.next_line.empty()) {
      l.stream.back() = c.end;
      l.add(c.next_line);
      l.stream.push_back(0x8100);
    }
    for (int n = pool_first(l.t.chars); n != -1; n = pool_next(l.t.chars, n)) {
      if (c.light) l.t.chr(n)->flags |= CHAR_FLAG_LIGHT;
      if (c.leans && (l.t.chr(n)->text[0] == '.' || l.t.chr(n)->text[0] == ':')) l.t.chr(n)->flags |= CHAR_FLAG_LEANS;
    }
    EXPECT_EQ(end_marks_text(l), c.expected);
  }
}

// A comma or full stop read alone as a letter or figure lies low in the band, where no letter or
// figure lies; a figure, a hyphen and a mark within the band keep their readings. One on the
// baseline is a full stop before a capital, whatever its readings offer; a hanging one is a comma.
TEST(LineMarksTest, LowMarksReadAsLettersOrFigures) {
  struct Case {
    const char *what;
    Ink mark;
    std::u16string expected;
    std::u16string offered = u"";
  };
  const Case cases[] = {
      {"a comma read as a figure", {u"7", 135, 25, 140, 33}, u"we were poor,/"},
      {"a mark on the baseline offering a comma first", {u"+", 135, 25, 140, 30}, u"we were poor,/", u"+f,."},
      {"one offering a full stop first", {u"+", 135, 25, 140, 30}, u"we were poor./", u"+.,"},
      {"a full stop read as a letter", {u"o", 135, 25, 140, 30}, u"we were poor./"},
      {"a figure", {u"7", 135, 10, 142, 30}, u"we were poor7/"},
      {"a letter's foot cut off, higher in the band", {u"o", 135, 19, 140, 30}, u"we were pooro/"},
      {"a hyphen", {u"-", 135, 18, 141, 21}, u"we were poor-/"},
      {"a hyphen set high, at the band's top", {u"-", 135, 10, 141, 13}, u"we were poor-/"},
      {"a narrow one there is a piece of the letter", {u"-", 135, 10, 138, 14}, u"we were poor/"},
      {"a mark wider than the band's 2/3", {u"o", 135, 25, 150, 30}, u"we were pooro/"},
      {"an underscore below the baseline", {u"_", 135, 31, 145, 33}, u"we were poor_/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(after_marks({c.mark}, c.offered), c.expected);
  }
  // Before the next word: a capital starts a sentence after a full stop.
  const Ink space{u"", 0, 0, 0, 0}, capital{u"S", 150, 0, 160, 30}, small{u"s", 150, 10, 159, 30};
  EXPECT_EQ(after_marks({{u"+", 135, 25, 140, 30}, space, capital}, u"+f,."), u"we were poor. S/");
  EXPECT_EQ(after_marks({{u"+", 135, 25, 140, 30}, space, small}, u"+f,."), u"we were poor, s/");
  EXPECT_EQ(after_marks({{u"7", 135, 25, 140, 33}, space, capital}, u""), u"we were poor, S/");
}

// The first reading of a character whose first reading is `first`; its own text after it.
struct FirstReading {
  RecordPool *chars = nullptr;
  std::u16string first;
};

int first_reading_alternative(void *context, int n, int k, uint16_t *codes, int *score) {
  const FirstReading *r = static_cast<FirstReading *>(context);
  const CharResult *c = static_cast<const CharResult *>(pool_record(r->chars, n));
  std::fill(codes, codes + CHAR_TEXT_SLOTS, 0);
  if (k == 0) std::copy(r->first.begin(), r->first.end(), codes);
  else if (k == 1) std::copy(c->text, c->text + CHAR_TEXT_SLOTS, codes);
  else return -1;
  *score = 10 * k;
  return 0;
}

// Letters and the comma or semicolon after them read as one character that came out as the
// letters alone ("t;" as "t") take the first reading back where the box hangs as the mark does.
TEST(LineMarksTest, AMarkReadWithTheLettersBeforeIt) {
  struct Case {
    const char *what;
    Ink last;             // the last character of "poo?"
    std::u16string first;  // its first reading
    std::u16string expected;
  };
  const Case cases[] = {
      {"a semicolon", {u"r", 126, 10, 140, 34}, u"r;", u"we were poor;/"},
      {"a comma", {u"r", 126, 10, 140, 34}, u"r,", u"we were poor,/"},
      {"a box on the baseline", {u"r", 126, 10, 140, 30}, u"r;", u"we were poor/"},
      {"a first reading of other letters", {u"r", 126, 10, 140, 34}, u"n;", u"we were poor/"},
      {"a first reading with a full stop", {u"r", 126, 10, 140, 34}, u"r.", u"we were poor/"},
      {"a letter with a descender", {u"p", 126, 10, 140, 38}, u"p;", u"we were poop/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    InkLine l({{u"w", 0, 10, 14, 30}, {u"e", 15, 10, 25, 30}, {u"", 0, 0, 0, 0}, {u"w", 35, 10, 49, 30},
               {u"e", 50, 10, 60, 30}, {u"r", 61, 10, 69, 30}, {u"e", 70, 10, 80, 30}, {u"", 0, 0, 0, 0},
               {u"p", 90, 10, 101, 38}, {u"o", 102, 10, 113, 30}, {u"o", 114, 10, 125, 30}, c.last});
    FirstReading r{l.t.chars, c.first};
    size_t count = l.stream.size();
    ASSERT_GE(line_word_end_marks(l.t.chars, l.stream.data(), &count, first_reading_alternative, &r), 0);
    EXPECT_EQ(l.text(count), c.expected);
  }
}

// A speck against a letter's foot, read as a full stop ("didn't."), is told from the page's full
// stops by its size: five words "we." with stops of 4 by 4 pixels, then "poor" and the mark, or
// "poor" and the mark starting the word "5" (".5" for a 5 whose bowl broke at its foot). A pixel
// of noise, less than half a stop each way, is no mark wherever it stands.
TEST(LineMarksTest, SpecksAgainstALetterAreNoFullStops) {
  struct Case {
    const char *what;
    int left, top, right;  // the mark's box, down to the baseline at row 30
    std::u16string expected;
    bool starts = false;  // the mark starts a word "5" whose box starts at column 141
    std::u16string mark = u".";
  };
  const Case cases[] = {
      {"a pixel set apart", 138, 29, 139, u"poor/"},
      {"a pixel read as a comma", 138, 29, 139, u"poor/", false, u","},
      {"a pixel set apart before the figure", 136, 29, 137, u"5/", true},
      {"a pixel read as a quote before the figure", 136, 29, 137, u"5/", true, u"'"},
      {"a speck touching the letter", 135, 28, 137, u"poor/"},
      {"a full stop of the page's size", 135, 26, 139, u"poor./"},
      {"a speck set apart", 138, 28, 140, u"poor./"},
      {"a speck touching the figure after it", 138, 28, 140, u"5/", true},
      {"a decimal point of the page's stops' size", 136, 26, 140, u".5/", true},
      {"a speck set apart from the figure", 136, 28, 138, u".5/", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Ink> line;
    for (int i = 0; i < 5; ++i) {
      const int x = 200 + 40 * i;
      line.insert(line.end(), {{u"w", x, 10, x + 14, 30}, {u"e", x + 15, 10, x + 25, 30}, {u".", x + 27, 26, x + 31, 30},
                               {u"", 0, 0, 0, 0}});
    }
    line.insert(line.end(), {{u"p", 90, 10, 101, 38}, {u"o", 102, 10, 113, 30}, {u"o", 114, 10, 125, 30},
                             {u"r", 126, 10, 134, 30}});
    if (c.starts) line.push_back({u"", 0, 0, 0, 0});
    line.push_back({c.mark, c.left, c.top, c.right, 30});
    if (c.starts) line.push_back({u"5", 141, 10, 150, 30});
    InkLine l(line);
    Offered o{u""};
    size_t count = l.stream.size();
    ASSERT_GE(line_word_end_marks(l.t.chars, l.stream.data(), &count, offered_alternative, &o), 0);
    const std::u16string text = l.text(count);
    EXPECT_EQ(text.substr(text.rfind(u' ') + 1), c.expected);
  }
}

// A line whose first word is `word` (each {text, left, top, right, bottom}; an empty text is a
// space), then "we were" on a band of small letters from row 10 to row 30 (capitals from row 0),
// and a closing double quote when `double_page`; answers its text after line_word_start_marks.
// Each character offers its own text first, then the readings `offers` lists for that text
// ({code, score}); `words` is the dictionary (none when empty).
struct Reader {
  RecordPool *chars = nullptr;
  std::vector<std::pair<std::u16string, std::vector<std::pair<char16_t, int>>>> offers;
  std::vector<std::u16string> words;
  std::u16string poor;  // a text whose own reading scores 200
  std::u16string first_colon;  // a text whose first reading is ":", its own second
};

int reader_alternative(void *context, int n, int k, uint16_t *codes, int *score) {
  const Reader *r = static_cast<Reader *>(context);
  const CharResult *c = static_cast<const CharResult *>(pool_record(r->chars, n));
  std::u16string own;
  for (int i = 0; i < CHAR_TEXT_SLOTS && c->text[i] != 0; ++i) own += char16_t(c->text[i]);
  std::vector<std::pair<std::u16string, int>> all = {{own, own == r->poor ? 200 : 0}};
  if (own == r->first_colon) all.insert(all.begin(), {u":", 0});
  for (const auto &[text, list] : r->offers)
    if (text == own)
      for (const auto &[code, s] : list) all.push_back({std::u16string(1, code), s});
  if (k < 0 || k >= static_cast<int>(all.size())) return -1;
  std::fill(codes, codes + CHAR_TEXT_SLOTS, 0);
  std::copy(all[size_t(k)].first.begin(), all[size_t(k)].first.end(), codes);
  *score = all[size_t(k)].second;
  return 0;
}

int reader_word(void *context, const uint16_t *word) {
  const Reader *r = static_cast<Reader *>(context);
  std::u16string w;
  for (; *word != 0; ++word) w += char16_t(*word);
  return std::find(r->words.begin(), r->words.end(), w) != r->words.end() ? 1 : 0;
}

std::u16string after_start(const std::vector<Ink> &word, Reader r, bool double_page = false) {
  std::vector<Ink> line = word;
  const std::vector<Ink> band = {{u"", 0, 0, 0, 0},    {u"w", 200, 10, 214, 30}, {u"e", 215, 10, 225, 30},
                                 {u"", 0, 0, 0, 0},    {u"w", 235, 10, 249, 30}, {u"e", 250, 10, 260, 30},
                                 {u"r", 261, 10, 269, 30}, {u"e", 270, 10, 280, 30}};
  line.insert(line.end(), band.begin(), band.end());
  if (double_page) line.push_back({u"\"", 283, 0, 290, 8});
  InkLine l(line);
  r.chars = l.t.chars;
  size_t count = l.stream.size();
  EXPECT_GE(line_word_start_marks(l.t.chars, l.stream.data(), &count, reader_alternative,
                                  r.words.empty() ? nullptr : reader_word, &r),
            0);
  const std::u16string got = l.text(count);
  return got.substr(0, got.find(u" we were"));
}

// The band of small letters is measured on Latin, Cyrillic and Greek lines alike (a e, а е, α ε):
// on each, a speck read "." inside the band or wholly above it, smaller than the page's full stops,
// leaves the word's end; a full stop on the baseline stays, and so does a mark above the band as
// tall as a quote, which becomes one.
TEST(LineMarksTest, SpecksEndingWordsOfEachScript) {
  struct Mark {
    const char *what;
    Ink mark;
    std::u16string after;  // what follows the word's letters
  };
  const Mark marks[] = {
      {"a speck inside the band", {u".", 135, 14, 138, 17}, u""},
      {"a speck above the band", {u".", 136, 2, 139, 5}, u""},
      {"a full stop", {u".", 135, 26, 139, 30}, u"."},
      {"a mark above the band as tall as a quote", {u".", 136, 2, 139, 10}, u"'"},
  };
  const std::pair<const char *, std::u16string> scripts[] = {{"Latin", u"ae"}, {"Cyrillic", u"\u0430\u0435"},
                                                               {"Greek", u"\u03B1\u03B5"}};
  for (const auto &[script, letters] : scripts)
    for (const Mark &m : marks) {
      SCOPED_TRACE(std::string(script) + ": " + m.what);
      const std::u16string a(1, letters[0]), e(1, letters[1]);
      // Five words ending in full stops of 4 by 4 pixels, then one of four letters and the mark.
      std::vector<Ink> line;
      for (int i = 0; i < 5; ++i) {
        const int x = 200 + 40 * i;
        line.insert(line.end(), {{a, x, 10, x + 12, 30}, {e, x + 13, 10, x + 25, 30}, {u".", x + 27, 26, x + 31, 30},
                                 {u"", 0, 0, 0, 0}});
      }
      line.insert(line.end(), {{a, 90, 10, 101, 30}, {e, 102, 10, 113, 30}, {a, 114, 10, 125, 30},
                               {e, 126, 10, 134, 30}, m.mark});
      InkLine l(line);
      Offered o{u""};
      size_t count = l.stream.size();
      ASSERT_GE(line_word_end_marks(l.t.chars, l.stream.data(), &count, offered_alternative, &o), 0);
      const std::u16string text = l.text(count);
      EXPECT_EQ(text.substr(text.rfind(u' ') + 1), a + e + a + e + m.after + u"/");
    }
}

// The text of a stream of one-code characters (as stream_of) after line_word_start_marks with a
// dictionary holding `words`; first_colon: a text whose first reading is ":".
std::u16string start_marks_with_words(const std::u16string &text, const std::vector<std::u16string> &words,
                                      const std::u16string &first_colon = u"") {
  PageTables t;
  std::vector<uint16_t> stream = stream_of(t, text);
  Reader r;
  r.chars = t.chars;
  r.words = words;
  r.first_colon = first_colon;
  size_t count = stream.size();
  EXPECT_GE(line_word_start_marks(t.chars, stream.data(), &count, reader_alternative, reader_word, &r), 0);
  return text_of(t, stream, count);
}

// A full stop ending a word of small letters before a word of small letters the dictionary holds
// on its line is the comma a sentence goes on after; a capital after it, a word the dictionary does
// not hold or on the next line, a first letter read first as no small letter, and short words or
// words with a stop or capital (abbreviations) keep it.
TEST(LineMarksTest, AFullStopBeforeASmallWordIsAComma) {
  struct Case {
    const char *what;
    std::u16string text, expected;
    std::u16string first_colon = u"";  // a text read ":" first
  };
  const Case cases[] = {
      {"a stop before a word", u"we were poor. and so", u"we were poor, and so"},
      {"before a word ending in a comma", u"poor. and, so", u"poor, and, so"},
      {"before a word on the next line", u"we were poor./and so", u"we were poor.\nand so"},
      {"before a capital", u"poor. And so", u"poor. And so"},
      {"before a word the dictionary does not hold", u"poor. anx so", u"poor. anx so"},
      {"before a word whose first letter reads first as no letter", u"poor. and so", u"poor. and so", u"a"},
      {"after a word of two letters", u"vs. and so", u"vs. and so"},
      {"after a word holding a stop", u"e.g. and so", u"e.g. and so"},
      {"after a word with a capital", u"Inc. and so", u"Inc. and so"},
      {"after a small abbreviation", u"etc. and so", u"etc. and so"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(start_marks_with_words(c.text, {u"and", u"so"}, c.first_colon), c.expected);
  }
}

// A full stop or comma ending a line inside a word broken across the lines is its hyphen: the
// halves joined make a word the dictionary holds, and neither half is one (after a full stop,
// which no small word follows, they may be). A comma between held words, a capital or halves
// making no word after it, and a half with a capital or of one letter keep their readings.
TEST(LineMarksTest, AStopEndingALineInsideAWordIsAHyphen) {
  const std::vector<StreamCase> cases = {
      {"a full stop, halves held", u"the pack./ages here", u"", u"the pack-\nages here"},
      {"a comma, halves not held", u"it dis,/cusses it", u"", u"it dis-\ncusses it"},
      {"a full stop, halves not held", u"it dis./cusses.", u"", u"it dis-\ncusses."},
      {"a comma between held words", u"the pack,/ages here", u"", u"the pack,\nages here"},
      {"before a capital", u"the pack./Ages here", u"", u"the pack.\nAges here"},
      {"halves making no word", u"the pack./here", u"", u"the pack.\nhere"},
      {"a half with a capital", u"Dis./cusses", u"", u"Dis.\ncusses"},
      {"a half of one letter", u"a./ages", u"", u"a.\nages"},
  };
  for (const StreamCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(start_marks_with_words(c.text, {u"the", u"here", u"it", u"pack", u"ages", u"packages", u"discusses"}),
              c.expected);
  }
}

// An opening double quote read as two quotes, as a letter or as one quote whose second stroke
// went into the capital; a broken T's bar read as a quote, with the stem or apart; a speck of a
// broken letter read as a stop before it; marks that are no such thing keep their readings.
TEST(LineMarksTest, QuotesAndBrokenCapitalsStartingAWord) {
  struct Case {
    const char *what;
    std::vector<Ink> word;
    std::u16string expected;
    bool double_page = false;
    std::vector<std::pair<char16_t, int>> quote_offers = {};
    std::vector<std::u16string> words = {};
    std::vector<std::pair<char16_t, int>> c_offers = {};
  };
  const Ink W{u"W", 12, 0, 40, 30}, e{u"e", 41, 10, 51, 30};
  const std::vector<std::u16string> the = {u"The", u"the"};
  const Case cases[] = {
      {"two strokes read as two quotes", {{u"'", 0, 0, 4, 8}, {u"'", 6, 0, 10, 8}, W, e}, u"\"We"},
      {"two strokes read as one character", {{u"''", 0, 0, 10, 8}, {u"I", 12, 0, 17, 30}, {u"t", 18, 4, 25, 30}},
       u"\"It"},
      {"a stroke read as a letter, on a page of double quotes", {{u"I", 0, 0, 4, 8}, W, e}, u"\"We", true},
      {"an apostrophe before figures, on a page of double quotes",
       {{u"'", 0, 0, 4, 8}, {u"9", 6, 0, 20, 30}, {u"0", 21, 0, 35, 30}, {u"s", 36, 10, 46, 30}}, u"'90s", true},
      {"a stroke before one figure, on a page of double quotes",
       {{u"'", 0, 0, 4, 8}, {u"1", 6, 0, 12, 30}, {u"t", 13, 4, 20, 30}}, u"\"1t", true},
      {"a stroke on a page without double quotes", {{u"I", 0, 0, 4, 8}, W, e}, u"'We"},
      {"a quote whose shape offers a double quote", {{u"'", 0, 0, 4, 8}, W, e}, u"\"We", false, {{u'l', 6}, {u'"', 9}}},
      {"a stroke as wide as a double quote", {{u".", 0, 0, 8, 8}, W, e}, u"\"We"},
      {"two strokes read together as a letter", {{u"w", 0, 0, 8, 7}, {u"it", 10, 0, 25, 30}}, u"\"it"},
      {"two strokes read as letters, set apart", {{u"f", 0, 0, 4, 8}, {u"l", 6, 0, 10, 8}, {u"", 0, 0, 0, 0}, W, e},
       u"\"We"},
      {"one stroke set apart", {{u"'", 0, 0, 4, 8}, {u"", 0, 0, 0, 0}, W, e}, u"'We"},
      {"strokes set apart before a small letter",
       {{u"f", 0, 0, 4, 8}, {u"l", 6, 0, 10, 8}, {u"", 0, 0, 0, 0}, {u"e", 20, 10, 30, 30}}, u"fl e"},
      {"a narrow letter standing high", {{u"n", 0, 0, 4, 8}, W, e}, u"nWe"},
      {"a letter reaching the small letters' middle", {{u"w", 0, 0, 14, 24}, W, e}, u"wWe"},
      {"an apostrophe before a small letter", {{u"'", 0, 0, 4, 8}, {u"e", 6, 10, 16, 30}, {u"m", 17, 10, 37, 30}},
       u"'em", true},
      {"a speck at the band's top before a small letter",
       {{u"'", 0, 10, 3, 13}, {u"e", 4, 10, 14, 30}, {u"m", 15, 10, 35, 30}}, u"em"},
      {"the same read as a full stop", {{u".", 0, 10, 3, 13}, {u"e", 4, 10, 14, 30}, {u"m", 15, 10, 35, 30}},
       u"em"},
      {"a mark at the band's top a third of the band tall",
       {{u"'", 0, 10, 3, 17}, {u"e", 4, 10, 14, 30}, {u"m", 15, 10, 35, 30}}, u"'em"},
      {"a speck apart from the letter", {{u"'", 0, 10, 3, 13}, {u"e", 8, 10, 18, 30}, {u"m", 19, 10, 39, 30}},
       u"'em"},
      {"a degree sign", {{u"\u00B0", 0, 0, 6, 8}, {u"C", 8, 0, 30, 30}}, u"\u00B0C", true},
      {"a stroke reaching the baseline", {{u"I", 0, 0, 4, 30}, W, e}, u"IWe", true},
      {"a bar's end read with the stem", {{u"'Ib", 0, 0, 30, 30}, {u"e", 31, 10, 41, 30}}, u"The", true, {}, the},
      {"a bar's end read with the stem, before an abbreviation", {{u"'Ib", 0, 0, 30, 30}, {u"e", 31, 10, 41, 30}},
       u"The", false, {}, {u"Tbe", u"The"}},
      {"the stem's next letter by its second reading", {{u"'In", 0, 0, 30, 30}, {u"c", 31, 10, 41, 30}}, u"The",
       false, {}, the, {{u'e', 20}}},
      {"the next letter's second reading far behind", {{u"'In", 0, 0, 30, 30}, {u"c", 31, 10, 41, 30}}, u"'Inc",
       false, {}, the, {{u'e', 40}}},
      {"a bar's end read with the stem, the word unknown", {{u"'Ib", 0, 0, 30, 30}, {u"e", 31, 10, 41, 30}}, u"'Ibe",
       true, {}, {u"Tie"}},
      {"a bar's end apart",
       {{u"'", 0, 0, 5, 4}, {u"t", 5, 0, 12, 30}, {u"h", 13, 0, 25, 30}, {u"e", 26, 10, 36, 30}}, u"The", false, {},
       the},
      {"a quote touching a whole T", {{u"'", 0, 0, 5, 4}, {u"T", 5, 0, 25, 30}, {u"h", 26, 0, 38, 30}, e},
       u"\"The", true, {}, the},
      {"a double quote touching a T", {{u"\"", 0, 0, 5, 4}, {u"Th", 5, 0, 38, 30}, e}, u"\"The", false, {}, the},
      {"a quote before a small t",
       {{u"'", 0, 0, 4, 8}, {u"t", 9, 4, 16, 30}, {u"h", 17, 0, 29, 30}, {u"e", 30, 10, 40, 30}}, u"'the", true, {},
       the},
      {"a quote apart from the stem", {{u"'", 0, 0, 4, 8}, {u"I", 9, 0, 14, 30}, {u"t", 15, 4, 22, 30}}, u"\"It",
       true, {}, {u"Tt"}},
      {"no dictionary", {{u"'Ib", 0, 0, 30, 30}, {u"e", 31, 10, 41, 30}}, u"'Ibe", true},
      {"a speck of an s's foot read as a full stop", {{u".", 5, 26, 8, 30}, {u"s", 6, 10, 16, 30}, {u"t", 17, 4, 24, 30}},
       u"st"},
      {"the same read as a comma", {{u",", 5, 26, 8, 31}, {u"s", 6, 10, 16, 30}, {u"t", 17, 4, 24, 30}}, u"st"},
      {"a full stop apart from the letter", {{u".", 0, 26, 3, 30}, {u"s", 6, 10, 16, 30}, {u"t", 17, 4, 24, 30}},
       u".st"},
      {"a mark half the band tall and more", {{u",", 5, 14, 8, 30}, {u"s", 6, 10, 16, 30}, {u"t", 17, 4, 24, 30}},
       u",st"},
      {"a full stop touching a figure", {{u".", 5, 26, 8, 30}, {u"5", 6, 0, 16, 30}}, u".5"},
      {"a figure read as a quote, as tall as the figure after it", {{u"'", 0, 0, 4, 30}, {u"2", 6, 0, 20, 30}},
       u"12", false, {{u'1', 40}}},
      {"the same offering the figure far behind", {{u"'", 0, 0, 4, 30}, {u"2", 6, 0, 20, 30}}, u"'2", false,
       {{u'1', 80}}},
      {"a quote standing high before a figure", {{u"'", 0, 0, 4, 8}, {u"2", 6, 0, 20, 30}}, u"'2", false,
       {{u'1', 40}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Reader r;
    r.offers = {{u"'", c.quote_offers}, {u"c", c.c_offers}};
    r.words = c.words;
    EXPECT_EQ(after_start(c.word, r, c.double_page), c.expected);
  }
  uint16_t stream[] = {0};
  size_t count = 1;
  EXPECT_EQ(line_word_start_marks(nullptr, stream, &count, reader_alternative, reader_word, nullptr), -1);
}

// A figure set apart from its number by the narrow figure's side space, or read as a letter; a
// minus set apart from its number, nearer it than the word before.
TEST(LineMarksTest, FiguresStartingANumber) {
  struct Case {
    const char *what;
    std::vector<Ink> word;
    std::u16string expected;
    std::vector<std::pair<char16_t, int>> offers = {};
  };
  const Ink one{u"1", 19, 0, 23, 30}, four{u"4", 27, 0, 41, 30}, sp{u"", 0, 0, 0, 0};
  const Ink comma{u",", 17, 24, 20, 34}, five{u"5", 29, 0, 39, 30}, one2{u"1", 41, 0, 45, 30};
  const Case cases[] = {
      {"a figure a pitch before the next", {{u"2", 0, 0, 14, 30}, sp, one, four}, u"214"},
      {"a figure a space further", {{u"2", 0, 0, 14, 30}, sp, {u"1", 31, 0, 35, 30}, {u"4", 39, 0, 53, 30}}, u"2 14"},
      {"a letter offering a figure", {{u"t", 2, 0, 12, 30}, sp, one, four}, u"114", {{u'i', 4}, {u'1', 10}}},
      {"a letter offering none", {{u"t", 2, 0, 12, 30}, sp, one, four}, u"t 14", {{u'i', 4}, {u'f', 10}}},
      {"a small figure", {{u"2", 0, 16, 10, 30}, sp, one, four}, u"2 14"},
      {"before one figure", {{u"2", 0, 0, 14, 30}, sp, one}, u"2 1"},
      {"a stroke read l before figures", {{u"l", 0, 0, 4, 30}, {u"8", 6, 0, 20, 30}, {u"8", 21, 0, 35, 30}}, u"188",
       {{u'1', 0}}},
      {"one that reads the figure worse", {{u"l", 0, 0, 4, 30}, {u"8", 6, 0, 20, 30}, {u"8", 21, 0, 35, 30}}, u"l88",
       {{u'1', 20}}},
      {"a letter before one figure", {{u"l", 0, 0, 4, 30}, {u"8", 6, 0, 20, 30}, {u"e", 21, 10, 31, 30}}, u"l8e",
       {{u'1', 0}}},
      // A thousands comma set apart from the figure before it ("7 ,151").
      {"a group comma set apart", {{u"7", 0, 0, 14, 30}, sp, comma, {u"1", 23, 0, 27, 30}, five, one2}, u"7,151"},
      {"and a closing bracket", {{u"7", 0, 0, 14, 30}, sp, comma, {u"1", 23, 0, 27, 30}, five, one2, {u")", 50, 0, 56, 34}},
       u"7,151)"},
      {"a comma nearer the group", {{u"7", 0, 0, 14, 30}, sp, comma, {u"1", 21, 0, 25, 30}, five, one2}, u"7 ,151"},
      {"a comma before two figures", {{u"7", 0, 0, 14, 30}, sp, comma, {u"1", 23, 0, 27, 30}, five}, u"7 ,15"},
      {"a comma after a letter", {{u"t", 2, 0, 12, 30}, sp, comma, {u"1", 23, 0, 27, 30}, five, one2}, u"t ,151"},
      {"a comma in the figures' upper half", {{u"7", 0, 0, 14, 30}, sp, {u",", 17, 12, 20, 20}, {u"1", 23, 0, 27, 30}, five, one2},
       u"7 ,151"},
      // A minus set apart from its number ("line -12" read "line _ 12").
      {"a minus read as an underscore, nearer its number",
       {{u"e", 0, 10, 10, 30}, sp, {u"_", 30, 13, 42, 16}, sp, {u"1", 46, 0, 50, 30}, {u"2", 54, 0, 68, 30}}, u"e -12"},
      {"a hyphen nearer its number",
       {{u"e", 0, 10, 10, 30}, sp, {u"-", 30, 13, 42, 16}, sp, {u"1", 46, 0, 50, 30}, {u"2", 54, 0, 68, 30}}, u"e -12"},
      {"a dash between two numbers",
       {{u"7", 0, 0, 14, 30}, sp, {u"-", 34, 13, 46, 16}, sp, {u"1", 66, 0, 70, 30}, {u"2", 74, 0, 88, 30}}, u"7 - 12"},
      {"an underscore on the baseline",
       {{u"e", 0, 10, 10, 30}, sp, {u"_", 30, 29, 42, 32}, sp, {u"1", 46, 0, 50, 30}, {u"2", 54, 0, 68, 30}}, u"e _ 12"},
      {"a bar before a word",
       {{u"e", 0, 10, 10, 30}, sp, {u"-", 30, 13, 42, 16}, sp, {u"a", 46, 10, 56, 30}, {u"n", 57, 10, 67, 30}}, u"e - an"},
      {"a bar before a word starting with a figure",
       {{u"e", 0, 10, 10, 30}, sp, {u"-", 30, 13, 42, 16}, sp, {u"2", 46, 0, 60, 30}, {u"n", 61, 10, 71, 30}}, u"e - 2n"},
      {"a minus before a number and its comma",
       {{u"e", 0, 10, 10, 30}, sp, {u"_", 30, 13, 42, 16}, sp, {u"1", 46, 0, 50, 30}, {u",", 52, 26, 55, 33}}, u"e -1,"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Reader r;
    r.offers = {{u"t", c.offers}, {u"l", c.offers}};
    EXPECT_EQ(after_start(c.word, r), c.expected);
  }
}

// A figure and the thousands comma after it read as one letter; a stroke alone before a month's
// name, or after "Figure" offering "1", its colon read ";"; an "l" broken above its foot read "!"
// inside a word, or ending a word the dictionary holds with "l" before a word of small letters.
// Small letters stand from row 10 to 30.
TEST(LineMarksTest, FiguresAndStrokesReadAsMarks) {
  struct Case {
    const char *what;
    std::vector<Ink> word;
    std::u16string expected;
    std::u16string poor = {};
    std::vector<std::u16string> words = {};
    int one_score = -1;  // the score of "1" offered by a stroke read "I" (-1 none)
  };
  const Ink sp{u"", 0, 0, 0, 0}, two{u"2", 21, 0, 35, 30}, o1{u"0", 36, 0, 50, 30}, o2{u"0", 51, 0, 65, 30};
  const Ink L{u"L", 0, 0, 19, 34};
  const std::vector<Ink> march = {{u"M", 10, 0, 34, 30}, {u"a", 35, 10, 45, 30}, {u"r", 46, 10, 53, 30},
                                  {u"c", 54, 10, 63, 30}, {u"h", 64, 0, 75, 30}};
  auto with = [](std::vector<Ink> a, const std::vector<Ink> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Ink year{u"2", 90, 0, 104, 30}, year2{u"5", 105, 0, 119, 30};
  const Ink m{u"m", 0, 10, 20, 30}, o{u"o", 21, 10, 31, 30}, d{u"d", 32, 0, 43, 30}, e{u"e", 44, 10, 54, 30};
  const Ink bang{u"!", 56, 0, 59, 30};
  const std::vector<Ink> label = {sp, {u"I", 70, 0, 75, 30}, {u";", 77, 10, 80, 34}};
  const std::vector<Ink> figure = with({{u"Figure", 0, 0, 60, 38}}, label);
  const std::vector<Ink> table = with({{u"Table", 0, 0, 60, 30}}, label);
  const Case cases[] = {
      {"a comma hanging from a letter read poorly", {L, two, o1, o2}, u"1,200", u"L"},
      {"the letter read well", {L, two, o1, o2}, u"L200"},
      {"the letter on the baseline", {{u"L", 0, 0, 19, 30}, two, o1, o2}, u"L200", u"L"},
      {"the letter before four figures", {L, two, o1, o2, {u"0", 66, 0, 80, 30}}, u"L2000", u"L"},
      {"the letter as narrow as a figure", {{u"L", 6, 0, 19, 34}, two, o1, o2}, u"L200", u"L"},
      {"a stroke before a month, figures on the line",
       with(with({{u"I", 0, 0, 5, 30}, sp}, march), {sp, year, year2}), u"1 March 25"},
      {"the line without figures", with({{u"I", 0, 0, 5, 30}, sp}, march), u"I March"},
      {"a short stroke", with(with({{u"l", 0, 10, 5, 30}, sp}, march), {sp, year, year2}), u"l March 25"},
      {"a stroke before a word that names no month",
       with(with({{u"I", 0, 0, 5, 30}, sp}, {march[0], march[1], march[2]}), {sp, year, year2}), u"I Mar 25"},
      {"a stroke after Figure, offering a figure", figure, u"Figure 1:", {}, {}, 40},
      {"offering it far behind", figure, u"Figure I;", {}, {}, 80},
      {"offering none", figure, u"Figure I;"},
      {"after another word", table, u"Table I;", {}, {}, 40},
      {"a stroke inside a word", {m, o, d, bang, {u"e", 60, 10, 70, 30}}, u"modle"},
      {"a short stroke inside a word", {m, o, d, {u"!", 56, 10, 59, 30}, {u"e", 60, 10, 70, 30}}, u"mod!e"},
      {"a stroke ending a word the dictionary holds with l", {m, o, d, e, bang}, u"model", {}, {u"model"}},
      {"the word unknown", {m, o, d, e, bang}, u"mode!", {}, {u"mode"}},
      {"the stroke read with the letters", {{u"mode!", 0, 0, 59, 30}}, u"model", {}, {u"model"}},
      {"the stroke read with a letter inside a word", {{u"d!", 32, 0, 59, 30}, {u"e", 60, 10, 70, 30}}, u"d!e"},
      {"before a capital", {m, o, d, e, bang, sp, {u"W", 70, 0, 90, 30}}, u"mode! W", {}, {u"model"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Reader r;
    r.poor = c.poor;
    r.words = c.words;
    r.first_colon = u";";
    if (c.one_score >= 0) r.offers = {{u"I", {{u'l', 10}, {u'1', c.one_score}}}};
    EXPECT_EQ(after_start(c.word, r), c.expected);
  }
}

}  // namespace

namespace {

// A page of 256 by 40 pixels for line_joined_marks: rectangles of ink (left, top, right, bottom,
// the right and bottom edges outside).
struct InkPage {
  static constexpr int kWidth = 256, kHeight = 40, kRow = kWidth / 8;
  std::vector<unsigned char> bits = std::vector<unsigned char>(kRow * kHeight, 0);
  void fill(int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) bits[size_t(y * kRow + x / 8)] |= static_cast<unsigned char>(0x80u >> (x % 8));
  }
  PageInk ink() const { return PageInk{bits.data(), kWidth, kHeight, kRow}; }
};

}  // namespace

// A full stop or comma read together with the letter before it: the character is wider than the
// page's other characters of its reading (or, read as several letters, than theirs together), and
// at its right the page's ink holds a mark on the baseline; a worn one set apart by white may be
// smaller. Small letters stand from row 10 to 30, an "l" 6 wide from row 0.
TEST(LineMarksTest, MarksJoinedIntoTheLetterBeforeThem) {
  struct Case {
    const char *what;
    int right, bottom;             // the box of the last word's "l", from column 200 and row 0
    std::vector<Ink> ink;          // the ink drawn in its box
    std::vector<Ink> after;        // characters after it in its word
    std::u16string expected;       // the last word's text
    std::u16string read = u"l";    // the joined character's reading
    bool stops = false;            // the other words end with full stops 3 wide and 4 tall
  };
  const Case cases[] = {
      {"a full stop", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 208, 25, 213, 30}}, {}, u"ol."},
      {"a comma hanging below the baseline", 213, 34, {{u"", 200, 0, 206, 30}, {u"", 208, 24, 213, 34}},
       {}, u"ol,"},
      {"a full stop touching the foot", 212, 30, {{u"", 200, 0, 206, 30}, {u"", 206, 25, 212, 30}},
       {}, u"ol."},
      {"a wide letter", 212, 30, {{u"", 200, 0, 212, 30}}, {}, u"ol"},
      {"a foot serif", 212, 30, {{u"", 200, 0, 206, 30}, {u"", 206, 27, 212, 30}}, {}, u"ol"},
      {"a mark narrower than the excess", 209, 30,
       {{u"", 200, 0, 206, 30}, {u"", 207, 25, 209, 30}}, {}, u"ol"},
      {"inside a word", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 208, 25, 213, 30}},
       {{u"o", 214, 10, 224, 30}}, u"olo"},
      {"a box that does not lie on the ink", 213, 30, {{u"", 200, 4, 206, 30}, {u"", 208, 25, 213, 30}},
       {}, u"ol"},
      {"a worn full stop set apart", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 209, 27, 213, 30}}, {}, u"ol."},
      {"a speck set apart", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 209, 28, 211, 30}}, {}, u"ol"},
      {"two letters read as one, and a full stop", 222, 30,
       {{u"", 200, 0, 206, 30}, {u"", 208, 0, 214, 30}, {u"", 216, 25, 221, 30}}, {}, u"oll.", u"ll"},
      {"two letters read as one", 216, 30, {{u"", 200, 0, 206, 30}, {u"", 210, 0, 216, 30}}, {}, u"oll", u"ll"},
      {"a full stop before a closing quote", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 208, 25, 213, 30}},
       {{u"\"", 215, 0, 221, 8}}, u"ol.\""},
      // A piece of the letter cut off with the mark and read as a sign: the sign is the mark.
      {"a brace holding a letter's piece and a comma", 213, 34,
       {{u"", 200, 10, 203, 16}, {u"", 207, 26, 212, 34}}, {}, u"o,", u"}"},
      {"a caret holding a letter's piece and a full stop", 213, 30,
       {{u"", 200, 10, 203, 16}, {u"", 207, 26, 211, 30}}, {}, u"o.", u"^"},
      {"a full stop a pixel above the baseline", 213, 30,
       {{u"", 200, 10, 203, 16}, {u"", 207, 25, 211, 29}}, {}, u"o.", u">"},
      {"a brace of one run of ink", 213, 34, {{u"", 200, 4, 213, 34}}, {}, u"o}", u"}"},
      {"ink at the right standing high", 213, 30, {{u"", 200, 20, 203, 30}, {u"", 207, 8, 211, 14}}, {}, u"o}",
       u"}"},
      {"a mark with no ink left of it", 213, 34, {{u"", 207, 26, 212, 34}}, {}, u"o}", u"}"},
      {"a mark as tall as the band", 213, 30, {{u"", 200, 10, 203, 16}, {u"", 207, 10, 211, 30}}, {}, u"o}",
       u"}"},
      {"a bracket, which may close a word", 213, 34, {{u"", 200, 10, 203, 16}, {u"", 207, 26, 212, 34}}, {},
       u"o)", u")"},
      // A closing quote the quote pass has yet to read, standing high.
      {"a full stop before a quote read as a letter", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 208, 25, 213, 30}},
       {{u"u", 215, 0, 223, 8}}, u"ol.u"},
      {"a letter after the full stop", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 208, 25, 213, 30}},
       {{u"u", 215, 10, 223, 30}}, u"olu"},
      // A worn full stop the size of the page's, standing as high as they may.
      {"a worn full stop the size of the page's", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 209, 25, 212, 28}}, {},
       u"ol.", u"l", true},
      {"a worn full stop on a page without stops", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 209, 25, 212, 28}}, {},
       u"ol"},
      {"a speck smaller than the page's stops", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 209, 26, 211, 28}}, {},
       u"ol", u"l", true},
      {"ink the size of a stop higher than they stand", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 209, 23, 212, 26}},
       {}, u"ol", u"l", true},
      // A full stop the size of the page's touching the letter's foot through a thinner neck.
      {"a full stop the page's size joined by a neck", 213, 30,
       {{u"", 200, 0, 206, 30}, {u"", 206, 28, 209, 30}, {u"", 209, 27, 212, 30}}, {}, u"ol.", u"l", true},
      {"a foot as tall as the page's stops", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 206, 27, 212, 30}}, {}, u"ol",
       u"l", true},
      {"a joined blot on a page without stops", 213, 30,
       {{u"", 200, 0, 206, 30}, {u"", 206, 28, 209, 30}, {u"", 209, 27, 212, 30}}, {}, u"ol"},
      // An "l" and its mark read as one "L": white parts the mark from the stem.
      {"an l and a full stop read L", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 209, 25, 213, 30}}, {}, u"ol.", u"L"},
      {"an l and a comma read L", 213, 34, {{u"", 200, 0, 206, 30}, {u"", 209, 25, 213, 34}}, {}, u"ol,", u"L"},
      {"an L whose foot joins its stem", 213, 30, {{u"", 200, 0, 206, 30}, {u"", 206, 25, 213, 30}}, {}, u"oL", u"L"},
      {"an L whose foot broke off", 216, 30, {{u"", 200, 0, 206, 30}, {u"", 209, 27, 216, 30}}, {}, u"oL", u"L"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // "we" and four words "ol", then the last word "o" and the joined character.
    std::vector<Ink> line = {{u"w", 0, 10, 14, 30}, {u"e", 15, 10, 25, 30}};
    InkPage page;
    if (c.stops) line.push_back({u".", 26, 26, 29, 30});
    for (int i = 0; i < 5; ++i) {
      const int x = 35 + 30 * i;
      line.push_back({u"", 0, 0, 0, 0});
      line.push_back({u"o", x, 10, x + 10, 30});
      if (i < 4) line.push_back({u"l", x + 12, 0, x + 18, 30});
      if (i < 4 && c.stops) line.push_back({u".", x + 20, 26, x + 23, 30});
    }
    line.push_back({c.read, 200, 0, c.right, c.bottom});
    line.insert(line.end(), c.after.begin(), c.after.end());
    for (const Ink &k : line)
      if (!k.text.empty() && &k != &line[line.size() - 1 - c.after.size()]) page.fill(k.left, k.top, k.right, k.bottom);
    for (const Ink &k : c.ink) page.fill(k.left, k.top, k.right, k.bottom);
    InkLine l(line);
    const PageInk ink = page.ink();
    ASSERT_GE(line_joined_marks(l.t.chars, l.stream.data(), l.stream.size(), &ink), 0);
    const std::u16string text = l.text(l.stream.size());
    EXPECT_EQ(text.substr(text.rfind(u' ') + 1), c.expected + u"/");
  }
  const PageInk none{nullptr, 0, 0, 0};
  uint16_t stream[] = {0};
  EXPECT_EQ(line_joined_marks(nullptr, stream, 1, &none), -1);
}

// The start of a line that measures its heights: two capitals 30 tall, then a word of four small
// letters 20 tall, all on the baseline at row 30, and a space; the measured word comes after it.
namespace {

std::vector<Ink> measuring_line(const std::u16string &capitals, const std::u16string &smalls) {
  std::vector<Ink> line = {
      {capitals.substr(0, 1), 0, 0, 10, 30}, {capitals.substr(1, 1), 12, 0, 22, 30}, {u"", 0, 0, 0, 0}};
  for (int i = 0; i < 4; ++i) line.push_back({smalls.substr(size_t(i), 1), 30 + 12 * i, 10, 40 + 12 * i, 30});
  line.push_back({u"", 0, 0, 0, 0});
  return line;
}

}  // namespace

// A small letter with a mark above read as its capital ("fÜr"): its body, the ink below the blank
// rows that part it from the mark, as tall as the small letters, makes it small. The line's small
// letters stand from row 10 to 30, its capitals from row 0; the letter's box may stand a row
// beyond its ink (a character re-read in a wider cell). In English a capital among plain letters
// is left to the English confusions (touching "io" read Ü, the i's dot its mark) unless its mark is
// a diaeresis of two dots; beside another marked letter it is not.
TEST(LineMarksTest, MarkedLettersTakeTheCaseOfTheirBody) {
  struct Case {
    const char *what;
    Ink box;                 // the marked letter read as a capital, and its box
    std::vector<Ink> ink;    // the ink drawn
    std::u16string expected;
    int english = 0;
    std::u16string after = u"n";  // the word's last letter
  };
  const std::vector<Ink> small_body = {{u"", 202, 3, 210, 6}, {u"", 200, 10, 212, 30}};
  const Case cases[] = {
      {"a small body under a mark", {u"\u00DC", 200, 3, 212, 30}, small_body, u"\u00FC"},
      {"a box a row beyond its ink", {u"\u00DC", 199, 2, 213, 31}, small_body, u"\u00FC"},
      {"a short breve over a Cyrillic body, box below it", {u"\u0419", 200, 4, 212, 32},
       {{u"", 203, 4, 209, 7}, {u"", 200, 10, 212, 30}}, u"\u0439"},
      {"a capital's body", {u"\u00DC", 200, 0, 212, 31}, {{u"", 202, 0, 210, 2}, {u"", 200, 4, 212, 30}}, u"\u00DC"},
      {"a mark joined to the body", {u"\u00DC", 200, 3, 212, 30}, {{u"", 202, 3, 210, 10}, {u"", 200, 10, 212, 30}},
       u"\u00DC"},
      {"English, one dot among plain letters", {u"\u00DC", 200, 3, 212, 30}, small_body, u"\u00DC", 1},
      {"English, two dots among plain letters", {u"\u00DC", 200, 3, 212, 30},
       {{u"", 202, 3, 205, 6}, {u"", 207, 3, 210, 6}, {u"", 200, 10, 212, 30}}, u"\u00FC", 1},
      {"English, an acute among plain letters", {u"\u00C9", 200, 3, 212, 30}, small_body, u"\u00C9", 1},
      {"English, beside a marked letter", {u"\u00DC", 200, 3, 212, 30}, small_body, u"\u00FC", 1, u"\u00E5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Ink> line = measuring_line(u"HE", u"mean");
    line.push_back({u"n", 186, 10, 196, 30});
    line.push_back(c.box);
    line.push_back({c.after, 216, 10, 226, 30});
    InkPage page;
    for (const Ink &k : line)
      if (!k.text.empty() && &k != &line[line.size() - 2]) page.fill(k.left, k.top, k.right, k.bottom);
    for (const Ink &k : c.ink) page.fill(k.left, k.top, k.right, k.bottom);
    InkLine l(line);
    const PageInk ink = page.ink();
    ASSERT_GE(line_marked_letter_case(l.t.chars, l.stream.data(), l.stream.size(), &ink, nullptr, c.english), 0);
    EXPECT_EQ(l.text(l.stream.size()), u"HE mean n" + c.expected + c.after + u"/");
  }
}

namespace {

// The text of the line "БЕ мена" (capitals from row 0, small letters from row 10 to 30) and `word`
// after line_cyrillic_twin_case, the page's bits holding the line's letters and the boxes `ink`.
std::u16string after_cyrillic_case(const std::vector<Ink> &word, const std::vector<Ink> &ink) {
  std::vector<Ink> line = measuring_line(u"БЕ", u"мена");
  InkPage page;
  for (const Ink &k : line)
    if (!k.text.empty()) page.fill(k.left, k.top, k.right, k.bottom);
  for (const Ink &k : ink) page.fill(k.left, k.top, k.right, k.bottom);
  line.insert(line.end(), word.begin(), word.end());
  InkLine l(line);
  const PageInk bits = page.ink();
  EXPECT_GE(line_cyrillic_twin_case(l.t.chars, l.stream.data(), l.stream.size(), &bits), 0);
  return l.text(l.stream.size());
}

}  // namespace

// Cyrillic capitals shaped like their small letters, read so inside a word of small letters: one
// whose ink is no taller than the small letters is small; a capital standing at the capitals'
// height, and a word without a small letter, stay. The line's small letters are 20 tall, its
// capitals 30; a box may stand above its ink (re-read in a wider cell) with a speck of noise in it.
TEST(LineMarksTest, CyrillicTwinsTakeTheCaseOfTheirHeight) {
  struct Case {
    const char *what;
    std::u16string word;
    std::vector<int> heights;  // of each letter's ink
    std::u16string expected;
    int above = 0;  // rows the word's boxes stand above their ink, a speck in them
  };
  const Case cases[] = {
      {"twins before small letters", u"ВИВШИйся", {20, 20, 20, 20, 20, 20, 20, 20}, u"вившийся"},
      {"a twin inside the word", u"вОлшебней", {20, 20, 20, 20, 20, 30, 20, 20, 20}, u"волшебней"},
      {"a capital starting the word", u"ЛейКами", {30, 20, 20, 20, 20, 20, 20}, u"Лейками"},
      {"a word of capitals", u"ДОХЛЫЙ", {30, 30, 30, 30, 30, 30}, u"ДОХЛЫЙ"},
      {"twins with no small letter", u"ВОЛ", {20, 20, 20}, u"ВОЛ"},
      {"a capital with a tail", u"ДОМа", {20, 20, 20, 20}, u"дома"},
      {"a capital with a tail at the capitals' height", u"ДОМа", {30, 20, 20, 20}, u"Дома"},
      {"boxes above the ink, specks in them", u"ХОЗЯйничаем", std::vector<int>(11, 20), u"хозяйничаем", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Ink> word, ink;
    for (size_t i = 0; i < c.word.size(); ++i) {
      const int x = 90 + 12 * static_cast<int>(i), top = 30 - c.heights[i];
      word.push_back({c.word.substr(i, 1), x, top - c.above, x + 10, 30});
      ink.push_back({u"", x, top, x + 10, 30});
      if (c.above > 1) ink.push_back({u"", x + 4, top - c.above + 1, x + 5, top - c.above + 2});
    }
    EXPECT_EQ(after_cyrillic_case(word, ink), u"БЕ мена " + c.expected + u"/");
  }
  EXPECT_EQ(line_cyrillic_twin_case(nullptr, nullptr, 0, nullptr), -1);
}

// Cyrillic capitals with a tail or descender (Д Ц Щ У) after a small letter of their word, or
// starting a word whose next letter is small, alone or read together ("ЦУ" of "чернильницу"): their
// small letters reach as far down, so the top decides; one whose ink's top stands with the small
// letters' (row 10) is small, a speck of noise above it aside. One reaching the capitals' height
// (row 0) stays. The other way, a small one starting its word whose top reaches the capitals'
// height is a capital.
TEST(LineMarksTest, CyrillicTailedCapitalsTakeTheCaseOfTheirTop) {
  struct Letter {
    std::u16string text;
    int top, bottom;
  };
  struct Case {
    const char *what;
    std::vector<Letter> word;
    std::u16string expected;
    bool speck = false;  // the last letter's box reaches row 2, a pixel of noise there
  };
  const Case cases[] = {
      {"two read together at the x-height", {{u"н", 10, 30}, {u"и", 10, 30}, {u"ЦУ", 10, 36}}, u"ницу"},
      {"one alone at the x-height", {{u"н", 10, 30}, {u"Ц", 10, 36}}, u"нц"},
      {"a speck above it", {{u"н", 10, 30}, {u"Щ", 10, 36}}, u"нщ", true},
      {"one at the capitals' height", {{u"н", 10, 30}, {u"Ц", 0, 36}}, u"нЦ"},
      {"one starting the word at the x-height", {{u"Д", 10, 36}, {u"н", 10, 30}}, u"дн"},
      {"one starting the word at the capitals' height", {{u"Д", 0, 36}, {u"н", 10, 30}}, u"Дн"},
      {"one starting a word of no small letter", {{u"Д", 10, 36}, {u"Н", 10, 30}}, u"ДН"},
      {"a small one starting the word at the capitals' height", {{u"у", 0, 36}, {u"н", 10, 30}}, u"Ун"},
      {"a small one starting the word at the x-height", {{u"у", 10, 36}, {u"н", 10, 30}}, u"ун"},
      {"a small one at the capitals' height inside the word", {{u"н", 10, 30}, {u"у", 0, 36}}, u"ну"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Ink> word, ink;
    for (size_t i = 0; i < c.word.size(); ++i) {
      const int x = 90 + 14 * static_cast<int>(i);
      const bool last = i + 1 == c.word.size();
      word.push_back({c.word[i].text, x, last && c.speck ? 2 : c.word[i].top, x + 12, c.word[i].bottom});
      ink.push_back({u"", x, c.word[i].top, x + 12, c.word[i].bottom});
      if (last && c.speck) ink.push_back({u"", x + 5, 2, x + 6, 3});
    }
    EXPECT_EQ(after_cyrillic_case(word, ink), u"БЕ мена " + c.expected + u"/");
  }
}

// A θ the recogniser read as ΰ: ink from foot to top with no row that parts a mark from the body
// is θ; a ΰ whose marks stand apart stays, and so does one where θ is not allowed. A word carries
// one tonos: a ΰ with another stressed letter in its word is θ whatever its ink, one with the
// stress in the next word is not.
TEST(LineMarksTest, UpsilonsWithoutPartedMarksAreThetas) {
  struct Case {
    const char *what;
    std::vector<Ink> ink;
    bool theta_allowed;
    char16_t expected;
    std::vector<Ink> after = {};  // characters and spaces after the ΰ
  };
  const std::vector<Ink> apart = {{u"", 202, 0, 205, 4}, {u"", 207, 0, 210, 4}, {u"", 200, 10, 212, 30}};
  const Ink stressed = {u"\u03AD", 214, 0, 224, 30};  // έ
  const Case cases[] = {
      {"one piece of ink", {{u"", 200, 0, 212, 30}}, true, u'\u03B8'},
      {"marks apart from the body", apart, true, u'\u03B0'},
      {"theta not allowed", {{u"", 200, 0, 212, 30}}, false, u'\u03B0'},
      {"marks apart, another stressed letter in the word", apart, true, u'\u03B8', {stressed}},
      {"marks apart, the stress in the next word", apart, true, u'\u03B0', {{u"", 0, 0, 0, 0}, stressed}},
      {"stressed, theta not allowed", apart, false, u'\u03B0', {stressed}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    InkPage page;
    for (const Ink &k : c.ink) page.fill(k.left, k.top, k.right, k.bottom);
    std::vector<Ink> line = {{u"\u03B1", 186, 10, 196, 30}, {u"\u03B0", 200, 0, 212, 30}};
    line.insert(line.end(), c.after.begin(), c.after.end());
    InkLine l(line);
    std::vector<uint8_t> allowed(ALLOWED_TABLE_SIZE, 1);
    allowed[0x3B8] = c.theta_allowed ? 1 : 0;
    const PageInk ink = page.ink();
    ASSERT_GE(line_greek_theta(l.t.chars, l.stream.data(), l.stream.size(), &ink, allowed.data()), 0);
    EXPECT_EQ(l.t.chr(l.stream[1])->text[0], c.expected);
  }
}

// A figure 0 between two small Greek or two small Cyrillic letters, no taller than they are, is
// that script's o; a zero between letters of two scripts, or as tall as the capitals, stays, and
// Latin words are left to the pass of Latin letters' case. The line's small letters stand from row
// 10 to 30, its capitals from row 0.
TEST(LineMarksTest, ZerosBetweenSmallLettersAreTheirScriptsO) {
  struct Case {
    const char *what;
    std::u16string capitals, smalls, word;
    int zero_top;
    std::u16string expected;
  };
  const Case cases[] = {
      {"Latin", u"HE", u"mean", u"m00n", 10, u"m00n"},
      {"Greek, a stressed letter after it", u"ΔΘ", u"αεαε", u"μ0ύσμ0υ",
       10, u"μούσμου"},
      {"Cyrillic", u"БЕ", u"аеае", u"ск0пец", 10,
       u"скопец"},
      {"between Cyrillic and Greek", u"БЕ", u"аеае", u"ск0π", 10,
       u"ск0π"},
      {"as tall as the capitals", u"ΔΘ", u"αεαε", u"μ0υ", 0,
       u"μ0υ"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Ink> line = measuring_line(c.capitals, c.smalls);
    for (size_t i = 0; i < c.word.size(); ++i) {
      const int x = 90 + 12 * static_cast<int>(i);
      line.push_back({c.word.substr(i, 1), x, c.word[i] == u'0' ? c.zero_top : 10, x + 10, 30});
    }
    InkLine l(line);
    ASSERT_GE(line_script_zeros(l.t.chars, l.stream.data(), l.stream.size()), 0);
    EXPECT_EQ(l.text(l.stream.size()), c.capitals + u" " + c.smalls + u" " + c.expected + u"/");
  }
  EXPECT_EQ(line_script_zeros(nullptr, nullptr, 0), -1);
}

// A word set bold is wider throughout: its last letter, as much wider than the page's as the
// word's other letters are, holds no mark for its foot serif; the same letter after letters of the
// page's own width does. Four words "ol" give the widths (o 10, l 6); the last word is three o's
// and an l whose stem is 8 wide with a serif 4 wide and 4 tall at its foot.
TEST(LineMarksTest, ABoldWordsLastLetterHoldsNoMark) {
  for (const auto &[o_width, expected] : std::vector<std::pair<int, std::u16string>>{{14, u"oool"}, {10, u"oool."}}) {
    SCOPED_TRACE(o_width);
    std::vector<Ink> line = {{u"w", 0, 10, 14, 30}, {u"e", 15, 10, 25, 30}};
    for (int i = 0; i < 4; ++i) {
      const int x = 35 + 20 * i;
      line.push_back({u"", 0, 0, 0, 0});
      line.push_back({u"o", x, 10, x + 10, 30});
      line.push_back({u"l", x + 12, 0, x + 18, 30});
    }
    line.push_back({u"", 0, 0, 0, 0});
    for (int i = 0; i < 3; ++i) line.push_back({u"o", 120 + 16 * i, 10, 120 + 16 * i + o_width, 30});
    line.push_back({u"l", 170, 0, 182, 30});
    InkPage page;
    for (const Ink &k : line)
      if (!k.text.empty() && k.left != 170) page.fill(k.left, k.top, k.right, k.bottom);
    page.fill(170, 0, 178, 30);
    page.fill(178, 26, 182, 30);
    InkLine l(line);
    const PageInk ink = page.ink();
    ASSERT_GE(line_joined_marks(l.t.chars, l.stream.data(), l.stream.size(), &ink), 0);
    const std::u16string text = l.text(l.stream.size());
    EXPECT_EQ(text.substr(text.rfind(u' ') + 1), expected + u"/");
  }
}

// A short line with one small letter of the band ("Tel. 0113"): the band is that letter's top and
// the baseline of the characters standing on it, when the letter stands below their tops.
TEST(LineMarksTest, MarksJoinedOnALineOfOneSmallLetter) {
  struct Case {
    const char *what;
    int e_top;                  // the top of the "e"
    std::u16string expected;    // the first word's text
  };
  const Case cases[] = {
      {"a small letter", 10, u"Tel."},
      {"a capital read small", 0, u"TeL"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Ink> line = {{u"T", 0, 0, 14, 30},     {u"e", 16, c.e_top, 26, 30}, {u"L", 28, 0, 41, 30},
                                   {u"", 0, 0, 0, 0},        {u"0", 50, 0, 60, 30},       {u"1", 62, 0, 66, 30},
                                   {u"3", 68, 0, 78, 30}};
    InkPage page;
    for (const Ink &k : line)
      if (!k.text.empty() && k.text != u"L") page.fill(k.left, k.top, k.right, k.bottom);
    page.fill(28, 0, 34, 30), page.fill(37, 25, 41, 30);  // the l's stem and the full stop
    InkLine l(line);
    const PageInk ink = page.ink();
    ASSERT_GE(line_joined_marks(l.t.chars, l.stream.data(), l.stream.size(), &ink), 0);
    const std::u16string text = l.text(l.stream.size());
    EXPECT_EQ(text.substr(0, text.find(u' ')), c.expected);
  }
}

// Each character offers its own text first, then the readings listed for that text, each with
// its score; the dictionary holds `words`.
struct Readings {
  RecordPool *chars = nullptr;
  std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, int>>>> offers;
  std::vector<std::u16string> words;
};

int readings_alternative(void *context, int n, int k, uint16_t *codes, int *score) {
  const Readings *r = static_cast<Readings *>(context);
  const CharResult *c = static_cast<const CharResult *>(pool_record(r->chars, n));
  std::u16string own;
  for (int i = 0; i < CHAR_TEXT_SLOTS && c->text[i] != 0; ++i) own += char16_t(c->text[i]);
  std::vector<std::pair<std::u16string, int>> all = {{own, 0}};
  for (const auto &[text, list] : r->offers)
    if (text == own) all.insert(all.end(), list.begin(), list.end());
  if (k < 0 || k >= static_cast<int>(all.size())) return -1;
  std::fill(codes, codes + CHAR_TEXT_SLOTS, 0);
  std::copy(all[size_t(k)].first.begin(), all[size_t(k)].first.end(), codes);
  *score = all[size_t(k)].second;
  return 0;
}

int readings_word(void *context, const uint16_t *word) {
  const Readings *r = static_cast<Readings *>(context);
  std::u16string w;
  for (; *word != 0; ++word) w += char16_t(*word);
  return std::find(r->words.begin(), r->words.end(), w) != r->words.end() ? 1 : 0;
}

std::u16string word_text(PageTables &t, int w) {
  std::u16string got;
  for (int n = t.word(w)->first_char; n >= 0; n = t.chr(n)->next_char)
    for (int k = 0; k < CHAR_TEXT_SLOTS && t.chr(n)->text[k] != 0; ++k) got += char16_t(t.chr(n)->text[k]);
  return got;
}

// Letters inside a number: worn figures read as the letters they look like become figures again,
// or take a near reading of figures; numbers with endings, codes, words starting with a letter,
// letters no figure looks like, letters as many as the digits and signs of cheque lines stay.
TEST(LineMarksTest, LettersInsideANumberBecomeFigures) {
  struct Case {
    const char *what;
    std::vector<std::u16string> word;
    std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, int>>>> offers;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a 1 and its stop read t.", {u"1", u"96", u"t."}, {}, u"1961."},
      {"a 0 broken at the top read as an accented u", {u"1", u"88\u00FBs"}, {}, u"1880s"},
      {"a round capital among figures", {u"1", u"O", u"0", u","}, {}, u"100,"},
      {"touching figures with a near reading of figures", {u"1", u"ssOs"},
       {{u"ssOs", {{u"B80s", 2}, {u"880s", 8}}}}, u"1880s"},
      {"a reading of figures too far behind", {u"1", u"ssOs"}, {{u"ssOs", {{u"880s", 90}}}}, u"1ssOs"},
      {"an S offering 8 before 5", {u"3", u"S", u"5"}, {{u"S", {{u"8", 30}, {u"5", 40}}}}, u"385"},
      {"an S offering no figure", {u"3", u"S", u"5"}, {{u"S", {{u"s", 30}}}}, u"3S5"},
      {"a dollar sign inside a price", {u"1", u"4", u"$", u".", u"0", u"0"}, {{u"$", {{u"5", 20}}}}, u"145.00"},
      {"9 and 6 touching inside a year", {u"1", u"%", u"1", u"."}, {}, u"1961."},
      {"9 and 6 touching before decimals", {u"%", u".", u"0", u"0"}, {}, u"96.00"},
      {"a percent sign ending a number", {u"2", u"0", u"%", u"."}, {}, u"20%."},
      {"a percent sign before a range", {u"5", u"%", u"-", u"6"}, {}, u"5%-6"},
      {"a number with its ending", {u"2", u"0", u"t", u"h"}, {}, u"20th"},
      {"a decade", {u"1", u"8", u"8", u"0", u"s"}, {}, u"1880s"},
      {"an inward postcode", {u"4", u"H", u"G"}, {}, u"4HG"},
      {"a B ending a number", {u"1", u"2", u"B"}, {}, u"12B"},
      {"a time with its ending", {u"1", u"0", u"a", u"m"}, {}, u"10am"},
      {"a code starting with a letter", {u"B", u"5", u"2"}, {}, u"B52"},
      {"one digit only", {u"1", u"t"}, {}, u"1t"},
      {"letters as many as the digits", {u"1", u"0", u"l", u"O"}, {}, u"10lO"},
      {"a cheque line's bar after figures", {u"2", u"4", u"4", u"|"}, {}, u"244|"},
      {"a cheque line's bracket offering a figure", {u"0", u"0", u"8", u"}", u"8"}, {{u"}", {{u"0", 10}}}}, u"008}8"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int w = one_word(t, c.word);
    Readings r{t.chars, c.offers, {}};
    EXPECT_GE(word_figure_letters(t.words, t.chars, readings_alternative, &r), 0);
    EXPECT_EQ(word_text(t, w), c.expected);
  }
  Readings r;
  EXPECT_EQ(word_figure_letters(nullptr, nullptr, readings_alternative, &r), -1);
}

// Figures the recogniser read as figures and the post-processor made letters of ("0.Bl" for 0.81):
// with every such character read as its first reading the word is a number, so it becomes one even
// with one digit only; a word whose letters the recogniser read as letters too stays.
TEST(LineMarksTest, FiguresReadFirstAsFiguresInsideANumberStayFigures) {
  struct Case {
    const char *what;
    std::vector<std::u16string> word;
    std::u16string firsts;  // the recogniser's first reading of each character
    std::u16string expected;
  };
  const Case cases[] = {
      {"0.81 read 0.Bl", {u"0", u".", u"B", u"l"}, u"0.81", u"0.81"},
      {"a letter read first as a letter", {u"0", u".", u"B", u"a"}, u"0.8a", u"0.Ba"},
      {"look-alikes the recogniser read as letters", {u"0", u".", u"B", u"l"}, u"0.Bl", u"0.Bl"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int w = one_word(t, c.word);
    Firsts f;
    for (int k = 0, n = t.word(w)->first_char; k < t.word(w)->char_count; ++k, n = t.chr(n)->next_char) {
      if (f.codes.size() <= size_t(n)) f.codes.resize(size_t(n) + 1, u'?');
      f.codes[size_t(n)] = c.firsts[size_t(k)];
    }
    EXPECT_GE(word_figure_letters(t.words, t.chars, first_reading, &f), 0);
    EXPECT_EQ(word_text(t, w), c.expected);
  }
}

// Figures beside a hyphen: a letter before a hyphen and small letters ("S-bit"), or after a minus
// starting a word ("-s"), becomes the figure the recogniser read first when that figure scores
// better than the letter; a letter the recogniser read first, or whose figure only ties with it,
// stays, and so do parts before a capital or too long. A minus read as an underscore becomes the
// minus when its bar lies in the figures' middle band.
// Character n offers the readings of `offers[n]` in order, one code each with its score.
struct Offers {
  std::vector<std::vector<std::pair<char16_t, int>>> offers;
};

int offers_alternative(void *context, int n, int k, uint16_t *codes, int *score) {
  const Offers *o = static_cast<Offers *>(context);
  if (n < 0 || size_t(n) >= o->offers.size() || k < 0 || size_t(k) >= o->offers[size_t(n)].size()) return -1;
  codes[0] = o->offers[size_t(n)][size_t(k)].first;
  codes[1] = 0;
  *score = o->offers[size_t(n)][size_t(k)].second;
  return 0;
}

TEST(LineMarksTest, FiguresBesideAHyphenKeepTheRecognisersFigure) {
  using R = std::vector<std::pair<char16_t, int>>;
  struct Case {
    const char *what;
    std::vector<std::u16string> word;
    std::vector<R> offers;  // each character's readings; a character without any offers its text
    std::u16string expected;
  };
  const R eight_s{{u'8', 0}, {u's', 6}, {u'$', 34}}, eight_b{{u'8', 0}, {u'B', 10}, {u's', 21}};
  const R nine_g{{u'9', 1}, {u'g', 18}}, two_z{{u'2', 0}, {u'z', 10}};
  const Case cases[] = {
      {"8-bit read S-bit", {u"S", u"-", u"b", u"i", u"t"}, {eight_s}, u"8-bit"},
      {"8-bit read B-bit", {u"B", u"-", u"b", u"i", u"t"}, {eight_b}, u"8-bit"},
      {"32-bit read 3Z-bit", {u"3", u"Z", u"-", u"b", u"i", u"t"}, {{}, two_z}, u"32-bit"},
      {"a line number after a minus", {u"-", u"s"}, {{}, {{u'8', 0}, {u's', 19}}}, u"-8"},
      {"a minus read as an underscore before a figure read as a letter", {u"_", u"g", u","}, {{}, nine_g},
       u"-9,"},
      {"a minus read as an underscore before figures", {u"_", u"1", u"2"}, {}, u"-12"},
      {"an S the recogniser read so", {u"S", u"-", u"c", u"u", u"r", u"v", u"e"}, {{{u'S', 0}, {u'8', 20}}},
       u"S-curve"},
      {"an S whose figure ties with it", {u"S", u"-", u"b", u"i", u"t"}, {{{u'8', 0}, {u'S', 0}}}, u"S-bit"},
      {"a stroke whose figure ties with it", {u"I", u"-", u"b", u"e", u"a", u"m"},
       {{{u'1', 0}, {u'l', 0}, {u'I', 0}}}, u"I-beam"},
      {"a capital after the hyphen", {u"S", u"-", u"D"}, {eight_s}, u"S-D"},
      {"four characters before the hyphen", {u"S", u"S", u"S", u"S", u"-", u"b"},
       {eight_s, eight_s, eight_s, eight_s}, u"SSSS-b"},
      {"an option after a hyphen", {u"-", u"s"}, {{}, {{u's', 0}, {u'8', 7}}}, u"-s"},
      {"a hyphen before a word", {u"-", u"b", u"i", u"t"}, {}, u"-bit"},
      {"an underscore before a word", {u"_", u"b", u"i", u"t"}, {}, u"_bit"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int w = one_word(t, c.word);
    Offers o;
    int k = 0;
    for (int n = t.word(w)->first_char; n >= 0; n = t.chr(n)->next_char, ++k) {
      if (o.offers.size() <= size_t(n)) o.offers.resize(size_t(n) + 1);
      if (size_t(k) < c.offers.size() && !c.offers[size_t(k)].empty()) o.offers[size_t(n)] = c.offers[size_t(k)];
      else o.offers[size_t(n)] = R{{char16_t(t.chr(n)->text[0]), 0}};
      if (t.chr(n)->text[0] == u'_' || t.chr(n)->text[0] == u'-') t.chr(n)->top = 9, t.chr(n)->bottom = 11;
    }
    EXPECT_GE(word_hyphen_figures(t.words, t.chars, offers_alternative, &o), 0);
    EXPECT_EQ(word_text(t, w), c.expected);
  }
  // An underscore on the baseline is no minus.
  PageTables t;
  const int w = one_word(t, {u"_", u"1", u"2"});
  Offers o{{R{{u'_', 0}}, R{{u'1', 0}}, R{{u'2', 0}}}};
  t.chr(t.word(w)->first_char)->top = 18;
  EXPECT_GE(word_hyphen_figures(t.words, t.chars, offers_alternative, &o), 0);
  EXPECT_EQ(word_text(t, w), u"_12");
  EXPECT_EQ(word_hyphen_figures(nullptr, t.chars, offers_alternative, &o), -1);
}

// A first "1" or "0" before small letters becomes the capital T or O when the dictionary holds the
// word so and not with a small l, a capital I or a small o; short words and words it does not
// hold stay.
TEST(LineMarksTest, AFirstFigureBeforeSmallLettersIsACapital) {
  struct Case {
    const char *what;
    std::vector<std::u16string> word;
    std::vector<std::u16string> dictionary;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a T whose bar is faint", {u"1ic", u"k", u"e", u"ts"}, {u"Tickets"}, u"Tickets"},
      {"a T ending a sentence's word", {u"1", u"h", u"e", u"n", u"."}, {u"Then"}, u"Then."},
      {"an O read as a zero", {u"0", u"c", u"t", u"o", u"b", u"e", u"r"}, {u"October"}, u"October"},
      {"a small l too makes a word", {u"1", u"i", u"g", u"h", u"t"}, {u"Tight", u"light"}, u"1ight"},
      {"a small o too makes a word", {u"0", u"n", u"e"}, {u"One", u"one"}, u"0ne"},
      {"no word with the capital", {u"1", u"i", u"c", u"k"}, {u"Tickets"}, u"1ick"},
      {"an ending after a figure", {u"1", u"s", u"t"}, {}, u"1st"},
      {"one letter after the figure", {u"0", u"f"}, {u"Of"}, u"0f"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int w = one_word(t, c.word);
    Readings r{t.chars, {}, c.dictionary};
    EXPECT_GE(word_figure_capitals(t.words, t.chars, readings_word, &r), 0);
    EXPECT_EQ(word_text(t, w), c.expected);
  }
  Readings r;
  EXPECT_EQ(word_figure_capitals(nullptr, nullptr, readings_word, &r), -1);
}

// A "0" and the comma of a thousands group touching read as the ligature of two zeros: narrower
// than a pair of figures and followed by exactly three, it is "0,"; as wide as two figures, or
// before another count of figures, it is "00".
TEST(LineMarksTest, AZeroAndAGroupCommaReadAsALigature) {
  struct Case {
    const char *what;
    std::vector<std::u16string> word;
    int ligature_width;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a figure and a comma", {u"2", u"\u0152", u"0", u"0", u"0"}, 26, u"20,000"},
      {"two figures' width", {u"2", u"\u0152", u"0", u"0", u"0"}, 34, u"200000"},
      {"two figures after it", {u"2", u"\u0152", u"0", u"0"}, 26, u"20000"},
      {"no figure before it", {u"\u0152", u"0", u"0", u"0"}, 26, u"00000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int w = one_word(t, c.word);
    int x = 0;
    for (int n = t.word(w)->first_char; n >= 0; n = t.chr(n)->next_char) {
      const int width = t.chr(n)->text[0] == 0x152 ? c.ligature_width : 18;
      t.chr(n)->left = int16_t(x), t.chr(n)->right = int16_t(x + width), t.chr(n)->top = 0, t.chr(n)->bottom = 27;
      x += width + 1;
    }
    Offered o{u"\u0152"};
    EXPECT_GE(word_plain_figures(t.words, t.chars, offered_alternative, &o), 0);
    EXPECT_EQ(word_text(t, w), c.expected);
  }
}

// The lower ring of a "%" cut off and read apart after it ("(20%0).") leaves the stream; a figure
// standing after the sign, a ring without a figure before the sign and one higher up stay.
TEST(LineMarksTest, APercentSignsRingReadApartLeaves) {
  struct Case {
    const char *what;
    std::u16string before, ring;
    std::vector<int> box;  // the ring's left, top, right, bottom; the "%" spans 40..59 by 0..20
    const char *expected;
  };
  const Case cases[] = {
      {"the ring inside the sign's box", u"0", u"0", {54, 8, 64, 21}, "20%)"},
      {"a small o for the ring", u"0", u"o", {54, 8, 64, 21}, "20%)"},
      {"a figure after the sign", u"0", u"0", {61, 0, 75, 20}, "20%0)"},
      {"no figure before the sign", u"a", u"0", {54, 8, 64, 21}, "2a%0)"},
      {"a ring standing high", u"0", u"0", {54, 2, 64, 21}, "20%0)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    InkLine l({{u"2", 12, 0, 25, 20},
               {c.before, 26, 0, 39, 20},
               {u"%", 40, 0, 59, 20},
               {c.ring, c.box[0], c.box[1], c.box[2], c.box[3]},
               {u")", 66, 0, 72, 25}});
    size_t count = l.stream.size();
    EXPECT_GE(line_percent_rings(l.t.chars, l.stream.data(), &count), 0);
    const std::u16string got = l.text(count);
    EXPECT_EQ(got, std::u16string(c.expected, c.expected + std::strlen(c.expected)) + u"/");
  }
  uint16_t stream[] = {0};
  size_t count = 1;
  EXPECT_EQ(line_percent_rings(nullptr, stream, &count), -1);
  // The ring is no figure after the sign for the number pass either: "20%0" stays for this pass.
  PageTables t;
  const int w = one_word(t, {u"2", u"0", u"%", u"0"});
  const int boxes[4][2] = {{12, 25}, {26, 39}, {40, 59}, {54, 64}};
  int n = t.word(w)->first_char;
  for (int i = 0; i < 4; ++i, n = t.chr(n)->next_char) {
    t.chr(n)->left = int16_t(boxes[i][0]), t.chr(n)->right = int16_t(boxes[i][1]);
    t.chr(n)->top = 0, t.chr(n)->bottom = 20;
  }
  Readings r{t.chars, {}, {}};
  EXPECT_GE(word_figure_letters(t.words, t.chars, readings_alternative, &r), 0);
  EXPECT_EQ(word_text(t, w), u"20%0");
}

namespace {

// Readings of every character for line_backslashes: the same list for each.
struct SameReadings {
  std::vector<std::u16string> texts;
  static int get(void *self, int, int k, uint16_t *codes, int *score) {
    const auto *r = static_cast<const SameReadings *>(self);
    if (k < 0 || k >= static_cast<int>(r->texts.size())) return -1;
    const std::u16string &t = r->texts[static_cast<size_t>(k)];
    std::copy(t.begin(), t.end(), codes);
    codes[t.size()] = 0;
    *score = 4 * k;
    return 0;
  }
};

}  // namespace

// A backslash read as a letter: its ink is one stroke, a run in each row, leaning down to the
// right, taller than the letters beside it and reaching below their feet (or, beside a letter
// hanging below the baseline, above its top); an N has two stems, a
// slash leans the other way, a stem stands upright. The character stands in columns 100 to 116
// and rows 4 to 38 after the word "we", before a "t" standing on row 36.
TEST(LineMarksTest, BackslashesReadAsLetters) {
  enum Shape { kBackslash, kN, kSlash, kStem, kShort };
  struct Case {
    const char *what;
    Shape shape;
    std::vector<std::u16string> readings;
    std::u16string expected;
    int after_top = 8;  // the top of the "t" after it
    int bottom = 38;    // the character's foot, below the "t"'s at row 36
    std::u16string after = u"t";
    int after_bottom = 36;  // the foot of the letter after it
  };
  const Case cases[] = {
      {"a backslash read N", kBackslash, {u"N", u"\\", u"\u00D1"}, u"\\"},
      {"no taller than the letter after it (a broken w's stroke)", kBackslash, {u"N", u"\\"}, u"N", 4},
      {"on the letters' baseline (a broken V's stroke)", kBackslash, {u"N", u"\\"}, u"N", 8, 36},
      {"beside a mark only (a broken y's half)", kBackslash, {u"N", u"\\"}, u"N", 8, 38, u"/"},
      // A control word starting with a letter that hangs below the backslash's foot.
      {"before a g reaching up to the x-height only", kBackslash, {u"N", u"\\"}, u"\\", 14, 38, u"g", 44},
      {"before a g read together with the letter after it", kBackslash, {u"N", u"\\"}, u"\\", 14, 38, u"gn", 44},
      {"before a g standing nearly as high", kBackslash, {u"N", u"\\"}, u"N", 10, 38, u"g", 40},
      {"before a hanging g no shorter", kBackslash, {u"N", u"\\"}, u"N", 12, 38, u"g", 46},
      {"a backslash read x, the backslash far behind", kBackslash, {u"x", u"N", u"A", u"v", u"\\"}, u"\\"},
      {"an N with a backslash among its readings", kN, {u"N", u"\\"}, u"N"},
      {"a slash", kSlash, {u"N", u"\\"}, u"N"},
      {"an upright stem", kStem, {u"N", u"\\"}, u"N"},
      {"a backslash's ink without the reading", kBackslash, {u"N", u"A"}, u"N"},
      {"too few rows to tell", kShort, {u"N", u"\\"}, u"N"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    InkPage page;
    const int top = 4, bottom = c.shape == kShort ? 10 : c.bottom, rows = bottom - top;
    for (int y = top; y < bottom; ++y) {
      const int lean = (y - top) * 12 / rows;
      if (c.shape == kBackslash || c.shape == kN || c.shape == kShort) page.fill(100 + lean, y, 103 + lean, y + 1);
      if (c.shape == kSlash) page.fill(112 - lean, y, 115 - lean, y + 1);
    }
    if (c.shape == kN) page.fill(100, top, 102, bottom), page.fill(114, top, 116, bottom);
    if (c.shape == kStem) page.fill(106, top, 109, bottom);
    page.fill(0, 14, 14, 36);
    page.fill(15, 14, 25, 36);
    InkLine l({{u"w", 0, 14, 14, 36}, {u"e", 15, 14, 25, 36}, {u"", 0, 0, 0, 0}, {u"N", 100, top, 116, bottom},
               {c.after, 118, c.after_top, 124, c.after_bottom}});
    SameReadings readings{c.readings};
    const PageInk ink = page.ink();
    ASSERT_GE(line_backslashes(l.t.chars, l.stream.data(), l.stream.size(), &ink, SameReadings::get, &readings), 0);
    EXPECT_EQ(l.text(l.stream.size()), u"we " + c.expected + c.after + u"/");
  }
  const PageInk none{nullptr, 0, 0, 0};
  uint16_t stream[] = {0};
  EXPECT_EQ(line_backslashes(nullptr, stream, 1, &none, SameReadings::get, nullptr), -1);
}

namespace {

// Readings for line_tex_logos: each character offers its own text, first at the score given for
// it (0 when none is).
struct LogoReadings {
  PageTables *t;
  std::vector<std::pair<int, int>> first;  // character, score
  static int get(void *self, int n, int k, uint16_t *codes, int *score) {
    const auto *r = static_cast<const LogoReadings *>(self);
    if (k != 0) return -1;
    std::copy(r->t->chr(n)->text, r->t->chr(n)->text + CHAR_TEXT_SLOTS, codes);
    *score = 0;
    for (const auto &[m, s] : r->first)
      if (m == n) *score = s;
    return 0;
  }
};

}  // namespace

// The TeX logos. Small letters stand from row 17 to the baseline at row 30, capitals from row 10.
// The L and A (columns 40 to 60) touch each other; the T, the E lowered by 6 rows and the X
// (columns 58 to 106) touch too, and each group is one cell the recogniser reads poorly (or the T
// a cell apart, read well). After them, a 2 and a small epsilon below the line.
TEST(LineMarksTest, TexLogosByTheirCells) {
  struct Case {
    const char *what;
    std::u16string expected;
    bool la = true;           // the L and A cell before the TEX cell
    int la_score = 200;       // their first reading's score
    int tex_score = 240;      // the TEX cell's
    int e_drop = 6;           // the E's foot below the baseline
    int epsilon_top = 20;     // the epsilon's top row (its foot at row 34)
    std::u16string apart = u"";  // the reading of the T when it is a cell apart from the E and X
    std::u16string after = u"";  // a letter right after the X, in its word
  };
  const Case cases[] = {
      {"LaTeX2e", u"we LATEX 2 \u03B5/"},
      {"TeX alone", u"we TEX 2a/", false},
      {"the L and A read well: the TEX cell alone", u"we LTEX 2a/", true, 0},
      {"the TEX cell read well", u"we LX 2a/", true, 200, 0},
      {"nothing below the baseline", u"we LX 2a/", true, 200, 240, 0},
      {"a figure after the 2 standing as high as it", u"we LATEX 2a/", true, 200, 240, 6, 10},
      {"the T read apart", u"we LATEX 2 \u03B5/", true, 200, 240, 6, 20, u"T"},
      {"a letter apart that is no T", u"we LlX 2a/", true, 200, 240, 6, 20, u"l"},
      {"inside a word, letters both sides", u"we LXe 2a/", true, 0, 240, 6, 20, u"", u"e"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    InkPage page;
    page.fill(0, 17, 14, 30), page.fill(15, 17, 25, 30);
    if (c.la) page.fill(40, 10, 44, 30), page.fill(40, 27, 56, 30), page.fill(48, 10, 56, 20);
    page.fill(58, 10, 76, 13), page.fill(65, 10, 69, 30);  // T
    const int e_top = 10 + c.e_drop, e_foot = 30 + c.e_drop;
    page.fill(72, e_top, 75, e_foot), page.fill(72, e_top, 88, e_top + 2);  // E
    page.fill(72, e_top + 9, 85, e_top + 11), page.fill(72, e_foot - 3, 88, e_foot);
    page.fill(88, 10, 106, 13), page.fill(90, 13, 94, 30), page.fill(100, 13, 106, 30);  // X
    std::vector<Ink> ink = {{u"w", 0, 17, 14, 30}, {u"e", 15, 17, 25, 30}, {u"", 0, 0, 0, 0}};
    if (c.la) ink.push_back({u"L", 40, 10, 60, 30});
    if (!c.apart.empty()) ink.push_back({c.apart, 58, 10, 76, 30});
    ink.push_back({u"X", c.apart.empty() ? 58 : 72, 10, 106, std::max(30, e_foot)});
    if (!c.after.empty()) ink.push_back({c.after, 106, 17, 109, 30});
    ink.push_back({u"", 0, 0, 0, 0});
    ink.push_back({u"2", 110, 10, 122, 30});
    ink.push_back({u"a", 124, c.epsilon_top, 134, 34});
    InkLine l(ink);
    LogoReadings readings{&l.t, {}};
    for (uint16_t n : l.stream)
      if (n < 0x8000 && l.t.chr(n)->text[0] == 'L') readings.first.emplace_back(n, c.la_score);
      else if (n < 0x8000 && l.t.chr(n)->text[0] == 'X') readings.first.emplace_back(n, c.tex_score);
    const PageInk pixels = page.ink();
    size_t count = l.stream.size();
    ASSERT_GE(line_tex_logos(l.t.chars, l.stream.data(), &count, &pixels, LogoReadings::get, &readings), 0);
    EXPECT_LE(count, ink.size() + 1);
    EXPECT_EQ(l.text(count), c.expected);
  }
  const PageInk none{nullptr, 0, 0, 0};
  uint16_t stream[] = {0};
  size_t count = 1;
  EXPECT_EQ(line_tex_logos(nullptr, stream, &count, &none, LogoReadings::get, nullptr), -1);
}
