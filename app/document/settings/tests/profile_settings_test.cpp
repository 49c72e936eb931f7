// Tests of the program settings in the profile and of the menu states that follow the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/document/settings/tests/stand_ins.h"
#include "app/foundation/program.h"

namespace {

class ProfileSettingsTest : public SettingsTest {
 protected:
  std::string key(const char *name) {
    char value[200];
    // The default text tells a missing key from one stored empty; the writer tests depend on that
    // difference.
    app_profile_string(name, "<absent>", value, sizeof value);
    return value;
  }
  // Looks for one call anywhere in the list, so neither the order of the menu calls nor additional
  // ones matter.
  static bool has(const std::vector<std::string> &calls, const std::string &call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

TEST_F(ProfileSettingsTest, ScannerTextGivesModuleAndDevice) {
  // The answers separate three failures: -1 for no comma, -2 for a module name outside 2 to 8
  // characters, -3 for a device part that is not one or two digits. So "a,1" gives -2 and
  // "abc,123" gives -3.
  struct Case {
    const char *text;
    int answer;
    const char *module;
    int device;
  } cases[] = {
      {"abcde,1", 0, "abcde", 1},
      {"ab,12", 0, "ab", 12},
      {"abcdefgh,0", 0, "abcdefgh", 0},
      {"a,1", -2, "", 99},
      {"abcdefghi,1", -2, "", 99},
      {",1", -2, "", 99},
      {"abc,123", -3, "", 99},
      {"abc,", -3, "", 99},
      {"abc", -1, "", 99},
      {"abc,1,2", -3, "", 99},
  };
  for (const Case &c : cases) {
    set_profile("Scanner32", c.text);
    SettingsRecord r;
    default_settings(&r);
    // Old values are planted to show what a failure does: the module name is emptied, while the
    // device stays at 99.
    strcpy(r.scanner_module, "old");
    r.scanner_device = 99;
    EXPECT_EQ(read_scanner_settings(&r, 0), c.answer) << c.text;
    EXPECT_STREQ(r.scanner_module, c.module) << c.text;
    EXPECT_EQ(r.scanner_device, c.device) << c.text;
    // A null record is allowed and gives the same answer, so a caller can test the key without
    // changing a record.
    EXPECT_EQ(read_scanner_settings(nullptr, 0), c.answer) << c.text;  // the key alone
  }
}

TEST_F(ProfileSettingsTest, AbsentScannerDependsOnTheWizard) {
  SettingsRecord r;
  default_settings(&r);
  set_profile("Wizard", "0");
  EXPECT_EQ(read_scanner_settings(&r, 0), -1);
  EXPECT_STREQ(r.scanner_module, "");
  // Without the "0" the absent scanner is no longer an error: the reader fills in the module
  // noscan32 with device 1 and answers 0.
  set_profile("Wizard", nullptr);
  EXPECT_EQ(read_scanner_settings(&r, 0), 0);
  EXPECT_STREQ(r.scanner_module, "noscan32");
  EXPECT_EQ(r.scanner_device, 1);
}

TEST_F(ProfileSettingsTest, ScannerValuesAndLanguageComeFromTheProfile) {
  SettingsRecord r;
  default_settings(&r);
  r.language = 4;
  r.brightness = 11;
  r.contrast = 12;
  set_profile("Scanner32", "abc,1");
  EXPECT_EQ(read_scanner_settings(&r, 1), 0);  // keys absent: the current values stay
  EXPECT_EQ(r.language, 4);
  EXPECT_EQ(r.brightness, 11);
  EXPECT_EQ(r.contrast, 12);
  set_profile("Language", "7");
  set_profile("Brightness", "-3");
  set_profile("Contrast", "32767");
  // The second argument decides about the language alone; brightness and contrast are taken from
  // the profile with either value.
  EXPECT_EQ(read_scanner_settings(&r, 0), 0);
  EXPECT_EQ(r.language, 4);  // not asked for
  EXPECT_EQ(r.brightness, -3);
  EXPECT_EQ(r.contrast, 32767);
  EXPECT_EQ(read_scanner_settings(&r, 1), 0);
  EXPECT_EQ(r.language, 7);
}

TEST_F(ProfileSettingsTest, WritingTheScannerSettings) {
  SettingsRecord r;
  default_settings(&r);
  r.language = 5;
  strcpy(r.scanner_module, "twainsrc");
  r.scanner_device = 4;
  r.brightness = -7;
  r.contrast = 32767;

  r.input_source = SETTING_CHOICE_SECOND;  // image files: only the language
  write_scanner_settings(&r);
  EXPECT_EQ(key("Language"), "5");
  EXPECT_EQ(key("Scanner32"), "<absent>");
  EXPECT_EQ(key("Brightness"), "<absent>");

  r.input_source = SETTING_CHOICE_FIRST;
  write_scanner_settings(&r);
  // Module and device are joined with a comma, the form the reader takes apart, and stored under
  // both key names.
  EXPECT_EQ(key("Scanner32"), "twainsrc,4");
  EXPECT_EQ(key("Scanner"), "twainsrc,4");
  EXPECT_EQ(key("Brightness"), "-7");
  EXPECT_EQ(key("Contrast"), "32767");

  strcpy(r.scanner_module, "<none>");  // a placeholder of the scanner list
  write_scanner_settings(&r);
  // Both keys are overwritten with an empty text, so the earlier "twainsrc,4" does not survive and
  // the placeholder is never stored as a module.
  EXPECT_EQ(key("Scanner32"), "");
  EXPECT_EQ(key("Scanner"), "");

  memset(r.scanner_module, 0, sizeof r.scanner_module);  // no module: nothing but the language
  // A known value is planted to show that an empty module leaves the key alone, whereas a
  // placeholder clears it. The input source is still the scanner, so the empty module is what
  // stops the write.
  set_profile("Scanner32", "kept,1");
  r.language = 6;
  write_scanner_settings(&r);
  EXPECT_EQ(key("Scanner32"), "kept,1");
  EXPECT_EQ(key("Language"), "6");
}

TEST_F(ProfileSettingsTest, WizardSwitchesRoundTrip) {
  // With neither key in the profile both switches come out as 1.
  read_wizard_settings();
  EXPECT_EQ(wizard_flags().wizard_on_startup, 1);
  EXPECT_EQ(wizard_flags().autoiswizard, 1);
  wizard_flags().wizard_on_startup = 0;
  // The flag is written as a switch, not as a number: 5 is stored as "1".
  wizard_flags().autoiswizard = 5;
  write_wizard_settings();
  EXPECT_EQ(key("Wizard"), "0");
  EXPECT_EQ(key("autoiswizard"), "1");
  // Both flags are turned to the opposite of what was stored, so the values checked below can come
  // only from the profile.
  wizard_flags().wizard_on_startup = 1;
  wizard_flags().autoiswizard = 0;
  read_wizard_settings();
  EXPECT_EQ(wizard_flags().wizard_on_startup, 0);
  EXPECT_EQ(wizard_flags().autoiswizard, 1);
}

TEST_F(ProfileSettingsTest, MenuStatesFollowTheSettings) {
  SettingsRecord *s = current_settings();
  s->page_analysis = 1;
  s->deskew = 0;
  s->auto_orientation = 1;
  s->interactive_learning = 0;
  s->pitch = PITCH_FIXED;
  s->font_type = 1;
  s->dictionary_mode = SETTING_CHOICE_SECOND;
  s->colour_display_off = 0;
  wizard_flags().wizard_on_startup = 0;
  wizard_flags().autoiswizard = 1;
  // Page index 1 of three has a neighbour on both sides, so neither move item may be disabled
  // below.
  stand_in_set_document(3, 1, 1);
  // Drops the calls recorded so far; otherwise an older call could satisfy a check below.
  stand_in_take_menu_calls();
  const int toolbar = stand_in_toolbar_updates();
  update_menu_from_settings();
  const std::vector<std::string> calls = stand_in_take_menu_calls();
  // Each text is the kind of call, the item number and the state, so "disable 355 0" means that
  // the item is enabled. Item 361 is checked although colour_display_off is 0, because the field
  // has the reverse sense.
  for (const char *expected :
       {"check 5544 1", "check 5552 0", "check 5566 1", "check 5545 0", "check 5535 0",
        "check 5536 1", "check 5537 0", "check 5563 1", "check 5565 0", "check 5906 0",
        "check 5905 1", "check 5904 0", "disable 5494 0", "check 6176 0", "check 6178 1",
        "disable 355 0", "disable 356 0", "disable 350 0", "disable 352 0", "disable 351 0",
        "disable 361 0", "check 361 1"})
    EXPECT_TRUE(has(calls, expected)) << expected;
  EXPECT_EQ(stand_in_toolbar_updates(), toolbar + 1);

  // A bilevel page on the last page of two, colour display off.
  s->colour_display_off = 1;
  // Index 1 is the last of two pages: 356 and 352 become disabled, while 355 and 350 stay enabled.
  stand_in_set_document(2, 1, 0);
  update_menu_from_settings();
  std::vector<std::string> last = stand_in_take_menu_calls();
  for (const char *expected : {"disable 355 0", "disable 356 1", "disable 350 0", "disable 352 1",
                               "disable 351 0", "disable 361 1", "check 361 0"})
    EXPECT_TRUE(has(last, expected)) << expected;

  // No page: first and last at once, fewer than two pages.
  stand_in_set_document(0, -1, 0);
  update_menu_from_settings();
  last = stand_in_take_menu_calls();
  for (const char *expected : {"disable 355 1", "disable 356 1", "disable 350 1", "disable 352 1",
                               "disable 351 1"})
    EXPECT_TRUE(has(last, expected)) << expected;
}

TEST_F(ProfileSettingsTest, MoveItemsAreRelabelledOncePerPage) {
  // Keeps just the label and redraw calls, in their order, since the check and disable calls come
  // with an update whether or not the page has changed.
  auto labels = [](const std::vector<std::string> &calls) {
    std::vector<std::string> found;
    for (const std::string &c : calls)
      if (c.rfind("text ", 0) == 0 || c == "redraw") found.push_back(c);
    return found;
  };
  // Page indexes count from 0 and labels from 1, so index 6 is shown as page 7.
  stand_in_set_document(9, 6, 0);
  update_menu_from_settings();
  EXPECT_EQ(labels(stand_in_take_menu_calls()),
            (std::vector<std::string>{"text 355 &Move Page 7 Up", "text 356 M&ove Page 7 Down", "redraw"}));
  update_menu_from_settings();  // the same page: nothing rebuilt
  EXPECT_TRUE(labels(stand_in_take_menu_calls()).empty());
  stand_in_set_document(9, 2, 0);
  update_menu_from_settings();
  EXPECT_EQ(labels(stand_in_take_menu_calls()),
            (std::vector<std::string>{"text 355 &Move Page 3 Up", "text 356 M&ove Page 3 Down", "redraw"}));
  stand_in_set_document(9, -1, 0);  // no page counts as page 0
  update_menu_from_settings();
  // Two labels and one redraw. They are made for page 0, so moving to the real page 0 below
  // changes nothing.
  EXPECT_EQ(labels(stand_in_take_menu_calls()).size(), 3u);
  stand_in_set_document(9, 0, 0);
  update_menu_from_settings();
  EXPECT_TRUE(labels(stand_in_take_menu_calls()).empty());
}

}  // namespace
