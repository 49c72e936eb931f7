// Binarisation and straightening of the current page: the converter's parameters by resolution
// and camera option (and their effect), small print enlarged before conversion and kept whole,
// light print on dark bars turned over, photographs kept out of the text beside them, the palette
// rule of bilevel bitmaps, hairline print on a bilevel page zoned and read by its columns, the engine holding the new raster, the straight-enough colour page,
// straightening of grey and bilevel pages, and despeckle starting again from the acquired image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_binarize.h"
#include "app/document/page_dot_removal.h"
#include "app/document/tests/document_test_support.h"
#include "app/foundation/imageops/skew_bilevel.h"
#include "app/foundation/raster_buffer.h"
#include "engine/interface/lyn832.h"
#include "imaging/shear_rotation.h"
#include "tests/engine_e2e/page_reader.h"
#include "tests/support/engine_data_folder.h"
#include "tests/support/render_text.h"

namespace {

class PageBinarizeTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    session_ = lyn6_init(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(session_, nullptr);
    document_bind_engine(set_param, session_);
  }
  void TearDown() override {
    document_bind_engine(nullptr, nullptr);
    lyn6_upset();
    DocumentTest::TearDown();
  }
  PageRecord &page() { return document_state().page_list.pages[document_state().page_list.current_page]; }

  // The current page's bitmap: 8-bit grey (black 0) or 24-bit (blue, green, red) from grey values.
  void set_grey_bitmap(const std::vector<uint8_t> &grey, int width, int height, int bits, int dpi) {
    Bitmap &b = page().bitmap;
    if (b.allocated) bitmap_free_image(&b);
    ASSERT_EQ(bitmap_create(&b, width, height, bits == 8 ? 0 : 24), IMAGING_OK);
    b.x_res = b.y_res = dpi;
    for (int y = 0; y < height; ++y) {
      uint8_t *row = b.data + static_cast<size_t>(y) * b.bytes_per_line;
      for (int x = 0; x < width; ++x) {
        const uint8_t v = grey[static_cast<size_t>(y) * width + x];
        if (bits == 8) row[x] = v;
        else row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      }
    }
  }

  std::vector<uint8_t> raster_bytes() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < raster_height(document_state().working_raster); ++y) {
      const uint8_t *row = raster_row(document_state().working_raster, y);
      out.insert(out.end(), row, row + raster_bytes_per_line(document_state().working_raster));
    }
    return out;
  }

  EngineSession *session_ = nullptr;
};

// Grey text on a noisy light background, 600 x 300 pixels.
std::vector<uint8_t> noisy_text(int width, int height) {
  quillora_test::BilevelImage ink(width, height, 300);
  quillora_test::TextRenderer r(quillora_test::font_file(), 40);
  r.draw(ink, 20, 120, "Binarise me, please");
  r.draw(ink, 20, 220, "with some smoothing");
  std::mt19937 rng(1);
  std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int noise = static_cast<int>(rng() % 61) - 30;
      grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(ink.pixel(x, y) ? 40 + noise / 2 : 200 + noise);
    }
  }
  return grey;
}

TEST_F(PageBinarizeTest, AdaptiveParametersFollowResolutionAndCameraOption) {
  add_page();
  const struct {
    int dpi, camera, smoothing_asked;
    BinarizeParameters want;
  } cases[] = {
      {150, 0, 1, {0, 40, 32, 127, 96, 127, 0}},
      {200, 0, 1, {252, 40, 32, 127, 96, 127, 0}},
      {200, 0, 0, {0, 40, 32, 127, 96, 127, 0}},
      {300, 1, 1, {0, 40, 32, 64, 48, 0, 0}},
  };
  for (const auto &c : cases) {
    set_grey_bitmap(std::vector<uint8_t>(64 * 8, 255), 64, 8, 8, c.dpi);
    page().camera_enlarged = static_cast<uint8_t>(c.camera);
    const BinarizeParameters p = page_binarize_parameters(document_state().page_list.current_page, c.smoothing_asked);
    EXPECT_EQ(std::memcmp(&p, &c.want, sizeof p), 0) << c.dpi << " " << c.camera << " smoothing " << p.smoothing;
  }
}

TEST_F(PageBinarizeTest, SmoothingIsDroppedAt150DpiAndUsedAt200) {
  add_page();
  const std::vector<uint8_t> grey = noisy_text(600, 300);
  for (int dpi : {150, 200}) {
    set_grey_bitmap(grey, 600, 300, 8, dpi);
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
    const std::vector<uint8_t> plain = raster_bytes();
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 1, -1), 0);
    EXPECT_EQ(raster_bytes() == plain, dpi == 150) << dpi;
    EXPECT_EQ(page().colour_class, 1u);
  }
  set_grey_bitmap(grey, 600, 300, 24, 200);
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, 100), 0);  // fixed level
  EXPECT_EQ(page().colour_class, 3u);
  EXPECT_EQ(raster_width(document_state().working_raster), 600);
}

// Print as a rasteriser draws it: black ink with grey, anti-aliased edges on white (the ink of
// a 4 x larger drawing averaged over 4 x 4 blocks), `em` pixels to the em, lines 1.5 em apart;
// and the amount of that ink at full size.
struct SoftPrint {
  std::vector<uint8_t> grey;
  int ink = 0;
};

SoftPrint soft_print(int width, int height, int em) {
  quillora_test::BilevelImage big(4 * width, 4 * height, 600);
  quillora_test::TextRenderer r(quillora_test::font_file(), 4 * em);
  const char *const lines[] = {"The committee met on Tuesday morning to review", "the annual budget of 1994 and",
                               "agreed that the library should receive a grant"};
  for (int k = 0; 3 * em / 2 * (k + 1) < height; ++k) r.draw(big, 8, 4 * (3 * em / 2 * (k + 1)), lines[k % 3]);
  SoftPrint p;
  p.grey.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int black = 0;
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) black += big.pixel(4 * x + dx, 4 * y + dy) ? 1 : 0;
      p.grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(255 - black * 255 / 16);
      p.ink += black;
    }
  }
  p.ink /= 16;
  return p;
}

// Small print is enlarged before it is converted: pages tagged below 150 dpi to 250 dpi or more,
// pages without a resolution when their lines of print are low; the page's bitmap, resolution and
// requested resolution follow, so that the raster, the page and the engine agree. The thresholds
// lie between ink and paper, so that the enlarged strokes stay whole (a threshold moved towards
// the ink thins the letters and breaks their thin strokes apart).
TEST_F(PageBinarizeTest, SmallPrintIsEnlargedBeforeItIsConverted) {
  add_page();
  const struct {
    int dpi, em, bits, factor, resolution;  // resolution 0: the page's requested one is kept
  } cases[] = {
      {96, 12, 8, 3, 288},  {72, 10, 24, 4, 288}, {120, 12, 8, 3, 360}, {150, 14, 8, 1, 0},
      {300, 12, 8, 1, 0},   {0, 13, 8, 3, -1},    {0, 40, 24, 1, 0},
  };
  for (const auto &c : cases) {
    const int width = 360, height = c.em * 12;
    const SoftPrint print = soft_print(width, height, c.em);
    set_grey_bitmap(print.grey, width, height, c.bits, c.dpi);
    page().requested_resolution = 300;
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.dpi << " " << c.em;
    EXPECT_EQ(raster_width(document_state().working_raster), width * c.factor) << c.dpi << " " << c.em;
    EXPECT_EQ(raster_height(document_state().working_raster), height * c.factor) << c.dpi << " " << c.em;
    EXPECT_EQ(page().bitmap.width, width * c.factor);
    EXPECT_EQ(page().bitmap.bits_per_pixel, c.bits);
    if (c.resolution > 0) {
      EXPECT_EQ(page().requested_resolution, c.resolution) << c.dpi;
    } else if (c.resolution == 0) {
      EXPECT_EQ(page().requested_resolution, 300) << c.dpi << " " << c.em;
    } else {  // told by the height of the lines: about 10-point print at 80 to 120 dpi
      EXPECT_GE(page().requested_resolution, 3 * 80);
      EXPECT_LE(page().requested_resolution, 3 * 120);
    }
    EXPECT_EQ(page().bitmap.x_res, c.factor > 1 ? page().requested_resolution : c.dpi);
    if (c.factor > 1) {  // the strokes stay whole and the letters open: factor^2 times the ink or more
      int black = 0;
      for (uint8_t byte : raster_bytes()) black += __builtin_popcount(byte);
      EXPECT_GT(black, print.ink * c.factor * c.factor * 90 / 100) << c.dpi;
      EXPECT_LT(black, print.ink * c.factor * c.factor * 5 / 2) << c.dpi;
    }
  }
}

// A bar of dark colour holding light print (a heading band, a table's header row) is turned over
// after conversion, so that its print is black on white: also a header row whose few words cover
// a small share of it, and one joined to the thick borders of its ruled table below it. A dark
// box without print, and a dark area too tall to be a bar (a picture), stay as they are.
TEST_F(PageBinarizeTest, LightPrintOnDarkBarsBecomesDarkOnLight) {
  add_page();
  const int width = 900, height = 400, border = 10, table = 200;
  const struct {
    const char *what;
    int bar_height;
    const char *print;
    bool ruled, turned;
  } cases[] = {
      {"heading band", 70, "Quarterly sales by region", false, true},
      {"header row of few words", 70, "Region", false, true},
      {"header row of a ruled table", 70, "Region    Orders    Revenue", true, true},
      {"solid box", 70, nullptr, false, false},
      {"tall dark picture", 300, "Quarterly sales by region", false, false},
  };
  for (const auto &c : cases) {
    quillora_test::BilevelImage ink(width, height, 300);
    quillora_test::TextRenderer r(quillora_test::font_file(), 40);
    if (c.print != nullptr) r.draw(ink, 60, 40 + c.bar_height / 2 + 14, c.print);
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height, 235);
    auto put = [&](int x, int y, uint8_t v) { grey[static_cast<size_t>(y) * width + x] = v; };
    for (int y = 40; y < 40 + c.bar_height; ++y)
      for (int x = 30; x < width - 30; ++x) put(x, y, ink.pixel(x, y) ? 245 : 50);
    if (c.ruled) {  // the table's outer and middle borders below the bar, and its bottom rule
      const int bottom = 40 + c.bar_height + table;
      for (int y = 40 + c.bar_height; y < bottom; ++y)
        for (int x0 : {30, width / 2, width - 30 - border})
          for (int x = x0; x < x0 + border; ++x) put(x, y, 50);
      for (int y = bottom - border; y < bottom; ++y)
        for (int x = 30; x < width - 30; ++x) put(x, y, 50);
    }
    set_grey_bitmap(grey, width, height, 24, 300);
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.what;
    int black = 0, letters = 0, area = 0;
    for (int y = 40; y < 40 + c.bar_height; ++y) {
      const uint8_t *row = raster_row(document_state().working_raster, y);
      for (int x = 30; x < width - 30; ++x) {
        const bool b = (row[x / 8] & (0x80 >> (x % 8))) != 0;
        black += b ? 1 : 0;
        letters += b && ink.pixel(x, y) ? 1 : 0;
        ++area;
      }
    }
    if (c.turned) {
      EXPECT_LT(black, area / 4) << c.what;  // the bar is paper now ...
      int ink_pixels = 0;
      for (int y = 40; y < 40 + c.bar_height; ++y)
        for (int x = 30; x < width - 30; ++x) ink_pixels += ink.pixel(x, y) ? 1 : 0;
      EXPECT_GT(letters, ink_pixels * 8 / 10) << c.what;  // ... and its print black
    } else {
      EXPECT_GT(black, area * 6 / 10) << c.what;
    }
  }
}

// A grey page with a column of print beside a photograph (a shaded, grainy scene with a horizon
// band): the photograph becomes a solid block that zoning makes a picture zone (and a halftone of
// the page in the rows the outputs cut their pictures from), no text zone
// reaches into it, and the engine reads the print beside it, with no letters made of the
// photograph's grain; colour and grey pages alike. A tinted panel of print in the same place (a
// box of notices on a light colour with some grain) is print, not a photograph: it is read.
class PagePhotographs : public DocumentTest {};

TEST_F(PagePhotographs, PhotographBecomesAPictureZoneAndThePrintBesideItIsRead) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  const char *lines[] = {"The harbour authority said", "that the old pier will close", "for repairs at the end of",
                         "the month. Fishing boats will", "use the western quay while", "the work is carried out."};
  const char *notices[] = {"Tide tables for the week", "are posted at the quay.", "The ferry leaves at nine",
                           "every morning in summer."};
  const int width = 1800, height = 900, dpi = 300;
  const int px0 = 1000, px1 = 1720, py0 = 100, py1 = 800;  // the photograph or the panel
  const struct {
    const char *what;
    int bits;
    bool photograph;
  } cases[] = {{"grey photograph", 8, true}, {"colour photograph", 24, true}, {"tinted panel", 24, false}};
  for (const auto &c : cases) {
    quillora_test::BilevelImage ink(width, height, dpi);
    quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSerif.ttf"), 42);
    std::string column, panel;
    for (int i = 0; i < 6; ++i) {
      r.draw(ink, 60, 160 + 100 * i, lines[i]);
      column += std::string(i == 0 ? "" : " ") + lines[i];
    }
    if (!c.photograph)
      for (int i = 0; i < 4; ++i) {
        r.draw(ink, px0 + 30, py0 + 120 + 120 * i, notices[i]);
        panel += std::string(i == 0 ? "" : " ") + notices[i];
      }
    add_page();
    std::mt19937 rng(7);
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height, 240);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int v = ink.pixel(x, y) ? 30 : 240;
        if (x >= px0 && x < px1 && y >= py0 && y < py1 && c.photograph) {
          const double sky = 90 + 100.0 * (x - px0) / (px1 - px0) + 30 * std::sin(y / 17.0 + x / 41.0);
          v = static_cast<int>(y > 520 && y < 560 ? 200 : y > 560 ? 45 + (y - 560) / 8 : sky);
          v = std::clamp(v + static_cast<int>(rng() % 41) - 20, 0, 255);
        } else if (x >= px0 && x < px1 && y >= py0 && y < py1) {
          v = (ink.pixel(x, y) ? 30 : 185) + static_cast<int>(rng() % 17) - 8;
        }
        grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
      }
    Bitmap &b = document_state().page_list.pages[document_state().page_list.current_page].bitmap;
    ASSERT_EQ(bitmap_create(&b, width, height, c.bits == 8 ? 0 : 24), IMAGING_OK);
    b.x_res = b.y_res = dpi;
    for (int y = 0; y < height; ++y) {
      uint8_t *row = b.data + static_cast<size_t>(y) * b.bytes_per_line;
      for (int x = 0; x < width; ++x) {
        const uint8_t v = grey[static_cast<size_t>(y) * width + x];
        if (c.bits == 8) row[x] = v;
        else row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      }
    }
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.what;
    ASSERT_EQ(raster_width(document_state().working_raster), width);
    quillora_test::BilevelImage page(width, height, dpi);
    for (int y = 0; y < height; ++y)
      std::memcpy(page.row(y), raster_row(document_state().working_raster, y), static_cast<size_t>(page.stride()));

    // The outputs' pictures: the photograph a halftone of the page (its dark ground more ink than
    // its sky), every other pixel as recognition has it; a page without one keeps its rows.
    RasterBuffer *raster = document_state().working_raster;
    std::vector<unsigned char> copy;
    const unsigned char *pictures = page_picture_rows(raster, &copy);
    if (c.photograph) {
      ASSERT_NE(pictures, raster_row(raster, 0)) << c.what;
      const int32_t stride = raster_stride(raster);
      auto ink_share = [&](const unsigned char *rows, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = px0 + 40; x < px1 - 40; ++x) n += (rows[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
        return 100 * n / ((y1 - y0) * (px1 - px0 - 80));
      };
      EXPECT_GT(ink_share(raster_row(raster, 0), py0 + 40, py1 - 40), 85) << c.what << ": not filled for recognition";
      const int sky = ink_share(pictures, py0 + 40, 500), ground = ink_share(pictures, 600, py1 - 40);
      EXPECT_GT(sky, 10) << c.what;
      EXPECT_LT(sky, 80) << c.what;
      EXPECT_GT(ground, sky + 15) << c.what;
      for (int y = 0; y < height; y += 7)
        ASSERT_EQ(std::memcmp(pictures + static_cast<size_t>(y) * stride, raster_row(raster, y), px0 / 8 - 4), 0)
            << c.what << ": row " << y << " changed beside the photograph";
    } else {
      EXPECT_EQ(pictures, raster_row(raster, 0)) << c.what;
    }

    const quillora_e2e::PageResult result = reader.read(page, true);
    ASSERT_GE(result.status, 0) << c.what;
    const int area = (px1 - px0) * (py1 - py0);
    int picture = 0;
    for (const auto &z : result.found) {
      const int ox = std::max(0, std::min(z.right, px1) - std::max(z.left, px0));
      const int oy = std::max(0, std::min(z.bottom, py1) - std::max(z.top, py0));
      if (z.kind == 1) {
        picture = std::max(picture, ox * oy);
      } else if (c.photograph) {
        EXPECT_LT(ox * oy, area / 50) << c.what << ": text zone on the photograph";
      }
    }
    if (c.photograph) {
      EXPECT_GT(picture, area * 8 / 10) << c.what << ": no picture zone over the photograph";
    } else {
      EXPECT_LT(picture, area / 10) << c.what << ": the panel taken for a picture";
    }
    // The column and the panel, in either order.
    std::u32string got = quillora_e2e::normalise_text(result.text);
    for (char32_t &ch : got) ch = ch == U'\n' ? U' ' : ch;
    double best = 0;
    for (const std::string &truth : {column + (panel.empty() ? "" : " " + panel), panel + " " + column}) {
      const std::u32string want = quillora_e2e::normalise_text(quillora_e2e::utf32_from_utf8(truth));
      best = std::max(best, quillora_e2e::score_text(want, got).char_accuracy());
    }
    EXPECT_GT(best, 0.95) << c.what << ": " << quillora_e2e::utf8_from_utf32(got);
  }
}

TEST_F(PageBinarizeTest, BilevelBitmapsGiveBitOneBlackWhicheverEntryIsBlack) {
  add_page();
  Bitmap &b = page().bitmap;
  ASSERT_EQ(bitmap_create(&b, 70, 20, 1), IMAGING_OK);  // palette {0 white, 1 black}
  b.x_res = b.y_res = 300;
  for (int x = 5; x < 40; ++x) b.data[5 * b.bytes_per_line + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
  const std::vector<uint8_t> white_first = raster_bytes();
  EXPECT_EQ(white_first[5 * raster_bytes_per_line(document_state().working_raster)], 0x07);  // pixels 5, 6, 7

  ASSERT_EQ(bitmap_invert(&b), IMAGING_OK);
  const BitmapRgb black_first[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  ASSERT_EQ(bitmap_set_palette(&b, 0, 2, black_first), IMAGING_OK);
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
  EXPECT_EQ(raster_bytes(), white_first);  // bits past the width stay white
  EXPECT_EQ(page().colour_class, 0u);
}

// Ink runs of one pixel across the rows, in 1,024 of all the ink runs of an image.
int one_pixel_runs(const quillora_test::BilevelImage &image) {
  long runs = 0, ones = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) && (x == 0 || !image.pixel(x - 1, y))) {
        ++runs;
        ones += x + 1 == image.width() || !image.pixel(x + 1, y);
      }
  return runs == 0 ? 0 : static_cast<int>(1024 * ones / runs);
}

// A bilevel page of two columns of hairline print (a TeX face drawn at 150 dpi: stems and
// hairlines of one pixel, with the face's logos), and the same columns in ordinary print at
// 300 dpi. Through the page road the hairline page reaches the engine with stems of two pixels
// and the ordinary page with its bits as they were given; on both the engine finds each column
// apart (no text zone across the gutter) and reads them.
class PageHairlinePrint : public DocumentTest {};

TEST_F(PageHairlinePrint, HairlinePrintIsGivenWeightAndItsColumnsAreRead) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  // "LaTeX" is drawn as the logo: a small raised A, a lowered E, the letters drawn into each other.
  const char *left[] = {"An issue of LaTeX News will accompany every", "release of LaTeX. It will tell you about",
                        "important events, such as major bug fixes,", "newly available packages, or any other news.",
                        "The most important news is the release of", "LaTeX 2, the new version of the software.",
                        "It has better support for fonts, and it will", "be maintained by the LaTeX project team."};
  const char *right[] = {"Over the years many extensions have been", "developed for LaTeX. This is a sure sign",
                         "of its popularity, but it has had one result:", "incompatible LaTeX formats came into use",
                         "at different sites. Thus to process LaTeX", "documents from various places, a site was",
                         "forced to keep LaTeX with and without NFSS,", "and it was not always clear which was meant."};
  const struct {
    const char *what;
    int dpi;
    const char *font;
    bool hairline;
  } cases[] = {{"hairline print at 150 dpi", 150, "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf", true},
               {"ordinary print at 300 dpi", 300, "DejaVuSerif.ttf", false}};
  for (const auto &c : cases) {
    quillora_test::TextRenderer r(quillora_test::font_file(c.font), quillora_test::pixel_size_for(10, c.dpi));
    quillora_test::TextRenderer small(quillora_test::font_file(c.font), r.pixel_size() * 7 / 10);
    ASSERT_TRUE(r.ok() && small.ok()) << c.what << ": " << r.error();
    quillora_test::BilevelImage ink(1, 1, c.dpi);
    auto draw_line = [&](int x, int baseline, std::string_view line) {
      const int em = r.pixel_size();
      for (size_t at = 0;;) {
        const size_t logo = line.find("LaTeX", at);
        x = r.draw(ink, x, baseline, line.substr(at, logo == std::string_view::npos ? logo : logo - at));
        if (logo == std::string_view::npos) return x;
        x = r.draw(ink, x, baseline, "L") - em / 3;
        x = small.draw(ink, x, baseline - em / 4, "A") - em / 6;
        x = r.draw(ink, x, baseline, "T") - em / 6;
        x = r.draw(ink, x, baseline + em / 5, "E") - em / 8;
        x = r.draw(ink, x, baseline, "X");
        at = logo + 5;
      }
    };
    int column = 0;
    for (const char *line : left) column = std::max(column, draw_line(0, r.ascender(), line));
    for (const char *line : right) column = std::max(column, draw_line(0, r.ascender(), line));
    const int margin = c.dpi / 2, gutter = c.dpi / 8, step = r.line_height();
    const int width = 2 * margin + 2 * column + gutter, height = 2 * margin + 9 * step;
    const int gutter_left = margin + column, gutter_right = gutter_left + gutter;
    ink = quillora_test::BilevelImage(width, height, c.dpi);
    std::string truth;
    for (int i = 0; i < 8; ++i) draw_line(margin, margin + (i + 1) * step, left[i]);
    for (int i = 0; i < 8; ++i) draw_line(gutter_right, margin + (i + 1) * step, right[i]);
    for (const char *line : left) truth += std::string(truth.empty() ? "" : " ") + line;
    for (const char *line : right) truth += std::string(" ") + line;

    add_page();
    Bitmap &b = document_state().page_list.pages[document_state().page_list.current_page].bitmap;
    ASSERT_EQ(bitmap_create(&b, width, height, 1), IMAGING_OK);  // palette {0 white, 1 black}
    b.x_res = b.y_res = c.dpi;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (ink.pixel(x, y)) b.data[static_cast<size_t>(y) * b.bytes_per_line + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.what;
    quillora_test::BilevelImage page(width, height, c.dpi);
    for (int y = 0; y < height; ++y)
      std::memcpy(page.row(y), raster_row(document_state().working_raster, y), static_cast<size_t>(page.stride()));
    int changed = 0, outside = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        changed += page.pixel(x, y) != ink.pixel(x, y);
        outside += page.pixel(x, y) && !ink.pixel(x, y) && (x == 0 || !ink.pixel(x - 1, y));
      }
    if (c.hairline) {
      EXPECT_GT(one_pixel_runs(ink), 320) << c.what << ": the fixture's strokes are not hairlines";
      EXPECT_LT(one_pixel_runs(page), 32) << c.what << ": its strokes were not given weight";
      EXPECT_EQ(outside, 0) << c.what << ": ink was added other than right of ink";
    } else {
      EXPECT_EQ(changed, 0) << c.what << ": ordinary print was changed";
    }

    const quillora_e2e::PageResult result = reader.read(page, true);
    ASSERT_GE(result.status, 0) << c.what;
    for (const auto &z : result.found) {
      if (z.kind == 0) {
        EXPECT_FALSE(z.left < gutter_left && z.right > gutter_right)
            << c.what << ": a text zone from " << z.left << " to " << z.right << " crosses the gutter";
      }
    }
    std::u32string got = quillora_e2e::normalise_text(result.text);
    for (char32_t &ch : got) ch = ch == U'\n' ? U' ' : ch;
    const std::u32string want = quillora_e2e::normalise_text(quillora_e2e::utf32_from_utf8(truth));
    EXPECT_GT(quillora_e2e::score_text(want, got).char_accuracy(), 0.9) << c.what << ": " << quillora_e2e::utf8_from_utf32(got);
  }
}

// Runs of one pixel without runs of two are no print: a dithered grey box on a bilevel page (a
// chequer of single pixels) and a page of scattered specks stay as they were given.
TEST_F(PageBinarizeTest, DitheredBoxesAndSpecksAreNotTakenForHairlinePrint) {
  const int width = 640, height = 400;
  for (const bool chequer : {true, false}) {
    add_page();
    Bitmap &b = page().bitmap;
    ASSERT_EQ(bitmap_create(&b, width, height, 1), IMAGING_OK);  // palette {0 white, 1 black}
    b.x_res = b.y_res = 150;
    std::mt19937 rng(3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (chequer ? (x + y) % 2 == 0 && x > 100 && y > 100 : rng() % 97 == 0)
          b.data[static_cast<size_t>(y) * b.bytes_per_line + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    std::vector<uint8_t> given;
    for (int y = 0; y < height; ++y) given.insert(given.end(), b.data + static_cast<size_t>(y) * b.bytes_per_line,
                                                  b.data + static_cast<size_t>(y) * b.bytes_per_line + (width + 7) / 8);
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
    std::vector<uint8_t> made;
    for (int y = 0; y < height; ++y)
      made.insert(made.end(), raster_row(document_state().working_raster, y), raster_row(document_state().working_raster, y) + (width + 7) / 8);
    EXPECT_EQ(made, given) << (chequer ? "dithered box" : "specks");
  }
}

TEST_F(PageBinarizeTest, TheEngineHoldsTheNewRaster) {
  add_page();
  set_grey_bitmap(noisy_text(600, 300), 600, 300, 8, 300);
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
  void *bits = nullptr;
  int width = 0, height = 0, stride = 0;
  ASSERT_EQ(lyn_get_image(session_, &bits, &width, &height, &stride), 0);
  EXPECT_EQ(bits, raster_row(document_state().working_raster, 0));
  EXPECT_EQ(width, 600);
  EXPECT_EQ(height, 300);
  EXPECT_EQ(stride, raster_stride(document_state().working_raster));

  // A page without an image: nothing goes to the engine, which keeps the raster it had.
  const int32_t empty = add_page();
  EXPECT_EQ(page_binarize(empty, 0, -1), -1);
  EXPECT_EQ(document_state().working_raster, nullptr);
  EXPECT_EQ(page_binarize(17, 0, -1), -1);
}

// A text page turned by `slope` of 512 (positive: clockwise) as grey values.
std::vector<uint8_t> turned_text(int width, int height, int slope, int *out_width, int *out_height) {
  quillora_test::BilevelImage ink(width, height, 300);
  quillora_test::TextRenderer r(quillora_test::font_file(), 50);
  for (int line = 0; line < 6; ++line) r.draw(ink, 80, 150 + line * 110, "Straighten this page of printed text now");
  int32_t h = height, w = width;
  if (slope != 0) rotation_output_size(slope, 512, height, width, &h, &w);
  std::vector<uint8_t> grey(static_cast<size_t>(h) * w, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) grey[static_cast<size_t>(y) * width + x] = ink.pixel(x, y) ? 0 : 255;
  }
  if (slope != 0) rotate_by_shears(slope, 512, 1, grey.data(), height, width, h, w, nullptr);
  grey.resize(static_cast<size_t>(h) * w);
  *out_width = w;
  *out_height = h;
  return grey;
}

TEST_F(PageBinarizeTest, ColourPagesAreStraightenedUnlessNearlyStraight) {
  add_page();
  const struct {
    int turn;       // the slope the page is turned by
    int answer;
  } cases[] = {{-3, 0}, {3, 0}, {18, 1}, {-30, 1}};
  for (const auto &c : cases) {
    int w = 0, h = 0;
    const std::vector<uint8_t> grey = turned_text(1200, 900, c.turn, &w, &h);
    set_grey_bitmap(grey, w, h, 24, 300);
    page().colour_class = 3;
    page().image_saved = 1;
    page().deskewed = 0;
    const uint8_t *before = page().bitmap.data;
    EXPECT_EQ(deskew_colour_page(), c.answer) << c.turn;
    if (c.answer == 0) {
      EXPECT_EQ(page().bitmap.data, before);
      EXPECT_EQ(page().image_saved, 1u);
      continue;
    }
    int32_t want_h = 0, want_w = 0;
    ASSERT_EQ(rotation_output_size(-c.turn, 512, h, w, &want_h, &want_w), 0);
    EXPECT_EQ(page().bitmap.width, want_w) << c.turn;
    EXPECT_EQ(page().bitmap.height, want_h) << c.turn;
    EXPECT_EQ(page().bitmap.bits_per_pixel, 24);
    EXPECT_EQ(page().bitmap.x_res, 300);
    EXPECT_EQ(page().image_saved, 0u);
    EXPECT_EQ(page().deskewed, 1);
  }
  // A uniform white page measures -1: straight enough.
  set_grey_bitmap(std::vector<uint8_t>(1000 * 1200, 255), 1000, 1200, 8, 300);
  page().colour_class = 1;
  const uint8_t *white = page().bitmap.data;
  EXPECT_EQ(deskew_colour_page(), 0);
  EXPECT_EQ(page().bitmap.data, white);
  page().colour_class = 0;
  EXPECT_EQ(deskew_colour_page(), -1);
}

TEST_F(PageBinarizeTest, WorkingRasterIsStraightenedIntoALargerOne) {
  add_page();
  int w = 0, h = 0;
  const std::vector<uint8_t> grey = turned_text(1200, 900, 20, &w, &h);
  set_grey_bitmap(grey, w, h, 8, 300);
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, 128), 0);
  RasterBuffer *old = document_state().working_raster;
  int32_t slope = 0, scale = 0, want_h = 0, want_w = 0;
  ASSERT_EQ(detect_skew_bilevel(raster_row(old, 0), raster_height(old), raster_width(old), raster_stride(old),
                                &slope, &scale, &want_h, &want_w),
            0);
  EXPECT_NEAR(slope, -20, 1);
  EXPECT_EQ(deskew_bilevel_page(), 1);
  EXPECT_NE(document_state().working_raster, old);
  EXPECT_EQ(raster_width(document_state().working_raster), want_w);
  EXPECT_EQ(raster_height(document_state().working_raster), want_h);
  EXPECT_EQ(page().deskewed, 1);

  set_grey_bitmap(std::vector<uint8_t>(300 * 200, 255), 300, 200, 8, 300);
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, 128), 0);
  EXPECT_EQ(deskew_bilevel_page(), 0);
  EXPECT_EQ(raster_width(document_state().working_raster), 300);
}

TEST_F(PageBinarizeTest, DespeckleStartsFromTheAcquiredImageEachTime) {
  add_page();
  std::vector<uint8_t> grey = noisy_text(600, 300);
  for (int i = 0; i < 40; ++i) grey[static_cast<size_t>(10 + 7 * i) * 600 + 590] = 0;  // single black specks
  set_grey_bitmap(grey, 600, 300, 8, 300);
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, 100), 0);
  const std::vector<uint8_t> acquired = raster_bytes();
  page().zones_found = 1;
  ASSERT_EQ(despeckle_page(3, 0, 100), 0);
  const std::vector<uint8_t> cleaned = raster_bytes();
  EXPECT_NE(cleaned, acquired);
  EXPECT_EQ(page().zones_found, 0);
  ASSERT_EQ(despeckle_page(3, 0, 100), 0);
  EXPECT_EQ(raster_bytes(), cleaned);  // not cleaned twice: the same result
  ASSERT_EQ(despeckle_page(0, 0, 100), 0);
  EXPECT_EQ(raster_bytes(), acquired);  // size 0: the specks are back
}

}  // namespace
