/*
 * jpeg_io.cpp: JPEG files through libjpeg-turbo.
 *
 *   decode_jpeg               grey files as 8-bit grey ramps, the others as 24 bits
 *   encode_jpeg               a bitmap as a baseline JFIF file in memory
 *   jpeg_quality_from_factor  the library's quality factor (2 best .. 255 smallest) as a
 *                             libjpeg quality (100 .. 5)
 *
 * Notes
 *  1. libjpeg's error exit would end the process; ours records the message and jumps back to
 *     the caller, which frees what it made and answers IMAGING_ERROR_READ (or _WRITE). Its
 *     output_message sends warnings to the library's message handler instead of stderr.
 *  2. Hostile files: the size is checked before any row is allocated, libjpeg's own memory is
 *     capped, and progressive files with more than MAX_SCANS scans are refused (a small file can
 *     otherwise hold thousands of scans, each a full pass over the coefficients).
 *  3. CMYK and YCCK files (as Adobe writes them, inverted) are turned into RGB here; the JFIF
 *     density gives the resolution (dots per centimetre x 2.54).
 *  4. The quality factor maps linearly and monotonically: q = 100 - ((QF - 2) x 95 + 126) / 253.
 *  5. A file cut short is refused, never read as whole: libjpeg would only warn at the end of the
 *     data (or at a marker inside a data segment) and go on with grey rows, so those two warnings
 *     end the read as errors, with "the file is truncated" in the message. Other warnings
 *     (stray bytes before a marker, as some cameras write) stay warnings.
 */
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/imaging_internal.h"

namespace imaging {
namespace {

constexpr int MAX_SCANS = 200;
constexpr long MAX_LIBJPEG_MEMORY = 512L * 1024 * 1024;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void error_exit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  imaging_message("JPEG", "%s", text);
  std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void output_message(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  imaging_message("JPEG", "%s", text);
}

// Note 5: the warnings that say the data ran out end the read.
void emit_message(j_common_ptr info, int level) {
  if (level < 0 && info->is_decompressor &&
      (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    imaging_message("JPEG", "the file is truncated (%s)", text);
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
  }
  // As libjpeg's own: the first warning, and trace messages up to the trace level.
  if (level < 0) {
    if (info->err->num_warnings == 0 || info->err->trace_level >= 3) (*info->err->output_message)(info);
    info->err->num_warnings++;
  } else if (info->err->trace_level >= level) {
    (*info->err->output_message)(info);
  }
}

void scan_limit(j_common_ptr info) {
  if (info->is_decompressor) {
    auto *d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > MAX_SCANS) {
      imaging_message("JPEG", "more than %d scans", MAX_SCANS);
      std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
    }
  }
}

void set_errors(ErrorManager *errors) {
  jpeg_std_error(&errors->base);
  errors->base.error_exit = error_exit;
  errors->base.output_message = output_message;
  errors->base.emit_message = emit_message;
}

}  // namespace

int32_t jpeg_quality_from_factor(int32_t quality_factor) {
  const int32_t qf = quality_factor < 2 ? 2 : quality_factor > 255 ? 255 : quality_factor;
  return 100 - ((qf - 2) * 95 + 126) / 253;
}

int32_t decode_jpeg(const uint8_t *data, size_t size, Bitmap *out, ImagingFileInfo *info_only) {
  if (data == nullptr || size < 3 || data[0] != 0xFF || data[1] != 0xD8)
    return IMAGING_ERROR_UNKNOWN_FORMAT;
  jpeg_decompress_struct info;
  ErrorManager errors;
  jpeg_progress_mgr progress;
  // Everything the jump may skip over lives before setjmp and is volatile-free plain data.
  Bitmap b;
  bitmap_init(&b);
  std::vector<uint8_t> cmyk;
  info.err = nullptr;
  set_errors(&errors);
  info.err = &errors.base;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(b.data);
    return IMAGING_ERROR_READ;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = MAX_LIBJPEG_MEMORY;
  progress.progress_monitor = scan_limit;
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  const bool grey = info.num_components == 1;
  const bool four = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  int32_t x_res = 0, y_res = 0;
  if (info.density_unit == 1) x_res = info.X_density, y_res = info.Y_density;
  else if (info.density_unit == 2)
    x_res = (info.X_density * 254 + 50) / 100, y_res = (info.Y_density * 254 + 50) / 100;
  if (info_only != nullptr) {
    fill_info(info_only, IMAGING_FORMAT_JPEG, info.image_width, info.image_height, grey ? 8 : 24,
              x_res, y_res);
    jpeg_destroy_decompress(&info);
    return IMAGING_OK;
  }
  if (page_size_check("JPEG", info.image_width, info.image_height) != IMAGING_OK) {
    jpeg_destroy_decompress(&info);
    return IMAGING_ERROR_UNSUPPORTED;
  }
  info.out_color_space = grey ? JCS_GRAYSCALE : four ? JCS_CMYK : JCS_EXT_BGR;
  // Every row is written whole below (a file that ends early still gives all its rows).
  const int32_t r = bitmap_allocate_uncleared(&b, static_cast<int32_t>(info.image_width),
                                              static_cast<int32_t>(info.image_height), grey ? 8 : 24);
  if (r != IMAGING_OK) {
    jpeg_destroy_decompress(&info);
    return r;
  }
  b.x_res = x_res;
  b.y_res = y_res;
  jpeg_start_decompress(&info);
  if (info.output_width != static_cast<JDIMENSION>(b.width) ||
      info.output_height != static_cast<JDIMENSION>(b.height))
    error_exit(reinterpret_cast<j_common_ptr>(&info));
  if (four) cmyk.resize(static_cast<size_t>(b.width) * 4);
  StatusTicker ticker(b.height);
  while (info.output_scanline < info.output_height) {
    if (!ticker.tick(info.output_scanline)) {
      jpeg_destroy_decompress(&info);
      std::free(b.data);
      return IMAGING_ERROR_STOPPED;
    }
    uint8_t *dst = b.data + static_cast<size_t>(info.output_scanline) * b.bytes_per_line;
    JSAMPROW row = four ? cmyk.data() : dst;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) {
      // Rows not delivered are cleared (libjpeg then refuses the file when it finishes).
      std::memset(dst, 0, static_cast<size_t>(b.height - info.output_scanline) * b.bytes_per_line);
      break;
    }
    if (four) {  // note 3: Adobe's inverted CMYK
      for (int32_t x = 0; x < b.width; ++x, dst += 3) {
        const uint32_t c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        dst[0] = static_cast<uint8_t>(y * k / 255);
        dst[1] = static_cast<uint8_t>(m * k / 255);
        dst[2] = static_cast<uint8_t>(c * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  bitmap_replace(out, &b);
  return IMAGING_OK;
}

namespace {

// The compression itself; source is 8-bit grey (grey true) or 24-bit.
int32_t compress_rows(const Bitmap *source, bool grey, int32_t quality_factor, ByteWriter *out) {
  jpeg_compress_struct info;
  ErrorManager errors;
  unsigned char *buffer = nullptr;
  unsigned long length = 0;
  set_errors(&errors);
  info.err = &errors.base;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return IMAGING_ERROR_WRITE;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = static_cast<JDIMENSION>(source->width);
  info.image_height = static_cast<JDIMENSION>(source->height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, jpeg_quality_from_factor(quality_factor), TRUE);
  if (source->x_res > 0 && source->y_res > 0 && source->x_res < 65536 && source->y_res < 65536) {
    info.density_unit = 1;
    info.X_density = static_cast<UINT16>(source->x_res);
    info.Y_density = static_cast<UINT16>(source->y_res);
  }
  jpeg_start_compress(&info, TRUE);
  StatusTicker ticker(source->height);
  while (info.next_scanline < info.image_height) {
    if (!ticker.tick(info.next_scanline)) {
      jpeg_destroy_compress(&info);
      std::free(buffer);
      return IMAGING_ERROR_STOPPED;
    }
    JSAMPROW row = source->data + static_cast<size_t>(info.next_scanline) * source->bytes_per_line;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  out->assign(buffer, buffer + length);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return IMAGING_OK;
}

}  // namespace

int32_t encode_jpeg(const Bitmap *bitmap, int32_t quality_factor, ByteWriter *out) {
  // Grey ramps go out as grey JPEGs; everything else as colour.
  const bool grey = bitmap->bits_per_pixel == 8 && bitmap_grey_order(bitmap) == BITMAP_GREY_RISING;
  if (grey || bitmap->bits_per_pixel == 24) return compress_rows(bitmap, grey, quality_factor, out);
  Bitmap colour;
  const int32_t r = bitmap_to_colour(&colour, bitmap);
  if (r != IMAGING_OK) return r;
  const int32_t result = compress_rows(&colour, false, quality_factor, out);
  bitmap_free_image(&colour);
  return result;
}

}  // namespace imaging
