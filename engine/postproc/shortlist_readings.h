/*
 * shortlist_readings.h: the readings of a shape with a short list: every short-listed
 * alternative, each in every spelling its variant groups allow.
 *
 *   text_variant_product      spellings of one string for a requested kind
 *   shortlist_reading_count   readings over the short list (the selected alternative without one)
 *   shortlist_reading_text    spells reading n and names the alternative it belongs to
 *
 * Kinds here: 32 a string with a digit, else 28 one with a letter, else 0; 0x8000 a string with a
 * code that is neither letter, digit nor punctuation. A requested kind of 0 accepts everything.
 * Counts stop growing at VARIANT_COUNT_MAX (word_variants.h). The session's record and decision
 * tables are locked; nothing is allocated or reported.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_SHORTLIST_READINGS_H
#define QUILLORA_ENGINE_POSTPROC_SHORTLIST_READINGS_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_session.h"
#include "engine/postproc/word_variants.h"

#ifdef __cplusplus
extern "C" {
#endif

int shortlist_text_kind(PpSession *s, const uint16_t *text);
int text_variant_product(PpSession *s, const uint16_t *text, int kind);
/* *total (may be null) receives the number of readings, *has_groups (may be null) the OR of the
 * group kinds met; answers the total. */
int shortlist_reading_count(PpSession *s, CandidateList *l, int *total, int *has_groups, int kind);
/* Spells reading request->n (request->kind the requested kind) into the request's buffer;
 * request->alternative and request->value name the alternative it belongs to. Answers 1. */
int shortlist_reading_text(PpSession *s, CandidateList *l, VariantRequest *request);

#ifdef __cplusplus
}
#endif

#endif
