/*
 * code_stream.h: the page's code stream and the builder of its layout form.
 *
 *   CodeStreamTag       the tag words of a code stream
 *   result_tables_build writes the layout code stream of the page's result tables
 *
 * A code stream is an array of 16-bit words: word 0 the number n of words after the two header
 * words, word 1 a second header word (in a stream built here: the words the block has room for),
 * then n words. A word below 0x8000 is a character (in the layout stream the index of its
 * CharResult, in the final stream a character code); a word with bit 15 set is a tag. Tags
 * 0xA0nn to 0xA7nn are followed by nn payload words, each carrying its value in the low 15 bits
 * with bit 15 set. The whole stream is at most CODE_STREAM_MAX_WORDS words after the header.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_CODE_STREAM_H
#define QUILLORA_ENGINE_INTERFACE_CODE_STREAM_H

#include <stdint.h>

#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum CodeStreamTag {
  CS_UNDERLINE = 0x8001,    /* style toggle: underlined */
  CS_FIXED_PITCH = 0x800C,  /* style toggle: fixed-pitch lines */
  CS_TWO_LINE = 0x800D,     /* style toggle: characters of a member shared by two lines */
  CS_LINE_END = 0x8100,
  CS_CELL_LINE_END = 0x8101,
  CS_VERTICAL = 0x8102,
  CS_ZONE_CONTENT = 0x8200,
  CS_WORD_SPACE = 0x81FE,   /* final stream: a space between words */
  CS_REJECT = 0x81FF,       /* final stream: a rejected character */
  CS_SPACES = 0x9500,       /* | the number of spaces */
  CS_ZONE_ATTRIBUTE = 0x9600,
  CS_ZONE_KIND = 0x9B00,
  CS_BOX = 0xA204,
  CS_OUTLINE = 0xA300,      /* | 3 x the edge count */
  CS_SKEW = 0xA402,
  CS_COLUMNS = 0xA500,      /* | the column count + 1 */
  CS_ROWS = 0xA600,         /* | the row count + 1 */
  CS_CELL = 0xA705,
  CS_PAYLOAD = 0x8000
};

enum { CODE_STREAM_MAX_WORDS = 0xFFFF, CODE_STREAM_MARGIN = 128 };

/*
 * Writes the layout code stream of the zones (from first_zone along their reading-order links)
 * with their outlines, tables, lines, words and characters into a new block of `ops`, stored in
 * *block, coordinates divided by `scale`. The cell store may be NULL when no zone is a table.
 * Answers 0; 1 when the stream is whole for the zones but some records of the stores are reached
 * by no zone (they are left out of it); or -1 (no block is left) for a memory failure, for tables
 * that do not agree with themselves (a chain that does not match its count), for a tag whose
 * payload count does not fit its low byte, and for a stream longer than CODE_STREAM_MAX_WORDS
 * words. Reports nothing; the caller reports its own code.
 */
int result_tables_build(const MemCallbacks *ops, int scale, int first_zone, RecordPool *zones, RecordPool *edges,
                        RecordPool *cells, RecordPool *lines, RecordPool *words, RecordPool *characters,
                        MemBlock *block);

#ifdef __cplusplus
}
#endif

#endif
