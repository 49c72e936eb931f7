// Tests of the format/language rule and of the normalisation of the settings' output fields.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "app/document/settings/output_tables.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/document/settings/text_format_rule.h"

namespace {

class TextFormatRuleTest : public SettingsTest {
 protected:
  // Normalises a record holding only a format and a language.
  SettingsRecord normalised(int format, int language) {
    SettingsRecord r;
    default_settings(&r);
    r.language = language;
    r.output_format_code = format;
    normalise_text_format(&r, nullptr);
    return r;
  }
};

TEST_F(TextFormatRuleTest, EachLanguageAllowsItsCodes) {
  const std::set<int> far_east = {26, 27, 52};
  const std::set<int> arabic = {14, 28, 29, 30, 34, 35, 36, 43, 44, 45, 52};
  for (int code = -1; code <= 1000; ++code) {
    SCOPED_TRACE(code);
    for (int language : {37, 55, 56, 57, 79})
      EXPECT_EQ(format_allowed_for_language(code, language) != 0, far_east.count(code) == 1) << language;
    EXPECT_EQ(format_allowed_for_language(code, 58) != 0, arabic.count(code) == 1);
    for (int language : {17, 76})
      EXPECT_EQ(format_allowed_for_language(code, language) != 0, code != 0 && code != 53 && code != 54);
    for (int language : {1, 2, 38, 135})
      EXPECT_EQ(format_allowed_for_language(code, language) != 0, code != 0 && code != 26);
  }
  current_settings()->language = 37;
  EXPECT_EQ(allowed_format_or_zero(52), 52);
  EXPECT_EQ(allowed_format_or_zero(28), 0);
}

TEST_F(TextFormatRuleTest, NormalisationChoosesEntriesAndAllowedCodes) {
  struct Case {
    int format, language;
    int f, t, t_name, s, s_name;
  } cases[] = {
      {28, 1, 28, 28, 4811, 158, 6593},   // the defaults: the last file entry with 28
      {156, 1, 156, 27, 4784, 156, 6593}, // Word: the send-to entry
      {26, 1, 27, 27, 4784, 158, 6593},   // forbidden: the first allowed file format
      {53, 17, 27, 27, 4784, 158, 6593},  // PDF under Greek
      {53, 1, 53, 53, 4824, 158, 6593},   // "PDF Text"
      {28, 37, 27, 27, 4784, 0, 0},       // Japanese: no send-to entry is allowed
      {26, 37, 26, 26, 4815, 0, 0},       // the last single-mode RTF entry
      {28, 58, 28, 28, 4811, 0, 0},       // Arabic keeps RTF; ANSI is its first file format
      {27, 58, 14, 14, 4793, 0, 0},
      {300, 1, 27, 27, 4784, 158, 6593},  // a code of no entry
      {414, 1, 414, 27, 4784, 414, 6598}, // WordPad
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " under " + std::to_string(c.language));
    SettingsRecord r;
    default_settings(&r);
    r.sendto_name_text = 0;
    r.sendto_code = 0;
    r.file_name_text = 0;
    r.file_code = 0;
    r.language = c.language;
    r.output_format_code = c.format;
    normalise_text_format(&r, nullptr);
    EXPECT_EQ(r.output_format_code, c.f);
    EXPECT_EQ(r.file_code, c.t);
    EXPECT_EQ(r.file_name_text, c.t_name);
    EXPECT_EQ(r.sendto_code, c.s);
    EXPECT_EQ(r.sendto_name_text, c.s_name);
    // Normalising again changes nothing.
    SettingsRecord again = r;
    normalise_text_format(&again, nullptr);
    EXPECT_EQ(memcmp(&again, &r, sizeof r), 0);
  }
}

TEST_F(TextFormatRuleTest, ChosenEntryIsKeptWhileItsCodeIsAllowed) {
  SettingsRecord r = normalised(28, 1);
  // The user chose the first "Rich Text Format" entry for 28: it stays chosen.
  r.file_name_text = 4792;
  normalise_text_format(&r, nullptr);
  EXPECT_EQ(r.file_name_text, 4792);
  EXPECT_EQ(r.file_code, 28);
  // The same entry under a language that forbids its code gives way.
  r.language = 37;
  normalise_text_format(&r, nullptr);
  EXPECT_EQ(r.output_format_code, 27);
  EXPECT_EQ(r.file_name_text, 4784);
  // A format different from both chosen codes drops them.
  r = normalised(28, 1);
  r.output_format_code = 29;
  normalise_text_format(&r, nullptr);
  EXPECT_EQ(r.file_code, 29);
  EXPECT_EQ(r.file_name_text, 4822);  // the last entry offering 29: "Sun StarOffice 5.x"
  EXPECT_EQ(r.sendto_code, 158);
}

TEST_F(TextFormatRuleTest, ViewShowsListsSelectionAndMode) {
  SettingsRecord r = normalised(29, 1);
  TextFormatView view;
  normalise_text_format(&r, &view);
  EXPECT_EQ(view.file.listed, 23);    // all but the three single-mode RTF entries (26)
  EXPECT_EQ(view.file.selected, 14);  // "Sun StarOffice 5.x", the last entry with 29
  EXPECT_EQ(view.file.mode, 5570);
  EXPECT_EQ(view.send.listed, 5);
  EXPECT_EQ(view.send.selected, 0);
  EXPECT_EQ(view.send.mode, 0);       // the send-to code is not the format in force
  EXPECT_EQ(view.send_to_checked, 0);

  r = normalised(156, 1);
  normalise_text_format(&r, &view);
  EXPECT_EQ(view.send.mode, 5571);
  EXPECT_EQ(view.send_to_checked, 1);

  // Japanese: ASCII, Unicode and the three single-mode RTF entries; nothing to send to.
  r = normalised(26, 37);
  normalise_text_format(&r, &view);
  EXPECT_EQ(view.file.listed, 5);
  EXPECT_EQ(view.file.selected, 4);
  EXPECT_EQ(view.file.mode, 5569);
  EXPECT_EQ(view.send.listed, 0);
  EXPECT_EQ(view.send.selected, -1);

  // update_text_format_controls works on the live settings.
  *current_settings() = normalised(28, 1);
  current_settings()->language = 17;
  current_settings()->output_format_code = 54;
  update_text_format_controls(nullptr);
  EXPECT_EQ(current_settings()->output_format_code, 27);
}

TEST_F(TextFormatRuleTest, OutputExtensionReplacesThePathsExtension) {
  struct Case {
    const char *path;
    const char *extension;
    const char *result;
  } cases[] = {
      {"/home/a/doc.rtf", ".wp ", "/home/a/doc.wp"},
      {"/home/a/doc", ".txt", "/home/a/doc.txt"},
      {"/home/a.b/doc", ".rtf", "/home/a.b/doc.rtf"},
      {"/home/a/doc.tar.gz", ".htm", "/home/a/doc.tar.htm"},
      {"/home/a/doc.rtf  ", ".dw ", "/home/a/doc.dw"},
      {"/home/a/doc ", " ", "/home/a/doc"},
      {"", ".txt", ""},
  };
  for (const Case &c : cases) {
    char path[SETTINGS_PATH_CHARS] = {};
    strcpy(path, c.path);
    EXPECT_EQ(set_output_extension(path, sizeof path, c.extension), 0) << c.path;
    EXPECT_STREQ(path, c.result) << c.path;
  }
  char small[12] = "/a/bcdef.rt";
  EXPECT_EQ(set_output_extension(small, sizeof small, ".txt"), -1);  // "/a/bcdef.txt" needs 13
  EXPECT_STREQ(small, "/a/bcdef.rt");
  char fits[12] = "/a/bcde.rt";
  EXPECT_EQ(set_output_extension(fits, sizeof fits, ".txt"), 0);  // 11 characters and the end
  EXPECT_STREQ(fits, "/a/bcde.txt");
}

}  // namespace
