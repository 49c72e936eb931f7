/*
 * lex_string_checks.h: string checks that the cell rules and word passes take from the lexicon.
 *
 *   ustr_has_attr_1000     some code's form class word has bit 0x1000 (a letter with a base)
 *   ustr_has_inner_hyphen  a hyphen followed by another code
 *   ustr_has_plain_letter  a letter other than the stroke look-alikes 1, I and l
 *   no_extra_candidates    always 0 (the alternative choice asks it for extra candidates)
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_STRING_CHECKS_H
#define QUILLORA_ENGINE_LEXICON_LEX_STRING_CHECKS_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int ustr_has_attr_1000(PpSession *session, const uint16_t *text);
int ustr_has_inner_hyphen(PpSession *session, const uint16_t *text);
int ustr_has_plain_letter(PpSession *session, const uint16_t *text);
int no_extra_candidates(PpSession *session, CandidateList *list, void *unused);

#ifdef __cplusplus
}
#endif

#endif
