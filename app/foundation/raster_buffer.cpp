/*
 * raster_buffer.cpp: the raster buffer over the program's memory services.
 *
 *   raster_create, raster_destroy, raster_is_valid, raster_row, raster_put_row, raster_get_row,
 *   raster_width, raster_height, raster_bytes_per_line, raster_stride,
 *   raster_truncate, raster_lock, raster_unlock, raster_release
 *
 * Notes
 *  1. Sizes are computed in 64 bits and refused above 2^31 - 1 bytes (the largest block the
 *     record's 32-bit fields describe), so a large height x stride can never wrap into a small
 *     block that rows would then overrun.
 *  2. The block is locked at creation and stays locked until destroy; the row accessors take the
 *     address kept in the record, locking again only when it is missing.
 */
#include "app/foundation/raster_buffer.h"

#include <cstring>

#include "app/foundation/memory.h"

namespace {

constexpr int64_t kMaxBlock = 0x7FFFFFFF;

bool live(const RasterBuffer *r) { return r != nullptr && r->marker == RASTER_MAGIC; }

unsigned char *row_address(RasterBuffer *r, int32_t n) {
  if (!live(r) || n < 0 || n >= r->height) return nullptr;
  if (r->rows == nullptr) r->rows = static_cast<unsigned char *>(mem_lock(r->block));
  if (r->rows == nullptr) return nullptr;
  return r->rows + static_cast<size_t>(n) * static_cast<size_t>(r->stride);
}

}  // namespace

extern "C" RasterBuffer *raster_create(int32_t resolution, int32_t width, int32_t height,
                                       int32_t bytes_per_line) {
  if (width < 0 || height < 0 || bytes_per_line < 0) return nullptr;
  int64_t bpl = bytes_per_line != 0 ? bytes_per_line : (static_cast<int64_t>(width) + 7) / 8;
  int64_t stride = (bpl + 3) / 4 * 4;
  if (stride > kMaxBlock || (height != 0 && stride > kMaxBlock / height)) return nullptr;
  auto *r = static_cast<RasterBuffer *>(mem_alloc(sizeof(RasterBuffer)));
  if (r == nullptr) return nullptr;
  r->marker = RASTER_MAGIC;
  r->bytes_per_line = static_cast<int32_t>(bpl);
  r->x_resolution = resolution;
  r->y_resolution = resolution;
  r->width = width;
  r->height = height;
  r->stride = static_cast<int32_t>(stride);
  size_t size = static_cast<size_t>(height) * static_cast<size_t>(stride);
  r->block = mem_handle_alloc(size);
  if (r->block == nullptr) {
    raster_destroy(r);
    return nullptr;
  }
  r->rows = static_cast<unsigned char *>(mem_lock(r->block));
  std::memset(r->rows, 0, size);
  return r;
}

extern "C" int raster_destroy(RasterBuffer *r) {
  if (!live(r)) return -1;
  if (r->rows != nullptr) {
    mem_unlock(r->block);
    r->rows = nullptr;
  }
  if (r->block != nullptr) {
    mem_handle_free(r->block);
    r->block = nullptr;
  }
  r->marker = 0;
  mem_free(r);
  return 0;
}

extern "C" int raster_is_valid(const RasterBuffer *r) { return live(r) ? 1 : 0; }

extern "C" unsigned char *raster_row(RasterBuffer *r, int32_t n) { return row_address(r, n); }

extern "C" int raster_put_row(RasterBuffer *r, int32_t n, const void *source) {
  unsigned char *row = row_address(r, n);
  if (row == nullptr || source == nullptr) return -1;
  std::memcpy(row, source, static_cast<size_t>(r->bytes_per_line));
  return 1;
}

extern "C" int raster_get_row(RasterBuffer *r, int32_t n, void *destination) {
  unsigned char *row = row_address(r, n);
  if (row == nullptr || destination == nullptr) return -1;
  std::memcpy(destination, row, static_cast<size_t>(r->bytes_per_line));
  return 0;
}

extern "C" int32_t raster_width(const RasterBuffer *r) { return live(r) ? r->width : -1; }
extern "C" int32_t raster_height(const RasterBuffer *r) { return live(r) ? r->height : -1; }
extern "C" int32_t raster_bytes_per_line(const RasterBuffer *r) { return live(r) ? r->bytes_per_line : -1; }
extern "C" int32_t raster_stride(const RasterBuffer *r) { return live(r) ? r->stride : -1; }

extern "C" RasterBuffer *raster_truncate(RasterBuffer *r, int32_t rows) {
  if (live(r) && rows >= 0 && rows <= r->height) r->height = rows;
  return r;
}

extern "C" void raster_lock(RasterBuffer *) {}
extern "C" void raster_unlock(RasterBuffer *) {}
extern "C" int raster_release(RasterBuffer *) { return 0; }
