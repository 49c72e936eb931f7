// Tests of the paragraph formatter and the table reflow over PseudoCode pages written as ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/document/settings/tests/settings_test_support.h"
#include "app/foundation/error_report.h"
#include "app/output/legacy/legacy_writers.h"
#include "app/output/legacy/tests/legacy_test_support.h"

namespace {

using namespace legacytest;

class FmtParTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    report_level_reset();
    boxes.clear();
  }

  // fmt_par over a page; the destination's text in *out.
  int format(const Bytes &page, int paragraphs, int mode, Bytes *out, size_t capacity = 20000) {
    Bytes source = block(page);
    Bytes destination = buffer(capacity);
    const int r = fmt_par(source.data(), destination.data(), paragraphs, mode);
    if (r == 0) *out = text_of(destination);
    return r;
  }

  static bool reported(unsigned code) {
    char detail[32];
    std::snprintf(detail, sizeof detail, ":%x", code);
    for (const ShownBox &b : boxes) {
      const std::string &t = b.text;
      if (t.size() >= std::strlen(detail) && t.compare(t.size() - std::strlen(detail), std::string::npos, detail) == 0)
        return true;
    }
    return false;
  }
};

TEST_F(FmtParTest, MarginAndTrailingSpacesGoAndTheWidthEscapeLeads) {
  Bytes out;
  // Every line begins with three spaces; the one with five keeps two. Trailing spaces go.
  ASSERT_EQ(format(pseudo_of("   ab  \n     cd\n   e\n") + Bytes{252}, 0, 7, &out), 0);
  EXPECT_EQ(out, esc(40, 60) + pseudo_of("ab\n  cd\ne\n"));
  // A wide line sets the width; more than 250 columns is counted and the escape capped.
  const std::string wide(300, 'x');
  ASSERT_EQ(format(pseudo_of(std::string(80, 'y') + "\n"), 0, 7, &out), 0);
  EXPECT_EQ((Bytes(out.begin(), out.begin() + 3)), esc(40, 80));
  ASSERT_EQ(format(pseudo_of(wide + "\n"), 0, 7, &out), 0);
  EXPECT_EQ((Bytes(out.begin(), out.begin() + 3)), esc(40, 250));
  EXPECT_EQ(out.size(), 3u + 301u);
  // Only empty lines: the width 60 and the empty lines.
  ASSERT_EQ(format(pseudo_of("\n\n"), 0, 7, &out), 0);
  EXPECT_EQ(out, (esc(40, 60) + Bytes{0, 0}));
}

TEST_F(FmtParTest, LineLimitAndCutEscapesFailWithTheirReports) {
  Bytes out;
  std::string page;
  for (int i = 0; i < 798; ++i) page += "line\n";
  EXPECT_EQ(format(pseudo_of(page), 1, 7, &out, 30000), 0);
  EXPECT_FALSE(reported(0x2081));
  EXPECT_EQ(format(pseudo_of(page + "one more\n"), 1, 7, &out, 30000), -2);
  EXPECT_TRUE(reported(0x2081));
  report_level_reset();
  boxes.clear();
  EXPECT_EQ(format(pseudo_of("ab\n") + Bytes{253, 33}, 1, 7, &out), -2);  // escape cut off
  EXPECT_TRUE(reported(0x2081));
}

TEST_F(FmtParTest, DestinationCapacityIsCheckedWhileWriting) {
  Bytes out;
  Bytes destination = buffer(19);
  Bytes source = block(pseudo_of("ab\n"));
  EXPECT_EQ(fmt_par(source.data(), destination.data(), 1, 7), -1);
  EXPECT_TRUE(reported(0x2020));
  // A page larger than the destination fails instead of being cut, in both modes.
  const std::string line(50, 'w');
  std::string page;
  for (int i = 0; i < 10; ++i) page += line + "\n";
  for (int paragraphs : {0, 1}) {
    report_level_reset();
    boxes.clear();
    EXPECT_EQ(format(pseudo_of(page), paragraphs, 7, &out, 100), -1) << paragraphs;
    EXPECT_TRUE(reported(0x2020)) << paragraphs;
  }
}

TEST_F(FmtParTest, ParagraphsJoinHyphensAndStandAloneLines) {
  Bytes out;
  // Three full lines of one paragraph, the second ending in a hyphen: it becomes 250 and the
  // line end goes; the paragraph is justified (equal right columns).
  const std::string page = "Some words here and there\nthat run on over two hy-\nphenated lines to finish\n";
  ASSERT_EQ(format(pseudo_of(page), 1, 7, &out), 0);
  // Plain mode keeps only the paragraph and width escapes.
  Bytes expected = esc(40, 60) + esc(7) + pseudo_of("Some words here and there\nthat run on over two hy");
  expected.push_back(250);
  expected = expected + pseudo_of("phenated lines to finish\n") + esc(7);
  EXPECT_EQ(out, expected);
  // A line of dots between two lines of text stands alone and ends the paragraph before it.
  ASSERT_EQ(format(pseudo_of("First line of text.\n. . . . . . . . . .\nLast line of text\n"), 1, 7, &out), 0);
  const Bytes dots = pseudo_of(". . . . . . . . . .\n");
  auto at = std::search(out.begin(), out.end(), dots.begin(), dots.end());
  ASSERT_NE(at, out.end());
  // The escape before the dots closes the paragraph of the first line.
  EXPECT_TRUE(*(at - 1) == 7 || *(at - 1) == 8);
  EXPECT_EQ(*(at - 2), 253);
  // A hyphen ending the paragraph's last line is kept with its line end.
  ASSERT_EQ(format(pseudo_of("Some words here and there\nthat run on over two hy-\n"), 1, 7, &out), 0);
  const Bytes kept = pseudo_of("hy-\n");
  EXPECT_NE(std::search(out.begin(), out.end(), kept.begin(), kept.end()), out.end());
}

// The text without its escapes.
Bytes without_escapes(const Bytes &text) {
  Bytes out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 253) {
      i += text[i + 1] >= 31 && text[i + 1] <= 62 ? 2 : 1;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

int empty_lines(const Bytes &text) {
  const Bytes t = without_escapes(text);
  int n = 0;
  for (size_t i = 1; i < t.size(); ++i) n += t[i] == 0 && t[i - 1] == 0;
  return n;
}

TEST_F(FmtParTest, PlainModeFoldsEmptyLinesAndSpaceRunsKeepModeKeepsIndents) {
  Bytes out;
  const Bytes page = pseudo_of("Word one.\n\n\n\nTwo   words\n");
  ASSERT_EQ(format(page, 1, 7, &out), 0);
  EXPECT_EQ(empty_lines(out), 1);
  EXPECT_EQ(without_escapes(out), pseudo_of("Word one.\n\nTwo words\n"));
  ASSERT_EQ(format(page, 1, 1, &out), 0);
  EXPECT_EQ(empty_lines(out), 3);
  // A first-line indent stays in keep mode and goes in plain mode.
  const Bytes indented = pseudo_of("    Indented first line of a para\nsecond line of the paragraph ok\n"
                                   "third line of the paragraph end.\n");
  const Bytes first = pseudo_of("    Indented");
  ASSERT_EQ(format(indented, 1, 1, &out), 0);
  EXPECT_NE(std::search(out.begin(), out.end(), first.begin(), first.end()), out.end());
  ASSERT_EQ(format(indented, 1, 7, &out), 0);
  EXPECT_EQ(std::search(out.begin(), out.end(), first.begin(), first.end()), out.end());
}

TEST_F(FmtParTest, TableReflowMakesRowsOfTheBlocksLines) {
  Bytes source = block(esc(38, 0) + pseudo_of("a1\n a2  \na3\n") + esc(38, 1) + pseudo_of("b1\nb2\n") + Bytes{252});
  Bytes destination = buffer(20000);
  ASSERT_EQ(reflow_table_columns(source.data(), destination.data(), 1, '.'), 0);
  const Bytes rows = pseudo_of("a1") + Bytes{248} + pseudo_of("b1") + Bytes{0} + pseudo_of("a2") + Bytes{248} +
                     pseudo_of("b2") + Bytes{0} + pseudo_of("a3") + Bytes{248, 0};
  EXPECT_EQ(text_of(destination), rows);
  // Numbers lose their spaces; a number followed by a word does not.
  source = block(esc(38, 0) + pseudo_of("1 234,5\n12 apples\n- 7 %\n"));
  destination = buffer(20000);
  ASSERT_EQ(reflow_table_columns(source.data(), destination.data(), 1, ','), 0);
  EXPECT_EQ(text_of(destination), pseudo_of("1234,5\n12 apples\n-7%\n"));
  // A numeric cell longer than 256 bytes is kept as it is.
  const std::string digits = std::string(150, '1') + " " + std::string(150, '2');
  source = block(esc(38, 0) + pseudo_of(digits + "\n"));
  destination = buffer(20000);
  ASSERT_EQ(reflow_table_columns(source.data(), destination.data(), 1, '.'), 0);
  EXPECT_EQ(text_of(destination), pseudo_of(digits + "\n"));
  // Block numbers of 48 or more, and capacity, are refused.
  source = block(esc(38, 48) + pseudo_of("x\n"));
  destination = buffer(20000);
  EXPECT_EQ(reflow_table_columns(source.data(), destination.data(), 1, '.'), -2);
  EXPECT_TRUE(reported(0x2081));
  source = block(esc(38, 0) + pseudo_of(std::string(40, 'x') + "\n"));
  Bytes small = buffer(30);
  report_level_reset();
  boxes.clear();
  EXPECT_EQ(reflow_table_columns(source.data(), small.data(), 1, '.'), -1);
  EXPECT_TRUE(reported(0x2020));
}

}  // namespace
