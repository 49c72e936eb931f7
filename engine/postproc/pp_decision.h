/*
 * pp_decision.h: the decision tables of a post-processor session.
 *
 *   pp_decision_load      loads the decision data into a new session's tables
 *   pp_decision_block1    block 1: parameters, languages and the per-code tables
 *   pp_decision_blocks23  blocks 2 and 3: confusion and variant indexes, rules, groups
 *   pp_rule_record_read   the rule record from its file form
 *   pp_allowed_rebuild    the marks of rules and groups that depend on the page's allowed codes
 *   pp_geometry_build, pp_geometry_free, pp_geometry_lock, pp_geometry_unlock, pp_geometry_code
 *                         the session's geometry tables from the recognition data
 *   pp_group_count        the highest language group among the first 32 languages
 *
 * The decision data is read through the module's decision-read service; every 16-bit word in it
 * is big-endian. Every size and magic is checked before anything is taken from a block, and every
 * group that an index names must lie inside block 3: damaged data fails the load, it is never read
 * past its end.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PP_DECISION_H
#define QUILLORA_ENGINE_POSTPROC_PP_DECISION_H

#include <stdint.h>

#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Byte offsets and sizes of the decision data. */
enum {
  DEC_BLOCK1_SIZE = 30932,
  DEC_MAGIC2_AT = 14724,
  DEC_BLOCK2_AT = 30932,
  DEC_BLOCK2_SIZE = 5540,
  DEC_RULES_AT = 36056,
  DEC_BLOCK3_COUNT_AT = 36470,
  DEC_BLOCK3_AT = 36472,
  DEC_RULE_RECORD_SIZE = 414
};

/* Loads the tables of a session whose record is locked. On failure the session is destroyed and
 * *destroyed is 1. allowed: 1,280 bytes or NULL. Answers 0 or -1. */
int pp_decision_load(PpSession *session, int *destroyed, const uint8_t *allowed);
int pp_decision_block1(PpModule *module, PpSessionRecord *record);
int pp_decision_blocks23(PpModule *module, PpSessionRecord *record);
const uint8_t *pp_rule_record_read(PpRuleRecord *rules, const uint8_t *source);

void pp_allowed_rebuild(const uint8_t *allowed, PpSessionRecord *record, PpRuleRecord *rules);

int pp_geometry_build(PpSession *session);
void pp_geometry_free(PpSession *session);
void pp_geometry_lock(PpSession *session);
void pp_geometry_unlock(PpSession *session);
int pp_geometry_code(const PpSessionRecord *record, int code);

int pp_group_count(const PpSessionRecord *record);

#ifdef __cplusplus
}
#endif

#endif
