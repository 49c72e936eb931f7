/*
 * lex_spell.cpp: spellings of dictionary alternatives.
 *
 *   code_variant_count, code_variant_folded, code_variant_greek, code_variant_cyrillic,
 *   code_variant_raw, code_variant_cyrillic_raw, lex_fold_plain, lex_fold_greek,
 *   lex_fold_cyrillic, lexalt_spell_text, lexalt_spell_cyrillic, lexalt_spell_greek,
 *   lexalt_spell, lex_reject_count, lex_code_to_script
 *
 * Notes
 *  1. Dictionary-type rules, which read a code as more than its variant group: types 7 and 50
 *     read S and s also as S; type 18 reads n and N also as N and A; type 19 reads K and k also
 *     as K (and S, s as type 7); type 20 reads P and p also as P; a Cyrillic dictionary reads п
 *     and П also as П. The reject code stands for each allowed code of the page's list when the
 *     dictionary option 0x01 collected one.
 *  2. A variant group's member k is the k-th non-zero member in slot order; when the group has
 *     no member k the last member seen takes its place.
 */
#include "engine/lexicon/lex_spell.h"

#include "engine/lexicon/lex_codes.h"
#include "engine/recognition/char_tables.h"

namespace {

int dictionary_type(PpSession *s) {
  const WordDictionary *d = lex_current(s);
  return d != nullptr ? d->type : -1;
}

bool cyrillic_dictionary(PpSession *s) {
  const WordDictionary *d = lex_current(s);
  return d != nullptr && d->cyrillic_option != 0;
}

unsigned reject_substitute(PpSession *s, int k) {
  const PpSessionRecord *r = s->record;
  const int n = r->allowed_list_count < 32 ? r->allowed_list_count : 32;
  if (n <= 0) return 31;
  return r->allowed_list[k < n - 1 ? (k < 0 ? 0 : k) : n - 1];
}

// Spells by `one`, position by position (the header's rule of shares).
template <typename F>
void spell(const LexAlternative *a, uint16_t *out, F one) {
  unsigned s = a->counter;
  const int n = a->code_count < LEX_ALT_CODES - 1 ? a->code_count : LEX_ALT_CODES - 1;
  for (int i = 0; i < n; ++i) {
    const unsigned v = a->variant_counts[i];
    if (v > 0) {
      out[i] = static_cast<uint16_t>(one(i, true, static_cast<int>(s % v)));
      s /= v;
    } else {
      out[i] = static_cast<uint16_t>(one(i, false, 0));
    }
  }
  out[n] = 0;
}

}  // namespace

extern "C" {

int lex_reject_count(PpSession *s) {
  if (s == nullptr || s->record == nullptr) return 0;
  const int n = s->record->allowed_list_count;
  return n < 32 ? n : 32;
}

unsigned lex_code_to_script(int script, unsigned code) {
  const uint16_t in[2] = {static_cast<uint16_t>(code), 0};
  uint16_t out[2] = {0, 0};
  return ustr_to_script(script, in, out) != 0 ? out[0] : 0;
}

int code_variant_count(PpSession *s, unsigned c, int *has) {
  const int t = dictionary_type(s);
  int count = 0;
  if ((t == 7 || t == 50) && (c == 'S' || c == 's')) count = 2;
  else if (t == 18 && (c == 'n' || c == 'N')) count = 3;
  else if (t == 19 && (c == 'K' || c == 'k')) count = 2;
  else if (t == 19 && (c == 'S' || c == 's')) count = 2;
  else if (t == 20 && (c == 'P' || c == 'p')) count = 2;
  else if (cyrillic_dictionary(s) && (c == 1055 || c == 1087)) count = 2;
  else if (c == 31 && lex_reject_count(s) > 0) count = lex_reject_count(s);
  else {
    const int members = lexc_group_count(lexc_variant_group(s, c));
    if (members >= 1) count = members;
  }
  if (count == 0) return 1;
  if (has != nullptr) ++*has;
  return count;
}

unsigned code_variant_folded(PpSession *s, unsigned c, int k) {
  if (c == 31 && lex_reject_count(s) > 0) return reject_substitute(s, k);
  const uint16_t *g = lexc_variant_group(s, c);
  if (g != nullptr) {
    unsigned last = 0;
    const unsigned member = lexc_group_member(g, k, &last);
    if (member != 0) return member == 80 ? 80 : lexc_lower(s, member);
    if (last != 0) c = last;  // note 2: the last member seen stands in for the final mapping
  }
  const int t = dictionary_type(s);
  if (t == 18 && (c == 'n' || c == 'N')) return k == 1 ? 78 : k == 2 ? 65 : c;
  if (t == 19 && (c == 'K' || c == 'k')) return k == 0 ? c : 75;
  if ((t == 7 || t == 19 || t == 20 || t == 50) && (c == 'S' || c == 's')) return k == 0 ? c : 83;
  if (t == 20 && (c == 'P' || c == 'p')) return k == 0 ? c : 80;
  if (cyrillic_dictionary(s) && (c == 1055 || c == 1087)) return k == 1 ? 1055 : c;
  return lexc_lower(s, c);
}

unsigned code_variant_greek(PpSession *s, unsigned c, int k) {
  const uint16_t *g = lexc_variant_group(s, c);
  if (g == nullptr) return lexc_lower(s, c);
  unsigned last = 0;
  unsigned member = lexc_group_member(g, k, &last);
  if (member == 0) member = last;
  const unsigned converted = lex_code_to_script(2, member);
  return lexc_lower(s, converted != 0 ? converted : member);
}

unsigned code_variant_cyrillic(PpSession *s, unsigned c, int k) {
  const uint16_t *g = lexc_variant_group(s, c);
  if (g == nullptr) {
    const unsigned converted = lex_code_to_script(3, c);
    return lexc_lower(s, converted != 0 ? converted : c);
  }
  unsigned last = 0;
  unsigned member = lexc_group_member(g, k, &last);
  if (member == 0) member = last;
  const unsigned converted = lex_code_to_script(3, member);
  if (converted == 1055) return converted;
  return lexc_lower(s, converted != 0 ? converted : member);
}

unsigned code_variant_raw(PpSession *s, unsigned c, int k) {
  if (c == 31 && lex_reject_count(s) > 0) return reject_substitute(s, k);
  const uint16_t *g = lexc_variant_group(s, c);
  if (g == nullptr) return c;
  unsigned last = 0;
  const unsigned member = lexc_group_member(g, k, &last);
  return member != 0 ? member : last;
}

unsigned code_variant_cyrillic_raw(PpSession *s, unsigned c, int k) {
  const uint16_t *g = lexc_variant_group(s, c);
  if (g == nullptr) return c;
  unsigned last = 0;
  unsigned member = lexc_group_member(g, k, &last);
  if (member == 0) return last;
  const unsigned converted = lex_code_to_script(3, member);
  return converted != 0 ? converted : member;
}

void lex_fold_plain(PpSession *s, uint16_t *out, const LexAlternative *a) {
  if (out == nullptr || a == nullptr) return;
  spell(a, out, [&](int i, bool varies, int k) {
    return varies ? code_variant_folded(s, a->folded[i], k) : a->folded[i];
  });
}

void lex_fold_greek(PpSession *s, uint16_t *out, const LexAlternative *a) {
  if (out == nullptr || a == nullptr) return;
  if ((a->flags & LEXALT_NO_SCRIPT) != 0) {
    lex_fold_plain(s, out, a);
    return;
  }
  spell(a, out, [&](int i, bool varies, int k) {
    return varies ? code_variant_greek(s, a->codes[i], k) : a->script[i];
  });
}

void lex_fold_cyrillic(PpSession *s, uint16_t *out, const LexAlternative *a) {
  if (out == nullptr || a == nullptr) return;
  if ((a->flags & LEXALT_NO_SCRIPT) != 0) {
    lex_fold_plain(s, out, a);
    return;
  }
  spell(a, out, [&](int i, bool varies, int k) {
    return varies ? code_variant_cyrillic(s, a->codes[i], k) : a->script[i];
  });
}

void lexalt_spell_cyrillic(PpSession *s, uint16_t *out, const LexAlternative *a) {
  if (out == nullptr || a == nullptr) return;
  spell(a, out, [&](int i, bool varies, int k) -> unsigned {
    if (varies) return code_variant_cyrillic_raw(s, a->codes[i], k);
    const unsigned converted = lex_code_to_script(3, a->codes[i]);
    return converted != 0 ? converted : a->codes[i];
  });
}

void lexalt_spell_greek(PpSession *s, uint16_t *out, const LexAlternative *a) {
  if (out == nullptr || a == nullptr) return;
  spell(a, out, [&](int i, bool varies, int k) -> unsigned {
    if (varies) return code_variant_cyrillic_raw(s, a->codes[i], k);
    const unsigned converted = lex_code_to_script(2, a->codes[i]);
    return converted != 0 ? converted : a->codes[i];
  });
}

void lexalt_spell_text(PpSession *s, uint16_t *out, const LexAlternative *a, int mode) {
  if (out == nullptr || a == nullptr) return;
  switch (mode) {
    case 1:
      spell(a, out, [&](int i, bool varies, int k) { return varies ? code_variant_raw(s, a->codes[i], k) : a->codes[i]; });
      break;
    case 2: lexalt_spell_greek(s, out, a); break;
    case 3: lexalt_spell_cyrillic(s, out, a); break;
    default: break;
  }
}

void lexalt_spell(PpSession *s, uint16_t *out, const LexAlternative *a) {
  const WordDictionary *d = lex_current(s);
  LexFoldFn f = d != nullptr && d->fold_primary != nullptr ? d->fold_primary : lex_fold_plain;
  f(s, out, a);
}

}  // extern "C"
