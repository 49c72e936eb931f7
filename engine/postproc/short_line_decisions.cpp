/*
 * short_line_decisions.cpp: short lines decided by height.
 *
 *   line_decide_zero, line_decide_degree, line_decide_case_by_height, line_decide_quote_mark,
 *   line_height_stats, height_vote, line_set_case, first_code_set_case, lines_gather_heights
 *
 * Notes
 *  1. Gathering: the previous line of the block first, then (while a reference height is still
 *     missing) the next line, then the line two back when neither this line nor the previous one
 *     opens the block, and on request the line three back; references found later never
 *     replace one found earlier, except where the larger capital reference is kept.
 *  2. The vote weighs the capital reference (first) against the small one (second). A cell about
 *     as tall as the capital reference, or taller, gives the capital reference weight 1; a cell
 *     clearly shorter gives the small side a point. A cell about as tall as the small reference,
 *     or shorter, gives the small side a point; a cell clearly taller raises the capital weight
 *     to 2 (1 when the capital reference did not count). A descender letter (p, y and their
 *     Cyrillic look-alikes) whose bottom is far from the reference bottom is not counted by its
 *     height.
 *  3. A decision writes the capital or the small form only into allowed codes.
 */
#include "engine/postproc/short_line_decisions.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/anchor_choice.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_class.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/script_rules.h"

using namespace lineutil;

namespace {

// Settles the case or identity of a short line by its own shape's evidence and by the heights of
// neighbouring lines in the block. The deciders for zero, degree and case fill a HeightVoteRecord
// with reference heights, and height_vote then overwrites that same record with a vote, so a
// record must be copied or gathered afresh before a second vote. height_vote finds its cell
// through rec->cur, which is why callers point cur at the measured cell and restore it afterwards.
// The quote mark is settled by position instead, and the height averages need no vote.
bool first_of_block(const LineEntry *e) { return e != nullptr && (e->layout_flags & LINE_FIRST_OF_BLOCK) != 0; }
bool last_of_block(const LineEntry *e) { return e != nullptr && (e->layout_flags & LINE_LAST_OF_BLOCK) != 0; }
bool incomplete(const HeightVoteRecord &v) { return v.capital_height <= 0 || v.small_height <= 0; }

bool cyrillic_on(PpSession *s) { return rec_of(s) != nullptr && rec_of(s)->cyrillic_option != 0; }

// The one-code text of the record's only cell, or 0.
uint16_t single_code(const LineRecord *rec) {
  if (rec == nullptr || rec->cell_count != 1) return 0;
  const uint16_t *t = rec->cells[0].text;
  return t[0] != 0 && t[1] == 0 ? t[0] : 0;
}

// The codes are p, y and Cyrillic er and u; wide adds Cyrillic te and short u. height_vote uses
// the narrow set against the capital reference and the wide one against the small reference.
bool is_descender_single(const LineCell &c, bool wide) {
  if (c.text[0] == 0 || c.text[1] != 0) return false;
  const uint16_t x = c.text[0];
  if (x == 112 || x == 121 || x == 1088 || x == 1091) return true;
  return wide && (x == 1090 || x == 1118);
}

// The reference bottom is not above the cell's top, or near it for the word's height.
bool cell_bottom_near(PpSession *s, const LineCell &c, int bottom) {
  const int top = c.box[1];
  if (bottom >= top) return true;
  const int w = c.word_height;
  // The distance is measured in 128ths of the word height: 5 units at a word height of 40 give 16.
  // A word height of 0 answers false before the division is reached.
  return w > 0 && iabs(bottom - top) * 128 / w < tol_of(s);
}

// A scan into a scratch record whose capital reference is kept when larger (note 1).
void scan_keep_larger(PpSession *s, LineEntry *row, int mode, HeightVoteRecord *v) {
  // The capital reference starts at 0 in the scratch record, so the height found by this scan can
  // be compared with the one already held. With 30 held, a scan giving 34 replaces it and a scan
  // giving 28 does not.
  HeightVoteRecord extra{};
  extra.small_height = v->small_height;
  line_scan_codes(s, row, mode, &extra);
  if (extra.capital_height > v->capital_height) v->capital_height = extra.capital_height;
  if (v->small_height <= 0 && extra.small_height > 0) v->small_height = extra.small_height;
  if (v->bottom == 0) v->bottom = extra.bottom;
}

int vote_height(PpSession *s, LineRecord *rec, CandidateList *l) {
  if (l == nullptr) return 0;
  return cyrillic_on(s) ? cand_selected_value_scaled(l) : cand_height(l);
}

// A form other than 1 or 2, a map result of 0 or a code that is not allowed leaves the code as it
// was, so callers can apply this to marks and digits as well.
void set_code_case(PpSession *s, uint16_t *p, int form) {
  const uint16_t m = form == 1 ? upper_of(s, *p) : form == 2 ? lower_of(s, *p) : 0;
  if (m != 0 && allowed(s, m)) *p = m;
}

// Called after height_vote, when the record holds 0 or 1 in each value, so one vote shifts the
// balance by at most one: counts of 3 and 3 become 4 and 3 after a capital vote.
void apply_counts(const HeightVoteRecord &v, int *capital, int *small) {
  *capital += v.capital_height > 0 ? v.capital_height : 0;
  *small += v.small_height > 0 ? v.small_height : 0;
}

// Language 38: the line before is one small letter of the kind that stands alone.
bool lone_small_letter_before(PpSession *s, LineEntry *entry, uint16_t code) {
  const PpSessionRecord *r = rec_of(s);
  auto special = [&](uint16_t c) {
    return c == 228 || (r != nullptr && r->codes != nullptr && c < PP_CODES && ((r->codes->attr[c] >> 8) & 0x10) != 0);
  };
  if (r == nullptr || !special(code) || first_of_block(entry)) return false;
  LineEntry *prev = entry_next(s, entry, -1);
  if (prev == nullptr) return false;
  int count = 0;
  uint16_t first[PP_CHAR_TEXT] = {0};
  // The walk is told to stop at the second character, since two already rule out a lone letter. A
  // failed read clears the first code, which makes the final test answer false.
  for_each_char(s, prev, [&](uint16_t n) {
    uint16_t attr = 0;
    if (++count == 1 && pp_char_read(r->result_tables, n, first, &attr) != 0) first[0] = 0;
    return count < 2;
  });
  return count == 1 && first[0] != 0 && first[1] == 0 && special(first[0]) && is_lower(s, first[0]);
}

}  // namespace

extern "C" {

// Each code is changed on its own, so a code without an allowed partner keeps its form while the
// rest of the line changes.
void line_set_case(PpSession *s, LineRecord *rec, int form) {
  if (form != 1 && form != 2) return;
  for (int i = 0; i < cells_of(rec); ++i)
    for (uint16_t *p = rec->cells[i].text; *p != 0; ++p) set_code_case(s, p, form);
}

// Only the first code is touched, so a letter followed by a full stop or comma keeps its mark.
void first_code_set_case(PpSession *s, LineRecord *rec, int form) {
  if ((form != 1 && form != 2) || cells_of(rec) == 0 || rec->cells[0].text[0] == 0) return;
  set_code_case(s, &rec->cells[0].text[0], form);
}

int lines_gather_heights(PpSession *s, LineEntry *entry, HeightVoteRecord *v, int options) {
  if (entry == nullptr || v == nullptr) return 0;
  // Clearing comes first, so heights or votes left from an earlier use cannot count as references,
  // even when no neighbour can be read.
  std::memset(v, 0, sizeof *v);
  LineEntry *prev = entry_next(s, entry, -1);
  if (!first_of_block(entry) && prev != nullptr) line_scan_codes(s, prev, 0, v);
  if (incomplete(*v) && !last_of_block(entry) && !((options & GATHER_NEXT_UNLESS_CYRILLIC) != 0 && cyrillic_on(s))) {
    LineEntry *next = entry_next(s, entry, 1);
    if (next != nullptr) line_scan_codes(s, next, 1, v);
  }
  // A line further back is read only if no line on the way to it opens the block; otherwise
  // heights from another block would be mixed in.
  if (incomplete(*v) && !first_of_block(entry) && prev != nullptr && !first_of_block(prev)) {
    LineEntry *back2 = entry_next(s, entry, -2);
    if (back2 != nullptr) {
      if ((options & GATHER_TWO_BACK_LARGER) != 0) scan_keep_larger(s, back2, 0, v);
      else line_scan_codes(s, back2, 0, v);
    }
    LineEntry *back3 = entry_next(s, entry, -3);
    // The record is not tested for completeness again here: once the line two back was needed,
    // this option reads the third line too, because it may hold a larger capital reference.
    if ((options & GATHER_THREE_BACK) != 0 && back2 != nullptr && !first_of_block(back2) && back3 != nullptr)
      scan_keep_larger(s, back3, 0, v);
  }
  // One reference is enough for an answer of 1, so callers must not take it to mean that both
  // heights are present.
  return v->capital_height > 0 || v->small_height > 0 ? 1 : 0;
}

// On entry the record holds reference heights, on return a vote. For example, with references 40
// and 28, a height of 36 and a tolerance of 20, the distance to the capital is 13, which counts,
// and the distance to the small one is 28, which raises the capital weight to 2; the result is (1,
// 0).
void height_vote(PpSession *s, HeightVoteRecord *v, int a, LineRecord *rec) {
  if (v == nullptr) return;
  const LineCell *c = cur_cell(rec);
  const int T = tol_of(s);
  // Both heights are copied before any comparison because the record's fields receive distances on
  // the way and the vote at the end.
  const int b = v->capital_height, cref = v->small_height;
  int first = 0, second = 0;
  bool counted = false, excluded = false;
  // Note 2.
  if (b > 0) {
    if (a >= b) {
      counted = true;
      first = 1;
    } else {
      // The distance is taken relative to the reference, in 128ths and rounded: a height of 36
      // against 40 gives (4 * 128 + 20) / 40 = 13.
      const int d1 = (iabs(a - b) * 128 + b / 2) / b;
      v->capital_height = d1;
      if (d1 < T) {
        // The tail of a p or y can make a small letter as tall as a capital, so a height near the
        // capital reference may speak for the small side here.
        if (c != nullptr && is_descender_single(*c, false) && !cell_bottom_near(s, *c, v->bottom)) {
          second += 1;
        } else {
          counted = true;
          first = 1;
        }
      } else {
        second += 1;
      }
    }
  }
  // The distances below are divided by the cell's height, so a height of 0 must be kept out.
  if (cref > 0 && a > 0) {
    if (cref >= a) {
      second += 1;
    } else {
      const int d2 = (iabs(a - cref) * 128 + a / 2) / a;
      const int cell_bottom = c != nullptr ? c->box[3] : 0;
      const int d3 = (iabs(v->bottom - cell_bottom) * 128 + a / 2) / a;
      v->small_height = d2;
      if (d2 < T) {
        second += 1;
      } else {
        if (d3 >= T && c != nullptr && is_descender_single(*c, true)) excluded = true;
        // The weight of 2 needs both tests to agree. A cell clearly shorter than the capital and
        // clearly taller than the small reference ends 1 to 1, which is no vote.
        first = counted ? 2 : 1;
      }
    }
  }
  // With a single reference one point decides: only a capital reference and a clearly shorter cell
  // give small, only a small reference and a clearly taller cell give capital. Without references
  // both sides stay 0 and the result is no vote. An excluded descender turns a capital win into no
  // vote.
  if (first < second) {
    v->capital_height = 0;
    v->small_height = 1;
  } else if (excluded || second >= first) {
    v->capital_height = 0;
    v->small_height = 0;
  } else {
    v->capital_height = 1;
    v->small_height = 0;
  }
}

// Answers 1 when the character counts as settled, even if its code did not change, and 0 when the
// line is left open. The selected alternative's case counts are asked first; heights are gathered
// only when they tie.
int line_decide_zero(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const uint16_t code = single_code(rec);
  if (entry == nullptr || code == 0) return 0;
  LineCell &c = rec->cells[0];
  CandidateList *l = list_of(c);
  const int kind = cell_kind(c);
  if (l == nullptr || (kind != 2 && kind != 8)) return 0;
  if (code != 48 && code != 79 && code != 111 && code != 927 && code != 959 && code != 1054 && code != 1086) return 0;
  int capital = altrow_w32_selected(s, l), small = altrow_w24_selected(s, l);
  if (capital == small) {
    HeightVoteRecord v{};
    lines_gather_heights(s, entry, &v, 0);
    const int16_t saved = rec->cur;
    rec->cur = 0;
    height_vote(s, &v, cand_height(l), rec);
    rec->cur = saved;
    apply_counts(v, &capital, &small);
  }
  // Still tied after the vote: Latin O and o become zero, while a zero and the Greek and Cyrillic
  // letters stay as they are and the line remains open.
  if (capital == small) {
    if (code == 111 || code == 79) {
      text_set1(c.text, 48);
      return 1;
    }
    return 0;
  }
  const int alt = c.chosen_alternative;
  uint16_t chosen = 0;
  // A zero stands as tall as a capital, so it belongs to this side and is tried first. The
  // Cyrillic and Greek letters need a tally for the chosen alternative; Latin O needs only to be
  // allowed and is therefore the last resort.
  if (capital > small) {
    if (allowed(s, 48) && cand_w432(l, alt) != 0) chosen = 48;
    else if (allowed(s, 1054) && tally_w25(s, l, alt) != 0) chosen = 1054;
    else if (allowed(s, 927) && tally_w25(s, l, alt) != 0) chosen = 927;
    else if (allowed(s, 79)) chosen = 79;
  } else {
    if (allowed(s, 1086) && tally_w25(s, l, alt) != 0) chosen = 1086;
    else if (allowed(s, 959) && tally_w25(s, l, alt) != 0) chosen = 959;
    else if (allowed(s, 111)) chosen = 111;
  }
  if (chosen != 0 && chosen != code) text_set1(c.text, chosen);
  return 1;
}

// Every path answers 0, also the one that writes the degree sign, so the caller cannot learn from
// the result whether the text changed.
int line_decide_degree(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  const uint16_t code = single_code(rec);
  if (r == nullptr || entry == nullptr || code == 0 || r->option15 != 0) return 0;
  const int lang = r->language;
  if (lang != 1 && lang != 2 && lang != 3 && lang != 6 && lang != 10) return 0;
  if ((code != 48 && code != 79 && code != 111 && code != 176) || !allowed(s, 176)) return 0;
  CandidateList *l = list_of(rec->cells[0]);
  if (l == nullptr || cand_w432(l, cand_selected(l)) != 0 || cand_punct_tally(s, l, 176) == 0) return 0;
  HeightVoteRecord v{};
  LineEntry *prev = entry_next(s, entry, -1);
  if (!first_of_block(entry) && prev != nullptr) line_scan_codes(s, prev, 0, &v);
  if (incomplete(v) && !last_of_block(entry)) {
    LineEntry *next = entry_next(s, entry, 1);
    if (next != nullptr) line_scan_codes(s, next, 1, &v);
  }
  const int16_t saved = rec->cur;
  rec->cur = 0;
  height_vote(s, &v, cand_height(l), rec);
  rec->cur = saved;
  // A degree sign is lower than a capital or a zero, so only a small vote selects it. A capital
  // vote or no vote, as when no reference was found, keeps the code.
  if (v.small_height > v.capital_height) rec->cells[0].text[0] = 176;
  return 0;
}

int line_decide_case_by_height(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || cells_of(rec) == 0) return 0;
  const int16_t saved = rec->cur;
  if (rec->cell_count == 1) {
    LineCell &c = rec->cells[0];
    CandidateList *l = list_of(c);
    const uint16_t code = c.text[0];
    const bool one = code != 0 && c.text[1] == 0;
    if (l == nullptr || code == 0) return 0;
    // 1.
    if (word_is_marked(s, entry) != 0 && allowed_twin(s, code) != 0 && one) {
      first_code_set_case(s, rec, 1);
      return 1;
    }
    // 2, 3.
    const bool with_mark = c.text[1] != 0 && (c.text[1] == '.' || c.text[1] == ',') && c.text[2] == 0;
    // Zero and Latin O and o are left out because line_decide_zero weighs them together. Otherwise
    // one letter is accepted, alone or followed by a full stop or comma.
    if (allowed_twin(s, code) == 0 || code == 48 || code == 79 || code == 111 || !(one || with_mark)) return 0;
    int capital = altrow_w32_selected(s, l), small = altrow_w24_selected(s, l);
    rec->cur = 0;
    HeightVoteRecord v{};
    // 4.
    if (capital == small && code != 'y') {
      if (r->language == 38 && lone_small_letter_before(s, entry, code)) {
        rec->cur = saved;
        return 1;
      }
      lines_gather_heights(s, entry, &v, GATHER_NEXT_UNLESS_CYRILLIC);
      height_vote(s, &v, vote_height(s, rec, l), rec);
      apply_counts(v, &capital, &small);
    }
    // 5.
    if (capital < small) {
      lines_gather_heights(s, entry, &v, GATHER_NEXT_UNLESS_CYRILLIC | GATHER_TWO_BACK_LARGER | GATHER_THREE_BACK);
      height_vote(s, &v, cand_selected_value_scaled(l), rec);
      apply_counts(v, &capital, &small);
      rec->cur = saved;
      if (capital < small) {
        first_code_set_case(s, rec, 2);
        return 1;
      }
    }
    rec->cur = saved;
    // 6.
    if (capital > small) {
      first_code_set_case(s, rec, 1);
      return 1;
    }
    // 7.
    HeightVoteRecord counts{};
    LineEntry *prev = entry_next(s, entry, -1), *back2 = entry_next(s, entry, -2);
    if (!first_of_block(entry) && prev != nullptr) {
      line_count_case_shapes(s, prev, 0, &counts);
      if (!first_of_block(prev) && back2 != nullptr) line_count_case_shapes(s, back2, 0, &counts);
    }
    rec->cur = 0;
    height_vote(s, &counts, cyrillic_on(s) ? cand_selected_value_scaled(l) : cand_height(l), rec);
    rec->cur = saved;
    if (counts.capital_height > counts.small_height) {
      first_code_set_case(s, rec, 1);
      return 1;
    }
    if (counts.capital_height < counts.small_height) {
      first_code_set_case(s, rec, 2);
      return 1;
    }
    return 0;
  }
  // Several cells. 1. A uniform line.
  const int n = cells_of(rec);
  const uint32_t lf = entry->layout_flags;
  // The special path for a line of at least three cells that all carry the same entry, each a
  // single letter with an allowed case partner. As the cells share one entry, the first cell's
  // shape can speak for the whole line.
  if ((lf & 0x40000) != 0 && (lf & 0x20) != 0 && (lf & 0x510) == 0 && r->language == 1 && n > 2) {
    bool uniform = true;
    for (int i = 0; i < n && uniform; ++i) {
      const LineCell &c = rec->cells[i];
      const uint16_t x = c.text[0];
      uniform = !is_separator(c) && c.entry == rec->cells[0].entry && x != 0 && c.text[1] == 0 && is_letter(s, x) &&
                x != 48 && x != 79 && x != 111 && allowed_twin(s, x) != 0;
    }
    if (uniform) {
      CandidateList *l = list_of(rec->cells[0]);
      int capital = altrow_w32_selected(s, l), small = altrow_w24_selected(s, l);
      if (capital == small) {
        HeightVoteRecord v{};
        LineEntry *prev = entry_next(s, entry, -1), *next = entry_next(s, entry, 1);
        if (!first_of_block(entry) && prev != nullptr) line_scan_codes(s, prev, 0, &v);
        if (incomplete(v) && !last_of_block(entry) && next != nullptr) line_scan_codes(s, next, 1, &v);
        rec->cur = 0;
        height_vote(s, &v, cand_height(l), rec);
        rec->cur = saved;
        apply_counts(v, &capital, &small);
      }
      // A tie ends the decision here; such a line does not go on to the steps for marked lines
      // below.
      if (capital == small) return 0;
      line_set_case(s, rec, capital > small ? 1 : 2);
      return 1;
    }
  }
  // 2.
  if ((rec->line_flags & LINE_DECISIONS_APPLIED) == 0 || line_all_marked(s, rec) == 0) return 0;
  // 3. References.
  HeightVoteRecord v{};
  LineEntry *prev = entry_next(s, entry, -1), *next = entry_next(s, entry, 1);
  if (!first_of_block(entry) && prev != nullptr) line_scan_codes(s, prev, 0, &v);
  if (!last_of_block(entry) && next != nullptr) {
    HeightVoteRecord from_next{};
    line_scan_codes(s, next, 1, &from_next);
    // A capital height from the next line that does not exceed the small height already known
    // cannot be a capital reference: with 30 known as small, a capital of 28 is dropped.
    if (v.capital_height <= 0 && v.small_height > 0 && v.small_height >= from_next.capital_height)
      from_next.capital_height = 0;
    if (v.capital_height <= 0) v.capital_height = from_next.capital_height;
    if (v.small_height <= 0) v.small_height = from_next.small_height;
    if (v.bottom == 0) v.bottom = from_next.bottom;
  }
  if (incomplete(v) && !first_of_block(entry) && prev != nullptr && !first_of_block(prev)) {
    LineEntry *back2 = entry_next(s, entry, -2);
    if (back2 != nullptr) line_scan_codes(s, back2, 0, &v);
  }
  // The references are kept for step 9, because the steps below may rescan or clear v and
  // height_vote overwrites it.
  const HeightVoteRecord saved_v = v;
  // 4.
  if (incomplete(v) && !last_of_block(entry) && next != nullptr) {
    if (cyrillic_on(s) && entry_line_class(next) == 4) {
      CandidateList *l = list_of(rec->cells[std::clamp<int>(rec->cur, 0, n - 1)]);
      if (l != nullptr && altrow_w32_selected(s, l) > altrow_w24_selected(s, l)) {
        line_set_case(s, rec, 1);
        return 1;
      }
      // Cleared references make the next vote come out empty, so the decision falls through to
      // step 9 and the saved heights.
      v = HeightVoteRecord{};
    } else {
      line_scan_codes(s, next, 1, &v);
      if (cyrillic_on(s) && saved_v.capital_height > v.capital_height) v.capital_height = saved_v.capital_height;
      // A capital reference not above the small one would contradict it, so it is removed and the
      // small one decides alone.
      if (v.capital_height <= v.small_height) v.capital_height = 0;
    }
  }
  // 5. The cell of the vote.
  int k = std::clamp<int>(rec->cur, 0, n - 1);
  // Cyrillic de, tse and shcha reach below the line and yi carries dots, so their height misleads.
  // The vote moves one cell on if there is one; that next cell is not tested in turn.
  if (cyrillic_on(s) && k + 1 < n) {
    const uint16_t *t = rec->cells[k].text;
    const uint16_t x = t[0];
    if (x == 1076 || x == 1094 || x == 1097 || x == 1111 || (x != 0 && ustr_chr(t + 1, 1076) != nullptr)) ++k;
  }
  CandidateList *l = list_of(rec->cells[k]);
  if (l == nullptr) return 0;
  // 6.
  rec->cur = static_cast<int16_t>(k);
  height_vote(s, &v, vote_height(s, rec, l), rec);
  rec->cur = saved;
  // 7, 8.
  if (v.capital_height > v.small_height) {
    // A capital vote is turned into the small form when this test answers 1. It runs after
    // rec->cur has been restored, so it sees the caller's cell and not the cell of the vote.
    const bool descender = rec_cyrillic_de_test(s, entry, rec) == 1;
    line_set_case(s, rec, descender ? 2 : 1);
    return 1;
  }
  if (v.capital_height < v.small_height) {
    line_set_case(s, rec, 2);
    return 1;
  }
  // 9.
  HeightVoteRecord again = saved_v;
  rec->cur = static_cast<int16_t>(k);
  height_vote(s, &again, cand_height(l), rec);
  rec->cur = saved;
  if (again.capital_height == again.small_height) return 0;
  line_set_case(s, rec, again.capital_height > again.small_height ? 1 : 2);
  return 1;
}

// Answers the code it wrote, 39 or 44, not 1; 0 means the line was left alone. A line that begins
// a text line or block is refused, since the mark is judged against the character before it.
int line_decide_quote_mark(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  const uint16_t code = single_code(rec);
  if (r == nullptr || entry == nullptr || (code != 39 && code != 44)) return 0;
  if ((entry->layout_flags & (LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK)) != 0) return 0;
  if (!allowed(s, 39) || !allowed(s, 44)) return 0;
  LineEntry *prev = entry_next(s, entry, -1);
  if (prev == nullptr || prev->items == 0) return 0;
  const int shape = pp_services()->char_shape(r->result_tables, prev->last_char);
  CandidateList *l = shape >= 0 ? cand_get(shape) : nullptr;
  if (l == nullptr || text_posclass_at_least_a(s, prev, cand_string(s, l)) == 0) return 0;
  int16_t box[4] = {0, 0, 0, 0};
  if (pp_services()->char_box(r->result_tables, prev->last_char, box) < 0) return 0;
  LineCell &c = rec->cells[0];
  // Box values grow downwards. If the mark ends at least half a word height above the bottom of
  // the previous character it is an apostrophe: with bottoms 100 and 70 and a word height of 12,
  // 30 >= 6 gives 39; a mark ending at 104 gives -4 and becomes a comma.
  const uint16_t written = box[3] - c.box[3] >= c.word_height / 2 ? 39 : 44;
  for (uint16_t *p = c.text; *p != 0; ++p) *p = written;
  return written;
}

void line_height_stats(PpSession *s, LineEntry *entry, LineRecord *rec) {
  int sum[2] = {0, 0}, count[2] = {0, 0};
  for (int i = 0; i < cells_of(rec); ++i) {
    const LineCell &c = rec->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr || c.text[0] == 0) continue;
    const int flags = word_flags_clamp(ustr_class_union(s, c.text, 0));
    // Only a text whose combined class is exactly one of these values is measured; any other is
    // skipped so that it does not blur either average.
    const int klass = flags == 8 || flags == 64 ? 0 : flags == 16 ? 1 : -1;
    if (klass < 0) continue;
    const bool value = c.text[1] == 0 && (form_of(s, c.text[0]) & 0x1000) != 0;
    sum[klass] += value ? cand_value_scaled(l, c.chosen_alternative) : cand_height(l);
    ++count[klass];
  }
  for (int k = 0; k < 2; ++k) {
    // Without a cell of this class the earlier averages stay, and the division by the count is
    // never reached with 0.
    if (count[k] == 0) continue;
    // Half the count is added to round to the nearest value: a sum of 101 over 2 cells gives 51.
    const int16_t mean = static_cast<int16_t>((sum[k] + count[k] / 2) / count[k]);
    int16_t &own = k == 0 ? rec->tall_height : rec->x_height;
    int16_t &neighbour = k == 0 ? rec->neighbour_tall : rec->neighbour_x;
    own = mean;
    // The line's own mean only fills an empty neighbour height; a value already there is kept.
    if (neighbour == 0) neighbour = mean;
    if (entry != nullptr) entry->average_height[k] = static_cast<uint16_t>(mean);
  }
}

}  // extern "C"
