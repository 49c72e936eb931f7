/*
 * line_readings.cpp: line_reading_counts, line_content_kind, line_count_readings,
 * line_variant_text, line_readings_products, line_text_scores.
 *
 * Notes
 *  1. Reading n of a line is numbered in mixed radix over its shape cells: a cell with v
 *     readings takes n mod v, and n / v goes on to the next cell (the first cell varies fastest).
 *  2. Without a number (n < 0) a cell takes its preferred text: the short-list choice of its
 *     shape, or the text with the code the line decisions settled on; a cell without either is
 *     read as reading 0.
 *  3. The line's script class decides the script of each cell's text: Greek classes rewrite into
 *     Greek, Cyrillic classes into Cyrillic (n and r read as п and г only when the shape offers
 *     them), and a Latin line keeps a lone п as n when the shape offers n.
 *  4. The dotless stroke of a preferred reading takes the member the line decisions chose for
 *     it (the cell's variant code), in digit lines too: the cell rule that would keep a lone "1"
 *     before a capital I is not among the rules this reading consults.
 */
#include "engine/lexicon/line_readings.h"

#include <cstring>

#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_dictionary.h"
#include "engine/lexicon/lex_scripts.h"
#include "engine/lexicon/word_lists.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/case_resolution.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/ustr.h"
#include "engine/postproc/word_variants.h"

namespace {

constexpr int kLineMax = PP_LINE_TEXT - 1;

int cells_of(const LineRecord *r) { return r->cell_count < PP_LINE_CELLS ? r->cell_count : PP_LINE_CELLS; }

bool shape_kind(int kind) { return kind == 1 || kind == 2 || kind == 7 || kind == 8; }

// The content kind of one cell (note: codes with a variant group are counted, not classified).
int cell_content_kind(PpSession *s, CandidateList *l, int *counted) {
  const int list_kind = cand_shortlist_kind(s, l);
  if (list_kind == 28 || list_kind == 32) {
    ++*counted;
    return 0;
  }
  const uint16_t *t = cand_string(s, l);
  if (t == nullptr) return 0;
  bool letters = false, digits = false, grouped = false;
  for (; *t != 0; ++t) {
    if (lexc_variant_group(s, *t) != nullptr) {
      grouped = true;
      continue;
    }
    if (lexc_is_letter(s, *t)) letters = true;
    else if (lexc_is_digit(s, *t) || *t == 176) digits = true;
  }
  if (grouped) ++*counted;
  if (letters && !digits) return 28;
  if (digits && !letters) return 32;
  return 0;
}

bool is_quote_mark(const uint16_t *t) {
  if (t[0] == 0) return false;
  if (t[1] == 0) return t[0] == 34 || t[0] == 39 || t[0] == 44;
  return (t[0] == 39 || t[0] == 44) && t[2] == 0;
}

// The list's current string holds the dotless stroke (internal code 1).
bool current_has_stroke(PpSession *s, CandidateList *l) {
  const uint16_t *t = cand_string(s, l);
  return t != nullptr && lexc_str_has(t, 1) != 0;
}

bool list_has_single(PpSession *s, CandidateList *l, uint16_t code) {
  const uint16_t text[2] = {code, 0};
  return cand_find(s, l, text) >= 0;
}

// Note 3.
void script_rule(PpSession *s, int m, CandidateList *l, uint16_t *t) {
  const bool single = t[0] != 0 && t[1] == 0;
  if (m == 1) {
    if (single && (t[0] == 1087 || t[0] == 1055) && l != nullptr && list_has_single(s, l, 110)) t[0] = 110;
  } else if (m == 2 || m == 3) {
    text_to_script(s, 2, t);
  } else if (m == 4 || m == 5) {
    if (single && t[0] == 110 && l != nullptr && list_has_single(s, l, 1087)) t[0] = 1087;
    else if (single && t[0] == 114 && l != nullptr && list_has_single(s, l, 1075)) t[0] = 1075;
    else text_to_script(s, 3, t);
  }
}

// A one-code stroke reading settled on the digit one, and the marked positions on the code.
void settle_one_ell(PpSession *s, LineCell &c, CandidateList *l) {
  auto stroke = [](unsigned x) { return x == 49 || x == 73 || x == 108; };
  if (c.text[0] != 0 && c.text[1] == 0 && (c.flags3 & 0xC0000u) != 0 && cand_w474_selected(l) == 0 &&
      cand_w522_selected(l) == 0 && stroke(c.text[0]) && stroke(c.decided_code)) {
    c.text[0] = 49;
    c.decided_code = 49;
  }
  for (int i = 0; i < PP_CELL_TEXT - 1 && c.text[i] != 0; ++i)
    if (c.replace_marks[i] != 0) c.text[i] = c.decided_code;
  (void)s;
}

}  // namespace

extern "C" {

int line_content_kind(PpSession *s, LineRecord *rec, int *counted, int mode) {
  int local = 0;
  int *n = counted != nullptr ? counted : &local;
  int kinds = 0;
  for (int k = 0; k < cells_of(rec); ++k) {
    const LineCell &c = rec->cells[k];
    if (c.entry == PP_NO_ENTRY) continue;
    CandidateList *l = cand_get(c.entry);
    if (l != nullptr) kinds |= cell_content_kind(s, l, n);
  }
  const bool fallback = (s->record->flags & PPF_FALLBACK_LEXICON) != 0;
  if ((kinds & 0x8000) != 0) return (kinds & 0x20) != 0 ? 32 : (kinds & 0x1C) != 0 ? 28 : 0x8000;
  if (kinds == 0) return fallback ? 32 : 0;
  const bool letters = (kinds & 0x1C) != 0 && kinds != 32, digits = (kinds & 0x20) != 0;
  if ((letters && digits) || (mode == 1 && *n > 0 && !fallback)) return 0;
  return letters ? 28 : 32;
}

int line_count_readings(PpSession *s, LineRecord *rec, int *counted, int kind, int *has_variants) {
  int product = 1;
  for (int k = 0; k < cells_of(rec); ++k) {
    const LineCell &c = rec->cells[k];
    if (c.entry == PP_NO_ENTRY || !shape_kind(cell_kind_of(&c))) continue;
    CandidateList *l = cand_get(c.entry);
    if (l == nullptr) continue;
    int count = 1, has = 0;
    cell_count_variants(s, l, &count, &has, kind);
    if (has != 0 && has_variants != nullptr) *has_variants = 1;
    if (counted != nullptr) ++*counted;
    product = variant_count_product(product, count > 0 ? count : 1);
    if (product > LINE_READINGS_STOP) return product;
  }
  return product;
}

int line_reading_counts(PpSession *s, LineRecord *rec, LineEntry *e, int flag) {
  LexState *st = lex_state(s);
  if (s == nullptr || rec == nullptr || e == nullptr) return 0;
  (void)flag;
  int counted = 0;
  int kind = e->content_class;
  if (kind == 0) {
    kind = line_content_kind(s, rec, &counted, 0);
    e->content_class = static_cast<uint16_t>(kind);
  }
  int32_t letters = 0, digits = 0;
  int has = 0;
  if (kind == 0) {
    if (counted > 0) letters = digits = line_count_readings(s, rec, nullptr, 0, &has);
  } else if (kind == 28) {
    if (counted > 0) letters = line_count_readings(s, rec, nullptr, 28, &has);
  } else if (kind == 32) {
    if (counted > 0) digits = line_count_readings(s, rec, nullptr, 32, &has);
  } else {
    e->content_class = 32;
  }
  if (counted == 0 && e->content_class != 28 && e->content_class != 32) e->content_class = 0;
  if (st != nullptr) {
    st->reading_letters = letters;
    st->reading_digits = digits;
  }
  return 0;
}

int line_variant_text(PpSession *s, LineEntry *e, LineRecord *rec, int n, int flag) {
  LexState *st = lex_state(s);
  if (s == nullptr || s->record == nullptr || e == nullptr || rec == nullptr) return -1;
  PpSessionRecord *r = s->record;
  const int script = static_cast<int>((e->decision_flags >> 22) & 7);
  const int kind = e->content_class;
  const bool fallback = (r->flags & PPF_FALLBACK_LEXICON) != 0;
  // 1. The iota rule of Greek lines read without a number.
  if (n < 0 && (e->decision_flags & 0x1800000u) != 0 && ((e->decision_flags >> 23) & 3) == 1) {
    for (int k = 0; k < cells_of(rec); ++k) {
      LineCell &c = rec->cells[k];
      const int ck = cell_kind_of(&c);
      if (ck != 1 && ck != 7) continue;
      if (c.decided_code == 73) c.decided_code = 921;
      else if (c.decided_code == 108) c.decided_code = 953;
    }
  }
  // 2. The cells in order.
  int length = 0;
  rec->line_text[0] = 0;
  long long number = n;
  for (int k = 0; k < cells_of(rec); ++k) {
    rec->cur = static_cast<int16_t>(k);
    LineCell &c = rec->cells[k];
    if (c.entry == PP_NO_ENTRY) continue;
    if (st != nullptr) st->taken[k] = 0;
    if (length > kLineMax) {
      rec->line_text[kLineMax] = 0;
      pp_warning(0xA20E);
      return 256;
    }
    const int ck = cell_kind_of(&c);
    CandidateList *l = cand_get(c.entry);
    switch (ck) {
      case 0: case 10: case 13: case 14: case 15:
        pp_error(0xA204);
        return -1;
      case 9: case 12:
        continue;
      case 3: case 4: case 5: case 6: case 11:
        script_rule(s, script, l, c.text);
        break;
      default: {
        if (is_quote_mark(c.text)) continue;
        if (l == nullptr) break;
        int choice_index = -1;
        const uint16_t *choice = cand_shortlist_choice(s, l, &choice_index);
        bool by_number = n >= 0 || choice == nullptr;
        if (n < 0 && choice != nullptr) {
          if (kind == 28 && fallback && c.decided_code == 0 && k > 0 && choice[0] == 49 && choice[1] == 0) {
            const uint16_t *prev = rec->cells[k - 1].text;
            const int pl = ustr_len(prev);
            if (pl > 0 && prev[pl - 1] == 111 && cand_find_code(s, l, 108) >= 0) c.decided_code = 108;
          }
          if (c.decided_code != 0) {
            bool digits_only = true;
            for (const uint16_t *p = choice; *p != 0; ++p) digits_only = digits_only && lexc_is_digit(s, *p);
            if (fallback && digits_only && lexc_is_letter(s, c.decided_code) && cand_find_code(s, l, c.decided_code) >= 0) {
              ustr_copy_max(c.text, cand_text(s, l), PP_CELL_TEXT);
              settle_one_ell(s, c, l);
            } else {
              ustr_copy_max(c.text, choice, PP_CELL_TEXT);
              c.chosen_alternative = static_cast<uint16_t>(choice_index);
            }
          } else {
            ustr_copy_max(c.text, choice, PP_CELL_TEXT);
            c.chosen_alternative = static_cast<uint16_t>(choice_index);
          }
          by_number = false;
        } else if (n < 0 && c.decided_code != 0) {
          ustr_copy_max(c.text, cand_text(s, l), PP_CELL_TEXT);
          settle_one_ell(s, c, l);
          by_number = false;
        }
        if (by_number) {
          int count = 1, has = 0;
          cell_count_variants(s, l, &count, &has, kind);
          int index = 0;
          if (count > 0) {
            index = static_cast<int>((number < 0 ? 0 : number) % count);
            if (number >= 0) number /= count;
          }
          const uint16_t *current = cand_string(s, l);
          const bool keep = n >= 0 && current != nullptr && current[0] == 1 && current[1] == 0 && k > 0 &&
                            (lexc_attr(s, rec->cells[k - 1].text[0] != 0
                                              ? rec->cells[k - 1].text[ustr_len(rec->cells[k - 1].text) - 1]
                                              : 0) &
                             LEXC_LOWER) == 0;
          if (keep) index = static_cast<int>((c.decision >> 7) & 7);
          c.decision = (c.decision & ~(7u << 7)) | (static_cast<uint32_t>(index & 7) << 7);
          if (flag != 0) altrow_set_variant(s, l, FOP_SET, index);
          VariantRequest q{};
          uint16_t out[PP_CELL_TEXT] = {};
          q.out = out;
          q.room = PP_CELL_TEXT;
          q.n = index;
          q.placeholder = 31;
          q.kind = kind;
          cell_variant_text(s, l, &q);
          ustr_copy_max(c.text, out, PP_CELL_TEXT);
          if (st != nullptr) st->taken[k] = static_cast<uint8_t>(q.alternative + 1);
          if (q.alternative >= 0) c.chosen_alternative = static_cast<uint16_t>(q.alternative);
        }
        // The twin test.
        const bool twins = text_twins_allowed(s, c.text) != 0;
        c.decision = twins ? (c.decision | (1u << 30)) : (c.decision & ~(1u << 30));
        if (twins) {
          if ((c.flags3 & 0x400000u) != 0) ustr_map_table2(s, c.text);
          else if ((c.flags3 & 0x800000u) != 0) ustr_map_table1(s, c.text);
          else if (altrow_w24_selected(s, l) < altrow_w32_selected(s, l) &&
                   (fallback || (cand_occurrences(l) / 2 < altrow_w32_selected(s, l) && altrow_w24_selected(s, l) == 0)))
            ustr_map_table2(s, c.text);
        }
        // The dotless stroke's chosen member.
        if (n < 0 && c.variant_code != 0 && current_has_stroke(s, l)) {
          for (int i = 0; i < PP_CELL_TEXT && c.text[i] != 0; ++i)
            if (c.text[i] == 1) c.text[i] = c.variant_code;
        }
        script_rule(s, script, l, c.text);
        break;
      }
    }
    // Append the cell's text.
    for (int i = 0; i < PP_CELL_TEXT && c.text[i] != 0; ++i) {
      if (length == kLineMax) {
        rec->line_text[kLineMax] = 0;
        pp_warning(0xA20E);
        return 256;
      }
      rec->line_text[length++] = c.text[i];
    }
    rec->line_text[length] = 0;
  }
  // 3. Scores of the line text.
  if (st != nullptr) {
    st->text_trigram = (r->flags & PPF_TRIGRAMS_LOCKED) != 0 ? word_ngram_score(s, rec) : 0;
    st->text_pair_votes = 0;
  }
  if ((r->flags & PPF_PAIR_TABLE) != 0) line_vote_entry_pairs(s, rec);
  return length;
}

void line_readings_products(PpSession *s, int32_t *letters, int32_t *digits) {
  const LexState *st = lex_state(s);
  if (letters != nullptr) *letters = st != nullptr ? st->reading_letters : 0;
  if (digits != nullptr) *digits = st != nullptr ? st->reading_digits : 0;
}

void line_text_scores(PpSession *s, int32_t *trigram, int32_t *pair_votes) {
  const LexState *st = lex_state(s);
  if (trigram != nullptr) *trigram = st != nullptr ? st->text_trigram : 0;
  if (pair_votes != nullptr) *pair_votes = st != nullptr ? st->text_pair_votes : 0;
}

}  // extern "C"
