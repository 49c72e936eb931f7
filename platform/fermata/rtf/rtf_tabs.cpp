/*
 * rtf_tabs.cpp: tab stops and column alignment of one zone.
 *
 * Characters that start after an unusually wide gap get a tab mark; the marks of the zone become
 * candidates, grouped when their left or their right edges line up from line to line; weak and
 * isolated ones are dropped; each survivor is resolved as a left tab (the column starts there) or
 * a right tab (it ends there), with its position in pixels. Leader-dot runs get their positions.
 *
 *   rtf_choose_line_tabs   the tab marks of one line
 *   rtf_find_tabs          the whole pass for one zone
 *
 * Notes
 *  1. Group ids are the founder's index + 1; counters are kept for the ids 1 to n.
 *  2. Removing a mark that is already gone changes nothing, so a line's tab_count always equals
 *     its marks.
 */
#include "platform/fermata/rtf/rtf_records.h"

#include <cstdlib>
#include <cstring>

namespace {

struct TabCandidate {
  int32_t right, left, line, pos, tolerance, left_group, right_group, self;
};

constexpr int kNoWordStartGap = 32767;
constexpr int kIsolatedGapFactor = 7;

bool line_has_tabs(const RtfLine *l) { return (l->flags & RTF_LINE_HAS_TABS) != 0; }

void remove_mark(RtfLine *l, int pos) {
  if (l->tab_at == nullptr || !l->tab_at[pos]) return;   // note 2
  l->tab_at[pos] = 0;
  if (l->tab_count > 0) l->tab_count -= 1;
  if (l->tab_count == 0) l->flags &= ~static_cast<uint32_t>(RTF_LINE_HAS_TABS);
}

struct Candidates {
  TabCandidate *c = nullptr;
  int n = 0;
  RtfZone *zone = nullptr;
};

bool has_group(const TabCandidate &t) { return t.left_group != 0 || t.right_group != 0; }

int32_t TabCandidate::*group_of(bool right) {
  return right ? &TabCandidate::right_group : &TabCandidate::left_group;
}
int32_t TabCandidate::*edge_of(bool right) {
  return right ? &TabCandidate::right : &TabCandidate::left;
}

// Grouping by one edge; the number of joins.
int group_edges(Candidates &cs, bool right) {
  const auto group = group_of(right);
  const auto edge = edge_of(right);
  int total = 0;
  for (int i = 0; i < cs.n; ++i) {
    TabCandidate &a = cs.c[i];
    const bool founding = a.*group == 0;
    const int id = founding ? a.self + 1 : a.*group;
    const int lo = a.*edge - a.tolerance < 0 ? 0 : a.*edge - a.tolerance;
    const int hi = a.*edge + a.tolerance;
    int joined = 0;
    for (int j = 0; j < cs.n; ++j) {
      TabCandidate &b = cs.c[j];
      if (j == i || b.*group != 0 || b.*edge < lo || b.*edge > hi) continue;
      b.*group = id;
      if (founding) b.*edge = a.*edge;
      joined += 1;
    }
    if (founding && joined > 0) a.*group = id;
    total += joined;
  }
  return total;
}

// Two lines pair up in a kind of group: every grouped candidate of the first has a partner of
// the same id on the second.
bool lines_pair_up(const Candidates &cs, int first, int second, bool right) {
  const auto group = group_of(right);
  int g = 0, pairs = 0;
  for (int i = 0; i < cs.n; ++i) {
    const TabCandidate &a = cs.c[i];
    if (a.line != first || a.*group == 0) continue;
    g += 1;
    for (int j = 0; j < cs.n; ++j) {
      if (cs.c[j].line == second && cs.c[j].*group == a.*group) pairs += 1;
    }
  }
  return g > 0 && pairs == g;
}

// A group of three or four marks on a line is kept only with a member on a neighbouring line
// or on a line that pairs up with this one.
void prune_group(Candidates &cs, TabCandidate &b, bool right) {
  const auto group = group_of(right);
  if (b.*group == 0) return;
  int nearest = -1, distance = 0;
  for (int j = 0; j < cs.n; ++j) {
    const TabCandidate &o = cs.c[j];
    if (o.self == b.self || o.*group != b.*group) continue;
    const int d = std::abs(o.line - b.line);
    if (nearest < 0 || d < distance) {
      nearest = j;
      distance = d;
    }
  }
  if (nearest < 0 || (distance > 1 && !lines_pair_up(cs, b.line, cs.c[nearest].line, right))) {
    b.*group = 0;
  }
}

void prune(Candidates &cs) {
  for (int i = 0; i < cs.n; ++i) {
    TabCandidate &b = cs.c[i];
    if (!has_group(b)) continue;
    int k = 1;
    for (int j = 0; j < cs.n; ++j) {
      if (j != i && cs.c[j].line == b.line && has_group(cs.c[j])) k += 1;
    }
    if (k > 4) continue;
    if (k <= 2) {
      b.left_group = b.right_group = 0;
    } else {
      prune_group(cs, b, true);
      prune_group(cs, b, false);
    }
    if (!has_group(b)) remove_mark(&cs.zone->lines[b.line], b.pos);
  }
}

void isolated_marks(const RtfServices *s, Candidates &cs) {
  for (int i = 0; i < cs.n; ++i) {
    TabCandidate &b = cs.c[i];
    if (has_group(b)) continue;
    RtfLine *l = &cs.zone->lines[b.line];
    l->tab_x[b.pos] = b.left;
    l->tab_kind[b.pos] = 0;
    bool remove = b.pos == 0;
    if (!remove) {
      int prev[4];
      rtf_read_box(s, l->char_index[b.pos - 1], prev);
      const int gap = b.left - prev[2] > 0 ? b.left - prev[2] : 0;
      remove = gap < kIsolatedGapFactor * l->mean_estimate;
    }
    if (remove) remove_mark(l, b.pos);
  }
}

// A left-resolved candidate that also ended a right group: on the next line the candidate
// starting at the same place takes its right edge, and a later one ending there is dropped.
void next_line_merge(Candidates &cs, const TabCandidate &a) {
  for (int j = 0; j < cs.n; ++j) {
    TabCandidate &b = cs.c[j];
    if (b.self == a.self || b.line != a.line + 1 || b.left != a.left) continue;
    for (int k = 0; k < cs.n; ++k) {
      TabCandidate &o = cs.c[k];
      if (o.line != b.line || o.right != a.right || o.left <= a.left) continue;
      o.left_group = o.right_group = 0;
      remove_mark(&cs.zone->lines[o.line], o.pos);
      b.right = a.right;
    }
  }
}

void resolve(Candidates &cs, int32_t *left_counts, int32_t *right_counts) {
  for (;;) {
    std::memset(left_counts, 0, sizeof(int32_t) * (cs.n + 1));
    std::memset(right_counts, 0, sizeof(int32_t) * (cs.n + 1));
    for (int i = 0; i < cs.n; ++i) {
      left_counts[cs.c[i].left_group] += 1;
      right_counts[cs.c[i].right_group] += 1;
    }
    int best_left = 0, best_right = 0;
    for (int id = 1; id <= cs.n; ++id) {   // note 1; the lowest id wins a tie
      if (left_counts[id] > (best_left ? left_counts[best_left] : 0)) best_left = id;
      if (right_counts[id] > (best_right ? right_counts[best_right] : 0)) best_right = id;
    }
    const int lc = best_left ? left_counts[best_left] : 0;
    const int rc = best_right ? right_counts[best_right] : 0;
    if (lc == 0 && rc == 0) return;
    if (rc > lc) {
      for (int i = 0; i < cs.n; ++i) {
        TabCandidate &b = cs.c[i];
        if (b.right_group != best_right) continue;
        RtfLine *l = &cs.zone->lines[b.line];
        l->tab_x[b.pos] = b.right;
        l->tab_kind[b.pos] = 1;
        b.left_group = b.right_group = 0;
      }
    } else {
      for (int i = 0; i < cs.n; ++i) {
        TabCandidate &b = cs.c[i];
        if (b.left_group != best_left) continue;
        RtfLine *l = &cs.zone->lines[b.line];
        l->tab_x[b.pos] = b.left;
        l->tab_kind[b.pos] = 0;
        b.left_group = 0;
        if (b.right_group != 0) {
          next_line_merge(cs, b);
          b.right_group = 0;
        }
      }
    }
  }
}

void build_candidates(const RtfServices *s, Candidates &cs) {
  RtfZone *z = cs.zone;
  int n = 0, tolerance = 0;
  for (int li = 0; li < z->line_count; ++li) {
    const RtfLine *l = &z->lines[li];
    if (l->tab_count == 0 || l->tab_at == nullptr) continue;
    const int t = (l->line_estimate + l->codes / 2) / (l->codes > 0 ? l->codes : 1) / 2;
    if (t > tolerance) tolerance = t;
    for (int p = 0; p < l->length && n < cs.n; ++p) {
      if (!l->tab_at[p]) continue;
      int q = p + 1;
      while (q < l->length && !l->tab_at[q]) ++q;
      int a[4], b[4];
      rtf_read_box(s, l->char_index[p], a);
      rtf_read_box(s, l->char_index[q - 1], b);
      TabCandidate &c = cs.c[n];
      c = TabCandidate{b[2], a[0], li, p, 0, 0, 0, n};
      ++n;
    }
  }
  cs.n = n;
  for (int i = 0; i < n; ++i) cs.c[i].tolerance = tolerance;
}

void align_columns(const RtfServices *s, RtfZone *z, int n) {
  Candidates cs;
  cs.zone = z;
  cs.n = n;
  cs.c = static_cast<TabCandidate *>(s->alloc(sizeof(TabCandidate) * n));
  if (cs.c == nullptr) return;
  build_candidates(s, cs);
  const int joins = group_edges(cs, false) + group_edges(cs, true);
  if (joins == 0) {
    for (int i = 0; i < z->line_count; ++i) {
      RtfLine *l = &z->lines[i];
      l->flags &= ~static_cast<uint32_t>(RTF_LINE_HAS_TABS);
      l->tab_count = 0;
      if (l->tab_at != nullptr) std::memset(l->tab_at, 0, static_cast<size_t>(z->max_chars) + 1);
    }
    s->free(cs.c);
    return;
  }
  prune(cs);
  isolated_marks(s, cs);
  prune(cs);
  int32_t *left_counts = static_cast<int32_t *>(s->alloc(sizeof(int32_t) * (n + 1)));
  int32_t *right_counts = static_cast<int32_t *>(s->alloc(sizeof(int32_t) * (n + 1)));
  if (left_counts != nullptr && right_counts != nullptr) resolve(cs, left_counts, right_counts);
  if (left_counts != nullptr) s->free(left_counts);
  if (right_counts != nullptr) s->free(right_counts);
  s->free(cs.c);
}

// Lines that start far right beside lines with several columns start with a tab.
void far_start_lines(RtfZone *z) {
  for (int i = 0; i < z->line_count; ++i) {
    RtfLine *l = &z->lines[i];
    if (line_has_tabs(l) || l->length == 0) continue;
    if (!(l->flags & (RTF_LINE_FAR_START | RTF_LINE_FAR_START_AFTER_SPACE))) continue;
    const RtfLine *before = i >= 2 ? &z->lines[i - 1] : nullptr;
    const RtfLine *after = i + 1 < z->line_count ? &z->lines[i + 1] : nullptr;
    const bool beside = (before != nullptr && line_has_tabs(before) && before->tab_count > 1) ||
                        (after != nullptr && line_has_tabs(after) && after->tab_count > 1);
    if (!beside) continue;
    l->flags |= RTF_LINE_HAS_TABS;
    l->tab_count = 1;
    l->tab_at[0] = 1;
  }
}

void leader_positions(const RtfServices *s, RtfZone *z) {
  for (int i = 0; i < z->line_count; ++i) {
    RtfLine *l = &z->lines[i];
    for (int r = 0; r < l->run_count; ++r) {
      int box[4];
      rtf_read_box(s, l->run_last[r], box);
      l->run_x[r] = box[2];
    }
  }
}

}  // namespace

extern "C" void rtf_choose_line_tabs(RtfLine *l) {
  if (l == nullptr || l->tab_at == nullptr || l->length == 0) return;
  const int m = l->mean_estimate;
  int e = kNoWordStartGap, c = 0, d = 0;
  bool any_start = false;
  for (int i = 1; i < l->length; ++i) {
    if (l->word_start[i]) {
      any_start = true;
      if (l->gap[i] < e) e = l->gap[i];
      if (l->gap[i] > c) c = l->gap[i];
    } else if (l->gap[i] > d) {
      d = l->gap[i];
    }
  }
  int b = m;
  const int f = any_start ? e + e / 2 : m;
  if (c > 0 && f != 0 && c / f >= 2) {
    if (b == 0) b = f + d;
  } else if (c > 0 && c <= 2 * b) {
    b = 2 * b;
  }
  int threshold;
  if (rtf_line_pitch(l) == 1) {
    threshold = l->mean_advance != 0 ? 3 * l->mean_advance : 3 * b;
  } else {
    if (b != 0 && d / b >= 3) d = 3 * b;
    threshold = b + d;
  }
  for (int i = 0; i < l->length; ++i) {
    if (!l->word_start[i]) continue;
    const bool wide = i > 0 ? l->gap[i] > threshold : l->gap[0] >= threshold / 2;
    if (wide && !l->tab_at[i]) {
      l->tab_at[i] = 1;
      l->tab_count += 1;
    }
  }
  if (l->tab_count > 0) l->flags |= RTF_LINE_HAS_TABS;
}

extern "C" void rtf_find_tabs(const RtfServices *s, RtfZone *z) {
  if (s == nullptr || z == nullptr || z->lines == nullptr) return;
  int n = 0;
  for (int i = 0; i < z->line_count; ++i) {
    RtfLine *l = &z->lines[i];
    l->mean_estimate = l->line_estimate;
    if (l->codes > 0) {
      l->mean_estimate = (l->line_estimate + l->codes / 2) / l->codes;
      rtf_choose_line_tabs(l);
    }
    n += l->tab_count;
  }
  if (n > 0) align_columns(s, z, n);
  far_start_lines(z);
  leader_positions(s, z);
}
