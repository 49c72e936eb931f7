/*
 * line_measure.cpp: the measures of a loaded line.
 *
 *   line_measure_words, line_reference_heights, cells_link_nearest, line_norm_stats,
 *   line_vote_marks
 *
 * Notes
 *  1. Word measures: a cell's gap is its box left minus the right edge of the character before
 *     it (0 after a line end or for an overlap); its top becomes relative to the lowest top of
 *     its word run, and every cell of a run takes the run's height (the largest top + height).
 *  2. Groups: a cell whose word flags say tall form (8, 64) is tall when it reaches the line's
 *     tall height within a tolerance, a cell of x-height form (16) is an x cell when it is
 *     within 15/128 of the x height; other forms (except 32 and 512, which belong nowhere) form
 *     the third group. Without a height to compare with, every such cell joins its group and
 *     unmarked ones are tallied, so the line's own heights come from them.
 *  3. Each group is a list of cell numbers in line order ended by 255. Every taking-part cell
 *     remembers the list position of its group's latest member seen so far (0 before the first);
 *     the nearest member is then that one or the next, by distance in cells. A member's own link
 *     goes to its nearest other member.
 *  4. The line's x and tall heights are means of its pairs or tallies; the words ratios are in
 *     128ths of the largest word height of the line.
 */
#include "engine/postproc/line_measure.h"

#include <algorithm>

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_passes.h"

using namespace lineutil;

namespace {

constexpr uint32_t kVoteInput = 1u << 25;
constexpr uint32_t kVoted = 1u << 27;
constexpr uint32_t kLineVotes = 0x400;

inline uint16_t ratio128(int mean, int m) { return static_cast<uint16_t>((mean * 128 + m / 2) / m); }

// The link of cell i in one group list (note 3).
int nearest_in(const uint8_t *list, int s, int i, bool tall, LineRecord *rec, int tol) {
  const int a = list[s];
  const int b = a == LINK_NONE ? static_cast<int>(LINK_NONE) : list[s + 1];
  if (a == i) {
    const int before = s > 0 ? list[s - 1] : static_cast<int>(LINK_NONE);
    if (s == 0 || before == LINK_NONE) return b;
    if (b == LINK_NONE) return before;
    const int db = iabs(i - b), df = iabs(i - before);
    if (tall) return db <= df ? b : before;
    return df <= db ? before : b;
  }
  if (a == LINK_NONE || b == LINK_NONE || b == i) return a;
  if (!tall) return iabs(i - b) <= iabs(i - a) ? b : a;
  if (s == 0) {
    const int w = rec->cells[b].word_height;
    if (w != 0 && (iabs(rec->cells[a].cell_height - rec->cells[b].cell_height) * 128 + w / 2) / w >= tol) return b;
    return iabs(i - b) <= iabs(i - a) ? b : a;
  }
  return iabs(i - b) < iabs(i - a) ? b : a;
}

}  // namespace

extern "C" {

void line_measure_words(LineRecord *rec) {
  const int n = cells_of(rec);
  if (rec == nullptr) return;
  // 1. Gaps and the lowest top of each run (note 1).
  rec->cur = 0;
  for (rec->word_start = 0; line_next_word(rec); rec->word_start = rec->word_end + 1) {
    int m = 0xFFFF;
    for (int i = rec->word_start; i < rec->word_end; ++i) m = std::min<int>(m, rec->cells[i].box[1]);
    for (int i = rec->word_start; i < rec->word_end; ++i) {
      LineCell &c = rec->cells[i];
      const int gap = c.box[0] - c.prev_edge;
      c.gap = c.prev_edge < 0 || gap < 0 ? 0 : gap;
      c.word_height = static_cast<int16_t>(m);
    }
  }
  // 2.
  line_x_positions(rec);
  line_word_top_offsets(rec);
  // 3. The mean-height tally (strokes aside) and tops relative to the word.
  for (int i = 0; i < n; ++i) {
    LineCell &c = rec->cells[i];
    if (is_separator(c)) continue;
    if (c.text[0] != 73 && c.text[0] != 108) {
      rec->mean_height_sum += c.shape_height;
      ++rec->mean_height_cells;
    }
    c.top_relative = static_cast<int16_t>(c.top_relative - c.word_height);
  }
  // 4. Word heights.
  line_word_heights(rec);
}

void cells_link_nearest(PpSession *s, const uint8_t *cells, int n, const uint8_t *x_list, const uint8_t *tall_list,
                        const uint8_t *other_list, const uint8_t *positions, LineRecord *rec) {
  if (cells == nullptr || x_list == nullptr || tall_list == nullptr || other_list == nullptr || positions == nullptr ||
      rec == nullptr)
    return;
  const int tol = tol_of(s);
  const uint8_t *lists[3] = {x_list, tall_list, other_list};
  for (int k = 0; k < n; ++k) {
    const int i = cells[k];
    if (i >= cells_of(rec)) continue;
    for (int g = 0; g < 3; ++g) {
      const int link = nearest_in(lists[g], positions[3 * k + g], i, g == LINK_TALL, rec, tol);
      rec->cells[i].links[g] = static_cast<uint8_t>(link);
    }
  }
}

void line_vote_marks(PpSession *s, LineRecord *rec) {
  if (rec == nullptr || (rec->line_flags & kLineVotes) == 0) return;
  rec->line_flags &= ~kLineVotes;
  const int16_t saved = rec->cur;
  for (rec->word_start = 0; line_next_word(rec); rec->word_start = rec->word_end + 1) {
    for (int i = rec->word_start; i < rec->word_end; ++i) {
      LineCell &c = rec->cells[i];
      rec->cur = static_cast<int16_t>(i);
      int votes = 0;
      if ((c.flags2 & kVoteInput) != 0) {
        if (cell_find_class16_neighbours(s, rec) != 0) votes += cell_not_taller(s, rec) != 0 ? 1 : -1;
        if (cell_find_class8_64_neighbours(s, rec) != 0) votes += cell_shorter_than_neighbours(s, rec) != 0 ? 1 : -1;
        if (cell_find_class256_neighbours(s, rec) != 0) votes += cell_not_below_neighbours2(s, rec) != 0 ? 1 : -1;
        if (cell_find_twin_neighbours(s, rec) != 0 && cell_not_below_neighbours(s, rec) == 0) votes -= 1;
      }
      if (votes > 0) {
        c.flags2 |= kVoted;
        rec->line_flags |= kLineVotes;
      } else {
        c.flags2 &= ~kVoted;
      }
    }
  }
  rec->word_start = 0;
  rec->cur = saved;
}

void line_reference_heights(PpSession *s, LineRecord *rec) {
  if (rec == nullptr) return;
  const int n = cells_of(rec);
  const int lang = rec_of(s) != nullptr ? rec_of(s)->language : 0;
  // 1, 2.
  line_vote_marks(s, rec);
  line_case_marks(s, rec);
  LineHeightPair *h = rec->counters.heights;
  for (int k = 0; k < 4; ++k)
    if (h[k].count != 0) h[k].value = static_cast<uint16_t>(h[k].value / h[k].count);
  // 3.
  for (int i = 0; i < n; ++i) rec->cells[i].links[0] = rec->cells[i].links[1] = rec->cells[i].links[2] = 0;
  // 4. Groups (note 2).
  uint8_t part[PP_LINE_CELLS + 1], lists[3][PP_LINE_CELLS + 1], positions[3 * PP_LINE_CELLS];
  int parts = 0, sizes[3] = {0, 0, 0};
  int largest = 0, tall_count = 0, tall_sum = 0, x_count = 0, x_sum = 0, largest_h = 0;
  const int tol = tol_of(s);
  for (int i = 0; i < n; ++i) {
    LineCell &c = rec->cells[i];
    if (is_separator(c) || (c.flags2 & kVoted) != 0) continue;
    largest = std::max<int>(largest, c.word_height);
    int g = c.word_flags;
    const bool marked = (g & 0x2000) != 0;
    g &= ~0x2000;
    const int H = c.cell_height;
    int group = -1;
    if (g == 0) continue;
    if (g == 8 || g == 64) {
      const LineHeightPair *p = nullptr;
      int limit = 0;
      if (h[LINE_TALL].count != 0) {
        p = &h[LINE_TALL];
        limit = 15;
      } else if (!marked && h[LINE_TALL_WORDS].count != 0) {
        p = &h[LINE_TALL_WORDS];
        limit = 2 * tol;
      }
      if (p != nullptr) {
        const int mean = p->value;
        if (H > mean || (mean > 0 && (mean - H) * 128 / mean < limit)) group = LINK_TALL;
      } else {
        group = LINK_TALL;
        if (!marked && !text_is(c.text, {49}) && !text_is(c.text, {108}) && !text_is(c.text, {73})) {
          ++tall_count;
          tall_sum += H;
          largest_h = std::max(largest_h, H);
        }
      }
    } else if (g == 16) {
      const LineHeightPair *p = nullptr;
      if (h[LINE_X].count != 0) p = &h[LINE_X];
      else if (!marked && h[LINE_X_WORDS].count != 0) p = &h[LINE_X_WORDS];
      if (p != nullptr) {
        const int mean = p->value;
        if (mean > 0 && iabs(mean - H) * 128 / mean < 15) group = LINK_X;
      } else {
        group = LINK_X;
        if (!marked) {
          ++x_count;
          x_sum += H;
          largest_h = std::max(largest_h, H);
        }
      }
    } else if (g != 32 && g != 512) {
      group = LINK_OTHER;
    }
    if (group >= 0) lists[group][sizes[group]++] = static_cast<uint8_t>(i);
    for (int k = 0; k < 3; ++k)
      positions[3 * parts + k] = static_cast<uint8_t>(k == group ? sizes[k] - 1 : std::max(sizes[k] - 1, 0));
    part[parts++] = static_cast<uint8_t>(i);
  }
  // 5.
  if (parts > 0) {
    for (int k = 0; k < 3; ++k) lists[k][sizes[k]] = LINK_NONE;
    cells_link_nearest(s, part, parts, lists[LINK_X], lists[LINK_TALL], lists[LINK_OTHER], positions, rec);
  }
  if (largest <= 0) return;
  const int M = largest;
  // 6. The x height (note 4).
  if (h[LINE_X].count != 0) {
    rec->neighbour_x = static_cast<int16_t>(h[LINE_X].value);
    h[LINE_X_WORDS].count = h[LINE_X].count;
    h[LINE_X_WORDS].value = ratio128(h[LINE_X].value, M);
  } else if (h[LINE_X_WORDS].count != 0) {
    rec->neighbour_x = static_cast<int16_t>(h[LINE_X_WORDS].value);
    h[LINE_X_WORDS].value = ratio128(h[LINE_X_WORDS].value, M);
  } else if (x_count != 0) {
    const int mean = x_sum / x_count;
    if (lang == 18 || lang == 22 || rec->neighbour_x != 0) rec->neighbour_x = static_cast<int16_t>(mean);
    h[LINE_X_WORDS].count = static_cast<uint16_t>(x_count);
    h[LINE_X_WORDS].value = ratio128(mean, M);
  }
  // 7. The tall height.
  if (h[LINE_TALL].count != 0) {
    rec->neighbour_tall = static_cast<int16_t>(h[LINE_TALL].value);
    h[LINE_TALL_WORDS].count = h[LINE_TALL].count;
    h[LINE_TALL_WORDS].value = ratio128(h[LINE_TALL].value, M);
  } else if (h[LINE_TALL_WORDS].count != 0) {
    rec->neighbour_tall = static_cast<int16_t>(h[LINE_TALL_WORDS].value);
    h[LINE_TALL_WORDS].value = ratio128(h[LINE_TALL_WORDS].value, M);
  } else if (tall_count != 0) {
    const int mean = tall_sum / tall_count;
    rec->neighbour_tall = static_cast<int16_t>(mean);
    h[LINE_TALL_WORDS].count = static_cast<uint16_t>(tall_count);
    const int v = ratio128(mean, M);
    h[LINE_TALL_WORDS].value = static_cast<uint16_t>(v);
    const int x = h[LINE_X_WORDS].value;
    if (h[LINE_X_WORDS].count != 0 && v < x) {
      const int u = ratio128(largest_h, M);
      if (u > x) h[LINE_TALL_WORDS].value = static_cast<uint16_t>(u);
      else h[LINE_TALL_WORDS].count = 0;
    }
  }
}

void line_norm_stats(LineRecord *rec) {
  for (int i = cells_of(rec) - 1; i >= 0; --i) {
    LineCell &c = rec->cells[i];
    const int w = c.word_height;
    if (w <= 0) continue;  // nothing to scale by (a separator, or a word of no height)
    c.top_relative = static_cast<int16_t>((c.top_relative * 128 + w / 2) / w);
    c.cell_height = static_cast<int16_t>((c.cell_height * 128 + w / 2) / w);
    c.scaled_value = static_cast<int16_t>((c.scaled_value * 128 + w / 2) / w);
    const int offset = 128 - c.cell_height - c.top_relative;
    c.bottom_offset = static_cast<int16_t>(std::max(offset, 0));
  }
}

}  // extern "C"
