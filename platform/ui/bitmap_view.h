/*
 * bitmap_view.h: an imaging-library bitmap seen as a QImage, for painting.
 *
 *   bitmap_as_image   wraps the bitmap's rows without copying them: 1 bit as Mono, 2 to 8 bits
 *                     (one byte per pixel) as Indexed8, both with the bitmap's palette as the
 *                     colour table, 24 bits as BGR888. A null image for a bitmap without an
 *                     image, an unknown depth or rows shorter than its width needs. The image
 *                     is valid while the bitmap's pixels are.
 */
#ifndef QUILLORA_PLATFORM_UI_BITMAP_VIEW_H
#define QUILLORA_PLATFORM_UI_BITMAP_VIEW_H

#include <QImage>

#include "platform/imaging/bitmap.h"

namespace quillora::ui {

QImage bitmap_as_image(const Bitmap *bitmap);

}  // namespace quillora::ui

#endif
