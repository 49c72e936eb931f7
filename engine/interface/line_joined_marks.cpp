/*
 * line_joined_marks.cpp: full stops and commas joined into the letter before them, found in the
 * page's ink.
 *
 *   line_joined_marks
 *
 * Notes (numbered across line_marks.cpp and the files beside it; line_marks_tools.h holds the
 * helpers they share)
 * 15. Marks joined into the letter before them. In heavy or blurred print a full stop or comma
 *     touches the foot of the letter before it ("l.", "t.", "d,") and the two are cut and read
 *     as one character: the mark is lost, or the letter is read as another ("l." as "L"). Such a
 *     character is wider than the same reading elsewhere on the page. A character ending a word
 *     (its code a letter or figure standing on the baseline, the box reaching the baseline within
 *     a pixel and no lower than half the band below it) that is wider than the median of the page's other characters of
 *     the same single reading (kJoinedSamples of them at least) by a fifth of the band (note 9)
 *     and 2 pixels at least, holds a mark when the page's ink says so: the columns at its right
 *     whose ink all lies in the lower half of the band or below it span that excess at least,
 *     their ink is a fifth of the band tall at least and reaches the baseline, and the columns
 *     left of them reach the box's top (the box lies on the ink). The mark is "," when it hangs
 *     a tenth of the band below the baseline (2 pixels at least), else "."; it is appended to the
 *     character's reading. A letter read in place of the letter and its mark ("L") keeps its
 *     reading: the recogniser gives no other for the letter alone. Touching letters read as one
 *     character ("ll," read "ll") are measured by the sum of their codes' medians, each code a
 *     letter or figure with its samples, the last standing on the baseline. A word set bold is
 *     wider throughout: the median widening of the word's letters before the character (three at
 *     least) adds to its expected width ("Section" in bold read "Section," from the n's foot
 *     serif). In light print a full
 *     stop wears to 4 by 3 pixels: the rightmost run of ink columns, parted from the rest by a
 *     white column, is the mark too when it is 3 pixels wide and tall at least, its larger side a
 *     fifth of the band, and reaches the baseline within a pixel; after a small letter, a run the
 *     size of the page's full stops (note 10; a pixel less or more at most) is the mark too when it
 *     stands where they may, within an eighth of the band of the baseline (a 3 by 4 stop of a 22
 *     pixel band, 2 pixels high). In small print a full stop touches a t's hook or a serif with no white
 *     between: after a small letter, the columns ending the low ink that each hold ink 2 rows tall at
 *     least (and the page's stops' height less one), the size of the page's full stops (a pixel less
 *     or more), standing as they may, are the mark too when the column left of them holds less ink
 *     tall than they do, a neck joining them to the letter (a foot serif is as tall throughout).
 *     Closing quotes may follow the character in its word ('night."'),
 *     read as quotes or, since the quote pass runs later, one or two characters standing high
 *     (note 9). A line with one small letter of the band ("night" alone, "Tel. 0113") takes
 *     that letter's top and the median bottom of its characters standing on the baseline (three
 *     at least) as its band, where the letter ends within a pixel of that baseline and starts a
 *     quarter of its height below their median top (a capital O read "o" does not). An "l" and
 *     the mark after it read as one "L" ("Tel." read "TeL"): an "L" ending a word after a small
 *     letter is "l" and the mark when its ink holds one as a cut sign's does (below), no wider
 *     than 4/3 of its height, the ink left of it no wider than a third of the band; an L's foot
 *     joins its stem, and the end of a broken foot is flat. A piece of a letter cut off with the mark after it reads
 *     as a sign no word of prose ends with after a letter ("}", ">", "<", "\\", "^", "~": "play}",
 *     "stage>"): such a sign ending a word after a letter is the mark alone when the page's ink at
 *     its right holds one, the rightmost run of ink columns parted from ink left of it by a white
 *     column, lying in the lower half of the band, reaching the baseline within an eighth of it (a
 *     pixel at least), 3 pixels wide and tall at least, no wider than half the band and no taller
 *     than 3/4 of it; "," when it hangs a tenth of the band below the baseline, else ".". A sign
 *     printed so is one run of columns, with no white column inside it.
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

namespace {

constexpr size_t kJoinedSamples = 3;

bool ink_at(const PageInk &page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
  return (page.bits[static_cast<size_t>(y) * static_cast<size_t>(page.bytes_per_row) + static_cast<size_t>(x / 8)] &
          (0x80u >> (x % 8))) != 0;
}

// The first and last rows of ink in column col between rows top and bottom - 1; -1 for none.
void column_ink_rows(const PageInk &page, int col, int top, int bottom, int *first, int *last) {
  for (int y = top; y < bottom; ++y)
    if (ink_at(page, col, y)) {
      if (*first < 0) *first = y;
      *last = y;
    }
}

// The mark joined at the right of character c, '.' or ',', or 0.
uint16_t joined_mark(const PageInk &page, const CharResult *c, const Band &band, int excess, const StopSize &stop) {
  const int x = band.x, low = band.base - x / 2;
  if (c->left < 0 || c->top < 0 || c->right > page.width || c->bottom > page.height || c->right - c->left < 2)
    return 0;
  // From the box's right edge (white columns there aside) to the first column with ink high.
  int mark_top = c->bottom, mark_bottom = -1, left = c->right, right = -1;
  // The rightmost run of ink columns, and whether a white column parts it from the letter.
  int run_top = c->bottom, run_bottom = -1, run_left = c->right;
  bool apart = false;
  for (int col = c->right - 1; col >= c->left; --col) {
    int first = -1, last = -1;
    column_ink_rows(page, col, c->top, c->bottom, &first, &last);
    if (first >= 0 && first < low) break;  // the letter
    if (first >= 0) {
      mark_top = std::min(mark_top, first), mark_bottom = std::max(mark_bottom, last);
      if (right < 0) right = col + 1;
      if (!apart) run_top = std::min(run_top, first), run_bottom = std::max(run_bottom, last), run_left = col;
    } else if (right >= 0) {
      apart = true;
    }
    left = col;
  }
  if (mark_bottom < 0 || right - left < excess || left <= c->left) return 0;
  // The letter's columns reach the box's top: the box lies on the ink.
  bool reaches_top = false;
  for (int col = c->left; col < left && !reaches_top; ++col)
    reaches_top = ink_at(page, col, c->top) || ink_at(page, col, c->top + 1);
  if (!reaches_top) return 0;
  const int height = mark_bottom + 1 - mark_top, depth = mark_bottom + 1 - band.base;
  if (5 * height >= x && height >= 4 && depth >= -1) return hangs_below(depth, x) ? ',' : '.';
  // A mark set apart from the letter by white may be smaller: a worn full stop of 4 by 3 pixels.
  const int run_height = run_bottom + 1 - run_top, run_width = right - run_left, run_depth = run_bottom + 1 - band.base;
  if (apart && run_height >= 3 && run_width >= 3 && 5 * std::max(run_height, run_width) >= x && run_depth >= -1)
    return hangs_below(run_depth, x) ? ',' : '.';
  // Or, after a small letter, one the size of the page's full stops (a pixel less or more at most),
  // standing where they do; a capital's broken foot (an R's leg) may stand so.
  const uint16_t last = last_code(c);
  if (apart && stop.width > 0 && last >= 'a' && last <= 'z' && run_width >= std::max(2, stop.width - 1) &&
      run_width <= stop.width + 1 && run_height >= std::max(3, stop.height - 1) && run_height <= stop.height + 1 &&
      run_depth >= -std::max(1, x / 8))
    return hangs_below(run_depth, x) ? ',' : '.';
  // Or, after a small letter, a blot the size of the page's full stops ending the low ink, joined to
  // the letter's foot or hook by a thinner neck: in small print a full stop touching a t's hook or a
  // serif leaves no white column, and it is 2 or 3 pixels tall.
  if (stop.width > 0 && last >= 'a' && last <= 'z') {
    int blot_left = right, blot_top = c->bottom, blot_bottom = -1;
    for (int col = right - 1; col >= left; --col) {
      int first = -1, bottom = -1;
      column_ink_rows(page, col, c->top, c->bottom, &first, &bottom);
      if (first < 0 || bottom + 1 - first < std::max(2, stop.height - 1)) break;
      blot_left = col, blot_top = std::min(blot_top, first), blot_bottom = std::max(blot_bottom, bottom);
    }
    int neck_top = -1, neck_bottom = -1;
    if (blot_left > left) column_ink_rows(page, blot_left - 1, c->top, c->bottom, &neck_top, &neck_bottom);
    const int blot_width = right - blot_left, blot_height = blot_bottom + 1 - blot_top,
              blot_depth = blot_bottom + 1 - band.base;
    if (neck_top >= 0 && neck_bottom + 1 - neck_top < blot_height && blot_width >= std::max(2, stop.width - 1) &&
        blot_width <= stop.width + 1 && blot_height >= std::max(2, stop.height - 1) &&
        blot_height <= stop.height + 1 && blot_depth >= -std::max(1, x / 8))
      return hangs_below(blot_depth, x) ? ',' : '.';
  }
  return 0;
}

// A sign cut off together with the mark after a letter ("play}" for "play,", "stage>"): a
// piece of the letter's ink and, parted from it by white, the mark at the box's right. Answers
// '.' or ',' for a rightmost run of ink columns that a white column parts from ink to its left,
// lying in the lower half of the band, reaching the baseline within an eighth of it (a pixel at
// least), 3 pixels wide and tall at least and no larger than half the band wide and 3/4 of it
// tall; else 0.
struct PartedInk {
  int rest_width = 0;     // the columns the ink left of the mark spans
  int width = 0, height = 0;  // the mark's
};
uint16_t parted_mark(const PageInk &page, const CharResult *c, const Band &band, PartedInk *parted_ink = nullptr) {
  const int x = band.x, low = band.base - x / 2;
  if (c->left < 0 || c->top < 0 || c->right > page.width || c->bottom > page.height) return 0;
  int run_top = c->bottom, run_bottom = -1, run_left = c->right, run_right = -1;
  bool parted = false, ink_left = false;
  for (int col = c->right - 1; col >= c->left; --col) {
    int first = -1, last = -1;
    column_ink_rows(page, col, c->top, c->bottom, &first, &last);
    if (first < 0) {
      parted = parted || run_right >= 0;
      continue;
    }
    if (parted) {
      ink_left = true;
      if (parted_ink != nullptr) {
        int from = c->left;
        for (int f = -1, l = -1; from < col && f < 0; ++from) column_ink_rows(page, from, c->top, c->bottom, &f, &l);
        parted_ink->rest_width = col + 2 - from;
      }
      break;
    }
    if (run_right < 0) run_right = col + 1;
    run_left = col, run_top = std::min(run_top, first), run_bottom = std::max(run_bottom, last);
  }
  if (!ink_left) return 0;
  const int width = run_right - run_left, height = run_bottom + 1 - run_top, depth = run_bottom + 1 - band.base;
  if (run_top < low || depth < -std::max(1, x / 8) || width < 3 || height < 3 || 2 * width > x || 4 * height > 3 * x)
    return 0;
  if (parted_ink != nullptr) parted_ink->width = width, parted_ink->height = height;
  return hangs_below(depth, x) ? ',' : '.';
}

// Note 15: signs that end no word of prose after a letter; read there, they hold a cut-off piece.
bool cut_sign(uint16_t c) { return c == '}' || c == '>' || c == '<' || c == '\\' || c == '^' || c == '~'; }

// Closing quotes, which may follow a word's last mark.
bool closing_quote(uint16_t c) { return c == '"' || c == '\'' || c == 0x2019 || c == 0x201D; }

// How much wider than the page's own the word's letters before entry k of the line are set: the
// median of their widths less their codes' medians, when kWideningSamples of them or more are
// known, else 0. A word set bold is wider throughout, and its last letter is then no wider for a
// mark ("Section" in bold read "Section," from the n's foot serif).
constexpr size_t kWideningSamples = 3;
template <typename CharOf>
int word_widening(const std::vector<size_t> &line, size_t k, CharOf char_of, const std::vector<int> &median_width) {
  std::vector<int> over;
  for (size_t j = k; j > 0; --j) {
    const CharResult *b = char_of(line[j - 1]);
    if (b == nullptr) break;  // a space: the word's start
    const uint16_t m = single_code(b);
    if (m != 0 && m < 0x80 && letter_or_figure(m) && median_width[m] >= 0)
      over.push_back(b->right - b->left - median_width[m]);
  }
  return over.size() < kWideningSamples ? 0 : std::max(0, median(over));
}

}  // namespace

extern "C" int line_joined_marks(RecordPool *chars, const uint16_t *stream, size_t count, const PageInk *page) {
  if (chars == nullptr || stream == nullptr || page == nullptr || page->bits == nullptr) return -1;
  if (page->width <= 0 || page->height <= 0 || page->bytes_per_row * 8 < page->width) return -1;
  auto char_of = [&](size_t i) { return stream_char(chars, stream, i); };
  // The widths of the page's characters of one code.
  std::vector<std::vector<int>> widths(0x80);
  for (size_t i = 0; i < count; ++i) {
    const CharResult *c = char_of(i);
    const uint16_t m = c != nullptr ? single_code(c) : 0;
    if (m != 0 && m < 0x80) widths[m].push_back(c->right - c->left);
  }
  std::vector<int> median_width(0x80, -1);
  for (size_t m = 0; m < widths.size(); ++m)
    if (widths[m].size() > kJoinedSamples) median_width[m] = median(widths[m]);
  // 0 by 0 when too few are known: joined_mark then finds no stop by its size.
  const StopSize stop = page_stop_size(stream, count, char_of).value_or(StopSize{});
  int changed = 0;
  walk_stream_lines(stream, count, [&](const std::vector<size_t> &line) {
    Band band;
    if (!short_line_band(line, char_of, &band)) return;
    for (size_t k = 0; k < line.size(); ++k) {
      // The word's end, closing quotes aside: read as quotes, or one or two characters standing
      // high, which the quote pass reads later ('night"' read "nightu").
      size_t j = k + 1;
      while (j < line.size() && char_of(line[j]) != nullptr && closing_quote(single_code(char_of(line[j])))) ++j;
      if (j == k + 1 && k > 0 && j < line.size() && stands_high(char_of(line[j]), band) &&
          !stands_high(char_of(line[k]), band)) {
        const size_t n = j + 1 < line.size() && stands_high(char_of(line[j + 1]), band) ? 2 : 1;
        j += n;
      }
      if (j < line.size() && !stream_space(stream[line[j]])) continue;
      CharResult *c = char_of(line[k]);
      if (c == nullptr || c->bottom < band.base - 1 || 2 * (c->bottom - band.base) > band.x) continue;
      const CharResult *before = k > 0 ? char_of(line[k - 1]) : nullptr;
      // An "l" and the full stop or comma after it read as one "L" ("Tel." read "TeL"): an L's foot
      // joins its stem, where white parts the mark, no wider than 4/3 of its height, from the stem,
      // no wider than a third of the band (the end of a broken foot is flat).
      if (single_code(c) == 'L' && before != nullptr && small_ascii(last_code(before))) {
        PartedInk ink;
        if (const uint16_t mark = parted_mark(*page, c, band, &ink);
            mark != 0 && 3 * ink.rest_width <= band.x && 3 * ink.width <= 4 * ink.height) {
          set_text(c, std::u16string({u'l', static_cast<char16_t>(mark)}));
          ++changed;
        }
        continue;
      }
      if (cut_sign(single_code(c)) && before != nullptr && ascii_letter(last_code(before))) {
        if (const uint16_t mark = parted_mark(*page, c, band)) {
          set_text(c, std::u16string(1, static_cast<char16_t>(mark)));
          ++changed;
        }
        continue;
      }
      // The width the character's letters take alone: the sum of their medians.
      int n = 0, expected = 0;
      for (; n < CHAR_TEXT_SLOTS && c->text[n] != 0 && expected >= 0; ++n) {
        const uint16_t m = c->text[n];
        expected = m < 0x80 && letter_or_figure(m) && median_width[m] >= 0 ? expected + median_width[m] : -1;
      }
      if (n == 0 || n + 1 >= CHAR_TEXT_SLOTS || expected < 0 || !on_baseline(c->text[n - 1])) continue;
      const int excess = std::max(3, band.x / 5);
      if (c->right - c->left < expected + word_widening(line, k, char_of, median_width) + excess) continue;
      const uint16_t mark = joined_mark(*page, c, band, excess, stop);
      if (mark == 0) continue;
      c->text[n] = mark;
      c->text[n + 1] = 0;
      ++changed;
    }
  });
  return changed;
}
