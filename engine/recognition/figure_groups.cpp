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
 *  4. A thousands comma that touches nothing but lies in one cell with the figure after it ("20/300"
 *     for "20,000": the cell holds the comma and the left of the first zero, read "/") gives no
 *     comma step. After one to three steps read as figures first, the first step that offers no
 *     figure near its best, with no comma to the word's end and the steps from it spanning 3 to
 *     3.75 figures, is such a group when its ink starts with a run of columns no wider than half
 *     a figure, parted by a white column from ink 2.5 to 3.5 figures wide, and lying in the lower
 *     half of the span's rows: a comma there, never a slash, which reaches the figures' top. The
 *     comma's cell ends with its ink, the figures' cells start with theirs and are cut at their
 *     thirds (then at their thinnest columns); the four cells are taken when the first offers a
 *     comma or the stroke shape a comma shares near its best reading and the three others read as
 *     note 3 asks. The comma's cell keeps its own shape apart too.
 */
#include "engine/recognition/figure_groups.h"

#include <algorithm>
#include <cstdlib>

#include "engine/recognition/candidate_record.h"
#include "engine/recognition/cell_images.h"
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

// Note 4: the rank of the cell's first comma or stroke (code 1, the shape a comma shares with
// other short strokes), when at most FIGURE_NEAR behind its best; -1 none.
int near_comma(const CharCell *c) {
  for (int k = 0; k < c->candidates.count; ++k) {
    const uint16_t *t = candidates_string(&c->candidates, k);
    if (t != nullptr && (t[0] == ',' || t[0] == 1) && t[1] == 0)
      return c->candidates.score[k] - c->candidates.score[0] <= FIGURE_NEAR ? k : -1;
  }
  return -1;
}

// Note 4: the top row of the span image's ink in columns from .. to - 1, `bottom` when none.
int ink_top(const CutImage &span, int from, int to) {
  const uint32_t *bits = span.image.get();
  const int words = image_words(span.width);
  for (int y = span.top; y < span.bottom; ++y)
    for (int x = from; x < to; ++x)
      if (((bits[static_cast<size_t>(y) * static_cast<size_t>(words) + static_cast<size_t>(x / 32)] >> (31 - x % 32)) &
           1) != 0)
        return y;
  return span.bottom;
}

}  // namespace

int figure_group_touching_comma(const std::vector<FigureStep> &steps, int *figure_width) {
  if (figure_width == nullptr) return -1;
  const int n = static_cast<int>(steps.size());
  auto figure = [](const FigureStep &s) { return is_figure(s.best); };
  for (int i = 1; i < n; ++i) {
    if (near_figure(steps[i]) || !figure(steps[i - 1])) continue;
    int figures = 0, widest = 0;
    for (int j = i - 1; j >= 0 && figures < 3 && figure(steps[j]); --j, ++figures)
      widest = std::max(widest, steps[j].right - steps[j].left);
    if (std::any_of(steps.begin() + i, steps.end(), [](const FigureStep &s) { return s.comma; })) return -1;
    const int span = steps[n - 1].right - steps[i].left;
    if (widest > 0 && span >= 3 * widest && 4 * span <= 15 * widest) {
      *figure_width = widest;
      return i;
    }
  }
  return -1;
}

int figure_group_comma_part(const std::vector<int> &ink, int figure_width, int *mark_end) {
  const int width = static_cast<int>(ink.size());
  if (figure_width <= 0 || mark_end == nullptr) return -1;
  int x = 0;
  while (x < width && ink[x] == 0) ++x;
  const int start = x;
  while (x < width && ink[x] > 0) ++x;
  if (x == start || 2 * (x - start) > figure_width) return -1;
  *mark_end = x;
  while (x < width && ink[x] == 0) ++x;
  const int rest = width - x;
  return x < width && 2 * rest >= 5 * figure_width && 2 * rest <= 7 * figure_width ? x : -1;
}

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
  int g = figure_group_after_comma(steps, &figure_width);
  const bool touching = g < 0;  // note 4: the comma in the group's first cell
  if (touching) g = figure_group_touching_comma(steps, &figure_width);
  if (g < 0) return 0;
  const int s = path_cuts[static_cast<size_t>(g)];
  // Note 2: the span's ink and its cut columns.
  const CutImage span(ctx, cuts, s, end);
  if (span.ready <= 0) return span.ready;
  const int origin = span.origin, top = span.top, bottom = span.bottom;
  const std::vector<int> all_ink = span.column_ink();
  // Note 4: the comma's part, in the lower half of the span's rows; the figures after it.
  int mark_end = 0;
  const int at = touching ? figure_group_comma_part(all_ink, figure_width, &mark_end) : 0;
  if (at < 0 || (touching && 2 * ink_top(span, 0, mark_end) < top + bottom)) return 0;
  const std::vector<int> ink(all_ink.begin() + at, all_ink.end());
  const int width = static_cast<int>(ink.size());
  // Note 2: evenly at the thirds first, then at the thinnest columns near them.
  int columns[2] = {};
  std::vector<std::vector<int>> tries = {{(width + 1) / 3, (2 * width + 1) / 3}};
  if (figure_group_columns(ink, figure_width, columns) == 0 && (columns[0] != tries[0][0] || columns[1] != tries[0][1]))
    tries.push_back({columns[0], columns[1]});
  if (tries[0][0] <= 0 || tries[0][1] <= tries[0][0]) return 0;
  for (std::vector<int> &t : tries) {
    for (int &x : t) x += at;
    if (touching) t.insert(t.begin(), mark_end);  // the comma's cell ends with its ink
  }
  const size_t splits = tries[0].size();
  const CutRecord saved = *cut_at(cuts, s);
  int16_t cut_left[LINE_MAX_ROWS], cut_right[LINE_MAX_ROWS];
  std::vector<int> made_cuts(splits, -1), made_cells(2 * splits, -1), group;
  bool taken = false;
  for (size_t t = 0; t < tries.size() && !taken; ++t) {
    int from = s;
    for (size_t j = 0; j < splits; ++j) {
      for (int i = 0; i < bottom - top; ++i) cut_left[i] = cut_right[i] = static_cast<int16_t>(tries[t][j]);
      const int before = cut_right_of(cuts, from, end, origin + tries[t][j]);
      if (cell_split_at_path(ctx, cuts, cells, from, before, end, top, bottom, origin, cut_left, cut_right,
                             &made_cuts[j], &made_cells[2 * j], &made_cells[2 * j + 1]) != 0)
        return -1;
      from = made_cuts[j];
    }
    // The cells left of each new cut, then the last cell; the comma's cell first when touching.
    group.clear();
    for (size_t j = touching ? 1 : 0; j < splits; ++j) group.push_back(made_cells[2 * j]);
    group.push_back(made_cells[2 * splits - 1]);
    taken = std::all_of(group.begin(), group.end(), [&](int c) { return group_figure(cell_at(cells, c)); }) &&
            (!touching || near_comma(cell_at(cells, made_cells[0])) >= 0);
    if (taken) break;
    // Note 3: the new cuts and cells leave the lattice again.
    for (int c : made_cells) pool_unlink(cells, c);
    for (int m : made_cuts) pool_unlink(cuts, m);
    CutRecord *k = cut_at(cuts, s);
    k->first_cell = saved.first_cell;
    k->cell_count = saved.cell_count;
  }
  if (!taken) return 0;
  for (int c : group) {
    CharCell *cell = cell_at(cells, c);
    const int k = first_figure(cell);
    if (k > 0 && cell->candidates.score[k] - cell->candidates.score[0] <= FIGURE_NEAR) {
      candidates_put_first(&cell->candidates, k);
      cell->apart = 1;  // read as the number needs it: the shape base keeps it apart
    }
    cell->score = static_cast<int16_t>(cell->candidates.score[0]);
  }
  if (touching) {
    CharCell *cell = cell_at(cells, made_cells[0]);
    const int k = near_comma(cell);
    if (k > 0) {
      candidates_put_first(&cell->candidates, k);
      cell->apart = 1;
    }
    cell->score = static_cast<int16_t>(cell->candidates.score[0]);
  }
  int from = s;
  for (int m : made_cuts) cut_at(cuts, from)->path_next = static_cast<int16_t>(m), from = m;
  cut_at(cuts, from)->path_next = static_cast<int16_t>(end);
  return 1;
}
