/*
 * line_end_marks.cpp: marks ending a word: closing quotes, stops, commas and specks, by the line's band.
 *
 *   line_word_end_marks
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
 *     form); the space before them and the second character leave the stream. A quote over a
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
 *     read ";" when its shape offers ";" first or second, within kSemicolonScore. A "." or ","
 *     ending a word after a letter that lies inside the band (below its top, ending a quarter of
 *     the band above the baseline), no more than a fifth of the band wide and tall, is a speck
 *     of dirt where no mark stands ("throughout." from a pixel): it leaves the stream. So does a
 *     speck on the baseline against a letter's foot ("didn't." from 3 by 4 pixels touching the t):
 *     a "." ending a word after a letter, reaching the baseline within an eighth of the band and
 *     lying in its lower half, that starts no more than a pixel right of the letter's box, no
 *     wider than half the page's full stops and no larger than a third of them (the medians of
 *     such marks, kPageStopSamples at least). So does such a speck starting a word, against the
 *     foot of the letter or figure after it, ending no more than a pixel left of its box (".5" for
 *     a 5 whose bowl broke at its foot; a decimal point is a full stop's size). A quote
 *     after a letter stands above the small letters, as the letters with ascenders do; one
 *     character standing high (note 9) joined to the letter before it (no space between) whose
 *     top lies no more than an eighth of the band above the band's top is a piece of that
 *     letter's ink, the arm of a "y" or "w" cut off ("every'"): it leaves the stream. So does a
 *     quote ending a word after a letter whose box it starts inside, its top no more than an
 *     eighth of the band above the band's top, ending a quarter of the band above the baseline or
 *     higher: the right end of the letter cut off ("advise'", the e's bowl ending in the band's
 *     middle). So does a "'", "`" or "," between two letters of a word that starts a quarter of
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

}  // namespace

extern "C" int line_word_end_marks(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                                   void *context) {
  if (chars == nullptr || stream == nullptr || count == nullptr || alternative == nullptr) return -1;
  auto char_of = [&](size_t i) { return stream_char(chars, stream, i); };
  std::vector<bool> gone(*count, false);
  int changed = 0;
  // Note 10: the page's full stops ending a word after a letter, on the baseline.
  const std::optional<StopSize> stops = page_stop_size(stream, *count, char_of);
  walk_stream_lines(stream, *count, [&](const std::vector<size_t> &line) {
    Band band;
    if (!small_band(line, char_of, &band)) return;
    const int top = band.top, base = band.base, x = band.x;
    auto high = [&](size_t k) { return k < line.size() && stands_high(char_of(line[k]), band); };
    auto ends_word = [&](size_t j) { return j >= line.size() || stream_space(stream[line[j]]); };
    if (stops)
      for (size_t k = 0; k + 1 < line.size(); ++k)
        if (speck_before_word(stream, line, k, band, *stops, char_of)) {
          gone[line[k]] = true;
          ++changed;
        }
    for (size_t k = 1; k < line.size(); ++k) {
      CharResult *stop = char_of(line[k]);
      const uint16_t m = stop != nullptr ? single_code(stop) : 0;
      // The quote's second stroke apart, standing high and ending the word.
      const bool second = k + 1 < line.size() && high(k + 1) && ends_word(k + 2);
      const bool merged = m == ':' || m == ';' ||
                          (m == '/' && second &&
                           (offers_code(alternative, context, stream[line[k]], ':') ||
                            offers_code(alternative, context, stream[line[k]], ';')));
      if (merged && (ends_word(k + 1) || second) && char_of(line[k - 1]) != nullptr && 4 * (top - stop->top) >= x &&
          stop->bottom >= base - std::max(1, x / 8)) {
        // A full stop or comma under the quote, read as one mark.
        stop->text[0] = hangs_below(stop->bottom - base, x) ? ',' : '.';
        stop->text[1] = '"';
        stop->text[2] = 0;
        ++changed;
        if (!ends_word(k + 1)) gone[line[++k]] = true;
        continue;
      }
      const bool word_end = k + 1 == line.size() || stream_space(stream[line[k + 1]]);
      const CharResult *letter = char_of(line[k - 1]);
      const CharResult *next = word_end ? nullptr : char_of(line[k + 1]);
      if (letter != nullptr && next != nullptr && ascii_letter(last_code(letter)) && ascii_letter(next->text[0]) &&
          (m == '\'' || m == '`' || m == 0x2019 || m == ',') && 4 * (stop->top - top) >= x &&
          (8 * (base - stop->bottom) >= x ||
           (m == ',' && stop->bottom <= base && 5 * (stop->bottom - stop->top) <= x))) {
        // A speck inside the band between two letters, read as an apostrophe or a comma
        // ("adult's"): an apostrophe starts above the band, and a comma reaches the baseline
        // and below it; a speck on the baseline is no comma when a fifth of the band tall or less
        // ("t,hrough").
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      if (letter != nullptr && next != nullptr && ascii_letter(last_code(letter)) && next->text[0] >= 'a' &&
          next->text[0] <= 'z' && !stands_high(letter, band) && (m == 'l' || m == 'I' || m == '1' || m == '|') &&
          stands_high(stop, band) && 2 * (stop->right - stop->left) <= x) {
        // An upright stroke between two letters that stands where only an apostrophe does
        // ("Itls" for "It's"): no letter or figure ends in the band's upper half.
        stop->text[0] = '\'';
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && ascii_letter(last_code(letter)) &&
          (m == '^' || m == '\\') && 8 * (stop->top - top) >= -x && std::abs(stop->bottom - base) <= std::max(1, x / 8) &&
          8 * (stop->bottom - stop->top) <= 9 * x) {
        // The letter's last stroke cut off with the full stop after it.
        stop->text[0] = '.';
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && ascii_letter(last_code(letter)) && (m == '.' || m == ',') &&
          4 * (base - stop->bottom) >= x && stop->top >= top && 5 * (stop->right - stop->left) <= x &&
          5 * (stop->bottom - stop->top) <= x) {
        // A speck inside the band, where no mark stands.
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      const int stop_w = stop != nullptr ? stop->right - stop->left : 0;
      const int stop_h = stop != nullptr ? stop->bottom - stop->top : 0;
      if (stops && stop_at(stream, line, k, band, char_of) && stop->left <= letter->right + 1 &&
          2 * stop_w <= stops->width && 3 * stop_w * stop_h <= stops->width * stops->height) {
        // A speck against the letter's foot, half a full stop wide and a third of its size.
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && letter->text[0] != 0 && !mark_code(last_code(letter)) && m != 0 &&
          !mark_code(m) &&
          3 * (stop->top - top) >= 2 * x && stop->top < base && stop->bottom >= base - std::max(1, x / 8) &&
          2 * stop_h <= x && 3 * stop_w <= 2 * x) {
        // A mark read as a letter, figure or sign ("salt7"): nothing else lies wholly low in the band.
        // One that does not hang is a comma still when its readings offer a comma before a stop,
        // unless a capital starts the next word: a new sentence.
        const int comma = offered_rank(alternative, context, stream[line[k]], ',');
        const int full_stop = offered_rank(alternative, context, stream[line[k]], '.');
        const CharResult *after = k + 2 < line.size() ? char_of(line[k + 2]) : nullptr;
        const bool sentence = after != nullptr && capital(after->text[0]);
        stop->text[0] = hangs_below(stop->bottom - base, x) ||
                                (!sentence && comma >= 0 && (full_stop < 0 || comma < full_stop))
                            ? ','
                            : '.';
        ++changed;
        continue;
      }
      if (word_end && stop != nullptr && !mark_code(m) && hangs_below(stop->bottom - base, x) &&
          mark_after_letters(alternative, context, stream[line[k]], stop)) {
        // Letters and the comma or semicolon after them read as one character ("t;"): its first
        // reading held the mark, and the box hangs as the mark does.
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && m == ':' && stop->bottom - base == 1 && 4 * (stop->top - top) <= x &&
          semicolon_near(alternative, context, stream[line[k]])) {
        stop->text[0] = ';';
        ++changed;
        continue;
      }
      if (word_end && letter != nullptr && ascii_letter(last_code(letter)) &&
          (m == '\'' || m == '`' || m == 0x2019 || m == ',') && 8 * std::abs(stop->top - top) <= x &&
          std::abs(stop->bottom - base) <= std::max(1, x / 8) && 2 * stop_w >= x) {
        // A small letter read as a mark ("boat," for boats): no quote or comma fills the band
        // from its top to the baseline, half as wide as it is tall. Its first reading of one
        // small letter, if any, stands.
        for (int a = 0; a < kAlternatives; ++a) {
          std::u16string reading;
          int score = 0;
          if (!alternative_text(alternative, context, stream[line[k]], a, &reading, &score)) break;
          if (reading.size() == 1 && reading[0] >= 'a' && reading[0] <= 'z') {
            stop->text[0] = reading[0];
            ++changed;
            break;
          }
        }
        continue;
      }
      if (word_end && letter != nullptr && ascii_letter(last_code(letter)) &&
          (m == '\'' || m == '`' || m == 0x2019) && 8 * (top - stop->top) <= x && stop->left < letter->right &&
          4 * (base - stop->bottom) >= x) {
        // The right end of the letter's own ink cut off and read as a quote ("advise'"): it starts
        // at the band's top inside the letter's box, where a quote after a letter stands above
        // the band.
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      if (!high(k)) continue;
      const size_t n = high(k + 1) ? 2 : 1;
      // At a word's end, or before the closing bracket or marks that end it ('"Contract").').
      size_t end = k + n;
      while (end < line.size() && !stream_space(stream[line[end]]) && !high(end) && char_of(line[end]) != nullptr &&
             (closing_mark(single_code(char_of(line[end]))) || single_code(char_of(line[end])) == ']'))
        ++end;
      if (end < line.size() && !stream_space(stream[line[end]])) continue;
      const bool spaced = stream_space(stream[line[k - 1]]);
      const size_t b = spaced ? k - 2 : k - 1;
      const CharResult *before = k >= 2 || !spaced ? char_of(line[b]) : nullptr;
      if (before == nullptr || before->text[0] == 0 || high(b)) continue;
      CharResult *c = char_of(line[k]);
      if (n == 1 && !spaced && ascii_letter(last_code(before)) && 8 * (top - c->top) <= x) {
        // Note 10: a piece of the letter's own ink at the top of the band (the arm of a "y" or
        // "w"), where a quote after a letter would stand above it.
        gone[line[k]] = true;
        ++changed;
        continue;
      }
      const uint16_t was = single_code(c);
      const bool twin = n == 2 || was == '"' || was == 0x201C || was == 0x201D ||
                        (was != '\'' && was != 0x2019 &&
                         (4 * (c->right - c->left) >= 3 * (c->bottom - c->top) ||
                          offers_code(alternative, context, stream[line[k]], '"', kQuoteAlternatives)));
      const uint16_t quote = twin ? (was == 0x201D || was == 0x201C ? was : '"') : was == 0x2019 ? was : '\'';
      if (was != quote || spaced || n == 2) ++changed;
      set_text(c, std::u16string(1, static_cast<char16_t>(quote)));
      if (spaced) gone[line[k - 1]] = true;
      if (n == 2) gone[line[k + 1]] = true;
      k += n;
    }
  });
  *count = drop_gone(stream, *count, gone);
  return changed;
}
