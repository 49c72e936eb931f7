// Tests of the output tables and the queries on them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "app/document/settings/output_tables.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/document/settings/tests/stand_ins.h"
#include "app/document/settings/text_format_rule.h"

namespace {

class OutputTablesTest : public SettingsTest {};

TEST_F(OutputTablesTest, TablesHoldTheirEntriesInOrder) {
  ASSERT_EQ(output_file_table_count(), 26);
  ASSERT_EQ(output_send_table_count(), 5);
  const uint32_t file_names[] = {4784, 4793, 4792, 4810, 4811, 4817, 4823, 4824, 4825,
                                 4800, 4819, 4818, 4792, 4811, 4815, 4820, 4821, 4822,
                                 4788, 4815, 4812, 4790, 4785, 4787, 4789, 4791};
  // The position of a row is checked, not just its presence. A name does not identify a row: 4792
  // stands in rows 2 and 12, 4811 in rows 4 and 13, 4815 in rows 14 and 19.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(output_file_table[i].name_text, file_names[i]) << i;
  const uint32_t send_names[] = {6593, 6597, 6598, 6594, 6595};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(output_send_table[i].name_text, send_names[i]) << i;

  // Invariants: an option only where its mode is offered; extensions of four characters.
  for (const auto *table : {output_file_table, output_send_table}) {
    const int count = table == output_file_table ? 26 : 5;
    for (int i = 0; i < count; ++i) {
      const OutputTableEntry &e = table[i];
      if (e.code_body_text == 0) {
        EXPECT_EQ(e.options_body_text, 0u) << i;
      }
      if (e.code_retain_formatting == 0) {
        EXPECT_EQ(e.options_retain_formatting, 0u) << i;
      }
      if (e.code_recreate_source == 0) {
        EXPECT_EQ(e.options_recreate_source, 0u) << i;
      }
      // A row may have no extension at all, and strlen must not see the null. The four characters
      // include the dot and a padding blank, as in ".wp ".
      if (e.extension != nullptr) {
        EXPECT_EQ(strlen(e.extension), 4u) << i;
      }
    }
  }
  // Edge cases of the tables themselves.
  const OutputTableEntry &pdf = output_file_table[7];
  EXPECT_EQ(pdf.code_body_text, 0);
  EXPECT_EQ(pdf.code_recreate_source, 53);
  // 14 is 2 + 4 + 8, so the lowest bit, the only one set in the clipboard row below, is clear.
  EXPECT_EQ(pdf.options_recreate_source, 14u);  // graphics, thumbnails, bookmarks; no merging
  EXPECT_EQ(output_send_table[3].code_body_text, 15);
  EXPECT_EQ(output_send_table[3].options_body_text, 1u);  // the clipboard merges lines only
  for (const OutputTableEntry *excel : {&output_file_table[9], &output_file_table[10],
                                        &output_send_table[1], &output_send_table[4]})
    EXPECT_EQ(excel->options_body_text | excel->options_retain_formatting | excel->options_recreate_source, 0u);
  EXPECT_STREQ(output_file_table[18].extension, ".wp ");
  EXPECT_EQ(output_send_table[1].extension, nullptr);
}

TEST_F(OutputTablesTest, GraphicsAreAllowedExactlyForTheLayoutKeepingCodes) {
  current_settings()->language = 1;
  const std::set<int> expected = {28, 29, 35, 41, 43, 44, 50, 53, 54, 156, 157};
  // The sweep goes beyond the codes in use, so negative codes, 0 and gaps such as 42 must answer
  // no. Any nonzero answer counts as yes.
  for (int code = -2; code <= 1000; ++code)
    EXPECT_EQ(format_allows_graphics(code) != 0, expected.count(code) == 1) << code;
  // After the language filter: Greek has no PDF, Japanese no layout-keeping format at all.
  EXPECT_FALSE(format_allows_graphics_for(53, 17));
  EXPECT_TRUE(format_allows_graphics_for(28, 17));
  for (int code : expected) EXPECT_FALSE(format_allows_graphics_for(code, 37)) << code;
  const std::set<int> arabic = {28, 29, 35, 43, 44};
  // Language 58 keeps five of the eleven codes; 41, 50, 53, 54, 156 and 157 drop out.
  for (int code : expected) EXPECT_EQ(format_allows_graphics_for(code, 58) != 0, arabic.count(code) == 1) << code;
}

TEST_F(OutputTablesTest, SinglePageOutput) {
  // Code -1 stands for the live record's code: with one page it gives false for 44 and true for
  // 28. An empty document counts as single, and two pages never do here.
  struct Case {
    int pages;
    int code;
    int settings_code;
    bool single;
  } cases[] = {
      {1, 28, 0, true},   {0, 28, 0, true},   {2, 28, 0, false}, {1, 43, 0, false},
      {1, 44, 0, false},  {1, 45, 0, false},  {1, 46, 0, true},  {1, 42, 0, true},
      {1, 156, 0, true},  {1, -1, 44, false}, {1, -1, 28, true}, {5, -1, 28, false},
  };
  for (const Case &c : cases) {
    // An empty document has no current page, which is passed as -1.
    stand_in_set_document(c.pages, c.pages > 0 ? 0 : -1, 0);
    current_settings()->output_format_code = c.settings_code;
    EXPECT_EQ(single_page_output(c.code) != 0, c.single) << c.pages << " pages, code " << c.code;
  }
}

TEST_F(OutputTablesTest, PaddedExtensionIsOfferedWithoutItsBlank) {
  char output[SETTINGS_PATH_CHARS] = "/home/user/letter.rtf";
  ASSERT_EQ(set_output_extension(output, sizeof output, output_file_table[18].extension), 0);
  EXPECT_STREQ(output, "/home/user/letter.wp");
}

}  // namespace
