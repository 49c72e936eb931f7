/*
 * image_writer.cpp: the streaming writer of bilevel image files.
 *
 *   image_writer_check, image_writer_open, image_writer_put_row, image_writer_close
 *   header writers: sun_header, tiff_header, pcx_header, gem_header, msp1_header,
 *                   microtek_header, dcdc_header, msp2_header
 *   flush_buffer, put_oversized_row
 *
 * Notes
 *  1. Rows are coded straight into the caller's buffer at the current bit position; the buffer is
 *     written out (flushed) when the free room is less than the row's uncoded size, and once more
 *     when the encoder still finds no room. A flush writes the whole bytes and moves a partial
 *     last byte to the buffer's start, so Group 4 rows can follow each other bit after bit.
 *  2. A row whose code does not fit even the emptied buffer is coded into a block of its own,
 *     sized for the worst case of every encoder (32 bits per pixel), and written straight out.
 *  3. Headers are written twice: with the expected row count and no data length at open, and over
 *     the first one with the rows written and the data length at close. A TIFF whose every row was
 *     coded separately (all but Group 4) gets one strip per row; the strip offsets and byte counts
 *     follow the image data. Single values stand in the directory entry itself.
 */
#include "app/foundation/imagefiles/image_writer.h"

#include <cstring>

#include <sys/types.h>

#include "platform/imaging/codecs/bit_spans.h"
#include "platform/imaging/codecs/ccitt_tables.h"

struct ImageWriter {
  int32_t file_type;
  int32_t little_endian;  // 1 little-endian header words, 0 big-endian
  int32_t bytes_per_row;
  int32_t x_resolution, y_resolution;
  int32_t width;         // as the header gives it (Microsoft Paint 2: rounded up to 16)
  int32_t source_width;  // pixels of the caller's rows
  int32_t rows;          // expected rows while the open header is written, then rows written
  int32_t expected_rows;
  int32_t compression;
  int32_t invert;
  int32_t fill_order;  // 1 normal, 2 bits of every byte reversed on output
  int64_t data_bytes;
  RowEncoder encoder;
  int32_t encode_bits;  // row length handed to the encoder
  FILE *stream;
  int64_t bit_pos;
  int32_t alignment;  // 0 none, 7 whole bytes
  uint16_t *row_sizes;
  int32_t sizes_used, sizes_capacity;
  uint8_t *buffer;
  int64_t capacity_bits;
  int64_t file_length;
  uint8_t *row_copy;
  CodecAllocFn alloc;
  CodecFreeFn release;
};

namespace {

constexpr int kMaxEncoderCall = 32760;  // bits of one row per encoder call in the buffer

// Little header builder in the writer's byte order.
class Header {
 public:
  explicit Header(bool little_endian) : le_(little_endian) {}
  void u8(uint32_t v) { bytes_[size_++] = static_cast<uint8_t>(v); }
  void u16(uint32_t v) {
    if (le_) {
      u8(v & 0xFF);
      u8(v >> 8 & 0xFF);
    } else {
      u8(v >> 8 & 0xFF);
      u8(v & 0xFF);
    }
  }
  void u32(uint32_t v) {
    if (le_) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    } else {
      u16(v >> 16);
      u16(v & 0xFFFF);
    }
  }
  void zeros(int n) {
    for (int i = 0; i < n; ++i) u8(0);
  }
  void text(const char *s) {
    for (; *s != '\0'; ++s) u8(static_cast<uint8_t>(*s));
  }
  const uint8_t *data() const { return bytes_; }
  int size() const { return size_; }

 private:
  bool le_;
  uint8_t bytes_[512] = {};
  int size_ = 0;
};

bool write_all(FILE *stream, const void *data, size_t n) {
  return n == 0 || fwrite(data, 1, n, stream) == n;
}

int32_t sun_type(int32_t compression) {
  switch (compression) {
    case 0: return 1;
    case 1: return 301;
    case 2: return 300;
    case 3: return 302;
    case 4: return 2;
    case 11: return 102;
    default: return -1;
  }
}

int32_t tiff_compression(int32_t compression) {
  switch (compression) {
    case 0: return 1;
    case 1: return 32773;
    case 2: return 2;
    case 3: return 0xFFFE;
    case 4: return 0xFFFF;
    case 11: return 4;
    default: return -1;
  }
}

bool one_strip_per_row(const ImageWriter *w) {
  return w->row_sizes != nullptr && w->rows >= 1 && w->sizes_used == w->rows;
}

void tiff_entry(Header &h, uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
  h.u16(tag);
  h.u16(type);
  h.u32(count);
  if (type == 3 && count == 1) {
    h.u16(value);
    h.u16(0);
  } else {
    h.u32(value);
  }
}

// Writes the header (and, at close, the TIFF strip tables after the data) at the stream's
// current position, which is the start of the file.
bool write_header(ImageWriter *w, bool closing) {
  Header h(w->little_endian != 0);
  const uint32_t rows = static_cast<uint32_t>(w->rows);
  switch (w->file_type) {
    case IMAGE_FILE_SUN:
      h.u32(0x59A66A95u);
      h.u32(static_cast<uint32_t>(w->width));
      h.u32(rows);
      h.u32(1);
      h.u32(static_cast<uint32_t>(w->data_bytes));
      h.u32(static_cast<uint32_t>(sun_type(w->compression)));
      h.u32(0);
      h.u32(0);
      break;
    case IMAGE_FILE_TIFF: {
      const bool per_row = closing && one_strip_per_row(w);
      const uint32_t strips = per_row ? rows : 1;
      const uint32_t tables = static_cast<uint32_t>(w->file_length);
      h.text("II");
      h.u16(42);
      h.u32(8);
      h.u16(18);
      tiff_entry(h, 254, 4, 1, 0);
      tiff_entry(h, 256, 3, 1, static_cast<uint32_t>(w->width));
      tiff_entry(h, 257, 3, 1, rows);
      tiff_entry(h, 258, 3, 1, 1);
      tiff_entry(h, 259, 3, 1, static_cast<uint32_t>(tiff_compression(w->compression)));
      tiff_entry(h, 262, 3, 1, static_cast<uint32_t>(w->invert));
      tiff_entry(h, 266, 3, 1, 1);
      if (strips > 1)
        tiff_entry(h, 273, 4, strips, tables);
      else
        tiff_entry(h, 273, 4, 1, 246);
      tiff_entry(h, 274, 3, 1, 1);
      tiff_entry(h, 277, 3, 1, 1);
      tiff_entry(h, 278, 4, 1, per_row ? 1 : rows);
      if (strips > 1)
        tiff_entry(h, 279, 4, strips, tables + 4 * strips);
      else
        tiff_entry(h, 279, 4, 1, static_cast<uint32_t>(w->data_bytes));
      tiff_entry(h, 280, 3, 1, 0);
      tiff_entry(h, 281, 3, 1, 1);
      tiff_entry(h, 282, 5, 1, 230);
      tiff_entry(h, 283, 5, 1, 238);
      tiff_entry(h, 284, 3, 1, 1);
      tiff_entry(h, 296, 3, 1, 2);
      h.u32(0);
      h.u32(static_cast<uint32_t>(w->x_resolution));
      h.u32(1);
      h.u32(static_cast<uint32_t>(w->y_resolution));
      h.u32(1);
      if (!write_all(w->stream, h.data(), static_cast<size_t>(h.size()))) return false;
      if (strips > 1) {
        // Offsets, then byte counts, after the image data.
        if (fseeko(w->stream, static_cast<off_t>(w->file_length), SEEK_SET) != 0) return false;
        uint32_t offset = 246;
        for (int pass = 0; pass < 2; ++pass) {
          for (uint32_t i = 0; i < strips; ++i) {
            Header v(true);
            v.u32(pass == 0 ? offset : w->row_sizes[i]);
            offset += w->row_sizes[i];
            if (!write_all(w->stream, v.data(), 4)) return false;
          }
        }
      }
      return true;
    }
    case IMAGE_FILE_PCX:
      h.u8(0x0A);
      h.u8(2);
      h.u8(1);
      h.u8(1);
      h.u16(0);
      h.u16(0);
      h.u16(static_cast<uint32_t>(w->width - 1));
      h.u16(rows - 1);
      h.u16(static_cast<uint32_t>(w->x_resolution));
      h.u16(static_cast<uint32_t>(w->y_resolution));
      h.zeros(48);
      h.u8(0);
      h.u8(1);
      h.u16(static_cast<uint32_t>(w->bytes_per_row));
      h.u16(0);
      h.u16(rows);
      h.zeros(56);
      break;
    case IMAGE_FILE_GEM:
      h.u16(1);
      h.u16(8);
      h.u16(1);
      h.u16(2);
      h.u16(165);
      h.u16(200);
      h.u16(static_cast<uint32_t>(w->bytes_per_row * 8));
      h.u16(rows);
      break;
    case IMAGE_FILE_MSP1:
    case IMAGE_FILE_MSP2: {
      const bool v2 = w->file_type == IMAGE_FILE_MSP2;
      uint16_t words[12] = {};
      words[0] = v2 ? 0x694C : 0x6144;
      words[1] = v2 ? 0x536E : 0x4D6E;
      words[2] = static_cast<uint16_t>(w->bytes_per_row * 8);
      words[3] = static_cast<uint16_t>(rows);
      if (v2) {
        words[4] = 38;
        words[5] = 48;
        words[6] = static_cast<uint16_t>(w->x_resolution);
        words[7] = static_cast<uint16_t>(w->y_resolution);
        words[8] = static_cast<uint16_t>(w->width);
        words[9] = static_cast<uint16_t>(rows);
      }
      uint16_t checksum = 0;
      for (uint16_t word : words) {
        h.u16(word);
        checksum ^= word;
      }
      h.u16(checksum);
      h.zeros(6);
      if (!write_all(w->stream, h.data(), static_cast<size_t>(h.size()))) return false;
      if (v2) {
        // The row table: the coded size of every expected row.
        for (int32_t i = 0; i < w->expected_rows; ++i) {
          Header v(true);
          v.u16(i < w->sizes_used ? w->row_sizes[i] : 0);
          if (!write_all(w->stream, v.data(), 2)) return false;
        }
      }
      return true;
    }
    case IMAGE_FILE_MICROTEK:
      h.text("MICROTEK SCANNER300");
      h.zeros(5);
      h.u8(1);
      h.u16(rows);
      h.u16(static_cast<uint32_t>(w->width));
      h.zeros(227);
      break;
    case IMAGE_FILE_G4_HEADERED:
      h.u16(0xDCDC);
      h.u16(0);
      h.u16(0);
      h.u16(rows);
      h.u16(static_cast<uint32_t>(w->width));
      h.u16(1);
      h.u16(5);
      h.u16(0);
      h.u16(static_cast<uint32_t>(w->y_resolution));
      h.u16(static_cast<uint32_t>(w->x_resolution));
      h.zeros(8);
      h.u32(static_cast<uint32_t>(closing ? w->data_bytes + 512 : 0));
      h.zeros(480);
      break;
    default:
      return false;
  }
  return write_all(w->stream, h.data(), static_cast<size_t>(h.size()));
}

// Writes the buffer's whole bytes (note 1). False when the stream takes fewer.
bool flush_buffer(ImageWriter *w) {
  const int64_t whole = w->bit_pos >> 3;
  if (whole > 0) {
    if (w->fill_order == 2)
      for (int64_t i = 0; i < whole; ++i) w->buffer[i] = imagefiles::reverse_bits(w->buffer[i]);
    if (!write_all(w->stream, w->buffer, static_cast<size_t>(whole))) return false;
    w->data_bytes += whole;
    const uint8_t partial = (w->bit_pos & 7) != 0 ? w->buffer[whole] : 0;
    const int64_t clear = (w->capacity_bits >> 3) < 4 ? (w->capacity_bits >> 3) : 4;
    std::memset(w->buffer, 0, static_cast<size_t>(clear));
    w->buffer[0] = partial;
    w->bit_pos &= 7;
  }
  return true;
}

void put_microtek_prefix(const ImageWriter *w, uint8_t *at, int64_t bits) {
  const int64_t bytes = (bits + 7) / 8;
  at[0] = w->compression != 0 ? 0x24 : 0x04;
  at[1] = static_cast<uint8_t>(bytes & 0xFF);
  at[2] = static_cast<uint8_t>(bytes >> 8 & 0xFF);
}

// Codes a row too large for the buffer into a block of its own and writes it out (note 2).
// Answers the row's bits, -1 when it cannot be coded or written.
int64_t put_oversized_row(ImageWriter *w, int32_t continuation) {
  const bool microtek = w->file_type == IMAGE_FILE_MICROTEK;
  const int64_t size = static_cast<int64_t>(w->encode_bits) * 4 + 64;
  auto *block = static_cast<uint8_t *>(w->alloc(static_cast<size_t>(size)));
  if (block == nullptr) return -1;
  std::memset(block, 0, static_cast<size_t>(size));
  const int32_t offset = static_cast<int32_t>(w->bit_pos & 7);  // the buffer was just flushed
  block[0] = w->buffer[0];
  uint8_t *dest = block + (microtek ? 3 : 0);
  const int64_t room = (size - (microtek ? 3 : 0)) * 8 - offset;
  const int32_t bits = w->encoder(w->row_copy, 0, w->encode_bits, dest, offset,
                                  room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room),
                                  continuation);
  int64_t result = -1;
  if (bits >= 0) {
    if (microtek) put_microtek_prefix(w, block, bits);
    const int64_t end = (microtek ? 24 : 0) + offset + bits;
    const int64_t whole = end >> 3;
    if (w->fill_order == 2)
      for (int64_t i = 0; i < whole; ++i) block[i] = imagefiles::reverse_bits(block[i]);
    if (write_all(w->stream, block, static_cast<size_t>(whole))) {
      w->data_bytes += whole;
      w->buffer[0] = (end & 7) != 0 ? block[whole] : 0;
      w->bit_pos = end & 7;
      result = bits;
    }
  }
  w->release(block);
  return result;
}

}  // namespace

extern "C" {

int32_t image_writer_check(int32_t file_type, int32_t compression, RowEncoder encoder) {
  switch (file_type) {
    case IMAGE_FILE_SUN:
    case IMAGE_FILE_TIFF:
    case IMAGE_FILE_PCX:
    case IMAGE_FILE_GEM:
    case IMAGE_FILE_MSP1:
    case IMAGE_FILE_MICROTEK:
    case IMAGE_FILE_G4_HEADERED:
    case IMAGE_FILE_MSP2:
      break;
    default:
      return IMAGE_WRITE_UNKNOWN_TYPE;
  }
  if ((file_type == IMAGE_FILE_SUN && sun_type(compression) < 0) ||
      (file_type == IMAGE_FILE_TIFF && tiff_compression(compression) < 0) || compression < 0 ||
      compression > 255)
    return IMAGE_WRITE_BAD_COMPRESSION;
  const bool always_coded = file_type == IMAGE_FILE_PCX || file_type == IMAGE_FILE_GEM ||
                            file_type == IMAGE_FILE_G4_HEADERED || file_type == IMAGE_FILE_MSP2;
  if (encoder == nullptr && (compression != IMAGE_COMPRESSION_NONE || always_coded))
    return IMAGE_WRITE_NO_ENCODER;
  return IMAGE_WRITE_OK;
}

ImageWriter *image_writer_open(int32_t file_type, int32_t compression, RowEncoder encoder,
                               uint8_t *buffer, int32_t buffer_size, int32_t width, int32_t rows,
                               int32_t x_resolution, int32_t y_resolution, FILE *stream,
                               CodecAllocFn alloc, CodecFreeFn release) {
  if (image_writer_check(file_type, compression, encoder) != IMAGE_WRITE_OK) return nullptr;
  const int32_t buffer_bytes = buffer_size & 0xFFFF;
  if (buffer == nullptr || buffer_bytes < 8 || stream == nullptr || alloc == nullptr ||
      release == nullptr || width < 1 || width > 65535 || rows < 0 || rows > 65535)
    return nullptr;
  auto *w = static_cast<ImageWriter *>(alloc(sizeof(ImageWriter)));
  if (w == nullptr) return nullptr;
  std::memset(static_cast<void *>(w), 0, sizeof(ImageWriter));
  w->alloc = alloc;
  w->release = release;
  w->file_type = file_type;
  w->compression = compression;
  w->encoder = encoder;
  w->buffer = buffer;
  w->capacity_bits = static_cast<int64_t>(buffer_bytes) * 8;
  w->stream = stream;
  w->width = width;
  w->source_width = width;
  w->rows = rows;
  w->expected_rows = rows;
  w->x_resolution = x_resolution;
  w->y_resolution = y_resolution;
  w->fill_order = 1;
  w->little_endian = file_type == IMAGE_FILE_SUN || file_type == IMAGE_FILE_GEM ? 0 : 1;
  w->bytes_per_row = (width + 7) / 8;
  switch (file_type) {
    case IMAGE_FILE_SUN: w->bytes_per_row = ((width + 15) / 16) * 2; break;
    case IMAGE_FILE_TIFF:
      if (compression == IMAGE_COMPRESSION_MH || compression == IMAGE_COMPRESSION_2D_READ)
        w->alignment = 7;
      break;
    case IMAGE_FILE_PCX:
      w->bytes_per_row = ((width + 15) / 16) * 2;
      w->invert = 1;
      break;
    case IMAGE_FILE_MSP1: w->invert = 1; break;
    case IMAGE_FILE_G4_HEADERED: w->fill_order = 2; break;
    case IMAGE_FILE_MSP2:
      w->width = ((width + 15) / 16) * 16;
      w->bytes_per_row = w->width / 8;
      w->invert = 1;
      break;
    default: break;
  }
  // PCX rows are coded with their even byte count; every other encoder gets the width.
  w->encode_bits = file_type == IMAGE_FILE_PCX ? w->bytes_per_row * 8 : w->width;
  w->row_copy = static_cast<uint8_t *>(alloc(static_cast<size_t>(w->bytes_per_row) + 8));
  const bool wants_sizes = rows >= 1 && !(file_type == IMAGE_FILE_TIFF && compression == 11) &&
                           file_type != IMAGE_FILE_G4_HEADERED;
  if (wants_sizes) {
    w->row_sizes = static_cast<uint16_t *>(alloc(static_cast<size_t>(rows) * sizeof(uint16_t)));
    if (w->row_sizes != nullptr) std::memset(w->row_sizes, 0, static_cast<size_t>(rows) * 2);
    w->sizes_capacity = rows;
  }
  std::memset(buffer, 0, 4);
  if (w->row_copy == nullptr || (wants_sizes && w->row_sizes == nullptr) ||
      !write_header(w, false)) {
    if (w->row_copy != nullptr) release(w->row_copy);
    if (w->row_sizes != nullptr) release(w->row_sizes);
    release(w);
    return nullptr;
  }
  w->rows = 0;
  return w;
}

int32_t image_writer_put_row(ImageWriter *w, const uint8_t *row, int32_t continuation) {
  if (w == nullptr || row == nullptr) return -1;
  if (w->file_type == IMAGE_FILE_MSP2 && w->rows >= w->expected_rows) return -1;
  // The writer's own copy: the caller's pixels, white past the width, inverted when the file
  // stores 1 = white.
  const int32_t source_bytes = (w->source_width + 7) / 8;
  std::memcpy(w->row_copy, row, static_cast<size_t>(source_bytes));
  std::memset(w->row_copy + source_bytes, 0,
              static_cast<size_t>(w->bytes_per_row + 8 - source_bytes));
  imagefiles::span_fill(w->row_copy, w->source_width, static_cast<int64_t>(source_bytes) * 8, false);
  if (w->invert)
    for (int32_t i = 0; i < w->bytes_per_row; ++i) w->row_copy[i] = static_cast<uint8_t>(~w->row_copy[i]);

  const bool microtek = w->file_type == IMAGE_FILE_MICROTEK;
  const int64_t prefix_bits = microtek ? 24 : 0;
  const int64_t uncoded = static_cast<int64_t>(w->bytes_per_row) * 8 + prefix_bits;
  if (w->capacity_bits - w->bit_pos < uncoded && !flush_buffer(w)) return -1;

  int64_t bits = 0;
  if (w->encoder != nullptr) {
    auto attempt = [&]() -> int32_t {
      const int64_t byte = (w->bit_pos >> 3) + (microtek ? 3 : 0);
      const int32_t offset = static_cast<int32_t>(w->bit_pos & 7);
      const int64_t room = w->capacity_bits - w->bit_pos - prefix_bits;
      if (room <= 0) return -1;
      if (offset == 0) {
        const int64_t left = (w->capacity_bits >> 3) - byte;
        std::memset(w->buffer + byte, 0, static_cast<size_t>(left < 4 ? left : 4));
      }
      return w->encoder(w->row_copy, 0, w->encode_bits, w->buffer + byte, offset,
                        static_cast<int32_t>(room < kMaxEncoderCall ? room : kMaxEncoderCall),
                        continuation);
    };
    int32_t r = attempt();
    if (r < 0) {
      if (!flush_buffer(w)) return -1;
      r = attempt();
    }
    if (r >= 0) {
      if (microtek) put_microtek_prefix(w, w->buffer + (w->bit_pos >> 3), r);
      bits = r;
      w->bit_pos += prefix_bits + r;
    } else {
      bits = put_oversized_row(w, continuation);
      if (bits < 0) return -1;
    }
  } else {
    const int64_t bytes = w->bytes_per_row;
    if (uncoded > w->capacity_bits) {
      // A buffer smaller than one row: the row goes straight out.
      uint8_t prefix[3];
      put_microtek_prefix(w, prefix, bytes * 8);
      if (!flush_buffer(w) || (microtek && !write_all(w->stream, prefix, 3)) ||
          !write_all(w->stream, w->row_copy, static_cast<size_t>(bytes)))
        return -1;
      w->data_bytes += bytes + (microtek ? 3 : 0);
    } else {
      uint8_t *at = w->buffer + (w->bit_pos >> 3);
      if (microtek) {
        put_microtek_prefix(w, at, bytes * 8);
        at += 3;
      }
      std::memcpy(at, w->row_copy, static_cast<size_t>(bytes));
      w->bit_pos += prefix_bits + bytes * 8;
    }
    bits = bytes * 8;
  }
  if (w->row_sizes != nullptr && w->sizes_used < w->sizes_capacity)
    w->row_sizes[w->sizes_used++] = static_cast<uint16_t>((bits + 7) / 8);
  if (w->alignment != 0) w->bit_pos = (w->bit_pos + w->alignment) & ~static_cast<int64_t>(w->alignment);
  ++w->rows;
  return static_cast<int32_t>(bits);
}

int32_t image_writer_close(ImageWriter *w) {
  if (w == nullptr) return -1;
  int32_t result = 0;
  if (w->file_type == IMAGE_FILE_G4_HEADERED) {
    // End of block: two end-of-line codes.
    if (w->capacity_bits - w->bit_pos < 24 + 8 && !flush_buffer(w)) result = -2;
    if (result == 0) {
      imagefiles::BitSink sink(w->buffer + (w->bit_pos >> 3), static_cast<int32_t>(w->bit_pos & 7),
                               static_cast<int32_t>(w->capacity_bits - w->bit_pos));
      sink.put(imagefiles::kEolCode.bits, imagefiles::kEolCode.length);
      sink.put(imagefiles::kEolCode.bits, imagefiles::kEolCode.length);
      w->bit_pos += 24;
    }
  }
  if (result == 0) {
    w->bit_pos = (w->bit_pos + 7) & ~int64_t{7};
    if (!flush_buffer(w)) result = -2;
  }
  if (result == 0 && fflush(w->stream) != 0) result = -3;
  if (result == 0) {
    const off_t length = ftello(w->stream);
    if (length < 0 || fseeko(w->stream, 0, SEEK_SET) != 0) {
      result = -4;
    } else {
      w->file_length = length;
      if (w->file_type != IMAGE_FILE_MSP1 &&
          (!write_header(w, true) || fflush(w->stream) != 0 || ferror(w->stream)))
        result = -4;
    }
  }
  CodecFreeFn release = w->release;
  if (w->row_sizes != nullptr) release(w->row_sizes);
  if (w->row_copy != nullptr) release(w->row_copy);
  release(w);
  return result;
}

}  // extern "C"
