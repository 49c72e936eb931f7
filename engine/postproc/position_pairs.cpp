/*
 * position_pairs.cpp: pairs of characters told apart by their place on the line.
 *
 *   cell_reference, cell_reference_raw, cell_rules_pairs, cell_decide_dash_underscore,
 *   cell_decide_apostrophe_comma, cell_comma_by_previous_entry, cell_decide_case_pair,
 *   cell_decide_p_case, cell_bottom_against, cell_case_evidence, cell_case_by_line_neighbours,
 *   cell_case_fallback, line_shift_neighbours, cell_vote_small, cell_vote_capital,
 *   cell_matches_ref, cell_not_below
 *
 * Notes
 *  1. References first: a cell of the tall group (capitals, digits, ascenders) or of the x-height
 *     group within a few cells of the same word says where the capitals' and the small letters'
 *     tops and bottoms lie. Neighbours sitting on the baseline say where the baseline is. Every
 *     piece of evidence is also voted to the shape, so that an undecided cell can follow what
 *     its other occurrences showed.
 *  2. Bottom evidence: when both neighbours sit on the baseline but not at the same height (a
 *     slanted line), they are moved halfway towards each other while the cell is compared with
 *     them, and put back afterwards.
 */
#include "engine/postproc/position_pairs.h"

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

// Settles which of two look-alike codes the line's current cell holds and rewrites its text in
// place. cell_rules_pairs picks a decider by the cell's first code, and the decider measures the
// cell against linked reference cells first and adjoining cells next. Verdicts also go as votes to
// the shape's candidate list, and the case deciders read those tallies back when geometry leaves
// them undecided. The shared state is the current index, the previous and next cell pointers,
// which are read after cell_link_neighbours has run, and those neighbours' measurements. Bottom
// evidence may leave the measurements shifted, so a caller must pass the negated shift to
// line_shift_neighbours before anything measures them afresh.
bool line_votes(const LineRecord *line) { return (line->line_flags & 0x8000u) != 0; }

const LineCell *ref_cell(const LineRecord *line, int type, int d) {
  const int i = cell_reference(line, type, d);
  return i >= 0 ? &line->cells[i] : nullptr;
}

// Ignores distance on purpose: a reference too far away to compare with still shows that one
// exists, which blocks the deciders' conclusion that a cell unlike the small reference must be a
// capital.
bool has_ref(const LineRecord *line, int type) { return cell_reference(line, type, REF_ANY_DISTANCE) >= 0; }

// Every code equal to either code of the pair becomes the choice.
void rewrite_pair(uint16_t *t, int lower, int upper, int choice) {
  for (; *t != 0; ++t)
    if (*t == lower || *t == upper) *t = static_cast<uint16_t>(choice);
}

const LineCell *prev_of(const LineRecord *line) { return line->previous_cell; }
const LineCell *next_of(const LineRecord *line) { return line->next_cell; }

// Tops grow downwards, so a positive difference means the cell starts lower. With a tolerance of
// 5, tops of 40 against 20 give 0 (small), 10 against 20 give 1 (capital), and 23 against 20 give
// 4. That 4 is a verdict, not "go on": cell_case_evidence returns it without asking the next
// neighbour.
int top_compare(PpSession *s, const LineCell &c, const LineCell &o) {
  const int e = c.top_relative - o.top_relative, t = tol_of(s);
  if (e > t) return 0;
  if (e < -t) return 1;
  return 4;
}

// The top evidence of one neighbour: 1 capital, 0 small, 4 none, -1 nothing to say (go on).
int top_evidence(PpSession *s, LineEntry *entry, const LineCell &c, const LineCell &o) {
  // One-sided test: a top level with or higher than the capital-like neighbour's is a capital too.
  // With a tolerance of 6, a top 5 lower still gives 1 and a top 6 lower gives 0.
  if (text_top_like_A(s, entry, o.text) != 0) return c.top_relative - o.top_relative < tol_of(s) ? 1 : 0;
  if (text_has(c.text, 81) &&
      (ustr_all_class16(s, o.text) != 0 || text_all_code_class(s, o.text, 512) != 0 ||
       text_all_code_class(s, o.text, 32) != 0))
    return top_compare(s, c, o);
  return -1;
}

}  // namespace

extern "C" {

// The link order does not follow the type numbers: tall (1) reads links[1] and small (2) reads
// links[0]. A null line, a current index out of range and an unknown type all answer 255, the same
// as "no reference".
int cell_reference_raw(const LineRecord *line, int type) {
  if (line == nullptr || line->cur < 0 || line->cur >= cells_of(line)) return 255;
  const LineCell &c = line->cells[line->cur];
  switch (type) {
    case REF_TALL: return c.links[1];
    case REF_SMALL: return c.links[0];
    case REF_OTHER: return c.links[2];
    default: return 255;
  }
}

// The distance counts cells in both directions and includes the limit: with the current cell at 10
// and d = 6, links 4 to 16 are accepted and 17 answers -1. The index is checked against the cell
// count, so a result of 0 or more can be used to index the cells directly.
int cell_reference(const LineRecord *line, int type, int d) {
  const int i = cell_reference_raw(line, type);
  if (i == 255 || i >= cells_of(line)) return -1;
  return iabs(i - line->cur) <= d ? i : -1;
}

// The vote is filed under the alternative chosen at the moment of the call. Without a current
// cell, a candidate list or the line's voting flag it is dropped silently, so callers need no
// checks of their own.
void cell_vote_small(PpSession *s, LineRecord *line, int w) {
  const LineCell *c = cur_cell(line);
  if (c == nullptr || !line_votes(line)) return;
  CandidateList *l = list_of(*c);
  if (l != nullptr) altrow_w24_add(s, l, c->chosen_alternative, w);
}

// Counterpart of cell_vote_small on the other counter. The hyphen rule uses the same two counters,
// with a capital vote standing for the raised hyphen and a small vote for the low underscore.
void cell_vote_capital(PpSession *s, LineRecord *line, int w) {
  const LineCell *c = cur_cell(line);
  if (c == nullptr || !line_votes(line)) return;
  CandidateList *l = list_of(*c);
  if (l != nullptr) altrow_w32_add(s, l, c->chosen_alternative, w);
}

int cell_matches_ref(PpSession *s, const LineCell *c, const LineCell *r) {
  if (c == nullptr || r == nullptr) return 0;
  const int t = tol_of(s);
  return iabs(c->bottom_offset - r->bottom_offset) <= t && iabs(c->top_relative - r->top_relative) <= t &&
                 iabs(c->cell_height - r->cell_height) <= t
             ? 1
             : 0;
}

// Missing input answers 1, which cell_case_evidence would read as capital evidence, so callers
// test their cells first.
int cell_not_below(PpSession *s, const LineCell *c, const LineCell *o) {
  const PpSessionRecord *r = rec_of(s);
  if (c == nullptr || o == nullptr || r == nullptr) return 1;
  const int tol = tol_of(s);
  const bool q = text_has(c->text, 81);
  // Q gets a tighter limit than other texts, and learning mode tightens both. A tolerance of 6
  // gives 6 for plain text and 3 for Q, or 3 and 2 while learning.
  int t = q ? (tol + 1) / 2 : tol;
  if (r->learning_mode != 0) t = q ? (tol + 2) / 3 : (tol + 1) / 2;
  return o->bottom_offset - c->bottom_offset <= t ? 1 : 0;
}

// A positive shift moves the previous cell down and the next cell up, top and bottom together, so
// heights stay true. Calling it again with the negated shift restores both exactly, provided the
// same two cells are still linked. If either neighbour is missing neither moves, which keeps the
// undo balanced as well.
void line_shift_neighbours(LineRecord *line, int shift) {
  if (line == nullptr || line->previous_cell == nullptr || line->next_cell == nullptr) return;
  line->previous_cell->bottom_offset = static_cast<int16_t>(line->previous_cell->bottom_offset - shift);
  line->previous_cell->top_relative = static_cast<int16_t>(line->previous_cell->top_relative + shift);
  line->next_cell->bottom_offset = static_cast<int16_t>(line->next_cell->bottom_offset + shift);
  line->next_cell->top_relative = static_cast<int16_t>(line->next_cell->top_relative - shift);
}

// Answers 1 when the cell's bottom is clearly higher than the other's, 2 when it is higher by less
// than a third of the tolerance, and 4 when it is level or lower. With a tolerance of 9, a lead of
// 2 gives 2 and a lead of 3 gives 1.
int cell_bottom_against(PpSession *s, const LineCell *c, const LineCell *o) {
  if (c == nullptr || o == nullptr) return 4;
  if (o->bottom_offset >= c->bottom_offset) return 4;
  return c->bottom_offset - o->bottom_offset < tol_of(s) / 3 ? 2 : 1;
}

// Answers 1 for capital, 0 for small and 4 for undecided, from bottoms when side is 0 and from
// tops when side is 1. With side 0 the neighbours may still be shifted on return, and the caller
// owns the undo through *shift.
int cell_case_evidence(PpSession *s, LineEntry *entry, LineRecord *line, int side, int *shift) {  // note 2
  // Cleared before the early exits, so a caller can undo the shift unconditionally even when no
  // neighbours were linked.
  if (side == 0 && shift != nullptr) *shift = 0;
  LineCell *c = cur_cell(line);
  if (c == nullptr || cell_link_neighbours(s, line) == 0) return 4;
  const LineCell *p = prev_of(line);
  const LineCell *n = next_of(line);
  int result = 4;
  // 1.
  if (p != nullptr && !is_separator(*p) && ustr_all_punct(s, p->text) == 0) {
    if (side == 1) {
      const int v = top_evidence(s, entry, *c, *p);
      if (v >= 0) return v;
    } else if (line_posclass_like_a(s, entry, p->text) != 0) {
      // A previous cell with the same entry as a lone p or P is subject to the same doubt, so its
      // bottom proves nothing about the case. It is skipped, and the levelling of the two
      // neighbours with it.
      const bool same_shape_p = p->entry == c->entry && (text_is(c->text, {112}) || text_is(c->text, {80}));
      if (!same_shape_p) {
        if (n != nullptr && line_posclass_like_a(s, entry, n->text) != 0) {
          // Half the difference brings both bottoms to a common level: 12 and 4 give a shift of 4
          // and both become 8. An odd difference leaves them one apart, as 11 and 4 become 8 and
          // 7. The comparisons below read the moved values.
          const int sh = (p->bottom_offset - n->bottom_offset) / 2;
          if (shift != nullptr) *shift = sh;
          line_shift_neighbours(line, sh);
        }
        result = cell_not_below(s, c, p) != 0 ? 1 : 0;
      }
    }
  }
  // 2.
  if (n != nullptr && !is_separator(*n)) {
    if (side == 1) {
      const int v = top_evidence(s, entry, *c, *n);
      return v >= 0 ? v : result;
    }
    if (line_posclass_like_a(s, entry, n->text) != 0) {
      // The next neighbour decides only when the previous one said nothing (4). When the two
      // disagree, the previous one's verdict stands.
      const bool b = cell_not_below(s, c, n) != 0;
      if (b) return result == 1 || result == 4 ? 1 : 0;
      return result == 0 || result == 4 ? 0 : 1;
    }
  }
  return result;
}

// Answers 2 for small, 3 for capital and 4 for a tie. Neighbours that are empty, not all letters
// or flagged by cell_twin are passed over. The rest may vote once by top and once by bottom, so
// one neighbour can contribute two votes.
int cell_case_by_line_neighbours(PpSession *s, LineRecord *line, LineEntry *entry) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || cell_link_neighbours(s, line) == 0) return 4;
  const int g = entry_geometry(s, entry), t = tol_of(s);
  const int ta_cap = posclass_top(s, g, 65), ba_cap = posclass_bottom(s, g, 65);
  const int ta_small = posclass_top(s, g, 97), by = posclass_bottom(s, g, 121);
  int capital = 0, small = 0;
  for (const LineCell *o : {next_of(line), prev_of(line)}) {
    if (o == nullptr || cell_twin(*o) || o->text[0] == 0 || ustr_all_letters(s, o->text) == 0) continue;
    const int top = cell_top_class(*o), bottom = cell_bottom_class(*o);
    // Against a capital-height neighbour, a top no more than the tolerance lower counts as
    // capital. Against an x-height neighbour, the cell must rise above it by more than the
    // tolerance to count as capital.
    if (top == ta_cap) (c->top_relative - o->top_relative <= t ? capital : small) += 1;
    else if (top == ta_small) (o->top_relative - c->top_relative > t ? capital : small) += 1;
    // A neighbour on the baseline can only speak for small, when the cell hangs below it: with a
    // tolerance of 5, bottoms of 20 for the neighbour and 0 for the cell give a small vote.
    // Against a neighbour that descends like y, a cell reaching about as low is small and one
    // ending clearly higher is capital.
    if (bottom == ba_cap) {
      if (o->bottom_offset - c->bottom_offset > t) ++small;
    } else if (bottom == by) {
      (c->bottom_offset - o->bottom_offset <= t ? small : capital) += 1;
    }
  }
  if (small > capital) return 2;
  if (capital > small) return 3;
  return 4;
}

// Takes upper before lower, the reverse of the deciders' order. Bottom evidence comes first and
// its shift is undone at once, so the top evidence sees the real tops. Answers 0, without voting,
// when both are undecided.
int cell_case_fallback(PpSession *s, LineEntry *entry, CandidateList *, LineRecord *line, int upper, int lower,
                       int weight) {
  int shift = 0;
  int v = cell_case_evidence(s, entry, line, 0, &shift);
  line_shift_neighbours(line, -shift);
  if (v != 0 && v != 1) v = cell_case_evidence(s, entry, line, 1, nullptr);
  if (v == 0) {
    cell_vote_small(s, line, weight);
    return lower;
  }
  if (v == 1) {
    cell_vote_capital(s, line, weight);
    return upper;
  }
  return 0;
}

// Answers 1 when position decided or when codes_pick_allowed answers 0, and 0 when the text is too
// long or the evidence is insufficient.
int cell_decide_dash_underscore(PpSession *s, LineEntry *entry, LineRecord *line, int first, int second) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  // 1.
  if (ustr_len(c->text) > 1) return 0;
  uint16_t c1 = static_cast<uint16_t>(first), c2 = static_cast<uint16_t>(second);
  if (codes_pick_allowed(s, &c1, &c2) == 0) return 1;
  // 2.
  int raised = 0, low = 0;
  const bool neighbours = cell_link_neighbours(s, line) != 0;
  const bool has_next = line->next_cell != nullptr;
  // Without a next cell the accepted reference distance grows from 6 to 8 cells.
  const int d = has_next ? 6 : 8;
  auto compare = [&](const LineCell *o) {
    // Only a clear rise counts for the hyphen; a level cell or a slight rise counts as low. A cell
    // that is both a reference and a neighbour is compared twice and so weighs double.
    if (cell_bottom_against(s, c, o) == 1) {
      ++raised;
      cell_vote_capital(s, line, 1);
    } else {
      ++low;
      cell_vote_small(s, line, 1);
    }
  };
  // 3.
  for (int type : {REF_TALL, REF_SMALL}) {
    const LineCell *r = ref_cell(line, type, d);
    if (r != nullptr) compare(r);
  }
  // 4.
  if (neighbours) {
    for (const LineCell *o : {prev_of(line), next_of(line)})
      if (o != nullptr && !is_separator(*o) && line_posclass_like_a(s, entry, o->text) != 0) compare(o);
  }
  // 5 - 7.
  uint16_t choice = c->text[0];
  // Zero flags mean undecided: on a tie, or when low wins but no next cell exists, the text keeps
  // its code and the existing word flags are left alone.
  int flags = 0;
  if (raised > low) {
    choice = c1;
    flags = 0x2004;
  } else if (low > raised && has_next) {
    choice = c2;
    flags = 0x2800;
  }
  cell_kind_settle(*c);
  for (uint16_t *t = c->text; *t != 0; ++t) *t = choice;
  if (flags == 0) return 0;
  c->word_flags = static_cast<uint16_t>(flags);
  return 1;
}

// For a mark alone on its line: compares it with the last character of the entry just before in
// the table. Answers the code written into the cell, or 0 with the text untouched when that entry,
// its shape or a box is unavailable.
int cell_comma_by_previous_entry(PpSession *s, LineEntry *entry, LineRecord *line, int first, int second) {
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(line);
  if (r == nullptr || c == nullptr || entry == nullptr) return 0;
  if ((entry->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_FIRST_OF_BLOCK)) != 0) return 0;
  if (ustr_len(c->text) > 1 || first != 39 || second != 44) return 0;
  // The entry must lie strictly after the table's start, otherwise stepping back one would leave
  // the table.
  const LineEntry *before = r->line_table != nullptr && entry > r->line_table &&
                                    entry < r->line_table + r->line_count
                                ? entry - 1
                                : nullptr;
  if (before == nullptr || before->items == 0) return 0;
  const int x = before->last_char;
  const PpServices *svc = pp_services();
  const int shape = svc->char_shape(r->result_tables, x);
  CandidateList *l = shape >= 0 ? cand_get(shape) : nullptr;
  if (l == nullptr || text_posclass_at_least_a(s, entry, cand_text(s, l)) == 0) return 0;
  int16_t bx[4] = {0, 0, 0, 0}, bc[4] = {0, 0, 0, 0};
  if (svc->char_box(r->result_tables, x, bx) < 0 || svc->char_box(r->result_tables, c->code, bc) < 0) return 0;
  const int d = bx[3] - bc[3];
  // Half the word height separates the two: with a height of 40, a difference of 20 gives the
  // apostrophe and 19 the comma. The d > 0 test matters for heights of 0 or 1, where half is 0 and
  // a level mark would otherwise pass.
  const uint16_t result = d > 0 && d >= c->word_height / 2 ? 39 : 44;
  for (uint16_t *t = c->text; *t != 0; ++t) *t = result;
  return result;
}

// Answers the code chosen, or 0 when the caller has nothing further to do.
int cell_decide_apostrophe_comma(PpSession *s, LineEntry *entry, LineRecord *line, int first, int second) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  CandidateList *l = list_of(*c);
  // 1.
  if (l != nullptr && text_is(cand_text(s, l), {44, 39})) return 0;
  // The previous-entry rule has already rewritten the text when it succeeds. Answering 0 here
  // makes cell_rules_pairs stop, so its own handling of single-cell lines does not overwrite that
  // result.
  if (cells_of(line) == 1 && cell_comma_by_previous_entry(s, entry, line, first, second) != 0) return 0;
  uint16_t c1 = static_cast<uint16_t>(first), c2 = static_cast<uint16_t>(second);
  if (codes_pick_allowed(s, &c1, &c2) == 0) return 0;
  const int t = tol_of(s);
  const int bottom_reach = c->top_relative + c->cell_height;
  int g = c2, r = c2;
  bool decided = false, seen = false;
  // 2, 3.
  if (const LineCell *tr = ref_cell(line, REF_TALL, 6)) {
    // A mark starting in the upper third of the reference is an apostrophe. For a top of 10 and a
    // height of 60 the limit is 30, so a mark at 29 is an apostrophe and one at 30 a comma.
    g = c->top_relative < tr->top_relative + tr->cell_height / 3 ? c1 : c2;
    decided = true;
  }
  if (const LineCell *x = ref_cell(line, REF_SMALL, 6)) {
    r = c->top_relative < x->top_relative + x->cell_height / 3 ? c1 : c2;
    seen = true;
  }
  // 4.
  if (!decided && !seen) {
    if (cell_link_neighbours(s, line) != 0) {
      // a counts signs that the mark is high and m signs that it is low. A neighbour can meet both
      // tests and count twice. A tie leaves the cell undecided, and step 5 then falls back on how
      // far down the mark reaches.
      int a = 0, m = 0;
      for (const LineCell *o : {prev_of(line), next_of(line)}) {
        if (o == nullptr) continue;
        if (line_posclass_like_a(s, entry, o->text) != 0) (c->bottom_offset > o->bottom_offset + t ? a : m) += 1;
        if (text_top_like_A(s, entry, o->text) != 0) (c->top_relative > o->top_relative + t ? m : a) += 1;
      }
      if (a < m) {
        g = c2;
        decided = true;
      } else if (a > m) {
        g = c1;
        decided = true;
      }
    } else {
      g = bottom_reach > line->reference_height ? c2 : c1;
      decided = true;
    }
  }
  // 5.
  int result;
  if (!decided && !seen) {
    result = bottom_reach > line->reference_height ? c2 : c1;
  } else if (seen && !decided) {
    result = r;
  } else if (decided && !seen) {
    result = g;
  } else if (r == g) {
    result = g;
  } else {
    // The two references disagree, so the nearer one wins, and the tall one at equal distance.
    // With the current cell at 5, small at 7 and tall at 2, the distances are 2 and 3 and the
    // small reference decides.
    const int tall = cell_reference_raw(line, REF_TALL), small = cell_reference_raw(line, REF_SMALL);
    if (tall == 255 || small == 255) result = g;
    else result = iabs(small - line->cur) < iabs(tall - line->cur) ? r : g;
  }
  // 6.
  for (uint16_t *p = c->text; *p != 0; ++p)
    if (*p == 39 || *p == 44) *p = static_cast<uint16_t>(result);
  return result;
}

// Answers 1 when position settled the case or the rule does not apply, and 0 when the text was set
// from votes alone. A cell whose list holds a full stop as an alternative is left unchanged.
int cell_decide_case_pair(PpSession *s, LineRecord *line, int lower, int upper) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 1;
  CandidateList *l = list_of(*c);
  static const uint16_t kStop[] = {46, 0};
  // 1.
  uint16_t lo = static_cast<uint16_t>(lower), up = static_cast<uint16_t>(upper);
  if ((l != nullptr && cand_find(s, l, kStop) != 0) || codes_pick_allowed(s, &lo, &up) == 0) return 1;
  const int t = tol_of(s);
  int choice = 0;
  auto pick = [&](bool small) {
    choice = small ? lo : up;
    c->word_flags = static_cast<uint16_t>(small ? 0x2100 : 0x2080);
    if (small) cell_vote_small(s, line, 1);
    else cell_vote_capital(s, line, 1);
  };
  auto by_tall = [&](const LineCell &r) {
    // Only a top clearly lower than the reference means small; one that is level or higher means
    // capital.
    const int e = c->top_relative - r.top_relative;
    pick(iabs(e) > t && e > 0);
  };
  // 2.
  bool go_on = true;
  if (const LineCell *x = ref_cell(line, REF_SMALL, 6)) {
    if (iabs(c->top_relative - x->top_relative) <= t) {
      pick(true);
      // The cell does not match the small reference and no other kind exists at any distance, so
      // it is taken as a capital by exclusion. The word flags are not set on this path, unlike in
      // pick.
      go_on = false;
    } else if (!has_ref(line, REF_TALL) && !has_ref(line, REF_OTHER)) {
      choice = up;
      cell_vote_capital(s, line, 1);
      go_on = false;
    }
  }
  // 3, 4.
  if (go_on) {
    if (const LineCell *tr = ref_cell(line, REF_TALL, 6)) {
      by_tall(*tr);
    } else if (const LineCell *r = ref_cell(line, REF_OTHER, REF_ANY_DISTANCE)) {
      // The 0x2000 bit is masked off so that a form matches with or without it. Forms not listed,
      // and a text other than a level Q in the last group, leave the choice to the votes.
      switch (r->word_flags & ~0x2000) {
        case 72: case 80: case 24: case 40: by_tall(*r); break;
        case 2: case 1024: pick(!(iabs(c->top_relative - r->top_relative) <= t)); break;
        case 32: case 2048:
          if (text_is(r->text, {81}) && iabs(c->top_relative - r->top_relative) <= t) pick(false);
          break;
        default: break;
      }
    }
  }
  // 5.
  if (choice != 0) {
    rewrite_pair(c->text, lo, up, choice);
    return 1;
  }
  // 6.
  const int capital_votes = l != nullptr ? altrow_w32_selected(s, l) : 0;
  const int small_votes = l != nullptr ? altrow_w24_selected(s, l) : 0;
  rewrite_pair(c->text, lo, up, capital_votes > small_votes ? up : lo);
  return 0;
}

// Gathers a small and a capital count from several tests, and the larger count overrides the
// choice made by a single reference. Answers 0 when neither position nor fallback decided, even if
// votes then changed the text.
int cell_decide_p_case(PpSession *s, LineEntry *entry, LineRecord *line, int lower, int upper) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  CandidateList *l = list_of(*c);
  const int t = tol_of(s);
  int small = 0, capital = 0, choice = 0;
  // 1.
  uint16_t lo = static_cast<uint16_t>(lower), up = static_cast<uint16_t>(upper);
  if (codes_pick_allowed(s, &lo, &up) == 0) return 1;
  // Adds to the word flags, where the other deciders replace them, so flags set earlier survive.
  auto take = [&](bool is_small, int flags) {
    choice = is_small ? lo : up;
    if (is_small) {
      ++small;
      cell_vote_small(s, line, 1);
    } else {
      ++capital;
      cell_vote_capital(s, line, 1);
    }
    c->word_flags = static_cast<uint16_t>(c->word_flags | flags);
  };
  // 2, 3.
  int shift = 0;
  // From here to step 7 the neighbours may stay shifted, so the top evidence below reads the
  // levelled values too.
  const int bottom = cell_case_evidence(s, entry, line, 0, &shift);
  if (bottom == 0) {
    small = 1;
    cell_vote_small(s, line, 2);
  } else if (bottom == 1) {
    capital = 1;
    cell_vote_capital(s, line, 2);
  }
  const int top = cell_case_evidence(s, entry, line, 1, nullptr);
  if (top == 1) {
    ++capital;
    cell_vote_capital(s, line, 2);
  } else if (top == 0) {
    ++small;
    cell_vote_small(s, line, 2);
  }
  // 4.
  if (const LineCell *x = ref_cell(line, REF_SMALL, 6)) {
    // Small if the top is not at least the tolerance above the x-height reference, or if the
    // bottom hangs at least that far below it. With a tolerance of 5 and a reference top of 40 and
    // bottom of 20, a cell at 20 and 10 is small through its tail, while one at 20 and 19 is a
    // capital.
    const int dt = x->top_relative - c->top_relative;
    if (dt < t || x->bottom_offset - c->bottom_offset >= t) take(true, 0x2100);
    else if (!has_ref(line, REF_TALL) && !has_ref(line, REF_OTHER)) take(false, 0);
    else if (dt > 0 && iabs(c->bottom_offset - x->bottom_offset) <= t) take(false, 0);
  }
  // 5.
  if (choice == 0) {
    if (const LineCell *tr = ref_cell(line, REF_TALL, 6)) {
      // A level top alone is not enough for a capital here: bottom and height must match the tall
      // reference too, otherwise the next step gets its turn.
      const int e = c->top_relative - tr->top_relative;
      if (iabs(e) > t && e > 0) take(true, 0x2100);
      else if (iabs(e) > t && e < 0) take(false, 0x2080);
      else if (iabs(e) <= t && cell_matches_ref(s, c, tr) != 0) take(false, 0x2080);
    }
  }
  // 6.
  if (choice == 0) {
    if (const LineCell *r = ref_cell(line, REF_OTHER, 6)) {
      // Masking 0x2000 turns the flags written by these rules into plain cases: 0x2100 becomes 256
      // (small) and 0x2080 becomes 128 (capital).
      switch (r->word_flags & ~0x2000) {
        case 256:
          if (c->text[0] == 106) {
            if (iabs(c->bottom_offset - r->bottom_offset) <= t) take(true, 0);
            else take(false, 0);
          }
          if (r->text[0] != 106) {
            // Three outcomes: bottoms apart mean capital, all three measures alike mean small, and
            // the empty branch leaves the cell undecided when bottoms agree but top or height does
            // not.
            if (iabs(c->bottom_offset - r->bottom_offset) > t) take(false, 0x2080);
            else if (iabs(c->top_relative - r->top_relative) > t || iabs(c->cell_height - r->cell_height) > t) {
            } else {
              take(true, 0x2100);
            }
          }
          break;
        case 2: case 1024:
          if (iabs(c->top_relative - r->top_relative) <= t) take(false, 0x2080);
          else take(true, 0x2100);
          break;
        case 32: case 128: case 2048:
          if (text_is(r->text, {81})) {
            if (iabs(c->top_relative - r->top_relative) <= t) take(false, 0x2080);
          } else if (iabs(c->bottom_offset - r->bottom_offset) > t) {
            take(true, 0x2100);
          } else {
            take(false, 0x2080);
          }
          break;
        default: break;
      }
    }
  }
  // 7.
  line_shift_neighbours(line, -shift);
  // 8.
  if (lower == 112 && upper == 80 && c->text[0] != 0 && c->text[1] == 0) {
    // Worth two counts, so for a single p or P it can outweigh one contrary reference.
    const int v = cell_case_by_line_neighbours(s, line, entry);
    if (v == 2) small += 2;
    else if (v == 3) capital += 2;
  }
  // 9, 10.
  if (choice == 0) choice = cell_case_fallback(s, entry, l, line, up, lo, 1);
  // On equal counts the earlier choice stands: a reference saying small (1) against bottom
  // evidence saying capital (1) stays small.
  if (small > capital) choice = lo;
  else if (capital > small) choice = up;
  // 11.
  if (choice == 0) {
    const int capital_votes = l != nullptr ? altrow_w32_selected(s, l) : 0;
    const int small_votes = l != nullptr ? altrow_w24_selected(s, l) : 0;
    // Unlike cell_decide_case_pair, a tie of votes leaves the text as it is.
    if (capital_votes == small_votes) return 0;
    rewrite_pair(c->text, lo, up, capital_votes > small_votes ? up : lo);
    return 0;
  }
  // 12.
  if (lower == 351) {
    rewrite_pair(c->text, 350, 351, choice);
  } else if (lower == 231) {
    rewrite_pair(c->text, 199, 231, choice);
  } else {
    for (uint16_t *p = c->text; *p != 0; ++p) {
      if (*p == 80 || *p == lo || *p == up) {
        *p = static_cast<uint16_t>(choice);
      } else if (allowed_twin(s, *p) != 0) {
        // The other letters of a longer text follow the case chosen for the p. A letter whose
        // counterpart is 0 or not allowed keeps its code.
        const uint16_t m = choice == lo ? lower_of(s, *p) : upper_of(s, *p);
        if (m != 0 && allowed(s, m)) *p = m;
      }
    }
  }
  return 1;
}

// Looks only at the first code and ignores the deciders' answers, except for the apostrophe and
// comma, where the code returned also selects the alternative.
void cell_rules_pairs(PpSession *s, LineEntry *entry, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return;
  switch (c->text[0]) {
    case 80: case 112: cell_decide_p_case(s, entry, line, 112, 80); break;
    case 45: case 95: cell_decide_dash_underscore(s, entry, line, 45, 95); break;
    case 39: case 44: {
      const int n = ustr_len(c->text);
      if (!(n == 1 || (n == 2 && (c->text[1] == 39 || c->text[1] == 44)))) break;
      const int r = cell_decide_apostrophe_comma(s, entry, line, 39, 44);
      CandidateList *l = list_of(*c);
      static const uint16_t kApostrophe[] = {39, 0}, kComma[] = {44, 0};
      if (r == 0 || l == nullptr || cand_has_both_folded(s, l, kApostrophe, kComma) == 0) break;
      const uint16_t one[] = {static_cast<uint16_t>(r), 0};
      const int k = cand_find(s, l, one);
      // cand_find counts from 1 and uses 0 for not found, so a result of 3 selects alternative 2
      // and ends the range at 3. The range then covers exactly the chosen alternative.
      c->chosen_alternative = static_cast<uint16_t>(k > 0 ? k - 1 : 0);
      c->alternative_end = static_cast<uint16_t>(c->chosen_alternative + 1);
      // Reached for a lone mark only when the previous entry gave no answer. The comma is then
      // preferred over the measured result, with the apostrophe used if the comma is not allowed,
      // and the text is cut to one code.
      if (cells_of(line) == 1) {
        if (allowed(s, 44)) c->text[0] = 44;
        else if (allowed(s, 39)) c->text[0] = 39;
        c->text[1] = 0;
      }
      break;
    }
    case 199: case 231: cell_decide_case_pair(s, line, 231, 199); break;
    case 216: case 248: cell_decide_case_pair(s, line, 248, 216); break;
    case 350: case 351: cell_decide_case_pair(s, line, 351, 350); break;
    default: break;
  }
}

}  // extern "C"
