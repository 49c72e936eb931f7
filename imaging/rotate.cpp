/*
 * rotate.cpp: quarter and half turns of bilevel images and of box stores.
 *
 *   image_rotate_180, image_rotate_90, bitmap_rotate_180, bitmap_transpose32, boxes_rotate_90,
 *   boxes_rotate_180, rows_mirror_bytes
 *
 * Notes
 *  1. Half turn: each destination row is its source row read backwards, every byte through a
 *     bit reversal table. The row's padding (stride x 8 - width bits), now at the row's start, is
 *     removed by shifting the row left, first by whole bytes and then by the remaining bits with
 *     the carry taken from the next byte.
 *  2. Quarter turn: the source is cut into bands of 32 rows (the last band completed with zero
 *     words) and each band into 32-bit word columns. Each 32 x 32 block is transposed by five
 *     exchange stages (blocks of 16, 8, 4, 2 and 1 bits between word pairs), and its 32 words
 *     become 32 destination rows in the band's word column, from the bottom upward as the source
 *     column grows: destination row = stride x 8 - 1 - x for source column x. Words are read and
 *     written most significant byte first, so bit 31 is the leftmost pixel.
 */
#include "imaging/rotate.h"

#include <cstdint>
#include <cstring>

#include "imaging/box_store.h"
#include "imaging/imaging_error.h"

namespace {

struct ReverseTable {
  unsigned char v[256];
  constexpr ReverseTable() : v() {
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b) {
        if (i & (1 << b)) r |= 0x80 >> b;
      }
      v[i] = static_cast<unsigned char>(r);
    }
  }
};
constexpr ReverseTable kReverse;

inline uint32_t load_be32(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap32(v);
}

inline void store_be32(unsigned char *p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

/* Transposes a 32 x 32 bit block in place: bit 31 - j of a[i] trades places with bit 31 - i of
 * a[j]. */
void transpose32(uint32_t a[32]) {
  uint32_t m = 0x0000FFFFu;
  for (int j = 16; j != 0; j >>= 1, m ^= m << j) {
    for (int k = 0; k < 32; k = ((k | j) + 1) & ~j) {
      const uint32_t t = (a[k] ^ (a[k | j] >> j)) & m;
      a[k] ^= t;
      a[k | j] ^= t << j;
    }
  }
}

bool geometry_ok(const unsigned char *src, int width, int height, int stride) {
  return src != nullptr && width >= 0 && height >= 0 && stride >= 0 && stride % 4 == 0 &&
         static_cast<int64_t>(width) <= static_cast<int64_t>(stride) * 8;
}

template <typename F>
int for_each_box(RecordPool *store, F f) {
  if (store == nullptr) return -1;
  for (int i = pool_first(store); i >= 0; i = pool_next(store, i)) {
    f(*static_cast<BoxRecord *>(pool_record(store, i)));
  }
  return 0;
}

}  // namespace

extern "C" {

unsigned char *bitmap_rotate_180(const unsigned char *src, int width, int height, int stride,
                                 unsigned char *dst, size_t dst_size) {
  if (!geometry_ok(src, width, height, stride) || dst == nullptr) return nullptr;
  const size_t s = static_cast<size_t>(stride);
  if (dst_size < static_cast<size_t>(height) * s) return nullptr;
  const size_t pad = s * 8 - static_cast<size_t>(width);
  const size_t pad_bytes = pad / 8;
  const unsigned pad_bits = static_cast<unsigned>(pad % 8);
  for (int y = 0; y < height; ++y) {
    const unsigned char *in = src + static_cast<size_t>(height - 1 - y) * s;
    unsigned char *out = dst + static_cast<size_t>(y) * s;
    // Read backwards from the last byte that holds pixels, so the byte shift is done on the way.
    const size_t used = s - pad_bytes;
    for (size_t j = 0; j < used; ++j) out[j] = kReverse.v[in[used - 1 - j]];
    if (pad_bytes != 0) std::memset(out + used, 0, pad_bytes);
    if (pad_bits != 0) {
      for (size_t j = 0; j + 1 < used; ++j) {
        out[j] = static_cast<unsigned char>((out[j] << pad_bits) | (out[j + 1] >> (8 - pad_bits)));
      }
      if (used != 0) out[used - 1] = static_cast<unsigned char>(out[used - 1] << pad_bits);
    }
  }
  return dst;
}

unsigned char *bitmap_transpose32(const unsigned char *src, int width, int height, int stride,
                                  unsigned char *dst, size_t dst_size, int *out_stride) {
  if (!geometry_ok(src, width, height, stride) || dst == nullptr || out_stride == nullptr) return nullptr;
  const size_t bands = (static_cast<size_t>(height) + 31) / 32;
  const size_t words = static_cast<size_t>(stride) / 4;
  const size_t need = bands * words * 128;
  if (dst_size < need) return nullptr;
  const size_t dst_stride = bands * 4;
  const size_t dst_rows = static_cast<size_t>(stride) * 8;
  std::memset(dst, 0, need);
  uint32_t block[32];
  for (size_t b = 0; b < bands; ++b) {
    const size_t first_row = b * 32;
    const size_t rows = static_cast<size_t>(height) - first_row < 32 ? height - first_row : 32;
    for (size_t w = 0; w < words; ++w) {
      bool any = false;
      for (size_t i = 0; i < 32; ++i) {
        block[i] = i < rows ? load_be32(src + (first_row + i) * stride + 4 * w) : 0;
        any = any || block[i] != 0;
      }
      if (!any) continue;  // the destination is already clear
      transpose32(block);
      for (size_t j = 0; j < 32; ++j) {
        const size_t x = 32 * w + j;
        store_be32(dst + (dst_rows - 1 - x) * dst_stride + 4 * b, block[j]);
      }
    }
  }
  *out_stride = static_cast<int>(dst_stride);
  return dst + (dst_rows - static_cast<size_t>(width)) * dst_stride;
}

ImageRecord *image_rotate_180(const MemCallbacks *ops, const ImageRecord *record) {
  if (ops == nullptr || record == nullptr) return nullptr;
  if (!geometry_ok(record->rows, record->width, record->height, record->stride)) return nullptr;
  const size_t bytes = static_cast<size_t>(record->height) * record->stride;
  auto *turned = static_cast<ImageRecord *>(handle_alloc(ops, sizeof(ImageRecord) + bytes));
  if (turned == nullptr) {
    imaging_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_MEMORY);
    return nullptr;
  }
  *turned = *record;
  turned->rows = reinterpret_cast<unsigned char *>(turned + 1);
  bitmap_rotate_180(record->rows, record->width, record->height, record->stride, turned->rows, bytes);
  return turned;
}

ImageRecord *image_rotate_90(const MemCallbacks *ops, const ImageRecord *record) {
  if (ops == nullptr || record == nullptr) return nullptr;
  if (!geometry_ok(record->rows, record->width, record->height, record->stride)) return nullptr;
  const size_t bands = (static_cast<size_t>(record->height) + 31) / 32;
  const size_t bytes = bands * (record->stride / 4) * 128;
  auto *turned = static_cast<ImageRecord *>(handle_alloc(ops, sizeof(ImageRecord) + bytes));
  if (turned == nullptr) {
    imaging_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_MEMORY);
    return nullptr;
  }
  auto *block = reinterpret_cast<unsigned char *>(turned + 1);
  int new_stride = 0;
  unsigned char *first = bitmap_transpose32(record->rows, record->width, record->height,
                                            record->stride, block, bytes, &new_stride);
  if (first == nullptr) {
    handle_free(ops, turned);
    return nullptr;
  }
  turned->rows = first;
  turned->height = record->width;
  turned->width = record->height;
  turned->stride = static_cast<uint16_t>(new_stride);
  turned->resolution = record->resolution;
  turned->extra = record->extra;
  return turned;
}

int boxes_rotate_90(int side, RecordPool *store) {
  return for_each_box(store, [side](BoxRecord &b) {
    const int l = b.left, r = b.right, t = b.top, bo = b.bottom;
    b.left = static_cast<int16_t>(t);
    b.right = static_cast<int16_t>(bo);
    b.top = static_cast<int16_t>(side - r);
    b.bottom = static_cast<int16_t>(side - l);
  });
}

int boxes_rotate_180(int height, int width, RecordPool *store) {
  return for_each_box(store, [height, width](BoxRecord &b) {
    const int l = b.left, r = b.right, t = b.top, bo = b.bottom;
    b.left = static_cast<int16_t>(width - r);
    b.right = static_cast<int16_t>(width - l);
    b.top = static_cast<int16_t>(height - bo);
    b.bottom = static_cast<int16_t>(height - t);
  });
}

int rows_mirror_bytes(unsigned char *rows, int row_count, int stride) {
  if (rows == nullptr || row_count < 0 || stride < 0) return -1;
  for (int y = 0; y < row_count; ++y) {
    unsigned char *row = rows + static_cast<size_t>(y) * stride;
    for (int i = 0, j = stride - 1; i < j; ++i, --j) {
      const unsigned char t = row[i];
      row[i] = row[j];
      row[j] = t;
    }
  }
  return 0;
}

}  // extern "C"
