// Tests of the program's side of the recognition add-ons: the window images and margins, the
// Hebrew byte block, and whole Arabic and Hebrew pages of rendered lines through the real
// add-ons, in reading order; missing and incomplete add-ons.
#include <gtest/gtest.h>

#include "app/document/document_state.h"
#include "tests/support/temp_folder.h"
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/recognition/addons.h"
#include "app/document/settings/settings.h"
#include "app/document/tests/document_test_support.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/languages.h"
#include "app/foundation/run_state.h"

namespace {

// Rows hold one bit per pixel with the leftmost pixel in the highest bit, so x = 9 reads bit 6 of
// byte 1. Nothing checks the range: x and y must lie inside the raster.
bool pixel(RasterBuffer *r, int x, int y) { return (raster_row(r, y)[x / 8] >> (7 - x % 8)) & 1; }

// The tests share one page through document_state(): SetUp adds a page with an empty layout, a
// test supplies the working raster and windows, and TearDown takes the raster away again. The
// rendered lines and converted texts pass through files in dir_.
class AddonPageTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // The last argument 0 keeps a value already in the environment.
    setenv("OMP_THREAD_LIMIT", "1", 0);  // one Tesseract thread, as in CI, set before it loads
    dir_ = quillora_test::make_temp_folder("quillora-addon-page");
    ASSERT_FALSE(dir_.empty());
    add_page();
    reset_layout(0);
    addon_set_folder(QUILLORA_ADDON_DIR);
    run_state().run_aborted = 0;
  }
  // This also runs when an assertion in SetUp or in the test failed, so the raster may not exist
  // yet. The pointer is cleared after the raster is destroyed, so that the base class and the next
  // test never meet a stale one.
  void TearDown() override {
    addon_set_folder(nullptr);
    if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
    document_state().working_raster = nullptr;
    quillora_test::remove_temp_folder(dir_);
    DocumentTest::TearDown();
  }
  // Adds a rectangle given by two corners. A failed assertion here leaves only this helper, and
  // the calling test goes on.
  void window(int16_t l, int16_t t, int16_t r, int16_t b, int order, int zone_class = ZONE_CLASS_TEXT) {
    const int16_t coords[] = {l, t, r, b};
    ASSERT_NE(layout_add_window(nullptr, coords, 4, find_zone_class(zone_class), order, -1, 0), nullptr);
  }
  // A white working raster with each line shaped by hb-view at the given rows; a window around
  // each line with its reading order.
  void page_of(const char *font, const std::vector<std::string> &lines, const std::vector<int> &orders) {
    // The 1600 pixels of a row take 200 bytes, the figure the clearing below also uses.
    document_state().working_raster = raster_create(300, 1600, 1500, 200);
    ASSERT_NE(document_state().working_raster, nullptr);
    for (int y = 0; y < 1500; ++y) std::memset(raster_row(document_state().working_raster, y), 0, 200);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string png = dir_ + "/l.png", pbm = dir_ + "/l.pbm";
      // The unnamed stream closes at the end of this statement, so the text is on disk before the
      // shell command reads it.
      std::ofstream(dir_ + "/t") << lines[i];
      // The threshold leaves pure black and white, which the PBM file stores as packed bits with 1
      // for black, the same form as the raster's rows.
      ASSERT_EQ(std::system(("hb-view --font-file=/usr/share/fonts/truetype/noto/" + std::string(font) +
                             " --font-size=64 --margin=8 -O png -o '" + png + "' --text-file='" + dir_ +
                             "/t' && convert '" + png + "' -threshold 50% '" + pbm + "'").c_str()), 0);
      std::ifstream in(pbm, std::ios::binary);
      std::string magic;
      int w, h;
      in >> magic >> w >> h;
      // One whitespace byte separates the PBM header from the pixels; left unread, it would shift
      // every row by a byte.
      in.get();
      // PBM rows are padded to whole bytes, so a width of 13 takes 2. The lines start at rows 100,
      // 500 and 900. The left edge must stay a multiple of 8: 200 is byte 25, which lets the rows
      // be copied without shifting bits.
      const int stride = (w + 7) / 8, top = 100 + 400 * static_cast<int>(i), left = 200;
      ASSERT_LE(w, 1200);
      std::vector<char> row(stride);
      for (int y = 0; y < h; ++y) {
        in.read(row.data(), stride);
        std::memcpy(raster_row(document_state().working_raster, top + y) + left / 8, row.data(), stride);
      }
      window(left - 16, top - 16, left + w + 16, top + h + 16, orders[i]);
    }
  }
  std::string utf8_of(const std::string &bytes, const char *code_page) {
    std::ofstream(dir_ + "/b", std::ios::binary) << bytes;
    return run_output("iconv -f " + std::string(code_page) + " -t UTF-8 '" + dir_ + "/b'");
  }
  std::string dir_;
};

// One margin byte on each side makes the 2-byte rows 4 bytes, or 32 pixels, and three rows above
// and below make 10 rows 16.
TEST_F(AddonPageTest, MarginsAreWhiteWholeBytesAndRows) {
  RasterBuffer *image = raster_create(300, 16, 10, 2);
  for (int y = 0; y < 10; ++y) std::memset(raster_row(image, y), 0xFF, 2);
  RasterBuffer *out = raster_add_margins(image, 1, 3);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(raster_width(out), 32);
  EXPECT_EQ(raster_height(out), 16);
  for (int y = 0; y < 16; ++y) {
    const unsigned char *row = raster_row(out, y);
    const bool inside = y >= 3 && y < 13;
    EXPECT_EQ(std::vector<int>(row, row + 4), (std::vector<int>{0, inside ? 0xFF : 0, inside ? 0xFF : 0, 0})) << y;
  }
  raster_destroy(out);
  raster_destroy(image);
  // A zeroed raster is refused like a null one.
  RasterBuffer dead = {};
  EXPECT_EQ(raster_add_margins(&dead, 1, 3), nullptr);
  EXPECT_EQ(raster_add_margins(nullptr, 1, 3), nullptr);
}

// The page is all black, so a white pixel in a cut can only come from the masking outside the
// window's outline.
TEST_F(AddonPageTest, WindowImagesKeepTheWindowAndOneColumnLeftOfIt) {
  document_state().working_raster = raster_create(300, 64, 40, 8);
  for (int y = 0; y < 40; ++y) std::memset(raster_row(document_state().working_raster, y), 0xFF, 8);
  window(10, 5, 30, 15, 0);
  // An L: rows 20 to 25 from 12 to 40, then rows 25 to 35 from 12 to 20.
  const int16_t l_shape[] = {12, 20, 40, 25, 20, 35};
  ASSERT_NE(layout_add_window(nullptr, l_shape, 6, find_zone_class(ZONE_CLASS_TEXT), 0, -1, 0), nullptr);
  int32_t l, t, r, b;
  RasterBuffer *cut = window_image_cut(0, &l, &t, &r, &b);
  ASSERT_NE(cut, nullptr);
  // The bounds returned are the window's own, not those of the cut, which is widened to whole
  // bytes.
  EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{10, 5, 30, 15}));
  EXPECT_EQ(raster_width(cut), 24);  // from 8 to 32
  EXPECT_EQ(raster_height(cut), 11);
  // The cut starts at page column 8, so x = 1 is column 9, one left of the window, and x = 22 is
  // column 30, its right edge. Rows 5 to 15 both count, which gives 11.
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 24; ++x) EXPECT_EQ(pixel(cut, x, y), x >= 1 && x <= 22) << x << "," << y;
  raster_destroy(cut);
  cut = window_image_cut(1, &l, &t, &r, &b);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(raster_width(cut), 32);  // from 8 to 40
  for (int y = 0; y < raster_height(cut); ++y)
    for (int x = 0; x < 32; ++x) {
      // Here x = 3 is page column 11, again one left of the window. Rows y = 0 to 4 are black up
      // to the image's edge; from y = 5, page row 25, the span ends at x = 12, page column 20.
      const int right = y + 20 < 25 ? 32 : 12;  // the span narrows at row 25
      EXPECT_EQ(pixel(cut, x, y), x >= 3 && x <= right) << x << "," << y;
    }
  raster_destroy(cut);
  EXPECT_EQ(window_image_cut(7, &l, &t, &r, &b), nullptr);
}

// Word 0 of the block is the number of codes, word 1 the room for codes, and the codes start at
// word 2. With merge set, the CR CR LF inside the text vanishes; without it, it becomes one line
// feed. Both cases end in a line feed of their own.
TEST_F(AddonPageTest, HebrewTextIsAppendedAsCodesWithItsLineEnds) {
  struct Case { int merge; std::vector<uint16_t> codes; } cases[] = {
      {1, {'P', 'Q', 'R', 'S', 10}},
      {0, {'P', 'Q', 10, 'R', 'S', 10}},
  };
  for (const Case &c : cases) {
    // Eight bytes leave room for two codes after the header, so the append has to enlarge the
    // block while the caller's handle stays good.
    GlobalMem block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 8);
    const char text[] = "PQ\r\r\nRS";
    ASSERT_EQ(addon_hebrew_append(block, text, 7, c.merge), 0);
    const auto *words = static_cast<const uint16_t *>(global_lock(block));
    EXPECT_EQ(std::vector<uint16_t>(words + 2, words + 2 + words[0]), c.codes) << c.merge;
    EXPECT_GT(words[1], words[0]);
    global_unlock(block);
    global_free(block);
  }
  // The 16-bit count never wraps: a block near its end takes what fits.
  GlobalMem block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 8);
  // Each append wants 40001 codes, 80002 together, beyond the 65535 a 16-bit count can hold. A
  // wrapped count would be 14466 and fail the lower bound below.
  std::string big(40000, 'x');
  ASSERT_EQ(addon_hebrew_append(block, big.data(), static_cast<int>(big.size()), 0), 0);
  ASSERT_EQ(addon_hebrew_append(block, big.data(), static_cast<int>(big.size()), 0), 0);
  const auto *words = static_cast<const uint16_t *>(global_lock(block));
  EXPECT_GE(words[0], 40001);
  EXPECT_LE(words[0], words[1]);
  // The header takes 4 bytes and each code 2, so the stated room must really exist in the block.
  EXPECT_LE(4 + 2 * static_cast<size_t>(words[1]), global_size(block));
  global_unlock(block);
  global_free(block);
}

TEST_F(AddonPageTest, ArabicEntriesComeInReadingOrderWithTheGraphicWindowLast) {
  current_settings()->language = LANGUAGE_ARABIC;
  // The orders 2, 0, 1 differ from the order the windows are added in, so entries merely listed by
  // window number would fail.
  const std::vector<std::string> lines = {"كتاب جديد", "السلام عليكم", "مدينة كبيرة"};
  page_of("NotoNaskhArabic-Regular.ttf", lines, {2, 0, 1});
  window(200, 1300, 600, 1450, 3, ZONE_CLASS_GRAPHIC);
  GlobalMem block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 64);
  addon_ocr_arabic(block);
  auto *bytes = static_cast<uint8_t *>(global_lock(block));
  uint32_t n;
  // The block begins with a 32-bit entry count, and the entries follow from byte 8.
  std::memcpy(&n, bytes, 4);
  ASSERT_EQ(n, 4u);
  const auto *entries = reinterpret_cast<const AddonResultEntry *>(bytes + 8);
  const int expected_window[] = {1, 2, 0, 3};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(entries[k].window, expected_window[k]) << k;
    if (k < 3) {
      EXPECT_EQ(entries[k].kind, 0);
      // An entry's text is CP1256 bytes with an explicit length, its line end still CR LF.
      EXPECT_EQ(utf8_of(std::string(entries[k].text, entries[k].length), "CP1256"), lines[expected_window[k]] + "\r\n");
    }
  }
  EXPECT_EQ(entries[3].kind, 1);
  EXPECT_EQ(entries[3].text, nullptr);
  EXPECT_EQ((std::vector<int>{entries[3].left, entries[3].top, entries[3].right, entries[3].bottom}),
            (std::vector<int>{200, 1300, 600, 1450}));
  global_unlock(block);
  // The byte text the writers get: the entries in order, each line ending in a line feed.
  GlobalMem text = addon_arabic_text(block);
  ASSERT_NE(text, nullptr);
  const auto *words = static_cast<const uint16_t *>(global_lock(text));
  std::string joined;
  // Each 16-bit code carries one CP1256 byte, and narrowing it restores the byte for iconv.
  for (int i = 0; i < words[0]; ++i) joined.push_back(words[2 + i] == 10 ? '\n' : static_cast<char>(words[2 + i]));
  global_unlock(text);
  EXPECT_EQ(utf8_of(joined, "CP1256"), lines[1] + "\n" + lines[2] + "\n" + lines[0] + "\n");
  global_free(text);
  // The release works on the entries inside the block, so it must come before the block is freed.
  addon_arabic_release(block);
  global_free(block);
}

TEST_F(AddonPageTest, HebrewLinesComeInReadingOrder) {
  current_settings()->language = LANGUAGE_HEBREW;
  const std::vector<std::string> lines = {"ספר חדש", "בוקר טוב", "עיר גדולה"};
  page_of("NotoSansHebrew-Regular.ttf", lines, {2, 0, 1});
  GlobalMem block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 8);
  EXPECT_EQ(addon_ocr_hebrew(block), 2);  // the last reading order tried
  const auto *words = static_cast<const uint16_t *>(global_lock(block));
  std::string joined;
  for (int i = 0; i < words[0]; ++i) joined.push_back(words[2 + i] == 10 ? '\n' : static_cast<char>(words[2 + i]));
  global_unlock(block);
  // Each window: its line (a paragraph's end, CR LF, gives one line feed), then the window's own.
  EXPECT_EQ(utf8_of(joined, "CP1255"), lines[1] + "\n\n" + lines[2] + "\n\n" + lines[0] + "\n\n");
  global_free(block);
}

// Hebrew reports a missing or incomplete add-on in one message box, while Arabic fails silently;
// both return -1.
TEST_F(AddonPageTest, MissingOrIncompleteAddOnsGiveNoText) {
  struct Case { const char *folder; int language; std::vector<std::string> boxes; } cases[] = {
      {"/nonexistent/", LANGUAGE_HEBREW, {"Can't load OCR.DLL for Hebrew recognition"}},
      {QUILLORA_INCOMPLETE_ADDON_DIR, LANGUAGE_HEBREW, {"Can't load OCR.DLL for Hebrew recognition"}},
      {"/nonexistent/", LANGUAGE_ARABIC, {}},
  };
  for (const Case &c : cases) {
    addon_set_folder(c.folder);
    current_settings()->language = c.language;
    // The layout is not reset between cases, so by the third it holds three windows.
    window(0, 0, 100, 100, 0);
    GlobalMem block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 8);
    // Earlier messages are dropped so that each case is compared with its own boxes only.
    boxes.clear();
    EXPECT_EQ(c.language == LANGUAGE_HEBREW ? addon_ocr_hebrew(block) : addon_ocr_arabic(block), -1);
    std::vector<std::string> shown;
    for (const auto &box : boxes) shown.push_back(box.text);
    EXPECT_EQ(shown, c.boxes) << c.folder;
    const auto *words = static_cast<const uint16_t *>(global_lock(block));
    // The block was allocated zeroed, and a failed run must leave its first word, where the count
    // begins, at 0.
    EXPECT_EQ(words[0], 0);
    global_unlock(block);
    global_free(block);
  }
}

}  // namespace
