/*
 * joint_checks.cpp: checks of the joint between loaded pieces of a text line.
 *
 *   line_joint_test, joint_text_build, joint_elision_test, joint_contraction_test,
 *   joint_continues_test, joint_gap_test, joint_gap_recheck, entry_leans_next,
 *   entry_leans_previous, entry_gap_is_word_gap, line_join_lookup, entries_apart,
 *   line_looks_like_url, entries_join_by_gaps, entry_is_opening_mark, entry_is_closing_mark,
 *   entry_edge_bits, entries_close_by_value, entry_gaps, entry_gap_is_plain_space
 *
 * Notes
 *  1. The joint is the first cell with continuation marks. Language tests come first (l'homme,
 *     qu'il in French, Italian and Catalan; I'm, we're in English), then the codes on both sides
 *     (a word running into a closing mark, 3,5 or 3.5, an address), then the gap on the boxes
 *     against the engine's values of the characters (the cell value of a character and the
 *     value of its text line).
 *  2. An entry leans toward the piece after it when its gap after is small against its line
 *     value and smaller than its gap before; it leans toward the piece before the same way.
 *  3. The lookup clears the record to load the joined range; the step's record flags (the piece
 *     count, the address, marked and wide-joint marks) are kept across it, since the line step
 *     reads them after the lookup.
 *  4. A plain space: the gap value of the next piece's first character is above its line's
 *     word-gap value, at least twice the middle gap value inside the two pieces and half as wide
 *     again as the widest of them (one wide gap, after a "7" or before a "J", is no word gap).
 *     Print spaced as words ("0161 496 0750", "2025, 78", "April 2025") meets it; a word that
 *     segmentation broke apart does not, since its break is no wider than the gaps between its
 *     letters. Between two figures the gaps beside a "1" are left out of the widest: a 1 sits in
 *     a figure's full cell, so its gaps look wider than the other figures' ("0113 496 0830" was
 *     joined into one word). Before or after a mark ("17.00", read "17" and ".00") all count.
 */
#include "engine/postproc/joint_checks.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_context.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

constexpr uint32_t kContinuation = 3u << 20;
constexpr int kJointRoom = static_cast<int>(sizeof(LineRecord::joint_text) / sizeof(uint16_t));
constexpr uint32_t kStepFlags = 0xFFF0000u;
// Gap values read for the plain-space test: two pieces of at most 54 items each.
constexpr int kPlainSpaceGaps = 128;

struct CharInfo {
  bool present = false;
  int16_t box[4] = {0, 0, 0, 0};
  int value = 0, line_value = 0, codes = 0;
};

CharInfo char_info(PpSession *s, int n) {
  CharInfo c;
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || n < 0) return c;
  const PpServices *svc = pp_services();
  c.present = svc->char_box(r->result_tables, n, c.box) >= 0;
  if (!c.present) std::memset(c.box, 0, sizeof c.box);
  int16_t v = 0;
  if (svc->char_value(r->result_tables, n, &v) >= 0) c.value = static_cast<uint16_t>(v);
  v = 0;
  if (svc->char_line_value(r->result_tables, n, &v) >= 0) c.line_value = static_cast<uint16_t>(v);
  uint16_t t[PP_CHAR_TEXT];
  uint16_t a = 0;
  if (pp_char_read(r->result_tables, n, t, &a) == 0) c.codes = ustr_len(t);
  return c;
}

int first_char(PpSession *s, const LineEntry *e) {
  int first = -1;
  if (e == nullptr || e->items == 0) return -1;
  for_each_char(s, e, [&](uint16_t n) {
    first = n;
    return false;
  });
  return first;
}

int left_of(const CharInfo &c) { return static_cast<uint16_t>(c.box[0]); }
int right_of(const CharInfo &c) { return static_cast<uint16_t>(c.box[2]); }

bool closing(PpSession *s, uint16_t c) { return is_closing_punct(s, c) != 0; }

// The entry's cells with their dictionary texts, the second cell's text after the first's; the
// first cell's text, or NULL when a cell has no text.
const uint16_t *mark_text(PpSession *s, LineEntry *e, LineRecord *line) {
  if (e == nullptr || line == nullptr) return nullptr;
  line_load_cells(s, e, line);
  if (line_load_best(s, line) != 0 || cells_of(line) == 0) return nullptr;
  if (e->items == 2 && cells_of(line) >= 2) ustr_cat_max(line->cells[0].text, line->cells[1].text, PP_CELL_TEXT);
  return line->cells[0].text;
}

}  // namespace

extern "C" {

void entry_gaps(PpSession *s, LineEntry *e, EntryGaps *g) {
  if (g == nullptr) return;
  *g = EntryGaps{};
  if (e == nullptr || e->items == 0) return;
  const LineEntry *before = entry_next(s, e, -1);
  const LineEntry *after = entry_next(s, e, 1);
  const CharInfo first = char_info(s, first_char(s, e));
  const CharInfo last = char_info(s, e->last_char);
  if ((e->layout_flags & (LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK)) == 0 && before != nullptr && before->items > 0) {
    const CharInfo b = char_info(s, before->last_char);
    if (right_of(b) != 0) g->before = left_of(first) - right_of(b);
  }
  if ((e->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) == 0 && after != nullptr && after->items > 0) {
    const CharInfo a = char_info(s, first_char(s, after));
    if (left_of(a) != 0) g->after = left_of(a) - right_of(last);
  }
  int previous_right = -1;
  for_each_char(s, e, [&](uint16_t n) {
    const CharInfo c = char_info(s, n);
    if (previous_right >= 0) g->inner = std::max(g->inner, left_of(c) - previous_right);
    previous_right = right_of(c);
    int w = right_of(c) - left_of(c);
    if (c.codes > 1) w /= c.codes;
    g->char_width = std::max(g->char_width, w);
    return true;
  });
}

int joint_text_build(LineRecord *line, int *k) {
  if (line == nullptr) return 0;
  uint16_t *j = line->joint_text;
  uint8_t *m = line->joint_marks;
  std::memset(j, 0, sizeof line->joint_text);
  std::memset(m, 0, sizeof line->joint_marks);
  const int n = cells_of(line);
  int at = 2, sum = 0;
  if (k != nullptr) *k = 1;
  for (int i = std::max(line->cur - 2, 0); i < std::min(line->cur + 4, n); ++i) {
    const LineCell &c = line->cells[i];
    const int marks = static_cast<int>((c.flags2 & kContinuation) >> 20);
    sum += marks;
    for (int q = 0; c.text[q] != 0 && q < PP_CELL_TEXT && at < kJointRoom - 1; ++q) {
      j[at] = c.text[q];
      m[at] = static_cast<uint8_t>(marks != 0 ? i + 1 : 0);
      ++at;
    }
    if (i == line->cur && k != nullptr) *k = at - 1;
  }
  j[at] = 0;
  m[at] = 0;
  return sum;
}

int joint_elision_test(PpSession *s, LineRecord *line, int k) {
  if (line == nullptr || k < 1 || k + 2 >= kJointRoom) return 0;
  const uint16_t *j = line->joint_text;
  uint8_t *m = line->joint_marks;
  int a = k;
  if (j[k] == 39) {
    m[k + 1] = 0;
    a = k - 1;
  }
  if (a < 1) return 0;
  const uint16_t x = allowed_lower(s, j[a]);
  const uint16_t y = j[a - 1];
  switch (x) {
    case 49: case 99: case 100: case 106: case 108: case 109: case 110: case 115: case 116:
      if ((attr_of(s, y) & 0x3C) != 0) return 0;
      break;
    case 105:
      if (j[a] != 73) return 0;
      break;
    case 117:
      if (allowed_lower(s, y) != 113) return 0;
      break;
    default: return 0;
  }
  return j[a + 1] == 39 && (attr_of(s, j[a + 2]) & 0x80) != 0 && (m[k] != 0 || m[k + 1] != 0) ? 1 : 0;
}

int joint_contraction_test(PpSession *s, LineRecord *line, int k) {
  if (line == nullptr || k < 1 || k + 2 >= kJointRoom) return 0;
  const uint16_t *j = line->joint_text;
  uint8_t *m = line->joint_marks;
  int a = k;
  if (j[k] == 39) {
    m[k + 1] = 0;
    a = k - 1;
  }
  if (!is_letter(s, j[a]) || j[a + 1] != 39) return 0;
  switch (allowed_lower(s, j[a + 2])) {
    case 49: case 100: case 105: case 108: case 109: case 114: case 115: case 116: case 118: break;
    default: return 0;
  }
  return m[k] != 0 || m[k + 1] != 0 ? 1 : 0;
}

int joint_continues_test(PpSession *s, LineRecord *line, int k) {
  if (line == nullptr || k < 1 || k + 2 >= kJointRoom) return 0;
  const uint16_t *j = line->joint_text;
  uint8_t *m = line->joint_marks;
  const int mp = m[k - 1], mc = m[k], mn = m[k + 1];
  const uint16_t x = j[k], y = j[k + 1], w = j[k - 1];
  const bool open = mp == 0 || is_opening_punct(s, w) != 0;
  const bool split = mc != 0 && mc != mn;
  const bool x_letter = is_letter(s, x);
  int result = 0;
  // 1, 2.
  if (mp == 0 && mc != 0 && mn != 0 && mc != mn && (x_letter || is_digit(s, x)) && closing(s, y)) result = 1;
  else if (mp == 0 && split && x_letter && (is_vwy(s, x) != 0 || j[k + 2] == 0) && closing(s, y)) result = 1;
  if (result == 1) m[k + 1] = 0;
  // 3.
  if (result == 0 && split && x_letter && closing(s, y)) {
    const LineCell *c = cur_cell(line);
    const LineCell *next = cell_at(line, line->cur + 1);
    if (c != nullptr && next != nullptr && (c->flags2 & kContinuation) != 0 && (next->flags2 & kContinuation) != 0 &&
        next->text[0] != 0 && next->text[1] == 0) {
      m[k + 1] = 0;
      return 1;
    }
  }
  // 4.
  if (result == 1) return 1;
  // 5 - 8.
  if (open) {
    if (is_vwy(s, x) != 0 && is_aeo(s, y) != 0) return 1;
    if (code_is_stroke(s, x) != 0 && (y == 44 || y == 47 || y == 46 || allowed_lower(s, y) == 111 || is_digit(s, y)))
      return 1;
    if (is_digit(s, x) && (y == 44 || y == 47 || y == 46 || is_digit(s, y))) return 1;
    if ((x == 44 || x == 47 || x == 46) && is_digit(s, y)) return 1;
  }
  // 9.
  if ((line->line_flags & LINE_ADDRESS) != 0 && split) {
    m[k + 1] = 0;
    return 1;
  }
  // 10.
  if (split) {
    const bool address_pair = (w == 'p' && x == ':') || (w == ':' && x == '/') || (w == ':' && x == 'I') ||
                              (w == '/' && x == '/') || (w == 'I' && x == 'I') || (x == 'p' && y == ':');
    if (address_pair && line_looks_like_url(s, line) == 1) {
      m[k + 1] = 0;
      return 1;
    }
  }
  return 0;
}

int joint_gap_test(PpSession *s, LineRecord *line) {
  LineCell *c = cur_cell(line);
  LineCell *n = cell_at(line, line != nullptr ? line->cur + 1 : -1);
  if (c == nullptr || n == nullptr) return 0;
  if ((c->flags4 & 0x08) != 0) return 1;
  const CharInfo a = char_info(s, c->code), b = char_info(s, n->code);
  std::memcpy(c->box, a.box, sizeof c->box);
  std::memcpy(n->box, b.box, sizeof n->box);
  const int gap = left_of(b) - right_of(a);
  const int v = b.value, lv = b.line_value;
  const int cv0 = char_info(s, line->cells[0].code).value;
  if (gap <= 0) return iabs(v - lv) < 6 ? 1 : 0;
  if (gap <= 2) return iabs(v - lv) < 5 ? 1 : 0;
  if (gap >= 10) return 0;
  if (3 * gap < cv0 && cv0 < 12 * gap && gap < lv) {
    if (gap >= 5) line->line_flags |= LINE_WIDE_JOINT;
    return 1;
  }
  if (gap < cv0 && line->cur == 0 && 3 * gap > cv0 && line->cells[0].text[0] != 0 &&
      ustr_all_letters(s, line->cells[0].text) != 0 && gap < lv) {
    line->line_flags |= LINE_WIDE_JOINT;
    return 1;
  }
  return 0;
}

int joint_gap_recheck(PpSession *s, LineRecord *line) {
  if (line == nullptr || line_piece_count(line) == 3) return 0;
  const int16_t kept = line->cur;
  int count = 0;
  bool first = true;
  for (int i = 0; i < cells_of(line); ++i) {
    if ((line->cells[i].flags2 & kContinuation) == 0) continue;
    line->cur = static_cast<int16_t>(i);
    const int passed = joint_gap_test(s, line);
    if (passed != 0) ++count;
    if (first && passed != 0 && (line->line_flags & LINE_PIECE_FIRST) != 0 &&
        (line->line_flags & LINE_PIECE_SECOND) != 0 && i + 1 < cells_of(line)) {
      const int gap = static_cast<uint16_t>(line->cells[i + 1].box[0]) - static_cast<uint16_t>(line->cells[i].box[2]);
      if (gap >= 2) {
        line->cur = kept;
        return 0;
      }
    }
    first = false;
  }
  line->cur = kept;
  return count;
}

int line_looks_like_url(PpSession *, LineRecord *line) {
  if (line == nullptr) return 0;
  if ((line->line_flags & LINE_ADDRESS) != 0) return 1;
  const int16_t kept = line->cur;
  const int length = line_build_text(line);
  line->cur = kept;
  const uint16_t *t = line->line_text;
  auto slash_like = [](uint16_t c) { return c == 47 || c == 73 || c == 108 || c == 1; };
  for (int i = 0; i < cells_of(line) - 4 && i + 4 < length; ++i) {
    if (t[i] == 't' && t[i + 1] == 'p' && t[i + 2] == ':' && slash_like(t[i + 3]) && slash_like(t[i + 4])) {
      line->line_flags |= LINE_ADDRESS;
      return 1;
    }
  }
  line->line_flags &= ~static_cast<uint32_t>(LINE_ADDRESS);
  return 0;
}

int line_joint_test(PpSession *s, LineRecord *line, LineEntry *e, int *k) {  // note 1
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || line == nullptr || e == nullptr) return 0;
  line->line_flags &= ~static_cast<uint32_t>(LINE_JOINT_MARKED);
  int joint = 0;
  bool found = false;
  for (int i = 0; i + 1 < cells_of(line); ++i) {
    LineCell &c = line->cells[i];
    if ((c.flags2 & kContinuation) == 0) continue;
    line->cur = static_cast<int16_t>(i);
    c.flags4 &= ~0x08u;
    if (joint_text_build(line, &joint) != 0) {
      found = true;
      break;
    }
  }
  if (k != nullptr) *k = joint;
  if (!found) return 0;
  auto set_pieces = [&](int count) {
    line->line_flags = (line->line_flags & ~static_cast<uint32_t>(LINE_PIECE_COUNT_MASK)) |
                       (static_cast<uint32_t>(count) << LINE_PIECE_COUNT_SHIFT);
  };
  // 1.
  int result = 0;
  if (r->language == 1 || r->language == 6) result = joint_contraction_test(s, line, joint);
  else if (r->language == 3 || r->language == 5 || r->language == 43) result = joint_elision_test(s, line, joint);
  // 2.
  if (result == 0) {
    result = joint_continues_test(s, line, joint);
    if (result != 0) {
      if ((line->line_flags & LINE_ADDRESS) != 0) e->decision_flags |= 0x80000000u;
      else e->decision_flags &= ~0x80000000u;
    }
  }
  if (result == 0) {
    // 3.
    int g = joint_gap_test(s, line);
    if (g == 0) {
      const LineCell &first = line->cells[0];
      if ((first.flags2 & kContinuation) != 0 && first.text[0] != 0 && first.text[1] == 0) {
        g = is_letter(s, first.text[0]) ? 1 : 0;
        if (word_is_marked(s, e) != 0) {
          line->line_flags |= LINE_JOINT_MARKED;
          line->cells[line->cur].flags4 |= 0x08u;
          g = 1;
        }
      }
    }
    // 4.
    if (g != 0 && (line->line_flags & LINE_PIECE_2000) != 0) g = 0;
    if (g != 0 && line_piece_count(line) > 1 && joint_gap_recheck(s, line) == 0) g = 0;
    // 5.
    if (g != 0) {
      set_pieces(1);
      return g;
    }
  }
  // 6.
  set_pieces(0);
  return result;
}

int entry_leans_next(PpSession *s, LineEntry *e) {  // note 2
  EntryGaps g{};
  entry_gaps(s, e, &g);
  const int lv = char_info(s, first_char(s, e)).line_value;
  return (lv == 0 || g.after < 2 * lv) && (g.before == 0 || g.after + g.inner < g.before) ? 1 : 0;
}

int entry_leans_previous(PpSession *s, LineEntry *e) {
  EntryGaps g{};
  entry_gaps(s, e, &g);
  const int lv = char_info(s, first_char(s, e)).line_value;
  return (g.after == 0 || g.before + g.inner < g.after) && (lv == 0 || g.before < 2 * lv) ? 1 : 0;
}

int entry_gap_is_word_gap(PpSession *s, LineEntry *e, int strict) {
  if (e == nullptr) return 0;
  const LineEntry *next = entry_next(s, e, 1);
  const CharInfo n = char_info(s, first_char(s, next));
  const int lv1 = n.line_value, cv1 = n.value;
  if (strict != 0) return cv1 > 16 * lv1 ? 1 : 0;
  const CharInfo last = char_info(s, e->last_char);
  const int w = right_of(last) - left_of(last);
  if (cv1 > lv1 && w + 4 > lv1 && cv1 > lv1 + 8) return 1;
  EntryGaps g{};
  entry_gaps(s, e, &g);
  if (lv1 != 0) {
    if (g.after >= 2 * lv1) return 1;
    return iabs(g.after - g.before) <= 1 && g.before != 0 ? 1 : 0;
  }
  if ((e->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) != 0 || next == nullptr || next->items == 0) return 1;
  EntryGaps h{};
  entry_gaps(s, const_cast<LineEntry *>(next), &h);
  const int m = std::max(g.inner, h.char_width);
  return g.after != 0 && m != 0 && g.after / m > 4 ? 1 : 0;
}

int entry_gap_is_plain_space(PpSession *s, LineEntry *e) {  // note 4
  const LineEntry *next = entry_next(s, e, 1);
  if (e == nullptr || e->items == 0 || next == nullptr || next->items == 0) return 0;
  const CharInfo n = char_info(s, first_char(s, next));
  int inner[kPlainSpaceGaps] = {};
  int count = 0, widest_plain = -1;
  const PpSessionRecord *r = rec_of(s);
  // A "1" sits in as wide a cell as the other figures, so the gaps beside it look wider than
  // the figures' own: between two figures they count for the middle gap but not for the widest
  // ("0113 496"). A mark after figures keeps them all ("17 .00" stays "17.00").
  // The character's one code, 0 when it reads none or more than one.
  auto lone_code = [&](int c) -> uint16_t {
    uint16_t t[PP_CHAR_TEXT], a = 0;
    return c >= 0 && pp_char_read(r->result_tables, c, t, &a) == 0 && t[1] == 0 ? t[0] : 0;
  };
  auto figure = [&](int c) {
    const uint16_t t = lone_code(c);
    return t >= '0' && t <= '9';
  };
  const bool figures_meet = figure(e->last_char) && figure(first_char(s, next));
  for (const LineEntry *p : {static_cast<const LineEntry *>(e), next}) {
    bool first = true, previous_one = false;
    for_each_char(s, p, [&](uint16_t c) {
      const bool is_one = figures_meet && lone_code(c) == '1';
      if (!first && count < kPlainSpaceGaps) {
        inner[count++] = static_cast<int16_t>(char_info(s, c).value);
        if (!is_one && !previous_one) widest_plain = std::max(widest_plain, inner[count - 1]);
      }
      first = false;
      previous_one = is_one;
      return true;
    });
  }
  if (count == 0) return 0;
  std::sort(inner, inner + count);
  const int widest = figures_meet && widest_plain >= 0 ? widest_plain : inner[count - 1], typical = inner[count / 2];
  const int gap = static_cast<int16_t>(n.value), line_value = static_cast<int16_t>(n.line_value);
  return typical > 0 && line_value > 0 && gap > line_value && gap >= 2 * typical && 2 * gap >= 3 * widest ? 1 : 0;
}

int line_join_lookup(PpSession *s, LineEntry *t, LineRecord *line, int *found) {  // note 3
  const PpSessionRecord *r = rec_of(s);
  if (found != nullptr) *found = 0;
  if (r == nullptr || t == nullptr || line == nullptr) return 0;
  const uint32_t kept = line->line_flags & kStepFlags;
  line_clear(line);
  line->line_flags |= kept;
  t->working = -1;
  t->layout_flags = (t->layout_flags & ~0x500u) | 0x08u;
  t->word_count = 0;
  if ((r->flags & PPF_LEXICON) == 0) return 0;
  line_load_cells(s, t, line);
  const int hits = lex_search_line(s, t, line, 0, 0xC080, 0, 0);
  if (hits < 0) return hits;
  if (found != nullptr) *found = (line->search_marks & 0x10) != 0 ? 1 : 0;
  t->layout_flags &= ~0x500u;
  line->line_flags = (line->line_flags & ~kStepFlags) | kept;
  return hits;
}

int entries_apart(PpSession *, const LineEntry *a, const LineEntry *b) {
  if (a == nullptr || b == nullptr || a->items == 0 || b->items == 0 || a->number == b->number) return 1;
  return b->start == a->start + a->items + 1 ? 0 : 1;
}

int entries_join_by_gaps(PpSession *s, LineRecord *, LineEntry *e, LineEntry *n) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || e == nullptr || n == nullptr) return 0;
  // 1. The text line of the entry.
  LineEntry *from = e;
  for (LineEntry *p = e; p != nullptr; p = entry_next(s, p, -1)) {
    from = p;
    if ((p->layout_flags & (LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK)) != 0) break;
  }
  int histogram[256] = {0};
  long sum = 0;
  int count = 0;
  for (LineEntry *p = from; p != nullptr; p = entry_next(s, p, 1)) {
    bool first = true;
    for_each_char(s, p, [&](uint16_t c) {
      const CharInfo info = char_info(s, c);
      ++histogram[std::min(info.line_value, 255)];
      if (!first) {
        sum += info.value;
        ++count;
      }
      first = false;
      return true;
    });
    if ((p->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) != 0) break;
  }
  const int mean = count > 0 ? static_cast<int>((sum + count / 2) / count) : 0;
  int mode = 0;
  for (int v = 1; v < 256; ++v)
    if (histogram[v] > histogram[mode]) mode = v;
  // 2, 3.
  const CharInfo first_n = char_info(s, first_char(s, n));
  const CharInfo last_e = char_info(s, e->last_char);
  const int gap = static_cast<int16_t>(left_of(first_n) - right_of(last_e));
  if (gap <= mean) return 1;
  return first_n.value <= first_n.line_value + 2 && first_n.value <= mode + 2 ? 1 : 0;
}

int entry_edge_bits(const LineEntry *e) {
  if (e == nullptr) return 0;
  int bits = 0;
  if ((e->layout_flags & (LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK)) == 0) bits |= 2;
  if ((e->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) == 0) bits |= 1;
  return bits;
}

int entries_close_by_value(PpSession *s, LineRecord *, LineEntry *x, LineEntry *y) {
  const CharInfo a = char_info(s, first_char(s, x));
  const CharInfo b = char_info(s, first_char(s, y));
  if (b.value <= a.line_value + (a.line_value + 1) / 2) return 1;
  if (b.value == 0) return 0;
  const int ratio = (a.value + b.value / 2) / b.value;
  return ratio > 1 && ratio < 4 ? 1 : 0;
}

int entry_is_opening_mark(PpSession *s, LineEntry *e, LineRecord *line) {
  const uint16_t *t = mark_text(s, e, line);
  if (t == nullptr) return 0;
  for (uint16_t c : {34, 40, 91, 123, 171, 187, 39})
    if (text_is(t, {c})) return 1;
  return text_is(t, {39, 39}) || text_is(t, {44, 44}) || text_is(t, {60, 60}) || text_is(t, {62, 62}) ? 1 : 0;
}

int entry_is_closing_mark(PpSession *s, LineEntry *e, LineRecord *line) {
  const uint16_t *t = mark_text(s, e, line);
  if (t == nullptr || t[0] == 0) return 0;
  switch (t[0]) {
    case 33: case 34: case 41: case 44: case 46: case 58: case 59: case 63: case 93: case 125: case 171: case 187:
      return 1;
    case 45: return (e->layout_flags & LINE_ENDS_TEXT_LINE) != 0 ? 1 : 0;
    default: break;
  }
  return text_is(t, {39}) || text_is(t, {39, 39}) || text_is(t, {60, 60}) || text_is(t, {62, 62}) ? 1 : 0;
}

}  // extern "C"
