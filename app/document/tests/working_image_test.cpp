// Working image files and the page-bitmap loader: the "mlt" file of the current page written and
// read back into an identical raster that goes to the engine, a short file giving the rows read,
// and image_load's normalisation of 1-bit, grey and other images.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

#include "app/document/document_state.h"
#include "app/document/page_image.h"
#include "app/document/tests/document_test_support.h"
#include "app/document/working_image.h"
#include "platform/win32/temp_files.h"

namespace {

// These tests send a working raster through its "mlt" file and back, and load image files of
// several kinds into page bitmaps. The raster lives in document_state(), so a test compares copies
// of its bytes taken before saving and after loading. A fake engine function records what
// load_working_image hands over. Small TIFF files written here and files made by ImageMagick feed
// the bitmap loader, whose result is checked bit by bit or by its depth.
class WorkingImage : public DocumentTest {};

// count covers every call since the last reset, while values holds the arguments of the latest
// call only, keys and values flattened into one list in the order passed.
struct EngineCall {
  int count = 0;
  std::vector<intptr_t> values;
} g_engine;

// Reads the argument list as the engine's callers build it: a key, its values, the next key, and a
// 0 at the end. The session is not touched, so a test may pass an invented pointer.
int fake_set_param(EngineSession *, int key, ...) {
  ++g_engine.count;
  g_engine.values.clear();
  va_list args;
  va_start(args, key);
  for (int k = key; k != 0; k = va_arg(args, int)) {
    g_engine.values.push_back(k);
    // The page key carries a pointer and three ints; other keys carry one int. Reading a different
    // type or number here would shift every argument after it.
    if (k == ENGINE_KEY_PAGE) {
      g_engine.values.push_back(reinterpret_cast<intptr_t>(va_arg(args, void *)));
      for (int i = 0; i < 3; ++i) g_engine.values.push_back(va_arg(args, int));
    } else {
      g_engine.values.push_back(va_arg(args, int));
    }
  }
  va_end(args);
  return 0;
}

// The pixels of the raster, (width + 7) / 8 bytes a row (row lengths in memory may differ).
std::vector<uint8_t> raster_bytes(RasterBuffer *raster) {
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < raster_height(raster); ++y) {
    const unsigned char *row = raster_row(raster, y);
    // Rows are copied one by one because the stride may exceed the packed length. A width of 333
    // gives (333 + 7) / 8 = 42 bytes.
    bytes.insert(bytes.end(), row, row + (raster_width(raster) + 7) / 8);
  }
  return bytes;
}

TEST_F(WorkingImage, SavedAndLoadedBackIdenticallyAndHandedToTheEngine) {
  // The first page only moves the second to index 1, which shows that file names count from 1:
  // index 1 gives "mlt2.tmp".
  add_page();
  const int32_t n = add_page();
  document_state().page_list.pages[n].requested_resolution = 240;
  // 333 is not a multiple of 8, so the last byte of each row has three unused bits, which must
  // survive the round trip as well.
  make_working_raster(333, 210, 4);
  const std::vector<uint8_t> before = raster_bytes(document_state().working_raster);
  ASSERT_EQ(save_working_image(), 0);
  const std::string mlt = std::string(temp_folder()) + "mlt2.tmp";
  ASSERT_EQ(name_of(temp_name_working, n), mlt);
  const std::string info = run_output("tiffinfo '" + mlt + "'");
  EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;

  raster_destroy(document_state().working_raster);
  // load_working_image destroys any raster it finds here, so the pointer must be cleared or the
  // same raster would be destroyed twice.
  document_state().working_raster = nullptr;
  // Any non-null value will do: the engine is called only when both function and session are set.
  EngineSession *session = reinterpret_cast<EngineSession *>(0x1234);
  document_bind_engine(fake_set_param, session);
  g_engine = EngineCall{};
  ASSERT_EQ(load_working_image(n), 0);
  ASSERT_NE(document_state().working_raster, nullptr);
  EXPECT_EQ(raster_width(document_state().working_raster), 333);
  EXPECT_EQ(raster_height(document_state().working_raster), 210);
  const std::vector<uint8_t> after = raster_bytes(document_state().working_raster);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], before[i]) << i;
  ASSERT_EQ(g_engine.count, 1);
  // The address must be that of the newly built raster, and 240 is the resolution requested for
  // the page above. The closing 0 is not recorded.
  const std::vector<intptr_t> want = {ENGINE_KEY_PAGE,
                                      reinterpret_cast<intptr_t>(raster_row(document_state().working_raster, 0)),
                                      333, 210, raster_stride(document_state().working_raster),
                                      ENGINE_KEY_RESOLUTION, 240};
  EXPECT_EQ(g_engine.values, want);
}

TEST_F(WorkingImage, ShortFileGivesTheRowsRead) {
  const int32_t n = add_page();
  make_working_raster(200, 120, 2);
  const std::vector<uint8_t> before = raster_bytes(document_state().working_raster);
  ASSERT_EQ(save_working_image(), 0);
  const std::string mlt = name_of(temp_name_working, n);
  const std::string bytes = file_text(mlt);
  // Keeps the first two thirds of the file: enough to open it and read its size, too little for
  // all 120 rows.
  ASSERT_EQ(truncate(mlt.c_str(), static_cast<off_t>(bytes.size() * 2 / 3)), 0);
  ASSERT_EQ(load_working_image(n), 0);
  const int32_t rows = raster_height(document_state().working_raster);
  EXPECT_GT(rows, 10);
  EXPECT_LT(rows, 120);
  const std::vector<uint8_t> after = raster_bytes(document_state().working_raster);
  // Compares only as many bytes as were read. At 25 bytes a row, 60 rows would be checked against
  // the first 1500 bytes of the original.
  EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()));
}

TEST_F(WorkingImage, LoadFailures) {
  // With an empty page list even index 0 is out of range.
  EXPECT_EQ(load_working_image(0), -1);
  const int32_t n = add_page();
  EXPECT_EQ(load_working_image(-1), -1);
  EXPECT_EQ(load_working_image(n + 1), -1);
  EXPECT_EQ(load_working_image(n), -2);  // no "mlt" file yet
  // A file that exists but cannot be opened as an image gives the same -2 as an absent one.
  put_file(name_of(temp_name_working, n), "not an image");
  EXPECT_EQ(load_working_image(n), -2);
}

// A 1-bit TIFF of 16 x 2 pixels, black where `black` has a 1, with the given photometric.
void write_bilevel_tiff(const std::string &path, int photometric, const uint8_t black[2][2]) {
  TIFF *t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  // TIFFSetField takes variable arguments, so the width and length are passed as unsigned values
  // to match the types the library reads.
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16u);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  for (uint32_t y = 0; y < 2; ++y) {
    uint8_t row[2];
    // The same picture needs opposite bits under the two photometrics: black 0xF0 is stored as
    // 0xF0 when white is zero and as 0x0F when black is zero.
    for (int i = 0; i < 2; ++i)
      row[i] = photometric == PHOTOMETRIC_MINISWHITE ? black[y][i] : static_cast<uint8_t>(~black[y][i]);
    ASSERT_EQ(TIFFWriteScanline(t, row, y, 0), 1);
  }
  TIFFClose(t);
}

TEST_F(WorkingImage, ImageLoadGivesBlackAsBitOne) {
  // The pattern is uneven in both directions, so inverted, mirrored or exchanged rows would all
  // show: four black pixels at the left and one at the right end, then a row black in its right
  // half.
  const uint8_t black[2][2] = {{0xF0, 0x01}, {0x00, 0xFF}};
  const std::string white_first = dir_ + "/white-first.tif", black_first = dir_ + "/black-first.tif";
  write_bilevel_tiff(white_first, PHOTOMETRIC_MINISWHITE, black);
  write_bilevel_tiff(black_first, PHOTOMETRIC_MINISBLACK, black);
  Bitmap a, b;
  bitmap_init(&a);
  bitmap_init(&b);
  ASSERT_EQ(image_load(white_first.c_str(), &a, 0, 0, nullptr), IMAGING_OK);
  ASSERT_EQ(image_load(black_first.c_str(), &b, 0, 0, nullptr), IMAGING_OK);
  for (Bitmap *bm : {&a, &b}) {
    EXPECT_EQ(bm->bits_per_pixel, 1);
    EXPECT_EQ(bitmap_grey_order(bm), BITMAP_GREY_FALLING);  // entry 1 black
    EXPECT_EQ(bm->data[0], 0xF0);
    EXPECT_EQ(bm->data[1], 0x01);
    // The second byte of the second row, reached through bytes_per_line because rows may be padded
    // beyond their two bytes.
    EXPECT_EQ(bm->data[bm->bytes_per_line + 1], 0xFF);
    EXPECT_EQ(bm->x_res, 300);
  }
  bitmap_free_image(&a);
  bitmap_free_image(&b);
}

TEST_F(WorkingImage, ImageLoadKeepsGreyAndColourAndReloadsTheRest) {
  struct Case {
    const char *make;  // ImageMagick arguments
    int32_t bits;      // after image_load
  } cases[] = {
      {"-size 20x10 gradient: -colorspace Gray -depth 8 grey.png", 8},
      {"-size 20x10 gradient:red-blue -type TrueColor colour.bmp", 24},
      {"-size 20x10 gradient:red-blue -colors 16 -type Palette BMP3:four.bmp", 24},
      {"-size 20x10 gradient:red-blue -colors 200 -type Palette BMP3:palette.bmp", 24},
  };
  // The grey and true-colour files are kept as loaded. The two palette files match none of the
  // kept forms, so image_load frees the first result and loads them again at 24 bits.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.make);
    int status = 0;
    const std::string out = run_output("cd '" + dir_ + "' && convert " + c.make, &status);
    ASSERT_EQ(status, 0) << out;
    std::string file = c.make;
    // The file name is the last word of the arguments, without a format prefix: "BMP3:four.bmp"
    // becomes "four.bmp".
    file = file.substr(file.rfind(' ') + 1);
    if (file.find(':') != std::string::npos) file = file.substr(file.find(':') + 1);
    Bitmap b;
    bitmap_init(&b);
    ASSERT_EQ(load_image_with_status((dir_ + "/" + file).c_str(), &b, 0, 0, nullptr), IMAGING_OK);
    EXPECT_EQ(b.bits_per_pixel, c.bits);
    EXPECT_EQ(b.width, 20);
    bitmap_free_image(&b);
  }
  Bitmap none;
  bitmap_init(&none);
  // The library's error is returned before the bitmap is examined, so nothing is normalised or
  // loaded a second time.
  EXPECT_EQ(image_load((dir_ + "/missing.tif").c_str(), &none, 0, 0, nullptr), IMAGING_ERROR_NO_FILE);
}

}  // namespace
