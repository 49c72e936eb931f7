/*
 * lex_compound_walk.cpp: the mask walk and the link walk of the compound word search.
 *
 *   lex_link_ok, lex_link_descend, lex_mask_descend, lex_find_split, lex_link_restart,
 *   lex_link_open_end, lex_mask_open_end, lex_link_start, lex_link_continue, lex_link_step,
 *   lex_link_walk, lex_mask_start_pos, lex_mask_start, lex_mask_continue, lex_mask_step,
 *   lex_mask_walk
 *
 * Notes
 *  1. Linking letters by dictionary type: German s, Swedish s or a vowel, Danish and Norwegian
 *     s or e, Dutch and Afrikaans s, Finnish n; after a word end they may end a word on the
 *     scratch node (written as the letter with end mark 2), never twice in a row.
 *  2. Masks: bit j stands for code position j of a reading. The mask walk marks, per section,
 *     where a dictionary word ended (first mask) and where the automaton was passing through or
 *     a linking letter ended (both masks); the masks go into the alternatives' split masks and
 *     the cells' start masks, which the compound search reads.
 *  3. The link walk starts a new word inside a reading only at a split position the masks allow.
 *  4. Both walks run the shared descent of lex_walk.h; what is theirs is how they start and
 *     continue a node, and (the mask walk) how masks go into the cells.
 */
#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_spell.h"
#include "engine/lexicon/lex_walk.h"

namespace {

constexpr int kSpellRoom = 24;

uint16_t bit(int j) { return j >= 0 && j < 16 ? static_cast<uint16_t>(1u << j) : 0; }

void write_link_end(DictSection *sec, unsigned x) {
  if (sec == nullptr || sec->words == nullptr) return;
  sec->words[sec->bound] = static_cast<uint16_t>((x & LEX_NODE_CODE) | 0x8000);
  sec->words[sec->bound + 1] = 0;
}

void or_masks_into_alt(DictSection *sec, LexAlternative *a) {
  a->split_mask[0] |= sec->mask[0];
  a->split_mask[1] |= sec->mask[1];
}

void or_masks_into_cell(DictSection *sec, LineCell *cell) {
  cell->start_mask[0] |= sec->mask[0];
  cell->start_mask[1] |= sec->mask[1];
  sec->mask[0] = sec->mask[1] = 0;
}

DictSection *link_start(PpSession *s, LexAlternative *a, int, int *node) { return lex_link_start(s, a, node); }

// The linked walk's descent: compound nodes, no masks.
const LexDescent kLinked{lex_record_word, link_start, lex_link_continue, nullptr, 0};

}  // namespace

extern "C" {

int lex_link_ok(PpSession *s, unsigned w, unsigned x, int type) {
  switch (type) {
    case 2: return x == 115 && w != 115;
    case 7: return (x == 115 || (lexc_attr(s, x) & LEXC_VOWEL) != 0) && w != 115 && w != 120;
    case 8: case 9: case 50: return (x == 115 || x == 101) && w != 115 && w != 120;
    case 10: case 41: return x == 115;
    case 29: return x == 110 && w != 115 && w != 120;
    default: return 0;
  }
}

int lex_link_descend(PpSession *s, DictSection *sec, int n, const uint16_t *codes) {
  if (sec == nullptr || codes == nullptr) return -1;
  for (int i = 0; codes[i] != 0; ++i) {
    const unsigned x = codes[i];
    const uint16_t w = lex_node_word(sec, n);
    bool link_end = false;
    if (lex_node_is_end(w)) {
      const bool l = lex_link_ok(s, lex_node_code(w), x, sec->type) != 0;
      if (l && n == sec->bound) return -1;
      link_end = l && codes[i + 1] == 0;
    }
    sec->cursor = -1;
    const int child = lex_child(sec, n, x);
    if (child >= 0) {
      sec->cursor = static_cast<int16_t>(child);
      n = child;
      continue;
    }
    if (link_end) {
      write_link_end(sec, x);
      return sec->bound;
    }
    return -1;
  }
  return n;
}

int lex_mask_descend(PpSession *s, DictSection *sec, int n, const uint16_t *text, const uint16_t *codes) {
  if (sec == nullptr || codes == nullptr || text == nullptr) return -1;
  for (int i = 0; codes[i] != 0; ++i) {
    const int j = static_cast<int>(codes - text) + i;
    const unsigned x = codes[i];
    const uint16_t w = lex_node_word(sec, n);
    bool link_end = false;
    if (lex_node_is_end(w)) {
      sec->mask[0] |= bit(j);
      const bool l = lex_link_ok(s, lex_node_code(w), x, sec->type) != 0;
      if (l && n == sec->bound) return -1;
      if (l && codes[i + 1] != 0) {
        sec->mask[0] |= bit(j + 1);
        sec->mask[1] |= bit(j + 1);
      }
      link_end = l && codes[i + 1] == 0;
    } else if (n == sec->cursor) {
      sec->mask[0] |= bit(j);
      sec->mask[1] |= bit(j);
    }
    sec->cursor = -1;
    const int child = lex_child(sec, n, x);
    if (child >= 0) {
      sec->cursor = static_cast<int16_t>(child);
      n = child;
      continue;
    }
    if (link_end) {
      write_link_end(sec, x);
      return sec->bound;
    }
    return -1;
  }
  return n;
}

int lex_find_split(PpSession *, const DictSection *sec, int n, const uint16_t *codes, uint16_t first, uint16_t second,
                   int *position) {
  for (int j = 0; codes[j] != 0; ++j) {
    const uint16_t w = lex_node_word(sec, n);
    const bool split = lex_node_is_end(w) ? (first & bit(j)) != 0 : second != 0 && (first & bit(j)) != 0 && (second & bit(j)) != 0;
    if (split) {
      *position = j;
      return n;
    }
    n = lex_child(sec, n, codes[j]);
    if (n < 0) return -1;
  }
  return -1;
}

int lex_link_restart(PpSession *s, DictSection **sec, const uint16_t *codes, int n, LexAlternative *a) {
  int j = 0;
  if (lex_find_split(s, *sec, n, codes, a->split_mask[0], a->split_mask[1], &j) < 0) return -1;
  DictSection *next = lex_section_of(s, codes[j]);
  if (next != nullptr) {
    next->scratch[0] = j < LEX_ALT_CODES ? a->codes[j] : codes[j];
    next->scratch[1] = codes[j];
  }
  ++a->counter;
  *sec = next;
  if (next == nullptr) return 0;  // no section: the caller's continuations end here
  if (codes[j + 1] == 0) return 0;
  return lex_link_descend(s, next, 0, codes + j + 1);
}

int lex_link_open_end(PpSession *s, DictSection *sec, int n, const uint16_t *codes, int *out, LexAlternative *a) {
  const int node = lex_descend_open(s, sec, n, codes);
  if (node < 0) return 0;
  *out = node;
  ++a->counter;
  return 1;
}

int lex_mask_open_end(PpSession *s, DictSection *sec, int n, const uint16_t *codes, int *out, LexAlternative *a) {
  return lex_link_open_end(s, sec, n, codes, out, a);
}

DictSection *lex_link_start(PpSession *s, LexAlternative *a, int *node) {
  return lex_start_by(s, a, node, lex_link_descend);
}

DictSection *lex_link_continue(PpSession *s, DictSection *sec, LexAlternative *a, int n, int *out) {
  if (a == nullptr || out == nullptr || sec == nullptr) return nullptr;
  uint16_t spelled[kSpellRoom];
  while (a->counter < a->spelling_count && lex_walk_take_step(s)) {
    *out = n;
    lexalt_spell(s, spelled, a);
    if (a->split_mask[0] != 0) {
      DictSection *next = sec;
      const int r = lex_link_restart(s, &next, spelled, n, a);
      if (r != -1) {
        *out = r;
        return next;  // NULL when the split code has no section: no further continuation
      }
    } else if ((a->flags & LEXALT_ENDS_HYPHEN) != 0) {
      if (lex_link_open_end(s, sec, n, spelled, out, a)) return sec;
    } else {
      const int d = lex_link_descend(s, sec, n, spelled);
      if (d >= 0) {
        ++a->counter;
        *out = d;
        return sec;
      }
    }
    ++a->counter;
  }
  return nullptr;
}

int lex_link_step(PpSession *s, DictSection *sec, int n, LineRecord *rec) {
  return lex_descent_step(s, &kLinked, sec, n, rec);
}

int lex_link_walk(PpSession *s, LineRecord *rec, int e) {
  return lex_descent_walk(s, &kLinked, rec, e, 1);
}

int lex_mask_start_pos(PpSession *s, LexAlternative *a, int t) {
  if (a == nullptr) return -1;
  if (t == -1) return lex_first_letter(s, a->codes);
  return t >= 0 && t < 16 && (a->split_mask[0] & bit(t)) != 0 ? t : -1;
}

DictSection *lex_mask_start(PpSession *s, LexAlternative *a, int t, int *node) {
  if (a == nullptr || node == nullptr) return nullptr;
  uint16_t spelled[kSpellRoom];
  while (a->counter < a->spelling_count && lex_walk_take_step(s)) {
    *node = 0;
    lexalt_spell(s, spelled, a);
    const int i = lex_mask_start_pos(s, a, t);
    if (i < 0 || i >= a->code_count) return nullptr;
    DictSection *sec = spelled[i] != 0 ? lex_section_of(s, spelled[i]) : nullptr;
    if (sec == nullptr) {
      ++a->counter;
      continue;
    }
    sec->scratch[0] = a->codes[i];
    sec->scratch[1] = spelled[i];
    sec->mask[0] = sec->mask[1] = 0;
    const int n = lex_mask_descend(s, sec, 0, spelled, spelled + i + 1);
    or_masks_into_alt(sec, a);
    ++a->counter;
    if (n >= 0) {
      *node = n;
      return sec;
    }
  }
  return nullptr;
}

DictSection *lex_mask_continue(PpSession *s, DictSection *sec, LexAlternative *a, int n, int *out) {
  if (a == nullptr || out == nullptr || sec == nullptr || a->counter >= a->spelling_count) return nullptr;
  sec->mask[0] = sec->mask[1] = 0;
  const int16_t cursor = sec->cursor;
  uint16_t spelled[kSpellRoom];
  while (a->counter < a->spelling_count && lex_walk_take_step(s)) {
    *out = n;
    sec->cursor = cursor;
    lexalt_spell(s, spelled, a);
    if ((a->flags & LEXALT_ENDS_HYPHEN) != 0) {
      if (lex_mask_open_end(s, sec, n, spelled, out, a)) return sec;
    } else {
      const int d = lex_mask_descend(s, sec, n, spelled, spelled);
      or_masks_into_alt(sec, a);
      if (d >= 0) {
        ++a->counter;
        *out = d;
        return sec;
      }
    }
    ++a->counter;
  }
  return nullptr;
}

int lex_mask_step(PpSession *s, DictSection *sec, int n, LineRecord *rec) {
  const LexDescent masked{lex_record_word, lex_mask_start, lex_mask_continue, or_masks_into_cell, -1};
  return lex_descent_step(s, &masked, sec, n, rec);
}

int lex_mask_walk(PpSession *s, LineRecord *rec, int e, int t) {
  const LexDescent masked{lex_record_word, lex_mask_start, lex_mask_continue, or_masks_into_cell, t};
  return lex_descent_walk(s, &masked, rec, e, 1);
}

}  // extern "C"
