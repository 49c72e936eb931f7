/*
 * line_start_marks.cpp: marks and figures starting a word: opening quotes, a broken T's bar,
 * figures set apart or read as letters, and the marks a word of small letters tells.
 *
 *   line_word_start_marks, in named steps: double_quote_page, figures_read_as_letters (day_before_month,
 *   caption_number), word_starts (broken_t_joined, broken_t_apart, speck_before_letter, opening_quote,
 *   figure_set_apart, figure_read_as_mark, letter_read_for_figure), broken_l, commas_before_small_words,
 *   hyphens_read_as_stops
 *
 * Notes (numbered across line_marks.cpp and the files beside it; line_marks_tools.h holds the
 * helpers they share, notes 9 and 10 are in line_end_marks.cpp)
 * 11. Opening quotes have the same troubles as closing ones, and a page tells which quotes it
 *     uses: its quotes are double when it holds more characters read as a double quote ('"', the
 *     curly pair, or two single quotes read as one) than single quotes closing a word after a
 *     letter or a stop (where a page of single quotes has its closing ones).
 * 12. An opening quote's second stroke often touches the capital after it and goes into its
 *     shape, or the two strokes read as a letter ("IWe") or as two quotes ("''It's"). A stroke
 *     read as a quote, a stroke, an f, a comma or a full stop, standing high (note 9) and no wider
 *     than the band's height, that starts a word before a capital or a figure reaching the
 *     baseline, or that makes a word of its own before a word starting so (the space between
 *     leaves the stream: '"Some' read "fl Some"), is its opening quote: '"' for two such strokes
 *     (the second leaves the stream) or
 *     one read as a double quote (then any letter may follow), for one as wide as 3/4 of its
 *     height, offering '"' among its first four alternatives, or on a page of double quotes
 *     unless two figures follow (an apostrophe opens "'90s"); else "'" (a quote keeps its own
 *     form). The two strokes read together as a letter ("w", "u", "H", "ü") standing so, at least
 *     3/4 as wide as tall, are a double quote too: no letter stands above the band's middle.
 * 13. A capital T whose bar broke to the left of its stem reads as a mark and the stem, the rest
 *     of its bar making it read "t", "I", "l", "1" or "T" ("'Ibe", "'the", "'The" for "The").
 *     The bar's end is a mark (a quote, "¡", "!", a comma, a full stop) at the top of the stem:
 *     read with it as one character as tall as a capital (a quarter of the band above the band,
 *     down to the baseline; its own reading or one of its first kAlternatives read so), or
 *     apart, standing high and touching the stem (an eighth of the band at most between them,
 *     their tops a tenth of it apart at most, the stem reaching a quarter of the band above
 *     it; a stem read "T" has its bar, and the mark before it is a quote). The word becomes "T"
 *     and its small letters when the dictionary holds that word (trailing marks aside), with
 *     the word's other characters as read or one of them taking a reading of small letters
 *     among its first three within kNearFollowing ("'In" and "c" read "e" second). A b, n or ñ
 *     after the T is tried as the h its bar touched ("Tbe"), and a word of "Th" is taken before
 *     others, since the dictionary also holds abbreviations ("Tba" for TBA). Without a
 *     dictionary nothing changes: an opening quote before "the" or "It" looks the same. The
 *     pass runs after the dictionary's mending of touching print, which reads "'ffi" as "'th".
 * 14. Figures at a word's start. A narrow figure (a "1") stands in the middle of its figure's
 *     width, and the gap measure may open a word space beside it ("2 14", "t 958"): figures
 *     stand at one pitch, the distance between the centres of neighbours. A word of one
 *     character, a figure or offering one among its first three readings within kNearScore,
 *     followed across one space by a word of two figures or more whose bottom it shares and
 *     3/4 of whose height it has, whose centre lies no more than 9/8 of their pitch (and a
 *     pixel) before the first of them, is that figure, joined to them. An "l" or "I" starting a
 *     word whose next two codes are figures is a figure when it offers one among its first three
 *     readings within kFigureTie of its first ("l880s", where l and 1 score alike); other letters
 *     are left, since codes mix letters and figures ("S10", "B52"). A quote or comma starting a
 *     word before a figure, standing on its baseline and 3/4 of its height tall at least, is the
 *     figure its readings offer among their first three within kNearScore ("'2" for 12). A
 *     thousands comma, narrow, may
 *     open a word space before it ("7 ,151"): a word of a comma and three figures (closing marks
 *     aside) after a word of figures, the comma in the lower half of the figure before it and no
 *     further from that figure than from the figure after it, a pixel more at most, joins them.
 *     A minus before a number ("line -12") may open a word space after it too, and then reads as
 *     an underscore or a hyphen of its own ("line _ 12"): a word of one bar ("-" or "_") after a
 *     word of the line and before a number (figures, their stops and commas, closing marks), the
 *     bar lying in the first figure's middle band (a quarter of the figure's height clear of its
 *     top and its foot), no wider than the figure is tall and nearer the figure than half its
 *     distance from the word before it, is the number's minus, joined to it. A dash between two
 *     numbers ("7 - 12") stands as far from either.
 * 16. A piece of a broken letter read as a stop or comma before it. In light print the foot of an
 *     "s" or "e" breaks off and reads "." or "," before the word (".still"). A full stop never
 *     opens a word inside the box of the letter after it: such a mark, starting a word before a
 *     small letter whose box it reaches into, low on the line and no taller than half the band,
 *     leaves the stream. So does a speck read as a quote, stop or comma at the band's top (an
 *     eighth of the band from it at most) before a small letter (a pixel or an eighth of the band
 *     apart at most), no more than a fifth of the band tall and wide ("'with" from 3 by 2 pixels
 *     in a band of 13): an opening quote's stroke is a third of the band tall or more.
 * 20. Figures read as letters at a word's start, on a line that holds a figure. A "1" and the
 *     thousands comma after it touch and read as one letter that fits neither ("1,200" read
 *     "L200", "1,118" read "V118"): a letter starting a word of it and exactly three figures,
 *     whose first reading scores kPoorReading or worse, as tall as the figures (their median top a
 *     tenth of their height apart at most), wider than their median figure and hanging below their
 *     baseline as a comma does (note 1's measure with their height, no more than half of it), is
 *     "1,". A stroke read "I", "l" or "|" alone before a month's name, standing on that word's
 *     baseline and 3/4 as tall as its first letter at least, is the day's "1" ("on I March"): no
 *     pronoun stands before a month's name. The number of a figure's caption read as a stroke
 *     ("Figure I:") is "1" when the stroke's readings offer "1" among its first kAlternatives within
 *     kNearScore of its first (on any line); a ";" after it whose first reading is ":" is the
 *     caption's colon.
 * 21. An "l" broken above its foot reads as "!", its stem and the foot apart ("examp!e"). An
 *     exclamation mark never stands between small letters, nor ends a word before a word of small
 *     letters: a "!" after a small letter, reaching a quarter of the band above the band and down
 *     to the baseline (within an eighth of the band), is "l" when a small letter follows it in its
 *     word, or when it ends the word, the next word on the line starts with a small letter and the
 *     dictionary holds the word with "l" ("mode! divides" for model). The "!" may end the text of
 *     a character read with the letters before it ("mode!" read as one); that character is
 *     measured as the "!" is.
 * 22. Commas read as full stops by the word after them. In small print a comma loses its tail and
 *     comes out as large as the page's full stops, on the baseline ("play. a comedy", 3 by 3
 *     pixels at 6 points like every stop of the page): its size and place no longer tell it. The
 *     next word does: a sentence goes on after a comma, and starts with a capital after a full
 *     stop. A "." ending a word of three small letters or more (no capital, no other stop: no
 *     abbreviation such as "Inc." or "e.g."; none of the small abbreviations "etc.", "viz.",
 *     "esp.", "resp.", "approx.", "incl.", "ibid.", "eds.", "vols.") before a word of small letters the dictionary holds
 *     (closing marks aside) on its line, whose first character the recogniser reads first as a
 *     small letter too (a capital T read "Î" and made "t" by the dictionary is no such word), is
 *     ",". A line's last word is left alone: the next line may start a list or a heading.
 * 25. Hyphens read as stops. Print that lost its hairlines reads a line-end hyphen as a full stop
 *     or a comma ("dis. cusses", "pack. ages"), and the word broken across the lines is not joined
 *     again. A line's last word of small letters ending in "." or "," before a plain line end,
 *     whose letters and the next line's first word (small letters, marks after it aside) make a
 *     word the dictionary holds, ends in a hyphen when neither half is such a word; after a
 *     full stop the halves may be words ("pack", "ages"): a sentence does not go on small after a
 *     stop, where it does after a comma ("in, to the end").
 */
#include "engine/interface/line_marks.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_marks_tools.h"

using namespace line_marks_tools;

// Notes 11 to 14.
namespace {

bool quote_code(uint16_t c) { return c == '\'' || c == '`' || c == 0x2018 || c == 0x2019; }

// Note 11: a double quote, read as one mark or as two.
bool double_quote(const CharResult *c) {
  const uint16_t one = single_code(c);
  if (one == '"' || one == 0x201C || one == 0x201D) return true;
  return quote_code(c->text[0]) && quote_code(c->text[1]) && c->text[2] == 0;
}

// Note 12: what an opening quote's stroke is read as.
bool stroke_read(const CharResult *c) {
  if (double_quote(c)) return true;
  const uint16_t m = single_code(c);
  return quote_code(m) || m == 0xB4 || m == ',' || m == '.' || m == 'I' || m == 'l' || m == '1' || m == '|' ||
         m == '!' || m == 'i' || m == 0xA1 || m == 'f';
}

// Note 12: the letters a double quote's two strokes read as together ("w", "u", "H", "ü").
bool pair_letter(uint16_t c) {
  return c == 'u' || c == 'v' || c == 'w' || c == 'n' || c == 'm' || c == 'H' || c == 'M' || c == 'N' || c == 'U' ||
         c == 'V' || c == 'W' || c == 0xFC || c == 0xAB;
}

// Note 13: the left end of a broken T's bar, and what its stem with the rest of the bar reads.
bool bar_code(uint16_t c) { return quote_code(c) || c == 0xA1 || c == '!' || c == ',' || c == '.'; }
bool stem_code(uint16_t c) {
  return c == 't' || c == 'T' || c == 'I' || c == 'l' || c == '1' || c == 'i' || c == '|' || (c >= 0xCC && c <= 0xCF) ||
         (c >= 0xEC && c <= 0xEF);
}

bool is_capital(uint16_t c) { return capital(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool word_start_code(uint16_t c) { return ascii_letter(c) || digit(c) || (c >= 0xC0 && c <= 0x24F); }

// Note 13: a reading of the word's characters after the stem: their texts, and the character
// whose alternative it takes (-1 none) with that alternative's text.
struct Following {
  std::u16string text;
  size_t changed = SIZE_MAX;
  std::u16string reading;
};

// Note 13: the stem's new text ("T" and the letters read with the stem), when "T" before one of
// `owns` (readings of the rest of the stem's text, best first) and one of `followings` makes a
// dictionary word of small letters after it, trailing marks aside; a letter read for an h the
// bar touched ("Tbe") is tried as h too. Words of "Th" come first, since the dictionary holds
// abbreviations that a b or n after the T would make ("Tba"). *taken is the following reading
// used. Empty when no word comes out.
std::u16string broken_t(const std::vector<std::u16string> &owns, const std::vector<Following> &followings,
                        WordCheck check, void *context, size_t *taken) {
  for (int round = 0; round < 2; ++round) {
    for (const std::u16string &own : owns) {
      for (size_t r = 0; r < followings.size(); ++r) {
        const std::u16string word = own + followings[r].text;
        size_t end = word.size();
        while (end > 0 && !ascii_letter(word[end - 1]) && word[end - 1] != 0xF1) --end;
        if (end == 0) continue;
        std::u16string core = word.substr(0, end);
        std::vector<char16_t> firsts = {core[0]};
        if (!own.empty() && (core[0] == 'b' || core[0] == 'n' || core[0] == 0xF1)) firsts.push_back(u'h');
        for (char16_t f : firsts) {
          if ((f == u'h') != (round == 0)) continue;
          core[0] = f;
          if (!std::all_of(core.begin(), core.end(), [](char16_t c) { return small_ascii(c); })) continue;
          std::vector<uint16_t> codes = {'T'};
          codes.insert(codes.end(), core.begin(), core.end());
          codes.push_back(0);
          if (check(context, codes.data()) != 1) continue;
          std::u16string t(1, u'T');
          if (!own.empty()) t.append(1, f).append(own, 1);
          *taken = r;
          return t;
        }
      }
    }
  }
  return {};
}

// Note 14: the figure a character offers among its first readings, scoring within `margin` of its
// first; 0 when none.
int offered_figure(CharAlternative alternative, void *context, int n, int margin) {
  int first = 0;
  for (int k = 0; k < 3; ++k) {
    std::u16string reading;
    int score = 0;
    if (!alternative_text(alternative, context, n, k, &reading, &score)) return 0;
    if (k == 0) first = score;
    if (reading.size() == 1 && digit(reading[0]) && score <= first + margin) return reading[0];
  }
  return 0;
}

// Note 14: a figure's text: one code or more, all figures.
bool figures_only(const CharResult *c) {
  int n = 0;
  while (n < CHAR_TEXT_SLOTS && c->text[n] != 0 && digit(c->text[n])) ++n;
  return n > 0 && (n == CHAR_TEXT_SLOTS || c->text[n] == 0);
}

// Note 14: a thousands comma set apart from the figures before it ("7 ,151"): a word of figures,
// one space, then a word of a comma and three figures, the comma in the lower half of the figure
// before it and no further from it than from the figure after it (a pixel more at most). Marks
// the space gone; answers 1 when it does.
int thousands_comma_apart(RecordPool *chars, const uint16_t *stream, const std::vector<size_t> &line,
                          std::vector<bool> &gone) {
  auto at = [&](size_t k) { return k < line.size() ? stream_char(chars, stream, line[k]) : nullptr; };
  int changed = 0;
  for (size_t k = 2; k + 1 < line.size(); ++k) {
    const CharResult *comma = at(k), *before = at(k - 2);
    if (comma == nullptr || single_code(comma) != ',' || !stream_space(stream[line[k - 1]]) || gone[line[k - 1]] ||
        before == nullptr || !figures_only(before))
      continue;
    // Three figures after the comma, then the word's end or another mark.
    std::u16string group;
    size_t j = k + 1;
    for (; j < line.size() && at(j) != nullptr && figures_only(at(j)) && group.size() < 4; ++j) group += text_of(at(j));
    if (group.size() != 3 || (j < line.size() && !stream_space(stream[line[j]]) &&
                              (at(j) == nullptr || !closing_mark(single_code(at(j))))))
      continue;
    const CharResult *after = at(k + 1);
    if (2 * comma->top < before->top + before->bottom || comma->left - before->right > after->left - comma->right + 1)
      continue;
    gone[line[k - 1]] = true;
    ++changed;
  }
  return changed;
}

constexpr int kPoorReading = 128;  // note 20: a first reading this bad or worse is no reading of its own

// Note 20: a figure "1" and the thousands comma after it read together as one letter ("L200" for
// 1,200): a letter starting a word of it and exactly three figures, as tall as they are, wider than
// their median figure, hanging below their baseline as a comma does, whose first reading scores
// kPoorReading or worse. Answers 1 when it reads it so.
template <typename At>
int figure_comma_read_as_letter(CharResult *c, int first_score, At at, size_t k, size_t end) {
  if (single_code(c) == 0 || !ascii_letter(c->text[0]) || first_score < kPoorReading || end != k + 4) return 0;
  std::vector<int> tops, bottoms, widths;
  for (size_t j = k + 1; j < end; ++j) {
    const CharResult *d = at(j);
    if (d == nullptr || !digit(single_code(d))) return 0;
    tops.push_back(d->top), bottoms.push_back(d->bottom), widths.push_back(d->right - d->left);
  }
  const int top = median(tops), base = median(bottoms), h = base - top, slack = std::max(1, h / 10);
  if (h <= 0 || std::abs(c->top - top) > slack || !hangs_below(c->bottom - base, h) || c->bottom - base > h / 2 ||
      c->right - c->left <= median(widths))
    return 0;
  set_text(c, u"1,");
  return 1;
}

// Note 20: whether `w` (trailing marks aside) names a month.
bool month_name(std::u16string w) {
  while (!w.empty() && closing_mark(w.back())) w.pop_back();
  static const char16_t *const kMonths[] = {u"January", u"February", u"March",     u"April",
                                            u"May",     u"June",     u"July",      u"August",
                                            u"September", u"October", u"November", u"December"};
  return std::any_of(std::begin(kMonths), std::end(kMonths), [&](const char16_t *m) { return w == m; });
}

// Note 22: the words of a line, each as the stream positions of its characters, the entries
// marked gone left out.
std::vector<std::vector<size_t>> line_words(const uint16_t *stream, const std::vector<size_t> &line,
                                            const std::vector<bool> &gone) {
  std::vector<std::vector<size_t>> words;
  bool open = false;
  for (size_t i : line) {
    if (gone[i]) continue;
    if (stream_space(stream[i])) {
      open = false;
      continue;
    }
    if (!open) words.emplace_back();
    words.back().push_back(i);
    open = true;
  }
  return words;
}

// Note 22: a full stop read for the comma ending a word of three small letters or more, before a
// dictionary word of small letters (trailing marks aside) on its line whose first character the
// recogniser reads first as a small letter too: a sentence goes on after a comma and starts anew
// with a capital after a stop. Answers the marks read so.
// Note 22: the small abbreviations of three letters or more that end with a full stop inside a
// sentence ("etc. are available").
bool abbreviation(const std::u16string &word) {
  static const char16_t *const kAbbreviations[] = {u"etc", u"viz", u"esp", u"resp", u"approx", u"incl", u"ibid", u"eds", u"vols"};
  return std::any_of(std::begin(kAbbreviations), std::end(kAbbreviations), [&](const char16_t *a) { return word == a; });
}

int commas_before_small_words(RecordPool *chars, const uint16_t *stream, const std::vector<size_t> &line,
                              const std::vector<bool> &gone, CharAlternative alternative, WordCheck check,
                              void *context) {
  const std::vector<std::vector<size_t>> words = line_words(stream, line, gone);
  auto text = [&](const std::vector<size_t> &word) {
    std::u16string t;
    for (size_t i : word)
      if (const CharResult *c = stream_char(chars, stream, i)) t += text_of(c);
    return t;
  };
  int changed = 0;
  for (size_t w = 0; w + 1 < words.size(); ++w) {
    CharResult *mark = stream_char(chars, stream, words[w].back());
    if (mark == nullptr || single_code(mark) != '.') continue;
    const std::u16string before = text(words[w]);
    if (before.size() < 4 || abbreviation(before.substr(0, before.size() - 1)) ||
        !std::all_of(before.begin(), before.end() - 1, [](char16_t c) { return small_ascii(c); }))
      continue;
    std::u16string next = text(words[w + 1]);
    while (!next.empty() && (closing_mark(next.back()) || next.back() == u'!' || next.back() == u'?' ||
                             next.back() == u'\'' || next.back() == u'"'))
      next.pop_back();
    if (next.empty() || !std::all_of(next.begin(), next.end(), [](char16_t c) { return small_ascii(c); })) continue;
    std::vector<uint16_t> codes(next.begin(), next.end());
    codes.push_back(0);
    std::u16string first;
    int score = 0;
    if (check(context, codes.data()) != 1 ||
        !alternative_text(alternative, context, stream[words[w + 1].front()], 0, &first, &score) || first.empty() ||
        !small_ascii(first[0]))
      continue;
    mark->text[0] = ',';
    ++changed;
  }
  return changed;
}

// Note 25: a line's last word ending in "." or "," after small letters, before a plain line end and
// a next line whose first word is small letters: the mark becomes a hyphen when the two joined are
// a word the dictionary holds and, after a comma, neither half is one. Answers the marks changed.
int hyphens_read_as_stops(RecordPool *chars, const uint16_t *stream, size_t count,
                          const std::vector<std::vector<size_t>> &lines, const std::vector<bool> &gone,
                          WordCheck check, void *context) {
  auto text = [&](const std::vector<size_t> &word) {
    std::u16string t;
    for (size_t i : word)
      if (const CharResult *c = stream_char(chars, stream, i)) t += text_of(c);
    return t;
  };
  auto held = [&](const std::u16string &w) {
    std::vector<uint16_t> codes(w.begin(), w.end());
    codes.push_back(0);
    return check(context, codes.data()) == 1;
  };
  auto small = [](const std::u16string &w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char16_t c) { return small_ascii(c); });
  };
  int changed = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].empty() || lines[i + 1].empty() || lines[i].back() + 1 >= count ||
        stream[lines[i].back() + 1] != 0x8100)
      continue;
    const std::vector<std::vector<size_t>> words = line_words(stream, lines[i], gone);
    const std::vector<std::vector<size_t>> next = line_words(stream, lines[i + 1], gone);
    if (words.empty() || next.empty()) continue;
    CharResult *mark = stream_char(chars, stream, words.back().back());
    if (mark == nullptr || (single_code(mark) != '.' && single_code(mark) != ',')) continue;
    std::u16string before = text(words.back());
    before.pop_back();
    std::u16string after = text(next.front());
    while (!after.empty() && (closing_mark(after.back()) || after.back() == u'.' || after.back() == u',' ||
                              after.back() == u';' || after.back() == u':'))
      after.pop_back();
    // A full stop before a small letter ends no sentence: its halves may be words of their own.
    const bool stop = single_code(mark) == '.';
    if (before.size() < 2 || !small(before) || !small(after) || (!stop && (held(before) || held(after))) ||
        !held(before + after))
      continue;
    mark->text[0] = '-';
    ++changed;
  }
  return changed;
}

constexpr int kFigureTie = 8;       // note 14: a letter before figures reads a figure at most this much worse
constexpr int kNearFollowing = 32;  // note 13: a letter after the stem may take a reading this near

// One line of the stream as the word-start pass reads it: its entries, the entries marked gone so
// far, and the readers of alternatives and of the dictionary (check may be null).
struct StartLine {
  RecordPool *chars;
  const uint16_t *stream;
  const std::vector<size_t> &line;
  std::vector<bool> &gone;
  CharAlternative alternative;
  WordCheck check;
  void *context;

  // The character of the line's entry k; null past the line's end or for a space.
  CharResult *at(size_t k) const { return k < line.size() ? stream_char(chars, stream, line[k]) : nullptr; }
  // The character number of the line's entry k, as the readers of alternatives take it.
  int number(size_t k) const { return stream[line[k]]; }
  // The end of the word that entry j lies in (the next space or the line's end).
  size_t word_end(size_t j) const {
    while (j < line.size() && !stream_space(stream[line[j]])) ++j;
    return j;
  }
  bool word_start(size_t k) const { return k == 0 || stream_space(stream[line[k - 1]]); }
  bool space(size_t k) const { return stream_space(stream[line[k]]); }
  // The text of entry j's character; empty for none.
  std::u16string text_at(size_t j) const {
    const CharResult *c = at(j);
    if (c == nullptr) return std::u16string();
    return std::u16string(c->text, std::find(c->text, c->text + CHAR_TEXT_SLOTS, 0));
  }
  // The texts of entries [from, to).
  std::u16string texts(size_t from, size_t to) const {
    std::u16string t;
    for (size_t j = from; j < to; ++j) t += text_at(j);
    return t;
  }
};

// Note 11: whether the page's quotes are double: it holds more double quotes than single quotes
// closing a word after a letter or a stop.
bool double_quote_page(RecordPool *chars, const uint16_t *stream, size_t count) {
  int doubles = 0, singles = 0;
  walk_stream_lines(stream, count, [&](const std::vector<size_t> &line) {
    for (size_t k = 0; k < line.size(); ++k) {
      const CharResult *c = stream_char(chars, stream, line[k]);
      if (c == nullptr) continue;
      if (double_quote(c)) {
        ++doubles;
        continue;
      }
      const CharResult *before = k > 0 ? stream_char(chars, stream, line[k - 1]) : nullptr;
      const bool word_end = k + 1 == line.size() || stream_space(stream[line[k + 1]]);
      if (quote_code(single_code(c)) && word_end && before != nullptr) {
        const uint16_t b = last_code(before);
        singles += ascii_letter(b) || b == '.' || b == ',' || b == '!' || b == '?';
      }
    }
  });
  return doubles > singles;
}

// Note 20: a stroke read "I", "l" or "|" alone before a month's name, on that word's baseline and
// 3/4 as tall as its first letter, is the day's "1" ("on I March"). Answers 1 when it reads it so.
int day_before_month(const StartLine &ln, CharResult *c, size_t end) {
  std::u16string month;
  for (size_t j = end + 1; j < ln.word_end(end + 1); ++j)
    if (const CharResult *m = ln.at(j)) month += text_of(m);
  const CharResult *m = ln.at(end + 1);
  if (m == nullptr || !month_name(month)) return 0;
  const int h = m->bottom - m->top;
  if (std::abs(c->bottom - m->bottom) > std::max(1, h / 10) || 4 * (c->bottom - c->top) < 3 * h) return 0;
  c->text[0] = '1';
  return 1;
}

// Note 20: a figure's number read as a stroke after "Figure" or "Fig." ("Figure I:"), when its
// readings offer "1"; a colon after it read ";" that reads ":" first is the label's colon.
// Answers 1 when it reads the number so.
int caption_number(const StartLine &ln, CharResult *c, size_t k, size_t end, const std::u16string &before) {
  CharResult *mark = end == k + 2 ? ln.at(k + 1) : nullptr;
  const bool label = end == k + 1 || (mark != nullptr && closing_mark(single_code(mark)));
  if ((before != u"Figure" && before != u"Fig.") || !label ||
      !offered_near(ln.alternative, ln.context, ln.number(k), '1', kNearScore))
    return 0;
  c->text[0] = '1';
  std::u16string first;
  int first_score = 0;
  if (mark != nullptr && single_code(mark) == ';' &&
      alternative_text(ln.alternative, ln.context, ln.number(k + 1), 0, &first, &first_score) && first == u":")
    mark->text[0] = ':';
  return 1;
}

// Note 20: figures read as letters at a word's start, on a line that holds a figure, by what
// follows them; the caption's number on any line. Answers the characters read so.
int figures_read_as_letters(const StartLine &ln) {
  const bool line_figures = std::any_of(ln.line.begin(), ln.line.end(), [&](size_t i) {
    const CharResult *c = stream_char(ln.chars, ln.stream, i);
    return c != nullptr && std::any_of(c->text, c->text + CHAR_TEXT_SLOTS, [](uint16_t t) { return digit(t); });
  });
  auto at = [&](size_t j) { return ln.at(j); };
  int changed = 0;
  std::u16string last_word;
  for (size_t k = 0; k < ln.line.size(); k = ln.word_end(k) + 1) {
    CharResult *c = ln.at(k);
    const size_t end = ln.word_end(k);
    if (c == nullptr) continue;
    std::u16string word;
    for (size_t j = k; j < end; ++j)
      if (const CharResult *d = ln.at(j)) word += text_of(d);
    const std::u16string before = last_word;
    last_word = word;
    std::u16string first;
    int first_score = 0;
    if (line_figures && alternative_text(ln.alternative, ln.context, ln.number(k), 0, &first, &first_score) &&
        figure_comma_read_as_letter(c, first_score, at, k, end) > 0) {
      ++changed;
      continue;
    }
    const uint16_t s = single_code(c);
    if (s != 'I' && s != 'l' && s != '|') continue;
    if (line_figures && end == k + 1 && end + 1 < ln.line.size()) {
      changed += day_before_month(ln, c, end);
      continue;
    }
    changed += caption_number(ln, c, k, end, before);
  }
  return changed;
}

// Note 13: the texts of the word's characters from `from` on, then with one character's reading
// of small letters among its first three, scoring within kNearFollowing of its first.
std::vector<Following> followings_from(const StartLine &ln, size_t from) {
  const size_t end = ln.word_end(from);
  std::vector<Following> all = {{ln.texts(from, end), SIZE_MAX, {}}};
  for (size_t j = from; j < end && ln.at(j) != nullptr; ++j) {
    int first = 0;
    for (int a = 0; a < 3; ++a) {
      std::u16string reading;
      int score = 0;
      if (!alternative_text(ln.alternative, ln.context, ln.number(j), a, &reading, &score)) break;
      if (a == 0) first = score;
      if (reading == ln.text_at(j) || score > first + kNearFollowing || reading.empty() ||
          !std::all_of(reading.begin(), reading.end(), [](char16_t c) { return small_ascii(c); }))
        continue;
      Following f{{}, j, reading};
      for (size_t i = from; i < end; ++i) f.text += i == j ? reading : ln.text_at(i);
      all.push_back(f);
    }
  }
  return all;
}

// Note 13: the character a following reading changes takes that reading.
void take_following(const StartLine &ln, const Following &f) {
  if (f.changed != SIZE_MAX) set_text(ln.at(f.changed), f.reading);
}

// Note 13: a broken T's bar end read with the stem as one character as tall as a capital ("'Ib"
// for "Th"): its own reading, then its alternatives read so, before the letters after it make a
// dictionary word. Answers true when it reads the word so.
bool broken_t_joined(const StartLine &ln, size_t k, const Band &band) {
  CharResult *c = ln.at(k);
  const int x = band.x, slack = std::max(1, x / 8);
  const bool tall = 4 * (band.top - c->top) >= x && c->bottom >= band.base - slack;
  if (ln.check == nullptr || !tall || !bar_code(c->text[0]) || !stem_code(c->text[1])) return false;
  std::vector<std::u16string> owns;
  for (int a = -1; a < kAlternatives; ++a) {
    std::u16string reading = ln.text_at(k);
    int score = 0;
    if (a >= 0 && !alternative_text(ln.alternative, ln.context, ln.number(k), a, &reading, &score)) break;
    if (reading.size() >= 2 && bar_code(reading[0]) && stem_code(reading[1])) owns.push_back(reading.substr(2));
  }
  const std::vector<Following> followings = followings_from(ln, k + 1);
  size_t taken = 0;
  const std::u16string t = broken_t(owns, followings, ln.check, ln.context, &taken);
  if (t.empty()) return false;
  set_text(c, t);
  take_following(ln, followings[taken]);
  return true;
}

// Note 13: a broken T's bar end apart, standing high and touching the stem at its top: the stem
// takes the word's "T" and the bar end leaves the stream. Answers true when it reads it so.
bool broken_t_apart(const StartLine &ln, size_t k, const Band &band) {
  const CharResult *c = ln.at(k);
  CharResult *next = ln.at(k + 1);
  const int x = band.x, slack = std::max(1, x / 8);
  if (ln.check == nullptr || next == nullptr || !stands_high(c, band) || c->text[1] != 0 || !bar_code(c->text[0]) ||
      !stem_code(next->text[0]) || next->text[0] == 'T' || std::abs(next->top - c->top) > std::max(1, x / 10) ||
      next->left - c->right > slack || 4 * (band.top - next->top) < x)
    return false;
  const std::u16string own(next->text + 1, std::find(next->text + 1, next->text + CHAR_TEXT_SLOTS, 0));
  const std::vector<Following> followings = followings_from(ln, k + 2);
  size_t taken = 0;
  const std::u16string t = broken_t({own}, followings, ln.check, ln.context, &taken);
  if (t.empty()) return false;
  set_text(next, t);
  take_following(ln, followings[taken]);
  next->left = std::min(next->left, c->left);
  next->top = std::min(next->top, c->top);
  ln.gone[ln.line[k]] = true;
  return true;
}

// Note 16: a speck read as a stop or comma before a small letter that reaches into it is a piece
// of that letter (".still" from the broken foot of an "s"); a speck at the band's top read as a
// mark before a small letter ("'with") is dirt: an opening quote's stroke is a third of the band
// tall at least. Either leaves the stream; answers true when one does.
bool speck_before_letter(const StartLine &ln, size_t k, const Band &band) {
  const CharResult *c = ln.at(k), *next = ln.at(k + 1);
  const int x = band.x, slack = std::max(1, x / 8);
  if (next == nullptr || !small_ascii(next->text[0])) return false;
  const bool piece = (single_code(c) == '.' || single_code(c) == ',') && c->right > next->left &&
                     c->left < next->right && 2 * (c->bottom - c->top) <= x && c->bottom >= band.base - slack;
  const bool dirt = c->text[1] == 0 && (quote_code(c->text[0]) || c->text[0] == '.' || c->text[0] == ',') &&
                    8 * (c->top - band.top) <= x && 8 * (band.top - c->top) <= x && 5 * (c->bottom - c->top) <= x &&
                    5 * (c->right - c->left) <= x && next->left - c->right <= slack;
  if (!piece && !dirt) return false;
  ln.gone[ln.line[k]] = true;
  return true;
}

// Note 12: an opening quote, one stroke or two, before a letter or figure of the word, or a word
// of its own before a capital or a figure. Both strokes read together as a letter are a double
// quote when the character is as wide as a double quote: no letter stands so high. Answers false
// when the character is no opening quote; else true, with *skip the entries after k that the
// quote took (its second stroke and the space after it) and *changed raised when it changed.
bool opening_quote(const StartLine &ln, size_t k, const Band &band, bool double_page, size_t *skip, int *changed) {
  CharResult *c = ln.at(k);
  const CharResult *next = ln.at(k + 1);
  const int x = band.x, slack = std::max(1, x / 8);
  const bool pair = pair_letter(single_code(c)) && 4 * (c->right - c->left) >= 3 * (c->bottom - c->top);
  if (!stands_high(c, band) || !(stroke_read(c) || pair) || c->right - c->left > x) return false;
  size_t n = 1;
  if (next != nullptr && stands_high(next, band) && stroke_read(next) && next->right - next->left <= x) n = 2;
  // The quote may stand apart, a word of its own, before a capital or a figure.
  const bool apart = k + n + 1 < ln.line.size() && ln.space(k + n);
  const CharResult *after = ln.at(k + n + (apart ? 1 : 0));
  const bool strokes = n == 2 || double_quote(c) || pair;
  if (after == nullptr || stands_high(after, band) || after->bottom < band.base - slack ||
      !(strokes && !apart ? word_start_code(after->text[0]) : is_capital(after->text[0]) || digit(after->text[0])))
    return false;
  const uint16_t was = single_code(c);
  // An apostrophe opens a decade ("'90s"): two figures after the stroke.
  const std::u16string rest = ln.texts(k + n, ln.word_end(k + n));
  const bool decade = rest.size() >= 2 && digit(rest[0]) && digit(rest[1]);
  const bool twin = strokes || 4 * (c->right - c->left) >= 3 * (c->bottom - c->top) || (double_page && !decade) ||
                    offers_code(ln.alternative, ln.context, ln.number(k), '"', kQuoteAlternatives);
  const uint16_t quote = twin ? (was == 0x201C ? was : '"') : quote_code(was) ? was : '\'';
  if (was != quote || n == 2 || apart) {
    set_text(c, std::u16string(1, static_cast<char16_t>(quote)));
    if (n == 2) {
      c->right = std::max(c->right, next->right);
      ln.gone[ln.line[k + 1]] = true;
    }
    if (apart) ln.gone[ln.line[k + n]] = true;
    ++*changed;
  }
  *skip = n - 1 + (apart ? 1 : 0);
  return true;
}

// Note 14: a figure set apart from the figures after it by the narrow figure's own space ("2 14"):
// at their pitch before the first of them, on their bottom and 3/4 of their height. The space
// leaves the stream; answers true when it reads the figure so.
bool figure_set_apart(const StartLine &ln, size_t k, const Band &band) {
  CharResult *c = ln.at(k);
  const int slack = std::max(1, band.x / 8);
  if (c->text[1] != 0 || k + 2 >= ln.line.size() || !ln.space(k + 1) || ln.at(k + 2) == nullptr) return false;
  std::vector<int> centres;
  const CharResult *first = ln.at(k + 2);
  for (size_t j = k + 2; j < ln.line.size() && ln.at(j) != nullptr; ++j) {
    const CharResult *d = ln.at(j);
    int n = 0;
    while (n < CHAR_TEXT_SLOTS && d->text[n] != 0 && digit(d->text[n])) ++n;
    if (n == 0 || n == CHAR_TEXT_SLOTS || d->text[n] != 0) break;
    for (int i = 0; i < n; ++i) centres.push_back(d->left + (2 * i + 1) * (d->right - d->left) / (2 * n));
  }
  const int figure =
      digit(c->text[0]) ? c->text[0] : offered_figure(ln.alternative, ln.context, ln.number(k), kNearScore);
  if (centres.size() < 2 || figure == 0) return false;
  const int pitch = (centres.back() - centres.front()) / static_cast<int>(centres.size() - 1);
  const int apart = centres.front() - (c->left + c->right) / 2;
  const int height = first->bottom - first->top;
  if (pitch <= 0 || 8 * apart > 9 * pitch + 8 || std::abs(c->bottom - first->bottom) > slack ||
      4 * (c->bottom - c->top) < 3 * height)
    return false;
  c->text[0] = static_cast<uint16_t>(figure);
  ln.gone[ln.line[k + 1]] = true;
  return true;
}

// Note 14: a bar standing apart between a word and a number, nearer the number, in its figures'
// middle band, is the number's minus. The space after it leaves the stream; answers true when it
// reads the bar so.
bool minus_set_apart(const StartLine &ln, size_t k) {
  CharResult *c = ln.at(k);
  const CharResult *before = k >= 2 && ln.space(k - 1) ? ln.at(k - 2) : nullptr;
  const CharResult *first = k + 2 < ln.line.size() && ln.space(k + 1) ? ln.at(k + 2) : nullptr;
  const uint16_t bar = single_code(c);
  if ((bar != '-' && bar != '_') || before == nullptr || first == nullptr) return false;
  // The word after is a number: figures, the stops and commas inside it and closing marks.
  const std::u16string number = ln.texts(k + 2, ln.word_end(k + 2));
  if (number.empty() || !digit(number[0]) ||
      !std::all_of(number.begin(), number.end(),
                   [](char16_t c) { return digit(c) || c == '.' || c == ',' || closing_mark(c); }))
    return false;
  const int height = first->bottom - first->top, quarter = height / 4;
  const int after_gap = first->left - c->right, before_gap = c->left - before->right;
  if (quarter <= 0 || c->top < first->top + quarter || c->bottom > first->bottom - quarter ||
      c->right - c->left > height || after_gap < 0 || 2 * after_gap >= before_gap)
    return false;
  c->text[0] = '-';
  ln.gone[ln.line[k + 1]] = true;
  return true;
}

// Note 14: a quote or comma as tall as the figure after it, on its baseline, is a figure read as a
// mark ("'2" for 12): no quote or comma reaches from a figure's top to its foot. Answers true when
// it reads the figure so.
bool figure_read_as_mark(const StartLine &ln, size_t k, const Band &band) {
  CharResult *c = ln.at(k);
  const CharResult *next = ln.at(k + 1);
  const int slack = std::max(1, band.x / 8);
  if (next == nullptr || c->text[1] != 0 || !digit(single_code(next)) ||
      !(quote_code(c->text[0]) || c->text[0] == ',') || std::abs(c->bottom - next->bottom) > slack ||
      4 * (c->bottom - c->top) < 3 * (next->bottom - next->top))
    return false;
  const int figure = offered_figure(ln.alternative, ln.context, ln.number(k), kNearScore);
  if (figure == 0) return false;
  c->text[0] = static_cast<uint16_t>(figure);
  return true;
}

// Note 14: an "l" or "I" read for the figure that starts a word of figures ("l880s"), when it
// offers a figure within kFigureTie of its first reading. Answers 1 when it reads it so.
int letter_read_for_figure(const StartLine &ln, size_t k) {
  CharResult *c = ln.at(k);
  if (c->text[1] != 0 || (c->text[0] != 'l' && c->text[0] != 'I')) return 0;
  const std::u16string rest = ln.texts(k + 1, ln.word_end(k + 1));
  if (rest.size() < 2 || !digit(rest[0]) || !digit(rest[1])) return 0;
  const int figure = offered_figure(ln.alternative, ln.context, ln.number(k), kFigureTie);
  if (figure == 0) return 0;
  c->text[0] = static_cast<uint16_t>(figure);
  return 1;
}

// Notes 12 to 14 and 16 over the characters that start a word, in that order, the first that
// reads a character settling it. Answers the characters changed.
int word_starts(const StartLine &ln, const Band &band, bool double_page) {
  int changed = 0;
  for (size_t k = 0; k < ln.line.size(); ++k) {
    if (ln.at(k) == nullptr || !ln.word_start(k) || ln.gone[ln.line[k]]) continue;
    if (broken_t_joined(ln, k, band) || broken_t_apart(ln, k, band) || speck_before_letter(ln, k, band)) {
      ++changed;
      continue;
    }
    size_t skip = 0;
    if (opening_quote(ln, k, band, double_page, &skip, &changed)) {
      k += skip;
      continue;
    }
    if (figure_set_apart(ln, k, band) || figure_read_as_mark(ln, k, band) || minus_set_apart(ln, k)) {
      ++changed;
      continue;
    }
    changed += letter_read_for_figure(ln, k);
  }
  return changed;
}

// Note 21: an "l" broken above its foot read as "!" after a small letter, alone or ending the
// letters read with it: "l" before a small letter of its word, or ending a word the dictionary
// holds with "l" before a word of small letters. Answers the characters changed.
int broken_l(const StartLine &ln, const Band &band) {
  const int x = band.x, slack = std::max(1, x / 8);
  int changed = 0;
  for (size_t k = 0; k < ln.line.size(); ++k) {
    CharResult *c = ln.at(k);
    const std::u16string t = ln.text_at(k);
    const CharResult *before = k > 0 ? ln.at(k - 1) : nullptr;
    if (c == nullptr || ln.gone[ln.line[k]] || t.empty() || t.back() != u'!' ||
        !small_ascii(t.size() > 1 ? t[t.size() - 2] : before != nullptr ? last_code(before) : 0) ||
        4 * (band.top - c->top) < x || c->bottom < band.base - slack)
      continue;
    const CharResult *next = ln.at(k + 1);
    bool stroke = t.size() == 1 && next != nullptr && small_ascii(next->text[0]);
    if (!stroke && ln.check != nullptr && k + 2 < ln.line.size() && ln.space(k + 1) && ln.at(k + 2) != nullptr &&
        small_ascii(ln.at(k + 2)->text[0])) {
      size_t from = k;
      while (from > 0 && !ln.space(from - 1)) --from;
      std::vector<uint16_t> codes;
      for (size_t j = from; j <= k; ++j)
        for (char16_t code : ln.text_at(j)) codes.push_back(code);
      codes.back() = 'l';
      codes.push_back(0);
      stroke = std::all_of(codes.begin(), codes.end() - 1, [](uint16_t code) { return ascii_letter(code); }) &&
               ln.check(ln.context, codes.data()) == 1;
    }
    if (stroke) {
      c->text[t.size() - 1] = 'l';
      ++changed;
    }
  }
  return changed;
}

}  // namespace

extern "C" int line_word_start_marks(RecordPool *chars, uint16_t *stream, size_t *count,
                                     CharAlternative alternative, WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr) return -1;
  const bool double_page = double_quote_page(chars, stream, *count);
  std::vector<bool> gone(*count, false);
  int changed = 0;
  walk_stream_lines(stream, *count, [&](const std::vector<size_t> &line) {
    const StartLine ln{chars, stream, line, gone, alternative, check, context};
    changed += thousands_comma_apart(chars, stream, line, gone);
    changed += figures_read_as_letters(ln);
    Band band;
    if (!small_band(line, [&](size_t i) { return stream_char(chars, stream, i); }, &band)) return;
    changed += word_starts(ln, band, double_page);
    changed += broken_l(ln, band);
  });
  if (check != nullptr) {
    std::vector<std::vector<size_t>> lines;
    walk_stream_lines(stream, *count, [&](const std::vector<size_t> &line) {
      changed += commas_before_small_words(chars, stream, line, gone, alternative, check, context);
      lines.push_back(line);
    });
    changed += hyphens_read_as_stops(chars, stream, *count, lines, gone, check, context);
  }
  *count = drop_gone(stream, *count, gone);
  return changed;
}
