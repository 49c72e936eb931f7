// page_file.cpp: page image files checked and read for the page reader (see page_file.h).
//
//   open_page_file, read_page     the entries
//   file_kind                     TIFF, binary PBM or neither, by the first bytes
//   tiff_*                        libtiff's messages kept, the checks of one directory, the decode
//   pbm_*                         the headers of the images of a PBM file, one image's rows
//
// Notes
//  1. libtiff reports through process-wide handlers; the first error message of a read is kept
//     and becomes the reason of a refusal, warnings are dropped. Any error during the decode
//     refuses the page, even where libtiff would go on with what it has.
//  2. The TIFF pixels come through libtiff's RGBA interface (every photometric, bit depth and
//     compression it can decode) in bands of rows, starting each band at its row offset; dark
//     pixels (luminance below 128) are ink.
#include "bench/accuracy/page_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace page_file {

namespace {

using quillora_e2e::BilevelImage;

// Holds libtiff's first message since the last TiffMessages was made. It serves as text for a
// refusal and, while non-empty, as the failure flag of the band loop in tiff_read. It is shared by
// the whole process, so TIFF reads must run one at a time.
std::string g_tiff_error;

// Later messages tend to be consequences of the first, so they are ignored until the text is
// cleared. Text beyond 511 characters is cut by vsnprintf.
void keep_tiff_error(const char *module, const char *format, va_list args) {
  if (!g_tiff_error.empty()) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  g_tiff_error = text;
}
void drop_tiff_warning(const char *, const char *, va_list) {}

// Note 1.
struct TiffMessages {
  // Make one before TIFFOpen: clearing here keeps an error of an earlier file out of this one's
  // result. The static initialiser installs the handlers once, on first use.
  TiffMessages() {
    g_tiff_error.clear();
    static const bool installed = [] {
      TIFFSetErrorHandler(keep_tiff_error);
      TIFFSetWarningHandler(drop_tiff_warning);
      return true;
    }();
    (void)installed;
  }
  std::string reason(const char *what) const {
    return g_tiff_error.empty() ? std::string(what) : std::string(what) + " (" + g_tiff_error + ")";
  }
};

// kTextPbm stands for each Netpbm kind from P1 to P6 except P4, so that open_page_file can give
// these files a reason of their own.
enum class Kind { kNone, kTiff, kPbm, kTextPbm };

Kind file_kind(const std::string &path) {
  unsigned char head[4] = {0, 0, 0, 0};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char *>(head), 4);
  // A file that cannot be opened also ends here, with a count of 0. With two or three bytes the
  // rest of head stays zero, so the tests below are still defined.
  if (in.gcount() < 2) return Kind::kNone;
  // II marks little-endian and MM big-endian byte order, which is why the version number sits in
  // byte 2 or byte 3; 42 is classic TIFF and 43 is BigTIFF.
  if ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
      (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)))
    return Kind::kTiff;
  if (head[0] == 'P' && head[1] == '4') return Kind::kPbm;
  if (head[0] == 'P' && head[1] >= '1' && head[1] <= '6') return Kind::kTextPbm;
  return Kind::kNone;
}

std::string size_text(long long width, long long height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The size check made before any pixel is allocated.
bool size_allowed(long long width, long long height, std::string *why) {
  if (width <= 0 || height <= 0) {
    *why = "no pixels: the file gives a size of " + size_text(width, height);
    return false;
  }
  // The side tests come first and short-circuit, so the product is formed from two bounded numbers
  // and cannot overflow, whatever the header claims.
  if (width > kMaxPageSide || height > kMaxPageSide || width * height > kMaxPagePixels) {
    *why = "too large: " + size_text(width, height) + "; a page may have at most " +
           std::to_string(kMaxPagePixels / 1'000'000) + " million pixels and " +
           std::to_string(kMaxPageSide) + " pixels a side";
    return false;
  }
  return true;
}

// The resolution to read at, from what the file states (dpi <= 0: nothing).
bool resolution_for(double dpi, int *out, std::string *why, std::vector<std::string> *notes) {
  // Written as !(dpi > 0) so that NaN is caught along with zero and negative values; infinity is
  // caught by isfinite. All of these count as no resolution stated.
  if (!(dpi > 0) || !std::isfinite(dpi)) {
    *out = kDefaultDpi;
    notes->push_back("the file gives no resolution; read as " + std::to_string(kDefaultDpi) + " dpi");
    return true;
  }
  const int rounded = static_cast<int>(std::lround(dpi));
  // The limit applies to the rounded value: 2400.4 becomes 2400 and passes, 2400.5 becomes 2401
  // and is refused.
  if (rounded > kMaxPageDpi) {
    *why = "resolution " + std::to_string(rounded) + " dpi is beyond the " + std::to_string(kMaxPageDpi) +
           " dpi of a scan";
    return false;
  }
  *out = rounded < 1 ? 1 : rounded;
  // A stated 0.3 rounds to 0, was raised to 1 above and gets this note; a low resolution does not
  // refuse the page.
  if (*out < kMinPageDpi)
    notes->push_back("the file gives " + std::to_string(*out) + " dpi, below " + std::to_string(kMinPageDpi) +
                     " dpi: read as it is, where print is usually too small to be read");
  return true;
}

// ---- TIFF ----

bool tiff_read(const std::string &path, int index, BilevelImage *image, std::string *why,
               std::vector<std::string> *notes) {
  TiffMessages messages;
  TIFF *t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) {
    *why = messages.reason("damaged TIFF file");
    return false;
  }
  // Closes the file on every return below. It is declared after the null test, so TIFFClose never
  // receives a null handle.
  struct Closer {
    TIFF *t;
    ~Closer() { TIFFClose(t); }
  } closer{t};
  // Makes this page's directory the current one; every tag and pixel read below comes from it.
  if (TIFFSetDirectory(t, static_cast<tdir_t>(index)) != 1) {
    *why = messages.reason(("page " + std::to_string(index + 1) + " cannot be found").c_str());
    return false;
  }
  uint32_t w = 0, h = 0;
  if (TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) != 1) {
    *why = "the file gives no image size";
    return false;
  }
  // Must precede the band computation, which divides by w, and the casts of w and h to int.
  if (!size_allowed(w, h, why)) return false;

  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  // Asked before decoding so that the refusal can name the compression. A number libtiff does not
  // know has no codec entry, and then only the number is shown.
  if (!TIFFIsCODECConfigured(compression)) {
    const TIFFCodec *codec = TIFFFindCODEC(compression);
    *why = "compression " + (codec != nullptr ? std::string(codec->name) + " " : std::string()) + "(" +
           std::to_string(compression) + ") cannot be decoded";
    return false;
  }
  char message[1024] = "";
  if (TIFFRGBAImageOK(t, message) != 1) {
    *why = std::string("this kind of TIFF image cannot be decoded (") + message + ")";
    return false;
  }

  float xres = 0;
  uint16_t unit = RESUNIT_INCH;
  double dpi = 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  // RESUNIT_NONE gives only an aspect ratio, so dpi stays 0 and the default is used. For
  // centimetres, 118.11 becomes 300 dpi. Only the horizontal resolution is consulted.
  if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) == 1 && unit != RESUNIT_NONE)
    dpi = unit == RESUNIT_CENTIMETER ? xres * 2.54 : xres;
  int resolution = kDefaultDpi;
  if (!resolution_for(dpi, &resolution, why, notes)) return false;

  // Note 2.
  TIFFRGBAImage rgba;
  if (TIFFRGBAImageBegin(&rgba, t, 1, message) != 1) {
    *why = std::string("this kind of TIFF image cannot be decoded (") + message + ")";
    return false;
  }
  // Makes the first row delivered the top row of the page, which the mapping of buffer row y to
  // page row row + y relies on.
  rgba.req_orientation = ORIENTATION_TOPLEFT;
  // Pixels go into a local page that is moved to *image only after the last band, so a failed read
  // leaves the caller's image as it was.
  BilevelImage page(static_cast<int>(w), static_cast<int>(h), resolution);
  // A band holds about 2^20 pixels of four bytes. For w = 4960 that is 211 rows; a page wider than
  // 2^20 pixels still gets one row.
  const uint32_t band = std::max<uint32_t>(1, (1u << 20) / w);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * band);
  bool ok = true;
  uint32_t row = 0;
  for (; row < h && ok; row += band) {
    // The last band may be shorter: with h = 7016 and bands of 211 rows, 33 full bands cover 6963
    // rows and the last has 53.
    const uint32_t rows = std::min(band, h - row);
    rgba.row_offset = static_cast<int>(row);
    rgba.col_offset = 0;
    ok = TIFFRGBAImageGet(&rgba, pixels.data(), w, rows) == 1 && g_tiff_error.empty();
    for (uint32_t y = 0; y < rows && ok; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
        // The weights add up to 1000, so white gives 255. Pure red gives 76 and becomes ink, pure
        // green gives 149 and stays paper.
        const unsigned lum = (TIFFGetR(p) * 299 + TIFFGetG(p) * 587 + TIFFGetB(p) * 114) / 1000;
        if (lum < 128) page.set(static_cast<int>(x), static_cast<int>(row + y));
      }
    }
  }
  // Releases the decoder's state on success and failure alike, while the TIFF is still open;
  // Closer runs only at the return.
  TIFFRGBAImageEnd(&rgba);
  if (!ok) {
    *why = messages.reason(("truncated or damaged image data in the rows from " + std::to_string(row) + " of " +
                            std::to_string(h))
                               .c_str());
    return false;
  }
  *image = std::move(page);
  return true;
}

// ---- PBM ----

struct PbmImage {
  // Kept as long long so that size_allowed sees the header's numbers before they are narrowed to
  // int.
  long long width = 0, height = 0;
  std::streamoff data = 0;  // where its rows begin
};

// The header of the image at the stream's position; false when it is not a P4 header.
bool pbm_header(std::istream &in, PbmImage *image) {
  char magic[2];
  if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '4') return false;
  // Reads one header number, skipping white space and any run of # comment lines before it.
  // Anything that is not a number, or does not fit, fails the header.
  auto number = [&](long long *out) {
    for (;;) {
      in >> std::ws;
      if (in.peek() != '#') break;
      std::string comment;
      std::getline(in, comment);
    }
    return static_cast<bool>(in >> *out);
  };
  if (!number(&image->width) || !number(&image->height)) return false;
  // Exactly one white-space byte is taken after the height. Skipping more would swallow pixel
  // bytes that happen to equal a space or a newline.
  const int separator = in.get();
  if (separator != ' ' && separator != '\t' && separator != '\n' && separator != '\r') return false;
  image->data = in.tellg();
  return true;
}

// The images of a binary PBM file, one after the other.
bool pbm_images(const std::string &path, std::vector<PbmImage> *images, std::string *why) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  for (;;) {
    PbmImage image;
    // Only a bad first header refuses the file. A later image that has a valid header but a bad
    // size or too little data still refuses all of it.
    if (!pbm_header(in, &image)) {
      if (images->empty()) {
        *why = "damaged PBM header";
        return false;
      }
      break;  // bytes after the last image are not another one
    }
    if (!size_allowed(image.width, image.height, why)) return false;
    // Rows are padded to whole bytes: 2550 pixels take 319 bytes, so 3300 rows take 1,052,700.
    const std::streamoff bytes = (image.width + 7) / 8 * image.height;
    if (image.data + bytes > size) {
      *why = "truncated data: the file ends at row " + std::to_string((size - image.data) / ((image.width + 7) / 8)) +
             " of " + std::to_string(image.height) +
             (images->empty() ? std::string() : " of image " + std::to_string(images->size() + 1));
      return false;
    }
    images->push_back(image);
    in.seekg(image.data + bytes);
    if (in.peek() == std::char_traits<char>::eof()) break;
  }
  return true;
}

bool pbm_read(const std::string &path, int index, BilevelImage *image, std::string *why,
              std::vector<std::string> *notes) {
  std::vector<PbmImage> images;
  if (!pbm_images(path, &images, why)) return false;
  if (index < 0 || static_cast<size_t>(index) >= images.size()) {
    *why = "page " + std::to_string(index + 1) + " cannot be found";
    return false;
  }
  const PbmImage &p = images[static_cast<size_t>(index)];
  int resolution = kDefaultDpi;
  // PBM has no field for resolution, so 0 is passed to get the default and its note.
  if (!resolution_for(0, &resolution, why, notes)) return false;
  BilevelImage page(static_cast<int>(p.width), static_cast<int>(p.height), resolution);
  std::ifstream in(path, std::ios::binary);
  in.seekg(p.data);
  std::vector<char> row(static_cast<size_t>((p.width + 7) / 8));
  for (int y = 0; y < p.height; ++y) {
    if (!in.read(row.data(), static_cast<std::streamsize>(row.size()))) {
      *why = "truncated data: the file ends at row " + std::to_string(y) + " of " + std::to_string(p.height);
      return false;
    }
    // The bytes are copied as they are, padding bits included, so BilevelImage rows must share
    // PBM's layout: leftmost pixel in the high bit, 1 for ink.
    std::memcpy(page.row(y), row.data(), row.size());
  }
  *image = std::move(page);
  return true;
}

}  // namespace

bool open_page_file(const std::string &path, PageFile *file, std::string *why) {
  if (file == nullptr || why == nullptr) return false;
  *file = PageFile{path, false, 0};
  switch (file_kind(path)) {
    case Kind::kTiff: {
      TiffMessages messages;
      TIFF *t = TIFFOpen(path.c_str(), "r");
      if (t == nullptr) {
        *why = messages.reason("damaged TIFF file");
        return false;
      }
      file->tiff = true;
      // Counts directories without checking their contents; size, compression and resolution are
      // tested page by page in tiff_read. For PBM, by contrast, every image's size and length is
      // checked on opening.
      file->pages = TIFFNumberOfDirectories(t);
      TIFFClose(t);
      if (file->pages < 1) {
        *why = "the TIFF file holds no page";
        return false;
      }
      return true;
    }
    case Kind::kPbm: {
      std::vector<PbmImage> images;
      if (!pbm_images(path, &images, why)) return false;
      file->pages = static_cast<int>(images.size());
      return true;
    }
    case Kind::kTextPbm:
      *why = "a Netpbm file in text or grey form; only binary PBM (P4) is read";
      return false;
    case Kind::kNone:
      break;
  }
  *why = "not a page image that can be read (TIFF or binary PBM)";
  return false;
}

bool read_page(const PageFile &file, int index, BilevelImage *image, std::string *why,
               std::vector<std::string> *notes) {
  if (image == nullptr || why == nullptr || notes == nullptr) return false;
  // A PageFile that open_page_file refused has 0 pages, so every index fails here. The test also
  // keeps negative numbers from the cast to tdir_t in tiff_read.
  if (index < 0 || index >= file.pages) {
    *why = "page " + std::to_string(index + 1) + " cannot be found";
    return false;
  }
  return file.tiff ? tiff_read(file.path, index, image, why, notes) : pbm_read(file.path, index, image, why, notes);
}

}  // namespace page_file
