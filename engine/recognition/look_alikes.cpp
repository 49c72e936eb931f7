/*
 * look_alikes.cpp: letters that read alike told apart by their ink.
 *
 *   look_alike_shown, look_alike_shown_in, look_alike_overhang, path_settle_look_alikes
 *
 * Notes
 *  1. The counter of an h or b is the white right of its stem. It is found in the row a third of
 *     the letter's height above the letter's end (inside the counter of both letters, below an
 *     h's arch and a b's bowl top) and followed down row by row, each row's white run overlapping
 *     the one above; a run that opens to the side grows by at most a pixel a row, so that white
 *     outside the letter does not count as counter.
 *  2. An h's counter stays as wide down to its feet, and its right foot stands under its leg; a
 *     b's bowl curves in at the bottom: the counter narrows to a quarter of its width or closes,
 *     and the letter's last rows end left of the bowl's right wall. Heavy print narrows an h's
 *     counter too, where the serifs of its feet nearly meet, but its feet then reach out beyond
 *     the leg; light print breaks a b's bowl open, but its last rows still end short of the
 *     wall. So a b needs both a narrowing and a receding end, an h a counter that keeps half its
 *     width and an end under or beyond its leg; anything else is left undecided. Light print on
 *     a clean scan loses the foot of the bowl as well: the counter opens downwards and hardly
 *     narrows (to half its width or more), but the bowl's end stands well short of its wall, a
 *     third of the counter's width or more and 3 pixels at least, where an h's feet end under or
 *     beyond its leg (300 dpi light print: h -2 to 1, such b's 3 to 5): that end alone shows a b
 *     in a cell no wider than two and a half times the counter (a stem, the counter and a wall).
 *     A wider cell holds more than the letter, or a heavy h whose feet spread ("hall" read
 *     "ball"), and is left undecided.
 *  3. The letter ends with the last row of ink under its counter and right wall (two pixels at
 *     least), not with its stem: a b's bowl may reach a row below the stem, and specks under the
 *     stem are no part of the letter. A wall that runs on into a touching letter ("ho" read as
 *     one cell) is taken no wider than a stem and a half.
 *  4. A cell may hold more letters than one ("bow" read whole, "th" touching): the h or b must
 *     then be the cell's first letter that reaches the ascender line, after x-height letters or
 *     a t only, so that its stem is the first ink of the cell's top tenth (a t's top stands
 *     lower).
 *  5. The reading the ink shows goes first at the cell's best score and the other one point
 *     behind it, so that no later choice among equal scores turns them back; the page's shape
 *     base and the word choices then see the mended reading. The look-alike is looked for within
 *     LOOK_ALIKE_MARGIN of the best, but a b read as h is looked for however far behind its b
 *     reading stands: the data holds no b whose bowl lost its hairlines (a stem and an arc apart),
 *     and the classifier reads it h far ahead of b ("be" read "he", "but" "hut"). An h read b has
 *     no such cause and keeps the margin.
 *  6. Light print loses an e's hairlines: its bar, often the top of its eye too, and the
 *     classifier then reads c a point ahead of e. What stays is the right wall of the eye, from
 *     the top down to where the bar joined it, near the middle (45 to 70 % of the height); a c's
 *     end reaches a third of the way down at most (its ball, in heavy or large print, not quite
 *     45 %), and an o's side or a neighbour's stem runs on to the foot. A small eye's wall may end
 *     at 42 %; it counts when it stands apart from the left stroke in every row (the top
 *     hairline lost), where a c's ball hangs from its arch. Where the bar stayed, a
 *     row of the middle is inked across from the left stroke to the right side with no gap wider
 *     than a tenth of the width (the counter of a c with a ball end leaves a fifth). A c shows
 *     nothing of its own that an e with lost hairlines lacks, so the ink only ever puts e first.
 *  7. In a cell of several letters ("bc" for "be", "Gcn"), the e is placed by rough letter widths
 *     of the reading: its share of the cell's ink columns, a fifth wider each side, and the rows
 *     of ink in the middle three quarters of that share (its own top and foot, not a neighbour's
 *     ascender). Only the wall counts there: where two letters touch, their joint fills a row
 *     much as a bar would.
 *  8. A stroke of worn print (an I, l or 1 whose serifs broke off) often reads as a backslash as
 *     well as I, l, 1 or the stroke code, at the same score, and the final choice may take the
 *     backslash ("\n" for "In", "\4" for "14"). A backslash leans: the middle of its foot stands
 *     right of the middle of its top by a third of its height or more. Where the cell's ink
 *     stands upright (the two within an eighth of its height), the backslash is set
 *     LOOK_ALIKE_MARGIN + 1 points behind the best and the readings are ordered again.
 *  9. Where a cut falls at an f's stem, the arm of its hook, high above the x-height, lands at the
 *     top left of the next cell, and an o under it reads as an h or b ("befhre", "fhr"), often
 *     with no o among its readings. An ascender letter's stem runs unbroken from the top; here a
 *     blank row parts the top ink from the letter, and that ink starts left of the letter and
 *     ends before a quarter of its width (an i's dot or an accent stands over the letter). A
 *     one-letter cell read poorly as an ascender letter or an accented small letter (the arm
 *     taken for an accent: "ó:108") whose image holds such an overhang is read again without
 *     it. Where an x-height letter then reads better than the cell did, the new readings join
 *     the cell's, ordered by score (a broken light o may read ø first and o behind it, which
 *     the word choices settle), and the cell's ink rows become the letter's own, so that the
 *     page's shape base and the character's box hold the letter without the arm.
 */
#include "engine/recognition/look_alikes.h"

#include <algorithm>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/cell_images.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/line_recognition.h"

namespace {

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

// The ink of a cell image cropped to its box, one byte a pixel.
struct Ink {
  int rows = 0, cols = 0;
  std::vector<uint8_t> px;
  bool at(int r, int c) const { return px[static_cast<size_t>(r) * cols + c] != 0; }
};

bool ink_of(const uint32_t *image, int rows, int width, Ink *ink) {
  int top = 0, bottom = 0, left = 0, right = 0;
  if (image == nullptr || rows <= 0 || width <= 0) return false;
  if (image_rows_extent(image, rows, width, &top, &bottom) != 0) return false;
  if (image_columns_extent(image, rows, width, &left, &right) != 0) return false;
  ink->rows = bottom - top;
  ink->cols = right - left;
  ink->px.assign(static_cast<size_t>(ink->rows) * ink->cols, 0);
  const int words = image_words(width);
  for (int r = 0; r < ink->rows; ++r)
    for (int c = 0; c < ink->cols; ++c) {
      const int x = left + c;
      const uint32_t w = image[static_cast<size_t>(top + r) * words + x / 32];
      ink->px[static_cast<size_t>(r) * ink->cols + c] = static_cast<uint8_t>((w >> (31 - x % 32)) & 1u);
    }
  return true;
}

// The stem of the first letter that reaches the ascender line (note 4): the first group of
// columns with ink in the top tenth of the box, its columns left .. right - 1.
bool ascender_stem(const Ink &ink, int *left, int *right) {
  const int band = std::max(1, ink.rows / 10);
  int l = -1, r = ink.cols;
  for (int c = 0; c < ink.cols; ++c) {
    bool any = false;
    for (int y = 0; y < band && !any; ++y) any = ink.at(y, c);
    if (any && l < 0) l = c;
    if (!any && l >= 0) {
      r = c;
      break;
    }
  }
  if (l < 0) return false;
  *left = l;
  *right = r;
  return true;
}

struct Counter {
  bool found = false;
  int height = 0;        // the letter's height (from the box's top to its end)
  int widest = 0;        // the counter's widest run from the seed row down
  int narrowest = 0;     // its narrowest run down to the letter's end (0 when it closes)
  bool reaches = false;  // it stays open down to the letter's last row
  int last = 0;          // when it closes: its width in its last row
  int closed_above = 0;  // when it closes: rows between its last row and the letter's end
  int recede = 0;        // how far left of the right wall the letter's last two rows end
};

// The counter right of the stem of an h or b (notes 1 to 3).
Counter measure_counter(const Ink &ink) {
  Counter m;
  int sl = 0, sr = 0;
  if (!ascender_stem(ink, &sl, &sr)) return m;
  int stem_end = 0;  // the stem runs down from the top without a break
  for (bool inked = true; inked && stem_end < ink.rows;) {
    inked = false;
    for (int c = sl; c < sr && !inked; ++c) inked = ink.at(stem_end, c);
    if (inked) ++stem_end;
  }
  int y = stem_end - (3 * stem_end + 5) / 10;
  if (y <= 0) return m;
  // The seed: the first white run right of the stem, with the right wall after it.
  int c = sl;
  while (c < ink.cols && !ink.at(y, c)) ++c;
  const int stem = c;
  while (c < ink.cols && ink.at(y, c)) ++c;
  int a = c;
  while (c < ink.cols && !ink.at(y, c)) ++c;
  if (c >= ink.cols || c == a) return m;
  int b = c;
  const int wall_limit = std::min(ink.cols, b + std::max(2, 3 * (a - stem) / 2));
  int wall = b;
  while (wall < wall_limit && ink.at(y, wall)) ++wall;
  int bottom = y + 1;
  for (bool inked = true; inked && bottom < ink.rows;) {
    int n = 0;
    for (int x = a + 1; x < std::min(ink.cols, wall + 1); ++x) n += ink.at(bottom, x) ? 1 : 0;
    inked = n >= 2;
    if (inked) ++bottom;
  }
  int end = 0;
  for (int r = std::max(0, bottom - 2); r < bottom; ++r)
    for (int x = sl; x < std::min(ink.cols, wall + 2); ++x)
      if (ink.at(r, x)) end = std::max(end, x + 1);
  m.found = true;
  m.height = bottom;
  m.recede = wall - end;
  m.widest = m.narrowest = b - a;
  for (++y; y < bottom; ++y) {
    // The widest white run of row y that overlaps a - 1 .. b.
    int best_a = -1, best_b = -1;
    for (int x = std::max(0, a - 1); x < std::min(ink.cols, b + 1); ++x) {
      if (ink.at(y, x)) continue;
      int ra = x, rb = x;
      while (ra > 0 && !ink.at(y, ra - 1)) --ra;
      while (rb < ink.cols && !ink.at(y, rb)) ++rb;
      if (rb - ra > best_b - best_a) {
        best_a = ra;
        best_b = rb;
      }
      x = rb;
    }
    if (best_a < 0) {
      m.last = b - a;
      m.closed_above = bottom - y;
      m.narrowest = 0;
      return m;
    }
    a = std::max(best_a, a - 1);
    b = std::min(best_b, b + 1);
    m.widest = std::max(m.widest, b - a);
    m.narrowest = std::min(m.narrowest, b - a);
  }
  m.reaches = true;
  return m;
}

// Whether row y of the ink holds an e's bar (note 6): ink from the left stroke (starting in the
// left third) on to the right side (past four fifths of the width), broken by no white gap wider
// than a tenth of the width (a pixel at least), and inked over four fifths of that run.
bool bar_row(const Ink &ink, int y) {
  int first = -1, last = -1, gap = 0, longest = 0, inked = 0;
  for (int x = 0; x < ink.cols; ++x) {
    if (!ink.at(y, x)) {
      if (first >= 0) ++gap;
      continue;
    }
    if (first < 0) first = x;
    longest = std::max(longest, gap);
    gap = 0;
    last = x;
    ++inked;
  }
  if (first < 0 || 3 * first > ink.cols) return false;
  const int run = last + 1 - first;
  return 5 * (last + 1) >= 4 * ink.cols && 10 * longest <= std::max(10, ink.cols) && 5 * inked >= 4 * run;
}

// Whether the ink of one x-height letter shows an e: a bar across its middle, from three tenths
// to two thirds of its height down (`alone`: the letter is the cell's only one), or the right
// wall of its eye (note 6).
bool e_shown(const Ink &ink, bool alone) {
  if (ink.rows < LOOK_ALIKE_MIN_HEIGHT || ink.cols < 4) return false;
  for (int y = (3 * ink.rows) / 10; alone && y <= (2 * ink.rows) / 3 && y < ink.rows; ++y)
    if (bar_row(ink, y)) return true;
  // The wall: ink in the right quarter from the top fifth down without a break, ending at 45 to
  // 70 % of the height, or from 42 % when it stands apart from the left third.
  const int from = (3 * ink.cols + 3) / 4;
  const auto right_ink = [&](int y) {
    for (int x = from; x < ink.cols; ++x)
      if (ink.at(y, x)) return true;
    return false;
  };
  int y = 0;
  while (y < ink.rows && !right_ink(y)) ++y;
  if (5 * y > ink.rows) return false;
  bool detached = true;  // no row of the wall joins it to the left third
  for (; y < ink.rows && right_ink(y); ++y) {
    int x = ink.cols - 1;
    while (x >= from && !ink.at(y, x)) --x;
    while (x > 0 && ink.at(y, x - 1)) --x;
    detached = detached && 3 * x >= ink.cols;
  }
  if (10 * y > 7 * ink.rows) return false;
  return 100 * y >= 45 * ink.rows || (detached && 100 * y >= 42 * ink.rows);
}

// Rough widths of letters, in tenths of an x-height, to place one letter of a cell's reading
// inside the cell's ink (note 7).
int letter_width(int code) {
  switch (code) {
    case 'i': case 'j': case 'l': case '.': case ',': case ':': case ';': case '\'': case '!': case '|':
      return 4;
    case 'f': case 't': case 'r': case 'I': case 'J': case '(': case ')': case '-':
      return 6;
    case 's': case 'c': case 'e': case 'z': case 'a':
      return 8;
    case 'm': case 'M': case 'W':
      return 14;
    case 'w':
      return 13;
    default:
      return code >= 'A' && code <= 'Z' ? 12 : 9;
  }
}

// The ink of the letter at place `at` of a cell's reading (note 7): the columns its share of the
// reading's widths takes, a fifth of its width wider each side, and the rows of the ink in its
// middle three quarters. False when the letter cannot be placed.
bool letter_ink(const Ink &cell, const uint16_t *reading, int at, Ink *out) {
  int total = 0, before = 0, n = 0;
  for (; reading[n] != 0; ++n) {
    if (n == at) before = total;
    total += letter_width(reading[n]);
  }
  if (at >= n || total <= 0) return false;
  if (n == 1) {
    *out = cell;
    return true;
  }
  const int w = letter_width(reading[at]);
  const int x0 = cell.cols * before / total, x1 = cell.cols * (before + w) / total;
  const int widen = (x1 - x0) / 5;
  const int left = std::max(0, x0 - widen), right = std::min(cell.cols, x1 + widen);
  const int mid0 = x0 + (x1 - x0) / 8, mid1 = x1 - (x1 - x0) / 8;
  int top = cell.rows, bottom = 0;
  for (int y = 0; y < cell.rows; ++y)
    for (int x = mid0; x < mid1; ++x)
      if (cell.at(y, x)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
  if (bottom <= top || right - left < 4) return false;
  out->rows = bottom - top;
  out->cols = right - left;
  out->px.assign(static_cast<size_t>(out->rows) * out->cols, 0);
  for (int y = 0; y < out->rows; ++y)
    for (int x = 0; x < out->cols; ++x) out->px[static_cast<size_t>(y) * out->cols + x] = cell.at(top + y, left + x);
  return true;
}

// The h-or-b decision of a cell's ink (notes 1 to 4).
int ascender_shown(const Ink &ink) {
  const Counter m = measure_counter(ink);
  if (!m.found || m.height < LOOK_ALIKE_MIN_HEIGHT || m.widest < 3) return 0;
  const bool receded = m.recede >= std::max(2, m.widest / 4);
  if (m.reaches) {
    if (4 * m.narrowest <= m.widest && receded) return 'b';
    if (m.recede >= std::max(3, m.widest / 3) && 2 * ink.cols <= 5 * m.widest) return 'b';  // note 2: open foot
    if (2 * m.narrowest >= m.widest && m.recede <= 1) return 'h';
    return 0;
  }
  return m.closed_above >= 2 && 2 * m.last <= m.widest && receded ? 'b' : 0;
}

bool ascender_pair(int a, int b) { return (a == 'h' && b == 'b') || (a == 'b' && b == 'h'); }
bool bar_pair(int a, int b) { return (a == 'c' && b == 'e') || (a == 'e' && b == 'c'); }
bool look_alike_pair(int a, int b) { return ascender_pair(a, b) || bar_pair(a, b); }

// Small letters that stay below the ascender line, which may stand before an h or b in one cell
// (note 4): the x-height letters and t.
bool short_letter(int code) {
  switch (code) {
    case 'a': case 'c': case 'e': case 'm': case 'n': case 'o': case 'r': case 's': case 'u': case 'v':
    case 'w': case 'x': case 'z': case 't':
      return true;
    default:
      return false;
  }
}

// A reading k within LOOK_ALIKE_MARGIN of the best (a b behind an h at any distance, note 5) that
// differs from it in one code, the two codes there a look-alike pair after short letters only; *at
// is the place of that code.
bool look_alike_reading(const CandidateRecord *r, int *k_out, int *at_out) {
  if (r->count < 2) return false;
  const uint16_t *best = candidates_string(r, 0);
  if (best == nullptr || best[0] == 0) return false;
  for (int k = 1; k < r->count; ++k) {
    const uint16_t *s = candidates_string(r, k);
    if (s == nullptr) continue;
    const bool near = r->score[k] - r->score[0] <= LOOK_ALIKE_MARGIN;
    int at = -1, n = 0, differ = 0;
    for (; best[n] != 0 && s[n] != 0; ++n)
      if (best[n] != s[n]) {
        ++differ;
        at = n;
      }
    if (best[n] != 0 || s[n] != 0 || differ != 1 || !look_alike_pair(best[at], s[at])) continue;
    if (!near && !(best[at] == 'h' && s[at] == 'b')) continue;  // note 5: only a b read h, however far
    // Only an e's bar tells the ink, so a c is never put before an e (note 6).
    if (bar_pair(best[at], s[at]) && s[at] != 'e') continue;
    bool plain = true;
    for (int i = 0; i < at && ascender_pair(best[at], s[at]); ++i) plain = plain && short_letter(best[i]);
    if (!plain) continue;
    *k_out = k;
    *at_out = at;
    return true;
  }
  return false;
}

// A backslash read within LOOK_ALIKE_MARGIN of the best beside an upright stroke (I, l, 1, the
// stroke code) (note 8): its place, or -1.
int tied_backslash(const CandidateRecord *r) {
  int slash = -1;
  bool stroke = false;
  for (int k = 0; k < r->count && r->score[k] - r->score[0] <= LOOK_ALIKE_MARGIN; ++k) {
    const uint16_t *s = candidates_string(r, k);
    if (s == nullptr || s[0] == 0 || s[1] != 0) continue;
    if (s[0] == '\\') slash = k;
    stroke = stroke || s[0] == CODE_STROKE || s[0] == 'I' || s[0] == 'l' || s[0] == '1' || s[0] == '|';
  }
  return stroke ? slash : -1;
}

// Whether the ink stands upright (note 8): the middle of its top quarter lies over the middle of
// its bottom quarter, within an eighth of its height.
bool stands_upright(const Ink &ink) {
  if (ink.rows < LOOK_ALIKE_MIN_HEIGHT) return false;
  const int band = std::max(1, ink.rows / 4);
  // The sum of the ink's columns over rows from .. from + band, and how many pixels.
  const auto columns = [&](int from, long *sum, long *n) {
    *sum = *n = 0;
    for (int y = from; y < from + band; ++y)
      for (int x = 0; x < ink.cols; ++x)
        if (ink.at(y, x)) {
          *sum += x;
          ++*n;
        }
  };
  long top_sum = 0, top_n = 0, foot_sum = 0, foot_n = 0;
  columns(0, &top_sum, &top_n);
  columns(ink.rows - band, &foot_sum, &foot_n);
  if (top_n == 0 || foot_n == 0) return false;
  // |foot_sum / foot_n - top_sum / top_n| * 8 <= rows, without division.
  const long lean = foot_sum * top_n - top_sum * foot_n;
  return 8 * std::abs(lean) <= static_cast<long>(ink.rows) * top_n * foot_n;
}

constexpr int kOverhangPoor = 24;  // note 9: a cell reading no better than this may hold an overhang

// The first and the last-plus-one ink columns of rows from .. to - 1; false when they are blank.
bool rows_columns(const uint32_t *image, int width, int from, int to, int *left, int *right) {
  return image_columns_extent(image + static_cast<size_t>(from) * image_words(width), to - from, width, left, right) == 0;
}

// A one-letter reading, read poorly, of a letter reaching above the x-height: an ascender letter
// or an accented small letter (note 9).
bool overhang_reading(const CandidateRecord *r) {
  if (r->count <= 0 || r->score[0] < kOverhangPoor) return false;
  const uint16_t *best = candidates_string(r, 0);
  if (best == nullptr || best[0] == 0 || best[1] != 0) return false;
  switch (best[0]) {
    case 'b': case 'd': case 'h': case 'k': case 'l':
      return true;
    default:
      return best[0] >= 0xE0 && best[0] <= 0xFF && best[0] != 0xF7;
  }
}

bool x_height_letter(const uint16_t *s) {
  if (s == nullptr || s[0] == 0 || s[1] != 0) return false;
  switch (s[0]) {
    case 'a': case 'c': case 'e': case 'm': case 'n': case 'o': case 'r': case 's': case 'u': case 'v': case 'w':
    case 'x': case 'z':
      return true;
    default:
      return false;
  }
}

// The cell read again without the overhang at the top of its image (note 9), whose width pixels
// and ctx->rows rows. 1: the readings changed, 0: they did not, -1 after reporting.
int read_under_overhang(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell,
                        const uint32_t *cell_image, int width) {
  int first = 0, end = 0;
  if (look_alike_overhang(cell_image, ctx->rows, width, &first, &end) == 0) return 0;
  const int words = image_words(width);
  ServiceBuffer<uint32_t> buffer(ctx->mem, static_cast<size_t>(ctx->rows) * words);
  if (!buffer.ok()) return fail(LR_ERR_MEMORY);
  uint32_t *image = buffer.get();
  std::copy(cell_image, cell_image + static_cast<size_t>(ctx->rows) * words, image);
  std::fill(image + static_cast<size_t>(first) * words, image + static_cast<size_t>(end) * words, 0u);
  int c0 = 0, c1 = 0, w = 0;
  if (image_columns_extent(image, ctx->rows, width, &c0, &c1) != 0) return 0;
  if (rows_column_range(c0, c1, image, ctx->rows, words, image, &w) != 0) return fail(LR_ERR_CELL_IMAGE);
  CharCell *c = cell_at(cells, cell);
  CharCell again = *c;
  if (recognise_cell(ctx->mem, ctx->base, ctx->data, ctx->settings, 1, nullptr, image, ctx->rows, w,
                     cut_span_max_run(cuts, c->left_cut, c->right_cut), &again) != 0)
    return fail(LR_ERR_RECOGNISE);
  bool letter = false;  // an x-height letter reading better than the cell did
  for (int k = 0; k < again.candidates.count && again.candidates.score[k] < c->score && !letter; ++k)
    letter = x_height_letter(candidates_string(&again.candidates, k));
  if (!letter) return 0;
  candidates_merge(&again.candidates, &c->candidates, &c->candidates);
  c->score = static_cast<int16_t>(c->candidates.score[0]);
  c->top = again.top;
  c->bottom = again.bottom;
  return 1;
}

}  // namespace

extern "C" {

int look_alike_overhang(const uint32_t *image, int rows, int width, int *first, int *end) {
  if (image == nullptr || rows <= 0 || width <= 0 || first == nullptr || end == nullptr) return 0;
  int top = 0, bottom = 0;
  if (image_rows_extent(image, rows, width, &top, &bottom) != 0 || bottom - top < LOOK_ALIKE_MIN_HEIGHT) return 0;
  int l = 0, r = 0;
  const auto blank = [&](int y) { return !rows_columns(image, width, y, y + 1, &l, &r); };
  int parted = top + 1;
  while (parted < bottom && !blank(parted)) ++parted;
  int below = parted;
  while (below < bottom && blank(below)) ++below;
  const int height = bottom - top;
  if (below >= bottom || 3 * (parted - top) > height || 2 * (bottom - below) < height) return 0;
  int pl = 0, pr = 0, ll = 0, lr = 0;
  if (!rows_columns(image, width, top, parted, &pl, &pr) || !rows_columns(image, width, below, bottom, &ll, &lr))
    return 0;
  if (pl >= ll || 4 * (pr - ll) > lr - ll) return 0;
  *first = top;
  *end = parted;
  return 1;
}

int look_alike_shown(const uint32_t *image, int rows, int width, int a, int b) {
  const uint16_t reading[2] = {static_cast<uint16_t>(a), 0};
  return look_alike_shown_in(image, rows, width, reading, 0, b);
}

int look_alike_shown_in(const uint32_t *image, int rows, int width, const uint16_t *reading, int at, int other) {
  if (reading == nullptr || at < 0) return 0;
  for (int i = 0; i <= at; ++i)
    if (reading[i] == 0) return 0;
  const int code = reading[at];
  if (!look_alike_pair(code, other)) return 0;
  Ink ink;
  if (!ink_of(image, rows, width, &ink)) return 0;
  if (ascender_pair(code, other)) return ascender_shown(ink);
  Ink letter;
  if (!letter_ink(ink, reading, at, &letter)) return 0;
  return e_shown(letter, reading[1] == 0) ? 'e' : 0;
}

int path_settle_look_alikes(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr) return -1;
  if (ctx->image == nullptr || ctx->mem == nullptr) return 0;
  std::vector<int> path;
  if (!chosen_path_cells(cuts, cells, &path)) return 0;
  int changed = 0;
  for (const int cell : path) {
    int k = 0, at = 0;
    const int slash = tied_backslash(&cell_at(cells, cell)->candidates);
    const bool pair = look_alike_reading(&cell_at(cells, cell)->candidates, &k, &at);
    const bool overhang =
        ctx->data != nullptr && ctx->settings != nullptr && overhang_reading(&cell_at(cells, cell)->candidates);
    if (!pair && slash < 0 && !overhang) continue;
    const int left = cell_at(cells, cell)->left_cut, right = cell_at(cells, cell)->right_cut;
    ServiceBuffer<uint32_t> image(ctx->mem, static_cast<size_t>(ctx->rows) * image_words(cell_span_width(cuts, left, right)));
    if (!image.ok()) return fail(LR_ERR_MEMORY);
    int width = 0, origin = 0;
    const int rc = cell_image_cut(ctx->mem, nullptr, ctx->image, ctx->rows, ctx->words_per_row, cuts, left, right,
                                  nullptr, image.get(), &width, &origin);
    if (rc < 0) return fail(LR_ERR_CELL_IMAGE);
    if (rc != 0) continue;
    CandidateRecord *r = &cell_at(cells, cell)->candidates;
    if (overhang) {
      const int read = read_under_overhang(ctx, cuts, cells, cell, image.get(), width);
      if (read < 0) return -1;
      changed += read;
      if (read > 0) continue;
    }
    if (slash >= 0) {
      Ink ink;
      if (!ink_of(image.get(), ctx->rows, width, &ink) || !stands_upright(ink)) continue;
      r->score[slash] = std::min(CANDIDATE_NO_SCORE - 1, std::max(r->score[slash], r->score[0] + LOOK_ALIKE_MARGIN + 1));
      CandidateRecord none;
      candidates_clear(&none);
      candidates_merge(r, &none, r);
      cell_at(cells, cell)->score = static_cast<int16_t>(r->score[0]);
      ++changed;
      continue;
    }
    const int other = candidates_string(r, k)[at];
    if (look_alike_shown_in(image.get(), ctx->rows, width, candidates_string(r, 0), at, other) != other) continue;
    candidates_put_first(r, k);
    if (r->score[1] <= r->score[0]) r->score[1] = std::min(CANDIDATE_NO_SCORE - 1, r->score[0] + 1);
    cell_at(cells, cell)->score = static_cast<int16_t>(r->score[0]);
    ++changed;
  }
  return changed;
}

}  // extern "C"
