// Saving page images through the file dialog, scripted as a user would fill it (offscreen): all
// pages with colour kept make one TIFF of 1, 8 and 24 bits; a page without colour is a Group 4
// TIFF; JPEG quality levels as ImageMagick reads them; graphic windows refused without one.
#include <QCheckBox>
#include <QFileDialog>
#include <QSlider>

#include <memory>
#include <string>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/tests/document_test_support.h"
#include "app/output/images/page_saving.h"
#include "app/shell/dialogs/save_image_dialog.h"
#include "platform/ui/prompter.h"
#include "tests/support/qt_test_app.h"

// Runs the save calls end to end through a real file dialog that is filled and closed without a
// user. A test builds its pages, puts the wanted file, filter, colour choice and level into
// g_choice, queues the dialog answers, then calls the save. While the dialog runs, the fill hook
// copies g_choice into its controls and the queued answer closes it, so both must be set before
// the call. Results are checked by return value, message boxes and outside image tools.
QUILLORA_QT_TEST_APP();

namespace {

// Global because the fill hook receives only the dialog. It keeps its values from one test to the
// next, so a test assigns the whole struct before saving.
struct Choice {
  std::string file, filter;
  bool keep = true;
  int level = 8;
} g_choice;

void fill(QFileDialog *dialog) {
  dialog->selectNameFilter(QString::fromStdString(g_choice.filter));
  dialog->selectFile(QString::fromStdString(g_choice.file));
  // The controls are looked up by object name and skipped when absent, so a renamed one shows up
  // only as a wrong depth or quality in the saved file.
  if (auto *box = dialog->findChild<QCheckBox *>("ctl_5569")) box->setChecked(g_choice.keep);
  if (auto *slider = dialog->findChild<QSlider *>("ctl_5504")) slider->setValue(g_choice.level);
}

class PageSaving : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    save_image_dialog_install();
    save_image_dialog_set_fill(fill);
  }
  // The hook and the prompter are set globally and would outlast the fixture, so both are cleared
  // before the base class tears down.
  void TearDown() override {
    save_image_dialog_set_fill(nullptr);
    quillora::ui::set_prompter(nullptr);
    DocumentTest::TearDown();
  }
  // Queues one OK answer for each dialog the test expects.
  void script(int dialogs) {
    std::vector<quillora::ui::ScriptedPrompter::Line> lines(dialogs, {"dialog", "OK", "180"});
    quillora::ui::set_prompter(std::make_unique<quillora::ui::ScriptedPrompter>(lines));
  }
  // A page with its image in memory and in its "cmp" file: 1, 8 or 24 bits.
  void page_of(int bits) {
    const int32_t n = add_page();
    PageRecord &page = document_state().page_list.pages[n];
    ASSERT_EQ(bitmap_create(&page.bitmap, 240, 160, bits), IMAGING_OK);
    // Fills rows 40 to 119 with byte 0x5A: mixed black and white pixels at 1 bit, sample value 90
    // at 8 and 24 bits.
    for (int y = 40; y < 120; ++y)
      for (int x = 0; x < page.bitmap.bytes_per_line; ++x) page.bitmap.data[y * page.bitmap.bytes_per_line + x] = 0x5A;
    page.colour_class = bits == 1 ? 0 : bits == 8 ? 1 : 3;
    char name[TEMP_NAME_CAPACITY];
    ASSERT_GT(temp_name_image(name, n), 0);
    ASSERT_EQ(imaging_save(name, &page.bitmap, IMAGING_FORMAT_PAGE_FILE, 0), IMAGING_OK);
    page.image_saved = 1;
  }
};

TEST_F(PageSaving, AllPagesWithColourKeptMakeOneTiffOfThreeDepths) {
  page_of(1);
  page_of(8);
  page_of(24);
  // The last page is current, yet the depths below must still start with page 0.
  document_state().page_list.current_page = 2;
  g_choice = {dir_ + "/all.tif", "TIFF (*.tif *.tiff)", true, 8};
  // One answer for three pages: the dialog's choices hold for the whole file.
  script(1);
  ASSERT_EQ(save_all_page_images(nullptr), 0);
  const std::string info = run_output("tiffinfo '" + dir_ + "/all.tif' 2>&1");
  size_t at = 0;
  std::vector<std::string> depths;
  while ((at = info.find("Bits/Sample: ", at)) != std::string::npos) {
    // 13 is the length of "Bits/Sample: "; the step past the match keeps the next find from
    // returning it again.
    depths.push_back(info.substr(at + 13, info.find('\n', at) - at - 13));
    ++at;
  }
  // The 24-bit page reports 8 bits for each of its three samples, hence the second "8" and the
  // Samples/Pixel check.
  EXPECT_EQ(depths, (std::vector<std::string>{"1", "8", "8"})) << info;
  EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PageSaving, WithoutColourAGroupFourTiffAndJpegQualityLevels) {
  add_page();
  make_working_raster(320, 200, 1);
  g_choice = {dir_ + "/bilevel.tif", "TIFF (*.tif *.tiff)", false, 8};
  script(1);
  ASSERT_EQ(save_current_page_image(nullptr), 0);
  EXPECT_NE(run_output("tiffinfo '" + dir_ + "/bilevel.tif'").find("CCITT Group 4"), std::string::npos);

  page_of(24);
  for (const auto &[level, quality] : {std::pair{1, "5"}, {9, "90"}, {10, "100"}}) {
    const std::string file = dir_ + "/q" + std::to_string(level) + ".jpg";
    g_choice = {file, "JPEG (*.jpg *.jpeg)", true, level};
    script(1);
    ASSERT_EQ(save_current_page_image(nullptr), 0);
    EXPECT_EQ(run_output("identify -format %Q '" + file + "'"), quality) << level;
    EXPECT_EQ(page_saving_state()->jpeg_quality_level, level);
  }
  // The factor falls as quality rises: level 1 gives 254 and reads back as quality 5, level 10
  // gives 2 and reads back as 100. Level 0 lies below the range and gives 0.
  EXPECT_EQ(jpeg_quality_factor(0), 0);
  EXPECT_EQ(jpeg_quality_factor(1), 254);
  EXPECT_EQ(jpeg_quality_factor(9), 29);
  EXPECT_EQ(jpeg_quality_factor(10), 2);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PageSaving, FailuresShowTheMessageAndCancelAnswersMinusOne) {
  page_of(8);
  g_choice = {dir_ + "/none/x.tif", "TIFF (*.tif *.tiff)", true, 8};
  script(1);
  // The folder "none" does not exist. A failed write still answers 0 and is told only by the
  // message box; -1 here means cancelled.
  EXPECT_EQ(save_current_page_image(nullptr), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Error writing to output file"), std::string::npos) << boxes[0].text;
  quillora::ui::set_prompter(std::make_unique<quillora::ui::ScriptedPrompter>(
      std::vector<quillora::ui::ScriptedPrompter::Line>{{"dialog", "CANCEL", "180"}}));
  EXPECT_EQ(save_current_page_image(nullptr), -1);
  // No graphic window: nothing saved.
  g_choice = {dir_ + "/graphics.tif", "TIFF (*.tif *.tiff)", true, 8};
  // OK is queued, so the -1 comes from the missing graphic window and not from a cancelled dialog.
  script(1);
  EXPECT_EQ(save_graphic_zones(nullptr), -1);
  EXPECT_NE(access((dir_ + "/graphics.tif").c_str(), F_OK), 0);
}

}  // namespace
