/*
 * word_variants.h: the readings of a shape's text over variant groups and short lists, the
 * look-alike list test, the dotless-stroke choice from the neighbouring letters, and the texts
 * handed to the variant choice by trigrams.
 *
 *   kinds:       text_kind, text_kind_strict, text_kind_matches
 *   groups:      code_group_kind, code_group_members, code_variants_of_kind,
 *                code_first_upper_variant, code_first_lower_variant, code_first_digit_variant
 *   readings:    variant_count_product, cand_position_variant_count, cell_count_variants,
 *                cell_variant_text,
 *                cand_has_variants, cand_has_variants32, cand_single_has_variant
 *   lists:       cand_is_lookalike_list, cand_first_is_rule_pair, cand_variant_kind,
 *                cand_shortlist_kind
 *   cells:       cell_choose_dotless_variant, cell_choose_dotless_current, cell_text_replace_code
 *   variant choice texts: cand_variant_texts_checked, cand_match_i_text
 *
 * Contracts:
 *   - The session's record and decision tables are locked. A code has a variant group when its
 *     group is active on this page (bit 15 of its first word) with a kind other than 0; its
 *     members are the allowed ones the group's slots name, in slot order (at most 6).
 *   - Text kinds: 28 letters (punctuation aside), 32 some digit or other sign, 0 otherwise;
 *     text_kind_strict answers 0x8000 where a code is neither letter, digit nor punctuation. A
 *     wanted kind of 0 accepts every text.
 *   - Reading counts are products over the positions of a text; a product stops growing at
 *     VARIANT_COUNT_MAX, so no count overflows.
 *   - Spelling writes into the request's buffer of `room` codes (terminator included) and always
 *     terminates it; a spelling that does not fit is cut at a code boundary.
 *   - Nothing here allocates or reports an error; null lists and sessions answer 0 or nothing.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_WORD_VARIANTS_H
#define QUILLORA_ENGINE_POSTPROC_WORD_VARIANTS_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  VARIANT_COUNT_MAX = 1000000, /* reading products stop here */
  VARIANT_MEMBERS_MAX = 6,
  VARIANT_TEXTS_MAX = 32       /* texts handed to the variant choice */
};

/* A request to spell reading n of a list (also the record of a short-list spelling). */
typedef struct VariantRequest {
  uint16_t *out;        /* buffer of `room` codes */
  int room;
  int n;                /* reading number, consumed while spelling */
  uint16_t placeholder; /* 31: real spellings; any other code stands in for each varying position */
  int kind;             /* wanted kind: 0, 28 or 32 */
  /* results */
  int value;            /* cand_w432 of the alternative taken */
  int alternative;      /* the alternative taken, -1 none */
  int taken;            /* 1 when an alternative was taken */
} VariantRequest;

/* One text of cand_variant_texts_checked. */
typedef struct VariantText {
  uint16_t text[PP_CELL_TEXT];
  int weight;           /* the value of the reading (cand_w432 of its alternative) */
  int form;             /* the list's i-variant match of the text (non-zero: a dictionary form) */
} VariantText;

int text_kind(PpSession *s, const uint16_t *text);
int text_kind_strict(PpSession *s, const uint16_t *text);
int text_kind_matches(PpSession *s, const uint16_t *text, int kind);

/* The kind (low 4 bits) of the code's variant group, 0 when it has none. */
int code_group_kind(PpSession *s, uint16_t code);
/* The allowed members of the code's group in slot order into out (room for 6); answers their
 * number (0 when the code has no group). */
int code_group_members(PpSession *s, uint16_t code, uint16_t *out);
/* The members of the code's group whose own kind matches kind. */
int code_variants_of_kind(PpSession *s, uint16_t code, int kind);
/* The first capital (small letter, digit) member among the first 6 slots, 0 when none; *index
 * receives its place among the members (may be null). */
int code_first_upper_variant(PpSession *s, uint16_t code, int *index);
int code_first_lower_variant(PpSession *s, uint16_t code, int *index);
int code_first_digit_variant(PpSession *s, uint16_t code, int *index);

/* a x b, stopping at VARIANT_COUNT_MAX (both at least 0). */
int variant_count_product(int a, int b);
/* Readings of one position (code b of the selected text) for the wanted kind; *has (may be
 * null) is set to 1 when the position varies. */
int cand_position_variant_count(PpSession *s, CandidateList *l, uint16_t b, int kind, int *has);
/* Readings of the selected text: *count receives their number; answers has-variants. */
int cell_count_variants(PpSession *s, CandidateList *l, int *count, int *has, int kind);
/* Spells reading request->n of the selected text; answers 1. */
int cell_variant_text(PpSession *s, CandidateList *l, VariantRequest *request);
int cand_has_variants(PpSession *s, CandidateList *l);
int cand_has_variants32(PpSession *s, CandidateList *l);
int cand_single_has_variant(PpSession *s, CandidateList *l, int kind);

int cand_is_lookalike_list(PpSession *s, CandidateList *l);
/* 1 when alternative 0 is the source of an active confusion rule whose reading is also an
 * alternative of the list. */
int cand_first_is_rule_pair(PpSession *s, CandidateList *l);
int cand_shortlist_kind(PpSession *s, CandidateList *l);
int cand_variant_kind(PpSession *s, CandidateList *l);

int cell_choose_dotless_variant(PpSession *s, LineRecord *line, CandidateList *l, int *index, int neighbour_kind);
int cell_choose_dotless_current(PpSession *s, LineRecord *line);
void cell_text_replace_code(LineRecord *line, uint16_t *text, uint16_t old_code, uint16_t new_code);

int cand_variant_texts_checked(PpSession *s, CandidateList *l, VariantText *out);
int cand_match_i_text(PpSession *s, CandidateList *l, uint16_t *text);

#ifdef __cplusplus
}
#endif

#endif
