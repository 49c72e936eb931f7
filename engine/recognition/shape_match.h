/*
 * shape_match.h: comparing a character piece with a stored shape.
 *
 *   MatchImage, MatchSettings, match_settings        the image descriptor and the settings
 *   shape_compare                                    compare A (piece) with B (shape) at an offset
 *   compare_narrow_counting, compare_wide_counting,
 *   compare_narrow_first_fault, compare_wide_first_fault   the four selectors
 *   cmp_count_narrow_aligned, cmp_count_narrow, cmp_count_wide_aligned, cmp_count_wide_a_right,
 *   cmp_count_wide_b_right, cmp_fault_narrow_aligned, cmp_fault_narrow, cmp_fault_wide_aligned,
 *   cmp_fault_wide_a_right, cmp_fault_wide_b_right   the ten comparators
 *   interior_plane, interior_plane_wide              the plane of stable pixels
 *   row_shift_left, row_shift_right, row_xor, row_copy_pad, popcount32   row operations
 *
 * Images are rows of `words` 32-bit words; pixel x is bit 31 - (x mod 32) of word x / 32, 1 is
 * ink. The interior plane has the image's geometry and normally follows its bit rows. An image
 * that reaches matching holds at most 256 words per plane (rows x words <= 256); larger images
 * are refused with (0x1A00, 0xC0, 373).
 *
 * Offsets dx and dy are 0, 1 or 2; 1 is no shift. dx 0 moves A one pixel to the right against B,
 * dx 2 moves B. dy 0 compares row y + 1 of A with row y of B, dy 2 row y of A with row y + 1 of
 * B. A count at or below the threshold is exact; above it, it is some number greater than the
 * threshold (counting family), or threshold + 1 at the first counted pixel (first-fault family).
 *
 * Comparison rules (the pixels that count where D = A XOR B):
 *   1: D with an opposite pair of differing neighbours where either plane is set;
 *   2: D where both planes are set;
 *   3: narrow images: a stroke pixel of one image that the other image does not cross;
 *      wide images: D where one plane is set and the other has an opposite pair of plane pixels.
 *   any other: nothing is compared (count 0).
 * Plane rules: 0 no plane, 1 cross equal, 2 3 x 3 block equal, 3 (wide images) the cross of the
 * 3 x 3 mask; narrow images of at most 6 columns or 10 rows have fixed rules of their own.
 *
 * Errors (module 0x1A00, severity 0xC0): 373 work block or size; 325 narrow dy; 329 wide dx;
 * 57, 61, 65, 69 shape_compare after a failed selector; 41 interior_plane after a failed wide
 * plane. On a failure the count is left as it was.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SHAPE_MATCH_H
#define QUILLORA_ENGINE_RECOGNITION_SHAPE_MATCH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { MATCH_COUNTING = 0, MATCH_FIRST_FAULT = 1, MATCH_MAX_WORDS = 256 };

/* A piece or shape image as the matcher sees it (16-bit fields). */
typedef struct MatchImage {
  int16_t rows;      /* with the blank rows above and below */
  int16_t width;     /* pixels */
  int16_t words;     /* 32-bit words per row */
  int16_t size;      /* bytes of the bit rows; doubled once the plane follows them */
  int16_t halvings;  /* the class value */
  int16_t density;   /* ink density of a stored shape */
} MatchImage;

/* The process-wide matching settings, set by the match driver for one page. */
typedef struct MatchSettings {
  uint8_t plane_present;  /* stored shapes carry their plane behind their bits */
  uint8_t class_value;    /* the page's setting 2 */
  uint8_t plane_rule;     /* 0 to 3 */
  uint8_t compare_rule;   /* 0 off, 1 to 3 */
  uint8_t strategy;       /* 1, 3, 5 or 9 offsets */
  uint8_t strict;         /* strict split passes */
  uint8_t family;         /* MATCH_COUNTING or MATCH_FIRST_FAULT */
} MatchSettings;

MatchSettings *match_settings(void);

/* Words of one image row: (width + 31) / 32. */
int match_words(int width);

/* Row operations on rows of n words; each answers 0. */
int row_shift_left(const uint32_t *src, int n, uint32_t *dst);
int row_shift_right(const uint32_t *src, int n, uint32_t *dst);
int row_xor(const uint32_t *a, int na, const uint32_t *b, int nb, uint32_t *dst);
int row_copy_pad(const uint32_t *src, int ns, uint32_t *dst, int nd);
int popcount32(uint32_t word);

/* Writes the interior plane of an image at plane by the current plane rule; 0, or -1 (41
 * reported when the wide plane failed). */
int interior_plane(const uint32_t *bits, uint32_t *plane, const MatchImage *image);
int interior_plane_wide(const uint32_t *bits, uint32_t *plane, const MatchImage *image);

/* Compares A with B at (dx, dy) under the current settings. work: room for difference rows,
 * (H + 1) x max(words of A, words of B) words where H is the larger row count. */
int shape_compare(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                  const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b,
                  uint32_t *work, int32_t *count);

/* Selectors. */
int compare_narrow_counting(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                            const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane,
                            const MatchImage *b, uint32_t *work, int32_t *count);
int compare_wide_counting(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                          const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane,
                          const MatchImage *b, uint32_t *work, int32_t *count);
int compare_narrow_first_fault(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                               const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane,
                               const MatchImage *b, uint32_t *work, int32_t *count);
int compare_wide_first_fault(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                             const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane,
                             const MatchImage *b, uint32_t *work, int32_t *count);

/* Comparators. The narrow ones take A and B already moved by dy (the selector advances the
 * pointers); the general narrow ones take dx and dy, the aligned ones neither; the wide ones take
 * dy and apply it themselves. */
#define QUILLORA_CMP_ARGS                                                                          \
  const uint32_t *a_bits, const uint32_t *a_plane, const MatchImage *a, const uint32_t *b_bits, \
      const uint32_t *b_plane, const MatchImage *b, uint32_t *work, int32_t *count
int cmp_count_narrow_aligned(int threshold, QUILLORA_CMP_ARGS);
int cmp_count_narrow(int threshold, int dx, int dy, QUILLORA_CMP_ARGS);
int cmp_count_wide_aligned(int threshold, int dy, QUILLORA_CMP_ARGS);
int cmp_count_wide_a_right(int threshold, int dy, QUILLORA_CMP_ARGS);
int cmp_count_wide_b_right(int threshold, int dy, QUILLORA_CMP_ARGS);
int cmp_fault_narrow_aligned(int threshold, QUILLORA_CMP_ARGS);
int cmp_fault_narrow(int threshold, int dx, int dy, QUILLORA_CMP_ARGS);
int cmp_fault_wide_aligned(int threshold, int dy, QUILLORA_CMP_ARGS);
int cmp_fault_wide_a_right(int threshold, int dy, QUILLORA_CMP_ARGS);
int cmp_fault_wide_b_right(int threshold, int dy, QUILLORA_CMP_ARGS);
#undef QUILLORA_CMP_ARGS

#ifdef __cplusplus
}
#endif

#endif
