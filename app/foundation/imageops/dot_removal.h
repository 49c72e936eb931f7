/*
 * dot_removal.h: removal of small specks from a bilevel image.
 *
 *   despeckle_image   erase every black 8-connected component of at most `size` pixels
 *
 * The image is bilevel (1 bit per pixel, black = 1) and given as the address of its first row,
 * height, width in pixels and stride in bytes; each of the three sizes must fit 16 bits (the
 * component finder's image record) and the width and height 32,767 pixels. Work memory comes
 * from the runtime heap; a failure of the finder is reported through report_error as
 * (0x1AA0, 0xC0, code): 145 or 33 memory, 16 linking a row, 9 finishing a component.
 */
#ifndef QUILLORA_APP_FOUNDATION_IMAGEOPS_DOT_REMOVAL_H
#define QUILLORA_APP_FOUNDATION_IMAGEOPS_DOT_REMOVAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Erases in place every black component whose pixel count is at most size. Answers 0 (size 0 or
 * below changes nothing), or -1: NULL rows, a size out of range, a stride too small for the
 * width, or a failure of the finder after its report. Pixels of components erased before a
 * failure stay erased. */
int despeckle_image(unsigned char *rows, int32_t height, int32_t width, int32_t stride, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
