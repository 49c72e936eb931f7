/*
 * adjust_image_dialog_test.cpp: dialog 190 over a grey page and a black-and-white page: the
 * slider's range, the despeckle texts, the enable states, Cancel after Apply steps, OK.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_binarize.h"
#include "app/document/working_image.h"
#include "app/foundation/raster_buffer.h"
#include "app/shell/dialogs/adjust_image_dialog.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"

using dialogs::ctl;

namespace {

// Exercises the image adjustment dialog and its model on a synthetic page. The fixture draws a
// grey page, binarises it and saves the working image, so every test but the last starts from a
// known raster. A test hands drive() the steps to perform in the dialog and must do so before
// calling adjust_image_dialog, which returns 1 for button 1 and 0 for button 2. Effects are then
// checked in the page record and in byte copies of the shared working raster.
class AdjustImageDialogTest : public DialogTest {
 protected:
  // A grey page of text-like bars with single dark specks, binarised, its working image saved.
  void grey_page() {
    add_page();
    PageRecord &p = document_state().page_list.pages[document_state().page_list.current_page];
    ASSERT_EQ(bitmap_create(&p.bitmap, 400, 200, 0), IMAGING_OK);
    p.bitmap.x_res = p.bitmap.y_res = 300;
    for (int y = 0; y < 200; ++y) {
      uint8_t *row = p.bitmap.data + static_cast<size_t>(y) * p.bitmap.bytes_per_line;
      for (int x = 0; x < 400; ++x) {
        // Blocks 20 pixels wide and 12 high, repeated every 30 columns and 40 rows.
        const bool ink = (y % 40) < 12 && (x % 30) < 20;
        row[x] = ink ? 40 : 230;
      }
      // Hits 12 rows, from 3 to 190. Column 395 lies in a block's columns, so rows 3, 88 and 122
      // fall on ink; the other nine, such as row 20, are isolated dots that despeckling can
      // remove.
      if (y % 17 == 3) row[395] = 10;  // a one-pixel speck
    }
    p.colour_class = 1;
    // -1 means an automatic threshold, which is why the threshold slider starts disabled.
    p.adjust_threshold = -1;
    ASSERT_EQ(page_binarize(document_state().page_list.current_page, 0, -1), 0);
    ASSERT_EQ(save_working_image(), 0);
  }
  static std::vector<uint8_t> raster_bytes() {
    std::vector<uint8_t> out;
    // One bit per pixel, rounded up to whole bytes: 400 pixels use 50 bytes. Comparing padding as
    // well could make equal images look different.
    const int used = (raster_width(document_state().working_raster) + 7) / 8;  // the padding is not the image
    for (int y = 0; y < raster_height(document_state().working_raster); ++y) {
      const uint8_t *row = raster_row(document_state().working_raster, y);
      out.insert(out.end(), row, row + used);
    }
    return out;
  }
};

TEST_F(AdjustImageDialogTest, TheSliderAndItsTexts) {
  grey_page();
  AdjustImageModel model(document_state().page_list.current_page);
  EXPECT_EQ(model.max_despeckle(), 20);
  // The cases sit on both sides of the warning limit, 2 without and 3 with, and 25 shows that a
  // size above the maximum is cut to 20.
  struct Case {
    int size;
    const char *title;
    bool warning;
  } cases[] = {{0, "Despeckle: off", false},
               {2, "Despeckle: remove 2 pixel dots", false},
               {3, "Despeckle: remove 3 pixel dots", true},
               {25, "Despeckle: remove 20 pixel dots", true}};
  for (const Case &c : cases) {
    model.set_size(c.size);
    EXPECT_EQ(model.despeckle_title(), c.title);
    EXPECT_EQ(model.despeckle_warning().empty(), !c.warning) << c.size;
  }
  // The limit is checked on a newly built model, and then in the dialog, whose slider and maximum
  // label must both follow the profile.
  set_profile("max_despeckle", "8");
  EXPECT_EQ(AdjustImageModel(document_state().page_list.current_page).max_despeckle(), 8);
  drive([](QDialog *d) {
    EXPECT_EQ(ctl<QSlider>(d, ADJUST_DESPECKLE)->maximum(), 8);
    EXPECT_EQ(ctl<QLabel>(d, ADJUST_DESPECKLE_MAX)->text(), QStringLiteral("8"));
    ctl<QSlider>(d, ADJUST_DESPECKLE)->setValue(3);
    EXPECT_EQ(ctl<QGroupBox>(d, ADJUST_DESPECKLE_TITLE)->title(),
              QStringLiteral("Despeckle: remove 3 pixel dots"));
    EXPECT_FALSE(ctl<QLabel>(d, ADJUST_WARNING)->text().isEmpty());
    click(d, 2);
  });
  EXPECT_EQ(adjust_image_dialog(nullptr), 0);
}

TEST_F(AdjustImageDialogTest, CancelAfterSeveralApplyStepsLeavesTheRasterAsItWas) {
  grey_page();
  // Taken before the dialog runs and captured by value, so the later Apply steps cannot alter the
  // reference copy.
  const std::vector<uint8_t> before = raster_bytes();
  drive([before](QDialog *d) {
    EXPECT_TRUE(ctl<QWidget>(d, ADJUST_APPLY)->isEnabled());
    EXPECT_FALSE(ctl<QWidget>(d, ADJUST_THRESHOLD)->isEnabled());  // automatic
    ctl<QSlider>(d, ADJUST_DESPECKLE)->setValue(3);
    click(d, ADJUST_APPLY);
    // Apply goes grey once the current values are applied.
    EXPECT_FALSE(ctl<QWidget>(d, ADJUST_APPLY)->isEnabled());
    EXPECT_NE(raster_bytes(), before);  // the specks went
    // Switching to manual enables the threshold slider, so a second Apply can change the raster by
    // another route than despeckling. Cancel must then undo both steps, not just the last.
    click(d, ADJUST_MANUAL);
    EXPECT_TRUE(ctl<QWidget>(d, ADJUST_THRESHOLD)->isEnabled());
    ctl<QSlider>(d, ADJUST_THRESHOLD)->setValue(200);
    EXPECT_EQ(ctl<QLabel>(d, ADJUST_THRESHOLD_VALUE)->text(), QStringLiteral("200"));
    click(d, ADJUST_APPLY);
    click(d, 2);
  });
  EXPECT_EQ(adjust_image_dialog(nullptr), 0);
  EXPECT_EQ(raster_bytes(), before);
  const PageRecord &p = document_state().page_list.pages[document_state().page_list.current_page];
  // The page record must be restored along with the pixels: size 0 and the automatic threshold,
  // not the applied 3 and 200.
  EXPECT_EQ(p.despeckle_size, 0);
  EXPECT_EQ(p.adjust_threshold, -1);
}

TEST_F(AdjustImageDialogTest, OkKeepsTheValuesInThePage) {
  grey_page();
  drive([](QDialog *d) {
    ctl<QSlider>(d, ADJUST_DESPECKLE)->setValue(4);
    click(d, ADJUST_MANUAL);
    ctl<QSlider>(d, ADJUST_THRESHOLD)->setValue(150);
    // Apply is never pressed here, so OK alone has to carry out the pending values and store them.
    click(d, 1);
  });
  EXPECT_EQ(adjust_image_dialog(nullptr), 1);
  const PageRecord &p = document_state().page_list.pages[document_state().page_list.current_page];
  EXPECT_EQ(p.despeckle_size, 4);
  EXPECT_EQ(p.adjust_threshold, 150);
  EXPECT_EQ(p.image_saved, 0u);
  // The working image file holds the result: loading it gives the same raster.
  const std::vector<uint8_t> kept = raster_bytes();
  ASSERT_EQ(load_working_image(document_state().page_list.current_page), 0);
  EXPECT_EQ(raster_bytes(), kept);
}

TEST_F(AdjustImageDialogTest, ABlackAndWhitePageOffersOnlyDespeckle) {
  grey_page();
  // Changed after grey_page(), so the raster is the same as in the other tests and the colour
  // class alone accounts for the disabled controls.
  document_state().page_list.pages[document_state().page_list.current_page].colour_class = 0;
  drive([](QDialog *d) {
    for (int id : {ADJUST_SMOOTHING, ADJUST_BRIGHTNESS, ADJUST_AUTOMATIC, ADJUST_MANUAL,
                   ADJUST_THRESHOLD, ADJUST_THRESHOLD_VALUE}) {
      EXPECT_FALSE(ctl<QWidget>(d, id)->isEnabled()) << id;
    }
    EXPECT_TRUE(ctl<QWidget>(d, ADJUST_DESPECKLE)->isEnabled());
    click(d, 2);
  });
  EXPECT_EQ(adjust_image_dialog(nullptr), 0);
}

TEST_F(AdjustImageDialogTest, NoPageNoDialog) {
  // The fixture page is not created here. The result 0 equals that of Cancel, so the empty dialog
  // list is what proves that nothing was shown.
  EXPECT_EQ(adjust_image_dialog(nullptr), 0);
  EXPECT_TRUE(take_dialogs().empty());
}

}  // namespace
