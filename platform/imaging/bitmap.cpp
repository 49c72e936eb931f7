/*
 * bitmap.cpp: the bitmap record and the operations on bitmaps in memory.
 *
 *   bitmap_init, bitmap_create, bitmap_create_uncleared, bitmap_free_image, bitmap_copy,
 *   bitmap_copy_rect, bitmap_crop_rows, bitmap_resize, bitmap_rotate, bitmap_to_bilevel,
 *   bitmap_invert, bitmap_access_begin, bitmap_access_end, bitmap_get_row, bitmap_put_row,
 *   bitmap_get_palette, bitmap_set_palette, bitmap_grey_order, bitmap_set_polygon_region,
 *   bitmap_free_region,
 *   bitmap_view_to_bitmap_point, bitmap_view_to_bitmap_rect,
 *   imaging_set_status_callback, imaging_set_message_handler, imaging_last_message
 *   internal: image_size_check, page_size_check, row_bytes, bitmap_allocate,
 *   bitmap_allocate_uncleared, bitmap_allocate_room, bitmap_replace, grey_palette,
 *   bitmap_pixel_luminance, bitmap_white_value, bitmap_black_index, bitmap_to_colour,
 *   imaging_message, StatusTicker
 *
 * Notes
 *  1. Pixels are reached through pixel_value / set_pixel_value, which know the four layouts
 *     (packed 1 bit, one byte per pixel for 2, 4 and 8 bits, three bytes for 24). Inversion,
 *     copies and row access work on bytes; the others go pixel by pixel, which is fast enough
 *     for the pages they see.
 *  2. Reduction (bitmap_resize) averages the box of source pixels that falls on each target
 *     pixel; a 1-bit target pixel is black when half or more of its box is black. Enlargement
 *     repeats pixels. 8-bit images whose palette is not a grey ramp take the box's first pixel,
 *     as an average of palette indexes means nothing.
 *  3. Quarter turns are exact; other angles are refused with IMAGING_ERROR_UNSUPPORTED (the
 *     page's skew correction straightens bilevel pages itself).
 *  4. A region is a mask of one byte per pixel. Building it tests only the pixels inside the
 *     polygon's bounding box: outside it no point can be inside or on the outline.
 */
#include "platform/imaging/bitmap.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <climits>
#include <new>
#include <utility>
#include <vector>

#include "platform/imaging/imaging_internal.h"

// Keeps images in memory and makes new ones from them by copying, scaling, turning or changing
// depth. A transform checks its source, allocates a fresh record, fills it pixel by pixel or row
// by row, and hands it over through bitmap_replace, so a refused size or a stop from the status
// callback leaves the destination as it was. The region mask hangs off a bitmap and is honoured by
// bitmap_copy_rect. Status callback, message handler and last message text are process-wide
// variables shared by all callers, with no locking, and g_page_limits is a shared switch for
// page_size_check.
struct ImagingRegion {
  int32_t width, height;
  std::vector<uint8_t> in;  // one byte per pixel, 1 inside
};

namespace imaging {
namespace {

ImagingStatusCallback g_status = nullptr;
void *g_status_user = nullptr;
ImagingMessageHandler g_message_handler = nullptr;
// Static storage, so this is an empty string until the first message; longer texts are cut to 511
// characters plus the terminator.
char g_last_message[512];

// The precondition of most public operations. A record that only borrows its pixels (allocated 0)
// counts as not live, and so does one after bitmap_free_image, although its width and height are
// still set.
inline bool is_live(const Bitmap *b) {
  return b != nullptr && b->allocated && b->data != nullptr && b->width > 0 && b->height > 0;
}

// Both factors are widened to size_t before the product, so the offset of a row deep in a large
// image does not overflow 32 bits. Neither y nor the record is checked.
inline uint8_t *row_at(const Bitmap *b, int32_t y) {
  return b->data + static_cast<size_t>(y) * static_cast<size_t>(b->bytes_per_line);
}

// Gives a palette index for depths up to 8, and for 24 bits a colour with blue in the low byte and
// red in bits 16 to 23. Coordinates are not checked; callers keep them inside the image.
uint32_t pixel_value(const Bitmap *b, int32_t x, int32_t y) {
  const uint8_t *row = row_at(b, y);
  switch (b->bits_per_pixel) {
    // The leftmost pixel is the top bit: x = 10 reads byte 1 and shifts it right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 24: {
      const uint8_t *p = row + 3 * static_cast<size_t>(x);
      return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
             (static_cast<uint32_t>(p[2]) << 16);
    }
    default: return row[x];
  }
}

// The inverse of pixel_value, with the same value format. In 1-bit images only the lowest bit of v
// counts, and the seven neighbours in the byte are kept.
void set_pixel_value(Bitmap *b, int32_t x, int32_t y, uint32_t v) {
  uint8_t *row = row_at(b, y);
  switch (b->bits_per_pixel) {
    case 1: {
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
      if (v & 1u) row[x >> 3] |= mask; else row[x >> 3] &= static_cast<uint8_t>(~mask);
      break;
    }
    case 24: {
      uint8_t *p = row + 3 * static_cast<size_t>(x);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      break;
    }
    default: row[x] = static_cast<uint8_t>(v);
  }
}

// Weights of red, green and blue in thousandths, with 500 added to round to nearest. They sum to
// 1000, so white gives exactly 255; pure red gives (76245 + 500) / 1000 = 76.
inline int32_t luminance(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<int32_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

int32_t entry_luminance(const Bitmap *b, uint32_t index) {
  // An index past the palette counts as black, which also keeps a stray pixel value from reading
  // outside the used entries.
  if (index >= b->palette_size) return 0;
  const BitmapRgb &c = b->palette[index];
  return luminance(c.red, c.green, c.blue);
}

// Copy everything but the pixels from one record into a fresh one of another size.
void copy_description(Bitmap *to, const Bitmap *from) {
  // The region is left out on purpose of size: a mask fits only the width and height it was built
  // for. Depth and row length are already set by the allocation.
  to->x_res = from->x_res;
  to->y_res = from->y_res;
  to->palette_size = from->palette_size;
  std::memcpy(to->palette, from->palette, sizeof to->palette);
}

// A fresh image for an operation that makes a new bitmap from a live source: same depth,
// palette and resolution, another size. The caller frees it or hands it over.
int32_t derived_image(Bitmap *fresh, const Bitmap *destination, const Bitmap *source,
                      int32_t width, int32_t height) {
  // Source and destination must differ, because the handover frees the destination's pixels.
  if (destination == nullptr || destination == source || !is_live(source))
    return IMAGING_ERROR_UNSUPPORTED;
  const int32_t r = bitmap_allocate(fresh, width, height, source->bits_per_pixel);
  if (r == IMAGING_OK) copy_description(fresh, source);
  return r;
}

// Tells whether palette indexes are proportional to brightness, so that averaging them is
// meaningful. For 2 bits a rising ramp is 0, 85, 170, 255 and a falling one the reverse; one
// differing entry is enough to fail.
bool palette_is_grey_ramp(const Bitmap *b, bool falling) {
  if (b->bits_per_pixel > 8) return false;
  const int32_t n = 1 << b->bits_per_pixel;
  if (b->palette_size < n) return false;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = i * 255 / (n - 1);
    const int32_t want = falling ? 255 - v : v;
    const BitmapRgb &c = b->palette[i];
    if (c.red != want || c.green != want || c.blue != want) return false;
  }
  return true;
}

}  // namespace

// Takes 64-bit sizes so that a caller's large value is compared before it is narrowed. It reports
// nothing through imaging_message, unlike page_size_check.
int32_t image_size_check(int64_t width, int64_t height, int32_t bits_per_pixel) {
  if (width < 1 || height < 1 || width > IMAGING_MAX_SIDE || height > IMAGING_MAX_SIDE)
    return IMAGING_ERROR_UNSUPPORTED;
  switch (bits_per_pixel) {
    case 1: case 2: case 4: case 8: case 24: break;
    default: return IMAGING_ERROR_UNSUPPORTED;
  }
  return IMAGING_OK;
}

namespace {
bool g_page_limits = false;  // the load in progress is held to IMAGING_MAX_PIXELS
}  // namespace

// Scoped switch: the constructor remembers the earlier setting and the destructor puts it back, so
// nested scopes unwind correctly and an early return cannot leave the limit on.
PageLimits::PageLimits(bool on) : before_(g_page_limits) { g_page_limits = on; }
PageLimits::~PageLimits() { g_page_limits = before_; }

int32_t page_size_check(const char *module, int64_t width, int64_t height) {
  if (width < 1 || height < 1) {
    imaging_message(module, "the image gives a size of %lld x %lld pixels", static_cast<long long>(width),
                    static_cast<long long>(height));
    return IMAGING_ERROR_UNSUPPORTED;
  }
  // The pixel product is formed only after both sides passed the side limit. The total is checked
  // only inside a PageLimits(true) scope; the side limit applies in either case.
  if (width > IMAGING_MAX_SIDE || height > IMAGING_MAX_SIDE ||
      (g_page_limits && width * height > IMAGING_MAX_PIXELS)) {
    imaging_message(module,
                    "the image of %lld x %lld pixels is too large: a page may have at most %lld "
                    "million pixels and %d pixels a side",
                    static_cast<long long>(width), static_cast<long long>(height),
                    IMAGING_MAX_PIXELS / 1000000, static_cast<int>(IMAGING_MAX_SIDE));
    return IMAGING_ERROR_UNSUPPORTED;
  }
  return IMAGING_OK;
}

// Rows are padded to a multiple of four bytes. A 1-bit row of 10 pixels needs 2 bytes and takes 4;
// a 24-bit row of 5 pixels needs 15 and takes 16. The sum is done in 64 bits, as width times 3 may
// pass 32.
int32_t row_bytes(int32_t width, int32_t bits_per_pixel) {
  const int64_t bytes = bits_per_pixel == 1    ? (static_cast<int64_t>(width) + 7) / 8
                        : bits_per_pixel == 24 ? static_cast<int64_t>(width) * 3
                                               : width;
  return static_cast<int32_t>((bytes + 3) & ~int64_t{3});
}

// Fills a rising ramp from 0 to 255, the same formula palette_is_grey_ramp tests. For 4 bits the
// step is 17. It divides by n - 1, so the depth must be at least 1, and at most 8 for the index to
// fit.
void grey_palette(Bitmap *b, int32_t bits_per_pixel) {
  const int32_t n = 1 << bits_per_pixel;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
    b->palette[i] = BitmapRgb{v, v, v, 0};
  }
  b->palette_size = static_cast<uint16_t>(n);
}

namespace {

// bitmap_allocate, bitmap_allocate_uncleared and bitmap_allocate_room: the image cleared whole,
// only the bytes behind each row's pixels, or nothing (in a buffer of at least `room` bytes).
enum class Clear { all, pads, none };
int32_t allocate(Bitmap *b, int32_t width, int32_t height, int32_t bits_per_pixel, Clear clear, size_t room = 0) {
  const int32_t checked = image_size_check(width, height, bits_per_pixel);
  if (checked != IMAGING_OK) return checked;
  // Wipes the record without freeing anything, so b must not own an image. It comes after the size
  // check: on a refused size the record is not touched at all, not even initialised.
  bitmap_init(b);
  const int32_t bpl = row_bytes(width, bits_per_pixel);
  const size_t bytes = static_cast<size_t>(bpl) * static_cast<size_t>(height);
  if (clear == Clear::all) {
    b->data = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(bpl), static_cast<size_t>(height)));
  } else {
    // The room only enlarges the buffer; width, height and bytes_per_line still describe the image
    // alone.
    b->data = static_cast<uint8_t *>(std::malloc(std::max(bytes, room)));
    // With 24 bits and width 5, used is (120 + 7) / 8 = 15 of 16 bytes, so one byte per row is
    // cleared. The caller must write the pixels themselves before reading them.
    const size_t used = (static_cast<size_t>(width) * bits_per_pixel + 7) / 8;
    for (int32_t y = 0; clear == Clear::pads && b->data != nullptr && y < height; ++y)
      std::memset(b->data + static_cast<size_t>(y) * bpl + used, 0, static_cast<size_t>(bpl) - used);
  }
  // On this path the record is initialised but empty, with allocated still 0, so freeing it is
  // harmless.
  if (b->data == nullptr) return IMAGING_ERROR_MEMORY;
  b->width = width;
  b->height = height;
  b->bits_per_pixel = bits_per_pixel;
  b->bytes_per_line = bpl;
  b->allocated = 1;
  // In a new bilevel image 0 is white and 1 is black, so a cleared buffer is a blank page. With
  // the grey ramps of 2, 4 and 8 bits a cleared buffer is black instead. A 24-bit image keeps
  // palette_size 0.
  if (bits_per_pixel == 1) {
    b->palette[0] = BitmapRgb{255, 255, 255, 0};
    b->palette[1] = BitmapRgb{0, 0, 0, 0};
    b->palette_size = 2;
  } else if (bits_per_pixel <= 8) {
    grey_palette(b, bits_per_pixel);
  }
  return IMAGING_OK;
}

}  // namespace

int32_t bitmap_allocate(Bitmap *b, int32_t width, int32_t height, int32_t bits_per_pixel) {
  return allocate(b, width, height, bits_per_pixel, Clear::all);
}

int32_t bitmap_allocate_uncleared(Bitmap *b, int32_t width, int32_t height, int32_t bits_per_pixel) {
  return allocate(b, width, height, bits_per_pixel, Clear::pads);
}

int32_t bitmap_allocate_room(Bitmap *b, int32_t width, int32_t height, int32_t bits_per_pixel, size_t room) {
  return allocate(b, width, height, bits_per_pixel, Clear::none, room);
}

// Moves ownership: the target's region and pixels are released, then the whole record is taken
// over and decoded gives up the buffer, so it is not freed twice. The target must have been
// initialised, since its region, allocated and data fields are read first. The target also loses
// its old region, as a fresh record carries none.
void bitmap_replace(Bitmap *target, Bitmap *decoded) {
  bitmap_free_region(target);
  if (target->allocated) std::free(target->data);
  *target = *decoded;
  decoded->data = nullptr;
  decoded->allocated = 0;
}

// Brings every depth to one brightness scale from 0 to 255, so callers can compare with 128
// whatever the layout or palette order.
int32_t bitmap_pixel_luminance(const Bitmap *b, int32_t x, int32_t y) {
  const uint32_t v = pixel_value(b, x, y);
  if (b->bits_per_pixel == 24) return luminance((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return entry_luminance(b, v);
}

// Finds the pixel value to use as background: the brightest palette entry, the lowest index on a
// tie, and 0 when the palette is empty. White need not be index 0 or 255, so callers ask rather
// than assume.
uint32_t bitmap_white_value(const Bitmap *b) {
  if (b->bits_per_pixel == 24) return 0xFFFFFF;
  uint32_t best = 0;
  int32_t best_lum = -1;
  for (uint32_t i = 0; i < b->palette_size; ++i) {
    const int32_t lum = entry_luminance(b, i);
    if (lum > best_lum) best_lum = lum, best = i;
  }
  return best;
}

// For 1-bit images, whose palette may run either way. Two equally bright entries give 1.
int32_t bitmap_black_index(const Bitmap *b) {
  return entry_luminance(b, 1) <= entry_luminance(b, 0) ? 1 : 0;
}

// The destination is overwritten without being freed, so it must not own an image or a region. The
// source is not checked for being live, and its region is not carried over.
int32_t bitmap_to_colour(Bitmap *destination, const Bitmap *source) {
  Bitmap out;
  const int32_t r = bitmap_allocate(&out, source->width, source->height, 24);
  if (r != IMAGING_OK) return r;
  out.x_res = source->x_res;
  out.y_res = source->y_res;
  for (int32_t y = 0; y < source->height; ++y) {
    uint8_t *dst = row_at(&out, y);
    for (int32_t x = 0; x < source->width; ++x, dst += 3) {
      const uint32_t v = pixel_value(source, x, y);
      if (source->bits_per_pixel == 24) {
        dst[0] = static_cast<uint8_t>(v), dst[1] = static_cast<uint8_t>(v >> 8),
        dst[2] = static_cast<uint8_t>(v >> 16);
      } else if (v < source->palette_size) {
        const BitmapRgb &c = source->palette[v];
        dst[0] = c.blue, dst[1] = c.green, dst[2] = c.red;
      }
    }
  }
  *destination = out;
  return IMAGING_OK;
}

// The block is movable, so its address is valid only between lock and unlock. The caller receives
// it unlocked and owns it; null means the allocation failed.
GlobalMem global_block_from(const ByteWriter &bytes) {
  GlobalMem block = global_alloc(GLOBAL_MOVABLE, bytes.size());
  if (block == nullptr) return nullptr;
  std::memcpy(global_lock(block), bytes.data(), bytes.size());
  global_unlock(block);
  return block;
}

void fill_info(ImagingFileInfo *info, int32_t format, int64_t width, int64_t height,
               int32_t bits_per_pixel, int32_t x_res, int32_t y_res) {
  info->format = format;
  // A size that is not positive or does not fit 32 bits is reported as 0 instead of a wrapped
  // number: 3,000,000,000 gives 0.
  info->width = width > 0 && width <= INT32_MAX ? static_cast<int32_t>(width) : 0;
  info->height = height > 0 && height <= INT32_MAX ? static_cast<int32_t>(height) : 0;
  info->bits_per_pixel = bits_per_pixel;
  info->x_res = x_res;
  info->y_res = y_res;
  info->pages = 1;
}

void imaging_clear_message() { g_last_message[0] = '\0'; }

// Formats into the one shared buffer, then passes that same buffer to the handler. The handler
// must copy the text if it wants it past the next message.
void imaging_message(const char *module, const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_last_message, sizeof g_last_message, format, args);
  va_end(args);
  if (g_message_handler != nullptr) g_message_handler(module, g_last_message);
}

// Answers false when the callback returns 0, which asks the operation to stop. The callback runs
// only when the whole percentage changes: with 1000 rows, once every 10 rows. The total must not
// be 0. The loops here pass row numbers below the total, so they report at most 99.
bool StatusTicker::tick(int64_t done) {
  if (g_status == nullptr) return true;
  const int32_t percent = static_cast<int32_t>(done * 100 / total_);
  if (percent == last_) return true;
  last_ = percent;
  return g_status(percent, g_status_user) != 0;
}

namespace {

// bitmap_create and bitmap_create_uncleared.
int32_t create(Bitmap *bitmap, int32_t width, int32_t height, int32_t bits_per_pixel, bool clear) {
  if (bitmap == nullptr) return IMAGING_ERROR_UNSUPPORTED;
  // Narrower than the allocation below it: 2 and 4 bits are refused here though bitmap_allocate
  // takes them. A depth of 0 asks for the default of 8.
  if (bits_per_pixel != 0 && bits_per_pixel != 1 && bits_per_pixel != 8 && bits_per_pixel != 24)
    return IMAGING_ERROR_UNSUPPORTED;
  Bitmap fresh;
  const int32_t bits = bits_per_pixel == 0 ? 8 : bits_per_pixel;
  const int32_t r =
      clear ? bitmap_allocate(&fresh, width, height, bits) : bitmap_allocate_uncleared(&fresh, width, height, bits);
  if (r != IMAGING_OK) return r;
  // Reached only on success, so a failed create leaves the caller's old image in place.
  bitmap_replace(bitmap, &fresh);
  return IMAGING_OK;
}

}  // namespace

}  // namespace imaging

using namespace imaging;

extern "C" {

// Must run on a new record before other calls free or replace its contents. On a record that owns
// an image it would lose the buffer, as nothing is freed.
void bitmap_init(Bitmap *bitmap) {
  if (bitmap == nullptr) return;
  std::memset(bitmap, 0, sizeof *bitmap);
  bitmap->order = BITMAP_ORDER_TOP_DOWN;
}

int32_t bitmap_create(Bitmap *bitmap, int32_t width, int32_t height, int32_t bits_per_pixel) {
  return create(bitmap, width, height, bits_per_pixel, true);
}

int32_t bitmap_create_uncleared(Bitmap *bitmap, int32_t width, int32_t height, int32_t bits_per_pixel) {
  return create(bitmap, width, height, bits_per_pixel, false);
}

// May be called again on the same record, since the pointers are cleared. Pixels the record does
// not own are left to their owner. Size, palette and resolution stay readable.
int32_t bitmap_free_image(Bitmap *bitmap) {
  if (bitmap == nullptr) return IMAGING_ERROR_UNSUPPORTED;
  bitmap_free_region(bitmap);
  if (bitmap->allocated) std::free(bitmap->data);
  bitmap->data = nullptr;
  bitmap->allocated = 0;
  return IMAGING_OK;
}

int32_t bitmap_copy(Bitmap *destination, const Bitmap *source) {
  // Copying a live bitmap onto itself is already done; this must come before derived_image, which
  // refuses equal source and destination.
  if (destination != nullptr && destination == source && is_live(source)) return IMAGING_OK;
  Bitmap fresh;
  const int32_t r = derived_image(&fresh, destination, source, source->width, source->height);
  if (r != IMAGING_OK) return r;
  // Copies whole rows with their padding in one block, which relies on the source's row length
  // being the one row_bytes gives for its width and depth. The region is not copied.
  std::memcpy(fresh.data, source->data,
              static_cast<size_t>(source->bytes_per_line) * static_cast<size_t>(source->height));
  bitmap_replace(destination, &fresh);
  return IMAGING_OK;
}

// The rectangle may reach outside the source: with left = -2 and width = 5 the first two columns
// come out white. Pixels outside the source's region become white as well; without a region all of
// the source counts.
int32_t bitmap_copy_rect(Bitmap *destination, const Bitmap *source, int32_t left, int32_t top,
                         int32_t width, int32_t height) {
  Bitmap fresh;
  const int32_t r = derived_image(&fresh, destination, source, width, height);
  if (r != IMAGING_OK) return r;
  const uint32_t white = bitmap_white_value(source);
  for (int32_t y = 0; y < height; ++y) {
    // Added in 64 bits, so a large offset cannot wrap round into the valid range.
    const int64_t sy = static_cast<int64_t>(top) + y;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = static_cast<int64_t>(left) + x;
      const ImagingRegion *region = static_cast<const ImagingRegion *>(source->region);
      const bool inside = sx >= 0 && sy >= 0 && sx < source->width && sy < source->height &&
                          (region == nullptr ||
                           region->in[static_cast<size_t>(sy) * region->width + static_cast<size_t>(sx)]);
      set_pixel_value(&fresh, x, y,
                      inside ? pixel_value(source, static_cast<int32_t>(sx), static_cast<int32_t>(sy))
                             : white);
    }
  }
  bitmap_replace(destination, &fresh);
  return IMAGING_OK;
}

// Drops rows from the bottom without moving or shrinking the buffer. A region keeps its old height
// until bitmap_set_polygon_region notices the difference and builds a new one.
int32_t bitmap_crop_rows(Bitmap *bitmap, int32_t rows) {
  if (!is_live(bitmap) || rows < 1 || rows > bitmap->height) return IMAGING_ERROR_UNSUPPORTED;
  bitmap->height = rows;
  return IMAGING_OK;
}

int32_t bitmap_resize(Bitmap *destination, const Bitmap *source, int32_t width, int32_t height) {
  Bitmap fresh;
  const int32_t r = derived_image(&fresh, destination, source, width, height);
  if (r != IMAGING_OK) return r;
  const int32_t bits = source->bits_per_pixel;
  // A rising or a falling ramp will do, as the mean index stands for the mean grey in both.
  const bool average = bits == 24 || bits == 1 || palette_is_grey_ramp(source, false) ||
                       palette_is_grey_ramp(source, true);
  // Follows the palette instead of assuming 1, as the result keeps the source's palette.
  const uint32_t black = bits == 1 ? static_cast<uint32_t>(bitmap_black_index(source)) : 0;
  const int64_t sw = source->width, sh = source->height;
  StatusTicker ticker(height);
  for (int32_t y = 0; y < height; ++y) {
    if (!ticker.tick(y)) {
      // Freeing the pixels is enough, as the fresh record has no region. The destination has not
      // been touched yet.
      std::free(fresh.data);
      return IMAGING_ERROR_STOPPED;
    }
    // Box edges are scaled row numbers, so neighbouring boxes meet without gap or overlap.
    // Reducing 10 rows to 4 gives 0-2, 2-5, 5-7 and 7-10, the end excluded. The product is 64-bit
    // because sh is.
    const int32_t y0 = static_cast<int32_t>(y * sh / height);
    int32_t y1 = static_cast<int32_t>((y + 1) * sh / height);
    // When enlarging, a box can be empty; one source row is then used. From 2 rows to 4, the
    // targets take source rows 0, 0, 1, 1.
    if (y1 <= y0) y1 = y0 + 1;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t x0 = static_cast<int32_t>(x * sw / width);
      int32_t x1 = static_cast<int32_t>((x + 1) * sw / width);
      if (x1 <= x0) x1 = x0 + 1;
      if (!average || (x1 == x0 + 1 && y1 == y0 + 1)) {
        set_pixel_value(&fresh, x, y, pixel_value(source, x0, y0));
        continue;
      }
      uint64_t sum[3] = {0, 0, 0};
      uint64_t count = 0;
      for (int32_t sy = y0; sy < y1; ++sy)
        for (int32_t sx = x0; sx < x1; ++sx, ++count) {
          const uint32_t v = pixel_value(source, sx, sy);
          if (bits == 1) sum[0] += v == black ? 1 : 0;
          else if (bits == 24) sum[0] += v & 0xFF, sum[1] += (v >> 8) & 0xFF, sum[2] += v >> 16;
          else sum[0] += v;
        }
      uint32_t v;
      // Half black is enough: 2 of 4 gives 4 >= 4, so black, while 1 of 3 gives 2 >= 3, so white.
      // This favours thin strokes.
      if (bits == 1) v = 2 * sum[0] >= count ? black : 1 - black;
      else if (bits == 24)
        v = static_cast<uint32_t>((sum[0] + count / 2) / count) |
            static_cast<uint32_t>((sum[1] + count / 2) / count) << 8 |
            static_cast<uint32_t>((sum[2] + count / 2) / count) << 16;
      else v = static_cast<uint32_t>((sum[0] + count / 2) / count);
      set_pixel_value(&fresh, x, y, v);
    }
  }
  bitmap_replace(destination, &fresh);
  return IMAGING_OK;
}

int32_t bitmap_rotate(Bitmap *bitmap, int32_t angle_hundredths) {
  if (!is_live(bitmap)) return IMAGING_ERROR_UNSUPPORTED;
  int32_t angle = angle_hundredths % 36000;
  // The remainder keeps the sign of the angle, so -9000 becomes 27000, a quarter turn
  // counter-clockwise.
  if (angle < 0) angle += 36000;
  if (angle == 0) return IMAGING_OK;
  // The angle passed on is already reduced to 1 to 35999 hundredths of a degree.
  if (angle != 9000 && angle != 18000 && angle != 27000) return bitmap_rotate_by_shears(bitmap, angle);
  const int32_t w = bitmap->width, h = bitmap->height;
  const bool quarter = angle != 18000;
  Bitmap fresh;
  int32_t r = bitmap_allocate(&fresh, quarter ? h : w, quarter ? w : h, bitmap->bits_per_pixel);
  if (r != IMAGING_OK) return r;
  copy_description(&fresh, bitmap);
  // After a quarter turn the old horizontal direction is vertical, so the two resolutions change
  // places with the sides.
  if (quarter) std::swap(fresh.x_res, fresh.y_res);
  StatusTicker ticker(fresh.height);
  for (int32_t ny = 0; ny < fresh.height; ++ny) {
    if (!ticker.tick(ny)) {
      std::free(fresh.data);
      return IMAGING_ERROR_STOPPED;
    }
    for (int32_t nx = 0; nx < fresh.width; ++nx) {
      int32_t ox, oy;
      // Maps each new pixel back to its old place, so no target is missed. With w = 3 and h = 2
      // turned clockwise, new (0, 0) comes from old (0, 1) and new (1, 0) from old (0, 0): the old
      // top left ends at the top right.
      if (angle == 9000) ox = ny, oy = h - 1 - nx;          // clockwise
      else if (angle == 27000) ox = w - 1 - ny, oy = nx;    // counter-clockwise
      else ox = w - 1 - nx, oy = h - 1 - ny;
      set_pixel_value(&fresh, nx, ny, pixel_value(bitmap, ox, oy));
    }
  }
  bitmap_replace(bitmap, &fresh);
  return IMAGING_OK;
}

int32_t bitmap_to_bilevel(Bitmap *destination, const Bitmap *source) {
  if (destination == nullptr || destination == source || !is_live(source))
    return IMAGING_ERROR_UNSUPPORTED;
  Bitmap fresh;
  int32_t r = bitmap_allocate(&fresh, source->width, source->height, 1);
  if (r != IMAGING_OK) return r;
  fresh.x_res = source->x_res;
  fresh.y_res = source->y_res;
  // A 1-bit source is not simply copied, because its palette may have black at 0; the output has
  // black at 1. Only black pixels are written, as the fresh image is already white.
  if (source->bits_per_pixel == 1) {
    for (int32_t y = 0; y < source->height; ++y)
      for (int32_t x = 0; x < source->width; ++x)
        if (bitmap_pixel_luminance(source, x, y) < 128) set_pixel_value(&fresh, x, y, 1);
  } else {
    // A byte or three a pixel: each row's pixels told black by a table of the palette's entries
    // (or the colour's luminance), eight to an output byte.
    bool black[256];
    // Computed once to spare a luminance per pixel. Entries past the palette are black, as in
    // entry_luminance. For 24-bit sources the table is not consulted.
    for (uint32_t i = 0; i < 256; ++i) black[i] = entry_luminance(source, i) < 128;
    const bool colour = source->bits_per_pixel == 24;
    for (int32_t y = 0; y < source->height; ++y) {
      const uint8_t *in = row_at(source, y);
      uint8_t *out = row_at(&fresh, y);
      for (int32_t x0 = 0; x0 < source->width; x0 += 8) {
        // The last group may be short: for width 10 it has 2 pixels, which fill the top two bits
        // and leave the rest 0.
        const int32_t n = std::min<int32_t>(8, source->width - x0);
        unsigned byte = 0;
        for (int32_t k = 0; k < n; ++k) {
          const uint8_t *p = colour ? in + 3 * static_cast<size_t>(x0 + k) : in + x0 + k;
          // Bytes are stored blue, green, red, hence the reversed order. Grey 127 becomes black
          // and 128 white.
          const bool ink = colour ? luminance(p[2], p[1], p[0]) < 128 : black[p[0]];
          byte |= static_cast<unsigned>(ink) << (7 - k);
        }
        out[x0 / 8] = static_cast<uint8_t>(byte);
      }
    }
  }
  bitmap_replace(destination, &fresh);
  return IMAGING_OK;
}

// Changes pixel values in place and leaves the palette alone, so the picture looks inverted only
// as far as the palette mirrors itself. Padding bytes are not touched.
int32_t bitmap_invert(Bitmap *bitmap) {
  if (!is_live(bitmap)) return IMAGING_ERROR_UNSUPPORTED;
  const int32_t bits = bitmap->bits_per_pixel;
  const int32_t used = bits == 1 ? (bitmap->width + 7) / 8
                       : bits == 24 ? bitmap->width * 3 : bitmap->width;
  // The highest value of a pixel at 2 or 4 bits, which still has a byte of its own. At 1 bit,
  // subtracting from 255 flips all eight pixels of a byte.
  const uint8_t full = bits == 2 ? 3 : bits == 4 ? 15 : 255;
  // For width 10, 0xFF00 >> 2 is 0x3FC0, whose low byte 0xC0 keeps the two real pixels of the last
  // byte.
  const uint8_t tail_mask =
      bits == 1 && (bitmap->width & 7) ? static_cast<uint8_t>(0xFF00u >> (bitmap->width & 7)) : 0xFF;
  for (int32_t y = 0; y < bitmap->height; ++y) {
    uint8_t *row = row_at(bitmap, y);
    for (int32_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(full - row[i]);
    if (bits == 1) row[used - 1] &= tail_mask;  // bits past the width stay 0
  }
  return IMAGING_OK;
}

// Only tests that the bitmap is live; there is no lock or count, so begin and end change nothing
// in the record.
int32_t bitmap_access_begin(Bitmap *bitmap) {
  return is_live(bitmap) ? IMAGING_OK : IMAGING_ERROR_UNSUPPORTED;
}

int32_t bitmap_access_end(Bitmap *bitmap) {
  return is_live(bitmap) ? IMAGING_OK : IMAGING_ERROR_UNSUPPORTED;
}

// Copies the row as stored, padding included if asked for, and returns the number of bytes copied.
// A request longer than the row is cut to bytes_per_line, so the rest of the buffer stays as it
// was.
int32_t bitmap_get_row(const Bitmap *bitmap, void *buffer, int32_t row, int32_t bytes) {
  if (!is_live(bitmap) || buffer == nullptr || row < 0 || row >= bitmap->height || bytes < 0)
    return IMAGING_ERROR_UNSUPPORTED;
  const int32_t n = bytes < bitmap->bytes_per_line ? bytes : bitmap->bytes_per_line;
  std::memcpy(buffer, row_at(bitmap, row), static_cast<size_t>(n));
  return n;
}

int32_t bitmap_put_row(Bitmap *bitmap, const void *buffer, int32_t row, int32_t bytes) {
  if (!is_live(bitmap) || buffer == nullptr || row < 0 || row >= bitmap->height || bytes < 0)
    return IMAGING_ERROR_UNSUPPORTED;
  // Surplus bytes from the caller are ignored, so a write cannot run into the next row. A shorter
  // count leaves the row's tail unchanged.
  const int32_t n = bytes < bitmap->bytes_per_line ? bytes : bitmap->bytes_per_line;
  std::memcpy(row_at(bitmap, row), buffer, static_cast<size_t>(n));
  return n;
}

// The range must lie within the entries in use, not merely within what the depth allows.
int32_t bitmap_get_palette(const Bitmap *bitmap, int32_t first, int32_t count, BitmapRgb *out) {
  if (bitmap == nullptr || out == nullptr || first < 0 || count < 0 ||
      first + count > bitmap->palette_size)
    return IMAGING_ERROR_UNSUPPORTED;
  std::memcpy(out, bitmap->palette + first, static_cast<size_t>(count) * sizeof *out);
  return IMAGING_OK;
}

int32_t bitmap_set_palette(Bitmap *bitmap, int32_t first, int32_t count, const BitmapRgb *in) {
  if (bitmap == nullptr || in == nullptr || first < 0 || count < 0 ||
      bitmap->bits_per_pixel > 8 || first + count > (1 << bitmap->bits_per_pixel))
    return IMAGING_ERROR_UNSUPPORTED;
  std::memcpy(bitmap->palette + first, in, static_cast<size_t>(count) * sizeof *in);
  // The palette can grow up to the number of values the depth has, but never shrinks here. Entries
  // skipped between the old end and first keep what they held.
  if (first + count > bitmap->palette_size) bitmap->palette_size = static_cast<uint16_t>(first + count);
  return IMAGING_OK;
}

// A new 1-bit image answers falling, since 0 is white, and a new 8-bit image rising.
int32_t bitmap_grey_order(const Bitmap *bitmap) {
  if (bitmap == nullptr) return BITMAP_NOT_GREY;
  if (palette_is_grey_ramp(bitmap, false)) return BITMAP_GREY_RISING;
  if (palette_is_grey_ramp(bitmap, true)) return BITMAP_GREY_FALLING;
  return BITMAP_NOT_GREY;
}

int32_t bitmap_set_polygon_region(Bitmap *bitmap, const int16_t *coordinates, int32_t count,
                                  int32_t combine, ImagingPointTest test) {
  // The count is of numbers, not points, so it must be even, and 4 means two points.
  if (!is_live(bitmap) || coordinates == nullptr || count < 4 || (count & 1) || test == nullptr ||
      (combine != IMAGING_REGION_ADD && combine != IMAGING_REGION_REPLACE))
    return IMAGING_ERROR_UNSUPPORTED;
  auto *region = static_cast<ImagingRegion *>(bitmap->region);
  // A mask built for another size cannot be indexed with this bitmap's coordinates, so it is
  // dropped even when adding. Otherwise adding only sets bytes to 1, which joins the polygons.
  if (region != nullptr && (combine == IMAGING_REGION_REPLACE || region->width != bitmap->width ||
                            region->height != bitmap->height)) {
    bitmap_free_region(bitmap);
    region = nullptr;
  }
  if (region == nullptr) {
    region = new (std::nothrow) ImagingRegion{bitmap->width, bitmap->height, {}};
    if (region == nullptr) return IMAGING_ERROR_MEMORY;
    try {
      // The mask is attached to the bitmap only after this succeeds. On failure the bitmap has no
      // region, even if it had one that was replaced.
      region->in.assign(static_cast<size_t>(bitmap->width) * bitmap->height, 0);
    } catch (const std::bad_alloc &) {
      delete region;
      return IMAGING_ERROR_MEMORY;
    }
    bitmap->region = region;
  }
  // Note 4: the bounding box, x at even and y at odd indexes.
  int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  for (int32_t i = 0; i < count; ++i) {
    int32_t &low = i % 2 == 0 ? left : top, &high = i % 2 == 0 ? right : bottom;
    low = std::min<int32_t>(low, coordinates[i]);
    high = std::max<int32_t>(high, coordinates[i]);
  }
  // Clips the box to the image so the mask index stays in range. For a polygon wholly outside, low
  // exceeds high and the loops do not run; the new mask is then all 0, which excludes every pixel,
  // unlike having no region.
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, bitmap->width - 1), bottom = std::min(bottom, bitmap->height - 1);
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = left; x <= right; ++x)
      if (test(x, y, coordinates, count) != 0)
        region->in[static_cast<size_t>(y) * region->width + static_cast<size_t>(x)] = 1;
  return IMAGING_OK;
}

int32_t bitmap_free_region(Bitmap *bitmap) {
  if (bitmap == nullptr) return IMAGING_ERROR_UNSUPPORTED;
  // The cast gives delete the real type, so the mask's vector is destroyed too. Deleting null does
  // nothing, so a bitmap without a region is fine.
  delete static_cast<ImagingRegion *>(bitmap->region);
  bitmap->region = nullptr;
  return IMAGING_OK;
}

// View and bitmap coordinates are the same here: the values are left as they are and only the
// pointers are checked.
int32_t bitmap_view_to_bitmap_point(const Bitmap *bitmap, int32_t *x, int32_t *y) {
  return bitmap != nullptr && x != nullptr && y != nullptr ? IMAGING_OK : IMAGING_ERROR_UNSUPPORTED;
}

int32_t bitmap_view_to_bitmap_rect(const Bitmap *bitmap, int32_t *left, int32_t *top,
                                   int32_t *right, int32_t *bottom) {
  return bitmap != nullptr && left != nullptr && top != nullptr && right != nullptr &&
                 bottom != nullptr
             ? IMAGING_OK
             : IMAGING_ERROR_UNSUPPORTED;
}

// Returns the old callback, and its user value through previous_user, so a caller can put both
// back later. A null callback turns reporting off, and operations then run to the end.
ImagingStatusCallback imaging_set_status_callback(ImagingStatusCallback callback, void *user,
                                                  void **previous_user) {
  ImagingStatusCallback old = g_status;
  if (previous_user != nullptr) *previous_user = g_status_user;
  g_status = callback;
  g_status_user = user;
  return old;
}

ImagingMessageHandler imaging_set_message_handler(ImagingMessageHandler handler) {
  ImagingMessageHandler old = g_message_handler;
  g_message_handler = handler;
  return old;
}

// Points at the shared buffer, so the text changes with the next message or imaging_clear_message.
// Copy it to keep it.
const char *imaging_last_message(void) { return g_last_message; }

}  // extern "C"
