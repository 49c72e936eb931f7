// The Modified Huffman code list checked by an independent decoder: lines coded by the packer are
// stored as a TIFF strip with CCITT run-length compression (Modified Huffman, each row starting on
// a byte, no end-of-line codes) and read back with libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ocrpack/ocrpack.h"

namespace {

constexpr int kWidth = 8000;

// Row n: white n, black n + 1, white to the end; then rows that start black (a white run of 0).
std::vector<std::vector<uint8_t>> test_rows() {
  std::vector<std::vector<uint8_t>> rows;
  auto paint = [](std::vector<uint8_t> &row, int from, int to) {
    for (int x = from; x < to; ++x) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  };
  for (int n = 0; n <= 2700; ++n) {
    std::vector<uint8_t> row(kWidth / 8, 0);
    paint(row, n, 2 * n + 1);
    rows.push_back(row);
  }
  for (int n : {1, 63, 64, 2560, 2623, 2624, 5000, kWidth}) {
    std::vector<uint8_t> row(kWidth / 8, 0);
    paint(row, 0, n);
    rows.push_back(row);
  }
  return rows;
}

TEST(ModifiedHuffmanCodesWithLibtiff, LibtiffReadsOurCodedRows) {
  const auto rows = test_rows();
  std::vector<uint8_t> strip;
  for (const auto &row : rows) ocrpack::mh_encode_line(row.data(), kWidth, strip);  // byte-aligned rows

  const std::string path = std::string(QUILLORA_BINARY_DIR) + "/mh_codes_tiff_test.tif";
  TIFF *out = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows.size()));
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows.size()));
  ASSERT_EQ(TIFFWriteRawStrip(out, 0, strip.data(), static_cast<tmsize_t>(strip.size())),
            static_cast<tmsize_t>(strip.size()));
  TIFFClose(out);

  TIFF *in = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::vector<uint8_t> line(TIFFScanlineSize(in));
  ASSERT_EQ(line.size(), static_cast<size_t>(kWidth / 8));
  for (uint32_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(TIFFReadScanline(in, line.data(), r, 0), 1) << "row " << r;
    ASSERT_EQ(line, rows[r]) << "row " << r;
  }
  TIFFClose(in);
  std::remove(path.c_str());
}

}  // namespace
