/*
 * line_pieces.h: the pieces of a text line, word cuts and the slant of a word.
 *
 *   Line image:   line_pixel
 *   Pieces:       row_runs, line_pieces, piece_gap, pieces_merge_for_pitch, pieces_join,
 *                 pieces_drop_pixel_specks, pieces_give_top_fragments, pieces_gap_past_tails
 *   Words:        word_slant, word_make_cuts
 *   Shear:        slant_table, shear_row_shifts, row_first_black, row_end_black, shift_rows,
 *                 slant_shear
 *
 * The line image has `rows` rows of words_per_row 32-bit words; the words of each row stand in
 * reverse order: the last word holds the leftmost 32 pixels, the leftmost pixel in bit 31 (so
 * pixel x is bit 31 - x % 32 of word words_per_row - 1 - x / 32). Black is 1.
 *
 * A piece is a group of black runs that hang together vertically: line_pieces propagates every
 * run down to the last row of the line (a run without a partner below is continued by a copy of
 * itself, or of its middle pixel) and then joins, from the bottom up, the runs that overlap, so
 * that a piece has one run per row. Pieces overlapping in columns are then merged, specks dropped
 * and the gap measure between neighbours taken. Pieces are ordered left to right.
 *
 * Images handed to slant_shear are in normal order: rows of (width + 31) / 32 words, pixel x in
 * bit 31 - x % 32 of word x / 32.
 *
 * Failures answer -1 after reporting (MOD_SHAPES, SEV_ERROR, code): LR_ERR_MEMORY, LR_ERR_POOL,
 * LR_ERR_RECORD, LR_ERR_RUNS, LR_ERR_SHIFT (segmentation_records.h). A line of more than
 * LINE_MAX_ROWS rows, or with more runs than the run store can hold, is no failure: it has no
 * pieces.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_LINE_PIECES_H
#define QUILLORA_ENGINE_RECOGNITION_LINE_PIECES_H

#include <stdint.h>

#include "engine/recognition/segmentation_records.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  RUN_STORE_STEP = 512,         /* the run store starts with and grows by this many runs */
  RUN_STORE_LIMIT = 32766,      /* a line with more runs has no pieces */
  RUN_PROPAGATION_LIMIT = 32255,/* propagation that needs more runs leaves the line without pieces */
  SLANT_MAX_DEGREES = 17
};

/* 1 when pixel x of the line image row is black (0 outside the row). */
int line_pixel(const uint32_t *row, int words_per_row, int x);

/* The black-run boundaries of one row over columns first_column .. first_column + width - 1:
 * alternately start and end columns (end exclusive), left to right; a run that reaches the end
 * of the scanned width is closed there. `out` needs room for width + 1 values. Answers the number
 * of boundaries (twice the runs), or -1 for bad arguments. */
int row_runs(const uint32_t *row, int words_per_row, int first_column, int width, int16_t *out);

/* Fills `pieces` (an empty pool of line_piece_record_size(rows) records) with the pieces of the
 * columns first_column .. first_column + width - 1. union_mode non-zero: runs without a partner
 * below are continued whole and a run is widened to cover the run above it; otherwise only the
 * middle pixel is continued. Answers 0 (also when the line has no pieces) or -1 after reporting. */
int line_pieces(const MemCallbacks *services, int union_mode, const uint32_t *line_image, int rows,
                int words_per_row, int first_column, int width, RecordPool *pieces);

/* The gap measure between two neighbouring pieces: the number of one-pixel growth steps, taken
 * alternately by the left piece rightwards and the right piece leftwards (each row also takes
 * its neighbours' growth), until the pieces touch. At least 1; touching pieces and pieces one
 * white column apart give 1, two white columns 2, three 3. Answers -1 for bad arguments. */
int piece_gap(int rows, LinePiece *left_piece, LinePiece *right_piece);

/* Fixed-pitch grouping: for k = 0 .. steps every piece absorbs the pieces that follow it at most
 * max_gap columns after the last one absorbed while twice the combined width stays within 3k.
 * Pieces thus grow to at most one and a half pitches (steps = the pitch). Answers 0 or -1. */
int pieces_merge_for_pitch(RecordPool *pieces, int rows, int steps, int max_gap);

/* Joins piece t into piece p (its box and ink rows) and takes it out of the pool, as the
 * fixed-pitch grouping joins pieces. Answers 0, or -1 for bad arguments. */
int pieces_join(RecordPool *pieces, int p, int t, int rows);
/* A line read at twice its size: one pixel of the page comes back as a speck of at most
 * PIXEL_SPECK_SIDE x PIXEL_SPECK_SIDE pixels (doubled, then grown by a pixel). Such a speck that
 * shares a column with the piece before it is edge noise of that letter, not print of its own (a
 * full stop of small print is several page pixels across): it is taken out and the next piece's
 * gap measured from the piece before it. Answers the number taken out, -1 for bad arguments. */
enum { PIXEL_SPECK_SIDE = 3 };
int pieces_drop_pixel_specks(RecordPool *pieces, int rows);
/* An f whose hook broke off at the top leaves the hook standing over the next letter, and the
 * propagation of line_pieces joins it to that letter's piece through its middle column ("felt":
 * the hook on the e's piece, the f read t, the e read poorly). A piece whose top rows are such a
 * fragment, apart from its body by blank rows, no more than a third of the body's height,
 * starting left of the body's ink, its middle left of the body's first quarter, the body at least
 * a quarter of the piece's height wide, and ending within an eighth of the piece's height
 * (2 pixels at least) of the ink of the taller piece before it in the same rows, hands the
 * fragment's rows to that piece and measures the piece's gap again. Dots and marks stand over
 * their letter, inside its ink: they stay. A hook that stayed a piece of its own, wholly above the
 * next piece and meeting the same tests with the next piece as the body, is joined to the piece
 * before it. Answers 0, or -1 for bad arguments. */
int pieces_give_top_fragments(RecordPool *pieces, const uint32_t *line_image, int rows, int words_per_row);
/* A j's tail runs back under the white before the letter, below the line's baseline, and the gap
 * measure, which grows both inks until they meet anywhere, reaches it long before the letter's
 * body ("in just" read as one word). A piece whose ink left of its body (its ink rows above the
 * baseline) lies wholly below the baseline and reaches at least a fifth of the line's median
 * piece height past the body has its gap measured again with that ink taken back to the body's
 * first column, and keeps the larger gap. The baseline is the median bottom of the pieces at
 * least half the median height tall. Answers the number of gaps widened, or -1 for bad
 * arguments. */
int pieces_gap_past_tails(RecordPool *pieces, int rows);
/* The italic slant of the word in columns left .. right - 1: of the trial slants 0, 3, 6, 9, 12
 * and 15 degrees the one whose sheared column histogram is sharpest (largest sum of squares),
 * unless it is less than 1/64 better than upright. Answers the degrees, or -1 after reporting
 * LR_ERR_MEMORY. */
int word_slant(const MemCallbacks *services, const uint32_t *line_image, int rows, int words_per_row, int left,
               int right);

/* The first cuts of a word: a new pool *cuts (growth 8, cut_record_size(rows)) with one cut before
 * the word's first piece, one between each two of its pieces and one after the last, carrying
 * the pieces' gaps, cut hints and row profiles. Answers 0, or -1 after reporting LR_ERR_POOL or
 * LR_ERR_RECORD (*cuts is then NULL). */
int word_make_cuts(const MemCallbacks *services, const uint32_t *line_image, int rows, int words_per_row,
                   const LineWord *word, RecordPool *pieces, RecordPool **cuts);

/* The slant table: the nearest integer to 40 x tan(d) for d = 0 .. 17 degrees; a slant of d
 * degrees shifts the rows by that many fortieths of a column per row. -1 outside the table. */
int slant_table(int degrees);

/* The shift of every row (from the top) for a slant: integer steps of table[slant] / 40 columns
 * per row. shifts needs `rows` entries. Answers 0, -1 for bad arguments. */
int shear_row_shifts(int slant, int rows, int *shifts);

/* Column of the first black pixel of a normal-order row (width when none) and the column after
 * its last black pixel (0 when none). */
int row_first_black(const uint32_t *row, int width);
int row_end_black(const uint32_t *row, int width);

/* Copies a normal-order row of `width` pixels `shift` columns right (left when negative) into a
 * cleared row of dst_width pixels; pixels that fall outside are dropped. */
void shift_rows(const uint32_t *src, int width, int shift, uint32_t *dst, int dst_width);

/*
 * Shears a normal-order image by the slant: lower rows move right. With slant 0 *sheared is the
 * image itself, *sheared_width its width and *row_shifts NULL. Otherwise *sheared (rows of
 * (*sheared_width + 31) / 32 words) and *row_shifts (one int16_t per row: the columns row i was
 * moved by) are new blocks that the caller releases with handle_free; the shifts are lowered so
 * that the leftmost ink lands in column 0 and *sheared_width holds every row's ink. Answers 0, or
 * -1 after reporting LR_ERR_MEMORY (or for bad arguments).
 */
int slant_shear(const MemCallbacks *services, int slant, const uint32_t *image, int rows, int width,
                const uint32_t **sheared, int *sheared_width, int16_t **row_shifts);

#ifdef __cplusplus
}
#endif

#endif
