/*
 * cut_paths.cpp: cut paths of least ink through touching characters.
 *
 *   cut_map_build, cut_map_find, cut_map_find_stroke_end, cut_insert_from_path, cut_map_free
 *
 * Notes
 *  1. Both tables come from one pass routine: the upward pass is the downward pass run over the
 *     rows in reverse order, with its moves stored at the rows they belong to. A pass works in
 *     steps (step 0 is the first row it meets) and keeps the cost of every pixel for the end costs.
 *  2. A path need not cross the white below a character: a column's path ends one step past the
 *     last step whose pixel in the column or in a neighbouring column is black, and goes straight
 *     on from there at no cost. Where the far profile of the ink (its last row per column) has a
 *     valley, i.e. a plateau at a local minimum, the path may end one step past the column's own
 *     last ink. Only columns that end a cheapest path locally (a plateau at a local minimum of
 *     the end costs) or lie in such a valley may end a cut; so do none of the first and the last
 *     `min_part` columns.
 *  3. A query scans the columns from the middle of its range outwards, takes the cheaper of the two
 *     tables (the downward one on a tie), traces the path back, keeps it inside the row limits and
 *     accepts it only when both parts hold at least `min_part` columns of ink and overlap less
 *     than either reaches beyond the other. A rejected column is blocked and the next is tried, so
 *     every query ends.
 *  4. With a slant the map is built over the sheared image; the limits of a query are shifted into
 *     the sheared frame and the cut is shifted back.
 *  5. The path of least ink crosses a stroke that joins two letters at its thinnest column, and
 *     that is often next to the upright it grows from: an r's arm that touches the next letter's
 *     stem is cut at the r's own stem, the arm goes with the next letter, and the r alone reads "t"
 *     or a stroke ("work" read "wodc"). No cut can end at the stroke's other end, where it meets
 *     the next upright, since the end costs rise steadily towards it. cut_map_find_stroke_end
 *     follows the stroke the last cut crossed to the right, over columns of like thin ink (at most
 *     kStrokeThicker pixels thicker), and offers a cut straight down before the upright it runs
 *     into within kStrokeReach columns (a column holding ink in half the rows or more, or the ragged
 *     column just before one). Only an arm is followed: the stroke leaves an upright left of the
 *     cut at that upright's top (within kStrokeTop rows), and meets the next upright at its side,
 *     which rises more than kStrokeTop rows above it. The arch of an n or m, which runs into the top
 *     of its next stem, is left alone: "rn" cut out of an m read "gram-s".
 */
#include "engine/recognition/cut_paths.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/recognition/line_pieces.h"
#include "imaging/record_pool.h"

namespace {

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

// Note 5: a stroke's other end lies at least kStrokeMin and at most kStrokeReach columns beyond
// the cut, over columns at most kStrokeThicker pixels thicker than the one the cut crossed.
constexpr int kStrokeMin = 3, kStrokeReach = 12, kStrokeThicker = 2, kStrokeTop = 2;

size_t align8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

// Columns of a plateau at a local minimum of values[0 .. n): every column of a run of equal values
// whose neighbours on both sides (where there are any) are larger.
void plateau_minima(const int32_t *values, int n, uint8_t *keep) {
  for (int a = 0; a < n;) {
    int b = a;
    while (b + 1 < n && values[b + 1] == values[a]) ++b;
    const bool left_higher = a == 0 || values[a - 1] > values[a];
    const bool right_higher = b == n - 1 || values[b + 1] > values[a];
    for (int x = a; x <= b; ++x) keep[x] = left_higher && right_higher ? 1 : 0;
    a = b + 1;
  }
}

/*
 * One pass (note 1): `upward` runs from the bottom row to the top. cost: rows x width work area in
 * step order; moves: rows x width in row order; end: the width end costs; profile, keep: work
 * arrays of `width` entries.
 */
void map_pass(const uint8_t *ink, int rows, int width, int height, int min_part, bool upward, int32_t *cost,
              int8_t *moves, int32_t *end, int32_t *profile, uint8_t *keep) {
  const auto row_of = [&](int step) { return upward ? rows - 1 - step : step; };
  const int32_t edge = height * height;
  // The costs before step 0: the sides are dear, so that paths stay off them. `end` serves as
  // that row until the end costs are worked out below.
  for (int x = 0; x < width; ++x) end[x] = x < min_part || x >= width - min_part ? edge : 0;
  for (int step = 0; step < rows; ++step) {
    const int32_t *prev = step > 0 ? cost + static_cast<size_t>(step - 1) * width : end;
    int32_t *cur = cost + static_cast<size_t>(step) * width;
    int8_t *move = moves + static_cast<size_t>(row_of(step)) * width;
    const uint8_t *row = ink + static_cast<size_t>(row_of(step)) * width;
    // Ties go to the straight move, then to the move from the left.
    const auto pick = [&](int x, bool left, bool right) {
      const int32_t here = row[x];
      int32_t best = prev[x] + height * here;
      int8_t m = CUT_MOVE_STRAIGHT;
      if (left) {
        const int32_t c = prev[x - 1] + height * (here + row[x - 1]) + CUT_DIAGONAL_COST;
        m = c < best ? static_cast<int8_t>(CUT_MOVE_FROM_LEFT) : m;
        best = c < best ? c : best;
      }
      if (right) {
        const int32_t c = prev[x + 1] + height * (here + row[x + 1]) + CUT_DIAGONAL_COST;
        m = c < best ? static_cast<int8_t>(CUT_MOVE_FROM_RIGHT) : m;
        best = c < best ? c : best;
      }
      cur[x] = best;
      move[x] = m;
    };
    if (width == 1) {
      pick(0, false, false);
      continue;
    }
    pick(0, false, true);
    for (int x = 1; x + 1 < width; ++x) pick(x, true, true);
    pick(width - 1, true, false);
  }
  // Note 2: every column's path ends one step past the last ink of its neighbourhood and goes
  // straight on from there.
  const auto finish = [&](int x, int last_ink) {
    const int at = std::min(last_ink + 1, rows - 1);
    end[x] = cost[static_cast<size_t>(at) * width + x];
    for (int step = at + 1; step < rows; ++step) moves[static_cast<size_t>(row_of(step)) * width + x] = CUT_MOVE_STRAIGHT;
  };
  // The last step of each column's own ink (-1: none), the steps read in order row by row.
  for (int x = 0; x < width; ++x) profile[x] = -1;
  for (int step = 0; step < rows; ++step) {
    const uint8_t *row = ink + static_cast<size_t>(row_of(step)) * width;
    for (int x = 0; x < width; ++x) profile[x] = row[x] ? step : profile[x];
  }
  for (int x = 0; x < width; ++x) {
    int last = profile[x];
    if (x > 0) last = std::max(last, profile[x - 1]);
    if (x + 1 < width) last = std::max(last, profile[x + 1]);
    finish(x, last);
  }
  // The far profile (0 for a column without ink) reduced to its valleys; their columns end one
  // step past their own ink.
  for (int x = 0; x < width; ++x) profile[x] = std::max(profile[x], 0);
  plateau_minima(profile, width, keep);
  for (int x = 0; x < width; ++x)
    if (keep[x]) finish(x, profile[x]);
  // Only local minima of the end costs and valley columns may end a cut, never the sides.
  uint8_t *minima = keep + width;
  plateau_minima(end, width, minima);
  for (int x = 0; x < width; ++x)
    if ((!minima[x] && !keep[x]) || x < min_part || x >= width - min_part) end[x] = CUT_COST_BLOCKED;
}

// Note 3: the cheapest column of [left, right) in one table, scanning from the middle outwards,
// the left side first at equal distance; -1 when the range is empty.
int cheapest_column(const int32_t *costs, int left, int right) {
  if (right <= left) return -1;
  const int middle = (left + right) / 2;
  int best = -1;
  for (int d = 0; middle - d >= left || middle + d < right; ++d) {
    const int sides[2] = {middle - d, middle + d};
    for (int k = 0; k < (d == 0 ? 1 : 2); ++k) {
      const int x = sides[k];
      if (x < left || x >= right) continue;
      if (best < 0 || costs[x] < costs[best]) best = x;
    }
  }
  return best;
}

// The path ending in `column`, traced back into out[rows].
void trace(const CutMap *map, bool upward, int column, int16_t *out) {
  const int rows = map->rows, width = map->width;
  int c = std::clamp(column, 0, width - 1);
  if (!upward) {
    out[rows - 1] = static_cast<int16_t>(c);
    for (int y = rows - 1; y > 0; --y) {
      c = std::clamp(c + map->down_move[static_cast<size_t>(y) * width + c], 0, width - 1);
      out[y - 1] = static_cast<int16_t>(c);
    }
  } else {
    out[0] = static_cast<int16_t>(c);
    for (int y = 0; y + 1 < rows; ++y) {
      c = std::clamp(c + map->up_move[static_cast<size_t>(y) * width + c], 0, width - 1);
      out[y + 1] = static_cast<int16_t>(c);
    }
  }
}


// Step 1 of a query: the limits in the sheared frame and the range of columns they span.
void sheared_limits(const CutMap *map, int left_column, const int16_t *left_limits, int right_column,
                    const int16_t *right_limits, int16_t *left, int16_t *right, int *lo_out, int *hi_out) {
  const int rows = map->rows, width = map->width;
  int lo = left_column, hi = right_column;
  if (map->row_shifts != nullptr) {
    lo = width;
    hi = 0;
    for (int i = 0; i < rows; ++i) {
      left[i] = static_cast<int16_t>(std::max(0, left_limits[i] + map->row_shifts[i]));
      right[i] = static_cast<int16_t>(std::min(width, right_limits[i] + map->row_shifts[i]));
      lo = std::min<int>(lo, left[i]);
      hi = std::max<int>(hi, right[i]);
    }
  } else {
    std::copy(left_limits, left_limits + rows, left);
    std::copy(right_limits, right_limits + rows, right);
  }
  *lo_out = std::max(lo, 0);
  *hi_out = std::min(hi, width);
}

// A cut's two sides kept inside the row limits; whether both parts hold at least `min_part`
// columns of ink and overlap less than either reaches beyond the other.
bool parts_acceptable(const CutMap *map, const int16_t *left, const int16_t *right, int16_t *cut_left,
                      int16_t *cut_right) {
  const int rows = map->rows, width = map->width;
  for (int i = 0; i < rows; ++i) {
    cut_left[i] = std::clamp(cut_left[i], left[i], std::max(left[i], right[i]));
    cut_right[i] = std::clamp(cut_right[i], left[i], std::max(left[i], right[i]));
  }
  int l_first = width, l_last = -1, r_first = width, r_last = -1;
  for (int i = 0; i < rows; ++i) {
    const uint8_t *row = map->ink + static_cast<size_t>(i) * width;
    for (int x = left[i]; x < cut_left[i]; ++x)
      if (row[x]) {
        l_first = std::min(l_first, x);
        l_last = std::max(l_last, x);
      }
    for (int x = cut_right[i]; x < right[i]; ++x)
      if (row[x]) {
        r_first = std::min(r_first, x);
        r_last = std::max(r_last, x);
      }
  }
  if (l_last < 0 || r_last < 0) return false;
  if (l_last - l_first + 1 < map->min_part || r_last - r_first + 1 < map->min_part) return false;
  const int overlap = l_last - r_first;
  return overlap < r_first - l_first && overlap < r_last - l_last;
}

// Steps 3 to 5 of a query: a cut on the range's sides moves one column inwards, the sides go back
// from the sheared frame, and their extreme columns are the cut's edges.
void finish_cut(const CutMap *map, int lo, int hi, int *left_edge, int16_t *cut_left, int *right_edge,
                int16_t *cut_right) {
  const int rows = map->rows;
  for (int i = 0; i < rows; ++i) {
    if (cut_left[i] == lo) ++cut_left[i];
    else if (cut_left[i] == hi) --cut_left[i];
    if (cut_right[i] == lo) ++cut_right[i];
    else if (cut_right[i] == hi) --cut_right[i];
    if (map->row_shifts != nullptr) {
      cut_left[i] = static_cast<int16_t>(cut_left[i] - map->row_shifts[i]);
      cut_right[i] = static_cast<int16_t>(cut_right[i] - map->row_shifts[i]);
    }
  }
  int le = cut_left[0], re = cut_right[0];
  for (int i = 1; i < rows; ++i) {
    le = std::max<int>(le, cut_left[i]);
    re = std::min<int>(re, cut_right[i]);
  }
  *left_edge = le;
  *right_edge = re;
}

// Note 5: the first column of the upright that the stroke crossed at `column` runs into, or -1.
int stroke_end_column(const CutMap *map, int column, int lo, int hi) {
  const int rows = map->rows, width = map->width;
  const auto ink_in = [&](int x) {
    int n = 0;
    for (int i = 0; i < rows; ++i) n += map->ink[static_cast<size_t>(i) * width + x];
    return n;
  };
  if (column < lo || column >= hi) return -1;
  const int stroke = ink_in(column);
  if (stroke == 0) return -1;
  const int upright = std::max(rows / 2, stroke + 4);
  const auto first_ink = [&](int x) {
    for (int i = 0; i < rows; ++i)
      if (map->ink[static_cast<size_t>(i) * width + x]) return i;
    return rows;
  };
  // The stroke leaves an upright before the cut at that upright's top, as an r's arm does.
  int stem = -1;
  for (int x = column - 1; x >= lo && column - x <= kStrokeReach; --x)
    if (ink_in(x) >= upright) {
      stem = x;
      break;
    }
  if (stem < 0 || std::abs(first_ink(stem) - first_ink(column)) > kStrokeTop) return -1;
  for (int x = column + 1; x < hi && x - column <= kStrokeReach; ++x) {
    const int n = ink_in(x);
    // The upright's first column, or a column of its ragged edge before it.
    if (n >= upright || (n > stroke + kStrokeThicker && x + 1 < hi && ink_in(x + 1) >= upright)) {
      // The stroke meets the upright's side, which rises above it (not the top of an arch's stem).
      const int side = n >= upright ? x : x + 1;
      if (first_ink(side) + kStrokeTop >= first_ink(column)) return -1;
      return x - column >= kStrokeMin ? x : -1;
    }
    if (n == 0 || n > stroke + kStrokeThicker) return -1;
  }
  return -1;
}

}  // namespace

extern "C" {

CutMap *cut_map_build(const MemCallbacks *services, int slant, const uint32_t *image, int rows, int width,
                      int char_height, int min_part) {
  if (services == nullptr || image == nullptr || rows <= 0 || rows > LINE_MAX_ROWS || width <= 0 || min_part < 1 ||
      char_height < 1 || width < min_part)
    return nullptr;
  // 1. The shear.
  const uint32_t *source = image;
  int16_t *shifts = nullptr;
  int mapped_width = width;
  if (slant != 0) {
    if (slant_shear(services, slant, image, rows, width, &source, &mapped_width, &shifts) != 0) {
      fail(LR_ERR_SHEAR);
      return nullptr;
    }
  }
  struct Release {
    const MemCallbacks *mem;
    const uint32_t *sheared;
    const uint32_t *image;
    int16_t *shifts;
    ~Release() {
      if (sheared != image && sheared != nullptr) handle_free(mem, const_cast<uint32_t *>(sheared));
      if (shifts != nullptr) handle_free(mem, shifts);
    }
  } release{services, source, image, shifts};
  // One block: the record, the shifts, the two cost rows, the ink and the two move tables.
  const size_t pixels = static_cast<size_t>(rows) * mapped_width;
  const size_t at_shifts = align8(sizeof(CutMap));
  const size_t at_down = at_shifts + align8(sizeof(int16_t) * rows);
  const size_t at_up = at_down + align8(sizeof(int32_t) * mapped_width);
  const size_t at_ink = at_up + align8(sizeof(int32_t) * mapped_width);
  const size_t at_down_move = at_ink + align8(pixels);
  const size_t at_up_move = at_down_move + align8(pixels);
  const size_t total = at_up_move + align8(pixels);
  auto *block = static_cast<unsigned char *>(handle_alloc(services, total));
  // The pass's work: costs of every pixel, the far profile and two column flags.
  auto *work = static_cast<int32_t *>(handle_alloc(services, sizeof(int32_t) * (pixels + 2 * mapped_width)));
  if (block == nullptr || work == nullptr) {
    if (block != nullptr) handle_free(services, block);
    if (work != nullptr) handle_free(services, work);
    fail(LR_ERR_MEMORY);
    return nullptr;
  }
  std::memset(block, 0, total);
  auto *map = reinterpret_cast<CutMap *>(block);
  map->rows = rows;
  map->width = mapped_width;
  map->min_part = min_part;
  map->slant = slant;
  map->last_column = -1;
  map->row_shifts = shifts != nullptr ? reinterpret_cast<int16_t *>(block + at_shifts) : nullptr;
  if (shifts != nullptr) std::memcpy(map->row_shifts, shifts, sizeof(int16_t) * rows);
  map->down_cost = reinterpret_cast<int32_t *>(block + at_down);
  map->up_cost = reinterpret_cast<int32_t *>(block + at_up);
  map->ink = block + at_ink;
  map->down_move = reinterpret_cast<int8_t *>(block + at_down_move);
  map->up_move = reinterpret_cast<int8_t *>(block + at_up_move);
  // 2. The ink, one byte per pixel.
  const int words = (mapped_width + 31) / 32;
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = source + static_cast<size_t>(y) * words;
    for (int x = 0; x < mapped_width; ++x)
      map->ink[static_cast<size_t>(y) * mapped_width + x] = static_cast<uint8_t>((row[x / 32] >> (31 - x % 32)) & 1u);
  }
  // 3 to 5. The two passes.
  int32_t *profile = work + pixels;
  auto *flags = reinterpret_cast<uint8_t *>(profile + mapped_width);
  map_pass(map->ink, rows, mapped_width, char_height, min_part, false, work, map->down_move, map->down_cost, profile,
           flags);
  map_pass(map->ink, rows, mapped_width, char_height, min_part, true, work, map->up_move, map->up_cost, profile,
           flags);
  handle_free(services, work);
  return map;
}

int cut_map_find(CutMap *map, int left_column, const int16_t *left_limits, int right_column,
                 const int16_t *right_limits, int *left_edge, int16_t *cut_left, int *right_edge, int16_t *cut_right) {
  if (map == nullptr || left_limits == nullptr || right_limits == nullptr || left_edge == nullptr ||
      cut_left == nullptr || right_edge == nullptr || cut_right == nullptr)
    return 0;
  map->last_column = -1;
  const int rows = map->rows;
  int16_t left[LINE_MAX_ROWS], right[LINE_MAX_ROWS];
  int lo = 0, hi = 0;
  sheared_limits(map, left_column, left_limits, right_column, right_limits, left, right, &lo, &hi);
  // 2. Columns in cost order until one gives acceptable parts.
  for (;;) {
    if (2 * map->min_part >= hi - lo || 4 * (hi - lo) < rows) return 0;
    if (rows < CUT_MIN_ROWS) return 0;
    const int down = cheapest_column(map->down_cost, lo, hi), up = cheapest_column(map->up_cost, lo, hi);
    if (down < 0 || up < 0) return 0;
    const bool upward = map->up_cost[up] < map->down_cost[down];
    int32_t *costs = upward ? map->up_cost : map->down_cost;
    const int best = upward ? up : down;
    const int32_t cost = costs[best];
    if (cost >= CUT_COST_BLOCKED) return 0;
    // The run of equal costs around the best column.
    int a = best, b = best;
    while (a - 1 >= lo && costs[a - 1] == cost) --a;
    while (b + 1 < hi && costs[b + 1] == cost) ++b;
    int through = -1;
    if (cost > 0) {
      const int column = (a + b) / 2;
      costs[column] = CUT_COST_BLOCKED;
      trace(map, upward, column, cut_left);
      std::copy(cut_left, cut_left + rows, cut_right);
      through = column;
    } else {
      // A white corridor: its sides are traced from its first and its last column.
      for (int x = a; x <= b; ++x) costs[x] = CUT_COST_BLOCKED;
      trace(map, upward, a, cut_left);
      trace(map, upward, b, cut_right);
    }
    if (!parts_acceptable(map, left, right, cut_left, cut_right)) continue;
    map->last_column = through;
    break;
  }
  finish_cut(map, lo, hi, left_edge, cut_left, right_edge, cut_right);
  return 1;
}

int cut_map_find_stroke_end(CutMap *map, int left_column, const int16_t *left_limits, int right_column,
                            const int16_t *right_limits, int *left_edge, int16_t *cut_left, int *right_edge,
                            int16_t *cut_right) {
  if (map == nullptr || left_limits == nullptr || right_limits == nullptr || left_edge == nullptr ||
      cut_left == nullptr || right_edge == nullptr || cut_right == nullptr || map->last_column < 0)
    return 0;
  const int rows = map->rows, width = map->width;
  int16_t left[LINE_MAX_ROWS], right[LINE_MAX_ROWS];
  int lo = 0, hi = 0;
  sheared_limits(map, left_column, left_limits, right_column, right_limits, left, right, &lo, &hi);
  const int column = stroke_end_column(map, map->last_column, lo, hi);
  map->last_column = -1;
  if (column < 0) return 0;
  // Note 5: straight down the column before the upright.
  for (int i = 0; i < rows; ++i) cut_left[i] = cut_right[i] = static_cast<int16_t>(std::min(column, width));
  if (!parts_acceptable(map, left, right, cut_left, cut_right)) return 0;
  finish_cut(map, lo, hi, left_edge, cut_left, right_edge, cut_right);
  return 1;
}

int cut_insert_from_path(int top, int bottom, int rows, int span_left, RecordPool *cuts, int before_cut,
                         const int16_t *cut_left, const int16_t *cut_right) {
  if (cuts == nullptr || cut_left == nullptr || cut_right == nullptr || rows <= 0 || rows > LINE_MAX_ROWS ||
      top < 0 || bottom <= top || bottom > rows)
    return -1;
  int left_max = cut_left[0], right_min = cut_right[0];
  for (int i = 1; i < bottom - top; ++i) {
    left_max = std::max<int>(left_max, cut_left[i]);
    right_min = std::min<int>(right_min, cut_right[i]);
  }
  const int c = pool_take(cuts, before_cut == -1 ? POOL_APPEND : before_cut);
  if (c < 0) return fail(LR_ERR_RECORD);
  auto *k = static_cast<CutRecord *>(pool_record(cuts, c));
  std::memset(reinterpret_cast<unsigned char *>(k) + sizeof(PoolLinks), 0, cut_record_size(rows) - sizeof(PoolLinks));
  k->left_edge = static_cast<int16_t>(span_left + left_max);
  k->right_edge = static_cast<int16_t>(span_left + right_min);
  k->path_next = -1;
  k->first_cell = -1;
  uint8_t *before = cut_before(k), *after = cut_after(k, rows);
  for (int i = top; i < bottom; ++i) {
    // Profile bytes hold at most 255 columns.
    before[i] = static_cast<uint8_t>(std::clamp(left_max - cut_left[i - top], 0, 255));
    after[i] = static_cast<uint8_t>(std::clamp(cut_right[i - top] - right_min, 0, 255));
  }
  return c;
}

void cut_map_free(const MemCallbacks *services, CutMap *map) {
  if (services == nullptr || map == nullptr) return;
  handle_free(services, map);
}

}  // extern "C"
