/*
 * twain_session_test.cpp: the session, capability snapping, page frames, strips and error
 * reports against the fake source manager.
 */
#include <cstdlib>

#include "platform/win32/profile.h"
#include "scanner/tests/twainsrc_test_support.h"

using namespace twainsrc;

namespace {

// Runs the module against a scripted device and checks what each request answers, what the session
// state becomes and which message boxes the window records. This text is the common device; tests
// append keys to it, which land in [device0] because that section comes last. The configuration
// has to be in place before a session opens. Prompts pile up in the window, so tests clear them
// before the step they judge.
const char *kFake =
    "[devices]\ncount=1\n[device0]\nname=fake:0\nvendor=Quillora\nmodel=frontend-tester\n"
    "resolutions=200,300,600\nbrightness=-500,100\nmodes=Lineart,Gray,Color\n"
    "sources=Flatbed,Automatic Document Feeder\nsheets=3\nwidth_mm=216\nheight_mm=356\n";

class SessionTest : public ScannerTest {};

TEST_F(SessionTest, FakeDeviceEdgeCases) {
  use_fake(kFake);
  // Starts at a value the open does not answer, so the 0 below must have been written by it.
  int32_t answer = -9;
  ImageSource *source = open_session(5, &answer);
  ASSERT_EQ(answer, 0);
  EXPECT_EQ(g_module.twain_state, 4);
  // The cases run in order on one session. 305 dpi is refused outright, although cap_nearest would
  // give 300, and the later refusals leave the accepted 300 in place.
  struct Case { int32_t kind, value, expected; const char *what; } cases[] = {
      {SCAN_RESOLUTION, 305, SCAN_ERR_BAD_VALUE, "305 dpi against {200, 300, 600}"},
      {SCAN_RESOLUTION, 300, 0, "300 dpi is offered"},
      {SCAN_PAGE_SIZE, 12, SCAN_ERR_UNKNOWN, "page size 12 is listed but refused"},
      {SCAN_PAGE_SIZE, 13 | 0x8000, SCAN_ERR_UNKNOWN, "landscape 13 is refused"},
      {SCAN_PAGE_SIZE, 4, 0, "A4"},
      {SCAN_IMAGE_TYPE, 1, SCAN_ERR_BAD_VALUE, "image type 1"},
      {SCAN_AUTO_BRIGHTNESS, 1, SCAN_ERR_BAD_VALUE, "no automatic brightness"},
      {5, 0, SCAN_ERR_UNKNOWN, "unknown kind"},
  };
  for (const Case &c : cases) EXPECT_EQ(source->ops->control(source, c.kind, c.value), c.expected) << c.what;
  EXPECT_EQ(source->info->resolution, 300);
  EXPECT_EQ(twaingetval(source, SCAN_RESOLUTION, SCAN_QUERY_COUNT, 0), 3);
  EXPECT_EQ(twaingetval(source, SCAN_RESOLUTION, SCAN_QUERY_MIN, 0), 200);
  EXPECT_EQ(twaingetval(source, SCAN_RESOLUTION, SCAN_QUERY_NTH, 2), 600);
  EXPECT_EQ(cap_nearest(ICAP_XRESOLUTION, 305), 300);
  EXPECT_EQ(cap_nearest(ICAP_BRIGHTNESS, 32767), 100);
  EXPECT_EQ(cap_nearest(ICAP_BRIGHTNESS, -32700), -500);
  /* The probe packs (maximum << 16) | minimum. */
  EXPECT_EQ(lib_getposs(93), 0x10001);
  // -500 masked to 16 bits is 0xfe0c, which gives 0x0064fe0c. Without the mask its sign bits would
  // overwrite the maximum.
  EXPECT_EQ(lib_getposs(0), static_cast<int32_t>((100u << 16) | (static_cast<uint32_t>(-500) & 0xffff)));
  EXPECT_EQ(lib_getposs(1), 0) << "no contrast option";
  EXPECT_EQ(twaingetval(source, SCAN_CONTRAST, SCAN_QUERY_COUNT, 0), 0);
  // The brightness range steps by 1, so entry 7 is -500 + 7 = -493.
  EXPECT_EQ(twaingetval(source, SCAN_BRIGHTNESS, SCAN_QUERY_NTH, 7), -493);
}

TEST_F(SessionTest, SnappingOnARangeStepsDownFromTheMinimum) {
  use_fake(std::string(kFake) + "resolution_range=50,600,100\n");
  std::string ini = kFake;
  // 24 is the length of the replaced line with its newline; the list must go so that only the
  // range describes the resolutions.
  ini.replace(ini.find("resolutions=200,300,600\n"), 24, "resolution_range=50,600,100\n");
  use_fake(ini);
  open_session(5);
  // The steps are 50, 150, 250, 350 and so on. 305 goes down to 250 although 350 is nearer. Values
  // outside are clamped, and the maximum of 600 is given even though it is not on a step.
  EXPECT_EQ(cap_nearest(ICAP_XRESOLUTION, 305), 250);
  EXPECT_EQ(cap_nearest(ICAP_XRESOLUTION, 5000), 600);
  EXPECT_EQ(cap_nearest(ICAP_XRESOLUTION, 10), 50);
}

TEST_F(SessionTest, StripBufferSizes) {
  // The preferred size is capped at 1 MiB and by the maximum, where 0 means no limit, and comes
  // out as whole multiples of the minimum: 3 * 300000 = 900000, since a fourth would pass 1 MiB. A
  // minimum above the cap wins, as with 2 MiB.
  struct Case { uint32_t min, preferred, max, expected; } cases[] = {
      {65536, 3 * 1048576, 4 * 1048576, 1048576},
      {65536, 3 * 1048576, 512 * 1024, 512 * 1024},
      {300000, 3 * 1048576, 0, 900000},
      {2 * 1048576, 3 * 1048576, 0, 2 * 1048576},
      {1000, 256000, 4000000, 256000},
  };
  for (const Case &c : cases) EXPECT_EQ(strip_buffer_size(c.min, c.preferred, c.max), c.expected) << c.min;
}

TEST_F(SessionTest, StripOfTheFakeIsOneMebibyte) {
  // Same numbers as the first row of the size table, now taken from the device.
  use_fake(std::string(kFake) + "strip=65536,3145728,4194304\n");
  ImageSource *source = open_session(5);
  ASSERT_EQ(source->ops->control(source, SCAN_IMAGE_TYPE, 2), 0);
  ASSERT_EQ(source->ops->control(source, SCAN_PAGE_SIZE, 4), 0);
  GlobalMem dib = nullptr;
  ASSERT_EQ(source->ops->open(source, &dib), 0);
  auto *state = static_cast<TwainScanState *>(source->info->state);
  // The strip is measured between open and close, while the transfer holds it.
  EXPECT_EQ(global_size(state->strip), 1048576u);
  source->ops->close(source);
}

TEST_F(SessionTest, ConditionCodesAndBoxes) {
  write_profile_string("TWAIN", "vela_debug", "1");
  use_fake(kFake);
  ImageSource *source = open_session(5);
  // Drops whatever opening the session showed, so the emptiness check concerns the control alone.
  window_.prompts.clear();
  /* No contrast option: condition code 6 gives no box. */
  source->ops->control(source, SCAN_CONTRAST, 10);
  EXPECT_TRUE(window_.prompts.empty());
  // Source and manager are both closed before the device is changed, so the next open starts
  // afresh.
  close_session();
  twain_close_all();

  use_fake(std::string(kFake) + "open_status=3\n");
  int32_t answer = 0;
  window_.prompts.clear();
  open_session(5, &answer);
  EXPECT_EQ(answer, -1);
  // The box for the condition code comes first and the general failure last; others may stand
  // between them, hence the lower bound and back().
  ASSERT_GE(window_.prompts.size(), 2u);
  EXPECT_EQ(window_.prompts[0].text, module_string(19));
  EXPECT_EQ(window_.prompts[0].caption, "Twain error ");
  EXPECT_EQ(window_.prompts.back().text, "Can not open Twain default SOURCE");
}

TEST_F(SessionTest, MissingSourceManager) {
  setenv("QUILLORA_TWAIN_DSM", path("nothing-here.so").c_str(), 1);
  int32_t answer = 0;
  open_session(0, &answer);
  EXPECT_EQ(answer, -1);
  // Exactly two boxes: the cause first, then the failure to open the manager.
  ASSERT_EQ(window_.prompts.size(), 2u);
  EXPECT_NE(window_.prompts[0].text.find("Twain not correctly installed"), std::string::npos);
  EXPECT_EQ(window_.prompts[1].text, "Can not open Twain SourceManager");
  /* A relative path names nothing either: the manager is never looked up through a search. */
  setenv("QUILLORA_TWAIN_DSM", "twain_32_fake.so", 1);
  window_.prompts.clear();
  open_session(0, &answer);
  EXPECT_EQ(answer, -1);
}

TEST_F(SessionTest, LanguageOfTheDefaultSourceMessage) {
  use_fake(std::string(kFake) + "open_status=9\n");
  // Language 7 has no text of its own here and gets the English one.
  struct Case { int language; const char *text; } cases[] = {
      {2, "Kann die Standard Twain Quelle nicht Öffnen"},
      {3, "N'arrive pas à ouvrir la source Twain par défaut"},
      {10, "Kan de standaard Twain bron niet openen"},
      {7, "Can not open Twain default SOURCE"},
  };
  for (const Case &c : cases) {
    window_.prompts.clear();
    dsc_set_lang_menu(c.language);
    lib_getposs(105);
    // The source is built by hand so that lib_settwain is called directly with the language just
    // set; keeping it in source_ lets close_session deal with it at the end of each pass.
    source_ = static_cast<ImageSource *>(std::calloc(1, sizeof(ImageSource)));
    source_->ops = &source_->ops_table;
    source_->info = &source_->info_block;
    EXPECT_EQ(lib_settwain(source_, &window_), -1);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(window_.prompts.empty());
    EXPECT_EQ(window_.prompts.back().text, c.text);
    close_session();
  }
}

TEST_F(SessionTest, UserSelectionSynchronisesTheModelRow) {
  use_fake(kFake);
  // Selects row 0 first, so the 5 found later can only come from the user's choice.
  lib_getposs(100);
  // No session is bound here, so the window that answers the selection is set by hand.
  g_module.parent = &window_;
  window_.choice = 0;
  lib_getposs(94);
  EXPECT_EQ(GetCurrent_Indname(), 5) << "the first row of the kind whose prefix begins the name";
  char name[64];
  get_profile_string("twaindsm", "DefaultSource", "", name, sizeof name);
  EXPECT_STREQ(name, "fake:0");
}

}  // namespace
