// The page road end to end on the real engine: pages of print drawn with FreeType, made into
// image files by ImageMagick (joined by libtiff's tiffcp), added with pages_add, shown, analysed,
// recognised by the shell's Recognize loop and handed to a recording output driver, whose text is
// compared with what was printed.
//
// The engine session is started as the program starts it: lyn6_init with the program's progress,
// text and error callbacks and the build's data folder, bound to the page document.
//
// Accuracy floors are one point under what the road reached when the test was written (see the
// table in ThreePageTiffReadsEveryPage).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_acquisition.h"
#include "app/document/page_analysis.h"
#include "app/document/page_navigation.h"
#include "app/document/recognition/code_tables.h"
#include "app/document/recognition/recognition_run.h"
#include "app/document/settings/settings.h"
#include "app/document/tests/page_road_support.h"
#include "app/document/zones/layout_text_file.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/error_report.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/output/engine_readers.h"
#include "engine/interface/lyn832.h"
#include "tests/engine_e2e/page_reader.h"
#include "platform/win32/temp_files.h"
#include "tests/support/engine_data_folder.h"

namespace {

const char kFonts[] = "/usr/share/fonts/";
const char kLibertine[] = "opentype/linux-libertine/LinLibertine_R.otf";
const char kCharis[] = "truetype/charis/CharisSIL-Regular.ttf";

const char *const kTexts[] = {
    "The committee met on Tuesday morning to review the annual budget. After a short discussion "
    "of the figures, the members agreed that the library should receive an additional grant.",
    "Several people raised questions about the old bridge near the river. The engineer explained "
    "that the inspection in March had found cracks in two of the columns.",
    "Volunteers are asked to contact the office before the end of May. The repair of the reading "
    "room will take about six weeks, and the garden will be closed meanwhile.",
};

struct Printed {
  std::string pbm;    // the page as a PBM file
  std::string truth;  // its text, one line per printed line
};

// A page of print written as a PBM file (P4: 1 = black, as the engine's bits).
Printed print_page(const std::string &folder, const std::string &name, const char *font, const char *text,
                   int dpi = 300) {
  quillora_e2e::TextPage p = quillora_e2e::render_page(std::string(kFonts) + font, 11, dpi, text, 5 * dpi, dpi / 2);
  Printed out;
  out.truth = p.truth;
  if (p.image.width() == 0) return out;
  out.pbm = folder + "/" + name + ".pbm";
  std::ofstream f(out.pbm, std::ios::binary);
  f << "P4\n" << p.image.width() << " " << p.image.height() << "\n";
  const int row_bytes = (p.image.width() + 7) / 8;
  for (int y = 0; y < p.image.height(); ++y) f.write(reinterpret_cast<const char *>(p.image.row(y)), row_bytes);
  return out;
}

std::string shell(const std::string &command) {
  int status = -1;
  std::string out = run_output(command, &status);
  EXPECT_EQ(status, 0) << command << "\n" << out;
  return out;
}

double accuracy(const std::string &truth, const std::u32string &text) {
  return quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(truth), text).char_accuracy();
}

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PageRoad : public PageRoadTest {
 protected:
  static void SetUpTestSuite() {
    data_ = new quillora_test::EngineDataFolder(QUILLORA_DATA_DIR);
    session_ = lyn6_init(ocr_progress_callback, data_->path().c_str(), engine_text_callback, engine_report_error,
                         nullptr);
  }
  static void TearDownTestSuite() {
    if (session_ != nullptr) lyn6_upset();
    session_ = nullptr;
    delete data_;
    data_ = nullptr;
  }
  void SetUp() override {
    PageRoadTest::SetUp();
    ASSERT_NE(session_, nullptr) << "lyn6_init failed";
    document_bind_engine(set_param, session_);
    code_tables_bind_engine(set_param);
    const EngineReaders readers = lyn832_engine_readers();
    output_bind_engine_readers(&readers);
  }

  // A TIFF of the printed pages: page k with the k-th of the ImageMagick options given.
  std::string make_tiff(const std::string &name, const std::vector<Printed> &pages,
                        const std::vector<std::string> &options) {
    std::string joined;
    for (size_t k = 0; k < pages.size(); ++k) {
      const std::string one = folder() + "/" + name + "-" + std::to_string(k) + ".tif";
      shell("convert '" + pages[k].pbm + "' -density 300 -units PixelsPerInch " + options[k] + " '" + one + "'");
      joined += " '" + one + "'";
    }
    const std::string file = folder() + "/" + name + ".tif";
    shell("tiffcp" + joined + " '" + file + "'");
    return file;
  }

  static quillora_test::EngineDataFolder *data_;
  static EngineSession *session_;
};

quillora_test::EngineDataFolder *PageRoad::data_ = nullptr;
EngineSession *PageRoad::session_ = nullptr;

const char kGroup4[] = "-compress Group4";
const char kGreyLzw[] = "-blur 0x0.7 -colorspace Gray -type Grayscale -depth 8 -compress LZW";
const char kColourLzw[] = "+level-colors navy,ivory -type TrueColor -depth 8 -compress LZW";

TEST_F(PageRoad, ThreePageTiffReadsEveryPage) {
  std::vector<Printed> printed;
  for (int k = 0; k < 3; ++k) printed.push_back(print_page(folder(), "p" + std::to_string(k), k == 1 ? kCharis : kLibertine, kTexts[k]));
  for (const Printed &p : printed) ASSERT_FALSE(p.pbm.empty()) << "font missing";
  const std::string file = make_tiff("three", printed, {kGroup4, kGreyLzw, kColourLzw});
  const std::string info = shell("tiffinfo '" + file + "'");
  ASSERT_EQ(count_of(info, "TIFF Directory"), 3) << info;

  ASSERT_EQ(pages_add(file.c_str()), 0);
  ASSERT_EQ(document_state().page_list.page_count, 3);
  const uint32_t classes[3] = {0, 1, 3};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(document_state().page_list.pages[k].page_in_file, k + 1);
    EXPECT_EQ(document_state().page_list.pages[k].colour_class, classes[k]);
    EXPECT_EQ(document_state().page_list.pages[k].requested_resolution, 300);
    const std::string mlt = name_of(temp_name_working, k);
    EXPECT_NE(shell("tiffinfo '" + mlt + "'").find("CCITT Group 4"), std::string::npos);
  }
  EXPECT_EQ(document_state().page_list.current_page, 2);  // the last page stays current and in memory
  EXPECT_TRUE(document_state().page_list.pages[2].bitmap.allocated);
  EXPECT_FALSE(document_state().page_list.pages[0].bitmap.allocated);

  EXPECT_EQ(recognize_document(), 3);
  ASSERT_EQ(run().pages.size(), 3u);
  // One point under what was measured when written: 1.000, 0.975, 1.000.
  const double floors[3] = {0.99, 0.965, 0.99};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const double a = accuracy(printed[k].truth, run().pages[k].text);
    EXPECT_GE(a, floors[k]) << quillora_e2e::utf8_from_utf32(run().pages[k].text);
    std::printf("page %d accuracy %.4f\n", k + 1, a);
    EXPECT_TRUE(document_state().page_list.pages[k].has_results);
  }
  // Several pages: one temporary file in the private folder, new then append, removed after
  // delivery.
  const std::string temporary = std::string(temp_folder()) + "Quillora.tmp";
  EXPECT_EQ(run().pages[0].output_file, temporary);
  EXPECT_EQ(run().pages[0].mode, 5569);
  EXPECT_EQ(run().pages[1].mode, 5570);
  EXPECT_EQ(run().deliveries, 1);
  EXPECT_EQ(run().delivered_file, temporary);
  EXPECT_NE(run().delivered_text.find("annual budget"), std::string::npos);
  EXPECT_NE(run().delivered_text.find("garden"), std::string::npos);
  EXPECT_EQ(file_text(temporary), "<missing>");
}

TEST_F(PageRoad, OnePageFileIsPageZeroOfItsFile) {
  const Printed p = print_page(folder(), "one", kLibertine, kTexts[0]);
  ASSERT_FALSE(p.pbm.empty());
  const std::string file = make_tiff("one", {p}, {kGroup4});
  ASSERT_EQ(pages_add(file.c_str()), 0);
  ASSERT_EQ(document_state().page_list.page_count, 1);
  EXPECT_EQ(document_state().page_list.pages[0].page_in_file, 0);
  EXPECT_EQ(recognize_document(), 1);
  ASSERT_EQ(run().pages.size(), 1u);
  // One page too is written into the private folder, and only delivery puts it in place.
  EXPECT_EQ(run().pages[0].output_file, std::string(temp_folder()) + "Quillora.tmp");
  EXPECT_GE(accuracy(p.truth, run().pages[0].text), 0.99);
}

// Turned upside down, with automatic orientation the page is turned back and reads as upright;
// turned by 2 degrees, with deskew it is straightened and reads as straight; so is a 1-bit page
// at 150 dpi, which is read enlarged as a grey page is and straightened as the bilevel page it was.
TEST_F(PageRoad, TurnedPagesReadLikeStraightOnes) {
  // Orientation is found by trial recognition of character samples all over the page: a page of
  // a dozen lines gives it enough of them.
  const std::string text = std::string(kTexts[0]) + " " + kTexts[1] + " " + kTexts[2] + " " + kTexts[1];
  const Printed p = print_page(folder(), "turn", kLibertine, text.c_str());
  const Printed low = print_page(folder(), "turn150", kLibertine, text.c_str(), 150);
  ASSERT_FALSE(p.pbm.empty());
  ASSERT_FALSE(low.pbm.empty());
  struct Case {
    const char *name;
    const char *options;
    bool orientation, deskew, at150;
    int rotation;
    double floor;  // one point under what was measured when written: 1.000, 0.984 and 0.996
  };
  const Case cases[] = {
      {"upside-down", "-rotate 180 -compress Group4", true, false, false, 180, 0.99},
      {"two-degrees", "-background white -rotate 2 +repage -monochrome -compress Group4", false, true, false, 0, 0.973},
      {"two-degrees at 150 dpi", "-density 150 -background white -rotate 2 +repage -monochrome -compress Group4", false,
       true, true, 0, 0.985},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Printed &page = c.at150 ? low : p;
    document_clear();
    run() = RecordedRun{};
    current_settings()->auto_orientation = c.orientation;
    current_settings()->deskew = c.deskew;
    const std::string file = make_tiff(c.name, {page}, {c.options});
    ASSERT_EQ(pages_add(file.c_str()), 0);
    ASSERT_EQ(document_state().page_list.page_count, 1);
    EXPECT_EQ(document_state().page_list.pages[0].rotation, c.rotation);
    if (c.deskew) {
      EXPECT_TRUE(document_state().page_list.pages[0].deskewed);
    }
    if (c.at150) {  // enlarged twice; its bitmap the straightened bilevel raster
      EXPECT_EQ(document_state().page_list.pages[0].small_print_factor, 2);
      EXPECT_EQ(document_state().page_list.pages[0].colour_class, 0u);
      EXPECT_EQ(document_state().page_list.pages[0].bitmap.bits_per_pixel, 1);
    }
    EXPECT_EQ(recognize_document(), 1);
    ASSERT_EQ(run().pages.size(), 1u);
    const double a = accuracy(page.truth, run().pages[0].text);
    std::printf("%s accuracy %.4f\n", c.name, a);
    EXPECT_GE(a, c.floor) << quillora_e2e::utf8_from_utf32(run().pages[0].text);
  }
}

// Edited zones of page 1 go to its "lyt" file when page 2 is shown and come back unchanged; a
// stored colour page shown again keeps its pixels.
TEST_F(PageRoad, NavigationKeepsEditedZonesAndColourPixels) {
  const Printed a = print_page(folder(), "nav-a", kLibertine, kTexts[0]);
  const Printed b = print_page(folder(), "nav-b", kLibertine, kTexts[2]);
  ASSERT_FALSE(a.pbm.empty());
  const std::string file = make_tiff("nav", {a, b}, {kColourLzw, kGroup4});
  ASSERT_EQ(pages_add(file.c_str()), 0);
  ASSERT_EQ(document_state().page_list.page_count, 2);

  ASSERT_EQ(page_show(0), 0);
  ASSERT_TRUE(document_state().page_list.pages[0].bitmap.allocated);
  ASSERT_EQ(document_state().page_list.pages[0].bitmap.bits_per_pixel, 24);
  Bitmap before;
  bitmap_init(&before);
  ASSERT_EQ(bitmap_copy(&before, &document_state().page_list.pages[0].bitmap), IMAGING_OK);

  // The user edits the zones: one text window of their own.
  reset_zones();
  const int16_t window[4] = {100, 120, 900, 400};
  ASSERT_NE(layout_add_window(nullptr, window, 4, find_zone_class(ZONE_CLASS_TEXT), 1, -1, 0), nullptr);
  page_mark_zones_edited();
  const Layout edited = *current_layout();

  // Showing page 2, as the shell's page commands do: the page left is stored first.
  ASSERT_EQ(page_store(0), 0);
  ASSERT_EQ(page_show(1), 0);
  const std::string lyt = file_text(name_of(temp_name_layout, 0));
  EXPECT_EQ(lyt.rfind("WDW ASCII", 0), 0u) << lyt;
  EXPECT_NE(lyt.find("\r\n"), std::string::npos);
  EXPECT_FALSE(document_state().page_list.pages[0].bitmap.allocated);

  ASSERT_EQ(page_store(1), 0);
  ASSERT_EQ(page_show(0), 0);
  const Layout *back = current_layout();
  ASSERT_EQ(back->window_count, 1);
  EXPECT_EQ(back->windows[0].coordinate_count, edited.windows[0].coordinate_count);
  for (int i = 0; i < edited.windows[0].coordinate_count; ++i)
    EXPECT_EQ(back->coordinates[back->windows[0].first_coordinate + i],
              edited.coordinates[edited.windows[0].first_coordinate + i]);

  const Bitmap &after = document_state().page_list.pages[0].bitmap;
  ASSERT_TRUE(after.allocated);
  ASSERT_EQ(after.bits_per_pixel, 24);
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  bool same = true;
  for (int32_t y = 0; y < after.height && same; ++y)
    same = std::memcmp(after.data + static_cast<size_t>(y) * after.bytes_per_line,
                       before.data + static_cast<size_t>(y) * before.bytes_per_line,
                       static_cast<size_t>(after.width) * 3) == 0;
  EXPECT_TRUE(same);
  bitmap_free_image(&before);
}

// A page outside 200 to 800 dpi as the engine gets it (here 1,000 dpi) asks the resolution
// question; Cancel aborts the run before the driver. A 1-bit page at 150 dpi is enlarged to 300
// dpi before it reaches the engine, and is read without the question.
TEST_F(PageRoad, LowResolutionQuestionCancelsTheRun) {
  const Printed fine = print_page(folder(), "fine", kLibertine, kTexts[0], 1000);
  ASSERT_FALSE(fine.pbm.empty());
  const std::string file = folder() + "/fine.tif";
  shell("convert '" + fine.pbm + "' -density 1000 -units PixelsPerInch -compress Group4 '" + file + "'");
  ASSERT_EQ(pages_add(file.c_str()), 0);
  EXPECT_EQ(document_state().page_list.pages[0].requested_resolution, 1000);
  dialog_answer = 2;  // Cancel
  EXPECT_EQ(recognize_document(), 1);
  EXPECT_EQ(run().resolution_dialogs, 1);
  EXPECT_EQ(run_state().run_aborted, 1);
  EXPECT_TRUE(run().pages.empty());
  EXPECT_EQ(run().deliveries, 0);

  const Printed low = print_page(folder(), "low", kLibertine, kTexts[0], 150);
  ASSERT_FALSE(low.pbm.empty());
  const std::string low_file = folder() + "/low.tif";
  shell("convert '" + low.pbm + "' -density 150 -units PixelsPerInch -compress Group4 '" + low_file + "'");
  document_clear();
  run() = RecordedRun{};
  run_state().run_aborted = 0;
  ASSERT_EQ(pages_add(low_file.c_str()), 0);
  EXPECT_EQ(document_state().page_list.pages[0].requested_resolution, 300);
  EXPECT_EQ(recognize_document(), 1);
  EXPECT_EQ(run().resolution_dialogs, 0);
  ASSERT_EQ(run().pages.size(), 1u);
  EXPECT_GE(accuracy(low.truth, run().pages[0].text), 0.97) << quillora_e2e::utf8_from_utf32(run().pages[0].text);
}

// A page without print: no characters, the warning, nothing delivered.
TEST_F(PageRoad, BlankPageWarnsAndDeliversNothing) {
  const std::string file = folder() + "/blank.tif";
  shell("convert -size 1500x1200 xc:white -density 300 -units PixelsPerInch -monochrome -compress Group4 '" + file + "'");
  ASSERT_EQ(pages_add(file.c_str()), 0);
  EXPECT_EQ(recognize_document(), 1);
  EXPECT_TRUE(run().pages.empty());
  EXPECT_EQ(run().deliveries, 0);
  bool warned = false;
  for (const ShownBox &box : boxes)
    warned = warned || box.text.rfind("No characters were detected. Verify the scanning parameters: brightness", 0) == 0;
  EXPECT_TRUE(warned);
}

}  // namespace
