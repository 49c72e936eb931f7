/*
 * window_images.h: the page's images that the formatting library asks for while it writes a
 * document: a graphic window cut out of the current page, or the whole page.
 *
 *   window_image_from_segments      a window given by its horizontal edges (x1, x2, y), bilevel
 *                                   images coded with Group 4; 1, -1 when nothing was produced
 *   extract_polygon_window_image    the same with bilevel images uncoded (bottom-up rows); from
 *                                   the working image for codes 40 to 42 over a grey or colour
 *                                   page; 0, -1 when the page has no image in memory or the
 *                                   outline walk stopped early (the image is still produced)
 *   extract_window_image            a window of the current layout by its index, its outline from
 *                                   the zone set's polygon, bilevel images uncoded; 1, -1 when
 *                                   there is no such window or nothing was produced
 *   full_page_image                 the whole page, Group 4 for bilevel pages, reduced by the
 *                                   divisor; 1, -1 when nothing was produced
 *   free_window_image               release the current result (harmless when there is none)
 *   get_jpeg_qfactor                the profile's "jpeg_qfactor", default 200
 *
 * Outputs, in order: kind (3 JPEG, 0 bilevel), data address, size in bytes, height, width
 * (pixels, after reduction; widths a multiple of 8). One result at a time: each call releases
 * the previous one, and the data stays valid until the next call or free_window_image. The
 * source is the current page's bitmap, or, when it is not in memory, the working image. Windows
 * use the divisor "gr_reduction". Main thread only.
 */
#ifndef QUILLORA_APP_OUTPUT_IMAGES_WINDOW_IMAGES_H
#define QUILLORA_APP_OUTPUT_IMAGES_WINDOW_IMAGES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int window_image_from_segments(intptr_t user, int count, const int16_t *segments, int32_t *kind,
                               void **data, int32_t *size, int32_t *height, int32_t *width);
int extract_polygon_window_image(intptr_t user, int count, const int16_t *segments, int32_t *kind,
                                 void **data, int32_t *size, int32_t *height, int32_t *width);
int extract_window_image(intptr_t user, int index, int32_t *kind, void **data, int32_t *size,
                         int32_t *height, int32_t *width);
int full_page_image(intptr_t user, int32_t *kind, void **data, int32_t *size, int32_t *height,
                    int32_t *width, int32_t reduction);
void free_window_image(void);
int get_jpeg_qfactor(void);

#ifdef __cplusplus
}
#endif

#endif
