// Binarisation and straightening of the current page: the converter's parameters by resolution
// and camera option (and their effect), small print enlarged before conversion and kept whole,
// pages told by their lines (not by the rules or leader dots between them), the enlarged values
// against the cubic convolution computed from its definition,
// a screen image of print read after enlargement, print on coloured bars made black on white
// (without the dark ends of a blue row),
// striped and lightly ruled rows without dashes, the rules along coloured rows cleared, worn
// vertical rules and lone dashes cleared from a converted page (and a worn ruled table read by
// its rows),
// photographs kept out of the text beside them (also on a page thresholded before it came in,
// where a dark panel of print stays print), picture zones the search missed drawn as a halftone
// in the outputs' pictures, the palette rule of bilevel bitmaps, hairline
// print on a bilevel page zoned and read by its columns, grey pages thresholded already read as
// bilevel ones, small print on a bilevel page enlarged as on a grey one, heavy two-level print at
// 100 to 124 dpi doubled, the engine holding the new raster, the
// straight-enough colour page,
// straightening of grey and bilevel pages, and despeckle starting again from the acquired image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_bars.h"
#include "app/document/page_binarize.h"
#include "app/document/page_dot_removal.h"
#include "app/document/tests/document_test_support.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/imageops/skew_bilevel.h"
#include "app/foundation/raster_buffer.h"
#include "engine/interface/lyn832.h"
#include "imaging/shear_rotation.h"
#include "tests/engine_e2e/page_reader.h"
#include "tests/support/engine_data_folder.h"
#include "tests/support/render_text.h"

namespace {

// The converted page (the working raster) as an image the engine reads.
quillora_test::BilevelImage working_page(int width, int height, int dpi) {
  quillora_test::BilevelImage page(width, height, dpi);
  for (int y = 0; y < height; ++y)
    std::memcpy(page.row(y), raster_row(document_state().working_raster, y), static_cast<size_t>(page.stride()));
  return page;
}

// The first cells of the ruled tables' rows.
const std::vector<std::string> kTableCells = {"tide", "harbour", "pier", "ferry", "quay", "boats", "beacon"};

// A table's rows drawn at `pitch` from `top`: a word of `cells` and "row N" beside it.
void draw_table_rows(quillora_test::TextRenderer &r, quillora_test::BilevelImage &ink, int left, int top, int pitch,
                     const std::vector<std::string> &cells) {
  for (size_t k = 0; k < cells.size(); ++k) {
    r.draw(ink, left + 10, top + static_cast<int>(k) * pitch + 25, cells[k]);
    r.draw(ink, left + 200, top + static_cast<int>(k) * pitch + 25, "row " + std::to_string(k + 1));
  }
}

// The share (%) of columns x0..x1 with ink on row y or the row under it: a rule left standing.
int rule_share(const quillora_test::BilevelImage &page, int y, int x0, int x1) {
  int n = 0;
  for (int x = x0; x < x1; ++x) n += page.pixel(x, y) || page.pixel(x, y + 1) ? 1 : 0;
  return 100 * n / (x1 - x0);
}

// Every row of draw_table_rows is in the text, and no rule was read as a row of "~".
void expect_table_rows_read(const std::string &text, const std::vector<std::string> &cells) {
  EXPECT_EQ(text.find('~'), std::string::npos) << text;
  for (size_t k = 0; k < cells.size(); ++k) {
    EXPECT_NE(text.find(cells[k]), std::string::npos) << cells[k] << " in " << text;
    EXPECT_NE(text.find("row " + std::to_string(k + 1)), std::string::npos) << k + 1 << " in " << text;
  }
}

// Gives the current page `grey` as its acquired image, a new one at its own size: 8-bit grey
// (black 0), or 24-bit (blue, green, red) with the same level in every channel.
bool put_grey_page(const std::vector<uint8_t> &grey, int width, int height, int bits, int dpi) {
  PageRecord &page = document_state().page_list.pages[document_state().page_list.current_page];
  Bitmap &b = page.bitmap;
  if (b.allocated) bitmap_free_image(&b);
  if (bitmap_create(&b, width, height, bits == 8 ? 0 : 24) != IMAGING_OK) return false;
  b.x_res = b.y_res = dpi;
  page.small_print_factor = 0;  // a new image at its own size, as a loaded one
  for (int y = 0; y < height; ++y) {
    uint8_t *row = b.data + static_cast<size_t>(y) * b.bytes_per_line;
    for (int x = 0; x < width; ++x) {
      const uint8_t v = grey[static_cast<size_t>(y) * width + x];
      if (bits == 8) row[x] = v;
      else row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
    }
  }
  return true;
}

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
    ASSERT_TRUE(put_grey_page(grey, width, height, bits, dpi));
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
  // A page enlarged for small print is not smoothed, whatever resolution it has now.
  const struct {
    int dpi, camera, smoothing_asked, enlarged;
    BinarizeParameters want;
  } cases[] = {
      {150, 0, 1, 0, {0, 40, 32, 127, 96, 127, 0}},
      {200, 0, 1, 0, {252, 40, 32, 127, 96, 127, 0}},
      {200, 0, 0, 0, {0, 40, 32, 127, 96, 127, 0}},
      {300, 1, 1, 0, {0, 40, 32, 64, 48, 0, 0}},
      {288, 0, 1, 4, {0, 40, 32, 127, 96, 127, 0}},
      {300, 0, 1, 2, {0, 40, 32, 127, 96, 127, 0}},
      {360, 0, 1, 2, {0, 40, 32, 127, 96, 127, 0}},
  };
  for (const auto &c : cases) {
    set_grey_bitmap(std::vector<uint8_t>(64 * 8, 255), 64, 8, 8, c.dpi);
    page().camera_enlarged = static_cast<uint8_t>(c.camera);
    page().small_print_factor = static_cast<uint8_t>(c.enlarged);
    const BinarizeParameters p = page_binarize_parameters(document_state().page_list.current_page, c.smoothing_asked);
    EXPECT_EQ(std::memcmp(&p, &c.want, sizeof p), 0)
        << c.dpi << " " << c.camera << " " << c.enlarged << " smoothing " << p.smoothing;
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

// Small print is enlarged before it is converted: pages tagged below 200 dpi to 250 dpi or more,
// pages without a resolution when their lines of print are low; the page's bitmap, resolution and
// requested resolution follow, so that the raster, the page and the engine agree. The thresholds
// lie between ink and paper, so that the enlarged strokes stay whole (a threshold moved towards
// the ink thins the letters and breaks their thin strokes apart).
TEST_F(PageBinarizeTest, SmallPrintIsEnlargedBeforeItIsConverted) {
  add_page();
  const struct {
    int dpi, em, bits, factor, resolution;  // resolution 0: the page's requested one is kept
  } cases[] = {
      {96, 12, 8, 3, 288},  {72, 10, 24, 4, 288}, {120, 12, 8, 3, 360}, {150, 14, 8, 2, 300}, {180, 16, 24, 2, 360},
      {200, 18, 8, 1, 0},   {300, 12, 8, 1, 0},   {0, 13, 8, 3, -1},    {0, 22, 8, 2, -2},    {0, 40, 24, 1, 0},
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
    } else {  // told by the height of the lines: about 10-point print at 80 to 120 dpi, or 140 to 200
      const int low = c.resolution == -1 ? 80 : 140, high = c.resolution == -1 ? 120 : 200;
      EXPECT_GE(page().requested_resolution, c.factor * low) << c.em;
      EXPECT_LE(page().requested_resolution, c.factor * high) << c.em;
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

// A page without a resolution whose rows are ruled right across (a table of a few columns, most
// of the page's width empty between its rules) is told by its lines of print, not by its rules:
// print of ordinary size stays at its own size however many rules there are, and small print
// ruled the same way is still enlarged. Counted as lines, the rules' low bands made the page's
// print look tiny and it was read four times larger.
TEST_F(PageBinarizeTest, RulesAcrossAPageDoNotMakeItSmallPrint) {
  add_page();
  const struct {
    int em;
    bool ruled;
    int factor;
  } cases[] = {{28, false, 1}, {28, true, 1}, {13, true, 3}};
  for (const auto &c : cases) {
    const int width = 1200, height = c.em * 12, thick = std::max(3, c.em / 7);
    SoftPrint print = soft_print(width, height, c.em);
    for (int k = 0; c.ruled && 3 * c.em / 2 * (k + 1) < height; ++k) {
      const int top = 3 * c.em / 2 * (k + 1) + c.em / 2 - thick / 2;  // midway between two lines
      for (int y = top; y < std::min(height, top + thick); ++y)
        std::fill_n(print.grey.begin() + static_cast<std::ptrdiff_t>(y) * width, width, uint8_t{0});
    }
    set_grey_bitmap(print.grey, width, height, 8, 0);
    page().requested_resolution = 300;
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.em;
    EXPECT_EQ(raster_width(document_state().working_raster), width * c.factor) << c.em << (c.ruled ? " ruled" : "");
  }
}

// A contents page without a resolution, each entry led to its page number by a row of dots, is
// told by its lines of print, not by its dots: print of ordinary size stays at its own size, and
// small print led the same way is still enlarged as much as without its leaders. Counted as lines,
// the dots' bands, a full stop high, outnumbered the lines' and the page was read four times larger.
TEST_F(PageBinarizeTest, LeaderDotsDoNotMakeAPageSmallPrint) {
  add_page();
  const char *const entries[] = {"Basic code", "Running line numbers", "Pagewise numbers", "Two columns"};
  const struct {
    int em;
    bool leaders;
    int factor;
  } cases[] = {{28, false, 1}, {28, true, 1}, {13, false, 3}, {13, true, 3}};
  for (const auto &c : cases) {
    const int width = 1400, height = c.em * 30, pitch = 3 * c.em / 2;
    quillora_test::BilevelImage big(4 * width, 4 * height, 600);
    quillora_test::TextRenderer r(quillora_test::font_file(), 4 * c.em);
    for (int k = 0; pitch * (k + 1) < height; ++k) {
      const int baseline = 4 * pitch * (k + 1);
      r.draw(big, 32, baseline, entries[k % 4]);
      r.draw(big, 4 * (width - 3 * c.em), baseline, std::to_string(20 + 3 * k));
      if (!c.leaders) continue;
      // TeX's leaders: stops at a fixed pitch of about half an em, each in its own cell.
      for (int x = 4 * 16 * c.em; x < 4 * (width - 5 * c.em); x += 2 * c.em) r.draw(big, x, baseline, ".");
    }
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int black = 0;
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 4; ++dx) black += big.pixel(4 * x + dx, 4 * y + dy) ? 1 : 0;
        grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(255 - black * 255 / 16);
      }
    }
    set_grey_bitmap(grey, width, height, 24, 0);
    page().requested_resolution = 300;
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.em;
    EXPECT_EQ(raster_width(document_state().working_raster), width * c.factor)
        << c.em << (c.leaders ? " with leaders" : "");
  }
}

// The enlarged page's values are the cubic convolution (a = -1/2) of the 4 x 4 source pixels
// around each new one, the edge pixels repeated outward: computed here in doubles from the
// kernel's definition, every value of every channel agrees to one level (the page's weights are
// whole 1/4096ths). Random values make a tap taken from the wrong pixel show; a checkerboard of
// black and white drives the sums to their largest overshoot either way, where sums held in too
// few bits would wrap.
TEST_F(PageBinarizeTest, EnlargedValuesAreTheCubicConvolutionOfTheSource) {
  add_page();
  std::mt19937 rng(5);
  const struct {
    int dpi, bits, factor;
    bool checkerboard;
  } cases[] = {{96, 24, 3, false}, {150, 8, 2, false}, {72, 8, 4, false}, {150, 24, 2, true}, {72, 8, 4, true}};
  for (const auto &c : cases) {
    const int w = 23, h = 17, channels = c.bits == 24 ? 3 : 1;
    set_grey_bitmap(std::vector<uint8_t>(static_cast<size_t>(w) * h, 0), w, h, c.bits, c.dpi);
    std::vector<uint8_t> source(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * channels; ++x)
        page().bitmap.data[static_cast<size_t>(y) * page().bitmap.bytes_per_line + x] =
            source[static_cast<size_t>(y) * w * channels + x] =
                c.checkerboard ? static_cast<uint8_t>((x / channels + y) % 2 * 255) : static_cast<uint8_t>(rng() % 256);
    page().requested_resolution = 300;
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
    const Bitmap &b = page().bitmap;
    ASSERT_EQ(b.width, w * c.factor);
    ASSERT_EQ(b.height, h * c.factor);
    auto kernel = [](double d) {
      d = std::fabs(d);
      return d <= 1 ? (1.5 * d - 2.5) * d * d + 1 : d < 2 ? ((-0.5 * d + 2.5) * d - 4) * d + 2 : 0.0;
    };
    int worst = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x)
        for (int ch = 0; ch < channels; ++ch) {
          const double sy = (y + 0.5) / c.factor - 0.5, sx = (x + 0.5) / c.factor - 0.5;
          double v = 0;
          for (int j = static_cast<int>(std::floor(sy)) - 1; j <= static_cast<int>(std::floor(sy)) + 2; ++j)
            for (int i = static_cast<int>(std::floor(sx)) - 1; i <= static_cast<int>(std::floor(sx)) + 2; ++i)
              v += kernel(sy - j) * kernel(sx - i) *
                   source[(static_cast<size_t>(std::clamp(j, 0, h - 1)) * w + std::clamp(i, 0, w - 1)) * channels + ch];
          const int expected = static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
          const int got = b.data[static_cast<size_t>(y) * b.bytes_per_line + static_cast<size_t>(x) * channels + ch];
          worst = std::max(worst, std::abs(got - expected));
        }
    EXPECT_LE(worst, 1) << c.dpi << " dpi, " << c.bits << " bits" << (c.checkerboard ? ", checkerboard" : "");
  }
}

// A screen image of 10-point print (72 dpi: letters 5 to 7 pixels high, their strokes a pixel wide
// and mostly grey), converted as the program converts a page (smoothing asked), is read: its grey
// values are interpolated four times larger from the 4 x 4 pixels around each new one, which
// keeps the strokes' edges steep; interpolated from the nearest 2 x 2 and smoothed as a page of
// that larger size would be, the strokes spread into soft ridges that convert bold and close the
// letters' counters.
class SmallPrintReading : public DocumentTest {
 protected:
  // The page as a screen or a scanner's sensor takes a drawing: each pixel (grey, black 0) the
  // ink share of a 4 x 4 block of it.
  static std::vector<uint8_t> block_grey(const quillora_test::BilevelImage &drawing, int width, int height) {
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int black = 0;
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 4; ++dx) black += drawing.pixel(4 * x + dx, 4 * y + dy) ? 1 : 0;
        grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(255 - black * 255 / 16);
      }
    return grey;
  }

  // The drawing's grey page worn as a scanner wears it: `blur_passes` passes of a 3 x 3 blur
  // (weights 1 2 1), lit unevenly (darker toward the far corner, by at most `darkening`
  // thousandths) and grained by +-10 levels from `seed`.
  static std::vector<uint8_t> worn_grey(const quillora_test::BilevelImage &drawing, int width, int height,
                                        int blur_passes, int darkening, unsigned seed) {
    std::vector<uint8_t> grey = block_grey(drawing, width, height);
    for (int k = 0; k < blur_passes; ++k) {
      std::vector<uint8_t> out(grey.size());
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          int sum = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              sum += (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1) *
                     grey[static_cast<size_t>(std::clamp(y + dy, 0, height - 1)) * width + std::clamp(x + dx, 0, width - 1)];
          out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((sum + 8) / 16);
        }
      grey.swap(out);
    }
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t &v = grey[static_cast<size_t>(y) * width + x];
        const int light = 1000 - darkening * (6 * x / width + 4 * y / height) / 10;
        v = static_cast<uint8_t>(std::clamp(v * light / 1000 + static_cast<int>(rng() % 21) - 10, 0, 255));
      }
    return grey;
  }

  // A new document of one grey page of these values at `dpi`; false when its bitmap could not be made.
  bool add_grey_page(const std::vector<uint8_t> &grey, int width, int height, int dpi) {
    document_clear();
    add_page();
    Bitmap &b = document_state().page_list.pages[document_state().page_list.current_page].bitmap;
    if (bitmap_create(&b, width, height, 0) != IMAGING_OK) return false;
    b.x_res = b.y_res = dpi;
    for (int y = 0; y < height; ++y)
      std::memcpy(b.data + static_cast<size_t>(y) * b.bytes_per_line, &grey[static_cast<size_t>(y) * width],
                  static_cast<size_t>(width));
    return true;
  }

  // Characters and words of `text` read from page 0 converted as the program converts it.
  static quillora_e2e::TextScore read_converted(quillora_e2e::EngineReader &reader, const std::string &text,
                                                int resolution) {
    quillora_e2e::TextScore score;
    EXPECT_EQ(page_binarize(document_state().page_list.current_page, 1, -1), 0);
    RasterBuffer *raster = document_state().working_raster;
    if (raster == nullptr) return score;
    quillora_test::BilevelImage page(raster_width(raster), raster_height(raster), resolution);
    for (int y = 0; y < page.height(); ++y)
      std::memcpy(page.row(y), raster_row(raster, y), static_cast<size_t>(page.stride()));
    const quillora_e2e::PageResult result = reader.read(page, true);
    EXPECT_GE(result.status, 0);
    std::u32string got = quillora_e2e::normalise_text(result.text);
    for (char32_t &ch : got) ch = ch == U'\n' ? U' ' : ch;
    score.add(quillora_e2e::score_text(quillora_e2e::normalise_text(quillora_e2e::utf32_from_utf8(text)), got));
    return score;
  }
};

TEST_F(SmallPrintReading, ScreenResolutionPageIsReadAfterEnlargement) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  const std::string text =
      "The council promised to publish a timetable of the work before the first machines arrive. "
      "Visitors to the town can still walk along the northern wall, where the view across the bay "
      "is at its best in the early evening, and the lifeboat station will remain open.\n\n"
      "Several people at the public meeting said that they had been asking for the repairs for "
      "years, while others were worried about noise and about the loss of parking spaces during "
      "the busy summer season. The rest will be paid from the harbour's own reserves.";
  quillora_e2e::TextScore total;
  for (const char *face : {"DejaVuSerif.ttf", "DejaVuSans.ttf"}) {
    const quillora_e2e::TextPage drawn = quillora_e2e::render_page(quillora_test::font_file(face), 10, 288, text, 1700, 48);
    ASSERT_GT(drawn.image.width(), 0) << face;
    // The page as a screen shows it: each pixel the ink share of a 4 x 4 block of the drawing.
    const int width = drawn.image.width() / 4, height = drawn.image.height() / 4;
    const std::vector<uint8_t> grey = block_grey(drawn.image, width, height);
    document_clear();
    add_page();
    Bitmap &b = document_state().page_list.pages[document_state().page_list.current_page].bitmap;
    ASSERT_EQ(bitmap_create(&b, width, height, 24), IMAGING_OK);
    b.x_res = b.y_res = 72;
    for (int y = 0; y < height; ++y) {
      uint8_t *row = b.data + static_cast<size_t>(y) * b.bytes_per_line;
      for (int x = 0; x < width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[static_cast<size_t>(y) * width + x];
    }
    const quillora_e2e::TextScore score = read_converted(reader, text, 288);
    ASSERT_EQ(raster_width(document_state().working_raster), 4 * width) << face;
    EXPECT_GT(score.char_accuracy(), 0.93) << face;
    total.add(score);
  }
  // Both faces read 96 to 97 % of characters and 90 % of words; interpolated from 2 x 2 and
  // smoothed, 95 % and 86 %.
  EXPECT_GT(total.word_accuracy(), 0.88) << total.char_accuracy();
}

// A page worn as a scanner wears it (its print softened by passes of a 3 x 3 blur, lit unevenly,
// with grain) converts with its print sharpened, so that its letters keep their counters and the
// gaps between them. At 150 dpi (two passes), converted as it came, its print turned bold and
// read 92.8 % of characters and 85 % of words; sharpened, 97.3 % and 93.8 %. At 200 dpi (three
// passes: the scanner's blur spans more pixels; not enlarged, smoothing asked) the sharpened page
// is smoothed only lightly: fully smoothed after sharpening, its gaps closed again and it read
// 92.6 % and 82.5 %; lightly smoothed, 95.3 % and 91.3 %.
TEST_F(SmallPrintReading, WornScanIsSharpenedBeforeItIsConverted) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  const std::string text =
      "Fishing boats that normally land their catch at the pier will use the western quay while the "
      "work is carried out. The market hall will stay open, but traders have been asked to move "
      "their stalls closer to the car park so that lorries can reach the building site. Local "
      "residents gave the plans a mixed welcome. Several people at the public meeting said that they "
      "had been asking for the repairs for years, while others were worried about noise.";
  const struct {
    int dpi, blur_passes;
    double chars, words;  // least shares read
  } cases[] = {{150, 2, 0.95, 0.9}, {200, 3, 0.94, 0.88}};
  for (const auto &c : cases) {
    const int dpi = c.dpi;
    const quillora_e2e::TextPage drawn =
        quillora_e2e::render_page(quillora_test::font_file("DejaVuSerif.ttf"), 8, 4 * dpi, text, 4400 * dpi / 150, 120);
    ASSERT_GT(drawn.image.width(), 0) << dpi;
    const int width = drawn.image.width() / 4, height = drawn.image.height() / 4;
    // The far corner a quarter darker.
    ASSERT_TRUE(add_grey_page(worn_grey(drawn.image, width, height, c.blur_passes, 240, 7), width, height, dpi));
    const quillora_e2e::TextScore score = read_converted(reader, text, dpi < 200 ? 2 * dpi : dpi);  // 150 dpi doubled
    EXPECT_GT(score.char_accuracy(), c.chars) << dpi;
    EXPECT_GT(score.word_accuracy(), c.words) << dpi << " dpi, characters " << score.char_accuracy();
    // Converted again (at 150 dpi its bitmap enlarged now, whose interpolated edges are soft
    // whatever the print), the page is told as before and gives the same raster.
    auto raster_copy = [] {
      RasterBuffer *r = document_state().working_raster;
      const uint8_t *rows = raster_row(r, 0);
      return std::vector<uint8_t>(rows, rows + static_cast<size_t>(raster_stride(r)) * raster_height(r));
    };
    const std::vector<uint8_t> first = raster_copy();
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 1, -1), 0) << dpi;
    EXPECT_TRUE(raster_copy() == first) << dpi;
  }
}

// Small sans print scanned softly at 150 dpi (the scanner's blur three passes of a 3 x 3 kernel,
// lit unevenly, with grain) keeps the gaps between its letters: c beside l, l beside l, f beside
// r, l beside i are filled by the blur with a grey that the usual cut takes for ink, so that close
// read dose and from horn. Those gaps are light ridges of the grey values where a lower cut has
// paper, and they are opened; the stems keep their weight. Converted at the usual cut alone the
// page read 92.2 % of characters and 84.3 % of words; with its gaps opened, 93.8 and 86.7 %.
TEST_F(SmallPrintReading, GapsBetweenLettersOfSoftSmallPrintAreOpened) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  const std::string text =
      "The old eastern pier will close for repairs at the end of the month. Traders will move their "
      "stalls closer to the car park so that lorries can reach the building site. Several people at "
      "the public meeting said that they had been asking for the repairs for years. The rest will be "
      "paid from the harbour's own reserves and from a small rise in the mooring fees, while the "
      "lifeboat station will remain open all through the spring and the following fall.";
  const int dpi = 150;
  const quillora_e2e::TextPage drawn =
      quillora_e2e::render_page(quillora_test::font_file("DejaVuSans.ttf"), 9, 4 * dpi, text, 4400, 120);
  ASSERT_GT(drawn.image.width(), 0);
  const int width = drawn.image.width() / 4, height = drawn.image.height() / 4;
  ASSERT_TRUE(add_grey_page(worn_grey(drawn.image, width, height, 3, 200, 11), width, height, dpi));
  const quillora_e2e::TextScore score = read_converted(reader, text, 2 * dpi);
  EXPECT_GT(score.char_accuracy(), 0.93);
  EXPECT_GT(score.word_accuracy(), 0.855) << score.char_accuracy();
}

// A bar of dark colour holding light print (a heading band, a table's header row) is turned over
// after conversion, so that its print is black on white: also a header row whose few words cover
// a small share of it, and one joined to the thick borders of its ruled table below it. A dark
// box without print, and a dark area too tall to be a bar (a picture), stay as they are.
// Print on bars of colour becomes black on white: light print on dark bars, dark print on
// mid-tone bars (which convert to black slabs holding the print), black print on a saturated
// blue (dark in grey, bright in its own channel), and a bar left slightly aslant by a scan; a
// solid box, a tall dark picture and a bar of two colours (a drawing) stay as they are. Colours
// are (blue, green, red).
TEST_F(PageBinarizeTest, PrintOnBarsBecomesBlackOnWhite) {
  add_page();
  const int width = 900, height = 400, border = 10, table = 200;
  struct Colour {
    uint8_t b, g, r;
  };
  const Colour paper{235, 235, 235}, dark{50, 50, 50}, white{245, 245, 245};
  const struct {
    const char *what;
    int bar_height;
    const char *print;
    Colour bar, ink;
    int ruled;  // 1: borders down to the table's bottom rule; 2: a first row of short borders and a rule
    int drop;  // rows the bar's right end lies below its left end
    bool turned;
    bool two_tone = false;  // the bar's outer fifths in a mid-grey: a bar of a drawing, no print
  } cases[] = {
      {"heading band", 70, "Quarterly sales by region", dark, white, 0, 0, true},
      {"header row of few words", 70, "Region", dark, white, 0, 0, true},
      {"header row of a ruled table", 70, "Region    Orders    Revenue", dark, white, 1, 0, true},
      {"header row over a ruled row", 70, "Region    Orders    Revenue", dark, white, 2, 0, true},
      {"dark print on a mid-grey band", 70, "Region    Orders    Revenue", {88, 88, 88}, {15, 15, 15}, 0, 0, true},
      {"black print on a saturated blue", 70, "Region    Orders    Revenue", {200, 0, 0}, {0, 0, 0}, 0, 0, true},
      {"aslant band", 70, "Quarterly sales by region", {85, 85, 85}, {200, 200, 200}, 0, 12, true},
      {"solid box", 70, nullptr, dark, white, 0, 0, false},
      {"tall dark picture", 300, "Quarterly sales by region", dark, white, 0, 0, false},
      {"bar of two colours", 70, nullptr, dark, white, 0, 0, false, true},
  };
  for (const auto &c : cases) {
    quillora_test::BilevelImage ink(width, height, 300);
    quillora_test::TextRenderer r(quillora_test::font_file(), 40);
    if (c.print != nullptr) r.draw(ink, 60, 40 + c.bar_height / 2 + 14, c.print);
    auto shift = [&](int x) { return c.drop * x / width; };  // the bar's and its print's drop at x
    std::vector<Colour> image(static_cast<size_t>(width) * height, paper);
    auto put = [&](int x, int y, Colour v) { image[static_cast<size_t>(y) * width + x] = v; };
    for (int x = 30; x < width - 30; ++x)
      for (int y = 40; y < 40 + c.bar_height; ++y) {
        const bool outer = c.two_tone && (x < width / 5 + 20 || x >= width - width / 5 - 20);
        put(x, y + shift(x), ink.pixel(x, y) ? c.ink : outer ? Colour{140, 140, 140} : c.bar);
      }
    if (c.ruled != 0) {  // the table's outer and middle borders below the bar, and a rule below them
      const int bottom = 40 + c.bar_height + (c.ruled == 1 ? table : 64);
      for (int y = 40 + c.bar_height; y < bottom; ++y)
        for (int x0 : {30, width / 2, width - 30 - border})
          for (int x = x0; x < x0 + border; ++x) put(x, y, dark);
      for (int y = bottom - (c.ruled == 1 ? border : 4); y < bottom; ++y)
        for (int x = 30; x < width - 30; ++x) put(x, y, dark);
    }
    Bitmap &b = page().bitmap;
    if (b.allocated) bitmap_free_image(&b);
    ASSERT_EQ(bitmap_create(&b, width, height, 24), IMAGING_OK);
    b.x_res = b.y_res = 300;
    for (int y = 0; y < height; ++y)
      std::memcpy(b.data + static_cast<size_t>(y) * b.bytes_per_line, &image[static_cast<size_t>(y) * width],
                  static_cast<size_t>(width) * 3);
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.what;
    int black = 0, letters = 0, area = 0, ink_pixels = 0;
    for (int y = 40; y < 40 + c.bar_height; ++y) {
      for (int x = 30; x < width - 30; ++x) {
        const uint8_t *row = raster_row(document_state().working_raster, y + shift(x));
        const bool on = (row[x / 8] & (0x80 >> (x % 8))) != 0;
        black += on ? 1 : 0;
        letters += on && ink.pixel(x, y) ? 1 : 0;
        ink_pixels += ink.pixel(x, y) ? 1 : 0;
        ++area;
      }
    }
    if (c.turned) {
      EXPECT_LT(black, area / 4) << c.what;  // the bar is paper now ...
      EXPECT_GT(letters, ink_pixels * 8 / 10) << c.what;  // ... and its print black
    } else {
      EXPECT_GT(black, area * 6 / 10) << c.what;
    }
  }
}

// Rows striped in a light tint and ruled in light grey, slightly aslant as a scan leaves them,
// with the grain of a scan: the converter draws the stripes' edges and the rules in pieces,
// which are read as rows of dashes and tildes; they are cleared, while the print in the rows,
// a dash and a full-length rule in black stay.
TEST_F(PageBinarizeTest, StripedRowsLeaveNoDashes) {
  add_page();
  const int width = 1200, height = 540, row_height = 80, drop = 10;
  quillora_test::BilevelImage ink(width, height, 300);
  quillora_test::TextRenderer r(quillora_test::font_file(), 36);
  const char *const cells[] = {"North East - 1,204", "Midlands 1,577", "South West 842", "Wales 615",
                               "Scotland 1,093", "Northern Ireland 402"};
  for (int k = 0; k < 6; ++k) r.draw(ink, 40, 20 + k * row_height + 50, cells[k]);
  std::mt19937 rng(7);
  std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int yy = y - drop * x / width;  // the table's own row
      int v = yy >= 0 && (yy / row_height) % 2 == 1 ? 222 : 236;  // odd rows tinted
      // A hairline rule at each row's top, its weight shared between the two pixel rows it
      // crosses as it drops along the page (in 1/16 pixel).
      const int at16 = 16 * drop * x / width, part = at16 % 16;
      for (int k = 1; k < 7; ++k) {
        const int line = k * row_height + at16 / 16;
        if (y == line) v -= 60 * (16 - part) / 16;
        if (y == line + 1) v -= 60 * part / 16;
      }
      if (yy >= 6 * row_height + 20 && yy < 6 * row_height + 24) v = 20;  // a black rule closing the table
      if (yy >= 0 && ink.pixel(x, yy)) v = 25;
      v += static_cast<int>(rng() % 7) - 3;
      grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  set_grey_bitmap(grey, width, height, 8, 300);
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
  auto on = [&](int x, int y) {
    return (raster_row(document_state().working_raster, y)[x / 8] & (0x80 >> (x % 8))) != 0;
  };
  // Right of the print, around each row's edge: a whole rule or nothing, never pieces.
  const int from = ink.ink_box().right + 40, to = width - 10;
  for (int k = 1; k < 6; ++k) {
    int columns = 0;
    for (int x = from; x < to; ++x) {
      bool any = false;
      for (int dy = -8; dy <= 8 && !any; ++dy) any = on(x, k * row_height + drop * x / width + dy);
      columns += any ? 1 : 0;
    }
    EXPECT_TRUE(columns == 0 || columns > (to - from) * 95 / 100) << "row edge " << k << ": " << columns << " of " << to - from;
  }
  int letters = 0, ink_pixels = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int yy = y - drop * x / width;
      if (yy < 0 || !ink.pixel(x, yy)) continue;
      ++ink_pixels;
      letters += on(x, y) ? 1 : 0;
    }
  EXPECT_GT(letters, ink_pixels * 9 / 10);
  int rule = 0;
  for (int x = 10; x < width - 10; ++x) rule += on(x, 6 * row_height + 22 + drop * x / width) ? 1 : 0;
  EXPECT_GT(rule, (width - 20) * 9 / 10);
}

// A table whose rows are coloured in turn green and white, ruled with black hairlines between
// every row (200 dpi, rows 34 pixels apart), under a heading with a lone rule. Once the green
// rows' print is black on white, recognition read the rules along their edges as rows of "~"
// and lost the rows between them; those rules are cleared, the heading's rule and the print
// stay, and every row is read.
TEST_F(PageBinarizeTest, RulesAlongColouredRowsAreClearedAndTheRowsRead) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  add_page();
  const int width = 900, height = 560, dpi = 200, top = 150, pitch = 34, rows = 7;
  const int left = 100, right = 520;
  quillora_test::BilevelImage ink(width, height, dpi);
  quillora_test::TextRenderer r(quillora_test::font_file(), quillora_test::pixel_size_for(10, dpi));
  r.draw(ink, left, 60, "Colours of the rows");
  const std::vector<std::string> &cells = kTableCells;
  draw_table_rows(r, ink, left, top, pitch, cells);
  Bitmap &b = page().bitmap;
  if (b.allocated) bitmap_free_image(&b);
  ASSERT_EQ(bitmap_create(&b, width, height, 24), IMAGING_OK);
  b.x_res = b.y_res = dpi;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t *px = b.data + static_cast<size_t>(y) * b.bytes_per_line + 3 * x;  // blue, green, red
      const bool in_table = y >= top && y < top + rows * pitch + 2 && x >= left && x < right;
      const bool green = in_table && ((y - top) / pitch) % 2 == 0;
      const bool lone = y >= 72 && y < 74 && x >= left && x < 700;
      const bool row_rule = in_table && (y - top) % pitch < 2;
      const bool dark = lone || row_rule || ink.pixel(x, y);
      px[0] = dark ? 30 : green ? 0 : 240;
      px[1] = dark ? 30 : green ? 200 : 240;
      px[2] = dark ? 30 : green ? 0 : 240;
    }
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
  quillora_test::BilevelImage page = working_page(width, height, dpi);
  for (int k = 0; k <= rows; ++k) EXPECT_LT(rule_share(page, top + k * pitch, left, right), 5) << "row rule " << k;
  EXPECT_GT(rule_share(page, 72, left, 700), 95);
  int letters = 0, ink_pixels = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (ink.pixel(x, y)) ++ink_pixels, letters += page.pixel(x, y) ? 1 : 0;
  EXPECT_GT(letters, ink_pixels * 95 / 100);

  expect_table_rows_read(quillora_e2e::utf8_from_utf32(reader.read(page, true).text), cells);
}

// A table on white ruled between its tight rows (200 dpi), a line of text set close under its
// last rule. Recognition took each rule with print against it for a row of "~" joined to that
// print and lost the words. The rules between the rows are cleared, and so is the first rule
// (paper above it); the last rule, with print against both sides, parts the table from the text
// under it and stays. Every row is read, and the text under the table as well.
TEST_F(PageBinarizeTest, RulesBetweenTightRowsAreClearedAndTheRowsRead) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  add_page();
  const int width = 900, height = 520, dpi = 200, top = 120, pitch = 34, rows = 7;
  const int left = 100, right = 520;
  quillora_test::BilevelImage ink(width, height, dpi);
  quillora_test::TextRenderer r(quillora_test::font_file(), quillora_test::pixel_size_for(10, dpi));
  r.draw(ink, left, 60, "Tides of the week");
  const std::vector<std::string> &cells = kTableCells;
  draw_table_rows(r, ink, left, top, pitch, cells);
  const int last = top + rows * pitch;
  r.draw(ink, left, last + 22, "Boats wait for the evening tide");
  for (int k = 0; k <= rows; ++k) ink.fill({left, right, top + k * pitch, top + k * pitch + 2});
  std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grey[static_cast<size_t>(y) * width + x] = ink.pixel(x, y) ? 30 : 235;
  set_grey_bitmap(grey, width, height, 8, dpi);
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
  quillora_test::BilevelImage page = working_page(width, height, dpi);
  for (int k = 0; k < rows; ++k) EXPECT_LT(rule_share(page, top + k * pitch, left, right), 5) << "rule " << k;
  EXPECT_GT(rule_share(page, last, left, right), 95) << "last rule";
  const std::string text = quillora_e2e::utf8_from_utf32(reader.read(page, true).text);
  expect_table_rows_read(text, cells);
  EXPECT_NE(text.find("Boats w"), std::string::npos) << text;
}

// Marks of a converted page at 300 dpi and whether the passes for worn rules leave them: the
// pieces of a worn vertical rule (with a short stub across it) and a rule that no rules frame
// with print against it go, with the other rules of its rows, as do flat dashes with nothing
// beside them; the sides of a ruled grid, a column rule with its gutter clear, a letter's stem, a
// thick bar, a hyphen beside print and a long rule stay.
TEST(PageRuleMarks, WornRulesAndLoneDashesGoAndPrintStays) {
  using quillora_test::PixelBox;
  struct Mark {
    const char *what;
    std::vector<PixelBox> boxes;  // left, right, top, bottom (right and bottom excluded)
    PixelBox probe;
    bool kept;
  };
  const Mark marks[] = {
      {"worn rule", {{100, 105, 100, 180}, {100, 105, 190, 270}, {101, 106, 280, 360}, {95, 110, 228, 232}}, {95, 110, 100, 360}, false},
      {"side of a ruled grid", {{300, 303, 100, 360}, {300, 700, 100, 103}, {300, 700, 228, 231}, {300, 700, 357, 360}, {697, 700, 100, 360}}, {300, 303, 100, 360}, true},
      {"unframed rule with print against it", {{800, 804, 100, 300}, {810, 830, 150, 190}}, {800, 804, 100, 300}, false},
      {"rule of the same rows as one that goes", {{1030, 1033, 100, 300}}, {1030, 1033, 100, 300}, false},
      {"column rule with its gutter clear", {{1050, 1053, 380, 680}}, {1050, 1053, 380, 680}, true},
      {"letter's stem", {{900, 904, 100, 140}}, {900, 904, 100, 140}, true},
      {"thick bar", {{950, 970, 100, 300}}, {950, 970, 100, 300}, true},
      {"lone dash", {{100, 130, 500, 504}}, {100, 130, 500, 504}, false},
      {"hyphen beside print", {{300, 320, 520, 524}, {330, 350, 500, 540}}, {300, 320, 520, 524}, true},
      {"long rule", {{500, 1000, 600, 603}}, {500, 1000, 600, 603}, true},
  };
  quillora_test::BilevelImage page(1100, 700, 300);
  for (const Mark &m : marks)
    for (const PixelBox &b : m.boxes) page.fill(b);
  const quillora_test::BilevelImage before = page;
  page_bars::clear_vertical_rules(page.data(), page.width(), page.height(), 300);
  page_bars::clear_lone_dashes(page.data(), page.width(), page.height(), 300);
  for (const Mark &m : marks) {
    int was = 0, left = 0;
    for (int y = m.probe.top; y < m.probe.bottom; ++y)
      for (int x = m.probe.left; x < m.probe.right; ++x)
        if (before.pixel(x, y)) ++was, left += page.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(left, m.kept ? was : 0) << m.what;
  }
}

// The rules between a table's tight rows (300 dpi, print against them) and whether they are
// cleared: alone, or with one stroke down the rows (the side of a coloured row left by the
// converter) they go; with a stroke down each end (a grid, which zoning finds as a table), or
// drawn double (rules drawn to part the rows), they stay.
TEST(PageRuleMarks, RulesBetweenRowsGoUnlessAGridHoldsThem) {
  struct Case {
    const char *what;
    std::vector<int> sides;  // columns of strokes down the rows
    bool doubled;            // each rule drawn twice, a few pixels apart
    bool cleared;
  };
  const Case cases[] = {
      {"ruled rows", {}, false, true},
      {"one stroke down the rows", {100}, false, true},
      {"grid", {100, 800}, false, false},
      {"double rules", {}, true, false},
  };
  const int top = 100, pitch = 50, rows = 5, left = 100, right = 800;
  for (const Case &c : cases) {
    quillora_test::BilevelImage page(900, 500, 300);
    quillora_test::TextRenderer r(quillora_test::font_file(), quillora_test::pixel_size_for(10, 300));
    for (int k = 0; k <= rows; ++k) {
      page.fill({left, right, top + k * pitch, top + k * pitch + 3});
      if (c.doubled) page.fill({left, right, top + k * pitch - 8, top + k * pitch - 5});
    }
    for (int k = 0; k < rows; ++k) r.draw(page, left + 20, top + k * pitch + 38, "harbour row " + std::to_string(k + 1));
    for (const int x : c.sides) page.fill({x, x + 3, top, top + rows * pitch + 3});
    page_bars::clear_hugging_rules(page.data(), page.width(), page.height(), 300);
    for (int k = 1; k < rows; ++k) {
      int n = 0;
      for (int x = left + 10; x < right - 10; ++x) n += page.pixel(x, top + k * pitch + 1) ? 1 : 0;
      EXPECT_EQ(n < (right - left) / 20, c.cleared) << c.what << ", rule " << k;
    }
  }
}

// A ruled table worn as a scan (300 dpi): its vertical rules broken at every row, with short
// stubs of the rules across them, the numbers set close against them, and pieces of the rules
// across left between the rows. Recognition read the rules' pieces as "I", "l" or "1" glued to
// the numbers and the pieces across as rows of "-" and "_"; the rows read as their cells alone.
TEST_F(PageBinarizeTest, WornRuledTableReadsAsItsCells) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  add_page();
  const int width = 1000, height = 760, dpi = 300, top = 100, pitch = 90, rows = 6;
  const int rules[] = {40, 380, 600, 840};
  const char *const names[] = {"North East", "Kent", "Wales", "Devon", "Harbour", "Total"};
  const char *const counts[] = {"1,204", "1,577", "615", "1,093", "842", "9,037"};
  const char *const changes[] = {"+4.2%", "-1.8%", "+7.5%", "-0.6%", "+1.1%", "+3.1%"};
  quillora_test::BilevelImage ink(width, height, dpi);
  quillora_test::TextRenderer r(quillora_test::font_file(), quillora_test::pixel_size_for(10, dpi));
  for (int k = 0; k < rows; ++k) {
    const int baseline = top + k * pitch + 60;
    r.draw(ink, rules[0] + 14, baseline, names[k]);
    r.draw(ink, rules[2] - 6 - r.advance(counts[k]), baseline, counts[k]);  // against the rule
    r.draw(ink, rules[2] + 40, baseline, changes[k]);
    const int edge = top + k * pitch;
    for (const int x : rules) {
      ink.fill({x, x + 4, edge + 12, edge + pitch - 12});  // the rule's piece along the row
      ink.fill({x - 6, x + 10, edge - 2, edge + 2});       // a stub of the rule across
    }
    for (const int x : {150, 450, 700}) ink.fill({x, x + 40, edge - 2, edge + 2});  // its pieces
  }
  std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) grey[static_cast<size_t>(y) * width + x] = ink.pixel(x, y) ? 30 : 235;
  set_grey_bitmap(grey, width, height, 8, dpi);
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
  quillora_test::BilevelImage page = working_page(width, height, dpi);
  const std::string text = quillora_e2e::utf8_from_utf32(reader.read(page, true).text);
  // Every word of the cells is read, and nothing else: no piece of a rule as a letter or a sign.
  std::multiset<std::string> want, got;
  for (int k = 0; k < rows; ++k)
    for (const std::string cell : {names[k], counts[k], changes[k]}) {
      std::istringstream words(cell);
      for (std::string w; words >> w;) want.insert(w);
    }
  std::istringstream words(text);
  for (std::string w; words >> w;) got.insert(w);
  EXPECT_EQ(got, want) << text;
}

// A table row printed black on a saturated blue between white rows (200 dpi), as a JPEG page
// holds it: the colour's subsampled edges leave the bar's first and last columns a darker blue
// than the bar. Once the print is black on white those columns stood as thin strokes at the
// row's ends, read as "I" and "1" round the row's words and widening its line out of the
// table's columns; they are the bar's edge, not print, and the row reads as its words alone.
TEST_F(PageBinarizeTest, DarkEndsOfABlueRowAreNotPrint) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  add_page();
  const int width = 800, height = 300, dpi = 200, top = 120, bar_height = 38, left = 200, right = 393;
  quillora_test::BilevelImage ink(width, height, dpi);
  quillora_test::TextRenderer r(quillora_test::font_file(), quillora_test::pixel_size_for(10, dpi));
  r.draw(ink, left + 15, top + 27, "test");
  r.draw(ink, left + 95, top + 27, "row 7");
  Bitmap &b = page().bitmap;
  if (b.allocated) bitmap_free_image(&b);
  ASSERT_EQ(bitmap_create(&b, width, height, 24), IMAGING_OK);
  b.x_res = b.y_res = dpi;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t *px = b.data + static_cast<size_t>(y) * b.bytes_per_line + 3 * x;  // blue, green, red
      const bool bar = y >= top && y < top + bar_height && x >= left && x < right;
      const int end = !bar ? 2 : std::min(x - left, right - 1 - x);  // columns from the bar's nearer end
      const uint8_t blue = end == 0 ? 170 : end == 1 ? 225 : 254;
      // Black print on the blue comes out of the JPEG as a dark blue.
      px[0] = ink.pixel(x, y) ? (bar ? 120 : 10) : bar ? blue : 250;
      px[1] = ink.pixel(x, y) ? 10 : bar ? 2 : 250;
      px[2] = ink.pixel(x, y) ? 10 : bar ? 4 : 250;
    }
  ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
  auto on = [&](int x, int y) {
    return (raster_row(document_state().working_raster, y)[x / 8] & (0x80 >> (x % 8))) != 0;
  };
  for (int x : {left - 2, left - 1, left, left + 1, left + 2, right - 3, right - 2, right - 1, right, right + 1}) {
    int black = 0;
    for (int y = top - 4; y < top + bar_height + 4; ++y) black += on(x, y) ? 1 : 0;
    EXPECT_LT(black, 4) << "column " << x;
  }
  int letters = 0, ink_pixels = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (ink.pixel(x, y)) ++ink_pixels, letters += on(x, y) ? 1 : 0;
  EXPECT_GT(letters, ink_pixels * 95 / 100);

  quillora_test::BilevelImage page = working_page(width, height, dpi);
  std::string text = quillora_e2e::utf8_from_utf32(reader.read(page, true).text);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  EXPECT_EQ(text, "test row 7");
}

// A header row on a mid-tone band (grey 140 under black print), aslant and lit unevenly as a scan
// leaves it, with the grain of a scan: the converter leaves the band white with its edges drawn
// as a frame, whose sides were read as "I". The band's print stays black, its frame and the
// strokes at its ends go; the border rule of a ruled table along the band's top stays whole;
// a light stripe (222 on 236) is no band and keeps its print as converted. A coloured row of a
// narrow table (two short columns, under an inch wide) is a band as well.
TEST_F(PageBinarizeTest, PrintOnMidToneBandsLosesTheBandsFrame) {
  const int width = 1400, height = 360, top = 120, drop = 14;
  struct Word {
    int dx;
    const char *text;
  };
  const struct {
    const char *what;
    int level;
    bool ruled;
    int left, right, band;
    std::vector<Word> words;
    int gap_from, gap_to;  // between the words, from the band's left
  } cases[] = {
      {"mid-tone band", 140, false, 100, 1300, 90, {{20, "Region"}, {600, "Orders"}, {950, "Revenue"}}, 320, 560},
      {"mid-tone band under a ruled table's border", 150, true, 100, 1300, 90,
       {{20, "Region"}, {600, "Orders"}, {950, "Revenue"}}, 320, 560},
      {"light stripe", 222, false, 100, 1300, 90, {{20, "Region"}, {600, "Orders"}, {950, "Revenue"}}, 320, 560},
      {"row of a narrow table", 140, false, 500, 760, 66, {{20, "test"}, {140, "row 3"}}, 100, 135},
  };
  for (const auto &c : cases) {
    add_page();
    const int left = c.left, right = c.right, band = c.band;
    quillora_test::BilevelImage ink(width, height, 300);
    quillora_test::TextRenderer r(quillora_test::font_file(), 40);
    for (const Word &w : c.words) r.draw(ink, left + w.dx, top + band * 2 / 3, w.text);
    std::mt19937 rng(11);
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    auto shift = [&](int x) { return drop * x / width; };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int yy = y - shift(x);  // the band's own row
        int v = yy >= top && yy < top + band && x >= left && x < right ? c.level : 236;
        if (c.ruled && yy >= top - 3 && yy < top && x >= left && x < right) v = 30;
        if (yy >= 0 && ink.pixel(x, yy)) v = 25;
        v = v * (100 - 12 * x / width) / 100 + static_cast<int>(rng() % 9) - 4;  // darker to the right
        grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    set_grey_bitmap(grey, width, height, 8, 300);
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.what;
    auto on = [&](int x, int y) {
      return (raster_row(document_state().working_raster, y)[x / 8] & (0x80 >> (x % 8))) != 0;
    };
    int letters = 0, ink_pixels = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int yy = y - shift(x);
        if (yy < 0 || !ink.pixel(x, yy)) continue;
        ++ink_pixels;
        letters += on(x, y) ? 1 : 0;
      }
    EXPECT_GT(letters, ink_pixels * 9 / 10) << c.what;
    if (c.level > 200) continue;
    // Along the band's bottom edge, and its top where no rule runs, between the words: paper.
    const int gap_from = left + c.gap_from, gap_to = left + c.gap_to;
    for (int edge : {top + band, c.ruled ? -1 : top}) {
      if (edge < 0) continue;
      int black = 0;
      for (int x = gap_from; x < gap_to; ++x)
        for (int dy = -6; dy <= 6; ++dy) black += on(x, edge + shift(x) + dy) ? 1 : 0;
      EXPECT_LT(black, (gap_to - gap_from) / 10) << c.what << ": edge at " << edge;
    }
    // No stroke down the band's ends.
    for (int x0 : {left - 8, right - 8}) {
      int tall = 0;
      for (int x = x0; x < x0 + 16; ++x) {
        int run = 0;
        for (int y = top + 10; y < top + band - 10; ++y) run += on(x, y + shift(x)) ? 1 : 0;
        tall = std::max(tall, run);
      }
      EXPECT_LT(tall, band / 3) << c.what << ": end at " << x0;
    }
    if (c.ruled) {
      int rule = 0;
      for (int x = left + 10; x < right - 10; ++x) {
        bool any = false;
        for (int dy = -5; dy <= 2 && !any; ++dy) any = on(x, top + shift(x) + dy);
        rule += any ? 1 : 0;
      }
      EXPECT_GT(rule, (right - left - 20) * 95 / 100) << c.what;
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
    ASSERT_TRUE(put_grey_page(grey, width, height, c.bits, dpi)) << c.what;
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.what;
    ASSERT_EQ(raster_width(document_state().working_raster), width);
    quillora_test::BilevelImage page = working_page(width, height, dpi);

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

// A page that came in two-level (thresholded before it was saved, as grey at 150 dpi or with one
// bit a pixel at 200 dpi, which is read at its own size): a column of print beside a photograph that thresholding turned into a black
// ground under a speckled, streaked sky, or beside a dark panel of white print. The photograph
// becomes a solid block that zoning makes a picture zone (the outputs' picture of a bilevel page
// its own pixels), no text zone reaches into it and the column is read; the panel is print: its
// white letters are not filled over and no picture is kept for it.
TEST_F(PagePhotographs, ThresholdedPhotographBecomesAPictureZoneAndAPanelOfPrintDoesNot) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  const char *lines[] = {"The harbour authority said", "that the old pier will close", "for repairs at the end of",
                         "the month. Fishing boats will", "use the western quay while", "the work is carried out."};
  const char *notices[] = {"Tide tables for the week", "are posted at the quay.", "The ferry leaves at nine",
                           "every morning in summer."};
  const int width = 900, height = 450;
  const int px0 = 500, px1 = 860, py0 = 50, py1 = 400;  // the photograph or the panel
  const struct {
    const char *what;
    int bits;
    bool photograph;
    int dusk;  // the sky darker by this much
  } cases[] = {{"thresholded photograph", 8, true, 0},
               {"panel of white print", 8, false, 0},
               {"bilevel photograph at dusk", 1, true, 40}};
  for (const auto &c : cases) {
    const char *what = c.what;
    const bool photograph = c.photograph;
    const int dpi = c.bits == 8 ? 150 : 200;
    quillora_test::BilevelImage ink(width, height, dpi);
    quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSerif.ttf"), 21);
    std::string column;
    for (int i = 0; i < 6; ++i) {
      r.draw(ink, 30, 80 + 50 * i, lines[i]);
      column += std::string(i == 0 ? "" : " ") + lines[i];
    }
    if (!photograph)
      for (int i = 0; i < 4; ++i) r.draw(ink, px0 + 15, py0 + 60 + 60 * i, notices[i]);
    add_page();
    std::mt19937 rng(11);
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height, 255);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        bool black = ink.pixel(x, y);
        if (x >= px0 && x < px1 && y >= py0 && y < py1) {
          if (photograph) {  // a sky lighter to the right, streaked and grainy; a dark ground
            const double sky = 60 + 160.0 * (x - px0) / (px1 - px0) + 40 * std::sin(y / 9.0 + x / 23.0);
            const double v = y > 260 && y < 280 ? 230 : y >= 280 ? 40 + (y - 280) / 4 : sky - c.dusk;
            black = v + static_cast<int>(rng() % 81) - 40 < 128;
          } else {
            black = !black;
          }
        }
        grey[static_cast<size_t>(y) * width + x] = black ? 0 : 255;
      }
    Bitmap &b = document_state().page_list.pages[document_state().page_list.current_page].bitmap;
    ASSERT_EQ(bitmap_create(&b, width, height, c.bits == 8 ? 0 : 1), IMAGING_OK);  // 1 bit: {0 white, 1 black}
    b.x_res = b.y_res = dpi;
    for (int y = 0; y < height; ++y) {
      uint8_t *row = b.data + static_cast<size_t>(y) * b.bytes_per_line;
      for (int x = 0; x < width; ++x) {
        const bool black = grey[static_cast<size_t>(y) * width + x] == 0;
        if (c.bits == 8) row[x] = black ? 0 : 255;
        else if (black) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 1, -1), 0) << what;
    RasterBuffer *raster = document_state().working_raster;
    const int f = raster_width(raster) / width;  // a grey page is read enlarged, a bilevel one as it is
    ASSERT_EQ(f, c.bits == 8 ? 2 : 1) << what;
    quillora_test::BilevelImage page(raster_width(raster), raster_height(raster), dpi * f);
    for (int y = 0; y < page.height(); ++y)
      std::memcpy(page.row(y), raster_row(raster, y), static_cast<size_t>(page.stride()));
    int filled = 0;
    for (int y = f * (py0 + 20); y < f * (py1 - 20); ++y)
      for (int x = f * (px0 + 20); x < f * (px1 - 20); ++x) filled += page.pixel(x, y) ? 1 : 0;
    const int inner = f * f * (py1 - py0 - 40) * (px1 - px0 - 40);
    std::vector<unsigned char> copy;
    if (photograph) {
      EXPECT_GT(filled, inner * 95 / 100) << what << ": not filled for recognition";
      const unsigned char *pictures = page_picture_rows(raster, &copy);
      ASSERT_NE(pictures, raster_row(raster, 0)) << what << ": no picture kept";
      if (c.bits == 1) {  // the outputs' picture is the page's own pixels, its specks too
        const PhotographBoxes &kept = document_state().photographs;
        ASSERT_GT(kept.count, 0) << what;
        int differ = 0, white = 0;
        for (int k = 0; k < kept.count; ++k)
          for (int y = kept.boxes[k][1]; y < kept.boxes[k][3]; ++y)
            for (int x = kept.boxes[k][0]; x < kept.boxes[k][2]; ++x) {
              const bool own = grey[static_cast<size_t>(y) * width + x] == 0;
              white += own ? 0 : 1;
              differ += ((pictures[static_cast<size_t>(y) * raster_stride(raster) + x / 8] >> (7 - x % 8)) & 1) != own;
            }
        EXPECT_EQ(differ, 0) << what;
        EXPECT_GT(white, 1000) << what << ": no specks in the kept box";
      }
    } else {  // the panel's white letters stay as they were converted
      int letters = 0, white = 0;
      for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x) letters += ink.pixel(x, y) ? 1 : 0;
      for (int y = f * py0; y < f * py1; ++y)
        for (int x = f * px0; x < f * px1; ++x) white += page.pixel(x, y) ? 0 : 1;
      EXPECT_GT(white, letters * f * f / 2) << what << ": filled";
      EXPECT_EQ(page_picture_rows(raster, &copy), raster_row(raster, 0)) << what << ": a picture kept";
      continue;
    }

    const quillora_e2e::PageResult result = reader.read(page, true);
    ASSERT_GE(result.status, 0) << what;
    const int area = f * f * (px1 - px0) * (py1 - py0);
    int picture = 0;
    for (const auto &z : result.found) {
      const int ox = std::max(0, std::min(z.right, f * px1) - std::max(z.left, f * px0));
      const int oy = std::max(0, std::min(z.bottom, f * py1) - std::max(z.top, f * py0));
      if (z.kind == 1) {
        picture = std::max(picture, ox * oy);
      } else {
        EXPECT_LT(ox * oy, area / 50) << what << ": text zone on the photograph";
      }
    }
    EXPECT_GT(picture, area * 8 / 10) << what << ": no picture zone over the photograph";
    std::u32string got = quillora_e2e::normalise_text(result.text);
    for (char32_t &ch : got) ch = ch == U'\n' ? U' ' : ch;
    const std::u32string want = quillora_e2e::normalise_text(quillora_e2e::utf32_from_utf8(column));
    EXPECT_GT(quillora_e2e::score_text(want, got).char_accuracy(), 0.95) << what << ": " << quillora_e2e::utf8_from_utf32(got);
  }
}

// A photograph too small for the search of photographs (converted as print is) that the zone
// set holds as a graphic window: the outputs' pictures show it as a halftone of its grey levels,
// as they show the photographs found, its dark half darker than its light half, and leave the
// rows beside it as recognition has them; held by a text window it stays as converted.
TEST_F(PagePhotographs, PictureZoneMissedByTheSearchIsAHalftoneInTheOutputs) {
  const int width = 900, height = 600, dpi = 300;
  const int px0 = 320, px1 = 496, py0 = 200, py1 = 376;  // 0.6 inch each way
  const struct {
    const char *what;
    int bits;
    int zone_class;
  } cases[] = {{"grey page, graphic window", 8, ZONE_CLASS_GRAPHIC},
               {"colour page, graphic window", 24, ZONE_CLASS_GRAPHIC},
               {"grey page, text window", 8, ZONE_CLASS_TEXT}};
  for (const auto &c : cases) {
    document_clear();
    add_page();
    std::mt19937 rng(3);
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= px0 && x < px1 && y >= py0 && y < py1;
        const int v = inside ? (y < (py0 + py1) / 2 ? 70 : 180) : 235;
        grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v + static_cast<int>(rng() % 21) - 10);
      }
    ASSERT_TRUE(put_grey_page(grey, width, height, c.bits, dpi)) << c.what;
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.what;
    RasterBuffer *raster = document_state().working_raster;
    ASSERT_EQ(raster_width(raster), width) << c.what;
    ASSERT_EQ(document_state().photographs.count, 0) << c.what << ": the fixture's photograph was found";
    const int16_t box[] = {px0, py0, px1, py1};
    ASSERT_EQ(reset_zones(), 0);
    ASSERT_NE(layout_add_window(nullptr, box, 4, find_zone_class(c.zone_class), 1, -1, 0), nullptr) << c.what;

    std::vector<unsigned char> copy;
    const unsigned char *pictures = page_picture_rows(raster, &copy);
    if (c.zone_class != ZONE_CLASS_GRAPHIC) {
      EXPECT_EQ(pictures, raster_row(raster, 0)) << c.what;
      continue;
    }
    ASSERT_NE(pictures, raster_row(raster, 0)) << c.what << ": the picture zone is written as converted";
    const int32_t stride = raster_stride(raster);
    auto ink_share = [&](int y0, int y1) {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = px0 + 8; x < px1 - 8; ++x) n += (pictures[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
      return 100 * n / ((y1 - y0) * (px1 - px0 - 16));
    };
    const int dark = ink_share(py0 + 8, (py0 + py1) / 2 - 8), light = ink_share((py0 + py1) / 2 + 8, py1 - 8);
    EXPECT_GT(dark, 60) << c.what;
    EXPECT_LT(dark, 85) << c.what;
    EXPECT_GT(light, 18) << c.what;
    EXPECT_LT(light, 42) << c.what;
    for (int y = 0; y < height; y += 5)
      if (y < py0 || y >= py1)
        ASSERT_EQ(std::memcmp(pictures + static_cast<size_t>(y) * stride, raster_row(raster, y), static_cast<size_t>(stride)), 0)
            << c.what << ": row " << y << " changed beside the picture";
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

// Makes b a 1-bit page (palette {0 white, 1 black}) of the top-left width x height of ink, at dpi.
bool bitmap_of_ink(const quillora_test::BilevelImage &ink, int width, int height, int dpi, Bitmap *b) {
  if (bitmap_create(b, width, height, 1) != IMAGING_OK) return false;
  b->x_res = b->y_res = dpi;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (ink.pixel(x, y)) b->data[static_cast<size_t>(y) * b->bytes_per_line + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return true;
}

// `count` lines of a TeX face at 10 points drawn for `dpi` on a page a quarter inch of margin
// around them, one empty line's height below the last; false when the face cannot be had.
bool page_of_lines(const char *const *lines, int count, int dpi, quillora_test::BilevelImage *page, int *margin) {
  quillora_test::TextRenderer r(quillora_test::font_file("/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf"),
                                quillora_test::pixel_size_for(10, dpi));
  if (!r.ok()) return false;
  *margin = dpi / 4;
  const int step = r.line_height();
  int width = 0;
  quillora_test::BilevelImage probe(1, 1, dpi);
  for (int i = 0; i < count; ++i) width = std::max(width, r.draw(probe, 0, r.ascender(), lines[i]));
  *page = quillora_test::BilevelImage(width + 2 * *margin, 2 * *margin + (count + 1) * step, dpi);
  for (int i = 0; i < count; ++i) r.draw(*page, *margin, *margin + (i + 1) * step, lines[i]);
  return true;
}

// The grey bytes of a page of ink: black ink on white paper.
std::vector<uint8_t> grey_of_ink(const quillora_test::BilevelImage &ink) {
  std::vector<uint8_t> grey(static_cast<size_t>(ink.width()) * ink.height());
  for (int y = 0; y < ink.height(); ++y)
    for (int x = 0; x < ink.width(); ++x) grey[static_cast<size_t>(y) * ink.width() + x] = ink.pixel(x, y) ? 0 : 255;
  return grey;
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

// A bilevel page of two columns of hairline print (a TeX face drawn at 10 points for 150 dpi,
// tagged 200 dpi so that it is read at its own size: stems and hairlines of one pixel, with the
// face's logos), and the same columns in ordinary print at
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
    int dpi, drawn;  // the page's resolution, and the one its print is drawn for
    const char *font;
    bool hairline;
  } cases[] = {{"hairline print at 200 dpi", 200, 150, "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf", true},
               {"ordinary print at 300 dpi", 300, 300, "DejaVuSerif.ttf", false}};
  for (const auto &c : cases) {
    quillora_test::TextRenderer r(quillora_test::font_file(c.font), quillora_test::pixel_size_for(10, c.drawn));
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
    ASSERT_TRUE(bitmap_of_ink(ink, width, height, c.dpi, &b));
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

// Lone specks (salt noise of single pixels in the margin) are no hairline print: lines of a TeX
// face at 10 points drawn for 200 dpi keep their bits however many specks lie beside them, and
// hairline print (drawn for 150 dpi, tagged 200) is given weight while its specks stay single
// pixels, which recognition drops, where grown they were dashes read as hyphens and accents.
TEST_F(PageBinarizeTest, LoneSpecksNeitherMakeHairlinePrintNorGrow) {
  const char *lines[] = {"An issue of LaTeX News will accompany every", "release of LaTeX. It will tell you about",
                         "important events, such as major bug fixes,", "newly available packages, or any other news.",
                         "The most important news is the release of", "the new version of the software, which has",
                         "better support for fonts, and it will be", "maintained by the project team for years."};
  const struct {
    const char *what;
    int drawn;
    bool hairline;
  } cases[] = {{"print drawn for 200 dpi", 200, false}, {"hairline print drawn for 150 dpi", 150, true}};
  for (const auto &c : cases) {
    quillora_test::BilevelImage ink;
    int margin = 0;
    ASSERT_TRUE(page_of_lines(lines, 8, c.drawn, &ink, &margin)) << c.what << ": no Latin Modern face";
    const int width = ink.width(), height = ink.height();
    // Specks four pixels apart over the top margin: as many as the print's own ink runs.
    std::vector<std::pair<int, int>> specks;
    for (int y = 4; y + 4 < margin; y += 4)
      for (int x = 4; x + 4 < width; x += 4) specks.emplace_back(x, y);
    for (const auto &[x, y] : specks) ink.set(x, y);
    ASSERT_GT(one_pixel_runs(ink), 320) << c.what << ": the specks do not pass for hairlines";

    add_page();
    ASSERT_TRUE(bitmap_of_ink(ink, width, height, 200, &page().bitmap));
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0) << c.what;
    int grown = 0, specks_grown = 0;
    for (int y = 0; y < height; ++y) {
      const unsigned char *row = raster_row(document_state().working_raster, y);
      for (int x = 0; x < width; ++x) grown += ((row[x / 8] >> (7 - x % 8)) & 1) != static_cast<int>(ink.pixel(x, y));
    }
    for (const auto &[x, y] : specks)
      specks_grown += (raster_row(document_state().working_raster, y)[(x + 1) / 8] >> (7 - (x + 1) % 8)) & 1;
    EXPECT_EQ(specks_grown, 0) << c.what;
    if (c.hairline) {
      EXPECT_GT(grown, 1000) << c.what << ": its strokes were not given weight";
    } else {
      EXPECT_EQ(grown, 0) << c.what << ": print of ordinary strokes was changed";
    }
  }
}

// A page thresholded already and stored with more bits (thin serif print at 200 and 300 dpi,
// every pixel pure black or white, as 8-bit grey or 24-bit colour) reaches the engine exactly as
// the same page stored as a 1-bit file does; smoothed and converted as grey, its strokes of one
// pixel thickened and joined its letters. A single grey pixel makes it a grey page again, and
// below 200 dpi it is still enlarged for small print.
TEST_F(PageBinarizeTest, ThresholdedGreyPagesAreReadAsTheBilevelPagesTheyAre) {
  const char *lines[] = {"An issue of LaTeX News will accompany every", "release of LaTeX. It will tell you about",
                         "important events, such as major bug fixes,", "newly available packages, or any other news.",
                         "The most important news is the release of", "the new version of the software, which has",
                         "better support for fonts, and it will be", "maintained by the project team for years."};
  const struct {
    const char *what;
    int dpi, bits;
    bool grey_pixel;
    int factor;  // 0: read as the 1-bit page; else converted as grey, enlarged this many times
  } cases[] = {{"grey at 200 dpi", 200, 8, false, 0},
               {"colour at 300 dpi", 300, 24, false, 0},
               {"grey at 200 dpi with one grey pixel", 200, 8, true, 1},
               {"grey at 150 dpi", 150, 8, false, 2}};
  for (const auto &c : cases) {
    quillora_test::BilevelImage ink;
    int margin = 0;
    ASSERT_TRUE(page_of_lines(lines, 8, c.dpi, &ink, &margin)) << c.what << ": no Latin Modern face";
    const int width = ink.width(), height = ink.height();

    add_page();
    Bitmap &b = page().bitmap;
    ASSERT_TRUE(bitmap_of_ink(ink, width, height, c.dpi, &b));
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 1, -1), 0) << c.what;
    const std::vector<uint8_t> bilevel = raster_bytes();

    std::vector<uint8_t> grey = grey_of_ink(ink);
    if (c.grey_pixel) grey[static_cast<size_t>(margin / 2) * width + margin / 2] = 128;
    set_grey_bitmap(grey, width, height, c.bits, c.dpi);
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 1, -1), 0) << c.what;
    EXPECT_EQ(page().colour_class, c.bits == 8 ? 1u : 3u) << c.what << ": the page keeps its own image";
    if (c.factor == 0) {
      EXPECT_TRUE(raster_bytes() == bilevel) << c.what << ": the raster differs from the 1-bit page's";
    } else {
      EXPECT_EQ(raster_width(document_state().working_raster), width * c.factor) << c.what;
      if (c.factor == 1) {
        EXPECT_FALSE(raster_bytes() == bilevel) << c.what << ": a grey page was read as bilevel";
      }
    }
  }
}

// A two-level page of heavy stems at 100 to 124 dpi (print thresholded light after a scanner's
// blur: stems of two pixels, hairlines lost) is enlarged twice, where tripled its breaks and stems
// grow past what line recognition reads; stored as 1 bit, grey or colour alike, and whether the
// file tells its resolution or its line bands tell it. Print of one-pixel stems keeps three
// times, heavy print below 100 dpi its own factor, and a page with a grey pixel is grey print,
// not two-level.
TEST_F(PageBinarizeTest, HeavyTwoLevelPrintAtLowResolutionIsDoubled) {
  const char *lines[] = {"The committee met on Tuesday morning to review", "the annual budget and agreed that the town",
                         "library should receive a grant for its books.", "Several people at the public meeting said",
                         "that they had been asking for the repairs for", "years, while others were worried about the"};
  const struct {
    const char *what;
    int dpi, bits;
    bool heavy, grey_pixel, tagged;
    int factor;
  } cases[] = {{"heavy, grey at 120 dpi", 120, 8, true, false, true, 2},
               {"heavy, colour at 100 dpi", 100, 24, true, false, true, 2},
               {"heavy, 1 bit at 120 dpi", 120, 1, true, false, true, 2},
               {"thin, grey at 120 dpi", 120, 8, false, false, true, 3},
               {"thin, 1 bit at 120 dpi", 120, 1, false, false, true, 3},
               {"heavy, grey at 96 dpi", 96, 8, true, false, true, 3},
               {"heavy, grey at 120 dpi with one grey pixel", 120, 8, true, true, true, 3},
               {"heavy, grey at 120 dpi untagged", 120, 8, true, false, false, 2},
               {"heavy, 1 bit at 120 dpi untagged", 120, 1, true, false, false, 2},
               {"thin, grey at 120 dpi untagged", 120, 8, false, false, false, 3},
               {"thin, 1 bit at 120 dpi untagged", 120, 1, false, false, false, 3}};
  for (const auto &c : cases) {
    quillora_test::BilevelImage thin;
    int margin = 0;
    ASSERT_TRUE(page_of_lines(lines, 6, c.dpi, &thin, &margin)) << c.what << ": no Latin Modern face";
    const int width = thin.width(), height = thin.height();
    quillora_test::BilevelImage ink(width, height, c.dpi);
    for (int y = 0; y < height; ++y)  // heavy: every ink pixel also blackens the pixel right of it
      for (int x = 0; x < width; ++x) ink.set(x, y, thin.pixel(x, y) || (c.heavy && x > 0 && thin.pixel(x - 1, y)));
    const int ones = one_pixel_runs(ink);
    if (c.heavy) {
      ASSERT_LT(ones, 320) << c.what << ": the fixture's stems are not heavy";
    } else {
      ASSERT_GE(ones, 320) << c.what << ": the fixture's stems are not thin";
    }

    add_page();
    const int tag = c.tagged ? c.dpi : 0;
    if (c.bits == 1) {
      Bitmap &b = page().bitmap;
      ASSERT_TRUE(bitmap_of_ink(ink, width, height, tag, &b));
    } else {
      std::vector<uint8_t> grey = grey_of_ink(ink);
      if (c.grey_pixel) grey[static_cast<size_t>(margin / 2) * width + margin / 2] = 128;
      set_grey_bitmap(grey, width, height, c.bits, tag);
    }
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 1, -1), 0) << c.what;
    EXPECT_EQ(raster_width(document_state().working_raster), width * c.factor) << c.what;
    EXPECT_EQ(page().small_print_factor, c.factor) << c.what;
    if (c.tagged) {
      EXPECT_EQ(page_resolution(document_state().working_raster), c.dpi * c.factor) << c.what;
    }
  }
}

// A 1-bit page of small print (a TeX face at 10 points drawn at 120 dpi; tagged so, and without a
// resolution, when its low lines of print tell) takes the grey road: it reaches the engine exactly
// as the same page stored as black-and-white grey does, enlarged with its bitmap and resolution,
// and the engine reads it. Read at its own size, letters 8 to 12 pixels high, it read far worse.
class BilevelSmallPrint : public DocumentTest {};

TEST_F(BilevelSmallPrint, SmallPrintOnABilevelPageIsEnlargedAsOnAGreyOne) {
  quillora_test::EngineDataFolder folder(QUILLORA_DATA_DIR);
  quillora_e2e::EngineReader reader;
  std::string why;
  ASSERT_TRUE(reader.open(folder.path(), 1, &why)) << why;
  const char *lines[] = {"The committee met on Tuesday morning to review", "the annual budget and agreed that the town",
                         "library should receive a grant for its books.", "Several people at the public meeting said",
                         "that they had been asking for the repairs for", "years, while others were worried about the",
                         "noise and about the loss of parking spaces", "during the busy summer season in the harbour."};
  constexpr int kDrawn = 120;
  quillora_test::TextRenderer r(quillora_test::font_file("/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf"),
                                quillora_test::pixel_size_for(10, kDrawn));
  ASSERT_TRUE(r.ok()) << r.error();
  const int margin = kDrawn / 4, step = r.line_height();
  int width = 0;
  quillora_test::BilevelImage probe(1, 1, kDrawn);
  for (const char *line : lines) width = std::max(width, r.draw(probe, 0, r.ascender(), line));
  width += 2 * margin;
  const int height = 2 * margin + 9 * step;
  quillora_test::BilevelImage ink(width, height, kDrawn);
  std::string truth;
  for (int i = 0; i < 8; ++i) {
    r.draw(ink, margin, margin + (i + 1) * step, lines[i]);
    truth += std::string(truth.empty() ? "" : " ") + lines[i];
  }
  const struct {
    const char *what;
    int dpi, least_factor, most_factor;
  } cases[] = {{"tagged 120 dpi", 120, 3, 3}, {"untagged", 0, 2, 4}};
  for (const auto &c : cases) {
    document_clear();
    add_page();
    PageRecord &record = document_state().page_list.pages[document_state().page_list.current_page];
    Bitmap &b = record.bitmap;
    ASSERT_TRUE(bitmap_of_ink(ink, width, height, c.dpi, &b));
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 1, -1), 0) << c.what;
    const int factor = raster_width(document_state().working_raster) / width;
    EXPECT_GE(factor, c.least_factor) << c.what;
    EXPECT_LE(factor, c.most_factor) << c.what;
    EXPECT_EQ(raster_height(document_state().working_raster), height * factor) << c.what;
    EXPECT_EQ(b.width, width * factor) << c.what << ": the page's bitmap keeps the raster's size";
    EXPECT_EQ(record.small_print_factor, factor) << c.what;
    if (c.dpi > 0) {
      EXPECT_EQ(record.requested_resolution, c.dpi * factor) << c.what;
    }
    const int resolution = page_resolution(document_state().working_raster);
    quillora_test::BilevelImage page(width * factor, height * factor, resolution > 0 ? resolution : 300);
    for (int y = 0; y < page.height(); ++y)
      std::memcpy(page.row(y), raster_row(document_state().working_raster, y), static_cast<size_t>(page.stride()));

    // The same page as black-and-white grey.
    Bitmap &g = record.bitmap;
    bitmap_free_image(&g);
    ASSERT_EQ(bitmap_create(&g, width, height, 0), IMAGING_OK);
    g.x_res = g.y_res = c.dpi;
    record.small_print_factor = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) g.data[static_cast<size_t>(y) * g.bytes_per_line + x] = ink.pixel(x, y) ? 0 : 255;
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 1, -1), 0) << c.what;
    ASSERT_EQ(raster_width(document_state().working_raster), page.width()) << c.what;
    bool same = true;
    for (int y = 0; y < page.height() && same; ++y)
      same = std::memcmp(page.row(y), raster_row(document_state().working_raster, y), static_cast<size_t>(page.stride())) == 0;
    EXPECT_TRUE(same) << c.what << ": the 1-bit page reads otherwise than the grey one";

    const quillora_e2e::PageResult result = reader.read(page, true);
    ASSERT_GE(result.status, 0) << c.what;
    std::u32string got = quillora_e2e::normalise_text(result.text);
    for (char32_t &ch : got) ch = ch == U'\n' ? U' ' : ch;
    const std::u32string want = quillora_e2e::normalise_text(quillora_e2e::utf32_from_utf8(truth));
    EXPECT_GT(quillora_e2e::score_text(want, got).char_accuracy(), 0.95) << c.what << ": " << quillora_e2e::utf8_from_utf32(got);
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
    b.x_res = b.y_res = 200;  // read at its own size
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
