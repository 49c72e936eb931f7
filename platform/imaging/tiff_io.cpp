/*
 * tiff_io.cpp: TIFF files through libtiff.
 *
 *   decode_tiff   one page of a TIFF file held in memory
 *   tiff_info     size, depth, resolution and page count
 *   encode_tiff   one or more bitmaps as the directories of one TIFF file
 *
 * Notes
 *  1. Files are read from memory through libtiff's client interface, with libtiff's messages
 *     sent to the library's message handler (per handle, so other users of libtiff in the
 *     process keep theirs) and a cap on any single allocation of libtiff.
 *  2. Strip images of 1, 2, 4 or 8 bits with one sample (grey or palette) and of three 8-bit
 *     samples (RGB) are read row by row at their own depth; libtiff undoes every compression it
 *     knows and the bit order. Everything else (tiles, separate planes, YCbCr, CMYK, 16 bits,
 *     alpha) goes through libtiff's RGBA reader, in bands of whole strips (up to 256 MB of
 *     pixels, else 64 rows), and becomes 24 bits.
 *  3. A bilevel or grey file says by its photometric interpretation which value is black; that
 *     is kept as the palette ({0 white, 1 black} for min-is-white), so pixels come as stored.
 *  4. Writing: 1 bit CCITT Group 4 (min-is-white or min-is-black after the palette; a palette
 *     that is not black and white takes LZW), 8-bit grey ramps as grey, other 8-bit images and
 *     2- and 4-bit images as 8-bit palette images, 24 bits as RGB. The page-file format keeps
 *     every palette as a TIFF colour map and compresses with deflate at PAGE_FILE_DEFLATE_LEVEL
 *     (the level that keeps a colour A4 page's save and load under a quarter of a second).
 *     Strips of about STRIP_BYTES are written and read whole, each in one call: libtiff then
 *     codes a strip in one pass (with libdeflate where it has it) instead of row by row.
 *  5. A page count counts the directories of the chain; when the last directory counted still
 *     names a next one (libtiff stops counting at a directory past the end of the file or at one
 *     that loops back) one page more is counted, so that a reader of every page meets the broken
 *     one and reports it, instead of the pages behind it vanishing without a word.
 *  6. libtiff's decoders only warn about damaged data (a CCITT line ending early or too long, an
 *     LZW strip without its end code, a JPEG strip whose data ends early) and go on with made-up
 *     pixels, and its RGBA reader passes
 *     over a strip it cannot read (a compression without a codec) unless told to stop; a page
 *     whose decode drew an error or such a warning is refused as damaged, never read as whole.
 *     Warnings of a decoder's set-up (JPEG sampling factors) and of the directory are not about
 *     the pixels and stay warnings.
 *  7. libtiff is loaded when the first TIFF is read or written, not with the program: most runs
 *     read a PNG or JPEG page and never touch it, and loading it with its own codecs' libraries
 *     (webp, Lerc, jbig, lzma) cost every start of the program a few milliseconds. Its name is
 *     the soname of the libtiff the build found (QUILLORA_LIBTIFF_NAME). Without it a TIFF is
 *     refused with the loader's reason; other formats go on.
 */
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <unistd.h>

#include <tiffio.h>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/imaging_internal.h"

namespace imaging {
namespace {

// Note 7: libtiff's entry points, resolved when the first TIFF is read or written.
#define LIBTIFF_ENTRIES(X)                                                                       \
  X(ClientOpenExt) X(Close) X(FdOpenExt) X(Flush) X(GetField) X(GetFieldDefaulted)               \
  X(IsCODECConfigured) X(IsTiled) X(LastDirectory) X(NumberOfDirectories) X(OpenOptionsAlloc)    \
  X(OpenOptionsFree) X(OpenOptionsSetErrorHandlerExtR) X(OpenOptionsSetMaxSingleMemAlloc)        \
  X(OpenOptionsSetWarningHandlerExtR) X(RGBAImageBegin) X(RGBAImageEnd) X(RGBAImageGet)          \
  X(RGBAImageOK) X(ReadEncodedStrip) X(ReadScanline) X(ScanlineSize) X(SetDirectory) X(SetField) \
  X(WriteDirectory) X(WriteEncodedStrip)

struct Libtiff {
#define LIBTIFF_MEMBER(name) decltype(&::TIFF##name) TIFF##name = nullptr;
  LIBTIFF_ENTRIES(LIBTIFF_MEMBER)
#undef LIBTIFF_MEMBER
};

const Libtiff *libtiff = nullptr;

/* The loaded library's table, or nullptr when it cannot be loaded or lacks an entry point (the
 * reason is then the library's message, on every call). Loaded once; it stays for the process. */
const Libtiff *load_libtiff() {
  static std::string failure;
  static const Libtiff *const loaded = []() -> const Libtiff * {
    void *handle = dlopen(QUILLORA_LIBTIFF_NAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char *why = dlerror();
      failure = std::string(QUILLORA_LIBTIFF_NAME) + " cannot be loaded (" + (why != nullptr ? why : "") + ")";
      return nullptr;
    }
    static Libtiff table;
    const char *missing = nullptr;
#define LIBTIFF_RESOLVE(name)                                                                   \
  table.TIFF##name = reinterpret_cast<decltype(table.TIFF##name)>(dlsym(handle, "TIFF" #name)); \
  if (table.TIFF##name == nullptr && missing == nullptr) missing = "TIFF" #name;
    LIBTIFF_ENTRIES(LIBTIFF_RESOLVE)
#undef LIBTIFF_RESOLVE
    if (missing != nullptr) {
      failure = std::string(QUILLORA_LIBTIFF_NAME) + " has no " + missing;
      dlclose(handle);
      return nullptr;
    }
    libtiff = &table;  // set once, under the guard of this initialisation
    return &table;
  }();
  if (loaded == nullptr) imaging_message("TIFF", "%s", failure.c_str());
  return loaded;
}


constexpr int PAGE_FILE_DEFLATE_LEVEL = 1;
constexpr uint32_t STRIP_BYTES = 256 * 1024;
constexpr tmsize_t MAX_SINGLE_ALLOCATION = tmsize_t{1} << 30;
constexpr uint64_t MAX_BAND_BYTES = uint64_t{256} << 20;

struct MemoryFile {
  const uint8_t *data;
  uint64_t size;
  uint64_t position;
};

tmsize_t mem_read(thandle_t h, void *buffer, tmsize_t n) {
  auto *f = static_cast<MemoryFile *>(h);
  if (n <= 0 || f->position >= f->size) return 0;
  const uint64_t left = f->size - f->position;
  const uint64_t take = static_cast<uint64_t>(n) < left ? static_cast<uint64_t>(n) : left;
  std::memcpy(buffer, f->data + f->position, take);
  f->position += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t mem_write(thandle_t, void *, tmsize_t) { return 0; }
toff_t mem_seek(thandle_t h, toff_t offset, int whence) {
  auto *f = static_cast<MemoryFile *>(h);
  uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  f->position = base + offset;
  return f->position;
}
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemoryFile *>(h)->size; }
int mem_map(thandle_t h, void **base, toff_t *size) {
  auto *f = static_cast<MemoryFile *>(h);
  *base = const_cast<uint8_t *>(f->data);
  *size = f->size;
  return 1;
}
void mem_unmap(thandle_t, void *, toff_t) {}

int to_handler(TIFF *, void *, const char *module, const char *format, va_list args) {
  char text[400];
  std::vsnprintf(text, sizeof text, format, args);
  imaging_message("TIFF", "%s: %s", module != nullptr ? module : "", text);
  return 1;
}

// Note 6: errors, and warnings of a decoder about the data it decodes, since the last reset.
unsigned g_damage_warnings = 0;

bool decoder_module(const char *module) {
  if (module == nullptr) return false;
  const size_t n = std::strlen(module);
  const bool decode = n >= 6 && std::strcmp(module + n - 6, "Decode") == 0 &&
                      std::strstr(module, "PreDecode") == nullptr;
  return std::strncmp(module, "Fax", 3) == 0 || decode;
}

int warning_to_handler(TIFF *, void *, const char *module, const char *format, va_list args) {
  char text[400];
  std::vsnprintf(text, sizeof text, format, args);
  // libjpeg inside a JPEG strip says that its data ran out as a warning of "JPEGLib".
  const bool jpeg_cut = module != nullptr && std::strcmp(module, "JPEGLib") == 0 &&
                        (std::strstr(text, "Premature end") != nullptr ||
                         std::strstr(text, "premature end") != nullptr);
  if (decoder_module(module) || jpeg_cut) ++g_damage_warnings;
  imaging_message("TIFF", "%s: %s", module != nullptr ? module : "", text);
  return 1;
}

int error_to_handler(TIFF *t, void *user, const char *module, const char *format, va_list args) {
  ++g_damage_warnings;  // any error while the pixels are read refuses the page
  return to_handler(t, user, module, format, args);
}

struct TiffCloser {
  void operator()(TIFF *t) const { libtiff->TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TIFFOpenOptions *open_options() {
  TIFFOpenOptions *o = libtiff->TIFFOpenOptionsAlloc();
  if (o == nullptr) return nullptr;
  libtiff->TIFFOpenOptionsSetErrorHandlerExtR(o, error_to_handler, nullptr);
  libtiff->TIFFOpenOptionsSetWarningHandlerExtR(o, warning_to_handler, nullptr);
  libtiff->TIFFOpenOptionsSetMaxSingleMemAlloc(o, MAX_SINGLE_ALLOCATION);
  return o;
}

TiffPtr open_memory(MemoryFile *file) {
  TIFFOpenOptions *o = open_options();
  if (o == nullptr) return nullptr;
  TIFF *t = libtiff->TIFFClientOpenExt("TIFF", "rm", file, mem_read, mem_write, mem_seek,
                                       mem_close, mem_size, mem_map, mem_unmap, o);
  libtiff->TIFFOpenOptionsFree(o);
  return TiffPtr(t);
}

int32_t dpi(TIFF *t, ttag_t tag) {
  float value = 0;
  uint16_t unit = RESUNIT_INCH;
  if (!libtiff->TIFFGetField(t, tag, &value) || !std::isfinite(value) || value <= 0) return 0;
  libtiff->TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  double d = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
  if (d > 65535) return 0;
  return static_cast<int32_t>(std::lround(d));
}

struct PageShape {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t compression = COMPRESSION_NONE;
  bool tiled = false;
};

PageShape page_shape(TIFF *t) {
  PageShape s;
  libtiff->TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &s.width);
  libtiff->TIFFGetField(t, TIFFTAG_IMAGELENGTH, &s.height);
  libtiff->TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &s.bits);
  libtiff->TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &s.samples);
  libtiff->TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &s.planar);
  libtiff->TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &s.compression);
  if (!libtiff->TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &s.photometric))
    s.photometric = s.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
  s.tiled = libtiff->TIFFIsTiled(t) != 0;
  return s;
}

bool direct_indexed(const PageShape &s) {
  return !s.tiled && s.samples == 1 && (s.bits == 1 || s.bits == 2 || s.bits == 4 || s.bits == 8) &&
         (s.photometric == PHOTOMETRIC_MINISWHITE || s.photometric == PHOTOMETRIC_MINISBLACK ||
          s.photometric == PHOTOMETRIC_PALETTE);
}

bool direct_rgb(const PageShape &s) {
  return !s.tiled && s.samples == 3 && s.bits == 8 && s.planar == PLANARCONFIG_CONTIG &&
         s.photometric == PHOTOMETRIC_RGB && s.compression != COMPRESSION_OJPEG &&
         s.compression != COMPRESSION_JPEG;
}

// Palette of an indexed page (note 3). False when a colour map is missing.
bool set_palette(TIFF *t, const PageShape &s, Bitmap *b) {
  const int32_t n = 1 << s.bits;
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!libtiff->TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
    bool eight_bit = true;  // some writers store 8-bit values in the 16-bit map
    for (int32_t i = 0; i < n; ++i)
      if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eight_bit = false;
    const int shift = eight_bit ? 0 : 8;
    for (int32_t i = 0; i < n; ++i)
      b->palette[i] = BitmapRgb{static_cast<uint8_t>(blue[i] >> shift),
                                static_cast<uint8_t>(green[i] >> shift),
                                static_cast<uint8_t>(red[i] >> shift), 0};
    b->palette_size = static_cast<uint16_t>(n);
    return true;
  }
  grey_palette(b, s.bits);
  if (s.photometric == PHOTOMETRIC_MINISWHITE)
    for (int32_t i = 0; i < n / 2; ++i) std::swap(b->palette[i], b->palette[n - 1 - i]);
  return true;
}

void put_row(const PageShape &s, const uint8_t *src, size_t line, Bitmap *b, uint32_t y) {
  uint8_t *dst = b->data + static_cast<size_t>(y) * b->bytes_per_line;
  if (s.samples == 3) {
    for (uint32_t x = 0; x < s.width; ++x, dst += 3, src += 3)
      dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
  } else if (s.bits == 1 || s.bits == 8) {
    const size_t n = s.bits == 1 ? (s.width + 7) / 8 : s.width;
    std::memcpy(dst, src, n < line ? n : line);
    if (s.bits == 1 && (s.width & 7)) dst[s.width / 8] &= static_cast<uint8_t>(0xFF00u >> (s.width & 7));
  } else {
    const uint32_t per_byte = 8 / s.bits, mask = (1u << s.bits) - 1;
    for (uint32_t x = 0; x < s.width; ++x) {
      const uint32_t shift = 8 - s.bits * (x % per_byte + 1);
      dst[x] = static_cast<uint8_t>((src[x / per_byte] >> shift) & mask);
    }
  }
}

// Note 2: whole strips at a time (libtiff then decodes each in one call), or row by row when a
// strip would need more than MAX_BAND_BYTES.
int32_t read_direct(TIFF *t, const PageShape &s, Bitmap *b) {
  const tmsize_t line = libtiff->TIFFScanlineSize(t);
  if (line <= 0) return IMAGING_ERROR_READ;
  uint32_t rows_per_strip = s.height;
  libtiff->TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  if (rows_per_strip == 0 || rows_per_strip > s.height) rows_per_strip = s.height;
  const uint64_t strip_bytes = static_cast<uint64_t>(line) * rows_per_strip;
  StatusTicker ticker(s.height);
  if (strip_bytes > MAX_BAND_BYTES) {
    std::vector<uint8_t> buffer(static_cast<size_t>(line) + 4);
    for (uint32_t y = 0; y < s.height; ++y) {
      if (!ticker.tick(y)) return IMAGING_ERROR_STOPPED;
      if (libtiff->TIFFReadScanline(t, buffer.data(), y, 0) < 0) return IMAGING_ERROR_READ;
      put_row(s, buffer.data(), static_cast<size_t>(line), b, y);
    }
    return IMAGING_OK;
  }
  std::vector<uint8_t> strip(static_cast<size_t>(strip_bytes));
  for (uint32_t y0 = 0, n = 0; y0 < s.height; y0 += rows_per_strip, ++n) {
    if (!ticker.tick(y0)) return IMAGING_ERROR_STOPPED;
    const uint32_t rows = s.height - y0 < rows_per_strip ? s.height - y0 : rows_per_strip;
    const tmsize_t want = line * static_cast<tmsize_t>(rows);
    if (libtiff->TIFFReadEncodedStrip(t, n, strip.data(), want) != want) return IMAGING_ERROR_READ;
    for (uint32_t r = 0; r < rows; ++r)
      put_row(s, strip.data() + static_cast<size_t>(r) * line, static_cast<size_t>(line), b, y0 + r);
  }
  return IMAGING_OK;
}

int32_t read_rgba(TIFF *t, const PageShape &s, Bitmap *b) {
  char message[1024] = "";
  if (!libtiff->TIFFRGBAImageOK(t, message)) {
    imaging_message("TIFF", "%s", message);
    return IMAGING_ERROR_UNSUPPORTED;
  }
  TIFFRGBAImage image;
  if (!libtiff->TIFFRGBAImageBegin(&image, t, 1, message)) {  // stop at the first strip that fails
    imaging_message("TIFF", "%s", message);
    return IMAGING_ERROR_UNSUPPORTED;
  }
  image.req_orientation = ORIENTATION_TOPLEFT;
  // Bands of whole strips: a band that starts inside a compressed strip makes libtiff decode
  // the strip again from its start, once per band (note 2).
  uint32_t rows_per_strip = s.height;
  libtiff->TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  if (rows_per_strip == 0 || rows_per_strip > s.height) rows_per_strip = s.height;
  uint32_t band_rows = s.tiled ? 64 : rows_per_strip >= 64 ? rows_per_strip : (64 / rows_per_strip) * rows_per_strip;
  if (static_cast<uint64_t>(s.width) * band_rows * 4 > MAX_BAND_BYTES) band_rows = 64;
  std::vector<uint32_t> band(static_cast<size_t>(s.width) * band_rows);
  int32_t result = IMAGING_OK;
  StatusTicker ticker(s.height);
  for (uint32_t y0 = 0; y0 < s.height && result == IMAGING_OK; y0 += band_rows) {
    if (!ticker.tick(y0)) {
      result = IMAGING_ERROR_STOPPED;
      break;
    }
    const uint32_t rows = s.height - y0 < band_rows ? s.height - y0 : band_rows;
    image.row_offset = static_cast<int>(y0);
    image.col_offset = 0;
    if (!libtiff->TIFFRGBAImageGet(&image, band.data(), s.width, rows)) {
      result = IMAGING_ERROR_READ;
      break;
    }
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t *dst = b->data + static_cast<size_t>(y0 + r) * b->bytes_per_line;
      const uint32_t *src = band.data() + static_cast<size_t>(r) * s.width;
      for (uint32_t x = 0; x < s.width; ++x, dst += 3) {
        dst[0] = static_cast<uint8_t>(TIFFGetB(src[x]));
        dst[1] = static_cast<uint8_t>(TIFFGetG(src[x]));
        dst[2] = static_cast<uint8_t>(TIFFGetR(src[x]));
      }
    }
  }
  libtiff->TIFFRGBAImageEnd(&image);
  return result;
}

// Rows per strip: strips of about STRIP_BYTES, so that deflate and LZW see long runs of data and
// a reader has few strips to find.
uint32_t strip_rows(const Bitmap *b) {
  const uint32_t per_row = static_cast<uint32_t>(b->bytes_per_line > 0 ? b->bytes_per_line : 1);
  const uint32_t rows = STRIP_BYTES / per_row;
  return rows < 1 ? 1 : rows > static_cast<uint32_t>(b->height) ? static_cast<uint32_t>(b->height) : rows;
}

}  // namespace

int32_t tiff_info(const uint8_t *data, size_t size, ImagingFileInfo *info) {
  if (load_libtiff() == nullptr) return IMAGING_ERROR_UNSUPPORTED;
  MemoryFile file{data, size, 0};
  TiffPtr t = open_memory(&file);
  if (!t) return IMAGING_ERROR_READ;
  const PageShape s = page_shape(t.get());
  info->format = IMAGING_FORMAT_TIFF;
  info->width = static_cast<int32_t>(s.width > INT32_MAX ? 0 : s.width);
  info->height = static_cast<int32_t>(s.height > INT32_MAX ? 0 : s.height);
  info->bits_per_pixel = direct_indexed(s) ? s.bits : 24;
  info->x_res = dpi(t.get(), TIFFTAG_XRESOLUTION);
  info->y_res = dpi(t.get(), TIFFTAG_YRESOLUTION);
  // Note 5.
  const tdir_t pages = libtiff->TIFFNumberOfDirectories(t.get());
  info->pages = pages > 0 && pages < INT32_MAX - 1 ? static_cast<int32_t>(pages) : 1;
  if (libtiff->TIFFSetDirectory(t.get(), static_cast<tdir_t>(info->pages - 1)) != 1 || !libtiff->TIFFLastDirectory(t.get()))
    info->pages += 1;
  return IMAGING_OK;
}

int32_t decode_tiff(const uint8_t *data, size_t size, int32_t page, Bitmap *out) {
  if (load_libtiff() == nullptr) return IMAGING_ERROR_UNSUPPORTED;
  MemoryFile file{data, size, 0};
  TiffPtr t = open_memory(&file);
  if (!t) return IMAGING_ERROR_READ;
  if (page > 1 && !libtiff->TIFFSetDirectory(t.get(), static_cast<tdir_t>(page - 1))) {
    // libtiff's own word (a loop, an offset past the end) is kept as the reason.
    std::string why = imaging_last_message();
    if (why.empty()) imaging_message("TIFF", "the file has no page %d", page);
    else imaging_message("TIFF", "the directory of page %d cannot be read (%s)", page, why.c_str());
    return IMAGING_ERROR_UNSUPPORTED;
  }
  const PageShape s = page_shape(t.get());
  if (page_size_check("TIFF", s.width, s.height) != IMAGING_OK) return IMAGING_ERROR_UNSUPPORTED;
  const bool indexed = direct_indexed(s) && libtiff->TIFFIsCODECConfigured(s.compression);
  const bool rgb = direct_rgb(s) && libtiff->TIFFIsCODECConfigured(s.compression);
  Bitmap b;
  int32_t r = bitmap_allocate(&b, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height),
                              indexed ? s.bits : 24);
  if (r != IMAGING_OK) return r;
  b.x_res = dpi(t.get(), TIFFTAG_XRESOLUTION);
  b.y_res = dpi(t.get(), TIFFTAG_YRESOLUTION);
  if (b.y_res == 0) b.y_res = b.x_res;
  if (indexed && !set_palette(t.get(), s, &b)) r = IMAGING_ERROR_READ;
  else {
    g_damage_warnings = 0;
    r = indexed || rgb ? read_direct(t.get(), s, &b) : read_rgba(t.get(), s, &b);
    if (r == IMAGING_OK && g_damage_warnings != 0) {  // note 6
      const std::string why = imaging_last_message();
      imaging_message("TIFF", "damaged image data (%s)", why.c_str());
      r = IMAGING_ERROR_READ;
    }
  }
  if (r != IMAGING_OK) {
    std::free(b.data);
    return r;
  }
  bitmap_replace(out, &b);
  return IMAGING_OK;
}

int32_t encode_tiff(int fd, const Bitmap *const *bitmaps, size_t count, int32_t format) {
  if (load_libtiff() == nullptr) {
    close(fd);
    return IMAGING_ERROR_WRITE;
  }
  TIFFOpenOptions *o = open_options();
  if (o == nullptr) return IMAGING_ERROR_MEMORY;
  TiffPtr t(libtiff->TIFFFdOpenExt(fd, "page", "w", o));
  libtiff->TIFFOpenOptionsFree(o);
  if (!t) {
    close(fd);
    return IMAGING_ERROR_WRITE;
  }
  TIFF *tif = t.get();
  for (size_t page = 0; page < count; ++page) {
    const Bitmap *b = bitmaps[page];
    Bitmap converted;
    bitmap_init(&converted);
    if (format == IMAGING_FORMAT_TIFF_BILEVEL && b->bits_per_pixel != 1) {
      const int32_t r = bitmap_to_bilevel(&converted, b);
      if (r != IMAGING_OK) return r;
      b = &converted;
    }
    struct Freer {
      Bitmap *b;
      ~Freer() { bitmap_free_image(b); }
    } freer{&converted};
    const int32_t grey = bitmap_grey_order(b);
    const bool page_file = format == IMAGING_FORMAT_PAGE_FILE;
    uint16_t bits = b->bits_per_pixel == 1 ? 1 : b->bits_per_pixel == 24 ? 8 : 8;
    uint16_t samples = b->bits_per_pixel == 24 ? 3 : 1;
    uint16_t photometric, compression;
    bool invert = false;
    if (b->bits_per_pixel == 24) {
      photometric = PHOTOMETRIC_RGB;
    } else if (b->bits_per_pixel == 8 && grey == BITMAP_GREY_RISING) {
      photometric = PHOTOMETRIC_MINISBLACK;
    } else if (b->bits_per_pixel == 1 && format == IMAGING_FORMAT_TIFF_BILEVEL) {
      photometric = PHOTOMETRIC_MINISWHITE;
      invert = bitmap_black_index(b) == 0;
    } else if (b->bits_per_pixel == 1 && !page_file && grey != BITMAP_NOT_GREY) {
      photometric = grey == BITMAP_GREY_RISING ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    } else {
      photometric = PHOTOMETRIC_PALETTE;
    }
    if (page_file) compression = COMPRESSION_ADOBE_DEFLATE;
    else if (bits == 1 && photometric != PHOTOMETRIC_PALETTE) compression = COMPRESSION_CCITTFAX4;
    else compression = COMPRESSION_LZW;
    bool ok = libtiff->TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(b->width)) &&
              libtiff->TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(b->height)) &&
              libtiff->TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) &&
              libtiff->TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              libtiff->TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              libtiff->TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) &&
              libtiff->TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_ADOBE_DEFLATE)
      ok = ok && libtiff->TIFFSetField(tif, TIFFTAG_ZIPQUALITY, PAGE_FILE_DEFLATE_LEVEL);
    if (compression == COMPRESSION_LZW && bits == 8 && photometric != PHOTOMETRIC_PALETTE)
      ok = ok && libtiff->TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (compression == COMPRESSION_CCITTFAX4)
      ok = ok && libtiff->TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(b->height));
    else
      ok = ok && libtiff->TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, strip_rows(b));
    if (b->x_res > 0 && b->y_res > 0)
      ok = ok && libtiff->TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(b->x_res)) &&
           libtiff->TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(b->y_res)) &&
           libtiff->TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (count > 1)
      ok = ok && libtiff->TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
           libtiff->TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page),
                        static_cast<uint16_t>(count));
    if (photometric == PHOTOMETRIC_PALETTE) {
      const size_t n = size_t{1} << bits;
      std::vector<uint16_t> red(n, 0), green(n, 0), blue(n, 0);
      for (size_t i = 0; i < n && i < b->palette_size; ++i) {
        red[i] = static_cast<uint16_t>(b->palette[i].red * 257);
        green[i] = static_cast<uint16_t>(b->palette[i].green * 257);
        blue[i] = static_cast<uint16_t>(b->palette[i].blue * 257);
      }
      ok = ok && libtiff->TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (!ok) return IMAGING_ERROR_WRITE;
    // Whole strips at a time, each coded in one call (note 4).
    uint32_t rows_per_strip = static_cast<uint32_t>(b->height);
    libtiff->TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    const tmsize_t line = libtiff->TIFFScanlineSize(tif);
    if (line <= 0 || rows_per_strip == 0) return IMAGING_ERROR_WRITE;
    std::vector<uint8_t> strip(static_cast<size_t>(line) * rows_per_strip);
    StatusTicker ticker(b->height);
    for (uint32_t y0 = 0, n = 0; y0 < static_cast<uint32_t>(b->height); y0 += rows_per_strip, ++n) {
      if (!ticker.tick(y0)) return IMAGING_ERROR_STOPPED;
      const uint32_t rows = std::min<uint32_t>(rows_per_strip, static_cast<uint32_t>(b->height) - y0);
      for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t *src = b->data + static_cast<size_t>(y0 + r) * b->bytes_per_line;
        uint8_t *row = strip.data() + static_cast<size_t>(r) * line;
        if (b->bits_per_pixel == 24) {
          for (int32_t x = 0; x < b->width; ++x)
            row[3 * x] = src[3 * x + 2], row[3 * x + 1] = src[3 * x + 1], row[3 * x + 2] = src[3 * x];
        } else if (b->bits_per_pixel == 1) {
          for (tmsize_t i = 0; i < line; ++i) row[i] = invert ? static_cast<uint8_t>(~src[i]) : src[i];
        } else {
          std::memcpy(row, src, static_cast<size_t>(line));
        }
      }
      const tmsize_t size = line * static_cast<tmsize_t>(rows);
      if (libtiff->TIFFWriteEncodedStrip(tif, n, strip.data(), size) != size) return IMAGING_ERROR_WRITE;
    }
    if (!libtiff->TIFFWriteDirectory(tif)) return IMAGING_ERROR_WRITE;
  }
  if (!libtiff->TIFFFlush(tif)) return IMAGING_ERROR_WRITE;
  return IMAGING_OK;
}

}  // namespace imaging
