/*
 * shape_cut_search.cpp: cutting a wide piece into shapes the shape base already knows.
 *
 *   cut_by_shapes, cut_search_reset, cut_search_accepted
 *   trim_blank_rows, crop_width, image_right_part, first_ink_limit, find_leftmost_ink
 *
 * Notes on one search level (cut_by_shapes)
 *  1. The piece is copied, narrowed to the widest left part allowed and trimmed to its ink rows.
 *     The page's tree names a candidate shape for the copy and the largest column its pixel tests
 *     looked at; a left part narrower than that column, than the first ink of the copy's first and
 *     last rows, or than the lowest width allowed cannot be the shape.
 *  2. The left part is compared with the shape at the shape's width and one and two pixels either
 *     side. A match close to the whole piece's width takes the whole piece; any other match cuts
 *     the piece there and hands the rest to the next level, which must succeed for the cut to
 *     stand.
 *  3. When no width works the copy is narrowed to the lowest width that could hold the shape and
 *     the tree is asked again; every round narrows the copy, so the search ends.
 *  4. At most SPLIT_MAX_ACCEPTED comparisons are accepted in one splitting attempt, which bounds
 *     the work of pieces that match at many places without splitting.
 */
#include "engine/recognition/shape_cut_search.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/recognition/shape_splits.h"
#include "engine/recognition/shape_tree.h"

namespace {

enum { PIECE_WORDS = SHAPE_MAX_IMAGE_BYTES / 4 };

int g_accepted = 0;
uint32_t g_work[2048];  // the comparators' work area

int fail_split(int code) {
  engine_error(MOD_SPLIT, SEV_ERROR, code);
  return -1;
}

int fail_shapes(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

uint32_t last_word_mask(int width) {
  const int bits = width % 32;
  return bits == 0 ? ~0u : ~0u << (32 - bits);
}

bool has_plane(const MatchImage *d) { return d->size == 2 * d->rows * d->words * 4; }

bool row_has_ink(const uint32_t *row, const MatchImage *d) {
  for (int w = 0; w < d->words; ++w) {
    const uint32_t v = w == d->words - 1 ? row[w] & last_word_mask(d->width) : row[w];
    if (v != 0) return true;
  }
  return false;
}

// The leftmost ink column of a row inside the width, -1 when blank.
int row_leftmost(const uint32_t *row, const MatchImage *d) {
  for (int w = 0; w < d->words; ++w) {
    const uint32_t v = w == d->words - 1 ? row[w] & last_word_mask(d->width) : row[w];
    if (v == 0) continue;
    int c = 0;
    find_leftmost_ink(v, &c);
    return 32 * w + c;
  }
  return -1;
}

// A piece the matcher can take: both planes within SHAPE_MAX_IMAGE_BYTES.
bool piece_ok(const MatchImage *d) {
  return d->rows >= 1 && d->width >= 1 && d->words == match_words(d->width) &&
         2L * d->rows * d->words * 4 <= SHAPE_MAX_IMAGE_BYTES && d->size == 2 * d->rows * d->words * 4;
}

// Record r's image (locked) and descriptor; NULL when it cannot be had or the matcher cannot read
// it (bits and plane of at most SHAPE_MAX_IMAGE_WORDS words each).
const uint32_t *shape_piece(ShapeTableSlot *pages, int page, int r, MatchImage *d) {
  ShapeGeometry g;
  const uint32_t *image = shape_image_get(pages, page, r, &g);
  if (image == nullptr) return nullptr;
  d->rows = static_cast<int16_t>(g.rows);
  d->width = static_cast<int16_t>(g.width);
  d->words = static_cast<int16_t>(match_words(g.width));
  d->size = static_cast<int16_t>(g.length);
  d->halvings = static_cast<int16_t>(g.halvings);
  d->density = static_cast<int16_t>(g.density);
  const long plane_words = static_cast<long>(d->rows) * d->words;
  if (g.width < 1 || g.rows < 1 || plane_words > SHAPE_MAX_IMAGE_WORDS || g.length < plane_words * 8) {
    shape_image_release(pages, page, r);
    return nullptr;
  }
  return image;
}

}  // namespace

extern "C" {

void cut_search_reset(void) { g_accepted = 0; }
int cut_search_accepted(void) { return g_accepted; }

int find_leftmost_ink(uint32_t word, int *column) {
  if (column == nullptr || word == 0) return -1;
  int lo = 0, hi = 31;
  while (hi >= lo) {
    const int mid = (lo + hi) / 2;
    // Ink in columns 0 .. mid (bits 31 .. 31 - mid).
    const uint32_t span = ~0u << (31 - mid);
    if (word & span) {
      if (word & (0x80000000u >> lo)) {
        *column = lo;
        return 0;
      }
      lo = lo + 1;
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  *column = lo;
  return 0;
}

int first_ink_limit(const uint32_t *bits, const MatchImage *d, int *column) {
  if (bits == nullptr || d == nullptr || column == nullptr || d->rows < 5 || d->words < 1) return -1;
  const int first = row_leftmost(bits + 2 * d->words, d);
  const int last = row_leftmost(bits + static_cast<size_t>(d->rows - 3) * d->words, d);
  if (first < 0 || last < 0) return -1;
  *column = std::max(first, last);
  return 0;
}

uint32_t *trim_blank_rows(uint32_t *bits, MatchImage *d, int32_t *above, int32_t *below) {
  if (bits == nullptr || d == nullptr || above == nullptr || below == nullptr || d->rows < 1 || d->words < 1)
    return nullptr;
  const int rows = d->rows, words = d->words;
  const bool plane = has_plane(d);
  int first = -1;
  for (int y = 2; y < rows && first < 0; ++y)
    if (row_has_ink(bits + static_cast<size_t>(y) * words, d)) first = y;
  if (first < 0) return nullptr;
  int last = first;
  for (int y = rows - 3; y > first; --y)
    if (row_has_ink(bits + static_cast<size_t>(y) * words, d)) {
      last = y;
      break;
    }
  // Two rows kept above the first ink row and two below the last one.
  const int removed_top = first - 2;
  const int end = std::min(rows, last + 3);
  const int removed_bottom = rows - end;
  const int kept = end - removed_top;
  uint32_t *start = bits + static_cast<size_t>(removed_top) * words;
  if (plane) {
    const uint32_t *plane_rows = bits + static_cast<size_t>(rows) * words + static_cast<size_t>(removed_top) * words;
    std::memmove(start + static_cast<size_t>(kept) * words, plane_rows, sizeof(uint32_t) * kept * words);
  }
  *above += removed_top;
  *below += removed_bottom;
  d->rows = static_cast<int16_t>(kept);
  d->size = static_cast<int16_t>((plane ? 2 : 1) * kept * words * 4);
  return start;
}

uint32_t *crop_width(int new_width, uint32_t *bits, MatchImage *d) {
  if (bits == nullptr || d == nullptr || new_width < 1 || new_width > d->width) return nullptr;
  const int old_words = d->words, new_words = match_words(new_width);
  d->width = static_cast<int16_t>(new_width);
  if (new_words == old_words) return bits;
  const bool plane = has_plane(d);
  const int rows = d->rows;
  const int planes = plane ? 2 : 1;
  // Rows are packed forward: every destination lies at or before its source.
  for (int p = 0; p < planes; ++p)
    for (int y = 0; y < rows; ++y) {
      const uint32_t *src = bits + static_cast<size_t>(p * rows + y) * old_words;
      uint32_t *dst = bits + static_cast<size_t>(p * rows + y) * new_words;
      std::memmove(dst, src, sizeof(uint32_t) * new_words);
    }
  d->words = static_cast<int16_t>(new_words);
  d->size = static_cast<int16_t>(planes * rows * new_words * 4);
  return bits;
}

uint32_t *image_right_part(int first_column, const uint32_t *src, const MatchImage *sd, uint32_t *dst,
                           MatchImage *dd) {
  if (src == nullptr || sd == nullptr || dst == nullptr || dd == nullptr || first_column < 0 ||
      first_column >= sd->width)
    return nullptr;
  const int rows = sd->rows, words = sd->words;
  const int width = sd->width - first_column, out_words = match_words(width);
  const int planes = has_plane(sd) ? 2 : 1;
  const int shift = first_column % 32, skip = first_column / 32;
  const uint32_t mask = last_word_mask(width);
  for (int p = 0; p < planes; ++p)
    for (int y = 0; y < rows; ++y) {
      const uint32_t *in = src + static_cast<size_t>(p * rows + y) * words;
      uint32_t *out = dst + static_cast<size_t>(p * rows + y) * out_words;
      for (int j = 0; j < out_words; ++j) {
        const int w = skip + j;
        uint32_t v = in[w] << shift;
        if (shift != 0 && w + 1 < words) v |= in[w + 1] >> (32 - shift);
        out[j] = v;
      }
      out[out_words - 1] &= mask;
    }
  dd->rows = static_cast<int16_t>(rows);
  dd->width = static_cast<int16_t>(width);
  dd->words = static_cast<int16_t>(out_words);
  dd->size = static_cast<int16_t>(planes * rows * out_words * 4);
  dd->halvings = sd->halvings;
  dd->density = sd->density;
  return dst;
}

int cut_by_shapes(ShapeTableSlot *pages, int page, int depth, int lowest, int highest, const uint32_t *bits,
                  const MatchImage *descriptor, uint8_t *count, int16_t *shapes, int32_t *above, int32_t *below,
                  int32_t *widths) {
  if (count == nullptr) return -1;
  *count = 0;
  if (pages == nullptr || bits == nullptr || descriptor == nullptr || shapes == nullptr || above == nullptr ||
      below == nullptr || widths == nullptr)
    return -1;
  // The copy's work area holds SHAPE_MAX_IMAGE_BYTES of bits and plane.
  if (!piece_ok(descriptor)) return fail_shapes(LR_ERR_MEMORY);
  const int w = descriptor->width;
  int s = lowest, e = highest;
  // 1. The copy, no wider than the widest left part.
  uint32_t buffer[PIECE_WORDS];
  std::memcpy(buffer, bits, static_cast<size_t>(descriptor->size));
  MatchImage cd = *descriptor;
  if (e < w) {
    if (e < 1) return 0;
    crop_width(e, buffer, &cd);
  } else {
    e = w;
  }
  // 2. Its ink rows, and the first ink of its first and last rows.
  int32_t top_trim = 0, bottom_trim = 0;
  uint32_t *copy = trim_blank_rows(buffer, &cd, &top_trim, &bottom_trim);
  if (copy == nullptr) return fail_split(SPLIT_ERR_NO_INK);
  int limit = 0;
  if (first_ink_limit(copy, &cd, &limit) != 0) return fail_split(SPLIT_ERR_FIRST_INK);
  // 3.
  if (s >= e) return 0;
  for (;;) {
    // 4. The tree's shape for the copy, and the page's matching settings for it.
    int record = -1, widest = 0;
    if (tree_search(pages, page, copy, &cd, &record, &widest) != 0) return fail_shapes(105);
    if (record < 0) return 0;
    MatchImage sd;
    const uint32_t *shape = shape_piece(pages, page, record, &sd);
    if (shape == nullptr) return fail_shapes(157);
    const int settings = match_settings_for_split(pages, page, shape, sd.rows, sd.width);
    shape_image_release(pages, page, record);
    if (settings != 0) return fail_split(SPLIT_ERR_SETTINGS);
    // 5. The narrowest and the widest left part.
    int h = std::max({widest + 1, limit, s});
    const int u = cd.width;
    if (h == u) h = h - 1;
    // 6. Shapes too low never cut.
    if (2 * sd.rows < 2 * SPLIT_MIN_SHAPE_ROWS) return 0;
    // 7. The shape's width and one and two pixels either side.
    static const int kOffsets[] = {0, 1, -1, 2, -2};
    for (int offset : kOffsets) {
      const int m = sd.width + offset;
      if (m < h || m > u) continue;
      if (g_accepted >= SPLIT_MAX_ACCEPTED) return 0;
      shape = shape_piece(pages, page, record, &sd);
      if (shape == nullptr) return fail_shapes(157);
      // The copy taken m pixels wide; with fewer words per row its rows are packed in a scratch copy.
      MatchImage left = cd;
      const uint32_t *left_bits = copy;
      uint32_t narrowed[PIECE_WORDS];
      if (match_words(m) == cd.words) {
        left.width = static_cast<int16_t>(m);
      } else {
        std::memcpy(narrowed, copy, static_cast<size_t>(cd.size));
        crop_width(m, narrowed, &left);
        left_bits = narrowed;
      }
      int32_t counted = 0;
      const int compared = shape_compare_shifts(SPLIT_THRESHOLD, left_bits, &left, shape, &sd, g_work, &counted);
      shape_image_release(pages, page, record);
      if (compared != 0) return fail_shapes(49);
      if (counted > SPLIT_THRESHOLD) continue;
      ++g_accepted;
      // Note 2: the whole piece.
      if (m >= w - SPLIT_WHOLE_SLACK && m <= w + SPLIT_WHOLE_SLACK) {
        shapes[0] = static_cast<int16_t>(record);
        above[0] = top_trim;
        below[0] = bottom_trim;
        widths[0] = w;
        *count = 1;
        return 0;
      }
      // The rest of the piece goes to the next level.
      uint32_t rest_buffer[PIECE_WORDS];
      MatchImage rd;
      if (image_right_part(m, bits, descriptor, rest_buffer, &rd) == nullptr) continue;
      int32_t rest_above = 0, rest_below = 0;
      const uint32_t *rest = trim_blank_rows(rest_buffer, &rd, &rest_above, &rest_below);
      if (rest == nullptr) return fail_split(SPLIT_ERR_NO_INK);
      uint8_t n = 0;
      if (split_search_ranges(pages, page, depth, rest, &rd, &n, shapes, widths, above, below) != 0)
        return fail_split(SPLIT_ERR_SEARCH);
      if (n == 0) continue;
      if (n >= SPLIT_MAX_ENTRIES) return 0;
      for (int i = 0; i < n; ++i) {
        above[i] += rest_above;
        below[i] += rest_below;
      }
      // The left part, trimmed once more.
      crop_width(m, copy, &cd);
      copy = trim_blank_rows(copy, &cd, &top_trim, &bottom_trim);
      if (copy == nullptr) return fail_split(SPLIT_ERR_NO_INK);
      shapes[n] = static_cast<int16_t>(record);
      above[n] = top_trim;
      below[n] = bottom_trim;
      widths[n] = m;
      *count = static_cast<uint8_t>(n + 1);
      return 0;
    }
    // 8. Note 3: a narrower copy.
    if (s >= h) return 0;
    crop_width(h, copy, &cd);
    if (h == limit) {
      copy = trim_blank_rows(copy, &cd, &top_trim, &bottom_trim);
      if (copy == nullptr) return fail_split(SPLIT_ERR_NO_INK);
      if (first_ink_limit(copy, &cd, &limit) != 0) return fail_split(SPLIT_ERR_FIRST_INK);
    }
  }
}

}  // extern "C"
