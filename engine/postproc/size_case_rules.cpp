/*
 * size_case_rules.cpp: the case of size-only letters.
 *
 *   cell_rules_kind32, cell_case_rules, cell_compare_tall_ref, cell_compare_small_ref,
 *   cell_compare_other_ref, cell_top_not_above, cell_top_below, cell_not_taller_than,
 *   cell_capitals_between, cell_lines_up_with, cell_text_to_small, cell_text_to_capital,
 *   text_has_i_acute
 *
 * Notes
 *  1. Evidence is counted for small and for capital. A size-only letter starting as low as an
 *     x-height letter of its word is small; one starting as high as a capital or an ascender is
 *     capital; heights are compared within tol (in 128ths of the word height).
 *  2. "doubt" marks a decision that may be wrong (the word flags then do not get the 0x2000
 *     mark, so later passes may still change the cell); "hold" a capital decision that rewrites
 *     the text but does not make the cell a case anchor.
 *  3. The line's tall and x heights (or the neighbouring lines' when this line's look wrong)
 *     against the word height give the expected heights of capitals and small letters.
 *  4. When nothing on the line decides, the votes of the shape's other occurrences do: a shape
 *     seen rarely follows its capital votes more readily than a common one.
 */
#include "engine/postproc/size_case_rules.h"

#include "engine/postproc/cell_dispatch.h"
#include "engine/postproc/char_codes.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/degree_rule.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_pairs.h"

using namespace charcodes;
using namespace lineutil;

namespace {

constexpr uint32_t kAnchor = 1u << 31;  // the cell's decision is a case anchor

struct Evidence {
  int small = 0, capital = 0;
  int doubt = 0;
  bool heights_off = true;
  bool hold = false;
  bool votes_small = false, votes_capital = false;
};

bool accented_x_height(PpSession *s, const LineCell &c) {
  return c.text[0] != 0 && c.text[1] == 0 && (c.word_flags & WORD_SIZE_ONLY) != 0 && (form_of(s, c.text[0]) & 0x1000) != 0;
}

void hand_over(LineRecord *line, int link) {
  const int i = line->cur, n = cells_of(line);
  LineCell *target = i > 0 ? &line->cells[i - 1] : (n > 1 ? &line->cells[1] : nullptr);
  if (target != nullptr && target->links[link] == 255) target->links[link] = static_cast<uint8_t>(i);
}

int height_ratio(int h, int w) { return std::min(128, (h * 128 + w / 2) / w); }

// What the case rules of one cell read: the session, the line, the current cell and its list, the
// height tolerance and the number of cells.
struct CaseCell {
  PpSession *s;
  LineRecord *line;
  LineCell *c;
  CandidateList *l;
  int t;
  int n;
};

// Step 1: the neighbouring lines' heights, when they look wrong beside the line's own.
void case_neighbour_heights(LineRecord *line, Evidence &ev) {
  if (line->neighbour_tall != 0 && line->neighbour_x != 0 && line->neighbour_tall <= line->neighbour_x &&
      line->tall_height != 0 && line->x_height != 0 && line->tall_height > line->x_height) {
    line->neighbour_tall = line->tall_height;
    line->neighbour_x = line->x_height;
    ev.doubt = 1;
  }
}

// Step 4: the tall reference. True when the cell was settled as a numero sign's raised "o" and
// the rules end there.
bool case_tall_reference(const CaseCell &k, Evidence &ev) {
  PpSession *s = k.s;
  LineRecord *line = k.line;
  LineCell *c = k.c;
  const int ti = c->text[0] != kDegreeSign ? cell_reference(line, REF_TALL, 6) : -1;
  if (ti < 0) return false;
  LineCell &tr = line->cells[ti];
  if (rec_of(s)->language == 30 && text_is(tr.text, {kSmallDotlessI})) {
    if (c->links[0] == 255) c->links[0] = static_cast<uint8_t>(ti);
    return false;
  }
  const int v = cell_compare_tall_ref(s, c, &tr, &ev.doubt);
  if (v == 0) {
    ev.small = 1;
    if (text_has_i_acute(s, tr.text) != 0) ++ev.doubt;
  } else if (v == 1) {
    ev.capital = 1;
  }
  if (cell_reference_raw(line, REF_SMALL) != 255) return false;
  // a. The numero sign: "n" followed by a raised "o".
  if (line->cur > 0 && text_is(line->cells[line->cur - 1].text, {'n'}) && c->text[0] == 'o' &&
      iabs(c->bottom_offset - tr.bottom_offset) > k.t && c->bottom_offset > (128 - tr.bottom_offset) / 2) {
    if (allowed(s, kDegreeSign)) {
      c->text[0] = kDegreeSign;
      cand_punct_tally_add(s, k.l, kDegreeSign, 1);
      cell_set_choice(s, line, k.l, kDegreeSign, 0);
    }
    if (cell_kind(*c) == 8) cell_set_kind(*c, 4);
    else if (cell_kind(*c) == 2) cell_set_kind(*c, 3);
    c->word_flags |= WORD_CASE_SETTLED;
    return true;
  }
  // b.
  if (ev.capital == 0 && cell_capitals_between(s, line, c->text) == 1) ev.capital = 1;
  if (c->cell_height >= tr.cell_height) ++ev.capital;
  return false;
}

// Step 5: the small reference.
void case_small_reference(const CaseCell &k, Evidence &ev) {
  if (cell_reference_raw(k.line, REF_SMALL) == 255) return;
  const int xi = cell_reference(k.line, REF_SMALL, 6);
  if (xi < 0) return;
  const LineCell &x = k.line->cells[xi];
  const int v = cell_compare_small_ref(k.s, k.c, &x, &ev.doubt);
  if (v == 2) {
    if (accented_x_height(k.s, x)) ev.doubt = 1;
    ++ev.small;
  } else if (v == 3) {
    ++ev.capital;
    if (cell_twin(x)) ev.heights_off = false;
  }
}

// Step 6, a reference with a "t" or a stroke of unsettled height (word flags 0x4000, 0x4010,
// 0x4020): the shape's votes, then the top against a near reference.
void case_other_reference_votes(const CaseCell &k, const LineCell &o, int ri, int e, Evidence &ev) {
  PpSession *s = k.s;
  const bool t_like = ustr_all_upper(s, o.text) == 0 && text_has(o.text, 't');
  const int sv = k.l != nullptr ? altrow_w24_selected(s, k.l) : 0;
  const int cv = k.l != nullptr ? altrow_w32_selected(s, k.l) : 0;
  if (sv > 0 && cv == 0) {
    ++ev.small;
    ev.votes_small = true;
  } else if (sv == 0 && cv > 0) {
    ++ev.capital;
    ev.votes_capital = true;
  }
  if (iabs(ri - k.line->cur) > 3) return;
  if (t_like && e > 0) {
    ++ev.small;
    if (ev.votes_capital) {
      ev.votes_capital = false;
      --ev.capital;
    }
  } else if (t_like) {
    ++ev.capital;
    if (ev.votes_small) {
      ev.votes_small = false;
      --ev.small;
    }
  } else {
    (e <= k.t / 3 ? ev.capital : ev.small) += 1;
  }
}

// Step 6: the other-form reference, by its word flags.
void case_other_reference(const CaseCell &k, Evidence &ev) {
  PpSession *s = k.s;
  LineRecord *line = k.line;
  const LineCell *c = k.c;
  const int t = k.t;
  const int ri = cell_reference_raw(line, REF_OTHER) != 255 ? cell_reference(line, REF_OTHER, 6) : -1;
  if (ri < 0) return;
  LineCell &o = line->cells[ri];
  if ((o.word_flags & WORD_CAP_HEIGHT) != 0) o.word_flags = WORD_CAP_HEIGHT;
  else if ((o.word_flags & WORD_ASCENDER) != 0) o.word_flags = WORD_ASCENDER;
  const int kind = o.word_flags & ~WORD_CASE_SETTLED;
  const int e = c->top_relative - o.top_relative;
  switch (kind) {
    case 2: case 1024:
      if (iabs(e) <= t && o.text[0] != '/') ++ev.capital;
      break;
    case WORD_CAP_HEIGHT: case WORD_ASCENDER: {
      const int v = cell_compare_tall_ref(s, c, &o, &ev.doubt);
      if (v == 0) ++ev.small;
      else if (v == 1) ++ev.capital;
      break;
    }
    case WORD_X_HEIGHT | WORD_SIZE_ONLY:
      if (cell_top_not_above(s, c, &o) != 0) ++ev.small;
      else if (cell_reference_raw(line, REF_TALL) == 255 && cell_compare_small_ref(s, c, &o, &ev.doubt) == 3)
        ++ev.capital;
      break;
    case 128: {
      const int v = cell_compare_other_ref(s, c, &o);
      if (v == 3) {
        ++ev.capital;
      } else if (v == 2) {
        if (accented_x_height(s, *c)) ev.doubt = 1;
        if ((o.flags2 & (1u << 28)) == 0) ++ev.small;
      }
      break;
    }
    case 256: case 256 | WORD_X_HEIGHT:
      if (text_has(o.text, 'j')) {
        (cell_top_below(s, c, &o) != 0 ? ev.small : ev.capital) += 1;
      } else if (iabs(e) > t) {
        (e > 0 ? ev.small : ev.capital) += 1;
      } else {
        (iabs(c->bottom_offset - o.bottom_offset) < t ? ev.capital : ev.small) += 1;
      }
      break;
    case 2048:
      if (o.text[0] == 't') {
        (e > 2 ? ev.small : ev.capital) += 1;
        const int w = static_cast<uint16_t>(c->word_height);
        if (cell_reference_raw(line, REF_SMALL) == 255 && cell_reference_raw(line, REF_TALL) == 255 && w != 0) {
          if (line->neighbour_tall != 0 && height_ratio(line->neighbour_tall, w) - c->cell_height <= t) ++ev.capital;
          if (line->neighbour_x != 0 && height_ratio(line->neighbour_x, w) - c->cell_height >= -t) ++ev.small;
        }
      }
      break;
    case 0x4000: case 0x4000 | WORD_X_HEIGHT: case 0x4000 | WORD_SIZE_ONLY:
      case_other_reference_votes(k, o, ri, e, ev);
      break;
    default: break;
  }
}

// Step 7: a line of two cells with no evidence yet decides by the other cell's top.
void case_two_cell_line(const CaseCell &k, Evidence &ev) {
  LineRecord *line = k.line;
  const LineCell *c = k.c;
  const int t = k.t;
  if (!(ev.small == 0 && ev.capital == 0 && k.n == 2 && !is_separator(line->cells[0]) &&
        !is_separator(line->cells[1])))
    return;
  const int other = line->cur == 0 ? 1 : 0;
  auto decide_by = [&](int e) {
    ev.heights_off = true;
    if (e > 0) ++ev.small;
    else ev.capital = 1;
  };
  const LineCell &c0 = line->cells[0];
  const LineCell &c1 = line->cells[1];
  const int e = c->top_relative - line->cells[other].top_relative;
  if (line->cur == 0 && (c1.word_flags & WORD_SIZE_ONLY) != 0) {
    if (iabs(e) >= t) decide_by(e);
  } else if (line->cur == 0 && (c1.word_flags & 0x200) != 0) {
    if (is_upper(k.s, c1.text[0])) {
      if (iabs(e) >= t) {
        decide_by(e);
      } else {
        ev.capital = 1;
        ev.heights_off = true;
      }
    }
  } else if (line->cur == 1 && (c0.word_flags & 0x200) != 0) {
    if (is_upper(k.s, c0.text[0]) && c->bottom_offset - c0.bottom_offset < t) {
      if (iabs(e) >= t) {
        decide_by(e);
      } else {
        ev.capital = 1;
        ev.heights_off = true;
      }
    }
  } else if ((c0.word_flags & WORD_SIZE_ONLY) != 0) {
    const int e0 = c->top_relative - c0.top_relative;
    if (iabs(e0) >= t) decide_by(e0);
  }
}

// Step 8: the line's heights against the word height (note 3).
void case_line_heights(const CaseCell &k, const LineEntry *entry, Evidence &ev) {
  const LineRecord *line = k.line;
  const LineCell *c = k.c;
  const int t = k.t;
  int ht = line->neighbour_tall != 0 ? line->neighbour_tall : line->tall_height;
  int hx = line->neighbour_x != 0 ? line->neighbour_x : line->x_height;
  if (entry != nullptr && (entry->layout_flags & LINE_FIRST_OF_BLOCK) != 0) ht = hx = 0;
  const int w = static_cast<uint16_t>(c->word_height);
  if (w == 0) return;
  if (ht != 0 && w / ht > 5) {
    ev.heights_off = true;
    ev.doubt = 1;
    return;
  }
  if (!ev.heights_off && ht != 0) {
    int r128 = (w / 2 + ht * 128) / w;
    bool ended = false;
    if (r128 > 128) {
      if (r128 > 128 + 2 * t) ++ev.small;
      if (k.n > 1) {
        ev.doubt = 1;
        ev.hold = true;
        ended = true;
      } else {
        r128 = 128;
      }
    }
    if (!ended && ev.doubt == 0) (r128 - c->cell_height > t ? ev.small : ev.capital) += 1;
  }
  if (!ev.heights_off && hx != 0) {
    const int r128 = height_ratio(hx, w);
    if (ev.doubt == 0) (r128 - c->cell_height < -t ? ev.capital : ev.small) += 1;
  }
}

// Step 9: a one-code text between a small and a tall reference.
void case_between_references(const CaseCell &k, Evidence &ev) {
  LineRecord *line = k.line;
  if (!(ev.small == 0 && ev.capital == 0 && ustr_len(k.c->text) <= 1)) return;
  const int sr = cell_reference_raw(line, REF_SMALL), tr = cell_reference_raw(line, REF_TALL);
  const bool has_s = sr != 255 && sr < k.n, has_t = tr != 255 && tr < k.n;
  if (has_s && has_t && cell_not_taller_than(k.s, k.c, &line->cells[sr]) != 0) {
    if (iabs(line->cur - sr) <= iabs(line->cur - tr)) ev.small = 1;
  }
  if (has_t && cell_not_taller_than(k.s, &line->cells[tr], k.c) != 0) {
    if (iabs(line->cur - sr) >= iabs(line->cur - tr)) ++ev.capital;
  }
}

// Steps 10 and 11: the shape's votes break a tie or decide alone (note 4).
void case_shape_votes(const CaseCell &k, Evidence &ev) {
  const int sv = k.l != nullptr ? altrow_w24_selected(k.s, k.l) : 0;
  const int cv = k.l != nullptr ? altrow_w32_selected(k.s, k.l) : 0;
  if (ev.small == ev.capital && ev.small > 0) {
    if (sv > cv && !ev.votes_small) {
      ++ev.small;
    } else if (sv < cv) {
      ev.doubt = 1;
      if (!ev.votes_capital) ++ev.capital;
    }
  } else if (ev.small == 0 && ev.capital == 0) {
    const int occurrences = k.l != nullptr ? cand_occurrences(k.l) : 0;
    if (sv > cv) ev.small = 1;
    else if (sv < cv && ((cv > occurrences / 2 && occurrences > 100) || cv >= 10 || occurrences <= 30)) ev.capital = 1;
  }
}

// Step 12: the decision written to the cell -> 16 small, 8 capital, 0 open.
int case_decide(const CaseCell &k, const Evidence &ev) {
  PpSession *s = k.s;
  LineRecord *line = k.line;
  LineCell *c = k.c;
  CandidateList *l = k.l;
  const bool votes = (line->line_flags & 0x8000u) != 0;
  if (ev.small > ev.capital) {
    if (!(c->text[0] == '2' || c->text[0] == '5')) {
      int out = 0;
      c->text[0] = static_cast<uint16_t>(cell_text_to_small(s, l, 0, line, 0, &out));
      for (uint16_t *p = c->text; *p != 0; ++p) *p = allowed_lower(s, *p);
    }
    if (votes && l != nullptr) altrow_w24_add(s, l, c->chosen_alternative, 1);
    if (c->decided_code != 0 && is_digit(s, c->decided_code)) c->decided_code = 0;
    hand_over(line, 0);
    if (ev.doubt == 0) c->word_flags |= WORD_CASE_SETTLED;
    cell_set_case_state(*c, 2);
    c->flags |= 0x01u;
    c->decision |= kAnchor;
    return 16;
  }
  if (ev.capital > ev.small) {
    int out = 0;
    c->text[0] = static_cast<uint16_t>(cell_text_to_capital(s, l, 0, line, 0, &out));
    if (votes && l != nullptr) altrow_w32_add(s, l, c->chosen_alternative, 1);
    hand_over(line, 1);
    if (ev.doubt == 0) c->word_flags |= WORD_CASE_SETTLED;
    if (!ev.hold) {
      c->decision |= kAnchor;
      cell_set_case_state(*c, 1);
    }
    return 8;
  }
  cell_set_case_state(*c, 3);
  return 0;
}

}  // namespace

extern "C" {

int text_has_i_acute(PpSession *, const uint16_t *t) { return text_has(t, kSmallIAcute) ? 1 : 0; }

int cell_compare_tall_ref(PpSession *s, const LineCell *c, const LineCell *r, int *doubt) {
  if (c == nullptr || r == nullptr) return 4;
  const int t = tol_of(s);
  if (iabs(c->bottom_offset - r->bottom_offset) > 2 * t) return 4;
  const int e = c->top_relative - r->top_relative;
  if (e <= 0) return 1;
  const bool heights_differ = iabs(c->cell_height - r->cell_height) > t;
  if (e > t) return heights_differ ? 0 : 4;
  if (e >= t - 2 && doubt != nullptr) *doubt = 1;
  return heights_differ ? 4 : 1;
}

int cell_compare_small_ref(PpSession *s, const LineCell *c, const LineCell *r, int *doubt) {
  if (doubt != nullptr) *doubt = 0;
  if (c == nullptr || r == nullptr) return 4;
  const int t = tol_of(s);
  const int b = c->bottom_offset - r->bottom_offset;
  if (iabs(b) > t && b > 0) return 4;
  const int e = c->top_relative - r->top_relative;
  if (iabs(e) > t) return e < 0 ? 3 : 4;
  if (e < t / 2 && b + t / 2 < 0 && doubt != nullptr) *doubt = 1;
  const int h = c->cell_height - r->cell_height;
  if (iabs(h) <= t) return 2;
  if (cell_twin(*r)) return h > 2 * t ? 3 : 4;
  return h > 0 ? 4 : 2;
}

int cell_compare_other_ref(PpSession *s, const LineCell *c, const LineCell *r) {
  if (c == nullptr || r == nullptr) return 4;
  const int t = tol_of(s);
  if (iabs(c->bottom_offset - r->bottom_offset) > t) return 4;
  const bool heights_differ = iabs(c->cell_height - r->cell_height) > t;
  if (iabs(c->top_relative - r->top_relative) <= t) return heights_differ ? 4 : 3;
  if (r->top_relative < c->top_relative && heights_differ && c->cell_height < r->cell_height) return 2;
  return 4;
}

int cell_top_not_above(PpSession *s, const LineCell *c, const LineCell *r) {
  if (c == nullptr || r == nullptr) return 0;
  const int t = tol_of(s);
  if (iabs(c->bottom_offset - r->bottom_offset) > t) return 0;
  return c->top_relative >= r->top_relative || r->top_relative - c->top_relative <= t ? 1 : 0;
}

int cell_top_below(PpSession *s, const LineCell *c, const LineCell *r) {
  return c != nullptr && r != nullptr && c->top_relative - r->top_relative > tol_of(s) ? 1 : 0;
}

int cell_not_taller_than(PpSession *s, const LineCell *a, const LineCell *b) {
  return a != nullptr && b != nullptr && a->cell_height - b->cell_height <= tol_of(s) ? 1 : 0;
}

int cell_lines_up_with(PpSession *s, const LineCell *c, const LineCell *n) {
  if (c == nullptr || n == nullptr) return 0;
  const int t = tol_of(s);
  return iabs(c->bottom_offset - n->bottom_offset) < t && c->top_relative - n->top_relative < t &&
                 (c->top_relative + c->cell_height) - (n->top_relative + n->cell_height) < t
             ? 1
             : 0;
}

int cell_capitals_between(PpSession *s, LineRecord *line, uint16_t *text) {
  const LineCell *c = cur_cell(line);
  if (c == nullptr || text == nullptr || cell_link_neighbours(s, line) == 0) return 0;
  const LineCell *n = line->next_cell;
  const LineCell *p = line->previous_cell;
  if (n != nullptr && !(is_upper(s, n->text[0]) && cell_lines_up_with(s, c, n) != 0)) return 0;
  if (p != nullptr) {
    const int last = ustr_len(p->text);
    if (!(last > 0 && is_upper(s, p->text[last - 1]) && cell_lines_up_with(s, c, p) != 0)) return 0;
  }
  for (uint16_t *t = text; *t != 0; ++t) *t = allowed_upper(s, *t);
  return 1;
}

int cell_text_to_small(PpSession *s, CandidateList *l, int, LineRecord *line, int, int *out) {
  if (out != nullptr) *out = 0;
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  text_copy(line->scratch, l != nullptr ? cand_text(s, l) : nullptr);
  for (uint16_t *t = line->scratch; *t != 0; ++t) *t = allowed_lower(s, *t);
  return allowed_lower(s, c->text[0]);
}

int cell_text_to_capital(PpSession *s, CandidateList *l, int, LineRecord *line, int, int *out) {
  if (out != nullptr) *out = 0;
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  text_copy(line->scratch, l != nullptr ? cand_text(s, l) : nullptr);
  for (uint16_t *t = c->text; *t != 0; ++t) *t = allowed_upper(s, *t);
  return c->text[0];
}

int cell_case_rules(PpSession *s, LineRecord *line, LineEntry *entry) {  // note 1
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(line);
  if (r == nullptr || c == nullptr) return 0;
  const CaseCell k{s, line, c, list_of(*c), tol_of(s), cells_of(line)};
  Evidence ev;
  // 1.
  case_neighbour_heights(line, ev);
  // 2, 3.
  if (text_is(c->text, {'2'}) || text_is(c->text, {'5'})) return 0;
  int keep_open = 0;
  if (cell_rules_degree(s, entry, line, &keep_open) != 0) return 1;
  // 4 to 6. The tall, small and other-form references.
  if (case_tall_reference(k, ev)) return 0;
  case_small_reference(k, ev);
  case_other_reference(k, ev);
  // 7. Balance, and the two-cell line.
  if (ev.small == ev.capital) ev.heights_off = false;
  case_two_cell_line(k, ev);
  // 8, 9.
  case_line_heights(k, entry, ev);
  case_between_references(k, ev);
  // 10, 11.
  case_shape_votes(k, ev);
  // 12. Decision.
  if (keep_open != 0) {
    cell_set_case_state(*c, 3);
    return 0;
  }
  return case_decide(k, ev);
}

int cell_rules_kind32(PpSession *s, LineRecord *line, LineHeightPair *, LineEntry *entry) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  if ((c->flags & 0x10u) == 0) cell_case_rules(s, line, entry);
  const uint16_t d = c->decided_code;
  if (d != 0 && c->text[0] != 0 && c->text[1] == 0 && d != c->text[0] && !is_digit(s, d) && d != kDegreeSign) {
    const uint16_t t = c->text[0];
    if (is_lower(s, t)) c->decided_code = allowed_lower(s, t);
    else if (is_upper(s, t)) c->decided_code = allowed_upper(s, t);
  }
  return 0;
}

}  // extern "C"
