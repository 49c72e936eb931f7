/*
 * line_readings.h: what a line is made of, how many readings its cells allow, and one reading
 * written into the cells with the line text rebuilt from it.
 *
 *   line_reading_counts   sets the entry's content class (0, 28 letters, 32 digits) and the
 *                         line's reading products
 *   line_content_kind     the content kind of a line's cells
 *   line_count_readings   the product of the readings of its cells (stops above 10,000, and
 *                         never passes VARIANT_COUNT_MAX)
 *   line_variant_text     reading n (n < 0: each cell's preferred text) into the cells; the
 *                         line text -> its length, 256 beyond 255 codes, -1 on a bad cell kind
 *   line_readings_products, line_text_scores   what the last calls left for the line decisions
 *
 * Cells of kinds 0, 10, 13, 14 and 15 have no reading here (error 0xA204); kinds 3, 4, 5, 6
 * and 11 keep their text, 9 and 12 are left out, 1, 2, 7 and 8 take a reading of their shape.
 * The session's record and tables are locked and a run's rows exist.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LINE_READINGS_H
#define QUILLORA_ENGINE_LEXICON_LINE_READINGS_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LINE_READINGS_STOP = 10000 };

int line_reading_counts(PpSession *session, LineRecord *record, LineEntry *entry, int flag);
int line_content_kind(PpSession *session, LineRecord *record, int *counted, int mode);
int line_count_readings(PpSession *session, LineRecord *record, int *counted, int kind, int *has_variants);
int line_variant_text(PpSession *session, LineEntry *entry, LineRecord *record, int n, int flag);

/* The reading products (letters, digits) of the last line counted. */
void line_readings_products(PpSession *session, int32_t *letters, int32_t *digits);
/* The trigram score and pair-vote result of the last line text built by line_variant_text. */
void line_text_scores(PpSession *session, int32_t *trigram, int32_t *pair_votes);

#ifdef __cplusplus
}
#endif

#endif
