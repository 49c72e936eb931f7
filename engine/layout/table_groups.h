/*
 * table_groups.h: tables printed without a full grid, found among the text blocks of an area.
 *
 *   layout_find_table_groups  (declared in analysis_passes.h) text blocks paired into a tree,
 *                             ragged subtrees turned into table groups
 *   table_group_raggedness    how ragged the column profile of a subtree is
 *   rules_sort_by_owner       a rule list ordered by owner, then position
 *
 * A table group is a block record of type 11 (text, table, compound) without parent whose members
 * are the text blocks of the table (parent = the group, chained through next_sibling); the rule
 * lines inside it get the group as their owner (the RuleLine frame field). Its cells are built by
 * table_build_cells (table_cells.h). The pairing nodes (type 9) live only while the pass runs.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 34 no node record, 145 then 309 the
 * profile of a node cannot be measured, 579 the rule lists cannot be ordered. The structure pass
 * reports 297 on top.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_TABLE_GROUPS_H
#define QUILLORA_ENGINE_LAYOUT_TABLE_GROUPS_H

#include "engine/layout/layout_records.h"
#include "imaging/analysis_context.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  BLOCK_PAIR_NODE = 9,     /* text | compound: a pairing node while the pass runs */
  BLOCK_TABLE_GROUP = 11,  /* text | table | compound */
  LAYOUT_ERR_RAGGEDNESS = 309,
  LAYOUT_ERR_RULE_SORT = 579
};

/*
 * The raggedness of pairing node `node` (its column profile's squared swings divided by its
 * height); its size becomes the mean size of its text blocks weighted by their member counts.
 * 0 with *out_raggedness set, or -1 after reporting 145.
 */
int table_group_raggedness(const MemCallbacks *ops, RecordPool *blocks, int node, int32_t *out_raggedness);

/* Relinks a rule list by owner, then position, ascending (rules without owner first; equal keys
 * keep their order). 0, or -1 after reporting 145. */
int rules_sort_by_owner(const MemCallbacks *ops, RecordPool *rules);

#ifdef __cplusplus
}
#endif

#endif
