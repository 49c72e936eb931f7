// Test support for the image file reader and writer: bilevel pictures drawn in code, TIFF files
// written and read with libtiff, PBM files for the outside tools, and the reports of the reader.
#ifndef QUILLORA_APP_FOUNDATION_IMAGEFILES_TESTS_IMAGEFILES_TEST_SUPPORT_H
#define QUILLORA_APP_FOUNDATION_IMAGEFILES_TESTS_IMAGEFILES_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/tests/foundation_test_support.h"
#include "imaging/image_source.h"
#include "tests/support/test_files.h"

// A bilevel picture: rows of (width + 7) / 8 bytes, 1 = black, pixels past the width 0.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;

  int32_t row_bytes() const { return (width + 7) / 8; }
  const uint8_t *row(int32_t y) const { return bits.data() + static_cast<size_t>(y) * row_bytes(); }
  uint8_t *row(int32_t y) { return bits.data() + static_cast<size_t>(y) * row_bytes(); }
  bool operator==(const Picture &o) const {
    return width == o.width && height == o.height && bits == o.bits;
  }
};

// A page-like picture: text-sized blocks, rules, a noisy patch, white margins.
Picture make_picture(int32_t width, int32_t height, unsigned seed);
Picture blank_picture(int32_t width, int32_t height);

// TIFF through libtiff. compression: COMPRESSION_* of libtiff. Several pages when pictures > 1.
struct TiffOptions {
  int compression = 1;
  int32_t rows_per_strip = 0;  // 0: libtiff's default
  bool big_endian = false;
  bool lsb_fill_order = false;
  int photometric = 0;  // 0 min-is-white, 1 min-is-black
  uint32_t group3_options = 0;
};
bool write_tiff(const std::string &path, const std::vector<Picture> &pages, const TiffOptions &o);
bool read_tiff(const std::string &path, int page, Picture *out);

// PBM (P4) files, the form the outside tools convert from and to.
bool write_pbm(const std::string &path, const Picture &p);
bool read_pbm(const std::string &path, Picture *out);

std::vector<uint8_t> read_file(const std::string &path);
using quillora_test::run_command;  // with no output: the output is thrown away
using quillora_test::write_file;
bool have_program(const char *name);

// Reads every row of a file through the reader's ImageSource (page n of a TIFF when page >= 0).
// Answers the open's result, or the first get-row failure.
int32_t read_through_source(const std::string &path, Picture *out, int32_t page = -2,
                            int32_t *resolution = nullptr);
// Copies the first width pixels of a row of bytes_per_row bytes.
Picture picture_from_rows(const std::vector<uint8_t> &rows, int32_t width, int32_t height,
                          int32_t bytes_per_row);

class ImageFilesTest : public FoundationTest {
 protected:
  void SetUp() override;
  // Codes of the reader's reports (module 0x1300) shown since the last call.
  std::vector<int> take_reports();
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
};

#endif
