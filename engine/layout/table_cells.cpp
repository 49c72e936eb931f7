/*
 * table_cells.cpp: the cells of table blocks, laid on a grid of row and column lines.
 *
 *   table_build_cells, rules_release_owned, rules_clear_owner
 *
 * Notes
 *  1. Cells. The components of each sub-block are gathered into cell blocks: a cell block grows
 *     from its first component over the components that start above its bottom and lie less than
 *     1.5 character sizes beside it; attached marks follow their base. Cell blocks that overlap,
 *     or a thin one just above another, are merged; a vertical rule well inside a cell block cuts
 *     it in two. Every text line of a cell block then becomes one cell (a line lower than 16 rows
 *     gets a cell 16 rows high around its middle).
 *  2. Grid lines of one direction (rows: tops and bottoms; columns: lefts and rights). A line lies
 *     in each gap where cells end and the next start; its edges are the gap (the last end before
 *     the start, and the start), its position their middle. The table's rules become lines (a
 *     line whose gap holds a rule moves onto it; a rule elsewhere gets a line of its own), and the
 *     last line is a sentinel at the far edge. Each cell is then snapped outwards to the lines:
 *     its start to the last line at or before it, its end to the first at or after it.
 *  3. Clean-up. Lines that only end cells, or only start them, are given up by moving those cells
 *     to the nearest line that is a rule or shared by several cells (columns first widen single
 *     cells as far as no other cell is in the way). Lines that neither hold a rule nor start nor
 *     end a cell go. Two lines closer than 32 with no cell running exactly from one to the other
 *     (and not both rules) are merged at the position of the one that more cells use.
 *  4. Empty places of the grid (a rectangle between neighbouring row and column lines that no cell
 *     touches) get empty cells, in a sub-block of their own.
 *  5. A table is kept when it has at least `minimum` cells and either enough runs for its area or
 *     columns aligned well enough for its width: the alignment score adds, for every inner column
 *     line, +256 when every text cell at it starts there and -256 when every one runs across it;
 *     the content width is the grid's width without the column gaps.
 *  6. The grid of one table lives in two temporary pools; the cells keep their line numbers only.
 *     A line that already holds a rule is not moved onto a second rule of the same gap: that rule
 *     gets a line of its own, so that no rule loses its line.
 */
#include "engine/layout/table_cells.h"

#include <algorithm>
#include <climits>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/line_structure.h"

using layout_internal::clamp16;
using layout_internal::gap;
using layout_internal::pool_free;
using layout_internal::rec;
using layout_internal::signed_gap;
using layout_internal::WorkArray;

namespace {

// A row or column line of a table's grid.
struct GridLine {
  int16_t prev, next;
  int16_t low, high, position;  // the gap in which the line lies, and its place
  int16_t rule;                 // 1 when a rule line lies on it
  int16_t ends, starts;         // cells ending and starting at it
  int16_t number;               // its number in the list, given at the end
  int16_t flag;                 // working flag of the merging of close lines
};

// A pool of ours, destroyed with its scope.
struct TempPool {
  RecordPool *pool = nullptr;
  TempPool() = default;
  TempPool(const TempPool &) = delete;
  TempPool &operator=(const TempPool &) = delete;
  ~TempPool() {
    if (pool != nullptr) pool_free(pool);
  }
};

bool overlap(int l1, int r1, int t1, int b1, int l2, int r2, int t2, int b2) {
  return signed_gap(l1, r1, l2, r2) < 0 && signed_gap(t1, b1, t2, b2) < 0;
}

// A fresh block record before `position` (POOL_APPEND at the end), every index field -1.
int new_block(RecordPool *pool, int position) {
  const int k = pool_take(pool, position);
  if (k < 0) return -1;
  LayoutComponent *b = rec<LayoutComponent>(pool, k);
  const int16_t prev = b->prev, next = b->next;
  *b = LayoutComponent{};
  b->prev = prev;
  b->next = next;
  b->first_member = b->last_member = b->parent = b->next_sibling = -1;
  return k;
}

// A component joins a block's member chain at its end; box, sums and count follow.
void block_add_member(RecordPool *blocks, int block, RecordPool *components, int m) {
  LayoutComponent *b = rec<LayoutComponent>(blocks, block);
  AreaComponent *c = rec<AreaComponent>(components, m);
  if (b->member_count <= 0) {
    b->left = c->left;
    b->right = c->right;
    b->top = c->top;
    b->bottom = c->bottom;
    b->first_member = static_cast<int16_t>(m);
  } else {
    b->left = std::min(b->left, c->left);
    b->right = std::max(b->right, c->right);
    b->top = std::min(b->top, c->top);
    b->bottom = std::max(b->bottom, c->bottom);
    rec<AreaComponent>(components, b->last_member)->next_member = static_cast<int16_t>(m);
  }
  b->last_member = static_cast<int16_t>(m);
  b->member_count = clamp16(static_cast<long>(std::max<int16_t>(b->member_count, 0)) + 1);
  b->sum_runs += c->run_count;
  b->sum_splits += c->split_count;
  b->sum_pixels += c->pixel_count;
  b->sum_perimeters += c->perimeter;
  c->next_member = -1;
  c->owner = static_cast<int16_t>(block);
}

// The work of table_build_cells for one table block.
class Table {
 public:
  Table(const AnalysisContext *context, int table, RecordPool *blocks, RecordPool *horizontal, RecordPool *vertical,
        RecordPool *cells, RecordPool *lines, RecordPool *components)
      : context_(context),
        ops_(context->ops),
        t_(table),
        blocks_(blocks),
        horizontal_(horizontal),
        vertical_(vertical),
        cells_(cells),
        lines_(lines),
        components_(components),
        rules_h_(context->ops),
        rules_v_(context->ops),
        table_cells_(context->ops),
        rule_rows_(context->ops) {}

  int run(int minimum, int ratio);

 private:
  LayoutComponent *B(int i) const { return rec<LayoutComponent>(blocks_, i); }
  LayoutBlock *K(int i) const { return rec<LayoutBlock>(cells_, i); }
  TextLine *L(int i) const { return rec<TextLine>(lines_, i); }
  AreaComponent *C(int i) const { return rec<AreaComponent>(components_, i); }
  RuleLine *R(bool rows, int i) const { return rec<RuleLine>(rows ? horizontal_ : vertical_, i); }

  // Cells of a sub-block (note 1).
  int sub_block_cells(int s);
  int gather_cell_blocks(int s, RecordPool *cb);
  void merge_cell_blocks(RecordPool *cb);
  int split_by_rules(RecordPool *cb);
  int cells_from_lines(int s, RecordPool *cb);

  // The grid (notes 2 to 4).
  bool collect_table_cells();
  bool cells_overlap() const;
  int build_grid();
  int grid_lines(bool rows, int lo, int hi, TempPool *g);
  int grid_rules(bool rows, RecordPool *g);
  void grid_snap(bool rows, RecordPool *g);
  void set_start(bool rows, RecordPool *g, int cell, int line);
  void set_end(bool rows, RecordPool *g, int cell, int line);
  void row_cleanup(RecordPool *g);
  void column_cleanup(RecordPool *g);
  bool blocked(int cell, int lo, int hi) const;
  void release_empty(RecordPool *g);
  void compute_flag(bool rows, RecordPool *g, int line);
  void merge_close(bool rows, RecordPool *g);
  int empty_cells(RecordPool *rows, RecordPool *columns);
  int number_and_borders(RecordPool *rows, RecordPool *columns);

  // Keeping or giving up the table.
  int flatten();
  int sort_cells(WorkArray<int16_t> &order);
  void dissolve();

  const AnalysisContext *context_;
  const MemCallbacks *ops_;
  int t_;
  RecordPool *blocks_, *horizontal_, *vertical_, *cells_, *lines_, *components_;
  WorkArray<int16_t> rules_h_, rules_v_;  // the table's rules by position
  WorkArray<int16_t> table_cells_;        // every cell of the table's sub-blocks
  WorkArray<uint8_t> rule_rows_;          // by row line number: 1 when a rule lies on it
  int extent_left_ = 0, extent_right_ = 0, extent_top_ = 0, extent_bottom_ = 0;
  int cell_count_ = 0;
  int64_t alignment_ = 256, content_width_ = 0;
};

// ---- cells of a sub-block --------------------------------------------------------------------

int Table::gather_cell_blocks(int s, RecordPool *cb) {
  const int a = B(t_)->size;
  const int16_t cell_type = static_cast<int16_t>(B(s)->type & ~(BLOCK_TABLE | BLOCK_COMPOUND));
  WorkArray<int16_t> members(ops_);
  WorkArray<int16_t> cell_of(ops_);  // the cell block of each member, -1 none yet
  int guard = pool_high_water(components_) + 1;
  for (int m = B(s)->first_member; m >= 0 && guard-- > 0; m = C(m)->next_member) {
    if (!members.push(static_cast<int16_t>(m)) || !cell_of.push(-1)) return layout_error(LAYOUT_ERR_MEMORY);
  }
  LayoutComponent *sub = B(s);
  sub->first_member = sub->last_member = -1;
  sub->member_count = 0;
  const size_t n = members.size();
  for (size_t i = 0; i < n; ++i) {
    if (cell_of[i] >= 0 || C(members[i])->component_class == COMPONENT_ATTACHED) continue;
    const int k = new_block(cb, POOL_APPEND);
    if (k < 0) return layout_error(LAYOUT_ERR_RECORD);
    LayoutComponent *blk = rec<LayoutComponent>(cb, k);
    blk->type = cell_type;
    blk->parent = static_cast<int16_t>(s);
    blk->size = static_cast<int16_t>(a);
    block_add_member(cb, k, components_, members[i]);
    cell_of[i] = static_cast<int16_t>(k);
    for (bool added = true; added;) {
      added = false;
      for (size_t j = i + 1; j < n; ++j) {
        const AreaComponent *c = C(members[j]);
        const LayoutComponent *now = rec<LayoutComponent>(cb, k);
        if (c->top >= now->bottom) break;
        if (cell_of[j] >= 0 || c->component_class == COMPONENT_ATTACHED) continue;
        if (2 * gap(now->left, now->right, c->left, c->right) >= 3 * a) continue;
        block_add_member(cb, k, components_, members[j]);
        cell_of[j] = static_cast<int16_t>(k);
        added = true;
      }
    }
  }
  // Attached marks follow their base.
  for (size_t i = 0; i < n; ++i) {
    if (cell_of[i] >= 0) continue;
    const int base = C(members[i])->attached_to;
    int home = -1;
    for (size_t j = 0; j < n && base >= 0; ++j) {
      if (members[j] == base) home = cell_of[j];
    }
    if (home < 0) return layout_error(LAYOUT_ERR_TABLE_CELL_BLOCKS);
    block_add_member(cb, home, components_, members[i]);
    cell_of[i] = static_cast<int16_t>(home);
  }
  return 0;
}

void Table::merge_cell_blocks(RecordPool *cb) {
  for (bool changed = true; changed;) {
    changed = false;
    for (int x = pool_first(cb); x >= 0 && !changed; x = pool_next(cb, x)) {
      for (int y = pool_next(cb, x); y >= 0; y = pool_next(cb, y)) {
        const LayoutComponent *p = rec<LayoutComponent>(cb, x), *q = rec<LayoutComponent>(cb, y);
        if (gap(p->left, p->right, q->left, q->right) != 0) continue;
        const int below = q->top - p->bottom;
        const bool thin = p->bottom - p->top <= 10 || q->bottom - q->top <= 10;
        if (gap(p->top, p->bottom, q->top, q->bottom) != 0 && !(below > 0 && below <= 8 && thin)) continue;
        for (int m = q->first_member; m >= 0;) {
          const int next = C(m)->next_member;
          block_add_member(cb, x, components_, m);
          m = next;
        }
        pool_unlink(cb, y);
        changed = true;
        break;
      }
    }
  }
}

int Table::split_by_rules(RecordPool *cb) {
  for (int k = pool_first(cb); k >= 0;) {
    int current = k;
    for (int16_t r : rules_v_) {
      const RuleLine rule = *R(false, r);
      const LayoutComponent blk = *rec<LayoutComponent>(cb, current);
      if (rule.position - blk.left <= 32 || blk.right - rule.position <= 32) continue;
      if (rule.start > blk.top || rule.end < blk.bottom) continue;
      int left_count = 0, right_count = 0;
      for (int m = blk.first_member; m >= 0; m = C(m)->next_member) {
        ((C(m)->left + C(m)->right) / 2 < rule.position ? left_count : right_count) += 1;
      }
      if (left_count == 0 || right_count == 0) continue;  // the split is undone
      const int left = new_block(cb, current);
      const int right = left >= 0 ? new_block(cb, current) : -1;
      if (right < 0) return layout_error(LAYOUT_ERR_RECORD);
      for (int part : {left, right}) {
        LayoutComponent *p = rec<LayoutComponent>(cb, part);
        p->type = blk.type;
        p->parent = blk.parent;
        p->size = blk.size;
      }
      for (int m = blk.first_member; m >= 0;) {
        const int next = C(m)->next_member;
        block_add_member(cb, (C(m)->left + C(m)->right) / 2 < rule.position ? left : right, components_, m);
        m = next;
      }
      pool_unlink(cb, current);
      current = right;
    }
    k = pool_next(cb, current);
  }
  return 0;
}

int Table::cells_from_lines(int s, RecordPool *cb) {
  const int table_top = B(t_)->top, table_bottom = B(t_)->bottom;
  for (int k = pool_first(cb); k >= 0; k = pool_next(cb, k)) {
    int previous = -1;
    int guard = pool_high_water(lines_) + 1;
    for (int l = rec<LayoutComponent>(cb, k)->first_member; l >= 0 && guard-- > 0;) {
      const int next_line = L(l)->next_line;
      const int c = pool_take(cells_, POOL_APPEND);
      if (c < 0) return layout_error(LAYOUT_ERR_RECORD);
      const TextLine line = *L(l);
      LayoutBlock *cell = K(c);
      const int16_t prev = cell->prev, next = cell->next;
      *cell = LayoutBlock{};
      cell->prev = prev;
      cell->next = next;
      cell->left = line.left;
      cell->right = line.right;
      cell->top = line.top;
      cell->bottom = line.bottom;
      if (line.bottom - line.top < 16) {
        const int middle = (line.top + line.bottom) / 2;
        cell->top = clamp16(std::max(middle - 8, table_top));
        cell->bottom = clamp16(std::min(middle + 8, table_bottom));
      }
      cell->size = rec<LayoutComponent>(cb, k)->size;
      cell->sum_runs = line.sum_runs;
      cell->sum_splits = line.sum_splits;
      cell->sum_pixels = line.sum_pixels;
      cell->sum_perimeters = line.sum_perimeters;
      cell->first_line = cell->last_line = static_cast<int16_t>(l);
      cell->line_count = 1;
      cell->table = static_cast<int16_t>(s);
      cell->next_cell = -1;
      cell->left_column = cell->right_column = cell->top_row = cell->bottom_row = -1;
      TextLine *t = L(l);
      t->block = static_cast<int16_t>(c);
      t->prev_line = t->next_line = -1;
      // A line whose next line starts inside it keeps the rows of its own members only. (A line
      // all of whose members reach into the next keeps its box.)
      if (next_line >= 0 && L(next_line)->top < line.bottom) {
        int top = line.bottom, bottom = line.top;
        for (int m = line.first_member; m >= 0; m = C(m)->next_member) {
          if (C(m)->shared_count != 0) continue;
          top = std::min<int>(top, C(m)->top);
          bottom = std::max<int>(bottom, C(m)->bottom);
        }
        if (top < bottom) {
          cell->top = clamp16(top);
          cell->bottom = clamp16(bottom);
        }
      }
      if (previous >= 0 && K(previous)->bottom > cell->top) {
        const int16_t middle = clamp16((cell->top + K(previous)->bottom) / 2);
        K(previous)->bottom = middle;
        cell->top = middle;
      }
      LayoutComponent *sub = B(s);
      if (sub->last_member >= 0) K(sub->last_member)->next_cell = static_cast<int16_t>(c);
      else sub->first_member = static_cast<int16_t>(c);
      sub->last_member = static_cast<int16_t>(c);
      sub->member_count = clamp16(static_cast<long>(sub->member_count) + 1);
      previous = c;
      l = next_line;
    }
  }
  return 0;
}

int Table::sub_block_cells(int s) {
  if (block_sort_members_by_top(ops_, blocks_, s, components_) != 0) return layout_error(LAYOUT_ERR_MEMBER_SORT);
  TempPool cb;
  cb.pool = pool_create(ops_, LAYOUT_POOL_GROWTH, sizeof(LayoutComponent));
  if (cb.pool == nullptr) {
    layout_error(LAYOUT_ERR_POOL);
    return layout_error(LAYOUT_ERR_TABLE_CELL_BLOCKS);
  }
  if (gather_cell_blocks(s, cb.pool) != 0) return layout_error(LAYOUT_ERR_TABLE_CELL_BLOCKS);
  merge_cell_blocks(cb.pool);
  if (split_by_rules(cb.pool) != 0) return layout_error(LAYOUT_ERR_TABLE_CELL_BLOCKS);
  if (block_build_lines(context_, cb.pool, lines_, components_) != 0) return layout_error(LAYOUT_ERR_BUILD_LINES);
  if (cells_from_lines(s, cb.pool) != 0) return layout_error(LAYOUT_ERR_TABLE_LINE_CELLS);
  return 0;
}

// ---- the grid ----------------------------------------------------------------------------------

bool Table::collect_table_cells() {
  table_cells_.clear();
  int guard = pool_high_water(blocks_) + 1;
  for (int s = B(t_)->first_member; s >= 0 && guard-- > 0; s = B(s)->next_sibling) {
    int cg = pool_high_water(cells_) + 1;
    for (int c = B(s)->first_member; c >= 0 && cg-- > 0; c = K(c)->next_cell) {
      if (!table_cells_.push(static_cast<int16_t>(c))) return false;
    }
  }
  return true;
}

bool Table::cells_overlap() const {
  const size_t n = table_cells_.size();
  for (size_t i = 0; i < n; ++i) {
    const LayoutBlock *a = K(table_cells_[i]);
    for (size_t j = i + 1; j < n; ++j) {
      const LayoutBlock *b = K(table_cells_[j]);
      if (overlap(a->left, a->right, a->top, a->bottom, b->left, b->right, b->top, b->bottom)) return true;
    }
  }
  return false;
}

GridLine *G(RecordPool *g, int i) { return rec<GridLine>(g, i); }

int16_t &cell_start(LayoutBlock *c, bool rows) { return rows ? c->top : c->left; }
int16_t &cell_end(LayoutBlock *c, bool rows) { return rows ? c->bottom : c->right; }
int16_t &start_line(LayoutBlock *c, bool rows) { return rows ? c->top_row : c->left_column; }
int16_t &end_line(LayoutBlock *c, bool rows) { return rows ? c->bottom_row : c->right_column; }

int take_line(RecordPool *g, int position, int low, int high, int pos) {
  const int k = pool_take(g, position);
  if (k < 0) return -1;
  GridLine *line = G(g, k);
  const int16_t prev = line->prev, next = line->next;
  *line = GridLine{};
  line->prev = prev;
  line->next = next;
  line->low = clamp16(low);
  line->high = clamp16(high);
  line->position = clamp16(pos);
  return k;
}

// Step 2 of the grid (note 2): the lines from the marks of cell starts and ends, and the sentinel.
int Table::grid_lines(bool rows, int lo, int hi, TempPool *g) {
  g->pool = pool_create(ops_, LAYOUT_POOL_GROWTH, sizeof(GridLine));
  if (g->pool == nullptr) {
    layout_error(LAYOUT_ERR_POOL);
    return layout_error(LAYOUT_ERR_TABLE_GRID_LINES);
  }
  WorkArray<uint8_t> starts(ops_), ends(ops_);
  const size_t span = static_cast<size_t>(hi - lo + 1);
  if (!starts.resize(span) || !ends.resize(span)) {
    layout_error(LAYOUT_ERR_MEMORY);
    return layout_error(LAYOUT_ERR_TABLE_GRID_LINES);
  }
  for (int16_t c : table_cells_) {
    starts[cell_start(K(c), rows) - lo] = 1;
    ends[cell_end(K(c), rows) - lo] = 1;
  }
  int last_end = lo;
  bool after_end = true;
  for (int r = lo; r <= hi; ++r) {
    if (ends[r - lo]) {
      last_end = r;
      after_end = true;
    }
    if (starts[r - lo] && after_end) {
      if (take_line(g->pool, POOL_APPEND, last_end, r, (last_end + r) / 2) < 0) {
        layout_error(LAYOUT_ERR_RECORD);
        return layout_error(LAYOUT_ERR_TABLE_GRID_LINES);
      }
      after_end = false;
    }
  }
  if (take_line(g->pool, POOL_APPEND, hi, hi, hi) < 0) {
    layout_error(LAYOUT_ERR_RECORD);
    return layout_error(LAYOUT_ERR_TABLE_GRID_LINES);
  }
  return 0;
}

// Step 3: the table's rules become lines (notes 2 and 6).
int Table::grid_rules(bool rows, RecordPool *g) {
  const WorkArray<int16_t> &rules = rows ? rules_h_ : rules_v_;
  for (size_t i = 0; i < rules.size(); ++i) {
    RuleLine *rule = R(rows, rules[i]);
    if (i > 0) {
      const int before = R(rows, rules[i - 1])->position;
      if (rule->position - before < 16) rule->position = clamp16(before);
    }
    const int pos = rule->position;
    int holder = -1, beyond = -1;
    for (int k = pool_first(g); k >= 0; k = pool_next(g, k)) {
      const GridLine *line = G(g, k);
      if (holder < 0 && line->low <= pos && pos <= line->high) holder = k;
      if (line->low > pos) {
        beyond = k;
        break;
      }
    }
    if (holder >= 0 && G(g, holder)->rule != 0 && G(g, holder)->position == pos) continue;  // one line, one place
    if (holder >= 0 && G(g, holder)->rule == 0) {
      GridLine *line = G(g, holder);
      line->position = clamp16(pos);
      line->rule = 1;
      line->starts = line->ends = 0;
      continue;
    }
    if (beyond < 0) continue;  // beyond every line
    const int k = take_line(g, beyond, pos, pos, pos);
    if (k < 0) {
      layout_error(LAYOUT_ERR_RECORD);
      return layout_error(LAYOUT_ERR_TABLE_RULE_LINES);
    }
    G(g, k)->rule = 1;
  }
  return 0;
}

void Table::set_start(bool rows, RecordPool *g, int cell, int line) {
  LayoutBlock *c = K(cell);
  const int old = start_line(c, rows);
  if (old >= 0) --G(g, old)->starts;
  ++G(g, line)->starts;
  start_line(c, rows) = static_cast<int16_t>(line);
  cell_start(c, rows) = G(g, line)->position;
}

void Table::set_end(bool rows, RecordPool *g, int cell, int line) {
  LayoutBlock *c = K(cell);
  const int old = end_line(c, rows);
  if (old >= 0) --G(g, old)->ends;
  ++G(g, line)->ends;
  end_line(c, rows) = static_cast<int16_t>(line);
  cell_end(c, rows) = G(g, line)->position;
}

// Step 4: cells snapped outwards to the lines.
void Table::grid_snap(bool rows, RecordPool *g) {
  for (int16_t c : table_cells_) {
    start_line(K(c), rows) = end_line(K(c), rows) = -1;
    const int start = cell_start(K(c), rows), end = cell_end(K(c), rows);
    int at_start = pool_first(g), at_end = -1;
    for (int k = pool_first(g); k >= 0; k = pool_next(g, k)) {
      if (G(g, k)->position <= start) at_start = k;
      if (at_end < 0 && G(g, k)->position >= end) at_end = k;
    }
    if (at_end < 0) at_end = pool_last(g);
    set_start(rows, g, c, at_start);
    set_end(rows, g, c, at_end);
  }
}

void Table::release_empty(RecordPool *g) {
  for (int k = pool_first(g); k >= 0;) {
    const int next = pool_next(g, k);
    const GridLine *line = G(g, k);
    if (line->rule == 0 && line->starts == 0 && line->ends == 0) pool_unlink(g, k);
    k = next;
  }
}

// Step 5, first part (note 3).
void Table::row_cleanup(RecordPool *g) {
  for (int x = pool_first(g); x >= 0; x = pool_next(g, x)) {
    if (G(g, x)->rule != 0) continue;
    if (G(g, x)->starts == 0) {
      int target = pool_last(g);
      for (int k = pool_next(g, x); k >= 0; k = pool_next(g, k)) {
        if (G(g, k)->rule != 0 || G(g, k)->starts > 1) {
          target = k;
          break;
        }
      }
      for (int16_t c : table_cells_) {
        if (K(c)->bottom_row == x) set_end(true, g, c, target);
      }
    }
    if (G(g, x)->ends == 0) {
      int target = pool_first(g);
      for (int k = G(g, x)->prev; k >= 0; k = G(g, k)->prev) {
        if (G(g, k)->rule != 0 || G(g, k)->ends > 1) {
          target = k;
          break;
        }
      }
      for (int16_t c : table_cells_) {
        if (K(c)->top_row == x) set_start(true, g, c, target);
      }
    }
  }
  release_empty(g);
}

// Whether some other cell of the table lies in the columns lo .. hi over the rows of `cell`.
bool Table::blocked(int cell, int lo, int hi) const {
  const LayoutBlock *c = K(cell);
  for (size_t i = 0; i < table_cells_.size(); ++i) {
    if (table_cells_[i] == cell) continue;
    const LayoutBlock *o = K(table_cells_[i]);
    if (overlap(o->left, o->right, o->top, o->bottom, lo, hi, c->top, c->bottom)) return true;
  }
  return false;
}

// Step 7, the two passes over the column lines (note 3).
void Table::column_cleanup(RecordPool *g) {
  for (int x = pool_first(g); x >= 0; x = pool_next(g, x)) {
    if (G(g, x)->rule != 0) continue;
    if (G(g, x)->starts <= 1) {
      for (int16_t c : table_cells_) {
        if (K(c)->left_column != x) continue;
        int target = x;
        for (int k = G(g, x)->prev; k >= 0; k = G(g, k)->prev) {
          if (blocked(c, G(g, k)->position, G(g, x)->position)) break;
          target = k;
          if (G(g, k)->rule != 0 || G(g, k)->starts > 1) break;
        }
        if (target != x) set_start(false, g, c, target);
      }
    }
    if (G(g, x)->ends <= 1) {
      for (int16_t c : table_cells_) {
        if (K(c)->right_column != x) continue;
        int target = x;
        for (int k = G(g, x)->next; k >= 0; k = G(g, k)->next) {
          if (blocked(c, G(g, x)->position, G(g, k)->position)) break;
          target = k;
          if (G(g, k)->rule != 0 || G(g, k)->ends > 1) break;
        }
        if (target != x) set_end(false, g, c, target);
      }
    }
  }
  release_empty(g);
  for (int x = pool_first(g); x >= 0; x = pool_next(g, x)) {
    if (G(g, x)->rule != 0) continue;
    if (G(g, x)->starts == 0) {
      int target = pool_last(g);
      for (int k = G(g, x)->next; k >= 0; k = G(g, k)->next) {
        if (G(g, k)->rule != 0 || G(g, k)->starts >= 1) {
          target = k;
          break;
        }
      }
      for (int16_t c : table_cells_) {
        if (K(c)->right_column == x) set_end(false, g, c, target);
      }
    }
    if (G(g, x)->ends == 0) {
      int target = pool_first(g);
      for (int k = G(g, x)->prev; k >= 0; k = G(g, k)->prev) {
        if (G(g, k)->rule != 0 || G(g, k)->ends > 1) {
          target = k;
          break;
        }
      }
      for (int16_t c : table_cells_) {
        if (K(c)->left_column == x) set_start(false, g, c, target);
      }
    }
  }
  release_empty(g);
}

void Table::compute_flag(bool rows, RecordPool *g, int line) {
  if (line < 0) return;
  GridLine *x = G(g, line);
  const int next = x->next;
  if (next < 0) {
    x->flag = 1;
    return;
  }
  int16_t flag = x->rule != 0 && G(g, next)->rule != 0 ? 1 : 0;
  for (size_t i = 0; i < table_cells_.size() && flag == 0; ++i) {
    LayoutBlock *c = K(table_cells_[i]);
    if (start_line(c, rows) == line && end_line(c, rows) == next) flag = 1;
  }
  G(g, line)->flag = flag;
}

// Step 5 (and 7), the merging of close lines (note 3).
void Table::merge_close(bool rows, RecordPool *g) {
  for (int k = pool_first(g); k >= 0; k = pool_next(g, k)) compute_flag(rows, g, k);
  const WorkArray<int16_t> &rules = rows ? rules_h_ : rules_v_;
  for (;;) {
    int best = -1, best_distance = 32;
    for (int k = pool_first(g); k >= 0; k = pool_next(g, k)) {
      const int next = G(g, k)->next;
      if (G(g, k)->flag != 0 || next < 0) continue;
      const int d = G(g, next)->position - G(g, k)->position;
      if (d < best_distance) {
        best_distance = d;
        best = k;
      }
    }
    if (best < 0) return;
    const int x = best, y = G(g, best)->next;
    const GridLine gx = *G(g, x), gy = *G(g, y);
    const bool keep_x = gx.starts + gx.ends > gy.starts + gy.ends;
    const int keep = keep_x ? x : y, drop = keep_x ? y : x;
    const int position = keep_x ? gx.position : gy.position;
    const int moved_from = keep_x ? gy.position : gx.position;
    for (int16_t c : table_cells_) {
      LayoutBlock *cell = K(c);
      if (start_line(cell, rows) == drop) start_line(cell, rows) = static_cast<int16_t>(keep);
      if (end_line(cell, rows) == drop) end_line(cell, rows) = static_cast<int16_t>(keep);
      if (start_line(cell, rows) == keep) cell_start(cell, rows) = clamp16(position);
      if (end_line(cell, rows) == keep) cell_end(cell, rows) = clamp16(position);
    }
    for (size_t i = 0; i < rules.size(); ++i) {
      if (R(rows, rules[i])->position == moved_from) R(rows, rules[i])->position = clamp16(position);
    }
    GridLine *kept = G(g, keep);
    kept->starts = static_cast<int16_t>(gx.starts + gy.starts);
    kept->ends = static_cast<int16_t>(gx.ends + gy.ends);
    kept->rule = static_cast<int16_t>(gx.rule != 0 || gy.rule != 0 ? 1 : 0);
    kept->low = std::min(gx.low, gy.low);
    kept->high = std::max(gx.high, gy.high);
    pool_unlink(g, drop);
    compute_flag(rows, g, keep);
    compute_flag(rows, g, G(g, keep)->prev);
  }
}

// Step 8 (note 4). 0, or -1 after reporting 34 and 408.
int Table::empty_cells(RecordPool *rows, RecordPool *columns) {
  const int sub = new_block(blocks_, POOL_APPEND);
  if (sub < 0) {
    layout_error(LAYOUT_ERR_RECORD);
    return layout_error(LAYOUT_ERR_TABLE_EMPTY_CELLS);
  }
  LayoutComponent *s = B(sub);
  s->type = BLOCK_TEXT;
  s->parent = static_cast<int16_t>(t_);
  s->left = clamp16(extent_left_);
  s->right = clamp16(extent_right_);
  s->top = clamp16(extent_top_);
  s->bottom = clamp16(extent_bottom_);
  int last = -1;
  for (int m = B(t_)->first_member; m >= 0; m = B(m)->next_sibling) last = m;
  if (last >= 0) B(last)->next_sibling = static_cast<int16_t>(sub);
  else B(t_)->first_member = static_cast<int16_t>(sub);
  B(t_)->last_member = static_cast<int16_t>(sub);
  B(t_)->member_count = clamp16(static_cast<long>(B(t_)->member_count) + 1);
  const size_t filled = table_cells_.size();
  for (int r = pool_first(rows); r >= 0 && pool_next(rows, r) >= 0; r = pool_next(rows, r)) {
    const int r2 = pool_next(rows, r);
    const int top = G(rows, r)->position, bottom = G(rows, r2)->position;
    for (int c = pool_first(columns); c >= 0 && pool_next(columns, c) >= 0; c = pool_next(columns, c)) {
      const int c2 = pool_next(columns, c);
      const int left = G(columns, c)->position, right = G(columns, c2)->position;
      if (left >= right || top >= bottom) continue;
      bool covered = false;
      for (size_t i = 0; i < filled && !covered; ++i) {
        const LayoutBlock *o = K(table_cells_[i]);
        covered = overlap(o->left, o->right, o->top, o->bottom, left, right, top, bottom);
      }
      if (covered) continue;
      const int k = pool_take(cells_, POOL_APPEND);
      if (k < 0) {
        layout_error(LAYOUT_ERR_RECORD);
        return layout_error(LAYOUT_ERR_TABLE_EMPTY_CELLS);
      }
      LayoutBlock *cell = K(k);
      const int16_t prev = cell->prev, next = cell->next;
      *cell = LayoutBlock{};
      cell->prev = prev;
      cell->next = next;
      cell->left = clamp16(left);
      cell->right = clamp16(right);
      cell->top = clamp16(top);
      cell->bottom = clamp16(bottom);
      cell->first_line = cell->last_line = -1;
      cell->table = static_cast<int16_t>(sub);
      cell->next_cell = -1;
      cell->left_column = static_cast<int16_t>(c);
      cell->right_column = static_cast<int16_t>(c2);
      cell->top_row = static_cast<int16_t>(r);
      cell->bottom_row = static_cast<int16_t>(r2);
      LayoutComponent *holder = B(sub);
      if (holder->last_member >= 0) K(holder->last_member)->next_cell = static_cast<int16_t>(k);
      else holder->first_member = static_cast<int16_t>(k);
      holder->last_member = static_cast<int16_t>(k);
      holder->member_count = clamp16(static_cast<long>(holder->member_count) + 1);
      if (!table_cells_.push(static_cast<int16_t>(k))) {
        layout_error(LAYOUT_ERR_MEMORY);
        return layout_error(LAYOUT_ERR_TABLE_EMPTY_CELLS);
      }
    }
  }
  return 0;
}

// Steps 9 and 10: scores, line numbers and border flags. 0, or -1 after reporting 145.
int Table::number_and_borders(RecordPool *rows, RecordPool *columns) {
  if (!rule_rows_.resize(static_cast<size_t>(pool_count(rows)))) return layout_error(LAYOUT_ERR_MEMORY);
  cell_count_ = static_cast<int>(table_cells_.size());
  alignment_ = 256;
  content_width_ = extent_right_ - extent_left_;
  const int first_column = pool_first(columns), last_column = pool_last(columns);
  for (int x = first_column; x >= 0; x = pool_next(columns, x)) {
    if (x == first_column || x == last_column) continue;
    const GridLine *line = G(columns, x);
    int aligned = 0, straddling = 0;
    for (int16_t c : table_cells_) {
      const LayoutBlock *cell = K(c);
      if (cell->first_line < 0) continue;
      if (cell->left == line->position) ++aligned;
      else if (cell->left < line->position && line->position < cell->right) ++straddling;
    }
    if (aligned + straddling > 0) alignment_ += 256 * (aligned - straddling) / (aligned + straddling);
    content_width_ -= line->high - line->low;
  }
  int number = 0;
  for (int x = pool_first(rows); x >= 0; x = pool_next(rows, x)) {
    rule_rows_[number] = static_cast<uint8_t>(G(rows, x)->rule != 0 ? 1 : 0);
    G(rows, x)->number = static_cast<int16_t>(number++);
  }
  number = 0;
  for (int x = pool_first(columns); x >= 0; x = pool_next(columns, x)) G(columns, x)->number = static_cast<int16_t>(number++);
  auto covers_half = [](const RuleLine *r, int lo, int hi) {
    const int covered = std::min<int>(r->end, hi) - std::max<int>(r->start, lo);
    return 2 * covered > hi - lo;
  };
  for (int16_t c : table_cells_) {
    LayoutBlock *cell = K(c);
    int16_t flags = 0;
    struct Side {
      RecordPool *grid;
      int line;
      bool rows;
      int position, lo, hi;
      int16_t flag;
    };
    const Side sides[] = {
        {columns, cell->left_column, false, cell->left, cell->top, cell->bottom, 1},
        {columns, cell->right_column, false, cell->right, cell->top, cell->bottom, 2},
        {rows, cell->top_row, true, cell->top, cell->left, cell->right, 4},
        {rows, cell->bottom_row, true, cell->bottom, cell->left, cell->right, 8},
    };
    for (const Side &side : sides) {
      if (G(side.grid, side.line)->rule == 0) continue;
      for (int16_t r : side.rows ? rules_h_ : rules_v_) {
        const RuleLine *rule = R(side.rows, r);
        if (rule->position == side.position && covers_half(rule, side.lo, side.hi)) flags |= side.flag;
      }
    }
    cell->border_flags = flags;
    cell->left_column = G(columns, cell->left_column)->number;
    cell->right_column = G(columns, cell->right_column)->number;
    cell->top_row = G(rows, cell->top_row)->number;
    cell->bottom_row = G(rows, cell->bottom_row)->number;
  }
  return 0;
}

// The grid of the table (notes 2 to 5). 0, or -1 after reporting the step's code.
int Table::build_grid() {
  const LayoutComponent *t = B(t_);
  extent_left_ = t->left;
  extent_right_ = t->right;
  extent_top_ = t->top;
  extent_bottom_ = t->bottom;
  for (int16_t c : table_cells_) {
    const LayoutBlock *cell = K(c);
    extent_left_ = std::min<int>(extent_left_, cell->left);
    extent_right_ = std::max<int>(extent_right_, cell->right);
    extent_top_ = std::min<int>(extent_top_, cell->top);
    extent_bottom_ = std::max<int>(extent_bottom_, cell->bottom);
  }
  TempPool rows, columns;
  if (grid_lines(true, extent_top_, extent_bottom_, &rows) != 0) return -1;
  if (grid_rules(true, rows.pool) != 0) return -1;
  grid_snap(true, rows.pool);
  row_cleanup(rows.pool);
  merge_close(true, rows.pool);
  if (grid_lines(false, extent_left_, extent_right_, &columns) != 0) return -1;
  if (grid_rules(false, columns.pool) != 0) return -1;
  grid_snap(false, columns.pool);
  column_cleanup(columns.pool);
  merge_close(false, columns.pool);
  if (empty_cells(rows.pool, columns.pool) != 0) return -1;
  return number_and_borders(rows.pool, columns.pool);
}

// ---- keeping or giving up ---------------------------------------------------------------------

// Cells by top, then left; they may not overlap. Row-end flags follow the order.
int Table::sort_cells(WorkArray<int16_t> &order) {
  std::stable_sort(order.begin(), order.end(), [&](int16_t x, int16_t y) {
    const LayoutBlock *a = K(x), *b = K(y);
    return a->top != b->top ? a->top < b->top : a->left < b->left;
  });
  const size_t n = order.size();
  for (size_t i = 0; i < n; ++i) {
    const LayoutBlock *a = K(order[i]);
    for (size_t j = i + 1; j < n && K(order[j])->top < a->bottom; ++j) {
      const LayoutBlock *b = K(order[j]);
      if (overlap(a->left, a->right, a->top, a->bottom, b->left, b->right, b->top, b->bottom)) return -1;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    LayoutBlock *a = K(order[i]);
    a->row_end = static_cast<int16_t>(i + 1 < n && K(order[i + 1])->right > a->right ? 0 : 1);
    a->next_cell = static_cast<int16_t>(i + 1 < n ? order[i + 1] : -1);
  }
  return 0;
}

int Table::flatten() {
  LayoutComponent *t = B(t_);
  int32_t runs = 0, splits = 0, pixels = 0, perimeters = 0;
  int members = 0, sizes = 0, subs = 0;
  for (int s = t->first_member; s >= 0;) {
    const LayoutComponent sub = *B(s);
    runs += sub.sum_runs;
    splits += sub.sum_splits;
    pixels += sub.sum_pixels;
    perimeters += sub.sum_perimeters;
    members += sub.member_count;
    sizes += sub.size;
    ++subs;
    for (int c = sub.first_member; c >= 0; c = K(c)->next_cell) K(c)->table = static_cast<int16_t>(t_);
    pool_unlink(blocks_, s);
    s = sub.next_sibling;
  }
  t = B(t_);
  t->sum_runs = runs;
  t->sum_splits = splits;
  t->sum_pixels = pixels;
  t->sum_perimeters = perimeters;
  t->member_count = clamp16(members);
  t->size = clamp16(subs > 1 ? sizes / (subs - 1) : sizes);
  t->type = static_cast<int16_t>(t->type & ~BLOCK_COMPOUND);
  if (sort_cells(table_cells_) != 0) return layout_error(LAYOUT_ERR_TABLE_CELL_ORDER);
  t = B(t_);
  t->first_member = table_cells_.size() > 0 ? table_cells_[0] : -1;
  t->last_member = table_cells_.size() > 0 ? table_cells_[table_cells_.size() - 1] : -1;
  // Underlines resting on a rule of the grid are the rule itself: the underlined text becomes
  // plain text.
  for (int16_t c : table_cells_) {
    const LayoutBlock *cell = K(c);
    if (cell->first_line < 0 || cell->bottom_row < 0 || static_cast<size_t>(cell->bottom_row) >= rule_rows_.size() ||
        rule_rows_[cell->bottom_row] == 0) {
      continue;
    }
    for (int m = L(cell->first_line)->first_member; m >= 0; m = C(m)->next_member) {
      C(m)->component_class = static_cast<uint8_t>(C(m)->component_class & ~COMPONENT_UNDERLINED);
    }
  }
  return 0;
}

void Table::dissolve() {
  for (int s = B(t_)->first_member; s >= 0;) {
    LayoutComponent *sub = B(s);
    const int next_sub = sub->next_sibling;
    const int first_cell = sub->first_member;
    sub->type = static_cast<int16_t>(sub->type & ~(BLOCK_TABLE | BLOCK_COMPOUND));
    sub->parent = sub->next_sibling = -1;
    sub->first_member = sub->last_member = -1;
    sub->member_count = 0;
    int guard = pool_high_water(cells_) + 1;
    for (int c = first_cell; c >= 0 && guard-- > 0;) {
      const int next_cell = K(c)->next_cell;
      int lg = pool_high_water(lines_) + 1;
      for (int l = K(c)->first_line; l >= 0 && lg-- > 0;) {
        const int next_line = L(l)->next_line;
        for (int m = L(l)->first_member; m >= 0;) {
          const int next = C(m)->next_member;
          C(m)->shared_count = 0;
          LayoutComponent *b = B(s);
          C(m)->next_member = -1;
          C(m)->owner = static_cast<int16_t>(s);
          if (b->last_member >= 0) C(b->last_member)->next_member = static_cast<int16_t>(m);
          else b->first_member = static_cast<int16_t>(m);
          b->last_member = static_cast<int16_t>(m);
          b->member_count = clamp16(static_cast<long>(b->member_count) + 1);
          m = next;
        }
        pool_unlink(lines_, l);
        l = next_line;
      }
      pool_unlink(cells_, c);
      c = next_cell;
    }
    if (B(s)->member_count == 0) pool_unlink(blocks_, s);
    s = next_sub;
  }
  rules_release_owned(t_, horizontal_);
  rules_release_owned(t_, vertical_);
  pool_unlink(blocks_, t_);
}

int Table::run(int minimum, int ratio) {
  // The table's rules in position order.
  for (bool rows : {true, false}) {
    RecordPool *list = rows ? horizontal_ : vertical_;
    WorkArray<int16_t> &own = rows ? rules_h_ : rules_v_;
    if (list == nullptr) continue;
    for (int r = pool_first(list); r >= 0; r = pool_next(list, r)) {
      if (rec<RuleLine>(list, r)->frame == t_ && !own.push(static_cast<int16_t>(r))) return layout_error(LAYOUT_ERR_MEMORY);
    }
    std::stable_sort(own.begin(), own.end(),
                     [&](int16_t x, int16_t y) { return R(rows, x)->position < R(rows, y)->position; });
  }
  // 1. Cells of every sub-block.
  int guard = pool_high_water(blocks_) + 1;
  for (int s = B(t_)->first_member; s >= 0 && guard-- > 0; s = B(s)->next_sibling) {
    if (sub_block_cells(s) != 0) return -1;
  }
  // 2. The grid, when there are cells and they do not overlap.
  if (!collect_table_cells()) return layout_error(LAYOUT_ERR_MEMORY);
  cell_count_ = 0;
  if (table_cells_.size() > 0 && !cells_overlap()) {
    if (build_grid() != 0) return layout_error(LAYOUT_ERR_TABLE_GRID);
    if (cells_overlap()) cell_count_ = 0;
  }
  // 3. Kept or given up (note 5).
  const LayoutComponent *t = B(t_);
  const int64_t area = static_cast<int64_t>(t->right - t->left) * (t->bottom - t->top);
  const bool too_few = cell_count_ < minimum;
  const bool poor = static_cast<int64_t>(t->sum_runs) * 256 < area &&
                    static_cast<int64_t>(ratio) * alignment_ < 256 * content_width_;
  if (too_few || poor) {
    dissolve();
    return 0;
  }
  return flatten();
}

}  // namespace

extern "C" {

void rules_release_owned(int block, RecordPool *rules) {
  if (rules == nullptr || rules->storage == nullptr || block < 0) return;
  for (int r = pool_first(rules); r >= 0;) {
    const int next = pool_next(rules, r);
    if (rec<RuleLine>(rules, r)->frame == block) pool_unlink(rules, r);
    r = next;
  }
}

void rules_clear_owner(int block, RecordPool *rules) {
  if (rules == nullptr || rules->storage == nullptr || block < 0) return;
  for (int r = pool_first(rules); r >= 0; r = pool_next(rules, r)) {
    RuleLine *rule = rec<RuleLine>(rules, r);
    if (rule->frame == block) rule->frame = -1;
  }
}

int table_build_cells(const AnalysisContext *context, int minimum_cells, int ratio, RecordPool *blocks,
                      RecordPool *horizontal_rules, RecordPool *vertical_rules, RecordPool *cells, RecordPool *lines,
                      RecordPool *components) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || blocks == nullptr ||
      cells == nullptr || lines == nullptr || components == nullptr) {
    return -1;
  }
  if (blocks->storage == nullptr || cells->storage == nullptr || lines->storage == nullptr ||
      components->storage == nullptr || (horizontal_rules != nullptr && horizontal_rules->storage == nullptr) ||
      (vertical_rules != nullptr && vertical_rules->storage == nullptr)) {
    return layout_error(LAYOUT_ERR_NO_STORAGE);
  }
  WorkArray<int16_t> tables(context->ops);
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const LayoutComponent *t = rec<LayoutComponent>(blocks, b);
    if ((t->type & BLOCK_TABLE) && (t->type & BLOCK_COMPOUND) && t->parent == -1 &&
        !tables.push(static_cast<int16_t>(b))) {
      return layout_error(LAYOUT_ERR_MEMORY);
    }
  }
  for (int16_t t : tables) {
    Table work(context, t, blocks, horizontal_rules, vertical_rules, cells, lines, components);
    if (work.run(minimum_cells, ratio) != 0) return -1;
  }
  return 0;
}

}  // extern "C"
