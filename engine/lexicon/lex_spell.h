/*
 * lex_spell.h: the spellings of a dictionary alternative and the fold functions.
 *
 *   code_variant_count        number of spellings a code stands for in the dictionary searched
 *   code_variant_folded       spelling k of a code for the plain fold
 *   code_variant_greek, code_variant_cyrillic       spelling k through the script conversion
 *   lex_fold_plain, lex_fold_greek, lex_fold_cyrillic   spelling number (the alternative's
 *                             spelling counter) of an alternative as a 0-terminated string
 *   lexalt_spell_text         a spelling without case mapping (script mode 1, 2 or 3)
 *   code_variant_raw, code_variant_cyrillic_raw, lexalt_spell_cyrillic, lexalt_spell_greek
 *   lexalt_spell              spelling s of an alternative with the dictionary's primary fold
 *   lex_reject_count          the reject code's substitutes on the page
 *
 * Spelling s of codes c(0)..c(n-1) with variant counts V(i): position i takes variant
 * (s_i mod V(i)), s_0 = s, s_(i+1) = s_i / V(i) for the positions with V(i) > 0; the first code
 * varies fastest. Outputs hold the alternative's codes (at most 15) and a terminator.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_SPELL_H
#define QUILLORA_ENGINE_LEXICON_LEX_SPELL_H

#include <stdint.h>

#include "engine/lexicon/lex_cells.h"

#ifdef __cplusplus
extern "C" {
#endif

int code_variant_count(PpSession *session, unsigned code, int *has_variants);
unsigned code_variant_folded(PpSession *session, unsigned code, int k);
unsigned code_variant_greek(PpSession *session, unsigned code, int k);
unsigned code_variant_cyrillic(PpSession *session, unsigned code, int k);
unsigned code_variant_raw(PpSession *session, unsigned code, int k);
unsigned code_variant_cyrillic_raw(PpSession *session, unsigned code, int k);

void lex_fold_plain(PpSession *session, uint16_t *out, const LexAlternative *alternative);
void lex_fold_greek(PpSession *session, uint16_t *out, const LexAlternative *alternative);
void lex_fold_cyrillic(PpSession *session, uint16_t *out, const LexAlternative *alternative);

void lexalt_spell_text(PpSession *session, uint16_t *out, const LexAlternative *alternative, int mode);
void lexalt_spell_cyrillic(PpSession *session, uint16_t *out, const LexAlternative *alternative);
void lexalt_spell_greek(PpSession *session, uint16_t *out, const LexAlternative *alternative);

/* The alternative's current spelling through the primary fold of the dictionary searched (the
 * plain fold when none is loaded). */
void lexalt_spell(PpSession *session, uint16_t *out, const LexAlternative *alternative);
int lex_reject_count(PpSession *session);
/* A code converted to script 2 (Greek) or 3 (Cyrillic); 0 when it has no allowed look-alike. */
unsigned lex_code_to_script(int script, unsigned code);

#ifdef __cplusplus
}
#endif

#endif
