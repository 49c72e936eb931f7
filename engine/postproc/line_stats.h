/*
 * line_stats.h: page statistics over lines that give each line its two style bits, and the
 * bullet marks.
 *
 *   line_collect_scores, line_score_verdict, line_majority_tallied, page_bullets_scratch
 *   (block_value_stats, page_line_value_classes, page_lines_style, page_bullets,
 *    line_count_flagged and line_mean_b428 are declared with the page run's steps, pp_passes.h)
 *
 * Style A (layout flags & 0x6000 = 0x2000): the line's characters scored poorly against the
 * session's score range (the seventh bounds pair). Style B (layout flags & 0x18000 = 0x8000): the
 * line value (mean of the shapes' byte 428) lies above the widest gap of the page's histogram of
 * line values. Bullet mark: bit 0x08 of the style flags; bit 0x02 of the style flags marks lines
 * whose shapes are counted (AltStatsRow word 62). The page threshold and its companion are the
 * session's page_measures[0] and [1] (255: none); block_value_stats leaves the page's mean and
 * variance there, and each block's in the block.
 *
 * Contracts: the session's record and tables, the line table and the layout stream are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_STATS_H
#define QUILLORA_ENGINE_POSTPROC_LINE_STATS_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LINE_STYLE_BULLET = 0x08, LINE_STYLE_COUNTED = 0x02 };

int line_collect_scores(PpSession *s, LineEntry *entry, LineRecord *line);
/* The counts gathered by line_collect_scores for the verdict. */
typedef struct ScoreCounts {
  int cells, high, low, middle; /* cells by their score against the range */
  int u, v, w;                  /* codes scored above 128, below 128, and from 65 to 191 */
} ScoreCounts;
int line_score_verdict(PpSession *s, LineRecord *line, const ScoreCounts *counts, int c);
int line_majority_tallied(PpSession *s, LineRecord *line);

#ifdef __cplusplus
}
#endif

#endif
