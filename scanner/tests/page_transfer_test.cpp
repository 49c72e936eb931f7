/*
 * page_transfer_test.cpp: pages of the SANE "test" device and of the fake through the module,
 * checked against what scanimage makes of the same device.
 */
#include <fstream>

#include "scanner/tests/twainsrc_test_support.h"

using namespace twainsrc;

namespace {

// Drives pages through control, open, row reads and close, then compares them pixel by pixel with
// scanimage's output or with values worked out from a small fake page. Image type 0 takes the
// native path and types 2 and 3 deliver grey and colour rows. Controls must precede open, because
// open fixes the width, height and row size that the readers rely on. The bitmap header check is
// tested apart, on blocks built in memory.
class TransferTest : public ScannerTest {
 protected:
  /* One page of the test device (model row 5 finds it by its product name) at 300 dpi, A4. */
  ImageSource *scan(int image_type, GlobalMem *dib = nullptr) {
    ImageSource *source = open_session(5);
    // These are EXPECTs because gtest's fatal assertions need a function returning void, and this
    // one returns the source.
    EXPECT_EQ(source->ops->control(source, SCAN_RESOLUTION, 300), 0);
    EXPECT_EQ(source->ops->control(source, SCAN_PAGE_SIZE, 4), 0);
    EXPECT_EQ(source->ops->control(source, SCAN_IMAGE_TYPE, image_type), 0);
    GlobalMem handle = nullptr;
    EXPECT_EQ(source->ops->open(source, dib ? dib : &handle), 0);
    return source;
  }
  /* A session on the test device at 50 dpi, A4, before the page's kind-specific controls. */
  ImageSource *low_resolution_session() {
    // At 50 dpi a page has about 1/36 of the pixels it has at 300 dpi, which keeps the ten-page
    // feeder run short.
    use_sane();
    ImageSource *source = open_session(5);
    EXPECT_EQ(source->ops->control(source, SCAN_RESOLUTION, 50), 0);
    EXPECT_EQ(source->ops->control(source, SCAN_PAGE_SIZE, 4), 0);
    return source;
  }
  /* compare -metric AE of our page and scanimage's. */
  std::string difference(const std::string &ours, const std::string &options) {
    // The reference is made at 300 dpi, so only pages from scan() can be compared with it.
    std::string theirs = path("theirs.pnm");
    EXPECT_EQ(run("scanimage -d test:0 --resolution 300 " + options + " --format=pnm > '" + theirs + "'"), 0);
    std::string out;
    // The status is ignored because compare exits with 1 when images differ; the printed count of
    // differing pixels is the answer, "0" for equal pages.
    run("compare -metric AE '" + ours + "' '" + theirs + "' null:", &out);
    return out;
  }
};

TEST_F(TransferTest, BilevelNativePageEqualsScanimage) {
  use_sane();
  ImageSource *source = scan(0);
  auto *state = static_cast<TwainScanState *>(source->info->state);
  EXPECT_EQ(state->native, 1);
  int w = source->info->width, h = source->info->height;
  // 210 mm at 300 dpi is 2480.3 pixels and 297 mm is 3507.9; both are cut down, not rounded.
  EXPECT_EQ(w, 2480);
  EXPECT_EQ(h, 3507) << "297 mm at 300 dpi, as scanimage makes it";
  EXPECT_EQ(source->info->resolution, 300);
  std::vector<std::vector<uint8_t>> rows = read_rows(source);
  ASSERT_EQ(static_cast<int>(rows.size()), h);
  // P4 packs eight pixels to a byte with 1 as black, so the rows can be written unchanged, 310
  // bytes for 2480 pixels.
  write_pnm(path("ours.pbm"), "P4", w, h, rows, (w + 7) / 8);
  EXPECT_EQ(difference(path("ours.pbm"), "--mode Gray --depth 1"), "0");
  source->ops->close(source);
}

TEST_F(TransferTest, GreyMemoryPageEqualsScanimage) {
  /* With ppl-loss the device pads every row: the page loses those pixels and nothing else, so it
   * equals the unpadded page cut to its width. (scanimage itself writes the padding into the
   * rows, so its padded page is not the reference.) */
  write_sane_config(0);
  // The reference is made once, while ppl-loss is still 0, and serves both passes.
  std::string reference = path("reference.pgm");
  ASSERT_EQ(run("scanimage -d test:0 --resolution 300 --mode Gray --format=pnm > '" + reference + "'"), 0);
  for (int ppl_loss : {0, 7}) {
    write_sane_config(ppl_loss);
    setenv("QUILLORA_TWAIN_DSM", (binary_dir() + "/bin/twain_32.so").c_str(), 1);
    ImageSource *source = scan(2);
    auto *state = static_cast<TwainScanState *>(source->info->state);
    EXPECT_EQ(state->native, 0);
    int w = source->info->width, h = source->info->height;
    // With a loss of 7 the width is 2473. Rows are exactly that long, without the rounding to 2476
    // that a bitmap's four-byte alignment would bring.
    EXPECT_EQ(w, 2480 - ppl_loss);
    EXPECT_EQ(source->info->bytes_per_row, w);
    std::vector<std::vector<uint8_t>> rows = read_rows(source);
    ASSERT_EQ(static_cast<int>(rows.size()), h) << "ppl-loss " << ppl_loss;
    write_pnm(path("ours.pgm"), "P5", w, h, rows, w);
    std::string out;
    // The suffix crops the reference on reading, for example [2473x3507+0+0], so both images have
    // the same size.
    run("compare -metric AE '" + path("ours.pgm") + "' '" + reference + "[" + std::to_string(w) + "x" +
            std::to_string(h) + "+0+0]' null:", &out);
    EXPECT_EQ(out, "0") << "ppl-loss " << ppl_loss;
    source->ops->close(source);
    // The session must end within the pass so that the next one opens under the new ppl-loss.
    close_session();
  }
}

TEST_F(TransferTest, ColourMemoryRowsComeRedGreenBlue) {
  write_sane_config();
  setenv("QUILLORA_TWAIN_DSM", (binary_dir() + "/bin/twain_32.so").c_str(), 1);
  ImageSource *source = scan(3);
  int w = source->info->width, h = source->info->height;
  EXPECT_EQ(source->info->bytes_per_row, 3 * w);
  std::vector<std::vector<uint8_t>> rows = read_rows(source);
  ASSERT_EQ(static_cast<int>(rows.size()), h);
  // P6 expects red, green, blue; rows left in a bitmap's blue-first order would show up as
  // differing pixels.
  write_pnm(path("ours.ppm"), "P6", w, h, rows, 3 * w);
  EXPECT_EQ(difference(path("ours.ppm"), "--mode Color"), "0");
  source->ops->close(source);
}

TEST_F(TransferTest, FeederGivesTenPagesThenEnds) {
  ImageSource *source = low_resolution_session();
  ASSERT_EQ(source->ops->control(source, SCAN_FEEDER, 1), 0);
  EXPECT_EQ(twaingetval(source, SCAN_FEEDER, SCAN_QUERY_COUNT, 0), 1);
  // The count also bounds the loop below: at 20 pages it stops even if the feeder never reports
  // itself empty.
  int pages = 0;
  /* As the program does: while the feeder has paper, open, read, close; the session is kept. */
  while (twaingetval(source, SCAN_FEEDER, SCAN_QUERY_COUNT, 0) > 0 &&
         twaingetval(source, SCAN_FEEDER, SCAN_QUERY_NTH, 0) > 0 && pages < 20) {
    GlobalMem dib = nullptr;
    if (source->ops->open(source, &dib) < 0) break;
    std::vector<std::vector<uint8_t>> rows = read_rows(source);
    EXPECT_EQ(static_cast<int>(rows.size()), source->info->height);
    ++pages;
    source->ops->close(source);
    // TWAIN state 6 means a transfer is ready. After the tenth page nothing is pending, and the
    // state drops below 5, with the source no longer enabled.
    if (pages < 10) {
      EXPECT_EQ(g_module.twain_state, 6) << "pages pending after page " << pages;
    }
  }
  EXPECT_EQ(pages, 10);
  EXPECT_LT(g_module.twain_state, 5);
  EXPECT_EQ(MustCacheDstream(), 1);
}

TEST_F(TransferTest, GreyPageForABilevelRequestIsThresholded) {
  /* A device without line art delivers grey for a bilevel request; row mode thresholds it. */
  std::vector<std::vector<uint8_t>> page(8, std::vector<uint8_t>(16, 255));
  // Brightness 128 puts the limit at 255 - 128 = 127, so 126 turns black and 127 stays white: one
  // column on each side of it.
  for (auto &row : page) {
    row[4] = 126;
    row[9] = 127;
  }
  write_pnm(path("page.pgm"), "P5", 16, 8, page, 16);
  use_fake("[devices]\ncount=1\n[device0]\nname=fake:0\nmodel=frontend-tester\nmodes=Gray,Color\n"
           "resolutions=300\nimage=" + path("page.pgm") + "\n");
  ImageSource *source = open_session(5);
  ASSERT_EQ(source->ops->control(source, SCAN_IMAGE_TYPE, 0), 0);
  ASSERT_EQ(source->ops->control(source, SCAN_BRIGHTNESS, 128), 0);
  ASSERT_EQ(source->ops->control(source, SCAN_PAGE_SIZE, 4), 0);
  GlobalMem dib = nullptr;
  ASSERT_EQ(source->ops->open(source, &dib), 0);
  EXPECT_EQ(source->info->bytes_per_row, 2);
  std::vector<std::vector<uint8_t>> rows = read_rows(source);
  ASSERT_EQ(rows.size(), 8u);
  // The first two rows are decided while the five-row window still has white at its middle. From
  // the third on, column 4 sets 0x80 >> 4 = 0x08, and column 9 leaves the second byte 0.
  EXPECT_EQ(rows[0], std::vector<uint8_t>({0, 0}));
  EXPECT_EQ(rows[1], std::vector<uint8_t>({0, 0}));
  for (size_t k = 2; k < rows.size(); ++k) EXPECT_EQ(rows[k], std::vector<uint8_t>({0x08, 0x00})) << k;
  source->ops->close(source);
}

TEST_F(TransferTest, WholeBitmapIsHandedOver) {
  ImageSource *source = low_resolution_session();
  ASSERT_EQ(source->ops->control(source, SCAN_DIB_TRANSFER, 1), 0);
  GlobalMem dib = nullptr;
  ASSERT_EQ(source->ops->open(source, &dib), 0);
  ASSERT_NE(dib, nullptr);
  NativeBitmapInfo info{};
  auto *p = static_cast<uint8_t *>(global_lock(dib));
  EXPECT_EQ(native_bitmap_check(p, global_size(dib), &info), 1);
  EXPECT_EQ(info.width, source->info->width);
  EXPECT_EQ(info.bit_count, 1);
  global_unlock(dib);
  // This must come before close: it passes ownership of the block to the caller, who then frees it
  // below.
  BitmapReleasedByApp(source);
  source->ops->close(source);
  EXPECT_EQ(global_is_block(dib), 1) << "a bitmap taken over is not freed by the close";
  global_free(dib);
}

TEST(NativeBitmap, HeaderIsCheckedAgainstTheBlock) {
  auto make = [](int w, int h, int bits, uint32_t colours, size_t cut) {
    // Rows are padded to four bytes: 17 pixels of 1 bit take 4, 9 of 8 bits take 12, 5 of 24 bits
    // take 16. A width of -3 wraps round to a stride of 0, so that case still builds a small
    // block.
    size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    std::vector<uint8_t> b(40 + 4 * colours + stride * static_cast<size_t>(h), 0);
    // Writes the low n bytes of v, lowest first, as bitmap headers store them.
    auto put = [&](size_t at, uint32_t v, int n) { for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i)); };
    put(0, 40, 4); put(4, static_cast<uint32_t>(w), 4); put(8, static_cast<uint32_t>(h), 4);
    put(12, 1, 2); put(14, static_cast<uint32_t>(bits), 2); put(32, colours, 4);
    b.resize(b.size() - cut);
    return b;
  };
  // The bilevel block is 40 + 8 + 20 = 68 bytes, so a cut of 1 is the smallest shortage. The cut
  // of 216 takes all 48 row bytes and 168 of the palette's 1024.
  struct Case { std::vector<uint8_t> block; int ok; const char *what; } cases[] = {
      {make(17, 5, 1, 2, 0), 1, "bilevel"},
      {make(9, 4, 8, 256, 0), 1, "grey"},
      {make(5, 3, 24, 0, 0), 1, "colour"},
      {make(17, 5, 1, 2, 1), 0, "one row byte missing"},
      {make(9, 4, 8, 256, 4 * 4 + 200), 0, "palette cut"},
      {make(9, 4, 4, 16, 0), 0, "4 bits per pixel"},
      {make(-3, 4, 8, 256, 0), 0, "negative width"},
      {std::vector<uint8_t>(30, 0), 0, "shorter than a header"},
  };
  // The block's size is passed along because the check must judge the header against the bytes
  // really there.
  for (const Case &c : cases) {
    NativeBitmapInfo info{};
    EXPECT_EQ(native_bitmap_check(c.block.data(), c.block.size(), &info), c.ok) << c.what;
  }
}

}  // namespace
