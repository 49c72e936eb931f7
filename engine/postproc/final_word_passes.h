/*
 * final_word_passes.h: choosing one of the dictionary readings that the search left in a line's
 * word buffer, writing its alternatives and texts into the cells and redeciding the line.
 *
 *   passes:      line_final_words, line_final_words_strict, line_skips_final_words
 *   readings:    line_collect_readings, line_collect_readings_strict, line_choose_reading,
 *                reading_pick_best, line_collect_equal_readings, line_choose_equal_reading,
 *                line_apply_joined_reading, line_apply_reading, line_try_reading
 *   tests:       line_has_case_break, text_is_roman_ordinal, word_table_value, code_variant_at
 *   cells:       line_append_entry_cells
 *   WordIndexEntry   one reading kept in the session's word index
 *
 * Word buffer of an entry: {16-bit byte count of the records}, then word_count readings, each
 * {cells n, value byte, n choice bytes}; a choice byte holds the alternative index in bits 0-2
 * and the variant number in bits 3-7. Offsets name a reading's first byte counted from the start
 * of the records. Value byte: bit 7 the reading came with layout flag 0x100 (else 0x400); bits 0-4
 * a dictionary slot, bits 5-6 all slots.
 *
 * Contracts:
 *   - Readings are read only inside the buffer's byte count; a reading that would reach past it
 *     ends the walk. A reading whose alternative a cell's shape does not have is refused.
 *   - The kept readings are counted in the record (readings_kept); collecting answers -1 when
 *     the word index cannot grow to the entry's word count.
 *   - The session's record and tables, the layout stream, the line table, the dictionaries and
 *     the run's rows are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_FINAL_WORD_PASSES_H
#define QUILLORA_ENGINE_POSTPROC_FINAL_WORD_PASSES_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct WordIndexEntry {
  uint16_t offset;      /* the reading's place among the buffer's records */
  uint16_t value;       /* its value byte */
  uint16_t plain;       /* 1: the reading gave the line no case break */
  uint16_t sum;         /* the sum of the cells' alternative indexes */
  uint16_t table_value; /* its word-value table value */
} WordIndexEntry;
#ifdef __cplusplus
static_assert(sizeof(WordIndexEntry) == PP_WORD_INDEX_ENTRY, "a word index entry is 10 bytes");
#endif

int line_final_words(PpSession *session, LineEntry *entry, LineRecord *record, int after_search);
int line_final_words_strict(PpSession *session, LineEntry *entry, LineRecord *record, int after_search);
int line_skips_final_words(PpSession *session, LineEntry *entry, LineRecord *record);
int line_collect_readings(PpSession *session, LineEntry *entry, LineRecord *record, int *run_on, int after_search);
int line_collect_readings_strict(PpSession *session, LineEntry *entry, LineRecord *record, int *run_on,
                                 int after_search);
int line_choose_reading(PpSession *session, LineEntry *entry, LineRecord *record);
int reading_pick_best(PpSession *session, LineEntry *entry, LineRecord *record);
int line_collect_equal_readings(PpSession *session, LineEntry *entry, LineRecord *record);
int line_choose_equal_reading(PpSession *session, LineEntry *entry, LineRecord *record);
int line_apply_joined_reading(PpSession *session, LineEntry *entry, LineRecord *record);
void line_apply_reading(PpSession *session, LineEntry *entry, LineRecord *record, int offset);
void line_try_reading(PpSession *session, LineEntry *entry, LineRecord *record, int offset);
int line_has_case_break(PpSession *session, LineRecord *record, int *largest);
int text_is_roman_ordinal(PpSession *session, LineRecord *record);
int word_table_value(PpSession *session, LineRecord *record, int selector);
int code_variant_at(PpSession *session, uint16_t code, int k);
void line_append_entry_cells(PpSession *session, LineEntry *entry, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
