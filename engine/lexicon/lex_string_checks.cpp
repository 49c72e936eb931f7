/*
 * lex_string_checks.cpp: ustr_has_attr_1000, ustr_has_inner_hyphen, ustr_has_plain_letter,
 * no_extra_candidates.
 */
#include "engine/lexicon/lex_string_checks.h"

#include "engine/lexicon/lex_codes.h"

extern "C" {

int ustr_has_attr_1000(PpSession *s, const uint16_t *t) {
  if (s == nullptr || s->record == nullptr || s->record->form == nullptr || t == nullptr) return 0;
  // Codes at or above PP_CODES are passed over, since they would index past the form table.
  for (; *t != 0; ++t)
    if (*t < PP_CODES && (s->record->form[*t] & 0x1000) != 0) return 1;
  return 0;
}

int ustr_has_inner_hyphen(PpSession *, const uint16_t *t) {
  if (t == nullptr) return 0;
  // A leading hyphen counts too: "-a" gives 1, "a-" gives 0. Reading t[1] stays in bounds because
  // at worst it is the terminator.
  for (; *t != 0; ++t)
    if (*t == 45 && t[1] != 0) return 1;
  return 0;
}

int ustr_has_plain_letter(PpSession *s, const uint16_t *t) {
  if (t == nullptr) return 0;
  // "Ill" gives 0.
  for (; *t != 0; ++t)
    if (lexc_is_letter(s, *t) && *t != 1 && *t != 73 && *t != 108) return 1;
  return 0;
}

int no_extra_candidates(PpSession *, CandidateList *, void *) { return 0; }

}  // extern "C"
