/*
 * column_gutters.h: whether two pieces of text that lie side by side belong to two columns.
 *
 *   GutterBox            a box (left, right, top, bottom) of a line or block
 *   layout_column_gutter the white band between two side-by-side boxes runs down the area as a
 *                        column gutter, with text on both of its sides
 *   GutterIndex          the same question asked many times over one component store: the
 *                        components taking part kept in an index by rows, built once
 *
 * Block finding joins pieces of a text row whose gap is below the character size, and block
 * merging joins low blocks side by side. A narrow gutter between two columns (a few millimetres,
 * as office programs set them) is as wide as that, so the passes ask here before they join across
 * a gap: a gap that continues as a white band over several text rows above and below, with text
 * ending at its left side and starting at its right side on those rows, is a gutter and is not
 * crossed. A gap between words never is: the word gaps of the rows above and below do not line up
 * with it for long.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_COLUMN_GUTTERS_H
#define QUILLORA_ENGINE_LAYOUT_COLUMN_GUTTERS_H

#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GutterBox {
  int left, right, top, bottom;
} GutterBox;

/* 1 when a column gutter separates the boxes a and b, which must share rows and not overlap
 * across (either may be the left one); 0 otherwise, also for bad arguments or when work memory
 * cannot be had. components: the AreaComponent store of the area; size: its character size. */
int layout_column_gutter(const MemCallbacks *ops, RecordPool *components, int size, GutterBox a, GutterBox b);

#ifdef __cplusplus
}

#include "engine/layout/layout_util.h"

namespace layout_internal {

/* Answers layout_column_gutter's question for one component store, over and over: the components
 * that take part are gathered once, ordered by their top rows and in strips of columns, so that
 * each question looks only at those near its rows, and answers are remembered. The index is
 * gathered again when the store's count, ends or high-water mark changed since the last
 * question; after any other change (a component moved, or one released and another taken in
 * its place) the caller calls reset(). */
class GutterIndex {
 public:
  GutterIndex(const MemCallbacks *ops, RecordPool *components);
  ~GutterIndex();
  GutterIndex(const GutterIndex &) = delete;
  GutterIndex &operator=(const GutterIndex &) = delete;

  /* As layout_column_gutter(ops, components, size, a, b). */
  int gutter(int size, GutterBox a, GutterBox b);
  void reset() { built_ = false; }

  struct Piece;
  struct Entry {
    int16_t left, right, top, bottom;
    int16_t component;  // index in the store
    int16_t spare;
    int32_t rank;       // place in the store's order
  };

 private:
  bool current() const;
  bool build();
  int ask(int size, const GutterBox &l, const GutterBox &r);
  template <typename Visit>
  void visit_rows(int from, int to, Visit visit);
  template <typename Visit>
  void visit_columns(int x0, int x1, int from, int to, Visit visit);

  const MemCallbacks *ops_;
  RecordPool *components_;
  bool built_ = false;
  const unsigned char *storage_ = nullptr;
  int count_ = -1, first_ = -1, last_ = -1, high_water_ = -1;
  WorkArray<Entry> by_top_;          // the components not taller than a limit, by top row
  WorkArray<Entry> tall_;            // the taller ones, in the store's order
  WorkArray<Entry> by_column_;       // those of by_top_ again, in strips of columns, each by top row
  WorkArray<int32_t> column_start_;  // where each strip begins in by_column_, and the end
  WorkArray<Entry> by_rank_;                 // all of them in the store's order
  WorkArray<uint64_t> above_marks_, below_marks_;  // a bit for each, by place in the store
  WorkArray<Entry> above_, below_;
  WorkArray<Piece> left_pieces_, right_pieces_, row_pieces_;
  WorkArray<int16_t> gaps_;
  // Answers already given since the index was gathered (the passes ask again about the same
  // pairs after every join): open addressing, keys of the size and the two boxes.
  struct Answer {
    int32_t key[9];
    int8_t used, value;
  };
  int remembered(const int32_t (&key)[9]) const;
  void remember(const int32_t (&key)[9], int value);
  WorkArray<Answer> answers_;
  size_t answer_count_ = 0;
};

}  // namespace layout_internal
#endif

#endif
