/*
 * shape_splits.cpp: splitting touching characters into shapes of the shape base's first page.
 *
 *   split_by_shapes, split_search, split_search_ranges, cell_set_from_shape
 *
 * Notes
 *  1. A search prepares the image once: the page's matching settings for splitting, the interior
 *     plane behind the bit rows, page 0's tree made current. The levels then call each other:
 *     split_search_ranges picks the widths a level may cut at, cut_by_shapes (shape_cut_search.h)
 *     cuts a known shape off the left and hands the rest back one level deeper.
 *  2. A whole cell first tries left parts up to a little more than half its width, so that the
 *     first character is found among the narrower shapes, and only then the wider ones.
 *  3. A split cell keeps its whole-cell reading in the lattice; the parts become new straight cuts
 *     (no profile, gap 0) at the parts' widths from the cell's left cut, and new cells that carry
 *     the results of their shapes and the parts' own ink rows.
 */
#include "engine/recognition/shape_splits.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/recognition/cell_images.h"
#include "engine/recognition/shape_tree.h"
#include "engine/recognition/word_segmentation.h"

namespace {

int fail(int module, int code) {
  engine_error(module, SEV_ERROR, code);
  return -1;
}


// A straight cut (no profile, gap 0) at `column` before cut `before`; -1 when no record is had.
int straight_cut(RecordPool *cuts, int before, int column, int rows) {
  const int c = pool_take(cuts, before);
  if (c < 0) return -1;
  CutRecord *k = cut_at(cuts, c);
  std::memset(reinterpret_cast<unsigned char *>(k) + sizeof(PoolLinks), 0, cut_record_size(rows) - sizeof(PoolLinks));
  k->left_edge = k->right_edge = static_cast<int16_t>(column);
  k->path_next = -1;
  k->first_cell = -1;
  return c;
}

// A cell from cut `from` to cut `to` with the result of page-0 record `record`, its ink rows
// top .. bottom, at the head of `from`'s chain. Its index, or -1 after reporting.
int part_cell(ShapeBase *base, RecordPool *cuts, RecordPool *cells, int from, int to, int record, int top,
              int bottom) {
  const int c = pool_take(cells, POOL_APPEND);
  if (c < 0) return fail(MOD_SHAPES, LR_ERR_RECORD);
  CharCell *cell = cell_at(cells, c);
  std::memset(reinterpret_cast<unsigned char *>(cell) + sizeof(PoolLinks), 0, sizeof(CharCell) - sizeof(PoolLinks));
  cell->left_cut = static_cast<int16_t>(from);
  cell->right_cut = static_cast<int16_t>(to);
  cell->shape = -1;
  cell->path_cells = -1;
  candidates_clear(&cell->candidates);
  if (cell_set_from_shape(base, record, &cell->candidates) != 0) {
    pool_unlink(cells, c);
    return -1;
  }
  cell->score = static_cast<int16_t>(cell->candidates.count > 0 ? cell->candidates.score[0] : CANDIDATE_NO_SCORE);
  cell->top = static_cast<int16_t>(top);
  cell->bottom = static_cast<int16_t>(std::max(top, bottom));
  cell_link_head(cuts, cells, from, c);
  return c;
}

}  // namespace

extern "C" {

int cell_set_from_shape(ShapeBase *base, int record, CandidateRecord *candidates) {
  if (base == nullptr || candidates == nullptr || record < 0) return fail(MOD_SHAPES, 182);
  if (shape_result_get(shapebase_pages(base), 0, record, candidates) != 0) return fail(MOD_SHAPES, 182);
  return 0;
}

int split_search_ranges(ShapeTableSlot *pages, int page, int depth, const uint32_t *image,
                        const MatchImage *descriptor, uint8_t *count, int16_t *records, int32_t *widths,
                        int32_t *tops, int32_t *bottoms) {
  if (count == nullptr) return -1;
  *count = 0;
  if (pages == nullptr || image == nullptr || descriptor == nullptr || depth < 0) return -1;
  const int w = descriptor->width;
  // 1. Nothing narrower than a part.
  if (w < SPLIT_MIN_PART) return 0;
  // 2. A remainder: one level deeper, any width.
  if (depth > 0) {
    if (depth + 1 > SPLIT_MAX_DEPTH) return 0;
    if (cut_by_shapes(pages, page, depth + 1, SPLIT_MIN_PART, w, image, descriptor, count, records, tops, bottoms,
                      widths) != 0)
      return fail(MOD_SPLIT, SPLIT_ERR_SEARCH);
    return 0;
  }
  // 3. A whole cell: note 2.
  const int half = w / 2 + 3;
  const int first_end = half < SPLIT_SECOND_RANGE ? w - SPLIT_MIN_PART : half;
  if (cut_by_shapes(pages, page, 1, SPLIT_MIN_PART, first_end, image, descriptor, count, records, tops, bottoms,
                    widths) != 0)
    return fail(MOD_SPLIT, SPLIT_ERR_SEARCH);
  if (*count > 0 || first_end == w - SPLIT_MIN_PART) return 0;
  if (cut_by_shapes(pages, page, 1, half, w - SPLIT_MIN_PART, image, descriptor, count, records, tops, bottoms,
                    widths) != 0)
    return fail(MOD_SPLIT, SPLIT_ERR_SEARCH);
  return 0;
}

int split_search(ShapeBase *base, const uint32_t *image, int rows, int width, uint8_t *count, int16_t *records,
                 int32_t *widths, int32_t *tops, int32_t *bottoms) {
  if (count == nullptr) return -1;
  *count = 0;
  if (base == nullptr || image == nullptr || records == nullptr || widths == nullptr || tops == nullptr ||
      bottoms == nullptr || rows < 1 || width < 1)
    return -1;
  // 1. A fresh attempt; images that are never split.
  cut_search_reset();
  ShapeTableSlot *pages = shapebase_pages(base);
  const int words = match_words(width);
  if (page_live_count(pages, 0) <= 1) return 0;
  if (width < 2 * SPLIT_MIN_PART || rows >= 2 * width || static_cast<long>(rows) * words > SHAPE_MAX_IMAGE_WORDS)
    return 0;
  // 2. Note 1: settings, plane and tree.
  if (match_settings_for_split(pages, 0, image, rows, width) != 0) return fail(MOD_SHAPES, 21);
  uint32_t piece[2 * SHAPE_MAX_IMAGE_WORDS];
  const size_t plane_words = static_cast<size_t>(rows) * words;
  std::memcpy(piece, image, sizeof(uint32_t) * plane_words);
  MatchImage d{};
  d.rows = static_cast<int16_t>(rows);
  d.width = static_cast<int16_t>(width);
  d.words = static_cast<int16_t>(words);
  d.size = static_cast<int16_t>(plane_words * 4);
  std::memset(piece + plane_words, 0, sizeof(uint32_t) * plane_words);
  if (interior_plane(piece, piece + plane_words, &d) != 0) return fail(MOD_SHAPES, 41);
  d.size = static_cast<int16_t>(2 * d.size);
  const ShapeTree *tree = shape_tree_current();
  if ((tree == nullptr || tree->pages != pages || tree->page != 0) && allblock(pages, 0) != 0)
    return fail(MOD_SHAPES, 485);
  // 3. The levels.
  if (split_search_ranges(pages, 0, 0, piece, &d, count, records, widths, tops, bottoms) != 0) {
    *count = 0;
    return fail(MOD_SPLIT, SPLIT_ERR_SEARCH);
  }
  // 4. One part is the whole image: no split.
  if (*count == 1) *count = 0;
  return 0;
}

int split_by_shapes(ShapeBase *base, const ClassifierSettings *, const uint32_t *image, int rows, int width,
                    RecordPool *cuts, int cut, RecordPool *cells) {
  if (image == nullptr || cuts == nullptr || cells == nullptr || rows <= 0 || rows > LINE_MAX_ROWS || width <= 0 ||
      cut < 0)
    return -1;
  if (base == nullptr) return 0;
  const int cell = cut_at(cuts, cut)->first_cell;
  if (cell < 0) return 0;
  const int right_cut = cell_at(cells, cell)->right_cut;
  // 1. The cell's ink rows, framed by two blank rows above and two below.
  int top = 0, bottom = 0;
  if (image_rows_extent(image, rows, width, &top, &bottom) != 0) return 0;
  const int words = image_words(width), height = bottom - top;
  if ((height + 4) * words > SHAPE_MAX_IMAGE_WORDS) return 0;
  uint32_t framed[SHAPE_MAX_IMAGE_WORDS] = {};
  std::memcpy(framed + 2 * words, image + static_cast<size_t>(top) * words, sizeof(uint32_t) * height * words);
  // 2, 3. The search.
  uint8_t count = 0;
  int16_t records[SPLIT_MAX_ENTRIES];
  int32_t widths[SPLIT_MAX_ENTRIES], tops[SPLIT_MAX_ENTRIES], bottoms[SPLIT_MAX_ENTRIES];
  if (split_search(base, framed, height + 4, width, &count, records, widths, tops, bottoms) != 0) return -1;
  if (count < 2) return 0;
  // 4. Note 3: the characters from the left, each up to a new straight cut.
  int previous = cut;
  for (int e = count - 1; e >= 1; --e) {
    const int column = cut_at(cuts, previous)->right_edge + widths[e];
    const int next = straight_cut(cuts, right_cut, column, rows);
    if (next < 0) return fail(MOD_SHAPES, LR_ERR_RECORD);
    if (part_cell(base, cuts, cells, previous, next, records[e], top + tops[e], bottom - bottoms[e]) < 0) return -1;
    previous = next;
  }
  // 5. The rightmost character up to the cell's right cut.
  if (part_cell(base, cuts, cells, previous, right_cut, records[0], top + tops[0], bottom - bottoms[0]) < 0) return -1;
  return 1;
}

}  // extern "C"
