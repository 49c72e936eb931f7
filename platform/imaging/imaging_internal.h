/*
 * imaging_internal.h: what the files of the imaging library share, private to it.
 *
 *   image_size_check      refuse sizes outside 1..32,767 or whose row or image size overflows
 *   page_size_check       refuse the size a file's header gives beyond the page limits
 *                         (page_limits.h), with the size in the message; before any decoding.
 *                         The pixel area counts only inside a PageLimits scope that is on
 *   PageLimits            for its lifetime, whether the load in progress is held to the area
 *   row_bytes             row length in memory of a width and depth (4-byte aligned)
 *   bitmap_allocate       a fresh image into a record (zeroed, default palette), old one kept
 *                         by the caller until success
 *   bitmap_allocate_uncleared  the same with only the bytes behind each row's pixels zeroed,
 *                         for a decoder that writes every pixel of every row (a page's clearing
 *                         was a tenth of reading it)
 *   bitmap_allocate_room  nothing cleared, in a buffer of at least the bytes asked for: a decoder
 *                         that first fills the buffer with its own data and then writes every
 *                         row with its padding
 *   bitmap_replace        move a decoded record into the caller's, freeing the caller's image
 *   bitmap_pixel_luminance, bitmap_white_value, bitmap_black_index
 *   imaging_message       send a decoder message to the handler and keep it as the last one
 *   StatusTicker          calls the status callback once per percent; false when stopped
 *   decode_* / encode_*   the codecs of each format, over bytes in memory or a file descriptor
 *   ByteWriter            a growing byte buffer for the encoders that build their file in memory
 */
#ifndef QUILLORA_PLATFORM_IMAGING_IMAGING_INTERNAL_H
#define QUILLORA_PLATFORM_IMAGING_IMAGING_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/bitmap.h"

namespace imaging {

int32_t image_size_check(int64_t width, int64_t height, int32_t bits_per_pixel);
int32_t page_size_check(const char *module, int64_t width, int64_t height);
class PageLimits {
 public:
  explicit PageLimits(bool on);
  ~PageLimits();
  PageLimits(const PageLimits &) = delete;
  PageLimits &operator=(const PageLimits &) = delete;

 private:
  bool before_;
};
int32_t row_bytes(int32_t width, int32_t bits_per_pixel);
int32_t bitmap_allocate(Bitmap *bitmap, int32_t width, int32_t height, int32_t bits_per_pixel);
int32_t bitmap_allocate_uncleared(Bitmap *bitmap, int32_t width, int32_t height, int32_t bits_per_pixel);
int32_t bitmap_allocate_room(Bitmap *bitmap, int32_t width, int32_t height, int32_t bits_per_pixel, size_t room);
void bitmap_replace(Bitmap *target, Bitmap *decoded);
void grey_palette(Bitmap *bitmap, int32_t bits_per_pixel);
int32_t bitmap_pixel_luminance(const Bitmap *bitmap, int32_t x, int32_t y);
/* Pixel value (palette index, or 0xFFFFFF for 24 bits) nearest to white. */
uint32_t bitmap_white_value(const Bitmap *bitmap);
/* 1-bit bitmaps: the bit value that is the darker of palette entries 0 and 1. */
int32_t bitmap_black_index(const Bitmap *bitmap);
/* bitmap_rotate by an angle that is not a quarter turn (shear_turn.cpp). */
int32_t bitmap_rotate_by_shears(Bitmap *bitmap, int32_t angle_hundredths);
/* Convert any bitmap to 24 bits into a fresh record. */
int32_t bitmap_to_colour(Bitmap *destination, const Bitmap *source);

void imaging_clear_message();
void imaging_message(const char *module, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

class StatusTicker {
 public:
  explicit StatusTicker(int64_t total) : total_(total > 0 ? total : 1) {}
  bool tick(int64_t done);  // false when the callback asked to stop
 private:
  int64_t total_;
  int32_t last_ = -1;
};

using ByteWriter = std::vector<uint8_t>;

/* The bytes in a new movable GlobalMem block; NULL when memory is short. */
GlobalMem global_block_from(const ByteWriter &bytes);
/* The fields of a one-page file's information. */
void fill_info(ImagingFileInfo *info, int32_t format, int64_t width, int64_t height,
               int32_t bits_per_pixel, int32_t x_res, int32_t y_res);

int32_t decode_tiff(const uint8_t *data, size_t size, int32_t page, Bitmap *out);
int32_t tiff_info(const uint8_t *data, size_t size, ImagingFileInfo *info);
int32_t decode_jpeg(const uint8_t *data, size_t size, Bitmap *out, ImagingFileInfo *info_only);
int32_t decode_png(const uint8_t *data, size_t size, Bitmap *out, ImagingFileInfo *info_only);
/* with_file_header: a ".bmp" file; without: a device-independent bitmap in memory. */
int32_t decode_bmp(const uint8_t *data, size_t size, bool with_file_header, Bitmap *out,
                   ImagingFileInfo *info_only);
int32_t decode_pcx(const uint8_t *data, size_t size, Bitmap *out, ImagingFileInfo *info_only);

/* TIFF writers over an open descriptor (closed by them). compression: libtiff's code. */
int32_t encode_tiff(int fd, const Bitmap *const *bitmaps, size_t count, int32_t format);
int32_t encode_jpeg(const Bitmap *bitmap, int32_t quality_factor, ByteWriter *out);
int32_t encode_pcx(const Bitmap *bitmap, ByteWriter *out);
int32_t jpeg_quality_from_factor(int32_t quality_factor);

}  // namespace imaging

#endif
