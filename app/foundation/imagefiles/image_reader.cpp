/*
 * image_reader.cpp: the reader of bilevel image files behind an image-file ImageSource.
 *
 *   image_file_create, image_file_destroy, image_file_select_page, raster_reader_attach
 *   file_source_open, file_source_close, file_source_seek, file_source_get_rows,
 *   file_source_unset, file_source_control, file_source_reset
 *   detect_image_format, copy_row
 *   header steps: sun_header, pcx_header, bmp_header, tiff_header (with read_directory)
 *   setup_strips, strip_info, read_row, refill_row_buffer, seek_row (direct, sequential, indexed)
 *
 * Notes
 *  1. Header fields are read through a 512-byte buffer (hdr_*); row data through a 32,768-byte row
 *     buffer that holds the file bytes [buf_pos, buf_pos + valid) and the bit position of the next
 *     row. Both share the one file; the reader remembers where the file stands (file_pos) and
 *     seeks only when it must.
 *  2. Every value taken from the file is checked before it is used: sizes against the limits
 *     below, counts against the strips the rows need, offsets only ever lead to reads that may
 *     come back short. A decoder is always handed the bytes that are really in the buffer and
 *     belong to the current strip (its budget), so damaged data fails a row instead of reading
 *     beyond the buffer or into the next strip.
 *  3. Strips: the row that begins a strip is always decoded from that strip's own offset, with
 *     the strip's byte count as the end of its data (unlimited for formats without strips and for
 *     TIFF files without byte counts). A strip longer than the row buffer is read in pieces.
 *     Uncompressed rows are found in the strip that holds them.
 *  4. Row access by codec: raw rows (uncompressed TIFF, Sun raster, Windows bitmap) are reached
 *     directly; Group 4 rows of a single strip (TIFF, Sun raster) sequentially, from row 0 again
 *     for any row behind the current one; all others through the row index. For the byte-aligned
 *     codecs over at most 256 contiguous strips the index has 512 entries of ceil(height / 512)
 *     rows, whose file positions are recorded as decoding first reaches them; otherwise there is
 *     one entry per strip, and the strip's offset is its position (strip tables are read 256
 *     strips at a time).
 *  5. Rows are decoded into the reader's own row, inverted when the format stores 1 = white, and
 *     handed out as bytes_per_row bytes with every bit past the width cleared, so a caller's row
 *     never receives more than bytes_per_row bytes.
 *  6. A TIFF file's directory chain is followed to the requested page (0 at creation), or, after
 *     an open, to the first directory that is neither a reduced image nor a mask. The chain may
 *     not hold more than 4,096 directories nor more than 2^20 entries in all, so that a loop in a
 *     damaged file ends soon.
 *  7. Only a regular file is opened, without waiting on a FIFO or a device
 *     (platform_open_regular); anything else cannot be opened.
 */
#include "app/foundation/imagefiles/image_reader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <sys/types.h>
#include <unistd.h>

#include "app/foundation/error_report.h"
#include "app/foundation/memory.h"
#include "platform/imaging/codecs/bit_spans.h"
#include "platform/imaging/codecs/byte_rle_codec.h"
#include "platform/imaging/codecs/ccitt_codec.h"
#include "platform/win32/regular_file.h"

namespace {

constexpr int kRowBufferSize = 32768;
constexpr int kHeaderBufferSize = 512;
constexpr int kIndexEntries = 512;
constexpr int kStripWindow = 256;
constexpr int kNameSize = 260;
constexpr int32_t kRowUnknown = INT32_MAX;
constexpr int64_t kUnlimited = INT64_MAX / 4;
constexpr int32_t kMaxWidth = 65520;     // rows the Group 4 codec and the row buffer can hold
constexpr int32_t kMaxRowBytes = 16384;  // the longest decoded row (PCX bytes per line)
constexpr int kMaxDirectories = 4096;
constexpr int64_t kMaxDirectoryEntries = 1 << 20;  // entries read over the whole chain

constexpr uint32_t kSeverity = 0xC0;

enum Kind { kKindNone, kKindSun, kKindPcx, kKindBmp, kKindTiff };
enum class Seek { Direct, Sequential, Indexed };

// Internal compression codes.
enum : int32_t {
  kCompNone = 0,
  kCompPackBits = 1,
  kComp2dRead = 3,
  kCompPrivate4 = 4,
  kCompPcx = 5,
  kCompMh = 9,
  kCompT4 = 10,
  kCompG4 = 11,
  kCompUnknown = -1
};

void report(uint32_t code) { report_error(ERROR_MODULE_IMAGE_READER, kSeverity, code); }

}  // namespace

struct ReaderState {
  // File.
  FILE *file;
  int io_error;
  bool big_endian;
  int kind;
  int64_t file_pos;  // where the file stands, -1 unknown
  int64_t file_size;

  // Image.
  int32_t bytes_per_row;
  int64_t width;
  int64_t height;
  bool top_down;  // Windows bitmap stored top-down
  int32_t bps_count;
  int64_t bps;
  int32_t compression_count;
  int32_t compression;
  int64_t photometric;
  int invert;
  int64_t spp;
  int64_t rows_per_strip;
  int32_t x_res, y_res;
  int64_t x_res_pos, y_res_pos;
  int64_t res_unit;
  int64_t fill_order;
  int64_t subfile;
  int64_t t4_options, t6_options;

  // Strips.
  int64_t strip_count;
  int64_t offsets_value;  // the one offset, or the file position of the array
  int32_t offsets_type;
  int64_t counts_count;
  int64_t counts_value;  // the one count, or the file position of the array
  int32_t counts_type;
  bool contiguous;
  int64_t strips_used;  // strips that hold the image's rows

  // Codec.
  RowDecoder decoder;
  bool g4_begun;
  Seek seek;
  int32_t align_add, align_mask;
  int32_t row_bits;      // row length handed to the decoder
  int32_t decode_bytes;  // bytes the decoder writes per row
  bool continued;        // Group 4 continuation: a row was read in this strip

  // Row index.
  bool lazy;
  int64_t rows_per_entry;
  int64_t entry[kIndexEntries];  // -1 = not known yet
  int64_t window_first, window_count;
  int64_t window_offset[kStripWindow];
  int64_t window_bytes[kStripWindow];
  int32_t current_row;
  int64_t strip_limit;  // end of the current strip's data in the file

  // Header buffer.
  uint8_t hdr[kHeaderBufferSize];
  int64_t hdr_pos;  // file position of hdr[0]
  int32_t hdr_valid;
  int64_t hdr_read;  // position of the next header read

  // Row buffer.
  uint8_t buf[kRowBufferSize + 16];
  int64_t buf_pos;  // file position of buf[0]
  int64_t bit_pos;  // bit of the next row in buf
  int64_t valid_bits;
  uint8_t row[kMaxRowBytes + 16];

  // Windows bitmap header and palette, and the requested TIFF page.
  uint8_t *bitmap_copy;
  int32_t requested_page;
};

namespace {

struct SourceBlock {
  ImageSource source;
  ImageSourceQuery query;
  char name[kNameSize];
};

ReaderState *state_of(ImageSource *source) {
  if (source == nullptr || source->info == nullptr) return nullptr;
  return static_cast<ReaderState *>(source->info->state);
}

// ---- File and header reads (note 1) -------------------------------------------------------------

bool file_seek(ReaderState *st, int64_t pos) {
  if (st->file_pos == pos) return true;
  if (pos < 0 || fseeko(st->file, static_cast<off_t>(pos), SEEK_SET) != 0) {
    st->io_error = errno != 0 ? errno : EIO;
    st->file_pos = -1;
    return false;
  }
  st->file_pos = pos;
  return true;
}

// Reads up to n bytes at pos; answers the bytes read (short at the end of the file), -1 on error.
int64_t file_read(ReaderState *st, int64_t pos, uint8_t *out, int64_t n) {
  if (n <= 0) return 0;
  if (!file_seek(st, pos)) return -1;
  const size_t got = fread(out, 1, static_cast<size_t>(n), st->file);
  if (got < static_cast<size_t>(n) && ferror(st->file)) {
    st->io_error = errno != 0 ? errno : EIO;
    clearerr(st->file);
    st->file_pos = -1;
    return -1;
  }
  clearerr(st->file);
  st->file_pos = pos + static_cast<int64_t>(got);
  return static_cast<int64_t>(got);
}

void hdr_seek(ReaderState *st, int64_t pos) { st->hdr_read = pos; }

bool hdr_bytes(ReaderState *st, uint8_t *out, int n) {
  for (int i = 0; i < n; ++i) {
    const int64_t pos = st->hdr_read;
    if (pos < st->hdr_pos || pos >= st->hdr_pos + st->hdr_valid) {
      const int64_t got = file_read(st, pos, st->hdr, kHeaderBufferSize);
      if (got <= 0) {
        st->hdr_valid = 0;
        return false;
      }
      st->hdr_pos = pos;
      st->hdr_valid = static_cast<int32_t>(got);
    }
    out[i] = st->hdr[pos - st->hdr_pos];
    st->hdr_read = pos + 1;
  }
  return true;
}

bool hdr_u8(ReaderState *st, uint32_t *v) {
  uint8_t b;
  if (!hdr_bytes(st, &b, 1)) return false;
  *v = b;
  return true;
}

uint32_t assemble(const ReaderState *st, const uint8_t *b, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const int k = st->big_endian ? i : n - 1 - i;
    v = v << 8 | b[k];
  }
  return v;
}

bool hdr_u16(ReaderState *st, uint32_t *v) {
  uint8_t b[2];
  if (!hdr_bytes(st, b, 2)) return false;
  *v = assemble(st, b, 2);
  return true;
}

bool hdr_u32(ReaderState *st, uint32_t *v) {
  uint8_t b[4];
  if (!hdr_bytes(st, b, 4)) return false;
  *v = assemble(st, b, 4);
  return true;
}

// ---- Strip tables --------------------------------------------------------------------------------

int type_size(int32_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 5: case 10: case 12: return 8;
    default: return 4;
  }
}

bool read_table_value(ReaderState *st, int64_t pos, int32_t type, int64_t *value) {
  hdr_seek(st, pos);
  uint32_t v = 0;
  bool ok = false;
  switch (type) {
    case 1: ok = hdr_u8(st, &v); break;
    case 3: ok = hdr_u16(st, &v); break;
    default: ok = hdr_u32(st, &v); break;
  }
  *value = v;
  return ok;
}

// Offset and byte count of strip s (note 3). False after reporting when a table cannot be read.
bool strip_info(ReaderState *st, int64_t s, int64_t *offset, int64_t *bytes) {
  if (s < 0 || s >= st->strips_used) return false;
  if (st->strip_count == 1) {
    *offset = st->offsets_value;
    *bytes = st->counts_count > 0 ? st->counts_value : kUnlimited;
    return true;
  }
  if (s < st->window_first || s >= st->window_first + st->window_count) {
    const int64_t n = st->strips_used - s < kStripWindow ? st->strips_used - s : kStripWindow;
    const int osize = type_size(st->offsets_type);
    const int csize = type_size(st->counts_type);
    st->window_count = 0;
    for (int64_t i = 0; i < n; ++i) {
      if (!read_table_value(st, st->counts_value + (s + i) * csize, st->counts_type,
                            &st->window_bytes[i])) {
        report(IMAGE_REPORT_BAD_BYTE_COUNTS);
        return false;
      }
    }
    for (int64_t i = 0; i < n; ++i) {
      if (!read_table_value(st, st->offsets_value + (s + i) * osize, st->offsets_type,
                            &st->window_offset[i])) {
        report(IMAGE_REPORT_BAD_OFFSETS);
        return false;
      }
    }
    st->window_first = s;
    st->window_count = n;
  }
  *offset = st->window_offset[s - st->window_first];
  *bytes = st->window_bytes[s - st->window_first];
  return true;
}

// ---- Row buffer ----------------------------------------------------------------------------------

void position_at(ReaderState *st, int64_t pos, int64_t limit) {
  st->strip_limit = limit;
  const int64_t valid_bytes = st->valid_bits >> 3;
  if (pos >= st->buf_pos && pos <= st->buf_pos + valid_bytes) {
    st->bit_pos = (pos - st->buf_pos) * 8;
  } else {
    st->buf_pos = pos;
    st->bit_pos = 0;
    st->valid_bits = 0;
  }
}

// Coded bits available to the next row: in the buffer and inside the current strip.
int64_t budget_bits(const ReaderState *st) {
  int64_t end = st->valid_bits;
  const int64_t strip_bytes = st->strip_limit - st->buf_pos;
  if (strip_bytes < (end >> 3) + 1) end = strip_bytes < 0 ? 0 : strip_bytes * 8;
  return end - st->bit_pos;
}

// Moves the unread bytes to the buffer's start and fills it from the file, never past the
// current strip. Answers the bytes added, -1 on an I/O error.
int64_t refill_row_buffer(ReaderState *st) {
  const int64_t keep_from = st->bit_pos >> 3;
  const int64_t valid_bytes = st->valid_bits >> 3;
  const int64_t kept = valid_bytes > keep_from ? valid_bytes - keep_from : 0;
  if (kept > 0 && keep_from > 0)
    std::memmove(st->buf, st->buf + keep_from, static_cast<size_t>(kept));
  st->buf_pos += keep_from;
  st->bit_pos &= 7;
  const int64_t read_pos = st->buf_pos + kept;
  int64_t want = kRowBufferSize - kept;
  if (st->strip_limit - read_pos < want) want = st->strip_limit - read_pos;
  int64_t got = 0;
  if (want > 0) {
    got = file_read(st, read_pos, st->buf + kept, want);
    if (got < 0) return -1;
    if (st->fill_order == 2)
      for (int64_t i = 0; i < got; ++i) st->buf[kept + i] = imagefiles::reverse_bits(st->buf[kept + i]);
  }
  st->valid_bits = (kept + got) * 8;
  std::memset(st->buf + kept + got, 0, 16);
  return got;
}

// ---- Rows ----------------------------------------------------------------------------------------

bool is_strip_start(const ReaderState *st, int32_t row) { return row % st->rows_per_strip == 0; }

int32_t decode(ReaderState *st, uint8_t *target) {
  const int64_t budget = budget_bits(st);
  if (budget <= 0) return -1;
  const int32_t bits = budget > INT32_MAX ? INT32_MAX : static_cast<int32_t>(budget);
  return st->decoder(st->buf + (st->bit_pos >> 3), static_cast<int32_t>(st->bit_pos & 7), bits,
                     target, 0, &st->row_bits, st->continued ? st->buf : nullptr);
}

// Decodes row `row` (the row at the current position) into `out` (bytes_per_row bytes) or skips
// it (out NULL). Answers the row's byte count or a negative code after reporting.
int32_t read_row(ReaderState *st, int32_t row, uint8_t *out) {
  if (st->seek != Seek::Direct && is_strip_start(st, row)) {
    int64_t offset = 0, bytes = 0;
    if (!strip_info(st, row / st->rows_per_strip, &offset, &bytes)) {
      report(IMAGE_REPORT_BAD_ROW);
      return IMAGE_READ_BAD_FILE;
    }
    position_at(st, offset, offset + bytes);
    st->continued = false;
  }
  if (st->lazy && row % st->rows_per_entry == 0) {
    const int64_t e = row / st->rows_per_entry;
    if (e < kIndexEntries && st->entry[e] < 0) st->entry[e] = st->buf_pos + (st->bit_pos >> 3);
  }
  uint8_t *target = out != nullptr ? st->row : nullptr;
  int32_t r = budget_bits(st) > 0 ? decode(st, target) : -1;
  if (r < 0) {
    const int64_t added = refill_row_buffer(st);
    if (added < 0) {
      report(IMAGE_REPORT_BAD_ROW);
      return IMAGE_READ_BAD_FILE;
    }
    r = decode(st, target);
    if (r < 0) {
      const int64_t unread = budget_bits(st);
      if (added == 0 && unread > 0 && st->strip_limit < kUnlimited &&
          st->buf_pos + (st->valid_bits >> 3) >= st->strip_limit) {
        report(IMAGE_REPORT_ROW_PAST_STRIP);
        report(IMAGE_REPORT_BAD_ROW);
        return IMAGE_READ_BAD_FILE;
      }
      report(IMAGE_REPORT_BAD_ROW);
      return r;
    }
  }
  st->bit_pos = (st->bit_pos + r + st->align_add) & st->align_mask;
  st->continued = true;
  st->current_row = row + 1;
  if (out != nullptr) {
    const int32_t n = st->decode_bytes < st->bytes_per_row ? st->decode_bytes : st->bytes_per_row;
    if (st->invert)
      for (int32_t i = 0; i < n; ++i) st->row[i] = static_cast<uint8_t>(~st->row[i]);
    std::memcpy(out, st->row, static_cast<size_t>(n));
    if (n < st->bytes_per_row) std::memset(out + n, 0, static_cast<size_t>(st->bytes_per_row - n));
    imagefiles::span_fill(out, st->width, static_cast<int64_t>(st->bytes_per_row) * 8, false);
  }
  return st->decode_bytes;
}

int32_t seek_direct(ReaderState *st, int32_t row) {
  if (row < st->height) {
    if (st->kind == kKindTiff) {
      const int64_t s = row / st->rows_per_strip;
      int64_t offset = 0, bytes = 0;
      if (!strip_info(st, s, &offset, &bytes)) return -1;
      position_at(st, offset + (row % st->rows_per_strip) * st->bytes_per_row, offset + bytes);
    } else {
      const int64_t stored = st->top_down || st->kind != kKindBmp ? row : st->height - 1 - row;
      position_at(st, st->offsets_value + stored * st->bytes_per_row, kUnlimited);
    }
  }
  st->current_row = row;
  return 0;
}

int32_t skip_to(ReaderState *st, int32_t row) {
  while (st->current_row < row) {
    if (read_row(st, st->current_row, nullptr) < 0) {
      st->current_row = kRowUnknown;
      return -1;
    }
  }
  return 0;
}

int32_t seek_sequential(ReaderState *st, int32_t row) {
  if (st->current_row == kRowUnknown || row < st->current_row) {
    st->current_row = 0;
    st->continued = false;
  }
  return skip_to(st, row);
}

int32_t seek_indexed(ReaderState *st, int32_t row) {
  const int32_t target = row < st->height ? row : static_cast<int32_t>(st->height - 1);
  const int64_t first = (target / st->rows_per_entry) * st->rows_per_entry;
  const bool ahead_in_entry = st->current_row != kRowUnknown && st->current_row <= row &&
                              st->current_row >= first;
  if (!ahead_in_entry) {
    if (st->lazy) {
      int64_t k = target / st->rows_per_entry;
      while (k > 0 && st->entry[k] < 0) --k;
      const int32_t start = static_cast<int32_t>(k * st->rows_per_entry);
      int64_t offset = 0, bytes = 0;
      if (!strip_info(st, start / st->rows_per_strip, &offset, &bytes)) return -1;
      position_at(st, st->entry[k], offset + bytes);
      st->current_row = start;
      st->continued = false;
    } else {
      st->current_row = static_cast<int32_t>(first);  // a strip start: read_row positions there
    }
  }
  return skip_to(st, row);
}

int32_t seek_row(ReaderState *st, int32_t row) {
  switch (st->seek) {
    case Seek::Direct: return seek_direct(st, row);
    case Seek::Sequential: return seek_sequential(st, row);
    case Seek::Indexed: return seek_indexed(st, row);
  }
  return -1;
}

// ---- Header steps -------------------------------------------------------------------------------

int32_t sun_header(ReaderState *st) {
  st->big_endian = true;
  uint32_t w[8];
  hdr_seek(st, 0);
  for (uint32_t &v : w)
    if (!hdr_u32(st, &v)) return -1;
  st->width = w[1];
  st->height = w[2];
  st->bps = w[3];
  const uint32_t type = w[5];
  const uint32_t map_type = w[6];
  st->offsets_value = 32 + ((map_type == 1 || map_type == 2) ? static_cast<int64_t>(w[7]) : 0);
  st->strip_count = 1;
  if (type == 0 || type == 1) {
    st->decoder = copy_row;
    st->seek = Seek::Direct;
    st->align_add = 15;
    st->align_mask = -16;
    st->row_bits = static_cast<int32_t>(((st->width + 15) / 16) * 16);
  } else if (type == 102) {
    st->decoder = g4_decode_row;
    st->compression = kCompG4;
    st->seek = Seek::Sequential;
    st->align_add = 0;
    st->align_mask = -1;
    st->row_bits = static_cast<int32_t>(st->width);
  } else {
    return -1;
  }
  if (st->width > kMaxWidth) return -1;
  return 0;
}

int32_t pcx_header(ReaderState *st) {
  st->big_endian = false;
  uint8_t h[128];
  hdr_seek(st, 0);
  if (!hdr_bytes(st, h, 128)) return -1;
  auto u16 = [&](int at) { return static_cast<int64_t>(h[at] | h[at + 1] << 8); };
  const int64_t x_min = u16(4), y_min = u16(6), x_max = u16(8), y_max = u16(10);
  if (x_max < x_min || y_max < y_min) return -1;
  st->width = x_max - x_min + 1;
  st->height = y_max - y_min + 1;
  st->x_res = static_cast<int32_t>(u16(12));
  st->y_res = static_cast<int32_t>(u16(14));
  st->bps = h[3];
  st->spp = h[65];
  const int64_t line_bytes = u16(66);
  if (st->width > kMaxWidth || line_bytes < (st->width + 7) / 8 || line_bytes > kMaxRowBytes)
    return -1;
  st->offsets_value = 128;
  st->strip_count = 1;
  st->compression = kCompPcx;
  st->decoder = pcx_decode_row;
  st->seek = Seek::Indexed;
  st->align_add = 7;
  st->align_mask = -8;
  st->row_bits = static_cast<int32_t>(line_bytes * 8);
  st->invert = 1;
  return 0;
}

int32_t bmp_header(ReaderState *st) {
  st->big_endian = false;
  uint32_t type = 0, size = 0, reserved = 0, data_offset = 0, header_size = 0;
  hdr_seek(st, 0);
  if (!hdr_u16(st, &type) || !hdr_u32(st, &size) || !hdr_u32(st, &reserved) ||
      !hdr_u32(st, &data_offset) || !hdr_u32(st, &header_size))
    return -1;
  uint8_t info[40] = {};
  uint32_t planes = 0, bit_count = 0, colours = 0;
  int64_t x_ppm = 0;
  if (header_size == 12) {
    uint32_t w = 0, h = 0;
    if (!hdr_u16(st, &w) || !hdr_u16(st, &h) || !hdr_u16(st, &planes) || !hdr_u16(st, &bit_count))
      return -1;
    st->width = w;
    st->height = h;
  } else if (header_size == 40) {
    uint32_t v[10];
    for (int i = 0; i < 2; ++i)
      if (!hdr_u32(st, &v[i])) return -1;
    if (!hdr_u16(st, &planes) || !hdr_u16(st, &bit_count)) return -1;
    for (int i = 2; i < 8; ++i)
      if (!hdr_u32(st, &v[i])) return -1;
    st->width = static_cast<int32_t>(v[0]);
    const int32_t height = static_cast<int32_t>(v[1]);
    st->top_down = height < 0;
    st->height = height < 0 ? -static_cast<int64_t>(height) : height;
    x_ppm = static_cast<int32_t>(v[4]);
    colours = v[6];
  } else {
    return -1;
  }
  if (colours == 0) colours = bit_count == 1 ? 2 : bit_count == 4 ? 16 : bit_count == 8 ? 256 : 0;
  if (colours > 256) return -1;
  st->bps = bit_count;
  // The 40-byte form of the header, then the palette as 4-byte entries.
  const int entry_size = header_size == 12 ? 3 : 4;
  const int64_t palette_pos = 14 + static_cast<int64_t>(header_size);
  st->bitmap_copy = static_cast<uint8_t *>(mem_alloc_cb(40 + 4 * static_cast<size_t>(colours)));
  if (st->bitmap_copy == nullptr) return -1;
  auto put32 = [&](int at, int64_t v) {
    for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
  };
  put32(0, 40);
  put32(4, st->width);
  put32(8, st->top_down ? -st->height : st->height);
  info[12] = static_cast<uint8_t>(planes);
  info[14] = static_cast<uint8_t>(bit_count);
  put32(24, x_ppm);
  put32(32, colours);
  std::memcpy(st->bitmap_copy, info, 40);
  hdr_seek(st, palette_pos);
  for (uint32_t i = 0; i < colours; ++i) {
    uint8_t e[4] = {0, 0, 0, 0};
    if (!hdr_bytes(st, e, entry_size)) return -1;
    std::memcpy(st->bitmap_copy + 40 + 4 * i, e, 4);
  }
  if (bit_count == 1) {
    if (colours < 2) return -1;
    const uint8_t *p = st->bitmap_copy + 40;
    const int dark = p[0] + p[1] + p[2];
    const int light = p[4] + p[5] + p[6];
    st->invert = light >= dark ? 1 : 0;
  }
  st->x_res = static_cast<int32_t>(x_ppm * 254 / 10000);
  st->offsets_value = data_offset != 0 ? data_offset : palette_pos + entry_size * int64_t{colours};
  st->strip_count = 1;
  st->decoder = copy_row;
  st->seek = Seek::Direct;
  st->align_add = 31;
  st->align_mask = -32;
  st->row_bits = static_cast<int32_t>(st->width < 0 ? 0 : st->width);
  if (st->width > kMaxWidth) return -1;
  return 0;
}

int32_t map_compression(int64_t value) {
  switch (value) {
    case 1: return kCompNone;
    case 32773: return kCompPackBits;
    case 2: return kCompMh;
    case 3: return kCompT4;
    case 4: return kCompG4;
    case 0xFFFE: return kComp2dRead;
    case 0xFFFF: return kCompPrivate4;
    default: return kCompUnknown;
  }
}

// Reads one directory entry; false when it is bad.
bool read_entry(ReaderState *st, int64_t entry_pos) {
  hdr_seek(st, entry_pos);
  uint32_t tag = 0, type = 0, count = 0;
  uint8_t field[4];
  if (!hdr_u16(st, &tag) || !hdr_u16(st, &type) || !hdr_u32(st, &count) || !hdr_bytes(st, field, 4))
    return false;
  const int64_t field_pos = entry_pos + 8;
  int64_t value = 0;
  switch (type) {
    case 1: value = field[0]; break;
    case 3: value = assemble(st, field, 2); break;
    case 4: value = assemble(st, field, 4); break;
    case 6: value = static_cast<int8_t>(field[0]); break;
    case 8: value = static_cast<int16_t>(assemble(st, field, 2)); break;
    case 9: value = static_cast<int32_t>(assemble(st, field, 4)); break;
    default: value = 0; break;
  }
  const uint32_t raw = assemble(st, field, 4);
  // An array that fits the value field is stored in it.
  auto array_pos = [&]() {
    return static_cast<int64_t>(count) * type_size(static_cast<int32_t>(type)) <= 4
               ? field_pos
               : static_cast<int64_t>(raw);
  };
  switch (tag) {
    case 273:
      if (count == 0) return false;
      st->strip_count = count;
      st->offsets_type = static_cast<int32_t>(type);
      st->offsets_value = count == 1 ? value : array_pos();
      return true;
    case 279:
      if (count == 0) return false;
      st->counts_count = count;
      st->counts_type = static_cast<int32_t>(type);
      st->counts_value = count == 1 ? value : array_pos();
      return true;
    case 282:
    case 283:
      if (type != 5 || count != 1) return false;
      (tag == 282 ? st->x_res_pos : st->y_res_pos) = raw;
      return true;
    case 254: case 256: case 257: case 258: case 259: case 262: case 266: case 277: case 278:
    case 292: case 293: case 296:
      break;
    default:
      return true;  // not read
  }
  if (count != 1) return false;
  switch (tag) {
    case 254: st->subfile = value; break;
    case 256: st->width = value; break;
    case 257: st->height = value; break;
    case 258: st->bps = value; st->bps_count = 1; break;
    case 259: st->compression = map_compression(value); st->compression_count = 1; break;
    case 262: st->photometric = value; break;
    case 266: st->fill_order = value; break;
    case 277: st->spp = value; break;
    case 278: st->rows_per_strip = value; break;
    case 292: st->t4_options = value; break;
    case 293: st->t6_options = value; break;
    case 296: st->res_unit = value; break;
    default: break;
  }
  return true;
}

void clear_directory(ReaderState *st) {
  st->width = st->height = 0;
  st->bps_count = 0;
  st->bps = 0;
  st->compression_count = 0;
  st->compression = kCompNone;
  st->photometric = 0;
  st->spp = 0;
  st->rows_per_strip = 0;
  st->x_res_pos = st->y_res_pos = 0;
  st->res_unit = 2;
  st->fill_order = 1;
  st->subfile = 0;
  st->t4_options = st->t6_options = 0;
  st->strip_count = 0;
  st->offsets_value = 0;
  st->offsets_type = 0;
  st->counts_count = 0;
  st->counts_value = 0;
  st->counts_type = 0;
}

bool resolve_resolution(ReaderState *st, int64_t pos, int32_t *out) {
  if (pos == 0) return true;
  hdr_seek(st, pos);
  uint32_t num = 0, den = 0;
  if (!hdr_u32(st, &num) || !hdr_u32(st, &den)) return false;
  int64_t d = static_cast<int32_t>(den);
  if (d <= 0) d = 1;
  int64_t r = st->res_unit == 3 ? static_cast<int64_t>(num) * 254 / (d * 100) : num / d;
  if (r > INT32_MAX) r = INT32_MAX;
  *out = static_cast<int32_t>(r);
  return true;
}

int32_t tiff_header(ReaderState *st) {
  uint8_t order[2];
  hdr_seek(st, 0);
  if (!hdr_bytes(st, order, 2)) return IMAGE_READ_BAD_FILE;
  if (order[0] == 'I' && order[1] == 'I')
    st->big_endian = false;
  else if (order[0] == 'M' && order[1] == 'M')
    st->big_endian = true;
  else
    return IMAGE_READ_BAD_FILE;
  uint32_t magic = 0, ifd = 0;
  if (!hdr_u16(st, &magic) || magic != 42 || !hdr_u32(st, &ifd)) return IMAGE_READ_BAD_FILE;
  const int32_t page = st->requested_page;
  int64_t entries_read = 0;
  for (int index = 0;; ++index) {
    if (ifd == 0 || index >= kMaxDirectories || entries_read > kMaxDirectoryEntries) {
      report(IMAGE_REPORT_BAD_DIRECTORY);
      return IMAGE_READ_BAD_FILE;
    }
    clear_directory(st);
    hdr_seek(st, ifd);
    uint32_t entries = 0;
    if (!hdr_u16(st, &entries)) {
      report(IMAGE_REPORT_BAD_DIRECTORY);
      return IMAGE_READ_BAD_FILE;
    }
    entries_read += entries;
    for (uint32_t i = 0; i < entries; ++i) {
      if (!read_entry(st, static_cast<int64_t>(ifd) + 2 + 12 * static_cast<int64_t>(i))) {
        report(IMAGE_REPORT_BAD_DIRECTORY);
        return IMAGE_READ_BAD_FILE;
      }
    }
    uint32_t next = 0;
    hdr_seek(st, static_cast<int64_t>(ifd) + 2 + 12 * static_cast<int64_t>(entries));
    if (!hdr_u32(st, &next)) {
      report(IMAGE_REPORT_BAD_DIRECTORY);
      return IMAGE_READ_BAD_FILE;
    }
    const bool wanted = page >= 0 ? index == page : (st->subfile & 5) == 0;
    if (wanted) break;
    ifd = next;
  }
  if (!resolve_resolution(st, st->x_res_pos, &st->x_res) ||
      !resolve_resolution(st, st->y_res_pos, &st->y_res)) {
    report(IMAGE_REPORT_BAD_DIRECTORY);
    return IMAGE_READ_BAD_FILE;
  }
  switch (st->compression) {
    case kCompNone:
      st->decoder = copy_row;
      st->seek = Seek::Direct;
      st->align_add = 7;
      st->align_mask = -8;
      break;
    case kCompPackBits:
    case kCompMh:
      st->decoder = st->compression == kCompMh ? mh_decode_row : packbits_decode_row;
      st->seek = Seek::Indexed;
      st->align_add = 7;
      st->align_mask = -8;
      if (st->compression == kCompMh) st->photometric = 0;
      break;
    case kCompG4:
      st->decoder = g4_decode_row;
      st->seek = st->strip_count > 1 ? Seek::Indexed : Seek::Sequential;
      st->align_add = 0;
      st->align_mask = -1;
      break;
    default:
      report(IMAGE_REPORT_BAD_COMPRESSION);
      return IMAGE_READ_BAD_COMPRESSION;
  }
  st->invert = st->photometric == 1 ? 1 : 0;
  st->row_bits = static_cast<int32_t>(st->width > 0 && st->width <= kMaxWidth ? st->width : 0);
  return 0;
}

// ---- Strip setup --------------------------------------------------------------------------------

int32_t setup_strips(ReaderState *st) {
  if (st->rows_per_strip <= 0 || st->rows_per_strip > st->height) st->rows_per_strip = st->height;
  if (st->spp == 0) st->spp = 1;
  if (st->bps == 0) st->bps = 1;
  if (st->kind == kKindTiff && st->counts_count == 0) {
    st->counts_count = 1;
    st->counts_value = st->compression == kCompNone ? ((st->width + 7) / 8) * st->height : kUnlimited;
  }
  if (st->kind != kKindTiff) st->counts_count = 0;  // one strip up to the end of the file
  // A single strip's offset and count stand in the directory entry and may come from a signed
  // type: negative ones are refused with the rest.
  if (st->offsets_value < 0 || st->counts_value < 0) return -1;
  if (st->spp != 1 || st->bps != 1 || st->strip_count < 1 ||
      (st->kind == kKindTiff && st->counts_count != st->strip_count))
    return -1;
  if (st->width < 1 || st->width > kMaxWidth || st->height < 1 || st->height >= kRowUnknown)
    return -1;
  switch (st->kind) {
    case kKindSun: st->bytes_per_row = static_cast<int32_t>(((st->width + 15) / 16) * 2); break;
    case kKindBmp: st->bytes_per_row = static_cast<int32_t>(((st->width + 31) / 32) * 4); break;
    default: st->bytes_per_row = static_cast<int32_t>((st->width + 7) / 8); break;
  }
  if (static_cast<int64_t>(st->bytes_per_row) * st->height > INT32_MAX) return -1;
  st->decode_bytes = (st->row_bits + 7) / 8;
  if (st->row_bits < 1 || st->decode_bytes > kMaxRowBytes) return -1;
  st->strips_used = (st->height + st->rows_per_strip - 1) / st->rows_per_strip;
  if (st->strip_count < st->strips_used) return -1;
  if (st->strip_count > 1) {
    const auto table_type_ok = [](int32_t t) { return t == 1 || t == 3 || t == 4; };
    if (!table_type_ok(st->offsets_type) || !table_type_ok(st->counts_type)) {
      report(IMAGE_REPORT_BAD_DIRECTORY);
      return -1;
    }
  }
  st->window_first = st->window_count = 0;
  st->contiguous = true;
  int64_t previous_end = -1;
  for (int64_t s = 0; s < st->strips_used; ++s) {
    int64_t offset = 0, bytes = 0;
    if (!strip_info(st, s, &offset, &bytes)) return -1;
    if (previous_end >= 0 && offset != previous_end) st->contiguous = false;
    previous_end = offset + bytes;
  }
  const bool byte_aligned = st->align_add == 7;
  st->lazy = st->seek == Seek::Indexed && byte_aligned && st->contiguous && st->strips_used <= 256;
  if (st->lazy) {
    st->rows_per_entry = (st->height + kIndexEntries - 1) / kIndexEntries;
    for (int64_t &e : st->entry) e = -1;
    int64_t offset = 0, bytes = 0;
    if (!strip_info(st, 0, &offset, &bytes)) return -1;
    st->entry[0] = offset;
  } else {
    st->rows_per_entry = st->rows_per_strip;
  }
  return 0;
}

void close_file(ReaderState *st) {
  if (st->g4_begun) {
    g4_decode_end(mem_free_cb);
    st->g4_begun = false;
  }
  if (st->file != nullptr) fclose(st->file);
  st->file = nullptr;
  st->file_pos = -1;
}

void free_bitmap_copy(ReaderState *st) {
  if (st->bitmap_copy != nullptr) mem_free_cb(st->bitmap_copy);
  st->bitmap_copy = nullptr;
}

int32_t fail_open(ReaderState *st, int32_t code) {
  close_file(st);
  free_bitmap_copy(st);
  return code;
}

}  // namespace

extern "C" {

int32_t copy_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                 uint8_t *destination, int32_t destination_bit_offset, const int32_t *row_bits,
                 const void *continuation) {
  (void)continuation;
  if (row_bits == nullptr || *row_bits < 0 || source_bit_offset < 0 || destination_bit_offset < 0)
    return -1;
  const int64_t bytes = (static_cast<int64_t>(*row_bits) + 7) / 8;
  if (bytes == 0) return 0;
  if (source == nullptr || source_bits / 8 < bytes) return -1;
  if (destination != nullptr)
    std::memcpy(destination + destination_bit_offset / 8, source + source_bit_offset / 8,
                static_cast<size_t>(bytes));
  return static_cast<int32_t>(bytes * 8);
}

int32_t detect_image_format(ReaderState *st) {
  if (st == nullptr || st->file == nullptr) return IMAGE_FORMAT_UNKNOWN;
  uint8_t b[2];
  hdr_seek(st, 0);
  const bool ok = hdr_bytes(st, b, 2);
  hdr_seek(st, 0);
  if (!ok) return IMAGE_FORMAT_UNKNOWN;
  if (b[0] == 0x0A && (b[1] == 2 || b[1] == 3 || b[1] == 5)) return IMAGE_FORMAT_PCX;
  if (b[0] == 'B' && b[1] == 'M') return IMAGE_FORMAT_BMP;
  if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) return IMAGE_FORMAT_TIFF;
  if (b[0] == 0x59 && b[1] == 0xA6) return IMAGE_FORMAT_SUN;
  if (b[0] == 0xDC && b[1] == 0xDC) return IMAGE_FORMAT_G4_HEADERED;
  return IMAGE_FORMAT_UNKNOWN;
}

int32_t raster_reader_attach(ImageSource *source) {
  if (source == nullptr || source->info == nullptr) return IMAGE_READ_NOT_OPEN;
  source->ops = &source->ops_table;
  source->ops_table = ImageSourceOps{file_source_open,  file_source_close,   file_source_seek,
                                     file_source_get_rows, file_source_unset, file_source_control,
                                     file_source_reset};
  auto *st = static_cast<ReaderState *>(mem_alloc_cb(sizeof(ReaderState)));
  if (st == nullptr) return IMAGE_READ_NO_MEMORY;
  st->file = nullptr;
  st->file_pos = -1;
  st->current_row = kRowUnknown;
  st->requested_page = 0;
  source->info->state = st;
  return 0;
}

ImageSource *image_file_create(const char *file_name, int32_t unused, uint32_t flags) {
  (void)unused;
  auto *block = static_cast<SourceBlock *>(mem_alloc_cb(sizeof(SourceBlock)));
  if (block == nullptr) return nullptr;
  ImageSource *source = &block->source;
  source->ops = &source->ops_table;
  source->info = &source->info_block;
  source->query = &block->query;
  if (file_name != nullptr) {
    std::strncpy(block->name, file_name, kNameSize - 1);
    block->name[kNameSize - 1] = '\0';
  }
  source->info->name = block->name;
  source->info->status = 0;
  source->info->flags = flags;
  if (raster_reader_attach(source) != 0) {
    image_file_destroy(source);
    return nullptr;
  }
  return source;
}

int32_t image_file_destroy(ImageSource *source) {
  if (source == nullptr) return -1;
  if (source->ops != nullptr && source->ops->unset != nullptr) source->ops->unset(source);
  if (source->info != nullptr && source->info->state != nullptr) {
    mem_free_cb(source->info->state);
    source->info->state = nullptr;
  }
  mem_free_cb(source);
  return 0;
}

int32_t image_file_select_page(ImageSource *source, int32_t page) {
  ReaderState *st = state_of(source);
  if (st == nullptr) return -1;
  st->requested_page = page < 0 ? -1 : page;
  return 0;
}

int32_t file_source_open(ImageSource *source, void *file_name) {
  ReaderState *st = state_of(source);
  if (st == nullptr) return IMAGE_READ_NOT_OPEN;
  close_file(st);
  free_bitmap_copy(st);
  const int32_t page = st->requested_page;
  std::memset(static_cast<void *>(st), 0, sizeof(ReaderState));
  st->requested_page = page;
  st->file = nullptr;
  st->file_pos = -1;
  st->current_row = kRowUnknown;

  ImageSourceInfo *info = source->info;
  if (file_name != nullptr && info->name != nullptr) {
    std::strncpy(info->name, static_cast<const char *>(file_name), kNameSize - 1);
    info->name[kNameSize - 1] = '\0';
  }
  if ((info->flags & IMAGE_SOURCE_FLAG_OPEN) == 0) {
    report(IMAGE_REPORT_NOT_FILE_SOURCE);
    return IMAGE_READ_NOT_OPEN;
  }
  // Note 7.
  const int fd = info->name != nullptr ? platform_open_regular(info->name, nullptr) : -1;
  st->file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (st->file == nullptr) {
    if (fd >= 0) close(fd);
    report(IMAGE_REPORT_CANNOT_OPEN);
    return IMAGE_READ_NOT_OPEN;
  }
  st->file_pos = 0;
  st->x_res = 300;
  st->y_res = 0;
  st->res_unit = 2;
  st->fill_order = 1;
  st->current_row = kRowUnknown;
  st->hdr_pos = -1;

  int32_t header = -1;
  switch (detect_image_format(st)) {
    case IMAGE_FORMAT_SUN: st->kind = kKindSun; header = sun_header(st); break;
    case IMAGE_FORMAT_PCX: st->kind = kKindPcx; header = pcx_header(st); break;
    case IMAGE_FORMAT_BMP: st->kind = kKindBmp; header = bmp_header(st); break;
    case IMAGE_FORMAT_TIFF:
      st->kind = kKindTiff;
      header = tiff_header(st);
      st->requested_page = -1;
      break;
    default:
      return fail_open(st, IMAGE_READ_BAD_FILE);
  }
  if (header != 0) {
    report(IMAGE_REPORT_BAD_HEADER);
    return fail_open(st, IMAGE_READ_BAD_FILE);
  }
  if (setup_strips(st) != 0) {
    report(IMAGE_REPORT_UNSUPPORTED);
    return fail_open(st, IMAGE_READ_BAD_FILE);
  }
  info->width = static_cast<int32_t>(st->width);
  info->height = static_cast<int32_t>(st->height);
  info->bytes_per_row = st->bytes_per_row;
  info->lang_tag = static_cast<uint32_t>(st->bytes_per_row * static_cast<int32_t>(st->height));
  info->resolution = st->x_res;
  if (st->decoder == g4_decode_row) {
    if (g4_decode_begin(mem_alloc_cb, mem_free_cb, static_cast<int32_t>(st->width)) != 0)
      return fail_open(st, IMAGE_READ_NO_MEMORY);
    st->g4_begun = true;
  }
  if (seek_row(st, 0) != 0 || st->io_error != 0) return fail_open(st, -1);
  return 0;
}

int32_t file_source_close(ImageSource *source) {
  ReaderState *st = state_of(source);
  if (st == nullptr) return IMAGE_READ_NOT_OPEN;
  close_file(st);
  return 0;
}

int32_t file_source_seek(ImageSource *source, int32_t row) {
  ReaderState *st = state_of(source);
  if (st == nullptr || st->file == nullptr || row < 0 || row > st->height)
    return IMAGE_READ_NOT_OPEN;
  return seek_row(st, row) == 0 ? 0 : -1;
}

int32_t file_source_get_rows(ImageSource *source, void *destination, int32_t count,
                             int32_t distance) {
  ReaderState *st = state_of(source);
  if (st == nullptr || st->file == nullptr) return IMAGE_READ_NOT_OPEN;
  if (destination == nullptr || count < 0) return IMAGE_READ_BAD_FILE;
  auto *out = static_cast<uint8_t *>(destination);
  int32_t read = 0;
  int32_t failure = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t row = st->current_row;
    if (row >= st->height) break;
    if (seek_row(st, row) != 0) {
      failure = IMAGE_READ_BAD_FILE;
      break;
    }
    const int32_t r = read_row(st, row, out + static_cast<ptrdiff_t>(i) * distance);
    if (r < 0) {
      failure = r;
      st->current_row = kRowUnknown;
      break;
    }
    ++read;
  }
  return read > 0 ? read : failure;
}

int32_t file_source_unset(ImageSource *source) {
  ReaderState *st = state_of(source);
  if (st == nullptr) return 0;
  close_file(st);
  free_bitmap_copy(st);
  mem_free_cb(st);
  source->info->state = nullptr;
  return 0;
}

int32_t file_source_control(ImageSource *source, int32_t kind, int32_t value) {
  (void)source;
  (void)kind;
  (void)value;
  return 0;
}

int32_t file_source_reset(ImageSource *source) {
  (void)source;
  return 0;
}

}  // extern "C"
