/*
 * number_groups.h: numbers written with group separators kept whole in a page's code stream.
 *
 *   join_number_groups   removes the word space that the engine read inside a number such as
 *                        "24,700" (print with a wide comma reads as "24, 700")
 *
 * Where it runs: once on every page's code stream before any writer sees it (the output
 * driver), for every language but Arabic, Hebrew, the Asian languages and the magnetic-ink
 * fonts, whose lines carry no such numbers or whose spaces mean something else.
 * What it never touches: a space as wide as a word space (its gap is compared with the height
 * of the digit after it), spaces that are not one plain space (0x81FE or a run of one), a group
 * of other than three digits after the separator, and anything outside the stream's n words.
 */
#ifndef QUILLORA_APP_OUTPUT_NUMBER_GROUPS_H
#define QUILLORA_APP_OUTPUT_NUMBER_GROUPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*NumberReadOneFn)(int32_t user, int index, uint16_t *codes);      /* 16 codes */
typedef int (*NumberReadBoxFn)(int32_t user, int index, int16_t *box);         /* l, t, r, b */

/* The stream {n, second count, n words}: spaces removed in place, n lowered by as many.
 * Answers the number of spaces removed. */
int join_number_groups(uint16_t *stream, NumberReadOneFn read_one, NumberReadBoxFn read_box);

#ifdef __cplusplus
}
#endif

#endif
