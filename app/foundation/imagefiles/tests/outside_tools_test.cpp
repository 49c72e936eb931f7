// Checks against the tools everyone else reads these files with: TIFF files rewritten by
// libtiff's tiffcp (every compression, both byte orders, several strips) read row for row by our
// reader; Windows bitmap and Sun raster files of ImageMagick read exactly by our reader, and ours
// read exactly by ImageMagick; PCX files checked the same way with netpbm. (ImageMagick stores
// 1-bit PCX pixels as 1 = black under a palette that says 1 = white, and reads them so; netpbm
// and this program follow the palette: 1 = white.) A test whose tool is missing is skipped (the
// packages are in scripts/deps/imagefiles.list).
#include <gtest/gtest.h>

#include <cstdio>

#include "app/foundation/imagefiles/image_reader.h"
#include "app/foundation/imagefiles/image_writer.h"
#include "app/foundation/imagefiles/tests/imagefiles_test_support.h"
#include "app/foundation/memory.h"
#include "platform/imaging/codecs/byte_rle_codec.h"
#include "platform/imaging/codecs/ccitt_codec.h"

namespace {

// Writes one page through our writer. compression and encoder must belong together, as 0 with
// nullptr or 11 with g4_encode_row. The answer is true when every row, the close of the writer and
// the close of the file succeed.
bool write_own(const std::string &file, const Picture &p, int32_t type, int32_t compression,
               RowEncoder encoder) {
  FILE *f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return false;
  uint8_t buffer[2000];
  // The Group 4 encoder keeps state outside the writer, so it is begun before the writer opens and
  // ended after it closes, also when the open failed.
  if (encoder == g4_encode_row) g4_encode_begin(mem_alloc_cb, mem_free_cb, p.width);
  ImageWriter *w = image_writer_open(type, compression, encoder, buffer, sizeof buffer, p.width,
                                     p.height, 300, 300, f, mem_alloc_cb, mem_free_cb);
  bool ok = w != nullptr;
  for (int32_t y = 0; ok && y < p.height; ++y) ok = image_writer_put_row(w, p.row(y), y) >= 0;
  // The close stands first so that && can't skip it after a failed row.
  if (w != nullptr) ok = image_writer_close(w) == 0 && ok;
  if (encoder == g4_encode_row) g4_encode_end(mem_free_cb);
  // fclose comes first for the same reason, and it also reports buffered data that could not be
  // written out.
  return std::fclose(f) == 0 && ok;
}

// The absolute path is tried before magick from the search path. An empty answer means neither was
// found, and callers must check for it before building a command.
std::string magick() {
  if (have_program("/usr/bin/convert")) return "/usr/bin/convert";
  if (have_program("magick")) return "magick";
  return "";
}

class OutsideToolsTest : public ImageFilesTest {};

TEST_F(OutsideToolsTest, TiffcpFilesAreReadRowForRow) {
  ASSERT_TRUE(have_program("tiffcp")) << "tiffcp (libtiff-tools) is not installed";
  // 517 pixels leave 5 in the last byte of a row, and 301 rows give a short last strip in several
  // cases: with -r 10 there are 31 strips, the last of one row.
  const Picture page = make_picture(517, 301, 21);
  ASSERT_TRUE(write_own(path("ours.tif"), page, IMAGE_FILE_TIFF, 0, nullptr));
  // -B and -L choose the byte order, -r the rows per strip and -f the bit order. The Group 3 and
  // LZW cases check that our reader refuses the file with the right code.
  const struct {
    const char *options;
    int32_t result;
  } cases[] = {
      {"-c none", 0},
      {"-c none -B -r 10", 0},
      {"-c packbits", 0},
      {"-c packbits -B -r 7", 0},
      {"-c packbits -r 1", 0},
      {"-c g4", 0},
      {"-c g4 -B -r 16", 0},
      {"-c g4 -L -r 1", 0},
      {"-c g4 -f lsb2msb -r 50", 0},
      {"-c g3", IMAGE_READ_BAD_FILE},
      {"-c g3:2d", IMAGE_READ_BAD_FILE},
      {"-c lzw", IMAGE_READ_BAD_FILE},
  };
  for (const auto &c : cases) {
    const std::string out = path("tiffcp.tif");
    // Without this, the previous case's output could be read in place of a file that tiffcp did
    // not write.
    std::remove(out.c_str());
    ASSERT_EQ(run_command(std::string("tiffcp ") + c.options + " '" + path("ours.tif") + "' '" + out + "'"), 0)
        << c.options;
    Picture back;
    EXPECT_EQ(read_through_source(out, &back), c.result) << c.options;
    if (c.result == 0) {
      EXPECT_TRUE(back == page) << c.options;
      EXPECT_EQ(take_reports(), std::vector<int>{}) << c.options;
    } else {
      // A refusal gives two reports, and their order counts because whole vectors are compared.
      // Taking them also empties the list for the next case.
      EXPECT_EQ(take_reports(), (std::vector<int>{6209, 6186})) << c.options;
    }
  }
}

TEST_F(OutsideToolsTest, OurTiffFilesPassTiffinfoAndTiffcmp) {
  ASSERT_TRUE(have_program("tiffcp") && have_program("tiffcmp") && have_program("tiffinfo"))
      << "libtiff-tools are not installed";
  const Picture page = make_picture(1000, 200, 22);
  // The number is the writer's compression code, and each must be paired with the encoder that
  // produces it.
  const struct {
    int32_t compression;
    RowEncoder encoder;
  } cases[] = {{0, nullptr}, {1, packbits_encode_row}, {11, g4_encode_row}};
  for (const auto &c : cases) {
    const std::string ours = path("ours.tif"), plain = path("plain.tif");
    ASSERT_TRUE(write_own(ours, page, IMAGE_FILE_TIFF, c.compression, c.encoder));
    // -D makes tiffinfo read the image data as well, so the strips are decoded and not just the
    // tags listed.
    EXPECT_EQ(run_command("tiffinfo -D '" + ours + "'"), 0) << c.compression;
    ASSERT_EQ(run_command("tiffcp -c none '" + ours + "' '" + plain + "'"), 0);
    // Compared with a copy that libtiff decoded and stored uncompressed.
    Picture back;
    ASSERT_TRUE(read_tiff(plain, 0, &back));
    EXPECT_TRUE(back == page) << c.compression;
    // tiffcmp looks at tags as well as pixels, so the decoded copy is set against a file from our
    // own writer without compression.
    ASSERT_TRUE(write_own(path("raw.tif"), page, IMAGE_FILE_TIFF, 0, nullptr));
    EXPECT_EQ(run_command("tiffcmp '" + plain + "' '" + path("raw.tif") + "'"), 0) << c.compression;
  }
}

TEST_F(OutsideToolsTest, ImageMagickFilesAreReadExactly) {
  const std::string convert = magick();
  ASSERT_FALSE(convert.empty()) << "ImageMagick is not installed";
  // The widths vary the end of the row: 1 and 4 pixels in the last byte, then 5, then none over.
  // They also vary the padding: a bitmap row is a multiple of 4 bytes, so width 100 takes 16 for
  // 13 and 2480 takes 312 for 310.
  for (int32_t width : {1, 100, 333, 2480}) {
    const Picture page = make_picture(width, 61, static_cast<unsigned>(width) + 1);
    ASSERT_TRUE(write_pbm(path("page.pbm"), page));
    // ImageMagick writes 1-bit Sun raster files from a two-colour palette picture (from a PBM it
    // would write 24-bit ones), so the page goes through GIF first.
    ASSERT_EQ(run_command(convert + " '" + path("page.pbm") + "' '" + path("page.gif") + "'"), 0);
    for (const char *format : {"BMP3", "BMP2", "SUN"}) {
      const std::string out = path(std::string("magick.") + format);
      // The prefix before the colon sets the output format, whatever the file name ends in.
      ASSERT_EQ(run_command(convert + " '" + path("page.gif") + "' " + format + ":'" + out + "'"), 0)
          << format;
      Picture back;
      EXPECT_EQ(read_through_source(out, &back), 0) << format << " " << width;
      EXPECT_TRUE(back == page) << format << " " << width;
    }
  }
  // Reports pile up over all widths and formats, so one check here covers every read above.
  EXPECT_EQ(take_reports(), std::vector<int>{});
}

TEST_F(OutsideToolsTest, OurFilesAreReadExactlyByImageMagick) {
  const std::string convert = magick();
  ASSERT_FALSE(convert.empty()) << "ImageMagick is not installed";
  const struct {
    const char *name;
    int32_t type, compression;
    RowEncoder encoder;
    const char *format;
  } cases[] = {
      {"Sun raster", IMAGE_FILE_SUN, 0, nullptr, "SUN"},
      {"TIFF PackBits", IMAGE_FILE_TIFF, 1, packbits_encode_row, "TIFF"},
      {"TIFF Group 4", IMAGE_FILE_TIFF, 11, g4_encode_row, "TIFF"},
  };
  for (int32_t width : {1, 100, 333, 2480}) {
    const Picture page = make_picture(width, 47, static_cast<unsigned>(width) + 2);
    for (const auto &c : cases) {
      // The .img ending tells nothing of the format, so the command below names it with a prefix.
      ASSERT_TRUE(write_own(path("ours.img"), page, c.type, c.compression, c.encoder)) << c.name;
      const std::string pbm = path("back.pbm");
      std::remove(pbm.c_str());
      ASSERT_EQ(run_command(convert + " " + c.format + ":'" + path("ours.img") + "' '" + pbm + "'"), 0)
          << c.name << " " << width;
      Picture back;
      ASSERT_TRUE(read_pbm(pbm, &back)) << c.name;
      EXPECT_TRUE(back == page) << c.name << " " << width;
    }
  }
}

// A P6 picture from pcxtoppm as a bilevel one: dark pixels are black.
bool read_ppm_as_picture(const std::string &file, Picture *out) {
  const std::vector<uint8_t> data = read_file(file);
  size_t at = 0;
  // Width, height and the largest sample value. Comments are not understood: a # stops the digits,
  // the remaining fields stay 0, and the test for 255 refuses the file.
  int fields[3] = {0, 0, 0};
  if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return false;
  at = 2;
  for (int &f : fields) {
    while (at < data.size() && (data[at] == ' ' || data[at] == '\n' || data[at] == '\r' || data[at] == '\t')) ++at;
    while (at < data.size() && data[at] >= '0' && data[at] <= '9') f = f * 10 + (data[at++] - '0');
  }
  // Just one byte of white space ends the header; the next may already be a pixel with a
  // white-space value.
  ++at;
  *out = blank_picture(fields[0], fields[1]);
  // A largest value of 255 means one byte per sample, three per pixel. By now *out has been
  // resized, even when the answer is false.
  if (fields[2] != 255 || data.size() < at + static_cast<size_t>(fields[0]) * fields[1] * 3) return false;
  // The red sample alone decides, which is enough for a page of black and white. At width 100,
  // pixel (5, 2) is number 205 and its red byte lies 615 bytes into the pixels.
  for (int32_t y = 0; y < out->height; ++y)
    for (int32_t x = 0; x < out->width; ++x)
      if (data[at + (static_cast<size_t>(y) * out->width + x) * 3] < 128)
        out->row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return true;
}

// Each direction has netpbm on one side, so a mistake shared by our reader and writer can't cancel
// itself out.
TEST_F(OutsideToolsTest, PcxFilesAgreeWithNetpbm) {
  ASSERT_TRUE(have_program("ppmtopcx") && have_program("pcxtoppm")) << "netpbm is not installed";
  for (int32_t width : {1, 100, 333, 2480}) {
    const Picture page = make_picture(width, 53, static_cast<unsigned>(width) + 3);
    ASSERT_TRUE(write_pbm(path("page.pbm"), page));
    // The netpbm tools write to standard output, so the command itself sends it to a file.
    ASSERT_EQ(run_command("ppmtopcx '" + path("page.pbm") + "' > '" + path("netpbm.pcx") + "'"), 0);
    Picture back;
    EXPECT_EQ(read_through_source(path("netpbm.pcx"), &back), 0) << width;
    EXPECT_TRUE(back == page) << "netpbm's PCX, width " << width;

    ASSERT_TRUE(write_own(path("ours.pcx"), page, IMAGE_FILE_PCX, 5, pcx_encode_row));
    ASSERT_EQ(run_command("pcxtoppm '" + path("ours.pcx") + "' > '" + path("back.ppm") + "'"), 0);
    Picture theirs;
    ASSERT_TRUE(read_ppm_as_picture(path("back.ppm"), &theirs));
    EXPECT_TRUE(theirs == page) << "our PCX in netpbm, width " << width;
  }
  EXPECT_EQ(take_reports(), std::vector<int>{});
}

}  // namespace
