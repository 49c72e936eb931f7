/*
 * row_table.h: lookup in a row table, the form of the program's large code-page tables.
 *
 * A row table maps a 16-bit key (high byte, low byte) to a 16-bit value. It is stored as 256
 * little-endian 16-bit row numbers indexed by the key's high byte (0 = no row, the value is 0),
 * then the rows, each 256 little-endian 16-bit values indexed by the low byte; row r (from 1)
 * begins at byte 512 + (r - 1) * 512. Keys whose rows are all 0 take no room, so a table of a
 * double-byte code page needs about a third of the 128 KB of a flat one.
 *
 * The multi-byte tables (made by tools/text_tables) come in two directions:
 *   code page -> Unicode: key = lead byte << 8 | trail byte; a single byte b has the key b (row
 *                         0 is the row of the single-byte characters)
 *   Unicode -> code page: key = the Unicode code; the value is a single byte (below 256) or the
 *                         lead byte in the high half and the trail byte in the low half
 * 0 means "none" in both.
 *
 *   row_table_lookup   the value of a key; 0 for a key without row or a table too short to hold
 *                      its row (a damaged table never reads outside its bytes)
 */
#ifndef QUILLORA_TOOLS_TEXT_TABLES_ROW_TABLE_H
#define QUILLORA_TOOLS_TEXT_TABLES_ROW_TABLE_H

#include <stddef.h>
#include <stdint.h>

static inline uint16_t row_table_lookup(const unsigned char *table, size_t size, uint16_t key) {
  if (table == NULL || size < 512) return 0;
  const size_t hi = key >> 8, lo = key & 0xFF;
  const size_t row = (size_t)table[2 * hi] | ((size_t)table[2 * hi + 1] << 8);
  if (row == 0) return 0;
  const size_t at = 512 + (row - 1) * 512 + 2 * lo;
  if (at + 1 >= size) return 0;
  return (uint16_t)(table[at] | (table[at + 1] << 8));
}

#endif
