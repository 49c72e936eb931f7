/*
 * line_end_marks.cpp: marks ending a word: closing quotes, stops, commas and specks, by the line's
 * band.
 *
 *   line_word_end_marks, in named steps: descender_pieces, speck_before_word and tiny_mark,
 *   command_argument_spaces, then for each mark (end_mark) quote_over_stop,
 *   letter_arm_read_as_mark, speck_between_letters, apostrophe_read_as_stroke,
 *   stroke_cut_with_stop, speck_ending_word, tiny_speck_ending_word, mark_read_as_letter,
 *   mark_lost_or_shallow, tailless_comma, letter_read_as_mark, letter_end_read_as_quote,
 *   closing_quote
 *
 * Notes (numbered across line_marks.cpp and the files beside it; line_marks_tools.h holds the
 * helpers they share)
 *  9. Closing quotes. A quote after a full stop stands above it, and the gap measure, which grows
 *     both inks until they touch, puts the height of the small letters between them: the quote
 *     comes out as a word of its own ("poor. u"). Alone, a double quote reads as a letter ("u",
 *     "ff") and its two strokes, cut apart, as two ("tI"). A character lies where only a quote or
 *     an apostrophe does when it reaches the top of the small letters' band (the medians of the
 *     line's a, c, e, m, n, o, r, s, u, v, w, x, z; two of them at least) and ends in its upper
 *     half, no taller than the band. One or two such characters that end a word after a letter,
 *     figure or mark of the line (across one space at most), or come before the closing brackets
 *     and marks that end it ('"Contract").'), are the word's closing quote: '"'
 *     for two, or for one read as a double quote, or read as no quote and as wide as 3/4 of its
 *     height or offering '"' among its first four alternatives, else "'" (a quote keeps its own
 *     form); the space before them and the second character leave the stream. A character read as a
 *     hyphen and wider than tall is a bar, never a quote (a line-end hyphen set high). A quote over a
 *     full stop or comma is read with it as ":" or ";": such a mark ending a word after a letter
 *     or figure, reaching the baseline and a quarter of the band above its top (a colon stands
 *     within the band), is read '."', or ',"' when it hangs a tenth of the band below the baseline
 *     (2 pixels at least). A double quote's first stroke alone may be read so with the mark
 *     under it, its second stroke apart after it, standing high and ending the word ("money;'"),
 *     or the pair may read "/" ("poor/'"): the same mark, when its shape offers ":" or ";" among
 *     its first eight alternatives, followed by such a stroke, is read so and the stroke leaves
 *     the stream.
 * 10. Other marks ending a word, by the same band. The last stroke of a letter is sometimes cut
 *     off with the full stop after it and read "^" or "\" ("day^"): such a character ending a
 *     word after a letter, within the band (its top at most an eighth of the band above the
 *     band's top, its bottom within an eighth of it of the baseline, no taller than 9/8 of it),
 *     is a full stop. A semicolon in small print may reach only one pixel below the baseline and
 *     read ":"; a ":" ending a word within the band that reaches exactly one pixel below it is
 *     read ";" when its shape offers ";" first or second, within kSemicolonScore, and it reaches
 *     below the round letters (o, c, e, s) of its word: a colon's round dot reaches as low as they
 *     do ("conditions:" read "conditions;"). A "." or ","
 *     ending a word after a letter that lies inside the band (below its top, ending a quarter of
 *     the band above the baseline), no more than a fifth of the band wide and tall, is a speck
 *     of dirt where no mark stands ("throughout." from a pixel): it leaves the stream. Where the mark
 *     stands the baseline is the bottom of the nearest character before it standing on the baseline
 *     (on a page scanned askew a line's end lies above its median baseline). So does a
 *     speck on the baseline against a letter's foot ("didn't." from 3 by 4 pixels touching the t):
 *     a "." ending a word after a letter, reaching the baseline within an eighth of the band and
 *     lying in its lower half, that starts no more than a pixel right of the letter's box, no
 *     wider than half the page's full stops and no larger than a third of them (the medians of
 *     such marks, kPageStopSamples at least). So does such a speck starting a word, against the
 *     foot of the letter or figure after it, ending no more than a pixel left of its box (".5" for
 *     a 5 whose bowl broke at its foot; a decimal point is a full stop's size). A speck of dirt
 *     far smaller than any mark the page prints, read ".", ",", "'" or "`" and standing at a
 *     word's end after a letter or figure, or at its start before one, leaves the stream wherever
 *     it stands: narrower and lower than half the page's full stops ("slavishly," and
 *     "'platypuses" from single pixels of noise; an apostrophe is taller than a full stop). So
 *     does a "." ending a word after a letter or figure, wholly above the band's top, narrower and
 *     lower than the page's full stops: no stop stands there, and a quote there is taller. A quote
 *     after a letter stands above the small letters, as the letters with ascenders do; one
 *     character standing high (note 9) joined to the letter before it (no space between) whose
 *     top lies no more than an eighth of the band above the band's top is a piece of that
 *     letter's ink, the arm of a "y" or "w" cut off ("every'"): it leaves the stream. So does a
 *     quote ending a word after a letter whose box it starts inside or at its right edge, its top
 *     no more than an eighth of the band above the band's top, ending a quarter of the band above
 *     the baseline or higher: the right end of the letter cut off ("advise'", the e's bowl ending
 *     in the band's middle; "clearly'", the arm of a light y broken off below the band's top,
 *     too long to stand high, starting on the column where the y's box ends). On scans whose
 *     hairlines the threshold lost, the arm of a "y", "v" or "w" or the upper end of a "c" breaks
 *     off level with the letter's top, which may lie a few pixels below the band's top, and a
 *     pixel or three right of its box ("any'", "alway's", "doc't"): such a quote or stop, after
 *     such a letter lying at the band's top (within a quarter of the band), its top within an
 *     eighth of the band of the letter's, ending within 3/5 of the band below it and starting at
 *     most a quarter of the band right of the letter's box, leaves the stream at the word's end
 *     and before a letter or mark alike; an apostrophe there stands above the band (magazine
 *     scans: words 95.61 to 95.66 %, 485 to 479 word errors).
 *     So does a "'", "`" or "," between two letters of a word that starts a quarter of
 *     the band below its top and ends an eighth of it above the baseline ("adult's" from 1 by 4
 *     pixels), or a "," so placed that reaches the baseline but not below it and is a fifth of the
 *     band tall at most ("t,hrough" from 2 by 3 pixels in a band of 10): an apostrophe starts
 *     above the band, and a comma hangs below the baseline. An apostrophe read as an upright
 *     stroke (l, I, 1 or "|") between a letter and a small letter, standing high (note 9) and no
 *     wider than half the band, after a letter that does not, is "'" ("Itls" for "It's"): no
 *     letter or figure ends in the band's upper half. A quote or comma ending a word after a
 *     letter that fills the band from its top (an eighth of the band apart at most) to the
 *     baseline, half as wide as the band at least, is a small letter: it takes its first reading
 *     of one small letter ("boat," for boats).
 *     A comma or full stop read alone as a letter, figure or sign ("salt7", "dawL\\+"): a
 *     character that is no mark, ending a word after a character that is none either, whose top
 *     lies in the lower third of the band and above the baseline, reaching the baseline within an
 *     eighth of the band, no taller than half the band and no wider than 2/3 of it, is "," when it
 *     hangs a tenth of the band below the baseline or its readings offer a comma before any full
 *     stop and no capital starts the next word on the line (a new sentence), else ".": no letter
 *     or figure lies so low. Letters and the comma or semicolon after them
 *     read as one character may come out as the letters alone ("t;" as "t"): a word's last
 *     character read as letters standing on the baseline, whose box hangs as a comma's does and
 *     whose first reading is those letters and "," or ";", takes that reading.
 *     Light print whose hairlines the scan lost (its characters marked CHAR_FLAG_LIGHT, small_print.cpp
 *     note 12; small print thresholded from grey, note 9, and at a low resolution, note 19, as
 *     well) loses a comma's tail too, and the head left is a full stop's dot ("Wesley, 2nd ed,
 *     1994" read "Wesley. 2nd ed. 1994"). There a "." ending a word after a letter, before a word
 *     that starts with a small letter (on its line, or the next line's first after a plain line
 *     end), is a comma, unless its word holds another full stop ("e.g."): running text seldom
 *     starts a sentence small, while a comma stands before a small letter about thirty times as
 *     often as a full stop does on the scan set's pages (the full stops being abbreviations,
 *     "etc." among them). On the light scans words went from 82.11 to 82.52 %, 11 words mended
 *     and "etc." lost once; other print keeps its stops as read. The stop of an abbreviation that
 *     ends with one ("etc.", "cf.", "vs.", "viz.", "approx.") stays ("etc. are available"). The head left keeps the root
 *     of the tail: its lowest row of ink stands right of its top row, where a full stop's does
 *     not (CHAR_FLAG_LEANS, page_pipeline.cpp note 24). Such a "." ending a word after a letter,
 *     figure, closing bracket or quote is a comma before a capital, a figure or the line's end as
 *     well ("Wesley, 2nd ed, 1994", "practical, LaTeX"), and a ":" whose lower dot leans so is a
 *     semicolon ("sites; in"). A stop standing high (note 9) is no comma but a closing quote
 *     ("'not optimal' and" read "optimal, and").
 *     Light print loses the thin joins of descenders too, and a y's tail or a g's lower bowl
 *     may fall out of its line into a line of its own under it, read as marks ("many people
 *     will be relying" over ". . ^"). A line of nothing but such marks (".", ",", quotes, "^",
 *     "~"), each no wider than the band of the line above and no taller than 3/4 of it, its top
 *     at most a third of that band above its baseline and its bottom at most 3/4 of the band
 *     below it, leaves the stream with its line end: a line of marks of its own stands a line's
 *     spacing lower (magazine scans: 3 such words of one page, words 95.69 to 95.71 %).
 *     A control word and its bracketed arguments set in a typewriter face ("\usepackage[utf8]
 *     {inputenc}" as one word) stand a typewriter cell apart where the brackets' ink is narrow,
 *     and the gap measure took them for three words. A space after a word that opens with a
 *     backslash, or after such a word's argument, before "[" or "{", no wider than 3/4 of the
 *     band, leaves the stream: the gaps there were 10 to 12 pixels in a band of 20, where a syntax
 *     line that sets its arguments apart by word spaces leaves 17 or 18 (magazine scans: words
 *     95.71 to 95.76 %).
 */
#include "engine/interface/line_marks.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_marks_tools.h"

using namespace line_marks_tools;

// Notes 9 and 10.
namespace {

// A ":" whose shape offers ";" first or second, within kSemicolonScore of its first reading (a
// small semicolon's tail is a pixel or two, and its shape may offer ";" 24 behind).
constexpr int kSemicolonScore = 32;
bool semicolon_near(CharAlternative alternative, void *context, int n) {
  return offered_near(alternative, context, n, ';', kSemicolonScore, 2);
}

// Note 10: a mark a word may end with.
bool mark_code(uint16_t c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == '"' || c == '`' ||
         c == 0x2019 || c == 0x201D || c == ')' || c == ']';
}

// Note 10: a character read as letters standing on the baseline whose first reading is the same
// letters and a comma or semicolon takes that reading; false when it has none.
bool mark_after_letters(CharAlternative alternative, void *context, int n, CharResult *c) {
  int k = 0;
  while (k < CHAR_TEXT_SLOTS && c->text[k] != 0 && ascii_letter(c->text[k]) && on_baseline(c->text[k])) ++k;
  if (k == 0 || k + 1 >= CHAR_TEXT_SLOTS || c->text[k] != 0) return false;
  uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
  int score = 0;
  if (alternative(context, n, 0, codes, &score) != 0 || (codes[k] != ',' && codes[k] != ';') || codes[k + 1] != 0 ||
      !std::equal(c->text, c->text + k, codes))
    return false;
  c->text[k] = codes[k];
  c->text[k + 1] = 0;
  return true;
}

// Note 10: a speck read "." at a word's start, against the foot of the letter or figure after it
// (".5" for a 5 whose bowl broke at its foot): on the baseline within an eighth of the band, ending
// no more than a pixel left of that character's box, no wider than half the page's full stops and
// no larger than a third of them. A decimal point is a full stop's size.
template <typename CharOf>
bool speck_before_word(const uint16_t *stream, const std::vector<size_t> &line, size_t k, const Band &band,
                       const StopSize &stops, CharOf char_of) {
  const CharResult *c = char_of(line[k]), *next = k + 1 < line.size() ? char_of(line[k + 1]) : nullptr;
  if (c == nullptr || next == nullptr || single_code(c) != '.' || (k > 0 && !stream_space(stream[line[k - 1]])))
    return false;
  const uint16_t first = next->text[0];
  if (!ascii_letter(first) && !digit(first)) return false;
  const int w = c->right - c->left, h = c->bottom - c->top;
  return next->left <= c->right + 1 && std::abs(c->bottom - band.base) <= std::max(1, band.x / 8) &&
         2 * w <= stops.width && 3 * w * h <= stops.width * stops.height;
}

// One line of the stream as the word-end pass reads it, with its band, the page's full stops
// (none with too few of them), the entries marked gone so far and the reader of alternatives.
struct EndLine {
  RecordPool *chars;
  const uint16_t *stream;
  const std::vector<size_t> &line;
  std::vector<bool> &gone;
  CharAlternative alternative;
  void *context;
  const Band &band;
  const std::optional<StopSize> &stops;
  const CharResult *follows;  // the next line's first character after a plain line end, or null

  CharResult *char_of(size_t i) const { return stream_char(chars, stream, i); }
  // The character number of the line's entry k, as the reader of alternatives takes it.
  int number(size_t k) const { return stream[line[k]]; }
  bool high(size_t k) const { return k < line.size() && stands_high(char_of(line[k]), band); }
  bool ends_word(size_t j) const { return j >= line.size() || stream_space(stream[line[j]]); }
};

// The mark the rules look at: the line's entry k (one at least), its character and single code,
// whether it ends its word, the character before it and the one after it in its word.
struct EndMark {
  size_t k = 0;
  CharResult *stop = nullptr;
  uint16_t m = 0;
  bool word_end = false;
  const CharResult *letter = nullptr;
  const CharResult *next = nullptr;
  int w = 0, h = 0;  // the mark's width and height, 0 for none

  bool after_letter() const { return letter != nullptr && script_letter(last_code(letter)); }
};

EndMark end_mark(const EndLine &ln, size_t k) {
  EndMark e;
  e.k = k;
  e.stop = ln.char_of(ln.line[k]);
  e.m = e.stop != nullptr ? single_code(e.stop) : 0;
  e.word_end = k + 1 == ln.line.size() || stream_space(ln.stream[ln.line[k + 1]]);
  e.letter = ln.char_of(ln.line[k - 1]);
  e.next = e.word_end ? nullptr : ln.char_of(ln.line[k + 1]);
  e.w = e.stop != nullptr ? e.stop->right - e.stop->left : 0;
  e.h = e.stop != nullptr ? e.stop->bottom - e.stop->top : 0;
  return e;
}

// Note 9: a quote over a full stop or comma read as ":" or ";" (or the quote's first stroke with
// the mark, its second stroke apart after it, or the pair read "/"): read '."' or ',"', and the
// second stroke leaves the stream (*k moves past it). Answers true when it reads the mark so.
bool quote_over_stop(const EndLine &ln, const EndMark &e, size_t *k) {
  const int top = ln.band.top, base = ln.band.base, x = ln.band.x;
  // The quote's second stroke apart, standing high and ending the word.
  const bool second = e.k + 1 < ln.line.size() && ln.high(e.k + 1) && ln.ends_word(e.k + 2);
  const bool merged = e.m == ':' || e.m == ';' ||
                      (e.m == '/' && second &&
                       (offers_code(ln.alternative, ln.context, ln.number(e.k), ':') ||
                        offers_code(ln.alternative, ln.context, ln.number(e.k), ';')));
  if (!merged || !(ln.ends_word(e.k + 1) || second) || e.letter == nullptr || 4 * (top - e.stop->top) < x ||
      e.stop->bottom < base - std::max(1, x / 8))
    return false;
  e.stop->text[0] = hangs_below(e.stop->bottom - base, x) ? ',' : '.';
  e.stop->text[1] = '"';
  e.stop->text[2] = 0;
  if (!ln.ends_word(e.k + 1)) ln.gone[ln.line[++*k]] = true;
  return true;
}

// Note 10: a speck inside the band between two letters, read as an apostrophe or a comma
// ("adult's"): an apostrophe starts above the band, and a comma reaches the baseline and below
// it; a speck on the baseline is no comma when a fifth of the band tall or less ("t,hrough"). It
// leaves the stream; answers true when it does.
bool speck_between_letters(const EndLine &ln, const EndMark &e) {
  const int top = ln.band.top, base = ln.band.base, x = ln.band.x;
  if (e.next == nullptr || !e.after_letter() || !ascii_letter(e.next->text[0]) ||
      !(e.m == '\'' || e.m == '`' || e.m == 0x2019 || e.m == ',') || 4 * (e.stop->top - top) < x ||
      !(8 * (base - e.stop->bottom) >= x ||
        (e.m == ',' && e.stop->bottom <= base && 5 * (e.stop->bottom - e.stop->top) <= x)))
    return false;
  ln.gone[ln.line[e.k]] = true;
  return true;
}

// Note 10: an upright stroke between a letter and a small letter that stands where only an
// apostrophe does ("Itls" for "It's") is "'": no letter or figure ends in the band's upper half.
// Answers true when it reads it so.
bool apostrophe_read_as_stroke(const EndLine &ln, const EndMark &e) {
  if (e.next == nullptr || !e.after_letter() || e.next->text[0] < 'a' || e.next->text[0] > 'z' ||
      stands_high(e.letter, ln.band) || !(e.m == 'l' || e.m == 'I' || e.m == '1' || e.m == '|') ||
      !stands_high(e.stop, ln.band) || 2 * (e.stop->right - e.stop->left) > ln.band.x)
    return false;
  e.stop->text[0] = '\'';
  return true;
}

// Note 10: a letter's last stroke cut off with the full stop after it and read "^" or "\"
// ("day^"), within the band: a full stop. Answers true when it reads it so.
bool stroke_cut_with_stop(const EndLine &ln, const EndMark &e) {
  const int top = ln.band.top, base = ln.band.base, x = ln.band.x;
  if (!e.word_end || !e.after_letter() || (e.m != '^' && e.m != '\\') || 8 * (e.stop->top - top) < -x ||
      std::abs(e.stop->bottom - base) > std::max(1, x / 8) || 8 * (e.stop->bottom - e.stop->top) > 9 * x)
    return false;
  e.stop->text[0] = '.';
  return true;
}

// Note 10: the baseline where the mark at entry k stands: the bottom of the nearest character
// before it on the line that stands on the baseline (kLocalBaseReach entries back at most), else
// the band's. A page scanned askew puts a line's end some pixels above its median baseline, and a
// full stop there stood inside the band ("encoding." lost its stop).
constexpr size_t kLocalBaseReach = 4;
int local_base(const EndLine &ln, size_t k) {
  for (size_t j = k; j > 0 && k - j < kLocalBaseReach; --j)
    if (const CharResult *c = ln.char_of(ln.line[j - 1]); c != nullptr && c->text[0] != 0 && stands_on_baseline(c))
      return c->bottom;
  return ln.band.base;
}

// Note 10: a speck read "." or "," ending a word inside the band, where no mark stands
// ("throughout." from a pixel), or against the letter's foot on the baseline, half a full stop of
// the page wide and a third of its size ("didn't."). It leaves the stream; answers true when it
// does.
bool speck_ending_word(const EndLine &ln, const EndMark &e) {
  const int top = ln.band.top, base = ln.band.base, x = ln.band.x;
  const bool in_band = e.word_end && e.after_letter() && (e.m == '.' || e.m == ',') &&
                       4 * (base - e.stop->bottom) >= x && 4 * (local_base(ln, e.k) - e.stop->bottom) >= x &&
                       e.stop->top >= top &&
                       5 * (e.stop->right - e.stop->left) <= x && 5 * (e.stop->bottom - e.stop->top) <= x;
  const bool at_foot = !in_band && ln.stops &&
                       stop_at(ln.stream, ln.line, e.k, ln.band, [&](size_t i) { return ln.char_of(i); }) &&
                       e.stop->left <= e.letter->right + 1 && 2 * e.w <= ln.stops->width &&
                       3 * e.w * e.h <= ln.stops->width * ln.stops->height;
  if (!in_band && !at_foot) return false;
  ln.gone[ln.line[e.k]] = true;
  return true;
}

// Note 10: a speck far smaller than the page's full stops read as a mark at either end of a word
// ("slavishly,", "'plat"): narrower and lower than half of them.
bool tiny_mark(const CharResult *c, const std::optional<StopSize> &stops) {
  const uint16_t m = c != nullptr ? single_code(c) : 0;
  if (!stops || (m != '.' && m != ',' && m != '\'' && m != '`' && m != 0x2019)) return false;
  return 2 * (c->right - c->left) < stops->width && 2 * (c->bottom - c->top) < stops->height;
}

// A "." ending a word that lies wholly above the band's top, narrower and lower than the page's full
// stops, is a speck too: no stop stands there, and a quote standing there is taller than a stop.
bool speck_above_band(const EndLine &ln, const EndMark &e) {
  return ln.stops && e.m == '.' && e.stop->bottom <= ln.band.top && e.w < ln.stops->width &&
         e.h < ln.stops->height;
}

bool tiny_speck_ending_word(const EndLine &ln, const EndMark &e) {
  if (!e.word_end || e.letter == nullptr || e.letter->text[0] == 0 || mark_code(last_code(e.letter)) ||
      !(tiny_mark(e.stop, ln.stops) || speck_above_band(ln, e)))
    return false;
  ln.gone[ln.line[e.k]] = true;
  return true;
}

// Note 10: a comma or full stop read alone as a letter, figure or sign ("salt7"), lying wholly low
// in the band: "," when it hangs, or when its readings offer a comma before a stop and no capital
// starts the next word (a new sentence); else ".". Answers true when it reads it so.
bool mark_read_as_letter(const EndLine &ln, const EndMark &e) {
  const int top = ln.band.top, base = ln.band.base, x = ln.band.x;
  if (!e.word_end || e.letter == nullptr || e.letter->text[0] == 0 || mark_code(last_code(e.letter)) || e.m == 0 ||
      mark_code(e.m) || 3 * (e.stop->top - top) < 2 * x || e.stop->top >= base ||
      e.stop->bottom < base - std::max(1, x / 8) || 2 * e.h > x || 3 * e.w > 2 * x)
    return false;
  const int comma = offered_rank(ln.alternative, ln.context, ln.number(e.k), ',');
  const int full_stop = offered_rank(ln.alternative, ln.context, ln.number(e.k), '.');
  const CharResult *after = e.k + 2 < ln.line.size() ? ln.char_of(ln.line[e.k + 2]) : nullptr;
  const bool sentence = after != nullptr && capital(after->text[0]);
  e.stop->text[0] =
      hangs_below(e.stop->bottom - base, x) || (!sentence && comma >= 0 && (full_stop < 0 || comma < full_stop))
          ? ','
          : '.';
  return true;
}

// Note 10: the lowest bottom of the round letters (o, c, e, s and their capitals) of the word
// before the line's entry k, or -1 for none: they reach below the baseline as a colon's round dot
// does.
int round_bottom(const EndLine &ln, size_t k) {
  int bottom = -1;
  for (size_t j = k; j > 0; --j) {
    const CharResult *c = ln.char_of(ln.line[j - 1]);
    if (c == nullptr) break;  // a space: the word's start
    const uint16_t m = single_code(c);
    if (m == 'o' || m == 'c' || m == 'e' || m == 's' || m == 'O' || m == 'C' || m == 'S') bottom = std::max(bottom, static_cast<int>(c->bottom));
  }
  return bottom;
}

// Note 10: letters and the comma or semicolon after them read as the letters alone ("t;" read
// "t"), whose box hangs as the mark does and whose first reading holds the mark, take that
// reading; a ":" a pixel below the baseline whose shape offers ";" near is ";". Answers true when
// either reads the mark so.
bool mark_lost_or_shallow(const EndLine &ln, const EndMark &e) {
  const int top = ln.band.top, base = ln.band.base, x = ln.band.x;
  if (e.word_end && e.stop != nullptr && !mark_code(e.m) && hangs_below(e.stop->bottom - base, x) &&
      mark_after_letters(ln.alternative, ln.context, ln.number(e.k), e.stop))
    return true;
  if (!e.word_end || e.letter == nullptr || e.m != ':' || e.stop->bottom - base != 1 || 4 * (e.stop->top - top) > x ||
      e.stop->bottom <= round_bottom(ln, e.k) || !semicolon_near(ln.alternative, ln.context, ln.number(e.k)))
    return false;
  e.stop->text[0] = ';';
  return true;
}

// Note 10: a small letter read as a quote or comma ending a word ("boat," for boats): no quote or
// comma fills the band from its top to the baseline, half as wide as it is tall. It takes its first
// reading of one small letter, if any. Answers false when the mark is no such letter; else true,
// with *changed raised when it took a reading.
bool letter_read_as_mark(const EndLine &ln, const EndMark &e, int *changed) {
  const int top = ln.band.top, base = ln.band.base, x = ln.band.x;
  if (!e.word_end || !e.after_letter() || !(e.m == '\'' || e.m == '`' || e.m == 0x2019 || e.m == ',') ||
      8 * std::abs(e.stop->top - top) > x || std::abs(e.stop->bottom - base) > std::max(1, x / 8) || 2 * e.w < x)
    return false;
  for (int a = 0; a < kAlternatives; ++a) {
    std::u16string reading;
    int score = 0;
    if (!alternative_text(ln.alternative, ln.context, ln.number(e.k), a, &reading, &score)) break;
    if (reading.size() == 1 && reading[0] >= 'a' && reading[0] <= 'z') {
      e.stop->text[0] = reading[0];
      ++*changed;
      break;
    }
  }
  return true;
}

// Note 10: the right end of a letter's own ink cut off and read as a quote ("advise'",
// "clearly'"): it starts at the band's top inside the letter's box or at its right edge, where a
// quote after a letter stands above the band.
// It leaves the stream; answers true when it does.
bool letter_end_read_as_quote(const EndLine &ln, const EndMark &e) {
  const int top = ln.band.top, base = ln.band.base, x = ln.band.x;
  if (!e.word_end || !e.after_letter() || !(e.m == '\'' || e.m == '`' || e.m == 0x2019) ||
      8 * (top - e.stop->top) > x || e.stop->left > e.letter->right || 4 * (base - e.stop->bottom) < x)
    return false;
  ln.gone[ln.line[e.k]] = true;
  return true;
}

// Note 10: the right arm of a "y", "v" or "w", or the upper end of a "c", broken off at the
// letter's top and read as a quote or a stop ("any'", "alway's", "doc't"; light print loses the
// hairline that holds it): it starts at most a quarter of the band right of the letter's box, its
// top within an eighth of the band of the letter's, which lies within a quarter of the band of the
// band's top, and it ends within 3/5 of the band below the letter's top; an apostrophe after a
// small letter stands above the band. It leaves the stream, at the word's end or before a letter
// or mark; answers true when it does.
bool letter_arm_read_as_mark(const EndLine &ln, const EndMark &e) {
  const int x = ln.band.x;
  if (!(e.m == '\'' || e.m == '`' || e.m == 0x2019 || e.m == '.' || e.m == ',') || e.letter == nullptr) return false;
  const uint16_t l = last_code(e.letter);
  const int letter_top = e.letter->top;
  if ((l != 'y' && l != 'v' && l != 'w' && l != 'c') || 4 * std::abs(letter_top - ln.band.top) > x ||
      8 * std::abs(e.stop->top - letter_top) > std::max(8, x) || 5 * (e.stop->bottom - letter_top) > 3 * x ||
      e.stop->left > e.letter->right + std::max(1, x / 4))
    return false;
  if (!e.word_end && (e.next == nullptr || !(script_letter(e.next->text[0]) || mark_code(e.next->text[0]))))
    return false;
  ln.gone[ln.line[e.k]] = true;
  return true;
}

// Note 10: a full stop of light print ending a word after a letter, before a word of its line
// that starts with a small letter, is a comma whose tail the scan lost; a word holding another
// full stop ("e.g.") keeps it. One whose ink leans as a comma's head does (CHAR_FLAG_LEANS) is a
// comma after a letter, figure, closing bracket or quote, whatever follows; a ":" so, whose lower
// dot leans, is a semicolon. Answers true when it reads the mark so.
bool tailless_comma(const EndLine &ln, const EndMark &e) {
  // A mark standing where only a quote stands is left to closing_quote ("optimal'").
  if ((e.m != '.' && e.m != ':') || !e.word_end || (e.stop->flags & CHAR_FLAG_LIGHT) == 0 || ln.high(e.k))
    return false;
  // A stop or colon whose (lower) ink leans as a comma's head does is a comma or semicolon, before
  // any word or none.
  const uint16_t before = e.letter != nullptr ? last_code(e.letter) : 0;
  if ((e.stop->flags & CHAR_FLAG_LEANS) != 0 && before != 0 &&
      (!mark_code(before) || before == ')' || before == ']' || before == '"' || before == '\'')) {
    set_text(e.stop, e.m == '.' ? u"," : u";");
    return true;
  }
  if (e.m != '.' || !e.after_letter()) return false;
  const CharResult *next = e.k + 2 < ln.line.size() ? ln.char_of(ln.line[e.k + 2])
                           : e.k + 1 == ln.line.size() ? ln.follows
                                                       : nullptr;
  if (next == nullptr || next->text[0] < 'a' || next->text[0] > 'z') return false;
  std::u16string word;  // the word before the stop
  for (size_t i = e.k; i-- > 0 && !stream_space(ln.stream[ln.line[i]]);) {
    const CharResult *c = ln.char_of(ln.line[i]);
    if (c == nullptr) continue;
    std::u16string codes;
    for (int t = 0; t < CHAR_TEXT_SLOTS && c->text[t] != 0; ++t) {
      if (c->text[t] == '.') return false;
      codes += static_cast<char16_t>(c->text[t]);
    }
    word.insert(0, codes);
  }
  // An abbreviation that ends with its stop keeps it before a small letter ("etc. are").
  for (const char16_t *abbreviation : {u"etc", u"cf", u"vs", u"viz", u"approx"})
    if (word == abbreviation) return false;
  set_text(e.stop, u",");
  return true;
}

// Note 9: a character read as a hyphen that is wider than tall is a bar, no quote: a line-end
// hyphen in a face that sets it high reaches the band's top ("de-" lost its hyphen).
bool hyphen_bar(const CharResult *c) {
  return c != nullptr && single_code(c) == '-' && c->right - c->left > c->bottom - c->top;
}

// Note 9: one or two characters standing high that end a word after a letter, figure or mark
// (across one space at most), or come before the closing marks that end it, are its closing
// quote; the space before them and the second character leave the stream, and *k moves past
// them. One alone joined to a letter at the band's top is a piece of that letter's ink (note 10)
// and leaves the stream. *changed is raised for every character changed or dropped.
void closing_quote(const EndLine &ln, size_t *k, int *changed) {
  const std::vector<size_t> &line = ln.line;
  const size_t at = *k;
  if (!ln.high(at) || hyphen_bar(ln.char_of(line[at]))) return;
  const size_t n = ln.high(at + 1) ? 2 : 1;
  // At a word's end, or before the closing bracket or marks that end it ('"Contract").').
  size_t end = at + n;
  while (end < line.size() && !stream_space(ln.stream[line[end]]) && !ln.high(end) &&
         ln.char_of(line[end]) != nullptr &&
         (closing_mark(single_code(ln.char_of(line[end]))) || single_code(ln.char_of(line[end])) == ']'))
    ++end;
  if (end < line.size() && !stream_space(ln.stream[line[end]])) return;
  const bool spaced = stream_space(ln.stream[line[at - 1]]);
  const size_t b = spaced ? at - 2 : at - 1;
  const CharResult *before = at >= 2 || !spaced ? ln.char_of(line[b]) : nullptr;
  if (before == nullptr || before->text[0] == 0 || ln.high(b)) return;
  CharResult *c = ln.char_of(line[at]);
  if (n == 1 && !spaced && script_letter(last_code(before)) && 8 * (ln.band.top - c->top) <= ln.band.x) {
    // Note 10: a piece of the letter's own ink at the top of the band (the arm of a "y" or
    // "w"), where a quote after a letter would stand above it.
    ln.gone[line[at]] = true;
    ++*changed;
    return;
  }
  const uint16_t was = single_code(c);
  const bool twin = n == 2 || was == '"' || was == 0x201C || was == 0x201D ||
                    (was != '\'' && was != 0x2019 &&
                     (4 * (c->right - c->left) >= 3 * (c->bottom - c->top) ||
                      offers_code(ln.alternative, ln.context, ln.number(at), '"', kQuoteAlternatives)));
  const uint16_t quote = twin ? (was == 0x201D || was == 0x201C ? was : '"') : was == 0x2019 ? was : '\'';
  if (was != quote || spaced || n == 2) ++*changed;
  set_text(c, std::u16string(1, static_cast<char16_t>(quote)));
  if (spaced) ln.gone[line[at - 1]] = true;
  if (n == 2) ln.gone[line[at + 1]] = true;
  *k += n;
}

// Notes 9 and 10 over the marks of a line after its first entry, in that order, the first rule
// that reads a mark settling it. Answers the characters changed.
int word_ends(const EndLine &ln) {
  int changed = 0;
  for (size_t k = 1; k < ln.line.size(); ++k) {
    const EndMark e = end_mark(ln, k);
    if (quote_over_stop(ln, e, &k) || letter_arm_read_as_mark(ln, e) || speck_between_letters(ln, e) ||
        apostrophe_read_as_stroke(ln, e) || stroke_cut_with_stop(ln, e) || speck_ending_word(ln, e) ||
        tiny_speck_ending_word(ln, e) || mark_read_as_letter(ln, e) || mark_lost_or_shallow(ln, e) ||
        tailless_comma(ln, e)) {
      ++changed;
      continue;
    }
    if (letter_read_as_mark(ln, e, &changed)) continue;
    if (letter_end_read_as_quote(ln, e)) {
      ++changed;
      continue;
    }
    closing_quote(ln, &k, &changed);
  }
  return changed;
}

// Note 10: a line of nothing but the pieces that the descenders of the line above lost (a y's
// tail, a g's lower bowl, read ".", "," or "^"): every character a mark no wider than the band of
// the line above and no taller than 3/4 of it, its top at most a third of that band above its
// baseline and its bottom at most 3/4 of the band below it. A line of marks of its own stands a
// line's spacing lower.
template <typename CharOf>
bool descender_pieces(const std::vector<size_t> &above, const std::vector<size_t> &line, const uint16_t *stream,
                      CharOf char_of) {
  Band band;
  if (line.empty() || !small_band(above, char_of, &band)) return false;
  const int x = band.x, base = band.base;
  bool any = false;
  for (const size_t i : line) {
    if (stream_space(stream[i])) continue;
    const CharResult *c = char_of(i);
    if (c == nullptr) return false;
    const uint16_t m = single_code(c);
    if (m != '.' && m != ',' && m != '\'' && m != '`' && m != '^' && m != '~') return false;
    if (c->right - c->left > x || 4 * (c->bottom - c->top) > 3 * x || 3 * (base - c->top) > x ||
        4 * (c->bottom - base) > 3 * x)
      return false;
    any = true;
  }
  return any;
}

// Note 10: the spaces inside a control word and its bracketed arguments ("\usepackage [utf8]
// {inputenc}" for "\usepackage[utf8]{inputenc}"): a space after a word that opens with a
// backslash, or after such a word's argument, before "[" or "{", at most the band's height wide,
// leaves the stream. Answers the spaces dropped.
template <typename CharOf>
int command_argument_spaces(const std::vector<size_t> &line, const uint16_t *stream, const Band &band,
                            std::vector<bool> &gone, CharOf char_of) {
  int dropped = 0;
  bool command = false;  // the word before the entry opens with a backslash
  const CharResult *last = nullptr;
  for (size_t k = 0; k < line.size(); ++k) {
    const bool space = stream_space(stream[line[k]]);
    if (space) continue;
    const CharResult *c = char_of(line[k]);
    if (c == nullptr) return dropped;
    const bool spaced = k > 0 && stream_space(stream[line[k - 1]]);
    if (k == 0 || spaced) {
      const uint16_t first = c->text[0];
      const uint16_t end = last != nullptr ? last_code(last) : 0;
      if (spaced && command && last != nullptr && (first == '[' || first == '{') &&
          (ascii_letter(end) || end == ']' || end == '}') && 4 * (c->left - last->right) <= 3 * band.x) {
        gone[line[k - 1]] = true;
        ++dropped;
      } else {
        command = first == '\\';
      }
    }
    last = c;
  }
  return dropped;
}

}  // namespace

extern "C" int line_word_end_marks(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                                   void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr) return -1;
  auto char_of = [&](size_t i) { return stream_char(chars, stream, i); };
  std::vector<bool> gone(*count, false);
  int changed = 0;
  // Note 10: the page's full stops ending a word after a letter, on the baseline.
  const std::optional<StopSize> stops = page_stop_size(stream, *count, char_of);
  std::vector<std::vector<size_t>> lines;
  walk_stream_lines(stream, *count, [&](const std::vector<size_t> &line) { lines.push_back(line); });
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<size_t> &line = lines[i];
    // Note 10: a line that ends plainly runs on into the next one.
    const CharResult *follows = nullptr;
    if (!line.empty() && i + 1 < lines.size() && !lines[i + 1].empty() && line.back() + 1 < *count &&
        stream[line.back() + 1] == 0x8100)
      follows = char_of(lines[i + 1].front());
    // Note 10: the pieces the line above's descenders lost leave the stream with their line end.
    if (i > 0 && descender_pieces(lines[i - 1], line, stream, char_of)) {
      for (const size_t j : line) gone[j] = true;
      if (line.back() + 1 < *count && stream[line.back() + 1] == 0x8100) gone[line.back() + 1] = true;
      ++changed;
      continue;
    }
    Band band;
    if (!small_band(line, char_of, &band)) continue;
    if (stops)
      for (size_t k = 0; k + 1 < line.size(); ++k)
        if (speck_before_word(stream, line, k, band, *stops, char_of) ||
            ((k == 0 || stream_space(stream[line[k - 1]])) && !stream_space(stream[line[k + 1]]) &&
             char_of(line[k + 1]) != nullptr && !mark_code(char_of(line[k + 1])->text[0]) &&
             tiny_mark(char_of(line[k]), stops))) {
          gone[line[k]] = true;
          ++changed;
        }
    changed += command_argument_spaces(line, stream, band, gone, char_of);
    changed += word_ends(EndLine{chars, stream, line, gone, alternative, context, band, stops, follows});
  }
  *count = drop_gone(stream, *count, gone);
  return changed;
}
