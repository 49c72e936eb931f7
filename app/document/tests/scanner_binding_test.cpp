/*
 * scanner_binding_test.cpp: the program's side of scanning: loading modules, sessions, the
 * scanner branch of acquisition and the scanner choice, with the real twainsrc.d32 over the fake
 * source manager and SANE's test device, and two small modules of the tests.
 */
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

#include "app/document/document_state.h"
#include "app/document/page_acquisition.h"
#include "app/document/page_document.h"
#include "app/document/scan_acquisition.h"
#include "app/document/scanner_binding.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/scanner_choice.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "platform/twain/testing/sane_test_config.h"
#include "platform/win32/profile.h"

namespace {

// These tests drive the scanning code from the stored choice of scanner down to the page bitmap or
// working raster. A test points the module at a source manager through environment variables,
// stores a module name and device row, and then either calls the loader and session functions
// directly or scans pages. Results are read back from document_state(), current_settings() and the
// message boxes recorded by the base fixture. That state and the loaded module outlive a single
// call, so the fixture clears them before and after each test.
const std::string kBin = std::string(QUILLORA_BINARY_DIR) + "/bin/";
const std::string kTestModules = std::string(QUILLORA_BINARY_DIR) + "/app/document/test_modules/";

// Puts twainsrc.d32 into the test's folder, because the loader takes modules only from there. The
// helpers set up a source manager, a scanner choice and the life of one page.
class ScannerBindingTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    copy(kBin + "twainsrc.d32", path("twainsrc.d32"));
    default_settings(current_settings());
    document_clear();
  }
  // The order matters: a session runs on the module's code, so it is closed before the module is
  // unloaded, and the base fixture goes last because the steps above still use its environment.
  void TearDown() override {
    scan_session_close();
    scanner_module_unload();
    document_clear();
    SettingsTest::TearDown();
  }
  // The assertion leaves only this helper, so after a failed copy the caller runs on and fails
  // later, when the module does not load.
  static void copy(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in.good()) << from;
    std::ofstream(to, std::ios::binary) << in.rdbuf();
  }
  // The ini text describes the devices and the second variable selects the fake source manager.
  // Tests that need it call this before loading a module or scanning.
  void use_fake(const std::string &ini) {
    std::ofstream(path("fake.ini")) << ini;
    set_env("QUILLORA_FAKE_SCANNER", path("fake.ini").c_str());
    set_env("QUILLORA_TWAIN_DSM", (kBin + "twain_32_fake.so").c_str());
  }
  void use_sane() {
    ASSERT_TRUE(use_sane_test_device(path("sane")));
    set_env("SANE_CONFIG_DIR", path("sane").c_str());
    set_env("QUILLORA_TWAIN_DSM", (kBin + "twain_32.so").c_str());
  }
  // Sets the input source too, since a module name alone does not select a scanner:
  // scanner_selected() answers 0 for twainsrc with another source. The record is then written out,
  // so that the profile and the settings in memory agree.
  void choose_scanner(const char *module, int device) {
    SettingsRecord *r = current_settings();
    std::snprintf(r->scanner_module, sizeof r->scanner_module, "%s", module);
    r->scanner_device = device;
    r->input_source = SETTING_CHOICE_FIRST;
    write_scanner_settings(r);
  }
  /* The scanner part of adding one page: a new current page, scan, read, close. */
  int32_t add_scanned_page() {
    int32_t index = page_list_append();
    // -100 tells a page list that could not grow from the results of the scan itself.
    if (index < 0) return -100;
    // The new page must be current before the scan, because the scanned image is stored for the
    // current page.
    document_state().page_list.current_page = index;
    int32_t result = scan_page(nullptr);
    if (result >= 1 && scan_read_page() < 1) result = -1;
    // Closed after success and failure alike. Whether the session really ends depends on the
    // device row: row 0 opens a new one for the next page, row 5 keeps its own.
    scan_session_close();
    // The page was appended last, so lowering the count removes it. With ten pages and an empty
    // feeder, index is 10, the count returns to 10 and the current page to 9; with no other page
    // the current page becomes -1.
    if (result < 1) {
      bitmap_free_image(&document_state().page_list.pages[index].bitmap);
      --document_state().page_list.page_count;
      document_state().page_list.current_page = document_state().page_list.page_count - 1;
    }
    return result;
  }
};

// The text ends inside [device0] with a line break, so a test can append an "image=" line that
// belongs to this device.
const char *kFake = "[devices]\ncount=1\n[device0]\nname=fake:0\nmodel=frontend-tester\n"
                    "resolutions=200,300,600\nsheets=3\nsources=Flatbed,Automatic Document Feeder\n"
                    "width_mm=216\nheight_mm=356\n";

TEST_F(ScannerBindingTest, SessionsCarryFlagsOneThenSessionSeen) {
  use_fake(kFake);
  void *module = scanner_module_load("twainsrc", 0, nullptr);
  ASSERT_NE(module, nullptr);
  ImageSource *first = scanner_session_open(module, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->info->flags, 1u);
  ASSERT_NE(first->query, nullptr) << "the module's own query holder";
  scanner_session_close(module, first);
  ImageSource *second = scanner_session_open(module, nullptr);
  ASSERT_NE(second, nullptr);
  // 0x801 is the first session's flag 1 plus bit 0x800, which appears once a session has been
  // opened before. Closing the first session does not clear it.
  EXPECT_EQ(second->info->flags, 0x801u);
  scanner_session_close(module, second);
  EXPECT_EQ(scanner_session_current(), nullptr) << "row 0 does not keep its session";
}

TEST_F(ScannerBindingTest, SameModuleAndDeviceLoadOnce) {
  use_fake(kFake);
  void *a = scanner_module_load("twainsrc", 0, nullptr);
  void *b = scanner_module_load("twainsrc", 0, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_STREQ(scanner_loaded_name(), "twainsrc");
  // Asking for the name of row 5 also makes row 5 the current device, although the module was
  // loaded for row 0; the next line relies on this.
  EXPECT_STREQ(scanner_query_name(a, 5), "SANE test device");
  EXPECT_EQ(scanner_current_device(), 5);
}

TEST_F(ScannerBindingTest, ModulesLoadOnlyFromTheProgramFolderAndWhole) {
  // Both modules are really in the folder, so the refusal of nolib comes from the module itself
  // and not from an absent file, which is the case of "missing".
  copy(kTestModules + "nolib.d32", path("nolib.d32"));
  copy(kTestModules + "fakescan.d32", path("fakescan.d32"));
  struct Case { const char *name; bool loads; } cases[] = {
      {"twainsrc", true}, {"fakescan", true}, {"nolib", false}, {"missing", false},
      {"../twainsrc", false}, {"/tmp/twainsrc", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(scanner_module_load(c.name, 0, nullptr) != nullptr, c.loads) << c.name;
    // Unloading between cases keeps a module loaded by one case from answering for the next.
    scanner_module_unload();
  }
  /* A missing optional entry takes its fixed answer. */
  ASSERT_NE(scanner_module_load("fakescan", 0, nullptr), nullptr);
  EXPECT_EQ(scanner_model(), -1);
  EXPECT_EQ(scanner_imposes_feeder(), -1);
  EXPECT_EQ(scanner_current_device(), -1);
  // The fixed answer here is 0, unlike the -1 of the three calls above.
  int32_t value = -1;
  EXPECT_EQ(scanner_supports_invert(&value), 0);
}

// Both conditions count: the module must not be a noscan one, whatever its letter case, and the
// input source must be the first choice. The last case has a real module and still gives 0.
TEST_F(ScannerBindingTest, NoscanModuleIsNoScanner) {
  struct Case { const char *module; int input; int selected; } cases[] = {
      {"noscan32", SETTING_CHOICE_FIRST, 0}, {"NoScan", SETTING_CHOICE_FIRST, 0},
      {"twainsrc", SETTING_CHOICE_FIRST, 1}, {"twainsrc", SETTING_CHOICE_FIRST + 1, 0},
  };
  for (const Case &c : cases) {
    std::snprintf(current_settings()->scanner_module, 16, "%s", c.module);
    current_settings()->input_source = c.input;
    EXPECT_EQ(scanner_selected(), c.selected) << c.module;
  }
}

TEST_F(ScannerBindingTest, ColourScanHasRedAndBlueInPlace) {
  std::ofstream ppm(path("page.ppm"), std::ios::binary);
  ppm << "P6\n4 2\n255\n";
  // The length is given because the pixel holds zero bytes, which would end a C string.
  for (int i = 0; i < 8; ++i) ppm.write("\xff\x00\x00", 3); /* pure red */
  // Closed before the scan, so that the whole image is on disk when the fake reads it.
  ppm.close();
  use_fake(std::string(kFake) + "image=" + path("page.ppm") + "\n");
  choose_scanner("twainsrc", 0);
  current_settings()->colour_mode = 3;
  current_settings()->scan_resolution = 300;
  current_settings()->paper_size = 4;
  ASSERT_EQ(add_scanned_page(), 1);
  Bitmap &b = document_state().page_list.pages[document_state().page_list.current_page].bitmap;
  ASSERT_EQ(b.bits_per_pixel, 24);
  ASSERT_EQ(b.width, 4);
  /* The bitmap holds blue, green, red. */
  EXPECT_EQ(b.data[0], 0);
  // Red is the third byte of a pixel. If the channels were exchanged, data[0] would be 255 and
  // this byte 0.
  EXPECT_EQ(b.data[2], 255);
  EXPECT_EQ(b.x_res, 300);
}

// The refused colour mode must fall back to image type 0 and still deliver a page. As it comes in
// rows, it lands in the working raster and the page's own bitmap stays unallocated.
TEST_F(ScannerBindingTest, RefusedImageTypeReadsBilevelRows) {
  use_fake(kFake);
  choose_scanner("twainsrc", 0);
  write_profile_string("twain", "xfer_dib", "0"); /* rows, not a whole bitmap */
  current_settings()->colour_mode = 1; /* not an image type the module takes */
  current_settings()->scan_resolution = 200;
  current_settings()->paper_size = 4;
  ASSERT_EQ(add_scanned_page(), 1);
  EXPECT_EQ(document_state().scan_image_type, 0);
  ASSERT_NE(document_state().working_raster, nullptr);
  // 1653 pixels at 200 per inch are about 210 mm, the width of the chosen paper; the device's full
  // 216 mm would give about 1700.
  EXPECT_EQ(raster_width(document_state().working_raster), 1653);
  EXPECT_GT(raster_height(document_state().working_raster), 2000);
  EXPECT_FALSE(document_state().page_list.pages[document_state().page_list.current_page].bitmap.allocated);
}

TEST_F(ScannerBindingTest, EmptyFeederAtOpenAsksRetryOrCancel) {
  copy(kTestModules + "fakescan.d32", path("fakescan.d32"));
  choose_scanner("fakescan", 0);
  current_settings()->use_feeder = 1;
  document_state().acquisition_state.feeder_on = 1;
  document_state().acquisition_state.batch_index = 0;
  // Loaded ahead of the scan to reach the module's test switch. scan_page asks for the same module
  // and device, which load once, so it meets the count set here.
  void *module = scanner_module_load("fakescan", 0, nullptr);
  auto set_empty = reinterpret_cast<void (*)(int)>(dlsym(module, "fake_module_set_empty_opens"));
  ASSERT_NE(set_empty, nullptr);
  set_empty(2);
  // The first open finds no paper and the box is answered with Retry; the second open finds none
  // either and Cancel ends the scan with 0. Hence exactly two boxes.
  box_answers = {IDRETRY, IDCANCEL};
  EXPECT_EQ(scan_page(nullptr), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "No paper in autofeeder");
  // The low four bits of the flags hold the set of buttons; icon and other bits are left out of
  // the comparison.
  EXPECT_EQ(boxes[0].flags & 0xf, static_cast<uint32_t>(MB_RETRYCANCEL));
}

TEST_F(ScannerBindingTest, FeederOfTheTestDeviceGivesTenPages) {
  use_sane();
  choose_scanner("twainsrc", 5); /* the row that finds SANE's test device and keeps its session */
  SettingsRecord *r = current_settings();
  r->scan_resolution = 50;
  r->paper_size = 4;
  r->use_feeder = 1;
  document_state().acquisition_state.feeder_on = r->use_feeder;
  document_state().acquisition_state.batch_size = 1;
  int pages = 0;
  // The limit of 20 lies above the ten sheets, so the feeder ends the batch and not the loop.
  // batch_size stays one ahead of batch_index, as both rise after each page.
  for (document_state().acquisition_state.batch_index = 0; document_state().acquisition_state.batch_index < 20; ++document_state().acquisition_state.batch_index) {
    if (add_scanned_page() < 1) break;
    ++pages;
    ++document_state().acquisition_state.batch_size;
  }
  EXPECT_EQ(pages, 10);
  EXPECT_EQ(document_state().page_list.page_count, 10) << "no eleventh, empty page";
  EXPECT_TRUE(boxes.empty()) << "the batch ends silently";
}

TEST_F(ScannerBindingTest, FakeFeederOfThreeSheetsGivesThreePagesWithFreshSessions) {
  /* Row 0 keeps no session: every page opens the source anew, and the sheets left in the tray
   * decide when the batch ends. */
  std::ofstream pgm(path("page.pgm"), std::ios::binary);
  pgm << "P5\n64 32\n255\n";
  // Each row has 8 black pixels followed by 56 white ones.
  for (int i = 0; i < 64 * 32; ++i) pgm.put(static_cast<char>(i % 64 < 8 ? 0 : 255));
  pgm.close();
  use_fake(std::string(kFake) + "image=" + path("page.pgm") + "\n");
  choose_scanner("twainsrc", 0);
  SettingsRecord *r = current_settings();
  r->scan_resolution = 300;
  r->paper_size = 4;
  r->use_feeder = 1;
  document_state().acquisition_state.feeder_on = 1;
  document_state().acquisition_state.batch_size = 1;
  int pages = 0;
  for (document_state().acquisition_state.batch_index = 0; document_state().acquisition_state.batch_index < 10; ++document_state().acquisition_state.batch_index) {
    if (add_scanned_page() < 1) break;
    ++pages;
    ++document_state().acquisition_state.batch_size;
    EXPECT_EQ(scanner_session_current(), nullptr);
  }
  EXPECT_EQ(pages, 3);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(document_state().page_list.page_count, 3);
  // The width is that of the image file, 64, and not the paper's width at 300 per inch.
  EXPECT_EQ(document_state().page_list.pages[2].bitmap.width, 64) << "the whole-bitmap transfer of a bilevel page";
}

// Here pages_add runs the batch by itself, where the earlier feeder test steps the batch fields by
// hand. It must also drop the page appended for the sheet that never came.
TEST_F(ScannerBindingTest, PagesAddTakesTheTestDeviceFeederOfTenSheets) {
  use_sane();
  choose_scanner("twainsrc", 5);
  SettingsRecord *r = current_settings();
  r->scan_resolution = 50;
  r->paper_size = 4;
  r->use_feeder = 1;
  document_state().acquisition_state.feeder_on = 1;
  EXPECT_EQ(pages_add(nullptr), 0);
  EXPECT_EQ(document_state().page_list.page_count, 10) << "ten sheets, no eleventh empty page";
  EXPECT_EQ(document_state().page_list.current_page, 9);
  EXPECT_TRUE(boxes.empty()) << "the batch ends silently";
  EXPECT_EQ(scanner_module_loaded(), nullptr) << "the module is unloaded after the batch";
}

TEST_F(ScannerBindingTest, SettingsRefreshListsOnlyResolutionsReportedBack) {
  use_fake(kFake);
  choose_scanner("twainsrc", 0);
  SettingsRecord *r = current_settings();
  r->scan_resolution = 300;
  r->paper_size = 4;
  ScanCapabilities caps;
  ASSERT_EQ(scan_settings_refresh(caps, r, 1, nullptr), 0);
  EXPECT_TRUE(caps.available);
  EXPECT_EQ(caps.resolutions, (std::vector<int32_t>{200, 300, 600}));
  // An index into the list, not a resolution: entry 1 is 300, the value in the settings.
  EXPECT_EQ(caps.resolution_selected, 1);
  // Must stop the test when negative, because the next line uses it as an index.
  ASSERT_GE(caps.paper_selected, 0);
  EXPECT_EQ(caps.paper_sizes[static_cast<size_t>(caps.paper_selected)], 4);
  EXPECT_FALSE(caps.brightness) << "the fake has no brightness here";
  ScanSettingsChoice choice{};
  choice.image_type = 2;
  choice.resolution = 300;
  choice.paper_size = 4;
  scan_settings_ok(r, choice);
  char text[32];
  app_profile_string("Scanner32", "", text, sizeof text);
  // The profile entry is the module name, a comma and the device row.
  EXPECT_STREQ(text, "twainsrc,0");
  EXPECT_EQ(r->brightness, SCANNER_OWN_SETTING);
  EXPECT_EQ(scanner_module_loaded(), nullptr) << "OK unloads the module";
}

TEST_F(ScannerBindingTest, ScannerListHoldsEveryDeviceOfEachModule) {
  use_fake(kFake);
  ScannerList list;
  scanner_list_fill(list);
  // The fake announces one device, yet the list has 84 entries: they are the rows the module
  // offers, not the devices found. A change to the module's rows changes this number.
  ASSERT_EQ(list.size(), 84u);
  EXPECT_EQ(list[5].text, "SANE test device");
  scanner_list_choose(current_settings(), list[5]);
  char text[32];
  app_profile_string("Scanner32", "", text, sizeof text);
  EXPECT_STREQ(text, "twainsrc,5");
}

}  // namespace
