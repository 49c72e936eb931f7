/*
 * figure_groups.cpp: a group of three figures after a thousands comma, cut and read again
 * (figure_groups.h).
 *
 * Notes
 *  1. The figures before the comma give the width of a figure: the widest of them, since a 1 is
 *     narrower than the others in most faces and a group's cells are cut at full figure width.
 *  2. The group's cuts are straight. Figures share one width, so the cuts go at the thirds of its
 *     ink first; touching zeros meet at their sides, where the columns hold most ink, so the
 *     thinnest columns do not mark them. When the thirds do not read as figures, the cuts go at
 *     the thinnest column near each third, where broken figures leave a blank. The second cut is
 *     made in the part right of the first, so the two new cuts and the three cells keep the
 *     lattice's order; the lattice keeps its own cells over the span.
 *  3. A group is taken only when all three cells offer a figure near their best reading, or read
 *     the letter o first (a light zero), and score FIGURE_GROUP_SCORE or better; otherwise the new
 *     cuts and cells leave the lattice again and the path stays as it was. A figure taken from
 *     behind a letter is read as the number needs it, so its cell is kept apart from the shape
 *     base's shared shapes; an o stays an o here and the number passes after recognition read it.
 */
#include "engine/recognition/figure_groups.h"

#include <algorithm>
#include <cstdlib>

#include "engine/recognition/candidate_record.h"
#include "engine/recognition/segmentation_steps.h"

namespace {

bool is_figure(int c) { return c >= '0' && c <= '9'; }

// The first candidate of a cell that is one figure, -1 none.
int first_figure(const CharCell *c) {
  for (int k = 0; k < c->candidates.count; ++k) {
    const uint16_t *s = candidates_string(&c->candidates, k);
    if (s != nullptr && is_figure(s[0]) && s[1] == 0) return k;
  }
  return -1;
}

FigureStep step_of(RecordPool *cuts, const CharCell *c) {
  FigureStep s;
  s.left = cut_at(cuts, c->left_cut)->right_edge;
  s.right = cut_at(cuts, c->right_cut)->left_edge;
  if (c->candidates.count > 0) {
    const uint16_t *t = candidates_string(&c->candidates, 0);
    if (t != nullptr && t[0] != 0 && t[1] == 0) s.best = t[0];
    const int k = first_figure(c);
    if (k >= 0) s.figure_behind = c->candidates.score[k] - c->candidates.score[0];
    for (int j = 0; j < c->candidates.count && !s.comma; ++j) {
      const uint16_t *t = candidates_string(&c->candidates, j);
      s.comma = t != nullptr && t[0] == ',' && t[1] == 0 && c->candidates.score[j] - c->candidates.score[0] <= FIGURE_NEAR;
    }
  }
  return s;
}

bool near_figure(const FigureStep &s) { return s.figure_behind >= 0 && s.figure_behind <= FIGURE_NEAR; }

// A cell of a group read again: a figure near its best, or a letter o read first (a zero in light
// print), scoring FIGURE_GROUP_SCORE or better.
bool group_figure(const CharCell *c) {
  if (c->candidates.count <= 0) return false;
  const uint16_t *t = candidates_string(&c->candidates, 0);
  if (t != nullptr && (t[0] == 'o' || t[0] == 'O') && t[1] == 0) return c->candidates.score[0] <= FIGURE_GROUP_SCORE;
  const int k = first_figure(c);
  return k >= 0 && c->candidates.score[k] - c->candidates.score[0] <= FIGURE_NEAR &&
         c->candidates.score[k] <= FIGURE_GROUP_SCORE;
}

}  // namespace

int figure_group_after_comma(const std::vector<FigureStep> &steps, int *figure_width) {
  if (figure_width == nullptr) return -1;
  const int n = static_cast<int>(steps.size());
  for (int i = 1; i + 1 < n; ++i) {
    if (!steps[i].comma) continue;
    int figures = 0, widest = 0;
    for (int j = i - 1; j >= 0 && figures < 3 && near_figure(steps[j]); --j, ++figures)
      widest = std::max(widest, steps[j].right - steps[j].left);
    if (figures == 0 || widest <= 0) continue;
    const bool read_as_figures =
        n - (i + 1) == 3 &&
        std::all_of(steps.begin() + i + 1, steps.end(), [](const FigureStep &s) { return is_figure(s.best); });
    const int span = steps[n - 1].right - steps[i + 1].left;
    if (read_as_figures || 2 * span < 5 * widest || 2 * span > 7 * widest) return -1;
    *figure_width = widest;
    return i + 1;
  }
  return -1;
}

int figure_group_columns(const std::vector<int> &ink, int figure_width, int columns[2]) {
  const int width = static_cast<int>(ink.size());
  if (columns == nullptr || figure_width <= 0 || width < 3 * 2) return -1;
  const int reach = std::max(1, figure_width / 4);
  for (int j = 1; j <= 2; ++j) {
    const int third = (j * width + 1) / 3;
    int best = -1;
    for (int x = std::max(1, third - reach); x <= std::min(width - 1, third + reach); ++x)
      if (best == -1 || ink[x] < ink[best] || (ink[x] == ink[best] && std::abs(x - third) < std::abs(best - third)))
        best = x;
    columns[j - 1] = best;
  }
  return columns[0] > 0 && columns[1] > columns[0] && columns[1] < width ? 0 : -1;
}

int path_read_figure_groups(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr) return -1;
  std::vector<int> path_cuts;
  std::vector<FigureStep> steps;
  int end = -1;
  int guard = pool_count(cuts);
  for (int k = pool_first(cuts); k != -1 && guard-- > 0;) {
    const int e = cut_at(cuts, k)->path_next;
    if (e == -1) break;
    const int c = cell_to(cuts, cells, k, e);
    if (c == -1) return 0;
    path_cuts.push_back(k);
    steps.push_back(step_of(cuts, cell_at(cells, c)));
    end = e;
    k = e;
  }
  int figure_width = 0;
  const int g = figure_group_after_comma(steps, &figure_width);
  if (g < 0) return 0;
  const int s = path_cuts[static_cast<size_t>(g)];
  // Note 2: the span's ink and its cut columns.
  const CutImage span(ctx, cuts, s, end);
  if (span.ready <= 0) return span.ready;
  const int width = span.width, origin = span.origin, top = span.top, bottom = span.bottom;
  const std::vector<int> ink = span.column_ink();
  // Note 2: evenly at the thirds first, then at the thinnest columns near them.
  int tries[2][2] = {{(width + 1) / 3, (2 * width + 1) / 3}, {}};
  const int count = figure_group_columns(ink, figure_width, tries[1]) == 0 &&
                            (tries[1][0] != tries[0][0] || tries[1][1] != tries[0][1])
                        ? 2
                        : 1;
  if (tries[0][0] <= 0 || tries[0][1] <= tries[0][0]) return 0;
  const CutRecord saved = *cut_at(cuts, s);
  int16_t cut_left[LINE_MAX_ROWS], cut_right[LINE_MAX_ROWS];
  int made_cuts[2] = {-1, -1}, made_cells[4] = {-1, -1, -1, -1};
  bool taken = false;
  for (int t = 0; t < count && !taken; ++t) {
    int from = s;
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < bottom - top; ++i) cut_left[i] = cut_right[i] = static_cast<int16_t>(tries[t][j]);
      const int before = cut_right_of(cuts, from, end, origin + tries[t][j]);
      if (cell_split_at_path(ctx, cuts, cells, from, before, end, top, bottom, origin, cut_left, cut_right,
                             &made_cuts[j], &made_cells[2 * j], &made_cells[2 * j + 1]) != 0)
        return -1;
      from = made_cuts[j];
    }
    const int group[3] = {made_cells[0], made_cells[2], made_cells[3]};
    taken = std::all_of(group, group + 3, [&](int c) { return group_figure(cell_at(cells, c)); });
    if (taken) break;
    // Note 3: the new cuts and cells leave the lattice again.
    for (int c : made_cells) pool_unlink(cells, c);
    for (int m : made_cuts) pool_unlink(cuts, m);
    CutRecord *k = cut_at(cuts, s);
    k->first_cell = saved.first_cell;
    k->cell_count = saved.cell_count;
  }
  if (!taken) return 0;
  const int group[3] = {made_cells[0], made_cells[2], made_cells[3]};
  for (int c : group) {
    CharCell *cell = cell_at(cells, c);
    const int k = first_figure(cell);
    if (k > 0 && cell->candidates.score[k] - cell->candidates.score[0] <= FIGURE_NEAR) {
      candidates_put_first(&cell->candidates, k);
      cell->apart = 1;  // read as the number needs it: the shape base keeps it apart
    }
    cell->score = static_cast<int16_t>(cell->candidates.score[0]);
  }
  cut_at(cuts, s)->path_next = static_cast<int16_t>(made_cuts[0]);
  cut_at(cuts, made_cuts[0])->path_next = static_cast<int16_t>(made_cuts[1]);
  cut_at(cuts, made_cuts[1])->path_next = static_cast<int16_t>(end);
  return 1;
}
