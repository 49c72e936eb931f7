// Image files: what ImageMagick and libtiff's tools write loads with their size, resolution and
// pixels; what we save they read back (tiffinfo, identify, compare); multi-page TIFF both ways;
// page files keep pixels, palette and resolution; damaged files answer an error; a failed save
// leaves the old file; pages over the size limit, truncated files and broken directory chains
// are refused with their reason; only regular files are opened.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sstream>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/tests/imaging_test_support.h"

namespace {

struct Identified {
  int width = 0, height = 0, x_res = 0, y_res = 0;
};

Identified identify(const std::string &file) {
  int status = 0;
  const std::string text = run_capture(
      "identify -units PixelsPerInch -format '%w %h %x %y\\n' '" + file + "[0]'", &status);
  Identified id;
  double x = 0, y = 0;
  std::istringstream in(text);
  in >> id.width >> id.height >> x >> y;
  EXPECT_EQ(status, 0) << text;
  id.x_res = static_cast<int>(std::lround(x));
  id.y_res = static_cast<int>(std::lround(y));
  return id;
}

class ImageFiles : public ImagingTest {};

// Files written by ImageMagick from a netpbm picture load with identify's size and resolution
// and, for the lossless formats, exactly the picture's pixels.
TEST_F(ImageFiles, OutsideFilesLoadWithSizeResolutionAndPixels) {
  struct Case {
    int32_t bits;
    const char *target;  // ImageMagick's output (format prefix and extension)
    int tolerance;       // JPEG: channel difference allowed
  } cases[] = {
      {1, "BMP3:a.bmp", 0}, {1, "a.pcx", 0},   {1, "a.png", 0},   {1, "a.tif", 0},
      {8, "BMP3:b.bmp", 0}, {8, "BMP:b4.bmp", 0}, {8, "b.pcx", 0}, {8, "b.png", 0},
      {8, "b.jpg", 12},     {24, "c.bmp", 0},  {24, "c.pcx", 0},  {24, "c.png", 0},
      {24, "c.tif", 0},     {24, "c.jpg", 40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    OwnedBitmap picture;
    draw_test_image(picture.get(), 61, 43, c.bits, 7);
    const std::string pnm = path("in.pnm");
    ASSERT_TRUE(write_netpbm(pnm, picture.get()));
    std::string target = c.target;
    const size_t colon = target.find(':');
    const std::string file = path(colon == std::string::npos ? target : target.substr(colon + 1));
    const std::string out = colon == std::string::npos ? file : target.substr(0, colon + 1) + file;
    int status = 0;
    const std::string text = run_capture("convert '" + pnm +
                                         "' -units PixelsPerInch -density 300x200 -quality 95 '" +
                                         out + "'", &status);
    ASSERT_EQ(status, 0) << text;
    const Identified id = identify(file);
    OwnedBitmap loaded;
    ASSERT_EQ(imaging_load(file.c_str(), loaded.get(), 0, 0, nullptr), IMAGING_OK)
        << imaging_last_message();
    EXPECT_EQ(loaded->width, id.width);
    EXPECT_EQ(loaded->height, id.height);
    EXPECT_EQ(loaded->x_res, id.x_res);
    EXPECT_EQ(loaded->y_res, id.y_res);
    if (c.tolerance == 0) {
      EXPECT_EQ(differing_pixels(loaded.get(), picture.get()), 0);
    } else {
      EXPECT_LT(differing_pixels(loaded.get(), picture.get(), c.tolerance), 61 * 43 / 20);
    }
    ImagingFileInfo info;
    ASSERT_EQ(imaging_file_info(file.c_str(), &info), IMAGING_OK);
    EXPECT_EQ(info.width, id.width);
    EXPECT_EQ(info.pages, 1);
    // Loaded at 24 bits: the same colours.
    OwnedBitmap colour;
    ASSERT_EQ(imaging_load(file.c_str(), colour.get(), 24, 0, nullptr), IMAGING_OK);
    EXPECT_EQ(colour->bits_per_pixel, 24);
    EXPECT_EQ(differing_pixels(colour.get(), loaded.get()), 0);
  }
}

// PNG pages as writers make them: grey and colour rows filtered as ImageMagick's filter settings
// choose (the rows the program unfilters itself; a wrong predictor fails here), the kinds libpng
// reads (interlaced, 16 bits, palette, transparency over white), odd sizes and one pixel; each
// reads back exactly the picture's pixels and resolution.
TEST_F(ImageFiles, PngFiltersAndKindsReadThePicture) {
  struct Case {
    int32_t bits, width, height;
    const char *options;  // ImageMagick's
    int32_t read_bits = 0;  // the depth read, when not `bits` (a palette reads as colour)
  } cases[] = {
      {8, 61, 43, "-define png:compression-filter=0"}, {8, 61, 43, "-define png:compression-filter=1"},
      {8, 61, 43, "-define png:compression-filter=2"}, {8, 61, 43, "-define png:compression-filter=3"},
      {8, 61, 43, "-define png:compression-filter=4"}, {24, 61, 43, "-define png:compression-filter=0"},
      {24, 61, 43, "-define png:compression-filter=1"}, {24, 61, 43, "-define png:compression-filter=2"},
      {24, 61, 43, "-define png:compression-filter=3"}, {24, 61, 43, "-define png:compression-filter=4"},
      {24, 333, 17, "-define png:compression-filter=5"}, {24, 1, 1, ""},
      // Rows without padding, and with more padding than a filter byte: the rows are unfiltered
      // inside the page's own buffer, the later rows still filtered, so all three must read.
      {8, 60, 43, "-define png:compression-filter=4"}, {24, 60, 43, "-define png:compression-filter=4"},
      {8, 62, 43, "-define png:compression-filter=4"}, {24, 62, 43, "-define png:compression-filter=5"},
      {24, 61, 43, "-interlace PNG"},                  {24, 61, 43, "-depth 16 -define png:bit-depth=16"},
      {8, 61, 43, "-define png:color-type=3", 24},     {24, 61, 43, "-define png:color-type=6"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits " + c.options);
    OwnedBitmap picture;
    draw_test_image(picture.get(), c.width, c.height, c.bits, 5);
    ASSERT_TRUE(write_netpbm(path("in.pnm"), picture.get()));
    const std::string file = path("f.png");
    int status = 0;
    const std::string text = run_capture("convert '" + path("in.pnm") + "' -units PixelsPerInch -density 300x200 " +
                                         c.options + (c.bits == 24 ? " -define png:color-type=2 " : " ") + "'" +
                                         file + "'", &status);
    ASSERT_EQ(status, 0) << text;
    OwnedBitmap loaded;
    ASSERT_EQ(imaging_load(file.c_str(), loaded.get(), 0, 0, nullptr), IMAGING_OK) << imaging_last_message();
    EXPECT_EQ(loaded->bits_per_pixel, c.read_bits != 0 ? c.read_bits : c.bits);
    EXPECT_EQ(loaded->x_res, 300);
    EXPECT_EQ(loaded->y_res, 200);
    EXPECT_EQ(differing_pixels(loaded.get(), picture.get()), 0);
  }
}

// TIFF variants that go through libtiff's RGBA reader (16 bits, CMYK, tiles, one deflate strip
// for the whole image) load as 24 bits with the picture's colours.
TEST_F(ImageFiles, TiffVariantsThroughTheRgbaReader) {
  OwnedBitmap picture;
  draw_test_image(picture.get(), 150, 101, 24, 3);
  const std::string pnm = path("in.ppm");
  ASSERT_TRUE(write_netpbm(pnm, picture.get()));
  struct Case {
    const char *make;  // shell command; {in} and {out} replaced
    int tolerance;
  } cases[] = {
      {"convert {in} -depth 16 -compress Zip {out}.tmp.tif && tiffcp -c zip -r 5000 {out}.tmp.tif {out}", 0},
      {"convert {in} -depth 8 {out}.tmp.tif && tiffcp -c lzw -t -w 32 -l 32 {out}.tmp.tif {out}", 0},
      {"convert {in} -colorspace CMYK -compress LZW {out}", 2},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.make);
    const std::string out = path("variant" + std::to_string(index++) + ".tif");
    std::string command = c.make;
    for (size_t at; (at = command.find("{in}")) != std::string::npos;) command.replace(at, 4, "'" + pnm + "'");
    for (size_t at; (at = command.find("{out}")) != std::string::npos;) command.replace(at, 5, "'" + out + "'");
    int status = 0;
    const std::string text = run_capture(command, &status);
    ASSERT_EQ(status, 0) << text;
    OwnedBitmap loaded;
    ASSERT_EQ(imaging_load(out.c_str(), loaded.get(), 0, 0, nullptr), IMAGING_OK) << imaging_last_message();
    EXPECT_EQ(loaded->bits_per_pixel, 24);
    EXPECT_EQ(differing_pixels(loaded.get(), picture.get(), c.tolerance), 0);
  }
}

// A three-page TIFF (Group 4, 8-bit grey LZW, 24-bit colour) made by ImageMagick and tiffcp.
TEST_F(ImageFiles, ThreePageTiffFromOutside) {
  const char *pages[] = {
      "-size 80x60 xc:white -fill black -draw 'rectangle 10,10 40,30' -monochrome "
      "-compress Group4 -density 300",
      "-size 80x60 gradient: -colorspace Gray -depth 8 -compress LZW -density 200",
      "-size 80x60 xc:orange -fill blue -draw 'circle 40,30 50,30' -type TrueColor -depth 8 "
      "-compress LZW -density 150",
  };
  std::string list;
  for (int i = 0; i < 3; ++i) {
    const std::string file = path("p" + std::to_string(i) + ".tif");
    int status = 0;
    const std::string text =
        run_capture(std::string("convert ") + pages[i] + " -units PixelsPerInch '" + file + "'", &status);
    ASSERT_EQ(status, 0) << text;
    list += " '" + file + "'";
  }
  const std::string multi = path("multi.tif");
  int status = 0;
  ASSERT_EQ((run_capture("tiffcp" + list + " '" + multi + "'", &status), status), 0);
  ImagingFileInfo info;
  ASSERT_EQ(imaging_file_info(multi.c_str(), &info), IMAGING_OK);
  EXPECT_EQ(info.pages, 3);
  const int32_t want_bits[] = {1, 8, 24}, want_res[] = {300, 200, 150};
  for (int32_t page = 1; page <= 3; ++page) {
    ImagingLoadOptions options;
    imaging_default_load_options(&options, page);
    OwnedBitmap b;
    ASSERT_EQ(imaging_load(multi.c_str(), b.get(), 0, 0, &options), IMAGING_OK);
    EXPECT_EQ(b->bits_per_pixel, want_bits[page - 1]);
    EXPECT_EQ(b->x_res, want_res[page - 1]);
    EXPECT_EQ(b->width, 80);
    if (page == 1) {  // black rectangle at (10..40, 10..30)
      EXPECT_EQ(pixel_rgb(b.get(), 20, 20), 0x000000u);
      EXPECT_EQ(pixel_rgb(b.get(), 5, 5), 0xFFFFFFu);
    }
    if (page == 2) {
      EXPECT_EQ(bitmap_grey_order(b.get()), BITMAP_GREY_RISING);
    }
    if (page == 3) {
      EXPECT_EQ(pixel_rgb(b.get(), 40, 30), 0x0000FFu);
      EXPECT_EQ(pixel_rgb(b.get(), 2, 2), 0xFFA500u);
    }
  }
  ImagingLoadOptions beyond;
  imaging_default_load_options(&beyond, 4);
  OwnedBitmap none;
  EXPECT_EQ(imaging_load(multi.c_str(), none.get(), 0, 0, &beyond), IMAGING_ERROR_UNSUPPORTED);
}

// A 1-bit TIFF with black at value 0 (min-is-black) loads as stored with the palette saying so.
TEST_F(ImageFiles, MinIsBlackKeepsItsPalette) {
  const std::string file = path("mib.tif");
  TIFF *t = TIFFOpen(file.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16u);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  uint8_t rows[2][2] = {{0x0F, 0xFF}, {0xFF, 0xF0}};  // libtiff stores them bit-reversed
  for (uint32_t y = 0; y < 2; ++y) ASSERT_EQ(TIFFWriteScanline(t, rows[y], y, 0), 1);
  TIFFClose(t);
  OwnedBitmap b;
  ASSERT_EQ(imaging_load(file.c_str(), b.get(), 0, 0, nullptr), IMAGING_OK);
  EXPECT_EQ(bitmap_grey_order(b.get()), BITMAP_GREY_RISING);
  EXPECT_EQ(b->data[0], 0x0F);  // bit order undone; value 0 (black) kept as stored
  EXPECT_EQ(b->data[b->bytes_per_line + 1], 0xF0);
  EXPECT_EQ(pixel_rgb(b.get(), 0, 0), 0x000000u);
  EXPECT_EQ(pixel_rgb(b.get(), 4, 0), 0xFFFFFFu);
}

// Saves in the five formats, read back by the outside tools and by the loader.
TEST_F(ImageFiles, SavesReadByOutsideTools) {
  struct Case {
    int32_t bits, format;
    const char *name;
    std::vector<const char *> tiffinfo;  // texts tiffinfo must show
    int tolerance;  // -1 exact, -2 converted to 1 bit, else the mean channel difference allowed
  } cases[] = {
      {1, IMAGING_FORMAT_TIFF_BILEVEL, "g4.tif", {"CCITT Group 4", "min-is-white"}, -1},
      {8, IMAGING_FORMAT_TIFF_BILEVEL, "g4grey.tif", {"CCITT Group 4"}, -2},
      {8, IMAGING_FORMAT_TIFF, "grey.tif", {"LZW", "min-is-black"}, -1},
      {24, IMAGING_FORMAT_TIFF, "rgb.tif", {"LZW", "RGB color"}, -1},
      {1, IMAGING_FORMAT_TIFF, "bw.tif", {"CCITT Group 4"}, -1},
      {1, IMAGING_FORMAT_PCX, "bw.pcx", {}, -1},
      {8, IMAGING_FORMAT_PCX, "grey.pcx", {}, -1},
      {24, IMAGING_FORMAT_PCX, "rgb.pcx", {}, -1},
      {24, IMAGING_FORMAT_JPEG, "rgb.jpg", {}, 16},  // noisy red: 4:2:0 blurs it
      {8, IMAGING_FORMAT_JPEG, "grey.jpg", {}, 3},
      {24, IMAGING_FORMAT_PAGE_FILE, "rgb.cmp", {"Deflate"}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OwnedBitmap b;
    draw_test_image(b.get(), 75, 41, c.bits, 11);
    b->x_res = 300;
    b->y_res = 300;
    const std::string file = path(c.name);
    ASSERT_EQ(imaging_save(file.c_str(), b.get(), c.format, 29), IMAGING_OK);
    if (!c.tiffinfo.empty()) {
      const std::string info = run_capture("tiffinfo '" + file + "'");
      for (const char *want : c.tiffinfo) EXPECT_NE(info.find(want), std::string::npos) << info;
    }
    const Identified id = identify(file);
    EXPECT_EQ(id.width, 75);
    EXPECT_EQ(id.height, 41);
    EXPECT_EQ(id.x_res, 300);
    OwnedBitmap back;
    ASSERT_EQ(imaging_load(file.c_str(), back.get(), 0, 0, nullptr), IMAGING_OK);
    EXPECT_EQ(back->x_res, 300);
    if (c.tolerance == -1) {
      EXPECT_EQ(differing_pixels(back.get(), b.get()), 0);
      // ImageMagick sees the same pixels as the picture we started from.
      const std::string pnm = path("ref.pnm");
      ASSERT_TRUE(write_netpbm(pnm, b.get()));
      // PCX: netpbm reads the bilevel palette of the header (ImageMagick takes 1 as black).
      std::string seen = file;
      if (file.ends_with(".pcx")) {
        seen = path("seen.ppm");
        ASSERT_EQ((run_capture("pcxtoppm '" + file + "' > '" + seen + "'"), 0), 0);
      }
      const std::string ae = run_capture("compare -metric AE '" + seen + "' '" + pnm + "' null:");
      EXPECT_EQ(ae.substr(0, 1), "0") << ae;
    } else if (c.tolerance == -2) {
      EXPECT_EQ(back->bits_per_pixel, 1);
    } else {
      EXPECT_LT(mean_difference(back.get(), b.get()), c.tolerance);
    }
  }
}

// Page files keep pixels, palette and resolution at every depth.
TEST_F(ImageFiles, PageFileKeepsPixelsPaletteAndResolution) {
  for (int32_t bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    OwnedBitmap b;
    if (bits == 4) {
      // A 4-bit image as the loader gives it: one byte per pixel, 16 palette entries.
      OwnedBitmap grey;
      draw_test_image(grey.get(), 33, 17, 8, 4);
      ASSERT_EQ(bitmap_copy(b.get(), grey.get()), IMAGING_OK);
      b->bits_per_pixel = 4;
      for (int32_t i = 0; i < b->bytes_per_line * b->height; ++i) b->data[i] &= 0x0F;
      b->palette_size = 16;
    } else {
      draw_test_image(b.get(), 33, 17, bits, 4);
    }
    for (int i = 0; i < b->palette_size; ++i)  // a palette that is not a grey ramp
      b->palette[i] = BitmapRgb{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                                static_cast<uint8_t>(i * 3 + 1), 0};
    b->x_res = 204;
    b->y_res = 196;
    const std::string file = path("page.cmp");
    ASSERT_EQ(imaging_save(file.c_str(), b.get(), IMAGING_FORMAT_PAGE_FILE, 0), IMAGING_OK);
    OwnedBitmap back;
    ASSERT_EQ(imaging_load(file.c_str(), back.get(), 0, 0, nullptr), IMAGING_OK);
    EXPECT_EQ(back->bits_per_pixel, bits == 4 ? 8 : bits);
    EXPECT_EQ(back->x_res, 204);
    EXPECT_EQ(back->y_res, 196);
    EXPECT_EQ(differing_pixels(back.get(), b.get()), 0);
    for (int i = 0; i < b->palette_size; ++i) {
      EXPECT_EQ(back->palette[i].red, b->palette[i].red);
      EXPECT_EQ(back->palette[i].blue, b->palette[i].blue);
    }
  }
}

TEST_F(ImageFiles, MultiPageSaveHasOneDirectoryPerBitmap) {
  OwnedBitmap bw, grey, colour;
  draw_test_image(bw.get(), 50, 30, 1, 1);
  draw_test_image(grey.get(), 40, 20, 8, 2);
  draw_test_image(colour.get(), 30, 10, 24, 3);
  ImagingBitmapList *list = imaging_list_create();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(imaging_list_insert(list, colour.get(), -1), IMAGING_OK);
  ASSERT_EQ(imaging_list_insert(list, bw.get(), 0), IMAGING_OK);
  ASSERT_EQ(imaging_list_insert(list, grey.get(), 1), IMAGING_OK);
  const std::string file = path("multi.tif");
  ASSERT_EQ(imaging_save_multipage(file.c_str(), list), IMAGING_OK);
  imaging_list_destroy(list);
  const std::string info = run_capture("tiffinfo '" + file + "'");
  size_t directories = 0;
  for (size_t at = info.find("TIFF Directory at"); at != std::string::npos;
       at = info.find("TIFF Directory at", at + 1))
    ++directories;
  EXPECT_EQ(directories, 3u) << info;
  EXPECT_NE(info.find("CCITT Group 4"), std::string::npos);
  const Bitmap *want[] = {bw.get(), grey.get(), colour.get()};
  for (int32_t page = 1; page <= 3; ++page) {
    ImagingLoadOptions options;
    imaging_default_load_options(&options, page);
    OwnedBitmap back;
    ASSERT_EQ(imaging_load(file.c_str(), back.get(), 0, 0, &options), IMAGING_OK);
    EXPECT_EQ(differing_pixels(back.get(), want[page - 1]), 0) << page;
  }
}

TEST_F(ImageFiles, JpegIntoMemoryDecodes) {
  OwnedBitmap b;
  draw_test_image(b.get(), 64, 48, 24, 9);
  GlobalMem block = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(imaging_save_jpeg_memory(b.get(), 200, &block, &size), IMAGING_OK);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(global_size(block), size);
  const auto *bytes = static_cast<const uint8_t *>(global_lock(block));
  OwnedBitmap back;
  ASSERT_EQ(imaging_load_memory(bytes, size, back.get(), 0, nullptr), IMAGING_OK);
  global_unlock(block);
  global_free(block);
  EXPECT_EQ(back->width, 64);
  EXPECT_EQ(back->bits_per_pixel, 24);
}

TEST(JpegQuality, FactorMapsMonotonically) {
  // Factor 2 is best, 255 smallest; the values in between as the callers use them.
  OwnedBitmap b;
  draw_test_image(b.get(), 96, 96, 24, 1);
  uint32_t last = UINT32_MAX;
  for (int32_t qf : {2, 29, 58, 142, 200, 254}) {
    GlobalMem block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(imaging_save_jpeg_memory(b.get(), qf, &block, &size), IMAGING_OK);
    EXPECT_LE(size, last) << qf;
    last = size;
    global_free(block);
  }
}

std::vector<std::string> files_in(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

int stop_now(int32_t, void *) { return 0; }

TEST_F(ImageFiles, FailedSaveLeavesTheOldFile) {
  OwnedBitmap b;
  draw_test_image(b.get(), 40, 40, 24, 1);
  const std::string file = path("keep.tif");
  const std::vector<uint8_t> old_bytes = {'o', 'l', 'd'};
  ASSERT_TRUE(write_bytes(file, old_bytes));
  imaging_set_status_callback(stop_now, nullptr, nullptr);
  for (int32_t format : {IMAGING_FORMAT_TIFF, IMAGING_FORMAT_JPEG, IMAGING_FORMAT_PAGE_FILE})
    EXPECT_EQ(imaging_save(file.c_str(), b.get(), format, 29), IMAGING_ERROR_STOPPED);
  imaging_set_status_callback(nullptr, nullptr, nullptr);
  EXPECT_EQ(read_bytes(file), old_bytes);
  EXPECT_EQ(files_in(dir_), std::vector<std::string>{"keep.tif"});
  EXPECT_EQ(imaging_save(path("no/such/folder.tif").c_str(), b.get(), IMAGING_FORMAT_TIFF, 0),
            IMAGING_ERROR_WRITE);
  EXPECT_EQ(imaging_save(file.c_str(), b.get(), 99, 0), IMAGING_ERROR_UNSUPPORTED);
  EXPECT_EQ(read_bytes(file), old_bytes);
}

std::string g_module;
void remember(const char *module, const char *) { g_module = module; }

std::vector<uint8_t> le16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
std::vector<uint8_t> le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A Windows bitmap header: 40-byte info header, then palette and pixels.
std::vector<uint8_t> bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                         uint32_t colours, uint32_t offset, const std::vector<uint8_t> &rest) {
  return std::vector<uint8_t>{'B', 'M'} + le32(0) + le32(0) + le32(offset) + le32(40) +
         le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) + le16(1) +
         le16(bits) + le32(compression) + le32(0) + le32(2835) + le32(2835) + le32(colours) +
         le32(0) + rest;
}

std::vector<uint8_t> pcx(uint16_t width, uint16_t height, uint8_t bits, uint8_t planes,
                         uint16_t line, const std::vector<uint8_t> &rest) {
  std::vector<uint8_t> h(128, 0);
  h[0] = 0x0A, h[1] = 5, h[2] = 1, h[3] = bits;
  h[8] = static_cast<uint8_t>(width - 1), h[9] = static_cast<uint8_t>((width - 1) >> 8);
  h[10] = static_cast<uint8_t>(height - 1), h[11] = static_cast<uint8_t>((height - 1) >> 8);
  h[65] = planes, h[66] = static_cast<uint8_t>(line), h[67] = static_cast<uint8_t>(line >> 8);
  return h + rest;
}

TEST_F(ImageFiles, DamagedAndHostileFilesAnswerErrors) {
  OwnedBitmap good;
  draw_test_image(good.get(), 100, 80, 24, 2);
  ASSERT_EQ(imaging_save(path("good.tif").c_str(), good.get(), IMAGING_FORMAT_TIFF, 0), IMAGING_OK);
  ASSERT_EQ(imaging_save(path("good.jpg").c_str(), good.get(), IMAGING_FORMAT_JPEG, 29), IMAGING_OK);
  ASSERT_EQ((run_capture("convert '" + path("good.tif") + "' '" + path("good.png") + "'"), 0), 0);
  std::vector<uint8_t> tiff = read_bytes(path("good.tif"));
  std::vector<uint8_t> jpeg = read_bytes(path("good.jpg"));
  std::vector<uint8_t> png = read_bytes(path("good.png"));
  ASSERT_GT(png.size(), 100u);
  std::vector<uint8_t> png_bad_crc = png;
  png_bad_crc[40] ^= 0x55;
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    int32_t result;
  } cases[] = {
      {"empty", {}, IMAGING_ERROR_UNKNOWN_FORMAT},
      {"text", {'h', 'e', 'l', 'l', 'o'}, IMAGING_ERROR_UNKNOWN_FORMAT},
      {"tiff header only", std::vector<uint8_t>(tiff.begin(), tiff.begin() + 8), IMAGING_ERROR_READ},
      {"tiff cut in the pixels", std::vector<uint8_t>(tiff.begin(), tiff.begin() + tiff.size() / 3),
       IMAGING_ERROR_READ},
      {"jpeg cut after the header", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200),
       IMAGING_ERROR_READ},
      {"png bad crc", png_bad_crc, IMAGING_ERROR_READ},
      {"png cut", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2), IMAGING_ERROR_READ},
      {"bmp too wide", bmp(40000, 10, 24, 0, 0, 54, std::vector<uint8_t>(64, 0)),
       IMAGING_ERROR_UNSUPPORTED},
      {"bmp too high top-down", bmp(10, -40000, 24, 0, 0, 54, std::vector<uint8_t>(64, 0)),
       IMAGING_ERROR_UNSUPPORTED},
      {"bmp palette past the end", bmp(8, 8, 8, 0, 256, 54, std::vector<uint8_t>(40, 0)),
       IMAGING_ERROR_READ},
      {"bmp palette over 256", bmp(8, 8, 8, 0, 300, 54, std::vector<uint8_t>(2000, 0)),
       IMAGING_ERROR_READ},
      {"bmp pixels offset past the end", bmp(8, 2, 24, 0, 0, 100000, std::vector<uint8_t>(64, 0)),
       IMAGING_ERROR_READ},
      {"bmp rows missing", bmp(8, 100, 24, 0, 0, 54, std::vector<uint8_t>(24 * 3, 0)),
       IMAGING_ERROR_READ},
      {"bmp rle run past the row", bmp(4, 2, 8, 1, 2, 62, le32(0) + le32(0xFFFFFF) + std::vector<uint8_t>{9, 1, 0, 1}),
       IMAGING_ERROR_READ},
      {"bmp rle absolute past the data", bmp(8, 2, 8, 1, 2, 62, le32(0) + le32(0xFFFFFF) + std::vector<uint8_t>{0, 8, 1}),
       IMAGING_ERROR_READ},
      {"bmp 16-bit rle", bmp(8, 2, 16, 1, 0, 54, std::vector<uint8_t>(64, 0)), IMAGING_ERROR_UNSUPPORTED},
      {"pcx line too short", pcx(100, 2, 1, 1, 4, std::vector<uint8_t>(64, 0)), IMAGING_ERROR_READ},
      {"pcx data ends", pcx(16, 4, 1, 1, 2, {0xC2, 0xFF, 0xC1}), IMAGING_ERROR_READ},
      {"pcx 2 planes", pcx(16, 4, 1, 2, 2, std::vector<uint8_t>(64, 0)), IMAGING_ERROR_UNSUPPORTED},
  };
  ImagingMessageHandler old = imaging_set_message_handler(remember);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OwnedBitmap b;
    ASSERT_EQ(bitmap_create(b.get(), 3, 3, 8), IMAGING_OK);
    b->data[0] = 77;
    g_module.clear();
    EXPECT_EQ(imaging_load_memory(c.bytes.data(), c.bytes.size(), b.get(), 0, nullptr), c.result);
    // The bitmap is replaced only on success.
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->data[0], 77);
  }
  // libtiff's complaints reach the handler, not standard error.
  OwnedBitmap b;
  const std::vector<uint8_t> cut(tiff.begin(), tiff.begin() + tiff.size() / 3);
  g_module.clear();
  imaging_load_memory(cut.data(), cut.size(), b.get(), 0, nullptr);
  EXPECT_EQ(g_module, "TIFF");
  EXPECT_NE(std::string(imaging_last_message()), "");
  imaging_set_message_handler(old);
  EXPECT_EQ(imaging_load(path("missing.tif").c_str(), b.get(), 0, 0, nullptr), IMAGING_ERROR_NO_FILE);
}

}  // namespace

namespace {

std::vector<uint8_t> be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

uint32_t crc32_of(const std::vector<uint8_t> &bytes, size_t from) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<uint8_t> png_chunk(const char *kind, const std::vector<uint8_t> &data) {
  const std::vector<uint8_t> typed = std::vector<uint8_t>(kind, kind + 4) + data;
  return be32(static_cast<uint32_t>(data.size())) + typed + be32(crc32_of(typed, 0));
}

// A PNG (1-bit grey) of the given size: its header, an empty data chunk and its end.
std::vector<uint8_t> png_header(uint32_t width, uint32_t height) {
  return std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} +
         png_chunk("IHDR", be32(width) + be32(height) + std::vector<uint8_t>{1, 0, 0, 0, 0}) +
         png_chunk("IDAT", {}) + png_chunk("IEND", {});
}

// An 8-bit grey PNG of rows of 4 pixels, its data one stored (uncompressed) zlib block whose
// Adler-32 checksum is `adler` (the right one when 0).
std::vector<uint8_t> grey_png(const std::vector<std::array<uint8_t, 4>> &rows, uint32_t adler = 0) {
  std::vector<uint8_t> raw;
  for (const auto &row : rows) raw = raw + std::vector<uint8_t>{0, row[0], row[1], row[2], row[3]};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  const uint16_t n = static_cast<uint16_t>(raw.size());
  const std::vector<uint8_t> stream = std::vector<uint8_t>{0x78, 0x01, 0x01, static_cast<uint8_t>(n),
                                                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                                                           static_cast<uint8_t>(~n >> 8)} +
                                      raw + be32(adler != 0 ? adler : (b << 16 | a));
  return std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} +
         png_chunk("IHDR", be32(4) + be32(static_cast<uint32_t>(rows.size())) + std::vector<uint8_t>{8, 0, 0, 0, 0}) +
         png_chunk("IDAT", stream) + png_chunk("IEND", {});
}

// A little-endian TIFF of one G4 strip of one byte claiming the given size.
std::vector<uint8_t> tiff_header(uint32_t width, uint32_t height) {
  auto entry = [](uint16_t tag, uint16_t type, uint32_t value) {
    return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
  };
  return std::vector<uint8_t>{'I', 'I', 42, 0} + le32(8) + le16(8) + entry(256, 4, width) +
         entry(257, 4, height) + entry(258, 3, 1) + entry(259, 3, 4) + entry(262, 3, 0) +
         entry(273, 4, 8) + entry(278, 4, height) + entry(279, 4, 1) + le32(0);
}

}  // namespace

// A stream whose checksum alone is wrong reads (libpng does not compute it, and the plain road
// hands such a file to libpng), while a damaged byte inside the data chunk is still caught by the
// chunk's CRC, and a stream that ends before its rows, or a chunk libpng refuses, is refused.
TEST_F(ImageFiles, PngDataIsCheckedByItsChunkCrc) {
  const std::vector<std::array<uint8_t, 4>> rows = {{{0, 60, 200, 255}}, {{255, 128, 1, 9}}};
  const std::vector<uint8_t> good = grey_png(rows);
  std::vector<uint8_t> damaged = good;
  damaged[33 + 8 + 7 + 3] ^= 0x40;  // a pixel of the first row, behind IHDR, IDAT's head and the block head
  std::vector<uint8_t> short_stream = grey_png({rows[0]});
  short_stream[20 + 3] = 2;  // the header claims two rows; the data holds one
  short_stream = std::vector<uint8_t>(short_stream.begin(), short_stream.begin() + 29) +
                 be32(crc32_of(std::vector<uint8_t>(short_stream.begin() + 12, short_stream.begin() + 29), 0)) +
                 std::vector<uint8_t>(short_stream.begin() + 33, short_stream.end());
  // A chunk whose name is not four letters is an error to libpng, before the pixel data or not.
  const std::vector<uint8_t> odd_name = std::vector<uint8_t>(good.begin(), good.begin() + 33) +
                                        png_chunk("tE5t", {'a'}) + std::vector<uint8_t>(good.begin() + 33, good.end());
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    int32_t result;
  } cases[] = {{"sound", good, IMAGING_OK},
               {"chunk name not letters", odd_name, IMAGING_ERROR_READ},
               {"stream checksum wrong", grey_png(rows, 0x12345678), IMAGING_ERROR_READ},
               {"pixel byte damaged", damaged, IMAGING_ERROR_READ},
               {"stream ends before the rows", short_stream, IMAGING_ERROR_READ}};
  ImagingMessageHandler old = imaging_set_message_handler(remember);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    OwnedBitmap b;
    ASSERT_EQ(imaging_load_memory(c.bytes.data(), c.bytes.size(), b.get(), 0, nullptr), c.result);
    if (c.result != IMAGING_OK) continue;
    ASSERT_EQ(b->bits_per_pixel, 8);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(b->data[y * b->bytes_per_line + x], rows[y][x]) << x << "," << y;
  }
  imaging_set_message_handler(old);
}

namespace {

// Offsets of the directories of a little-endian TIFF, and where each stores its next offset.
struct Directory {
  uint32_t at, next_field;
};
std::vector<Directory> directories_of(const std::vector<uint8_t> &t) {
  auto u16 = [&](size_t i) { return static_cast<uint32_t>(t[i] | t[i + 1] << 8); };
  auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
  std::vector<Directory> dirs;
  for (uint32_t at = u32(4); at != 0 && dirs.size() < 10; at = u32(at + 2 + 12 * u16(at)))
    dirs.push_back({at, at + 2 + 12 * u16(at)});
  return dirs;
}
void put_le32(std::vector<uint8_t> *t, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*t)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

// The size a file's header gives is checked against the page limits before anything is decoded:
// a small file claiming 30,000 x 30,000 pixels is refused at once with its size in the message.
TEST_F(ImageFiles, PagesOverTheLimitAreRefusedFromTheirHeader) {
  OwnedBitmap good;
  draw_test_image(good.get(), 64, 48, 24, 3);
  ASSERT_EQ(imaging_save(path("good.jpg").c_str(), good.get(), IMAGING_FORMAT_JPEG, 29), IMAGING_OK);
  std::vector<uint8_t> jpeg = read_bytes(path("good.jpg"));
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {  // the frame header: FF C0 length precision H W
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0x75, jpeg[i + 6] = 0x30, jpeg[i + 7] = 0x75, jpeg[i + 8] = 0x30;
      break;
    }
  }
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *size;
  } cases[] = {
      {"png", png_header(30000, 30000), "30000 x 30000"},
      {"png one long side", png_header(32767, 1300), "32767 x 1300"},
      {"tiff g4", tiff_header(30000, 30000), "30000 x 30000"},
      {"jpeg", jpeg, "30000 x 30000"},
      {"bmp", bmp(30000, 30000, 1, 0, 2, 62, std::vector<uint8_t>(64, 0)), "30000 x 30000"},
      {"pcx", pcx(30000, 30000, 1, 1, 3750, std::vector<uint8_t>(64, 0)), "30000 x 30000"},
  };
  ImagingLoadOptions options;
  imaging_default_load_options(&options, 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OwnedBitmap b;
    ImagingFileInfo info;
    // The size is still told; only the decode is refused.
    ASSERT_EQ(imaging_memory_info(c.bytes.data(), c.bytes.size(), &info), IMAGING_OK);
    EXPECT_EQ(imaging_load_memory(c.bytes.data(), c.bytes.size(), b.get(), 0, &options),
              IMAGING_ERROR_UNSUPPORTED);
    const std::string message = imaging_last_message();
    EXPECT_NE(message.find(c.size), std::string::npos) << message;
    EXPECT_NE(message.find("40 million pixels"), std::string::npos) << message;
    EXPECT_FALSE(b->allocated);
  }
  // The largest page allowed goes on to its decode: 6,000 x 6,000 (36 million pixels).
  const std::vector<uint8_t> ok = tiff_header(6000, 6000);
  OwnedBitmap b;
  EXPECT_NE(imaging_load_memory(ok.data(), ok.size(), b.get(), 0, &options), IMAGING_ERROR_UNSUPPORTED)
      << imaging_last_message();
  // The program's own page files (loaded without options: a scan of 5,100 x 8,400 pixels, a
  // camera page enlarged twice) are not held to the area, only to the side.
  OwnedBitmap big;
  ASSERT_EQ(bitmap_create(big.get(), 5100, 8400, 1), IMAGING_OK);
  ASSERT_EQ(imaging_save(path("page.tif").c_str(), big.get(), IMAGING_FORMAT_PAGE_FILE, 0), IMAGING_OK);
  OwnedBitmap again;
  EXPECT_EQ(imaging_load(path("page.tif").c_str(), again.get(), 0, 0, nullptr), IMAGING_OK);
  EXPECT_EQ(imaging_load(path("page.tif").c_str(), again.get(), 0, 0, &options), IMAGING_ERROR_UNSUPPORTED);
  const std::vector<uint8_t> wide = tiff_header(40000, 10);
  EXPECT_EQ(imaging_load_memory(wide.data(), wide.size(), b.get(), 0, nullptr), IMAGING_ERROR_UNSUPPORTED);
}

// A file cut short is refused as truncated, never read with made-up rows.
TEST_F(ImageFiles, TruncatedFilesAreRefusedAsTruncated) {
  OwnedBitmap good;
  draw_test_image(good.get(), 400, 300, 24, 4);
  ASSERT_EQ(imaging_save(path("good.jpg").c_str(), good.get(), IMAGING_FORMAT_JPEG, 29), IMAGING_OK);
  ASSERT_EQ((run_capture("convert '" + path("good.jpg") + "' '" + path("good.png") + "'"), 0), 0);
  const std::vector<uint8_t> jpeg = read_bytes(path("good.jpg")), png = read_bytes(path("good.png"));
  struct Case {
    const char *what;
    const std::vector<uint8_t> &whole;
    size_t quarters;
  } cases[] = {{"jpeg 1/4", jpeg, 1}, {"jpeg 1/2", jpeg, 2}, {"jpeg 3/4", jpeg, 3},
               {"png 1/4", png, 1},   {"png 1/2", png, 2},   {"png 3/4", png, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> cut(c.whole.begin(), c.whole.begin() + c.whole.size() * c.quarters / 4);
    OwnedBitmap b;
    EXPECT_EQ(imaging_load_memory(cut.data(), cut.size(), b.get(), 0, nullptr), IMAGING_ERROR_READ);
    EXPECT_NE(std::string(imaging_last_message()).find("truncated"), std::string::npos)
        << imaging_last_message();
  }
  OwnedBitmap whole;
  EXPECT_EQ(imaging_load_memory(jpeg.data(), jpeg.size(), whole.get(), 0, nullptr), IMAGING_OK);
}

// A directory chain that loops or leads past the end counts one page more than it holds, and
// that page fails with libtiff's reason: a reader of every page meets it instead of losing it.
TEST_F(ImageFiles, BrokenDirectoryChainShowsAsAFailingPage) {
  OwnedBitmap pages[3];
  ImagingBitmapList *list = imaging_list_create();
  for (int i = 0; i < 3; ++i) {
    draw_test_image(pages[i].get(), 60, 40, 1, 5 + i);
    ASSERT_EQ(imaging_list_insert(list, pages[i].get(), -1), IMAGING_OK);
  }
  ASSERT_EQ(imaging_save_multipage(path("three.tif").c_str(), list), IMAGING_OK);
  imaging_list_destroy(list);
  const std::vector<uint8_t> whole = read_bytes(path("three.tif"));
  const std::vector<Directory> dirs = directories_of(whole);
  ASSERT_EQ(dirs.size(), 3u);
  std::vector<uint8_t> loop = whole, past_end = whole;
  put_le32(&loop, dirs[2].next_field, dirs[1].at);
  put_le32(&past_end, dirs[1].next_field, static_cast<uint32_t>(whole.size() + 4096));
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    int32_t pages;  // counted, the last one failing
  } cases[] = {{"loop from page 3 to page 2", loop, 4}, {"page 3 past the end", past_end, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ImagingFileInfo info;
    ASSERT_EQ(imaging_memory_info(c.bytes.data(), c.bytes.size(), &info), IMAGING_OK);
    EXPECT_EQ(info.pages, c.pages);
    for (int32_t page = 1; page <= c.pages; ++page) {
      ImagingLoadOptions options;
      imaging_default_load_options(&options, page);
      OwnedBitmap b;
      const int32_t r = imaging_load_memory(c.bytes.data(), c.bytes.size(), b.get(), 0, &options);
      if (page < c.pages) {
        EXPECT_EQ(r, IMAGING_OK) << page;
      } else {
        EXPECT_NE(r, IMAGING_OK);
        EXPECT_NE(std::string(imaging_last_message()).find("page " + std::to_string(page)), std::string::npos)
            << imaging_last_message();
      }
    }
  }
  ImagingFileInfo info;
  ASSERT_EQ(imaging_memory_info(whole.data(), whole.size(), &info), IMAGING_OK);
  EXPECT_EQ(info.pages, 3);
}

// Only regular files are opened, and a FIFO without a writer never holds the caller; a file
// that cannot be opened says the system's reason.
TEST_F(ImageFiles, OnlyRegularFilesAreOpened) {
  const std::string fifo = path("pipe.tif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(path("folder.tif").c_str(), 0700), 0);
  struct Case {
    std::string file;
    const char *reason;
  } cases[] = {{fifo, "not a regular file"},
               {path("folder.tif"), "not a regular file"},
               {"/dev/null", "not a regular file"},
               {path("missing.tif"), std::strerror(ENOENT)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    OwnedBitmap b;
    ImagingFileInfo info;
    EXPECT_EQ(imaging_file_info(c.file.c_str(), &info), IMAGING_ERROR_NO_FILE);
    EXPECT_EQ(imaging_load(c.file.c_str(), b.get(), 0, 0, nullptr), IMAGING_ERROR_NO_FILE);
    EXPECT_EQ(std::string(imaging_last_message()), c.reason);
  }
}
