/*
 * line_step.cpp: joining the pieces of a cut text line, the mark test and the one-item pass.
 *
 *   line_process, line_load_pieces, line_append_entry, line_join_pieces, entry_move_separator,
 *   entry_separator_movable, line_merge_marks, line_entries_merge, line_entries_join,
 *   entry_starts_with_at, word_is_marked, lines_one_item_pass, line_one_item_votes,
 *   height_ratio_verdict, entry_next, line_piece_count
 *
 * Notes
 *  1. The line table cuts a text line at spaces and after 54 items, so a word may fall across
 *     two or three entries. The entry and the pieces after it are loaded into one record,
 *     decided, and the joint tested; when the pieces form one word they are merged into the
 *     last piece: the item between them goes in front of the first piece, the last piece takes
 *     over the range and is run again, the earlier ones become empty.
 *  2. A piece that is only an opening or closing mark is merged into its neighbour when the
 *     engine's values say they stand close. The values test a mark's gap against the gap before
 *     the piece in front of it, and a title set a tab's width from its number ("7.7   hypcap
 *     . . . . 37") stands two or three leader gaps from it: the first dot was merged into the
 *     title, and the merged piece, whose first gap is still the title's, took every dot after
 *     it, one at a time ("hypcap.........."). So a closing mark that begins a run of
 *     kLeaderMarks lone closing marks of one text line, their gaps alike (the widest at most 4/3
 *     of the narrowest), stays a word of its own. A spaced ellipsis after a word ("\rowcolor.
 *     . . ,") is three marks and keeps its first one.
 *  3. One-item lines: the character's shape height against the small and capital heights of the
 *     line before gives one of three votes (capital, small, too small) to the shape.
 *  4. The temporary entries of the joint lookups cover the pieces' own items, so that the walk
 *     over them stops at the last piece's end.
 */
#include "engine/postproc/line_step.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/joint_checks.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

constexpr uint32_t kContinuation = 3u << 20;
// Note 2: the lone closing marks in a row that make a leader.
constexpr int kLeaderMarks = 4;

int items_of(const LineEntry *e) { return e != nullptr ? e->items : 0; }

void add_piece(LineRecord *line, uint32_t piece_flag) {
  const int count = std::min(line_piece_count(line) + 1, 7);
  line->line_flags = (line->line_flags & ~static_cast<uint32_t>(LINE_PIECE_COUNT_MASK)) |
                     (static_cast<uint32_t>(count) << LINE_PIECE_COUNT_SHIFT) | piece_flag;
}

// Loads one piece; false when it holds a reject or fills the record.
bool load_piece(PpSession *s, LineRecord *line, LineEntry *e, uint32_t piece_flag) {
  int has_letter = 0;
  if (line_append_entry(s, line, e, &has_letter) != 0 || line->cur >= PP_LINE_ITEMS_MAX) return false;
  if ((e->layout_flags & 0x6000u) == 0x2000u) line->line_flags |= LINE_PIECE_2000;
  if ((e->layout_flags & 0x100u) != 0 && has_letter != 0) add_piece(line, piece_flag);
  return true;
}

// Note 2: the engine's gap value of an entry's first character (0 when it has none).
int first_gap_value(PpSession *s, const LineEntry *e) {
  const PpSessionRecord *r = rec_of(s);
  int first = -1;
  for_each_char(s, e, [&](uint16_t c) {
    first = c;
    return false;
  });
  int16_t v = 0;
  if (r == nullptr || first < 0 || pp_services()->char_value(r->result_tables, first, &v) < 0) return 0;
  return v;
}

// Note 2: e and the entries after it, kLeaderMarks in all, are lone closing marks of one text
// line standing alike apart.
bool leader_marks(PpSession *s, LineRecord *line, LineEntry *e) {
  int least = 0, most = 0;
  for (int k = 0; k < kLeaderMarks; ++k) {
    LineEntry *p = entry_next(s, e, k);
    if (p == nullptr || p->items == 0 || p->items > 2 || entry_is_closing_mark(s, p, line) == 0) return false;
    if (k > 0 && entries_apart(s, entry_next(s, e, k - 1), p) != 0) return false;
    if (k + 1 < kLeaderMarks && (p->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) != 0) return false;
    const int gap = first_gap_value(s, p);
    if (gap <= 0) return false;
    least = k == 0 ? gap : std::min(least, gap);
    most = std::max(most, gap);
  }
  return 3 * most <= 4 * least;
}

LineEntry span_entry(const LineEntry *first, std::initializer_list<const LineEntry *> pieces) {  // note 4
  LineEntry t = *first;
  t.words = nullptr;
  t.word_count = 0;
  int items = 0;
  for (const LineEntry *p : pieces) items += items_of(p);
  t.items = static_cast<uint16_t>(std::min(items, 0xFFFF));
  return t;
}

void free_words(PpSession *s, LineEntry *e) { lines_free_words(s, e, 1); }

void copy_bits(uint32_t &to, uint32_t from, uint32_t bits) { to = (to & ~bits) | (from & bits); }

}  // namespace

extern "C" {

// The stream position just after an entry's last counted item, or -1.
int entry_end_position(const PpSessionRecord *r, const LineEntry *e) {
  if (r == nullptr || r->input == nullptr || e == nullptr || e->items == 0) return -1;
  const uint16_t *begin = r->input + 2;
  const uint16_t *end = begin + r->input[0];
  const uint16_t *p = begin + std::min<int>(e->start, r->input[0]);
  int counted = 0;
  const uint16_t *after_last = nullptr;
  while (p < end && counted < e->items) {
    const uint16_t code = pp_stream_step_to(&p, end, 1, 0, nullptr);
    if (code >= 0x8000 && !(counted > 0 && (code == 0x8001 || code == 0x800C || code == 0x800D))) continue;
    ++counted;
    after_last = p;
  }
  return after_last != nullptr ? static_cast<int>(after_last - begin) : -1;
}

int line_piece_count(const LineRecord *line) {
  return line != nullptr ? static_cast<int>((line->line_flags & LINE_PIECE_COUNT_MASK) >> LINE_PIECE_COUNT_SHIFT) : 0;
}

LineEntry *entry_next(PpSession *s, const LineEntry *e, int k) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->line_table == nullptr || e == nullptr) return nullptr;
  const ptrdiff_t i = e - r->line_table;
  if (i < 0 || i >= r->line_count) return nullptr;
  const ptrdiff_t j = i + k;
  return j >= 0 && j < r->line_count ? r->line_table + j : nullptr;
}

int word_is_marked(PpSession *s, const LineEntry *e) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->input == nullptr || e == nullptr) return 0;
  const int at = e->start + 1;
  return at < r->input[0] && r->input[2 + at] == 0x800D ? 1 : 0;
}

int entry_starts_with_at(PpSession *s, LineEntry *e) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || e == nullptr) return 0;
  int answer = 0;
  for_each_char(s, e, [&](uint16_t n) {
    const int shape = pp_services()->char_shape(r->result_tables, n);
    CandidateList *l = shape >= 0 ? cand_get(shape) : nullptr;
    const uint16_t *t = l != nullptr ? cand_text(s, l) : nullptr;
    answer = t != nullptr && t[0] == 64 ? 1 : 0;
    return false;
  });
  return answer;
}

int entry_separator_movable(PpSession *s, const LineEntry *e) {
  const PpSessionRecord *r = rec_of(s);
  const int at = entry_end_position(r, e);
  if (at < 0 || at >= r->input[0]) return 0;
  const uint16_t sep = r->input[2 + at];
  return sep >= 0x8000 && !(sep >= 0x9FFF && sep <= 0xAFFE) ? 1 : 0;
}

int entry_move_separator(PpSession *s, LineEntry *e) {
  PpSessionRecord *r = rec_of(s);
  if (entry_separator_movable(s, e) == 0) return 0;
  const int at = entry_end_position(r, e);
  uint16_t *items = r->input + 2;
  uint16_t sep = items[at];
  for (int i = at; i > e->start; --i) items[i] = items[i - 1];
  if (sep == 0x81FE || (sep & 0xFF00) == 0x9500) sep = 0x8010;
  items[e->start] = sep;
  e->start = static_cast<uint16_t>(e->start + 1);
  return 1;
}

int line_entries_join(PpSession *s, LineEntry *e) {
  LineEntry *n = entry_next(s, e, 1);
  if (n == nullptr || entry_move_separator(s, e) == 0) return 0;
  n->layout_flags |= e->layout_flags & 0x18000u;
  n->items = static_cast<uint16_t>(n->items + n->start - e->start);
  n->start = e->start;
  free_words(s, e);
  e->items = 0;
  copy_bits(n->layout_flags, e->layout_flags, LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK);
  e->layout_flags &= ~static_cast<uint32_t>(LINE_BEGINS_TEXT_LINE);
  n->decision_flags = (n->decision_flags & 0x3FFFFFFFu) | 0x40000000u | (e->decision_flags & 0x80000000u);
  free_words(s, n);
  return 1;
}

int line_entries_merge(PpSession *s, LineEntry *e, LineEntry *n) {
  if (e == nullptr || n == nullptr || entry_move_separator(s, e) == 0) return 0;
  n->items = static_cast<uint16_t>(n->items + n->start - e->start);
  n->layout_flags |= e->layout_flags & 0x18000u;
  n->start = e->start;
  copy_bits(n->layout_flags, e->layout_flags, LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK);
  n->decision_flags = (n->decision_flags & 0x7FFFFFFFu) | (e->decision_flags & 0x80000000u);
  free_words(s, e);
  free_words(s, n);
  e->items = 0;
  e->layout_flags &= ~static_cast<uint32_t>(LINE_BEGINS_TEXT_LINE);
  n->decision_flags |= 0x40000000u;
  return 1;
}

int line_append_entry(PpSession *s, LineRecord *line, LineEntry *e, int *has_letter) {
  const PpSessionRecord *r = rec_of(s);
  if (has_letter != nullptr) *has_letter = 0;
  if (r == nullptr || line == nullptr || e == nullptr) return 0;
  const int first = line->cur;
  bool reject = false;
  for_each_char(s, e, [&](uint16_t n) {
    if (line->cur < 0 || line->cur >= PP_LINE_CELLS) return false;
    // 1.
    const int shape = pp_services()->char_shape(r->result_tables, n);
    CandidateList *l = shape >= 0 ? cand_get(shape) : nullptr;
    uint16_t shape_text[PP_CELL_TEXT] = {0};
    if (l != nullptr) text_copy(shape_text, cand_text(s, l));
    if (text_has(shape_text, CODE_REJECT)) {
      reject = true;
      return false;
    }
    LineCell &c = line->cells[line->cur];
    std::memset(static_cast<void *>(&c), 0, sizeof c);
    c.entry = static_cast<uint16_t>(shape >= 0 ? shape : PP_NO_ENTRY);
    // 2.
    c.code = n;
    uint16_t t[PP_CHAR_TEXT];
    uint16_t attr = 0;
    if (pp_char_read(r->result_tables, n, t, &attr) != 0) return false;
    text_copy(c.text, t);
    c.attribute = attr;
    // 3, 4.
    if ((e->style_flags & 0x100u) != 0 && l != nullptr && altrow_b100(s, l, 10) != 0 &&
        ustr_cmp_folded(s, c.text, shape_text) != 0 && lex_first_slot_loaded(s) != 0)
      text_copy(c.text, shape_text);
    if (l != nullptr) {
      c.chosen_alternative = static_cast<uint16_t>(cand_selected(l));
      c.alternative_end = static_cast<uint16_t>(c.chosen_alternative + 1);
    }
    if (text_is(shape_text, {44}) || text_is(shape_text, {39})) text_copy(c.text, shape_text);
    // 5.
    if (has_letter != nullptr && *has_letter == 0 && ustr_has_letter(s, c.text) != 0) *has_letter = 1;
    c.flags2 &= ~kContinuation;
    ++line->cur;
    return true;
  });
  if (reject) return 1;
  // 6.
  if (line->cur > first && (e->layout_flags & LINE_ENDS_TEXT_LINE) == 0) {
    LineCell &last = line->cells[line->cur - 1];
    last.flags2 = (last.flags2 & ~kContinuation) | (1u << 20);
  }
  line->cell_count = line->cur;
  return 0;
}

int line_load_pieces(PpSession *s, LineRecord *line, LineEntry *e, int *joint) {
  if (line == nullptr || e == nullptr || rec_of(s) == nullptr) return 0;
  // 1.
  line->cur = 0;
  line->cell_count = 0;
  line->line_flags &= ~0x7F0000u;
  LineEntry *e1 = entry_next(s, e, 1);
  LineEntry *e2 = entry_next(s, e, 2);
  // 2.
  if ((e->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) != 0 || e->items == 0 || items_of(e1) == 0) return 0;
  // 3, 4.
  if (!load_piece(s, line, e, LINE_PIECE_FIRST)) return 0;
  if (!load_piece(s, line, e1, LINE_PIECE_SECOND) || entries_apart(s, e, e1) != 0) return 0;
  // 5.
  if ((e1->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) == 0 && e2 != nullptr &&
      entries_apart(s, e1, e2) == 0) {
    if (!load_piece(s, line, e2, LINE_PIECE_THIRD) || entries_apart(s, e1, e2) != 0) return 0;
  }
  // 6.
  const int n = cells_of(line);
  if (n == 0) return 0;
  line->cells[n - 1].flags2 &= ~kContinuation;
  // 7.
  line_load_geometry(s, e, line);
  line_clear_marks(line);
  line_decide_all(s, e, line);
  // 8.
  bool any = false;
  for (int i = 0; i < n && !any; ++i) any = (line->cells[i].flags2 & kContinuation) != 0;
  if (!any) return 0;
  return line_joint_test(s, line, e, joint);
}

int line_join_pieces(PpSession *s, LineRecord *line, LineEntry *e, int k) {
  LineEntry *e1 = entry_next(s, e, 1);
  LineEntry *e2 = entry_next(s, e, 2);
  if (line == nullptr || e == nullptr || e1 == nullptr || k < 0 || k + 1 >= static_cast<int>(sizeof line->joint_marks))
    return 0;
  const bool marked = (line->line_flags & LINE_JOINT_MARKED) != 0;
  const uint8_t *m = line->joint_marks;
  // 1.
  if (m[k] == 0) return 0;
  // 2. Three pieces.
  if (m[k + 1] != 0 && e2 != nullptr) {
    LineEntry t = span_entry(e, {e, e1, e2});
    int found = 0;
    const int r = line_join_lookup(s, &t, line, &found);
    if (r > 0 && (found == 0 || (entry_leans_next(s, e) == 1 && entry_leans_previous(s, e2) == 1)) &&
        entry_separator_movable(s, e) != 0 && entry_separator_movable(s, e1) != 0 &&
        entry_gap_is_plain_space(s, e) == 0 && entry_gap_is_plain_space(s, e1) == 0) {
      entry_move_separator(s, e);
      entry_move_separator(s, e1);
      entry_move_separator(s, e);
      e2->items = static_cast<uint16_t>(e2->items + e2->start - e->start);
      e2->start = e->start;
      copy_bits(e2->layout_flags, e->layout_flags, LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK);
      free_words(s, e);
      e->items = 0;
      e->layout_flags &= ~static_cast<uint32_t>(LINE_BEGINS_TEXT_LINE);
      free_words(s, e1);
      e1->items = 0;
      e2->decision_flags |= 0x40000000u;
      free_words(s, e2);
      return 1;
    }
  }
  // 3. Two pieces.
  LineEntry t = span_entry(e, {e, e1});
  // 4. An address joins by its gaps alone.
  if ((line->line_flags & LINE_ADDRESS) != 0 &&
      !((e->layout_flags & LINE_LAST_OF_BLOCK) != 0 && (e->layout_flags & LINE_ENDS_TEXT_LINE) == 0)) {
    if (entries_join_by_gaps(s, line, e, e1) == 1) return line_entries_join(s, e);
    return 0;
  }
  // 5.
  int found = 0;
  int r = line_join_lookup(s, &t, line, &found);
  if (r < 0) r = 0;
  if (r == 0 && !(entry_leans_next(s, e) == 1 && line_piece_count(line) == 0 && entry_leans_previous(s, e1) == 1))
    return 0;
  // 6.
  if ((line->line_flags & LINE_WIDE_JOINT) != 0 && r == 0) return 0;
  if (found != 0 && entry_gap_is_word_gap(s, e, 0) != 0) return 0;
  if (entry_gap_is_plain_space(s, e) != 0) return 0;  // pieces printed as words stay words
  if (!marked && ((cells_of(line) <= 3 && entry_gap_is_word_gap(s, e, 0) != 0) || entry_gap_is_word_gap(s, e, 1) != 0))
    return 0;
  // 7.
  return line_entries_join(s, e);
}

int line_merge_marks(PpSession *s, LineRecord *line, LineEntry *e) {  // note 2
  LineEntry *e1 = entry_next(s, e, 1);
  LineEntry *e2 = entry_next(s, e, 2);
  if (e == nullptr || e1 == nullptr) return 0;
  // 1.
  if (e->items > 2 && e1->items > 2) return 0;
  auto close_enough = [&](int b) {
    if (b == 3 && entries_close_by_value(s, line, e, e1) != 0) return true;
    return (b == 1 || b == 3) && (entry_edge_bits(e1) & 1) != 0 && e2 != nullptr &&
           entries_close_by_value(s, line, e2, e1) != 0;
  };
  // 2.
  if (e->items <= 2 && entry_is_opening_mark(s, e, line) != 0) {
    if (close_enough(entry_edge_bits(e))) return line_entries_merge(s, e, e1);
  }
  // 3.
  if (e1->items <= 2 && entry_is_closing_mark(s, e1, line) != 0) {
    if (leader_marks(s, line, e1)) return 0;
    if (close_enough(entry_edge_bits(e))) return line_entries_merge(s, e, e1);
    return 0;
  }
  return 0;
}

int line_process(PpSession *s, LineEntry *e, LineRecord *line) {  // note 1
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || e == nullptr || line == nullptr) return 0;
  // 1.
  line->line_flags &= ~static_cast<uint32_t>(LINE_WIDE_JOINT);
  line->entry_number = e->number;
  if ((e->decision_flags & 0x80000000u) != 0) line->line_flags |= LINE_ADDRESS;
  else line->line_flags &= ~static_cast<uint32_t>(LINE_ADDRESS);
  // 2.
  if ((e->decision_flags & 0x8000000u) != 0 || (e->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) != 0)
    return 0;
  LineEntry *e1 = entry_next(s, e, 1);
  // 3. An address: the next piece starts with "@" after an odd number of style toggles.
  if ((e->decision_flags & 0x80000000u) == 0 && e1 != nullptr && (e1->style_flags & 0x02u) != 0 &&
      entry_starts_with_at(s, e1) != 0) {
    e->decision_flags |= 0x80000000u;
    line->line_flags |= LINE_ADDRESS;
  }
  // 4.
  if (items_of(e1) == 0) return 0;
  // 5 - 7.
  if ((r->flags & PPF_LEXICON) != 0 && line_merge_marks(s, line, e) == 1) return 1;
  if ((r->flags & PPF_FALLBACK_LEXICON) != 0) return 0;
  if (word_fix_slash(s, line, e) != 0) return 1;
  // 8, 9.
  int joint = 0;
  if (line_load_pieces(s, line, e, &joint) == 0) return 0;
  return line_join_pieces(s, line, e, joint);
}

void height_ratio_verdict(PpSession *s, HeightVoteRecord *rec, int32_t *second, int h, int *too_small) {
  if (rec == nullptr) return;
  const int t = tol_of(s);
  const int b = rec->small_height;
  int capital = 0, small = 0, little = 0;
  // 2.
  int c = rec->capital_height;
  if (c != 0) {
    if (h >= c) {
      capital = 1;
    } else {
      c = (iabs(h - c) * 128 + c / 2) / c;
      rec->capital_height = c;
      if (c < t) capital = 1;
    }
  }
  // 3.
  int d = rec->small_height;
  if (d != 0) {
    const int m = std::max(h, d);
    d = m != 0 ? (iabs(h - d) * 128 + m / 2) / m : 0;
    rec->small_height = d;
    if (d <= t) small = 1;
    else if (d >= 2 * t && h >= b) ++capital;
    else if (h < b && d > 3 * t) ++little;
  }
  // 4.
  if (small > capital) {
    rec->capital_height = 0;
    rec->small_height = 1;
  } else if (capital > small) {
    rec->capital_height = 1;
    rec->small_height = 0;
  } else {
    rec->capital_height = 0;
    rec->small_height = 0;
  }
  if (second != nullptr) *second = rec->small_height;
  if (too_small != nullptr) *too_small = little;
}

void line_one_item_votes(PpSession *s, LineEntry *e, LineRecord *line) {  // note 3
  if (e == nullptr || line == nullptr || cells_of(line) == 0) return;
  if (e->items != 1 || (e->layout_flags & (LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK)) != 0) return;
  LineEntry *before = entry_next(s, e, -1);
  if (before == nullptr) return;
  line->cur = 0;
  CandidateList *l = list_of(line->cells[0]);
  if (l == nullptr) return;
  HeightVoteRecord rec{};
  line_scan_codes(s, before, 0, &rec);
  int32_t second = 0;
  int too_small = 0;
  height_ratio_verdict(s, &rec, &second, cand_height(l), &too_small);
  if (too_small != 0 && rec.capital_height == 0 && second == 0) tally_w56_op(s, l, FOP_ADD, 1);
  else if (rec.capital_height < second) tally_w55_op(s, l, FOP_ADD, 1);
  else if (rec.capital_height > second) tally_w54_op(s, l, FOP_ADD, 1);
}

int lines_one_item_pass(PpSession *s, int count) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->line_table == nullptr) return 0;
  LineRecord *line = pp_line_record(s, 0);
  if (line == nullptr) return 0;
  const int n = std::min<int>(count, r->line_count);
  for (int i = 0; i < n; ++i) {
    LineEntry &e = r->line_table[i];
    if (e.items != 1) continue;
    line_load_cells(s, &e, line);
    line_read_boxes(s, line);
    line_word_extents(line);
    line_one_item_votes(s, &e, line);
  }
  pp_line_record_unlock(s, 0);
  return 0;
}

}  // extern "C"
