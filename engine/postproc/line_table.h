/*
 * line_table.h: the line table of a page run, its blocks, and the walk over them.
 *
 *   LineCollector            the row being collected while the stream is cut
 *   pp_build_line_table      cuts the layout stream into blocks and line entries
 *   pp_line_entry_add        makes the collected row a line entry
 *   pp_line_blocks_free      frees the block list
 *   pp_process_lines, pp_process_blocks, pp_lines_of_blocks, pp_block_lines
 *                            the line step over every block, then the page passes
 *   pp_line_step             the line step of one entry
 *
 * Contracts: the session's record, its tables, the layout stream and the line table are locked
 * (a page run). A line entry holds at most 54 items: characters, and the style toggles 0x8001,
 * 0x800C and 0x800D after its first character. Blocks open at the zone tags 0x96nn (and before
 * the first item when option 15 is set). The steps answer 0 or a negative value: -1 after a
 * reported failure, -2 cancelled through the progress callback, -7 learning abandoned.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_TABLE_H
#define QUILLORA_ENGINE_POSTPROC_LINE_TABLE_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LineCollector {
  int start;            /* item position of the row's first item */
  int items;            /* items collected */
  int position;         /* item position of the walk */
  uint16_t last_char;   /* the last character collected */
  int toggles;          /* 0x8001 toggles since the page start */
  int begins_block;     /* the next row is the first of a block */
} LineCollector;

/* Answers the number of line entries made. */
int pp_build_line_table(PpSession *session);
/* 0, or -1 when the table cannot grow (the row is dropped and items := 0). Nothing is made
 * without an open block or without items. */
int pp_line_entry_add(PpSession *session, LineBlock *block, LineCollector *collector, uint16_t ending);
void pp_line_blocks_free(PpSession *session);

int pp_process_lines(PpSession *session);
int pp_process_blocks(PpSession *session);
int pp_lines_of_blocks(PpSession *session, LineBlock *first);
int pp_block_lines(PpSession *session, LineBlock *block);
int pp_line_step(PpSession *session, LineEntry *entry, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
