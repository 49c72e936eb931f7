// Test support for the image file reader and writer (see imagefiles_test_support.h).
#include "app/foundation/imagefiles/tests/imagefiles_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <tiffio.h>

#include "app/foundation/imagefiles/image_reader.h"

namespace {

// Bit 7 of a byte is its leftmost pixel, so x = 10 sets 0x80 >> 2 = 0x20 in byte 1. There is no
// bounds check here; callers keep x and y inside the picture.
void set_pixel(Picture &p, int32_t x, int32_t y) {
  p.row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// x1 and y1 are exclusive. Clipping is at the right and bottom edges alone, so x0 and y0 must not
// be negative. make_picture relies on it for words that run past the right edge.
void fill_rect(Picture &p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = y0; y < y1 && y < p.height; ++y)
    for (int32_t x = x0; x < x1 && x < p.width; ++x) set_pixel(p, x, y);
}

}  // namespace

Picture blank_picture(int32_t width, int32_t height) {
  Picture p;
  p.width = width;
  p.height = height;
  // row_bytes() reads width, so the size is taken after width is set. The cast makes the product a
  // size_t rather than a 32-bit one.
  p.bits.assign(static_cast<size_t>(p.row_bytes()) * height, 0);
  return p;
}

// The same width, height and seed give the same picture on any platform: mt19937's sequence is
// fixed by the standard, and its numbers are reduced with plain remainders.
Picture make_picture(int32_t width, int32_t height, unsigned seed) {
  Picture p = blank_picture(width, height);
  std::mt19937 rng(seed);
  const int32_t margin = width / 12;
  // Lines of "words": small black blocks with gaps.
  for (int32_t y = margin; y + 12 < height - margin; y += 20) {
    int32_t x = margin + static_cast<int32_t>(rng() % 8);
    while (x < width - margin) {
      const int32_t w = 3 + static_cast<int32_t>(rng() % 40);
      // One draw in five leaves the word out but x still moves on, which gives wider gaps. The top
      // edge shifts by 0 to 2 rows over a fixed bottom, so blocks are 8 to 10 rows high.
      if (rng() % 5 != 0) fill_rect(p, x, y + static_cast<int32_t>(rng() % 3), x + w, y + 10);
      x += w + 2 + static_cast<int32_t>(rng() % 9);
    }
  }
  // A rule across the page and a noisy patch.
  fill_rect(p, 0, height / 3, width, height / 3 + 2);
  // Each pixel is a separate coin toss, which makes very short runs for the encoders. A 517 x 301
  // page gets this in rows 150 to 179 and columns 129 to 257.
  for (int32_t y = height / 2; y < height / 2 + height / 10 && y < height; ++y)
    for (int32_t x = width / 4; x < width / 2; ++x)
      if (rng() % 2) set_pixel(p, x, y);
  // The last pixel column, so that rows end black.
  fill_rect(p, width - 1, 0, width, height / 4);
  return p;
}

bool write_tiff(const std::string &path, const std::vector<Picture> &pages, const TiffOptions &o) {
  // In libtiff modes the letter after w is the byte order: b is big-endian, not "binary", and l is
  // little-endian.
  TIFF *t = TIFFOpen(path.c_str(), o.big_endian ? "wb" : "wl");
  if (t == nullptr) return false;
  bool ok = true;
  for (const Picture &p : pages) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, o.compression);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, o.photometric);
    // Rows are handed over leftmost pixel in the high bit in both cases; libtiff reverses the bits
    // of the stored data for LSB2MSB.
    TIFFSetField(t, TIFFTAG_FILLORDER, o.lsb_fill_order ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // libtiff knows this tag once the Group 3 codec is chosen, so it has to follow COMPRESSION.
    if (o.compression == COMPRESSION_CCITTFAX3)
      TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, o.group3_options);
    if (pages.size() > 1) {
      TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(&p - pages.data()),
                   static_cast<uint16_t>(pages.size()));
    }
    // The default strip size is worked out from the scanline size, so width, bits and samples must
    // be set by now.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                 o.rows_per_strip > 0 ? static_cast<uint32_t>(o.rows_per_strip)
                                      : TIFFDefaultStripSize(t, 0));
    std::vector<uint8_t> row(static_cast<size_t>(p.row_bytes()));
    for (int32_t y = 0; y < p.height && ok; ++y) {
      std::memcpy(row.data(), p.row(y), row.size());
      // Min-is-black stores black as 0, so the copied row is inverted, padding included: 0xC0 0x00
      // becomes 0x3F 0xFF.
      if (o.photometric == 1)
        for (uint8_t &b : row) b = static_cast<uint8_t>(~b);
      ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(t) == 1;
  }
  TIFFClose(t);
  return ok;
}

bool read_tiff(const std::string &path, int page, Picture *out) {
  // The handler is global to the process, so libtiff's warnings stay off after this call too.
  TIFFSetWarningHandler(nullptr);
  TIFF *t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return false;
  bool ok = TIFFSetDirectory(t, static_cast<tdir_t>(page)) == 1;
  uint32_t w = 0, h = 0;
  uint16_t photometric = 0, bps = 0;
  ok = ok && TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  // A file without this tag counts as 1 bit per sample, TIFF's default, and passes the check
  // below.
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
  ok = ok && bps == 1;
  if (ok) {
    *out = blank_picture(static_cast<int32_t>(w), static_cast<int32_t>(h));
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)) + 8);
    for (uint32_t y = 0; y < h && ok; ++y) {
      ok = TIFFReadScanline(t, row.data(), y, 0) == 1;
      for (int32_t i = 0; i < out->row_bytes(); ++i)
        out->row(static_cast<int32_t>(y))[i] = photometric == 1 ? static_cast<uint8_t>(~row[i]) : row[i];
      // Padding bits must be 0 because Pictures are compared byte by byte. For w % 8 = 5 the mask
      // is the low byte of 0xFF00 >> 5, or 0xF8. At w % 8 = 0 it would be 0 and wipe eight real
      // pixels, hence the test.
      if (w % 8 != 0) out->row(static_cast<int32_t>(y))[out->row_bytes() - 1] &= static_cast<uint8_t>(0xFF00 >> (w % 8));
    }
  }
  TIFFClose(t);
  return ok;
}

// P4 has the same layout as Picture (1 is black, high bit first, rows padded to whole bytes), so
// the bits go out unchanged.
bool write_pbm(const std::string &path, const Picture &p) {
  std::ofstream f(path, std::ios::binary);
  f << "P4\n" << p.width << " " << p.height << "\n";
  f.write(reinterpret_cast<const char *>(p.bits.data()), static_cast<std::streamsize>(p.bits.size()));
  return static_cast<bool>(f);
}

bool read_pbm(const std::string &path, Picture *out) {
  std::vector<uint8_t> data = read_file(path);
  std::string text(data.begin(), data.end());
  std::istringstream in(text);
  std::string magic;
  int32_t w = 0, h = 0;
  in >> magic;
  // Skip comments between the fields.
  auto next_number = [&](int32_t *v) {
    for (;;) {
      in >> std::ws;
      // Going round again skips white space anew, so several comment lines in a row are passed
      // over.
      if (in.peek() == '#') {
        std::string line;
        std::getline(in, line);
        continue;
      }
      in >> *v;
      return static_cast<bool>(in);
    }
  };
  if (magic != "P4" || !next_number(&w) || !next_number(&h)) return false;
  // Exactly one byte separates the height from the pixels. Skipping all white space would swallow
  // pixel bytes such as 0x20 or 0x0A.
  in.get();
  const auto start = static_cast<size_t>(in.tellg());
  *out = blank_picture(w, h);
  if (data.size() < start + out->bits.size()) return false;
  std::memcpy(out->bits.data(), data.data() + start, out->bits.size());
  // PBM gives padding bits no meaning, so a tool may leave them set; they are cleared for the
  // comparison.
  if (w % 8 != 0)
    for (int32_t y = 0; y < h; ++y) out->row(y)[out->row_bytes() - 1] &= static_cast<uint8_t>(0xFF00 >> (w % 8));
  return true;
}

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool have_program(const char *name) {
  return run_command(std::string("command -v ") + name) == 0;
}

// bytes_per_row may exceed the picture's own row size but must not be less. With width 100 and
// 16-byte rows, 13 bytes are copied and the last is masked with 0xF0.
Picture picture_from_rows(const std::vector<uint8_t> &rows, int32_t width, int32_t height,
                          int32_t bytes_per_row) {
  Picture p = blank_picture(width, height);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(p.row(y), rows.data() + static_cast<size_t>(y) * bytes_per_row,
                static_cast<size_t>(p.row_bytes()));
    if (width % 8 != 0) p.row(y)[p.row_bytes() - 1] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
  }
  return p;
}

int32_t read_through_source(const std::string &path, Picture *out, int32_t page,
                            int32_t *resolution) {
  ImageSource *source = image_file_create(path.c_str(), 0, 0x1001);
  if (source == nullptr) return IMAGE_READ_NO_MEMORY;
  // The default of -2 leaves the page selection untouched; -1 and above are passed on. The choice
  // has to be made before open.
  if (page >= -1) image_file_select_page(source, page);
  int32_t result = source->ops->open(source, nullptr);
  if (result == 0) {
    const ImageSourceInfo *info = source->info;
    if (resolution != nullptr) *resolution = info->resolution;
    // Rows one at a time, as the page code reads them, into a buffer with a guard after it.
    std::vector<uint8_t> rows(static_cast<size_t>(info->bytes_per_row) * info->height);
    // The buffer is reused for each row without refilling the guard, since a row that leaves it
    // intact leaves it ready for the next.
    std::vector<uint8_t> one(static_cast<size_t>(info->bytes_per_row) + 4, 0xC3);
    for (int32_t y = 0; y < info->height; ++y) {
      const int32_t got = source->ops->get_row(source, one.data(), 1, 0);
      // Zero rows before the full height is a failure as well and becomes -1, so that it can't
      // pass for success.
      if (got != 1) {
        result = got < 0 ? got : -1;
        break;
      }
      if (one[static_cast<size_t>(info->bytes_per_row)] != 0xC3) {
        result = -9999;  // wrote past bytes_per_row
        break;
      }
      std::memcpy(rows.data() + static_cast<size_t>(y) * info->bytes_per_row, one.data(),
                  static_cast<size_t>(info->bytes_per_row));
    }
    // *out is replaced when all rows have arrived; after a failure the caller's picture is
    // unchanged.
    if (result == 0) *out = picture_from_rows(rows, info->width, info->height, info->bytes_per_row);
    source->ops->close(source);
  }
  image_file_destroy(source);
  return result;
}

void ImageFilesTest::SetUp() {
  FoundationTest::SetUp();
  set_profile("errpath", "-1");  // every report is shown, so every one can be checked
}

std::vector<int> ImageFilesTest::take_reports() {
  std::vector<int> codes;
  for (const ShownBox &b : boxes) {
    const size_t at = b.text.find("1300:c0:");
    // The mark is eight characters long and the code after it is hexadecimal: "1300:c0:1841" gives
    // 6209. Boxes without the mark add no code but are cleared with the rest.
    if (at != std::string::npos) codes.push_back(static_cast<int>(std::stoul(b.text.substr(at + 8), nullptr, 16)));
  }
  boxes.clear();
  return codes;
}
