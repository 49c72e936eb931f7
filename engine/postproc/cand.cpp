/*
 * cand.cpp: candidate lists and the per-shape rows of a run.
 *
 *   list fields: cand_get, cand_class ... cand_set_variant_result
 *   rows: altrow_*, cand_punct_tally*, tally_*
 *   strings: cand_alt_string, cand_alt_string_quiet, cand_selected_string, cand_string,
 *     cand_text, cand_text_of, cand_text_class
 *   searches: cand_find ... cand_shortlist_choice
 *   changes: cand_set_single, cand_fill_empty, cand_fill_zero_values
 *   run tables: altrow_build_offsets, pp_entry_tables_alloc, pp_entry_tables_free,
 *     shape_stats_alloc, shape_stats_word
 *
 * Notes
 *  1. Strings of a list stand back to back in its code area; the row of the shape keeps the word
 *     offset of each string, built at run start. Outside a run the offsets are counted from the
 *     code area. Word 63 is kept at 0, so a string never runs past the first 64 words.
 *  2. Alternatives are tried from the last to the first unless said otherwise.
 */
#include "engine/postproc/cand.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/ustr.h"

namespace {

constexpr int kCodeWords = CAND_USED_CODE_WORDS;

// Every index into the per-alternative arrays goes through this clamp, so an out-of-range number
// reads or writes a neighbouring slot instead of memory outside the eight: -1 becomes 0 and 12
// becomes 7.
int alt(int n) { return n < 0 ? 0 : n > 7 ? 7 : n; }
// Loops over alternatives use this count, not the raw field: a missing list counts as empty, and a
// count above eight is cut to the slots the rows have.
int count_of(const CandidateList *l) { return l == nullptr ? 0 : std::min<int>(l->count, 8); }
int sel(const CandidateList *l) { return alt(l->selected); }

// The sum is formed as an int and then limited, so a word sticks at its ends instead of wrapping:
// 65530 + 10 gives 65535, and 3 + (-5) gives 0.
uint16_t add_clamped(uint16_t word, int value) { return static_cast<uint16_t>(std::clamp(word + value, 0, 0xFFFF)); }
// Leaves the word unchanged when the result would reach 0xFFFF.
uint16_t add_saturating(uint16_t word, int value) {
  // A negative result is refused in the same way as one that is too large. With 65530 in the word,
  // adding 4 stores 65534, while adding 5 changes nothing.
  const int r = word + value;
  return r >= 0xFFFF || r < 0 ? word : static_cast<uint16_t>(r);
}
// Taking away more than the word holds is refused, not cut to zero: 3 less 5 stays 3, where
// add_clamped with -5 would give 0.
uint16_t sub_guarded(uint16_t word, int value) { return word < value ? word : static_cast<uint16_t>(word - value); }

PpSessionRecord *record_of(PpSession *s) { return s != nullptr ? s->record : nullptr; }

// Returns null without a session record, before the tables exist, or for an id beyond them. The
// accessors built on it then read 0 and drop writes, so lists can also be used outside a run. The
// row is picked by the list's own entry_id, which has to be set first.
AltStatsRow *alt_row(PpSession *s, const CandidateList *l) {
  const PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->altstats == nullptr || l == nullptr || l->entry_id >= r->entry_count) return nullptr;
  return &r->altstats[l->entry_id];
}

// The id arrives as an int so that a negative one can be refused before the unsigned comparison
// with entry_count.
TallyRow *tally_row_by_id(PpSession *s, int entry) {
  const PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->tally == nullptr || entry < 0 || static_cast<uint32_t>(entry) >= r->entry_count)
    return nullptr;
  return &r->tally[entry];
}

TallyRow *tally_row(PpSession *s, const CandidateList *l) {
  return l == nullptr ? nullptr : tally_row_by_id(s, l->entry_id);
}

const PpCodeTables *codes_of(PpSession *s) {
  const PpSessionRecord *r = record_of(s);
  return r != nullptr ? r->codes : nullptr;
}

// A code outside the table, or a session without tables, yields no attribute bits, so such a
// character counts as neither letter nor digit in the tests below.
uint16_t attr_of(PpSession *s, uint16_t code) {
  const PpCodeTables *c = codes_of(s);
  return c != nullptr && code < PP_CODES ? c->attr[code] : 0;
}

// Word offset of alternative n (note 1).
int offset_of(PpSession *s, CandidateList *l, int n) {
  // The closing zero is written before any string is measured, since the length scans below stop
  // at a zero word.
  l->codes[kCodeWords - 1] = 0;
  // During a run the offset comes straight from the row, so the strings must not change length
  // without altrow_build_offsets being called again. An offset of 0 for the first alternative
  // holds in any case.
  if (const AltStatsRow *row = alt_row(s, l)) return std::min<int>(row->offsets[alt(n)], kCodeWords - 1);
  // Without a row the strings before n are measured one by one, each taking its length plus one
  // word for its zero. With "a", "bc" and "d" the offsets are 0, 2 and 5.
  int at = 0;
  for (int k = 0; k < n && at < kCodeWords - 1; ++k) at += ustr_len(l->codes + at) + 1;
  return std::min(at, kCodeWords - 1);
}

const uint16_t *string_at(PpSession *s, CandidateList *l, int n) { return l->codes + offset_of(s, l, n); }

// Common entry of the string readers. A number past the end gives the last alternative, and is
// reported when the caller passed an error code; a negative number gives the first. An empty list
// gives the start of the code area, where cand_fill_empty puts its reject text. A null list is the
// one case that gives null.
const uint16_t *clamped_string(PpSession *s, CandidateList *l, int n, int code) {
  if (l == nullptr) return nullptr;
  const int c = count_of(l);
  if (c == 0) {
    l->codes[kCodeWords - 1] = 0;
    return l->codes;
  }
  if (n > c - 1) {
    if (code != 0) pp_error(code);
    n = c - 1;
  }
  if (n < 0) n = 0;
  return string_at(s, l, n);
}

// Mask 0x1C covers the letter bits, among them lower case (0x04) and capital (0x08). An empty text
// is not accepted as letters.
bool all_letters(PpSession *s, const uint16_t *t) {
  if (t[0] == 0) return false;
  for (; *t != 0; ++t)
    if ((attr_of(s, *t) & 0x1C) == 0) return false;
  return true;
}

// A code with the lower-case bit directly followed by one without it.
bool case_break(PpSession *s, const uint16_t *t) {
  for (; t[0] != 0 && t[1] != 0; ++t)
    if ((attr_of(s, t[0]) & 0x04) != 0 && (attr_of(s, t[1]) & 0x04) == 0) return true;
  return false;
}

// The first letter is a capital and some later letter is not.
bool capitalised(PpSession *s, const uint16_t *t) {
  int i = 0;
  while (t[i] != 0 && (attr_of(s, t[i]) & 0x1C) == 0) ++i;
  if (t[i] == 0 || (attr_of(s, t[i]) & 0x08) == 0) return false;
  for (++i; t[i] != 0; ++i) {
    const uint16_t a = attr_of(s, t[i]);
    if ((a & 0x1C) != 0 && (a & 0x08) == 0) return true;
  }
  return false;
}

// Accepts texts of two or more letters with a change from lower case to something else, such as
// "aB". With option15 set, the selected alternative may also be a capitalised text such as "Ab",
// which has no such break. A text like "ab" fails both tests.
bool is_word_text(PpSession *s, const uint16_t *t, bool selected, const CandidateList *) {
  if (ustr_len(t) < 2 || !all_letters(s, t)) return false;
  if (case_break(s, t)) return true;
  const PpSessionRecord *r = record_of(s);
  return selected && r != nullptr && r->option15 != 0 && capitalised(s, t);
}

// The null test lets callers pass the address of a row's word or nothing when the row is missing.
// Operations other than add and set leave the word alone.
void word_op(uint16_t *w, int op, int value) {
  if (w == nullptr) return;
  if (op == FOP_ADD) *w = add_clamped(*w, value);
  else if (op == FOP_SET) *w = static_cast<uint16_t>(value);
}

}  // namespace

extern "C" {

CandidateList *cand_get(int entry) { return pp_services()->shape_get(entry); }

int cand_class(const CandidateList *l) { return l != nullptr ? l->klass : 0; }

// The value is cut to a byte before it is combined, so AND with a mask wider than 8 bits uses its
// low byte alone. An unknown operation changes nothing.
void cand_class_op(CandidateList *l, int op, int value) {
  if (l == nullptr) return;
  switch (op) {
    case FOP_XOR: l->klass ^= static_cast<uint8_t>(value); break;
    case FOP_OR: l->klass |= static_cast<uint8_t>(value); break;
    case FOP_AND: l->klass &= static_cast<uint8_t>(value); break;
    case FOP_SET: l->klass = static_cast<uint8_t>(value); break;
    default: break;
  }
}

int cand_count(const CandidateList *l) { return l != nullptr ? l->count : 0; }
int cand_selected(const CandidateList *l) { return l != nullptr ? l->selected : 0; }
// The number is stored as a byte without a range check. Readers limit it later: sel() clamps it to
// a slot, and clamped_string moves it to the last alternative.
void cand_set_selected(CandidateList *l, int op, int n) {
  if (l != nullptr && op == FOP_SET) l->selected = static_cast<uint8_t>(n);
}
int cand_flags(const CandidateList *l) { return l != nullptr ? l->flags : 0; }

// A missing list reads as 255, the largest byte, where the count and class readers give 0. A score
// of 0 therefore comes from a real list.
int cand_score(const CandidateList *l, int n) { return l != nullptr ? l->score[alt(n)] : 255; }
int cand_selected_score(const CandidateList *l) { return l != nullptr ? l->score[sel(l)] : 255; }
void cand_set_score(CandidateList *l, int n, int score) {
  if (l != nullptr) l->score[alt(n)] = static_cast<uint8_t>(score);
}
int cand_score2(const CandidateList *l, int n) { return l != nullptr ? l->score2[alt(n)] : 255; }
int cand_selected_score2(const CandidateList *l) { return l != nullptr ? l->score2[sel(l)] : 255; }

// Extents are kept as a byte with one shift for the whole list: value 40 with shift 2 reads as
// 160. The shift is limited to 15 so that even 255 shifted stays within an int.
int cand_value_scaled(const CandidateList *l, int n) {
  return l != nullptr ? l->value[alt(n)] << std::min<int>(l->scale_shift, 15) : 0;
}
int cand_selected_value_scaled(const CandidateList *l) { return l != nullptr ? cand_value_scaled(l, l->selected) : 0; }
void cand_set_value(CandidateList *l, int n, int raw) {
  if (l != nullptr) l->value[alt(n)] = static_cast<uint8_t>(raw);
}
int cand_scale_shift(const CandidateList *l) { return l != nullptr ? l->scale_shift : 0; }
int cand_height(const CandidateList *l) { return l != nullptr ? l->height << std::min<int>(l->scale_shift, 15) : 0; }
int cand_width(const CandidateList *l) { return l != nullptr ? l->width << std::min<int>(l->scale_shift, 15) : 0; }
int cand_b428(const CandidateList *l) { return l != nullptr ? l->b428 : 0; }

int cand_occurrences(const CandidateList *l) { return l != nullptr ? l->occurrences : 0; }
// Subtraction here goes through add_clamped and stops at 0, unlike cand_w432_op, which leaves a
// word that is too small as it was.
void cand_occurrences_op(CandidateList *l, int op, int value) {
  if (l == nullptr) return;
  if (op == FOP_ADD) l->occurrences = add_clamped(l->occurrences, value);
  else if (op == FOP_SUB) l->occurrences = add_clamped(l->occurrences, -value);
  else if (op == FOP_SET) l->occurrences = static_cast<uint16_t>(value);
}

int cand_w432(const CandidateList *l, int n) { return l != nullptr ? l->w432[alt(n)] : 0; }
void cand_w432_op(CandidateList *l, int op, int n, int value) {
  if (l == nullptr) return;
  uint16_t &w = l->w432[alt(n)];
  if (op == FOP_ADD) w = add_clamped(w, value);
  else if (op == FOP_SUB) w = sub_guarded(w, value);
}

int cand_w448(const CandidateList *l, int n) { return l != nullptr ? l->w448[alt(n)] : 0; }
void cand_w448_op(CandidateList *l, int op, int n, int value) {
  if (l == nullptr) return;
  uint16_t &w = l->w448[alt(n)];
  if (op == FOP_ADD) {
    // The flag below is raised even when the saturating add had to leave the word unchanged, so it
    // tells that an add was asked for, not that the sum grew.
    w = add_saturating(w, value);
    l->flags |= CAND_FLAG_SUM_ADDED;
  } else if (op == FOP_SUB) {
    w = sub_guarded(w, value);
  }
}

// Takes w448 as the sum and w432 as the count of the same alternative and rounds to the nearest
// whole: sum 17 over 5 gives (17 + 2) / 5 = 3, and 18 over 5 gives 4. A zero count gives 0 and
// avoids the division.
int cand_mean(const CandidateList *l, int n) {
  if (l == nullptr) return 0;
  const int count = l->w432[alt(n)];
  return count == 0 ? 0 : (l->w448[alt(n)] + count / 2) / count;
}

// The mark belongs to the selected alternative, so after a change of selection both this reader
// and cand_set_mark address another slot.
int cand_mark(const CandidateList *l) { return l != nullptr ? l->mark[sel(l)] : 0; }
void cand_set_mark(CandidateList *l, int op, int value) {
  if (l != nullptr && op == FOP_SET) l->mark[sel(l)] = static_cast<uint8_t>(value);
}

int cand_w474(const CandidateList *l, int n) { return l != nullptr ? l->w474[alt(n)] : 0; }
int cand_w474_selected(const CandidateList *l) { return l != nullptr ? l->w474[sel(l)] : 0; }
void cand_w474_op(CandidateList *l, int op, int n, int value) {
  if (l == nullptr) return;
  uint16_t &w = l->w474[alt(n)];
  if (op == FOP_ADD) w = add_clamped(w, value);
  else if (op == FOP_SUB) w = sub_guarded(w, value);
  else if (op == FOP_SET) w = static_cast<uint16_t>(value);
}

int cand_w498(const CandidateList *l, int n) { return l != nullptr ? l->w498[alt(n)] : 0; }
int cand_w498_selected(const CandidateList *l) { return l != nullptr ? l->w498[sel(l)] : 0; }
void cand_w498_op(CandidateList *l, int op, int n, int value) {
  if (l == nullptr) return;
  uint16_t &w = l->w498[alt(n)];
  if (op == FOP_ADD) {
    w = add_clamped(w, value);
    l->flags |= CAND_FLAG_SUM_ADDED;
  } else if (op == FOP_SET) {
    w = static_cast<uint16_t>(value);
  }
}

int cand_w522(const CandidateList *l, int n) { return l != nullptr ? l->w522[alt(n)] : 0; }
int cand_w522_selected(const CandidateList *l) { return l != nullptr ? l->w522[sel(l)] : 0; }

int cand_w546(const CandidateList *l, int n) { return l != nullptr ? l->w546[alt(n)] : 0; }
int cand_w546_selected(const CandidateList *l) { return l != nullptr ? l->w546[sel(l)] : 0; }
// Add and set also raise the support flag on the list. Clear ignores n, zeroes the words of all
// alternatives and leaves the flag as it stands.
void cand_w546_op(CandidateList *l, int op, int n, int value) {
  if (l == nullptr) return;
  uint16_t &w = l->w546[alt(n)];
  if (op == FOP_ADD) {
    w = add_clamped(w, value);
    l->flags |= CAND_FLAG_SUPPORT;
  } else if (op == FOP_SET) {
    w = static_cast<uint16_t>(value);
    l->flags |= CAND_FLAG_SUPPORT;
  } else if (op == FOP_CLEAR) {
    std::memset(l->w546, 0, sizeof l->w546);
  }
}

// The length is limited to the four shortlist slots on reading as well as on writing, so loops
// bounded by it stay inside the array.
int cand_shortlist_len(const CandidateList *l) { return l != nullptr ? std::min<int>(l->shortlist_len, 4) : 0; }
void cand_set_shortlist_len(CandidateList *l, int op, int n) {
  if (l != nullptr && op == FOP_SET) l->shortlist_len = static_cast<uint8_t>(std::clamp(n, 0, 4));
}
int cand_shortlist_at(const CandidateList *l, int i) {
  return l != nullptr && i >= 0 && i < 4 ? l->shortlist[i] : 0;
}
// Copies at most four numbers and returns how many were kept; a longer input loses its tail. The
// numbers themselves are not checked here, which is why cand_shortlist_choice compares each with
// the count.
int cand_set_shortlist(CandidateList *l, const uint8_t *alternatives, int n) {
  if (l == nullptr || alternatives == nullptr) return 0;
  n = std::clamp(n, 0, 4);
  for (int i = 0; i < n; ++i) l->shortlist[i] = alternatives[i];
  l->shortlist_len = static_cast<uint8_t>(n);
  return n;
}
int cand_saved_selection(const CandidateList *l) { return l != nullptr ? l->saved_selection : 0; }
void cand_set_saved_selection(CandidateList *l, int op, int value) {
  if (l != nullptr && op == FOP_SET) l->saved_selection = static_cast<uint8_t>(value);
}
int cand_variant_result(const CandidateList *l) { return l != nullptr ? l->variant_result : 255; }
void cand_set_variant_result(CandidateList *l, int op, int value) {
  if (l != nullptr && op == FOP_SET) l->variant_result = static_cast<uint8_t>(value);
}

/* ---- rows ---- */

int altrow_w0_selected(PpSession *s, const CandidateList *l) {
  const AltStatsRow *r = alt_row(s, l);
  return r != nullptr ? r->w0[sel(l)] : 0;
}
// The word lives in the row but the flag lives in the list, so the list cannot be const. Without a
// row neither is touched.
void altrow_w0_op(PpSession *s, CandidateList *l, int op, int n, int value) {
  AltStatsRow *r = alt_row(s, l);
  if (r == nullptr) return;
  if (op == FOP_ADD) {
    r->w0[alt(n)] = add_clamped(r->w0[alt(n)], value);
    l->flags |= CAND_FLAG_STAT_ADDED;
  } else if (op == FOP_SET) {
    r->w0[alt(n)] = static_cast<uint16_t>(value);
  }
}
int altrow_w8_selected(PpSession *s, const CandidateList *l) {
  const AltStatsRow *r = alt_row(s, l);
  return r != nullptr ? r->w8[sel(l)] : 0;
}
int altrow_variant(PpSession *s, const CandidateList *l) {
  const AltStatsRow *r = alt_row(s, l);
  return r != nullptr ? r->variant[sel(l)] : 0;
}
// The variant is kept per alternative and stored under the current selection, so the selection
// must be in place before this call.
void altrow_set_variant(PpSession *s, const CandidateList *l, int op, int value) {
  AltStatsRow *r = alt_row(s, l);
  if (r != nullptr && op == FOP_SET) r->variant[sel(l)] = static_cast<uint8_t>(value);
}
int altrow_w24(PpSession *s, const CandidateList *l, int n) {
  const AltStatsRow *r = alt_row(s, l);
  return r != nullptr ? r->w24[alt(n)] : 0;
}
int altrow_w24_selected(PpSession *s, const CandidateList *l) { return l != nullptr ? altrow_w24(s, l, l->selected) : 0; }
void altrow_w24_add(PpSession *s, const CandidateList *l, int n, int value) {
  if (AltStatsRow *r = alt_row(s, l)) r->w24[alt(n)] = add_saturating(r->w24[alt(n)], value);
}
void altrow_w24_selected_add(PpSession *s, const CandidateList *l, int value) {
  if (l != nullptr) altrow_w24_add(s, l, l->selected, value);
}
int altrow_w32(PpSession *s, const CandidateList *l, int n) {
  const AltStatsRow *r = alt_row(s, l);
  return r != nullptr ? r->w32[alt(n)] : 0;
}
int altrow_w32_selected(PpSession *s, const CandidateList *l) { return l != nullptr ? altrow_w32(s, l, l->selected) : 0; }
void altrow_w32_add(PpSession *s, const CandidateList *l, int n, int value) {
  if (AltStatsRow *r = alt_row(s, l)) r->w32[alt(n)] = add_saturating(r->w32[alt(n)], value);
}
void altrow_w32_selected_add(PpSession *s, const CandidateList *l, int value) {
  if (l != nullptr) altrow_w32_add(s, l, l->selected, value);
}
// The row has this byte for class 10 alone; a write for another class is dropped, and altrow_b100
// reads 0 for it.
void altrow_set_b100(PpSession *s, const CandidateList *l, int op, int klass, int value) {
  AltStatsRow *r = alt_row(s, l);
  if (r != nullptr && op == FOP_SET && klass == 10) r->b100 = static_cast<uint8_t>(value);
}
int altrow_b100(PpSession *s, const CandidateList *l, int klass) {
  const AltStatsRow *r = alt_row(s, l);
  return r != nullptr && klass == 10 ? r->b100 : 0;
}
int altrow_mean51(PpSession *s, const CandidateList *l) {
  const AltStatsRow *r = alt_row(s, l);
  if (r == nullptr || r->mean_count == 0) return 0;
  // Half the count is added so that the division rounds to nearest: a total of 11 over 4 gives 13
  // / 4 = 3.
  return (r->mean_total + r->mean_count / 2) / r->mean_count;
}
void altrow_set_b122(PpSession *s, const CandidateList *l, int value) {
  if (AltStatsRow *r = alt_row(s, l)) r->b122 = static_cast<uint8_t>(value);
}
int altrow_b122(PpSession *s, const CandidateList *l) {
  const AltStatsRow *r = alt_row(s, l);
  return r != nullptr ? r->b122 : 0;
}
int altrow_w124(PpSession *s, const CandidateList *l) {
  const AltStatsRow *r = alt_row(s, l);
  return r != nullptr ? r->w124 : 0;
}
void altrow_w124_add(PpSession *s, const CandidateList *l, int value) {
  if (AltStatsRow *r = alt_row(s, l)) r->w124 = add_saturating(r->w124, value);
}

// The tallies are split between two rows: codes 34, 171 and 47 count in the tally row, codes 39,
// 44 and 176 in the statistics row. The pointer stays null for another code or a missing row, and
// nothing is counted.
void cand_punct_tally_add(PpSession *s, const CandidateList *l, int code, int value) {
  AltStatsRow *a = alt_row(s, l);
  TallyRow *t = tally_row(s, l);
  uint16_t *w = nullptr;
  switch (code) {
    case 34: w = t != nullptr ? &t->quote_tally : nullptr; break;
    case 171: w = t != nullptr ? &t->guillemet_tally : nullptr; break;
    case 47: w = t != nullptr ? &t->slash_tally : nullptr; break;
    case 39: w = a != nullptr ? &a->apostrophe_tally : nullptr; break;
    case 44: w = a != nullptr ? &a->comma_tally : nullptr; break;
    case 176: w = a != nullptr ? &a->degree_tally : nullptr; break;
    default: break;
  }
  if (w != nullptr) *w = add_saturating(*w, value);
}

int cand_punct_tally(PpSession *s, const CandidateList *l, int code) {
  const AltStatsRow *a = alt_row(s, l);
  const TallyRow *t = tally_row(s, l);
  switch (code) {
    case 34: return t != nullptr ? t->quote_tally : 0;
    case 171: return t != nullptr ? t->guillemet_tally : 0;
    case 39: return a != nullptr ? a->apostrophe_tally : 0;
    case 44: return a != nullptr ? a->comma_tally : 0;
    case 176: return a != nullptr ? a->degree_tally : 0;
    // Code 47 has no case of its own and is answered here, together with any code not listed
    // above.
    default: return t != nullptr ? t->slash_tally : 0;
  }
}

int tally_w0_selected(PpSession *s, const CandidateList *l) {
  const TallyRow *t = tally_row(s, l);
  return t != nullptr ? t->t0[sel(l)] : 0;
}
int tally_w8(PpSession *s, const CandidateList *l, int n) {
  const TallyRow *t = tally_row(s, l);
  return t != nullptr ? t->t8[alt(n)] : 0;
}
void tally_w8_add(PpSession *s, const CandidateList *l, int n, int value) {
  if (TallyRow *t = tally_row(s, l)) {
    // The number is taken as a byte before the clamp, so -1 becomes 255 and lands in slot 7, while
    // the other row functions turn -1 into slot 0.
    const int i = alt(n & 0xFF);
    t->t8[i] = add_saturating(t->t8[i], value);
  }
}
int tally_w16(PpSession *s, const CandidateList *l, int n) {
  const TallyRow *t = tally_row(s, l);
  return t != nullptr ? t->t16[alt(n)] : 0;
}
void tally_w16_op(PpSession *s, const CandidateList *l, int op, int n, int value) {
  TallyRow *t = tally_row(s, l);
  if (t == nullptr) return;
  if (op == FOP_ADD) t->t16[alt(n)] = add_saturating(t->t16[alt(n)], value);
  else if (op == FOP_SET) t->t16[alt(n)] = static_cast<uint16_t>(value);
}
int tally_w25(PpSession *s, const CandidateList *l, int n) { return l != nullptr ? tally_w25_by_id(s, l->entry_id, n) : 0; }
int tally_w25_by_id(PpSession *s, int entry, int n) {
  const TallyRow *t = tally_row_by_id(s, entry);
  return t != nullptr ? t->t25[alt(n)] : 0;
}
void tally_w25_add_by_id(PpSession *s, int entry, int n, int value) {
  if (TallyRow *t = tally_row_by_id(s, entry)) t->t25[alt(n)] = add_saturating(t->t25[alt(n)], value);
}
int tally_w37(PpSession *s, const CandidateList *l, int n) {
  const TallyRow *t = tally_row(s, l);
  return t != nullptr ? t->t37[alt(n)] : 0;
}
int tally_w45(PpSession *s, const CandidateList *l, int n) {
  const TallyRow *t = tally_row(s, l);
  return t != nullptr ? t->t45[alt(n)] : 0;
}
void tally_w45_add(PpSession *s, const CandidateList *l, int n, int value) {
  // This counter goes up to 65535 and stops there; the neighbouring ones use add_saturating and
  // hold at 65534 or below.
  if (TallyRow *t = tally_row(s, l)) t->t45[alt(n)] = add_clamped(t->t45[alt(n)], value);
}
// Sets the word to 1 when the first alternative is exactly one of ' ( ) < >. The codes can be read
// directly because the first string starts at word 0, and the count test keeps out the reject text
// of an empty list.
void tally_init_w53(PpSession *s, const CandidateList *l) {
  TallyRow *t = tally_row(s, l);
  if (t == nullptr) return;
  const uint16_t c = l->codes[0];
  const bool opening = l->count > 0 && l->codes[1] == 0 && (c == 39 || c == 40 || c == 41 || c == 60 || c == 62);
  t->w53 = opening ? 1 : 0;
}
int tally_w53(PpSession *s, const CandidateList *l) {
  const TallyRow *t = tally_row(s, l);
  return t != nullptr ? t->w53 : 0;
}

int tally_w54(PpSession *s, const CandidateList *l) { const TallyRow *t = tally_row(s, l); return t ? t->w54 : 0; }
int tally_w55(PpSession *s, const CandidateList *l) { const TallyRow *t = tally_row(s, l); return t ? t->w55 : 0; }
int tally_w56(PpSession *s, const CandidateList *l) { const TallyRow *t = tally_row(s, l); return t ? t->w56 : 0; }
void tally_w54_op(PpSession *s, const CandidateList *l, int op, int value) {
  TallyRow *t = tally_row(s, l);
  word_op(t ? &t->w54 : nullptr, op, value);
}
void tally_w55_op(PpSession *s, const CandidateList *l, int op, int value) {
  TallyRow *t = tally_row(s, l);
  word_op(t ? &t->w55 : nullptr, op, value);
}
void tally_w56_op(PpSession *s, const CandidateList *l, int op, int value) {
  TallyRow *t = tally_row(s, l);
  word_op(t ? &t->w56 : nullptr, op, value);
}

/* ---- strings ---- */

const uint16_t *cand_alt_string(PpSession *s, CandidateList *l, int n) { return clamped_string(s, l, n, 0x768); }
const uint16_t *cand_alt_string_quiet(PpSession *s, CandidateList *l, int n) { return clamped_string(s, l, n, 0); }
const uint16_t *cand_selected_string(PpSession *s, CandidateList *l) {
  return l != nullptr ? clamped_string(s, l, l->selected, 0x767) : nullptr;
}
const uint16_t *cand_string(PpSession *s, CandidateList *l) {
  return l != nullptr ? clamped_string(s, l, l->selected, 0x769) : nullptr;
}

// Besides returning the text, this records the current selection in saved_selection and
// variant_result. Use cand_string or cand_selected_string to read without that effect.
const uint16_t *cand_text(PpSession *s, CandidateList *l) {
  if (l == nullptr) return nullptr;
  l->saved_selection = l->selected;
  l->variant_result = l->selected;
  return clamped_string(s, l, l->selected, 0x766);
}

// The selection is swapped for the length of the call so that cand_text works on alternative n.
// Afterwards selected is back, but saved_selection and variant_result keep n.
const uint16_t *cand_text_of(PpSession *s, CandidateList *l, int n) {
  if (l == nullptr) return nullptr;
  const uint8_t saved = l->selected;
  l->selected = static_cast<uint8_t>(n);
  const uint16_t *t = cand_text(s, l);
  l->selected = saved;
  return t;
}

// Answers with the attribute mask as a number: 28 (0x1C) when all codes are letters, 32 (0x20)
// when all are digits, 0 for a mixture such as "a1" or an empty text. It goes through cand_text
// and so records the selection too.
int cand_text_class(PpSession *s, CandidateList *l) {
  const uint16_t *t = cand_text(s, l);
  if (t == nullptr || t[0] == 0) return 0;
  bool letters = true, digits = true;
  for (; *t != 0; ++t) {
    const uint16_t a = attr_of(s, *t);
    if ((a & 0x1C) == 0) letters = false;
    if ((a & 0x20) == 0) digits = false;
  }
  return letters ? 28 : digits ? 32 : 0;
}

/* ---- searches ---- */

int cand_find(PpSession *s, CandidateList *l, const uint16_t *text) {
  for (int k = count_of(l) - 1; k >= 0; --k)
    if (ustr_cmp(string_at(s, l, k), text) == 0) return k + 1;
  return 0;
}

// Here 0 stands both for the first alternative and for no match. Callers that must tell them apart
// need cand_find.
int cand_find_pos(PpSession *s, CandidateList *l, const uint16_t *text) {
  const int k = cand_find(s, l, text);
  return k > 0 ? k - 1 : 0;
}

// The match counts when the t25 word of that alternative is not zero. Just the one match that
// cand_find reports is tested, so an equal string at a lower position is not tried, and without a
// tally row the answer is 0.
int cand_find_checked(PpSession *s, CandidateList *l, const uint16_t *text) {
  const int k = cand_find(s, l, text);
  return k > 0 && tally_w25(s, l, k - 1) != 0 ? k : 0;
}

int cand_find_code(PpSession *s, CandidateList *l, uint16_t code) {
  for (int k = count_of(l) - 1; k >= 0; --k)
    if (ustr_chr(string_at(s, l, k), code) != nullptr) return k + 1;
  return 0;
}

// Runs from the first alternative to the last, against the usual direction, and so reports the
// lowest position whose text ends in the code. Empty strings are passed over because they have no
// last code.
int cand_find_last_code(PpSession *s, CandidateList *l, uint16_t code) {
  const int c = count_of(l);
  for (int k = 0; k < c; ++k) {
    const uint16_t *t = string_at(s, l, k);
    const int n = ustr_len(t);
    if (n > 0 && t[n - 1] == code) return k + 1;
  }
  return 0;
}

// The whole list is scanned without an early end, since the two texts may be met in different
// alternatives and in either order.
int cand_has_both_folded(PpSession *s, CandidateList *l, const uint16_t *a, const uint16_t *b) {
  bool found_a = false, found_b = false;
  for (int k = count_of(l) - 1; k >= 0; --k) {
    const uint16_t *t = string_at(s, l, k);
    if (ustr_cmp_folded(s, t, a) == 0) found_a = true;
    if (ustr_cmp_folded(s, t, b) == 0) found_b = true;
  }
  return found_a && found_b ? 1 : 0;
}

// Compares within the unbroken run of zero scores at the head of the list. With scores 0, 0, 5, 0
// the fourth alternative is not looked at.
int cand_leading_match(PpSession *s, CandidateList *l, const uint16_t *text) {
  const int c = count_of(l);
  for (int k = 0; k < c && l->score[k] == 0; ++k)
    if (ustr_cmp(string_at(s, l, k), text) == 0) return 1;
  return 0;
}

int cand_in_shortlist(const CandidateList *l, int n) {
  if (l == nullptr) return 0;
  // The selected alternative counts as shortlisted even when its number is not stored in the list.
  if (n == l->selected) return 1;
  for (int i = 0; i < cand_shortlist_len(l); ++i)
    if (l->shortlist[i] == n) return 1;
  return 0;
}

int cand_match_i_variants(PpSession *s, CandidateList *l, const uint16_t *text) {
  if (text == nullptr) return 0;
  int pairs = 0;
  for (int k = count_of(l) - 1; k >= 0; --k) {
    const uint16_t *a = string_at(s, l, k);
    const int n = ustr_len(a);
    bool match = true;
    for (int i = 0; i < n && match; ++i) {
      const uint16_t t = text[i];
      if (t == 'I') {
        if (a[i] == 'i') ++pairs;
        else match = a[i] == 'I';
      } else if (t == 'l') {
        match = a[i] == 'l' || a[i] == CODE_DOTLESS_I;
      } else {
        match = a[i] == t;
      }
      if (t == 0) match = false;  // the text ends before the alternative
    }
    if (match && pairs != 0) return n;
  }
  return 0;
}

int cand_match_stem_variants(PpSession *s, CandidateList *l, const uint16_t *text) {
  if (text == nullptr) return 0;
  for (int k = count_of(l) - 1; k >= 0; --k) {
    const uint16_t *a = string_at(s, l, k);
    const int n = ustr_len(a);
    bool match = n >= 1;
    for (int i = 0; i < n && match; ++i) {
      const uint16_t t = text[i];
      // The end of the text is tested first; it ends the loop, so no code behind the terminator is
      // read.
      if (t == 0) match = false;
      else if (t == 'I') match = a[i] == 'I' || a[i] == CODE_DOTLESS_I;
      else if (t == 'l') match = a[i] == 'l' || a[i] == CODE_DOTLESS_I;
      else match = a[i] == t;
    }
    if (match) return n;
  }
  return 0;
}

// Counts alternatives whose whole text is a single o or a; any total other than two gives 0.
int cand_has_o_and_a(PpSession *s, CandidateList *l) {
  int n = 0;
  for (int k = count_of(l) - 1; k >= 0; --k) {
    const uint16_t *t = string_at(s, l, k);
    if ((t[0] == 'o' || t[0] == 'a') && t[1] == 0) ++n;
  }
  return n == 2 ? 2 : 0;
}

// Passes the selected form to is_word_text, so "Ab" can be accepted under option15.
// cand_alt_is_word refuses the same text, even when n is the selected alternative.
int cand_is_word(PpSession *s, CandidateList *l) {
  const uint16_t *t = l != nullptr ? clamped_string(s, l, l->selected, 0) : nullptr;
  return t != nullptr && is_word_text(s, t, true, l) ? 1 : 0;
}

int cand_alt_is_word(PpSession *s, CandidateList *l, int n) {
  const uint16_t *t = clamped_string(s, l, n, 0);
  return t != nullptr && is_word_text(s, t, false, l) ? 1 : 0;
}

const uint16_t *cand_shortlist_choice(PpSession *s, CandidateList *l, int *n) {
  if (l == nullptr || (l->klass != 10 && l->klass != 11)) return nullptr;
  const int c = count_of(l);
  // Takes the first two shortlisted alternatives with a nonzero w432 word; later ones are not
  // considered. If there are two, their scores must be equal, and the earlier one is chosen. With
  // shortlist 2, 0, 3 and all three counted, 2 is chosen if it scores the same as 0, otherwise
  // there is no choice.
  int found[2] = {-1, -1};
  int counted = 0;
  for (int i = 0; i < cand_shortlist_len(l) && counted < 2; ++i) {
    const int k = l->shortlist[i];
    if (k < c && l->w432[k] != 0) found[counted++] = k;
  }
  if (counted == 0) return nullptr;
  if (counted == 2 && l->score[found[0]] != l->score[found[1]]) return nullptr;
  const int chosen = found[0];
  // The number is handed out before the dotless i tests below, so it may be set although null is
  // returned. Callers should go by the returned text.
  if (n != nullptr) *n = chosen;
  for (int i = 0; i < cand_shortlist_len(l); ++i) {
    const int k = l->shortlist[i];
    // Offset 0 belongs to the first alternative, so this refuses the choice when that one is
    // shortlisted and contains a dotless i, even if another was chosen. The chosen text gets its
    // own test at the end.
    if (k < c && offset_of(s, l, k) == 0 && ustr_chr(string_at(s, l, k), CODE_DOTLESS_I) != nullptr) return nullptr;
  }
  const uint16_t *t = string_at(s, l, chosen);
  return ustr_chr(t, CODE_DOTLESS_I) != nullptr ? nullptr : t;
}

/* ---- changes ---- */

void cand_set_single(PpSession *s, CandidateList *l, int op, const uint16_t *text) {
  if (l == nullptr) return;
  const PpSessionRecord *r = record_of(s);
  uint16_t latin[kCodeWords];
  const uint16_t *source = text;
  // Text is converted to Latin first when a Cyrillic or Greek option is on, and Cyrillic wins if
  // both are. Text too long for the buffer with its zero skips the conversion, and a zero answer
  // from the service keeps the original.
  if (text != nullptr && r != nullptr && (r->cyrillic_option != 0 || r->greek_option != 0) &&
      ustr_len(text) < kCodeWords) {
    const int script = r->cyrillic_option != 0 ? 3 : 2;
    std::memset(latin, 0, sizeof latin);
    if (pp_services()->to_latin(script, text, latin) != 0) source = latin;
  }
  if (op == FOP_SET && source != nullptr) {
    ustr_copy_max(l->codes, source, kCodeWords - 1);
    l->codes[kCodeWords - 1] = 0;
  }
  l->score[0] = 0;
  l->selected = 0;
  l->variant_result = 0;
  l->count = 1;
}

// The count stays 0: string readers find the reject code at the start of the code area, while
// loops over alternatives still see an empty list.
void cand_fill_empty(CandidateList *l) {
  if (l == nullptr || l->count != 0) return;
  l->codes[0] = CODE_REJECT;
  l->codes[1] = 0;
}

void cand_fill_zero_values(CandidateList *l) {
  if (l == nullptr) return;
  const int c = count_of(l);
  int largest = 0;
  for (int k = 0; k < c; ++k) largest = std::max(largest, cand_value_scaled(l, k));
  if (largest == 0) return;
  for (int k = 0; k < c; ++k)
    if (l->value[k] == 0) l->value[k] = static_cast<uint8_t>(largest & 0xFF);
}

/* ---- run tables ---- */

void altrow_build_offsets(PpSession *s, CandidateList *l) {
  AltStatsRow *r = alt_row(s, l);
  if (l == nullptr) return;
  l->codes[kCodeWords - 1] = 0;
  if (r == nullptr) return;
  int at = 0;
  const int c = count_of(l);
  for (int k = 0; k < 8; ++k) {
    r->offsets[k] = static_cast<uint8_t>(std::min(at, kCodeWords - 1));
    if (k < c && at < kCodeWords - 1) at += ustr_len(l->codes + at) + 1;
  }
}

// Releases earlier tables, allocates the four blocks and prepares each shape's list. It returns 0,
// or -1 with the tables released again if a block cannot be had.
int pp_entry_tables_alloc(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return -1;
  pp_entry_tables_free(s);
  const PpServices *svc = pp_services();
  int shapes = 0;
  if (svc->shapebase_count(&shapes) != 0 || shapes < 0) return -1;
  // At least one row is asked for, so a shape base with no shapes does not lead to a request for
  // an empty block.
  const size_t rows = static_cast<size_t>(std::max(shapes, 1));
  PpModule *m = s->module;
  r->altstats = static_cast<AltStatsRow *>(pp_block_new(m, &r->altstats_handle, rows * sizeof(AltStatsRow)));
  r->tally = static_cast<TallyRow *>(pp_block_new(m, &r->tally_handle, rows * sizeof(TallyRow)));
  r->side = static_cast<SideSlot *>(pp_block_new(m, &r->side_handle, PP_SIDE_SLOTS * sizeof(SideSlot)));
  r->lexcells = static_cast<uint8_t *>(pp_block_new(m, &r->lexcell_handle, rows * PP_LEXCELL_BYTES));
  if (r->altstats == nullptr || r->tally == nullptr || r->side == nullptr || r->lexcells == nullptr) {
    pp_entry_tables_free(s);
    return -1;
  }
  // Set before the loop because alt_row and tally_row refuse ids at or above this count; the calls
  // below would otherwise find no rows.
  r->entry_count = static_cast<uint32_t>(shapes);
  // The first run line record is free until the lines are cut; its first cell is the scratch
  // cell of the alternatives' position words. Without run lines a record of its own serves.
  LineRecord *scratch = pp_line_record(s, 0);
  const bool own_scratch = scratch == nullptr;
  std::unique_ptr<LineRecord> spare;
  if (own_scratch) {
    spare = std::make_unique<LineRecord>();
    scratch = spare.get();
  }
  for (int i = 0; i < shapes; ++i) {
    int id = -1;
    // A position without a usable id or list is skipped and the run goes on; its row is not
    // prepared.
    if (svc->shape_index_at(i, &id) != 0 || id < 0) continue;
    r->current_entry = id;
    CandidateList *l = cand_get(id);
    if (l == nullptr) continue;
    // The id comes first, since the following calls find their rows through it. Offsets are built
    // next so that strings can be looked up, and the lexicon cell is filled before it is passed on
    // for flagging.
    l->entry_id = static_cast<uint16_t>(id);
    altrow_build_offsets(s, l);
    cand_fill_empty(l);
    tally_init_w53(s, l);
    cand_to_lexcell(s, l, lexcell_of(s, id));
    cell_flag_alternatives(s, l, lexcell_of(s, id), scratch);
  }
  // Balances the successful pp_line_record call above. A spare record was not locked and is freed
  // by its unique_ptr.
  if (!own_scratch) pp_line_record_unlock(s, 0);
  return 0;
}

// Also serves pp_entry_tables_alloc, before it starts and after a partial failure, so each table
// may still be null here.
void pp_entry_tables_free(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return;
  PpModule *m = s->module;
  // The slots point to blocks of their own, which must be freed while the side table is still
  // there to name them; releasing its handle first would lose them.
  if (r->side != nullptr) {
    for (int i = 0; i < PP_SIDE_SLOTS; ++i) {
      if (r->side[i].count > 0) {
        if (r->side[i].entries != nullptr) m->table.free(&r->side[i].entries);
        if (r->side[i].extra != nullptr) m->table.free(&r->side[i].extra);
      }
      r->side[i] = SideSlot{};
    }
  }
  pp_block_release(m, &r->altstats_handle);
  pp_block_release(m, &r->tally_handle);
  pp_block_release(m, &r->side_handle);
  pp_block_release(m, &r->lexcell_handle);
  r->altstats = nullptr;
  r->tally = nullptr;
  r->side = nullptr;
  r->lexcells = nullptr;
  // With the pointers null and the count 0, the row lookups answer null and the list functions
  // fall back to measuring strings.
  r->entry_count = 0;
}

// Gives each shape 32 bytes, that is the 16 words that shape_stats_word steps by. The count is
// stored after the block is obtained, so a failure leaves an empty table that reads as 0.
int shape_stats_alloc(PpSession *s) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return -1;
  pp_block_release(s->module, &r->shape_stats_handle);
  r->shape_stats = nullptr;
  r->shape_stats_count = 0;
  int shapes = 0;
  if (pp_services()->shapebase_count(&shapes) != 0 || shapes < 0) return -1;
  r->shape_stats = static_cast<uint16_t *>(
      pp_block_new(s->module, &r->shape_stats_handle, static_cast<size_t>(std::max(shapes, 1)) * 32));
  if (r->shape_stats == nullptr) return -1;
  r->shape_stats_count = static_cast<uint32_t>(shapes);
  return 0;
}

// Goes from the character to its shape and then to word k of that shape's row: shape 3 with k = 2
// reads word 50. A missing table, a k outside 0 to 15 or a character without a known shape gives
// 0.
int shape_stats_word(PpSession *s, int character, int k) {
  const PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->shape_stats == nullptr || k < 0 || k > 15) return 0;
  const int shape = pp_services()->char_shape(r->result_tables, character);
  if (shape < 0 || static_cast<uint32_t>(shape) >= r->shape_stats_count) return 0;
  return r->shape_stats[static_cast<size_t>(shape) * 16 + k];
}

}  // extern "C"
